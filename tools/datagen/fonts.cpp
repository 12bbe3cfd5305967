/*
 * Draws bitmap fonts from DejaVu files with FreeType, as pictures of 16 by 14 cells.
 * renderFontPicture opens the face through openFace, measures all 224 codes in a first pass, sizes
 * the cells from the widest, and draws the glyphs in a second. Both passes map codes through
 * unicodeOfByte, so widths and ink belong to the same character. Each picture opens and closes its
 * own FreeType library.
 */
#include "fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace datagen {

const std::vector<FontSpec>& gameFonts() {
    static const std::vector<FontSpec> fonts = {
        {"font monaco 12", "DejaVuSansMono.ttf", 12, false},
        {"font geneva 9", "DejaVuSans.ttf", 9, false},
        {"font jv 11", "DejaVuSansCondensed.ttf", 11, false},
        {"font jv 7 aa", "DejaVuSansCondensed.ttf", 7, true},
        {"font jv 9 bold aa", "DejaVuSansCondensed-Bold.ttf", 9, true},
        {"font jv 10 aa", "DejaVuSansCondensed.ttf", 10, true},
        {"font jv 10 bold aa", "DejaVuSansCondensed-Bold.ttf", 10, true},
        {"font trajan pro 18 aa", "DejaVuSerif.ttf", 18, true},
        {"font trajan pro 30 aa", "DejaVuSerif.ttf", 30, true},
        {"font modern 12 aa", "DejaVuSans.ttf", 12, true},
        {"font modern big aa", "DejaVuSans-Bold.ttf", 24, true},
    };
    return fonts;
}

// Multiplies by 96 / 72 and rounds to the nearest pixel: 11 points give 45 / 3 = 15, and 10 points
// give 41 / 3 = 13.
int emPixels(int pointSize) { return (pointSize * 4 + 1) / 3; }

// Only 128..159 need the table; elsewhere the code is its own character.
unsigned unicodeOfByte(unsigned code) {
    static const unsigned windows1252[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    if (code >= 128 && code < 160) return windows1252[code - 128];
    return code;
}

namespace {

// Everything about a face at one size that the layout needs, gathered once.
struct Face {
    // Freed by renderFontPicture, together with the library it came from.
    FT_Face face;
    int ascender, descender;  // pixels above and below the baseline
    int loadFlags;
};

Face openFace(const FontSpec& spec) {
    FT_Library lib = nullptr;
    FT_Init_FreeType(&lib);
    FT_Face face = nullptr;
    if (FT_New_Face(lib, fontPath(spec.file).c_str(), 0, &face) != 0) {
        std::fprintf(stderr, "cannot open %s\n", spec.file);
        std::exit(1);
    }
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(emPixels(spec.pointSize)));
    // FreeType's metrics count 64 units to the pixel. Adding 63 rounds up so no row is cut off:
    // 848 units, or 13.25 pixels, become 14. The descender is negative below the baseline, hence
    // the sign.
    Face f{face, int((face->size->metrics.ascender + 63) >> 6), int((-face->size->metrics.descender + 63) >> 6),
           spec.antialiased ? int(FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL)
                            : int(FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME)};
    return f;
}

}  // namespace

Canvas renderFontPicture(const FontSpec& spec, std::vector<int>* glyphWidths) {
    Face f = openFace(spec);
    // Advances first: the cell is as wide as the widest glyph plus the column of its mark.
    std::vector<int> widths(224, 0);
    int spaceWidth = 0;
    for (unsigned g = 0; g < 224; ++g) {
        unsigned cp = unicodeOfByte(32 + g);
        if (cp == 0 || FT_Get_Char_Index(f.face, cp) == 0 || FT_Load_Char(f.face, cp, f.loadFlags) != 0) continue;
        // Adding half a pixel, 32 units, rounds to the nearest: an advance of 480 units gives 8.
        widths[g] = int((f.face->glyph->advance.x + 32) >> 6);
        if (g == 0) spaceWidth = widths[g];
    }
    for (unsigned g = 0; g < 224; ++g)
        if (widths[g] == 0) widths[g] = spaceWidth;  // unassigned codes draw as a space
    int cellW = *std::max_element(widths.begin(), widths.end()) + 1;
    int cellH = f.ascender + f.descender + 1;  // the bottom row carries the marks

    Canvas pic(cellW * 16, cellH * 14, rgb(255, 255, 255));
    for (unsigned g = 0; g < 224; ++g) {
        int cx = int(g % 16) * cellW, cy = int(g / 16) * cellH;
        unsigned cp = unicodeOfByte(32 + g);
        if (cp != 0 && FT_Get_Char_Index(f.face, cp) != 0 && FT_Load_Char(f.face, cp, f.loadFlags) == 0) {
            const FT_Bitmap& bm = f.face->glyph->bitmap;
            // bitmap_top counts upwards from the baseline, so it is subtracted: with ascender 12
            // and top 9 the ink starts 3 rows down.
            int ox = cx + f.face->glyph->bitmap_left, oy = cy + f.ascender - f.face->glyph->bitmap_top;
            for (unsigned row = 0; row < bm.rows; ++row)
                for (unsigned col = 0; col < bm.width; ++col) {
                    // Mono bitmaps pack eight pixels to a byte, leftmost in the highest bit:
                    // column 10 is bit 5 of byte 1.
                    int v;
                    if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
                        v = (bm.buffer[row * unsigned(bm.pitch) + col / 8] >> (7 - col % 8)) & 1 ? 255 : 0;
                    else
                        v = bm.buffer[row * unsigned(bm.pitch) + col];
                    int x = ox + int(col), y = oy + int(row);
                    // Ink stays inside the glyph's own width and above the mark row.
                    if (v == 0 || x < cx || x >= cx + widths[g] || y < cy || y >= cy + cellH - 1) continue;
                    // Coverage becomes darkness, so full cover is black on the white ground.
                    uint8_t level = uint8_t(255 - v);
                    pic.set(x, y, rgb(level, level, level));
                }
        }
        // The mark sits in the first column past the advance; blank cells get one too.
        pic.set(cx + widths[g], cy + cellH - 1, rgb(255, 0, 255));
    }
    // Fetched before the face is freed, since the glyph slot goes with it. The face must go before
    // its library.
    FT_Library lib = f.face->glyph->library;
    FT_Done_Face(f.face);
    FT_Done_FreeType(lib);
    if (glyphWidths) *glyphWidths = widths;
    return pic;
}

}  // namespace datagen
