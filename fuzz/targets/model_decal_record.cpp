// Reads a model-decal record from arbitrary bytes; a record that reads writes
// back to a record that reads to the same fields.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/stream.h"
#include "engine/model_instance.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    MemoryStream s(static_cast<uint32_t>(size) + 1);
    s.write(data, static_cast<uint32_t>(size));
    s.rewind();
    ModelDecal d;
    if (!d.read(s)) return 0;
    MemoryStream out(64);
    d.write(out);
    out.rewind();
    ModelDecal again;
    if (!again.read(out)) __builtin_trap();
    MemoryStream third(64);
    again.write(third);
    // Quantised fields settle after one round trip.
    if (third.size() != out.size() || std::memcmp(third.data(), out.data(), out.size()) != 0) __builtin_trap();
    return 0;
}
