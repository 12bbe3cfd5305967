// A house of the village collapses in front of the battle's own camera: the
// battle's scene passes draw the heap of the fallen house, the rubble piles
// strewn over its ground and its walls tumbling down, a second and a half
// after the fall. The frame is compared with the one before and written to the
// test output for a look.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "../journal/journal_test_support.h"
#include "battle/battle_test_support.h"
#include "battle/battle.h"
#include "battle/services/battle_structure_events.h"
#include "engine/images/image.h"
#include "structures/building.h"
#include "support/gl_test_context.h"
#include "support/village_scene.h"
#include "units/id_registry.h"

namespace {

using villagescene::BattlePassView;
using villagescene::VillageScene;

class RubbleBattlePicture : public journaltest::EnvironmentFixture {
protected:
    std::vector<uint32_t> frame() { return villagescene::drawBattleCameraFrame(*scene->battle, *view); }
    std::unique_ptr<VillageScene> scene;
    std::unique_ptr<BattlePassView> view;
};

TEST_F(RubbleBattlePicture, ACollapsedHouseWithItsRubbleAndFallingWallsInTheBattleView) {
    REQUIRE_GL_CONTEXT();
    villagescene::InstalledSceneHost guard;
    gltest::beginSceneFrame(villagescene::kWidth, villagescene::kHeight);
    scene = VillageScene::make();
    if (!scene) GTEST_SKIP() << "the default data has no village scenario";
    Battle& b = *scene->battle;
    Building* house = battletest::firstTwoStoreyHouse(b);
    ASSERT_NE(house, nullptr) << "the village has a house of two storeys";
    view = std::make_unique<BattlePassView>(villagescene::kWidth, villagescene::kHeight, b);

    // The battle's camera 30 m off the house, a little above its roof.
    Vec3 base = house->position;
    base.z = house->baseHeight();
    PerspectiveCamera& camera = b.view.mainCamera;
    camera.position = base + Vec3(-24.0f, -18.0f, 11.0f);
    camera.nearDistance = 0.5f;
    camera.farDistance = 6000.0f;
    camera.setFovY(45.0f);
    camera.lookAt(base + Vec3(0.0f, 0.0f, 2.0f));
    camera.frustumValid = 0;
    b.view.current = &camera;
    const std::vector<uint32_t> standing = frame();

    // Blasts inside until it falls, then a second and a half of the battle's steps.
    env.setGameTime(1000);
    const size_t puffsBefore = b.effectSprites.size() + b.obscurants.size();
    BuildingBlast hit;
    hit.point = base + Vec3(0.0f, 0.0f, 1.2f);
    hit.chargeKg = 2.2f;
    for (int n = 0; n < 20 && !house->isRubble(); ++n)
        house->applyBlastDamage(hit, 1.0f, 0.15f * house->strength, *b.structureEvents);
    ASSERT_TRUE(house->isRubble());
    b.retireCollapsedBuildings();
    const RubbleField& rubble = b.structureEvents->rubble();
    ASSERT_FALSE(rubble.piles().empty());
    for (uint32_t t = 1050; t <= 2500; t += 50) {
        env.setGameTime(t);
        b.structureStep();
    }
    size_t falling = 0;
    for (const WallDebrisPiece& p : rubble.wallPieces()) falling += p.position.z > base.z + 0.5f ? 1 : 0;
    EXPECT_GT(falling, 0u) << "some walls are still coming down";
    EXPECT_GT(b.effectSprites.size() + b.obscurants.size(), puffsBefore) << "the falling walls raise dust";

    const std::vector<uint32_t> fallen = frame();
    int changed = 0;
    for (size_t i = 0; i < fallen.size(); ++i) changed += (standing[i] & 0xFFFFFF) != (fallen[i] & 0xFFFFFF);
    EXPECT_GT(changed, 20000) << "the house is a heap with rubble about it";

    const std::filesystem::path out = std::filesystem::path(BROV_BINARY_DIR) / "test-output" / "battle";
    std::filesystem::create_directories(out);
    std::vector<uint32_t> pixels = fallen, before = standing;
    for (uint32_t& p : pixels) p |= 0xFF000000u;
    for (uint32_t& p : before) p |= 0xFF000000u;
    EXPECT_TRUE(writeBmpFile((out / "village_house_collapsed_with_rubble.bmp").string(), villagescene::kWidth,
                             villagescene::kHeight, pixels.data(), false));
    EXPECT_TRUE(writeBmpFile((out / "village_house_before_collapse.bmp").string(), villagescene::kWidth,
                             villagescene::kHeight, before.data(), false));
    view.reset();
    scene.reset();
    clearAllIdRegistries();
}

}  // namespace
