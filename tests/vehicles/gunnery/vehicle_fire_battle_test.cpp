// A vehicle's weapons against a rifle team 150 m away in the open on the
// village map, headless and seeded: the tank's explosive shells wound men
// where they burst, its machine guns fire on the team, and a gun that cannot
// traverse onto the team has the driver turn the hull until it bears.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "battle/battle_test_support.h"
#include "vehicle_crew_battle.h"
#include "battle/forces/battle_force_maker.h"
#include "battle/phase_table.h"
#include "engine/engine_test_clock.h"
#include "map/battle_map.h"
#include "map/sight/line_of_sight.h"
#include "soldiers/soldier.h"
#include "units/team/team.h"
#include "vehicles/vehicle.h"
#include "weapons/weapon/small_arms.h"
#include "weapons/weapon/weapon.h"

namespace {

constexpr uint32_t kFireStepMs = 50;
constexpr uint32_t kFireSeed = 7;
constexpr float kFireRange = 150.0f;
constexpr float kFirePi = 3.14159265f;
using crewbattle::kMediumTankRow;
using crewbattle::kHalftrackRow;
using crewbattle::kAssaultGunRow;
using crewbattle::kTankCrewRow;
using crewbattle::kHalftrackCrewRow;
using crewbattle::kAssaultGunCrewRow;

float wrapped(float a) {
    while (a > kFirePi) a -= 2.0f * kFirePi;
    while (a < -kFirePi) a += 2.0f * kFirePi;
    return a;
}

struct FireSetup {
    uint32_t row = kMediumTankRow;
    uint32_t crewTeam = kTankCrewRow;
    float headingOffset = 0.0f;  // the hull's heading from the bearing to the team
    uint32_t seconds = 60;
    bool gunRoundsOnly = false;  // the machine guns empty and their belts taken away
};

struct FireOutcome {
    bool ran = false;
    std::string missing;
    std::vector<uint32_t> roundsByComponent;  // rounds each weapon component fired
    uint32_t menHit = 0;                      // men of the team wounded or out of action
    float hullOffAtStart = 0.0f;              // |hull heading - bearing| at the start and end
    float hullOffAtEnd = 0.0f;
    float worstGunLay = 0.0f;  // the main gun's largest angle off the team's bearing as it fired
};

class VehicleFireBattle : public crewbattle::VehicleCrewBattle {
protected:
    FireOutcome run(const FireSetup& setup) {
        FireOutcome out;
        Battle* started = startSeededVillage(kFireSeed);
        if (!started) return out.missing = "the village", out;
        Battle& b = *started;
        Vec3 from, to;
        if (!openPair(b, kFireRange, from, to)) return out.missing = "open ground", out;
        const float bearing = std::atan2(to.y - from.y, to.x - from.x);

        UnitSpec spec;
        spec.side = 1;
        spec.force = 1;
        spec.quality[0] = 3;
        Vehicle* v = b.forceMaker->makeVehicle(setup.row, setup.crewTeam, 21, 3, false, spec, 3);
        if (!v || !v->ownerUnit) return out.missing = "the vehicle", out;
        float heading = bearing + setup.headingOffset;
        while (heading < 0.0f) heading += 2.0f * kFirePi;
        b.forceMaker->placeVehicle(*v, from, heading);

        Team* team = battletest::placeRifleTeam(b, battletest::rifleTeamSpec(0), 9, to, bearing + kFirePi);
        if (!team) return out.missing = "the team", out;
        battletest::armRifles(b, *team, {80, true, 60, 2}, &rifles);
        // The crew knows where the men are.
        for (Soldier* s : team->soldiers) {
            ThreatContact c;
            c.target.kind = kTargetSoldier;
            c.target.target = reinterpret_cast<uintptr_t>(s);
            c.time = 1;
            v->threatContacts.push_back(c);
        }
        if (setup.gunRoundsOnly) unload(*v, [](const Weapon& w) { return w.isSmallCalibre(); });

        out.roundsByComponent.assign(v->components.size(), 0);
        std::vector<int32_t> loaded(v->components.size(), 0);
        for (size_t i = 0; i < v->components.size(); ++i)
            if (v->components[i].object) loaded[i] = v->components[i].object->roundsLoaded;
        out.hullOffAtStart = std::fabs(wrapped(v->WorldObject::heading() - bearing));

        b.phase = kContinuousRow;
        for (uint32_t t = kFireStepMs; t <= setup.seconds * 1000; t += kFireStepMs) {
            stepBattle(b, kFireStepMs);
            for (size_t i = 0; i < v->components.size(); ++i) {
                const Weapon* w = v->components[i].object;
                if (!w) continue;
                if (w->roundsLoaded < loaded[i]) {
                    out.roundsByComponent[i] += uint32_t(loaded[i] - w->roundsLoaded);
                    if (i == 0) {
                        const int32_t gunLocation = locationIndex(setup.row, v->type->components[0].location);
                        const float lay = std::fabs(wrapped(v->chainHeading(gunLocation) - bearing));
                        out.worstGunLay = std::max(out.worstGunLay, lay);
                    }
                }
                loaded[i] = w->roundsLoaded;
            }
        }
        out.hullOffAtEnd = std::fabs(wrapped(v->WorldObject::heading() - bearing));
        for (Soldier* s : team->soldiers)
            if (s->woundLevel > 0 || !s->isInAction()) ++out.menHit;
        out.ran = true;
        for (Soldier* s : team->soldiers) s->primaryWeapon = nullptr;
        discard();
        rifles.clear();
        return out;
    }

    static uint32_t gunRounds(const FireOutcome& o) { return o.roundsByComponent.empty() ? 0u : o.roundsByComponent[0]; }

    std::vector<std::unique_ptr<SmallArms>> rifles;
};

// Only the main gun has rounds: whatever hurts the team is the explosive shells.
TEST_F(VehicleFireBattle, ExplosiveShellsWoundMenOfATeamInTheOpen) {
    FireSetup setup;
    setup.gunRoundsOnly = true;
    const FireOutcome o = run(setup);
    if (!o.ran) GTEST_SKIP() << "the data lacks " << o.missing;
    std::printf("explosive shells at 150 m: %u rounds in a minute, %u of 4 men hit\n", gunRounds(o), o.menHit);
    ASSERT_GT(gunRounds(o), 0u) << "the gun fires";
    EXPECT_GT(o.menHit, 0u) << "shells bursting among the men wound some of them";
}

// Each machine gun that bears on the team fires on it: the tank's coaxial gun
// beside its main gun, its bow gun in the hull front, the half-track's heavy
// gun on its ring mount.
struct MachineGunCase {
    const char* name;
    uint32_t row, crewTeam;
    size_t component;  // the machine gun's component
};

class VehicleMachineGuns : public VehicleFireBattle, public ::testing::WithParamInterface<MachineGunCase> {};

TEST_P(VehicleMachineGuns, FireOnATeamInTheOpen) {
    FireSetup setup;
    setup.row = GetParam().row;
    setup.crewTeam = GetParam().crewTeam;
    setup.seconds = 40;
    const FireOutcome o = run(setup);
    if (!o.ran) GTEST_SKIP() << "the data lacks " << o.missing;
    ASSERT_LT(GetParam().component, o.roundsByComponent.size());
    std::printf("%s: rounds by component", GetParam().name);
    for (uint32_t n : o.roundsByComponent) std::printf(" %u", n);
    std::printf(", %u of 4 men hit\n", o.menHit);
    EXPECT_GT(o.roundsByComponent[GetParam().component], 0u);
}

INSTANTIATE_TEST_SUITE_P(Mounts, VehicleMachineGuns,
                         ::testing::Values(MachineGunCase{"coaxial", kMediumTankRow, kTankCrewRow, 1},
                                           MachineGunCase{"bow", kMediumTankRow, kTankCrewRow, 2},
                                           MachineGunCase{"ring mount", kHalftrackRow, kHalftrackCrewRow, 0}),
                         [](const ::testing::TestParamInfo<MachineGunCase>& i) {
                             std::string n = i.param.name;
                             std::replace(n.begin(), n.end(), ' ', '_');
                             return n;
                         });

// A gun that cannot traverse onto the team: the driver pivots the hull until
// it bears, and it fires. A turret takes the bearing itself and the hull stays.
struct HullCase {
    const char* name;
    uint32_t row, crewTeam;
    bool hullTurns;
};

class VehicleHullTurn : public VehicleFireBattle, public ::testing::WithParamInterface<HullCase> {};

TEST_P(VehicleHullTurn, TowardsATeamOffTheGunsArc) {
    FireSetup setup;
    setup.row = GetParam().row;
    setup.crewTeam = GetParam().crewTeam;
    setup.headingOffset = kFirePi * 0.5f;
    setup.seconds = 40;
    const FireOutcome o = run(setup);
    if (!o.ran) GTEST_SKIP() << "the data lacks " << o.missing;
    uint32_t rounds = 0;
    for (uint32_t n : o.roundsByComponent) rounds += n;
    std::printf("%s: the hull %.1f degrees off the team at the start, %.1f at the end; %u rounds, %u of 4 men hit\n",
                GetParam().name, o.hullOffAtStart * 180.0f / kFirePi, o.hullOffAtEnd * 180.0f / kFirePi, rounds,
                o.menHit);
    EXPECT_GT(rounds, 0u) << "the guns come to bear and fire";
    EXPECT_LT(o.worstGunLay, 3.0f * kFirePi / 180.0f) << "the gun fires only laid on the team";
    if (GetParam().hullTurns)
        EXPECT_LT(o.hullOffAtEnd, 10.0f * kFirePi / 180.0f) << "within the gun's arc";
    else
        EXPECT_NEAR(o.hullOffAtEnd, o.hullOffAtStart, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Guns, VehicleHullTurn,
                         ::testing::Values(HullCase{"assault_gun", kAssaultGunRow, kAssaultGunCrewRow, true},
                                           HullCase{"turret_gun", kMediumTankRow, kTankCrewRow, false}),
                         [](const ::testing::TestParamInfo<HullCase>& i) { return std::string(i.param.name); });

}  // namespace
