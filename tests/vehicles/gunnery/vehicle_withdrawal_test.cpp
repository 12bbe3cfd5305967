// A vehicle endangered by what it cannot answer withdraws: the cones and rings
// of its search, when it backs to the cell, which orders leave it free to
// react, and the withdrawal itself against a world that answers the search.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../vehicle_test_support.h"
#include "units/team/team.h"
#include "vehicles/gunnery/vehicle_threats.h"
#include "vehicles/gunnery/vehicle_withdrawal.h"

namespace withdrawal_test {

using vehicle_test::makeVehicle;
using vehicle_test::VehicleScene;

constexpr float kPi = 3.14159265f;
constexpr float kDeg = kPi / 180.0f;

// Checks the search's angles against fixed radians. In degrees, the preferred angle is 20, or 10
// once the vehicle has acted. The front and rear cones are 70 and 110, or 60 and 135 for a vehicle
// that faces its threats. The two flags do not influence each other's angles.
TEST(VehicleWithdrawalSearch, ConesByWhetherItActedAndFacesItsThreats) {
    struct Case {
        bool acted, faces;
        float preferred, front, rear;
    };
    for (const Case& c : {Case{false, false, 0.3490658f, 1.2217305f, 1.9198622f},
                          Case{true, false, 0.1745329f, 1.2217305f, 1.9198622f},
                          Case{false, true, 0.3490658f, 1.0471976f, 2.3561945f},
                          Case{true, true, 0.1745329f, 1.0471976f, 2.3561945f}}) {
        const WithdrawalCones got = withdrawalCones(c.acted, c.faces);
        EXPECT_FLOAT_EQ(got.preferred, c.preferred) << c.acted << c.faces;
        EXPECT_FLOAT_EQ(got.front, c.front) << c.acted << c.faces;
        EXPECT_FLOAT_EQ(got.rear, c.rear) << c.acted << c.faces;
    }
}

TEST(VehicleWithdrawalSearch, RingsBySixAndADrawOfFourFewerOneAfterActing) {
    struct Case {
        bool acted;
        float draw;
        int32_t tries;
    };
    // The draws sit on both sides of a step. Without acting, 6 plus the whole part of four times
    // the draw: 0.2499 gives 0.9996 and stays at 6, 0.25 gives 1 and makes 7. After acting, 5 plus
    // the whole part of three times the draw: 0.3333 stays at 5, 0.3334 makes 6. A draw stays
    // below 1, so the tops are 9 and 7.
    for (const Case& c : {Case{false, 0.0f, 6}, Case{false, 0.2499f, 6}, Case{false, 0.25f, 7}, Case{false, 0.9999f, 9},
                          Case{true, 0.0f, 5}, Case{true, 0.3333f, 5}, Case{true, 0.3334f, 6}, Case{true, 0.9999f, 7}})
        EXPECT_EQ(withdrawalTries(c.acted, c.draw), c.tries) << c.acted << " " << c.draw;
}

TEST(VehicleWithdrawalSearch, WhenItBacksToTheCell) {
    const Vec3 here(100.0f, 100.0f, 0.0f);
    const Vec3 threatEast(600.0f, 100.0f, 0.0f);
    struct Case {
        const char* what;
        float heading;
        Vec3 cell;
        bool withThreat, faces;
        uint32_t typeId;
        bool backs;
    };
    // In the second row the hull points west and the cell lies straight behind it, yet the vehicle
    // does not back, because with a known threat point and a vehicle that faces its threats the
    // threat's direction counts and not the hull's. The third cell is offset by 5 and 30, about 80
    // degrees from the threat's bearing, and is not backed to. If either the point or the facing
    // is missing, the hull decides, and the turn to reversing falls between the 95 and 110 degree
    // rows.
    const Case cases[] = {
        // Facing its threats it keeps its front to them.
        {"cell behind as the threat sees it", 0.0f, Vec3(80.0f, 110.0f, 0.0f), true, true, 1, true},
        {"cell toward the threat's side", kPi, Vec3(120.0f, 100.0f, 0.0f), true, true, 1, false},
        {"cell beyond square across the threat's line", 0.0f, Vec3(105.0f, 130.0f, 0.0f), true, true, 1, false},
        // Otherwise the cell's bearing off the hull decides.
        {"no threat point, cell behind the hull", 0.0f, Vec3(80.0f, 100.0f, 0.0f), false, true, 1, true},
        {"no threat point, cell 90 degrees off", 0.0f, Vec3(100.0f, 130.0f, 0.0f), false, true, 1, false},
        {"unarmoured, cell 110 degrees off", 0.0f, here + Vec3(std::cos(110.0f * kDeg), std::sin(110.0f * kDeg), 0) * 20.0f,
         true, false, 1, true},
        {"unarmoured, cell 95 degrees off", 0.0f, here + Vec3(std::cos(95.0f * kDeg), std::sin(95.0f * kDeg), 0) * 20.0f,
         true, false, 1, false},
        {"the one type that never backs", 0.0f, Vec3(80.0f, 100.0f, 0.0f), false, false, kNeverBacksTypeId, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(withdrawalReverses(here, c.heading, c.cell, c.withThreat ? &threatEast : nullptr, c.faces, c.typeId),
                  c.backs)
            << c.what;
}

TEST(VehicleWithdrawalSearch, OrdersThatLeaveTheVehicleFreeToReact) {
    Team owner;
    EXPECT_TRUE(ordersAllowReaction(owner)) << "no waypoints";
    struct Case {
        uint32_t kind;
        bool allows;
    };
    // A plain move and backing away carry on; a cautious advance reacts.
    for (const Case& c : {Case{1, false}, Case{11, false}, Case{5, true}, Case{3, true}, Case{9, true}}) {
        // Replaces the whole list with a single waypoint, so each kind is judged alone. The cell
        // is the same in every row, which leaves the kind as the only difference.
        owner.waypoints.assign(1, Waypoint::toCell(c.kind, 7));
        EXPECT_EQ(ordersAllowReaction(owner), c.allows) << c.kind;
    }
}

// A world that answers the search with a cell chosen by the test, and lets
// the points the test chooses see the vehicle.
struct WithdrawingWorld : vehicle_test::RecordingWorld {
    // False by default, so a test that does not set it sees every attempt to place the threat
    // fail.
    bool pointsSee = false;
    bool hasCell = true;
    WithdrawalCell cell;
    std::vector<Vec3> pointsTried;
    std::vector<WithdrawalSearch> searches;
    // The question is kept even when no cell is given, so a test can tell a search that failed
    // from one that was never made. On failure out is left untouched.
    bool findWithdrawalCell(const WithdrawalSearch& ask, WithdrawalCell& out) override {
        searches.push_back(ask);
        if (hasCell) out = cell;
        return hasCell;
    }
    bool groundPointSees(float x, float y, int32_t, const Vehicle&) override {
        pointsTried.push_back(Vec3(x, y, 0.0f));
        return pointsSee;
    }
};

// Sets a tank at a known place with one remembered contact and an owner without orders, then runs
// the withdrawal on a list of threats. The tests read the outcome from three places: the searches
// the world recorded, the owner's waypoints and the tank's contacts.
class VehicleWithdrawal : public ::testing::Test {
protected:
    void SetUp() override {
        installVehicleWorld(&world);
        tank = makeVehicle(vehicle_test::kMediumTankRow);
        tank->ownerUnit = &owner;
        tank->placeAt(here, true, 0.0f);
        // One blank contact is enough to show the outcome: a withdrawal empties the memory, a
        // vehicle that stays keeps exactly this one.
        ThreatContact remembered;
        tank->threatContacts.push_back(remembered);
        // The number is only a marker to find again in the waypoint. The position lies about 173
        // degrees off the heading of 0, well inside the angles at which the tank backs.
        world.cell.cell = 4321;
        world.cell.position = here + Vec3(-40.0f, 5.0f, 0.0f);  // behind the hull, away from the threat
    }
    void TearDown() override {
        // Both links are cut while the team and the world still exist, since the fixture's members
        // are destroyed only after this.
        tank->ownerUnit = nullptr;
        installVehicleWorld(nullptr);
    }
    static VehicleThreat threat(float bearing, int32_t level, int32_t answer, bool seen) {
        VehicleThreat t;
        t.bearing = bearing;
        t.level = level;
        t.answer = answer;
        t.seen = seen;
        return t;
    }
    bool withdraw(const std::vector<VehicleThreat>& threats, bool acted = false) {
        list.clear();
        // The list holds pointers into the caller's vector, often a temporary, so they are good
        // only during this call. The next call clears them before adding its own.
        for (const VehicleThreat& t : threats) list.push_back(&t);
        return withdrawFromThreat(*tank, list, acted);
    }

    VehicleScene scene;
    WithdrawingWorld world;
    Team owner;
    std::unique_ptr<Vehicle> tank;
    const Vec3 here{500.0f, 500.0f, 0.0f};
    std::vector<const VehicleThreat*> list;
};

TEST_F(VehicleWithdrawal, AwayFromADangerousThreatBackingWithItsFrontToIt) {
    world.pointsSee = true;
    ASSERT_TRUE(withdraw({threat(0.0f, 3, 0, true)}));
    ASSERT_EQ(world.searches.size(), 1u);
    const WithdrawalSearch& ask = world.searches[0];
    EXPECT_NEAR(ask.awayBearing, kPi, 1e-5f);
    EXPECT_EQ(ask.eyeClass, kVehicleEyeClass);
    EXPECT_EQ(ask.mobilityClass, tank->mapMobilityClass());
    // The number of tries comes from a random draw, so only its range for a vehicle that has not
    // acted can be checked.
    EXPECT_GE(ask.tries, 6);
    EXPECT_LE(ask.tries, 9);
    EXPECT_FLOAT_EQ(ask.preferredAngle, 0.3490658f);
    EXPECT_FLOAT_EQ(ask.frontCone, 1.0471976f) << "a tank fights facing its threats";
    // The first point tried saw the vehicle: it is where the threat fires from.
    ASSERT_EQ(world.pointsTried.size(), 1u);
    ASSERT_TRUE(ask.hasThreatPoint);
    // The threat's bearing is 0, so the point lies due east and the difference in x is the whole
    // distance.
    const float range = ask.threatPoint.x - here.x;
    EXPECT_GE(range, 200.0f);
    EXPECT_LT(range, 1200.0f);
    EXPECT_NEAR(ask.threatPoint.y, here.y, 1e-3f) << "along the threat's bearing";
    ASSERT_EQ(owner.waypoints.size(), 1u);
    EXPECT_EQ(owner.waypoints[0].cell, 4321u);
    EXPECT_EQ(owner.waypoints[0].kind, 11u) << "it backs away";
    EXPECT_TRUE(tank->threatContacts.empty()) << "the memory is cleared";
}

TEST_F(VehicleWithdrawal, TenFailedPointTriesLeaveNoThreatPointButTheCellIsAskedFor) {
    world.cell.position = here + Vec3(0.0f, 40.0f, 0.0f);  // 90 degrees off the hull
    ASSERT_TRUE(withdraw({threat(0.0f, 3, 0, true)}));
    // The world lets no point see the vehicle, so every attempt is used up before the search goes
    // ahead without a threat point.
    EXPECT_EQ(world.pointsTried.size(), size_t(kThreatPointTries));
    ASSERT_EQ(world.searches.size(), 1u);
    EXPECT_FALSE(world.searches[0].hasThreatPoint);
    ASSERT_EQ(owner.waypoints.size(), 1u);
    EXPECT_EQ(owner.waypoints[0].kind, 1u) << "a cell off its flank is driven to";
}

TEST_F(VehicleWithdrawal, TheFirstDangerousThreatItSeesIsTheOneItLeaves) {
    // The first threat is dangerous but unseen, and the third is seen but has an answer of 1. The
    // second, at 90 degrees, is therefore the one left, and away from it is 270 degrees.
    ASSERT_TRUE(withdraw({threat(0.0f, 3, 0, false), threat(0.5f * kPi, 4, 0, true), threat(1.0f, 3, 1, true)}));
    EXPECT_NEAR(world.searches.at(0).awayBearing, 1.5f * kPi, 1e-5f);
    world.searches.clear();
    owner.waypoints.clear();  // the withdrawal's own move does not react again
    // The first withdrawal also emptied the tank's memory, and this one still goes ahead: the list
    // passed in decides, not the remembered contacts.
    ASSERT_TRUE(withdraw({threat(0.25f * kPi, 3, 0, false), threat(0.5f * kPi, 4, 0, false)}));
    EXPECT_NEAR(world.searches.at(0).awayBearing, 1.25f * kPi, 1e-5f) << "none seen: the first";
}

TEST_F(VehicleWithdrawal, AfterLayingSmokeItSearchesFewerRingsAndPrefersANarrowerCone) {
    ASSERT_TRUE(withdraw({threat(0.0f, 3, 0, true)}, true));
    EXPECT_GE(world.searches.at(0).tries, 5);
    EXPECT_LE(world.searches.at(0).tries, 7);
    EXPECT_FLOAT_EQ(world.searches.at(0).preferredAngle, 0.1745329f);
}

struct StaysCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    int32_t level, answer;  // of the only threat
    bool immobile;
    uint32_t waypointKind;  // 0: none
    bool cellFound;
    bool searched;
    uint32_t threatMode = 0;  // the vehicle's: only mode 0 lets it react
};

class VehicleWithdrawalStays : public VehicleWithdrawal, public ::testing::WithParamInterface<StaysCase> {};

// Each row has one reason to stay. All but the missing cell stop the vehicle before it asks the
// world, which is what the searched flag tells apart.
TEST_P(VehicleWithdrawalStays, AndKeepsItsOrdersAndMemory) {
    const StaysCase& c = GetParam();
    if (c.immobile) tank->speedFactor = 0.0f;
    if (c.waypointKind != 0) owner.waypoints.assign(1, Waypoint::toCell(c.waypointKind, 99));
    world.hasCell = c.cellFound;
    // The row's mode goes into crewTransferMode. Rows that leave it out get 0, so some other
    // condition has to hold the tank back.
    tank->crewTransferMode = c.threatMode;
    EXPECT_FALSE(withdraw({threat(0.0f, c.level, c.answer, true)}));
    EXPECT_EQ(world.searches.size(), c.searched ? 1u : 0u);
    EXPECT_EQ(owner.waypoints.size(), c.waypointKind != 0 ? 1u : 0u);
    // Cell 99 is the order given above; a withdrawal would have put 4321 in its place.
    if (c.waypointKind != 0) EXPECT_EQ(owner.waypoints[0].cell, 99u);
    EXPECT_EQ(tank->threatContacts.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VehicleWithdrawalStays,
    ::testing::Values(StaysCase{"a_minor_threat", 3, 1, false, 0, true, false},
                      StaysCase{"immobilised", 3, 0, true, 0, true, false},
                      StaysCase{"on_a_plain_move", 3, 0, false, 1, true, false},
                      StaysCase{"no_better_cell", 3, 0, false, 0, false, true},
                      StaysCase{"just_boarded", 3, 0, false, 0, true, false, 1},
                      StaysCase{"dismount_ordered", 3, 0, false, 0, true, false, 2},
                      StaysCase{"its_men_climbing_out", 3, 0, false, 0, true, false, 3}),
    [](const ::testing::TestParamInfo<StaysCase>& i) { return std::string(i.param.name); });

}  // namespace withdrawal_test
