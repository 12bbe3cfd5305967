/*
 * Turns BMP bytes into bottom-row-first 32-bit pixels, optionally merges a mask into their alpha,
 * and draws the result either from memory or through a rectangle texture. Named pictures pass from
 * the resource manager's shared load buffer to decodeBmp, and a decode that fails ends in the 2 x
 * 2 placeholder, so an image stays drawable. A texture must be created after the mask is applied,
 * because the upload takes the pixels as they are and may free them. The alpha mode worked out
 * while decoding or masking later decides which OpenGL state drawRegion switches on and off again.
 * The rest encodes pixels back to BMP and keeps the texture cache's use counts in step with the
 * ids a TextureRef holds.
 */
#include "engine/images/image.h"
#include "engine/images/texture_cache.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

#include "engine/render/graphics_caps.h"
#include "core/io/byte_order.h"
#include "core/io/resource_manager.h"
#include "core/io/stream.h"
#include "engine/render/render_state.h"
#include "engine/render/shadow_map.h"
#include "engine/world/view_state.h"

namespace {

// Also OR-ed into colours from formats that carry no alpha, which makes those pixels opaque.
constexpr uint32_t kOpaqueBlack = 0xFF000000u;


// A 5-bit channel spread to 8 bits with rounding: 0, 8, 16, 25, 33, ... 255.
inline uint32_t expand5(uint32_t v) { return (v * 255 + 15) / 31; }

// Fills pixels from run-length data (8 bits per pixel with compression 1, 4 bits
// with compression 2). Every write stays inside the image and every read inside
// the data; the pixels start out as palette entry 0, so skipped pixels, deltas
// and a missing end of bitmap all leave entry 0 behind.
void decodeRunLength(const uint8_t* data, size_t size, int bitsPerPixel, const uint32_t* palette,
                     uint32_t* pixels, int32_t width, int32_t height, bool topDown) {
    // The caller must have allocated width x height pixels. Filling first matters because the loop
    // below may stop early or jump over pixels, and fresh memory is uninitialised.
    const uint64_t total = uint64_t(width) * uint64_t(height);
    std::fill(pixels, pixels + total, palette[0]);
    if (total == 0) return;
    const uint64_t w = uint64_t(width);
    uint64_t p = 0;             // next pixel, counted along the rows in file order
    // Needed to tell two cases apart when p stands at the start of a row: a run has just filled
    // the previous row, or the current row is still untouched.
    bool runEndedRow = false;  // the last operation was a run that ended exactly at a row's end
    // p counts in file order, so a top-down picture is flipped here and the operations below need
    // not know about it. Once the image is full, further pixels are dropped.
    auto put = [&](uint32_t colour) {
        if (p >= total) return;
        uint64_t row = p / w;
        uint64_t col = p % w;
        if (topDown) row = uint64_t(height) - 1 - row;
        pixels[row * w + col] = colour;
        ++p;
    };
    auto skipTo = [&](uint64_t target) { p = std::min(target, total); };
    // With w = 4, a run of 4 leaves p at 4 with runEndedRow set, so the end-of-line code belonging
    // to that row does not move p. A second end-of-line finds the flag cleared and goes on to 8,
    // leaving a row of palette entry 0. Without the flag every full row would be followed by a
    // blank one.
    auto endOfLine = [&]() {
        if (p % w != 0 || !runEndedRow) skipTo((p / w + 1) * w);
        runEndedRow = false;
    };

    size_t pos = 0;
    while (pos + 2 <= size) {
        const uint32_t n = data[pos];
        const uint32_t c = data[pos + 1];
        pos += 2;
        // A non-zero first byte repeats the second one n times. With 4 bits per pixel the two
        // halves alternate, high half first: 0x5A gives 5, 10, 5, 10. A run longer than the row
        // carries on into the next row.
        if (n > 0) {
            for (uint32_t k = 0; k < n && p < total; ++k) {
                uint32_t index = bitsPerPixel == 8 ? c : ((k & 1) == 0 ? c >> 4 : c & 15);
                put(palette[index]);
            }
            runEndedRow = p % w == 0;
            continue;
        }
        if (c == 0) {
            endOfLine();
        } else if (c == 1) {
            endOfLine();
            return;  // the rest stays palette entry 0
        } else if (c == 2) {
            // Moves right by dx and on by dy rows in file order. With w = 10, p = 12 (row 1,
            // column 2), dx = 3 and dy = 2, p becomes 35: row 3, column 5.
            if (pos + 2 > size) return;
            const uint64_t dx = data[pos];
            const uint64_t dy = data[pos + 1];
            pos += 2;
            skipTo(p + dx + dy * w);
            runEndedRow = false;
        } else {
            // Here c, at least 3, is a number of literal pixels. Their data is padded to an even
            // number of bytes: 5 pixels of 4 bits take 3 bytes, and pos moves on by 4. Without the
            // padding step the next operation would be read from the wrong byte.
            const size_t bytes = bitsPerPixel == 8 ? c : (c + 1) / 2;
            for (uint32_t k = 0; k < c && p < total; ++k) {
                size_t at = pos + (bitsPerPixel == 8 ? k : k / 2);
                if (at >= size) return;
                uint32_t b = data[at];
                uint32_t index = bitsPerPixel == 8 ? b : ((k & 1) == 0 ? b >> 4 : b & 15);
                put(palette[index]);
            }
            pos += bytes + (bytes & 1);
            runEndedRow = p % w == 0;
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Shadow-mapper passes, as the view's shadow mapper (when there is one) reports them.

bool inShadowPass() { return currentRenderMode() == RenderMode::ShadowPass; }
// Without a shadow mapper there is no such pass, so the answer is false.
bool inAdditivePass() { return viewState.shadowMap && viewState.shadowMap->additivePassActive; }

// ---------------------------------------------------------------------------

uint32_t alphaModeOfPixels(const uint32_t* pixels, size_t count) {
    // A partly transparent pixel settles the answer at once, but a zero alpha does not, since a
    // later pixel may still raise the mode to 2. An empty block counts as opaque.
    bool anyZero = false;
    for (size_t i = 0; i < count; ++i) {
        uint32_t a = pixels[i] >> 24;
        if (a != 0 && a != 255) return 2;
        if (a == 0) anyZero = true;
    }
    return anyZero ? 1 : 0;
}

Image::Image() { makePlaceholder(); }

// Splits at the first '@', so the mask's own name may contain another one and is then masked in
// turn. The mask gets texture mode 0 because only its pixels are needed, and it is destroyed when
// the constructor ends.
Image::Image(const std::string& name, uint32_t textureMode) {
    const size_t at = name.find('@');
    const std::string pictureName = at != std::string::npos ? name.substr(0, at) : name;
    // The mask is read first, then the picture.
    std::optional<Image> mask;
    if (at != std::string::npos) mask.emplace(name.substr(at + 1), 0);
    if (!pictureName.empty()) {
        loadNamed(pictureName);
    } else {
        makePlaceholder();
    }
    if (mask) applyMask(*mask);
    createTexture(textureMode);
}

// A failed decode leaves the placeholder, and the texture is then made from that.
Image::Image(const uint8_t* data, uint32_t size, uint32_t textureMode) {
    decodeBmp(data, size);
    createTexture(textureMode);
}

// An image that owns a texture must be destroyed while its OpenGL context is current; one without
// a texture makes no OpenGL call here.
Image::~Image() {
    freePixels();
    if (texture != 0) {
        GLuint id = texture;
        glDeleteTextures(1, &id);
        texture = 0;
    }
}

// Width and height stay as they are, because an image that lives only as a texture still needs its
// size for drawing.
void Image::freePixels() {
    delete[] pixels;
    pixels = nullptr;
}

// The old pixels are gone even when this returns false, while width and height still describe
// them. Callers must therefore fall back to makePlaceholder after a failure.
bool Image::allocatePixels(int32_t w, int32_t h) {
    freePixels();
    if (w < 0 || h < 0 || w > kMaxBmpSide || h > kMaxBmpSide) return false;
    const int64_t count = int64_t(w) * int64_t(h);
    if (count > kMaxBmpPixels) return false;
    // An odd count is rounded up, 9 pixels to 10, and an empty image still gets one element, so
    // pixels is not null after success. The memory is uninitialised.
    pixels = new uint32_t[size_t((count + 1) & ~int64_t(1)) + (count == 0 ? 1 : 0)];
    width = w;
    height = h;
    return true;
}

// A 2 x 2 request is within the limits, so the allocation is not refused and the fill has its four
// pixels.
void Image::makePlaceholder() {
    allocatePixels(2, 2);
    std::fill(pixels, pixels + 4, kOpaqueBlack);
    alphaMode = 0;
    loaded = 0;
}

// The source must not point into this image's own pixels, which are freed before the copy.
void Image::setPixels(int32_t w, int32_t h, const uint32_t* source, uint32_t mode) {
    if (!allocatePixels(w, h)) {
        makePlaceholder();
        return;
    }
    if (source) std::memcpy(pixels, source, size_t(w) * size_t(h) * 4);
    alphaMode = mode;
    loaded = 1;
}

// The null check matters for images whose pixels were freed after the texture upload: their width
// and height are still set.
uint32_t Image::pixelAt(int32_t x, int32_t y) const {
    if (!pixels || x < 0 || y < 0 || x >= width || y >= height) return 0;
    return pixels[size_t(y) * size_t(width) + size_t(x)];
}

void Image::loadNamed(const std::string& name) {
    ResourceManager* resources = ResourceManager::current();
    if (!resources) {
        makePlaceholder();
        return;
    }
    // The buffer is shared between loads, so its bytes are decoded into this image's own pixels
    // before anything else is loaded. A file of 54 bytes or less has a header at most and no pixel
    // data.
    MemoryStream& buffer = ResourceManager::loadBuffer();
    if (!resources->readWhole(name + ".bmp", buffer, false) || buffer.size() <= 54) {
        makePlaceholder();
        return;
    }
    decodeBmp(buffer.data(), buffer.size());
}

bool Image::decodeBmp(Stream* stream, uint32_t size) {
    if (!stream) {
        makePlaceholder();
        return false;
    }
    // The size asked for is cut to what the stream still holds, and only the bytes really read are
    // decoded, so a short stream is judged by the checks on the data.
    uint32_t available = stream->remaining();
    uint32_t n = size == 0 ? available : std::min(size, available);
    std::vector<uint8_t> bytes(n);
    uint32_t got = n > 0 ? stream->read(bytes.data(), n) : 0;
    return decodeBmp(bytes.data(), got);
}

// Fields are validated before the allocation, and each rejection goes through fail(), which leaves
// the placeholder and loaded at 0. A width or height of 0 is accepted and gives an empty image.
bool Image::decodeBmp(const uint8_t* data, size_t size) {
    alphaMode = 0;
    loaded = 0;
    auto fail = [this]() {
        makePlaceholder();
        return false;
    };
    if (!data || size < 54) return fail();
    if (data[0] != 'B' || data[1] != 'M') return fail();
    const uint32_t dataOffset = getU32(data + 10);
    const int32_t w = int32_t(getU32(data + 18));
    const int32_t rawHeight = int32_t(getU32(data + 22));
    const uint32_t planes = getU16(data + 26);
    const int bpp = int(getU16(data + 28));
    const uint32_t compression = getU32(data + 30);
    // INT32_MIN is refused because a negative height is negated below, and that value has no
    // positive counterpart in 32 bits.
    if (w < 0 || rawHeight == INT32_MIN || planes != 1) return fail();
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return fail();
    if (!(compression == 0 || (compression == 1 && bpp == 8) || (compression == 2 && bpp == 4)))
        return fail();
    const bool topDown = rawHeight < 0;
    const int32_t h = topDown ? -rawHeight : rawHeight;
    // Both limits apply: 16384 x 1024 is exactly 1 << 24 pixels and passes, while 16384 x 16384
    // has allowed sides but too many pixels.
    if (w > kMaxBmpSide || h > kMaxBmpSide || int64_t(w) * int64_t(h) > kMaxBmpPixels)
        return fail();

    // Palette: entries of 4 bytes between the header and the pixel data, at most
    // 256; indices past the entries read take opaque black.
    uint32_t palette[256];
    std::fill(palette, palette + 256, kOpaqueBlack);
    size_t pixelStart = 54;
    if (bpp <= 8) {
        // Keeps the unsigned subtractions below from wrapping. A dataOffset of 118 leaves (118 -
        // 54) / 4 = 16 palette entries.
        if (dataOffset < 54 || dataOffset > size) return fail();
        size_t entries = std::min<size_t>((dataOffset - 54) / 4, 256);
        for (size_t i = 0; i < entries; ++i) {
            const uint8_t* e = data + 54 + 4 * i;
            palette[i] = kOpaqueBlack | uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
        }
        pixelStart = dataOffset;
    }
    const uint8_t* src = data + pixelStart;
    const size_t available = size - pixelStart;

    // Run-length data has no size known beforehand, so there is no length check here;
    // decodeRunLength stops where the data ends.
    if (compression != 0) {
        if (!allocatePixels(w, h)) return fail();
        decodeRunLength(src, available, bpp, palette, pixels, w, h, topDown);
        alphaMode = 0;
        loaded = 1;
        return true;
    }

    // Uncompressed rows, each padded to a multiple of 4 bytes; the last row's
    // padding may be missing.
    const uint64_t rowBits = uint64_t(w) * uint64_t(bpp);
    // For 24 bits and w = 3 a row has 72 bits, so rowBytes is 12 and lastRowBytes is 9.
    const uint64_t rowBytes = (rowBits + 31) / 32 * 4;
    const uint64_t lastRowBytes = (rowBits + 7) / 8;
    // The h > 0 test also keeps h - 1 from turning into a huge unsigned number for an empty
    // picture.
    if (h > 0 && rowBytes * uint64_t(h - 1) + lastRowBytes > available) return fail();
    if (!allocatePixels(w, h)) return fail();

    for (int32_t r = 0; r < h; ++r) {
        const uint8_t* row = src + rowBytes * uint64_t(r);
        // Rows are stored bottom first, so a top-down file's row 0 goes to the last row in memory.
        uint32_t* out = pixels + size_t(topDown ? h - 1 - r : r) * size_t(w);
        switch (bpp) {
            case 1:
                // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
                for (int32_t x = 0; x < w; ++x) out[x] = palette[(row[x >> 3] >> (7 - (x & 7))) & 1];
                break;
            case 4:
                for (int32_t x = 0; x < w; ++x) {
                    uint32_t b = row[x >> 1];
                    out[x] = palette[(x & 1) == 0 ? b >> 4 : b & 15];
                }
                break;
            case 8:
                for (int32_t x = 0; x < w; ++x) out[x] = palette[row[x]];
                break;
            case 16:
                for (int32_t x = 0; x < w; ++x) {
                    uint32_t v = getU16(row + 2 * x);
                    // Five bits per channel with red highest; the top bit of the 16 is ignored.
                    out[x] = kOpaqueBlack | expand5((v >> 10) & 31) << 16 | expand5((v >> 5) & 31) << 8 |
                             expand5(v & 31);
                }
                break;
            case 24:
                for (int32_t x = 0; x < w; ++x) {
                    const uint8_t* p = row + 3 * x;
                    out[x] = kOpaqueBlack | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
                }
                break;
            default:  // 32
                for (int32_t x = 0; x < w; ++x) out[x] = getU32(row + 4 * x);
                break;
        }
    }
    // Only 32-bit files bring alpha of their own, so the others stay opaque unless a mask is
    // applied.
    alphaMode = bpp == 32 ? alphaModeOfPixels(pixels, size_t(w) * size_t(h)) : 0;
    loaded = 1;
    return true;
}

void Image::applyMask(const Image& mask) {
    alphaMode = mask.alphaMode != 0 ? mask.alphaMode : 1;
    if (!pixels || !mask.pixels || width <= 0 || height <= 0 || mask.width <= 0 ||
        mask.height <= 0)
        return;
    const uint32_t stepX = (uint32_t(mask.width) << 16) / uint32_t(width);
    const uint32_t stepY = (uint32_t(mask.height) << 16) / uint32_t(height);
    const bool maskHasAlpha = mask.alphaMode != 0;
    for (int32_t y = 0; y < height; ++y) {
        uint64_t my = std::min<uint64_t>((uint64_t(y) * stepY) >> 16, uint64_t(mask.height - 1));
        const uint32_t* maskRow = mask.pixels + my * uint64_t(mask.width);
        uint32_t* row = pixels + size_t(y) * size_t(width);
        for (int32_t x = 0; x < width; ++x) {
            uint64_t mx = std::min<uint64_t>((uint64_t(x) * stepX) >> 16, uint64_t(mask.width - 1));
            uint32_t m = maskRow[mx];
            // A mask with alpha supplies that alpha; an opaque one supplies its red channel, so
            // white means opaque and black transparent. The mode then starts at 1 and rises to 2
            // at the first value in between. An opaque black placeholder used as mask therefore
            // gives alpha 0 everywhere.
            uint32_t a = maskHasAlpha ? m >> 24 : (m >> 16) & 255;
            if (!maskHasAlpha && a != 0 && a != 255) alphaMode = 2;
            row[x] = (row[x] & 0x00FFFFFFu) | a << 24;
        }
    }
}

void Image::createTexture(uint32_t textureMode) {
    // Without rectangle texture support this returns before the pixels could be freed, even in
    // mode 1, so drawRegion can still draw from memory.
    if (textureMode == 0 || !graphicsCaps.hasTextureRectangle || !pixels) return;
    GLuint id = 0;
    glGenTextures(1, &id);
    texture = id;
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, id);
    // Nearest filtering keeps interface pictures pixel-exact.
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA8, width, height, 0, GL_BGRA,
                 GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
    if (textureMode == 1) freePixels();
}

uint32_t Image::bmpByteSize() const {
    // Rows of 24 bits are padded: a width of 5 needs 15 bytes and takes 16.
    const uint32_t rowBytes = alphaMode != 0 ? 4u * uint32_t(width) : (3u * uint32_t(width) + 3u) & ~3u;
    return 54u + uint32_t(height) * rowBytes;
}

// ---------------------------------------------------------------------------
// Drawing

void Image::draw(int32_t x, int32_t y, float alpha) { drawRegion(x, y, 0, 0, width, height, alpha); }

// Clips the source rectangle, sets the state for alphaMode and opacity, draws by texture or from
// memory, then undoes the state. The two halves test the same conditions, so a change to one needs
// the same change in the other.
void Image::drawRegion(int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w, int32_t h,
                       float alpha) {
    if (x <= -w || y <= -h) return;
    // Keep the source rectangle inside the image: the pixel path reads memory.
    if (srcX < 0) {
        // Moves the target along with the source so the visible part keeps its place: srcX = -3, w
        // = 10, x = 20 becomes srcX = 0, w = 7, x = 23.
        w += srcX;
        x -= srcX;
        srcX = 0;
    }
    if (srcY < 0) {
        h += srcY;
        y -= srcY;
        srcY = 0;
    }
    w = std::min(w, width - srcX);
    h = std::min(h, height - srcY);
    if (w <= 0 || h <= 0) return;

    const bool blended = alphaMode == 2;
    if (alphaMode != 0) {
        setAlphaTest(true);
        if (blended && !inShadowPass()) glCalls.enable(GL_BLEND);
    }
    const bool faded = alpha < 1.0f;
    // GL_ALPHA_SCALE acts on pixel transfers, so it can only fade a picture drawn from memory; it
    // also keeps each pixel's own alpha in the blend. Textures and images without partial alpha
    // are faded by a constant alpha instead.
    const bool scaleAlpha = faded && blended && texture == 0;
    if (faded) {
        if (scaleAlpha) {
            glCalls.pixelTransferf(GL_ALPHA_SCALE, alpha);
        } else {
            setConstantAlphaBlend(true, alpha);
        }
    }

    if (texture != 0) {
        drawTexturedRect(x, y, srcX, srcY, w, h);
    } else if (pixels) {
        // OpenGL draws nothing when the raster position lies outside the view, so the position is
        // held at 0 and the hidden part is skipped in the source. With x = -5 and w = 20, 15
        // columns are drawn at 0, starting at srcX + 5.
        const int32_t clipX = std::max(0, -x);
        const int32_t clipY = std::max(0, -y);
        if (w - clipX > 0 && h - clipY > 0) {
            glCalls.rasterPos2i(std::max(x, 0), std::max(y, 0));
            glCalls.pixelStorei(GL_UNPACK_ROW_LENGTH, width);
            glCalls.pixelStorei(GL_UNPACK_SKIP_PIXELS, srcX + clipX);
            glCalls.pixelStorei(GL_UNPACK_SKIP_ROWS, srcY + clipY);
            glCalls.drawPixels(w - clipX, h - clipY, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
            // Unpack settings persist in the context and would distort later pixel uploads if they
            // were not reset.
            glCalls.pixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            glCalls.pixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
            glCalls.pixelStorei(GL_UNPACK_SKIP_ROWS, 0);
        }
    }

    if (!inAdditivePass() && alphaMode != 0) {
        setAlphaTest(false);
        if (blended && !inShadowPass()) glCalls.disable(GL_BLEND);
    }
    if (faded) {
        if (scaleAlpha) {
            // This scale persists too and would also apply to later texture uploads.
            glCalls.pixelTransferf(GL_ALPHA_SCALE, 1.0f);
        } else {
            setConstantAlphaBlend(false, alpha);
        }
    }
}

// Draws whole copies and then a cut one: a width of 32 and totalWidth 80 give copies at x and x +
// 32 and 16 columns at x + 64. The width check also prevents an endless loop, since a width of 0
// would never reduce totalWidth.
void Image::drawRow(int32_t x, int32_t y, int32_t totalWidth, float alpha) {
    if (width <= 0) return;
    while (totalWidth >= width) {
        draw(x, y, alpha);
        x += width;
        totalWidth -= width;
    }
    if (totalWidth > 0) drawRegion(x, y, 0, 0, totalWidth, height, alpha);
}

// Stacks copies upwards from y; the cut copy on top shows the picture's lowest rows, because its
// region starts at source row 0.
void Image::drawColumn(int32_t x, int32_t y, int32_t totalHeight, float alpha) {
    if (height <= 0) return;
    while (totalHeight >= height) {
        draw(x, y, alpha);
        y += height;
        totalHeight -= height;
    }
    if (totalHeight > 0) drawRegion(x, y, 0, 0, width, totalHeight, alpha);
}

// Rectangle textures take coordinates in pixels, not 0 to 1, so the source rectangle is passed
// unscaled. The vertex arrays are switched off around the immediate-mode quad and on again
// afterwards, which the surrounding code must expect as the normal state. The caller ensures that
// texture is not 0 and that the rectangle is inside the image.
void Image::drawTexturedRect(int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w, int32_t h) {
    glCalls.enable(GL_TEXTURE_RECTANGLE_ARB);
    glCalls.bindTexture(GL_TEXTURE_RECTANGLE_ARB, texture);
    glCalls.disableClientState(GL_VERTEX_ARRAY);
    glCalls.disableClientState(GL_TEXTURE_COORD_ARRAY);
    glCalls.begin(GL_QUADS);
    glCalls.texCoord2f(float(srcX), float(srcY));
    glCalls.vertex2i(x, y);
    glCalls.texCoord2f(float(srcX), float(srcY + h));
    glCalls.vertex2i(x, y + h);
    glCalls.texCoord2f(float(srcX + w), float(srcY + h));
    glCalls.vertex2i(x + w, y + h);
    glCalls.texCoord2f(float(srcX + w), float(srcY));
    glCalls.vertex2i(x + w, y);
    glCalls.end();
    glCalls.enableClientState(GL_VERTEX_ARRAY);
    glCalls.enableClientState(GL_TEXTURE_COORD_ARRAY);
    glCalls.disable(GL_TEXTURE_RECTANGLE_ARB);
}

// ---------------------------------------------------------------------------
// BMP writer

std::vector<uint8_t> encodeBmp(int32_t width, int32_t height, const uint32_t* pixels,
                               bool withAlpha) {
    std::vector<uint8_t> out;
    // An empty vector is the failure signal for all the writers below. Null pixels are accepted
    // when the area is 0, as there is nothing to read.
    if (width < 0 || height < 0 || (!pixels && width > 0 && height > 0)) return out;
    // Computed in 64 bits so that an oversized picture shows up in the limit check instead of
    // wrapping to a small size.
    const uint64_t rowBytes = withAlpha ? 4u * uint64_t(width) : (3u * uint64_t(width) + 3u) & ~uint64_t(3);
    const uint64_t fileBytes = 54u + rowBytes * uint64_t(height);
    // The header holds the sizes as u32 (the unpadded size must fit as well).
    if (uint64_t(width) * uint64_t(height) * 4u + 54u > UINT32_MAX || fileBytes > UINT32_MAX) return out;
    // The image layout is the byte order the stream writers take (blue, green,
    // red, alpha in memory).
    const auto* bytes = reinterpret_cast<const uint8_t*>(pixels);
    MemoryStream stream{static_cast<uint32_t>(fileBytes)};
    if (withAlpha)
        stream.writeBmp32(uint32_t(width), uint32_t(height), bytes);
    else
        stream.writeBmp24(uint32_t(width), uint32_t(height), bytes);
    out.assign(stream.data(), stream.data() + stream.size());
    return out;
}

// An image whose pixels were freed after its texture upload has nothing to encode and gives an
// empty result.
std::vector<uint8_t> encodeBmp(const Image& image) {
    return encodeBmp(image.width, image.height, image.pixels, image.alphaMode != 0);
}

// False means that the picture could not be encoded; in that case nothing is written to the
// stream.
bool writeBmp(Stream& stream, int32_t width, int32_t height, const uint32_t* pixels, bool withAlpha) {
    std::vector<uint8_t> bytes = encodeBmp(width, height, pixels, withAlpha);
    if (bytes.empty()) return false;
    stream.write(bytes.data(), uint32_t(bytes.size()));
    return true;
}

bool writeBmpFile(const std::string& path, int32_t width, int32_t height, const uint32_t* pixels,
                  bool withAlpha) {
    // Encoding comes before opening, so a rejected picture does not create a file or empty an
    // existing one.
    std::vector<uint8_t> bytes = encodeBmp(width, height, pixels, withAlpha);
    if (bytes.empty()) return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // because buffered data may only reach the disk at that point.
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

// ---------------------------------------------------------------------------
// TextureRef

void TextureRef::load(const std::string& name, uint32_t mipMode, uint32_t wrapS, uint32_t wrapT,
                      bool testOnly, float anisotropy) {
    // The old ids are given back before they are overwritten. Without a resource manager the
    // reference then stays empty.
    release();
    alphaTestOnly = testOnly ? 1 : 0;
    ResourceManager* resources = ResourceManager::current();
    if (!resources) return;
    TextureCache& cache = TextureCache::of(*resources);
    const std::string specularName = name + "_specular map";
    if (resources->hasBitmap(specularName, true))
        specularMap = cache.loadTexture(specularName, mipMode, wrapS, wrapT, alphaMode, width, height, anisotropy);
    const std::string normalName = name + "_normal map";
    if (resources->hasBitmap(normalName, true))
        normalMap = cache.loadTexture(normalName, mipMode, wrapS, wrapT, alphaMode, width, height, anisotropy);
    // The colour texture comes last because all three calls are handed the same alphaMode, width
    // and height, and the values to keep are those of the colour texture.
    texture = cache.loadTexture(name, mipMode, wrapS, wrapT, alphaMode, width, height, anisotropy);
    // A caller that wants testing only gets partial alpha lowered from blended to alpha-tested.
    if (alphaTestOnly && alphaMode == 2) alphaMode = 1;
}

// Gives back one use for each id held. Setting the ids to 0 means a second call has nothing left
// to release.
void TextureRef::release() {
    ResourceManager* resources = ResourceManager::current();
    if (resources) {
        TextureCache& cache = TextureCache::of(*resources);
        if (texture != 0) cache.releaseTexture(texture);
        if (specularMap != 0) cache.releaseTexture(specularMap);
        if (normalMap != 0) cache.releaseTexture(normalMap);
    }
    texture = 0;
    specularMap = 0;
    normalMap = 0;
}

void TextureRef::assign(const TextureRef& other) {
    // Assigning to itself would add uses without adding a holder, and they would never be given
    // back.
    if (&other == this) return;
    copyFrom(other);
    ResourceManager* resources = ResourceManager::current();
    if (!resources) return;
    TextureCache& cache = TextureCache::of(*resources);
    if (texture != 0) cache.addTextureRef(texture);
    if (specularMap != 0) cache.addTextureRef(specularMap);
    if (normalMap != 0) cache.addTextureRef(normalMap);
}

// The copy shares the uses the other reference holds, so only one of the two may release them;
// releasing both would give back each use twice.
void TextureRef::copyFrom(const TextureRef& other) {
    width = other.width;
    height = other.height;
    texture = other.texture;
    alphaMode = other.alphaMode;
    alphaTestOnly = other.alphaTestOnly;
    specularMap = other.specularMap;
    normalMap = other.normalMap;
}
