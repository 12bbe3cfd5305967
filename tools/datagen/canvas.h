// A small RGBA raster with the drawing the data generator needs: fills, gradients,
// anti-aliased shapes (by 4x4 supersampled coverage) and FreeType text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace datagen {

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

inline Rgba rgb(int r, int g, int b, int a = 255) {
    return Rgba{uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a)};
}
Rgba mix(Rgba a, Rgba b, float t);

// Smooth fractal noise in [0, 1) that tiles over a square of `size` pixels,
// starting from baseCells cells across.
float tileableNoise(float x, float y, int size, int baseCells, uint32_t seed);

struct Point {
    float x, y;
};

class Canvas {
public:
    Canvas(int width, int height, Rgba fill = rgb(0, 0, 0, 0));

    int width() const { return w_; }
    int height() const { return h_; }
    // Pixels in rows from the top, RGBA.
    const std::vector<Rgba>& pixels() const { return px_; }
    Rgba at(int x, int y) const { return px_[size_t(y) * w_ + x]; }
    void set(int x, int y, Rgba c) {
        if (x >= 0 && y >= 0 && x < w_ && y < h_) px_[size_t(y) * w_ + x] = c;
    }
    // Source-over blend of c with extra coverage 0..1.
    void blend(int x, int y, Rgba c, float coverage = 1.0f);

    void fill(Rgba c);
    void fillRect(int x0, int y0, int x1, int y1, Rgba c);
    void verticalGradient(int x0, int y0, int x1, int y1, Rgba top, Rgba bottom);
    void radialGradient(float cx, float cy, float radius, Rgba inner, Rgba outer, bool replace);
    // Deterministic grain so large flat areas read as a material, not a flat colour.
    void grain(int x0, int y0, int x1, int y1, int amount, uint32_t seed);

    void fillPolygon(const std::vector<Point>& pts, Rgba c);
    void fillCircle(float cx, float cy, float r, Rgba c);
    void ring(float cx, float cy, float r, float thickness, Rgba c);
    void line(float x0, float y0, float x1, float y1, float thickness, Rgba c);
    void roundedRect(float x0, float y0, float x1, float y1, float radius, Rgba c);
    void roundedFrame(float x0, float y0, float x1, float y1, float radius, float thickness, Rgba c);

    // Copies src with its alpha over this canvas at (x, y).
    void draw(const Canvas& src, int x, int y);

private:
    template <class Inside>
    void coverageFill(float x0, float y0, float x1, float y1, Rgba c, Inside inside);

    int w_, h_;
    std::vector<Rgba> px_;
};

// Text rendered with FreeType from a font file of the distribution.
class TextRenderer {
public:
    TextRenderer();
    ~TextRenderer();
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    bool ok() const { return library_ != nullptr; }
    // Width in pixels of text (UTF-8 ASCII subset) at pixelSize.
    int measure(const std::string& fontFile, int pixelSize, const std::string& text);
    // Draws text with its baseline at y; align -1 left, 0 centre, 1 right of x.
    void draw(Canvas& canvas, const std::string& fontFile, int pixelSize, const std::string& text,
              int x, int y, int align, Rgba colour);

private:
    void* face(const std::string& fontFile);
    void* library_ = nullptr;
    std::vector<std::pair<std::string, void*>> faces_;
};

// Font files of the distribution's DejaVu family.
std::string fontPath(const char* fileName);

}  // namespace datagen
