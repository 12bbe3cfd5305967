// The BMP reader on arbitrary bytes: it must stay inside the input and the
// pixel array, and every picture it accepts must come back unchanged through
// the project's own 32-bit writer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/images/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Image image;
    image.decodeBmp(data, size);
    if (!image.pixels || image.width < 0 || image.height < 0) __builtin_trap();
    const size_t count = size_t(image.width) * size_t(image.height);
    if (image.loaded && count <= 4096) {
        std::vector<uint8_t> bytes = encodeBmp(image.width, image.height, image.pixels, true);
        Image again;
        again.decodeBmp(bytes.data(), bytes.size());
        if (!again.loaded || again.width != image.width || again.height != image.height ||
            std::memcmp(again.pixels, image.pixels, count * 4) != 0)
            __builtin_trap();
    }
    return 0;
}
