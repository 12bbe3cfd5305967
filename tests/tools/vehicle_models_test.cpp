// The default data's vehicle models read back through the game's readers
// agree with the armour the hits are resolved against: a round fired square
// at a hull or turret face meets a plate of the mesh that leans as the type's
// plate row for the face (and the sub-face the hit resolution finds there)
// says, and the crew sit on the hull rather than in the air above a glacis.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/math/shape.h"
#include "engine/models/model_cache.h"
#include "engine/models/model_node.h"
#include "support/default_data_models.h"
#include "vehicles/damage/armour_penetration.h"
#include "vehicles/damage/armour_tables.h"
#include "vehicles/damage/vehicle_hit_types.h"
#include "vehicles/model/vehicle_model.h"
#include "vehicles/types/vehicle_type.h"
#include "vehicles/vehicle.h"

namespace {

constexpr float kFaceDegreesPerRadian = 180.0f / 3.14159265f;
constexpr float kFaceSlopeToleranceDegrees = 2.0f;

class VehicleModels : public DefaultDataSuite {
protected:
    void SetUp() override {
        if (!resources->hasBitmap("vehicle olive")) GTEST_SKIP() << "no default data";
    }
    // The first row of each model name: the row its model was made from.
    static std::vector<const VehicleType*> modelRows() {
        std::vector<const VehicleType*> rows;
        std::set<std::string> seen;
        for (uint32_t row = 1; row < kVehicleTypeRows; ++row) {
            const VehicleType& t = vehicleTypeRow(row);
            if (t.modelName[0] && seen.insert(t.modelName).second) rows.push_back(&t);
        }
        return rows;
    }
    static MeshNode* nodeNamed(MeshNode* root, const std::string& name) {
        std::vector<MeshNode*> nodes;
        root->collectTree(nodes);
        for (MeshNode* n : nodes)
            if (n->name == name) return n;
        return nullptr;
    }
};

// A shot square at one face of a node's box, at a share of its height and
// a share of its width (or length) off the middle.
struct ArmourFaceShot {
    uint32_t face;
    float height, across;
};
// (Shares off the triangles' shared edges: a line through an edge of two
// triangles may slip between them.)
constexpr ArmourFaceShot kArmourFaceShots[] = {
    {kFaceFront, 0.23f, 0.0f},  {kFaceFront, 0.41f, 0.0f},  {kFaceFront, 0.62f, 0.0f},  {kFaceFront, 0.83f, 0.0f},
    {kFaceFront, 0.29f, 0.17f}, {kFaceFront, 0.71f, 0.17f}, {kFaceLeft, 0.31f, 0.0f},   {kFaceLeft, 0.69f, 0.07f},
    {kFaceRight, 0.31f, 0.0f},  {kFaceRight, 0.69f, -0.07f}, {kFaceRear, 0.29f, 0.17f}, {kFaceRear, 0.71f, 0.17f},
    {kFaceRear, 0.53f, 0.11f},
};

Line armourShotAt(const AlignedBox& box, const ArmourFaceShot& s) {
    const float cx = (box.minX + box.maxX) / 2, cy = (box.minY + box.maxY) / 2;
    const float z = box.minZ + s.height * (box.maxZ - box.minZ);
    const float L = box.maxX - box.minX, W = box.maxY - box.minY;
    switch (s.face) {
        case kFaceFront: return Line(Vec3(box.maxX + 5.0f, cy + s.across * W, z), Vec3(-20.0f, 0.0f, 0.0f));
        case kFaceRear: return Line(Vec3(box.minX - 5.0f, cy + s.across * W, z), Vec3(20.0f, 0.0f, 0.0f));
        case kFaceLeft: return Line(Vec3(cx + s.across * L, box.maxY + 5.0f, z), Vec3(0.0f, -20.0f, 0.0f));
        default: return Line(Vec3(cx + s.across * L, box.minY - 5.0f, z), Vec3(0.0f, 20.0f, 0.0f));
    }
}

// The plate's slope the way the hits turn it into a normal: the angle of the
// face from vertical, leaning back (the normal tilted up) as it rises.
float slopeOfFaceNormal(const Vec3& n) {
    const float len = std::sqrt(n.dot(n));
    return std::asin(std::fmax(-1.0f, std::fmin(1.0f, n.z / len))) * kFaceDegreesPerRadian;
}

}  // namespace

TEST_F(VehicleModels, ArmourFacesLeanAsTheirPlatesDo) {
    int checked = 0;
    for (const VehicleType* type : modelRows()) {
        const VehicleType& t = *type;
        for (const char* suffix : {"", "-lod-3"}) {
            const std::string name = std::string(t.modelName) + suffix;
            auto* root = static_cast<MeshNode*>(ModelCache::of(*resources).loadModel(name, true));
            ASSERT_NE(root, nullptr) << name;
            for (uint32_t i = 0; i < locationCount(t); ++i) {
                const LocationRecord& record = t.locations[i];
                if (!locationKindArmoured(record.kind) || armourModel(record.armourModel).method != 1) continue;
                MeshNode* node = nodeNamed(root, locationNodeName(t, int32_t(i)));
                ASSERT_NE(node, nullptr) << name << ": " << locationNodeName(t, int32_t(i));
                const AlignedBox& box = node->bounds.bounds;
                std::set<std::pair<uint32_t, uint32_t>> faces;  // (face, sub-face) met
                for (const ArmourFaceShot& shot : kArmourFaceShots) {
                    const Line line = armourShotAt(box, shot);
                    ModelNode::Hit hit;
                    if (!node->lineTest(line, false, hit) || !hit.found) continue;
                    BoxFaceInput in;
                    in.box = box;
                    in.point = hit.point;
                    in.direction = line.direction;
                    in.armourModelRow = record.armourModel;
                    in.locationKind = record.kind;
                    in.typeHasTurret = turretLocationIndex(t.row) >= 0;
                    in.tankContactGroup = contactClassGroup(t.kindCode) == 2;
                    const BoxFaceResult r = findBoxFace(in);
                    if (!r.found || r.face != shot.face) continue;  // a corner or the roof: not a face of the outline
                    faces.insert({r.face, r.subFace});
                    const ArmourPlate plate = findPlate(t, LocationKey{record.kind, record.number}, r.face, r.subFace);
                    SCOPED_TRACE(name + " " + node->name + " face " + std::to_string(r.face) + " sub-face " +
                                 std::to_string(r.subFace) + " at height share " + std::to_string(shot.height));
                    EXPECT_LT(hit.normal.dot(line.direction), 0.0f) << "the plate faces the firer";
                    EXPECT_NEAR(slopeOfFaceNormal(hit.normal), plate.slopeDegrees, kFaceSlopeToleranceDegrees);
                    ++checked;
                }
                // Every face of an armoured outline was met, and both plates of
                // a front split into lower and upper.
                bool plated = false;
                for (const ArmourPlate& p : t.plates) plated = plated || (p.locationKind == record.kind && p.face != 0);
                if (!plated) continue;
                for (uint32_t face : {kFaceFront, kFaceLeft, kFaceRight, kFaceRear}) {
                    bool met = false;
                    for (const auto& [f, sub] : faces) met = met || f == face;
                    EXPECT_TRUE(met) << name << " " << node->name << ": no shot met face " << face;
                }
                const ArmourModelRow& model = armourModel(record.armourModel);
                if (model.shape == 1 && model.upperBand > 0.0f) {
                    EXPECT_TRUE(faces.count({kFaceFront, 1})) << name << ": the lower front plate";
                    EXPECT_TRUE(faces.count({kFaceFront, 2})) << name << ": the upper front plate";
                }
            }
        }
    }
    EXPECT_GT(checked, 100);
}

TEST_F(VehicleModels, AClosedHullsCrewSitOnItNotAboveTheGlacis) {
    for (const VehicleType* type : modelRows()) {
        const VehicleType& t = *type;
        if (t.crewProtectionClass >= 4 || t.maxSpeed <= 0.0f) continue;  // open tops and emplacements
        auto* root = static_cast<MeshNode*>(ModelCache::of(*resources).loadModel(t.modelName, true));
        ASSERT_NE(root, nullptr) << t.modelName;
        MeshNode* hull = nodeNamed(root, "hull");
        ASSERT_NE(hull, nullptr);
        for (const NamedFrame& seat : hull->frames) {
            // The exhaust and the points on the ground beside the hull are no seats.
            if (seat.name == "exhaust" || seat.name.rfind("groundpoint", 0) == 0) continue;
            const Vec3 at(seat.frame.m[9], seat.frame.m[10], seat.frame.m[11]);
            ModelNode::Hit below;
            ASSERT_TRUE(hull->lineTest(Line(at + Vec3(0.0f, 0.0f, 10.0f), Vec3(0.0f, 0.0f, -20.0f)), false, below) &&
                        below.found)
                << t.modelName << ": the " << seat.name << " seat stands over the hull";
            EXPECT_GE(below.point.z, at.z - 0.05f) << t.modelName << ": the " << seat.name << " seat floats above the hull";
        }
    }
}
