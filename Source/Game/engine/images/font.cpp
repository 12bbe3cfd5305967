/*
 * Turns a picture holding a grid of 16 by 14 glyph cells into one display list per glyph, then
 * measures, shortens and draws text with them. Loading runs from analyzeFontPicture through
 * setMetrics to one of two builders, chosen by kind: 0 for bitmaps, otherwise textured quads.
 * drawText branches on the same kind, so metrics and lists must come from the same picture.
 * Measuring and drawing share the glyph widths, which is why shortened text fits when drawn.
 */
#include "engine/images/font.h"

#include <GL/glew.h>

#include <algorithm>
#include <vector>

#include "engine/render/graphics_caps.h"
#include "engine/images/image.h"
#include "engine/render/render_state.h"

namespace {

constexpr uint32_t kMagenta = 0x00FF00FFu;  // red 255, green 0, blue 255 (alpha ignored)
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;

inline bool isMagenta(uint32_t p) { return (p & 0x00FFFFFFu) == kMagenta; }

// Gives 8 for both 5 and 8, and 1 for anything below 1. The cap at 2^30 keeps the shift from
// overflowing.
int32_t powerOfTwoAtLeast(int32_t n) {
    int32_t p = 1;
    while (p < n && p < (1 << 30)) p <<= 1;
    return p;
}

// Memory row (bottom row first) of the bottom pixel row of cell row `cellRow`
// counted from the top of the picture.
inline int32_t cellBottomRow(const Image& picture, int32_t cellRow, int32_t cellHeight) {
    // With a height of 230 and cells 16 high, cell row 0 starts at memory row 214 and row 13 at 6.
    // Rows left over by the division by 14 lie at the bottom, unused.
    return picture.height - (cellRow + 1) * cellHeight;
}

}  // namespace

void analyzeFontPicture(const Image& picture, FontMetrics& out) {
    out = FontMetrics();
    out.cellWidth = picture.width / 16;
    out.cellHeight = picture.height / 14;
    const uint32_t* px = picture.pixels;
    // Without pixels the count is 0, so the font comes out as kind 0 with glyphs as wide as their
    // cells.
    const size_t count = px ? size_t(std::max(picture.width, 0)) * size_t(std::max(picture.height, 0)) : 0;

    bool colour = false;
    bool grey = false;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t p = px[i];
        // Magenta marks glyph widths; counted as a pixel, it would turn every proportional black
        // and white font into a coloured one.
        if (isMagenta(p)) continue;
        const uint32_t r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
        // One coloured pixel settles the kind, so the scan can stop. Grey has to wait for the end,
        // since it only matters if no colour turns up.
        if (r != g || g != b) {
            colour = true;
            break;
        }
        if (r != 0 && r != 255) grey = true;
    }
    out.kind = (colour || grey) ? 2 : 0;
    out.greyFont = !colour && grey;

    const int32_t cw = out.cellWidth;
    const int32_t ch = out.cellHeight;
    for (int g = 0; g < kFontGlyphCount; ++g) {
        // The glyph ends at the first magenta pixel in the bottom row of its cell: a marker in
        // column 5 gives width 5, no marker the full cell. A single marker anywhere makes the
        // whole font proportional.
        int32_t w = cw;
        if (cw > 0 && ch > 0 && px) {
            const int32_t y = cellBottomRow(picture, g / 16, ch);
            const uint32_t* row = px + size_t(y) * size_t(picture.width) + size_t(g % 16) * size_t(cw);
            for (int32_t x = 0; x < cw; ++x) {
                if (isMagenta(row[x])) {
                    w = x;
                    out.fixedWidth = 0;
                    break;
                }
            }
        }
        out.glyphWidths[g] = uint8_t(std::clamp(w, 0, 255));
    }
}

void Font::setMetrics(const FontMetrics& m) {
    kind = m.kind;
    cellHeight = m.cellHeight;
    cellWidth = m.cellWidth;
    fixedWidth = m.fixedWidth;
    depth = 0.0f;
    std::copy(m.glyphWidths, m.glyphWidths + kFontGlyphCount, glyphWidths);
}

void Font::load(const std::string& imageName, const float* rgb) {
    if (graphicsCaps.hasMultisample) glDisable(GL_MULTISAMPLE);
    Image picture(imageName, 0);
    loadFromImage(picture, rgb);
}

void Font::loadFromImage(Image& picture, const float* rgb) {
    release();
    FontMetrics metrics;
    analyzeFontPicture(picture, metrics);
    setMetrics(metrics);
    // The metrics are set but all lists are still 0 here, so the text can be measured while
    // drawText skips the missing glyphs.
    if (cellWidth <= 0 || cellHeight <= 0 || !picture.pixels) return;
    // Only grey fonts are tinted while loading. Coloured ones keep their own colours, and bitmap
    // glyphs get theirs in drawText.
    if (kind == 0)
        buildBitmapGlyphs(picture);
    else
        buildTexturedGlyphs(picture, metrics.greyFont ? rgb : nullptr);
}

void Font::release() {
    for (int g = 0; g < kFontGlyphCount; ++g) {
        if (glyphTextures[g] != 0) {
            GLuint id = glyphTextures[g];
            glDeleteTextures(1, &id);
            glyphTextures[g] = 0;
        }
        if (glyphLists[g] != 0) {
            glDeleteLists(glyphLists[g], 1);
            glyphLists[g] = 0;
        }
    }
}

void Font::buildBitmapGlyphs(const Image& picture) {
    const int32_t bytesPerRow = (cellWidth + 7) / 8;
    std::vector<uint8_t> bits(size_t(bytesPerRow) * size_t(cellHeight));
    // Rows are packed to whole bytes. A cell 10 wide takes 2 bytes per row, which the default
    // alignment of 4 would read as 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int g = 0; g < kFontGlyphCount; ++g) {
        std::fill(bits.begin(), bits.end(), 0);
        const int32_t bottom = cellBottomRow(picture, g / 16, cellHeight);
        const int32_t x0 = (g % 16) * cellWidth;
        const int32_t glyphW = glyphWidths[g];
        for (int32_t j = 0; j < cellHeight; ++j) {
            const uint32_t* row = picture.pixels + size_t(bottom + j) * size_t(picture.width) + size_t(x0);
            // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1. Stopping at
            // glyphW keeps the width marker from being drawn, as anything but opaque white counts
            // as ink.
            for (int32_t x = 0; x < glyphW && x < cellWidth; ++x)
                if (row[x] != kOpaqueWhite) bits[size_t(j) * bytesPerRow + x / 8] |= uint8_t(0x80 >> (x % 8));
        }
        GLuint list = glGenLists(1);
        glyphLists[g] = list;
        glNewList(list, GL_COMPILE);
        // The advance of glyphW moves the raster position, which is how drawText gets from one
        // glyph to the next. The bits are copied into the list, so the buffer can be reused.
        glBitmap(bytesPerRow * 8, cellHeight, 0.0f, 0.0f, float(glyphW), 0.0f, bits.data());
        glEndList();
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

void Font::buildTexturedGlyphs(Image& picture, const float* rgb) {
    if (rgb) {
        const uint32_t r = uint32_t(std::clamp(rgb[0], 0.0f, 1.0f) * 255.9f);
        const uint32_t g = uint32_t(std::clamp(rgb[1], 0.0f, 1.0f) * 255.9f);
        const uint32_t b = uint32_t(std::clamp(rgb[2], 0.0f, 1.0f) * 255.9f);
        const int32_t cellsHigh = 14 * cellHeight;
        const int32_t cellsWide = 16 * cellWidth;
        for (int32_t y = picture.height - cellsHigh; y < picture.height; ++y) {
            uint32_t* row = picture.pixels + size_t(y) * size_t(picture.width);
            for (int32_t x = 0; x < cellsWide; ++x) {
                const uint32_t p = row[x];
                // Darkness becomes opacity: black gives alpha 255, grey 100 gives 155 and white 0.
                // This overwrites the magenta markers too, so the widths must have been measured
                // before.
                const uint32_t a = 255 - (((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255)) / 3;
                row[x] = a << 24 | r << 16 | g << 8 | b;
            }
        }
    }
    const int32_t texHeight = powerOfTwoAtLeast(cellHeight);
    const uint32_t format = graphicsCaps.hasTextureCompression ? GL_COMPRESSED_RGBA : GL_RGBA8;
    std::vector<uint32_t> buffer;
    for (int g = 0; g < kFontGlyphCount; ++g) {
        const int32_t glyphW = glyphWidths[g];
        const int32_t texWidth = powerOfTwoAtLeast(std::max(glyphW, 1));
        // Clearing to transparent matters because the quad covers the padding as well. A glyph 10
        // wide gets a quad 16 wide but advances by 10, so 6 empty columns lie over the next glyph.
        buffer.assign(size_t(texWidth) * size_t(texHeight), 0u);
        const int32_t bottom = cellBottomRow(picture, g / 16, cellHeight);
        const int32_t x0 = (g % 16) * cellWidth;
        for (int32_t j = 0; j < cellHeight; ++j) {
            const uint32_t* row = picture.pixels + size_t(bottom + j) * size_t(picture.width) + size_t(x0);
            std::copy(row, row + glyphW, buffer.begin() + size_t(j) * size_t(texWidth));
        }
        unsigned id = 0;
        int w = texWidth;
        int h = texHeight;
        // This format and type pair reads each 32-bit value as 0xAARRGGBB, the layout the picture
        // uses.
        createTexture2D(id, 0, 2, 2, int(format), w, h, GL_BGRA,
                        GL_UNSIGNED_INT_8_8_8_8_REV, buffer.data(), nullptr, false, 0.0f);
        glyphTextures[g] = id;
        GLuint list = glGenLists(1);
        glyphLists[g] = list;
        glNewList(list, GL_COMPILE);
        // The bind is compiled into the list, so calling the list also selects the glyph's
        // texture.
        glBindTexture(GL_TEXTURE_2D, id);
        glBegin(GL_QUADS);
        glTexCoord2f(0.0f, 0.0f);
        glVertex2f(0.0f, 0.0f);
        glTexCoord2f(1.0f, 0.0f);
        glVertex2f(float(texWidth), 0.0f);
        glTexCoord2f(1.0f, 1.0f);
        glVertex2f(float(texWidth), float(texHeight));
        glTexCoord2f(0.0f, 1.0f);
        glVertex2f(0.0f, float(texHeight));
        glEnd();
        glEndList();
    }
}

// ---------------------------------------------------------------------------
// Measuring and shortening

uint32_t Font::glyphWidth(uint8_t c) const {
    return fixedWidth ? glyphWidths[0] : glyphWidths[fontGlyphIndex(c)];
}

// Has to follow the same rule as glyphWidth, because truncateToWidth subtracts single glyph widths
// from this sum.
uint32_t Font::textWidth(const std::string& text) const {
    if (fixedWidth) return uint32_t(glyphWidths[0]) * uint32_t(text.size());
    uint32_t sum = 0;
    for (unsigned char c : text) sum += glyphWidths[fontGlyphIndex(c)];
    return sum;
}

// The width the kept characters may take; a negative width counts as 0.
int64_t Font::limitFor(int32_t maxWidth, bool addEllipsis) const {
    const int64_t width = std::max<int32_t>(maxWidth, 0);
    if (!addEllipsis) return width;
    const int64_t ellipsis = glyphWidth(kEllipsisChar);
    // A width of 50 and an ellipsis of 6 leave 44. When the ellipsis does not fit, the limit
    // becomes 1 instead of zero or less.
    return width > ellipsis ? width - ellipsis : 1;
}

bool Font::truncateToWidth(std::string& text, int32_t maxWidth, bool addEllipsis) const {
    int64_t width = textWidth(text);
    if (width <= std::max<int32_t>(maxWidth, 0)) return false;
    const int64_t limit = limitFor(maxWidth, addEllipsis);
    // A single character that is too wide is emptied, and the result is still false.
    if (text.size() < 2) {
        text.clear();
        return false;
    }
    size_t kept = text.size();
    // Five glyphs of 8 with a maximum of 30 and an ellipsis of 8 have a limit of 22, so two are
    // kept and the result is 24 wide. If even the first character exceeds the limit, the text ends
    // up empty, without an ellipsis.
    while (kept > 1 && width > limit) {
        --kept;
        width -= glyphWidth(uint8_t(text[kept]));
    }
    if (width <= limit) {
        text.resize(kept);
        if (addEllipsis) text.push_back(char(kEllipsisChar));
    } else {
        text.clear();
    }
    return true;
}

bool Font::truncateMiddle(std::string& text, int32_t maxWidth, bool addEllipsis) const {
    if (int64_t(textWidth(text)) <= std::max<int32_t>(maxWidth, 0)) return false;
    const int64_t limit = limitFor(maxWidth, addEllipsis);

    // Grow head and tail toward the middle with balanced widths.
    std::string head, tail;
    int64_t headW = 0, tailW = 0;
    size_t i = 0, j = text.size();
    // Each character goes to the narrower side, the head on a tie, so the two parts together still
    // hold the whole text.
    while (i < j) {
        if (headW <= tailW) {
            head.push_back(text[i]);
            headW += glyphWidth(uint8_t(text[i]));
            ++i;
        } else {
            --j;
            tail.insert(tail.begin(), text[j]);
            tailW += glyphWidth(uint8_t(text[j]));
        }
    }
    auto dropHeadLast = [&]() {
        headW -= glyphWidth(uint8_t(head.back()));
        head.pop_back();
    };
    auto dropTailFirst = [&]() {
        tailW -= glyphWidth(uint8_t(tail.front()));
        tail.erase(tail.begin());
    };
    // Blanks and control characters at the cut go first, whatever their width, until the limit is
    // met. Otherwise the wider edge glyph goes, and on a tie the one from the wider side. With six
    // equal glyphs of 8, "abcdef" and a limit of 32, first d and then c is dropped, leaving ab and
    // ef.
    while (headW + tailW > limit && !(head.empty() && tail.empty())) {
        if (head.empty()) {
            dropTailFirst();
        } else if (tail.empty()) {
            dropHeadLast();
        } else if (uint8_t(head.back()) < 33) {
            dropHeadLast();
        } else if (uint8_t(tail.front()) < 33) {
            dropTailFirst();
        } else {
            const uint32_t wh = glyphWidth(uint8_t(head.back()));
            const uint32_t wt = glyphWidth(uint8_t(tail.front()));
            if (wh > wt || (wh == wt && headW > tailW))
                dropHeadLast();
            else
                dropTailFirst();
        }
    }
    // When nothing fits, the ellipsis remains alone, whereas truncateToWidth leaves an empty text.
    text = head;
    if (addEllipsis) text.push_back(char(kEllipsisChar));
    text += tail;
    return true;
}

// ---------------------------------------------------------------------------
// Drawing

void Font::drawText(int32_t x, int32_t y, const std::string& text, int32_t align, const float* rgb,
                    float alpha) {
    if (y <= -cellHeight || text.empty()) return;
    int32_t left = x;
    // A negative align starts at x, 0 centres on x and a positive one ends there. With x = 100, a
    // width of 30 starts at 85 or 70; a width of 240, centred, would start at -20 and is moved to
    // 0.
    if (align >= 0) {
        const int32_t w = int32_t(textWidth(text));
        left = align > 0 ? x - w : x - w / 2;
        if (left < 0) left = 0;
    }

    // This branch uses neither rgb nor alpha: the colours are already in the textures.
    if (kind != 0) {
        const bool wasTextured = texture2DEnabled != 0;
        if (!wasTextured) setTexture2D(true);
        setAlphaTest(true);
        if (!inShadowPass()) glCalls.enable(GL_BLEND);
        glCalls.pushMatrix();
        glCalls.translatef(float(left) - 0.375f, float(y) - 0.375f, depth);
        for (unsigned char c : text) {
            const int g = fontGlyphIndex(c);
            if (glyphLists[g] != 0) glCalls.callList(glyphLists[g]);
            // Advances by the glyph's width, not by its wider quad, and even past a glyph without
            // a list, so the layout matches textWidth.
            glCalls.translatef(float(glyphWidths[g]), 0.0f, 0.0f);
        }
        glCalls.popMatrix();
        // In the additive pass, blending and the alpha test are left on for whatever is drawn
        // next.
        if (!inAdditivePass()) {
            setAlphaTest(false);
            if (!inShadowPass()) glCalls.disable(GL_BLEND);
        }
        if (!wasTextured) setTexture2D(false);
        return;
    }

    const bool wasTextured = texture2DEnabled != 0;
    if (wasTextured) setTexture2D(false);
    setConstantAlphaBlend(true, alpha);
    // The colour must come before the raster position, because glRasterPos captures the current
    // colour and glBitmap draws with that.
    if (rgb)
        glCalls.color4f(rgb[0], rgb[1], rgb[2], 1.0f);
    else
        glCalls.color4f(0.5f, 0.5f, 0.5f, 1.0f);
    if (depth != 0.0f) {
        glCalls.rasterPos3f(float(left), float(y), depth);
    } else if (y >= 0) {
        glCalls.rasterPos2i(left, y);
    } else {
        // A raster position below the viewport would be invalid and draw nothing:
        // start on the bottom edge and move down by an empty bitmap.
        glCalls.rasterPos2i(left, 0);
        glCalls.bitmap(0, 0, 0.0f, 0.0f, 0.0f, float(y), nullptr);
    }
    for (unsigned char c : text) {
        const int g = fontGlyphIndex(c);
        if (glyphLists[g] != 0) glCalls.callList(glyphLists[g]);
    }
    glCalls.color4f(1.0f, 1.0f, 1.0f, 1.0f);
    setConstantAlphaBlend(false, alpha);
    if (wasTextured) setTexture2D(true);
}

void Font::drawTextAtWorld(const std::string& text, int32_t align, const float* rgb, float x, float y,
                           float z) {
    if (text.empty()) return;
    int px = 0, py = 0;
    float windowDepth = 0.0f;
    projectToScreen(false, px, py, windowDepth, x, y, z);
    // The projection below has near 0 and far 1, so z = -0.7 gives a window depth of 0.7. The
    // negated depth thus puts the text at the depth of its world point.
    depth = -windowDepth;
    // Text in the scene comes among models drawn through their shader programs,
    // and one may still be bound: the glyphs would be shaded by it (their
    // pixels taking whatever texture it samples) instead of being written in
    // their colour. They are written by the fixed pipeline, and the scene gets
    // its program back.
    GLint sceneProgram = 0;
    if (glUseProgram) {
        glCalls.getIntegerv(GL_CURRENT_PROGRAM, &sceneProgram);
        if (sceneProgram != 0) glCalls.useProgram(0);
    }

    GLint viewport[4] = {0, 0, 0, 0};
    glCalls.getIntegerv(GL_VIEWPORT, viewport);
    glCalls.matrixMode(GL_PROJECTION);
    glCalls.pushMatrix();
    glCalls.loadIdentity();
    // Matches the viewport, so one unit is one pixel and the projected px and py can be used
    // directly.
    glCalls.ortho(viewport[0], viewport[0] + viewport[2], viewport[1], viewport[1] + viewport[3], 0.0, 1.0);
    glCalls.matrixMode(GL_MODELVIEW);
    glCalls.pushMatrix();
    glCalls.loadIdentity();
    // Textured glyphs subtract the same 0.375 in drawText and land on whole pixels; for bitmaps it
    // keeps the raster position off the pixel edge, where rounding could shift it.
    glCalls.translatef(0.375f, 0.375f, 0.0f);

    drawText(px, py, text, align, rgb, 1.0f);

    // Each matrix stack is popped in the mode it was pushed in, ending in modelview mode.
    glCalls.matrixMode(GL_PROJECTION);
    glCalls.popMatrix();
    glCalls.matrixMode(GL_MODELVIEW);
    glCalls.popMatrix();
    // A depth left over would put later flat text at this distance and send it down drawText's
    // rasterPos3f path.
    depth = 0.0f;
    if (sceneProgram != 0) glCalls.useProgram(GLuint(sceneProgram));
}
