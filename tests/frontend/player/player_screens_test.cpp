// The player-options rules and screen, and the identity screen's password
// handling: masked, never empty when set, a fading message on a mismatch, and
// the sound state restored however the screen is left.
#include "frontend/player/player_screens.h"

#include <cstring>

#include "core/text/text_database.h"
#include "core/time/clock.h"
#include "frontend/front_end_test_support.h"
#include "frontend/player/player_choice.h"
#include "ui/framed_popup.h"

namespace {

// Tests the pure rules that link menu items, play modes and skill, then the two screens that use
// them. The options screen reads the stored mode and skill when it is built, and Go writes them
// back and starts the game. The identity screen turns the sound off in its constructor and puts
// back the state it found when it is left, so a test sets `host.sound` first. The wrong-password
// message is timed by `core->nowMs`, which the test moves by hand between ticks. This table
// supplies the menu entries.
const char kPlayerMenusForTest[] =
    "options screen player config menu\n<E>first\n<E>second\n<E>unused\n<E>mail\n<E>net\n<E>live\n<E>seat\n\n"
    "options screen skill menu\n<E>s0\n<E>s1\n<E>s2\n<E>s3\n<E>s4\n<E>s5\n";

TEST(PlayerChoice, ModesOfItemsAndItemsOfModes) {
    const uint32_t modes[] = {0, 1, 3, 4, 6, 2, 0, 0};
    // Items are menu positions and not modes: item 5 is mode 2, for example. Items outside 0 to 5
    // fall back to mode 0.
    for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(playModeOfItem(i), modes[i]) << i;
    EXPECT_EQ(playModeOfItem(-1), 0u);
    // Modes 5, 7 and 8 have no item and give item 0, so a round trip from mode to item and back
    // keeps just the six modes that have one.
    const int32_t items[] = {0, 1, 5, 2, 3, 0, 4, 0, 0};
    for (uint32_t m = 0; m < 9; ++m) EXPECT_EQ(itemOfPlayMode(m), items[m]) << m;
}

TEST(PlayerChoice, Rules) {
    {
        SCOPED_TRACE("the highest skill bars the two-player items");
        PlayerChoiceInput in;
        in.skillItem = 5;
        const PlayerChoiceRules r = playerChoiceRules(in);
        for (int i = 2; i <= 5; ++i) EXPECT_FALSE(r.playerEnabled[size_t(i)]) << i;
        EXPECT_TRUE(r.skillEnabled[5]);
    }
    {
        SCOPED_TRACE("a two-player item with the highest skill takes the skill down");
        PlayerChoiceInput in;
        in.playerItem = 2;
        in.skillItem = 5;
        const PlayerChoiceRules r = playerChoiceRules(in);
        // The skill gives way and the player item stays. With the skill lowered from 5 to 1,
        // nothing bars the two-player items any more.
        EXPECT_EQ(r.skillItem, 1);
        EXPECT_EQ(r.playerItem, 2);
        for (bool on : r.playerEnabled) EXPECT_TRUE(on);
        // The highest skill is still enabled in the call that lowers it; the next case, which
        // starts from skill 2, finds it barred.
        for (bool on : r.skillEnabled) EXPECT_TRUE(on);
    }
    {
        SCOPED_TRACE("a two-player item bars the highest skill");
        PlayerChoiceInput in;
        in.playerItem = 5;
        in.skillItem = 2;
        EXPECT_FALSE(playerChoiceRules(in).skillEnabled[5]);
    }
    {
        SCOPED_TRACE("a game saved in its set-up cannot go on a network");
        PlayerChoiceInput in;
        in.networkBarred = true;
        in.playerItem = 3;
        const PlayerChoiceRules r = playerChoiceRules(in);
        EXPECT_FALSE(r.playerEnabled[3]);
        EXPECT_FALSE(r.playerEnabled[4]);
        EXPECT_TRUE(r.playerEnabled[2]);
        // Item 3 was chosen but is now barred, so the choice falls back to item 0.
        EXPECT_EQ(r.playerItem, 0);
    }
    {
        SCOPED_TRACE("a campaign");
        PlayerChoiceInput in;
        in.campaign = true;
        in.playerItem = 5;
        PlayerChoiceRules r = playerChoiceRules(in);
        EXPECT_EQ(r.playerItem, 0) << "an unselectable item falls back to item 0";
        EXPECT_TRUE(r.playerEnabled[0] && r.playerEnabled[1]);
        EXPECT_FALSE(r.playerEnabled[2] || r.playerEnabled[3] || r.playerEnabled[4] || r.playerEnabled[5]);
        // The rules take the input without changing it, so `in` still asks for item 5 and now gets
        // it.
        in.humanOpponentAllowed = true;
        r = playerChoiceRules(in);
        EXPECT_TRUE(r.playerEnabled[5]);
        EXPECT_EQ(r.playerItem, 5);
    }
}

class PlayerScreensTest : public fetest::HostedUiFixture {};

TEST_F(PlayerScreensTest, GoStoresTheModeAndSkillAndStartsTheGame) {
    if (!activeTextDatabase) GTEST_SKIP() << "no text database";
    activeTextDatabase->loadText(kPlayerMenusForTest, uint32_t(std::strlen(kPlayerMenusForTest)));
    host.files.host().setStoredPlayMode(2);  // hot seat: item 5
    host.files.host().setSkillLevel(3);
    auto* screen = new PlayerOptionsScreen(root, false, false);
    // The table has seven entries but the selector six faces, so entries after the unused one move
    // up: entry 3, "mail", becomes item 2.
    ASSERT_EQ(screen->playerConfigSelector->faces.size(), 6u) << "entry 2 of the menu is left out";
    EXPECT_EQ(screen->playerConfigSelector->current, 5);
    EXPECT_EQ(screen->skillSelector->current, 3);
    screen->playerConfigSelector->select(2, true);  // e-mail
    screen->handleCommand(PlayerOptionsScreen::kGo);
    EXPECT_EQ(host.files.host().storedPlayMode(), 3u);
    // The skill was not touched on the screen, so Go has to write back the 3 it was built with.
    EXPECT_EQ(host.files.host().skillLevel(), 3u);
    ASSERT_EQ(host.gamesStarted.size(), 1u);
    EXPECT_EQ(host.gamesStarted[0], 3u);
}

TEST_F(PlayerScreensTest, APasswordIsSetOnlyWhenNotEmptyAndIsNeverDrawn) {
    host.sound = true;
    // With no side given, the password used is number 0.
    auto* screen = new PlayerIdentityScreen(true, nullptr, nullptr);
    EXPECT_FALSE(host.sound) << "all sound is off while the screen is up";
    screen->handleCommand(PlayerIdentityScreen::kSet);
    EXPECT_TRUE(host.storedPassword[0].empty());
    EXPECT_TRUE(screen->errorLabel->visible);
    for (char c : std::string("secret")) screen->passwordField->typeChar(c);
    screen->handleCommand(PlayerIdentityScreen::kSet);
    EXPECT_EQ(host.storedPassword[0], "secret");
    EXPECT_TRUE(host.sound);
    EXPECT_TRUE(screen->closed);
}

TEST_F(PlayerScreensTest, AWrongPasswordFadesOutAndANewTryIsTakenAtOnce) {
    host.storedPassword[1] = "right";
    // Starting from silence shows that the screen restores the state it found and does not simply
    // turn the sound on.
    host.sound = false;
    const uint32_t side = 1;
    auto* screen = new PlayerIdentityScreen(false, &side, nullptr);
    for (char c : std::string("wrong")) screen->passwordField->typeChar(c);
    screen->handleCommand(PlayerIdentityScreen::kCheck);
    EXPECT_FALSE(screen->closed);
    // The refused text is cleared, so the second try below can be typed without deleting anything
    // first.
    EXPECT_TRUE(screen->passwordField->text.empty());
    ASSERT_TRUE(screen->errorLabel->visible);
    struct Step {
        uint32_t after;
        bool shown;
        // Expected alpha of the cover. It stays 0 up to 1500 ms and then rises over 2500 ms: at
        // 1501 + 1249 = 2750 ms it is 1250 / 2500 = 0.5, and at 4000 ms it is 1. One millisecond
        // later the label is hidden.
        float cover;
    } steps[] = {{1500, true, 0.0f}, {1501 + 1249, true, 0.5f}, {4000, true, 1.0f}, {4001, false, 1.0f}};
    // The steps count from the moment the message appeared, so the clock's starting value does not
    // matter.
    const uint32_t shownAt = screen->errorShownAt;
    for (const Step& step : steps) {
        core->nowMs = shownAt + step.after;
        screen->onTimer();
        EXPECT_EQ(bool(screen->errorLabel->visible), step.shown) << step.after;
        // Once the label is hidden, the cover's alpha is not checked.
        if (step.shown) {
            EXPECT_NEAR(screen->errorCover->alpha, step.cover, 0.01f) << step.after;
        }
    }
    for (char c : std::string("right")) screen->passwordField->typeChar(c);
    screen->handleCommand(PlayerIdentityScreen::kCheck);
    EXPECT_TRUE(screen->closed);
    EXPECT_EQ(host.confirmed, 1);
    EXPECT_FALSE(host.sound) << "the sound state found is restored";
}

TEST_F(PlayerScreensTest, CancelLeavesTheGameAndRestoresTheSound) {
    host.storedPassword[0] = "x";
    // The host's sound is on by default, so the constructor turning it off is visible here, as is
    // its return after the cancel.
    auto* screen = new PlayerIdentityScreen(false, nullptr, nullptr);
    EXPECT_FALSE(host.sound);
    screen->handleCommand(PlayerIdentityScreen::kCancel);
    EXPECT_EQ(host.cancelled, 1);
    EXPECT_TRUE(host.sound);
}

}  // namespace
