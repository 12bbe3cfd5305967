// A bitmap font for drawing tests and benchmarks: 8 x 12 cells whose every
// glyph is a solid black block 6 pixels wide on white, so drawn text is easy to
// find in read-back pixels. Made once per program; needs no OpenGL context
// until it is drawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/images/font.h"
#include "engine/images/image.h"

namespace gltest {

// A new font of 8 x 12 cells whose glyphs have `ink` solid black columns.
inline Font* makeBlockFont(int ink) {
    const int cw = 8, ch = 12, w = 16 * cw, h = 14 * ch;
    std::vector<uint32_t> px(size_t(w) * size_t(h), 0xFFFFFFFF);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int cx = x % cw, cy = y % ch;  // cy 0 is a cell's bottom row
            if (cx < ink) px[size_t(y) * w + x] = 0xFF000000;
            else if (cx == 6 && cy == 0) px[size_t(y) * w + x] = 0xFFFF00FF;  // width mark
        }
    Image picture;
    picture.setPixels(w, h, px.data(), 0);
    auto* font = new Font();
    font->loadFromImage(picture, nullptr);
    return font;
}

inline Font* blockFont() {
    static Font* font = makeBlockFont(6);
    return font;
}

// The same cells with only 3 columns of ink: text in it is told apart from the
// block font's by its width.
inline Font* narrowBlockFont() {
    static Font* font = makeBlockFont(3);
    return font;
}

}  // namespace gltest
