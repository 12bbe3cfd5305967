// Run-length decoding of arbitrary bytes: must fail cleanly or produce output that
// re-encodes and decodes to the same bytes.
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
    if (!rleDecode(out, src, 0)) return 0;
    out.rewind();
    MemoryStream again(64);
    rleEncode(again, out);
    again.rewind();
    MemoryStream back(64);
    if (out.size() > 0 && !rleDecode(back, again, 0)) std::abort();
    if (!holdsBytes(back, out.data(), out.size())) std::abort();
    return 0;
}
