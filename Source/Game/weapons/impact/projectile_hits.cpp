// A projectile's step against the fixed world: buildings, trees, obstacle
// pieces, a time fuse and the ground; the hit nearest the launch point wins.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "core/math/uniform_source.h"
#include "engine/world/view_state.h"
#include "map/map_random.h"
#include "map/obstacles/linear_obstacle.h"
#include "map/obstacles/map_trees.h"
#include "map/terrain/terrain_types.h"
#include "weapons/impact/hit_scene.h"
#include "weapons/penetration.h"
#include "weapons/projectile.h"
#include "weapons/weapon_random.h"

const ProjectileHitScene* projectileHitScene = nullptr;

namespace {
ProjectileWorld fallbackHitWorld;
ProjectileWorld& hitWorld() { return projectileWorld ? *projectileWorld : fallbackHitWorld; }

// Trees are tested one by one in the order the round reaches them.
struct TreeOnPath {
    const MapTree* tree;
    float along;
};

// Penetration of a tree trunk is tested at this speed, so only rounds whose
// penetration does not depend on speed (blast and shaped charges) get through.
constexpr float kTreeTestSpeed = 1.0f;
constexpr uint32_t kTreeMaterial = 10;
constexpr int32_t kTreeHardness = 200;
// What a stand of vegetation puts in a round's way, in the penetration test's units.
constexpr float kCoverThickness = 20.0f;

// The point of the segment from a (inside the range) to b (beyond it) at the
// range from the centre.
Vec3 segmentPointAtRange(const Vec3& a, const Vec3& b, const Vec3& centre, float range) {
    const Vec3 d = b - a, f = a - centre;
    const double qa = d.dot(d), qb = 2.0 * double(f.dot(d)), qc = double(f.dot(f)) - double(range) * range;
    if (!(qa > 0.0)) return b;
    const double disc = std::max(0.0, qb * qb - 4.0 * qa * qc);
    const double t = std::clamp((-qb + std::sqrt(disc)) / (2.0 * qa), 0.0, 1.0);
    return a + d * float(t);
}
bool roundIsSmokeCarrier(const ProjectileKind& kind) { return kind.penetratorType == 7 || kind.penetratorType == 8; }
}  // namespace

float friendlySpareDistance(float ambientLight) {
    struct Knot {
        float light, distance;
    };
    static constexpr Knot kCurve[] = {{0.0f, 100.0f}, {0.1f, 150.0f}, {0.2f, 500.0f}, {0.21f, 1e24f}};
    if (!(ambientLight > kCurve[0].light)) return kCurve[0].distance;
    for (size_t i = 1; i < std::size(kCurve); ++i)
        if (ambientLight <= kCurve[i].light) {
            const Knot& a = kCurve[i - 1];
            const Knot& b = kCurve[i];
            return a.distance + (b.distance - a.distance) * (ambientLight - a.light) / (b.light - a.light);
        }
    return kCurve[std::size(kCurve) - 1].distance;
}

bool spareFriendlyTarget(const Vec3& roundAt, const Vec3& firerAt, uint32_t firerSide, uint32_t targetSide,
                         float ambientLight) {
    return firerSide == targetSide && (roundAt - firerAt).length() < friendlySpareDistance(ambientLight);
}

bool keepNearerHit(ProjectileHit& recorded, const Vec3& launchPoint, const ProjectileHit& candidate) {
    if (recorded.kind != ProjectileHit::None &&
        (candidate.point - launchPoint).lengthSquared() >= (recorded.point - launchPoint).lengthSquared())
        return false;
    recorded = candidate;
    return true;
}

bool ProjectileWorld::intersectGround(const Line& segment, Vec3& point) const {
    // Walks the segment in steps of at most 0.5 m and halves the step that
    // crosses the ground down to a few millimetres.
    const float length = segment.direction.length();
    if (!std::isfinite(length)) return false;
    const int32_t steps = std::clamp(int32_t(length / 0.5f) + 1, 1, 100000);
    auto above = [&](float t) {
        const Vec3 p = segment.pointAt(t);
        return p.z - terrainHeight(p.x, p.y);
    };
    float t0 = 0.0f;
    if (above(t0) <= 0.0f) {
        point = segment.origin;
        return true;
    }
    for (int32_t i = 1; i <= steps; ++i) {
        const float t1 = float(i) / float(steps);
        if (above(t1) <= 0.0f) {
            float lo = t0, hi = t1;
            for (int k = 0; k < 20; ++k) {
                const float mid = 0.5f * (lo + hi);
                (above(mid) > 0.0f ? lo : hi) = mid;
            }
            point = segment.pointAt(hi);
            return true;
        }
        t0 = t1;
    }
    return false;
}

void Projectile::step() {
    if (hit.kind != ProjectileHit::None || !ammo || fixedWorldTested) return;
    fixedWorldTested = true;
    ProjectileWorld& world = hitWorld();
    MapRandom& generator = weaponRandom();
    UniformFrom<MapRandom> random(generator);
    if (!freeFlight && !(targetRef.kind == 6 && velocity.z >= 0.0f) && !world.insideMap(previousPosition)) {
        hit.kind = ProjectileHit::Ends;
        return;
    }
    // Near its muzzle a round meets nothing of the fixed world; the part of the
    // segment beyond that range is tested.
    Vec3 testedFrom = previousPosition;
    if (proximityRange > 0.0f) {
        if ((position - launchPoint).length() <= proximityRange + 0.01f) return;
        if ((previousPosition - launchPoint).length() < proximityRange)
            testedFrom = segmentPointAtRange(previousPosition, position, launchPoint, proximityRange);
        else
            proximityRange = 0.0f;
    }
    const Line segment = Line::fromPoints(testedFrom, position);
    const ProjectileKind& kind = projectileKindOf(*ammo);
    const bool big = roundIsBig(*ammo);
    const ProjectileHitScene* scene = projectileHitScene;
    ProjectileHit candidate;

    // Buildings.
    if (scene && scene->buildings) {
        candidate.clear();
        if (scene->buildings->traceBuildings(segment, *this, random, candidate)) keepNearerHit(hit, launchPoint, candidate);
    }

    // Trees, nearest first: a tree that stops the round ends the walk. Rounds
    // whose penetration does not depend on speed (tested at 1 m/s) may get
    // through trunks and vegetation; explosive rounds of the light classes and
    // smoke carriers stop on them.
    bool passedCover = false;
    const bool testsPenetration =
        penetrationClassOf(kind).classNumber >= 3 || (ammo->fillerKg <= 0.0f && !roundIsSmokeCarrier(kind));
    if (scene && scene->trees && !scene->trees->empty()) {
        std::vector<const ObjectQuadtree<MapTree>*> leaves;
        scene->trees->collectOnSegment(segment, leaves);
        std::vector<TreeOnPath> path;
        for (const auto* leaf : leaves)
            for (const MapTree* tree : leaf->items) {
                if (tree->fallFraction >= 1.0f) continue;
                const float r = tree->bounds.radius;
                if (segment.segmentDistanceSquared(tree->bounds.centre) > r * r) continue;
                const Vec3 d = tree->position - segment.origin;
                path.push_back({tree, d.dot(segment.direction)});
            }
        std::sort(path.begin(), path.end(), [](const TreeOnPath& a, const TreeOnPath& b) { return a.along < b.along; });
        for (const TreeOnPath& entry : path) {
            if (random.next01() >= (big ? 0.5f : 0.65f)) continue;
            Vec3 point;
            if (!entry.tree->trunkCapsule().intersectSegment(segment, point)) continue;
            if (testsPenetration) {
                const float trunk = std::max(1e-3f, entry.tree->trunkRadius);
                const float wood = 40.0f / (trunk * trunk);
                const float pierced = computePenetration(true, kTreeMaterial, kTreeHardness, *ammo, false, 0.0f, wood,
                                                         kTreeTestSpeed, 1.0f, &random);
                if (pierced > random.next01() * wood) {
                    passedCover = true;
                    continue;
                }
            }
            candidate.clear();
            candidate.kind = ProjectileHit::Stop;
            candidate.detail = kHitDetailTree;
            candidate.sound = kHitSoundTree;
            candidate.point = point;
            candidate.object = const_cast<MapTree*>(entry.tree);
            keepNearerHit(hit, launchPoint, candidate);
            break;
        }
    }

    // The vegetation of the cells crossed: the first stand the round does not
    // get through stops it.
    if (scene && scene->cover) {
        scene->cover->walkCover(segment, big, random, [&](const CoverHit& met) {
            if (testsPenetration) {
                const float pierced = computePenetration(true, kTreeMaterial, kTreeHardness, *ammo, false, 0.0f,
                                                         kCoverThickness, kTreeTestSpeed, 1.0f, &random);
                if (pierced > random.next01() * kCoverThickness) {
                    passedCover = true;
                    return false;
                }
            }
            candidate.clear();
            candidate.kind = ProjectileHit::Stop;
            candidate.detail = kHitDetailTree;
            candidate.sound = met.sound;
            candidate.point = met.point;
            keepNearerHit(hit, launchPoint, candidate);
            return true;
        });
    }

    // Obstacle pieces: the nearest of the pieces struck.
    if (scene && scene->obstacles && !scene->obstacles->empty()) {
        std::vector<const ObjectQuadtree<LinearObstacle>*> leaves;
        scene->obstacles->collectOnSegment(segment, leaves);
        bool found = false;
        ProjectileHit nearest;
        float nearestResidual = 0.0f;
        for (const auto* leaf : leaves)
            for (const LinearObstacle* piece : leaf->items) {
                ObstacleHit struck;
                if (!piece->projectileHit(segment, *this, random, struck)) continue;
                candidate.clear();
                candidate.point = struck.point;
                candidate.sound = struck.effect;
                candidate.detail = kHitDetailWall;
                if (struck.ricochet) {
                    candidate.kind = ProjectileHit::Ricochet;
                    candidate.normal = struck.deflection;
                } else if (struck.penetrated) {
                    candidate.kind = ProjectileHit::PassedThrough;
                } else {
                    candidate.kind = ProjectileHit::Stop;
                }
                found = true;
                if (keepNearerHit(nearest, launchPoint, candidate)) nearestResidual = struck.residual;
            }
        // A piece the round goes through slows it by what it keeps of its penetration.
        if (found && keepNearerHit(hit, launchPoint, nearest) && hit.kind == ProjectileHit::PassedThrough)
            passVelocity = velocity * nearestResidual;
    }

    // Bridge decks: a glancing round ricochets off the deck, any other stops there.
    StructureHit struck;
    if (scene && scene->bridges && scene->bridges->nearestHit(segment, struck)) {
        candidate.clear();
        candidate.kind = struck.deflects ? ProjectileHit::Ricochet : ProjectileHit::Stop;
        candidate.detail = kHitDetailWall;
        candidate.point = struck.point;
        candidate.normal = struck.normal;
        keepNearerHit(hit, launchPoint, candidate);
    }

    // Trenches: the earth of a parapet or a trench wall stops the round.
    if (scene && scene->trenches && scene->trenches->nearestHit(segment, struck)) {
        candidate.clear();
        candidate.kind = ProjectileHit::Stop;
        candidate.detail = kHitDetailGround;
        candidate.sound = kHitSoundTrench;
        candidate.point = struck.point;
        candidate.normal = struck.normal;
        keepNearerHit(hit, launchPoint, candidate);
    }

    // Time fuse: the point of the segment where it ran out.
    const uint32_t now = gameTimeNow();
    if (timeFuse != 0 && now >= timeFuse) {
        const uint32_t frame = engineClock.frameDelta ? engineClock.frameDelta() : 0;
        const uint32_t start = std::min(timeFuse, now - std::min(now, frame));
        const float fraction = (frame == 0 || now == start) ? 1.0f : float(timeFuse - start) / float(now - start);
        candidate.clear();
        candidate.kind = ProjectileHit::Stop;
        candidate.detail = kHitDetailAirBurst;
        candidate.point = segment.pointAt(std::clamp(fraction, 0.0f, 1.0f));
        keepNearerHit(hit, launchPoint, candidate);
    }

    // The ground, unless the fuse is not armed yet.
    const float flown = (position - launchPoint).length();
    const bool unarmed = !flameJet && armingRange > proximityRange && flown <= armingRange + 0.01f;
    if (!unarmed) {
        const Vec3 lift(0.0f, 0.0f, burstHeight);
        const Line lowered(segment.origin - lift, segment.direction);
        Vec3 point;
        bool touched = false;
        if (lowered.origin.z > world.terrainHeight(lowered.origin.x, lowered.origin.y)) {
            touched = world.intersectGround(lowered, point);
        } else {
            point = Vec3(segment.origin.x, segment.origin.y, world.terrainHeight(segment.origin.x, segment.origin.y));
            touched = true;
        }
        if (touched) {
            point += lift;
            candidate.clear();
            candidate.kind = ProjectileHit::Stop;
            candidate.point = point;
            if (point.z - world.terrainHeight(point.x, point.y) > 1.0f) {
                candidate.detail = kHitDetailAirBurst;
            } else {
                candidate.detail = kHitDetailGround;
                const uint32_t terrain = std::min(world.terrainTypeAt(point.x, point.y), kTerrainTypeCount - 1);
                candidate.sound = terrainTypeTable[terrain].impactEffects[std::min(3u, uint32_t(4.0f * random.next01()))];
            }
            keepNearerHit(hit, launchPoint, candidate);
        }
    }

    if (hit.kind == ProjectileHit::Stop || hit.kind == ProjectileHit::PassedThrough) {
        position = hit.point;
        updateBounds();
    } else if (hit.kind == ProjectileHit::None && passedCover) {
        // Through foliage: slowed and turned aside.
        velocity *= 0.85f;
        velocity.deflectToward(random.next01() * 6.2831853f, random.next01() * 0.5235988f);
    }
}

bool roundIsBig(const AmmunitionRow& ammo) {
    return ammo.calibreMm >= 10.0f && projectileKindOf(ammo).penetrationClass != 1;
}
