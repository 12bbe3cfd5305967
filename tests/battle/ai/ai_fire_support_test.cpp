// The computer player's fire support without a battle: the shapes and the
// rating of one option, the spotter rankings, the gate, and a group that
// calls (or does not call) a mission in a small world whose sources, teams,
// known enemies and sight lines the test sets; and the planned support orders
// shared out among the sources.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "ai_test_world.h"
#include "battle/ai/ai_fire_support.h"
#include "battle/ai/ai_support.h"
#include "vehicles/vehicle.h"
#include "weapons/support/fire_mission.h"
#include "weapons/support/support_asset.h"

namespace {

// A source whose figures the test sets.
class FsTestSource : public SupportAsset {
public:
    FsTestSource(uint32_t side, bool aircraft, uint32_t pieces, float spread, bool mainRounds = true)
        : side_(side), aircraft_(aircraft), pieces_(pieces), spread_(spread), mainRounds_(mainRounds) {}
    uint32_t ownerSide() const override { return side_; }
    bool isAircraft() const override { return aircraft_; }
    bool isOffMap() const override { return true; }
    uint32_t pieceCount() const override { return pieces_; }
    float dispersion() const override { return spread_; }
    float stockFraction(uint32_t slot) const override {
        if (slot == 1 || slot == 2) return mainRounds_ ? 0.5f : 0.0f;
        return slot == 0 ? 0.5f : 0.0f;
    }
    uint32_t responseSecondsFor(uint32_t, uint32_t) const override { return response; }
    bool isReadyToFire() const override { return ready; }
    uint32_t setupTime() const override { return ready ? 0 : setUpSeconds; }
    uint32_t response = 60;
    bool ready = true;
    uint32_t setUpSeconds = 0;

private:
    uint32_t side_;
    bool aircraft_;
    uint32_t pieces_;
    float spread_;
    bool mainRounds_;
};

struct FsCalled {
    SupportAsset* source;
    FireMission mission;
};

// The small world with what fire support asks of it.
class FsWorld : public aitest::AiTestWorld {
public:
    void collectSupportSources(uint32_t side, std::vector<SupportAsset*>& out) override {
        for (SupportAsset* s : sources)
            if (s->ownerSide() == side) out.push_back(s);
    }
    void collectKnownEnemies(uint32_t side, std::vector<AiFireTarget>& out) override {
        if (side == 0) out = known;
    }
    void collectSupportTeams(uint32_t side, std::vector<AiSupportTeam>& out) override {
        if (side == 0) out = teams;
    }
    bool seesPoint(const Vec3& from, uint32_t, const Vec3& to) override {
        return !blind.count({int32_t(from.x), int32_t(to.x)});
    }
    uint32_t countSoldiersInShape(uint32_t, const AiCapsule& shape) const override {
        uint32_t n = 0;
        for (const Vec3& p : ownSoldiers) n += shape.contains(p) ? 1u : 0u;
        return n;
    }
    float supportEffect(const SupportAsset&, uint32_t kind) const override { return kind == 4 ? 0.5f : effect; }
    float supportDelay(const SupportAsset&, const Unit*, const Vec3&) const override { return delay; }
    uint32_t missionMinutes() const override { return 30; }
    void callMission(SupportAsset& source, const FireMission& mission) override { called.push_back({&source, mission}); }

    std::vector<SupportAsset*> sources;
    std::vector<AiFireTarget> known;
    std::vector<AiSupportTeam> teams;
    std::set<std::pair<int32_t, int32_t>> blind;  // (spotter x, target x) pairs without a sight line
    std::vector<Vec3> ownSoldiers;
    float effect = 1.0f;
    float delay = 60.0f;
    std::vector<FsCalled> called;
};

AiSupportTeam fsTeam(Unit* team, const Vec3& at, uint32_t level = 4) {
    AiSupportTeam t;
    t.team = team;
    t.leaderPosition = at;
    t.linkLevel[0] = t.linkLevel[1] = level;
    return t;
}

AiFireTarget fsEnemy(const Vec3& at, float value = 0.8f, float speed = 0.4f) {
    AiFireTarget t;
    t.position = at;
    t.value = value;
    t.speed = speed;
    return t;
}

// ---- Shapes and rating ----

TEST(AiFireSupport, ACapsuleHoldsWhatLiesWithinItsRadiusOfTheSegment) {
    const AiCapsule c{Vec3(0, 0, 0), Vec3(100, 0, 0), 10.0f};
    EXPECT_TRUE(c.contains(Vec3(50, 9.9f, 0)));
    EXPECT_TRUE(c.contains(Vec3(-9.9f, 0, 0)));
    EXPECT_FALSE(c.contains(Vec3(50, 10.1f, 0)));
    EXPECT_FALSE(c.contains(Vec3(110.5f, 0, 0)));
    EXPECT_NEAR(c.sizeTerm(), (200.0f + 3.14159265f * 10.0f) * 10.0f, 0.1f);
}

TEST(AiFireSupport, OwnSoldiersNearTheTargetCostPointFifteenEachAndCanZeroTheOption) {
    AiFireOption o;
    o.shape = 87;
    o.radius = 20.0f;
    o.spread = 10.0f;
    o.delay = 0.0f;
    const std::vector<AiFireTarget> targets = {fsEnemy(Vec3(0, 0, 0), 1.0f)};
    auto full = [](uint32_t) { return 1.0f; };
    const float outer = 1.2f * 10.0f + 20.0f;
    const float denominator = 3.14159265f * outer * outer + 1600.0f;
    EXPECT_NEAR(rateFireOption(o, targets, 0, full), 1.0f / denominator, 1e-7f);
    EXPECT_NEAR(rateFireOption(o, targets, 2, full), 0.7f / denominator, 1e-7f);
    EXPECT_EQ(rateFireOption(o, targets, 7, full), 0.0f) << "never below 0";
    // The danger shape reaches 50 m (and a quarter of the delay) past the outer one.
    o.delay = 40.0f;
    EXPECT_NEAR(aiOptionDanger(o).radius, outer + 10.0f + 50.0f, 1e-4f);
}

TEST(AiFireSupport, TargetsCountByWhereTheyStandAndHowFarTheyMoveBeforeTheRoundsLand) {
    AiFireOption o;
    o.shape = 86;
    o.radius = 0.001f;
    o.spread = 20.0f;  // inner 10 m, outer 24 m
    auto full = [](uint32_t) { return 1.0f; };
    const float d = aiOptionOuter(o).sizeTerm() + 1600.0f;
    struct Case {
        Vec3 at;
        float speed, delay, expected;
    } cases[] = {
        {Vec3(5, 0, 0), 0.4f, 0.0f, 1.0f},          // inner
        {Vec3(15, 0, 0), 0.4f, 0.0f, 0.5f},         // outer only
        {Vec3(30, 0, 0), 0.4f, 0.0f, 0.0f},         // outside
        {Vec3(5, 0, 0), 0.4f, 30.0f, 1.0f - 30.0f * 0.4f / 24.001f},
        {Vec3(5, 0, 0), 1.0f, 30.0f, 0.0f},         // long gone by then
    };
    for (const Case& c : cases) {
        o.delay = c.delay;
        EXPECT_NEAR(rateFireOption(o, {fsEnemy(c.at, 1.0f, c.speed)}, 0, full), c.expected / d, 1e-7f)
            << c.at.x << " " << c.speed << " " << c.delay;
    }
}

TEST(AiFireSupport, AnAircraftsOptionIsWeighedAgainstEightThousand) {
    AiFireOption o;
    o.shape = 87;
    o.aircraft = true;
    o.radius = 100.0f;
    o.spread = 5.0f;
    EXPECT_NEAR(rateFireOption(o, {fsEnemy(Vec3(0, 0, 0), 1.0f)}, 0, [](uint32_t) { return 0.8f; }), 0.8f / 8000.0f,
                1e-9f);
}

TEST(AiFireSupport, ATargetInsideARunningMissionOfFullEffectIsWorthNothing) {
    SupportAsset* none = nullptr;
    AiBusyArea point = aiBusyArea(none, 86, Vec3(0, 0, 0), Vec3(), 0.0f, 2.0f);
    point.effect = 1.0f;
    EXPECT_EQ(aiValueAfterBusyAreas(0.9f, Vec3(0.2f, 0, 0), {point}), 0.0f);
    EXPECT_NEAR(aiValueAfterBusyAreas(0.9f, Vec3(2.0f, 0, 0), {point}), 0.45f, 1e-6f) << "outer shape: half";
    EXPECT_NEAR(aiValueAfterBusyAreas(0.9f, Vec3(5.0f, 0, 0), {point}), 0.9f, 1e-6f);
    // A wide area mission thins its effect out over its ground.
    AiBusyArea wide = aiBusyArea(none, 87, Vec3(0, 0, 0), Vec3(), 50.0f, 10.0f);
    wide.effect = 1.0f;
    const float z = wide.outer.sizeTerm() / 75.0f;
    EXPECT_NEAR(aiValueAfterBusyAreas(1.0f, Vec3(0, 0, 0), {wide}), 1.0f - 1.0f / z, 1e-6f);
}

// What an enemy is worth as a target follows its firepower within 600 m: an
// unarmed man is worth a quarter, a rifleman in full, a team more than its
// best man, a vehicle at least 0.7.
TEST(AiFireSupport, ATargetIsWorthTheFirepowerOfItsMenOrItsWeapons) {
    struct Case {
        const char* what;
        AiRangeLevels levels;
        uint32_t men;
        float team, vehicle;
    };
    const Case cases[] = {
        {"unarmed, alone", {3, 0, 0, 0, 0, 0, 0}, 1, 0.25f, 0.7f},
        {"rifleman, alone", {3, 3, 3, 3, 2, 1, 0}, 1, 1.0f, 1.0f},
        {"bands past 600 m do not count", {0, 0, 0, 0, 3, 3, 3}, 1, 0.0f, 0.7f},
        {"two unarmed men", {3, 0, 0, 0, 0, 0, 0}, 2, 1.0f - 0.75f * 0.81f, 0.7f},
        {"four men of half firepower", {3, 2, 1, 0, 0, 0, 0}, 4, 1.0f - 0.5f * 0.6561f, 0.7f},
        {"a level above 3 counts as 3", {9, 0, 0, 0, 0, 0, 0}, 1, 0.25f, 0.7f},
        {"an empty record", {0, 0, 0, 0, 0, 0, 0}, 0, 0.0f, 0.7f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(aiTeamTargetValue(c.levels, c.men), c.team, 1e-6f);
        EXPECT_NEAR(aiVehicleTargetValue(c.levels), c.vehicle, 1e-6f);
    }
    // Two men's records merge band by band: the rifle's reach and the close-in level.
    const AiRangeLevels merged = aiMergeRangeLevels({3, 0, 0, 0, 0, 0, 0}, {2, 3, 2, 1, 0, 0, 0});
    EXPECT_EQ(merged, (AiRangeLevels{3, 3, 2, 1, 0, 0, 0}));
    EXPECT_NEAR(aiFirepowerValue(merged), 9.0f / 12.0f, 1e-6f);
}

// A rider is never reckoned still (his vehicle may drive off), nor is a
// vehicle that can drive; one that cannot stays where it is seen.
TEST(AiFireSupport, ARiderOrADrivableVehicleIsNeverReckonedStill) {
    struct Case {
        float speed;
        bool mobile;
        float rider, vehicle;
    };
    const Case cases[] = {
        {0.0f, true, 0.4f, 0.4f}, {0.1f, true, 0.4f, 0.4f}, {5.0f, true, 5.0f, 5.0f},
        {0.0f, false, 0.4f, 0.0f}, {3.0f, false, 3.0f, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.speed << (c.mobile ? " mobile" : " immobile"));
        EXPECT_FLOAT_EQ(aiRiderTargetSpeed(c.speed), c.rider);
        EXPECT_FLOAT_EQ(aiVehicleTargetSpeed(c.speed, c.mobile), c.vehicle);
    }
}

TEST(AiFireSupport, RankingsPutTheBestLinkFirstAndKeepTheFirstTeamOfAScore) {
    aitest::AiTestUnit a(0, 0), b(0, 0), c(0, 0), d(0, 0);
    std::vector<AiSupportTeam> teams = {fsTeam(&a, Vec3(), 2), fsTeam(&b, Vec3(), 4), fsTeam(&c, Vec3(), 4),
                                        fsTeam(&d, Vec3(), 4)};
    teams[2].hasUsableWeapon = false;  // an observer with nothing else to do ranks above a rifle team
    teams[3].canAct = false;
    teams[1].linkLevel[1] = 0;
    AiTeamRanking artillery, aircraft;
    rankSupportTeams(teams, artillery, aircraft);
    ASSERT_EQ(artillery.size(), 3u);
    auto it = artillery.begin();
    EXPECT_EQ(it->first, 400);
    EXPECT_EQ(it->second.team, &c);
    EXPECT_EQ((++it)->second.team, &b);
    EXPECT_EQ((++it)->second.team, &a);
    EXPECT_EQ(aircraft.begin()->second.team, &c);
    EXPECT_EQ(aircraft.rbegin()->second.team, &b) << "no aircraft link: last";
    // The same score twice: the first team keeps it.
    std::vector<AiSupportTeam> twins = {fsTeam(&a, Vec3()), fsTeam(&b, Vec3())};
    rankSupportTeams(twins, artillery, aircraft);
    ASSERT_EQ(artillery.size(), 1u);
    EXPECT_EQ(artillery.begin()->second.team, &a);
}

// The battle names a side's best team through every group's ranking into one
// list: a group adds its side's teams by their artillery score, and a score
// already in the list keeps the team that had it.
TEST(AiFireSupport, AGroupRanksItsSidesTeamsIntoTheListKeepingTheScoresItHolds) {
    FsWorld world;
    aitest::AiTestUnit a(0, 0), b(0, 0), held(0, 0);
    world.teams = {fsTeam(&a, Vec3(), 2), fsTeam(&b, Vec3(), 3)};
    world.teams[1].linkLevel[1] = 4;  // the aircraft order would put b first too; only the artillery counts
    AiTeamRanking list;
    list.emplace(300 - 50, AiTeamRank{&held, Vec3(), 3});  // b's score, taken already
    world.group(0, 0).rankTeams(list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.begin()->second.team, &held) << "the score keeps its first team";
    EXPECT_EQ(list.rbegin()->second.team, &a);
    EXPECT_EQ(list.rbegin()->first, 200 - 50);
    world.group(1, 0).rankTeams(list);
    EXPECT_EQ(list.size(), 2u) << "side 1 has no teams here";
    AiTeamRanking fresh;
    world.group(0, 1).rankTeams(fresh);
    EXPECT_EQ(fresh.begin()->second.team, &b);
}

TEST(AiFireSupport, TheGateIsNinetyMillionthsForOneSourceAtTheStartAndAQuarterOfThatForThirtyTwo) {
    EXPECT_NEAR(aiFireSupportThreshold(0, 30, 1), 9e-5f, 1e-10f);
    EXPECT_NEAR(aiFireSupportThreshold(0, 30, 32), 9e-5f / 4.0f, 1e-10f);
    EXPECT_NEAR(aiFireSupportThreshold(1800, 30, 1) / 9e-5f, std::exp(-7.6253f), 1e-6f);
}

TEST(AiFireSupport, TheComputerNeverCallsAnEndlessMission) {
    for (float d : {0.0f, 300.0f, 900.0f})
        for (float v : {0.0f, 0.001f, 0.0025f}) EXPECT_GE(aiCalledLengthCode(d, v), 105u) << d << " " << v;
}

// ---- The group's decision ----

class AiFireSupportGroup : public ::testing::Test {
protected:
    void SetUp() override {
        world.finish();
        spotter = &world.addUnit(0, 0, 2, 2);
        world.sources = {&battery};
        world.teams = {fsTeam(spotter, Vec3(20, 20, 0))};
        world.now = 600000;  // ten minutes in
    }
    FsWorld world;
    FsTestSource battery{0, false, 4, 10.0f};
    Unit* spotter = nullptr;
};

TEST_F(AiFireSupportGroup, ASeenEnemyGetsTheBestMissionOfTheSidesFreeBattery) {
    world.known = {fsEnemy(Vec3(300, 300, 0)), fsEnemy(Vec3(330, 300, 0)), fsEnemy(Vec3(900, 100, 0))};
    world.group(0, 0).decideFireSupport();
    ASSERT_EQ(world.called.size(), 1u);
    const FsCalled& c = world.called.front();
    EXPECT_EQ(c.source, &battery);
    EXPECT_EQ(c.mission.requester, spotter) << "the team that sees the target calls";
    EXPECT_EQ(c.mission.pieces, 4u);
    EXPECT_EQ(c.mission.kind, 1u) << "the mission kind a called mission asks for";
    EXPECT_TRUE(c.mission.hasTarget());
    EXPECT_NE(c.mission.lengthClass, 0u) << "never endless";
    // Two teams 30 m apart: the best covers both (a line, or an area round one).
    EXPECT_NE(c.mission.shape, TargetShape::Point);
}

TEST_F(AiFireSupportGroup, NothingIsCalledOnEnemiesTheSideDoesNotKnowOrThatNoSpotterSees) {
    // Fog of war: the world answers only what the side's teams hold as contacts.
    world.group(0, 0).decideFireSupport();
    EXPECT_TRUE(world.called.empty()) << "no known enemy";
    // Known, but no team of the side has a sight line to it.
    world.known = {fsEnemy(Vec3(300, 300, 0))};
    world.blind.insert({20, 300});
    world.group(0, 0).decideFireSupport();
    EXPECT_TRUE(world.called.empty()) << "no spotter";
    world.blind.clear();
    world.group(0, 0).decideFireSupport();
    EXPECT_EQ(world.called.size(), 1u);
}

TEST_F(AiFireSupportGroup, ABusyOrForeignOrEmptySourceCallsNothingAndOwnMenAtTheTargetHoldTheFire) {
    world.known = {fsEnemy(Vec3(300, 300, 0))};
    FsTestSource enemyBattery(1, false, 4, 10.0f);
    world.sources = {&enemyBattery};
    world.group(0, 0).decideFireSupport();
    EXPECT_TRUE(world.called.empty()) << "the other side's battery";
    world.sources = {&battery};
    battery.pending = true;
    battery.pendingMission.target.kind = kTargetCell;
    world.group(0, 0).decideFireSupport();
    EXPECT_TRUE(world.called.empty()) << "already on a mission";
    battery.pending = false;
    for (int i = 0; i < 8; ++i) world.ownSoldiers.push_back(Vec3(300.0f + float(i), 310, 0));
    world.group(0, 0).decideFireSupport();
    EXPECT_TRUE(world.called.empty()) << "own soldiers in the danger shape";
}

// A packed piece is still one of the side's sources: the time its crew needs
// to set it up goes into the mission's delay instead.
TEST_F(AiFireSupportGroup, APackedPieceIsStillASourceOfItsSide) {
    world.known = {fsEnemy(Vec3(300, 300, 0))};
    battery.ready = false;
    battery.setUpSeconds = 50;
    world.group(0, 0).decideFireSupport();
    ASSERT_EQ(world.called.size(), 1u);
    EXPECT_EQ(world.called.front().source, &battery);
}

TEST_F(AiFireSupportGroup, AnAircraftFliesAnAreaMissionOfSeventyFiveToTwoHundredMetres) {
    FsTestSource plane(0, true, 1, 5.0f);
    world.sources = {&plane};
    world.known = {fsEnemy(Vec3(300, 300, 0), 1.0f)};
    world.draws = {0.4f};
    world.group(0, 0).decideFireSupport();
    ASSERT_EQ(world.called.size(), 1u);
    EXPECT_EQ(world.called[0].mission.shape, TargetShape::Area);
    EXPECT_NEAR(world.called[0].mission.radius, 75.0f + 125.0f * 0.4f, 1e-4f);
    EXPECT_EQ(world.called[0].mission.pieces, 1u);
}

TEST_F(AiFireSupportGroup, EarlyInTheBattleAWeakOptionDoesNotClearTheGate) {
    // A lone man worth little, far from the rounds' centre: called late, not at the start.
    world.known = {fsEnemy(Vec3(300, 300, 0), 0.05f)};
    world.effect = 0.3f;
    world.now = 1000;
    world.group(0, 0).decideFireSupport();
    EXPECT_TRUE(world.called.empty());
    world.now = 30u * 60000u;
    world.group(0, 0).decideFireSupport();
    EXPECT_EQ(world.called.size(), 1u);
}

TEST_F(AiFireSupportGroup, APointMissionIsLaidOnTheVehicleOrTeamItIsCalledOnAndAnAreaOrLineOnTheGround) {
    Unit& enemyTeam = world.addUnit(1, 0, 300, 300);
    Vehicle enemyTank;
    AiFireTarget team = fsEnemy(Vec3(300, 300, 0));
    team.unit = &enemyTeam;
    AiFireTarget tank = fsEnemy(Vec3(320, 300, 0));
    tank.unit = &enemyTeam;  // its crew's team: the vehicle is what is aimed at
    tank.vehicle = &enemyTank;
    const AiFireTarget nobody = fsEnemy(Vec3(340, 300, 0));
    struct Case {
        const char* what;
        TargetShape shape;
        const AiFireTarget* target;
        uint32_t kind;
        uintptr_t object;  // 0: the cell under the point
    } cases[] = {
        {"point on a tank", TargetShape::Point, &tank, kTargetVehicle, reinterpret_cast<uintptr_t>(&enemyTank)},
        {"point on a team", TargetShape::Point, &team, kTargetUnit, reinterpret_cast<uintptr_t>(&enemyTeam)},
        {"point on no object", TargetShape::Point, &nobody, kTargetCell, 0},
        {"area on a team", TargetShape::Area, &team, kTargetCell, 0},
        {"line from a tank", TargetShape::Line, &tank, kTargetCell, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world.called.clear();
        AiFireOption option;
        option.source = &battery;
        option.spotter = spotter;
        option.shape = uint32_t(c.shape);
        option.a = c.target->position;
        option.radius = c.shape == TargetShape::Area ? 30.0f : 0.0f;
        option.target = c.target;
        option.score = 1.0f;
        world.group(0, 0).callFireMission(option);
        ASSERT_EQ(world.called.size(), 1u);
        const TargetRef& ref = world.called.front().mission.target;
        EXPECT_EQ(ref.kind, c.kind);
        const uintptr_t expected = c.object != 0 ? c.object : world.cellNumberAt(c.target->position);
        EXPECT_EQ(ref.target, expected);
    }
}

// ---- Planned support orders ----

CellSet fsSquare(int32_t x0, int32_t y0, int32_t n) {
    CellSet s;
    for (int32_t y = y0; y < y0 + n; ++y)
        for (int32_t x = x0; x < x0 + n; ++x) s.cells.insert({x, y});
    return s;
}

TEST(AiPlannedOrders, TheLengthCodesFollowHowQuicklyTheSourceAnswers) {
    struct Case {
        int32_t q;
        std::array<uint32_t, 3> codes;
    } cases[] = {{0, {106, 107, 105}},   {120, {106, 107, 105}}, {121, {105, 106, 105}}, {420, {105, 106, 105}},
                 {421, {104, 105, 105}}, {660, {104, 105, 105}}, {661, {104, 104, 104}}};
    for (const Case& c : cases) EXPECT_EQ(aiOrderLengthCodes(c.q), c.codes) << c.q;
}

class AiPlannedOrderList : public ::testing::Test {
protected:
    void SetUp() override {
        world.finish();
        team = &world.addUnit(0, 0, 1, 1);
        world.teams = {fsTeam(team, Vec3(10, 10, 0))};
    }
    FsWorld world;
    Unit* team = nullptr;
};

TEST_F(AiPlannedOrderList, ASquareAreaGetsAnAreaMissionAtItsWidestCellAndASingleCellAPointMission) {
    FsTestSource battery(0, false, 4, 10.0f);
    FsTestSource second(0, false, 4, 10.0f);
    second.response = 600;  // answers later: takes the second order
    world.sources = {&second, &battery};
    AiOrderList list;
    list.orders.push_back({0, fsSquare(10, 10, 5), 0.0f});
    list.orders.push_back({0, fsSquare(20, 3, 1), 0.0f});
    carryOutAiOrderList(world, list);
    ASSERT_EQ(world.called.size(), 2u);
    EXPECT_EQ(world.called[0].source, &battery) << "the quicker source first";
    EXPECT_EQ(world.called[0].mission.requester, team);
    const FireMission& area = world.called[0].mission;
    EXPECT_EQ(area.target.kind, uint32_t(kTargetCell));
    if (area.shape == TargetShape::Area) {
        EXPECT_EQ(area.radius, 8.0f * std::round(area.radius / 8.0f));
        EXPECT_LE(area.radius, 16.0f);
    }
    EXPECT_EQ(world.called[1].mission.shape, TargetShape::Point) << "a single cell";
    // Budgets: sqrt(25) x factor = about 5, less 2 x 1.0 x 4 = 8: spent; the
    // single cell's about 1 less 8: spent too.
    EXPECT_TRUE(list.orders.empty());
}

// A packed piece answers later by the time its crew needs to set it up: of two
// sources alike but for that, the one ready to fire takes the first order.
TEST_F(AiPlannedOrderList, APackedPieceAnswersLaterByItsSetUpTime) {
    FsTestSource packed(0, false, 4, 10.0f);
    packed.ready = false;
    packed.setUpSeconds = 600;
    FsTestSource ready(0, false, 4, 10.0f);
    world.sources = {&packed, &ready};
    AiOrderList list;
    list.orders.push_back({0, fsSquare(10, 10, 5), 0.0f});
    list.orders.push_back({0, fsSquare(20, 3, 1), 0.0f});
    carryOutAiOrderList(world, list);
    ASSERT_EQ(world.called.size(), 2u);
    EXPECT_EQ(world.called[0].source, &ready) << "the piece set up answers first";
    EXPECT_EQ(world.called[1].source, &packed);
}

TEST_F(AiPlannedOrderList, AnIntensityThreeOrderIsLeftToFullSources) {
    FsTestSource plane(0, true, 1, 5.0f);
    FsTestSource mortar(0, false, 2, 5.0f, false);
    world.sources = {&plane, &mortar};
    AiOrderList list;
    list.orders.push_back({3, fsSquare(10, 10, 4), 0.0f});
    carryOutAiOrderList(world, list);
    EXPECT_TRUE(world.called.empty());
    ASSERT_EQ(list.orders.size(), 1u) << "no source could take it: it stays";
    // A battery with shells takes it.
    FsTestSource battery(0, false, 4, 10.0f);
    world.sources = {&battery};
    carryOutAiOrderList(world, list);
    ASSERT_EQ(world.called.size(), 1u);
}

// Each intensity fires its own kind of mission, from the heaviest rate of fire
// (1) to smoke (4); every planned order went out as kind 0, so a smoke order
// brought down high explosive.
TEST_F(AiPlannedOrderList, EachIntensityFiresItsOwnKindOfMission) {
    FsTestSource battery(0, false, 4, 10.0f);
    world.sources = {&battery};
    for (int32_t intensity = 0; intensity < 4; ++intensity) {
        world.called.clear();
        AiOrderList list;
        list.orders.push_back({intensity, fsSquare(10, 10, 5), 0.0f});
        carryOutAiOrderList(world, list);
        ASSERT_EQ(world.called.size(), 1u) << intensity;
        EXPECT_EQ(world.called[0].mission.kind, uint32_t(intensity + 1)) << intensity;
    }
    EXPECT_EQ(aiIntensityValue(AiPlanOrder{7, {}, 0.0f}), 1) << "an unknown intensity fires as intensity 0";
}

TEST_F(AiPlannedOrderList, ASideWithoutSourcesLosesItsListAndAnOrderOfSixteenCellsHasABudgetOfAboutFour) {
    AiOrderList list;
    list.orders.push_back({0, fsSquare(0, 0, 4), 0.0f});
    carryOutAiOrderList(world, list);
    EXPECT_TRUE(list.orders.empty());
    for (uint32_t seed = 0; seed < 20; ++seed) {
        const float f = randomFactorOf(0.3f, float(seed) / 20.0f, float(seed % 2));
        const float b = computeBudget(0, 16, f);
        EXPECT_GE(b, 4.0f / 1.3f - 1e-4f);
        EXPECT_LE(b, 4.0f * 1.3f + 1e-4f);
    }
}

TEST_F(AiPlannedOrderList, ASourceWithoutARequestingTeamUsesUpBudgetWithoutFiring) {
    world.teams.clear();
    FsTestSource battery(0, false, 1, 10.0f);
    world.sources = {&battery};
    world.effect = 0.1f;  // w = 0.2: a large order is not spent at once
    AiOrderList list;
    list.orders.push_back({0, fsSquare(0, 0, 6), 0.0f});
    carryOutAiOrderList(world, list);
    EXPECT_TRUE(world.called.empty());
    ASSERT_EQ(list.orders.size(), 1u);
    EXPECT_LT(list.orders[0].budget, 6.0f * 1.3f - 0.2f + 1e-4f);
}

TEST(AiPlannedOrderRecords, AnOrderListReadsBackAndABadIntensityOrSideIsRefused) {
    AiOrderList list;
    list.side = 1;
    list.orders.push_back({2, fsSquare(3, 4, 2), 0.0f});
    MemoryStream s(256);
    writeAiOrderList(s, list);
    s.rewind();
    AiOrderList back;
    ASSERT_EQ(readAiOrderList(s, back), AiPlanReadResult::Ok);
    EXPECT_EQ(back.side, 1);
    ASSERT_EQ(back.orders.size(), 1u);
    EXPECT_EQ(back.orders[0].intensity, 2);
    EXPECT_EQ(back.orders[0].area.cells, list.orders[0].area.cells);
    for (uint8_t bad : {uint8_t(4), uint8_t(255)}) {
        MemoryStream b(64);
        writeU8(b, 0);
        writeU32(b, 1);
        writeU8(b, bad);
        writeU32(b, 0);
        writeU32(b, 0);
        b.rewind();
        EXPECT_EQ(readAiOrderList(b, back), AiPlanReadResult::BadValue);
    }
    MemoryStream side(16);
    writeU8(side, 2);
    writeU32(side, 0);
    side.rewind();
    EXPECT_EQ(readAiOrderList(side, back), AiPlanReadResult::BadValue);
    MemoryStream many(16);
    writeU8(many, 0);
    writeU32(many, 1000000);
    many.rewind();
    EXPECT_EQ(readAiOrderList(many, back), AiPlanReadResult::TooMany);
}

}  // namespace

namespace {

TEST(AiPlannedOrderRecords, ThePlansBlockCarriesBothOrderListsAndAnOlderBlockWithoutThemReadsWithNone) {
    AiPlanData data;
    data.sets[0].push_back(AiPlanSet{});
    data.orders[0].orders.push_back({1, fsSquare(2, 2, 2), 0.0f});
    data.orders[1].orders.push_back({3, fsSquare(7, 1, 1), 0.0f});
    MemoryStream s(1024);
    writeAiPlanData(s, data);
    s.rewind();
    AiPlanData back;
    ASSERT_EQ(readAiPlanData(s, back), AiPlanReadResult::Ok);
    EXPECT_EQ(s.remaining(), 0u);
    ASSERT_EQ(back.orders[0].orders.size(), 1u);
    ASSERT_EQ(back.orders[1].orders.size(), 1u);
    EXPECT_EQ(back.orders[0].side, 0);
    EXPECT_EQ(back.orders[1].side, 1);
    EXPECT_EQ(back.orders[1].orders[0].intensity, 3);
    EXPECT_EQ(back.orders[0].orders[0].area.cells.size(), 4u);

    // The oldest layout stops after the plan sets.
    MemoryStream old(64);
    writeU32(old, 0);
    writeU32(old, 0);
    old.rewind();
    ASSERT_EQ(readAiPlanData(old, back), AiPlanReadResult::Ok);
    EXPECT_TRUE(back.orders[0].orders.empty());
    EXPECT_TRUE(back.orders[1].orders.empty());
}

}  // namespace
