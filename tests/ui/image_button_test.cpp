// Image buttons: faces by state, the animation order, label splitting, and the
// camera-drag reset on presses.
#include "engine/images/image.h"
#include "test_images.h"
#include "ui/image_button.h"
#include "ui_test_support.h"

using uitest::UiFixture;

namespace {

// Buttons are built on a recording window over solid-colour pictures, then either asked for a face
// directly or driven by routed mouse events, with the results read from the window's recorded
// commands. Time moves only through advance(), so the animation steps are exact. The counter sits
// outside the fixture because the hook that raises it is a lambda without captures; SetUp zeroes
// it so that no test sees another's presses.
int dragResets = 0;

class ImageButtonTest : public UiFixture {
protected:
    void SetUp() override {
        // Has to come first: it creates the core system whose resource manager publish() looks up,
        // and it saves uiHooks before the hook below is replaced, so that TearDown can restore
        // them.
        UiFixture::SetUp();
        images.add("test button", 40, 20, 0xFF0000FF);
        images.add("test button down", 40, 20, 0xFF00FF00);
        // The numbered pictures are the animation frames of "test button"; "plain button" has
        // none, which the test of the missing frame relies on.
        images.add("test button 1", 40, 20, 0xFF110000);
        images.add("test button 2", 40, 20, 0xFF220000);
        images.add("plain button", 64, 24, 0xFF808080);
        images.add("plain button down", 64, 24, 0xFF404040);
        // Scans the folder once all pictures are written, before any button asks for one by name.
        images.publish();
        window = new uitest::RecordingWidget(nullptr, 0, 0, 1024, 768);
        window->takeCommands = true;
        dragResets = 0;
        uiHooks.clearCameraDrag = [] { ++dragResets; };
    }
    ButtonStyle style(const char* name) {
        ButtonStyle s;
        s.imageName = name;
        return s;
    }
    uitest::TestImages images;
    uitest::RecordingWidget* window = nullptr;
};

TEST_F(ImageButtonTest, SizedToTheBaseImageAndAnimatedInOrder) {
    ButtonStyle s = style("test button");
    s.animated = 1;
    auto* b = new ImageButton(window, 10, 10, 5, s);
    EXPECT_EQ(b->width, 40);
    EXPECT_EQ(b->height, 20);
    ASSERT_EQ(b->frames.size(), 3u);  // base image first, then 1 and 2
    EXPECT_EQ(b->frames[0], b->baseImage);
    b->setAnimation(250);
    EXPECT_EQ(b->baseImage, b->frames[1]);  // frame 1 at once
    std::vector<int> order;
    // Frame 1 already shows, so four periods of 250 ms give 2, then 0 after the wrap, then 1 and
    // 2. The clock alone changes nothing; chooseFace() takes the step.
    for (int i = 0; i < 4; ++i) {
        advance(250);
        b->chooseFace(true, kButtonNormal);
        order.push_back(b->frameIndex);
    }
    EXPECT_EQ(order, (std::vector<int>{2, 0, 1, 2}));
    // A period of 0 stops the animation, puts the base image back and leaves -1 as the index.
    b->setAnimation(0);
    EXPECT_EQ(b->baseImage, b->frames[0]);
    EXPECT_EQ(b->frameIndex, -1);
}

TEST_F(ImageButtonTest, MissingFirstFrameMeansNoAnimation) {
    ButtonStyle s = style("plain button");
    // Animation is asked for, but without a frame 1 the list stays empty, not even holding the
    // base image, and setAnimation() has no effect.
    s.animated = 1;
    auto* b = new ImageButton(window, 0, 0, 5, s);
    EXPECT_TRUE(b->frames.empty());
    Image* base = b->baseImage;
    b->setAnimation(100);
    EXPECT_EQ(b->frameIndex, -1);
    EXPECT_EQ(b->baseImage, base);
}

TEST_F(ImageButtonTest, FaceChoice) {
    ButtonStyle s = style("test button");
    s.label = "go";
    auto* b = new ImageToggleButton(window, 0, 0, 5, s);
    struct Case {
        bool interactive;
        int state;
        Image* image;
        // Offset of the face's content: y grows upward, so 1, -1 is one pixel right and one down.
        int dx, dy;
    } cases[] = {
        {true, kButtonNormal, b->baseImage, 0, 0},
        {true, kButtonRollover, b->baseImage, 0, 0},  // no rollover image
        {true, kButtonPressed, b->downImage, 1, -1},
        {true, kButtonSelected, b->downImage, 1, -1},
        {false, kButtonNormal, b->baseImage, 0, 0},
        {false, kButtonSelected, b->downImage, 1, -1},  // no dim image: the down face, moved
    };
    for (const Case& c : cases) {
        auto f = b->chooseFace(c.interactive, c.state);
        EXPECT_EQ(f.image, c.image) << c.interactive << " " << c.state;
        EXPECT_EQ(f.dx, c.dx) << c.interactive << " " << c.state;
        EXPECT_EQ(f.dy, c.dy) << c.interactive << " " << c.state;
        EXPECT_EQ(f.font, uitest::measuringFont());
    }
}

TEST_F(ImageButtonTest, LongLabelsSplitAtTheSpaceNearestTheMiddle) {
    ButtonStyle s = style("test button");  // 40 wide: any label is too wide
    // The middle of the 16 characters of "alpha beta gamma" is 8; the spaces are at 5 and 10, so
    // the one at 10 wins and is itself dropped.
    struct Case {
        const char* label;
        const char* upper;
        const char* lower;
    } cases[] = {
        {"alpha beta gamma", "alpha beta", "gamma"},
        {"ab cdefgh", "ab", "cdefgh"},
        {"abcdefghijkl", "", "abcdefghijkl"},  // no space: one line
        {"abcdefghij ", "", "abcdefghij "},    // the last position is never searched
    };
    for (const Case& c : cases) {
        s.label = c.label;
        LabelButton b(0, window, 0, 0, 5, false, s);
        EXPECT_EQ(b.upperLabel, c.upper) << c.label;
        EXPECT_EQ(b.label, c.lower) << c.label;
    }
}

TEST_F(ImageButtonTest, PressesResetTheCameraDrag) {
    auto* b = new ImageButton(window, 0, 0, 5, style("test button"));
    b->setEnabled(true);
    route(kMouseLeftDown, 5, 5);  // no command yet, but the drag is reset
    EXPECT_EQ(dragResets, 1);
    EXPECT_TRUE(window->commands.empty());
    // The command is sent on the release, not on the press.
    route(kMouseLeftUp, 5, 5);
    EXPECT_EQ(window->commands, std::vector<int>{5});
    // The right button resets the drag as well, while the move after it does not.
    route(kMouseRightDown, 5, 5);
    EXPECT_EQ(dragResets, 2);
    route(kMouseMove, 5, 5);
    EXPECT_EQ(dragResets, 2);
}

TEST_F(ImageButtonTest, HoverFiringLabelButton) {
    auto* b = new LabelButton('h', window, 0, 0, 6, true, style("test button"));
    b->hoverFires = 1;
    route(kMouseMove, 5, 5);
    route(kMouseMove, 6, 5);
    // With hoverFires set, each move over the button sends command 6 without any press.
    EXPECT_EQ(window->commands, (std::vector<int>{6, 6}));
    EXPECT_EQ(b->state, kButtonSelected);
}

}  // namespace
