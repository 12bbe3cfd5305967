// Bytes in and out of memory streams, for the tests of the stream readers and codecs.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/io/stream.h"

namespace streambytes {

using Bytes = std::vector<std::uint8_t>;

// Everything written to the stream so far.
inline Bytes contents(MemoryStream& s) { return Bytes(s.data(), s.data() + s.size()); }

// A stream holding the bytes, positioned at its start.
inline std::unique_ptr<MemoryStream> streamOf(const Bytes& b) {
    auto s = std::make_unique<MemoryStream>(static_cast<std::uint32_t>(b.size()) + 1);
    if (!b.empty()) s->write(b.data(), static_cast<std::uint32_t>(b.size()));
    s->rewind();
    return s;
}

}  // namespace streambytes
