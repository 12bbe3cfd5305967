// The soldier answers the sighting code with the range of his posture through
// his concealment: a trained soldier standing still in the open is seen from
// 765 m, kneeling from 615 m and lying from 415 m. The ground under him (as
// the world reports it), his firing and the weapon he fired lately change it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/time/periodic_timer.h"
#include "soldiers/combat/soldier_concealment.h"
#include "soldiers/object/soldier_world.h"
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

// The ground a case puts under the soldier, and the signature of his weapon.
struct GroundUnder {
    bool upperStorey = false;
    bool groundStorey = false;
    float terrain = 1.0f;
    float tileCover[3] = {0.0f, 0.0f, 0.0f};  // by posture
    std::vector<float> trees;
};

class SightingWorld : public SoldierWorld {
public:
    void groundConcealment(const Soldier&, SoldierConcealmentInputs& in) const override {
        in.upperStoreyCell = ground.upperStorey;
        in.groundStoreyBuildingCell = ground.groundStorey;
        in.terrainConcealment = ground.terrain;
        in.tileCoverValue = in.posture < 3 ? ground.tileCover[in.posture] : 0.0f;
        in.treeConcealment = ground.trees;
    }
    float weaponSignature(const Weapon* w) const override { return w ? signature : 0.0f; }

    GroundUnder ground;
    float signature = 300.0f;
};

class SoldierSightingCoverTest : public ::testing::Test {
protected:
    void SetUp() override {
        installSoldierWorld(&world);
        periodicTimerClock = [] { return now; };
        now = 100000;
        soldier = makeTestSoldier(1);
        soldier->level = 2;  // concealment factor 1
    }
    void TearDown() override {
        soldier.reset();
        periodicTimerClock = nullptr;
        installSoldierWorld(nullptr);
    }

    static inline uint32_t now = 0;
    SightingWorld world;
    std::unique_ptr<Soldier> soldier;
};

// Terrain class 6 (the floor of a wood): standing 0.35, kneeling and lying 0.6.
constexpr float kWoodTile[3] = {0.35f, 0.6f, 0.6f};
// A low wall's cover class 13: 0.35, 0.65, 0.85.
constexpr float kWallTile[3] = {0.35f, 0.65f, 0.85f};

struct CoverCase {
    const char* name;
    GroundUnder ground;
    uint32_t posture;
    int32_t state;            // 3 and 4 engage
    int32_t firedMsAgo;       // -1 never fired
    float expected;           // m
};

TEST_F(SoldierSightingCoverTest, CoverFiringAndTheSignatureOfARecentShot) {
    GroundUnder open;
    GroundUnder crops;
    crops.terrain = 0.5f;
    GroundUnder wood;
    wood.terrain = 0.8f;
    std::copy(kWoodTile, kWoodTile + 3, wood.tileCover);
    wood.trees = {0.5f, 0.6f};
    GroundUnder wall;
    std::copy(kWallTile, kWallTile + 3, wall.tileCover);
    GroundUnder upstairs;
    upstairs.upperStorey = true;
    upstairs.terrain = 0.9f;  // not read upstairs
    GroundUnder downstairs;
    downstairs.groundStorey = true;
    // Engaging: c x (((-1.905173 c + 2.636086) c - 0.1655597) c + 0.1315874);
    // 0.6969407 in the open, 0.0139482 for the 0.1 of an upper storey.
    const CoverCase cases[] = {
        {"standing in the open", open, 0, 0, -1, 765.0f},
        {"lying in the open", open, 2, 0, -1, 415.0f},
        {"standing in crops", crops, 0, 0, -1, 750.0f * 0.5f + 15.0f},
        // min(0.8, 1 - 0.8 x 0.35) = 0.72, then the two trees.
        {"standing in a wood", wood, 0, 0, -1, 750.0f * 0.72f * 0.5f * 0.6f + 15.0f},
        {"lying in a wood", wood, 2, 0, -1, 400.0f * 0.52f * 0.5f * 0.6f + 15.0f},
        {"standing at a low wall", wall, 0, 0, -1, 750.0f * 0.72f + 15.0f},
        {"lying behind a low wall", wall, 2, 0, -1, 400.0f * 0.32f + 15.0f},
        {"in an upper storey", upstairs, 0, 0, -1, 750.0f * 0.2f + 15.0f},
        {"firing from an upper storey", upstairs, 0, 4, -1, 750.0f * 0.1f * 0.1394817f + 15.0f},
        {"on a ground storey (near range)", downstairs, 0, 0, -1, 765.0f},
        {"aiming in the open", open, 0, 3, -1, 750.0f * 0.6969407f + 15.0f},
        {"in another state in the open", open, 0, 5, -1, 765.0f},
        {"fired 5 s ago in the open", open, 0, 0, 5000, 765.0f + 300.0f},
        {"fired 21 s ago in the open", open, 0, 0, 21000, 765.0f + 300.0f},
        {"fired 30 s ago in the open", open, 0, 0, 30000, 765.0f},
        {"fired 5 s ago lying behind a wall", wall, 2, 0, 5000, 400.0f * 0.32f + 15.0f + 300.0f},
    };
    for (const CoverCase& c : cases) {
        world.ground = c.ground;
        soldier->posture = c.posture;
        soldier->state = c.state;
        soldier->lastFiredWeapon = c.firedMsAgo >= 0 ? reinterpret_cast<Weapon*>(soldier.get()) : nullptr;
        soldier->lastFireTime = c.firedMsAgo >= 0 ? now - uint32_t(c.firedMsAgo) : 0;
        EXPECT_NEAR(soldier->sightingRange(), c.expected, 0.05f) << c.name;
    }
}

TEST_F(SoldierSightingCoverTest, AtLongRangeTreesHideMoreAndTheUpperStoreyNotAtAll) {
    GroundUnder wood;
    wood.terrain = 0.8f;
    wood.trees = {0.9f};
    world.ground = wood;
    // 400 x 0.8 x 0.9^20 at full visibility.
    EXPECT_NEAR(soldier->weatherSightingRange(), 400.0f * 0.8f * 0.1215767f, 0.01f);
    GroundUnder upstairs;
    upstairs.upperStorey = true;
    world.ground = upstairs;
    EXPECT_NEAR(soldier->weatherSightingRange(), 400.0f, 0.01f);
    GroundUnder downstairs;
    downstairs.groundStorey = true;
    world.ground = downstairs;
    EXPECT_NEAR(soldier->weatherSightingRange(), 200.0f, 0.01f);
}

TEST_F(SoldierSightingCoverTest, ARiderMovingShowsByHisSpeedClassAndTheTileDoesNotCoverHim) {
    GroundUnder wall;
    std::copy(kWallTile, kWallTile + 3, wall.tileCover);
    world.ground = wall;
    WorldObject vehicleBody;
    soldier->carrier = &vehicleBody;
    EXPECT_NEAR(soldier->sightingRange(), 765.0f, 0.05f) << "the wall's tile does not cover a rider";
    // Moving in a moving state, a rider goes in speed class 4: visibility 1.3.
    soldier->state = 13;
    soldier->moveQueue.push_back(MovePoint{Vec3(50.0f, 50.0f, 0.0f)});
    ASSERT_TRUE(soldier->isMoving());
    ASSERT_EQ(soldier->speedClass(false), 4u);
    EXPECT_NEAR(soldier->sightingRange(), 750.0f * 1.3f + 15.0f, 0.05f);
    soldier->moveQueue.clear();
    soldier->carrier = nullptr;
}

}  // namespace
