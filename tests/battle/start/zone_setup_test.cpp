// Bought or generated forces: the computer side's roster spread over the groups
// of its plan, and every force of both sides placed in its side's set-up zone.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "battle/ai/ai_player.h"
#include "battle/battle_test_support.h"
#include "battle/start/zone_setup.h"
#include "scenario/forces/organisation_tables.h"
#include "scenario/forces/roster_ai_groups.h"
#include "scenario/forces/roster_record.h"
#include "structures/fieldworks/field_work_tag.h"
#include "structures/fieldworks/fortification.h"
#include "structures/fieldworks/minefield.h"
#include "units/formation.h"

namespace {

// Template rows of the tests' own organisation tables, by echelon.
constexpr uint32_t kRowEchelon5 = 5, kRowEchelon6 = 6, kRowEchelon7 = 7, kRowEchelon8 = 8;
constexpr uint32_t kInfantry = 1, kArtillery = 7;

// Installs template rows 5..8 of echelon 5..8 for a test's life.
class TemplateEchelons {
public:
    TemplateEchelons() : saved(organisationTables()) {
        OrganisationTables t;
        t.templates.resize(kTemplateRowCount);
        for (uint32_t row : {kRowEchelon5, kRowEchelon6, kRowEchelon7, kRowEchelon8}) {
            t.templates[row].id = 1000 + row;
            t.templates[row].echelon = row;
        }
        installOrganisationTables(std::move(t));
    }
    ~TemplateEchelons() { installOrganisationTables(saved); }
    TemplateEchelons(const TemplateEchelons&) = delete;
    TemplateEchelons& operator=(const TemplateEchelons&) = delete;

private:
    OrganisationTables saved;
};

// A formation record of the template row with `leaves` squad records under it.
RosterRecord* addFormation(RosterRecord* parent, std::vector<std::unique_ptr<RosterRecord>>& roots, uint32_t row,
                           uint32_t branch, int leaves = 1) {
    auto r = std::make_unique<RosterRecord>();
    r->kind = kElementFormation;
    r->typeRow = row;
    r->branch = branch;
    r->parent = parent;
    for (int i = 0; i < leaves; ++i) {
        auto leaf = std::make_unique<RosterRecord>();
        leaf->kind = kElementSquad;
        leaf->branch = branch;
        leaf->parent = r.get();
        leaf->groupBytes[2] = 31;  // none yet
        r->children.push_back(std::move(leaf));
    }
    RosterRecord* raw = r.get();
    (parent ? parent->children : roots).push_back(std::move(r));
    return raw;
}

std::vector<RosterRecord*> pointers(const std::vector<std::unique_ptr<RosterRecord>>& roots) {
    std::vector<RosterRecord*> out;
    for (const auto& r : roots) out.push_back(r.get());
    return out;
}

TEST(ZoneSetup, TheManoeuvreBranchesAreTheFightingOnes) {
    const bool expected[10] = {false, true, true, true, true, true, true, false, false, false};
    for (uint32_t row = 0; row < 10; ++row) EXPECT_EQ(branchIsManoeuvre(row), expected[row]) << row;
    EXPECT_FALSE(branchIsManoeuvre(99));
}

// With four groups seven pieces are wanted: the brigade (8) and two of its
// battalions (7) are broken up, the first battalion staying with the brigade
// and the first company (6) of each broken battalion with it.
TEST(ZoneSetup, FormationsOfEchelonSevenOrMoreAreBrokenUpUntilThereAreEnoughPieces) {
    TemplateEchelons echelons;
    std::vector<std::unique_ptr<RosterRecord>> roots;
    RosterRecord* brigade = addFormation(nullptr, roots, kRowEchelon8, kInfantry);
    RosterRecord* battalions[3];
    RosterRecord* companies[3][3];
    for (int b = 0; b < 3; ++b) {
        battalions[b] = addFormation(brigade, roots, kRowEchelon7, kInfantry);
        for (int c = 0; c < 3; ++c) companies[b][c] = addFormation(battalions[b], roots, kRowEchelon6, kInfantry);
    }
    RosterRecord* guns = addFormation(nullptr, roots, kRowEchelon7, kArtillery);
    RosterRecord* gone = addFormation(nullptr, roots, kRowEchelon5, kInfantry);
    gone->removed = 1;

    const RosterSpreadLists lists = splitRosterForGroups(pointers(roots), 4);
    const std::vector<RosterRecord*> broken = {brigade, battalions[1], battalions[2]};
    EXPECT_EQ(lists.brokenUp, broken) << "the first battalion stays with the brigade";
    const std::vector<RosterRecord*> spread = {brigade,         battalions[1],   battalions[2],  companies[1][1],
                                               companies[1][2], companies[2][1], companies[2][2]};
    EXPECT_EQ(lists.spread, spread) << "largest first";
    EXPECT_EQ(lists.support, std::vector<RosterRecord*>{guns}) << "artillery supports; a removed record makes nothing";

    // Enough pieces already: nothing is broken up. No formation large enough: neither.
    EXPECT_TRUE(splitRosterForGroups(pointers(roots), 0).brokenUp.empty());
    std::vector<std::unique_ptr<RosterRecord>> small;
    for (int i = 0; i < 3; ++i) addFormation(nullptr, small, kRowEchelon6, kInfantry);
    const RosterSpreadLists few = splitRosterForGroups(pointers(small), 8);
    EXPECT_TRUE(few.brokenUp.empty());
    EXPECT_EQ(few.spread.size(), 3u);
}

class ZoneSetupBattle : public battletest::BattleFixture {
protected:
    // A plan for side 1 of six groups: 0, 2, 4 and 5 usable; 1 has no step and
    // 3 one step that goes nowhere.
    Battle& battleWithPlan() {
        Battle& b = make(1);
        AiPlanSet set;
        AiPlan stay, go;
        stay.reset();
        go.reset();
        go.destination.cells.insert({3, 4});
        set.groups = {{stay, go}, {}, {go}, {stay}, {stay, stay}, {go}};
        b.ensureComputerPlayer().queues.assign(1, set);
        return b;
    }
    static std::vector<int32_t> groupsOf(const std::vector<RosterRecord*>& records) {
        std::vector<int32_t> out;
        for (const RosterRecord* r : records) out.push_back(r->groupByte(2));
        return out;
    }
};

TEST_F(ZoneSetupBattle, OnlyTheComputersSideOfAGameAgainstTheComputerIsSpread) {
    TemplateEchelons echelons;
    const struct Case {
        const char* what;
        uint32_t mode, localSide;
        bool emptyPlan, spread;
    } cases[] = {
        {"turns against the computer", 1, 0, false, true},
        {"continuous against the computer", 0, 0, false, true},
        {"the local player's side", 1, 1, false, false},
        {"hot seat", 2, 0, false, false},
        {"e-mail", 3, 0, false, false},
        {"network", 4, 0, false, false},
        {"a plan without a usable group", 1, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        env.mode = c.mode;
        env.side = c.localSide;
        Battle& b = battleWithPlan();
        if (c.emptyPlan) {
            AiPlanSet idle;
            AiPlan stay;
            stay.reset();
            idle.groups = {{}, {stay}};
            b.computerPlayer->queues.assign(1, idle);
        }
        std::vector<std::unique_ptr<RosterRecord>> roots;
        for (int i = 0; i < 3; ++i) addFormation(nullptr, roots, kRowEchelon5, kInfantry);
        RosterAiGroupPieces pieces(pointers(roots));
        b.assignRosterToAiGroups(1, pieces);
        for (int32_t g : groupsOf(pointers(roots))) {
            if (c.spread) EXPECT_TRUE(g == 0 || g == 2 || g == 4 || g == 5) << g;
            else EXPECT_EQ(g, 31) << "left as the roster had it";
        }
    }
    env.mode = 1;
    env.side = 0;
}

TEST_F(ZoneSetupBattle, EveryUsableGroupGetsAPieceBeforeAnyGetsASecond) {
    TemplateEchelons echelons;
    for (uint32_t seed : {1u, 2u, 3u, 77u, 1234u}) {
        SCOPED_TRACE(seed);
        Battle& b = battleWithPlan();
        b.seedRandom(seed);
        std::vector<std::unique_ptr<RosterRecord>> roots;
        for (int i = 0; i < 6; ++i) addFormation(nullptr, roots, kRowEchelon5, kInfantry);
        for (int i = 0; i < 5; ++i) addFormation(nullptr, roots, kRowEchelon5, kArtillery);
        RosterAiGroupPieces pieces(pointers(roots));
        b.assignRosterToAiGroups(1, pieces);
        const std::vector<int32_t> got = groupsOf(pointers(roots));
        const std::set<int32_t> usable = {0, 2, 4, 5};
        for (int32_t g : got) EXPECT_TRUE(usable.count(g)) << g;
        // The first four manoeuvre pieces go to four different groups, the
        // next two to two different ones again.
        EXPECT_EQ(std::set<int32_t>(got.begin(), got.begin() + 4), usable);
        EXPECT_NE(got[4], got[5]);
    }
}

// A broken formation's group covers what stays with it; the pieces broken off
// keep their own.
TEST_F(ZoneSetupBattle, PiecesBrokenOffKeepTheirOwnGroups) {
    TemplateEchelons echelons;
    for (uint32_t seed : {5u, 6u, 7u}) {
        SCOPED_TRACE(seed);
        Battle& b = battleWithPlan();
        b.seedRandom(seed);
        std::vector<std::unique_ptr<RosterRecord>> roots;
        RosterRecord* battalion = addFormation(nullptr, roots, kRowEchelon7, kInfantry, 1);
        RosterRecord* companies[4];
        for (auto& c : companies) c = addFormation(battalion, roots, kRowEchelon6, kInfantry, 2);
        RosterAiGroupPieces pieces(pointers(roots));
        b.assignRosterToAiGroups(1, pieces);
        // Four groups want seven pieces: the battalion (its own squad and its
        // first company) and its three other companies make four.
        const int32_t own = battalion->children[0]->groupByte(2);
        EXPECT_EQ(companies[0]->groupByte(2), own);
        std::set<int32_t> seen = {own};
        for (int c = 1; c < 4; ++c) {
            const int32_t g = companies[c]->groupByte(2);
            EXPECT_GE(g, 0) << "all the company's squads alike";
            seen.insert(g);
        }
        EXPECT_EQ(seen, (std::set<int32_t>{0, 2, 4, 5})) << "four pieces over four groups";
    }
}

// A sub-formation as large as the one it was broken off keeps its own group
// too, though it is dealt before it.
TEST_F(ZoneSetupBattle, ABrokenOffPieceAsLargeAsItsParentKeepsItsOwnGroup) {
    TemplateEchelons echelons;
    for (uint32_t seed : {8u, 9u, 10u}) {
        SCOPED_TRACE(seed);
        Battle& b = make(1);
        b.seedRandom(seed);
        AiPlanSet set;
        AiPlan stay;
        stay.reset();
        set.groups = {{stay, stay}, {stay, stay}};
        b.ensureComputerPlayer().queues.assign(1, set);
        // Two groups want three pieces: the regiment and two of its battalions.
        std::vector<std::unique_ptr<RosterRecord>> roots;
        RosterRecord* regiment = addFormation(nullptr, roots, kRowEchelon7, kInfantry, 0);
        RosterRecord* battalions[3];
        for (auto& c : battalions) c = addFormation(regiment, roots, kRowEchelon7, kInfantry, 2);
        RosterAiGroupPieces pieces(pointers(roots));
        b.assignRosterToAiGroups(1, pieces);
        EXPECT_NE(battalions[1]->groupByte(2), battalions[2]->groupByte(2)) << "each group gets one first";
        EXPECT_GE(battalions[0]->groupByte(2), 0);
    }
}

// ---- Placement in the zones, on the village ----

class ZoneDeployTest : public battletest::RiflemanBattleFixture {
protected:
    static bool inZone(const Battle& b, uint32_t side, const Vec3& p) {
        const ZoneCellSet* zone = b.map->zoneCells(int32_t(3 * side + 1));
        return zone && zone->count({int32_t(p.x / 8.0f), int32_t(p.y / 8.0f)}) != 0;
    }
    // The middle of the zone's squares, on the ground.
    static Vec3 zoneMiddle(const Battle& b, uint32_t side) {
        const ZoneCellSet* zone = b.map->zoneCells(int32_t(3 * side + 1));
        Vec3 sum;
        if (!zone || zone->empty()) return sum;
        for (const auto& [x, y] : *zone) sum = sum + Vec3(8.0f * float(x) + 4.0f, 8.0f * float(y) + 4.0f, 0.0f);
        return sum / float(zone->size());
    }
    static bool allMenInZone(const Battle& b, const Team& t) {
        for (const Soldier* s : t.soldiers)
            if (!inZone(b, t.tag.side, s->WorldObject::position)) return false;
        return !t.soldiers.empty();
    }
};

TEST_F(ZoneDeployTest, EveryForceEndsInItsOwnZoneOnGroundItCanEnterOneUnitToACell) {
    Battle* b = startSeededVillage(3);
    if (!b) GTEST_SKIP() << "no village map in the data";
    ASSERT_NE(b->map->zoneCells(1), nullptr);
    ASSERT_NE(b->map->zoneCells(4), nullptr);
    // Every force starts in the other side's zone.
    std::vector<Team*> teams;
    for (uint32_t side = 0; side < 2; ++side)
        for (int32_t n = 1; n <= 6; ++n) {
            const Vec3 start = zoneMiddle(*b, 1 - side) + Vec3(3.0f * float(n), 0, 0);
            Team* t = battletest::placeRifleTeam(*b, battletest::rifleTeamSpec(side), n, start);
            ASSERT_NE(t, nullptr);
            teams.push_back(t);
        }
    FieldWorkTag tags[2];
    tags[1].side = 1;
    Minefield* mines[2];
    Fortification* works[2];
    for (uint32_t side = 0; side < 2; ++side) {
        const Vec3 start = zoneMiddle(*b, 1 - side);
        mines[side] = b->forceMaker->makeMinefield(1, tags[side], start.x, start.y);
        works[side] = b->forceMaker->makeFortification(2, tags[side], start, 0.0f);
    }

    for (Team* t : teams) ASSERT_FALSE(allMenInZone(*b, *t)) << "the zones do not overlap";
    b->deployForcesInZones();

    std::set<uint32_t> cells;
    for (Team* t : teams) {
        SCOPED_TRACE(t->tag.side * 100 + t->number);
        EXPECT_TRUE(allMenInZone(*b, *t));
        const uint32_t cell = t->cell();
        EXPECT_TRUE(t->canEnterCell(cell)) << "on ground it can enter";
        EXPECT_TRUE(cells.insert(cell).second) << "no two units on one cell";
    }
    for (uint32_t side = 0; side < 2; ++side) {
        if (mines[side]) EXPECT_TRUE(inZone(*b, side, mines[side]->position)) << side;
        if (works[side]) EXPECT_TRUE(inZone(*b, side, works[side]->position)) << side;
    }
}

// The headquarters is placed first, however the lists hold them; the unit
// under it (its formation of echelon below 7) takes a cell within 12 m of its
// leader.
TEST_F(ZoneDeployTest, AUnitIsPlacedAfterAndNearItsHeadquarters) {
    Battle* b = startSeededVillage(4);
    if (!b) GTEST_SKIP() << "no village map in the data";
    // Both start at the zone's last square: the headquarters then goes to the
    // first square it can enter, far from there, and its unit after it.
    const auto& [lastX, lastY] = *b->map->zoneCells(1)->rbegin();
    const Vec3 start(8.0f * float(lastX) + 4.0f, 8.0f * float(lastY) + 4.0f, 0.0f);
    Team* subordinate = battletest::placeRifleTeam(*b, battletest::rifleTeamSpec(0), 2, start);
    Team* headquarters = battletest::placeRifleTeam(*b, battletest::rifleTeamSpec(0), 1, start + Vec3(4, 0, 0));
    ASSERT_NE(subordinate, nullptr);
    ASSERT_NE(headquarters, nullptr);
    Formation* platoon = b->forceMaker->makeFormation(0, 1, 1, 0, 1, "", 0, false);
    b->forceMaker->joinFormation(*headquarters, *platoon);
    b->forceMaker->joinFormation(*subordinate, *platoon);
    ASSERT_EQ(platoon->headquartersEntity(), headquarters);
    ASSERT_LT(platoon->echelon(), 7u);

    b->deployForcesInZones();

    EXPECT_TRUE(allMenInZone(*b, *headquarters));
    EXPECT_TRUE(allMenInZone(*b, *subordinate));
    const Soldier* leader = headquarters->leaderSoldier();
    ASSERT_NE(leader, nullptr);
    Vec3 cellPoint;
    b->map->cellGrid[subordinate->cell()].position(*b->map, cellPoint);
    EXPECT_LE(battletest::flatDistance(cellPoint, leader->WorldObject::position), 12.0f + 1.0f);
    EXPECT_NE(subordinate->cell(), headquarters->cell());
}

// A zone none of whose squares lies on the map holds no cell: the units stay
// where they were.
TEST_F(ZoneDeployTest, UnitsWithoutAnEnterableCellStayWhereTheyAre) {
    Battle* b = startSeededVillage(5);
    if (!b) GTEST_SKIP() << "no village map in the data";
    b->map->zones[1].cells = {{-3, -3}, {100000, 2}};
    const Vec3 middle = battletest::buildingsMiddle(*b);
    Team* t = battletest::placeRifleTeam(*b, battletest::rifleTeamSpec(0), 1, middle);
    ASSERT_NE(t, nullptr);
    const Vec3 before = t->soldiers[0]->WorldObject::position;
    b->deployForcesInZones();
    EXPECT_EQ(t->soldiers[0]->WorldObject::position, before);
}

}  // namespace
