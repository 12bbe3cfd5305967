// The questions about a vehicle's mounts and crew that units, the fire
// decision and the battle ask: which mounts are ready to fire, whether the
// guns mix calibres, what sensors are worked, how a mount steadies its rate of
// fire, whether the hull's station is ready, and who leads and is credited.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../crew/crew_test_fixture.h"
#include "units/squad/squad.h"
#include "units/team/team.h"

namespace {

using namespace crewtest;

// Positions in the medium tank's component list. They hold for that row alone, which is why SetUp
// and the tests assert what they find there first.
constexpr int32_t kCoaxMg = 1;
constexpr int32_t kRadio = 4;

class MountQueries : public CrewFixture {
protected:
    void SetUp() override {
        CrewFixture::SetUp();
        ASSERT_NE(v->components[kMainGun].object, nullptr);
        ASSERT_NE(v->components[kCoaxMg].object, nullptr);
        // Guns start empty while the racks stay full, so a test decides for itself whether a mount
        // has a round loaded or must rely on a loader and the stores.
        for (VehicleComponentState& c : v->components)
            if (c.object) c.object->roundsLoaded = 0;
    }
    void emptyStores() {
        v->stowedAmmo.clear();
        v->carriedAmmo.clear();
    }
};

TEST_F(MountQueries, AMountIsReadyWithItsCrewAndARound) {
    struct Case {
        const char* name;
        bool gunner, loader;
        int32_t loaded;
        bool stores, destroyed;
        bool ready;
    };
    const Case cases[] = {
        {"nobody at the gun", false, false, 1, true, false, false},
        {"the loader alone", false, true, 1, true, false, false},
        {"the gunner with a round in the gun", true, false, 1, false, false, true},
        {"the gunner alone with rounds only in the racks", true, false, 0, true, false, false},
        {"gunner and loader with rounds in the racks", true, true, 0, true, false, true},
        {"gunner and loader with no round anywhere", true, true, 0, false, false, false},
        {"a destroyed gun", true, true, 1, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh vehicle for each case, as crew, damage and emptied stores would otherwise carry
        // over. It has to be pointed at the fixture's custom type again and its guns emptied, as
        // SetUp did for the first one.
        v = makeVehicle(kMediumTankRow);
        v->type = &custom;
        for (VehicleComponentState& m : v->components)
            if (m.object) m.object->roundsLoaded = 0;
        if (c.gunner) man(kGunner);
        if (c.loader) man(kLoader);
        // A loaded round lets the gunner fire alone. With the gun empty, readiness needs the
        // loader as well as rounds in the stores.
        gun().roundsLoaded = c.loaded;
        if (!c.stores) emptyStores();
        if (c.destroyed) v->components[kMainGun].damage = 1.0f;
        EXPECT_EQ(v->isMountReady(kMainGun), c.ready);
        EXPECT_EQ(v->hasReadyMount(), c.ready);  // the machine guns hold no round here
    }
    // One index below the list and one just past its end: both must answer false without reading a
    // component.
    EXPECT_FALSE(v->isMountReady(-1));
    EXPECT_FALSE(v->isMountReady(int32_t(v->components.size())));
}

TEST_F(MountQueries, MountMixTellsWhetherBothKindsOfGunCanFire) {
    const Weapon& coax = *v->components[kCoaxMg].object;
    ASSERT_TRUE(coax.isSmallCalibre());
    ASSERT_FALSE(gun().isSmallCalibre());
    EXPECT_EQ(v->mountMix(), 1) << "both kinds mounted, neither ready";
    man(kGunner);
    v->components[kCoaxMg].object->roundsLoaded = 50;
    EXPECT_EQ(v->mountMix(), 1) << "only the machine gun ready";
    // The main gun still holds no round; the loader makes it ready because the racks are full.
    // Both kinds can then fire, which gives 2.
    man(kLoader);
    EXPECT_EQ(v->mountMix(), 2);
    // Excluding the main gun in the type leaves small calibres alone, and the answer drops to 0
    // although the machine gun is still ready.
    custom.components[kMainGun].excluded = 1;
    EXPECT_EQ(v->mountMix(), 0) << "the gun left out: only small calibres count";
}

TEST_F(MountQueries, ComponentRateFactorFollowsTheMountRecord) {
    struct Case {
        float rate;
        uint8_t recoilFree;
        float factor;
    };
    // With recoilFree at 0 the factors fit 0.3 + 0.7 x rate: 0.5 gives 0.65 and 0.2 gives 0.44. A
    // rate of 0 counts as unset and gives 1.0, not 0.3.
    const Case cases[] = {{0.0f, 0, 1.0f}, {0.5f, 0, 0.65f}, {1.0f, 0, 1.0f}, {0.5f, 1, 0.3f}, {0.2f, 0, 0.44f}};
    for (const Case& c : cases) {
        custom.components[kCoaxMg].rateValue = c.rate;
        custom.components[kCoaxMg].recoilFree = c.recoilFree;
        EXPECT_NEAR(v->componentRateFactor(v->components[kCoaxMg].object), c.factor, 1e-6f)
            << "rate " << c.rate << " recoil-free " << int(c.recoilFree);
    }
    EXPECT_EQ(v->componentRateFactor(nullptr), 1.0f);
    // Built from the same row, so its weapon matches in kind but is a different object. The factor
    // is looked up by the weapon itself, and one that is not found gets the neutral 1.0.
    auto other = makeVehicle(kMediumTankRow);
    custom.components[kCoaxMg].rateValue = 0.5f;
    EXPECT_EQ(v->componentRateFactor(other->components[kCoaxMg].object), 1.0f) << "not mounted on this vehicle";
}

TEST_F(MountQueries, SensorFlagsNeedAWorkedSensorAndAWorkingCrew) {
    ASSERT_EQ(custom.components[kRadio].systemCode, 89u);
    // Filled with 9 so that a flag the call fails to write shows up; unworked sensors have to be
    // cleared to 0 and not just left alone.
    uint8_t flags[4] = {9, 9, 9, 9};
    v->sensorFlags(flags);
    EXPECT_EQ(std::string(flags, flags + 4), std::string(4, '\0')) << "the commander is not at the radio";
    man(kCommander);
    v->sensorFlags(flags);
    EXPECT_EQ(flags[2], 1);
    EXPECT_EQ(flags[0] + flags[1] + flags[3], 0);
    // The flag follows the system code of the same worked component: code 89 sets flag 2 and code
    // 102 sets flag 0. The old flag must go out again in the same call.
    custom.components[kRadio].systemCode = 102;
    v->sensorFlags(flags);
    EXPECT_EQ(flags[0], 1);
    EXPECT_EQ(flags[2], 0);
    v->condition = 2;
    v->sensorFlags(flags);
    EXPECT_EQ(flags[0], 0) << "a crew bailing out works no sensor";
}

TEST_F(MountQueries, HullStationReadyGivesThePlannedHullHeading) {
    Team owner;
    EXPECT_FALSE(v->hullStationReady(nullptr)) << "no station works the hull yet";
    const int32_t hull = 3;  // the driver's
    ASSERT_GT(v->stations.size(), size_t(hull));
    // Location 0 is the hull. Until a station is assigned to it there is nobody to ask, which is
    // the first refusal above.
    v->locations[0].station = hull;
    CrewStation& driver = man(size_t(hull));
    driver.hasTask = 1;
    // The planned heading is handed over as a raw 32-bit word, so the test compares the bits
    // unchanged.
    driver.task.valueE = 0x3f000000u;
    uint32_t planned = 0;
    EXPECT_FALSE(v->hullStationReady(&planned)) << "no owner unit";
    v->ownerUnit = &owner;
    EXPECT_TRUE(v->hullStationReady(&planned));
    EXPECT_EQ(planned, 0x3f000000u);
    EXPECT_TRUE(v->readyToDriveOff());
    // From here one condition is broken at a time and put right before the next, so each refusal
    // has a single cause: wordB, the missing task, then the vehicle's condition.
    driver.wordB = 1;
    EXPECT_FALSE(v->hullStationReady(nullptr));
    driver.wordB = 0;
    driver.hasTask = 0;
    EXPECT_FALSE(v->hullStationReady(nullptr));
    driver.hasTask = 1;
    v->condition = 1;
    EXPECT_FALSE(v->hullStationReady(nullptr));
    // The team is a local of this test while the vehicle belongs to the fixture, so the pointer is
    // cleared before the team goes out of scope.
    v->ownerUnit = nullptr;
}

TEST_F(MountQueries, TheCrewUnitsLeaderAndTheKnockOutCredit) {
    Team first, stranger;
    Squad crew;
    crew.teams.push_back(&first);
    man(kCommander);
    man(kGunner);
    man(kLoader);
    Soldier* outsider = soldiers[0].get();
    Soldier* member = soldiers[1].get();
    Soldier* later = soldiers[2].get();
    outsider->firstTeam = &stranger;
    member->firstTeam = &first;
    later->firstTeam = &first;
    // The null entry and the outsider come first on purpose: the walk has to pass over both to
    // reach the first man whose team belongs to the crew unit.
    const std::vector<Soldier*> list = {nullptr, outsider, member, later};

    EXPECT_EQ(v->crewUnitLeader(list), nullptr) << "no crew unit";
    v->crewUnit = &crew;
    EXPECT_EQ(v->crewUnitLeader(list), member) << "no leader: the first listed man of its teams";
    EXPECT_EQ(v->crewUnitLeader({outsider}), nullptr);

    custom.controllerFlag = 1;
    // The credit goes to whoever put the crewman out (his tag's soldier
    // identifier), never to the crewman himself; an unhurt crewman credits
    // nobody and the walk goes on to the next of the crew.
    constexpr uint32_t kKiller = 4711;
    // An identifier of 0 means nobody has hurt him. The member is listed before the later man, so
    // the credit must come from the second crewman and not stop at the first.
    member->tag.soldierId = 0;
    later->tag.soldierId = kKiller;
    outsider->tag.soldierId = 99;
    Team owner;
    v->ownerUnit = &owner;
    // Credit needs three things at once: no owner unit, the controller flag set, and a crewman
    // with a tag. The first two calls each lack one of them and must leave the vehicle's tag at 0.
    v->creditKnockOut(list);
    EXPECT_EQ(v->tag.soldierId, 0u) << "its owner still holds it";
    v->ownerUnit = nullptr;
    custom.controllerFlag = 0;
    v->creditKnockOut(list);
    EXPECT_EQ(v->tag.soldierId, 0u) << "no crew counted apart";
    custom.controllerFlag = 1;
    v->creditKnockOut(list);
    EXPECT_EQ(v->tag.soldierId, kKiller) << "the killer of the first crewman put out, not an outsider's";
    EXPECT_NE(v->tag.soldierId, vehicleWorld().soldierId(later)) << "not the crewman's own identifier";
    v->tag.soldierId = 0;
    v->creditKnockOut({member});
    EXPECT_EQ(v->tag.soldierId, 0u) << "an unhurt crew credits nobody";
    // A tag that is already set must survive, even though the list would now yield the killer's
    // identifier.
    v->tag.soldierId = 7;
    v->creditKnockOut(list);
    EXPECT_EQ(v->tag.soldierId, 7u) << "credited once";
    v->crewUnit = nullptr;
}

}  // namespace
