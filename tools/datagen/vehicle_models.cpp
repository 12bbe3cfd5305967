#include "vehicle_models.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string_view>

#include "mesh_parts.h"
#include "soldiers/tables/soldier_tables.h"
#include "units/tables/contact_classes.h"
#include "vehicles/damage/armour_penetration.h"
#include "vehicles/damage/armour_tables.h"
#include "vehicles/damage/vehicle_hit_types.h"
#include "vehicles/model/vehicle_model.h"
#include "vehicles/movement/vehicle_trailer.h"
#include "vehicles/types/vehicle_type.h"

namespace fs = std::filesystem;

namespace datagen {

namespace {

constexpr float kVehPi = 3.14159265f;

enum class Running { Tracks, HalfTracks, Wheels, None };

// What the model is made of, read from the row.
struct VehicleBody {
    const VehicleType* type = nullptr;
    float length = 5, width = 2.5f, height = 2.5f;
    float clearance = 0.4f;  // hull bottom above the ground
    float deck = 1.6f;       // hull top
    Running running = Running::Tracks;
    bool openTop = false, truck = false, jeep = false, bunker = false, dump = false;
    bool turret = false;
    std::string paint = "vehicle olive";
    bool lowDetail = false;
};

VehicleBody bodyOfRow(const VehicleType& t, bool lowDetail) {
    VehicleBody b;
    b.type = &t;
    b.lowDetail = lowDetail;
    b.length = std::max(2.0f, t.hullLength);
    b.width = std::max(1.2f, t.width);
    b.height = std::max(1.0f, t.height);
    b.dump = t.row == kAmmoDumpRow;
    b.bunker = !b.dump && t.maxSpeed <= 0.0f;
    // The soft vehicles by the contact class they are marked under.
    const std::string_view kind = contactClassRow(t.kindCode).name;
    b.truck = kind == "truck";
    b.jeep = kind == "vehicle";
    b.openTop = t.crewProtectionClass >= 4;
    if (b.dump || b.bunker) b.running = Running::None;
    else if (t.suspensionClass == 5) b.running = Running::HalfTracks;
    else if (t.suspensionClass >= 6) b.running = Running::Wheels;
    for (uint32_t i = 0; i < locationCount(t); ++i)
        if (t.locations[i].kind == uint32_t(LocationKind::Turret)) b.turret = true;
    b.clearance = b.running == Running::Tracks ? 0.45f : (b.running == Running::None ? 0.0f : 0.55f);
    b.deck = b.turret ? b.height * 0.62f : (b.openTop ? b.height * 0.72f : b.height * 0.85f);
    if (b.jeep) b.deck = 1.0f;
    if (t.row >= 134 && t.row <= 224) b.paint = "vehicle grey";
    else if (t.row >= 225 && t.row <= 245) b.paint = "vehicle sand";
    if (b.bunker) b.paint = "vehicle concrete";
    return b;
}

void wheelAt(MeshParts& m, float x, float y, float r, float w, int segments) {
    Matrix4x3 axle;
    axle.setRotationX(-kVehPi / 2);  // the lathe's z axis along +y
    axle.m[9] = x;
    axle.m[10] = y - w / 2;
    axle.m[11] = r;
    m.lathe({{0.0f, 0.0f}, {r, 0.0f}, {r, w}, {0.0f, w}}, segments, axle);
}

// A barrel along +x from (x0, y, z).
void barrelAlongX(MeshParts& m, float x0, float y, float z, float length, float radius, int segments) {
    Matrix4x3 axis;
    axis.setRotationY(kVehPi / 2);  // the lathe's z axis along +x
    axis.m[9] = x0;
    axis.m[10] = y;
    axis.m[11] = z;
    m.lathe({{0.0f, 0.0f}, {radius * 1.3f, 0.0f}, {radius, length * 0.15f}, {radius, length}, {0.0f, length}}, segments,
            axis);
}

Matrix4x3 frameAt(float x, float y, float z, float heading) {
    Matrix4x3 r;
    r.setRotationZ(heading);
    r.m[9] = x;
    r.m[10] = y;
    r.m[11] = z;
    return r;
}

// The slope of the type's plate on a face (radians from vertical, leaning
// back with height), as the hits read it: the first plate row of the
// location for the face and sub-face.
float plateSlope(const VehicleType& t, LocationKind kind, uint32_t face, uint32_t subFace = 0) {
    return findPlate(t, LocationKey{uint32_t(kind), 0}, face, subFace).slopeDegrees * kVehPi / 180.0f;
}

// A flat polygon fanned from its first corner, each triangle turned to face
// `outward`.
void plate(MeshParts& m, const std::vector<Vec3>& corners, const Vec3& outward) {
    for (size_t k = 1; k + 1 < corners.size(); ++k) {
        const Vec3 &a = corners[0], &b = corners[k], &c = corners[k + 1];
        const float u = float(k) / float(corners.size());
        if ((b - a).cross(c - a).dot(outward) >= 0.0f) m.triangle(a, b, c, 0, 0, u, 1, 1, 1);
        else m.triangle(a, c, b, 0, 0, 1, 1, u, 1);
    }
}

// A solid standing on a side profile: `profile` is its outline in the x-z
// plane (x forward, corners in order round the outline), its sides stand
// halfWidth off the centre line at height z0 and lean in by sideSlope
// (radians from vertical) as they rise. Every plate of the outline keeps its
// own slope, so a sloped glacis is a face of the mesh as it is of the armour.
// The solid stands centreY off the vehicle's centre line.
void slopedSolid(MeshParts& m, const std::vector<std::pair<float, float>>& profile, float z0, float halfWidth,
                 float sideSlope, float centreY = 0.0f) {
    const size_t n = profile.size();
    float cx = 0.0f, cz = 0.0f;
    for (const auto& [x, z] : profile) cx += x / float(n), cz += z / float(n);
    auto half = [&](float z) { return halfWidth - (z - z0) * std::tan(sideSlope); };
    std::vector<Vec3> left, right;
    for (const auto& [x, z] : profile) {
        left.emplace_back(x, centreY + half(z), z);
        right.emplace_back(x, centreY - half(z), z);
    }
    plate(m, left, Vec3(0, 1, 0));
    plate(m, right, Vec3(0, -1, 0));
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        const float dx = profile[j].first - profile[i].first, dz = profile[j].second - profile[i].second;
        Vec3 out(dz, 0.0f, -dx);
        const float mx = (profile[i].first + profile[j].first) / 2 - cx, mz = (profile[i].second + profile[j].second) / 2 - cz;
        if (out.x * mx + out.z * mz < 0.0f) out = out * -1.0f;
        plate(m, {left[i], right[i], right[j], left[j]}, out);
    }
}

// Where a location's node turns about, and where it sits.
struct LocationPlace {
    float x = 0, y = 0, z = 0;
};

struct ModelBuild {
    VehicleBody body;
    std::vector<std::unique_ptr<MeshNode>> nodes;
    std::vector<LocationPlace> places;
    float turretX = 0, turretLength = 0, turretWidth = 0, turretTop = 0;
    // The hull's front outline from the bottom up (the nose, the plate
    // breaks, the top), and the casemate's front at its foot and top.
    std::vector<std::pair<float, float>> front;
    float casemateFoot = 0, casemateTop = 0, casemateFootX = 0, casemateTopX = 0;
    bool casemate = false;

    // How far forward the hull's front stands at height z.
    float frontXAt(float z) const {
        if (casemate && z >= casemateFoot) {
            const float f = (z - casemateFoot) / std::max(0.01f, casemateTop - casemateFoot);
            return casemateFootX + (casemateTopX - casemateFootX) * std::min(1.0f, f);
        }
        if (front.empty()) return body.length / 2;
        if (z <= front.front().second) return front.front().first;
        for (size_t k = 1; k < front.size(); ++k)
            if (z <= front[k].second) {
                const auto [x0, z0] = front[k - 1];
                const auto [x1, z1] = front[k];
                return z1 > z0 ? x0 + (x1 - x0) * (z - z0) / (z1 - z0) : x1;
            }
        return front.back().first;
    }
    // The foremost x of the hull's top, where the deck behind the glacis begins.
    float deckFront() const { return front.empty() ? body.length / 2 : front.back().first; }

    MeshNode* node(const std::string& name) {
        for (auto& n : nodes)
            if (n->name == name) return n.get();
        return nullptr;
    }
    MeshNode* add(const std::string& name, const std::string& parent, const std::string& texture, const MeshParts& parts,
                  const LocationPlace* pivot = nullptr) {
        nodes.push_back(meshNode(name, parent, texture, parts));
        if (pivot) {
            nodes.back()->pivotInverse = translation(-pivot->x, -pivot->y, -pivot->z);
            nodes.back()->pivotPlacement = translation(pivot->x, pivot->y, pivot->z);
        }
        return nodes.back().get();
    }
};

float gunLength(const VehicleType& t, uint32_t location, float hullLength) {
    for (uint32_t c = 0; c < componentCount(t); ++c) {
        const ComponentRecord& r = t.components[c];
        if (locationIndex(t.row, r.location) != int32_t(location)) continue;
        if (r.systemCode == 20) return std::max(2.8f, hullLength * 0.55f);
        if (r.systemCode == 16) return std::max(1.6f, hullLength * 0.32f);
        return 0.9f;  // machine guns
    }
    return 0.9f;
}

void buildHull(ModelBuild& b) {
    const VehicleBody& v = b.body;
    const float L = v.length, W = v.width, x0 = -L / 2, x1 = L / 2;
    const int seg = v.lowDetail ? 6 : 12;
    MeshParts hull, dark;
    if (v.dump) {
        for (int i = 0; i < 6; ++i)
            hull.box(Vec3(-0.8f + 0.8f * float(i % 3), -0.45f + 0.9f * float(i / 3), 0.3f), Vec3(0.35f, 0.4f, 0.3f));
        hull.box(Vec3(0, 0, 0.85f), Vec3(0.35f, 0.4f, 0.25f));
        b.add("hull", "", "vehicle crate", hull);
        MeshParts spot;
        spot.box(Vec3(0, 0, 1.12f), Vec3(0.2f, 0.2f, 0.02f));
        b.add("firespot", "hull", "vehicle dark", spot);
        return;
    }
    if (v.bunker) {
        const float H = v.height, rearLean = H * std::tan(plateSlope(*v.type, LocationKind::Hull, kFaceRear));
        slopedSolid(hull, {{x0, 0.0f}, {x1, 0.0f}, {x1, H}, {x0 + rearLean, H}}, 0.0f, W / 2, 0.0f);
        dark.box(Vec3(L / 2 + 0.01f, 0, v.height * 0.6f), Vec3(0.02f, W * 0.3f, 0.12f));  // the firing slit
        b.add("hull", "", v.paint, hull);
        b.add("interior", "hull", "vehicle dark", dark);
        MeshParts spot;
        spot.box(Vec3(0, 0, v.height + 0.02f), Vec3(0.3f, 0.3f, 0.02f));
        b.add("firespot", "hull", "vehicle dark", spot);
        return;
    }
    const float zb = v.clearance, zt = v.deck;
    if (v.truck) {
        // Bonnet and cab at the front, the canvas-covered bed behind.
        const float cabBack = x1 - 2.2f;
        hull.box(Vec3(x1 - 0.6f, 0, zb + 0.45f), Vec3(0.6f, W * 0.35f, 0.45f));
        hull.box(Vec3(cabBack + 0.8f, 0, zb + 0.9f), Vec3(0.8f, W / 2 - 0.05f, 0.9f));
        hull.box(Vec3((x0 + cabBack) / 2, 0, zb + 0.3f), Vec3((cabBack - x0) / 2, W / 2, 0.15f));  // bed floor
        MeshParts canvas;
        canvas.box(Vec3((x0 + cabBack) / 2 - 0.05f, 0, zb + 1.2f), Vec3((cabBack - x0) / 2 - 0.05f, W / 2 - 0.02f, 0.75f));
        b.add("hull", "", v.paint, hull);
        b.add("canvas", "hull", "vehicle canvas", canvas);
    } else if (v.jeep) {
        hull.box(Vec3(0, 0, zb + 0.2f), Vec3(L / 2, W / 2, 0.2f));
        hull.box(Vec3(x1 - 0.5f, 0, zb + 0.45f), Vec3(0.5f, W / 2 - 0.1f, 0.1f));
        dark.box(Vec3(x1 - 1.0f, 0, zb + 0.75f), Vec3(0.02f, W / 2 - 0.1f, 0.25f));  // windscreen frame
        b.add("hull", "", v.paint, hull);
    } else if (v.openTop) {
        // An open tub: floor, four walls, and for a halftrack the bonnet. The
        // plates that face outward lean as the type's armour rows give.
        const VehicleType& t = *v.type;
        const float wall = 0.06f, h = zt - zb;
        const float frontSlope = plateSlope(t, LocationKind::Hull, kFaceFront);
        const float rearLean = h * std::tan(plateSlope(t, LocationKind::Hull, kFaceRear));
        const bool halftrack = v.running == Running::HalfTracks;
        const float tubFront = halftrack ? x1 - 1.7f : x1 - 0.3f;
        // The floor lies within the walls' feet; the front wall (behind the
        // bonnet of a halftrack) and the rear wall lean as their plates do,
        // the side walls follow them.
        const float frontLean = h * std::tan(frontSlope);
        hull.box(Vec3((x0 + tubFront) / 2, 0, zb + 0.1f), Vec3((tubFront - x0) / 2 - 2 * wall, W / 2 - 2 * wall, 0.1f));
        for (float side : {1.0f, -1.0f})
            slopedSolid(hull, {{x0, zb}, {tubFront, zb}, {tubFront - frontLean, zt}, {x0 + rearLean, zt}}, zb, wall, 0.0f,
                        side * (W / 2 - wall));
        slopedSolid(hull,
                    {{tubFront - 2 * wall, zb}, {tubFront, zb}, {tubFront - frontLean, zt}, {tubFront - frontLean - 2 * wall, zt}},
                    zb, W / 2, 0.0f);
        b.front = {{tubFront, zb}, {tubFront - frontLean, zt}};
        // The rear wall, beside the door of a halftrack.
        const float rearHalf = halftrack ? W / 4 : W / 2, rearCentre = halftrack ? W / 4 : 0.0f;
        slopedSolid(hull, {{x0, zb}, {x0 + 2 * wall, zb}, {x0 + 2 * wall + rearLean, zt}, {x0 + rearLean, zt}}, zb, rearHalf,
                    0.0f, rearCentre);
        if (halftrack) {
            const float bonnet = 0.9f, lean = bonnet * std::tan(frontSlope);
            slopedSolid(hull, {{tubFront, zb}, {x1, zb}, {x1 - lean, zb + bonnet}, {tubFront, zb + bonnet}}, zb, W * 0.36f,
                        0.0f);
            b.front = {{x1, zb}, {x1 - lean, zb + bonnet}};
        }
    } else {
        // A closed hull: the nose in one plate or, where the armour splits the
        // front into a lower and an upper plate, in two meeting where the hits
        // tell them apart; the rear and the sides lean as their plates do.
        const VehicleType& t = *v.type;
        const ArmourModelRow& model = armourModel(t.locations[0].armourModel);
        const bool split = model.shape != 0 && model.upperBand > 0.0f;
        b.casemate = !v.turret && t.locations[1].kind == uint32_t(LocationKind::Mount);
        const float casemateHeight = 0.7f;
        const float boxTop = b.casemate ? zt + casemateHeight : zt;
        const float zs = split ? std::clamp(zb + (1.0f - model.upperBand) * (boxTop - zb), zb, zt) : zb;
        const float lower = plateSlope(t, LocationKind::Hull, kFaceFront, split ? 1 : 0);
        const float upper = plateSlope(t, LocationKind::Hull, kFaceFront, split ? 2 : 0);
        const float sides = plateSlope(t, LocationKind::Hull, kFaceLeft);
        const float rear = plateSlope(t, LocationKind::Hull, kFaceRear);
        const float xs = x1 - (zs - zb) * std::tan(lower), xt = xs - (zt - zs) * std::tan(upper);
        b.front = {{x1, zb}};
        if (zs > zb) b.front.push_back({xs, zs});
        b.front.push_back({xt, zt});
        std::vector<std::pair<float, float>> profile = {{x0, zb}};
        profile.insert(profile.end(), b.front.begin(), b.front.end());
        profile.push_back({x0 + (zt - zb) * std::tan(rear), zt});
        slopedSolid(hull, profile, zb, W / 2 - 0.05f, sides);
        if (b.casemate) {
            const float cx0 = 0.1f - L * 0.3f, cx1 = 0.1f + L * 0.3f, ct = zt + casemateHeight;
            b.casemateFoot = zt, b.casemateTop = ct;
            b.casemateFootX = cx1, b.casemateTopX = cx1 - casemateHeight * std::tan(upper);
            slopedSolid(hull, {{cx0, zt}, {cx1, zt}, {b.casemateTopX, ct}, {cx0 + casemateHeight * std::tan(rear), ct}}, zt,
                        W / 2 - 0.2f, sides);
        }
    }
    if (!v.truck && !v.jeep) b.add("hull", "", v.paint, hull);
    // Running gear.
    const float r = v.running == Running::Tracks ? 0.32f : 0.45f;
    if (v.running == Running::Tracks || v.running == Running::HalfTracks) {
        const float tx0 = x0 - 0.05f, tx1 = v.running == Running::Tracks ? x1 + 0.05f : x1 - 1.9f;
        for (int side = 0; side < 2; ++side) {
            const float y = side == 0 ? W / 2 - 0.22f : -W / 2 + 0.22f;
            MeshParts track;
            track.box(Vec3((tx0 + tx1) / 2, y, zb * 0.55f + 0.18f), Vec3((tx1 - tx0) / 2, 0.22f, zb * 0.55f + 0.18f));
            if (!v.lowDetail) {
                const int wheels = std::max(3, int((tx1 - tx0) / 0.75f));
                for (int w = 0; w < wheels; ++w) {
                    const float x = tx0 + 0.35f + (tx1 - tx0 - 0.7f) * float(w) / float(std::max(1, wheels - 1));
                    wheelAt(track, x, y + (side == 0 ? 0.2f : -0.2f), r, 0.08f, seg);
                }
            }
            b.add(side == 0 ? "track-left" : "track-right", "hull", "vehicle dark", track);
        }
    }
    if (v.running == Running::HalfTracks || v.running == Running::Wheels) {
        std::vector<float> axles;
        if (v.running == Running::HalfTracks) axles = {x1 - 0.8f};
        else if (v.truck) axles = {x1 - 0.8f, x0 + 1.6f, x0 + 0.6f};
        else axles = {x1 - 0.7f, x0 + 0.7f};
        int number = 1;
        const float wr = v.jeep ? 0.33f : 0.5f;
        for (float x : axles)
            for (int side = 0; side < 2; ++side) {
                MeshParts wheel;
                const float y = side == 0 ? W / 2 - 0.15f : -W / 2 + 0.15f;
                wheelAt(wheel, x, y, wr, 0.28f, seg);
                const LocationPlace hub{x, y, wr};  // steered wheels turn about their hub
                b.add("wheel" + std::to_string(number++), "hull", "vehicle dark", wheel, &hub);
            }
    }
    MeshParts spot;
    spot.box(Vec3(x0 + 0.6f, 0, zt + 0.02f), Vec3(0.25f, 0.25f, 0.02f));
    b.add("firespot", "hull", "vehicle dark", spot);
    MeshNode* hullNode = b.node("hull");
    hullNode->frames.push_back({"exhaust", frameAt(x0 - 0.05f, W / 2 - 0.4f, zb + 0.6f, kVehPi)});
}

// The flame tank's trailer. Mount 3, the trailer, turns about the hitch pin
// behind the hull: it carries the drawbar from the pin to the body's front,
// the body riding above its wheels, and the axle with its wheels, which keep
// under the body whichever way it swings. Mount 4 sits on the axle's middle,
// where the trailer step turns it about the vertical by the ground's pitch
// under the wheels: it carries only the round hub, which that turn leaves
// looking the same, so nothing of the running gear slews sideways. With the
// trailer the hull gets the bracket that holds the pin.
void buildTowedTrailer(ModelBuild& b, const VehicleType& t, uint32_t number, int seg, MeshParts& parts,
                       LocationPlace& p) {
    constexpr float kPinHeight = 0.5f, kWheelRadius = 0.45f, kWheelWidth = 0.24f, kWheelTrack = 0.6f;
    constexpr float kBodyHalfWidth = 0.85f, kBodyHeight = 1.0f, kClearOfWheels = 0.05f;
    constexpr float kBarHalf = 0.06f;
    const float hitch = -trailerHitchShare(t.identifier) * t.hullLength;
    const float axleX = hitch - kTowedCarriageWheelDistance;
    const float bodyFront = hitch - 1.25f, bodyRear = axleX - kWheelRadius - 0.1f;
    const float bodyBottom = 2.0f * kWheelRadius + kClearOfWheels, bodyTop = bodyBottom + kBodyHeight;
    if (number == 4) {
        p = {axleX, 0.0f, kWheelRadius};
        parts.lathe({{0.0f, 0.0f}, {0.1f, 0.0f}, {0.1f, 0.2f}, {0.0f, 0.2f}}, seg,
                    frameAt(axleX, 0.0f, kWheelRadius - 0.1f, 0.0f));  // hub
        return;
    }
    p = {hitch, 0.0f, kPinHeight};
    parts.box(Vec3((bodyFront + bodyRear) / 2, 0.0f, (bodyBottom + bodyTop) / 2),
              Vec3((bodyFront - bodyRear) / 2, kBodyHalfWidth, kBodyHeight / 2));  // the body
    // The drawbar: from the eye round the pin, rising into the body's front.
    const float barEnd = bodyFront - 0.3f;
    slopedSolid(parts,
                {{hitch + kBarHalf, kPinHeight - kBarHalf},
                 {hitch + kBarHalf, kPinHeight + kBarHalf},
                 {barEnd, bodyBottom + kBarHalf},
                 {barEnd, bodyBottom - kBarHalf}},
                kPinHeight, kBarHalf, 0.0f);
    // The axle, its wheels standing on the ground, and the hangers that carry the body on it.
    parts.box(Vec3(axleX, 0.0f, kWheelRadius), Vec3(0.06f, kWheelTrack, 0.06f));
    for (float side : {1.0f, -1.0f}) {
        wheelAt(parts, axleX, side * kWheelTrack, kWheelRadius, kWheelWidth, seg);
        parts.box(Vec3(axleX, side * (kWheelTrack - 0.2f), (kWheelRadius + bodyBottom) / 2),
                  Vec3(0.06f, 0.05f, (bodyBottom - kWheelRadius) / 2 + 0.02f));
    }
    // On the hull: the bracket from its tail out to the pin, and the pin.
    const VehicleBody& v = b.body;
    const float tail = -v.length / 2 + 0.1f, top = std::max(kPinHeight + kBarHalf, v.clearance + 0.12f);
    MeshParts hook;
    hook.box(Vec3((tail + hitch) / 2, 0.0f, (kPinHeight - kBarHalf + top) / 2),
             Vec3((tail - hitch) / 2, 0.1f, (top - kPinHeight + kBarHalf) / 2));
    hook.lathe({{0.0f, 0.0f}, {0.05f, 0.0f}, {0.05f, 0.3f}, {0.0f, 0.3f}}, seg, frameAt(hitch, 0.0f, kPinHeight - 0.15f, 0.0f));
    b.add("towhook", "hull", "vehicle dark", hook);
}

// The location nodes after the hull: turrets, mounts and weapons.
void buildLocations(ModelBuild& b) {
    const VehicleBody& v = b.body;
    const VehicleType& t = *v.type;
    const uint32_t n = locationCount(t);
    b.places.assign(n, LocationPlace{});
    const int seg = v.lowDetail ? 5 : 10;
    for (uint32_t i = 1; i < n; ++i) {
        const LocationRecord& r = t.locations[i];
        const int32_t parent = locationIndex(t.row, r.parent);
        const std::string name = locationNodeName(t, int32_t(i)), parentName = locationNodeName(t, parent);
        LocationPlace& p = b.places[i];
        MeshParts parts;
        if (r.kind == uint32_t(LocationKind::Turret)) {
            b.turretLength = std::min(v.length * 0.45f, 2.6f);
            b.turretWidth = v.width * 0.72f;
            const float th = std::max(0.6f, v.height - v.deck);
            b.turretX = -0.1f;
            b.turretTop = v.deck + th;
            p = {b.turretX, 0.0f, v.deck};
            // Front, sides and rear lean in as the turret's plates do.
            const float tx0 = b.turretX - b.turretLength / 2, tx1 = b.turretX + b.turretLength / 2;
            const float front = plateSlope(t, LocationKind::Turret, kFaceFront);
            const float rear = plateSlope(t, LocationKind::Turret, kFaceRear);
            slopedSolid(parts,
                        {{tx0, v.deck}, {tx1, v.deck}, {tx1 - th * std::tan(front), b.turretTop},
                         {tx0 + th * std::tan(rear), b.turretTop}},
                        v.deck, b.turretWidth / 2, plateSlope(t, LocationKind::Turret, kFaceLeft));
            parts.box(Vec3(b.turretX - b.turretLength * 0.25f, b.turretWidth * 0.22f, b.turretTop + 0.12f),
                      Vec3(0.28f, 0.28f, 0.12f));  // the cupola
            b.add(name, parentName, v.paint, parts, &p);
        } else if (r.kind == uint32_t(LocationKind::Mount) && t.row == kTowedCarriageRow &&
                   (r.number == 3 || r.number == 4)) {
            buildTowedTrailer(b, t, r.number, seg, parts, p);
            b.add(name, parentName, v.paint, parts, &p);
        } else if (r.kind == uint32_t(LocationKind::Mount)) {
            if (t.locations[size_t(parent)].kind == uint32_t(LocationKind::Turret)) {
                const float th = b.turretTop - v.deck;
                p = {b.turretX + b.turretLength / 2, 0.0f, v.deck + th * 0.5f};
                parts.box(Vec3(p.x + 0.08f, 0, p.z), Vec3(0.12f, 0.35f, 0.25f));  // mantlet
            } else if (r.number == 1 || v.bunker) {
                p = {v.length / 2 - 0.15f, v.bunker ? 0.0f : -v.width / 4, v.bunker ? v.height * 0.6f : v.deck - 0.25f};
                if (!v.bunker) p.x = b.frontXAt(p.z) - 0.05f;  // standing out of the glacis
                parts.box(Vec3(p.x, p.y, p.z), Vec3(0.1f, 0.12f, 0.12f));  // ball mount
            } else if (v.openTop || v.running != Running::Tracks) {
                p = {v.truck ? 0.0f : -v.length * 0.1f, 0.0f, v.deck + 0.55f};  // pintle or open gun
                const float gun = gunLength(t, i + 1, v.length);
                if (gun > 1.0f) {
                    p.z = v.deck + 0.2f;
                    p.x = v.length * 0.05f;
                    parts.box(Vec3(p.x, 0, p.z), Vec3(0.3f, 0.7f, 0.35f));  // shield
                } else {
                    parts.box(Vec3(p.x, 0, p.z - 0.3f), Vec3(0.04f, 0.04f, 0.3f));  // pedestal
                }
            } else {
                p = {v.length * 0.38f, 0.0f, v.deck + 0.35f};  // casemate gun
                p.x = b.frontXAt(p.z) - 0.05f;
                parts.box(Vec3(p.x, 0, p.z), Vec3(0.15f, 0.35f, 0.25f));
            }
            b.add(name, parentName, v.paint, parts, &p);
        } else if (r.kind == uint32_t(LocationKind::Weapon)) {
            const LocationPlace& mount = b.places[size_t(parent)];
            p = mount;
            const float length = gunLength(t, i, v.length);
            const bool gun = length > 1.0f;
            const float y = r.number == 0 ? mount.y : mount.y + 0.22f;
            barrelAlongX(parts, mount.x + (gun ? 0.2f : 0.05f), y, mount.z, length, gun ? 0.06f : 0.02f, seg);
            if (!gun) parts.box(Vec3(mount.x, y, mount.z), Vec3(0.2f, 0.05f, 0.06f));  // receiver
            MeshNode* node = b.add(name, parentName, "vehicle dark", parts, &p);
            node->frames.push_back({name + " muzzle", frameAt(mount.x + (gun ? 0.2f : 0.05f) + length, y, mount.z, 0.0f)});
        }
    }
}

// The parts a vehicle may or may not carry: stowage, mudguards, side skirts,
// a command aerial, and the smoke-discharger charges on the turret.
void buildOptionalParts(ModelBuild& b) {
    const VehicleBody& v = b.body;
    const VehicleType& t = *v.type;
    if (v.bunker || v.dump || v.truck || v.jeep) return;
    const float L = v.length, W = v.width;
    for (int side = 0; side < 2; ++side) {
        const float y = side == 0 ? W / 2 - 0.22f : -W / 2 + 0.22f;
        MeshParts guard;
        guard.box(Vec3(L / 2 - 0.2f, y, v.clearance + 0.55f), Vec3(0.25f, 0.24f, 0.02f));
        b.add(side == 0 ? "mudguard" : "mudguard2", "hull", v.paint, guard);
    }
    MeshParts stowage;
    stowage.box(Vec3(-L / 2 + 0.35f, 0, v.deck + 0.15f), Vec3(0.25f, W * 0.3f, 0.15f));
    b.add("gear", "hull", "vehicle canvas", stowage);
    if (v.running == Running::Tracks && t.row >= 134 && t.row <= 160) {
        for (int side = 0; side < 2; ++side) {
            MeshParts skirt;
            const float y = side == 0 ? W / 2 + 0.04f : -W / 2 - 0.04f;
            skirt.box(Vec3(0, y, v.clearance + 0.2f), Vec3(L * 0.38f, 0.015f, 0.3f));
            b.add(side == 0 ? "skirt" : "skirt2", "hull", v.paint, skirt);
        }
    }
    if (!b.body.turret) return;
    MeshParts aerial;
    aerial.box(Vec3(b.turretX - b.turretLength * 0.4f, -b.turretWidth * 0.3f, b.turretTop + 0.8f), Vec3(0.01f, 0.01f, 0.8f));
    b.add("command aerial", "turret", "vehicle dark", aerial);
    bool discharger = false;
    for (uint32_t c = 0; c < componentCount(t); ++c)
        if (vehicleSystemRow(t.components[c].systemCode).category == 5) discharger = true;
    if (!discharger) return;
    for (int n = 0; n < 4; ++n) {
        MeshParts charge;
        const float y = (n < 2 ? 1.0f : -1.0f) * (b.turretWidth / 2 + 0.05f);
        barrelAlongX(charge, b.turretX + b.turretLength * 0.1f + 0.15f * float(n % 2), y, b.turretTop - 0.15f, 0.2f, 0.04f,
                     v.lowDetail ? 4 : 6);
        b.add("smoke" + std::to_string(n + 1), "turret", "vehicle dark", charge);
    }
}

// Seat frames on the locations the crew positions sit on.
void buildSeats(ModelBuild& b) {
    const VehicleBody& v = b.body;
    const VehicleType& t = *v.type;
    int passenger = 0;
    for (uint32_t i = 0; i < crewPositionCount(t); ++i) {
        const CrewPositionRecord& c = t.crew[i];
        const int32_t location = locationIndex(t.row, c.location);
        MeshNode* node = b.node(locationNodeName(t, location));
        if (!node) continue;
        const std::string seat = crewSeatName(t, int32_t(i), 0);
        const std::string station = soldierRoleRow(c.role).locationNames[0];
        float x = 0, y = 0, z = v.deck, heading = 0;
        if (station == "commander") {
            if (v.turret) {
                x = b.turretX - b.turretLength * 0.25f, y = b.turretWidth * 0.22f, z = b.turretTop;
            } else {
                x = -0.2f, y = v.width * 0.2f, z = v.deck - 0.2f;
            }
        } else if (station == "gunner") {
            x = v.turret ? b.turretX : 0.2f, y = v.width * 0.18f, z = v.turret ? v.deck + 0.2f : v.deck - 0.4f;
        } else if (station == "loader") {
            x = v.turret ? b.turretX : -0.3f, y = -v.width * 0.2f, z = v.turret ? b.turretTop : v.deck - 0.2f;
        } else if (station == "driver") {
            x = v.length / 2 - (v.openTop || v.truck || v.jeep ? 2.0f : 0.9f);
            if (v.jeep) x = 0.1f;
            if (!(v.openTop || v.truck || v.jeep || v.bunker)) x = std::min(x, b.deckFront() - 0.35f);  // behind the glacis
            y = v.width / 4, z = v.openTop || v.truck || v.jeep ? v.clearance + 0.45f : v.deck;
        } else if (station == "assistant driver" || station == "radioman") {
            x = std::min(v.length / 2 - 0.9f, b.deckFront() - 0.35f), y = -v.width / 4, z = v.deck;
        } else if (station == "machinegunner") {
            x = -v.length * 0.1f - 0.5f, y = 0.0f, z = v.deck - 0.3f;
            if (v.bunker) x = v.length / 2 - 0.8f, z = 0.3f;
        } else {  // passengers on benches along the sides, facing in
            const int side = passenger % 2 == 0 ? 1 : -1;
            const int row = passenger / 2;
            ++passenger;
            const float front = v.truck ? v.length / 2 - 2.6f : (v.jeep ? -0.3f : v.length / 2 - 2.9f);
            x = front - 0.65f * float(row);
            y = float(side) * (v.width / 2 - 0.35f);
            z = v.clearance + (v.truck ? 0.45f : 0.35f);
            heading = side > 0 ? -kVehPi / 2 : kVehPi / 2;
        }
        node->frames.push_back({seat, frameAt(x, y, z, heading)});
    }
}

// Where a hatch opens: on the location of the crew position it belongs to,
// over its seat (a turret's hatches in its roof), or for a hatch no one sits
// under, a door low in the hull's rear, left of the centre line.
struct HatchPlace {
    std::string parent = "hull";
    Vec3 at;
    bool door = false;
};

bool hatchPlaceOf(ModelBuild& b, uint32_t h, HatchPlace& out) {
    const VehicleBody& v = b.body;
    const VehicleType& t = *v.type;
    const HatchRecord& rec = t.hatches[h];
    out = HatchPlace{};
    out.at = Vec3(-v.length / 2, 0.0f, v.deck);
    if (rec.crew.role == 0) {
        out.door = true;
        out.at = Vec3(-v.length / 2, -v.width / 4, v.clearance + 0.2f);
        return true;
    }
    const int32_t position = crewPositionIndex(t.row, rec.crew, 0);
    if (position < 0) return false;
    const int32_t location = locationIndex(t.row, t.crew[size_t(position)].location);
    out.parent = locationNodeName(t, location);
    const MeshNode* parent = b.node(out.parent);
    const std::string seat = crewSeatName(t, position, 0);
    for (const NamedFrame& f : parent ? parent->frames : std::vector<NamedFrame>{})
        if (f.name == seat) out.at = Vec3(f.frame.m[9], f.frame.m[10], f.frame.m[11]);
    out.at.z += 0.02f;
    if (out.parent == "turret") out.at.z = b.turretTop + (t.crew[size_t(position)].role == 16 ? 0.24f : 0.0f);
    return true;
}

// Hatch leaves: plates hinged at their rear edge, on the location of the crew
// position they belong to (the hull for doors).
void buildHatches(ModelBuild& b) {
    const VehicleBody& v = b.body;
    const VehicleType& t = *v.type;
    for (uint32_t h = 0; h < hatchCount(t); ++h) {
        HatchPlace place;
        if (!isMovableHatchKind(t.hatches[h].kind) || !hatchPlaceOf(b, h, place)) continue;
        const Vec3& at = place.at;
        const float half = 0.3f;
        MeshParts leaf;
        LocationPlace pivot{at.x - half, at.y, at.z};
        if (place.door) {
            // A rear door hinged at its side.
            pivot = {at.x, -v.width / 4 - 0.3f, v.clearance + 0.2f};
            leaf.box(Vec3(at.x - 0.03f, -v.width / 4, v.clearance + 0.2f + (v.deck - v.clearance) / 2),
                     Vec3(0.03f, 0.3f, (v.deck - v.clearance) / 2 - 0.05f));
        } else {
            leaf.box(Vec3(at.x, at.y, at.z + 0.03f), Vec3(half, half * 0.9f, 0.03f));
        }
        b.add("hatch" + vehicleNodeSuffix(int32_t(h), 0), place.parent, v.paint, leaf, &pivot);
    }
}

// Every hatch the crew can use has a "hatchpoint" frame in its opening, on the
// location it opens in, and a "groundpoint" frame on the hull where a man who
// climbs out of it steps down: on the ground clear of the hull, off the side
// the hatch lies on (behind the hull for a rear door), facing back to it.
void buildExitPoints(ModelBuild& b) {
    const VehicleBody& v = b.body;
    const VehicleType& t = *v.type;
    // Far enough out that the step toward the vehicle a man takes as he gets
    // down still leaves him clear of the tracks, skirts and wheels.
    constexpr float kGroundOffHull = 1.2f;
    constexpr float kDoorInset = 0.1f;
    MeshNode* hull = b.node("hull");
    if (!hull) return;
    for (uint32_t h = 0; h < hatchCount(t); ++h) {
        HatchPlace place;
        if (t.hatches[h].kind == 0 || t.hatches[h].kind == 1 || !hatchPlaceOf(b, h, place)) continue;
        MeshNode* opening = b.node(place.parent);
        if (!opening) continue;
        const std::string suffix = vehicleNodeSuffix(int32_t(h), 0);
        Vec3 hatch = place.at, ground;
        float outward = 0.0f;
        if (place.door) {
            hatch.x += kDoorInset;  // standing on the sill
            ground = Vec3(-v.length / 2 - kGroundOffHull, hatch.y, 0.0f);
            outward = kVehPi;
        } else {
            const float side = hatch.y >= 0.0f ? 1.0f : -1.0f;
            const float x = std::clamp(hatch.x, -v.length / 2 + 0.3f, v.length / 2 - 0.3f);
            ground = Vec3(x, side * (v.width / 2 + kGroundOffHull), 0.0f);
            outward = side * kVehPi / 2;
        }
        opening->frames.push_back({"hatchpoint" + suffix, frameAt(hatch.x, hatch.y, hatch.z, outward)});
        const float back = std::atan2(hatch.y - ground.y, hatch.x - ground.x);
        hull->frames.push_back({"groundpoint" + suffix, frameAt(ground.x, ground.y, ground.z, back)});
    }
}

bool writeVehicleModel(const fs::path& folder, const VehicleType& t) {
    for (int lod = 0; lod < 2; ++lod) {
        ModelBuild b;
        b.body = bodyOfRow(t, lod == 1);
        buildHull(b);
        buildLocations(b);
        buildSeats(b);
        buildHatches(b);
        buildExitPoints(b);
        buildOptionalParts(b);
        std::vector<const ModelNode*> list;
        for (const auto& n : b.nodes) list.push_back(n.get());
        std::string name = t.modelName;
        if (lod == 1) name += "-lod-3";
        if (!writeNodes(folder / (name + ".mdr"), list)) return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> vehicleModelNames() {
    std::set<std::string> names;
    for (uint32_t row = 1; row < kVehicleTypeRows; ++row)
        if (vehicleTypeRow(row).modelName[0]) names.insert(vehicleTypeRow(row).modelName);
    return {names.begin(), names.end()};
}

bool writeVehicleModels(const fs::path& folder) {
    fs::create_directories(folder);
    if (!(writeTexture(folder, "vehicle olive", 78, 86, 52, 7, 0) && writeTexture(folder, "vehicle grey", 88, 92, 96, 7, 0) &&
          writeTexture(folder, "vehicle sand", 170, 150, 100, 8, 0) &&
          writeTexture(folder, "vehicle dark", 36, 36, 34, 5, 4) && writeTexture(folder, "vehicle canvas", 120, 116, 82, 9, 6) &&
          writeTexture(folder, "vehicle concrete", 140, 138, 130, 12, 0) &&
          writeTexture(folder, "vehicle crate", 120, 96, 60, 10, 5)))
        return false;
    std::set<std::string> written;
    for (uint32_t row = 1; row < kVehicleTypeRows; ++row) {
        const VehicleType& t = vehicleTypeRow(row);
        if (!t.modelName[0] || !written.insert(t.modelName).second) continue;
        if (!writeVehicleModel(folder, t)) return false;
    }
    return true;
}

}  // namespace datagen
