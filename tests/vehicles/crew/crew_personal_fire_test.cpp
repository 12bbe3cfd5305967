// Riders firing their own weapons from a halftrack, headless: a passenger
// whose seat gives him a firing arc takes an enemy in it with his
// sub-machine gun and fires; a seat without an arc, an enemy outside it, an
// empty weapon, or a seat that fires only opened up keep him from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "crew_test_fixture.h"
#include "soldiers/combat/aim_at_target.h"
#include "soldiers/combat/soldier_engagement.h"
#include "soldiers/combat/soldier_firing.h"
#include "soldiers/combat/target_choice.h"
#include "soldiers/tables/soldier_tables.h"
#include "vehicles/gunnery/vehicle_gunnery_world.h"
#include "weapons/crew_served/crew_served_weapons.h"

namespace {

using namespace crewtest;

constexpr uint32_t kThompsonType = 5;
constexpr uint32_t kPistol45 = 6;
constexpr int32_t kDrum = 30;
constexpr int32_t kCarriedRounds = 60;
constexpr float kEnemyRange = 80.0f;

struct FixedDraws : UniformSource {
    float next01() override { return 0.5f; }
};

// The rider's team knows one enemy soldier; the fire decision takes any
// candidate the arc lets through, at a middling score.
struct OneEnemyChoice : TargetChoiceWorld {
    FixedDraws* source = nullptr;
    TargetRef enemy;
    Vec3 at;
    float score = 0.6f;
    void contacts(const Soldier&, std::vector<TargetContact>& out) const override {
        out.clear();
        TargetContact c;
        c.ref = enemy;
        c.position = at;
        out.push_back(c);
    }
    ChoiceWeapon weapon(const Soldier& s, uint32_t index, bool) const override {
        ChoiceWeapon w;
        w.weapon = index == 0 ? s.primaryWeapon : nullptr;
        w.ready = w.weapon && w.weapon->isReady(false, false);
        return w;
    }
    FireResult rateFire(const FireQuery& query, FireChoice& out) const override {
        if (!query.candidates || query.candidates->empty()) return FireResult::None;
        out.target = query.candidates->front();
        out.ammunitionType = kPistol45;
        out.score = score;
        return FireResult::Visible;
    }
    UniformSource& draws() const override { return *source; }
};

struct QuietAim : SoldierAimWorld {
    FixedDraws* source = nullptr;
    UniformSource& draws() const override { return *source; }
};

struct OneEnemyCombat : SoldierCombatWorld {
    FixedDraws source;
    OneEnemyChoice choiceWorld;
    QuietAim aimWorld;
    SoldierFiringWorld firingWorld;
    OneEnemyCombat() {
        choiceWorld.source = &source;
        aimWorld.source = &source;
    }
    TargetChoiceWorld& choice() override { return choiceWorld; }
    SoldierAimWorld& aim() override { return aimWorld; }
    SoldierFiringWorld& firing() override { return firingWorld; }
    UniformSource& draws() override { return source; }
};

// Where the enemy stands, in sight; the reports of the shots fired.
struct EnemyPointWorld : VehicleGunneryWorld {
    Vec3 at;
    uint32_t roundsHeard = 0;
    bool targetPoint(const TargetRef&, Vec3& out) const override {
        out = at;
        return true;
    }
    void playFireSound(const Weapon&, const Vec3&, uint32_t rounds) override { roundsHeard += rounds; }
};

class PersonalFire : public CrewFixture {
protected:
    void SetUp() override {
        CrewFixture::SetUp();
        v = makeVehicle(kHalftrackRow);
        custom = *v->type;
        v->type = &custom;
        clockMs = 100000;
        installVehicleGunneryWorld(&points);
        installSoldierCombatWorld(&combat);
        for (size_t i = 0; i < v->stations.size(); ++i) {
            const uint32_t role = custom.crew[v->stations[i].position].role;
            if (soldierRoleRow(role).driver) driver = i;
            else if (custom.crew[v->stations[i].position].personalWeaponAllowance > 0.0f && passenger == kNone)
                passenger = i;
        }
    }
    void TearDown() override {
        for (auto& s : soldiers) s->primaryWeapon = nullptr;
        installSoldierCombatWorld(nullptr);
        installVehicleGunneryWorld(nullptr);
        CrewFixture::TearDown();
    }
    // The enemy `range` m off the hull's heading turned by `offset`.
    void placeEnemy(float offset, float range) {
        const float h = v->heading() + offset;
        const Vec3 at = v->WorldObject::position + Vec3(range * std::cos(h), range * std::sin(h), 1.0f);
        combat.choiceWorld.enemy.kind = kTargetSoldier;
        combat.choiceWorld.enemy.target = 99;
        combat.choiceWorld.at = at;
        points.at = at;
    }
    // Every seat manned (nobody moves over to an empty one); the man in
    // `station` holds a loaded sub-machine gun and rounds for it.
    CrewStation& armedRider(size_t station, int32_t loaded) {
        for (size_t i = 0; i < v->stations.size(); ++i)
            if (i != station && !v->stations[i].occupant) man(i);
        CrewStation& s = man(station);
        s.occupant->WorldObject::position = v->WorldObject::position;
        EquipmentOwnerTag owner;
        owner.nation = 1;
        Weapon* w = pool->makeSmallArms(kThompsonType, owner, 3);
        EXPECT_NE(w, nullptr);
        if (!w) return s;
        w->setOwner(s.occupant);
        w->roundsLoaded = 0;
        if (loaded > 0) w->loadAmmunition(kPistol45, loaded);
        s.occupant->primaryWeapon = w;
        s.occupant->ammunition.add(kPistol45, kCarriedRounds);
        return s;
    }
    std::vector<CrewTask> candidates(const CrewStation& s) {
        std::vector<CrewTask> list;
        collectCrewTasks(*v, s, CrewTaskInputs(), list);
        return list;
    }
    static bool hasPersonalFire(const std::vector<CrewTask>& list) {
        return std::any_of(list.begin(), list.end(),
                           [](const CrewTask& t) { return t.kind == CrewTaskKind::PersonalFire; });
    }
    // Runs the station's crew steps for up to `ms`, 50 ms at a time.
    void runCrew(CrewStation& s, uint32_t ms) {
        for (uint32_t t = 0; t < ms; t += 50) {
            clockMs += 50;
            s.crewState = v->crewOperateWeapons(s);
        }
    }

    static constexpr size_t kNone = 999;
    size_t driver = kNone, passenger = kNone;
    EnemyPointWorld points;
    OneEnemyCombat combat;
};

enum class Expect { Fires, NoTask, HeadsOutFirst };

struct RiderCase {
    const char* name;
    bool driverSeat;      // the driver's seat gives no arc
    float enemyOffset;    // radians off the hull's heading
    int32_t loaded;       // rounds in the weapon
    bool closedSeatFires; // the seat fires closed down (else only opened up)
    Expect expect;
};

class PersonalFireCases : public PersonalFire, public ::testing::WithParamInterface<RiderCase> {};

TEST_P(PersonalFireCases, TheSeatsArcHisModeAndHisWeaponDecide) {
    const RiderCase& c = GetParam();
    ASSERT_NE(passenger, kNone);
    ASSERT_NE(driver, kNone);
    const size_t station = c.driverSeat ? driver : passenger;
    custom.crew[v->stations[station].position].modes[0].mayFire = c.closedSeatFires ? 1 : 0;
    placeEnemy(c.enemyOffset, kEnemyRange);
    CrewStation& s = armedRider(station, c.loaded);
    ASSERT_NE(s.occupant->primaryWeapon, nullptr);
    std::vector<CrewTask> list = candidates(s);
    EXPECT_EQ(hasPersonalFire(list), c.expect != Expect::NoTask);

    uint32_t delay = 0, state = 0;
    const bool chosen = chooseCrewTask(*v, false, s, CrewTaskInputs(), list, delay, state);
    switch (c.expect) {
    case Expect::Fires:
        ASSERT_TRUE(chosen);
        EXPECT_EQ(s.task.kind, uint32_t(CrewTaskKind::PersonalFire));
        EXPECT_EQ(state, crewstate::kPersonalAim) << "he aims first";
        EXPECT_GT(s.transition.periodMs, 1u);
        break;
    case Expect::HeadsOutFirst:
        ASSERT_TRUE(chosen);
        EXPECT_EQ(s.task.kind, uint32_t(CrewTaskKind::HatchChange)) << "he opens up to fire";
        break;
    case Expect::NoTask:
        EXPECT_FALSE(chosen && s.task.kind == uint32_t(CrewTaskKind::PersonalFire));
        break;
    }

    // Left to work and choose again for ten seconds.
    s.crewState = chosen ? state : crewstate::kReady;
    runCrew(s, 10000);
    const int32_t fired = c.loaded - s.occupant->primaryWeapon->roundsLoaded;
    if (c.expect == Expect::NoTask) {
        EXPECT_EQ(fired, 0);
        EXPECT_EQ(points.roundsHeard, 0u);
    } else {
        EXPECT_GT(fired, 0) << "the rider fires at the enemy in his arc";
        EXPECT_EQ(points.roundsHeard, uint32_t(fired));
    }
    if (c.expect == Expect::HeadsOutFirst) EXPECT_NE(s.mode, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Riders, PersonalFireCases,
    ::testing::Values(RiderCase{"passenger_in_the_open_fires", false, 0.3f, kDrum, true, Expect::Fires},
                      RiderCase{"enemy_behind_his_arc", false, 3.14159265f, kDrum, true, Expect::NoTask},
                      RiderCase{"driver_has_no_arc", true, 0.0f, kDrum, true, Expect::NoTask},
                      RiderCase{"empty_weapon", false, 0.0f, 0, true, Expect::NoTask},
                      RiderCase{"seat_fires_only_opened_up", false, 0.0f, kDrum, false, Expect::HeadsOutFirst}),
    [](const ::testing::TestParamInfo<RiderCase>& i) { return std::string(i.param.name); });

// A buttoned-up tank crewman has no firing arc: he never takes up his own weapon.
TEST_F(PersonalFire, ATanksCrewmanDoesNotFireHisOwnWeapon) {
    v = makeVehicle(kMediumTankRow);
    custom = *v->type;
    v->type = &custom;
    placeEnemy(0.0f, kEnemyRange);
    CrewStation& s = armedRider(kCommander, kDrum);
    EXPECT_FALSE(canFirePersonalWeapon(*v, s, true));
    EXPECT_FALSE(hasPersonalFire(candidates(s)));
    s.crewState = crewstate::kReady;
    runCrew(s, 10000);
    EXPECT_EQ(s.occupant->primaryWeapon->roundsLoaded, kDrum);
}

// Emptied by his bursts, he loads again from the rounds he carries and fires on.
TEST_F(PersonalFire, AnEmptiedWeaponIsLoadedFromHisOwnRounds) {
    ASSERT_NE(passenger, kNone);
    placeEnemy(0.0f, kEnemyRange);
    CrewStation& s = armedRider(passenger, 3);
    s.crewState = crewstate::kReady;
    runCrew(s, 30000);
    EXPECT_LT(s.occupant->ammunition.count(kPistol45), kCarriedRounds) << "a drum taken from his rounds";
    EXPECT_GT(points.roundsHeard, 3u) << "and fired on";
}

}  // namespace
