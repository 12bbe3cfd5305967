// The player-options menu in the shipped texts: each entry names the game that
// Go starts from it, one-minute turns or continuous time.
#include <cctype>
#include <string>

#include "frontend/front_end_test_support.h"
#include "frontend/player/player_choice.h"
#include "frontend/player/player_screens.h"
#include "frontend/shipped_texts.h"
#include "ui/framed_popup.h"

namespace {

using PlayerModeLabels = fetest::WithShippedTexts<fetest::HostedUiFixture>;

// Ties the label to the behaviour through one item: the mode gives the item, the item's face gives
// the text, and selecting that same item and pressing Go gives the mode started. A label put on
// the wrong entry or a wrong mapping therefore fails here.
TEST_F(PlayerModeLabels, EachEntryNamesTheGameGoStarts) {
    struct Case {
        uint32_t mode;
        const char* named;  // what the entry's label must say
    } cases[] = {
        {0, "one player (continuous"}, {1, "one player (turns"}, {3, "e-mail"},
        {4, "network (turns"},         {6, "network (continuous"}, {2, "this computer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The fixture's host serves the whole loop, so earlier starts must go before the count of
        // one is checked.
        host.gamesStarted.clear();
        auto* screen = new PlayerOptionsScreen(root, false, false);
        const int32_t item = itemOfPlayMode(c.mode);
        // The cast also catches a negative item, which becomes a huge index and fails before faces
        // is read.
        ASSERT_LT(size_t(item), screen->playerConfigSelector->faces.size());
        const char* label = screen->playerConfigSelector->faces[size_t(item)]->label();
        ASSERT_NE(label, nullptr);
        std::string lower(label);
        // std::tolower is undefined for negative values, which a plain char may hold for non-ASCII
        // text.
        for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_NE(lower.find(c.named), std::string::npos) << label;
        screen->playerConfigSelector->select(item, true);
        screen->handleCommand(PlayerOptionsScreen::kGo);
        ASSERT_EQ(host.gamesStarted.size(), 1u);
        EXPECT_EQ(host.gamesStarted[0], c.mode) << label;
    }
}

}  // namespace
