// Every frame the battle marks which houses show their insides: the storey a
// man stands on; the rooms when the player may see him there and the camera
// is near; the marks of the frame before are cleared first.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../battle_test_support.h"
#include "battle/battle.h"
#include "engine/world/camera.h"
#include "soldiers/soldier.h"
#include "structures/building.h"
#include "support/test_soldier.h"

using namespace battletest;

namespace {

class StoreyMarksTest : public BattleWithDataFixture {
protected:
    void TearDown() override {
        if (battle) battle->primarySoldiers.clear();
        BattleWithDataFixture::TearDown();
        soldiers.clear();
    }
    std::vector<std::unique_ptr<Soldier>> soldiers;
};

TEST_F(StoreyMarksTest, AManInAHouseMarksHisStoreyAndOpensItWhenThePlayerMaySeeHimNearTheCamera) {
    Battle& b = make(kStartPlaceholderRow);
    ASSERT_TRUE(setUpVillage(b));
    ASSERT_NE(b.currentCamera(), nullptr);
    // A house whose ground storey holds its middle.
    Building* house = nullptr;
    Vec3 inside;
    for (Building* candidate : b.standingBuildings) {
        const Vec3 p(candidate->position.x, candidate->position.y, candidate->baseHeight() + 0.1f);
        MapCell& cell = b.map->cellAt(p);
        if (cell.isStoreyCell() && cell.building == candidate && cell.buildingStorey() == 0) {
            house = candidate;
            inside = p;
            break;
        }
    }
    ASSERT_NE(house, nullptr);
    struct Case {
        const char* name;
        uint32_t side;
        uint32_t sightingLevel;
        float cameraDistance;
        bool opened;
    };
    const Case cases[] = {
        {"own man, camera near", 0, 0, 50.0f, true},
        {"own man, camera far", 0, 0, 400.0f, false},
        {"enemy made out, camera near", 1, 2, 50.0f, true},
        {"enemy not made out, camera near", 1, 1, 50.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        b.primarySoldiers.clear();
        soldiers.push_back(makeTestSoldier(c.side, 0));
        Soldier& man = *soldiers.back();
        man.WorldObject::position = inside;
        man.sightingLevel = c.sightingLevel;
        b.primarySoldiers.push_back(&man);
        b.currentCamera()->position = house->position + Vec3(c.cameraDistance, 0.0f, 0.0f);
        b.replayEntityStep();
        EXPECT_EQ(house->storeys[0].occupied, 1) << "his storey is marked in every case";
        EXPECT_EQ(house->cutAway, c.opened ? 1 : 0);
        EXPECT_EQ(house->occupied, c.opened ? 1 : 0);
        // He leaves: the next frame clears the marks.
        b.primarySoldiers.clear();
        b.replayEntityStep();
        EXPECT_EQ(house->storeys[0].occupied, 0);
        EXPECT_EQ(house->cutAway, 0);
    }
}

}  // namespace
