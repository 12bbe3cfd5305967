// Where the crew come out: every hatch's point in its opening and its point
// on the ground beside the hull, read from the generated models of a tank, a
// halftrack and a truck; the frames' two name forms and the turn of the
// location they lie on, on a small tree built here; and the points a vehicle
// falls back on when its model has no frame for a hatch.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../vehicle_test_support.h"
#include "engine/models/model_instance.h"
#include "engine/models/model_node.h"
#include "support/default_data_models.h"
#include "vehicles/model/vehicle_model.h"

namespace {

using namespace vehicle_test;

constexpr float kPi = 3.14159265f;

float angleGap(float a, float b) {
    float d = std::fmod(std::fabs(a - b), 2.0f * kPi);
    return std::min(d, 2.0f * kPi - d);
}

float horizontal(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.y - b.y); }

class VehicleHatchPoints : public DefaultDataSuite {
protected:
    void SetUp() override {
        if (!resources->hasBitmap("vehicle olive")) GTEST_SKIP() << "no default data";
    }
};

TEST_F(VehicleHatchPoints, EveryHatchOpensAtItsPointAndStepsDownOutsideTheHull) {
    VehicleScene scene;
    struct Case {
        uint32_t row;
        int32_t hatches;  // those a man climbs out of
    };
    // The halftrack's one hatch is its rear door; the truck's men get down
    // over its sides: it has no hatch.
    for (const Case& c : {Case{kMediumTankRow, 4}, Case{kHalftrackRow, 1}, Case{kTruckRow, 0}, Case{kArmouredCarRow, 2}}) {
        auto v = makeVehicle(c.row);
        const uint32_t row = c.row;
        ASSERT_FALSE(v->models.empty()) << row;
        const VehicleType& t = *v->type;
        MeshInstance& root = *v->models[0]->instance;
        int32_t checked = 0;
        for (uint32_t i = 0; i < v->hatches.size(); ++i) {
            const HatchRecord& r = t.hatches[i];
            if (r.kind == 1) continue;
            SCOPED_TRACE(std::string(t.modelName) + " hatch " + std::to_string(i));
            const HatchState& h = v->hatches[i];
            const std::string suffix = vehicleNodeSuffix(int32_t(i), 0);
            // The model holds both points: nothing here is the fallback.
            ASSERT_NE(root.findFrameOwner("hatchpoint" + suffix), nullptr);
            ASSERT_NE(root.findFrameOwner("groundpoint" + suffix), nullptr);
            // In its opening: on the leaf that closes it, on the location it opens in.
            if (isMovableHatchKind(r.kind)) {
                ASSERT_FALSE(v->models[0]->hatchLeaves[i].empty());
                MeshInstance* leaf = v->models[0]->hatchLeaves[i][0];
                ASSERT_NE(leaf, nullptr);
                Vec3 centre;
                root.nodeCentre(leaf, centre);
                EXPECT_LT(horizontal(h.hatchPoint.position, centre), 0.35f);
                EXPECT_NEAR(h.hatchPoint.position.z, centre.z, 1.0f);
                int32_t depth = 0;
                const MeshInstance* location = v->models[0]->locationNodes[h.location];
                ASSERT_NE(location, nullptr);
                EXPECT_TRUE(location->depthOf(leaf, &depth)) << "the leaf hangs on the hatch's location";
            }
            // On the ground, clear of the hull, off the side the hatch is on
            // (behind it for a rear door), facing back to the hatch.
            const Vec3 g = h.groundPoint.position, p = h.hatchPoint.position;
            EXPECT_NEAR(g.z, 0.0f, 1e-4f);
            const bool rearDoor = r.crew.role == 0 && p.x < -t.hullLength / 2.0f + 0.5f;
            if (rearDoor) {
                EXPECT_LT(g.x, -t.hullLength / 2.0f - 0.5f);
            } else {
                EXPECT_GT(std::fabs(g.y), t.width / 2.0f + 0.5f);
                EXPECT_EQ(g.y > 0.0f, p.y >= 0.0f) << p.y << " " << g.y;
            }
            EXPECT_LT(angleGap(h.groundPoint.heading, std::atan2(p.y - g.y, p.x - g.x)), 1e-3f);
            // A man climbing out is put there (the vehicle at the origin, facing +x, no map).
            Vec3 exit;
            float heading = 0.0f;
            v->hatchExitPoint(true, int32_t(i), false, exit, heading);
            EXPECT_LT(horizontal(exit, g), 1e-3f);
            ++checked;
        }
        EXPECT_EQ(checked, c.hatches) << t.modelName;
    }
}

// A hull with a turret that turns about a pivot off the hull's centre; the
// turret holds a hatch point under both name forms, the hull a ground point
// under the spaced form only.
class ExitPointTree {
public:
    std::unique_ptr<VehicleModelLevel> level() {
        auto l = std::make_unique<VehicleModelLevel>();
        l->instance = std::make_unique<MeshInstance>();
        MeshInstance& root = *l->instance;
        MeshNode* hull = node("hull");
        hull->frames.push_back({"groundpoint 2", frame(Vec3(0.5f, -2.5f, 0.0f), kPi / 2.0f)});
        root.lods.push_back(hull);
        root.baseNode = root.currentNode = hull;
        MeshNode* turretNode = node("turret");
        turretNode->pivotInverse.setTranslation(0.6f, 0.0f, -1.6f);
        turretNode->pivotPlacement.setTranslation(-0.6f, 0.0f, 1.6f);
        turretNode->frames.push_back({"hatchpoint2", frame(Vec3(-0.9f, 0.4f, 2.3f), 0.3f)});
        turretNode->frames.push_back({"hatchpoint 2", frame(Vec3(9.0f, 9.0f, 9.0f), 0.0f)});
        turret = root.addChildNode(turretNode);
        l->locationNodes = {&root, turret};
        return l;
    }
    MeshInstance* turret = nullptr;

private:
    static Matrix4x3 frame(const Vec3& at, float heading) {
        Matrix4x3 m;
        m.setRotationZ(heading);
        m.m[9] = at.x, m.m[10] = at.y, m.m[11] = at.z;
        return m;
    }
    MeshNode* node(const std::string& name) {
        nodes.push_back(std::make_unique<MeshNode>());
        nodes.back()->name = name;
        return nodes.back().get();
    }
    std::vector<std::unique_ptr<MeshNode>> nodes;
};

TEST(VehicleExitPoints, FramesAreReadJoinedThenSpacedInTheirLocationsFrame) {
    VehicleScene scene;
    VehicleType tank = vehicleTypeRow(kMediumTankRow);
    Vehicle v;
    v.type = &tank;
    ExitPointTree tree;
    v.models.push_back(tree.level());

    struct Case {
        const char* what;
        float turretTurn;
    };
    for (const Case& c : {Case{"the turret at rest", 0.0f}, Case{"the turret turned", 1.1f}}) {
        SCOPED_TRACE(c.what);
        Matrix4x3 turn;
        turn.setRotationZ(c.turretTurn);
        tree.turret->hasTransform = 0;
        tree.turret->applyTransform(turn);
        SeatPoint hatch;
        EXPECT_EQ(findCrewExitPoint(v, false, 1, nullptr, hatch), 1) << "on the turret";
        EXPECT_NEAR(hatch.position.x, -0.9f, 1e-4f) << "the joined name first";
        EXPECT_NEAR(hatch.position.y, 0.4f, 1e-4f);
        EXPECT_NEAR(hatch.position.z, 2.3f, 1e-4f);
        EXPECT_NEAR(angleGap(hatch.heading, 0.3f), 0.0f, 1e-4f);
        SeatPoint ground;
        EXPECT_EQ(findCrewExitPoint(v, true, 1, &hatch, ground), 0) << "on the hull";
        EXPECT_NEAR(ground.position.x, 0.5f, 1e-4f) << "the spaced name";
        EXPECT_NEAR(ground.position.y, -2.5f, 1e-4f);
        EXPECT_NEAR(angleGap(ground.heading, kPi / 2.0f), 0.0f, 1e-4f);
    }
}

TEST(VehicleExitPoints, WithoutAFrameAHatchPointIsZeroAndTheGroundPointClearsTheHull) {
    VehicleScene scene;
    VehicleType tank = vehicleTypeRow(kMediumTankRow);
    tank.width = 3.0f;
    tank.hullLength = 6.0f;
    Vehicle v;
    v.type = &tank;
    ExitPointTree tree;
    v.models.push_back(tree.level());
    SeatPoint hatch;
    hatch.position = Vec3(1.0f, 5.0f, 1.0f);  // garbage in, cleared
    EXPECT_EQ(findCrewExitPoint(v, false, 0, nullptr, hatch), 0);
    EXPECT_EQ(hatch.position.x, 0.0f);
    EXPECT_EQ(hatch.position.y, 0.0f);
    EXPECT_EQ(hatch.position.z, 0.0f);
    EXPECT_EQ(hatch.heading, 0.0f);

    struct Case {
        const char* what;
        Vec3 seat;
        bool hasSeat;
        Vec3 expected;
        float heading;
    };
    // Side clearance 1.5 + 0.8 = 2.3 m, end clearance 3 + 0.8 = 3.8 m: the
    // first 0.1 m step past it is taken.
    const Case cases[] = {
        {"no seat: off the positive side", {}, false, {0.0f, 2.35f, 0.0f}, 1.5f * kPi},
        {"a seat on the negative side steps off that side", {0.5f, -1.2f, 1.8f}, true, {0.5f, -2.35f, 0.0f}, 0.5f * kPi},
        {"a seat at the rear steps off the end first", {-3.5f, 0.0f, 1.0f}, true, {-3.85f, 0.0f, 0.0f}, 0.0f},
    };
    for (const Case& c : cases) {
        SeatPoint seat;
        seat.position = c.seat;
        SeatPoint ground;
        EXPECT_EQ(findCrewExitPoint(v, true, 5, c.hasSeat ? &seat : nullptr, ground), 0) << c.what;
        EXPECT_NEAR(ground.position.x, c.expected.x, 0.06f) << c.what;
        EXPECT_NEAR(ground.position.y, c.expected.y, 0.06f) << c.what;
        EXPECT_EQ(ground.position.z, 0.0f) << c.what;
        EXPECT_NEAR(angleGap(ground.heading, c.heading), 0.0f, 1e-4f) << c.what;
    }
}

TEST(VehicleExitPoints, AHatchKeepsOnlyTheLeavesItsKindMoves) {
    VehicleScene scene;
    VehicleType tank = vehicleTypeRow(kMediumTankRow);
    Vehicle v;
    v.type = &tank;
    ExitPointTree tree;
    v.models.push_back(tree.level());
    v.models[0]->hatchLeaves.assign(2, {});
    v.models[0]->hatchLeaves[0] = {tree.turret};
    HatchRecord fixed;
    fixed.kind = 1;
    setupHatchNodes(v.models, 0, fixed);
    EXPECT_TRUE(v.models[0]->hatchLeaves[0].empty()) << "a hatch without a model node has no leaves";
    HatchRecord moving;
    moving.kind = 3;
    setupHatchNodes(v.models, 1, moving);
    EXPECT_EQ(v.models[0]->hatchLeaves[1].size(), size_t(hatchKindRow(3).leaves)) << "absent leaves stay null";
    setupHatchNodes(v.models, 7, moving);  // past the list: nothing to set
}

}  // namespace
