/*
 * Reads a TGA file into an OpenGL texture. The file is loaded whole into the resource manager's
 * buffer, decoded into tightly packed RGB or RGBA bytes, scaled to the side lengths chosen for the
 * driver, padded if its rows need it, and uploaded. Each stage checks its input and ends the load
 * on failure, so a texture is created only from a fully decoded picture. The decoding and scaling
 * steps make no OpenGL calls and can be used without a context.
 */
#include "engine/images/tga_image.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include "core/io/resource_manager.h"
#include "core/io/stream.h"
#include "engine/render/graphics_caps.h"
#include "engine/render/render_state.h"

namespace {

constexpr size_t kHeaderBytes = 18;

// Low byte first, put together byte by byte so that neither alignment nor the machine's byte order
// matters: bytes 0 and 1 give 256.
uint16_t u16At(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// BGR(A) in the file, RGB(A) in memory.
void storePixel(const uint8_t* source, uint8_t* target, int32_t bpp) {
    // Source and target must not overlap, since target[0] is written before source[0] is read.
    target[0] = source[2];
    target[1] = source[1];
    target[2] = source[0];
    if (bpp == 4) target[3] = source[3];
}

}  // namespace

TgaStatus decodeTga(const uint8_t* data, size_t size, TgaPicture& out) {
    // Emptied first, so that the early returns below leave nothing of an earlier picture behind.
    out = TgaPicture();
    if (!data || size < kHeaderBytes) return TgaStatus::Truncated;
    const uint8_t idLength = data[0];
    const uint8_t colourMapType = data[1];
    const uint8_t imageType = data[2];
    const int32_t width = u16At(data + 12);
    const int32_t height = u16At(data + 14);
    // Whole bytes per pixel: 24 bits give 3 and 32 give 4, while 16 give 2 and are refused.
    const int32_t bpp = data[16] / 8;
    if (bpp != 3 && bpp != 4) return TgaStatus::BadDepth;
    if (imageType != 2 && imageType != 10) return TgaStatus::BadType;
    if (width == 0 || height == 0) return TgaStatus::EmptySize;
    // Multiplied in 64 bits, because two 16-bit sides can overflow 32 signed bits: 65535 x 65535
    // is about 4.29 billion.
    const int64_t count = int64_t(width) * height;
    if (count > kMaxTgaPixels) return TgaStatus::TooLarge;

    // The identification field, then a colour map when the file declares one
    // (a true-colour picture does not use it, but its bytes sit before the pixels).
    size_t at = kHeaderBytes + idLength;
    // Bits per entry are rounded up to bytes: 256 entries of 24 bits skip 768 bytes, and entries
    // of 15 bits take 2 bytes each.
    if (colourMapType == 1) at += size_t(u16At(data + 5)) * ((size_t(data[7]) + 7) / 8);
    // Must come before the subtraction below, which would wrap to a huge size.
    if (at > size) return TgaStatus::Truncated;
    const size_t remaining = size - at;
    const uint8_t* p = data + at;
    const size_t pixelBytes = size_t(count) * size_t(bpp);

    if (imageType == 2) {
        // Only too few bytes are an error; anything after the pixels is ignored.
        if (remaining < pixelBytes) return TgaStatus::Truncated;
        out.pixels.resize(pixelBytes);
        for (size_t i = 0; i < pixelBytes; i += size_t(bpp)) storePixel(p + i, out.pixels.data() + i, bpp);
    } else {
        // Every packet is at least one byte and one pixel and gives at most 128
        // pixels: a picture that these bytes cannot fill is refused before the
        // pixels are allocated.
        if (uint64_t(count) > (uint64_t(remaining) / uint64_t(1 + bpp) + 1) * 128u) return TgaStatus::Truncated;
        // For a 1024 x 1024 RGB picture the check above asks for at least 32764 bytes before this
        // allocates 3 MB.
        out.pixels.resize(pixelBytes);
        size_t filled = 0, read = 0;
        while (filled < size_t(count)) {
            if (read >= remaining) return out = TgaPicture(), TgaStatus::Truncated;
            const uint8_t h = p[read++];
            // A header below 128 announces h + 1 literal pixels, any other repeats one pixel h -
            // 127 times: 5 means 6 literals, 130 means 3 copies.
            const size_t run = h < 128 ? size_t(h) + 1 : size_t(h) - 127;
            // Tested before anything is written, so no packet leaves the buffer and the loop can
            // only end with exactly count pixels.
            if (filled + run > size_t(count)) return out = TgaPicture(), TgaStatus::PacketOverrun;
            const size_t need = h < 128 ? run * size_t(bpp) : size_t(bpp);
            // Since read never exceeds remaining, this subtraction cannot wrap.
            if (remaining - read < need) return out = TgaPicture(), TgaStatus::Truncated;
            for (size_t k = 0; k < run; ++k) {
                // A literal packet advances through its source pixels; a repeat packet stays on
                // its single one.
                const uint8_t* source = p + read + (h < 128 ? k * size_t(bpp) : 0);
                storePixel(source, out.pixels.data() + (filled + k) * size_t(bpp), bpp);
            }
            read += need;
            filled += run;
        }
    }
    // The size is set only once all the pixels are there, so a failed decode never shows one.
    out.width = width;
    out.height = height;
    out.bytesPerPixel = bpp;
    return TgaStatus::Ok;
}

int32_t tgaTextureSide(int32_t n, int32_t maxTextureSize) {
    if (n <= 0) return 0;
    // The limit is returned as it is, even when it is not a power of two.
    if (maxTextureSize > 0 && n > maxTextureSize) return maxTextureSize;
    // Adding 0.5 before the floor rounds the exponent, so the switch from 256 to 512 lies at 256
    // times the square root of 2: 362 gives 256 and 363 gives 512.
    const int32_t power = int32_t(std::floor(std::log2(double(n)) + 0.5));
    const int32_t side = int32_t(1) << std::min(power, 30);
    // Rounding up can pass the limit although n did not: 900 rounds to 1024, which a limit of 1000
    // cuts to 1000.
    return maxTextureSize > 0 ? std::min(side, maxTextureSize) : side;
}

std::vector<uint8_t> scalePixels(const uint8_t* pixels, int32_t width, int32_t height, int32_t channels,
                                 int32_t newWidth, int32_t newHeight) {
    std::vector<uint8_t> out;
    // Bad arguments give an empty vector, which callers must not take for pixels.
    if (!pixels || width <= 0 || height <= 0 || channels <= 0 || newWidth <= 0 || newHeight <= 0) return out;
    out.resize(size_t(newWidth) * size_t(newHeight) * size_t(channels));
    // When shrinking, each target texel averages the source texels it covers
    // (up to a small square), so thin bright details do not vanish or shimmer.
    const float sx = float(width) / float(newWidth), sy = float(height) / float(newHeight);
    // Samples per axis: shrinking 1024 to 256 takes 4, so 16 for each texel, and enlarging takes
    // 1. Beyond a ratio of 8 the samples are spread out and some source texels are skipped.
    const int32_t tapsX = std::clamp(int32_t(std::ceil(sx)), 1, 8), tapsY = std::clamp(int32_t(std::ceil(sy)), 1, 8);
    auto sample = [&](float fx, float fy, int32_t c) {
        // Positions outside the picture take the edge texel rather than wrapping round. Being
        // non-negative also makes the integer casts below round down.
        fx = std::clamp(fx, 0.0f, float(width - 1));
        fy = std::clamp(fy, 0.0f, float(height - 1));
        const int32_t x0 = int32_t(fx), y0 = int32_t(fy);
        const int32_t x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
        const float tx = fx - float(x0), ty = fy - float(y0);
        auto at = [&](int32_t x, int32_t y) {
            return float(pixels[(size_t(y) * size_t(width) + size_t(x)) * size_t(channels) + size_t(c)]);
        };
        const float top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * tx;
        const float bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * tx;
        return top + (bottom - top) * ty;
    };
    for (int32_t y = 0; y < newHeight; ++y)
        for (int32_t x = 0; x < newWidth; ++x)
            for (int32_t c = 0; c < channels; ++c) {
                float sum = 0.0f;
                for (int32_t j = 0; j < tapsY; ++j)
                    for (int32_t i = 0; i < tapsX; ++i) {
                        // The final 0.5 turns a position measured from the picture's edge into one
                        // measured from texel centres. Going from 4 to 2 texels, the first target
                        // samples at 0 and 1, exactly the two source texels it covers.
                        const float fx = (float(x) + (float(i) + 0.5f) / float(tapsX)) * sx - 0.5f;
                        const float fy = (float(y) + (float(j) + 0.5f) / float(tapsY)) * sy - 0.5f;
                        sum += sample(fx, fy, c);
                    }
                const float v = sum / float(tapsX * tapsY);
                // Adding 0.5 rounds to the nearest value instead of cutting off the fraction.
                out[(size_t(y) * size_t(newWidth) + size_t(x)) * size_t(channels) + size_t(c)] =
                    uint8_t(std::clamp(v + 0.5f, 0.0f, 255.0f));
            }
    return out;
}

int32_t tgaMaxTextureSize() {
    if (graphicsCaps.maxTextureSize > 0) return graphicsCaps.maxTextureSize;
    // Stays 0 when OpenGL cannot be asked, which tgaTextureSide takes as no limit.
    int32_t limit = 0;
    if (glCalls.getIntegerv) glCalls.getIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    return limit;
}

uint32_t uploadTgaTexture(const TgaPicture& picture, int32_t maxTextureSize, int32_t* outWidth, int32_t* outHeight) {
    const int32_t channels = picture.bytesPerPixel;
    // The buffer must match the stated size exactly, since the scaling and the upload read it by
    // width and height alone.
    if (picture.width <= 0 || picture.height <= 0 || (channels != 3 && channels != 4) ||
        picture.pixels.size() != size_t(picture.width) * size_t(picture.height) * size_t(channels))
        return 0;
    const int32_t w = tgaTextureSide(picture.width, maxTextureSize);
    const int32_t h = tgaTextureSide(picture.height, maxTextureSize);
    // Declared outside the branch because source may point into it until texImage2D has read the
    // pixels; the same goes for padded.
    std::vector<uint8_t> scaled;
    const uint8_t* source = picture.pixels.data();
    if (w != picture.width || h != picture.height) {
        scaled = scalePixels(source, picture.width, picture.height, channels, w, h);
        source = scaled.data();
    }
    // OpenGL reads rows starting on 4-byte boundaries: a narrow RGB texture (1
    // or 2 texels wide) gets padded rows so that it reads only what is there.
    const size_t row = size_t(w) * size_t(channels);
    // Rounds up to a multiple of 4: an RGB row of 1 texel goes from 3 to 4 bytes, one of 2 from 6
    // to 8. RGBA rows always fit already.
    const size_t stride = (row + 3) & ~size_t(3);
    std::vector<uint8_t> padded;
    if (stride != row) {
        padded.assign(stride * size_t(h), 0);
        for (int32_t y = 0; y < h; ++y) std::memcpy(padded.data() + size_t(y) * stride, source + size_t(y) * row, row);
        source = padded.data();
    }
    // Starts at 0 so that a call that produces no name is recognised below.
    uint32_t id = 0;
    glCalls.genTextures(1, &id);
    if (id == 0) return 0;
    glCalls.bindTexture(GL_TEXTURE_2D, id);
    glCalls.texImage2D(GL_TEXTURE_2D, 0, channels, w, h, 0, channels == 4 ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE,
                       source);
    // The default minifying filter expects mipmaps; with only level 0 uploaded the texture would
    // be incomplete and could not be sampled.
    glCalls.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glCalls.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glCalls.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glCalls.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    if (outWidth) *outWidth = w;
    if (outHeight) *outHeight = h;
    return id;
}

bool readTgaImage(const std::string& name, uint32_t& textureId) {
    ResourceManager* rm = ResourceManager::current();
    if (!rm) return false;
    uint32_t size = 0;
    std::ifstream* in = rm->open(name, size, true, true);
    if (!in) return false;
    MemoryStream& buffer = ResourceManager::loadBuffer();
    // The size is tested first, so a file above the limit is never read. The result is kept in a
    // flag because the stream has to be released either way.
    const bool loaded = size <= kMaxTgaFileBytes && buffer.loadFromIstream(*in, size);
    rm->release(in);
    if (!loaded) return false;
    TgaPicture picture;
    if (decodeTga(buffer.data(), size, picture) != TgaStatus::Ok) return false;
    const uint32_t id = uploadTgaTexture(picture, tgaMaxTextureSize());
    if (id == 0) return false;
    // Written only on success: after a false return the caller still has its old id.
    textureId = id;
    return true;
}
