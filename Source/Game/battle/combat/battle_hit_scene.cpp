// The battle's fixed world for its rounds: building walls, bridge decks and
// trenches, with the map's own trees and obstacle pieces.
#include "battle/combat/battle_hit_scene.h"

#include <algorithm>
#include <cmath>

#include "battle/battle.h"
#include "core/math/random.h"
#include "core/math/uniform_source.h"
#include "map/battle_map.h"
#include "structures/bridge.h"
#include "structures/building.h"
#include "structures/fieldworks/trench.h"
#include "weapons/penetration.h"
#include "weapons/projectile.h"

namespace {

// The chance that a wall of each trace result stops the round before its
// penetration is weighed; results past the table (and the interior) stop nothing.
constexpr float kWallStopChanceByTrace[12] = {1.0f, 0.96f, 0.95f, 0.94f, 0.9f, 0.96f,
                                              0.94f, 0.9f, 0.8f, 0.4f, 0.0f, 0.96f};
// What a round meets in a wall: the penetration test's material and hardness.
constexpr uint32_t kWallMaterial = 2;
constexpr int32_t kWallHardness = 200;
// The penetrator types of flame jets and smoke carriers.
constexpr uint32_t kWallFlamePenetrator = 11;
constexpr uint32_t kWallSmokePenetratorA = 7, kWallSmokePenetratorB = 8;
// A round through a wall goes on from just beyond it; one stopped rests just
// short of it.
constexpr float kWallExitBeyond = 0.25f;
constexpr float kWallStopShort = 0.05f;

// Whether the point lies inside the building's box (walls up to the roof).
bool buildingBoxHolds(const Building& building, const Vec3& p) {
    const OrientedBox& box = building.footprintBox;
    const Vec3 c = box.toBox(p);
    for (int k = 0; k < 3; ++k) {
        const float v = k == 0 ? c.x : (k == 1 ? c.y : c.z);
        if (v < box.minCoord(k) || v > box.maxCoord(k)) return false;
    }
    return true;
}

// The fraction along the segment of a point on its line.
float fractionAlongSegment(const Line& segment, const Vec3& p) {
    const float lengthSq = segment.direction.dot(segment.direction);
    return lengthSq > 0.0f ? (p - segment.origin).dot(segment.direction) / lengthSq : 0.0f;
}

}  // namespace

bool BattleBuildingHits::traceBuildings(const Line& segment, Projectile& round, UniformSource& random,
                                        ProjectileHit& out) {
    if (!round.ammo) return false;
    const float length = segment.direction.length();
    if (!(length > 0.0f)) return false;
    const Vec3 end = segment.end();
    // The wall the segment meets first.
    const Building* struck = nullptr;
    int32_t trace = kTraceMiss;
    float nearest = 2.0f;
    Vec3 wallPoint, wallNormal;
    for (const Building* building : battle.standingBuildings) {
        if (!building) continue;
        const float r = building->bounds.radius;
        if (segment.segmentDistanceSquared(building->bounds.centre) > r * r) continue;
        // A round fired from inside a building leaves through its own walls freely.
        if (buildingBoxHolds(*building, round.launchPoint)) continue;
        // A stretch wholly inside meets no outer wall.
        if (buildingBoxHolds(*building, segment.origin) && buildingBoxHolds(*building, end)) continue;
        Vec3 point, normal;
        const int32_t code = building->traceWalls(segment, false, &point, &normal);
        if (code < 0 || code >= int32_t(std::size(kWallStopChanceByTrace)) || code == kTraceMiss ||
            code == kTraceInside)
            continue;
        const float t = fractionAlongSegment(segment, point);
        if (t < 0.0f || t > 1.0f || t >= nearest) continue;
        nearest = t;
        struck = building;
        trace = code;
        wallPoint = point;
        wallNormal = normal;
    }
    if (!struck) return false;

    const ProjectileKind& kind = projectileKindOf(*round.ammo);
    const bool flame = kind.penetratorType == kWallFlamePenetrator;
    const bool smoke = kind.penetratorType == kWallSmokePenetratorA || kind.penetratorType == kWallSmokePenetratorB;
    const uint32_t roundClass = penetrationClassOf(kind).classNumber;
    const bool filled = round.ammo->fillerKg > 0.0f;
    float chance = kWallStopChanceByTrace[trace];
    if (flame) chance = trace == kTraceClosed ? 1.0f : 0.0f;
    if (!(random.next01() < chance)) return false;

    const Vec3 along = segment.direction * (1.0f / length);
    out.clear();
    out.detail = kHitDetailWall;
    out.normal = wallNormal;
    // Shells with filler and smoke carriers burst or spill at the wall.
    const bool alwaysStops = (filled && roundClass <= 2) || smoke;
    if (!alwaysStops) {
        const float thickness = struck->wallArmour(trace == kTraceOpen);
        const float flown = (wallPoint - round.launchPoint).length();
        const float pierced = computePenetration(false, kWallMaterial, kWallHardness, *round.ammo,
                                                 round.warheadSpent != 0, 0.0f, thickness, round.speed(), flown,
                                                 &random) *
                              randomFactorOf(1.0f, random.next01(), random.next01());
        if (thickness > 0.0f && pierced > thickness) {
            out.kind = ProjectileHit::PassedThrough;
            out.sound = kHitSoundThroughWall;
            out.point = wallPoint + along * kWallExitBeyond;
            round.passVelocity = round.velocity * std::sqrt(1.0f - thickness / pierced);
            return true;
        }
        const bool glances = thickness > 0.0f && random.next01() > pierced / thickness - 0.2f;
        const bool mayRicochet = (!filled || roundClass >= 3) && !smoke;
        if (glances && mayRicochet) {
            out.kind = ProjectileHit::Ricochet;
            out.sound = kHitSoundBuildingRicochet;
            out.point = wallPoint - along * kWallStopShort;
            return true;
        }
    }
    out.kind = ProjectileHit::Stop;
    out.point = wallPoint - along * kWallStopShort;
    return true;
}

bool BattleBridgeHits::nearestHit(const Line& segment, StructureHit& out) const {
    const float z0 = segment.origin.z, dz = segment.direction.z;
    if (dz == 0.0f) return false;
    float nearest = 2.0f;
    for (const Bridge* bridge : battle.bridges) {
        if (!bridge || bridge->destroyed) continue;
        const float deck = bridge->deckLevel;
        const float t = (deck - z0) / dz;
        if (!(t >= 0.0f && t <= 1.0f) || t >= nearest) continue;
        const Vec3 p = segment.pointAt(t);
        float lx = 0.0f, ly = 0.0f;
        bridge->worldToLocal(p, lx, ly);
        if (lx < 0.0f || lx > bridge->row().length || ly < 0.0f || ly > bridge->width()) continue;
        nearest = t;
        out.point = p;
        out.normal = Vec3(0.0f, 0.0f, dz < 0.0f ? 1.0f : -1.0f);
        out.deflects = false;
    }
    return nearest <= 1.0f;
}

bool BattleTrenchHits::nearestHit(const Line& segment, StructureHit& out) const {
    float nearest = 0.0f;
    bool found = false;
    for (const Trench* trench : battle.trenches) {
        Vec3 point;
        if (!trench || !trench->projectileHit(segment, point)) continue;
        const float d = (point - segment.origin).lengthSquared();
        if (found && d >= nearest) continue;
        found = true;
        nearest = d;
        out.point = point;
        out.normal = Vec3(0.0f, 0.0f, 1.0f);
        out.deflects = false;
    }
    return found;
}

bool walkMapCellCover(const BattleMap& map, const Line& segment, bool big, UniformSource& draws,
                      const std::function<bool(const CoverHit&)>& visit) {
    const float length = segment.direction.length();
    if (!std::isfinite(length)) return false;
    const int32_t steps = std::clamp(int32_t(length / 2.0f + 1.0f), 1, 100000);
    // A straight segment leaves a cell for good, so a cell met at the step
    // before is the only one to pass over.
    const MapCell* previous = nullptr;
    for (int32_t i = 1; i <= steps; ++i) {
        const Vec3 at = segment.pointAt(float(i) / float(steps));
        const int32_t x = BattleMap::roundToTile(at.x), y = BattleMap::roundToTile(at.y);
        if (!std::isfinite(at.x) || !std::isfinite(at.y) || !map.tileInside(x, y)) break;
        const MapCell& cell = map.cellGrid.cellAtTile(x, y);
        if (&cell == previous) continue;
        previous = &cell;
        CoverHit met;
        if (!cell.vegetationHit(map, big, met.sound, at.z, draws)) continue;
        met.point = at;
        if (visit(met)) return true;
    }
    return false;
}

bool BattleCoverHits::walkCover(const Line& segment, bool big, UniformSource& draws,
                                const std::function<bool(const CoverHit&)>& visit) const {
    return battle.map && walkMapCellCover(*battle.map, segment, big, draws, visit);
}

BattleHitScene::BattleHitScene(Battle& b) : battle(b), buildings(b), bridges(b), trenches(b), cover(b) {
    scene.buildings = &buildings;
    scene.cover = &cover;
    scene.bridges = &bridges;
    scene.trenches = &trenches;
    followMap();
    if (!projectileHitScene) {
        projectileHitScene = &scene;
        installed = true;
    }
}

BattleHitScene::~BattleHitScene() {
    if (installed && projectileHitScene == &scene) projectileHitScene = nullptr;
}

void BattleHitScene::followMap() {
    scene.trees = battle.map ? &battle.map->treeQuadtree : nullptr;
    scene.obstacles = battle.map ? &battle.map->obstacleQuadtree : nullptr;
}
