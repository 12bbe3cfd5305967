// An assault gun pivoting on the spot to bring its hull-mounted gun onto a
// target off to its right, drawn at three moments of the turn, one row each
// from the back of the picture to the front: as ordered (the hull square to
// the target), halfway, and done (the gun on its red marker). Written to the
// test output for a look.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../vehicle_test_support.h"
#include "core/text/text_database.h"
#include "engine/engine_test_clock.h"
#include "soldiers/soldier.h"
#include "support/gl_test_context.h"
#include "support/model_scene.h"
#include "vehicles/gunnery/vehicle_hull_turn.h"

namespace {

using namespace vehicle_test;

constexpr uint32_t kPictureAssaultGunRow = 163;
constexpr uint32_t kPictureDriverRole = 23;
constexpr float kPicturePi = 3.14159265f;

class VehicleHullTurnPicture : public ModelSceneTest {
protected:
    void SetUp() override {
        REQUIRE_GL_CONTEXT();
        const std::string table = "soldier names us\n<E>Adams\n";
        ASSERT_TRUE(texts.loadText(table.data(), uint32_t(table.size())));
        previousTexts = activeTextDatabase;
        activeTextDatabase = &texts;
        textsInstalled = true;
        // From above the rows, looking down at them.
        openScene(Vec3(0.0f, -30.0f, 34.0f), Vec3(0.0f, 0.0f, 0.0f), 200.0f);
        clearToSky(0.55f, 0.68f, 0.82f);
    }
    void TearDown() override {
        if (textsInstalled) activeTextDatabase = previousTexts;
    }

    TextDatabase texts;
    TextDatabase* previousTexts = nullptr;
    bool textsInstalled = false;
    enginetest::TestClock clock;
};

TEST_F(VehicleHullTurnPicture, AnAssaultGunPivotsOntoATargetOffItsRight) {
    VehicleScene scene;
    gltest::drawGroundQuad(60.0f, 96, 110, 70);
    // The drivers outlive the vehicles they sit in.
    std::vector<std::unique_ptr<Soldier>> drivers;
    std::vector<std::unique_ptr<Vehicle>> vehicles;
    std::vector<float> turned;
    // Each copy faces +y (90 degrees left of the target at +x) and is given the
    // same order; the copies are stopped after none, half and all of the turn.
    for (int stage = 0; stage < 3; ++stage) {
        auto v = makeVehicle(kPictureAssaultGunRow);
        ASSERT_FALSE(v->models.empty());
        v->WorldObject::position = Vec3(-6.0f, 11.0f - 11.0f * float(stage), 0.0f);
        v->orientation = Quaternion::fromEulerAngles(0.0f, 0.0f, kPicturePi * 0.5f);
        for (CrewStation& s : v->stations)
            if (v->type->crew[s.position].role == kPictureDriverRole) {
                SoldierUnitData data;
                data.side = 1;
                drivers.push_back(Soldier::create(5, 3, 0, data, nullptr));
                s.seat(drivers.back().get(), *v, 0);
            }
        ASSERT_TRUE(orderHullTurn(*v, 1, -kPicturePi * 0.5f, 60000));  // the whole quarter turn in one slice
        const float rate = hullPivotRate(*v);
        ASSERT_GT(rate, 0.0f);
        const uint32_t wholeTurnMs = uint32_t(kPicturePi * 0.5f / rate * 1000.0f) + 100;
        for (uint32_t t = 0; t < wholeTurnMs * uint32_t(stage) / 2; t += 50) stepHullTurn(*v, 50);
        turned.push_back(v->heading());
        v->draw(1.0f);
        vehicles.push_back(std::move(v));
    }
    flushBatchedNodes();
    // The target each gun is brought onto.
    for (const auto& v : vehicles)
        drawBlock(v->WorldObject::position + Vec3(14.0f, 0.0f, 0.5f), Vec3(0.5f, 0.5f, 0.5f), 200, 30, 30);
    writePicture("vehicles", "assault_gun_hull_turn");
    // Square to the target, halfway round, on it.
    EXPECT_NEAR(std::fabs(turned[0] - kPicturePi * 0.5f), 0.0f, 1e-3f);
    float last = turned[2];
    if (last > kPicturePi) last -= 2.0f * kPicturePi;
    EXPECT_NEAR(last, 0.0f, 1e-3f);
    EXPECT_GT(turned[1], 0.1f);
    EXPECT_LT(turned[1], kPicturePi * 0.5f - 0.1f);
}

}  // namespace
