// Where the crew come out of a vehicle: the point in each hatch where a man
// stands, the point on the ground beside the vehicle where he steps down, and
// the hatch's moving leaves, all read from the model's named frames and nodes.
#include <algorithm>
#include <cmath>
#include <string>

#include "core/math/matrix.h"
#include "core/math/small_math.h"
#include "engine/models/model_instance.h"
#include "vehicles/model/vehicle_model.h"
#include "vehicles/vehicle.h"

namespace {

// A hatch kind has at most this many leaves.
constexpr uint32_t kMaxHatchLeaves = 8;
// Without a ground point the search steps out from the seat 0.1 m at a time,
// up to 10 m, until it clears the side (width / 2 + 0.8) or an end
// (hull length / 2 + 0.8).
constexpr int32_t kExitSearchSteps = 100;
constexpr float kExitSearchStep = 0.1f;
constexpr float kExitClearance = 0.8f;

float headingOfAxis(float x, float y) {
    if (x == 0.0f && y == 0.0f) return 0.0f;
    float h = std::atan2(y, x);
    wrapAngle(h);
    return h;
}

// The location whose node is the nearest above the node (the hull when none is).
int32_t locationHolding(const VehicleModelLevel& level, const MeshInstance* node) {
    int32_t best = 0, bestDepth = -1;
    for (size_t i = 1; i < level.locationNodes.size(); ++i) {
        const MeshInstance* loc = level.locationNodes[i];
        int32_t depth = 0;
        if (!loc || !loc->depthOf(node, &depth)) continue;
        if (bestDepth < 0 || depth < bestDepth) {
            best = int32_t(i);
            bestDepth = depth;
        }
    }
    return best;
}

SeatPoint groundBesideHull(const SeatPoint* seat, float width, float hullLength) {
    const float x = seat ? seat->position.x : 0.0f, y = seat ? seat->position.y : 0.0f;
    const float sideClear = width / 2.0f + kExitClearance, endClear = hullLength / 2.0f + kExitClearance;
    SeatPoint out;
    for (int32_t step = 1; step <= kExitSearchSteps; ++step) {
        const float d = kExitSearchStep * float(step);
        const Vec3 tries[4] = {{x, y + d, 0.0f}, {x, y - d, 0.0f}, {x + d, y, 0.0f}, {x - d, y, 0.0f}};
        for (int32_t k = 0; k < 4; ++k) {
            const bool clear = k < 2 ? std::fabs(tries[k].y) > sideClear : std::fabs(tries[k].x) > endClear;
            if (!clear) continue;
            out.position = tries[k];
            out.heading = headingOfAxis(x - tries[k].x, y - tries[k].y);
            return out;
        }
    }
    return out;
}

}  // namespace

bool Vehicle::toLocationFrame(const Matrix4x3& frame, int32_t location, SeatPoint& out) const {
    out = SeatPoint{};
    if (models.empty() || !models[0] || !models[0]->instance) return false;
    const VehicleModelLevel& level = *models[0];
    if (location < 0 || size_t(location) >= level.locationNodes.size() || !level.locationNodes[size_t(location)])
        return false;
    // The node's own turn (and the hull's place, once drawn) taken back off.
    Matrix4x3 nodeWorld, inverse, relative;
    level.instance->transformToNode(level.locationNodes[size_t(location)], nodeWorld);
    Matrix4x3::rigidInverse(inverse, nodeWorld);
    Matrix4x3::multiply(relative, frame, inverse);
    out.position = relative.translation();
    out.heading = headingOfAxis(relative.m[0], relative.m[1]);
    return true;
}

void setupHatchNodes(std::vector<std::unique_ptr<VehicleModelLevel>>& models, int32_t hatch, const HatchRecord& record) {
    if (hatch < 0) return;
    for (auto& level : models) {
        if (!level || !level->instance || size_t(hatch) >= level->hatchLeaves.size()) continue;
        std::vector<MeshInstance*>& leaves = level->hatchLeaves[size_t(hatch)];
        leaves.clear();
        if (!isMovableHatchKind(record.kind)) continue;
        const uint32_t count = std::min(hatchKindRow(record.kind).leaves, kMaxHatchLeaves);
        for (uint32_t m = 0; m < count; ++m) {
            std::string joined = "hatch", spaced = "hatch";
            nodeNameSuffix(joined, spaced, hatch, int32_t(m));
            MeshInstance* leaf = level->instance->findNode(joined);
            leaves.push_back(leaf ? leaf : level->instance->findNode(spaced));
        }
    }
}

int32_t findCrewExitPoint(const Vehicle& vehicle, bool ground, int32_t index, const SeatPoint* seat, SeatPoint& out) {
    out = SeatPoint{};
    if (!vehicle.models.empty() && vehicle.models[0] && vehicle.models[0]->instance) {
        const VehicleModelLevel& level = *vehicle.models[0];
        std::string joined = ground ? "groundpoint" : "hatchpoint", spaced = joined;
        nodeNameSuffix(joined, spaced, index, 0);
        for (const std::string& name : {joined, spaced}) {
            const MeshInstance* owner = level.instance->findFrameOwner(name);
            Matrix4x3 frame;
            if (!owner || !level.instance->findNodeTransform(name, frame, false)) continue;
            const int32_t location = locationHolding(level, owner);
            vehicle.toLocationFrame(frame, location, out);
            return location;
        }
    }
    if (ground) out = groundBesideHull(seat, vehicle.type->width, vehicle.type->hullLength);
    return 0;
}
