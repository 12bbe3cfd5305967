// The support panel's request sequence: which buttons each step offers, where
// each choice leads, how a target is placed and limited, and what is sent to
// the selected assets; and the rules of its summary.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "panel_test_support.h"
#include "battle/phase_table.h"
#include "battleview/hud/hud_host.h"
#include "battleview/panels/support_panel.h"
#include "battleview/panels/support_roster.h"
#include "map/battle_map.h"
#include "units/squad/squad.h"
#include "units/team/team.h"
#include "ui/text_widgets.h"
#include "weapons/support/support_asset.h"

namespace {

// The buttons stand for 1, 2, 3, 4, 6 and 8 tubes. A further button appears as soon as the asset
// has more tubes than the previous one covers: 5 tubes already bring the button for 6, and 7 bring
// the one for 8. An asset with no tubes still gets one button.
TEST(SupportPanelRules, TubeButtonsFollowTheAssetsTubes) {
    struct Case {
        uint32_t tubes;
        int32_t buttons;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 5}, {7, 6}, {12, 6}};
    for (const Case& c : cases) EXPECT_EQ(tubeButtonCount(c.tubes), c.buttons) << c.tubes;
    const uint32_t tubes[] = {1, 2, 3, 4, 6, 8};
    for (int32_t code = 89; code <= 94; ++code) EXPECT_EQ(tubesOfCode(code), tubes[code - 89]);
}

// The kinds do not follow the order of the codes: 99 gives 7 and 100 gives 4, and a code that
// names no kind gives -1. Delays round to the nearest minute, so 89 seconds is 1 and 90 is 2,
// except that everything up to 45 seconds counts as less than one minute and reports 0.
TEST(SupportPanelRules, KindCodesAndDelays) {
    const int32_t codes[] = {95, 96, 97, 98, 99, 100, 101, 102, 103, 104};
    const int32_t kinds[] = {0, 1, 2, 3, 7, 4, -1, 5, 8, -1};
    for (size_t i = 0; i < std::size(codes); ++i) EXPECT_EQ(missionKindOfCode(codes[i]), kinds[i]) << codes[i];
    struct Case {
        int32_t seconds;
        const char* text;
        int32_t minutes;
    } delays[] = {{0, "<1 min", 0}, {45, "<1 min", 0}, {46, "1 min", 1}, {89, "1 min", 1}, {90, "2 min", 2},
                  {600, "10 min", 10}};
    for (const Case& d : delays) {
        // Starting from -1 shows that the function writes the minutes itself, even when the answer
        // is 0.
        int32_t minutes = -1;
        EXPECT_EQ(formatSupportDelay(d.seconds, "min", minutes), d.text) << d.seconds;
        EXPECT_EQ(minutes, d.minutes);
    }
    // With an empty unit text the number stands alone, without a trailing space.
    int32_t minutes = 0;
    EXPECT_EQ(formatSupportDelay(120, "", minutes), "2");
}

// The radius is cut to the asset's limit or to 350 m, whichever is smaller. For a line the limit
// counts as half its length, so 350 allows 700 m: the end moves from y = 1000 back to 100 + 700 =
// 800. The end keeps its own height of 9 and is not interpolated. The second line is a 3-4-5
// triangle of 500 m, below the limit.
TEST(SupportPanelRules, AreasAndLinesAreCutToThePatternLimit) {
    EXPECT_FLOAT_EQ(limitAreaRadius(500.0f, 350.0f), 350.0f);
    EXPECT_FLOAT_EQ(limitAreaRadius(500.0f, 200.0f), 200.0f);
    EXPECT_FLOAT_EQ(limitAreaRadius(120.0f, 350.0f), 120.0f);
    EXPECT_FLOAT_EQ(limitAreaRadius(500.0f, 900.0f), 350.0f) << "never above 350 m";
    // A 900 m line is cut to 700 m along its own direction.
    const Vec3 end = limitLineEnd(Vec3(100.0f, 100.0f, 5.0f), Vec3(100.0f, 1000.0f, 9.0f), 350.0f);
    EXPECT_NEAR(end.x, 100.0f, 1e-3f);
    EXPECT_NEAR(end.y, 800.0f, 1e-3f);
    EXPECT_FLOAT_EQ(end.z, 9.0f);
    const Vec3 shortLine = limitLineEnd(Vec3(0.0f, 0.0f, 0.0f), Vec3(300.0f, 400.0f, 0.0f), 350.0f);
    EXPECT_FLOAT_EQ(shortLine.y, 400.0f) << "500 m stays";
}

// An asset of some tubes, off the map or on it, with or without smoke rounds.
class PanelAsset : public SupportAsset {
public:
    uint32_t tubes = 1;
    bool offMap = true;
    bool smoke = false;
    uint32_t side = 0;
    // stock() hands out a pointer to this member, so the pointer is good only as long as the asset
    // lives.
    SupportStock rows;
    uint32_t pieceCount() const override { return tubes; }
    bool isOffMap() const override { return offMap; }
    uint32_t ownerSide() const override { return side; }
    bool rounds = true;
    float pattern = 350.0f;
    // Slot 0 holds the ordinary rounds and slot 1 the smoke. Each is either full or empty, so a
    // test switches a kind of round on or off with one flag.
    float stockFraction(uint32_t slot) const override {
        if (slot == 0) return rounds ? 1.0f : 0.0f;
        return smoke && slot == 1 ? 1.0f : 0.0f;
    }
    float maxPatternSize() const override { return pattern; }
    // Any caller may call it, whatever his link.
    uint32_t supportLevel() const override { return 0; }
    const SupportStock* stock() const override { return &rows; }
};

// The host callback installed in SetUp captures nothing, so the unit it returns has to live
// outside the fixture.
Unit* supportSelected = nullptr;

// Puts a selected unit and side 0 behind the HUD host for each test. A test calls start() first,
// since that selects the squad and the battle phase the panel's buttons depend on, and skips
// itself when start() returns false.
class SupportPanelVillage : public paneltest::PanelVillageFixture {
protected:
    void SetUp() override {
        PanelVillageFixture::SetUp();
        // A skip raised in the base set-up ends only that function, so it has to be checked here
        // before going on.
        if (IsSkipped()) return;
        savedHost = hudHost;
        supportSelected = nullptr;
        hudHost.selectedUnit = [] { return supportSelected; };
        hudHost.localSide = []() -> uint32_t { return 0; };
    }
    void TearDown() override {
        hudHost = savedHost;
        supportSelected = nullptr;
        PanelVillageFixture::TearDown();
    }
    // The village in a phase of the kind (2 the battle's, 1 its set-up) and
    // group (2 orders, 3 computing) with a squad of the player's side selected.
    bool start(int32_t kind = 2, int32_t group = 2) {
        // Without the village there is no squad or map to work on. The callers turn this false
        // into a skipped test rather than a failed one.
        Squad* squad = villageSquad();
        if (!squad || !battle || !battle->map) return false;
        supportSelected = squad;
        for (uint32_t r = 0; r < kPhaseCount; ++r)
            if (phaseTable[r].kind == kind && phaseTable[r].group == group) {
                // The phase is stored as a row number of the phase table, and the first row with
                // both the kind and the group is taken.
                battle->phase = r;
                return true;
            }
        return false;
    }
    // Takes fractions of the map's width and height, so (0.5, 0.5) is its centre whatever its
    // size. The ground height is looked up last because it needs the finished x and y.
    Vec3 mapPoint(float fx, float fy) const {
        Vec3 p(battle->map->mapWidth * fx, battle->map->mapHeight * fy, 0.0f);
        p.z = battle->map->groundHeightAt(p.x, p.y);
        return p;
    }
    HudHost savedHost;
};

// Walks one request from end to end: shape, target, kind, length, observation, delay,
// confirmation, sending. Each command is valid only at the step the one before it led to, so the
// order of the calls matters.
TEST_F(SupportPanelVillage, APointMissionOfOneTubeWalksKindLengthObservationDelayAndIsSent) {
    if (!start()) GTEST_SKIP() << "the village data is not built";
    Widget strip(nullptr, 0, 0, 1024, 164, false, true, false);
    auto* panel = new SupportPanel(&strip);
    panel->open(0);
    EXPECT_TRUE(panel->buttonCodes.empty()) << "no asset, no buttons";
    PanelAsset a;
    // A new selection is enough to rebuild the buttons: point, area and line are offered at once.
    panel->setSelection({&a});
    EXPECT_EQ(panel->buttonCodes, (std::vector<int32_t>{86, 87, 88}));
    EXPECT_TRUE(panel->newMissionOffered);
    // The shape goes on to the game application, which picks the target on the map.
    EXPECT_FALSE(panel->handleCommand(86));
    EXPECT_TRUE(panel->awaitingTarget);
    EXPECT_TRUE(panel->buttonCodes.empty());
    EXPECT_TRUE(panel->placeTarget(mapPoint(0.5f, 0.5f)));
    EXPECT_FALSE(panel->awaitingTarget);
    // One tube: the tubes step is skipped.
    EXPECT_EQ(panel->step, uint32_t(kSupportKind));
    EXPECT_EQ(panel->mission.pieces, 1u);
    // Button 95 belongs to phases of kind 2, the kind start() chooses by default; in other phases
    // the list begins at 96.
    const std::vector<int32_t> kinds = battle->phaseRow().kind == 2 ? std::vector<int32_t>{95, 96, 97, 98, 99}
                                                                    : std::vector<int32_t>{96, 97, 98, 99};
    EXPECT_EQ(panel->buttonCodes, kinds) << "no smoke rounds, no smoke button";
    EXPECT_TRUE(panel->handleCommand(96));
    EXPECT_EQ(panel->step, uint32_t(kSupportLength));
    EXPECT_EQ(panel->buttonCodes, (std::vector<int32_t>{104, 105, 106, 107, 108}));
    // 106 is the third of the five length buttons and stores class 2, since the classes count from
    // zero.
    EXPECT_TRUE(panel->handleCommand(106));
    EXPECT_EQ(panel->mission.lengthClass, 2u);
    EXPECT_EQ(panel->step, uint32_t(kSupportObservation));
    EXPECT_TRUE(panel->handleCommand(109));
    EXPECT_EQ(panel->step, uint32_t(kSupportDelay)) << "an asset off the map may wait";
    EXPECT_TRUE(panel->handleCommand(113));
    EXPECT_EQ(panel->mission.delayMinutes, 5u);
    EXPECT_EQ(panel->step, uint32_t(kSupportConfirm));
    EXPECT_EQ(panel->buttonCodes, (std::vector<int32_t>{116, 75}));
    // The summary lines are filled in by drawing, so draw() has to come before they are read. The
    // size is asserted first because the checks after it index up to entry 6.
    panel->draw();
    ASSERT_EQ(panel->lastSummary.size(), 7u);
    EXPECT_EQ(panel->lastSummary[1], "1") << "the tubes chosen so far are shown";
    EXPECT_FALSE(panel->lastSummary[6].empty()) << "and the expected response";
    EXPECT_TRUE(panel->handleCommand(116));
    EXPECT_TRUE(a.pending) << "the asset has the mission";
    // Kind 1 is what missionKindOfCode gives for 96, the button pressed at the kind step.
    EXPECT_EQ(a.pendingMission.kind, 1u);
    EXPECT_EQ(a.pendingMission.shape, TargetShape::Point);
}

// The number of tubes is asked only when a single asset with more than one tube is chosen. Two
// assets with 7 and 1 tubes go straight to the kind, with 99 standing for all tubes instead of the
// sum of 8.
TEST_F(SupportPanelVillage, TwoAssetsSkipTheTubesStepAndSevenTubesOfferSixButtons) {
    if (!start()) GTEST_SKIP() << "the village data is not built";
    Widget strip(nullptr, 0, 0, 1024, 164, false, true, false);
    auto* panel = new SupportPanel(&strip);
    PanelAsset a, b;
    a.tubes = 7;
    panel->open(0);
    panel->setSelection({&a, &b});
    panel->handleCommand(86);
    panel->placeTarget(mapPoint(0.4f, 0.4f));
    EXPECT_EQ(panel->step, uint32_t(kSupportKind));
    EXPECT_EQ(panel->mission.pieces, 99u) << "all tubes of several assets";
    panel->setSelection({&a});
    EXPECT_EQ(panel->step, uint32_t(kSupportReady)) << "a new selection starts again";
    panel->handleCommand(86);
    panel->placeTarget(mapPoint(0.4f, 0.4f));
    EXPECT_EQ(panel->step, uint32_t(kSupportTubes));
    // The buttons are listed from the largest count down, the reverse of their code order.
    EXPECT_EQ(panel->buttonCodes, (std::vector<int32_t>{94, 93, 92, 91, 90, 89})) << "the top one chooses 8 tubes";
    panel->handleCommand(94);
    // The mission keeps the 8 of the button, although the asset has only 7 tubes.
    EXPECT_EQ(panel->mission.pieces, 8u);
}

// One mission goes to all chosen assets, so the smallest limit among them applies: 350 and 150
// give 150.
TEST_F(SupportPanelVillage, TheSmallestPatternOfTheChosenAssetsLimitsAreasAndLines) {
    if (!start()) GTEST_SKIP() << "the village data is not built";
    Widget strip(nullptr, 0, 0, 1024, 164, false, true, false);
    auto* panel = new SupportPanel(&strip);
    PanelAsset wide, narrow;
    narrow.pattern = 150.0f;
    panel->open(0);
    panel->setSelection({&wide});
    EXPECT_FLOAT_EQ(panel->maxPatternSize(), 350.0f);
    panel->setSelection({&wide, &narrow});
    EXPECT_FLOAT_EQ(panel->maxPatternSize(), 150.0f);
    panel->handleCommand(87);
    const Vec3 centre = mapPoint(0.5f, 0.5f);
    // An area takes two points. This first one is the centre, and the distance to the second gives
    // the radius.
    panel->placeTarget(centre);
    Vec3 far = centre;
    far.x += 300.0f;
    EXPECT_TRUE(panel->placeTarget(far));
    EXPECT_LE(panel->mission.radius, 150.0f + 1e-3f) << "the narrower asset's limit holds";
    // The lower bound shows that the 300 m radius was cut to the limit, not thrown away.
    EXPECT_GT(panel->mission.radius, 100.0f);
}

// The pending mission is filled in by hand, as if this panel had sent it earlier. With it in place
// the asset offers 84 and 83 instead of the three shapes.
TEST_F(SupportPanelVillage, AnAssetWaitingOutACallOffersCancelAndReviseNotANewMission) {
    if (!start()) GTEST_SKIP() << "the village data is not built";
    Widget strip(nullptr, 0, 0, 1024, 164, false, true, false);
    auto* panel = new SupportPanel(&strip);
    PanelAsset a;
    a.pending = true;
    a.pendingMission.target.kind = 3;
    // The mission is given the panel's own requester, so it counts as a call made from here.
    a.pendingMission.requester = panel->requester();
    a.pendingMission.shape = TargetShape::Area;
    a.pendingMission.radius = 120.0f;
    a.pendingMission.kind = 3;
    a.pendingMission.pieces = 1;
    panel->open(0);
    panel->setSelection({&a});
    EXPECT_FALSE(panel->newMissionOffered);
    EXPECT_EQ(panel->buttonCodes, (std::vector<int32_t>{84, 83}));
    // The summary shows the mission the asset waits to fire, not an empty one.
    panel->draw();
    EXPECT_TRUE(panel->showingRunningMission);
    ASSERT_EQ(panel->lastSummary.size(), 7u);
    // The summary gives the diameter, 2 * 120 = 240. Only the digits are compared, so the unit
    // text after them does not matter.
    EXPECT_EQ(panel->lastSummary[0].substr(0, 3), "240") << "an area of 120 m radius reads as 240 across";
    EXPECT_EQ(panel->lastSummary[1], "1");
    EXPECT_FALSE(panel->lastSummary[6].empty()) << "with the time left until its fire arrives";
    // An idle asset shows nothing of a mission until one is chosen.
    PanelAsset idle;
    panel->setSelection({&idle});
    panel->draw();
    EXPECT_FALSE(panel->showingRunningMission);
    EXPECT_TRUE(panel->lastSummary[0].empty());
}

// The same asset is shown first with open(1) and then with open(0). The missing line button
// therefore comes from the mode the panel was opened in, not from anything the asset reports.
TEST_F(SupportPanelVillage, AircraftNeverOfferALineAndAnAreaIsCutTo350Metres) {
    if (!start()) GTEST_SKIP() << "the village data is not built";
    Widget strip(nullptr, 0, 0, 1024, 164, false, true, false);
    auto* panel = new SupportPanel(&strip);
    PanelAsset plane;
    panel->open(1);
    panel->setSelection({&plane});
    EXPECT_TRUE(std::find(panel->buttonCodes.begin(), panel->buttonCodes.end(), 88) == panel->buttonCodes.end());
    ASSERT_FALSE(panel->buttonCodes.empty());
    EXPECT_EQ(panel->buttonCodes.front(), 86);

    panel->open(0);
    panel->setSelection({&plane});
    panel->handleCommand(87);
    const Vec3 centre = mapPoint(0.5f, 0.5f);
    EXPECT_FALSE(panel->placeTarget(centre)) << "the first point of an area";
    EXPECT_TRUE(panel->firstPointPlaced);
    // Until the second point is placed the area has only a token radius, which is small but not
    // zero.
    EXPECT_FLOAT_EQ(panel->mission.radius, 0.1f);
    Vec3 far = centre;
    far.x += 500.0f;
    EXPECT_TRUE(panel->placeTarget(far));
    EXPECT_LE(panel->mission.radius, 350.0f);
    // The second point lies 500 m away, so a radius between 300 and 350 shows that the area was
    // cut and not refused.
    EXPECT_GT(panel->mission.radius, 300.0f);
}

// Two steps drop out for separate reasons: smoke skips the observation, and a piece on the map
// skips the delay. An asset that met only one of these conditions would still stop at the other
// step.
TEST_F(SupportPanelVillage, ChoosingALengthWithAPieceOnTheMapAndSmokeGoesStraightToConfirm) {
    if (!start()) GTEST_SKIP() << "the village data is not built";
    Widget strip(nullptr, 0, 0, 1024, 164, false, true, false);
    auto* panel = new SupportPanel(&strip);
    PanelAsset mortar;
    mortar.offMap = false;
    mortar.smoke = true;
    panel->open(0);
    panel->setSelection({&mortar});
    panel->handleCommand(86);
    panel->placeTarget(mapPoint(0.3f, 0.6f));
    ASSERT_EQ(panel->step, uint32_t(kSupportKind));
    EXPECT_EQ(panel->buttonCodes.back(), 100) << "smoke rounds offer smoke";
    panel->handleCommand(100);
    EXPECT_TRUE(panel->isSmokeMission() || panel->step == kSupportLength);
    panel->handleCommand(105);
    EXPECT_EQ(panel->step, uint32_t(kSupportConfirm)) << "smoke is not observed and a piece on the map does not wait";
    EXPECT_EQ(panel->mission.delayMinutes, 0u);
    // Command 84 on an idle asset only rebuilds the buttons.
    panel->setSelection({&mortar});
    // The selection was just set again, so these are the buttons of the first step, and the
    // command must leave exactly the same ones.
    const std::vector<int32_t> before = panel->buttonCodes;
    EXPECT_TRUE(panel->handleCommand(84));
    EXPECT_EQ(panel->buttonCodes, before);
    EXPECT_FALSE(mortar.pending);
}

// The asset is idle and has rounds, so it is the phase alone that empties the button list.
TEST_F(SupportPanelVillage, TheSetUpOffersNoButtons) {
    if (!start(1, 1)) GTEST_SKIP() << "the village data is not built";
    Widget strip(nullptr, 0, 0, 1024, 164, false, true, false);
    auto* panel = new SupportPanel(&strip);
    PanelAsset a;
    panel->open(0);
    panel->setSelection({&a});
    EXPECT_TRUE(panel->buttonCodes.empty());
}

// A page holds five cards and pages count from zero, so the sixth asset opens page 1 and seven
// assets leave two cards on it. An empty roster still has page 0, never -1.
TEST(SupportRosterPages, SevenAssetsMakeTwoPagesAndNoneMakeOne) {
    EXPECT_EQ(rosterLastPage(0), 0);
    EXPECT_EQ(rosterLastPage(5), 0);
    EXPECT_EQ(rosterLastPage(6), 1);
    EXPECT_EQ(rosterLastPage(7), 1);
    EXPECT_EQ(rosterEntriesOnPage(7, 0), 5);
    EXPECT_EQ(rosterEntriesOnPage(7, 1), 2);
    EXPECT_EQ(rosterEntriesOnPage(0, 0), 0);
}

// A team's own piece as the roster sees it: the team's link hands out the asset.
class PanelTeamPiece : public TeamSupportLink {
public:
    // Only a reference is kept, so the asset must outlive this link.
    explicit PanelTeamPiece(SupportAsset& a) : asset_(a) {}
    void write(Stream&) const override {}
    void writeSync(Stream&) const override {}
    // Reports success without reading anything, which matches writeSync writing nothing.
    bool readSync(Stream&) override { return true; }
    SupportAsset* asset() override { return &asset_; }

private:
    SupportAsset& asset_;
};

// The artillery roster lists the side's teams that serve a piece of their
// own before its batteries, and never another side's.
TEST_F(SupportPanelVillage, TheArtilleryRosterListsTheSidesOwnTeamPiecesBeforeItsBatteries) {
    if (!start()) GTEST_SKIP() << "the village data is not built";
    Squad* squad = static_cast<Squad*>(supportSelected);
    // Two teams are needed because one of them plays the other side.
    ASSERT_GE(squad->teams.size(), 2u);
    Team* ours = squad->teams[1];
    // Both teams come from the player's squad. This one is moved to side 1 by its tag alone, and
    // its old side is put back at the end.
    Team* theirs = squad->teams[0];
    PanelAsset ourMortar, theirMortar;
    ourMortar.offMap = theirMortar.offMap = false;
    theirMortar.side = 1;
    const uint32_t theirSide = theirs->tag.side;
    theirs->tag.side = 1;
    // The team owns the link, but the link refers to an asset local to this test. That is why both
    // links are reset before the test ends.
    ours->supportAsset = std::make_unique<PanelTeamPiece>(ourMortar);
    theirs->supportAsset = std::make_unique<PanelTeamPiece>(theirMortar);
    const std::vector<SupportAsset*> listed = rosterAssetsOfSide(0, false);
    ASSERT_FALSE(listed.empty()) << "a team's own mortar is not offered";
    EXPECT_EQ(listed.front(), &ourMortar) << "the side's team pieces come first";
    EXPECT_EQ(std::count(listed.begin(), listed.end(), &theirMortar), 0) << "the other side's piece is offered";
    // Asking for side 1 turns the result round, so the order depends on the side asked for and not
    // on the player's own.
    EXPECT_EQ(rosterAssetsOfSide(1, false).front(), &theirMortar);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), &ourMortar), 1);
    for (SupportAsset* a : rosterAssetsOfSide(0, true)) EXPECT_NE(a, &ourMortar) << "no team piece among aircraft";
    ours->supportAsset.reset();
    theirs->supportAsset.reset();
    theirs->tag.side = theirSide;
}

// Stands in for the keyboard: the roster asks shiftHeld at a click, and the test sets the answer
// here.
bool rosterShift = false;

// Goes through the roster in one run, each part starting from the page and selection the last one
// left: opening, paging, selecting with and without Shift, refusing busy assets, and sending the
// panel back to its first step.
TEST_F(SupportPanelVillage, TheRosterGrowsOpensItsPagesAndCopiesItsSelectionIntoThePanel) {
    if (!start()) GTEST_SKIP() << "the village data is not built";
    Widget root(nullptr, 0, 0, 1024, 768, false, true, false);
    Widget strip(&root, 0, 0, 1024, 164, false, true, false);
    auto* panel = new SupportPanel(&strip);
    panel->open(0);
    // Seven assets put 0 to 4 on the first page and 5 and 6 on the second. The roster keeps
    // pointers into this vector, so it must not grow after the list is built.
    std::vector<PanelAsset> assets(7);
    std::vector<SupportAsset*> list;
    for (PanelAsset& a : assets) list.push_back(&a);
    auto* roster = new SupportRoster(&root, list, false, panel);
    rosterShift = false;
    // The hook belongs to the class and not to this roster, so it stays set until the end of the
    // test clears it.
    SupportRoster::shiftHeld = [] { return rosterShift; };
    EXPECT_EQ(roster->height, 1) << "it grows from the strip";
    // Its buttons and title keep their places in the full window, not the first pixel.
    EXPECT_EQ(roster->cancelButton->y - roster->y, 87);
    EXPECT_EQ(roster->title->y - roster->y, SupportRoster::kFullHeight - 20);
    EXPECT_EQ(roster->items[0]->y - roster->y, 3);
    EXPECT_FALSE(roster->items[0]->enabled);
    // The opening runs 300 ms; then the cards show.
    roster->openStart -= 400;
    // The start was moved back by 400 ms, more than the opening takes, so a single timer call
    // finishes it without any waiting.
    roster->onTimer();
    EXPECT_EQ(roster->openState, 1u);
    EXPECT_EQ(roster->height, SupportRoster::kFullHeight);
    EXPECT_FALSE(roster->leftArrow->visible);
    EXPECT_TRUE(roster->rightArrow->visible);
    roster->handleCommand(SupportRoster::kNextPage);
    EXPECT_EQ(roster->page, 1);
    EXPECT_TRUE(roster->leftArrow->visible);
    EXPECT_FALSE(roster->rightArrow->visible);
    // Only two assets are left for this page, so the first two cards are live and the other three
    // are disabled.
    EXPECT_TRUE(roster->items[1]->enabled);
    EXPECT_FALSE(roster->items[2]->enabled || roster->items[3]->enabled || roster->items[4]->enabled);

    // A click selects; another without Shift moves the selection; with Shift it adds.
    roster->handleCommand(SupportRoster::kFirstItem);
    // Item commands count from the top of the current page: item 0 on page 1 is asset 1 * 5 + 0 =
    // 5.
    EXPECT_EQ(panel->selection, (std::vector<SupportAsset*>{&assets[5]}));
    roster->handleCommand(SupportRoster::kFirstItem + 1);
    EXPECT_EQ(panel->selection, (std::vector<SupportAsset*>{&assets[6]}));
    rosterShift = true;
    roster->handleCommand(SupportRoster::kFirstItem);
    EXPECT_EQ(panel->selection.size(), 2u);
    EXPECT_EQ(roster->items[0]->state, kButtonSelected);
    // With two selected a plain click keeps just that one; a shift-click drops it.
    rosterShift = false;
    roster->handleCommand(SupportRoster::kFirstItem);
    EXPECT_EQ(panel->selection, (std::vector<SupportAsset*>{&assets[5]}));
    rosterShift = true;
    roster->handleCommand(SupportRoster::kFirstItem + 1);
    ASSERT_EQ(panel->selection.size(), 2u);
    roster->handleCommand(SupportRoster::kFirstItem + 1);
    EXPECT_EQ(panel->selection, (std::vector<SupportAsset*>{&assets[5]}));
    // Shift adds an asset only when it and the first chosen are free for a
    // new mission: one waiting out a call, or one out of rounds, is not.
    assets[0].pending = true;
    assets[0].pendingMission.target.kind = 3;
    assets[1].rounds = false;
    roster->handleCommand(SupportRoster::kPreviousPage);
    rosterShift = false;
    // A plain click replaces the old selection with asset 2, which is free. The first chosen asset
    // is then no obstacle, and a refusal below can only come from the asset being added.
    roster->handleCommand(SupportRoster::kFirstItem + 2);
    rosterShift = true;
    for (int32_t item : {0, 1}) {
        roster->handleCommand(SupportRoster::kFirstItem + item);
        EXPECT_EQ(panel->selection, (std::vector<SupportAsset*>{&assets[2]})) << "asset " << item << " is not free";
        // The card must not look selected either, so the button's state is checked along with the
        // panel's list.
        EXPECT_EQ(roster->items[item]->state, kButtonNormal);
    }
    roster->handleCommand(SupportRoster::kFirstItem + 3);
    EXPECT_EQ(panel->selection.size(), 2u) << "a free asset joins";
    rosterShift = false;
    // Page 1 is opened again for a plain click on asset 5, which leaves one free asset as the
    // start of the last part.
    roster->handleCommand(SupportRoster::kNextPage);
    roster->handleCommand(SupportRoster::kFirstItem);
    ASSERT_EQ(panel->selection, (std::vector<SupportAsset*>{&assets[5]}));
    // A change while the panel is past its first step sends it back there.
    panel->handleCommand(86);
    panel->placeTarget(mapPoint(0.5f, 0.5f));
    // Asserted first, because the check after the click would prove nothing if the panel had never
    // left its first step.
    ASSERT_NE(panel->step, uint32_t(kSupportReady));
    rosterShift = false;
    roster->handleCommand(SupportRoster::kFirstItem + 1);
    EXPECT_EQ(panel->step, uint32_t(kSupportReady));
    // Cleared so that the test's own answer for Shift does not stay in force for later rosters.
    SupportRoster::shiftHeld = nullptr;
}

}  // namespace
