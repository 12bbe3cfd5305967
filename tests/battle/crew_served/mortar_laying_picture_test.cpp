// Two light mortars side by side: one at rest with its tube at 70 degrees, one
// laid by its own laying steps on a point 250 m off to its front left, the
// tube turned toward it and lowered to the elevation its range table gives.
// Written to the test output for a look.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/engine_test_clock.h"
#include "engine/models/model_instance.h"
#include "support/model_scene.h"
#include "units/id_registry.h"
#include "weapons/ballistics/range_table.h"
#include "weapons/crew_served/crew_served_weapons.h"

namespace {

constexpr uint32_t kPictureMortarRow = 3;

class MortarLayingPicture : public ModelSceneTest {
protected:
    static void SetUpTestSuite() { prepareMortarRangeTables(); }
    void SetUp() override {
        REQUIRE_GL_CONTEXT();
        clearAllIdRegistries();
        openScene(Vec3(0.3f, -2.6f, 1.1f), Vec3(0.0f, 0.0f, 0.3f), 100.0f);
        clearToSky(0.55f, 0.65f, 0.8f);
    }
    void TearDown() override {
        ModelSceneTest::TearDown();
        clearAllIdRegistries();
    }
    std::unique_ptr<Weapon> setUpMortar(const Vec3& at) {
        EquipmentOwnerTag tag;
        tag.nation = 1;
        std::unique_ptr<Weapon> w = createMortar(kPictureMortarRow, tag, nullptr);
        auto model = std::make_unique<MeshInstance>();
        model->loadModel(mortarTableRow(kPictureMortarRow).modelName, true);
        if (!model->current()) return nullptr;
        int32_t group = -2;
        model->reskinRecursive(group, 1, 1);
        w->model = std::move(model);
        w->deploy();
        DeployedWeapon* part = w->worldPart();
        part->place() = at;
        part->orientation = Quaternion::fromEulerAngles(0.0f, 0.0f, 0.0f);
        part->updateBounds();
        part->poseModel();
        return w;
    }
    enginetest::TestClock clock;
};

TEST_F(MortarLayingPicture, ALaidTubeTurnsAndLowersTowardItsTarget) {
    auto resting = setUpMortar(Vec3(-0.6f, 0.0f, 0.0f));
    auto laid = setUpMortar(Vec3(0.6f, 0.0f, 0.0f));
    if (!resting || !laid) GTEST_SKIP() << "no light mortar model in the data";
    DeployedWeapon& part = *laid->worldPart();
    const float restElevation = part.elevation;

    // 250 m ahead and 8 degrees to the left, inside the tube's traverse.
    const float bearing = 0.1396263f;
    const Vec3 target = part.place() + Vec3(std::cos(bearing), std::sin(bearing), 0.0f) * 250.0f;
    uint32_t flightMs = 0;
    Vec3 aim;
    laid->solveAim(part.muzzlePosition(), target, flightMs, aim, kDefaultAmmunition);
    ASSERT_EQ(part.aimAt(aim), 1u) << "the laying starts";
    for (int step = 0; step < 2000 && part.state() != DeployedWeaponState::Ready; ++step) {
        clock.advance(50);
        part.tick(50);
    }
    ASSERT_EQ(part.state(), DeployedWeaponState::Ready);
    EXPECT_EQ(part.aimAt(aim), 0u) << "laid within its tolerance";
    const Vec3 tube = part.barrelDirection();
    EXPECT_NEAR(std::atan2(tube.y, tube.x), bearing, 0.01f);
    EXPECT_LT(part.elevation, restElevation) << "lowered for 250 m";
    std::printf("laid: traverse %.2f deg, elevation %.1f deg (rest %.1f deg), flight %u ms\n",
                part.traverse * 57.29578f, part.elevation * 57.29578f, restElevation * 57.29578f, flightMs);

    for (Weapon* w : {resting.get(), laid.get()}) {
        w->worldPart()->poseModel();
        w->model->draw(w->worldPart()->place(), 1.0f);
    }
    flushBatchedNodes();
    writePicture("battle", "mortar_laid_and_at_rest");
}

}  // namespace
