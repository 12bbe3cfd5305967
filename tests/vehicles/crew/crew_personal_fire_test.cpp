// Riders firing their own weapons from a halftrack, headless: a passenger
// whose seat gives him a firing arc takes an enemy in it with his
// sub-machine gun and fires; a seat without an arc, an enemy outside it, an
// empty weapon, or a seat that fires only opened up keep him from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>

#include "crew_test_fixture.h"
#include "soldiers/combat/aim_at_target.h"
#include "soldiers/combat/soldier_engagement.h"
#include "soldiers/combat/soldier_firing.h"
#include "soldiers/combat/target_choice.h"
#include "soldiers/tables/soldier_tables.h"
#include "vehicles/crew/crew_poses.h"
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
    // With no enemy known the team's fire at a place is all there is; the
    // rider's weapon reaches it when `placeInRange` says so.
    bool noContacts = false;
    bool placeInRange = true;
    mutable uint32_t placeRatings = 0;
    bool rateWeaponShot(const Soldier&, const ChoiceWeapon& w, const TargetRef& target, bool, int32_t, bool,
                        float distance, uint32_t& type, float& score) const override {
        ++placeRatings;
        if (!w.weapon || !TargetRef::isCellKind(target.kind) || !placeInRange || distance <= 0.0f) return false;
        type = kPistol45;
        score = 0.2f;
        return true;
    }
    FireResult rateFire(const FireQuery& query, FireChoice& out) const override {
        if (noContacts || !query.candidates || query.candidates->empty()) return FireResult::None;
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
    TargetRef place{kTargetNoneWanted};
    TargetRef teamTarget(Soldier&) override { return place; }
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
    // The place the team fires on, when it is one.
    Vec3 placeAt;
    bool cellTargetPoint(const TargetRef& target, Vec3& out) const override {
        if (!TargetRef::isCellKind(target.kind)) return false;
        out = placeAt;
        return true;
    }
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

namespace {

// The team fires on a place (an area cell) and nobody sees an enemy: a rider
// whose arc holds that place and whose weapon reaches it joins the fire at
// the fixed worth of a place; one whose arc or weapon does not, stays quiet.
struct PlaceCase {
    const char* name;
    float placeOffset;  // radians off the hull's heading
    bool weaponReaches;
    bool enemySeen;     // the fire choice also takes an enemy in the arc
    bool fires;
};

class PersonalFirePlaces : public PersonalFire, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(PersonalFirePlaces, TheTeamsPlaceIsTakenOnlyInsideTheArc) {
    const PlaceCase& c = GetParam();
    ASSERT_NE(passenger, kNone);
    custom.crew[v->stations[passenger].position].modes[0].mayFire = 1;
    placeEnemy(0.2f, kEnemyRange);
    combat.choiceWorld.noContacts = !c.enemySeen;
    combat.choiceWorld.placeInRange = c.weaponReaches;
    const float h = v->heading() + c.placeOffset;
    points.placeAt = v->WorldObject::position + Vec3(60.0f * std::cos(h), 60.0f * std::sin(h), 0.0f);
    combat.place.kind = kTargetAreaCell;
    combat.place.target = 7;
    CrewStation& s = armedRider(passenger, kDrum);
    ASSERT_NE(s.occupant->primaryWeapon, nullptr);

    const std::vector<CrewTask> list = candidates(s);
    const auto task = std::find_if(list.begin(), list.end(),
                                   [](const CrewTask& t) { return t.kind == CrewTaskKind::PersonalFire; });
    if (!c.fires) {
        EXPECT_EQ(task, list.end());
    } else {
        ASSERT_NE(task, list.end());
        if (c.enemySeen) {
            EXPECT_EQ(task->target.kind, uint32_t(kTargetSoldier)) << "an enemy seen comes before the place";
            EXPECT_FLOAT_EQ(task->score, combat.choiceWorld.score);
        } else {
            EXPECT_EQ(task->target.kind, uint32_t(kTargetAreaCell));
            EXPECT_EQ(task->target.target, 7u);
            EXPECT_FLOAT_EQ(task->score, 0.6552f);
            EXPECT_EQ(task->ammunition, kPistol45) << "the rounds that reach the place are kept";
            EXPECT_NEAR((task->aimPoint - points.placeAt).length(), 0.0f, 1e-4f);
        }
    }

    // Left to choose and work for ten seconds he fires at it, or not at all.
    s.crewState = crewstate::kReady;
    runCrew(s, 10000);
    const int32_t fired = kDrum - s.occupant->primaryWeapon->roundsLoaded;
    if (c.fires) EXPECT_GT(fired, 0);
    else EXPECT_EQ(fired, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Places, PersonalFirePlaces,
    ::testing::Values(PlaceCase{"place_in_the_arc", 0.3f, true, false, true},
                      PlaceCase{"place_behind_the_arc", 3.14159265f, true, false, false},
                      PlaceCase{"weapon_does_not_reach", 0.3f, false, false, false},
                      PlaceCase{"enemy_seen_first", 0.3f, true, true, true}),
    [](const ::testing::TestParamInfo<PlaceCase>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// Seen working his own weapon: he shows his aim (3) while he aims, his shot
// (5) as he fires and his pause (7) between bursts.
TEST_F(PersonalFire, TheRiderShowsHisAimHisShotAndHisPause) {
    ASSERT_NE(passenger, kNone);
    CrewPositionRecord& p = custom.crew[v->stations[passenger].position];
    p.modes[0].mayFire = 1;
    p.modes[0].modePose = 9;  // he sits in the open, seen
    placeEnemy(0.3f, kEnemyRange);
    CrewStation& s = armedRider(passenger, kDrum);
    s.crewState = crewstate::kReady;
    std::map<uint32_t, std::set<int32_t>> shown;
    for (uint32_t t = 0; t < 10000; t += 50) {
        clockMs += 50;
        s.crewState = v->crewOperateWeapons(s);
        shown[s.crewState].insert(crewPoseFor(*v, s, s.crewState).pose);
    }
    EXPECT_EQ(shown[crewstate::kPersonalAim], (std::set<int32_t>{3}));
    EXPECT_EQ(shown[crewstate::kPersonalShot], (std::set<int32_t>{5}));
    EXPECT_EQ(shown[crewstate::kPersonalPause], (std::set<int32_t>{7}));
}

}  // namespace
