// Occupants as the battle sees them: how open a man aboard sits to a threat
// under each crew protection class, which unit the vehicle belongs to, and who
// takes it over when the owning unit's last man climbs out.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "crew_test_fixture.h"
#include "units/team/team.h"
#include "vehicles/vehicle.h"

namespace {

using namespace crewtest;

// Factor from degrees to radians, so that bearings in the cases can be written in degrees while
// the hull heading stays in radians.
constexpr float kDeg = 3.1415927f / 180.0f;
constexpr uint32_t kRoleCommander = 16;  // a crew rank above 2
constexpr uint32_t kRoleRifleman = 1;    // crew rank 0
constexpr uint32_t kExposedSeatKind = 2;
constexpr uint32_t kClosedSeatKind = 0;
const Vec3 kAt(100.0f, 100.0f, 0.0f);

// Fixture for exposure tests with two men: one in the commander's station and one with no station
// in this vehicle. Comparing their results shows whether a protection class looks at the seat or
// just at the bearing of the threat.
class OccupantExposureTest : public CrewFixture {
protected:
    void SetUp() override {
        CrewFixture::SetUp();
        v->WorldObject::position = kAt;
        v->orientation = Quaternion::fromAxisAngle(Vec3(0, 0, 1), 0.0f);
        // Every seat starts as a closed kind, because an exposed kind settles the answer before
        // the protection class has a say.
        for (CrewPositionRecord& p : custom.crew) p.seatKind = kClosedSeatKind;
        seated = man(kCommander).occupant;
        // He sits 2 m up, the same as threatAt's default height, so a default threat is level with
        // him and steepness plays no part unless a test asks for it.
        seated->WorldObject::position = kAt + Vec3(0, 0, 2.0f);
        SoldierUnitData data;
        soldiers.push_back(Soldier::create(5, 3, 99, data, nullptr));
        stranger = soldiers.back().get();
    }
    // A threat on the ground 50 m off, at the bearing (degrees) from the hull heading.
    Vec3 threatAt(float offDegrees, float height = 2.0f) const {
        // The offset is added to the current hull heading, so the orientation must be set before
        // this is called. With heading 0 and 90 degrees off, the threat stands at (100, 150).
        const float b = v->heading() + offDegrees * kDeg;
        return kAt + Vec3(50.0f * std::cos(b), 50.0f * std::sin(b), height);
    }
    // Writes the class into the type record and then asks the vehicle. The class stays set
    // afterwards, which is why the tests go through this helper rather than calling
    // occupantExposure directly.
    OccupantExposure exposureOf(const Soldier* s, uint32_t cls, const Vec3& threat) {
        custom.crewProtectionClass = cls;
        return v->occupantExposure(s, threat);
    }
    // The station holds an index into the type's crew records, so the seat is looked up through it
    // instead of by the station's own number.
    CrewPositionRecord& commanderSeat() { return custom.crew[v->stations[kCommander].position]; }

    Soldier* seated = nullptr;
    Soldier* stranger = nullptr;  // a soldier with no station here
};

// Neither the bearing nor having a seat changes the result for these class numbers: 9 and 200 lie
// past the known classes and fall back to the same answer as 0.
TEST_F(OccupantExposureTest, ClassZeroAndUnknownClassesLeaveEveryOccupantPartlyExposed) {
    for (uint32_t cls : {0u, 9u, 200u})
        for (float off : {0.0f, 90.0f, 180.0f, 270.0f})
            for (const Soldier* s : {seated, stranger})
                EXPECT_EQ(exposureOf(s, cls, threatAt(off)), OccupantExposure::Partly) << cls << " " << off;
}

// The limit is 135 degrees to either side of the heading, and the limit itself counts as behind:
// 134 is sheltered, while 135 and 136 are exposed.
TEST_F(OccupantExposureTest, ClassOneIsOpenOnlyToThreatsFromBehind) {
    // The boundary as a bearing exactly 135 degrees off: the point (-1, 1) from the hull.
    EXPECT_EQ(exposureOf(seated, 1, kAt + Vec3(-10.0f, 10.0f, 2.0f)), OccupantExposure::Exposed);
    struct Case {
        float heading, off;
        OccupantExposure want;
    };
    // The rows at heading 5.5 need the angle difference wrapped. At 120 degrees off, the absolute
    // bearing is 5.5 + 2.09 = 7.59, or 1.31 after a full turn; 1.31 - 5.5 is -4.19 rad, or 240
    // degrees, which would read as behind if it were not wrapped back to 120.
    const Case cases[] = {
        {0.0f, 0.0f, OccupantExposure::Sheltered},     {0.0f, 134.0f, OccupantExposure::Sheltered},
        {0.0f, -134.0f, OccupantExposure::Sheltered},  {0.0f, 136.0f, OccupantExposure::Exposed},
        {0.0f, 180.0f, OccupantExposure::Exposed},     {0.0f, -140.0f, OccupantExposure::Exposed},
        {5.5f, 170.0f, OccupantExposure::Exposed},     {5.5f, -10.0f, OccupantExposure::Sheltered},
        {5.5f, 120.0f, OccupantExposure::Sheltered},   {1.0f, -150.0f, OccupantExposure::Exposed},
    };
    for (const Case& c : cases) {
        // Turned before threatAt is called below, since that reads the heading to place the
        // threat.
        v->orientation = Quaternion::fromAxisAngle(Vec3(0, 0, 1), c.heading);
        for (const Soldier* s : {seated, stranger})
            EXPECT_EQ(exposureOf(s, 1, threatAt(c.off)), c.want) << c.heading << " " << c.off;
    }
}

// The seat kind outranks the class: a threat from dead ahead would give partly exposed under class
// 0 and sheltered under class 1, yet this seat gives exposed under all nine classes tried.
TEST_F(OccupantExposureTest, AnAlwaysExposedSeatIsExposedWhateverTheClass) {
    commanderSeat().seatKind = kExposedSeatKind;
    for (uint32_t cls = 0; cls <= 8; ++cls) EXPECT_EQ(exposureOf(seated, cls, threatAt(0.0f)), OccupantExposure::Exposed);
    // The man without a seat is judged by the class alone.
    EXPECT_EQ(exposureOf(stranger, 1, threatAt(0.0f)), OccupantExposure::Sheltered);
}

TEST_F(OccupantExposureTest, ClassTwoShowsAClosedDownManOnlyToSteepThreats) {
    // Mode 0 is closed down. The man without a station has no hatch to shut, so from the front he
    // gets the plain partly exposed answer.
    v->stations[kCommander].mode = 0;
    EXPECT_EQ(exposureOf(stranger, 2, threatAt(0.0f)), OccupantExposure::Partly);
    EXPECT_EQ(exposureOf(seated, 2, threatAt(0.0f)), OccupantExposure::Sheltered);
    // Being closed down does not help against a threat from directly behind, as under class 1.
    EXPECT_EQ(exposureOf(seated, 2, threatAt(180.0f)), OccupantExposure::Exposed);
    // 50 m off and 2 m below or 7 m above his eye: about 2.3 and 5.7 degrees.
    EXPECT_EQ(exposureOf(seated, 2, threatAt(0.0f, 0.0f)), OccupantExposure::Sheltered);
    // Height 7 is 5 m above the man's own 2 m; over 50 m that is atan(0.1), about 5.7 degrees,
    // which is steep enough to reach him.
    EXPECT_EQ(exposureOf(seated, 2, threatAt(0.0f, 7.0f)), OccupantExposure::Partly);
    // Height -3 is 5 m below him, the same 5.7 degrees downwards, so steepness counts in both
    // directions.
    EXPECT_EQ(exposureOf(seated, 2, threatAt(0.0f, -3.0f)), OccupantExposure::Partly);
    v->stations[kCommander].mode = 1;
    // With the hatch no longer shut, even the level threat from ahead finds him partly exposed.
    EXPECT_EQ(exposureOf(seated, 2, threatAt(0.0f)), OccupantExposure::Partly);
}

TEST_F(OccupantExposureTest, ClassesThreeToSixGoByTheHatch) {
    struct Case {
        uint32_t cls;
        int32_t mode;
        float height;
        OccupantExposure want;
    };
    // Each threat comes from behind, to show that these classes have no open rear as class 2 has.
    // Height 9 is 7 m above the man, about 8 degrees: that reaches a closed-down man under class 3
    // but not under classes 5 and 6.
    const Case cases[] = {
        {3, 0, 2.0f, OccupantExposure::Sheltered}, {3, 0, 9.0f, OccupantExposure::Partly},
        {3, 1, 2.0f, OccupantExposure::Partly},    {4, 0, 2.0f, OccupantExposure::Sheltered},
        {4, 2, 2.0f, OccupantExposure::Partly},    {5, 0, 9.0f, OccupantExposure::Sheltered},
        {5, 1, 2.0f, OccupantExposure::Partly},    {6, 0, 9.0f, OccupantExposure::Sheltered},
        {6, 2, 2.0f, OccupantExposure::Partly},
    };
    for (const Case& c : cases) {
        v->stations[kCommander].mode = c.mode;
        EXPECT_EQ(exposureOf(seated, c.cls, threatAt(180.0f, c.height)), c.want) << c.cls << " " << c.mode;
        // Without a station there is no hatch state to judge by, so the answer stays the same for
        // each row.
        EXPECT_EQ(exposureOf(stranger, c.cls, threatAt(180.0f, c.height)), OccupantExposure::Partly);
    }
    // Class 6: a seat from which he fires his own weapon leaves him exposed.
    v->stations[kCommander].mode = 0;
    // The allowance alone does not make it a firing seat; at least one mode must also permit
    // firing, so he is still sheltered after the loop clears them all.
    commanderSeat().personalWeaponAllowance = 30.0f;
    for (PoseBlock& m : commanderSeat().modes) m.mayFire = 0;
    EXPECT_EQ(exposureOf(seated, 6, threatAt(0.0f)), OccupantExposure::Sheltered);
    // Firing is allowed in mode 1 while he sits in mode 0, so the seat's modes are looked at as a
    // whole and not just the one he is in.
    commanderSeat().modes[1].mayFire = 1;
    EXPECT_EQ(exposureOf(seated, 6, threatAt(0.0f)), OccupantExposure::Exposed);
    // The same seat under class 5 keeps him sheltered: own-weapon fire matters to class 6 and not
    // to its neighbour.
    EXPECT_EQ(exposureOf(seated, 5, threatAt(0.0f)), OccupantExposure::Sheltered);
}

// Class 7 turns on the bearing alone, with its limit between the 74 and 76 degrees tried here, and
// opens him only partly. Class 8 turns on the crew rank of the seat's role, so a man without a
// seat is sheltered.
TEST_F(OccupantExposureTest, ClassSevenIsOpenToTheFrontAndClassEightAtCrewSeats) {
    for (const Soldier* s : {seated, stranger}) {
        EXPECT_EQ(exposureOf(s, 7, threatAt(0.0f)), OccupantExposure::Partly);
        EXPECT_EQ(exposureOf(s, 7, threatAt(-74.0f)), OccupantExposure::Partly);
        EXPECT_EQ(exposureOf(s, 7, threatAt(76.0f)), OccupantExposure::Sheltered);
        EXPECT_EQ(exposureOf(s, 7, threatAt(180.0f)), OccupantExposure::Sheltered);
    }
    EXPECT_EQ(exposureOf(stranger, 8, threatAt(0.0f)), OccupantExposure::Sheltered);
    commanderSeat().role = kRoleCommander;
    EXPECT_EQ(exposureOf(seated, 8, threatAt(0.0f)), OccupantExposure::Exposed);
    commanderSeat().role = kRoleRifleman;
    EXPECT_EQ(exposureOf(seated, 8, threatAt(0.0f)), OccupantExposure::Sheltered);
}

// Ownership: teams whose members sit in the tank's stations.
using VehicleOwnershipTest = CrewFixture;

// The successor is sought only once no man of the owner is left. The loader's team is passed over
// because it is getting off, so the unit of the man in station 3 takes the vehicle.
TEST_F(VehicleOwnershipTest, TheLastOwningManOutHandsTheVehicleToTheFirstOccupantNotGettingOff) {
    Team& owner = team();
    Team& leaving = team();
    Team& staying = team();
    Soldier* a = seatMember(owner, kCommander);
    Soldier* b = seatMember(owner, kGunner);
    seatMember(leaving, kLoader);
    seatMember(staying, 3);
    leaving.state = 13;  // getting off
    v->ownerUnit = &owner;

    v->removeOccupant(a, true);
    EXPECT_EQ(v->stationOf(a), nullptr);
    EXPECT_EQ(v->ownerUnit, &owner) << "another man of the owner is still aboard";
    v->removeOccupant(b, true);
    EXPECT_EQ(v->ownerUnit, &staying);
}

// The loader belongs to the owner but is out of action, so he does not keep the vehicle for it;
// the gunner's team is getting off and cannot take it either.
TEST_F(VehicleOwnershipTest, WhenEveryoneLeftIsGettingOffTheVehicleHasNoOwner) {
    Team& owner = team();
    Team& leaving = team();
    Soldier* a = seatMember(owner, kCommander);
    seatMember(leaving, kGunner);
    Soldier* fallen = seatMember(owner, kLoader);
    fallen->timeOutOfAction = 1000;  // a casualty aboard keeps no ownership
    leaving.state = 13;
    v->ownerUnit = &owner;
    v->removeOccupant(a, true);
    EXPECT_EQ(v->ownerUnit, nullptr);
}

// Two causes, one per pass, each with a fit man of another unit aboard who would otherwise take
// over: first a lost vehicle, then a controller flag with a controlling unit set.
TEST_F(VehicleOwnershipTest, NoSuccessorForALostVehicleOrOneWhoseControllerKeepsCommand) {
    for (int c = 0; c < 2; ++c) {
        Team& owner = team();
        Team& other = team();
        Soldier* a = seatMember(owner, kCommander);
        seatMember(other, kGunner);
        v->ownerUnit = &owner;
        // Condition, controller and flag are reset on each pass, so that the first cause cannot
        // decide the second.
        v->condition = 0;
        v->crewUnit = nullptr;
        custom.controllerFlag = 0;
        if (c == 0) {
            v->condition = uint32_t(VehicleCondition::BailingOutLost);
        } else {
            custom.controllerFlag = 1;
            v->crewUnit = &other;
        }
        v->removeOccupant(a, true);
        EXPECT_EQ(v->ownerUnit, nullptr) << c;
        // Clears the other unit's gunner away, so that the next pass starts with just the men it
        // seats itself.
        for (CrewStation& st : v->stations) st.empty();
    }
}

// A guest's departure empties his seat without touching the owner. Removing him again, or removing
// nobody, must be harmless.
TEST_F(VehicleOwnershipTest, LeavingAsAStrangerOrFromNoSeatChangesNothing) {
    Team& owner = team();
    Team& other = team();
    seatMember(owner, kCommander);
    Soldier* guest = seatMember(other, kGunner);
    v->ownerUnit = &owner;
    v->removeOccupant(guest, true);
    EXPECT_EQ(v->ownerUnit, &owner);
    EXPECT_EQ(v->stations[kGunner].occupant, nullptr);
    v->removeOccupant(guest, true);  // no longer aboard
    v->removeOccupant(nullptr, true);
    EXPECT_EQ(v->ownerUnit, &owner);
}

// The reference unit is the controlling unit when there is one and otherwise the owner; passing
// true asks about the owner even when a controller is set. A null unit matches only when the
// reference unit is null too.
TEST_F(VehicleOwnershipTest, BelongsToFollowsTheReferenceUnit) {
    Team& owner = team();
    Team& controller = team();
    EXPECT_TRUE(v->belongsTo(nullptr, false)) << "no reference unit";
    EXPECT_FALSE(v->belongsTo(&owner, false));
    v->ownerUnit = &owner;
    EXPECT_FALSE(v->belongsTo(nullptr, false));
    EXPECT_TRUE(v->belongsTo(&owner, false));
    EXPECT_FALSE(v->isControlledBy(&owner));
    v->crewUnit = &controller;
    EXPECT_TRUE(v->belongsTo(&controller, false));
    EXPECT_FALSE(v->belongsTo(&owner, false));
    EXPECT_TRUE(v->belongsTo(&owner, true));
    EXPECT_FALSE(v->belongsTo(&controller, true));
    EXPECT_TRUE(v->isControlledBy(&controller));
    EXPECT_FALSE(v->isControlledBy(nullptr));
    v->ownerUnit = nullptr;
    // The controller is still set here, but true looks past it to the owner, which is now null and
    // so equals the unit asked about.
    EXPECT_TRUE(v->belongsTo(nullptr, true));
}

}  // namespace
