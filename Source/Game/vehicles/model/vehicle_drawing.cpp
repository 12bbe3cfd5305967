// Loading, posing and drawing a vehicle's model.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "core/io/resource_manager.h"
#include "engine/models/model_instance.h"
#include "vehicles/model/vehicle_model.h"
#include "vehicles/vehicle.h"

namespace {

// Builds a vehicle's model levels, then poses and draws one of them. scanModel loads the levels,
// settles their optional parts and records the nodes of locations, steered wheels and tracks, and
// it reads exhaust and seat points at rest from level 0. applyDisplayPose turns the recorded nodes
// to match the vehicle's current state, and draw calls it just before drawing. Posing and drawing
// share currentModel, which scanModel resets to 0, and both do nothing while models is empty.
constexpr float kDrawDegToRad = 0.017453292f;
constexpr int32_t kMaxExhausts = 4;
// Metres of recoil travel per unit of the recoil spring.
constexpr float kRecoilTravelPerUnit = 0.06f;
// The limit is reached at 10 units either way: 5 units give 0.3 m, while 15 would give 0.9 m and
// are held at 0.6 m.
constexpr float kRecoilTravelLimit = 0.6f;
// Distances at which the levels of detail hand over.
constexpr float kVehicleLodBands[kVehicleModelLevels - 1] = {40.0f, 110.0f, 200.0f, 390.0f, 820.0f};

// Without a current resource manager every level counts as absent, and scanModel leaves the
// vehicle with no model.
bool vehicleResourceHasModel(const std::string& name) {
    ResourceManager* rm = ResourceManager::current();
    return rm && rm->hasModel(name);
}

// A frame of the model at rest, in model space; false when absent.
bool restFrame(MeshInstance& root, const std::string& name, SeatPoint& out) {
    Matrix4x3 m;
    // On failure out is left untouched, so a caller can try another name with the same SeatPoint.
    if (name.empty() || !root.findNodeTransform(name, m, false)) return false;
    out.position = Vec3(m.m[9], m.m[10], m.m[11]);
    // The heading of the frame's x axis, with negative angles moved up a full turn: an axis along
    // -y gives -1.57 and becomes 4.71.
    out.heading = std::atan2(m.m[1], m.m[0]);
    if (out.heading < 0.0f) out.heading += 6.2831855f;
    return true;
}

}  // namespace

// A band's own distance already belongs to the coarser level: 39.9 m gives 0, 40 m gives 1, 150 m
// gives 2, and 820 m or more gives 5.
int32_t Vehicle::modelLevelForDistance(float metres) {
    int32_t level = 0;
    while (level < kVehicleModelLevels - 1 && metres >= kVehicleLodBands[level]) ++level;
    return level;
}

void Vehicle::scanModel() {
    models.clear();
    if (!loadVehicleModelLevels(models, type->modelName, vehicleResourceHasModel)) {
        // A failed load leaves six null entries behind. They must go, because posing and drawing
        // take a non-empty list to mean that its levels exist.
        models.clear();
        return;
    }
    // Dressed before the nodes are looked up: what is taken off is never found.
    chooseOptionVariants(models, seed);
    stripSmallParts(models);
    for (auto& level : models) {
        MeshInstance& root = *level->instance;
        int32_t group = -2;
        // Each level gets the same seed, with the top bit masked off so that it stays non-negative
        // as an int32_t.
        root.reskinRecursive(group, 1, int32_t(seed & 0x7FFFFFFF));
        // Entry 0 is the root itself, whatever its name; the others may stay null, and posing
        // skips those.
        level->locationNodes.assign(locations.size(), nullptr);
        for (size_t i = 0; i < locations.size(); ++i)
            level->locationNodes[i] = i == 0 ? &root : root.findNode(locationNodeName(*type, int32_t(i)));
    }
    // The wheels whose numbers the type steers.
    for (auto& level : models) {
        std::vector<MeshInstance*> wheels;
        level->instance->collectNodes(wheels, "wheel");
        for (MeshInstance* w : wheels) {
            // "wheel12" gives 12, while "wheel" and "wheel3b" are passed over. The number is
            // compared as written, without the one that vehicleNodeSuffix adds.
            const std::string digits = w->baseNode->name.substr(5);
            if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
            const int32_t number = std::atoi(digits.c_str());
            for (uint32_t k = 0; k < type->steeredWheelCount && k < 4; ++k)
                if (type->steeredWheels[k] == number) level->steeredWheels.push_back(w);
        }
    }
    for (auto& level : models) {
        level->instance->collectNodes(level->trackNodes[0], "track-left");
        level->instance->collectNodes(level->trackNodes[1], "track-right");
    }
    currentModel = 0;
    // Seat points from the seat frames of level 0, by the role's station names.
    MeshInstance& root = *models[0]->instance;
    // The exhausts: "exhaust", then "exhaust2", "exhaust3", ... on the model at rest.
    exhausts.clear();
    for (int32_t n = 1; n <= kMaxExhausts; ++n) {
        SeatPoint frame;
        // The first missing name ends the search: with "exhaust" and "exhaust3" but no "exhaust2",
        // one exhaust is recorded.
        if (!restFrame(root, n == 1 ? "exhaust" : "exhaust" + std::to_string(n), frame)) break;
        exhausts.push_back(ExhaustPoint{0, frame.position, frame.heading});
    }
    for (CrewStation& st : stations) {
        // The first name the model has wins, its joined form tried before its spaced one. A
        // station with no match keeps the seat points and facing it had.
        for (int32_t nameIndex = 0; nameIndex < 3; ++nameIndex) {
            const std::string joined = crewSeatName(*type, st.position, nameIndex);
            if (joined.empty()) break;
            const std::string spaced = crewSeatSpacedName(*type, st.position, nameIndex);
            SeatPoint seat;
            if (restFrame(root, joined, seat) || restFrame(root, spaced, seat)) {
                st.seatPoints = {seat, seat, seat};
                st.facing = st.facingGoal = seat.heading;
                break;
            }
        }
    }
}

void Vehicle::applyDisplayPose() {
    if (models.empty()) return;
    VehicleModelLevel& level = *models[size_t(std::clamp(currentModel, 0, kVehicleModelLevels - 1))];
    MeshInstance& root = *level.instance;
    // The hull: its place, heading and sway.
    Matrix4x3 hull;
    hull.setRotationTranslation(orientation * sway.value, WorldObject::position);
    root.hasTransform = 0;
    root.applyTransform(hull);
    // Starts at 1 because location 0 is the root, already placed by the hull transform.
    for (size_t i = 1; i < locations.size() && i < level.locationNodes.size(); ++i) {
        MeshInstance* node = level.locationNodes[i];
        if (!node) continue;
        const LocationRecord& r = type->locations[i];
        const VehicleLocationState& l = locations[i];
        Matrix4x3 elevate, traverse, pose;
        // Angles are taken relative to the pose the part was modelled in: with a modelHeading of
        // 90 degrees, a traverse of 1.57 leaves the node unturned.
        elevate.setRotationY(-(l.elevation - r.referenceElevation * kDrawDegToRad));
        traverse.setRotationZ(l.traverse - r.modelHeading * kDrawDegToRad);
        Matrix4x3::multiply(pose, elevate, traverse);
        if (l.armed && r.kind == uint32_t(LocationKind::Weapon)) {
            Matrix4x3 recoil;
            recoil.setTranslation(std::clamp(l.recoil.value * kRecoilTravelPerUnit, -kRecoilTravelLimit, kRecoilTravelLimit),
                                  0.0f, 0.0f);
            Matrix4x3 t;
            // Recoil comes first in the product, so the slide runs along the weapon's own x axis
            // and is then raised and traversed with it.
            Matrix4x3::multiply(t, recoil, pose);
            pose = t;
        }
        node->hasTransform = 0;
        node->applyTransform(pose);
    }
    Matrix4x3 steer;
    steer.setRotationZ(steeredWheelAngle(steering));
    for (MeshInstance* wheel : level.steeredWheels) {
        wheel->hasTransform = 0;
        wheel->applyTransform(steer);
    }
    for (size_t h = 0; h < hatches.size() && h < level.hatchLeaves.size(); ++h) {
        // Crew role 0 makes the leaves swing about the vertical axis; those of other hatches tip
        // about the sideways axis.
        const bool door = type->hatches[h].crew.role == 0;
        for (MeshInstance* leaf : level.hatchLeaves[h]) {
            if (!leaf) continue;
            Matrix4x3 swing;
            if (door) swing.setRotationZ(hatches[h].angle);
            else swing.setRotationY(-hatches[h].angle);
            leaf->hasTransform = 0;
            leaf->applyTransform(swing);
        }
    }
    level.transformsComputed = true;
}

void Vehicle::draw(float alpha) {
    if (models.empty()) return;
    showPendingDecals();
    // Posing comes first and clamps currentModel the same way, so the level drawn is the one just
    // posed.
    applyDisplayPose();
    MeshInstance& root = *models[size_t(std::clamp(currentModel, 0, kVehicleModelLevels - 1))]->instance;
    root.draw(WorldObject::position, alpha);
    wasDrawn = 1;
}
