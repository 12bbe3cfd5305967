// Huffman decoder on arbitrary bytes; also checks that the input itself
// survives an encode and decode unchanged.
#include <cstdint>
#include <cstdlib>

#include "core/io/spare_codecs.h"
#include "core/io/stream.h"
#include "stream_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemoryStream in(uint32_t(size) + 1);
    if (size) in.write(data, uint32_t(size));
    in.seek(0, kSeekStart);
    MemoryStream out(64);
    huffmanDecode(out, in, 0);

    in.seek(0, kSeekStart);
    MemoryStream packed(64);
    huffmanEncode(packed, in);
    packed.seek(0, kSeekStart);
    MemoryStream back(64);
    if (!huffmanDecode(back, packed, 0) || !holdsBytes(back, data, size)) std::abort();
    return 0;
}
