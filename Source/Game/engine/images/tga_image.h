#pragma once
// True-colour Truevision TGA pictures (uncompressed and run-length encoded, 24
// and 32 bits) turned into repeating OpenGL textures. The water uses them for
// its normal, distortion and foam maps; every other picture of the game is a
// BMP read by the image code.
//
// Pixel rows are uploaded in file order: bottom row first for the usual
// bottom-left origin, which is what OpenGL expects.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Largest picture accepted (pixels): the water's maps are 256 x 256, and a
// picture of 1024 x 1024 leaves room to spare. Anything larger is refused
// before any memory is taken for it (a few hundred bytes of run-length packets
// could otherwise ask for 64 MB, and as much again to scale it).
constexpr int64_t kMaxTgaPixels = int64_t(1) << 20;
// Largest file read into memory for decoding: the header, an identification
// field, the largest colour map and the largest picture stored raw.
constexpr uint32_t kMaxTgaFileBytes = 18u + 255u + 65535u * 4u + 4u * uint32_t(kMaxTgaPixels);

enum class TgaStatus {
    Ok,
    Truncated,       // fewer bytes than the header or the pixels need
    BadType,         // not type 2 (true colour) or 10 (run-length true colour)
    BadDepth,        // not 24 or 32 bits per pixel
    EmptySize,       // width or height 0
    TooLarge,        // more than kMaxTgaPixels
    PacketOverrun,   // a run-length packet runs past the last pixel
};

struct TgaPicture {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bytesPerPixel = 0;    // 3 (RGB) or 4 (RGBA)
    std::vector<uint8_t> pixels;  // RGB(A), rows in file order, no padding
    bool hasAlpha() const { return bytesPerPixel == 4; }
};

// Decodes a whole TGA file held in memory. On failure `out` is left empty.
// A colour map that a true-colour file carries anyway is skipped.
TgaStatus decodeTga(const uint8_t* data, size_t size, TgaPicture& out);

// The texture side for a picture side n under a driver limit: the power of two
// nearest on a logarithmic scale (600 -> 512, 400 -> 512, 300 -> 256), or the
// limit when n exceeds it. A limit of 0 or below means none.
int32_t tgaTextureSide(int32_t n, int32_t maxTextureSize);

// Bilinear resampling of tightly packed pixels with `channels` bytes each.
std::vector<uint8_t> scalePixels(const uint8_t* pixels, int32_t width, int32_t height, int32_t channels,
                                 int32_t newWidth, int32_t newHeight);

// Uploads a decoded picture as a new GL_TEXTURE_2D (through the engine's GL
// table): sized by tgaTextureSide, internal format 3 or 4, linear filtering,
// repeating, no mipmaps. Returns the texture id, 0 for an empty picture. The
// size given to OpenGL goes to outWidth and outHeight when they are not null.
uint32_t uploadTgaTexture(const TgaPicture& picture, int32_t maxTextureSize, int32_t* outWidth = nullptr,
                          int32_t* outHeight = nullptr);

// The driver limit the upload uses: the probed one, else asked of OpenGL.
int32_t tgaMaxTextureSize();

// Reads the named file (exact name, archives or loose) of the current resource
// manager and makes a texture of it. False when nothing was made; prints nothing.
bool readTgaImage(const std::string& name, uint32_t& textureId);
