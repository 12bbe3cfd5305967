// The purchase categories the game offers at a date, and the quick battle
// screen whose force types follow them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/core_system.h"
#include "app/game_app.h"
#include "core/io/resource_manager.h"
#include "frontend/quick_battle/quick_battle_screen.h"
#include "frontend/shipped_texts.h"
#include "scenario/forces/organisation_tables.h"
#include "support/temp_folder.h"
#include "ui/framed_popup.h"

namespace {

// Rows of the nation tables. Row 0 is the first nation of side 0 and row 9 the first of side 1,
// which is why the screen tests look at selectors [0][kUsa] and [1][kGerman].
constexpr uint32_t kUsa = 0, kBritish = 1, kGerman = 9;
// The quick battle's branch codes (mapped to categories under its rules).
constexpr uint32_t kQbInfantry = 12, kQbArmoredInfantry = 14, kQbArmor = 15;

// Builds a list with a single entry, so its one general schedule decides when the branch is open
// to the nation.
FormationList list(uint32_t nation, uint32_t code, const DatedSchedule& schedule) {
    FormationList l;
    l.nation = nation;
    l.branchCode = code;
    FormationListEntry e;
    e.templateId = 1;
    e.schedules.general = schedule;
    l.entries.push_back(e);
    return l;
}

// Replaces the organisation tables with a small set whose opening dates are known, then builds a
// core and a game around them. The tests either query the availability table directly or open the
// quick battle screen, which needs an OpenGL context.
class QuickBattleAvailabilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(data.made());
        resetShellState();
        displayWidth = 1024;
        displayHeight = 768;
        // Copied before the install below replaces the tables; TearDown falls back on this copy
        // when the shipped tables cannot be loaded.
        saved = organisationTables();
        const DatedSchedule always = makeSchedule({{0, 1900, 7}});
        // Armour for the first nation from August 1943 (months count from 0).
        const DatedSchedule fromAugust1943 = makeSchedule({{7, 1943, 4}});
        OrganisationTables t;
        t.lists = {
            list(kUsa, kQbInfantry, always),
            list(kUsa, kQbArmor, fromAugust1943),
            list(kUsa, 4, always),  // an ordinary armour list: not a quick battle's
            list(kGerman, kQbInfantry, always),
            list(kGerman, kQbArmoredInfantry, always),
        };
        installOrganisationTables(t);
        // The pointer is not kept here: TearDown deletes the object through the global coreSystem,
        // and the game likewise through appHandler.
        new CoreSystem();
        app = new GameApp(GameApp::FieldsOnly{});
        texts.emplace();
    }
    void TearDown() override {
        // Taken down in the reverse order of SetUp: texts, game, core. The shell state is reset
        // after the objects are gone.
        texts.reset();
        delete appHandler;
        delete coreSystem;
        resetShellState();
        // The tables are read once, on first use: the shipped ones go back, so
        // that a later game in this process finds them as it would have read them.
        ResourceManager resources;
        resources.scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
        if (!loadOrganisationTables(resources)) installOrganisationTables(saved);
    }
    // Tests that open the screen call this first and skip when no shared context can be had.
    bool needGl() { return apptest::sharedGlContext() != nullptr; }
    // The quick battle settings for the first region (July and August 1943 only).
    void chooseMonth(int32_t month) {
        // Months count from 0, so 6 is July and 7 August. Call this before command 328, because
        // the screen takes its first choices from these options.
        int32_t* q = app->options.quickBattleChoices;
        q[qbvalue::kRegion] = 0;
        q[qbvalue::kYearIndex] = 0;
        q[qbvalue::kMonth] = month;
    }

    apptest::TempUserFolder user;
    testsupport::TempDataFolder data{"brov-quick-battle"};
    OrganisationTables saved;
    GameApp* app = nullptr;
    std::optional<fetest::ShippedTexts> texts;
};

TEST_F(QuickBattleAvailabilityTest, TheRefreshClearsEveryCategoryNoListOpensAtTheDate) {
    // Every cell starts at 99, a value no check expects, so a category that no list opens must be
    // written to 0 and not just passed over.
    for (auto& nation : app->forceAvailability) nation.fill(99);  // a refresh for another date
    // Under the quick battle's rules branch codes 12, 14 and 15 count as categories 1, 3 and 4.
    // The ordinary armour list, code 4, is open at all dates but is ignored here, so armour stays
    // at 0 in July.
    app->updateForceAvailability(true, 1943, 6, 15, true, 0);
    EXPECT_EQ(app->forceCategoryAvailability(kUsa, 1), 2u);
    EXPECT_EQ(app->forceCategoryAvailability(kUsa, 4), 0u) << "armour opens in August";
    EXPECT_EQ(app->forceCategoryAvailability(kGerman, 3), 2u);
    for (uint32_t category = 1; category <= kPurchaseCategories; ++category)
        EXPECT_EQ(app->forceCategoryAvailability(kBritish, category), 0u) << "a nation without lists, category "
                                                                          << category;
    // August 1 is the first day of the armour schedule, so the opening month counts from its
    // start.
    app->updateForceAvailability(true, 1943, 7, 1, true, 0);
    EXPECT_EQ(app->forceCategoryAvailability(kUsa, 4), 2u);
    // With the rules off the two kinds of list change places: codes 12 and 15 no longer count, and
    // code 4 stands for category 4 itself.
    app->updateForceAvailability(false, 1943, 7, 1, true, 0);
    EXPECT_EQ(app->forceCategoryAvailability(kUsa, 1), 0u) << "without the quick battle's rules its lists count not";
    EXPECT_EQ(app->forceCategoryAvailability(kUsa, 4), 2u) << "the ordinary armour list";
    // Categories start at 1, so 0 lies below the table and 10 above it, and kForceRowCount is the
    // first nation row past the end. Such a query must answer 0 and not read outside.
    for (auto [nation, category] : {std::pair{kForceRowCount, 1u}, {kUsa, 0u}, {kUsa, 10u}})
        EXPECT_EQ(app->forceCategoryAvailability(nation, category), 0u) << "outside the table";
}

TEST_F(QuickBattleAvailabilityTest, AMonthThatOpensACategoryMakesTheRebuiltScreenOfferIt) {
    if (!needGl()) GTEST_SKIP() << "no OpenGL context";
    chooseMonth(6);
    app->handleCommand(328);
    QuickBattleScreen* screen = app->quickBattleScreen;
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->date.month, 6);
    // July opens one category for this nation, and a lone force type needs no entries for all or
    // random.
    EXPECT_EQ(screen->branchCodes[kUsa], std::vector<int32_t>{1}) << "infantry alone: no all and no random entry";
    EXPECT_EQ(screen->forceTypeSelectors[0][kUsa]->faces.size(), 1u);
    EXPECT_EQ(app->forceCategoryAvailability(kUsa, 4), 0u);
    ASSERT_NE(screen->nationSelectors[0], nullptr);
    EXPECT_TRUE(screen->nationSelectors[0]->faces[kUsa]->enabled);
    EXPECT_FALSE(screen->nationSelectors[0]->faces[kBritish]->enabled) << "no force type: the nation is disabled";
    EXPECT_TRUE(screen->forceTypeSelectors[0][kUsa]->visible) << "side 0 shows its nation's force types";
    EXPECT_TRUE(screen->forceTypeSelectors[1][kGerman]->visible);

    // August: the screen is built again with the month's offers.
    ASSERT_TRUE(screen->monthChoice.selector->select(7, true));
    QuickBattleScreen* rebuilt = app->quickBattleScreen;
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_NE(rebuilt, screen);
    EXPECT_EQ(app->options.quickBattleChoices[qbvalue::kMonth], 7) << "the choice is kept";
    EXPECT_EQ(rebuilt->date.month, 7);
    EXPECT_EQ(app->forceCategoryAvailability(kUsa, 4), 2u);
    // Two open categories bring in the all and random entries, so the list grows from one entry to
    // four. Its order matters: category 4 stands at index 1, which is the index looked up and
    // selected below.
    const std::vector<int32_t> offered{1, 4, kForceTypeAll, kForceTypeRandom};
    EXPECT_EQ(rebuilt->branchCodes[kUsa], offered);
    EXPECT_EQ(rebuilt->forceTypeSelectors[0][kUsa]->faces.size(), offered.size());
    EXPECT_EQ(rebuilt->branchCodeIndex(4, kUsa), 1);
    // With false the selector just moves; the chosen code is then read from its position.
    ASSERT_TRUE(rebuilt->forceTypeSelectors[0][kUsa]->select(1, false));
    EXPECT_EQ(rebuilt->chosenBranchCode(0, kUsa), 4);
}

TEST_F(QuickBattleAvailabilityTest, ADisabledStoredRegionOrMonthMovesToOneTheScreenOffers) {
    if (!needGl()) GTEST_SKIP() << "no OpenGL context";
    // The test depends on region 1 being unavailable; with its content present the stored region
    // would be kept.
    ASSERT_FALSE(isRegionAvailable(1)) << "the second region's content is not installed here";
    chooseMonth(2);  // March: before the first region's campaign
    app->options.quickBattleChoices[qbvalue::kRegion] = 1;
    app->handleCommand(328);
    QuickBattleScreen* screen = app->quickBattleScreen;
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->regionChoice.selector->current, 0) << "a region without its content gives way";
    EXPECT_EQ(screen->date.region, 0u);
    EXPECT_EQ(screen->date.month, 7) << "the last month the first region covers";
    // Four entries mean that armour is open, as it is in August. The stored March would have left
    // infantry alone, so the availability must be refreshed after the month is corrected.
    EXPECT_EQ(screen->branchCodes[kUsa].size(), 4u) << "offers at the month shown, not the stored one";
    // Writes the corrected values into the options, where March and region 1 were stored until
    // now.
    screen->storeChoices();
    EXPECT_EQ(app->options.quickBattleChoices[qbvalue::kMonth], 7);
    EXPECT_EQ(app->options.quickBattleChoices[qbvalue::kRegion], 0);
}

// The map-size and environment rows count only when the map is picked for
// the player; a side the computer buys for has no map preview to choose.
TEST_F(QuickBattleAvailabilityTest, TheMapChoiceAndThePurchaseMethodShowOnlyTheRowsTheyUse) {
    if (!needGl()) GTEST_SKIP() << "no OpenGL context";
    chooseMonth(7);
    // Points into the game's own options, so the checks after storeChoices read the new values
    // through it.
    int32_t* q = app->options.quickBattleChoices;
    q[qbvalue::kMapChoice] = 0;
    // Side 0 buys its own force and the computer buys for side 1. This is why the first preview
    // selector is enabled below and the second is not.
    q[qbvalue::kPurchaseMethod] = 0;
    q[qbvalue::kPurchaseMethod + 1] = 1;
    app->handleCommand(328);
    QuickBattleScreen* screen = app->quickBattleScreen;
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->mapSizeChoice.selector->visible);
    EXPECT_FALSE(screen->environmentChoice.label->visible);
    // Row 1 leaves the map to the game. The rows for size and environment must appear on the same
    // screen, which is not fetched again here.
    ASSERT_TRUE(screen->mapChoice.selector->select(1, true));
    EXPECT_TRUE(screen->mapSizeChoice.selector->visible);
    EXPECT_TRUE(screen->environmentChoice.selector->visible);
    EXPECT_TRUE(screen->environmentChoice.label->visible);
    EXPECT_TRUE(screen->previewChoices[0].selector->enabled);
    EXPECT_FALSE(screen->previewChoices[1].selector->enabled);

    screen->storeChoices();
    EXPECT_EQ(q[qbvalue::kMapChoice], 1);
    EXPECT_EQ(q[qbvalue::kFifthValue], 2);
    EXPECT_EQ(q[qbvalue::kFifthValue + 1], 2);
    EXPECT_EQ(q[qbvalue::kEquipmentQuality], 5) << "the hidden quality row stays on its typical entry";
    // The labels are looked up in the shipped texts, the wording the screen itself is expected to
    // use, so the checks do not depend on it.
    const std::string preview = texts->text("quick battle screen", 14);
    const std::string mapSize = texts->text("editor mission description", 7);
    const std::string defender = texts->text("quick battle screen", 11);
    int previews = 0, previewsAfterDefender = 0, mapSizes = 0;
    bool afterDefender = false;
    // The description is a flat list of label and value pairs, so the side a line belongs to
    // follows from its place: what comes after the defender's label is counted as the defender's.
    // Preview lines are indented by a tab, which is part of the label compared.
    for (const auto& [label, value] : screen->description) {
        if (label == defender) afterDefender = true;
        if (label == "\t" + preview) {
            ++previews;
            if (afterDefender) ++previewsAfterDefender;
        }
        if (label == mapSize) ++mapSizes;
    }
    EXPECT_EQ(previews, 1) << "only the side that buys its force";
    EXPECT_EQ(previewsAfterDefender, 0);
    EXPECT_EQ(mapSizes, 1) << "shown with the automatic map choice";
}

}  // namespace
