// A round fired at a tank: whether its crew remembers the shooter and how
// soon it reacts, by the owner's level, what the owner knows of the shooter,
// how dangerous he is and how far off; the reaction brought forward; and the
// units of the men aboard halted.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "../vehicle_test_support.h"
#include "battle/links/soldier_equipment_pool.h"
#include "soldiers/soldier.h"
#include "support/test_soldier.h"
#include "units/team/team.h"
#include "units/team/team_records.h"
#include "units/unit.h"
#include "vehicles/gunnery/vehicle_threats.h"
#include "vehicles/vehicle.h"

namespace {

using namespace vehicle_test;

TEST(ShooterNoteLimit, TheOwnersReactionTimeLess1250) {
    // Level 4 waits 750 ms (2000 - 1250); 1000 ms is level 3's.
    const uint32_t expected[] = {4750, 2750, 1500, 1000, 750, 500};
    for (uint32_t level = 0; level <= kHighestSoldierLevel; ++level)
        EXPECT_EQ(shooterNoteLimitMs(level), expected[level]) << level;
    EXPECT_EQ(shooterNoteLimitMs(9), 500u) << "a level past the table reads the highest";
}

TEST(ShotReactionDelay, TheRoundsTimeBeyondTheFirstKilometreAndASecondAtLeast) {
    struct Case {
        float distance, speed;
        uint32_t ms;
    };
    for (const Case& c : {Case{400.0f, 800.0f, 1000}, Case{1800.0f, 800.0f, 1000}, Case{2000.0f, 800.0f, 1250},
                          Case{3000.0f, 500.0f, 4000}, Case{3000.0f, 0.0f, 1000}})
        EXPECT_EQ(shotReactionDelayMs(c.distance, c.speed), c.ms) << c.distance << " m at " << c.speed;
}

// The owner: its level, and whether (or when last) it saw the shooter.
class WatchingUnit : public MemberlessUnit {
public:
    WatchingUnit() : MemberlessUnit(1, 0, 0, 0, false, 0, "", FormationTag::kNoFormation, FormationTag::kNoFormation) {}
    float level = 4.0f;
    bool sees = true;
    uint32_t lastSeen = 0;
    float averageLevel(uint32_t* count) const override {
        if (count) *count = 1;
        return level;
    }
    bool canSee(Combatant*, Sighting* last) const override {
        if (last) last->time = lastSeen;
        return sees;
    }
};

class ShooterNote : public ::testing::Test {
protected:
    void SetUp() override {
        clockMs = 100000;
        // The mounts are armed: the shooter's gun makes him a danger.
        pool = std::make_unique<SoldierEquipmentPool>();
        tank = makeVehicle(kMediumTankRow);
        tank->ownerUnit = &owner;
        tank->placeAt(Vec3(500.0f, 500.0f, 0.0f), true, 0.0f);
        enemy = makeVehicle(kMediumTankRow);
        enemy->tag.side = 0;
        placeEnemy(400.0f);
        // The periodic reaction as far off as it gets: a full period.
        tank->seed = kThreatReactionPeriodMs - clockMs % kThreatReactionPeriodMs;
        ASSERT_EQ(threatReactionWaitMs(*tank, clockMs), kThreatReactionPeriodMs);
        // A crewman of the vehicle's team and a rider of another team aboard,
        // their teams' contact refreshes not yet due.
        for (size_t i = 0; i < 2; ++i) {
            aboard[i] = makeTestSoldier(1, uint32_t(i));
            aboard[i]->team = &teamsAboard[i];
            for (PeriodicTimer& t : teamsAboard[i].timers) t.dueMs = clockMs + 5000;
        }
        ASSERT_GE(tank->stations.size(), 4u);
        tank->stations[0].occupant = aboard[0].get();
        tank->stations[3].occupant = aboard[1].get();
    }
    // Both teams aboard halted: their contact refreshes due now.
    bool teamsAboardHalted() const {
        bool halted = true;
        for (const Team& t : teamsAboard) halted = halted && t.timers[0].dueMs == clockMs && t.timers[1].dueMs == clockMs;
        return halted;
    }
    void TearDown() override {
        for (CrewStation& st : tank->stations) st.occupant = nullptr;
        for (auto& man : aboard) man.reset();
        tank->ownerUnit = nullptr;
        tank.reset();
        enemy.reset();
        pool.reset();
    }
    void placeEnemy(float metres) {
        enemy->placeAt(tank->WorldObject::position + Vec3(metres, 0.0f, 0.0f), true, 0.0f);
    }

    VehicleScene scene;
    WatchingUnit owner;
    std::unique_ptr<SoldierEquipmentPool> pool;
    std::unique_ptr<Vehicle> tank, enemy;
    Team teamsAboard[2];
    std::unique_ptr<Soldier> aboard[2];
};

TEST_F(ShooterNote, ASeenShooterIsRememberedAndTheReactionComesASecondOn) {
    tank->noteShooter(enemy.get(), 800.0f);
    ASSERT_EQ(tank->threatContacts.size(), 1u);
    const ThreatContact& c = tank->threatContacts.front();
    EXPECT_EQ(c.target.kind, uint32_t(kTargetVehicle));
    EXPECT_EQ(c.time, clockMs);
    EXPECT_GE(c.level, kRememberedShooterLevel);
    EXPECT_NEAR(c.bearing, 0.0f, 1e-4f);
    EXPECT_EQ(tank->threatReactionDue, clockMs + 1000);
    EXPECT_EQ(threatReactionWaitMs(*tank, clockMs), 1000u);
    // A second shot does not put the reaction off again.
    clockMs += 500;
    tank->noteShooter(enemy.get(), 800.0f);
    EXPECT_EQ(tank->threatReactionDue, clockMs - 500 + 1000);
}

struct NoteCase {
    const char* name;
    float level;         // the owner's
    uint32_t waitLeft;   // ms until the periodic reaction
    bool sees;
    uint32_t lastSeenAgo;  // ms; 0 never seen
    bool noted;
};

class ShooterNoteGates : public ShooterNote, public ::testing::WithParamInterface<NoteCase> {};

TEST_P(ShooterNoteGates, NotedOnlyWhenTheReactionIsFarAndTheShooterKnown) {
    const NoteCase& c = GetParam();
    owner.level = c.level;
    owner.sees = c.sees;
    owner.lastSeen = c.lastSeenAgo ? clockMs - c.lastSeenAgo : 0u;
    tank->seed = (2 * kThreatReactionPeriodMs - c.waitLeft - clockMs % kThreatReactionPeriodMs) % kThreatReactionPeriodMs;
    ASSERT_EQ(threatReactionWaitMs(*tank, clockMs), c.waitLeft);
    tank->noteShooter(enemy.get(), 800.0f);
    EXPECT_EQ(tank->threatContacts.size(), c.noted ? 1u : 0u);
    EXPECT_EQ(teamsAboardHalted(), c.noted) << "the men aboard stop for a shot the crew takes note of";
    // Brought forward only when the second the shot takes is the sooner.
    EXPECT_EQ(tank->threatReactionDue, c.noted && c.waitLeft > 1000 ? clockMs + 1000 : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Gates, ShooterNoteGates,
    ::testing::Values(NoteCase{"level_4_reaction_750_ms_off", 4.0f, 750, true, 0, false},
                      NoteCase{"level_4_reaction_751_ms_off", 4.0f, 751, true, 0, true},
                      NoteCase{"level_3_reaction_1000_ms_off", 3.0f, 1000, true, 0, false},
                      NoteCase{"level_0_reaction_4751_ms_off", 0.0f, 4751, true, 0, true},
                      NoteCase{"unseen_but_seen_59_s_ago", 4.0f, 5000, false, 59999, true},
                      NoteCase{"unseen_for_a_minute", 4.0f, 5000, false, 60000, false},
                      NoteCase{"never_seen", 4.0f, 5000, false, 0, false}),
    [](const ::testing::TestParamInfo<NoteCase>& i) { return std::string(i.param.name); });

// The shooter's danger at his range (his weapons against the tank's class)
// decides: below 2 he is not remembered and the reaction keeps its time.
TEST_F(ShooterNote, AShooterOfLittleDangerAtHisRangeIsNotRemembered) {
    const RangeRecord effect = vehicleWeaponEffect(*enemy, tank->targetClass());
    float far = 0.0f;
    for (float d = 100.0f; d <= 5000.0f && far == 0.0f; d += 100.0f)
        if (rangeBandValue(effect, d) < kRememberedShooterLevel) far = d;
    ASSERT_GT(far, 400.0f) << "dangerous where the other tests place him";
    placeEnemy(far);
    tank->noteShooter(enemy.get(), 800.0f);
    EXPECT_TRUE(tank->threatContacts.empty());
    EXPECT_EQ(tank->threatReactionDue, 0u);
    EXPECT_TRUE(teamsAboardHalted()) << "shot at, the men aboard stop all the same";
}

TEST_F(ShooterNote, WithoutAnOwnerNothingIsNoted) {
    tank->ownerUnit = nullptr;
    tank->noteShooter(enemy.get(), 800.0f);
    EXPECT_TRUE(tank->threatContacts.empty());
    EXPECT_EQ(tank->threatReactionDue, 0u);
    EXPECT_FALSE(teamsAboardHalted());
}

}  // namespace
