// The rifleman's generated aim clips as a player sees them: a man standing, a
// man kneeling and a man lying, each aiming his rifle at a point far ahead,
// drawn side by side in profile with the real driver (Mesa under Xvfb) into
// test-output/tools/aim_postures.bmp. In each the rifle lies level along the
// line of aim with its butt at the shoulder, at his posture's height.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "core/io/resource_manager.h"
#include "engine/animation/animation_clip.h"
#include "engine/animation/skinned_figure.h"
#include "engine/engine_test_clock.h"
#include "engine/models/mesh_renderer.h"
#include "engine/models/model_instance.h"
#include "engine/render/render_state.h"
#include "soldiers/animation/animation_sets.h"
#include "soldiers/figure/default_figure_tables.h"
#include "support/gl_test_context.h"
#include "support/model_scene.h"
#include "weapons/tables/weapon_table.h"

namespace {

constexpr uint32_t kRifleHoldStyle = 0;

class AimPosturePictures : public ModelSceneTest {
protected:
    void SetUp() override {
        REQUIRE_GL_CONTEXT();
        openScene(Vec3(0.0f, -9.0f, 1.6f), Vec3(0.0f, 0.0f, 0.6f), 200.0f);
        installAnimationClipHooks();
        if (!resources->hasAnimation("rifle-aim-prone-ahead")) GTEST_SKIP() << "no default data";
        clock.gameTime = 5000;
    }
    // The first rifle the weapon table gives a model that the data holds.
    std::string rifleModel() const {
        for (uint32_t row = 1; row < kWeaponModelRows; ++row) {
            const WeaponModel& m = weaponModel(row);
            if (m.modelName[0] && m.holdStyle == kRifleHoldStyle && resources->hasModel(m.modelName))
                return m.modelName;
        }
        return {};
    }
    enginetest::TestClock clock;
};

TEST_F(AimPosturePictures, StandingKneelingAndLyingRiflemenAimLevelFromTheShoulder) {
    const std::string rifleName = rifleModel();
    ASSERT_FALSE(rifleName.empty()) << "no rifle model in the data";
    AnimationSetCache cache;
    AnimationSet* set = resolveAnimationSet(cache, kRifleAnimationRow);
    ASSERT_NE(set, nullptr);
    clearToSky(0.55f, 0.68f, 0.82f);
    gltest::drawGroundQuad(40.0f, 96, 110, 70);

    struct Case {
        const char* what;
        uint32_t posture;
        float x;            // where he lies or stands along the row
        float buttLow, buttHigh;  // the rifle butt's height band (m)
    };
    const Case cases[] = {
        {"standing", 0, -3.2f, 1.2f, 1.6f},
        {"kneeling", 1, 0.0f, 0.8f, 1.25f},
        {"lying", 2, 3.6f, 0.1f, 0.5f},
    };
    std::vector<std::unique_ptr<SkinnedFigure>> men;
    std::vector<std::unique_ptr<MeshInstance>> rifles;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The battle's own figure, whose weapon frame sits at the right hand.
        auto man = std::make_unique<SkinnedFigure>(nullptr, figureBaseModelOfLook(0));
        ASSERT_NE(man->mesh.current(), nullptr);
        // Dressed as the battle dresses him: his look's uniform, boots and skin.
        const SkinnedMeshNode& node = *man->mesh.current();
        for (uint32_t g = 0; g < node.materialGroups.size(); ++g) {
            const std::string& placeholder = node.materialGroups[g].textureName;
            const std::string texture = placeholder == "placeholder skin"    ? skinTextureOfLook(0)
                                        : placeholder == "placeholder boots" ? uniformTextureOfLook(0, "boots")
                                                                             : uniformTextureOfLook(0, "uniform");
            man->mesh.pickGroupVariant(g, 1, 1, texture.c_str());
        }
        man->position = Vec3(c.x, 0.0f, 0.0f);
        man->setHeading(0.0f);  // facing +x, across the picture
        AimBlendSet* aim = set->aimSet(0, c.posture);
        const Vec3 target = man->position + Vec3(100.0f, 0.0f, aim->aimHeight);
        aim->apply(man->skeleton(), man->position, target, 0, man->heading(), 0.0f, clock.gameTime);
        man->applyDisplayPose();
        man->mesh.draw(man->position, 1.0f);

        auto rifle = std::make_unique<MeshInstance>();
        rifle->loadModel(rifleName, true);
        int32_t group = -2;
        rifle->reskinRecursive(group, 1, 1);
        Matrix4x3 hand;
        ASSERT_TRUE(man->mesh.accumulateNodeTransform("weapon", hand));
        rifle->hasTransform = 0;
        rifle->applyTransform(hand);
        rifle->draw(hand.translation(), 1.0f);

        // The rifle's length runs along its model's +y: butt behind the
        // hand, muzzle ahead of it.
        const Vec3 butt = hand.transformPoint(Vec3(0.0f, -0.5f, 0.0f));
        const Vec3 muzzle = hand.transformPoint(Vec3(0.0f, 0.6f, 0.0f));
        std::printf("%s: butt (%.2f, %.2f, %.2f), muzzle (%.2f, %.2f, %.2f)\n", c.what, butt.x, butt.y, butt.z,
                    muzzle.x, muzzle.y, muzzle.z);
        EXPECT_GT(muzzle.x - butt.x, 0.9f) << "the rifle points ahead";
        EXPECT_LT(std::fabs(muzzle.z - butt.z), 0.3f) << "the rifle lies level";
        EXPECT_LT(std::fabs(muzzle.y - butt.y), 0.3f) << "the rifle points along the line of aim";
        EXPECT_GT(butt.z, c.buttLow);
        EXPECT_LT(butt.z, c.buttHigh);
        men.push_back(std::move(man));
        rifles.push_back(std::move(rifle));
    }
    flushBatchedNodes();
    writePicture("tools", "aim_postures");
}

}  // namespace
