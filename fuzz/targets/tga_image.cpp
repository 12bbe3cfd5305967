// A TGA file on arbitrary bytes taken the whole way to a texture: decoded,
// sized for the driver's limit, scaled and handed to OpenGL. The OpenGL table is
// replaced by one that reads every byte the upload says it holds (rows padded
// to 4 bytes, as OpenGL reads them), so a size that does not match its pixels
// is caught.
//
// Input: byte 0 picks the driver's size limit; the rest is the file.
#include <cstddef>
#include <cstdint>

#include "engine/images/tga_image.h"
#include "texture_sink.h"

namespace {

constexpr int32_t kLimits[] = {1, 2, 16, 64, 256, 1024};
volatile uint32_t sink = 0;

void readEveryByte(unsigned, int level, int internalFormat, int w, int h, int, unsigned, unsigned,
                   const void* pixels) {
    if (w <= 0 || h <= 0 || level != 0 || (internalFormat != 3 && internalFormat != 4) || !pixels)
        __builtin_trap();
    const size_t row = (size_t(w) * size_t(internalFormat) + 3) & ~size_t(3);
    const auto* bytes = static_cast<const uint8_t*>(pixels);
    uint32_t sum = 0;
    for (size_t i = 0, n = row * size_t(h); i < n; ++i) sum += bytes[i];
    sink = sink + sum;
}


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const bool installed = (fuzzsupport::installTextureSink(readEveryByte), true);
    (void)installed;
    const int32_t limit = kLimits[data[0] % (sizeof kLimits / sizeof kLimits[0])];
    TgaPicture picture;
    if (decodeTga(data + 1, size - 1, picture) != TgaStatus::Ok) return 0;
    if (picture.pixels.size() != size_t(picture.width) * size_t(picture.height) * size_t(picture.bytesPerPixel))
        __builtin_trap();
    int32_t w = 0, h = 0;
    if (uploadTgaTexture(picture, limit, &w, &h) == 0) __builtin_trap();  // a decoded picture always uploads
    if (w < 1 || h < 1 || w > limit || h > limit) __builtin_trap();
    return 0;
}
