// Whole compressed blocks from outside (saved games, turn files, network messages):
// a damaged block must be refused with an empty result, a good one must survive a
// second round trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/codec.h"
#include "core/stream.h"
#include "stream_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    MemoryStream src(static_cast<std::uint32_t>(size));
    if (size) src.write(data, static_cast<std::uint32_t>(size));
    src.rewind();
    MemoryStream out(64);
    out.write("stale", 5);
    if (!decompressStream(out, src)) {
        if (out.size() != 0) std::abort();
        return 0;
    }
    if (out.tell() != 0 || src.tell() > size) std::abort();
    MemoryStream packed(64);
    compressStream(packed, out);
    packed.rewind();
    MemoryStream back(64);
    if (!decompressStream(back, packed)) std::abort();
    if (!holdsBytes(back, out.data(), out.size())) std::abort();
    return 0;
}
