// An aircraft's mission: it arrives, searches, flies its passes and drops on the
// target; a cancellation turns it back; ground fire damages it or brings it down.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/math/random.h"
#include "units/unit_test_support.h"
#include "weapons/ammunition_table.h"
#include "weapons/support/aircraft.h"
#include "weapons/support/support_ammunition.h"
#include "weapons/support/support_world.h"

namespace {

class AirScriptedWorld : public SupportWorld {
public:
    struct Release {
        uint32_t row;
        Vec3 from;
    };
    Vec3 targetAt{300.0f, 200.0f, 0.0f};
    std::vector<Release> released;
    std::vector<uint32_t> voices;
    uint32_t frameDeltaMs() const override { return 100; }
    bool locate(const TargetRef& t, const Unit*, bool, Vec3& out) const override {
        if (t.kind >= 8) return false;
        out = targetAt;
        return true;
    }
    void releaseAircraftRound(uint32_t row, const Vec3& from, const Vec3&, float, Unit*, uint32_t) override {
        released.push_back({row, from});
    }
    void speak(Unit*, uint32_t cue, uint32_t, uint32_t) override { voices.push_back(cue); }
};

// Draws the test chooses: one value over and over, or a script.
class FixedAirDraws : public BattleDrawSource {
public:
    std::vector<int32_t> values;
    size_t at = 0;
    int32_t next() override { return values[at++ % values.size()]; }
};

// The .50 round of the American fighters' guns.
constexpr uint32_t kRound50 = 7;

int32_t drawOf(float u) { return int32_t(double(u) * 2147483648.0); }

struct AirScope {
    unittest::UnitTestScope units;
    AirScriptedWorld world;
    FixedAirDraws draws;
    AirScope() {
        installSupportWorld(&world);
        draws.values = {drawOf(0.99f)};  // no early end, no random spread to speak of
        installBattleDrawSource(&draws);
    }
    ~AirScope() {
        installBattleDrawSource(nullptr);
        installSupportWorld(nullptr);
    }
    void run(Aircraft& a, uint32_t mostMs) {
        for (uint32_t t = 0; t < mostMs; t += 100) {
            unittest::UnitTestScope::now += 100;
            a.tick();
            if (a.firePhase == kPhaseIdle && !a.pending && t > 0) return;
            if (a.firePhase == 9 || a.firePhase == kPhaseOutOfAction) return;
        }
    }
};

FireMission airMission(uint32_t kind, TargetShape shape) {
    FireMission m;
    m.target.kind = kTargetCell;
    m.target.target = 42;
    m.shape = shape;
    m.radius = 50.0f;
    m.kind = kind;
    m.pieces = 1;
    m.rounds = 9999;
    return m;
}

}  // namespace

TEST(AircraftMission, PointTargetOfKindThreeGetsTwoPassesAndDropsOnIt) {
    AirScope scope;
    Aircraft plane(2, 0, 0, 3);  // guns and two bombs
    unittest::UnitTestScope::now = 0;
    plane.assignMission(airMission(3, TargetShape::Point), false, 0);
    scope.run(plane, 30u * 60u * 1000u);
    EXPECT_EQ(plane.firePhase, uint32_t(kPhaseIdle));
    EXPECT_EQ(plane.passes, 2);
    ASSERT_FALSE(scope.world.released.empty());
    // Strafing (kind 3 suits the guns): a full burst of the six .50 guns each pass.
    const auto shells = std::count_if(scope.world.released.begin(), scope.world.released.end(),
                                      [](const AirScriptedWorld::Release& r) { return r.row == kRound50; });
    EXPECT_EQ(shells, 2 * 234);
    // Every run starts out along its heading and releases over the approach to the point.
    for (const auto& r : scope.world.released) EXPECT_GT(r.from.z, 0.0f);
}

TEST(AircraftMission, BombingMissionDropsTheBombsFirst) {
    AirScope scope;
    Aircraft plane(2, 0, 0, 3);
    unittest::UnitTestScope::now = 0;
    plane.assignMission(airMission(2, TargetShape::Point), false, 0);
    scope.run(plane, 30u * 60u * 1000u);
    EXPECT_EQ(plane.passes, 3);  // kind 2 allows four less one on a point
    std::vector<uint32_t> order;
    for (const auto& r : scope.world.released)
        if (order.empty() || order.back() != r.row) order.push_back(r.row);
    EXPECT_EQ(order, (std::vector<uint32_t>{492, kRound50}));  // a bomb a pass, then the guns
    EXPECT_EQ(plane.rounds[1], 0);
}

TEST(AircraftMission, AreaTargetOfKindThreeGetsSixPasses) {
    AirScope scope;
    Aircraft plane(1, 0, 0, 3);  // 2,100 rounds of guns
    unittest::UnitTestScope::now = 0;
    plane.assignMission(airMission(3, TargetShape::Area), false, 0);
    scope.run(plane, 60u * 60u * 1000u);
    EXPECT_EQ(plane.passes, 6);
}

TEST(AircraftMission, EmptyLoadsEndInPhaseNine) {
    AirScope scope;
    Aircraft plane(2, 0, 0, 3);
    plane.rounds = {0, 1, 0, 0, 0};  // one bomb left
    unittest::UnitTestScope::now = 0;
    plane.assignMission(airMission(3, TargetShape::Area), false, 0);
    scope.run(plane, 30u * 60u * 1000u);
    EXPECT_EQ(plane.firePhase, 9u);
    ASSERT_EQ(scope.world.released.size(), 1u);
    EXPECT_TRUE(plane.allLoadsEmpty());
}

TEST(AircraftMission, CancellationTurnsItBackWithItsCall) {
    AirScope scope;
    Aircraft plane(2, 0, 0, 3);
    unittest::FakeUnit observer;
    unittest::UnitTestScope::now = 100000;
    FireMission m = airMission(3, TargetShape::Point);
    m.requester = &observer;
    plane.assignMission(m, false, 0);
    scope.run(plane, 20u * 60u * 1000u);
    FireMission cancel = airMission(kCancelMissionKind, TargetShape::Point);
    cancel.requester = &observer;
    plane.requester = &observer;
    plane.assignMission(cancel, false, 0);
    scope.run(plane, 20u * 60u * 1000u);
    EXPECT_NE(std::find(scope.world.voices.begin(), scope.world.voices.end(), uint32_t(kCueAbortingFixedWing)),
              scope.world.voices.end());
    EXPECT_EQ(plane.firePhase, uint32_t(kPhaseIdle));
    EXPECT_FALSE(plane.pending);
}

TEST(AircraftGroundFire, SeededShotsDamageOrBringItDown) {
    AirScope scope;
    Aircraft plane(2, 0, 0, 3);
    plane.firePhase = 6;
    plane.engagedTarget.kind = kTargetCell;
    // Out of its run the aircraft cannot be hit.
    plane.firePhase = 1;
    EXPECT_EQ(plane.takeGroundFire(1.0f, 0, {}, 7), GroundFireOutcome::Miss);
    plane.firePhase = 6;
    // Hit draw 0.05 under 0.12, crash draw 0.5: damaged, passes draw 0.2: no more passes.
    scope.draws.values = {drawOf(0.05f), drawOf(0.5f), drawOf(0.2f)};
    scope.draws.at = 0;
    EXPECT_EQ(plane.takeGroundFire(1.0f, 0, {}, 7), GroundFireOutcome::DamagedNoMorePasses);
    EXPECT_EQ(plane.firePhase, 11u);
    EXPECT_EQ(plane.passes, 9999);
    // Hit, then a crash draw under 0.08: down, with the label where the shot came from.
    scope.draws.values = {drawOf(0.05f), drawOf(0.01f), drawOf(0.9f)};
    scope.draws.at = 0;
    const uint32_t now = unittest::UnitTestScope::now;
    EXPECT_EQ(plane.takeGroundFire(1.0f, 0, {12.0f, 34.0f, 0.0f}, 7), GroundFireOutcome::ShotDown);
    EXPECT_EQ(plane.firePhase, uint32_t(kPhaseOutOfAction));
    EXPECT_TRUE(plane.isDestroyed());
    EXPECT_EQ(plane.shotDownTime, now + 7000);
    EXPECT_FLOAT_EQ(plane.labelPoint.y, 34.0f);
    EXPECT_EQ(plane.shooterSoldierId, 7u);
    ASSERT_FALSE(scope.world.released.empty());
    EXPECT_EQ(scope.world.released.back().row, 549u);
    // Shot down is final: no new mission starts.
    plane.assignMission(airMission(3, TargetShape::Point), false, 0);
    scope.run(plane, 60000);
    EXPECT_EQ(plane.firePhase, uint32_t(kPhaseOutOfAction));
}

// Each aircraft launches the rounds of its own loads: flying a strafing and a
// bombing mission, every round it releases is the round one of its loads
// names, and each load it fired is of the calibre its weapon takes.
TEST(AircraftMission, EachAircraftLaunchesItsOwnRounds) {
    struct Case {
        uint32_t typeRow;
        const char* what;
        std::vector<float> calibres;  // of the loads in order
    };
    const Case cases[] = {
        {1, "six .50 guns", {12.7f}},
        {16, "four .50 guns, two more and two bombs", {12.7f, 12.7f, 360.0f}},
        {22, "two 20 mm cannon and four .303 guns", {20.0f, 7.7f}},
        {41, "two 20 mm cannon, two 7.92 mm guns and a bomb", {20.0f, 7.92f, 330.0f}},
        {5, "7.92 mm guns and eight 5 inch rockets", {7.92f, 127.0f}},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> released;
        for (uint32_t kind : {3u, 2u}) {
            AirScope scope;
            Aircraft plane(c.typeRow, 0, 0, 3);
            unittest::UnitTestScope::now = 0;
            plane.assignMission(airMission(kind, TargetShape::Area), false, 0);
            scope.run(plane, 60u * 60u * 1000u);
            for (const auto& r : scope.world.released) released.push_back(r.row);
        }
        ASSERT_FALSE(released.empty()) << c.what;
        const AircraftTypeRow& type = aircraftTypeRow(c.typeRow);
        std::vector<uint32_t> ownRounds;
        for (size_t i = 0; i < c.calibres.size(); ++i) {
            const uint32_t round = supportAmmunitionRow(type.loads[i].supportRow).ammunition;
            ownRounds.push_back(round);
            EXPECT_FLOAT_EQ(ammunitionTableRow(round).calibreMm, c.calibres[i]) << c.what << ", load " << i;
        }
        for (uint32_t row : released)
            EXPECT_NE(std::find(ownRounds.begin(), ownRounds.end(), row), ownRounds.end()) << c.what << ": row " << row;
        // Every load's round was launched at least once over the two missions.
        for (uint32_t round : ownRounds)
            EXPECT_NE(std::find(released.begin(), released.end(), round), released.end()) << c.what << ": " << round;
    }
}
