// The soldier answers the sighting code with the range of his posture through
// his concealment: a trained soldier standing still in the open is seen from
// 765 m, kneeling from 615 m and lying from 415 m.
#include <gtest/gtest.h>

#include <memory>

#include "soldiers/soldier.h"
#include "support/test_soldier.h"

namespace {

TEST(SoldierSightingTest, TheSightingRangeOfHisPostureInTheOpen) {
    std::unique_ptr<Soldier> soldier = makeTestSoldier(0);
    soldier->level = 2;
    const float byPosture[3] = {765.0f, 615.0f, 415.0f};
    for (uint32_t posture = 0; posture < 3; ++posture) {
        soldier->posture = posture;
        EXPECT_NEAR(soldier->sightingRange(), byPosture[posture], 0.5f) << "posture " << posture;
    }
    soldier->posture = 0;
    EXPECT_GT(soldier->weatherSightingRange(), 0.0f);
    EXPECT_LE(soldier->weatherSightingRange(), 400.0f);
}

}  // namespace
