// The battle's line-of-sight service: one cache over the battle's map, answering
// with the battle's game time; the frame clears it or starts it anew. Sight
// lines meet the battle's standing buildings (their walls and openings when an
// end stands inside), its wall pieces, sight-blocking field works, the trees of
// the map's cells and the smoke of its obscurants and burning vehicles.
#include "battle/battle.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "battle/fog/battle_sight_line.h"
#include "battle/fog/sight_views.h"
#include "battle/links/field_works_battle_host.h"
#include "engine/effects/particles.h"
#include "journal/battle_environment.h"
#include "map/battle_map.h"
#include "map/sight/line_of_sight.h"
#include "map/obstacles/linear_obstacle.h"
#include "map/sky/wind_model.h"
#include "structures/building.h"
#include "structures/flavor_object.h"
#include "vehicles/vehicle.h"

namespace {

constexpr float kSmokeColumnRadius = 1.5f;
constexpr float kSmokeColumnClearanceSq = 36.0f;
const Building* sightBuilding(const CellBuilding& b) { return dynamic_cast<const Building*>(&b); }

class BattleSightWorld : public SightWorld {
public:
    BattleSightWorld(const BattleMap& m, const Battle* b) : map(m), battle(b) {}
    uint32_t now() const override {
        const uint32_t t = battleEnv().gameTime();
        return t ? t : 1;
    }
    // Sight is thinned by every piece it crosses; a bocage row at either end
    // is seen over.
    float segmentClearanceThroughObjects(const Line& line, bool& endFlag) const override {
        return ::segmentClearanceThroughObjects(map, line, true, true, &endFlag);
    }

    bool isPointInFlavorObject(const Line& line) const override { return lineMeetsSightBlockingObject(line); }

    bool isPointOnAnyBridge(const Line& line) const override {
        return battle != nullptr && battle->segmentHitsBridge(line);
    }

    bool isPointInTrench(const Line& line, uint32_t side) const override {
        return battle != nullptr && battleLineMeetsTrench(*battle, line, side);
    }

    bool lineCrossesBuilding(const CellBuilding& cb, const Line& line) const override {
        const Building* b = sightBuilding(cb);
        Vec3 at;
        return b && b->footprintBox.intersectSegment(line, at);
    }

    uint32_t wallTraceAtStorey(const CellBuilding& cb, uint32_t storey, float x0, float y0, float x1,
                               float y1) const override {
        const Building* b = sightBuilding(cb);
        if (!b) return kTraceMiss;
        return uint32_t(b->traceAtStorey(Vec3(x0, y0, 0.0f), int32_t(storey), Vec3(x1, y1, 0.0f), true, nullptr, nullptr));
    }

    float storeyFloorHeight(const CellBuilding& cb, uint32_t storey) const override {
        const Building* b = sightBuilding(cb);
        return b ? b->baseHeight() + float(storey) * b->storeyHeight : 0.0f;
    }

    // Any standing building the segment crosses blocks it, except the one an
    // end stands in: its walls were traced by the stages of that end.
    bool isSegmentBlockedByBuilding(const Line& line, const MapCell* storeyA, const MapCell* storeyB) const override {
        if (!battle) return false;
        for (const Building* b : battle->standingBuildings) {
            if (!b) continue;
            if (storeyA && storeyA->building == b) continue;
            if (storeyB && storeyB->building == b) continue;
            Vec3 at;
            if (b->footprintBox.intersectSegment(line, at)) return true;
        }
        return false;
    }

    bool obscurationAlongSegment(const Line& line, uint32_t mode, float threshold, float& factor) const override {
        factor = 1.0f;
        if (mode == 0 || !battle) return false;
        if (smoke.obscuration(battle->obscurants, line, mode, now(), threshold, factor)) return true;
        return smokeColumnBlocks(line, factor);
    }

    // The answer of obscurationAlongSegment from the plain scan of the puffs.
    bool plainObscurationAlongSegment(const Line& line, uint32_t mode, float threshold, float& factor) const {
        factor = 1.0f;
        if (mode == 0 || !battle) return false;
        if (plainObscuration(battle->obscurants, line, mode, now(), threshold, factor)) return true;
        return smokeColumnBlocks(line, factor);
    }

    bool lineMeetsSightBlockingObject(const Line& line) const {
        return battle != nullptr && objects.lineMeetsObject(battle->pointFlavorObjects, line);
    }

private:
    bool smokeColumnBlocks(const Line& line, float& factor) const {
        const Vec3 a = line.origin, b = line.end();
        // A burning vehicle's smoke stands as a column over it; who stands
        // next to the fire sees past it.
        const MapHost* host = mapHost();
        const WindModel* windModel = host ? host->windModel() : nullptr;
        const float wind = windModel ? windModel->strength : 0.0f;
        const float height = (2.6979039f * wind + 63.625153f) / (wind + 6.3625154f);
        for (const Vehicle* v : battle->primaryVehicles) {
            if (!v || !v->isBurning()) continue;
            const Vec3 p = v->WorldObject::position;
            // The capsule's core runs from the vehicle straight up by the height.
            const Capsule column(p, Vec3(0.0f, 0.0f, height), kSmokeColumnRadius);
            if (!column.intersectsSegment(line)) continue;
            if ((a - p).dot(a - p) > kSmokeColumnClearanceSq && (b - p).dot(b - p) > kSmokeColumnClearanceSq) {
                factor = 0.0f;
                return true;
            }
        }
        return false;
    }

    const BattleMap& map;
    const Battle* battle;
    mutable SmokeSightView smoke;
    mutable FlavorSightView objects;
};

class BattleSight : public SightCache {
public:
    BattleSight(BattleMap& m, const Battle* b)
        : battle(b), world(m, b), los(std::make_unique<LineOfSight>(m, &world)) {}
    uint32_t entryCount() const override { return los->entryCount(); }
    void clearCache() override { los->clearCache(); }
    bool check(const Vec3& a, int32_t classA, const MapCell* cellA, const Vec3& b, int32_t classB,
               const MapCell* cellB, uint32_t smokeMode, float* visibility, uint8_t* throughObjects) {
        // While smoke drifts, what the cache knows of it is retired at the end
        // of each period of the game clock (the cache paces itself); answers
        // kept from smoke that has since gone are retired the same way, or a
        // line would stay hidden by remembered smoke until new smoke came.
        if (smokeMode != 0 && battle && (!battle->obscurants.empty() || los->keepsSmokeShapedAnswers()))
            los->refreshObscuration();
        return los->check(a, classA, cellA, b, classB, cellB, 0, smokeMode, visibility, throughObjects);
    }
    void holdEnds() { los->holdEnds(); }
    void releaseEnds() {
        los->releaseEnds();
        ahead.kept = false;
    }
    // The line soon to be asked, while ends are held: its slot is fetched and
    // its ends' building cells kept for the question.
    void lookAhead(const Vec3& from, const MapCell* cellA, const Vec3& to, const MapCell* cellB) {
        if (!los->endsHeld()) return;
        ahead = {true, from, to, cellA, cellB};
        los->prefetch(from, cellA, to, cellB);
    }
    // The building cells kept for exactly these ends by lookAhead, while held.
    bool cellsAhead(const Vec3& from, const Vec3& to, const MapCell*& cellA, const MapCell*& cellB) const {
        if (!ahead.kept || !los->endsHeld() || !sameBits(from, ahead.from) || !sameBits(to, ahead.to)) return false;
        cellA = ahead.cellA;
        cellB = ahead.cellB;
        return true;
    }
    void smokeChanged() { los->forgetObscuration(); }
    void forgetSmoke() { los->forgetObscuration(); }
    void rebuild() override { los->startAnew(); }
    const BattleSightWorld& sightWorld() const { return world; }

private:
    static bool sameBits(const Vec3& a, const Vec3& b) { return std::memcmp(&a, &b, sizeof(Vec3)) == 0; }

    const Battle* battle;
    BattleSightWorld world;
    std::unique_ptr<LineOfSight> los;
    struct Ahead {
        bool kept = false;
        Vec3 from, to;
        const MapCell* cellA = nullptr;
        const MapCell* cellB = nullptr;
    };
    Ahead ahead;
};

}  // namespace

std::unique_ptr<SightCache> makeBattleSightCache(BattleMap& map, const Battle* battle) {
    return std::make_unique<BattleSight>(map, battle);
}

float segmentClearanceThroughObjects(const BattleMap& map, const Line& segment, bool countAll, bool nearRule,
                                     bool* outNear) {
    bool near = false;
    float factor = 1.0f;
    if (!map.obstacleQuadtree.empty()) {
        std::vector<const ObjectQuadtree<LinearObstacle>*> leaves;
        map.obstacleQuadtree.collectOnSegment(segment, leaves);
        const Vec3 a = segment.origin, b = segment.end();
        for (const auto* leaf : leaves) {
            for (const LinearObstacle* piece : leaf->items) {
                if (piece->destroyed) continue;
                const Vec3& p = piece->position;
                if (std::max(a.x, b.x) < p.x - 2.2f || p.x + 2.2f < std::min(a.x, b.x) ||
                    std::max(a.y, b.y) < p.y - 2.2f || p.y + 2.2f < std::min(a.y, b.y))
                    continue;
                const Vec3 centre = p + piece->localCentre;
                Vec3 at;
                if (segment.distanceSquared(centre) > piece->bounds.radius * piece->bounds.radius ||
                    !piece->box.intersectSegment(segment, at))
                    continue;
                uint8_t pieceNear = 0;
                factor *= piece->passFactor(segment, countAll, nearRule, &pieceNear);
                if (pieceNear) near = true;
                if (double(factor) <= 0.1) {
                    factor = 0.0f;
                    break;
                }
            }
            if (factor == 0.0f) break;
        }
    }
    if (outNear) *outNear = near;
    return factor;
}

float Battle::segmentClearanceThroughObjects(const Line& segment, bool countAll, bool nearRule,
                                             bool* outNear) const {
    if (!map) {
        if (outNear) *outNear = false;
        return 1.0f;
    }
    return ::segmentClearanceThroughObjects(*map, segment, countAll, nearRule, outNear);
}

namespace {

// An end inside a building looks from its storey (the map's own cell there is
// the ground outside).
void battleSightEndCells(const Vec3& from, const Vec3& to, const MapCell*& cellA, const MapCell*& cellB) {
    MapHost* host = mapHost();
    cellA = host ? host->buildingCellAt(from) : nullptr;
    cellB = host ? host->buildingCellAt(to) : nullptr;
}

}  // namespace

void battleSightLineAhead(Battle& battle, const Vec3& from, const Vec3& to) {
    if (!battle.map) return;
    auto* sight = dynamic_cast<BattleSight*>(battle.lineOfSight.get());
    if (!sight) return;
    const MapCell* cellA = nullptr;
    const MapCell* cellB = nullptr;
    battleSightEndCells(from, to, cellA, cellB);
    sight->lookAhead(from, cellA, to, cellB);
}

bool battleSightLine(Battle& battle, const Vec3& from, uint32_t fromClass, const Vec3& to, uint32_t toClass,
                     uint32_t smokeMode, float* visibility, uint8_t* throughObjects) {
    if (visibility) *visibility = 1.0f;
    if (throughObjects) *throughObjects = 0;
    if (!battle.map) return true;
    if (!battle.lineOfSight) battle.resetSightCache(false);
    // A stand-in cache (tests of the frame's handling) answers nothing.
    auto* sight = dynamic_cast<BattleSight*>(battle.lineOfSight.get());
    if (!sight) return true;
    const MapCell* cellA = nullptr;
    const MapCell* cellB = nullptr;
    if (!sight->cellsAhead(from, to, cellA, cellB)) battleSightEndCells(from, to, cellA, cellB);
    const uint32_t top = kEyeHeightClassCount - 1;
    return sight->check(from, int32_t(std::min(fromClass, top)), cellA, to, int32_t(std::min(toClass, top)), cellB,
                        smokeMode, visibility, throughObjects);
}

namespace {

// The battle's own sight service, whose kept views of the smoke and objects
// answer; null for a battle without one (or with a stand-in).
const BattleSight* battleSightService(const Battle& battle) {
    return dynamic_cast<const BattleSight*>(battle.lineOfSight.get());
}

}  // namespace

bool battleLineMeetsSightBlockingObject(const Battle& battle, const Line& segment) {
    if (const BattleSight* sight = battleSightService(battle))
        return sight->sightWorld().lineMeetsSightBlockingObject(segment);
    return battle.isPointInFlavorObject(segment);
}

bool battleSmokeAlongLine(const Battle& battle, const Line& segment, uint32_t smokeMode, float threshold,
                          float& factor, SightScan scan) {
    factor = 1.0f;
    if (!battle.map) return false;
    const BattleSight* sight = battleSightService(battle);
    if (scan == SightScan::Plain || !sight) {
        const BattleSightWorld world(*battle.map, &battle);
        return world.plainObscurationAlongSegment(segment, smokeMode, threshold, factor);
    }
    return sight->sightWorld().obscurationAlongSegment(segment, smokeMode, threshold, factor);
}

bool battleSmokeBlocksLine(const Battle& battle, const Line& segment, float threshold) {
    float factor = 1.0f;
    return battleSmokeAlongLine(battle, segment, 2, threshold, factor, SightScan::Kept);
}

BattleSightEndsHeld::BattleSightEndsHeld(Battle& b) : battle(b), held(nullptr) {
    if (auto* sight = dynamic_cast<BattleSight*>(battle.lineOfSight.get())) {
        sight->holdEnds();
        held = sight;
    }
}

BattleSightEndsHeld::~BattleSightEndsHeld() {
    // A service made anew meanwhile was never held.
    if (held && held == battle.lineOfSight.get()) static_cast<BattleSight*>(battle.lineOfSight.get())->releaseEnds();
}

void battleSightSmokeChanged(Battle& battle) {
    if (auto* sight = dynamic_cast<BattleSight*>(battle.lineOfSight.get())) sight->smokeChanged();
}

void battleSightForgetSmoke(Battle& battle) {
    if (auto* sight = dynamic_cast<BattleSight*>(battle.lineOfSight.get())) sight->forgetSmoke();
}
