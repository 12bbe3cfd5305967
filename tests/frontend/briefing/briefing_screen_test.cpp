// A briefing with nothing to read outside a campaign closes at once, so the
// battle is not held behind an empty window; the briefing the loaded file
// carries is shown for the given side until Continue.
#include "frontend/briefing/briefing_screen.h"

#include <memory>

#include "core/io/stream.h"
#include "frontend/front_end_test_support.h"
#include "scenario/briefing/briefing_texts.h"

namespace {

class BriefingTest : public fetest::HostedUiFixture {
protected:
    // The loaded file's briefing block, as game files keep it (compressed).
    void loadBriefing(const BriefingTexts& texts) {
        auto block = std::make_unique<MemoryStream>(256);
        texts.writeCompressed(*block);
        block->seek(0, kSeekEnd);
        host.files.briefingBlock = std::move(block);
        host.files.briefingVersion = kBriefingDataVersion;
    }
};

TEST_F(BriefingTest, AnEmptyBriefingClosesAtOnceAndTheBattleShowsAgain) {
    auto* screen = new BriefingScreen(0, 0);
    EXPECT_TRUE(screen->closed);
    EXPECT_EQ(host.briefingsClosed, 1);
}

TEST_F(BriefingTest, TheLoadedBriefingShowsTheSidesTextsAndItsNotesUntilContinue) {
    BriefingTexts texts(true);
    texts.texts[0][0] = "Attack the village.";
    texts.texts[1][0] = "Hold the village.";
    texts.texts[1][5] = "Withdraw only on\norders.";  // a control character is not drawn as it is
    texts.extraText = "Village crossroads.";
    texts.pairs = {{"Length", "45 minutes"}};
    loadBriefing(texts);

    auto* screen = new BriefingScreen(0, 1);
    EXPECT_FALSE(screen->closed);
    EXPECT_EQ(host.briefingsClosed, 0);
    ASSERT_EQ(screen->sections.size(), BriefingTexts::kTextsPerSide);
    EXPECT_EQ(screen->sections[0], "Hold the village.");
    EXPECT_EQ(screen->sections[5], "Withdraw only on?orders.");
    EXPECT_EQ(screen->notes, "Village crossroads.   Length: 45 minutes");

    EXPECT_TRUE(screen->handleCommand(BriefingScreen::kContinue));
    EXPECT_TRUE(screen->closed);
    EXPECT_EQ(host.briefingsClosed, 1);
}

TEST_F(BriefingTest, ABriefingBlockThatDoesNotReadIsLikeNoneAndClosesAtOnce) {
    BriefingTexts texts(true);
    texts.texts[0][0] = "Attack the village.";
    loadBriefing(texts);
    // Cut short in its middle, as a damaged file would hand it over.
    host.files.briefingBlock->seek(0, kSeekStart);
    auto cut = std::make_unique<MemoryStream>(*host.files.briefingBlock, host.files.briefingBlock->size() / 2);
    cut->seek(0, kSeekEnd);
    host.files.briefingBlock = std::move(cut);

    auto* screen = new BriefingScreen(0, 0);
    EXPECT_TRUE(screen->closed);
    EXPECT_EQ(host.briefingsClosed, 1);
}

}  // namespace
