// Any bytes compress into a block that decompresses to exactly those bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/io/codec.h"
#include "core/io/stream.h"
#include "stream_bytes.h"

// Packs the input, unpacks the result and aborts on a refused block, leftover packed bytes or
// differing output.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    MemoryStream src(static_cast<std::uint32_t>(size));
    if (size) src.write(data, static_cast<std::uint32_t>(size));
    MemoryStream packed(64);
    // src still stands at its end here, so the round trip holds only if compression takes the
    // whole stream.
    compressStream(packed, src);
    packed.rewind();
    MemoryStream back(64);
    if (!decompressStream(back, packed)) std::abort();
    // Decompression must consume exactly what compression wrote.
    if (packed.remaining() != 0) std::abort();
    if (!holdsBytes(back, data, size)) std::abort();
    return 0;
}
