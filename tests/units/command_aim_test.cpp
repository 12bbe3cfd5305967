// Where a command aims: the command's target point seen from a base point, and
// the unit's aim point for its own command or a waypoint's.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "unit_test_support.h"
#include "units/team/team.h"

using namespace unittest;

namespace {

// Checks where commands point and where units aim, with fakes supplying ground height, cell and
// vehicle positions, and sightings. targetPosition works on a command and a given base point,
// while commandAimPoint works on a unit: -1 asks for its own command, and an index for that of a
// waypoint. The fakes are installed globally, so each test has to put the previous environment
// back before its own is destroyed. The last test covers something else: which waypoint cells are
// reported as building destinations.
constexpr float kAimTestPi = 3.14159265358979f;

// Ground rises with x; cells lie on a 10 m grid; vehicle 1 at (300, 40, 5)
// heading 0.5 without a discharger, vehicle 2 with one.
struct AimTestEnv : FakeUnitEnv {
    bool hasMission = false;
    Vec3 missionTarget{7.0f, 8.0f, 9.0f};
    // The slope makes an expected height tell which x it was taken at: 10.1 can only come from x =
    // 1010.
    float groundHeight(float x, float) const override { return 0.01f * x; }
    // Cell 203 lies at (30, 20) and cell 505 at (50, 50). The fixed height 2 differs from the
    // ground there, so a test can tell which of the two was used.
    Vec3 cellPosition(uint32_t cell) const override { return Vec3(float(cell % 100) * 10.0f, float(cell / 100) * 10.0f, 2.0f); }
    Vec3 vehiclePosition(const Vehicle*) const override { return Vec3(300.0f, 40.0f, 5.0f); }
    float vehicleHeading(const Vehicle*) const override { return 0.5f; }
    bool vehicleHasSmokeDischarger(const Vehicle* v) const override { return v == vehicleWithDischarger; }
    // Leaves out untouched when there is no mission, so the caller has to go by the result.
    bool supportMissionTarget(const Unit&, Vec3& out) const override {
        if (hasMission) out = missionTarget;
        return hasMission;
    }
    const Vehicle* vehicleWithDischarger = nullptr;
};

// Soldiers stand for their own combatants here.
struct AimTestTeamWorld : TeamWorld {
    // The pointer is only relabelled, with no Combatant object behind it; it serves as a key for
    // the sets of seen combatants.
    Combatant* soldierCombatant(Soldier* s) const override { return reinterpret_cast<Combatant*>(s); }
};

// A unit facing 1.0 that sees the listed combatants and remembers sightings of others.
struct SeeingUnit : FakeUnit {
    std::set<const Combatant*> seen;
    std::map<const Combatant*, Sighting> lastSeen;
    float facing() const override { return 1.0f; }
    bool canSee(Combatant* c, Sighting* out) const override {
        // Fills out only for a combatant not in sight. One never sighted gives a default Sighting,
        // which the aim code has to tell from a real one.
        if (seen.count(c)) return true;
        if (out) {
            auto it = lastSeen.find(c);
            *out = it == lastSeen.end() ? Sighting{} : it->second;
        }
        return false;
    }
};

class CommandAimTest : public ::testing::Test {
protected:
    void SetUp() override {
        installUnitEnvironment(&env);
        installTeamWorld(&world);
    }
    // env and world are members and die with the fixture, so the global pointers must leave them
    // here. scope is declared first and therefore outlives both.
    void TearDown() override {
        installTeamWorld(nullptr);
        installUnitEnvironment(&scope.env);
    }
    UnitTestScope scope;
    AimTestEnv env;
    AimTestTeamWorld world;
    char vehicleBytes[2] = {};  // vehicles are only compared
    // Two bytes give two distinct addresses, enough to tell vehicle 0 from vehicle 1.
    Vehicle* vehicle(int i) { return reinterpret_cast<Vehicle*>(&vehicleBytes[i]); }
};

void expectNearPoint(const Vec3& got, const Vec3& want, const char* name) {
    EXPECT_NEAR(got.x, want.x, 1e-3f) << name;
    EXPECT_NEAR(got.y, want.y, 1e-3f) << name;
    EXPECT_NEAR(got.z, want.z, 1e-3f) << name;
}

// Units and vehicles give their own position plus a height: 0 + 1.25 and 5 + 1.6. Area kinds give
// the cell's point with its own height 2. Directions give a point 1000 away on the ground: facing
// pi / 2 from (10, 20) ends at (10, 1020), with height 0.01 * 10 = 0.1.
TEST_F(CommandAimTest, TargetPositionByKind) {
    FakeUnit target;  // its precise position is its centroid (100, 100, 0)
    struct Case {
        const char* name;
        UnitCommand command;
        bool found;
        Vec3 point;
    };
    UnitCommand onUnit, onVehicle, area, second, support, face, narrowArc, wideArc, smoke, none;
    onUnit.kind = kCommandTargetUnit;
    onUnit.unit = &target;
    onVehicle.kind = kCommandTargetVehicle;
    onVehicle.vehicle = vehicle(0);
    area.kind = kCommandArea;
    area.cell = 203;
    second = area;
    second.kind = kCommandAreaSecond;
    support = area;
    support.kind = kCommandSupportArea;
    face = UnitCommand::face(kAimTestPi / 2);
    narrowArc.kind = kCommandArc;
    narrowArc.arc.centreBearing = 0.0f;
    narrowArc.arc.halfWidth = kAimTestPi / 2;  // pi wide: still a direction
    wideArc = narrowArc;
    // Just past the limit: the full arc is now 0.02 wider than pi and no longer counts as a
    // direction.
    wideArc.arc.halfWidth = kAimTestPi / 2 + 0.01f;
    smoke.kind = kCommandSmoke;
    smoke.angle = 0.0f;
    const Case cases[] = {
        {"unit", onUnit, true, {100, 100, 1.25f}},
        {"vehicle", onVehicle, true, {300, 40, 6.6f}},
        {"area", area, true, {30, 20, 2}},
        {"second area", second, true, {30, 20, 2}},
        {"support area", support, true, {30, 20, 2}},
        {"face", face, true, {10, 1020, 0.1f}},
        {"arc pi wide", narrowArc, true, {1010, 20, 10.1f}},
        {"arc wider than pi", wideArc, false, {-1, -1, -1}},
        {"smoke", smoke, false, {-1, -1, -1}},
        {"none", none, false, {-1, -1, -1}},
    };
    const Vec3 from(10.0f, 20.0f, 0.0f);
    for (const Case& c : cases) {
        // The -1 values show that a failed call leaves out as it was.
        Vec3 out(-1.0f, -1.0f, -1.0f);
        EXPECT_EQ(c.command.targetPosition(from, out), c.found) << c.name;
        expectNearPoint(out, c.point, c.name);
    }
    UnitCommand lost = onUnit;
    lost.unit = nullptr;
    Vec3 out;
    EXPECT_FALSE(lost.targetPosition(from, out));
}

TEST_F(CommandAimTest, TargetUnitAimsAtTheMembersItSees) {
    SeeingUnit shooter;
    FakeUnit target;
    SoldierToken tokens[4];
    for (SoldierToken& t : tokens) target.members.push_back(soldierOf(t));
    const auto factsOf = [&](int i, bool inAction, uint32_t exposure, Vec3 p) {
        SoldierFacts f;
        f.inAction = inAction;
        f.exposureLevel = exposure;
        f.position = p;
        env.soldiers[soldierOf(tokens[i])] = f;
    };
    // Soldiers 0 and 1 are in action, 2 is out of action, and 3 is in action but stays unseen
    // until his last sighting is used.
    factsOf(0, true, 0, {10, 0, 0});
    factsOf(1, true, 2, {20, 10, 2});
    factsOf(2, false, 1, {50, 50, 0});
    factsOf(3, true, 2, {90, 90, 0});
    const auto combatant = [&](int i) { return reinterpret_cast<const Combatant*>(soldierOf(tokens[i])); };
    shooter.command.kind = kCommandTargetUnit;
    shooter.command.unit = &target;
    Vec3 out;

    // Members seen in action: their mean, raised by the most exposed one's eye height.
    shooter.seen = {combatant(0), combatant(1), combatant(2)};
    // Soldier 2 is seen but left out of the mean, since others in action are seen: (10 + 20) / 2 =
    // 15, (0 + 10) / 2 = 5, (0 + 2) / 2 = 1. The 1.6 belongs to exposure level 2, the higher of
    // the two.
    ASSERT_TRUE(shooter.commandAimPoint(out, -1));
    expectNearPoint(out, {15, 5, 1 + 1.6f}, "in action");

    // Only one out of action seen: his position at a kneeling eye height.
    shooter.seen = {combatant(2)};
    ASSERT_TRUE(shooter.commandAimPoint(out, -1));
    expectNearPoint(out, {50, 50, 1.25f}, "out of action");

    // None seen: the newest sighting raised by 1.25 m.
    shooter.seen.clear();
    shooter.lastSeen[combatant(0)] = Sighting{{1, 2, 3}, 4000};
    // The second value is the time, so 9000 beats 4000, and the height becomes 9 + 1.25 = 10.25.
    shooter.lastSeen[combatant(3)] = Sighting{{7, 8, 9}, 9000};
    ASSERT_TRUE(shooter.commandAimPoint(out, -1));
    expectNearPoint(out, {7, 8, 10.25f}, "last seen");

    // Never seen at all: no point.
    shooter.lastSeen.clear();
    EXPECT_FALSE(shooter.commandAimPoint(out, -1));

    // Asked as if it were the command, with another command in force, which stays.
    shooter.command = UnitCommand::face(1.5f);
    shooter.seen = {combatant(0), combatant(1)};
    ASSERT_TRUE(shooter.aimPointForUnitTarget(&target, out));
    expectNearPoint(out, {15, 5, 1 + 1.6f}, "as if targeted");
    // The unit's own command must read the same afterwards, kind and angle alike, because the
    // question is only hypothetical.
    EXPECT_EQ(shooter.command.kind, uint32_t(kCommandFace));
    EXPECT_FLOAT_EQ(shooter.command.angle, 1.5f);
    EXPECT_FALSE(shooter.aimPointForUnitTarget(nullptr, out));
}

// The base point is the unit's centroid, or the vehicle's position when aboard. Smoke lands 20
// away on the ground; an angle of -1 means none was given, so the direction comes from the unit's
// facing, or from the vehicle's heading if it has no discharger. Arc and face return false yet
// still write a point, so only the result says whether there is an aim.
TEST_F(CommandAimTest, AimPointByKindFromTheBasePoint) {
    FakeUnit unit;  // centroid (100, 100, 0), facing 0
    struct Case {
        const char* name;
        uint32_t kind;
        float angle;
        Vehicle* aboard;
        bool found;
        Vec3 point;
    };
    env.vehicleWithDischarger = vehicle(1);
    const Case cases[] = {
        {"smoke at its angle", kCommandSmoke, kAimTestPi / 2, nullptr, true, {100, 120, 1}},
        {"smoke ahead on foot", kCommandSmoke, -1.0f, nullptr, true, {120, 100, 1.2f}},
        {"smoke along the vehicle", kCommandSmoke, -1.0f, vehicle(0),
         true, {300 + 20 * std::cos(0.5f), 40 + 20 * std::sin(0.5f), 0.01f * (300 + 20 * std::cos(0.5f))}},
        {"discharger: unit's facing", kCommandSmoke, -1.0f, vehicle(1), true, {320, 40, 3.2f}},
        {"smoke here", kCommandSmokeHere, 0.0f, nullptr, true, {100, 100, 1}},
        {"area", kCommandArea, 0.0f, nullptr, true, {30, 20, 2}},
        {"arc: a point but no aim", kCommandArc, 0.0f, nullptr, false, {1100, 100, 11}},
        {"face: no aim", kCommandFace, 0.0f, nullptr, false, {100, 100, 1}},
    };
    for (const Case& c : cases) {
        // A fresh command for each case, so nothing carries over. The cell is set for all of them
        // but matters only to the area kind.
        unit.command = UnitCommand();
        unit.command.kind = c.kind;
        unit.command.angle = c.angle;
        unit.command.cell = 203;
        unit.command.arc.centreBearing = 0.0f;
        unit.vehicle = c.aboard;
        Vec3 out(-1.0f, -1.0f, -1.0f);
        EXPECT_EQ(unit.commandAimPoint(out, -1), c.found) << c.name;
        expectNearPoint(out, c.point, c.name);
    }
    unit.vehicle = nullptr;
}

TEST_F(CommandAimTest, WaypointCommandsAimFromTheWaypoint) {
    FakeUnit unit;
    Waypoint atCell = Waypoint::toCell(1, 505);  // (50, 50)
    atCell.command.kind = kCommandSmokeHere;
    Waypoint atPoint = Waypoint::toCell(1, 1);
    // The exact point takes precedence over the waypoint's cell: cell 1 would be (10, 0), but the
    // smoke starts from (200, 10).
    atPoint.hasPoint = 1;
    atPoint.pointX = 200.0f;
    atPoint.pointY = 10.0f;
    atPoint.command.kind = kCommandSmoke;
    atPoint.command.angle = 0.0f;
    unit.pushWaypoint(atCell);
    unit.pushWaypoint(atPoint);
    Vec3 out;
    ASSERT_TRUE(unit.commandAimPoint(out, 0));
    // The height is the ground's, 0.01 * 50, not the cell's own 2.
    expectNearPoint(out, {50, 50, 0.5f}, "smoke at the cell");
    ASSERT_TRUE(unit.commandAimPoint(out, 1));
    expectNearPoint(out, {220, 10, 2.2f}, "smoke ahead of the point");
    // Index 2 is one past the last waypoint; it must give no point, just like an index far beyond.
    EXPECT_FALSE(unit.commandAimPoint(out, 2));
    EXPECT_FALSE(unit.commandAimPoint(out, 99));
}

// The cell is set but not used for aiming: without a mission there is no aim, even though
// targetPosition would give (30, 20, 2) for the same command.
TEST_F(CommandAimTest, SupportAreaAimsAtTheMissionsTarget) {
    FakeUnit unit;
    unit.command.kind = kCommandSupportArea;
    unit.command.cell = 203;
    Vec3 out;
    EXPECT_FALSE(unit.commandAimPoint(out, -1));
    env.hasMission = true;
    ASSERT_TRUE(unit.commandAimPoint(out, -1));
    expectNearPoint(out, env.missionTarget, "mission");
}

// Cells 1000 and up are storeys of one building: storey = cell - 1000, of three left standing.
struct BuildingTestEnv : FakeUnitEnv {
    std::vector<uint32_t> told;
    bool buildingStoreyOfCell(uint32_t cell, uint32_t& storey, uint32_t& count) const override {
        // Ground cells return early and leave storey and count unset. For the others a count of 3
        // means that storeys 0 to 2 are standing.
        if (cell < 1000) return false;
        storey = cell - 1000;
        count = 3;
        return true;
    }
    void noteBuildingDestination(uint32_t cell) override { told.push_back(cell); }
};

TEST(CheckBuildingDestinations, OnlyStandingStoreysOfCellDestinationsAreTold) {
    UnitTestScope scope;
    BuildingTestEnv env;
    installUnitEnvironment(&env);
    FakeUnit unit;
    struct Case {
        uint32_t cell;
        bool isCell;
    };
    // Ground, storeys 0 and 2, storey 3 of a building down to three, a vehicle to board.
    for (const Case& c : {Case{40, true}, Case{1000, true}, Case{1002, true}, Case{1003, true}, Case{1001, false}}) {
        Waypoint w = Waypoint::toCell(1, c.cell);
        // With this cleared, 1001 is no cell destination and must be skipped, although storey 1
        // stands.
        w.isCell = c.isCell ? 1 : 0;
        unit.pushWaypoint(w);
    }
    unit.checkBuildingDestinations();
    // Cell 40 is in no building, and 1003 asks for storey 3 of three. The rest must come in
    // waypoint order.
    EXPECT_EQ(env.told, (std::vector<uint32_t>{1000, 1002}));
    // env is local to this test, so the scope's environment has to be back before it goes.
    installUnitEnvironment(&scope.env);
}

}  // namespace
