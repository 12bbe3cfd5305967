#pragma once
// Bitmap fonts made from one picture of 16 x 14 glyph cells (character codes 32
// to 255), drawn through one display list per glyph, measured without OpenGL,
// and shortened to fit a width.
//
// Picture format: cell width = picture width / 16, cell height = picture
// height / 14; glyph g (code 32 + g) sits in cell column g % 16 and row g / 16
// counted from the top. A glyph is as wide as the pixels before the first
// magenta pixel (255, 0, 255) on the bottom row of its cell; without a mark the
// cell width. Black, white and magenta only: a bitmap font; also greys: a grey
// font (tinted at load time when given a colour); any other colour: a colour font.

#include <cstdint>
#include <string>

class Image;

constexpr int kFontGlyphCount = 224;
constexpr unsigned char kEllipsisChar = 133;

// What a font picture says about its glyphs; no OpenGL involved.
struct FontMetrics {
    uint32_t kind = 0;  // 0 bitmap glyphs, 2 textured glyphs
    int32_t cellHeight = 0;
    int32_t cellWidth = 0;
    uint8_t fixedWidth = 1;
    uint8_t glyphWidths[kFontGlyphCount] = {};
    bool greyFont = false;  // textured because of greys (tinted when loaded with a colour)
};

// Cell size, kind and glyph widths of a font picture.
void analyzeFontPicture(const Image& picture, FontMetrics& out);

class Font {
public:
    uint32_t kind = 0;
    int32_t cellHeight = 0;
    int32_t cellWidth = 0;
    uint8_t fixedWidth = 1;
    float depth = 0.0f;
    uint8_t glyphWidths[kFontGlyphCount] = {};
    uint32_t glyphLists[kFontGlyphCount] = {};
    uint32_t glyphTextures[kFontGlyphCount] = {};

    Font() = default;
    ~Font() = default;  // display lists belong to the context; call release() while it exists
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Builds the font from the picture of that name (needs a current OpenGL
    // context); rgb (three floats 0..1, or null) is the colour of a grey font.
    void load(const std::string& imageName, const float* rgb);
    // The same from a picture already in memory (kept by the caller).
    void loadFromImage(Image& picture, const float* rgb);
    // Takes the metrics alone (no glyphs are built): for measuring without OpenGL.
    void setMetrics(const FontMetrics& metrics);
    // Deletes the glyph textures and display lists.
    void release();

    int32_t lineHeight() const { return cellHeight; }
    uint32_t glyphWidth(uint8_t c) const;
    uint32_t textWidth(const std::string& text) const;
    // Shortens text at its end to fit maxWidth; true when it was shortened.
    bool truncateToWidth(std::string& text, int32_t maxWidth, bool addEllipsis) const;
    // Shortens text in its middle to fit maxWidth; true when it was shortened.
    bool truncateMiddle(std::string& text, int32_t maxWidth, bool addEllipsis) const;

    // Draws text on baseline y: align < 0 left edge at x, 0 centred on x, > 0
    // right edge at x. rgb (null for 0.5 grey) and alpha apply to bitmap glyphs.
    void drawText(int32_t x, int32_t y, const std::string& text, int32_t align, const float* rgb,
                  float alpha);
    // Draws text at the window position of a world point, at its depth.
    void drawTextAtWorld(const std::string& text, int32_t align, const float* rgb, float x, float y,
                         float z);

private:
    void buildBitmapGlyphs(const Image& picture);
    void buildTexturedGlyphs(Image& picture, const float* rgb);
    int64_t limitFor(int32_t maxWidth, bool addEllipsis) const;
};

// Glyph index of a character: bytes below 33 use the space.
inline int fontGlyphIndex(uint8_t c) { return c < 33 ? 0 : c - 32; }
