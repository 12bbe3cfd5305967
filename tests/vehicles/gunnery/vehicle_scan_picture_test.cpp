// Medium tanks whose gunners scan for threats, seen from above, all facing
// +y: in each the turret stands on the bearing its scan chose for a threat
// marked red (ahead and to the right, off the right side, behind to the left),
// and the last, with no threat known, has its turret back over the front after
// it was left turned to the left. Written to the test output for a look.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../vehicle_test_support.h"
#include "engine/engine_test_clock.h"
#include "support/gl_test_context.h"
#include "support/model_scene.h"
#include "vehicles/gunnery/vehicle_threats.h"

namespace {

using namespace vehicle_test;

constexpr float kScanPi = 3.14159265f;

class VehicleScanPicture : public ModelSceneTest {
protected:
    void SetUp() override {
        REQUIRE_GL_CONTEXT();
        openScene(Vec3(0.0f, -34.0f, 40.0f), Vec3(0.0f, 2.0f, 0.0f), 200.0f);
        clearToSky(0.55f, 0.68f, 0.82f);
    }
    enginetest::TestClock clock;
};

TEST_F(VehicleScanPicture, TurretsOnTheBearingsTheirScansChose) {
    VehicleScene scene;
    gltest::drawGroundQuad(60.0f, 96, 110, 70);
    // Threat bearings off the hull (radians, left positive); NaN: none.
    const float offsets[] = {-0.7f, -1.6f, 2.4f, std::nanf("")};
    std::vector<std::unique_ptr<Vehicle>> tanks;
    std::vector<Vec3> markers;
    for (size_t i = 0; i < 4; ++i) {
        auto v = makeVehicle(kMediumTankRow);
        ASSERT_FALSE(v->models.empty());
        v->WorldObject::position = Vec3(-18.0f + 12.0f * float(i), 0.0f, 0.0f);
        v->orientation = Quaternion::fromEulerAngles(0.0f, 0.0f, kScanPi * 0.5f);
        v->updateBounds();
        v->ownerUnit = nullptr;
        const int32_t turret = turretLocationIndex(v->typeRow());
        ASSERT_GT(turret, 0);
        std::vector<VehicleThreat> threats;
        if (!std::isnan(offsets[i])) {
            VehicleThreat t;
            t.bearing = wholeTurnHeading(kScanPi * 0.5f + offsets[i]);
            t.level = 3;
            threats.push_back(t);
            markers.push_back(v->WorldObject::position +
                              Vec3(std::cos(t.bearing) * 8.0f, std::sin(t.bearing) * 8.0f, 0.5f));
        } else {
            v->locations[size_t(turret)].traverse = kScanPi * 0.5f;  // left turned to the left
        }
        float bearing = 0.0f, score = 0.0f;
        ASSERT_TRUE(bestScanBearing(*v, turret, threats, bearing, score)) << i;
        v->locations[size_t(turret)].traverse = wholeTurnHeading(bearing);
        const float off = std::isnan(offsets[i]) ? 0.0f : offsets[i];
        float miss = v->chainHeading(turret) - wholeTurnHeading(kScanPi * 0.5f + off);
        while (miss > kScanPi) miss -= 2.0f * kScanPi;
        while (miss < -kScanPi) miss += 2.0f * kScanPi;
        EXPECT_LT(std::fabs(miss), 20.0f * kScanPi / 180.0f) << i;
        v->draw(1.0f);
        tanks.push_back(std::move(v));
    }
    flushBatchedNodes();
    for (const Vec3& m : markers) drawBlock(m, Vec3(0.5f, 0.5f, 0.5f), 200, 30, 30);
    writePicture("vehicles", "turret_scan");
}

}  // namespace
