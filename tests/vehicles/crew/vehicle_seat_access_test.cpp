// Getting into a seat and where a man is on his way: the hatch he boards by
// (shut and broken hatches, the fallback chain, bad positions), the mode he
// takes by his seat and weapon, his frame between seat and hatch or another
// seat, the men aboard as passengers, the vision devices of a seat, the hatches
// after a man leaves, a weapon carried off standing for its mount, and the
// swap into a weapon's seat.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "crew_test_fixture.h"
#include "soldiers/tables/soldier_tables.h"
#include "units/team/team.h"
#include "vehicles/vehicle.h"

namespace {

using namespace crewtest;

// The medium tank's further stations and its hatches (see the type's pattern).
constexpr size_t kDriver = 3, kCoDriver = 4;
// Indices into both the type's hatch records and the vehicle's hatch states, which run in
// parallel.
constexpr uint8_t kCupolaHatch = 0, kLoaderHatch = 1, kDriverHatch = 2;
constexpr uint32_t kRolePassenger = 1, kRoleLoader = 21, kRoleDriver = 23;
constexpr size_t kCoaxMg = 1;
// A system code of the tank's main gun, which a hatch is made to depend on.
constexpr uint32_t kMainGunSystem = 20;

// Adds switches for the set-up phase and for selected units to the phase world, so each test can
// change the answer the vehicle gets in the middle of its run.
struct SeatWorld : PhaseWorld {
    bool setUp = false;
    std::set<const Unit*> selected;
    bool setUpPhase() const override { return setUp; }
    bool unitSelected(const Unit* u) const override { return selected.count(u) != 0; }
};

class VehicleSeatAccessTest : public CrewFixture {
protected:
    void SetUp() override {
        CrewFixture::SetUp();
        // Takes the place of the world the base fixture works with, so it must come after the base
        // set-up.
        installVehicleWorld(&seatWorld);
        // All hatches start shut, because an open one is usable even when broken and would hide
        // the effect of breakHatch.
        for (HatchState& h : v->hatches) h.state = HatchMotion::Closed;
    }
    void TearDown() override {
        // The base fixture's world goes back in before its own tear-down, so nothing is left
        // pointing at seatWorld when this fixture's members go.
        installVehicleWorld(&world);
        CrewFixture::TearDown();
    }
    // The hatch now depends on the main gun, which is wrecked.
    void breakHatch(uint8_t hatch) {
        // Both halves are needed: the key ties the hatch to the gun and the damage of 1 stops the
        // gun from working. A test that wants the hatch whole again must clear the key and the
        // damage.
        custom.hatches[hatch].component = {kMainGunSystem, 0};
        v->components[size_t(kMainGun)].damage = 1.0f;
    }
    EquipmentOwnerTag owner() const {
        EquipmentOwnerTag o;
        o.nation = 1;
        return o;
    }

    SeatWorld seatWorld;
};

// The search starts at the man's own hatch and, when that is missing or unusable, moves on to the
// seat named as fallback. It answers 0 when nothing is found, which is also the cupola's index, so
// 0 alone does not tell success from failure.
TEST_F(VehicleSeatAccessTest, TheBoardingHatchFollowsUsableHatchesAndTheFallbackChain) {
    // 255 stands for no hatch. With a hatch of his own the gunner would not need the fallback
    // chain that most rows try.
    ASSERT_EQ(custom.crew[kGunner].hatchIndex, 255) << "the gunner has no hatch of his own";
    const CrewPositionKey loader{kRoleLoader, 0}, gunner{custom.crew[kGunner].role, 0}, driver{kRoleDriver, 0};
    struct Case {
        const char* name;
        int32_t position;
        CrewPositionKey gunnerFallback, loaderFallback;
        bool loaderHatchBroken, loaderHatchOpen;
        uint8_t expected;
    };
    // In the row with the broken hatch the gunner has none, his fallback the loader has hatch 1
    // but it is broken, and the loader's fallback the driver gives hatch 2. In the looping row the
    // loader points back at the gunner, so the search has to stop by itself.
    const Case cases[] = {
        {"his own hatch", int32_t(kCommander), {}, {}, false, false, kCupolaHatch},
        {"no hatch and no fallback", int32_t(kGunner), {}, {}, false, false, 0},
        {"the fallback's hatch", int32_t(kGunner), loader, {}, false, false, kLoaderHatch},
        {"a broken hatch is passed by", int32_t(kGunner), loader, driver, true, false, kDriverHatch},
        {"an open hatch serves though broken", int32_t(kGunner), loader, driver, true, true, kLoaderHatch},
        {"a broken chain's end", int32_t(kGunner), loader, {}, true, false, 0},
        {"a looping chain ends", int32_t(kGunner), loader, gunner, true, false, 0},
        {"a position before the first", -1, {}, {}, false, false, 0},
        {"a position past the last", int32_t(kMaxCrewPositions), {}, {}, false, false, 0},
    };
    for (const Case& c : cases) {
        custom.crew[kGunner].fallback = c.gunnerFallback;
        custom.crew[kLoader].fallback = c.loaderFallback;
        // Each row first mends the hatch and the gun, since breakHatch changes shared records that
        // would otherwise carry over from the row before.
        custom.hatches[kLoaderHatch].component = {};
        v->components[size_t(kMainGun)].damage = 0.0f;
        if (c.loaderHatchBroken) breakHatch(kLoaderHatch);
        // Set after the hatch is broken, which is what lets a row have a hatch both broken and
        // open.
        v->hatches[kLoaderHatch].state = c.loaderHatchOpen ? HatchMotion::Open : HatchMotion::Closed;
        EXPECT_EQ(v->boardingAccessPoint(c.position), c.expected) << c.name;
    }
}

// A hatch that is open or opening serves even with its component wrecked; one that is shut or
// closing needs a working component. Indices outside the hatches, on either side, are unusable.
TEST_F(VehicleSeatAccessTest, AHatchIsUsableOpenOrWithAWorkingComponent) {
    struct Case {
        int32_t hatch;
        bool broken;
        HatchMotion state;
        bool usable;
    };
    const Case cases[] = {
        {kLoaderHatch, false, HatchMotion::Closed, true},  {kLoaderHatch, true, HatchMotion::Closed, false},
        {kLoaderHatch, true, HatchMotion::Closing, false}, {kLoaderHatch, true, HatchMotion::Opening, true},
        {kLoaderHatch, true, HatchMotion::Open, true},     {255, false, HatchMotion::Open, false},
        {-1, false, HatchMotion::Open, false},             {int32_t(kMaxHatches), false, HatchMotion::Open, false},
    };
    for (const Case& c : cases) {
        custom.hatches[kLoaderHatch].component = {};
        v->components[size_t(kMainGun)].damage = 0.0f;
        if (c.broken) breakHatch(kLoaderHatch);
        v->hatches[kLoaderHatch].state = c.state;
        EXPECT_EQ(v->isAccessPointUsable(c.hatch), c.usable) << c.hatch << " " << c.broken << " " << int(c.state);
        // The component check ignores the hatch's position: a broken hatch standing open is
        // usable, yet it still does not count as working.
        if (c.hatch == kLoaderHatch) EXPECT_EQ(v->accessPointWorks(c.hatch), !c.broken);
    }
}

// The seat's ban on own weapons comes first and gives 0. Next, a firing seat with a weapon that
// cannot fire there also gives 0. Otherwise the role decides: a station kind of 3 or more stands
// out in mode 2, a lower one looks out in mode 1.
TEST_F(VehicleSeatAccessTest, TheModeAManTakesFollowsHisSeatAndHisWeapon) {
    Weapon* mortar = pool->makeMortar(1, owner());
    Weapon* rifle = pool->makeSmallArms(5, owner(), 3);
    ASSERT_NE(mortar, nullptr);
    ASSERT_NE(rifle, nullptr);
    ASSERT_FALSE(mortar->canFireFrom(false)) << "a mortar is never fired from a seat";
    ASSERT_TRUE(rifle->canFireFrom(false));
    const uint32_t crewRole = custom.crew[kLoader].role;
    // The rows rely on these two roles lying on either side of 3, so this is checked before the
    // table is trusted.
    ASSERT_GE(soldierRoleRow(crewRole).stationKind, 3u);
    ASSERT_LT(soldierRoleRow(kRolePassenger).stationKind, 3u);
    struct Case {
        const char* name;
        uint32_t role;
        bool noOwnWeapon, firesOwnWeapon;
        const Weapon* weapon;
        int32_t mode;
    };
    // The mortar appears twice to show that the weapon counts only at a firing seat: there it
    // keeps him inside at 0, while at a seat without own-weapon fire he stands out at 2 as if he
    // had none.
    const Case cases[] = {
        {"a crew seat stands out", crewRole, false, false, nullptr, 2},
        {"a passenger seat looks out", kRolePassenger, false, false, nullptr, 1},
        {"a seat without own weapons stays inside", crewRole, true, false, rifle, 0},
        {"a firing seat and a weapon that may not fire there", crewRole, false, true, mortar, 0},
        {"a firing seat and a weapon that may", kRolePassenger, false, true, rifle, 1},
        {"the mortar where no own weapon fires", crewRole, false, false, mortar, 2},
    };
    for (const Case& c : cases) {
        CrewPositionRecord& p = custom.crew[kLoader];
        p.role = c.role;
        p.noPersonalWeapon = c.noOwnWeapon ? 1 : 0;
        p.personalWeaponAllowance = c.firesOwnWeapon ? 30.0f : -1.0f;
        // Allowance and permission to fire are switched together, because a seat counts as a
        // firing one only with both.
        for (PoseBlock& m : p.modes) m.mayFire = c.firesOwnWeapon ? 1 : 0;
        EXPECT_EQ(v->hatchModeFor(int32_t(kLoader), c.weapon), c.mode) << c.name;
    }
    // Positions just before the first and just past the last give mode 0 rather than reading
    // outside the crew records.
    EXPECT_EQ(v->hatchModeFor(-1, nullptr), 0);
    EXPECT_EQ(v->hatchModeFor(int32_t(kMaxCrewPositions), nullptr), 0);
}

// Follows one man through the posture byte, which carries both the stage of his way and the hatch
// he uses: boarding at the hatch, coming in, seated, then leaving. He has a frame only while
// coming in or seated.
TEST_F(VehicleSeatAccessTest, ABoardingManIsAtHisHatchUntilHeComesInToHisSeat) {
    SoldierUnitData data;
    soldiers.push_back(Soldier::create(5, 3, 90, data, nullptr));
    Soldier* s = soldiers.back().get();
    EXPECT_EQ(v->seatAtStation(s, int32_t(kLoader)), 2) << "the loader's crew seat";
    CrewStation& st = v->stations[kLoader];
    EXPECT_EQ(st.occupant, s);
    EXPECT_EQ(st.mode, 2);
    EXPECT_EQ(st.posture, kPostureInHatch + kLoaderHatch) << "boarding by his own hatch";
    Vec3 at;
    float heading = 0.0f;
    // He counts as the station's occupant already, but callers must check this result before they
    // use the position.
    EXPECT_FALSE(v->occupantFrame(s, at, heading)) << "at the hatch, not yet in the seat";
    // A bad station or no man gives 0.
    EXPECT_EQ(v->seatAtStation(s, -1), 0);
    EXPECT_EQ(v->seatAtStation(nullptr, int32_t(kLoader)), 0);

    // Coming in from the hatch: the share of the way from the hatch to the seat.
    v->hatches[kLoaderHatch].hatchPoint.position = Vec3(0.0f, 2.0f, 0.0f);
    // Point 2 is used because he boarded in mode 2; the seat point is picked by the station's
    // mode.
    st.seatPoints[2].position = Vec3(0.0f, 0.0f, 0.0f);
    // The byte for coming in is 62 plus the hatch index, so hatch 1 gives 63.
    st.posture = uint8_t(62 + kLoaderHatch);
    // A quarter of the way in: from the hatch at y = 2 to the seat at y = 0 he is at y = 1.5 in
    // the vehicle's own frame.
    st.moveShare = 0.25f;
    SeatPoint from, to;
    // No other station is involved when he comes from a hatch, hence the null result, but both end
    // frames are still filled in and used below.
    EXPECT_EQ(v->stationFrames(st, from, to), nullptr);
    ASSERT_TRUE(v->occupantFrame(s, at, heading));
    const Vec3 hatch = from.position, seat = to.position;
    EXPECT_NEAR((at - (hatch + (seat - hatch) * 0.25f)).length(), 0.0f, 1e-4f);
    EXPECT_NEAR((to.position - v->stationWorldFrame(st).position).length(), 0.0f, 1e-4f) << "ends at the seat";
    // Shares beyond 1 are held at the end of the way, so he cannot overshoot the seat.
    st.moveShare = 7.0f;  // past the end: held at the seat
    ASSERT_TRUE(v->occupantFrame(s, at, heading));
    EXPECT_NEAR((at - seat).length(), 0.0f, 1e-4f);
    // Bytes past the hatches a byte names lead nowhere: he stays at his seat.
    for (uint8_t odd : {uint8_t(93), uint8_t(127)}) {
        st.posture = odd;
        ASSERT_TRUE(v->occupantFrame(s, at, heading));
        EXPECT_NEAR((at - v->stationWorldFrame(st).position).length(), 0.0f, 1e-4f) << int(odd);
    }
    st.posture = kPostureOutOfHatch + kLoaderHatch;
    EXPECT_FALSE(v->occupantFrame(s, at, heading)) << "leaving through the hatch";
}

// The target seat is kept in the posture byte as the complement of its station number: station 3,
// for example, is stored as 252. Place and heading are then both blended by the share moved.
TEST_F(VehicleSeatAccessTest, AManMovingOverIsBetweenTheTwoSeatsAndTurnsTheShortWay) {
    Soldier* s = man(kLoader).occupant;
    CrewStation& st = v->stations[kLoader];
    st.mode = 0;
    // The headings lie on either side of the full turn so that a plain average, 3.1, would face
    // him nearly the opposite way.
    st.seatPoints[0] = {Vec3(1.0f, 0.0f, 0.0f), 6.0f};
    v->stations[kGunner].mode = 0;
    v->stations[kGunner].seatPoints[0] = {Vec3(3.0f, 0.0f, 0.0f), 0.2f};
    st.posture = uint8_t(~uint8_t(kGunner));
    st.moveShare = 0.5f;
    SeatPoint from, to;
    // For a move between seats the station he is heading for is returned, which tells this case
    // from coming in by a hatch.
    EXPECT_EQ(v->stationFrames(st, from, to), &v->stations[kGunner]);
    Vec3 at;
    float heading = 0.0f;
    ASSERT_TRUE(v->occupantFrame(s, at, heading));
    EXPECT_NEAR((at - (from.position + to.position) * 0.5f).length(), 0.0f, 1e-4f);
    // From 6.0 to 0.2 rad the short way passes through 0 (2 pi).
    float mid = from.heading + 0.5f * (std::remainder(to.heading - from.heading, 6.2831853f));
    // From 6.0 to 0.2 the short way is +0.483 rad, so half of it leads to about 6.24 before the
    // hull's own heading. The sum is brought back into one turn, and the check below compares with
    // a remainder because 0 and a full turn are the same heading.
    mid = std::fmod(mid + 6.2831853f, 6.2831853f);
    EXPECT_NEAR(std::remainder(heading - mid, 6.2831853f), 0.0f, 1e-3f);
    // A move to a seat the vehicle does not have.
    st.posture = uint8_t(~uint8_t(v->stations.size()));
    EXPECT_EQ(v->stationFrames(st, from, to), nullptr);
}

// Asked for any, men of every unit count as long as their unit is not getting off. Otherwise the
// owner's men are left out in two cases: when the controller keeps command, and in set-up when the
// owner also controls a vehicle that can move. A guest counts in both.
TEST_F(VehicleSeatAccessTest, PassengersOfAnyUnitOrOnlyOfAnotherUnit) {
    Team& owners = team();
    Team& guests = team();
    const float maxSpeed = custom.maxSpeed;
    struct Case {
        const char* name;
        bool guestAboard, any, setUp, immobile, controllerKeeps, ownerIsController, ownerDismounts;
        bool expected;
    };
    const Case cases[] = {
        {"the owner's men while fighting", false, false, false, false, false, false, false, true},
        {"the owner's men in set-up", false, false, true, false, false, true, false, false},
        {"the owner's men in set-up, asked for any", false, true, true, false, false, true, false, true},
        {"the owner's men in set-up, immobile", false, false, true, true, false, true, false, true},
        {"a guest in set-up", true, false, true, false, false, true, false, true},
        {"the controller keeps command", false, false, false, false, true, false, false, false},
        {"the controller keeps command, a guest", true, false, false, false, true, false, false, true},
        {"the owner is not the controller in set-up", false, false, true, false, false, false, false, true},
        {"every man getting off", false, true, false, false, false, false, true, false},
    };
    for (const Case& c : cases) {
        // Seats and team lists are emptied for each row, or the guest of an earlier row would
        // still be aboard in the next.
        for (CrewStation& st : v->stations) st.occupant = nullptr;
        owners.soldiers.clear();
        guests.soldiers.clear();
        seatMember(owners, kCommander);
        seatMember(owners, kDriver);
        if (c.guestAboard) seatMember(guests, kCoDriver);
        owners.state = c.ownerDismounts ? 13u : 0u;
        seatWorld.setUp = c.setUp;
        // A top speed of 0 is what makes the vehicle immobile here; the check of the mobility
        // status further down confirms that it took effect.
        custom.maxSpeed = c.immobile ? 0.0f : maxSpeed;
        v->ownerUnit = &owners;
        custom.controllerFlag = c.controllerKeeps ? 1 : 0;
        v->crewUnit = c.controllerKeeps || c.ownerIsController ? static_cast<Unit*>(&owners) : nullptr;
        if (c.controllerKeeps) v->crewUnit = &owners;
        if (c.immobile) ASSERT_EQ(v->mobilityStatus(), 3u) << c.name;
        EXPECT_EQ(v->hasPassengers(c.any), c.expected) << c.name;
    }
    // The last row left the owners getting off, which alone would give false. Resetting it makes
    // the casualties the only reason for the answer below.
    owners.state = 0;
    // Nobody aboard in action: none.
    for (CrewStation& st : v->stations)
        if (st.occupant) st.occupant->timeOutOfAction = 10;
    EXPECT_FALSE(v->hasPassengers(true));
}

// It takes both: a unit that is selected and a man of that unit aboard. The owner's commander is
// aboard from the start, but his unit is not selected.
TEST_F(VehicleSeatAccessTest, AnOccupantOfASelectedUnitIsFound) {
    Team& owners = team();
    Team& guests = team();
    seatMember(owners, kCommander);
    EXPECT_FALSE(v->hasOccupantOfSetUnit());
    seatWorld.selected.insert(&guests);
    EXPECT_FALSE(v->hasOccupantOfSetUnit()) << "the selected unit has nobody aboard";
    seatMember(guests, kDriver);
    EXPECT_TRUE(v->hasOccupantOfSetUnit());
}

// The devices go into the set while the return value tells whether the man can see at all, so the
// two are checked separately.
TEST_F(VehicleSeatAccessTest, ASeatGivesTheVisionDevicesOfItsMode) {
    std::set<uint32_t> out;
    SoldierUnitData data;
    soldiers.push_back(Soldier::create(5, 3, 91, data, nullptr));
    // A man without a station still sees, and 70 is the only device listed for him.
    EXPECT_TRUE(v->collectVisionDevices(soldiers.back().get(), nullptr, out)) << "no seat: the naked eye";
    EXPECT_EQ(out, (std::set<uint32_t>{70}));

    CrewStation& st = man(kLoader);
    // He sits in mode 1, the mode read when no mode is passed in; passing a pointer asks about
    // another mode without moving him.
    st.mode = 1;
    CrewPositionRecord& p = custom.crew[kLoader];
    p.modes[0] = PoseBlock{};
    p.modes[0].visionDevice = 11;
    p.modes[1] = PoseBlock{};
    p.modes[1].visionDevice = 1;  // below 2: no device
    p.modes[1].modePose = 40;
    p.modes[2] = PoseBlock{};
    p.modes[2].visionDevice = 12;
    const int32_t closed = 0, standing = 2;
    struct Case {
        const int32_t* mode;
        std::set<uint32_t> devices;
    };
    // The row with a null pointer falls back to his own mode 1, whose device 1 lies below 2 and is
    // left out, so the set stays empty.
    for (const Case& c : {Case{&closed, {11}}, Case{&standing, {12}}, Case{nullptr, {}}}) {
        out.clear();
        v->collectVisionDevices(st.occupant, c.mode, out);
        EXPECT_EQ(out, c.devices) << (c.mode ? *c.mode : -1);
    }
    // The second device only with a working component of the periscope category.
    uint32_t periscopeCode = 0;
    // Finds the first system of category 9 in the table, starting from 1 because 0 is used here to
    // mean that none was found.
    for (uint32_t code = 1; code < kVehicleSystemRows && !periscopeCode; ++code)
        if (vehicleSystemRow(code).category == 9) periscopeCode = code;
    p.modes[0].secondVisionDevice = 33;
    out.clear();
    v->collectVisionDevices(st.occupant, &closed, out);
    EXPECT_EQ(out.count(33), 0u) << "no such component aboard";
    // The rest depends on the system table having such a row and is skipped without one.
    if (periscopeCode) {
        const uint32_t keep = custom.components[kCoaxMg].systemCode;
        // The coaxial mount stands in as the periscope by borrowing its system code. The old code
        // and the damage are put back afterwards, since the component records are shared.
        custom.components[kCoaxMg].systemCode = periscopeCode;
        out.clear();
        v->collectVisionDevices(st.occupant, &closed, out);
        EXPECT_EQ(out.count(33), 1u);
        v->components[kCoaxMg].damage = 1.0f;
        out.clear();
        v->collectVisionDevices(st.occupant, &closed, out);
        EXPECT_EQ(out.count(33), 0u) << "its component is wrecked";
        v->components[kCoaxMg].damage = 0.0f;
        custom.components[kCoaxMg].systemCode = keep;
    }
    // Being out of action changes only the return value. The list is still filled, so a caller
    // must not take a non-empty set to mean that he sees.
    st.occupant->timeOutOfAction = 5;
    out.clear();
    EXPECT_FALSE(v->collectVisionDevices(st.occupant, &standing, out)) << "out of action";
    EXPECT_EQ(out, (std::set<uint32_t>{12})) << "the devices still listed";
}

// The hatch starts to close only when the man leaves outside the execution phase and the removal
// is not silent; either one alone is enough to leave it open.
TEST_F(VehicleSeatAccessTest, HatchesCloseBehindALeavingManOnlyOutsideTheFighting) {
    struct Case {
        bool execution, silent, closes;
    };
    for (const Case& c : {Case{false, false, true}, Case{false, true, false}, Case{true, false, false}}) {
        // The driver is fetched anew on each pass, because the removal at the end of the previous
        // one emptied his station.
        Soldier* s = man(kDriver).occupant;
        v->hatches[kDriverHatch].state = HatchMotion::Open;
        seatWorld.execution = c.execution;
        v->removeOccupant(s, c.silent);
        EXPECT_EQ(v->stations[kDriver].occupant, nullptr);
        // The removal sets the hatch to closing, not to closed: the movement itself still has to
        // run.
        EXPECT_EQ(v->hatches[kDriverHatch].state == HatchMotion::Closing, c.closes)
            << c.execution << " " << c.silent;
    }
    seatWorld.execution = true;
}

// A mount matches a carried weapon only if its record allows carrying off, the weapon is on no
// vehicle and the mount has no link yet. Each of these conditions is tried in turn.
TEST_F(VehicleSeatAccessTest, AWeaponCarriedOffStandsForItsMountUntilBroughtBack) {
    Weapon* carried = pool->makeVehicleMount(*v, vehicleSystemRow(custom.components[kCoaxMg].systemCode), 3);
    ASSERT_NE(carried, nullptr);
    carried->vehicle = nullptr;  // taken off its mount and carried
    // The link is stored as the weapon's id with 0 meaning no link, so a weapon with id 0 could
    // not be told from an empty mount.
    ASSERT_NE(carried->id(), 0u);
    EXPECT_EQ(v->findFreeComponentFor(carried), -1) << "no mount may be carried off";
    custom.components[kCoaxMg].carriedOff = 1;
    EXPECT_EQ(v->findFreeComponentFor(carried), int32_t(kCoaxMg));
    EXPECT_EQ(v->findFreeComponentFor(v->components[kCoaxMg].object), -1) << "a mounted weapon stands for nothing";
    EXPECT_EQ(v->findFreeComponentFor(nullptr), -1);

    // He leaves carrying it: the mount is linked to it, once.
    Soldier* s = man(kLoader).occupant;
    s->primaryWeapon = carried;
    // Leaving the vehicle makes the link by itself, from the weapons the man holds at that moment.
    v->removeOccupant(s, true);
    EXPECT_EQ(v->components[kCoaxMg].linkedItem, carried->id());
    EXPECT_EQ(v->findFreeComponentFor(carried), -1) << "the mount is taken";
    // A second link is refused, because the only mount that fits is already taken.
    EXPECT_FALSE(v->linkCarriedWeapon(carried));
    // Back aboard the link is dropped.
    v->unlinkSoldierWeapons(*s);
    EXPECT_EQ(v->components[kCoaxMg].linkedItem, 0u);
    // A man out of action carries nothing off.
    Soldier* fallen = man(kLoader).occupant;
    fallen->primaryWeapon = carried;
    // Set before he is removed, as his state at that moment decides whether his weapon is linked.
    fallen->timeOutOfAction = 3;
    v->removeOccupant(fallen, true);
    EXPECT_EQ(v->components[kCoaxMg].linkedItem, 0u);
    // Takes the weapons as three slots, and empty slots are passed over.
    v->linkSoldierWeapons({nullptr, carried, nullptr});
    EXPECT_EQ(v->components[kCoaxMg].linkedItem, carried->id());
    v->unlinkCarriedWeapon(carried);
    EXPECT_EQ(v->components[kCoaxMg].linkedItem, 0u);
    // Both men were given the same weapon for the test, so both pointers are cleared before the
    // fixture ends.
    s->primaryWeapon = nullptr;
    fallen->primaryWeapon = nullptr;
}

// The seat is found by the kind of weapon it serves. The swap is refused when the man sitting
// there belongs to the asking unit or when the vehicle's condition is not 0.
TEST_F(VehicleSeatAccessTest, AManSwapsIntoTheSeatOfTheWeaponUnlessItsManIsTheAskers) {
    Team& askers = team();
    Team& others = team();
    const uint32_t coaxKind = v->components[kCoaxMg].object->tableId();
    const size_t gunnerSeat = kGunner;  // the coaxial gun's operator
    Soldier* gunner = seatMember(others, gunnerSeat);
    Soldier* mover = seatMember(askers, kDriver);
    // Asked in the name of the gunner's own unit, so he is not put out of his seat.
    v->swapIntoWeaponStation(&others, mover, coaxKind);
    EXPECT_EQ(v->stations[gunnerSeat].occupant, gunner) << "the asker's own man stays";
    v->condition = 1;
    v->swapIntoWeaponStation(&askers, mover, coaxKind);
    EXPECT_EQ(v->stations[gunnerSeat].occupant, gunner) << "not while the vehicle is not intact";
    v->condition = 0;
    v->swapIntoWeaponStation(&askers, mover, coaxKind);
    // The two men trade places, and the newcomer starts closed down in mode 0.
    EXPECT_EQ(v->stations[gunnerSeat].occupant, mover);
    EXPECT_EQ(v->stations[kDriver].occupant, gunner);
    EXPECT_EQ(v->stations[gunnerSeat].mode, 0);
    // An empty weapon seat: his own is left empty.
    v->stations[kDriver].empty();
    // The weapon's seat is held by the mover, who is the askers' own man, so this request leaves
    // him where he is.
    v->swapIntoWeaponStation(&askers, gunner, coaxKind);  // gunner has no seat now
    EXPECT_EQ(v->stations[gunnerSeat].occupant, mover);
}

}  // namespace
