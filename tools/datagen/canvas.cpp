/*
 * Shapes are reduced to point-inside tests: coverageFill samples each pixel near the shape, and
 * the share of hits goes to blend as coverage. Clipping to the canvas happens in blend too, so
 * shapes, text and pasted canvases may hang over the edges. Text takes the same path with
 * FreeType's glyph bitmaps as coverage, through faces opened once per font file and kept until the
 * renderer dies. The noise at the end touches no canvas and depends only on its arguments.
 */
#include "canvas.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace datagen {

Rgba mix(Rgba a, Rgba b, float t) {
    // Clamping lets radialGradient pass distances beyond its radius, which then give the outer
    // colour.
    t = std::clamp(t, 0.0f, 1.0f);
    auto m = [t](uint8_t x, uint8_t y) { return uint8_t(std::lround(x + (y - x) * t)); };
    return Rgba{m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a)};
}

Canvas::Canvas(int width, int height, Rgba fillColour)
    : w_(width), h_(height), px_(size_t(width) * size_t(height), fillColour) {}

void Canvas::blend(int x, int y, Rgba c, float coverage) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_ || coverage <= 0.0f) return;
    Rgba& d = px_[size_t(y) * w_ + x];
    float sa = (c.a / 255.0f) * std::min(coverage, 1.0f);
    float da = d.a / 255.0f;
    // Colours are stored unmultiplied, so the weighted sum is divided by the resulting alpha
    // below. White at half coverage over opaque black has sa 0.5 and oa 1, and each channel rounds
    // from 127.5 to 128.
    float oa = sa + da * (1.0f - sa);
    if (oa <= 0.0f) {
        d = Rgba{0, 0, 0, 0};
        return;
    }
    auto ch = [&](uint8_t s, uint8_t dd) {
        return uint8_t(std::lround((s * sa + dd * da * (1.0f - sa)) / oa));
    };
    d = Rgba{ch(c.r, d.r), ch(c.g, d.g), ch(c.b, d.b), uint8_t(std::lround(oa * 255.0f))};
}

void Canvas::fill(Rgba c) { std::fill(px_.begin(), px_.end(), c); }

void Canvas::fillRect(int x0, int y0, int x1, int y1, Rgba c) {
    for (int y = std::max(0, y0); y < std::min(h_, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(w_, x1); ++x) blend(x, y, c);
}

void Canvas::verticalGradient(int x0, int y0, int x1, int y1, Rgba top, Rgba bottom) {
    for (int y = std::max(0, y0); y < std::min(h_, y1); ++y) {
        // The ramp is measured from the unclipped y0, so clipping does not shift it, and dividing
        // by one less than the height lets the last row reach bottom: for rows 0 to 4, row 4 gives
        // 4/4.
        Rgba c = mix(top, bottom, y1 - y0 > 1 ? float(y - y0) / float(y1 - y0 - 1) : 0.0f);
        for (int x = std::max(0, x0); x < std::min(w_, x1); ++x) blend(x, y, c);
    }
}

void Canvas::radialGradient(float cx, float cy, float radius, Rgba inner, Rgba outer, bool replace) {
    for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x) {
            float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy) / radius;
            Rgba c = mix(inner, outer, d);
            if (replace)
                set(x, y, c);
            else
                blend(x, y, c);
        }
}

void Canvas::grain(int x0, int y0, int x1, int y1, int amount, uint32_t seed) {
    for (int y = std::max(0, y0); y < std::min(h_, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(w_, x1); ++x) {
            uint32_t hsh = seed ^ (uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u);
            hsh ^= hsh >> 13;
            hsh *= 0x5bd1e995u;
            hsh ^= hsh >> 15;
            // An amount of 2 gives hsh % 5, so 0 to 4 becomes -2 to 2. One delta serves all three
            // colour channels, and alpha stays as it was.
            int delta = int(hsh % uint32_t(2 * amount + 1)) - amount;
            Rgba& p = px_[size_t(y) * w_ + x];
            auto adj = [delta](uint8_t v) { return uint8_t(std::clamp(int(v) + delta, 0, 255)); };
            p = Rgba{adj(p.r), adj(p.g), adj(p.b), p.a};
        }
}

template <class Inside>
void Canvas::coverageFill(float x0, float y0, float x1, float y1, Rgba c, Inside inside) {
    int ix0 = std::max(0, int(std::floor(x0))), iy0 = std::max(0, int(std::floor(y0)));
    int ix1 = std::min(w_, int(std::ceil(x1)) + 1), iy1 = std::min(h_, int(std::ceil(y1)) + 1);
    for (int y = iy0; y < iy1; ++y)
        for (int x = ix0; x < ix1; ++x) {
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                    if (inside(x + (sx + 0.5f) / 4.0f, y + (sy + 0.5f) / 4.0f)) ++hits;
            if (hits) blend(x, y, c, hits / 16.0f);
        }
}

void Canvas::fillPolygon(const std::vector<Point>& pts, Rgba c) {
    if (pts.size() < 3) return;
    float minX = pts[0].x, maxX = pts[0].x, minY = pts[0].y, maxY = pts[0].y;
    for (const Point& p : pts) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    coverageFill(minX, minY, maxX, maxY, c, [&](float x, float y) {
        bool in = false;
        for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
            const Point& a = pts[i];
            const Point& b = pts[j];
            // Even-odd rule: each edge crossed to the right of the point flips the answer, so
            // overlapping parts of a self-crossing outline can become holes. The first test also
            // excludes horizontal edges, which keeps the division from hitting zero.
            if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
        }
        return in;
    });
}

void Canvas::fillCircle(float cx, float cy, float r, Rgba c) {
    coverageFill(cx - r, cy - r, cx + r, cy + r, c,
                 [&](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; });
}

void Canvas::ring(float cx, float cy, float r, float thickness, Rgba c) {
    float ri = r - thickness;
    coverageFill(cx - r, cy - r, cx + r, cy + r, c, [&](float x, float y) {
        float d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        return d2 <= r * r && d2 >= ri * ri;
    });
}

void Canvas::line(float x0, float y0, float x1, float y1, float thickness, Rgba c) {
    float dx = x1 - x0, dy = y1 - y0;
    float len = std::hypot(dx, dy);
    if (len <= 0.0f) return;
    float nx = -dy / len * thickness / 2, ny = dx / len * thickness / 2;
    fillPolygon({{x0 + nx, y0 + ny}, {x1 + nx, y1 + ny}, {x1 - nx, y1 - ny}, {x0 - nx, y0 - ny}}, c);
}

static bool insideRounded(float x, float y, float x0, float y0, float x1, float y1, float r) {
    if (x < x0 || x > x1 || y < y0 || y > y1) return false;
    // This is the nearest point of the box shrunk by r, so only near the corners do both axes
    // count in the distance. r must not exceed half of either side, because std::clamp needs its
    // lower bound no higher than its upper.
    float cx = std::clamp(x, x0 + r, x1 - r), cy = std::clamp(y, y0 + r, y1 - r);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

void Canvas::roundedRect(float x0, float y0, float x1, float y1, float radius, Rgba c) {
    coverageFill(x0, y0, x1, y1, c,
                 [&](float x, float y) { return insideRounded(x, y, x0, y0, x1, y1, radius); });
}

void Canvas::roundedFrame(float x0, float y0, float x1, float y1, float radius, float t, Rgba c) {
    coverageFill(x0, y0, x1, y1, c, [&](float x, float y) {
        // Insetting the box by t and reducing the radius by the same amount keeps the corners
        // concentric: radius 10 with t 3 leaves an inner radius of 7 about the same centre.
        return insideRounded(x, y, x0, y0, x1, y1, radius) &&
               !insideRounded(x, y, x0 + t, y0 + t, x1 - t, y1 - t, std::max(0.0f, radius - t));
    });
}

void Canvas::draw(const Canvas& src, int x, int y) {
    for (int sy = 0; sy < src.height(); ++sy)
        for (int sx = 0; sx < src.width(); ++sx) blend(x + sx, y + sy, src.at(sx, sy));
}

std::string fontPath(const char* fileName) {
    return std::string("/usr/share/fonts/truetype/dejavu/") + fileName;
}

TextRenderer::TextRenderer() {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) == 0) library_ = lib;
}

TextRenderer::~TextRenderer() {
    // Faces belong to the library, so they are released before it.
    for (auto& f : faces_) FT_Done_Face(static_cast<FT_Face>(f.second));
    if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

// Ends the process when the font cannot be opened, so callers use the result unchecked. The
// renderer keeps ownership of the face and returns the same one for the same path.
void* TextRenderer::face(const std::string& fontFile) {
    for (auto& f : faces_)
        if (f.first == fontFile) return f.second;
    FT_Face fc = nullptr;
    if (!library_ || FT_New_Face(static_cast<FT_Library>(library_), fontFile.c_str(), 0, &fc) != 0) {
        std::fprintf(stderr, "cannot open font %s\n", fontFile.c_str());
        std::exit(1);
    }
    faces_.emplace_back(fontFile, fc);
    return fc;
}

int TextRenderer::measure(const std::string& fontFile, int pixelSize, const std::string& text) {
    FT_Face fc = static_cast<FT_Face>(face(fontFile));
    FT_Set_Pixel_Sizes(fc, 0, FT_UInt(pixelSize));
    // Advances come in 64ths of a pixel and are summed before the shift drops the fraction;
    // characters that fail to load add nothing.
    long w = 0;
    for (unsigned char ch : text) {
        if (FT_Load_Char(fc, ch, FT_LOAD_DEFAULT) == 0) w += fc->glyph->advance.x;
    }
    return int(w >> 6);
}

void TextRenderer::draw(Canvas& canvas, const std::string& fontFile, int pixelSize, const std::string& text,
                        int x, int y, int align, Rgba colour) {
    FT_Face fc = static_cast<FT_Face>(face(fontFile));
    // Besides the width, this call sets the pixel size on the cached face that fc also points to;
    // the loop below relies on it, as nothing else here sets it.
    int width = measure(fontFile, pixelSize, text);
    int penX = align < 0 ? x : align == 0 ? x - width / 2 : x - width;
    for (unsigned char ch : text) {
        if (FT_Load_Char(fc, ch, FT_LOAD_RENDER) != 0) continue;
        const FT_Bitmap& bm = fc->glyph->bitmap;
        for (unsigned row = 0; row < bm.rows; ++row)
            for (unsigned col = 0; col < bm.width; ++col) {
                uint8_t v = bm.buffer[row * unsigned(bm.pitch) + col];
                if (v)
                    canvas.blend(penX + fc->glyph->bitmap_left + int(col), y - fc->glyph->bitmap_top + int(row),
                                 colour, v / 255.0f);
            }
        penX += int(fc->glyph->advance.x >> 6);
    }
}

// Smooth value noise that wraps at `period` cells, from a fixed hash.
static float hashCell(int x, int y, uint32_t seed) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float(h ^ (h >> 16)) / 4294967295.0f;
}

static float valueNoise(float x, float y, int period, uint32_t seed) {
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float fx = x - float(x0), fy = y - float(y0);
    // The double modulo brings negative cells into range: -1 with period 4 becomes 3, so opposite
    // edges of a tile read the same cells.
    auto cell = [&](int cx, int cy) { return hashCell(((cx % period) + period) % period, ((cy % period) + period) % period, seed); };
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float a = cell(x0, y0) + (cell(x0 + 1, y0) - cell(x0, y0)) * sx;
    const float b = cell(x0, y0 + 1) + (cell(x0 + 1, y0 + 1) - cell(x0, y0 + 1)) * sx;
    return a + (b - a) * sy;
}

// Fractal noise in [0, 1) that tiles over a square of `size` pixels.
float tileableNoise(float x, float y, int size, int baseCells, uint32_t seed) {
    float sum = 0, amp = 0.5f, norm = 0;
    int cells = baseCells;
    for (int octave = 0; octave < 5; ++octave) {
        // An x equal to size lands on cell number cells, which wraps to 0, so each octave repeats
        // exactly at the tile's edge.
        sum += amp * valueNoise(x * cells / size, y * cells / size, cells, seed + uint32_t(octave));
        norm += amp;
        amp *= 0.5f;
        cells *= 2;
    }
    // The five weights add up to 0.96875, and dividing by that sum restores the full range.
    return sum / norm;
}

}  // namespace datagen
