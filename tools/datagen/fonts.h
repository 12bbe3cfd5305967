// Bitmap-font pictures: 16 x 14 glyph cells for the character codes 32..255, each glyph's
// width marked by a magenta pixel on the bottom row of its cell.
#pragma once

#include "canvas.h"

#include <string>
#include <vector>

namespace datagen {

struct FontSpec {
    std::string name;      // the resource name, e.g. "font jv 7 aa"
    const char* file;      // DejaVu font file
    int pointSize;         // the size the name gives
    bool antialiased;      // "aa" fonts are grey pictures, tinted at load time
};

// The eleven fonts the game application loads.
const std::vector<FontSpec>& gameFonts();

// Pixel em size for a point size: the names give sizes in points, drawn at 96 dpi.
int emPixels(int pointSize);

// Renders the font picture; cellWidth/cellHeight and the glyph widths are returned for checks.
Canvas renderFontPicture(const FontSpec& spec, std::vector<int>* glyphWidths = nullptr);

// The Unicode character a byte 32..255 stands for (Windows Latin-1: 133 is the ellipsis);
// 0 for the unassigned codes.
unsigned unicodeOfByte(unsigned code);

}  // namespace datagen
