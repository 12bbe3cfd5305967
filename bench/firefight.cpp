// A firefight on the village: a hundred riflemen (25 teams of four) against a
// hundred, in two lines 250 m apart, every man armed and free to fire. Once
// the lines are engaged, one 50 ms step of the battle is timed, with the
// shares of its work: aiming (laying weapons), sight (whom the eyes reach,
// whether the target is still in sight), the fire decision, and the rounds in
// flight (the projectile step).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "battle/battle.h"
#include "battle/combat/battle_combat_worlds.h"
#include "battle/forces/battle_force_maker.h"
#include "battle/phase_table.h"
#include "core/io/file_path.h"
#include "core/io/resource_manager.h"
#include "core/io/stream.h"
#include "core/time/periodic_timer.h"
#include "engine/engine_test_clock.h"
#include "journal/journal_test_support.h"
#include "map/battle_map.h"
#include "scenario/mission_data.h"
#include "scenario/scenario_battle.h"
#include "soldiers/figure/figure_tables.h"
#include "soldiers/soldier.h"
#include "support/gl_test_context.h"
#include "support/village_map.h"
#include "units/tables/team_types.h"
#include "units/team/team.h"
#include "weapons/ballistics/range_table.h"
#include "weapons/weapon/small_arms.h"
#include "village_bench.h"

namespace {

// Warm-up and timed loop advance by this same step, so the 20000 ms of warm-up make 400 steps.
constexpr uint32_t kFirefightBenchStepMs = 50;
constexpr uint32_t kFirefightBenchTeamsASide = 25;
constexpr uint32_t kFirefightBenchTeamSize = 4;
constexpr float kFirefightBenchRange = 250.0f;
// Metres between neighbouring teams of a line: 25 teams at 12 m make a front of 300 m, the width
// the ground search has to find open.
constexpr float kFirefightBenchSpacing = 12.0f;
constexpr uint32_t kFirefightBenchRifleRow = 80;
// Battle time before the timing starts, so that both lines are firing.
constexpr uint32_t kFirefightBenchWarmMs = 20000;

using FirefightClock = std::chrono::steady_clock;

// Sums of clock ticks, turned into shares only at the end by dividing by a total from the same
// clock.
struct FirefightShares {
    double aimingNs = 0.0, sightNs = 0.0, decisionNs = 0.0, projectileNs = 0.0;
};
// Global because the timed wrappers add to it from const methods. It also collects during the
// warm-up, so the benchmark zeroes it before its loop.
FirefightShares firefightShares;

// Adds the life of its scope to a sum. In a method that returns the inner call directly, the call
// finishes before the destructor runs, so its whole time is counted. The sum is held by reference
// and must outlive the timer. Scopes that nest on one sum would count the inner time twice.
class FirefightTimer {
public:
    explicit FirefightTimer(double& into) : sum(into), start(FirefightClock::now()) {}
    ~FirefightTimer() { sum += double((FirefightClock::now() - start).count()); }

private:
    double& sum;
    FirefightClock::time_point start;
};

// The battle's target choice, its sight and fire decision timed.
class FirefightTimedChoice : public TargetChoiceWorld {
public:
    // Set by start() once the battle exists. Every method forwards through it without a null
    // check, so it has to be set before the first step.
    TargetChoiceWorld* inner = nullptr;
    bool executionPhase() const override { return inner->executionPhase(); }
    void contacts(const Soldier& s, std::vector<TargetContact>& out) const override {
        FirefightTimer t(firefightShares.sightNs);
        inner->contacts(s, out);
    }
    ChoiceWeapon weapon(const Soldier& s, uint32_t i, bool a) const override { return inner->weapon(s, i, a); }
    // Untimed: filling in the query counts in the step's total but not in the decision's share.
    void completeQuery(const Soldier& s, const ChoiceWeapon& w, FireQuery& q) const override {
        inner->completeQuery(s, w, q);
    }
    FireResult rateFire(const FireQuery& q, FireChoice& out) const override {
        FirefightTimer t(firefightShares.decisionNs);
        return inner->rateFire(q, out);
    }
    float targetDistance(const Soldier& s, const TargetRef& r) const override { return inner->targetDistance(s, r); }
    UniformSource& draws() const override { return inner->draws(); }
};

// The battle's aiming, every question of it timed.
class FirefightTimedAim : public SoldierAimWorld {
public:
    // Only the target point, the visibility check and the ballistic aim carry a timer. The other
    // questions pass straight through and show up in the total alone.
    SoldierAimWorld* inner = nullptr;
    void reportThreatToTargetVehicle(Soldier& s) override { inner->reportThreatToTargetVehicle(s); }
    bool hasPrimary(const Soldier& s) const override { return inner->hasPrimary(s); }
    int32_t primaryFireKind(const Soldier& s) const override { return inner->primaryFireKind(s); }
    Vec3 targetPoint(const Soldier& s, bool raised) const override {
        FirefightTimer t(firefightShares.aimingNs);
        return inner->targetPoint(s, raised);
    }
    // Asked while aiming, but booked under sight, so that the aiming share holds only the laying
    // of the weapon.
    bool targetVisible(const Soldier& s, const Vec3& p) const override {
        FirefightTimer t(firefightShares.sightNs);
        return inner->targetVisible(s, p);
    }
    WeaponNodeFrame muzzleFrame(const Soldier& s) const override { return inner->muzzleFrame(s); }
    Vec3 ballisticAim(const Soldier& s, const Vec3& m, const Vec3& p, uint32_t& ms) const override {
        FirefightTimer t(firefightShares.aimingNs);
        return inner->ballisticAim(s, m, p, ms);
    }
    Vec3 targetVelocity(const Soldier& s, bool w) const override { return inner->targetVelocity(s, w); }
    RangeErrorInputs rangeErrorInputs(const Soldier& s) const override { return inner->rangeErrorInputs(s); }
    float loadedMaxRange(const Soldier& s) const override { return inner->loadedMaxRange(s); }
    DispersionInputs dispersionInputs(const Soldier& s, bool a) const override {
        return inner->dispersionInputs(s, a);
    }
    UniformSource& draws() const override { return inner->draws(); }
};

// The battle's fight with the choice and the aim above in its place.
class FirefightTimedCombat : public SoldierCombatWorld {
public:
    SoldierCombatWorld* inner = nullptr;
    FirefightTimedChoice timedChoice;
    FirefightTimedAim timedAim;
    // This and aim() hand out the timed wrappers instead of the inner world's own. Returning
    // inner's here would leave the decision and aiming sums without these calls.
    TargetChoiceWorld& choice() override { return timedChoice; }
    SoldierAimWorld& aim() override { return timedAim; }
    // The battle's own firing world, without a wrapper: its work appears only in the total.
    SoldierFiringWorld& firing() override { return inner->firing(); }
    UniformSource& draws() override { return inner->draws(); }
    bool executionPhase() const override { return inner->executionPhase(); }
    bool planningPhase() const override { return inner->planningPhase(); }
    TargetRef teamTarget(Soldier& s) override { return inner->teamTarget(s); }
    bool spotWithSight(Soldier& s, const TargetRef& t, bool a, Vec3& out) override {
        FirefightTimer timer(firefightShares.sightNs);
        return inner->spotWithSight(s, t, a, out);
    }
    bool hasDeployedWeapon(const Soldier& s) const override { return inner->hasDeployedWeapon(s); }
    bool weaponCanFire(const Soldier& s, const Weapon& w) const override { return inner->weaponCanFire(s, w); }
    bool primaryIsFlamethrower(const Soldier& s) const override { return inner->primaryIsFlamethrower(s); }
    bool weaponIndirect(const Weapon& w) const override { return inner->weaponIndirect(w); }
    bool loadTargetAmmunition(Soldier& s) override { return inner->loadTargetAmmunition(s); }
    FirePlanInputs firePlanInputs(const Soldier& s) const override { return inner->firePlanInputs(s); }
    uint32_t aimTimeMs(const Soldier& s) const override { return inner->aimTimeMs(s); }
    bool targetInSight(const Soldier& s) const override {
        FirefightTimer t(firefightShares.sightNs);
        return inner->targetInSight(s);
    }
    ReloadFacts reloadFacts(const Soldier& s) const override { return inner->reloadFacts(s); }
    int32_t reloadPrimary(Soldier& s) override { return inner->reloadPrimary(s); }
    float groundHeight(float x, float y) const override { return inner->groundHeight(x, y); }
    Vec3 throwPointOfTarget(const Soldier& s) const override { return inner->throwPointOfTarget(s); }
    uint32_t nextGrenadeRow(const Soldier& s, bool g) const override { return inner->nextGrenadeRow(s, g); }
    bool takeGrenadeInHand(Soldier& s, bool g) override { return inner->takeGrenadeInHand(s, g); }
    uint32_t heldGrenadeRow(const Soldier& s) const override { return inner->heldGrenadeRow(s); }
    bool grenadeAimless(uint32_t row) const override { return inner->grenadeAimless(row); }
    float grenadeThrowDistance(uint32_t row, uint32_t p) const override { return inner->grenadeThrowDistance(row, p); }
    void throwHeldGrenade(Soldier& s, const Vec3& r, const Vec3& t) override { inner->throwHeldGrenade(s, r, t); }
    bool standingInBuilding(const Soldier& s) const override { return inner->standingInBuilding(s); }
};

// Men standing at either point see each other over the ground.
bool firefightBenchSight(const Battle& b, const Vec3& from, const Vec3& to) {
    // Works on copies, since the z of both points is replaced by ground height plus 1.6 m at the
    // first and 1.35 m at the second. The unequal heights make the test depend on direction, which
    // is why the caller asks it both ways.
    Vec3 a = from, c = to;
    a.z = b.map->groundHeightAt(a.x, a.y) + 1.6f;
    c.z = b.map->groundHeightAt(c.x, c.y) + 1.35f;
    return combatGroundLeavesLineOpen(b, a, c);
}

// The middles of two lines 250 m apart whose ends and middles see across.
bool firefightBenchGround(const Battle& b, Vec3& from, Vec3& to, Vec3& along) {
    // Half the front: 12 * 25 * 0.5 = 150 m to either side of the middle.
    const float half = kFirefightBenchSpacing * float(kFirefightBenchTeamsASide) * 0.5f;
    const float sizeX = float(b.map->tileRowLength), sizeY = float(b.map->tileRows);
    // Centres keep 200 m from the map's edges. The farthest tested point lies 125 m across and 150
    // m along from the centre, about 195 m away, so it stays on the map in any direction. A map of
    // 400 m or less in either dimension has no centre to try and gives false.
    for (float cy = 200.0f; cy < sizeY - 200.0f; cy += 40.0f)
        for (float cx = 200.0f; cx < sizeX - 200.0f; cx += 40.0f)
            for (int32_t degrees = 0; degrees < 180; degrees += 30) {
                const float a = float(degrees) * 3.14159265f / 180.0f;
                // Half the range to each side of the centre. At 0 degrees this is (125, 0) and
                // along is (0, 1), so the lines stand at cx - 125 and cx + 125 and run in y.
                // Directions stop before 180 degrees, where the same two lines would come back
                // swapped.
                const Vec3 across(std::cos(a) * kFirefightBenchRange * 0.5f, std::sin(a) * kFirefightBenchRange * 0.5f,
                                  0.0f);
                along = Vec3(-std::sin(a), std::cos(a), 0.0f);
                from = Vec3(cx, cy, 0.0f) - across;
                to = Vec3(cx, cy, 0.0f) + across;
                bool open = true;
                // Once one view is blocked, the short-circuit skips the remaining sight tests of
                // this candidate.
                for (float t : {-half, 0.0f, half})
                    open = open && firefightBenchSight(b, from + along * t, to + along * t) &&
                           firefightBenchSight(b, to + along * t, from + along * t);
                // The first fit wins and stays in the three out parameters, so the same map gives
                // the same battlefield. After a false return they hold merely the last candidate
                // tried.
                if (open) return true;
            }
    return false;
}

struct FirefightBench : villagebench::VillageBench {
    SoldierFigureTables tables;
    // Owns the rifles. The soldiers keep plain pointers to them, so this list must not be cleared
    // while the battle runs.
    std::vector<std::unique_ptr<SmallArms>> rifles;
    FirefightTimedCombat timed;
    uint32_t men = 0;
    bool ready = false;

    FirefightBench() {
        if (!prepare()) return;
        tables.soldierTypes = {{}, {1, 0, 0, 0, 1, 0}, {2, 0, 0, 0, 2, 0}};
        installSoldierFigureTables(&tables);
        std::vector<TeamTypeRow> rows(2);
        rows[1].c[0] = 1;
        rows[1].c[1] = 40;
        // Each man takes a pair of columns, from 7 and 8 for the first to 13 and 14 for the
        // fourth. The first man's pair differs from the other three.
        for (uint32_t k = 0; k < kFirefightBenchTeamSize; ++k) {
            rows[1].c[7 + 2 * k] = k == 0 ? 2 : 1;
            rows[1].c[8 + 2 * k] = k == 0 ? 6 : 2;
        }
        installTeamTypeTable(rows);
        // A fixed seed before the teams are made and the warm-up runs, so that draws from
        // std::rand start from the same sequence in each run.
        std::srand(5);
        ready = start();
    }

    bool start() {
        // The timed fight stands in for the battle's own from the start.
        installSoldierCombatWorld(&timed);
        if (!startVillage()) return false;
        // These point into the battle's combat worlds, so they can be set only after
        // startVillage() has succeeded, and must be set before any step.
        timed.inner = &battle->combatWorlds->fighting;
        timed.timedChoice.inner = &battle->combatWorlds->choice;
        timed.timedAim.inner = &battle->combatWorlds->aim;
        Vec3 lines[2], along;
        if (!firefightBenchGround(*battle, lines[0], lines[1], along)) return false;
        // Heading from side 0's line to side 1's. Side 1 gets the same angle plus pi, so the lines
        // face each other.
        const float facing = std::atan2(lines[1].y - lines[0].y, lines[1].x - lines[0].x);
        for (uint32_t side = 0; side < 2; ++side)
            for (uint32_t k = 0; k < kFirefightBenchTeamsASide; ++k) {
                UnitSpec spec;
                spec.side = side;
                spec.force = 1;
                spec.quality[0] = 3;
                Team* team = battle->forceMaker->makeTeam(1.0f, 1, int32_t(k + 1), spec);
                if (!team) return false;
                // Runs from (0 - 12.5) * 12 = -150 m to (24 - 12.5) * 12 = 138 m, inside the 150 m
                // either way whose ends were tested for sight.
                const float offset = (float(k) - float(kFirefightBenchTeamsASide) * 0.5f) * kFirefightBenchSpacing;
                battle->forceMaker->placeUnit(*team, lines[side] + along * offset,
                                              side == 0 ? facing : facing + 3.14159265f);
                for (Soldier* s : team->soldiers) {
                    std::unique_ptr<SmallArms> rifle = SmallArms::ofRow(kFirefightBenchRifleRow, 0, 5, nullptr);
                    rifle->owner = s;
                    // At least one round is loaded, even if the weapon row reports none per load.
                    // The reserve added next is of the same type.
                    rifle->loadAmmunition(rifle->defaultAmmunitionType(), std::max(rifle->roundsPerLoad(), 1));
                    s->ammunition.add(rifle->defaultAmmunitionType(), 200);
                    s->primaryWeapon = rifle.get();
                    s->level = 3;
                    // Moving the unique_ptr leaves the rifle at its address, so the pointer just
                    // given to the soldier stays valid, also when the vector grows.
                    rifles.push_back(std::move(rifle));
                    ++men;
                }
            }
        // Switched only when both sides stand placed and armed, right before the first step.
        battle->phase = kContinuousRow;
        for (uint32_t t = 0; t < kFirefightBenchWarmMs; t += kFirefightBenchStepMs) step();
        return true;
    }

    // Game time and engine clock move by the same amount before the update. The timed loop repeats
    // these two advances, so a change here belongs there too.
    void step() {
        env.setGameTime(env.gameTime() + kFirefightBenchStepMs);
        clock.advance(kFirefightBenchStepMs);
        battle->update(kFirefightBenchStepMs);
    }
};

// Built and warmed up on the first call, then kept until the program ends. A repeated run
// continues the same battle where the last one stopped.
FirefightBench& firefightBench() {
    static FirefightBench bench;
    return bench;
}

void BM_FirefightStepOfAHundredAgainstAHundred(benchmark::State& state) {
    FirefightBench& b = firefightBench();
    // Also false when no open ground was found or a team could not be made.
    if (!b.ready) {
        state.SkipWithError("no OpenGL context or no village map in the data");
        return;
    }
    firefightShares = {};
    double projectileNs = 0.0, totalNs = 0.0;
    for (auto _ : state) {
        const auto start = FirefightClock::now();
        b.env.setGameTime(b.env.gameTime() + kFirefightBenchStepMs);
        b.clock.advance(kFirefightBenchStepMs);
        // The battle's update, its projectile step timed on its own.
        Battle& battle = *b.battle;
        // The stages are written out, where step() calls update(), because the projectile step
        // needs a timer around it alone. When simulationStep() returns false the other stages are
        // skipped, yet the time spent still enters the total.
        if (battle.simulationStep(kFirefightBenchStepMs)) {
            battle.entityStep(kFirefightBenchStepMs);
            battle.settleSoldiers();
            {
                // The braces end this timer before the scheduled launches, which would otherwise
                // count as projectile work.
                FirefightTimer t(projectileNs);
                battle.projectileStep();
            }
            battle.fireScheduledLaunches();
            battle.effectStep();
            battle.deactivationStep();
        }
        totalNs += double((FirefightClock::now() - start).count());
    }
    uint32_t inAction = 0, firing = 0;
    // Counted once after the loop, so these figures describe the last step and are no average.
    for (Soldier* s : b.battle->primarySoldiers) {
        if (s->isInAction()) ++inAction;
        if (s->state == 18 || s->state == 20) ++firing;
    }
    // Keeps the divisions below defined if no time was measured.
    const double total = totalNs > 0.0 ? totalNs : 1.0;
    state.counters["men"] = double(b.men);
    state.counters["in_action"] = double(inAction);
    state.counters["aiming_or_firing"] = double(firing);
    state.counters["rounds_in_flight"] = double(b.battle->projectiles.size());
    // Fractions of the total: 80 ms of aiming in 800 ms of steps gives 0.1. The four need not add
    // up to 1, as untimed work is in the total only.
    state.counters["share_aiming"] = firefightShares.aimingNs / total;
    state.counters["share_sight"] = firefightShares.sightNs / total;
    state.counters["share_fire_decision"] = firefightShares.decisionNs / total;
    state.counters["share_projectiles"] = projectileNs / total;
}
// A fixed count, because the battle changes as it runs: 200 steps of 50 ms time the 10 s after the
// warm-up, however fast the machine is.
BENCHMARK(BM_FirefightStepOfAHundredAgainstAHundred)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
