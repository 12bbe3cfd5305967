// Long reloads on a medium tank, headless: a crewman who is no loader breaks
// a long reload off after 12 s, looks for a shot with another weapon, and
// otherwise goes on with the rest of it; a loader reloads in one piece; the
// vehicle reacts to its threats at once when the break begins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "crew_test_fixture.h"
#include "vehicles/gunnery/vehicle_gunnery_world.h"

namespace {

using namespace crewtest;

constexpr uint32_t kReloadStart = 100000;

// One man in the open 300 m ahead of the tank, or nobody.
struct OneTargetWorld : VehicleGunneryWorld {
    bool present = false;
    Vec3 point;
    void collectTargets(const Vehicle&, std::vector<GunneryTarget>& out) const override {
        if (!present) return;
        GunneryTarget t;
        t.ref.kind = kTargetCell;  // a point: no soldier behind it to look up
        t.point = point;
        t.id = 7;
        out.push_back(t);
    }
    bool targetPoint(const TargetRef&, Vec3& out) const override {
        out = point;
        return present;
    }
};

class CrewReloadBreak : public CrewFixture {
protected:
    void SetUp() override {
        CrewFixture::SetUp();
        clockMs = kReloadStart;
        installVehicleGunneryWorld(&targets);
        const float h = v->heading();
        targets.point = v->WorldObject::position + Vec3(300.0f * std::cos(h), 300.0f * std::sin(h), 1.0f);
    }
    void TearDown() override {
        installVehicleGunneryWorld(nullptr);
        CrewFixture::TearDown();
    }
    // The main gun emptied, its reload candidate for the station.
    CrewTask reloadTask(const CrewStation& s) {
        gun().roundsLoaded = 0;
        std::vector<CrewTask> list;
        collectCrewTasks(*v, s, CrewTaskInputs(), list);
        const auto it = std::find_if(list.begin(), list.end(), [](const CrewTask& t) {
            return t.kind == CrewTaskKind::Reload && t.component == kMainGun;
        });
        EXPECT_NE(it, list.end());
        CrewTask t = it == list.end() ? CrewTask() : *it;
        t.hatchMode = s.mode;
        return t;
    }
    // The gunner loads his own gun, its reload made `factor` times as long.
    CrewStation& gunnerLoadingHisGun(float factor) {
        custom.components[kMainGun].loaderKey = custom.components[kMainGun].operatorKey;
        custom.components[kMainGun].rateValue = factor;
        return man(kGunner);
    }

    OneTargetWorld targets;
};

struct StartCase {
    const char* name;
    bool loader;        // the loader reloads (else the gunner his own gun)
    float factor;       // the mount's reload factor
    bool broken;        // the reload stops after 12 s
};

class CrewReloadStart : public CrewReloadBreak, public ::testing::WithParamInterface<StartCase> {};

TEST_P(CrewReloadStart, OnlyALongReloadByANonLoaderIsBrokenOff) {
    const StartCase& c = GetParam();
    if (!c.loader) custom.components[kMainGun].loaderKey = custom.components[kMainGun].operatorKey;
    custom.components[kMainGun].rateValue = c.factor;
    CrewStation& s = man(c.loader ? kLoader : kGunner);
    const uint32_t whole = vehicleReloadTimeMs(reloadInputsOf(*v, kMainGun, &s));
    ASSERT_EQ(whole >= kLongReloadMs, c.factor > 2.5f) << whole;
    std::vector<CrewTask> list{reloadTask(s)};
    uint32_t delay = 0, state = 0;
    ASSERT_TRUE(chooseCrewTask(*v, false, s, CrewTaskInputs(), list, delay, state));
    EXPECT_EQ(s.task.kind, uint32_t(CrewTaskKind::Reload));
    EXPECT_EQ(state, c.broken ? crewstate::kReloadBreak : crewstate::kReloading);
    EXPECT_EQ(s.transition.periodMs, c.broken ? kReloadBreakMs : whole);
}

INSTANTIATE_TEST_SUITE_P(
    Reloads, CrewReloadStart,
    ::testing::Values(StartCase{"loader_short", true, 1.0f, false},
                      StartCase{"loader_long_in_one_piece", true, 8.0f, false},
                      StartCase{"gunner_short", false, 1.0f, false},
                      StartCase{"gunner_just_short", false, 2.0f, false},
                      StartCase{"gunner_long_broken_off", false, 4.0f, true}),
    [](const ::testing::TestParamInfo<StartCase>& i) { return std::string(i.param.name); });

// The gun fired its last round: the gunner who loads it himself, slowly,
// breaks off too; where a loader serves it he does not.
TEST_F(CrewReloadBreak, TheReloadAfterTheLastShotFollowsTheSameRule) {
    const CrewPositionKey loaderKey = custom.components[kMainGun].loaderKey;
    custom.components[kMainGun].rateValue = 8.0f;
    CrewStation& gunner = man(kGunner);
    for (const bool loaderServes : {false, true}) {
        SCOPED_TRACE(loaderServes ? "a loader serves the gun" : "the gunner loads it");
        custom.components[kMainGun].loaderKey = loaderServes ? loaderKey : custom.components[kMainGun].operatorKey;
        if (loaderServes) man(kLoader);
        gunner.hasTask = 1;
        gunner.task = StationTask();
        gunner.task.kind = uint32_t(CrewTaskKind::WeaponFire);
        gunner.task.valueA = kMainGun;
        gunner.task.weapon = &gun();
        gun().roundsLoaded = 0;
        const uint32_t state = v->afterShot(true, gunner);
        EXPECT_EQ(state, loaderServes ? crewstate::kReloading : crewstate::kReloadBreak);
        EXPECT_EQ(gunner.transition.periodMs, loaderServes ? v->weaponReadyTime(gunner) : kReloadBreakMs);
        EXPECT_GE(v->weaponReadyTime(gunner), kLongReloadMs) << "long either way";
    }
}

struct ResumeCase {
    const char* name;
    bool target;         // a man in the open ahead
    bool otherWeapon;    // the gunner has another loaded weapon to fire
    bool goesOn;         // the reload goes on for the rest of its time
};

class CrewReloadResume : public CrewReloadBreak, public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(CrewReloadResume, AfterTheBreakOnlyAShotWithAnotherWeaponIsTakenUp) {
    const ResumeCase& c = GetParam();
    CrewStation& gunner = gunnerLoadingHisGun(4.0f);
    targets.present = c.target;
    // The gunner's other weapons (the coaxial gun) loaded or emptied.
    bool hasOther = false;
    for (size_t m = 0; m < v->components.size(); ++m) {
        Weapon* w = v->components[m].object;
        if (int32_t(m) == kMainGun || !w) continue;
        const ComponentRecord& r = custom.components[m];
        const CrewPositionRecord& p = custom.crew[gunner.position];
        if (r.operatorKey.role != p.role || r.operatorKey.number != p.number) continue;
        hasOther = true;
        if (!c.otherWeapon) {
            w->roundsLoaded = 0;
            v->stowedAmmo = AmmoTally();
            v->carriedAmmo = AmmoTally();
            v->stowedAmmo.add(gun().defaultAmmunitionType(), 10);
        }
    }
    ASSERT_TRUE(hasOther) << "the medium tank's gunner works a second weapon";
    std::vector<CrewTask> list{reloadTask(gunner)};
    uint32_t delay = 0, state = 0;
    ASSERT_TRUE(chooseCrewTask(*v, false, gunner, CrewTaskInputs(), list, delay, state));
    ASSERT_EQ(state, crewstate::kReloadBreak);
    gunner.crewState = state;
    const uint32_t whole = v->weaponReadyTime(gunner);

    clockMs = kReloadStart + kReloadBreakMs - 1;
    EXPECT_EQ(v->crewOperateWeapons(gunner), crewstate::kReloadBreak) << "the break runs its 12 s";
    clockMs = kReloadStart + kReloadBreakMs;
    const uint32_t next = v->crewOperateWeapons(gunner);
    if (c.goesOn) {
        EXPECT_EQ(next, crewstate::kReloading);
        EXPECT_EQ(gunner.task.kind, uint32_t(CrewTaskKind::Reload));
        EXPECT_EQ(gunner.task.valueA, uint32_t(kMainGun));
        EXPECT_EQ(gunner.transition.periodMs, whole - kReloadBreakMs);
        EXPECT_EQ(gun().roundsLoaded, 0) << "nothing loaded yet";
    } else {
        EXPECT_NE(next, crewstate::kReloading);
        EXPECT_EQ(gunner.task.kind, uint32_t(CrewTaskKind::WeaponFire));
        EXPECT_NE(gunner.task.valueA, uint32_t(kMainGun)) << "the gun half loaded does not fire";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Breaks, CrewReloadResume,
    ::testing::Values(ResumeCase{"nothing_to_shoot_at", false, true, true},
                      ResumeCase{"a_target_for_the_other_weapon", true, true, false},
                      ResumeCase{"a_target_but_only_the_gun_being_loaded", true, false, true}),
    [](const ::testing::TestParamInfo<ResumeCase>& i) { return std::string(i.param.name); });

// The break makes the vehicle's threat reaction due at once: in the step
// after it began, not later, and not for a reload in one piece.
TEST_F(CrewReloadBreak, TheBreakMakesTheThreatReactionDue) {
    CrewStation& gunner = gunnerLoadingHisGun(4.0f);
    std::vector<CrewTask> list{reloadTask(gunner)};
    uint32_t delay = 0, state = 0;
    ASSERT_TRUE(chooseCrewTask(*v, false, gunner, CrewTaskInputs(), list, delay, state));
    gunner.crewState = state;
    struct Case {
        uint32_t now, elapsed;
        bool due;
    };
    for (const Case& c : {Case{kReloadStart + 50, 50, true}, Case{kReloadStart + 100, 50, false}, Case{kReloadStart, 50, true},
                          Case{kReloadStart - 10, 50, false}}) {
        EXPECT_EQ(longReloadBegan(*v, c.now, c.elapsed), c.due) << c.now - kReloadStart;
    }
    gunner.crewState = crewstate::kReloading;
    EXPECT_FALSE(longReloadBegan(*v, kReloadStart + 50, 50));
}

}  // namespace
