// Whole compressed blocks from outside (saved games, turn files, network messages):
// a damaged block must be refused with an empty result, a good one must survive a
// second round trip, and a caller's output limit must take exactly the blocks
// whose output fits it, with the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/io/codec.h"
#include "core/io/stream.h"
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

    // A limit from the input's last bytes: around the output's size and far below it.
    const std::uint32_t sizeOut = out.size();
    const std::uint32_t wobble = size ? data[size - 1] % 3 : 0;  // 0, 1, 2: below, at, above
    for (std::uint32_t limit : {sizeOut + wobble - 1, sizeOut / 2}) {
        if (limit == 0xFFFFFFFFu) continue;
        src.seek(0, kSeekStart);
        MemoryStream bounded(64);
        const bool ok = decompressStream(bounded, src, limit);
        if (ok != (sizeOut <= limit)) std::abort();
        if (ok ? !holdsBytes(bounded, out.data(), sizeOut) : bounded.size() != 0) std::abort();
    }
    return 0;
}
