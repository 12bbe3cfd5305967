#include "battle/combat/battle_blast.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "battle/battle.h"
#include "battle/battle_effects.h"
#include "battle/combat/battle_combat_worlds.h"
#include "battle/combat/battle_hit_scene.h"
#include "battle/queries/building_grid.h"
#include "battle/services/battle_structure_events.h"
#include "battle/services/battle_world_services.h"
#include "journal/battle_environment.h"
#include "journal/event_journal.h"
#include "journal/map_edit_records.h"
#include "core/math/shape.h"
#include "map/battle_map.h"
#include "map/obstacles/linear_obstacle.h"
#include "map/obstacles/map_trees.h"
#include "map/obstacles/obstacle_grid.h"
#include "map/terrain/terrain_types.h"
#include "soldiers/combat/soldier_hits.h"
#include "soldiers/soldier.h"
#include "structures/bridge.h"
#include "structures/building.h"
#include "structures/fieldworks/field_works_host.h"
#include "structures/fieldworks/ied.h"
#include "structures/fieldworks/minefield.h"
#include "structures/flavor_object.h"
#include "vehicles/vehicle.h"
#include "weapons/blast/explosion.h"
#include "weapons/blast/soldier_blast.h"
#include "weapons/crew_served/deployed_weapon.h"

namespace {

// The pressures whose distances bound what the pass looks at: flavor objects,
// walls and fences, trees.
constexpr float kFlavorBlastPressure = 0.1f;
constexpr float kObstacleBlastPressure = 0.3f;
constexpr float kTreeBlastPressure = 0.2f;
// The trees' quadtree is searched a little wider than the reach of the blast,
// since a trunk is taken at its point nearest the charge.
constexpr float kTreeSearchMargin = 3.0f;
// The charge is taken at a tree's trunk no lower than this below its foot.
constexpr float kTreeFootDepth = 3.0f;
constexpr float kTreeBlastMinDistance = 2.5f;
constexpr float kTreeBlastDivisor = 483.0f;
// What settles after a blast: a little beyond the crater's rim.
constexpr float kResettleCraterFactor = 1.2f;
// Tree records are written each time the fall passes a step of this size.
constexpr float kTreeFallRecordStep = 0.05f;
// The direction whose edge class a hole's reach is read from, and the chance
// that fragments flying past a tree meet it (the small-calibre chance).
constexpr uint32_t kDigInOctant = 2;
constexpr float kFragmentMeetsTreeChance = 0.65f;
// The play mode whose turns are never replayed from their start.
constexpr uint32_t kNoTurnReplayPlayMode = 4;

// How deep the hole a man of the posture sits in at a point is: the larger
// reach of the ground's and the edge's cover classes at his tile.
float digInDepthAt(const BattleMap& map, const Vec3& p, uint32_t posture) {
    BattleMap::TerrainCover classes;
    map.terrainCoverAt(kDigInOctant, posture, p.x, p.y, &classes);
    auto reach = [](uint32_t row) { return row < terrainClassTable.size() ? terrainClassTable[row].extra : 0.0f; };
    return std::max(reach(classes.coverClass), reach(classes.edgeClass));
}

// Whether a burst's fragments meet a standing tree or the vegetation of a
// cell on their way: each tree on the segment is met by chance, a trunk
// stops them; a stand of crops or grass they fly through low enough stops
// them by its pass chance.
bool fragmentsMeetTreesOrCover(const BattleMap& map, const Line& segment, UniformSource& draws) {
    if (!map.treeQuadtree.empty()) {
        thread_local std::vector<const ObjectQuadtree<MapTree>*> leaves;
        leaves.clear();
        map.treeQuadtree.collectOnSegment(segment, leaves);
        for (const auto* leaf : leaves)
            for (const MapTree* tree : leaf->items) {
                if (!tree || tree->fallFraction >= 1.0f) continue;
                const float r = tree->bounds.radius;
                if (segment.segmentDistanceSquared(tree->bounds.centre) > r * r) continue;
                if (draws.next01() >= kFragmentMeetsTreeChance) continue;
                Vec3 point;
                if (tree->trunkCapsule().intersectSegment(segment, point)) return true;
            }
    }
    return walkMapCellCover(map, segment, false, draws, [](const CoverHit&) { return true; });
}

BlastTarget battleBlastTargetOf(const Soldier& s, const Battle& battle) {
    BlastTarget t;
    t.position = s.WorldObject::position;
    t.posture = s.posture < 3 ? s.posture : 0;
    t.state = uint32_t(s.state);
    t.carried = s.isInsideVehicle();
    t.hasVehicle = s.vehicle() != nullptr;
    t.shelter = t.hasVehicle ? BlastTarget::Shelter::ArmouredCover : BlastTarget::Shelter::Open;
    if (battle.combatWorlds) t.protectionClass = std::min(battle.combatWorlds->hits.protectionClass(s), 4u);
    t.handle = &s;
    return t;
}

// What stands between a burst and a man in the battle: the building he is
// in, and the walls of the buildings between (a wall with windows shelters
// him as well as a blank one; two ends inside one building are left to the
// burst's own test of the building's cells); the ground, the walls and
// hedges, trenches and bridge decks on the way; the trees and the standing
// crops or grass the fragments cross; and the cover of the ground he lies or
// stands on, his hole if he is dug in.
class BattleBlastExposureWorld : public BlastExposureWorld {
public:
    explicit BattleBlastExposureWorld(Battle& b) : battle(b) {}

    const BlastBuilding* buildingWithStoreyAt(const Vec3& p) const override {
        thread_local std::vector<uint32_t> near;
        standingBuildingsNear(battle, AreaRect::around(p.x, p.y, 0.0f), near);
        for (const uint32_t i : near) {
            const Building* b = battle.standingBuildings[i];
            if (!b || !b->containsPoint(p.x, p.y) || b->storeyAtHeight(false, p.z) < 0) continue;
            std::unique_ptr<BattleBlastBuilding>& view = views[b];
            if (!view) view = std::make_unique<BattleBlastBuilding>(*b);
            return view.get();
        }
        return nullptr;
    }

    bool segmentBlockedByBuilding(const Vec3& from, const Vec3& to, int32_t, bool) const override {
        const Vec3 d = to - from;
        const float span = d.dot(d);
        if (!(span > 0.0f)) return false;
        for (const Building* b : battle.standingBuildings) {
            if (!b) continue;
            if (b->containsPoint(from.x, from.y) && b->containsPoint(to.x, to.y)) continue;
            Vec3 hit;
            const int32_t trace = b->traceWalls(Line::fromPoints(from, to), false, &hit, nullptr);
            if (trace != kTraceClosed && trace != kTraceWindows && trace != kTraceSharedWall) continue;
            // The trace runs on past the segment's end: only a wall between counts.
            const float t = (hit - from).dot(d) / span;
            if (t >= 0.0f && t <= 1.0f) return true;
        }
        return false;
    }

    // A man aboard whose vehicle shelters him from the burst's side is untouched.
    float occupantExposure(const BlastTarget& t, const Explosion& e) const override {
        const auto* s = static_cast<const Soldier*>(t.handle);
        const Vehicle* v = s ? s->vehicle() : nullptr;
        return v ? float(v->occupantExposure(s, e.position)) : 1.0f;
    }

    float segmentClearanceThroughObjects(const Vec3& from, const Vec3& to) const override {
        return battle.map ? ::segmentClearanceThroughObjects(*battle.map, Line::fromPoints(from, to), true, false, nullptr)
                          : 1.0f;
    }
    bool segmentMeetsTrench(const Vec3& from, const Vec3& to) const override {
        StructureHit hit;
        return BattleTrenchHits(battle).nearestHit(Line::fromPoints(from, to), hit);
    }
    bool segmentMeetsBridge(const Vec3& from, const Vec3& to) const override {
        StructureHit hit;
        return BattleBridgeHits(battle).nearestHit(Line::fromPoints(from, to), hit);
    }
    bool segmentMeetsTerrain(const Vec3& from, const Vec3& to) const override {
        Vec3 hit;
        return battle.map && battle.map->intersectSegment(Line::fromPoints(from, to), hit, false);
    }
    float digInDepth(const Vec3& p, uint32_t posture) const override {
        return battle.map ? digInDepthAt(*battle.map, p, std::min(posture, 2u)) : 0.0f;
    }
    bool tileOffersDigInCover(const Vec3& p) const override {
        return battle.map && digInDepthAt(*battle.map, p, 2) > 0.0f;
    }
    float terrainCover(uint32_t octant, uint32_t posture, const Vec3& p) const override {
        return battle.map ? battle.map->terrainCoverAt(octant, std::min(posture, 2u), p.x, p.y) : 0.0f;
    }
    bool treesOrCoverOnSegment(const Vec3& from, const Vec3& to, UniformSource& draws) const override {
        return battle.map && fragmentsMeetTreesOrCover(*battle.map, Line::fromPoints(from, to), draws);
    }
    float coverStopChance(const Vec3& from, const Vec3& to, const BlastTarget& t) const override {
        return battle.map ? battle.map->coverValue(from, to, t.position, std::min(t.posture, 2u)) : 0.0f;
    }

private:
    Battle& battle;
    mutable std::map<const Building*, std::unique_ptr<BattleBlastBuilding>> views;
};

FieldWorkBlast fieldWorkBlastOf(const Explosion& e, const Battle& battle) {
    FieldWorkBlast blast;
    blast.position = e.position;
    blast.chargeKg = e.chargeMass;
    blast.craterRadius = e.craterRadius;
    blast.mode = e.clearingCode;
    blast.owner = e.sourceObject;
    for (const Vehicle* v : battle.primaryVehicles)
        if (v && static_cast<const WorldObject*>(v) == e.sourceObject) blast.owner = v;
    return blast;
}

float blastSquaredDistance(const Vec3& a, const Vec3& b) {
    const Vec3 d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// The trees recorded at their turn-start state, for the battle and the turn
// they belong to: a new turn (or another battle) starts the set afresh.
struct TreesRecordedThisTurn {
    const Battle* battle = nullptr;
    const BattleMap* map = nullptr;
    uint32_t turnStart = 0;
    std::set<std::pair<float, float>> positions;
};

std::set<std::pair<float, float>>& treesRecordedFor(const Battle& battle) {
    static TreesRecordedThisTurn recorded;
    if (recorded.battle != &battle || recorded.map != battle.map || recorded.turnStart != battle.turnStart) {
        recorded.battle = &battle;
        recorded.map = battle.map;
        recorded.turnStart = battle.turnStart;
        recorded.positions.clear();
    }
    return recorded.positions;
}

void postTreeFall(const TreeFallPost& post, uint32_t now, uint32_t turnStart) {
    auto* r = new TreeFallRecord;
    r->time = post.atTurnStart ? turnStart : now;
    r->x = post.x;
    r->y = post.y;
    r->fall = post.fall;
    EventJournal::post(r);
}

void blastBattleTrees(Battle& battle, const Explosion& e) {
    BattleMap* map = battle.map;
    if (!map || map->treeQuadtree.empty()) return;
    // Kept for the program's life: blasts come often and their trees are few.
    static std::vector<const ObjectQuadtree<MapTree>*> nodes;
    static std::vector<MapTree*> trees;
    nodes.clear();
    trees.clear();
    const float reach = blastDistanceForPressure(e.chargeMass, kTreeBlastPressure);
    map->treeQuadtree.collectInSphere(Sphere(e.position, reach + kTreeSearchMargin), nodes);
    for (const auto* node : nodes) trees.insert(trees.end(), node->items.begin(), node->items.end());
    if (trees.empty()) return;
    BattleEnvironment& env = battleEnv();
    const bool turnStartRecords = env.playMode() != kNoTurnReplayPlayMode;
    const TreeBlastResult result =
        blastTrees(trees, e, EventJournal::mayPost(), turnStartRecords, treesRecordedFor(battle));
    for (const auto& [x, y] : result.felledTiles) map->setTileTerrain(x, y, kFelledTreeTerrain);
    // A fallen tree opens the sight lines the kept answers were drawn through.
    if (!result.felledTiles.empty()) battle.resetSightCache(true);
    for (const TreeFallPost& post : result.posts) postTreeFall(post, env.gameTime(), battle.turnStart);
}

}  // namespace

// ---- Trees ----

bool advanceTreeFall(MapTree& tree, float amount) {
    if (tree.fallFraction >= 1.0f || !(amount > 0.0f)) return false;
    const float toughness = treeKindTable[resolveTreeKind(tree.kind)].toughness;
    const float rate = toughness > 0.0f ? 1.0f / toughness : 1.0f;
    tree.setFallFraction(tree.fallFraction + amount * rate);
    return tree.fallFraction >= 1.0f;
}

float treeBlastAmount(float chargeKg, float distance) {
    return std::pow(blastPressureAtDistance(chargeKg, distance, kTreeBlastMinDistance), 1.5f) / kTreeBlastDivisor;
}

TreeBlastResult blastTrees(const std::vector<MapTree*>& trees, const Explosion& e, bool mayPost,
                           bool turnStartRecords, std::set<std::pair<float, float>>& recordedThisTurn) {
    TreeBlastResult out;
    const float reach = blastDistanceForPressure(e.chargeMass, kTreeBlastPressure);
    for (MapTree* tree : trees) {
        if (!tree) continue;
        const Vec3& foot = tree->position;
        const float top = foot.z + std::max(tree->trunkHeight, 0.0f);
        const Vec3 p(foot.x, foot.y, std::clamp(e.position.z, foot.z - kTreeFootDepth, top));
        const float d = (p - e.position).length();
        if (!(d < reach)) continue;
        const float oldFall = tree->fallFraction;
        if (oldFall >= 1.0f) continue;
        if (advanceTreeFall(*tree, treeBlastAmount(e.chargeMass, d)))
            out.felledTiles.emplace_back(int32_t(std::floor(p.x)), int32_t(std::floor(p.y)));
        const float newFall = tree->fallFraction;
        if (newFall != oldFall) ++out.treesMoved;
        if (!mayPost) continue;
        if (std::floor(newFall / kTreeFallRecordStep) > std::floor(oldFall / kTreeFallRecordStep)) {
            out.posts.push_back({foot.x, foot.y, newFall, false});
            if (turnStartRecords && recordedThisTurn.insert({foot.x, foot.y}).second)
                out.posts.push_back({foot.x, foot.y, oldFall, true});
        }
    }
    return out;
}

// ---- The pass ----

void resolveBattleBlast(Battle& battle, const Explosion& e, uint32_t sparedSide, WorldObject* source) {
    Soldier* firer = dynamic_cast<Soldier*>(source);

    // 1. The soldiers: each one's exposure decides his wound. Every draw comes
    // from the battle's generator, so a replay of the turn repeats it. A copy:
    // a man who falls may leave the list.
    if (battle.combatWorlds) {
        // The battle's walls shelter the men for this pass, unless a stand-in
        // of a test's was put in place.
        BattleBlastExposureWorld exposure(battle);
        const bool ownExposure = blastExposureWorld == nullptr;
        if (ownExposure) blastExposureWorld = &exposure;
        const std::vector<Soldier*> soldiers = battle.primarySoldiers;
        for (Soldier* s : soldiers) {
            if (!s || !s->isInAction() || s->side() == sparedSide) continue;
            const BlastEffect effect = effectOnSoldier(e, battleBlastTargetOf(*s, battle), battle.random.next());
            if (effect.woundLevel > kWoundNone) takeHit(*s, effect.woundLevel, firer, false, battle.combatWorlds->hits);
        }
        if (ownExposure) blastExposureWorld = nullptr;
    }

    // 2. The vehicles: crew, fire, knock-out and the running gear.
    {
        const std::vector<Vehicle*> vehicles = battle.primaryVehicles;
        for (Vehicle* v : vehicles)
            if (v) v->applyBlast(e, sparedSide, firer);
    }

    // 3.-6. Minefields, hidden charges, crew-served pieces and flavor objects;
    // a mine or a charge set off here detonates in turn and may change what
    // the lists hold.
    const FieldWorkBlast fieldBlast = fieldWorkBlastOf(e, battle);
    {
        const std::vector<Minefield*> fields = battle.minefields;
        for (Minefield* m : fields)
            if (m) m->applyBlast(fieldBlast);
        const std::vector<Ied*> charges = battle.primaryIeds;
        for (Ied* ied : charges)
            if (ied) ied->applyBlast(fieldBlast);
        // The crew-served pieces set up on the map: the pressure at the piece
        // may knock it out.
        const std::vector<DeployedWeapon*> pieces = battle.primaryWeapons;
        for (DeployedWeapon* piece : pieces)
            if (piece) piece->onBlast(e, sparedSide, firer);
        const float reach = blastDistanceForPressure(e.chargeMass, kFlavorBlastPressure);
        const std::vector<FlavorObject*> flavors = battle.flavorObjects;
        for (FlavorObject* f : flavors)
            if (f && blastSquaredDistance(f->WorldObject::position, e.position) <= reach * reach) f->applyBlast(fieldBlast);
    }

    // 7. Walls, hedges and fences within reach; a piece felled by this blast
    // plays its cue once however many pieces fall.
    if (battle.map && battle.effects) {
        const float reach = blastDistanceForPressure(e.chargeMass, kObstacleBlastPressure);
        ObstacleBlast blast;
        blast.point = e.position;
        blast.kind = e.clearingCode;
        blast.charge = e.chargeMass;
        blast.pressureAtDistance = blastPressureAtDistance;
        std::set<int32_t> piecesDone;
        std::vector<LinearObstacle*> pieces;
        obstaclesWithin(*battle.map, e.position, reach, pieces);
        for (LinearObstacle* piece : pieces) piece->applyBlast(blast, *battle.effects, piecesDone);
    }

    // 8.-9. Buildings and bridges judge their own reach.
    if (battle.structureEvents) {
        BuildingBlast blast;
        blast.point = e.position;
        blast.chargeKg = e.chargeMass;
        blast.placedCharge = e.clearingCode != 0 ? 1 : 0;
        const std::vector<Building*> buildings = battle.standingBuildings;
        for (Building* b : buildings)
            if (b) b->applyBlast(blast, blastPressureAtDistance, *battle.structureEvents);
        const std::vector<Bridge*> bridges = battle.bridges;
        for (Bridge* b : bridges)
            if (b) b->applyBlast(e.position, e.chargeMass, blastPressureAtDistance, *battle.structureEvents);
    }

    // 10. Trees.
    blastBattleTrees(battle, e);

    // 11. The crater.
    if (battle.map && e.craterRadius > 0.0f) battle.map->makeCrater(e.position, 2.0f * e.craterRadius);

    // 12. The camera feels it by the charge.
    battle.addCameraShake(battle.view.cameraShake, e.position, nullptr, e.chargeMass);

    // 13. What stood on the ground the crater took settles into it; a crater
    // of no size still settles what lies at the very point.
    battle.resettleObjectsNear(&e.position, e.craterRadius * kResettleCraterFactor);
}

std::unique_ptr<BlastExposureWorld> makeBattleBlastExposureWorld(Battle& battle) {
    return std::make_unique<BattleBlastExposureWorld>(battle);
}

void BattleBlastWorld::resolveBlast(const Explosion& e, uint32_t sparedSide, WorldObject* source) {
    resolveBattleBlast(battle, e, sparedSide, source);
}
