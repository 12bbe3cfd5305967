// The main menu's notices: the order they stack in, the peer's text shown as
// text, and the fatal module notice that ends the program on any command.
#include "frontend/notices/notices.h"

#include "frontend/front_end_test_support.h"
#include "scenario/content_modules.h"
#include "ui/text_widgets.h"

namespace {

// Raises notices through the static Notices calls, or builds one directly, and finds the result as
// the core's top window. Commands are sent straight to that window. ModuleNotice::endProgram is
// swapped for a counter, so that the end of the program can be observed while the test goes on.
class NoticesTest : public fetest::HostedUiFixture {};

// Lives at namespace scope so that the lambda given to endProgram can count without a capture.
int programEnded = 0;

TEST_F(NoticesTest, TwoProblemsStackTheVersionNoticeAboveTheMessageBox) {
    Notices::showMessageBox();
    Notices::showVersionMismatch("v2.20", "v9\x1b[2J");
    auto* top = dynamic_cast<IncompatibleVersionsNotice*>(core->topWindow());
    ASSERT_NE(top, nullptr);
    bool peerShownSafely = false;
    for (Widget* child : top->inner->children)
        if (auto* label = dynamic_cast<TextLabel*>(child); label && label->text == "v9?[2J") peerShownSafely = true;
    EXPECT_TRUE(peerShownSafely) << "the peer's control characters are not drawn";
    EXPECT_FALSE(top->handleCommand(999));
    EXPECT_TRUE(top->handleCommand(NoticeWindow::kOk));
    EXPECT_TRUE(top->closed);
}

TEST_F(NoticesTest, APeerWithEveryModuleInstalledRaisesNothing) {
    Widget* before = core->topWindow();
    Notices::showModuleMismatch(ModuleRequirements());
    EXPECT_EQ(core->topWindow(), before);
}

TEST_F(NoticesTest, AnyCommandClosesTheFatalNoticeAndEndsTheProgram) {
    programEnded = 0;
    ModuleNotice::endProgram = [] { ++programEnded; };
    auto* notice = new ModuleNotice(3);
    EXPECT_TRUE(notice->fatal);
    notice->handleCommand(12345);
    EXPECT_TRUE(notice->closed);
    EXPECT_EQ(programEnded, 1);
    // The hook is static and would otherwise outlast this test.
    ModuleNotice::endProgram = nullptr;
}

}  // namespace
