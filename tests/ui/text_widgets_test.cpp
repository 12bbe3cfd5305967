// Text widgets: wrapping, the block's size, the entry field's limits and the
// keyboard focus ring driven by the core system's key dispatch.
#include "app/frame_step.h"
#include "ui/text_widgets.h"
#include "ui_test_support.h"

using uitest::UiFixture;

namespace {

// Runs wrapText() over a table of texts, then checks blocks, labels and entry fields placed on a
// plain window, with keys, clicks and clock steps going through the core system. Every glyph is 6
// pixels wide, here and in the measuring font, so the expected breaks and sizes can be worked out
// by hand. The table needs no core system and is therefore a plain TEST.
int sixPixels(void*, unsigned char) { return 6; }

TEST(WrapText, Cases) {
    struct Case {
        const char* name;
        std::string text;
        int width, maxLines;
        std::vector<std::string> lines;
        // Counts source characters, not output: both halves of a CR LF, skipped breaks and dropped
        // blanks are included, and a tab counts once though it becomes four spaces.
        uint32_t consumed;
        // False when maxLines ended the wrapping with text left over.
        bool allFits;
    };
    // A line must stay narrower than the width: at 30 pixels five letters measure exactly 30, so
    // only four fit. A glyph wider than the line still gets a line of its own, so wrapping always
    // moves forward. In "aa\nbb\ncc" with two lines, 6 characters are consumed, breaks included,
    // and the rest starts at "cc".
    const std::vector<Case> cases = {
        {"two words fit", "alpha beta gamma", 70, 10, {"alpha beta", "gamma"}, 16, true},
        {"word cut where it overflows", "abcdefghij", 30, 10, {"abcd", "efgh", "ij"}, 10, true},
        {"hyphen stays at the end", "well-known words", 60, 10, {"well-", "known", "words"}, 16, true},
        {"CR LF counts once", "one\r\ntwo", 100, 10, {"one", "two"}, 8, true},
        {"three LF give one empty line", "one\n\n\ntwo", 100, 10, {"one", "", "two"}, 9, true},
        {"caret breaks a line", "a^b", 100, 10, {"a", "b"}, 3, true},
        {"leading breaks skipped", "\n\nword", 100, 10, {"word"}, 6, true},
        {"trailing blanks dropped", "alpha   \nbeta", 100, 10, {"alpha", "beta"}, 13, true},
        {"tab indents", "\tx", 100, 10, {"    x"}, 2, true},
        {"indent carried after a break", "a\n\tb", 100, 10, {"a", "    b"}, 4, true},
        {"more lines than fit", "aa\nbb\ncc", 100, 2, {"aa", "bb"}, 6, false},
        {"glyph wider than the line", "abc", 3, 10, {"a", "b", "c"}, 3, true},
        {"empty text", "", 100, 10, {}, 0, true},
        {"only breaks", "\n\n", 100, 10, {}, 0, true},
    };
    for (const Case& c : cases) {
        WrapResult r = wrapText(c.text.data(), int(c.text.size()), c.width, c.maxLines, sixPixels, nullptr);
        EXPECT_EQ(r.lines, c.lines) << c.name;
        EXPECT_EQ(r.consumed, c.consumed) << c.name;
        EXPECT_EQ(r.allFits, c.allFits) << c.name;
    }
}

class TextWidgetTest : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        window = new Widget(nullptr, 0, 0, 1024, 768, false, true, true);
    }
    Widget* window = nullptr;
};

TEST_F(TextWidgetTest, BlockShrinksToItsLinesKeepingItsTop) {
    auto* block = new TextBlock(window, 10, 500, 200, 300, 4, std::string("first line\nsecond"),
                                uitest::measuringFont(), nullptr);
    EXPECT_EQ(block->lines, (std::vector<std::string>{"first line", "second"}));
    // Two lines of 12 plus a padding of 4 above and below.
    EXPECT_EQ(block->height, 32);
    // The y passed in is the top edge, so the block's own y becomes 500 - 32 = 468.
    EXPECT_EQ(block->y, 468);
    EXPECT_EQ(block->allFits, 1);
    // Room for one line only: the rest is left for the owner.
    auto* small = new TextBlock(window, 10, 500, 200, 20, 0, std::string("first\nsecond"),
                                uitest::measuringFont(), nullptr);
    EXPECT_EQ(small->lines.size(), 1u);
    // "first" and its line break, so a following block could start right at "second"; two lines
    // would need 24 pixels and only 20 are given.
    EXPECT_EQ(small->consumedChars, 6u);
    EXPECT_EQ(small->allFits, 0);
    // Nothing to show: the size stays.
    auto* empty = new TextBlock(window, 0, 500, 100, 50, 4, std::string(), uitest::measuringFont(), nullptr);
    EXPECT_EQ(empty->height, 50);
}

TEST_F(TextWidgetTest, LabelHeightAndColours) {
    auto* label = new TextLabel(window, 0, 0, 200, 5, "hi", 0, uitest::measuringFont(), nullptr, 3, true);
    EXPECT_EQ(label->height, 15);  // font height + padding
    // A null colour gives the default grey.
    EXPECT_FLOAT_EQ(label->colour[0], 0.5f);
    EXPECT_EQ(label->redrawViaParent, 1);
    // With the flag set, a redraw is asked of the parent instead of the label itself.
    EXPECT_EQ(label->redrawTarget(), window);
}

TEST_F(TextWidgetTest, FieldLimitsAndBackspace) {
    auto* field = new TextField(window, 0, 0, 200, 20, std::string(80, 'x'), 75, uitest::measuringFont(),
                                nullptr, nullptr);
    EXPECT_EQ(field->text.size(), 75u);  // a longer initial text is cut
    // The field is full at 75, so the character is ignored.
    field->typeChar('y');
    EXPECT_EQ(field->text.size(), 75u);
    // Character 8 is backspace; it makes room for the next letter.
    field->typeChar(8);
    EXPECT_EQ(field->text.size(), 74u);
    field->typeChar('y');
    EXPECT_EQ(field->text.back(), 'y');
    auto* empty = new TextField(window, 0, 50, 200, 20, "", 0, uitest::measuringFont(), nullptr, nullptr);
    // Backspace with nothing to remove leaves the text empty.
    empty->typeChar(8);
    EXPECT_TRUE(empty->text.empty());
    EXPECT_EQ(empty->fillBackground, 1);
    EXPECT_EQ(empty->timerPeriodMs, 500);
}

TEST_F(TextWidgetTest, FocusRingWithTheKeyDispatch) {
    auto* first = new TextField(window, 0, 0, 200, 20, "", 10, uitest::measuringFont(), nullptr, nullptr);
    auto* hidden = new TextField(window, 0, 30, 200, 20, "", 10, uitest::measuringFont(), nullptr, nullptr);
    auto* third = new TextField(window, 0, 60, 200, 20, "", 10, uitest::measuringFont(), nullptr, nullptr);
    // Stays registered in the ring, but the focus must pass over it.
    hidden->setVisible(false);
    EXPECT_EQ(core->focusedTextField(), first);  // the first field registered
    dispatchKey('a', false, false);
    dispatchKey(9, false, false);  // Tab skips the hidden field
    EXPECT_EQ(core->focusedTextField(), third);
    dispatchKey('b', false, false);
    // Tab on the last field wraps round to the first, which is why 'c' joins 'a'.
    dispatchKey(9, false, false);
    dispatchKey('c', false, false);
    EXPECT_EQ(first->text, "ac");
    EXPECT_EQ(third->text, "b");
    EXPECT_TRUE(hidden->text.empty());
    // The third field spans y 60 to 80, so the point lies inside it.
    route(kMouseLeftDown, 10, 65);  // a click gives the focus
    EXPECT_EQ(core->focusedTextField(), third);
    // Deleted while it holds the focus, so the core system must not keep pointing at it; the
    // hidden field is passed over again.
    delete third;  // leaving the ring moves the focus on
    EXPECT_EQ(core->focusedTextField(), first);
}

TEST_F(TextWidgetTest, CaretBlinksOnlyWhileInteractive) {
    auto* field = new TextField(window, 0, 0, 200, 20, "", 10, uitest::measuringFont(), nullptr, nullptr);
    core->tickWidgets();
    EXPECT_EQ(field->caretOn, 1);
    // One full timer period; the caret itself changes only in the tick that follows.
    advance(500);
    core->tickWidgets();
    EXPECT_EQ(field->caretOn, 0);
    field->setEnabled(false);
    advance(500);
    core->tickWidgets();
    // Another period has passed and would have turned the caret on again, but a disabled field
    // keeps it off.
    EXPECT_EQ(field->caretOn, 0);
}

}  // namespace
