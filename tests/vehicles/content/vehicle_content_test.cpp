// The data the build makes holds a model for every vehicle type, at two levels
// of detail, with the nodes and frames the vehicle code reads.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "../vehicle_test_support.h"
#include "core/io/file_path.h"
#include "core/io/resource_manager.h"
#include "engine/models/model_cache.h"
#include "support/default_data_models.h"
#include "engine/models/model_instance.h"
#include "engine/models/model_node.h"
#include "vehicles/model/vehicle_model.h"

namespace {

// Holds the model data against the vehicle type table, so that a type whose model lacks a part
// shows up by name. One test walks the table and looks up each node under the name the vehicle
// code's own helpers build, in the full model and in the low detail one, together with the points
// where the crew get out. Another makes vehicles and checks their loaded levels and seats. The
// last needs no models and pins the naming rule behind the lookups.
class VehicleContent : public DefaultDataSuite {
protected:
    static std::set<std::string> partsOf(const std::string& model) {
        // The function above hides the base's partsOf, so the base has to be named to reach it.
        return DefaultDataSuite::partsOf(model, false, TexturedNodes::WithGeometry);
    }
    // The node holding the frame of the name, and the frame; null when no node has it.
    static const MeshNode* frameHolder(const std::string& model, const std::string& frame, Matrix4x3& out) {
        auto* root = static_cast<MeshNode*>(ModelCache::of(*resources).loadModel(model, false));
        if (!root) return nullptr;
        std::vector<MeshNode*> nodes;
        root->collectTree(nodes);
        for (const MeshNode* n : nodes)
            if (const NamedFrame* f = n->findFrame(frame)) {
                // The first node in the collected order wins. The matrix is written only on a hit,
                // so a caller must test the result before reading it.
                out = f->frame;
                return n;
            }
        return nullptr;
    }
    // Every hatch a man can climb out of has its point in the model and a
    // point on the ground outside the hull's footprint, held by the hull.
    static void checkExitPoints(const VehicleType& t, const std::string& model) {
        for (uint32_t h = 0; h < hatchCount(t); ++h) {
            // Kind 1 is left out, so a model may lack both points for such a hatch.
            if (t.hatches[h].kind == 1) continue;
            const std::string suffix = vehicleNodeSuffix(int32_t(h), 0);
            Matrix4x3 hatch, ground;
            EXPECT_NE(frameHolder(model, "hatchpoint" + suffix, hatch), nullptr) << model << ": hatch " << h;
            const MeshNode* holder = frameHolder(model, "groundpoint" + suffix, ground);
            // Records the failure and goes on with the next hatch; without a holder the ground
            // matrix was not filled and cannot be judged.
            if (!holder) {
                ADD_FAILURE() << model << ": hatch " << h << " has no ground point";
                continue;
            }
            // On a part that turns, the point would move with it, and comparing it with the hull's
            // width and length would mean nothing.
            EXPECT_EQ(holder->name, "hull") << model << ": hatch " << h;
            const Vec3 at = ground.translation();
            EXPECT_NEAR(at.z, 0.0f, 1e-4f) << model << ": hatch " << h;
            // Being clear on one axis is enough: for a hull 3 m wide and 6 m long, y must lie
            // beyond 2 m or x beyond 3.5 m, so a rear door may step down at y 0.
            EXPECT_TRUE(std::fabs(at.y) > t.width / 2.0f + 0.5f || std::fabs(at.x) > t.hullLength / 2.0f + 0.5f)
                << model << ": hatch " << h << " steps down at " << at.x << " " << at.y;
        }
    }
};

TEST_F(VehicleContent, EveryTypeHasItsModelWithTheNodesItsCodeReads) {
    for (uint32_t row = 1; row < kVehicleTypeRows; ++row) {
        const VehicleType& t = vehicleTypeRow(row);
        SCOPED_TRACE(std::string(t.modelName) + " (row " + std::to_string(row) + ")");
        for (const std::string& name : {std::string(t.modelName), std::string(t.modelName) + "-lod-3"}) {
            const std::set<std::string> parts = partsOf(name);
            // No parts at all means no model. Stopping here avoids repeating that one failure for
            // every node below.
            ASSERT_FALSE(parts.empty()) << name << " is missing";
            EXPECT_TRUE(parts.count("hull") && parts.count("firespot")) << name;
            // Location 0 is the hull, already looked up by name above.
            for (uint32_t i = 1; i < locationCount(t); ++i) {
                const std::string location = locationNodeName(t, int32_t(i));
                EXPECT_TRUE(parts.count(location)) << name << ": " << location;
                // A weapon needs a second node for its muzzle: a location named weapon2 also needs
                // "weapon2 muzzle".
                if (t.locations[i].kind == uint32_t(LocationKind::Weapon))
                    EXPECT_TRUE(parts.count(location + " muzzle")) << name << ": " << location;
            }
            for (uint32_t i = 0; i < crewPositionCount(t); ++i)
                EXPECT_TRUE(parts.count(crewSeatName(t, int32_t(i), 0))) << name << ": seat " << i;
            for (uint32_t h = 0; h < hatchCount(t); ++h)
                if (isMovableHatchKind(t.hatches[h].kind))
                    EXPECT_TRUE(parts.count("hatch" + vehicleNodeSuffix(int32_t(h), 0))) << name << ": hatch " << h;
            checkExitPoints(t, name);
        }
    }
}

TEST_F(VehicleContent, AVehicleLoadsSixLevelsAndSitsItsCrewOnTheModel) {
    vehicle_test::VehicleScene scene;
    for (uint32_t row : {vehicle_test::kMediumTankRow, vehicle_test::kHalftrackRow, vehicle_test::kTruckRow,
                         vehicle_test::kArmouredCarRow, vehicle_test::kBunkerRow, kAmmoDumpRow}) {
        SCOPED_TRACE(row);
        auto v = vehicle_test::makeVehicle(row);
        // Asserted because the loop and the fixed indices 0, 1 and 3 below read into this list.
        ASSERT_EQ(v->models.size(), size_t(kVehicleModelLevels));
        for (int k = 0; k < kVehicleModelLevels; ++k) {
            ASSERT_NE(v->models[size_t(k)], nullptr);
            ASSERT_NE(v->models[size_t(k)]->instance->current(), nullptr);
            for (size_t i = 0; i < v->locations.size(); ++i) EXPECT_NE(v->models[size_t(k)]->locationNodes[i], nullptr) << k;
        }
        // The data supplies two levels, the plain name for level 0 and the -lod-3 name for level
        // 3; level 1 is filled from a neighbour.
        EXPECT_FALSE(v->models[0]->copiedFromNeighbour);
        EXPECT_FALSE(v->models[3]->copiedFromNeighbour);
        EXPECT_TRUE(v->models[1]->copiedFromNeighbour);
        // Every seat was found on the model: no two stations share a point.
        for (size_t a = 0; a < v->stations.size(); ++a)
            for (size_t b = a + 1; b < v->stations.size(); ++b) {
                // The squared distance is compared, so 1e-4 asks for seats more than 0.01 apart.
                const Vec3 d = v->stations[a].seatPoints[0].position - v->stations[b].seatPoints[0].position;
                EXPECT_GT(d.dot(d), 1e-4f) << a << " " << b;
            }
    }
}

TEST(VehicleModelNames, SuffixesNumberFromTheSecond) {
    struct Case {
        int32_t number, letter;
        const char* joined;
        const char* spaced;
    };
    // Number and letter count from zero, and zero adds nothing: number 2 gives "3" and letter 2
    // gives "c". The spaced form gets its space even when nothing follows it, hence the trailing
    // blank in the first case.
    for (const Case& c : {Case{0, 0, "gunner", "gunner "}, Case{1, 0, "gunner2", "gunner 2"},
                          Case{0, 1, "gunnerb", "gunner b"}, Case{2, 2, "gunner3c", "gunner 3c"}}) {
        // Refilled for each case, since the call appends to both strings in place.
        std::string joined = "gunner", spaced = "gunner";
        nodeNameSuffix(joined, spaced, c.number, c.letter);
        EXPECT_EQ(joined, c.joined);
        EXPECT_EQ(spaced, c.spaced);
    }
    const VehicleType& tank = vehicleTypeRow(vehicle_test::kMediumTankRow);
    EXPECT_EQ(locationNodeName(tank, 1), "turret");
    // The number counts locations of the same name and not the index: location 4 is the second
    // weapon, location 5 the second mount.
    EXPECT_EQ(locationNodeName(tank, 4), "weapon2");
    EXPECT_EQ(locationNodeName(tank, 5), "mount2");
}

}  // namespace
