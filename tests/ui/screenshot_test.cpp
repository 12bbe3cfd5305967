// Draws a small screen with the real OpenGL driver (Mesa under Xvfb) and reads
// pixels back at known places: a label, an image button, a text field, the
// file dialog and an open framed popup above it. Skips without a display.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/app_handler.h"
#include "app/core_system.h"
#include "engine/render/graphics_caps.h"
#include "app/shell_state.h"
#include "engine/images/font.h"
#include "engine/images/image.h"
#include "support/block_font.h"
#include "support/gl_test_context.h"
#include "gl_ui_fixture.h"
#include "test_images.h"
#include "ui/file_dialog.h"
#include "ui/framed_popup.h"
#include "ui/image_button.h"
#include "ui/text_widgets.h"

namespace {

namespace fs = std::filesystem;

using gltest::blockFont;

class ScreenshotTest : public uitest::GlUiFixture {};

TEST_F(ScreenshotTest, SmallScreenWithDialogAndPopup) {
    using gltest::anyPixel;
    using gltest::rgbAt;
    uitest::TestImages images;
    images.add("shot button", 40, 20, 0xFF00FF00);
    images.add("shot button down", 40, 20, 0xFF008000);
    images.add("file dialog window", 824, 618, 0xFF00FFFF);
    for (const char* corner : {"popup ur", "popup ul", "popup ll", "popup lr", "popup right", "popup top",
                               "popup left", "popup bottom"})
        images.add(corner, 9, 9, 0xFFFFFF00);
    images.publish();
    fs::create_directory(images.folder + "/listed");
    std::ofstream(images.folder + "/listed/one.txt") << "x";

    const float red[3] = {1, 0, 0}, black[3] = {0, 0, 0};
    auto* base = new Widget(nullptr, 0, 0, -1, -1, false, true, true);
    base->setFillBackground(true);
    base->setBackgroundColor(0.0f, 0.0f, 0.25f);
    auto* label = new TextLabel(base, 20, 740, 200, 15, "LABEL", -1, blockFont(), red, 0, true);
    ButtonStyle style;
    style.imageName = "shot button";
    auto* button = new ImageButton(base, 20, 600, 1, style);
    auto* field = new TextField(base, 300, 715, 200, 20, "ab", 10, blockFont(), black, nullptr);

    FilePath listed(images.folder + "/listed", true);
    auto* dialog = new FileDialog(nullptr, false, 900, 901, "Files", &listed, &listed, nullptr);
    auto* menu = new FramedPopupMenu(3, 120, false);
    new FramedPopupMenuItem(menu, "first", 10, true, false);
    new FramedPopupMenuItem(menu, "second", 11, true, false);
    menu->openAtAbsolute(400, 400);
    ASSERT_TRUE(menu->isTopWindow());

    ASSERT_TRUE(coreSystem->renderFrame(0, 0));
    glFinish();

    EXPECT_EQ(rgbAt(5, 5), 0x000040u);                                   // the base screen's fill
    EXPECT_TRUE(anyPixel(label->x, label->y, 60, label->height, 0xFF0000));   // red label text
    EXPECT_EQ(rgbAt(button->x + 20, button->y + 10), 0x00FF00u);          // the button's face
    EXPECT_EQ(rgbAt(field->x + field->width - 5, field->y + 10), 0xFFFFFFu);  // white field
    EXPECT_TRUE(anyPixel(field->x + 2, field->y + 2, 20, 14, 0x000000));     // its black text
    EXPECT_EQ(rgbAt(dialog->x + 3, dialog->y + 3), 0x00FFFFu);            // dialog background
    FileListView* list = dialog->list;
    EXPECT_EQ(rgbAt(list->x + 5, list->y + 5), 0xFFFFFFu);                // the list's white
    // "one.txt", greyed (0.7) because the popup above holds the input.
    const int ex = list->x + 20, ey = list->y + list->height - 17;
    EXPECT_TRUE(anyPixel(ex, ey, 60, 17, 0xB3B3B3) || anyPixel(ex, ey, 60, 17, 0xB2B2B2));
    EXPECT_EQ(rgbAt(menu->x + 1, menu->y + 1), 0xFFFF00u);                // the popup's frame corner
    EXPECT_EQ(rgbAt(menu->x + menu->width - 12, menu->y + 10), 0x111111u);  // its dark interior
    EXPECT_TRUE(anyPixel(menu->x + 12, menu->y + 2, 40, 28, 0x808080));      // rows in the default grey
}

}  // namespace
