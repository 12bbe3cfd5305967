// Bitmap fonts: cells and widths read from the picture, the kind of font it
// makes, measuring and shortening texts, and drawing read back from the
// framebuffer.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/images/font.h"
#include "engine/images/image.h"
#include "support/gl_test_context.h"

namespace {

// Builds font pictures in memory, has the analyser turn them into metrics, and checks measuring,
// shortening and drawing against widths known in advance. Colours are 0xAARRGGBB: white is
// background, black is ink, and magenta marks where a glyph ends. The measuring tests skip the
// picture and hand metrics straight to a Font, so they need no OpenGL. The drawing tests load a
// picture into a Font, clear the window with begin2D and compare single pixels or the whole
// readback.
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kInk = 0xFF000000u;
constexpr uint32_t kMagenta = 0xFFFF00FFu;

// A font picture of 16 x 14 cells of cw x ch pixels on white. markAt(g) < 0:
// no width mark; otherwise a magenta mark at that column of the glyph's bottom
// row and a solid block of `ink` left of it over the cell's full height.
std::unique_ptr<Image> fontPicture(int cw, int ch, const std::function<int(int)>& markAt, uint32_t ink = kInk) {
    // The grid has 16 * 14 = 224 cells, and the glyph number picks the cell from left to right,
    // top row first.
    const int w = 16 * cw, h = 14 * ch;
    std::vector<uint32_t> pixels(size_t(w) * size_t(h), kWhite);
    for (int g = 0; g < kFontGlyphCount; ++g) {
        const int mark = markAt(g);
        if (mark < 0) continue;
        // For glyph 33 in 8 x 8 cells, column 1 gives x0 = 8 and row 2 gives bottom = 112 - 24 =
        // 88.
        const int x0 = (g % 16) * cw;
        const int bottom = h - (g / 16 + 1) * ch;  // memory rows run bottom first
        pixels[size_t(bottom) * size_t(w) + size_t(x0 + mark)] = kMagenta;
        // The ink stops one column short of the mark, so it never overwrites it. The mark's column
        // therefore equals the glyph's width.
        for (int y = bottom; y < bottom + ch; ++y)
            for (int x = 0; x < mark; ++x) pixels[size_t(y) * size_t(w) + size_t(x0 + x)] = ink;
    }
    auto image = std::make_unique<Image>();
    image->setPixels(w, h, pixels.data(), 0);
    return image;
}

// The cast matters where char is signed: codes above 127, as the ellipsis may be, would otherwise
// arrive negative.
int glyphOf(char c) { return fontGlyphIndex(uint8_t(c)); }

// Metrics of a proportional font: letters 10 wide, the space 5, the ellipsis 6.
FontMetrics measuringMetrics() {
    FontMetrics m;
    m.cellWidth = 10;
    m.cellHeight = 12;
    // Zero makes measuring use each glyph's own width instead of the cell width.
    m.fixedWidth = 0;
    for (int g = 0; g < kFontGlyphCount; ++g) m.glyphWidths[g] = 10;
    // Glyph 0 is the space, since glyph numbers start at character 32. These two must come after
    // the loop that sets every width to 10.
    m.glyphWidths[0] = 5;
    m.glyphWidths[kEllipsisChar - 32] = 6;
    return m;
}

const std::string kEllipsis(1, char(kEllipsisChar));

}  // namespace

TEST(FontMetricsTest, CellsWidthsAndFixedWidth) {
    // With no mark in the whole picture the font counts as fixed width, and each character takes a
    // full cell: 256 / 16 = 16, so "abc" is 48 wide.
    auto plain = fontPicture(16, 16, [](int) { return -1; });
    ASSERT_EQ(plain->width, 256);
    ASSERT_EQ(plain->height, 224);
    FontMetrics m;
    analyzeFontPicture(*plain, m);
    EXPECT_EQ(m.cellWidth, 16);
    EXPECT_EQ(m.cellHeight, 16);
    EXPECT_EQ(m.fixedWidth, 1);
    EXPECT_EQ(m.kind, 0u);
    Font fixed;
    fixed.setMetrics(m);
    EXPECT_EQ(fixed.textWidth("abc"), 48u);
    EXPECT_EQ(fixed.glyphWidth('W'), 16u);

    // A single mark is enough to make the font proportional. Glyphs without one keep the full cell
    // width, so "AB" is 4 + 16 = 20.
    auto marked = fontPicture(16, 16, [](int g) { return g == glyphOf('A') ? 4 : -1; });
    // The same metrics object is used again on purpose: analysing has to overwrite the earlier
    // fixedWidth and widths, not add to them.
    analyzeFontPicture(*marked, m);
    EXPECT_EQ(m.fixedWidth, 0);
    EXPECT_EQ(m.glyphWidths[glyphOf('A')], 4);
    EXPECT_EQ(m.glyphWidths[glyphOf('B')], 16);
    Font proportional;
    proportional.setMetrics(m);
    EXPECT_EQ(proportional.textWidth("AB"), 20u);
    EXPECT_EQ(proportional.glyphWidth('A'), 4u);
    // Control characters measure as the space.
    EXPECT_EQ(proportional.textWidth("\t\n"), 2 * proportional.glyphWidth(' '));

    auto narrow = fontPicture(0, 2, [](int) { return -1; });
    // 15 pixels cannot hold 16 columns, so integer division gives a cell width of 0. The analyser
    // must cope with such empty cells and report zero widths, replacing the 4 left over for 'A'.
    narrow->setPixels(15, 28, std::vector<uint32_t>(15 * 28, kWhite).data(), 0);
    analyzeFontPicture(*narrow, m);
    EXPECT_EQ(m.cellWidth, 0);
    EXPECT_EQ(m.glyphWidths[glyphOf('A')], 0);
}

TEST(FontMetricsTest, PictureColoursChooseTheKind) {
    struct Case {
        const char* what;
        uint32_t extra;
        uint32_t kind;
        bool grey;
    } cases[] = {
        {"black, white and magenta", kInk, 0, false},
        {"one grey pixel", 0xFF808080u, 2, true},
        {"one coloured pixel", 0xFF102030u, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The marks run from 0 to 6 and so stay inside the 8 pixel cells; a mark at 0 is a glyph
        // with no ink.
        auto picture = fontPicture(8, 8, [](int g) { return g % 7; });
        // Row 3, column 100 lies in glyph 220, whose mark is at column 3; the pixel is column 4 of
        // that cell, white and off the mark row. Changing it leaves the widths alone, and black
        // there adds no new colour, so the first case stays kind 0.
        picture->pixels[picture->width * 3 + 100] = c.extra;
        FontMetrics m;
        analyzeFontPicture(*picture, m);
        EXPECT_EQ(m.kind, c.kind);
        EXPECT_EQ(m.greyFont, c.grey);
    }
}

TEST(FontMeasureTest, TruncateAtTheEnd) {
    Font font;
    font.setMetrics(measuringMetrics());
    // `result` is what the call returns and `after` what is left in the string. They are separate
    // because a lone character that is too wide is removed while the call still returns false.
    struct Case {
        const char* what;
        std::string text;
        int32_t maxWidth;
        bool ellipsis;
        bool result;
        std::string after;
    } cases[] = {
        {"fits", "abc", 30, true, false, "abc"},
        {"one character too wide", "a", 5, false, false, ""},
        {"six characters and the ellipsis", "abcdefghijklmno", 66, true, true, "abcdef" + kEllipsis},
        {"without ellipsis", "abcdef", 35, false, true, "abc"},
        {"not even the first character", "abc", 6, false, true, ""},
        {"width below the ellipsis", "abc", 4, true, true, ""},
        {"negative width", "abc", -5, false, true, ""},
    };
    // At width 66, six letters and the ellipsis fit exactly: 6 * 10 + 6. At 35 without an ellipsis
    // three letters stay, as a fourth would need 40. When even the ellipsis does not fit, at width
    // 4, nothing is written at all.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The call edits its argument in place, so it works on a copy and the table stays intact.
        std::string text = c.text;
        EXPECT_EQ(font.truncateToWidth(text, c.maxWidth, c.ellipsis), c.result);
        EXPECT_EQ(text, c.after);
    }
}

TEST(FontMeasureTest, TruncateInTheMiddle) {
    Font font;
    font.setMetrics(measuringMetrics());
    struct Case {
        const char* what;
        std::string text;
        int32_t maxWidth;
        bool ellipsis;
        bool result;
        std::string after;
    } cases[] = {
        {"fits", "hello world", 105, true, false, "hello world"},
        {"the space goes first", "hello world", 100, false, true, "helloworld"},
        {"then the side that is not wider", "hello world", 100, true, true, "hello" + kEllipsis + "orld"},
        {"equal widths: the narrower side loses", "abcd", 25, false, true, "ad"},
        {"negative width without ellipsis", "hello world", -10, false, true, ""},
        {"negative width with ellipsis", "hello world", -10, true, true, kEllipsis},
        {"zero width", "ab", 0, false, true, ""},
    };
    // "hello world" measures 10 * 10 + 5 = 105. Dropping the space gives 100, enough without an
    // ellipsis; with one it is 106, so the 'w' goes too and 50 + 6 + 40 = 96 fits. "abcd" loses
    // its two inner letters, 40 to 20, to fit 25. Unlike cutting at the end, a width too small for
    // the ellipsis still leaves it in the text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = c.text;
        EXPECT_EQ(font.truncateMiddle(text, c.maxWidth, c.ellipsis), c.result);
        EXPECT_EQ(text, c.after);
    }
}

// ---------------------------------------------------------------------------
// Drawing, read back

namespace {

// Glyph widths of the drawing tests: 'A' 3, every other glyph 5, cells 8 x 8.
int drawingMarks(int g) { return g == glyphOf('A') ? 3 : 5; }

}  // namespace

TEST(FontDrawTest, BitmapGlyphsInTheGivenColourAndAlignment) {
    REQUIRE_GL_CONTEXT();
    auto picture = fontPicture(8, 8, drawingMarks);
    Font font;
    // No colour is given at load time; a kind 0 font takes it from each drawText call.
    font.loadFromImage(*picture, nullptr);
    ASSERT_EQ(font.kind, 0u);
    const float red[3] = {1.0f, 0.0f, 0.0f};

    gltest::begin2D();
    font.drawText(10, 20, "AB", -1, red, 1.0f);
    // With the left edge at 10, A covers columns 10 to 12 and B 13 to 17, over rows 20 to 27. The
    // zero checks sit just outside that box on the left, right and top.
    EXPECT_EQ(gltest::rgbAt(10, 20), 0xFF0000u);
    EXPECT_EQ(gltest::rgbAt(12, 27), 0xFF0000u);
    EXPECT_EQ(gltest::rgbAt(13, 20), 0xFF0000u);  // B starts after A's 3 pixels
    EXPECT_EQ(gltest::rgbAt(17, 24), 0xFF0000u);
    EXPECT_EQ(gltest::rgbAt(18, 20), 0u);
    EXPECT_EQ(gltest::rgbAt(10, 28), 0u);
    EXPECT_EQ(gltest::rgbAt(9, 20), 0u);

    gltest::begin2D();
    // Right alignment alone would start the text at 10 - 40 = -30. It is moved to 0 instead and
    // drawn in full, so columns 0 to 39 are filled.
    font.drawText(10, 40, "BBBBBBBB", 1, red, 1.0f);  // 40 wide, right edge at 10: starts at 0
    EXPECT_EQ(gltest::rgbAt(0, 40), 0xFF0000u);
    EXPECT_EQ(gltest::rgbAt(39, 40), 0xFF0000u);
    EXPECT_EQ(gltest::rgbAt(40, 40), 0u);

    gltest::begin2D();
    // Centring gives 50 - 8 / 2 = 46. Without a colour the glyphs come out mid grey, 127.5 of 255,
    // so the check allows rounding either way.
    font.drawText(50, 0, "AB", 0, nullptr, 1.0f);  // 8 wide centred on 50: 46..53, grey
    EXPECT_EQ(gltest::rgbAt(45, 2), 0u);
    EXPECT_NEAR(double(gltest::rgbAt(46, 2) & 255), 127.5, 1.0);
    EXPECT_NE(gltest::rgbAt(53, 2), 0u);
    EXPECT_EQ(gltest::rgbAt(54, 2), 0u);

    gltest::begin2D();
    // The glyph is 8 rows high from -3, so rows 0 to 4 remain visible. OpenGL drops a whole bitmap
    // whose raster position is outside the view, so this guards against losing the glyph entirely.
    font.drawText(0, -3, "A", -1, red, 1.0f);  // partly below the window
    EXPECT_EQ(gltest::rgbAt(1, 0), 0xFF0000u);
    EXPECT_EQ(gltest::rgbAt(1, 4), 0xFF0000u);
    EXPECT_EQ(gltest::rgbAt(1, 5), 0u);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    font.release();
    EXPECT_EQ(font.glyphLists[glyphOf('A')], 0u);
}

TEST(FontDrawTest, GreyFontTintedWithItsColour) {
    REQUIRE_GL_CONTEXT();
    auto picture = fontPicture(8, 8, drawingMarks);
    // Pixel 0 is in the ink of the lowest left cell, not on a mark, so the widths stay as
    // drawingMarks gives them.
    picture->pixels[0] = 0xFF808080u;  // a grey pixel makes it a grey font
    Font font;
    const float green[3] = {0.0f, 1.0f, 0.0f};
    // The tint is handed over at load; drawText below passes no colour and must fall back on this
    // green.
    font.loadFromImage(*picture, green);
    ASSERT_EQ(font.kind, 2u);
    ASSERT_NE(font.glyphTextures[glyphOf('B')], 0u);

    // A blue background tells transparent glyph pixels apart from black or white ones.
    gltest::begin2D(0.0f, 0.0f, 1.0f);
    font.drawText(20, 30, "AB", -1, nullptr, 1.0f);
    EXPECT_EQ(gltest::rgbAt(21, 33), 0x00FF00u);  // black ink becomes the colour
    EXPECT_EQ(gltest::rgbAt(27, 31), 0x00FF00u);
    EXPECT_EQ(gltest::rgbAt(28, 31), 0x0000FFu);  // past B's 5 pixels: transparent
    EXPECT_EQ(gltest::rgbAt(19, 31), 0x0000FFu);
    // The cached flags and the real OpenGL state must both be off after drawing; if they
    // disagreed, later code trusting the cache would skip a needed switch.
    EXPECT_EQ(texture2DEnabled, 0);
    EXPECT_EQ(alphaTestEnabled, 0);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));

    font.drawTextAtWorld("AB", -1, nullptr, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(font.depth, 0.0f);
    font.release();
    EXPECT_EQ(font.glyphTextures[glyphOf('B')], 0u);
}

// A shader program the scene's models left bound does not colour text written
// at a world point: the glyphs keep their own colour, and the scene's program
// is bound again afterwards.
TEST(FontDrawTest, TextAtAWorldPointKeepsItsColourUnderAProgramTheSceneLeftBound) {
    REQUIRE_GL_CONTEXT();
    // GLEW leaves these function pointers null when the driver lacks them, and calling one would
    // crash.
    if (!glCreateShader || !glUseProgram) GTEST_SKIP() << "no shader programs";
    // Paints every fragment blue whatever the glyph's colour, so any blue pixel betrays that the
    // program was active. There is no vertex shader; the compatibility context keeps the fixed
    // vertex stage.
    const char* fragment = "void main() { gl_FragColor = vec4(0.0, 0.0, 1.0, 1.0); }";
    const GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(shader, 1, &fragment, nullptr);
    glCompileShader(shader);
    const GLuint program = glCreateProgram();
    glAttachShader(program, shader);
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    ASSERT_EQ(linked, GL_TRUE);

    auto picture = fontPicture(8, 8, drawingMarks);
    Font font;
    font.loadFromImage(*picture, nullptr);
    ASSERT_EQ(font.kind, 0u);
    const float red[3] = {1.0f, 0.0f, 0.0f};
    // Draws the same text with or without the program bound and returns the pixels. The bound
    // program is queried before it is set to 0, as the unbinding would hide whether
    // drawTextAtWorld restored it.
    const auto written = [&](bool underProgram) {
        gltest::begin2D();
        if (underProgram) glUseProgram(program);
        font.drawTextAtWorld("AB", -1, red, 10.0f, 20.0f, 0.0f);
        GLint bound = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &bound);
        EXPECT_EQ(GLuint(bound), underProgram ? program : 0u) << "the scene's program was not given back";
        glUseProgram(0);
        return gltest::readRgb(0, 0, 200, 200);
    };
    const std::vector<uint32_t> plain = written(false);
    // Guards the comparison below: two blank pictures would also be equal.
    ASSERT_NE(std::count(plain.begin(), plain.end(), 0xFF0000u), 0) << "the text is written";
    const std::vector<uint32_t> shaded = written(true);
    EXPECT_EQ(std::count(shaded.begin(), shaded.end(), 0x0000FFu), 0) << "the program coloured the glyphs";
    EXPECT_TRUE(shaded == plain);
    font.release();
    glDeleteProgram(program);
    glDeleteShader(shader);
}
