// Where widgets put their pixels, read back from the real OpenGL driver (Mesa
// under Xvfb): a label's alignment and the drop shadow's offsets, and the
// cursor image placed by its hot spot. Skips without a display.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "app/app_handler.h"
#include "app/core_system.h"
#include "app/shell_state.h"
#include "engine/images/font.h"
#include "engine/render/graphics_caps.h"
#include "engine/images/image.h"
#include "support/block_font.h"
#include "support/gl_test_context.h"
#include "gl_ui_fixture.h"
#include "test_images.h"
#include "ui/framed_popup.h"
#include "ui/text_widgets.h"

namespace {

using gltest::blockFont;

// A handler whose cursor is a given image and hot spot.
class CursorHandler : public AppHandler {
public:
    Image* cursor = nullptr;
    int hotX = 0, hotY = 0;
    Image* cursorImageIndexed(int32_t& hx, int32_t& hy, int32_t& index) override {
        hx = hotX;
        hy = hotY;
        index = 0;
        return cursor;
    }
};

// The bounding box of the pixels of one colour inside a rectangle, in window
// coordinates; empty (w == 0) when none has it.
struct Box {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Box&) const = default;
};
void PrintTo(const Box& b, std::ostream* os) { *os << b.w << "x" << b.h << " at (" << b.x << ", " << b.y << ")"; }
Box boxOf(int x0, int y0, int w, int h, uint32_t rgb) {
    const std::vector<uint32_t> px = gltest::readRgb(x0, y0, w, h);
    int minX = w, minY = h, maxX = -1, maxY = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (px[size_t(y) * w + x] == rgb) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    if (maxX < 0) return {};
    return {x0 + minX, y0 + minY, maxX - minX + 1, maxY - minY + 1};
}
// Number of pixels of the colour inside the rectangle.
int countOf(int x0, int y0, int w, int h, uint32_t rgb) {
    int n = 0;
    for (uint32_t p : gltest::readRgb(x0, y0, w, h)) n += p == rgb;
    return n;
}

class WidgetDrawingTest : public uitest::GlUiFixture {
protected:
    void makeHandler() override { handler = new CursorHandler(); }
    void SetUp() override {
        uitest::GlUiFixture::SetUp();
        if (IsSkipped()) return;
        base = new Widget(nullptr, 0, 0, -1, -1, false, true, true);
        base->setFillBackground(true);
        base->setBackgroundColor(0.0f, 0.0f, 0.0f);
    }
    CursorHandler* handler = nullptr;
    Widget* base = nullptr;
};

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF;

TEST_F(WidgetDrawingTest, LabelAlignsItsTextAndDrawsTheShadowBelowRight) {
    const float red[3] = {1, 0, 0}, blue[3] = {0, 0, 1};
    Font* font = blockFont();
    const int tw = int(font->textWidth("W"));
    const int glyph = 6;  // the block font's ink: 6 columns, 12 rows
    struct Case {
        int width, align;
        bool shadow;
        int textLeft;  // relative to the label's left edge
    };
    const Case cases[] = {
        {200, -1, false, 0},           {200, 0, false, 100 - tw / 2},
        {201, 0, true, 100 - tw / 2},  {199, 0, false, 99 - tw / 2},
        {200, 1, true, 200 - tw},      {200, -1, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("width " + std::to_string(c.width) + " align " + std::to_string(c.align) +
                     (c.shadow ? " shadow" : ""));
        // 30 high with padding 4: the baseline is 30 - 12 - 4 = 14 above the bottom.
        auto* label = new TextLabel(base, 100, 300, c.width, 30, "W", c.align, font, red, 4, true,
                                    c.shadow ? font : nullptr, c.shadow ? blue : nullptr);
        ASSERT_TRUE(coreSystem->renderFrame(0, 0));
        glFinish();
        const int left = label->x + c.textLeft, baseY = label->y + 14;
        const int sx = label->x - 20, sy = label->y - 10, sw = c.width + 40, sh = 50;
        EXPECT_EQ(boxOf(sx, sy, sw, sh, kRed), (Box{left, baseY, glyph, 12}));
        if (c.shadow) {
            // Eight copies one and two pixels right and down: together they fill
            // the box two pixels wider and lower than the text, showing around it.
            EXPECT_EQ(boxOf(sx, sy, sw, sh, kBlue), (Box{left, baseY - 2, glyph + 2, 14}));
            EXPECT_EQ(countOf(sx, sy, sw, sh, kBlue), (glyph + 2) * 14 - glyph * 12);
        } else {
            EXPECT_EQ(countOf(sx, sy, sw, sh, kBlue), 0);
        }
        delete label;
    }
}

TEST_F(WidgetDrawingTest, CursorImageSitsWithItsHotSpotOnThePoint) {
    std::vector<uint32_t> green(5 * 4, 0xFF00FF00);
    Image cursor;
    cursor.setPixels(5, 4, green.data(), 0);
    handler->cursor = &cursor;
    struct Case {
        int x, y, hotX, hotY;
    };
    const Case cases[] = {{300, 200, 0, 0}, {300, 200, 2, 3}, {301, 199, 4, 1}, {50, 60, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " hot " + std::to_string(c.hotX) + "," +
                     std::to_string(c.hotY));
        handler->hotX = c.hotX;
        handler->hotY = c.hotY;
        ASSERT_TRUE(coreSystem->renderFrame(c.x, c.y));
        glFinish();
        EXPECT_EQ(boxOf(c.x - 20, c.y - 20, 40, 40, 0x00FF00), (Box{c.x - c.hotX, c.y - c.hotY, 5, 4}));
    }
    handler->cursor = nullptr;
}

TEST_F(WidgetDrawingTest, FramedRowFontAndHighlightFollowItsStateAndThePointer) {
    uitest::TestImages images;
    for (const char* name : {"popup highlight left", "popup highlight", "popup highlight right"})
        images.add(name, 4, 10, 0xFFFF00FF);
    images.publish();
    // Small rows take font slot 16 when interactive and slot 18 when not.
    uiHooks.font = [](int slot) { return slot == 18 ? gltest::narrowBlockFont() : blockFont(); };

    struct Case {
        bool enabled, hovered;
        int inkWidth;  // 6: the row's font; 3: its disabled font
        bool highlight;
    };
    const Case cases[] = {
        {true, false, 6, false},
        {true, true, 6, true},
        {false, false, 3, false},
        {false, true, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.enabled ? "enabled" : "disabled") + (c.hovered ? " hovered" : ""));
        auto* menu = new FramedPopupMenu(1, 120, false);
        auto* row = new FramedPopupMenuItem(menu, "W", 10, c.enabled, false);
        menu->openAtAbsolute(400, 400);
        ASSERT_TRUE(menu->isTopWindow());
        // The pointer over the row, or well away from the menu.
        const int px = c.hovered ? row->x + row->width / 2 : 50;
        const int py = c.hovered ? row->y + row->height / 2 : 50;
        coreSystem->routeMouseEvent(kMouseMove, px, py);
        ASSERT_TRUE(coreSystem->renderFrame(px, py));
        glFinish();
        const Box ink = boxOf(row->x, row->y, row->width, row->height, 0x808080);
        EXPECT_EQ(ink, (Box{row->x + 10, row->y + 2, c.inkWidth, 12}));
        EXPECT_EQ(countOf(row->x, row->y, row->width, row->height, 0xFF00FF) > 0, c.highlight);
        menu->close();
        coreSystem->deleteClosedWidgets();
    }
}

}  // namespace
