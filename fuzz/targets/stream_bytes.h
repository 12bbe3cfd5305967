// Byte checks shared by the round-trip targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/io/stream.h"

// Whether the memory stream holds exactly these bytes.
inline bool holdsBytes(MemoryStream& s, const void* bytes, std::size_t size) {
    return s.size() == size && (size == 0 || std::memcmp(s.data(), bytes, size) == 0);
}
