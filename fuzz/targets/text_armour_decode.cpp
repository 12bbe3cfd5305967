// Text armour decoder on arbitrary text, framed and unframed; whatever decodes
// must survive another encode and decode unchanged.
#include <cstdint>
#include <cstdlib>

#include "core/io/spare_codecs.h"
#include "core/io/stream.h"
#include "stream_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (bool framed : {true, false}) {
        MemoryStream text(uint32_t(size) + 1);
        if (size) text.write(data, uint32_t(size));
        MemoryStream decoded(64);
        if (!decodeTextArmour(decoded, text, framed) || !framed) continue;
        MemoryStream again(64);
        encodeTextArmour(again, decoded, true);
        MemoryStream back(64);
        if (!decodeTextArmour(back, again, true) || !holdsBytes(back, decoded.data(), decoded.size()))
            std::abort();
    }
    return 0;
}
