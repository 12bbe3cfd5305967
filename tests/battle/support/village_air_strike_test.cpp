// A fighter-bomber over the village, headless and seeded: called by a rifle
// team of its side on the ground an enemy team holds, it arrives, finds the
// target and a clear run toward it, flies its attack runs and drops its bombs
// there; the journal of the computed minutes records the bombs' launches and
// the craters they leave by the target.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

#include "battle/battle_test_support.h"
#include "engine/engine_test_clock.h"
#include "journal/event_journal.h"
#include "journal/map_edit_records.h"
#include "journal/records/projectile/projectile_records.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "units/team/team.h"
#include "weapons/support/aircraft.h"
#include "weapons/support/fire_mission.h"
#include "weapons/support/support_world.h"

namespace {

constexpr uint32_t kAirStrikeStepMs = 50;
constexpr uint32_t kGunsAndTwoBombsRow = 2;
constexpr uint32_t kBombRound = 492;
constexpr uint32_t kBombSlot = 1;
constexpr uint32_t kBombingMission = 2;
constexpr int kMostMinutes = 20;

class VillageAirStrike : public battletest::RiflemanBattleFixture {
protected:
    // The village with a caller of side 0 in the southern fields and an enemy
    // team of side 1 some way north of it; false without the data.
    bool setUp(uint32_t seed) {
        env.mode = env.stored = 1;
        b = startSeededVillage(seed);
        if (!b) return false;
        const Vec3 middle = battletest::buildingsMiddle(*b);
        caller = battletest::placeRifleTeam(*b, battletest::rifleTeamSpec(0), 40, middle + Vec3(-60, -430, 0), 1.5708f);
        enemy = battletest::placeRifleTeam(*b, battletest::rifleTeamSpec(1), 41, middle + Vec3(-60, -300, 0), -1.5708f);
        if (!caller || !enemy) return false;
        plane = new Aircraft(kGunsAndTwoBombsRow, 0, caller->tag.force, 2);
        b->registerAircraft(plane);  // the battle owns it
        return true;
    }
    // One computed minute, the journal's records of it kept, then the replay to its end.
    void playMinute() {
        b->endPhase(false);
        for (int frame = 0; frame < 2000 && env.gameClockRunning(); ++frame) {
            env.setGameTime(env.gameTime() + kAirStrikeStepMs);
            clock.advance(kAirStrikeStepMs);
            b->update(kAirStrikeStepMs);
            b->afterDrawStep(false);
            mostPasses = std::max(mostPasses, plane->passes);
        }
        for (const RecordPtr& r : currentEventQueue) {
            if (r->type() == ProjectileLaunchJournalRecord::kType &&
                static_cast<const ProjectileLaunchJournalRecord&>(*r).ammunitionType == kBombRound)
                bombLaunches.insert(r->time);
            else if (r->type() == CraterRecord::kType)
                craters.push_back(static_cast<const CraterRecord&>(*r).position);
        }
        b->endPhase(false);
    }

    Battle* b = nullptr;
    Team* caller = nullptr;
    Team* enemy = nullptr;
    Aircraft* plane = nullptr;
    int32_t mostPasses = 0;
    std::set<uint32_t> bombLaunches;
    std::vector<Vec3> craters;
    enginetest::TestClock clock;
};

TEST_F(VillageAirStrike, AFighterBomberSpotsItsTargetPassesAndDropsItsBombsThere) {
    if (!setUp(6)) GTEST_SKIP() << "no village map in the data";
    const Vec3 target = battletest::teamMiddle(*enemy);
    FireMission mission;
    mission.clear();
    mission.requester = caller;
    mission.target.kind = kTargetCell;
    mission.target.target = b->map->cellAt(target).number;
    mission.shape = TargetShape::Point;
    mission.kind = kBombingMission;
    mission.pieces = 1;
    mission.rounds = 9999;
    const int32_t bombsBefore = plane->rounds[kBombSlot];
    ASSERT_GT(bombsBefore, 0) << "the airframe carries its bombs";
    plane->assignMission(mission, false, 0);

    for (int minute = 0; minute < kMostMinutes && plane->rounds[kBombSlot] == bombsBefore; ++minute) playMinute();
    // One more minute for the last bomb to come down.
    playMinute();
    std::printf("passes %d, bombs left %d of %d, %zu bomb launches, %zu craters\n", mostPasses,
                plane->rounds[kBombSlot], bombsBefore, bombLaunches.size(), craters.size());
    for (const Vec3& c : craters) std::printf("crater at %.1f %.1f (target %.1f %.1f)\n", c.x, c.y, target.x, target.y);

    // A pass is counted only once the target is found and a clear run toward it.
    EXPECT_GE(mostPasses, 1) << "it found its target and flew its attack run";
    EXPECT_LT(plane->rounds[kBombSlot], bombsBefore) << "it dropped its bombs";
    EXPECT_FALSE(bombLaunches.empty()) << "the journal records the bombs' launches";
    // A bomb's crater lies by the target, within the run's spread.
    const bool craterByTarget = std::any_of(craters.begin(), craters.end(), [&](const Vec3& c) {
        const float dx = c.x - target.x, dy = c.y - target.y;
        return dx * dx + dy * dy < 150.0f * 150.0f;
    });
    EXPECT_TRUE(craterByTarget) << "the bombs cratered the ground by the target";
}

}  // namespace
