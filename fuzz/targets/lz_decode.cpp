// LZ decoding of arbitrary bytes: must fail cleanly or produce output that
// re-encodes and decodes to the same bytes. The first byte, when present, limits
// how many of the rest the decoder may read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/io/codec.h"
#include "core/io/stream.h"
#include "stream_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    std::uint32_t limit = 0;
    if (size > 0) {
        limit = data[0] & 0x7F;  // 0: all remaining
        ++data;
        --size;
    }
    MemoryStream src(static_cast<std::uint32_t>(size));
    if (size) src.write(data, static_cast<std::uint32_t>(size));
    src.rewind();
    MemoryStream out(64);
    const bool ok = lzDecode(out, src, limit);
    if (src.tell() > (limit ? limit : size)) std::abort();  // never reads past its count
    if (!ok) return 0;
    out.rewind();
    MemoryStream again(64);
    lzEncode(again, out);
    again.rewind();
    MemoryStream back(64);
    if (!lzDecode(back, again, 0)) std::abort();
    if (!holdsBytes(back, out.data(), out.size())) std::abort();
    return 0;
}
