// A soldier at rest faces the direction his unit was told to watch: he turns
// when he is more than 20 degrees off it, a gunner turns his set-up weapon,
// the rest of a crew wait for the team to place them.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/time/periodic_timer.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "soldiers/states/soldier_states.h"
#include "support/test_soldier.h"
#include "units/id_registry.h"
#include "units/team/team.h"

namespace {

// SetUp puts this at 100000 and no test moves it, so whatever reads periodicTimerClock sees no
// time pass within a test.
uint32_t facingNow = 0;
uint32_t facingClock() { return facingNow; }

// An address with no weapon behind it, so it must not be dereferenced. FacingWorld ignores the
// pointer it is handed, and TearDown takes it off the soldier before he is destroyed.
Weapon* standInGun() { return reinterpret_cast<Weapon*>(uintptr_t(256)); }

class FacingWorld : public SoldierWorld {
public:
    bool crewWeapon = false, deployed = false;
    float gunnerOffset = 0.0f, traverseLimit = 3.14159265f;
    std::vector<float> weaponTurns;
    bool weaponCrewServed(const Weapon*) const override { return crewWeapon; }
    bool weaponDeployed(const Weapon*) const override { return deployed; }
    bool weaponGunnerOffset(const Weapon*, float& o) const override {
        o = gunnerOffset;
        return crewWeapon;
    }
    float weaponTraverseLimit(const Weapon*) const override { return traverseLimit; }
    // Only records the angle. Neither gun nor soldier moves, so a test that wants the gun to point
    // elsewhere must set the soldier's heading itself.
    void turnCrewWeapon(Team&, Weapon*, float angle) override { weaponTurns.push_back(angle); }
};

class SoldierFacingTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearAllIdRegistries();
        periodicTimerClock = facingClock;
        facingNow = 100000;
        installSoldierWorld(&world);
        team = std::make_unique<Team>();
        soldier = makeTestSoldier(0, 0);
        soldier->team = team.get();
        team->soldiers.push_back(soldier.get());
        soldier->WorldObject::position = Vec3(300.0f, 300.0f, 0.0f);
        soldier->setState(kStateResting, 0);
        team->command.kind = kCommandFace;
        team->command.angle = 1.5707964f;  // north
    }
    // The soldier's links are cut first, and the team's list is emptied while the man it points to
    // still exists. The world goes only after soldier and team, so their destructors run with it
    // installed.
    void TearDown() override {
        soldier->primaryWeapon = nullptr;
        soldier->servedSoldier = nullptr;
        team->soldiers.clear();
        soldier.reset();
        team.reset();
        installSoldierWorld(nullptr);
        periodicTimerClock = nullptr;
        clearAllIdRegistries();
    }
    FacingWorld world;
    std::unique_ptr<Team> team;
    std::unique_ptr<Soldier> soldier;
};

TEST_F(SoldierFacingTest, HeTurnsOnlyWhenMoreThanTwentyDegreesOff) {
    struct Case {
        float heading;
        bool turns;
    };
    // Twenty degrees is 0.349 rad: 0.34 off (19.5 degrees) is within it on either side, 0.36 off
    // (20.6 degrees) makes him turn.
    const Case cases[] = {{1.5707964f, false}, {1.5707964f - 0.34f, false}, {1.5707964f + 0.34f, false},
                          {1.5707964f - 0.36f, true}, {0.0f, true}, {4.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        // A turn leaves him in state 11, so each case starts over from rest.
        soldier->setState(kStateResting, 0);
        soldier->setHeading(c.heading);
        EXPECT_EQ(soldier->faceCommandDirection(), c.turns);
        EXPECT_EQ(soldier->flagC, c.turns ? 0 : 1);
        EXPECT_EQ(soldier->state, c.turns ? 11 : kStateResting);
    }
}

TEST_F(SoldierFacingTest, WithoutACommandedAngleOrWhileServingAnotherHeStays) {
    // Heading 0 is 90 degrees off the command, so the refusals below cannot come from his already
    // facing the right way.
    soldier->setHeading(0.0f);
    team->command.kind = 0;
    EXPECT_FALSE(soldier->faceCommandDirection());
    EXPECT_EQ(soldier->flagC, 1);
    team->command.kind = kCommandFace;
    std::unique_ptr<Soldier> gunner = makeTestSoldier(0, 1);
    soldier->servedSoldier = gunner.get();
    EXPECT_FALSE(soldier->faceCommandDirection());
    // The gunner is destroyed when this test body ends, before TearDown runs, so the link has to
    // go here.
    soldier->servedSoldier = nullptr;
    EXPECT_EQ(soldier->state, kStateResting);
}

TEST_F(SoldierFacingTest, AGunnerTurnsHisSetUpWeaponTheCrewWaitForTheTeam) {
    world.crewWeapon = world.deployed = true;
    world.gunnerOffset = 3.1415927f;  // he sits behind the gun
    soldier->primaryWeapon = standInGun();
    soldier->crewRole = 0;
    // The gun points along his heading less the offset: 4.712 - 3.142 = 1.571, the commanded
    // angle.
    soldier->setHeading(1.5707964f + 3.1415927f);  // the gun faces north
    EXPECT_FALSE(soldier->faceCommandDirection()) << "already laid that way";
    soldier->setHeading(3.1415927f);  // the gun faces east
    EXPECT_TRUE(soldier->faceCommandDirection());
    ASSERT_EQ(world.weaponTurns.size(), 1u);
    EXPECT_FLOAT_EQ(world.weaponTurns[0], 1.5707964f);

    world.weaponTurns.clear();
    world.traverseLimit = 0.1f;  // a narrow mount turns for less than 20 degrees
    // The gun is now 0.15 rad (8.6 degrees) off: too little for the 20 degree rule but past the
    // 0.1 limit, so it is turned.
    soldier->setHeading(1.5707964f + 3.1415927f + 0.15f);
    EXPECT_TRUE(soldier->faceCommandDirection());
    EXPECT_EQ(world.weaponTurns.size(), 1u);

    // The gun is still 0.15 rad off, so the refusal comes from his role and not from a gun already
    // laid.
    soldier->crewRole = 2;
    team->crewAssignmentPending = 0;
    EXPECT_FALSE(soldier->faceCommandDirection());
    EXPECT_EQ(team->crewAssignmentPending, 1) << "the team places its crew";

    // Carried, not set up: he faces the way himself, and already does.
    world.deployed = false;
    EXPECT_FALSE(soldier->faceCommandDirection());
}

}  // namespace
