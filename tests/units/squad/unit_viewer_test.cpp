// What the viewing side's screen shows of a unit (its vehicle, its men, or
// with no man left in action its crew weapon), and a unit coming out of hiding.
#include <gtest/gtest.h>

#include "squad_test_support.h"

using namespace squadtest;

namespace {

class UnitViewerTest : public SquadFixture {
protected:
    // Every soldier of the squad hidden from the viewer.
    void hideAll(const Squad& q) {
        for (const Team* t : q.teams)
            for (Soldier* s : t->soldiers) env.hiddenFromViewer.insert(world.soldierCombatant(s));
    }
};

TEST_F(UnitViewerTest, AUnitIsShownWhenItsVehicleOrAnyOfItsMenIs) {
    Squad& q = squadOf({2, 2});
    EXPECT_TRUE(q.isShownToViewer());
    hideAll(q);
    EXPECT_FALSE(q.isShownToViewer());
    // One man of the second team in view shows the squad and that team, not the first team.
    env.hiddenFromViewer.erase(world.soldierCombatant(q.teams[1]->soldiers[1]));
    EXPECT_TRUE(q.isShownToViewer());
    EXPECT_TRUE(q.teams[1]->isShownToViewer());
    EXPECT_FALSE(q.teams[0]->isShownToViewer());

    // Aboard a vehicle in view, the hidden men are shown with it.
    hideAll(q);
    FakeCombatant truck(CombatantKind::Vehicle, 0, Vec3());
    WeaponToken truckToken;
    Vehicle* v = reinterpret_cast<Vehicle*>(&truckToken);
    world.vehicleParts[v] = &truck;
    q.teams[0]->vehicle = v;
    EXPECT_TRUE(q.teams[0]->isShownToViewer());
    env.hiddenFromViewer.insert(&truck);
    EXPECT_FALSE(q.teams[0]->isShownToViewer());
    q.teams[0]->vehicle = nullptr;
}

TEST_F(UnitViewerTest, WithNoManInActionItsCrewWeaponInViewShowsIt) {
    Squad& q = squadOf({2});
    Team* crew = q.teams[0];
    WeaponToken gunToken;
    Weapon* gun = reinterpret_cast<Weapon*>(&gunToken);
    world.crewWeapons[crew->soldiers[0]] = gun;
    FakeCombatant gunPart(CombatantKind::DeployedWeapon, 0, Vec3());
    world.weaponParts[world.weaponWorldPart(gun)] = &gunPart;
    hideAll(q);
    EXPECT_FALSE(crew->isShownToViewer()) << "men in action hidden: the gun does not give them away";
    for (Soldier* s : crew->soldiers) facts(s).inAction = false;
    EXPECT_TRUE(crew->isShownToViewer());
    EXPECT_TRUE(q.isShownToViewer());
    env.hiddenFromViewer.insert(&gunPart);
    EXPECT_FALSE(crew->isShownToViewer());
}

TEST_F(UnitViewerTest, BreakingConcealmentUncoversEveryMember) {
    Squad& q = squadOf({2, 1});
    for (const Team* t : q.teams)
        for (Soldier* s : t->soldiers) world.soldierCombatant(s)->concealment = 2;
    q.teams[0]->breakConcealment();
    EXPECT_EQ(world.soldierCombatant(q.teams[0]->soldiers[0])->concealment, 0u);
    EXPECT_EQ(world.soldierCombatant(q.teams[0]->soldiers[1])->concealment, 0u);
    EXPECT_EQ(world.soldierCombatant(q.teams[1]->soldiers[0])->concealment, 2u) << "another team stays hidden";
    q.breakConcealment();
    EXPECT_EQ(world.soldierCombatant(q.teams[1]->soldiers[0])->concealment, 0u);
}

}  // namespace
