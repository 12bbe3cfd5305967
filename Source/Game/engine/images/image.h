#pragma once
// Images decoded into memory (BMP files from the data or from memory, with an
// optional mask that supplies the alpha), drawn into the 2D interface or turned
// into rectangle textures; the project's own BMP writer; and TextureRef, the
// handle by which every textured thing of the 3D engine holds its textures.
//
// Pixel layout: 4 bytes per pixel in the order blue, green, red, alpha (the
// 32-bit value alpha << 24 | red << 16 | green << 8 | blue), rows bottom row
// first, no padding. OpenGL takes it as GL_BGRA with GL_UNSIGNED_INT_8_8_8_8_REV.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Stream;

// Limits on what a BMP file may ask for; anything larger becomes the placeholder.
constexpr int32_t kMaxBmpSide = 16384;
constexpr int64_t kMaxBmpPixels = int64_t(1) << 24;  // 16 M pixels, 64 MiB

// The shadow mapper's pass in progress, as the 2D and sprite drawing code sees
// it: the shadow (depth) pass, where blending stays off, and the additive
// lighting pass, where the alpha state is left on between objects.
bool inShadowPass();
bool inAdditivePass();

class Image {
public:
    uint32_t* pixels = nullptr;  // width x height pixels (allocation rounded up to an even count)
    int32_t width = 0;
    int32_t height = 0;
    uint32_t alphaMode = 0;  // 0 opaque, 1 alpha-tested, 2 alpha-tested and blended
    uint32_t texture = 0;    // rectangle texture, 0 when none
    uint8_t loaded = 0;      // 1 when decoded from a valid file, 0 for the placeholder

    // Texture modes: 0 none; 1 rectangle texture, pixels freed; 2 texture, pixels kept.

    // The 2 x 2 opaque black placeholder.
    Image();
    // By resource name without extension; "picture@mask" takes the alpha from the mask.
    explicit Image(const std::string& name, uint32_t textureMode = 0);
    // From a BMP file held in memory.
    Image(const uint8_t* data, uint32_t size, uint32_t textureMode);
    virtual ~Image();

    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    static Image* fromBuffer(const uint8_t* data, uint32_t size, uint32_t textureMode) {
        return new Image(data, size, textureMode);
    }

    // Decodes a BMP from the stream's current position: `size` bytes, or the rest
    // of the stream when size is 0. A null stream gives the placeholder. Returns
    // `loaded`.
    bool decodeBmp(Stream* stream, uint32_t size = 0);
    // Decodes a whole BMP file held in memory. Returns `loaded`.
    bool decodeBmp(const uint8_t* data, size_t size);

    // Becomes the placeholder (frees pixels; keeps any texture).
    void makePlaceholder();
    // Takes pixels (width x height, bottom row first) as its own copy.
    void setPixels(int32_t w, int32_t h, const uint32_t* source, uint32_t mode);

    void createTexture(uint32_t textureMode);

    // Size of the BMP file writeBmp produces for this image.
    uint32_t bmpByteSize() const;

    // 2D drawing in window pixels, lower left corner at (x, y); alpha is an opacity factor.
    void draw(int32_t x, int32_t y, float alpha);
    void drawRegion(int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w, int32_t h,
                    float alpha);
    void drawRow(int32_t x, int32_t y, int32_t totalWidth, float alpha);
    void drawColumn(int32_t x, int32_t y, int32_t totalHeight, float alpha);
    void tileHorizontal(int32_t x, int32_t y, int32_t totalWidth, float alpha) {
        drawRow(x, y, totalWidth, alpha);
    }
    void tileVertical(int32_t x, int32_t y, int32_t totalHeight, float alpha) {
        drawColumn(x, y, totalHeight, alpha);
    }
    void drawTexturedRect(int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w, int32_t h);

    // Pixel (x, y), y counted from the bottom row; 0 outside the image or without pixels.
    uint32_t pixelAt(int32_t x, int32_t y) const;

private:
    void loadNamed(const std::string& name);
    bool allocatePixels(int32_t w, int32_t h);
    void freePixels();
    void applyMask(const Image& mask);
};

// The alpha mode of a block of 32-bit pixels: 2 when some alpha lies strictly
// between 0 and 255, else 1 when some alpha is 0, else 0.
uint32_t alphaModeOfPixels(const uint32_t* pixels, size_t count);

// The project's BMP writer. 32 bits per pixel (alpha kept) when withAlpha, else
// 24 bits per pixel with rows padded to a multiple of 4 bytes. Pixels in the
// Image layout; rows written in the order given (bottom row first for a normal
// BMP). Written through Stream::writeBmp32/writeBmp24, so every BMP the project
// writes has one layout: the header's file-size and pixel-size fields leave out
// the row padding (the file itself holds it; the reader ignores both fields).
// Empty for negative sizes, missing pixels or a file beyond 4 GiB.
std::vector<uint8_t> encodeBmp(int32_t width, int32_t height, const uint32_t* pixels,
                               bool withAlpha);
// The BMP of an image: 32 bits when its alpha mode is not 0, else 24.
std::vector<uint8_t> encodeBmp(const Image& image);
bool writeBmp(Stream& stream, int32_t width, int32_t height, const uint32_t* pixels,
              bool withAlpha);
bool writeBmpFile(const std::string& path, int32_t width, int32_t height, const uint32_t* pixels,
                  bool withAlpha);

// Colour and companion maps of a texture from the texture cache. Every id held
// counts one use in the cache, except after copyFrom.
class TextureRef {
public:
    uint16_t width = 0;
    uint16_t height = 0;
    uint32_t texture = 0;
    uint32_t alphaMode = 0;
    uint8_t alphaTestOnly = 0;
    uint32_t specularMap = 0;
    uint32_t normalMap = 0;

    // mipMode 0 none, 1 generated, 2 from " mip" level files; wrap codes 1
    // mirrored repeat, 2 clamp to edge, others repeat. Usual call:
    // load(name, 1, 2, 2, false, 0.0f).
    void load(const std::string& name, uint32_t mipMode = 1, uint32_t wrapS = 2, uint32_t wrapT = 2,
              bool alphaTestOnly = false, float anisotropy = 0.0f);
    void release();
    // Copies every field and takes one more use of each id; the old ids are not released.
    void assign(const TextureRef& other);
    // Copies every field without touching the use counts.
    void copyFrom(const TextureRef& other);
    bool isLoaded() const { return texture != 0; }
};
