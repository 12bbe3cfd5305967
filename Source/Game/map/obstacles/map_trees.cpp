#include "map/obstacles/map_trees.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "core/io/resource_manager.h"
#include "core/io/stream.h"
#include "engine/models/model_instance.h"
#include "map/battle_map.h"
#include "map/map_random.h"
#include "map/build/map_square.h"
#include "map/sky/wind_model.h"
#include "map/terrain/terrain_types.h"

namespace {

constexpr std::array<TreeDensityRow, kTreeDensityCount> makeTreeDensityTable() {
    std::array<TreeDensityRow, kTreeDensityCount> t{};
    for (uint32_t d = 1; d < kTreeDensityCount; ++d) {
        const uint32_t k = (d - 1) / 4, s = (d - 1) % 4;
        t[d] = {d, s < 3 ? s + 1 : 1u, k, k <= 7 ? uint32_t(kTerrainTree) : uint32_t(kTerrainBush), s == 3 ? 1u : 0u};
    }
    return t;
}

// Heights above the ground of the kinds' models, for a tree whose model is not at
// hand (a map built without data).
constexpr float kNominalHeight[kTreeKindCount] = {9.0f, 8.0f, 7.0f, 9.5f, 11.0f, 6.5f, 5.5f, 10.5f, 0.9f, 1.25f, 1.6f};

// The highest point of a model's nodes above its origin (rigid trees and bushes
// stand on their origin).
float modelTop(const MeshNode* node) {
    float top = node->bounds.bounds.maxZ;
    for (const MeshNode* c : node->children) top = std::max(top, modelTop(c));
    return top;
}

std::map<uint32_t, std::unique_ptr<MeshInstance>>& treeModels() {
    static std::map<uint32_t, std::unique_ptr<MeshInstance>> cache;
    return cache;
}

}  // namespace

const std::array<TreeDensityRow, kTreeDensityCount> treeDensityTable = makeTreeDensityTable();

const std::array<TreeKind, kTreeKindCount> treeKindTable = {{
    {0, "tree1", 3000.0f, 1.1f, 2.4f, 0.31f, 0.8f, 0.2f, 1},
    {1, "tree2", 2000.0f, 1.04f, 0.54f, 0.31f, 0.93f, 0.09f, 1},
    {2, "tree3", 2500.0f, 1.05f, 1.8f, 0.31f, 0.85f, 0.16f, 1},
    {3, "tree4", 1750.0f, 1.0f, 1.44f, 0.31f, 0.85f, 0.12f, 1},
    {4, "tree5", 2000.0f, 1.02f, 0.54f, 0.31f, 0.95f, 0.08f, 1},
    {5, "tree6", 2000.0f, 1.0f, 0.36f, 0.56f, 0.93f, 0.08f, 1},
    {6, "tree7", 1500.0f, 0.5f, 0.42f, 0.31f, 0.94f, 0.04f, 0},
    {7, "tree8", 3000.0f, 1.1f, 0.9f, 0.46f, 0.9f, 0.1f, 0},
    {8, "bush1", 1500.0f, 0.3f, 0.36f, 0.31f, 0.94f, 0.0f, 1},
    {9, "bush2", 1500.0f, 0.3f, 0.36f, 0.31f, 0.94f, 0.0f, 1},
    {10, "bush3", 1500.0f, 0.3f, 0.36f, 0.31f, 0.94f, 0.0f, 1},
}};

uint32_t resolveTreeKind(uint32_t kind) {
    if (kind < kTreeKindCount && treeKindTable[kind].usable) return kind;
    for (const TreeKind& k : treeKindTable)
        if (k.usable) return k.number;
    return 0;
}

// ---- MapTree ----

float MapTree::drawDistance = 0.0f;
bool treesReducedDetail = false;

MapTree::MapTree(uint32_t number, const BattleMap& map, uint32_t kindRow, int32_t x, int32_t y) {
    kind = resolveTreeKind(kindRow);
    const TreeKind& k = treeKindTable[kind];
    rank = number;
    maxDistanceSquared = k.drawDistance * k.drawDistance;
    passThrough = k.passThrough;
    standingCover = k.cover;
    trunkRadius = k.trunkRadius;
    position = Vec3(float(x), float(y), map.heightAt(float(x), float(y)));
    float height = kNominalHeight[kind];
    if (const MeshInstance* m = treeModel(kind); m && m->base()) height = std::max(modelTop(m->base()), 0.1f);
    // The trunk reaches to below the crown; the two heights sum to the tree's top.
    const float crownRadius = 2.5f * trunkRadius;
    trunkHeight = std::max(0.1f, height - trunkRadius - 0.75f);
    crownHeight = std::max(0.0f, height - trunkHeight);
    // Heading from the tile, so that every load turns the tree the same way.
    MapRandom turn(uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u);
    orientation = Quaternion::fromAxisAngle(Vec3(0, 0, 1), turn.fraction() * 6.2831855f);
    bounds = Sphere(position + Vec3(0, 0, height * 0.5f), std::max(height * 0.5f, crownRadius));
}

void MapTree::setFallFraction(float f) { fallFraction = std::clamp(f, 0.0f, 1.0f); }

void MapTree::save(Stream& s) const {
    writeU16(s, static_cast<uint16_t>(kind));
    writeF32(s, position.x);
    writeF32(s, position.y);
    writeU8(s, static_cast<uint8_t>(rank));
    writeF32(s, fallFraction);
}

void MapTree::moveTo(const BattleMap& map, float x, float y) {
    const Vec3 d = Vec3(x, y, map.heightAt(x, y)) - position;
    position = position + d;
    bounds.centre = bounds.centre + d;
}

Capsule MapTree::trunkCapsule() const {
    return Capsule(position, Vec3(0, 0, std::max(0.1f, trunkHeight)), trunkRadius);
}

Capsule MapTree::crownCapsule() const {
    const float r = 2.5f * trunkRadius;
    const float length = std::max(0.1f, heightAboveGround() - r);
    return Capsule(position, Vec3(0, 0, length), r);
}

bool MapTree::sightShape(Sphere& outBounds, Capsule& body, float& seeThrough, float& fall) const {
    outBounds = bounds;
    body = crownCapsule();
    // The standing tree's own see-through value: the sight test weighs the fall
    // in itself, so handing it the damaged value would count the fall twice.
    seeThrough = passThrough;
    fall = fallFraction;
    return true;
}

namespace {

// How far a crown leans, in radians, for each unit of the wind's speed factor
// at the tree (about 1 in a strong wind's gusts), and the most it leans.
constexpr float kCrownLeanPerWind = 0.05f;
constexpr float kCrownLeanMost = 0.09f;

// A rotation by angle about the unit axis, turning about the point pivot.
Matrix4x3 rotationAbout(const Vec3& axis, float angle, const Vec3& pivot) {
    const float c = std::cos(angle), s = std::sin(angle);
    auto turn = [&](const Vec3& v) { return v * c + axis.cross(v) * s + axis * (axis.dot(v) * (1.0f - c)); };
    const Vec3 ex = turn(Vec3(1, 0, 0)), ey = turn(Vec3(0, 1, 0)), ez = turn(Vec3(0, 0, 1));
    const Vec3 moved = turn(pivot);
    Matrix4x3 r;
    const float values[12] = {ex.x, ex.y, ex.z, ey.x, ey.y, ey.z, ez.x, ez.y, ez.z,
                              pivot.x - moved.x, pivot.y - moved.y, pivot.z - moved.z};
    std::copy(values, values + 12, r.m);
    return r;
}

}  // namespace

void MapTree::swayCrown(MeshInstance& model, int32_t lod) const {
    MeshInstance* crown = model.findNode("crown");
    if (!crown || !crown->current()) return;
    // The model is shared by every tree of the kind: each draw sets its own lean.
    crown->hasTransform = 0;
    const MapHost* host = mapHost();
    const WindModel* wind = host ? host->windModel() : nullptr;
    if (!wind || wind->strength <= 0.0f || lod > 1) return;
    float downX = 0.0f, downY = 0.0f;
    const float speed = wind->windAt(downX, downY, 1.0f, position.x, position.y, 1.0f);
    const float lean = std::min(kCrownLeanMost, kCrownLeanPerWind * speed);
    if (lean <= 0.0f) return;
    // Downwind in the model's own axes (the tree stands turned by its orientation).
    Matrix4x3 turned;
    turned.setRotation(orientation);
    const Vec3 down(downX, downY, 0.0f);
    Vec3 local(turned.transformDirection(Vec3(1, 0, 0)).dot(down), turned.transformDirection(Vec3(0, 1, 0)).dot(down),
               0.0f);
    const float length = std::sqrt(local.dot(local));
    if (length <= 0.0f) return;
    local = local * (1.0f / length);
    // Turning about (up x downwind) tips the crown's top downwind; it turns
    // about its foot, where the branches hold it.
    const Vec3 axis = Vec3(0, 0, 1).cross(local);
    crown->transform = rotationAbout(axis, lean, Vec3(0, 0, crown->current()->bounds.bounds.minZ));
    crown->hasTransform = 1;
}

int32_t treeDetailForDistance(float distance, bool reducedDetail, float finestWithin) {
    // The finest models only right by the camera, and for a tree far gone in
    // its fall, whose bare boughs and last leaves would lose their shape.
    if (distance < finestWithin) return reducedDetail ? 1 : 0;
    return distance >= 200.0f ? 4 : distance >= 50.0f ? 3 : distance >= 10.0f ? 2 : 1;
}

float treeFinestDetailWithin(float windStrength, float fallFraction) {
    return std::max(3.0f * std::sqrt(std::max(windStrength, 0.0f)), (fallFraction - 0.33f) * 100.0f);
}

int32_t nextTreeDetail(int32_t current, float distance, bool reducedDetail, float finestWithin) {
    constexpr float kHysteresis = 1.4f;
    const int32_t wanted = treeDetailForDistance(distance, reducedDetail, finestWithin);
    if (wanted > current)
        return std::max(current, treeDetailForDistance(distance / kHysteresis, reducedDetail, finestWithin));
    if (wanted < current)
        return std::min(current, treeDetailForDistance(distance * kHysteresis, reducedDetail, finestWithin));
    return current;
}

bool treeCrownShown(float fallFraction, int32_t detailLevel) {
    return fallFraction < (detailLevel == 0 ? 0.65f : 0.5525f);
}

bool treeDrawnAtDetail(float fallFraction, int32_t detailLevel) {
    if (fallFraction >= 1.0f) return false;
    // The far model is all crown: once the leaves start going it would show a
    // full tree where the near models show bare boughs.
    return detailLevel < kTreeFarDetail || fallFraction < 0.4355f;
}

void MapTree::draw(float alpha) {
    if (fallFraction >= 1.0f) return;
    MeshInstance* m = treeModel(kind);
    if (!m || !m->base()) return;
    const MapHost* host = mapHost();
    const WindModel* wind = host ? host->windModel() : nullptr;
    const float finestWithin = treeFinestDetailWithin(wind ? wind->strength : 0.0f, fallFraction);
    const int32_t lod = nextTreeDetail(detailLevel, drawDistance, treesReducedDetail, finestWithin);
    detailLevel = uint8_t(lod);
    if (!treeDrawnAtDetail(fallFraction, lod)) return;
    m->setLodClamped(lod);
    // The shared model is placed for this tree: its turn and position.
    m->transform.setRotationTranslation(orientation, position);
    m->hasTransform = 1;
    swayCrown(*m, lod);
    // A tree falling apart has shed its leaves: the trunk and boughs stand bare.
    if (!treeCrownShown(fallFraction, lod))
        if (MeshInstance* crown = m->findNode("crown")) crown->skipSelfOnce = crown->skipChildrenOnce = 1;
    m->draw(position, alpha);
}

namespace {

// A loaded model's nodes carry only their texture names; every node of every
// material group takes its own texture (the first variant, so each load agrees).
// Trees are seen by the hundred from far off: their leaf cards need mipmaps, or
// a distant wood's cut-out leaves sparkle as the camera moves. The data set
// prepares the levels ("<texture> mip1", ...) so that a cut-out keeps its
// leaves' share at every level instead of swelling into blobs.
enum class TextureMips : uint32_t { None = 0, Generated = 1, FromLevelFiles = 2 };
void giveNodesTheirTextures(MeshInstance& m, TextureMips mips = TextureMips::None) {
    int32_t group = -2;
    m.reskinRecursive(group, uint32_t(mips), 1);
}

}  // namespace

MeshInstance* treeModel(uint32_t kind) {
    if (kind >= kTreeKindCount || !ResourceManager::current()) return nullptr;
    auto& cache = treeModels();
    auto it = cache.find(kind);
    if (it == cache.end()) {
        auto m = std::make_unique<MeshInstance>();
        m->loadModel(treeKindTable[kind].name, true);
        giveNodesTheirTextures(*m, TextureMips::FromLevelFiles);
        it = cache.emplace(kind, std::move(m)).first;
    }
    return it->second.get();
}

void clearTreeModelCache() { treeModels().clear(); }

void computeTreeRankLimits(float largestDrawDistance, float distanceScale, float out[kTreeRankCount]) {
    const float scale = distanceScale > 0.0f ? distanceScale : 1.0f;
    float d = largestDrawDistance / scale - 60.0f;
    for (uint32_t r = 0; r < kTreeRankCount; ++r) {
        out[r] = (d + 60.0f) * (d + 60.0f);
        d /= 1.37f;
    }
}

void rankTrees(std::vector<std::unique_ptr<MapTree>>& trees) {
    std::stable_sort(trees.begin(), trees.end(), [](const auto& a, const auto& b) { return a->rank < b->rank; });
    // Filed in order of the sorted list, so each block's trees are already in
    // order of their numbers.
    std::map<std::pair<int32_t, int32_t>, uint32_t> filled;
    for (auto& t : trees) {
        const auto key = std::make_pair(int32_t(std::floor(t->position.x / float(kTreeBlockSize))),
                                        int32_t(std::floor(t->position.y / float(kTreeBlockSize))));
        uint32_t& n = filled[key];
        t->rank = std::min(n, kTreeRankCount - 1);
        ++n;
    }
}

// ---- Craters ----

const std::array<CraterDensityRow, kCraterDensityCount> craterDensityTable = {{
    {0, 0.0f, 0.0f, {0, 0, 0, 0, 0, 0, 0}},
    {1, 0.55f, 0.69f, {1, 2, 2, 3, 3, 3, 4}},
    {2, 0.55f, 0.69f, {5, 6, 7, 7, 7, 8, 9}},
    {3, 0.55f, 0.69f, {12, 13, 14, 15, 16, 17, 18}},
    {4, 1.8f, 3.3f, {1, 1, 1, 1, 1, 1, 2}},
    {5, 1.8f, 3.3f, {1, 2, 2, 2, 2, 2, 3}},
    {6, 1.8f, 3.3f, {3, 4, 4, 4, 4, 5, 5}},
    {7, 6.88f, 6.88f, {1, 1, 1, 1, 1, 1, 2}},
    {8, 6.88f, 6.88f, {1, 2, 2, 2, 2, 3, 3}},
    {9, 13.67f, 13.67f, {1, 1, 1, 1, 1, 1, 2}},
}};

std::vector<CraterBlast> scenarioCraterBlasts(const std::vector<MapSquare>& squares) {
    std::vector<CraterBlast> out;
    for (const MapSquare& sq : squares) {
        const uint32_t c = sq.craterDensity;
        if (c == 0 || c >= kCraterDensityCount) continue;
        const CraterDensityRow& row = craterDensityTable[c];
        MapRandom rng(uint32_t(sq.y + 7) * uint32_t(sq.x + 13));
        const uint32_t n = row.counts[std::min(int32_t(rng.fraction() * 7.0f), 6)];
        for (uint32_t k = 0; k < n; ++k) {
            CraterBlast b;
            b.size = row.minSize + rng.fraction() * (row.maxSize - row.minSize);
            b.x = (float(sq.x) + rng.fraction()) * 8.0f;
            b.y = (float(sq.y) + rng.fraction()) * 8.0f;
            out.push_back(b);
        }
    }
    return out;
}

float craterRadiusForCharge(float chargeKg) {
    return 3.0f * std::pow(std::max(chargeKg, 0.0f), 0.3334f) - 1.3f;
}

// ---- The map's scattering ----

void BattleMap::scatterTrees(const std::vector<MapSquare>& squares) {
    if (squares.empty()) return;
    // 1. A three-object square inside a wood of three-object squares places two.
    int32_t minX = squares[0].x, maxX = minX, minY = squares[0].y, maxY = minY;
    for (const MapSquare& s : squares) {
        minX = std::min(minX, s.x);
        maxX = std::max(maxX, s.x);
        minY = std::min(minY, s.y);
        maxY = std::max(maxY, s.y);
    }
    const int32_t gw = maxX - minX + 1, gh = maxY - minY + 1;
    std::vector<uint32_t> grid(size_t(gw) * size_t(gh), 0);
    for (const MapSquare& s : squares) grid[size_t(s.y - minY) * size_t(gw) + size_t(s.x - minX)] = s.treeDensity;
    auto threeObjects = [](uint32_t d) { return d > 0 && d < kTreeDensityCount && d % 4 == 3; };
    auto densityOf = [&](const MapSquare& s) {
        const uint32_t d = s.treeDensity;
        const int32_t gx = s.x - minX, gy = s.y - minY;
        if (!threeObjects(d) || gx == 0 || gy == 0 || gx == gw - 1 || gy == gh - 1) return d;
        auto at = [&](int32_t x, int32_t y) { return grid[size_t(y) * size_t(gw) + size_t(x)]; };
        const bool inside = threeObjects(at(gx - 1, gy)) && threeObjects(at(gx + 1, gy)) &&
                            threeObjects(at(gx, gy - 1)) && threeObjects(at(gx, gy + 1));
        return inside ? d - 1 : d;
    };

    auto neighboursAllow = [&](int32_t tx, int32_t ty) {
        for (const Direction& d : directionTable) {
            const int32_t nx = tx + d.dx, ny = ty + d.dy;
            if (tileInside(nx, ny) && !terrainTypeTable[terrainAt(nx, ny) % kTerrainTypeCount].treeNeighbour)
                return false;
        }
        return true;
    };
    auto obstacleTypeAt = [&](int32_t tx, int32_t ty) {
        const MapHost* host = mapHost();
        return host ? host->linearObstacleTypeAt(Vec3(float(tx), float(ty), 0.0f)) : -1;
    };

    std::vector<std::pair<int32_t, int32_t>> preferred, ordinary;
    for (const MapSquare& sq : squares) {
        const uint32_t d = densityOf(sq);
        if (d == 0 || d >= kTreeDensityCount) continue;
        const TreeDensityRow& row = treeDensityTable[d];
        MapRandom rng(row.kind * 38749u + uint32_t(sq.x) * 104239u + uint32_t(sq.y) * 44729u);
        for (uint32_t left = row.count; left > 0; --left) {
            preferred.clear();
            ordinary.clear();
            for (int32_t tx = 8 * sq.x; tx < 8 * sq.x + 8; ++tx)
                for (int32_t ty = 8 * sq.y; ty < 8 * sq.y + 8; ++ty) {
                    if (!tileInside(tx, ty)) continue;
                    const TerrainType& t = terrainTypeTable[terrainAt(tx, ty) % kTerrainTypeCount];
                    bool isPreferred = false;
                    if (t.obstacleGround) {
                        const int32_t type = obstacleTypeAt(tx, ty);
                        isPreferred = type >= 6 && type <= 8;
                    }
                    if (!isPreferred && !t.treeGround) continue;
                    if (!neighboursAllow(tx, ty)) continue;
                    (isPreferred ? preferred : ordinary).emplace_back(tx, ty);
                }
            const auto& candidates = preferred.empty() ? ordinary : preferred;
            std::pair<int32_t, int32_t> at;
            const std::pair<int32_t, int32_t> centre(8 * sq.x + 4, 8 * sq.y + 4);
            if (row.centre && std::find(candidates.begin(), candidates.end(), centre) != candidates.end()) {
                at = centre;
            } else {
                if (candidates.empty()) break;
                const size_t n = candidates.size();
                at = candidates[std::min(size_t(rng.fraction() * float(n)), n - 1)];
            }
            const uint32_t kind = resolveTreeKind(row.kind);
            std::unique_ptr<MapTree> tree;
            if (MapHost* host = mapHost()) tree = host->createTree(left - 1, *this, kind, at.first, at.second);
            if (!tree) tree = std::make_unique<MapTree>(left - 1, *this, kind, at.first, at.second);
            trees.push_back(std::move(tree));
            // A tree in a bocage stamps the bocage's own ground.
            uint32_t stamp = row.stampedTerrain;
            if (terrainTypeTable[terrainAt(at.first, at.second) % kTerrainTypeCount].obstacleGround) {
                const int32_t type = obstacleTypeAt(at.first, at.second);
                if (type == 7) stamp = 81;
                if (type == 8) stamp = 80;
            }
            setTerrain(at.first, at.second, stamp);
        }
    }
    rankTrees(trees);
}

void BattleMap::assignTreesToCells() {
    std::vector<MapTree*> all;
    all.reserve(trees.size());
    for (auto& t : trees) {
        all.push_back(t.get());
        largestTreeDrawDistance = std::max(largestTreeDrawDistance, std::sqrt(t->maxDistanceSquared));
        if (cellGrid.size() == 0) continue;
        MapCell& cell = cellGrid.cellAtTile(roundToTile(t->position.x), roundToTile(t->position.y));
        if (cell.coverObjectCount < 3) cell.coverObjects[cell.coverObjectCount++] = t.get();
    }
    treeQuadtree.build(all, kTreeQuadtreeSplit, kTreeQuadtreeMargin);
}

void BattleMap::placeLabels(const std::vector<MapSquare>& squares) {
    labels = labelsForSquares(
        squares, 2 * blocksX, 2 * blocksY,
        [](const void* map, float x, float y) { return static_cast<const BattleMap*>(map)->groundHeightAt(x, y); },
        this);
}

void BattleMap::placeScenarioCraters(const std::vector<MapSquare>& squares, float missionGroundFactor) {
    placingCraters = 1;
    groundFactor = missionGroundFactor;
    for (const CraterBlast& b : scenarioCraterBlasts(squares)) {
        const Vec3 at(b.x, b.y, heightAt(b.x, b.y));
        MapHost* host = mapHost();
        if (host && host->detonateScenarioCrater(at, 6.0f * b.size, b.size)) continue;
        // Without a battle to detonate it, the crater a ground burst of the charge digs.
        const double w = missionGroundFactor;
        const float r = float(double(craterRadiusForCharge(b.size)) * (1.43 - 1.08 * w));
        if (r > 0.0f) makeCrater(at, 2.0f * r);
    }
    placingCraters = 0;
}
