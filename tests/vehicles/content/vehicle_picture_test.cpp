// The generated vehicles drawn side by side at two levels of detail: a tank
// with its turret turned and its gun raised and the commander's hatch open, a
// halftrack with its crew in the open compartment and its rear door open, a
// truck and an armoured car. The crew are drawn as plain figures at their seats.
// Then a tank and a halftrack seen from above with where their crews stand in
// the hatches (red) and step down beside them (yellow) marked.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "../vehicle_test_support.h"
#include "core/io/resource_manager.h"
#include "engine/engine_test_clock.h"
#include "engine/images/image.h"
#include "engine/models/mesh_renderer.h"
#include "engine/models/model_instance.h"
#include "engine/render/render_state.h"
#include "engine/world/camera.h"
#include "engine/world/view_state.h"
#include "support/gl_test_context.h"
#include "support/model_scene.h"
#include "vehicles/model/vehicle_model.h"

namespace {

namespace fs = std::filesystem;
using namespace vehicle_test;

constexpr float kPictureDeg = 0.017453292f;

class VehiclePicture : public ModelSceneTest {
protected:
    void SetUp() override {
        REQUIRE_GL_CONTEXT();
        openScene(Vec3(0.0f, -29.0f, 10.0f), Vec3(0.0f, 6.5f, 0.5f), 200.0f);
        clearToSky(0.55f, 0.68f, 0.82f);
    }
    // A crew member as a plain figure: body and head, standing `height` tall.
    static void drawFigure(const Vec3& seat, float height) {
        drawBlock(seat + Vec3(0, 0, height * 0.4f), Vec3(0.18f, 0.22f, height * 0.4f), 92, 84, 56);
        drawBlock(seat + Vec3(0, 0, height * 0.9f), Vec3(0.1f, 0.1f, height * 0.1f), 200, 160, 130);
    }

    enginetest::TestClock clock;
};

TEST_F(VehiclePicture, FourKindsAtTwoLevelsOfDetail) {
    VehicleScene scene;
    gltest::drawGroundQuad(60.0f, 96, 110, 70);
    const uint32_t rows[4] = {kMediumTankRow, kHalftrackRow, kTruckRow, kArmouredCarRow};
    std::vector<std::unique_ptr<Vehicle>> vehicles;
    std::vector<Vec3> figures;
    std::vector<Vec3> probes;
    for (int level = 0; level < 2; ++level) {
        for (int i = 0; i < 4; ++i) {
            auto v = makeVehicle(rows[i]);
            ASSERT_FALSE(v->models.empty()) << rows[i];
            v->WorldObject::position = Vec3(-13.5f + 9.0f * float(i), level == 0 ? 0.0f : 14.0f, 0.0f);
            v->orientation = Quaternion::fromAxisAngle(Vec3(0, 0, 1), 0.0f);
            v->currentModel = level == 0 ? 0 : 3;
            if (rows[i] == kMediumTankRow) {
                v->locations[1].traverse = -45.0f * kPictureDeg + 6.2831855f;  // toward the viewer
                v->locations[2].elevation = 20.0f * kPictureDeg;
                v->hatches[0].state = HatchMotion::Open;
                v->hatches[0].angle = hatchKindRow(v->type->hatches[0].kind).angleDegrees * kPictureDeg;
                v->stations[0].occupant = reinterpret_cast<Soldier*>(uintptr_t(0x1000));
            }
            if (rows[i] == kHalftrackRow) {
                v->hatches[0].state = HatchMotion::Open;
                v->hatches[0].angle = hatchKindRow(v->type->hatches[0].kind).angleDegrees * kPictureDeg;
                for (size_t s = 0; s < v->stations.size(); s += 1)
                    if (s < 3 || s % 2 == 1) v->stations[s].occupant = reinterpret_cast<Soldier*>(uintptr_t(0x1000 + s));
            }
            v->draw(1.0f);
            for (const CrewStation& st : v->stations)
                if (st.occupant) figures.push_back(v->stationWorldFrame(st).position);
            // The muzzle of the first weapon, and the hull's middle, as probes.
            if (v->locations.size() > 3) {
                Matrix4x3 m;
                if (v->models[size_t(v->currentModel)]->instance->findNodeTransform("weapon muzzle", m, false))
                    probes.push_back(Vec3(m.m[9], m.m[10], m.m[11]) - Vec3(m.m[0], m.m[1], m.m[2]) * 0.3f);  // on the barrel
            }
            probes.push_back(v->WorldObject::position + Vec3(0, 0, v->type->height * 0.4f));
            vehicles.push_back(std::move(v));
        }
    }
    flushBatchedNodes();
    for (const Vec3& seat : figures) drawFigure(seat, 0.95f);
    writePicture("vehicles", "vehicles");
    EXPECT_GE(figures.size(), 8u);
    // Every probe shows the vehicle, neither the ground nor the sky.
    const uint32_t ground = colourAt(Vec3(0.0f, -8.0f, 0.0f));
    const uint32_t sky = gltest::rgbAt(width / 2, height - 2);
    EXPECT_NE(ground, sky);
    for (const Vec3& p : probes) {
        const uint32_t c = colourAt(p);
        EXPECT_TRUE(c != sky && c != ground) << p.x << " " << p.y << " " << p.z;
    }
}

TEST_F(VehiclePicture, HatchAndGroundPointsOfATankAndAHalftrack) {
    VehicleScene scene;
    openScene(Vec3(0.0f, -5.0f, 19.0f), Vec3(0.0f, 0.5f, 0.0f), 200.0f);
    clearToSky(0.55f, 0.68f, 0.82f);
    gltest::drawGroundQuad(60.0f, 96, 110, 70);
    const uint32_t rows[2] = {kMediumTankRow, kHalftrackRow};
    std::vector<std::unique_ptr<Vehicle>> vehicles;
    std::vector<Vec3> hatchMarks, groundMarks;
    for (int i = 0; i < 2; ++i) {
        auto v = makeVehicle(rows[i]);
        ASSERT_FALSE(v->models.empty()) << rows[i];
        v->WorldObject::position = Vec3(-4.0f + 8.0f * float(i), 0.0f, 0.0f);
        v->orientation = Quaternion::fromAxisAngle(Vec3(0, 0, 1), 0.0f);
        v->currentModel = 0;
        v->draw(1.0f);
        for (const HatchState& h : v->hatches) {
            Vec3 p = h.hatchPoint.position;
            float heading = h.hatchPoint.heading;
            v->locationPointToWorld(false, h.location, p, heading);
            hatchMarks.push_back(p);
            Vec3 g = h.groundPoint.position;
            v->locationPointToWorld(false, 0, g, heading);
            groundMarks.push_back(g);
        }
        vehicles.push_back(std::move(v));
    }
    flushBatchedNodes();
    // Drawn over the vehicles: a hatch point lies in the roof or the rear door.
    glClear(GL_DEPTH_BUFFER_BIT);
    for (const Vec3& p : hatchMarks) drawBlock(p, Vec3(0.12f, 0.12f, 0.12f), 230, 30, 30);
    for (const Vec3& g : groundMarks) drawBlock(g + Vec3(0, 0, 0.05f), Vec3(0.15f, 0.15f, 0.05f), 250, 220, 40);
    writePicture("vehicles", "vehicle_exit_points");
    EXPECT_EQ(hatchMarks.size(), 5u) << "the tank's four hatches and the halftrack's rear door";
    // Every ground mark lies on open ground beside its vehicle: just past it,
    // away from the vehicle, the picture shows the ground.
    const uint32_t ground = colourAt(Vec3(0.0f, -6.0f, 0.0f));
    for (size_t k = 0; k < groundMarks.size(); ++k) {
        const Vec3& g = groundMarks[k];
        const Vec3 centre = vehicles[k < 4 ? 0 : 1]->WorldObject::position;
        Vec3 out(g.x - centre.x, g.y - centre.y, 0.0f);
        out = out * (0.35f / std::hypot(out.x, out.y));
        EXPECT_EQ(colourAt(g + out), ground) << "ground point " << k;
    }
}

}  // namespace
