/*
 * Judges one plate on a round's path: which face was struck, how thick and oblique the plate is,
 * and whether the round gets through. findBoxFace supplies the face, sub-face and centred point
 * that boxFaceNormal and findPlate work from; armourPenetrationTest takes a filled PlateContext,
 * rolls for flaws and compares penetration with armour. The round's losses stay in its hit record
 * and projectile, so plates must be tested in the order it meets them. The rolls share one
 * generator, so adding, dropping or reordering a draw changes later results for the same seed.
 */
#include "vehicles/damage/armour_penetration.h"

#include <algorithm>
#include <cmath>

#include "core/math/matrix.h"
#include "core/math/small_math.h"
#include "core/math/uniform_source.h"
#include "map/map_random.h"
#include "vehicles/damage/armour_tables.h"
#include "weapons/penetration.h"
#include "weapons/projectile.h"

namespace {

constexpr float kArmourPi = 3.14159265f;
constexpr float kArmourDegToRad = 0.017453292f;

// Built on first use with a fixed seed, so a run that does not reseed starts from the same
// sequence each time.
MapRandom& damageGenerator() {
    static MapRandom generator(0x5EEDu);
    return generator;
}

float elevationOf(const Vec3& v) { return std::atan2(v.z, std::sqrt(v.x * v.x + v.y * v.y)); }

float foldedAngle(float a) {
    foldAngleToQuadrant(a);
    return a;
}

// Where the segment from s to e first enters the box (s itself when inside).
bool segmentEntersBox(const AlignedBox& b, const Vec3& s, const Vec3& e, Vec3& entry) {
    const float lo[3] = {b.minX, b.minY, b.minZ}, hi[3] = {b.maxX, b.maxY, b.maxZ};
    const float o[3] = {s.x, s.y, s.z}, d[3] = {e.x - s.x, e.y - s.y, e.z - s.z};
    float t0 = 0.0f, t1 = 1.0f;
    for (int k = 0; k < 3; ++k) {
        // Without movement along an axis the division below would break down, so the segment only
        // has to lie between the two planes there.
        if (std::fabs(d[k]) < 1e-12f) {
            if (o[k] < lo[k] || o[k] > hi[k]) return false;
            continue;
        }
        float ta = (lo[k] - o[k]) / d[k], tb = (hi[k] - o[k]) / d[k];
        // Keeps ta as the entry when the segment runs toward lower values: planes at -3 and 3, a
        // start at 10 and a step of -20 give 0.65 and 0.35, and after the swap the entry is 0.35,
        // at coordinate 3.
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1) return false;
    }
    entry = s + (e - s) * t0;
    return true;
}

// The face plane nearest the entry point: axis and side; the order of a tie is
// minimum x, maximum x, minimum y, maximum y, minimum z, maximum z. Also the
// distance of the second nearest.
void nearestFacePlanes(const AlignedBox& b, const Vec3& q, int32_t& axis, bool& maxSide, float& second) {
    const float dist[6] = {std::fabs(q.x - b.minX), std::fabs(q.x - b.maxX), std::fabs(q.y - b.minY),
                           std::fabs(q.y - b.maxY), std::fabs(q.z - b.minZ), std::fabs(q.z - b.maxZ)};
    int32_t best = 0;
    for (int32_t i = 1; i < 6; ++i)
        if (dist[i] < dist[best]) best = i;
    second = 1e30f;
    for (int32_t i = 0; i < 6; ++i)
        if (i != best) second = std::min(second, dist[i]);
    // The caller gets the margin between the two nearest planes: distances of 0.02 and 0.05 give
    // 0.03, which faceOnBox treats as an ambiguous edge.
    second -= dist[best];
    // The index holds both answers: 3, the maximum y plane, gives axis 1 and maxSide true, which
    // faceOfAxis turns into kFaceLeft.
    axis = best / 2;
    maxSide = (best & 1) != 0;
}

AlignedBox grown(const AlignedBox& b, float by) {
    return AlignedBox(b.minX - by, b.maxX + by, b.minY - by, b.maxY + by, b.minZ - by, b.maxZ + by);
}

// Step 3 of the box test on one box: the face axis and side; false on a miss.
bool faceOnBox(const AlignedBox& box, const Vec3& s, const Vec3& e, int32_t& axis, bool& maxSide,
               uint32_t& enlargements) {
    Vec3 entry;
    if (!segmentEntersBox(box, s, e, entry)) return false;
    float second = 0.0f;
    nearestFacePlanes(box, entry, axis, maxSide, second);
    // An entry on an edge is ambiguous; a slightly larger box settles most.
    AlignedBox larger = box;
    // The count belongs to the caller and runs on across its calls, so one findBoxFace has at most
    // eight enlargements for all its tries together. Only the local copy grows; the caller's box
    // keeps its size.
    while (second <= 0.05f && enlargements < kMaxBoxEnlargements) {
        larger = grown(larger, 0.1f);
        ++enlargements;
        if (!segmentEntersBox(larger, s, e, entry)) break;
        nearestFacePlanes(larger, entry, axis, maxSide, second);
    }
    return true;
}

uint32_t faceOfAxis(int32_t axis, bool maxSide) {
    if (axis == 0) return maxSide ? kFaceFront : kFaceRear;
    if (axis == 1) return maxSide ? kFaceLeft : kFaceRight;
    return maxSide ? kFaceTop : kFaceBottom;
}

float thetaOf(float x, float y) { return (x == 0.0f && y == 0.0f) ? 0.0f : std::atan2(y, x); }

Vec3 turnedAboutVertical(const Vec3& v, float a) {
    const float c = std::cos(a), s = std::sin(a);
    return Vec3(v.x * c - v.y * s, v.x * s + v.y * c, v.z);
}

}  // namespace

std::vector<int32_t>& struckLocationSet() {
    static std::vector<int32_t> keys;
    return keys;
}
bool struckLocationSetHas(int32_t key) {
    const std::vector<int32_t>& keys = struckLocationSet();
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

MapRandom& vehicleDamageRandom() { return damageGenerator(); }
void seedVehicleDamageRandom(uint32_t seed) { damageGenerator().reseed(seed); }
float damageDraw() { return damageGenerator().fraction(); }
UniformSource& vehicleDamageDraws() {
    static UniformFrom<MapRandom> draws(damageGenerator());
    return draws;
}

const ProjectileKind& hitProjectileKind(const VehicleHitRecord& hit) {
    static const AmmunitionRow kNoRound{};
    const Projectile* p = hit.projectile;
    return projectileKindOf(p && p->ammo ? *p->ammo : kNoRound);
}

uint32_t hitPenetratorType(const VehicleHitRecord& hit) { return hitProjectileKind(hit).penetratorType; }

bool isShapedChargeType(uint32_t t) { return t == 3 || t == 4 || t == 16; }

bool hitBurstsOnArmour(const VehicleHitRecord& hit) {
    const uint32_t warhead = penetrationClassOf(hitProjectileKind(hit)).vehicleEffectCode;
    return warhead == 3 || warhead == 4;
}

bool hitHasEarlyFiller(const VehicleHitRecord& hit, uint32_t stage) {
    const Projectile* p = hit.projectile;
    if (!p || !p->ammo || !(p->ammo->fillerKg > 0.0f)) return false;
    return penetrationClassOf(hitProjectileKind(hit)).threatGrade <= stage;
}

// The cosines of the two angles are multiplied: 30 degrees of elevation and 40 of bearing give
// 0.866 x 0.766 = 0.663, about 48 degrees. Which way the line points matters for the elevation:
// against a normal 30 degrees up, directions 10 up and 10 down differ from it by 20 and 40.
float obliquityAngle(const Vec3& normal, const Vec3& direction, bool cap45) {
    float a = foldedAngle(std::fabs(elevationOf(normal) - elevationOf(direction)));
    if (cap45) a = std::min(a, kArmourPi / 4.0f);
    const Vec3 nh(normal.x, normal.y, 0.0f), dh(direction.x, direction.y, 0.0f);
    const float b = foldedAngle(nh.angleTo(dh));
    return std::acos(std::clamp(std::cos(a) * std::cos(b), -1.0f, 1.0f));
}

float combinedThickness(const ArmourPlate& plate) {
    float t = plate.thicknessMm;
    const float t2 = plate.secondThicknessMm;
    if (t2 > 0.0f) {
        // Averages the plain sum of the layers with a smaller power sum: 50 and 50 mm give (100 +
        // 82) / 2, about 91 mm. A plate without a second layer skips both this and the 1.22.
        t = (t + t2 + std::pow(std::pow(t, 1.4f) + std::pow(t2, 1.4f), 0.714f)) * 0.5f;
        if (armourMaterial(plate.material).faceHardened) t *= 1.22f;
    }
    return t;
}

float penetrationRatio(bool standOffMaterial, bool shatterMaterial, VehicleHitRecord& hit, float armour,
                       float obliquity) {
    // No armour counts as pierced by a wide margin and costs the round nothing; returning here
    // also avoids a division by zero.
    if (armour <= 0.0f) return 1000.0f;
    const float r = hit.lastPenetration / armour;
    const uint32_t type = hitPenetratorType(hit);
    if (isShapedChargeType(type)) {
        // The charge keeps the share it had to spare: 300 mm of penetration against 100 gives r =
        // 3 and leaves two thirds of the factor. At r of 1 or less the factor becomes 0, and later
        // multiplications cannot bring it back.
        hit.penetrationFactor *= r > 0.0f ? std::max(0.0f, (r - 1.0f) / r) : 0.0f;
        if (standOffMaterial) {
            // x grows with the slant, 57 head on and 114 at 60 degrees. Head on f is about 0.43,
            // and beyond 1380 nothing is left for the next plate.
            const float x = 57.0f / std::cos(obliquity);
            float f;
            if (x <= 60.96f) f = (-6.150621e-5f * x - 0.006410755f) * x + 1.0f;
            else if (x <= 213.36f)
                f = (((-1.104687e-9f * x + 7.416917e-7f) * x - 0.0001661339f) * x + 0.01255674f) * x + 0.07915135f;
            else if (x <= 259.08f) f = -0.0004374453f * x + 0.2033333f;
            else if (x <= 1380.0f) f = -7.953551e-5f * x + 0.1106061f;
            else f = 0.0f;
            hit.penetrationFactor *= f;
        }
        if (shatterMaterial && (type == 16 || type == 3)) hit.penetrationFactor *= 0.85f;
        return r;
    }
    // A round that is stopped keeps its velocity here. One that pierces is slowed on the
    // projectile itself, so running the test twice for the same plate would slow it twice.
    if (r < 1.0f) return r;
    if (hit.projectile) hit.projectile->velocity *= residualPenetrationFactor(hit.lastPenetration, armour);
    return std::min(r, 1000.0f);
}

bool armourPenetrationTest(PlateContext& ctx, VehicleHitRecord& hit, bool addRandom, float* outRatio, bool* outNear) {
    const ProjectileKind& kind = hitProjectileKind(hit);
    const ArmourMaterial& material = armourMaterial(ctx.plate.material);
    const float shatter = material.damageFlagB ? kind.puffYield : 0.0f;
    // The draw is taken even when shatter is 0 or there is no projectile, so the draws that follow
    // do not shift with either.
    if (shatter > damageDraw() && hit.projectile) hit.projectile->warheadSpent = 1;
    const ArmourQualityRow& quality = armourQuality(ctx.plate.quality);
    float armour = ctx.plateFactor * (quality.thicknessFactor * combinedThickness(ctx.plate));
    if (armour == 0.0f) {
        hit.lastPenetration = 0.0f;
    } else {
        const bool flawed = kind.vehicleDamageCode != 0;
        // A weak spot leaves 0.6 to 0.8 of the armour, or 0.4 to 0.6 for a round with a
        // vehicleDamageCode: with a second draw of 0.5, 100 mm becomes 70 or 50. That second draw
        // is made only when the first one succeeds.
        if (quality.flawChance + (flawed ? 0.06f : 0.008f) > damageDraw())
            armour *= damageDraw() * 0.2f + (flawed ? 0.4f : 0.6f);
        const float pen = hit.projectile ? hit.projectile->penetration(true, ctx.plate.material,
                                                                      int32_t(ctx.plate.value), ctx.obliquity, armour,
                                                                      &vehicleDamageDraws())
                                         : 0.0f;
        // The factor carries what earlier plates took from a shaped charge; penetrationRatio
        // lowers it further after this comparison.
        hit.lastPenetration = pen * hit.penetrationFactor;
    }
    // The extra 20 to 60 mm comes after the penetration is worked out, so only the comparison
    // below sees it.
    if (addRandom) armour += damageDraw() * 40.0f + 20.0f;
    const float ratio = penetrationRatio(material.damageFlagA != 0, shatter > 0.0f, hit, armour, ctx.obliquity);
    if (outRatio) *outRatio = ratio;
    if (outNear) *outNear = isNearPenetration(ratio, hit.lastPenetration, armour);
    return ratio >= 1.0f;
}

BoxFaceResult findBoxFace(const BoxFaceInput& in) {
    BoxFaceResult r;
    const Vec3 centre = in.box.centre();
    AlignedBox box(in.box.minX - centre.x, in.box.maxX - centre.x, in.box.minY - centre.y, in.box.maxY - centre.y,
                   in.box.minZ - centre.z, in.box.maxZ - centre.z);
    Vec3 p = in.point - centre;
    const float len = in.direction.length();
    // The line is reversed to point back at the firer and made 10 km long, so that s starts far
    // outside the box. A zero direction is taken as a round flying along +x.
    Vec3 d = len > 0.0f ? in.direction * (-10000.0f / len) : Vec3(-10000.0f, 0.0f, 0.0f);
    // The point and the line are turned instead of the box, which keeps the box aligned with the
    // axes as segmentEntersBox needs. Since p is already relative to the centre, the turn is about
    // it. Heading comes before pitch, and swapping them would give another frame.
    if (in.armourHeadingDegrees != 0.0f) {
        Matrix4x3 m;
        m.setRotationZ(-in.armourHeadingDegrees * kArmourDegToRad);
        p = m.transformPoint(p);
        d = m.transformDirection(d);
    }
    if (in.armourPitchDegrees != 0.0f) {
        Matrix4x3 m;
        m.setRotationY(in.armourPitchDegrees * kArmourDegToRad);
        p = m.transformPoint(p);
        d = m.transformDirection(d);
    }
    r.p = p;
    r.back = d;
    const Vec3 s = p + d;
    const Vec3 e = p - d * (10.0f / d.length());  // 10 m beyond p
    int32_t axis = 0;
    bool maxSide = true;
    bool met = faceOnBox(box, s, e, axis, maxSide, r.enlargements);
    if (!met) {
        // A miss gets a second try with the box 5 m larger on each side. finalBox and the shares
        // of length, width and height below then refer to that larger box.
        box = grown(box, 5.0f);
        met = faceOnBox(box, s, e, axis, maxSide, r.enlargements);
    }
    if (!met) {
        r.found = false;
        r.face = kFaceFront;
        r.finalBox = box;
        return r;
    }
    r.found = true;
    uint32_t face = faceOfAxis(axis, maxSide);
    const bool turret = in.locationKind == uint32_t(LocationKind::Turret);
    // In these cases the top or bottom is not wanted, and stretching the box in z lets a slanting
    // line meet a side instead. H then grows to about 20000 m, so h below comes out near 0.5
    // whatever the point's height.
    const bool replaceZ = (turret && face == kFaceBottom) ||
                          (face == kFaceTop && in.ricocheted && (!in.typeHasTurret || p.z < box.maxZ - 0.25f)) ||
                          (face == kFaceBottom && in.ricocheted);
    if (replaceZ) {
        AlignedBox stretched = box;
        stretched.minZ -= 9999.0f;
        stretched.maxZ += 9999.0f;
        if (faceOnBox(stretched, s, e, axis, maxSide, r.enlargements)) {
            box = stretched;
            face = faceOfAxis(axis, maxSide);
        }
    }
    r.finalBox = box;
    const float L = box.maxX - box.minX, W = box.maxY - box.minY, H = box.maxZ - box.minZ;
    // Decals: the point's place along the face's own axis.
    float f = 0.0f;
    if (face == kFaceFront || face == kFaceRear) f = L > 0.0f ? (p.x - box.minX) / L : 0.0f;
    else if (face == kFaceLeft || face == kFaceRight) f = W > 0.0f ? (p.y - box.minY) / W : 0.0f;
    else f = H > 0.0f ? (p.z - box.minZ) / H : 0.0f;
    float u = 0.75f;
    // On a hull front 6 m long, a point at x = 1.2 has f = (1.2 + 3) / 6 = 0.7, which gets decals
    // with tankContactGroup but not without it.
    if (face == kFaceFront && in.locationKind == uint32_t(LocationKind::Hull)) u = in.tankContactGroup ? 0.65f : 0.75f;
    r.decals = f <= 0.25f || f >= u;
    // Sub-face.
    const ArmourModelRow& model = armourModel(in.armourModelRow);
    const uint32_t R = in.armourModelRow;
    // h runs from 0 at the bottom to 1 at the top, and the bands are measured down from the top:
    // with an upperBand of 0.3, h = 0.8 gives sub-face 2 and h = 0.6 gives 1. The topBand test
    // goes first so that the wider band cannot claim its points.
    const float h = H > 0.0f ? (p.z - box.minZ) / H : 0.0f;
    uint32_t sub = 0;
    if (model.shape == 0 || (model.shape == 1 && (face == 3 || face == 5 || face == 6 || face == 8))) {
        sub = 0;
    } else if (face == kFaceTop || face == kFaceBottom) {
        sub = p.x >= 0.0f ? 3 : 4;
    } else if (h > 1.0f - model.topBand && ((R >= 53 && R <= 66) || (R >= 37 && R <= 52 && face == kFaceFront))) {
        sub = 5;
    } else if (h > 1.0f - model.upperBand) {
        sub = 2;
    } else {
        sub = 1;
    }
    // Front corners.
    if (R >= 6 && R <= 15 && (face == kFaceFront || face == kFaceLeft || face == kFaceRight)) {
        const float c1 = model.corners[0], c2 = model.corners[1], c3 = model.corners[2], c4 = model.corners[3];
        // Each front corner is cut off between a point on the side and one on the front, and the
        // bearing of p decides whether it falls there. With L = 6, W = 3 and shares of 0.2, A is
        // (1.8, 1.5) and B is (3, 0.9), at about 40 and 17 degrees, so a bearing of 30 is on the
        // corner.
        const Vec3 A((0.5f - c1) * L, 0.5f * W, 0.0f), B(0.5f * L, (0.5f - c2) * W, 0.0f);
        const Vec3 C((0.5f - c4) * L, -0.5f * W, 0.0f), D(0.5f * L, (0.5f - c3) * W, 0.0f);
        const float t = thetaOf(p.x, p.y);
        bool toRightSide = face == kFaceRight;
        if (face == kFaceFront || face == kFaceLeft) {
            if (t > thetaOf(A.x, A.y)) {
                // stays
            } else if (t >= thetaOf(B.x, B.y)) {
                face = kFaceFrontLeftCorner;
                r.edge = B - A;
            } else if (face == kFaceFront) {
                toRightSide = true;
            }
        }
        if (toRightSide) {
            if (!(t < thetaOf(C.x, C.y)) && t <= thetaOf(D.x, D.y)) {
                face = kFaceFrontRightCorner;
                r.edge = C - D;
            }
        }
    }
    r.face = face;
    r.subFace = sub;
    return r;
}

Vec3 boxFaceNormal(const BoxFaceResult& r, const ArmourModelRow& model, float s) {
    const float L = r.finalBox.maxX - r.finalBox.minX, W = r.finalBox.maxY - r.finalBox.minY;
    constexpr float kRoundedTurn = 40.0f * kArmourDegToRad;
    switch (r.face) {
        case kFaceFront: return Vec3(std::cos(s), 0.0f, std::sin(s));
        case kFaceRear: {
            const Vec3 n(-std::cos(s), 0.0f, std::sin(s));
            // The normal swings outward in proportion to the distance from the middle, up to 40
            // degrees at the edge: with W = 3, p.y = 0.75 turns it 20 degrees toward the left
            // side.
            return model.roundedRear && W > 0.0f ? turnedAboutVertical(n, -(2.0f * r.p.y / W) * kRoundedTurn) : n;
        }
        case kFaceLeft: {
            const Vec3 n(0.0f, std::cos(s), std::sin(s));
            return model.roundedSides && L > 0.0f ? turnedAboutVertical(n, -(2.0f * r.p.x / L) * kRoundedTurn) : n;
        }
        case kFaceRight: {
            const Vec3 n(0.0f, -std::cos(s), std::sin(s));
            return model.roundedSides && L > 0.0f ? turnedAboutVertical(n, (2.0f * r.p.x / L) * kRoundedTurn) : n;
        }
        case kFaceFrontLeftCorner:
        case kFaceFrontRightCorner: {
            // A quarter turn of the edge points outward only because findBoxFace stores it as B -
            // A on the left and C - D on the right; reversing either would point the normal into
            // the hull. Its length starts as the edge's, not 1.
            Vec3 n(-r.edge.y, r.edge.x, 0.0f);
            n.rotateElevation(s);
            return n;
        }
        case kFaceTop: return Vec3(0.0f, 0.0f, 1.0f);
        default: return Vec3(0.0f, 0.0f, -1.0f);
    }
}

ArmourPlate findPlate(const VehicleType& type, LocationKey location, uint32_t face, uint32_t subFace) {
    for (const ArmourPlate& p : type.plates) {
        // A row of kind 0 ends the table, so rows after it are not read.
        if (p.locationKind == 0) break;
        if (p.locationKind != location.kind || (p.locationNumber & 0xFF) != location.number) continue;
        // Since the first match wins, a row with face 0 hides more specific rows for the same
        // location that come after it.
        if (p.face != 0 && p.face != face) continue;
        if (subFace != 0 && p.subFace != 0 && p.subFace != subFace) continue;
        return p;
    }
    return defaultPlate();
}

// Without rest points every current point is kept with flag 0; without current points the result
// is empty, whatever the rest list holds.
std::vector<std::pair<size_t, uint8_t>> mergeMountPoses(const std::vector<PosedHit>& rest,
                                                       const std::vector<PosedHit>& current, float gap) {
    std::vector<std::pair<size_t, uint8_t>> kept;
    size_t r = 0, c = 0;
    while (r < rest.size() && c < current.size()) {
        if ((current[c].point - rest[r].point).length() > gap && current[c].t > rest[r].t) {
            kept.push_back({c, 1});
            ++r;
        } else {
            kept.push_back({c, 0});
            ++r;
            ++c;
        }
    }
    for (; c < current.size(); ++c) kept.push_back({c, 0});
    return kept;
}
