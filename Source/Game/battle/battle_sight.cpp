// The battle's line-of-sight service: one cache over the battle's map, answering
// with the battle's game time; the frame clears it or starts it anew.
#include "battle/battle.h"

#include <algorithm>

#include "journal/battle_environment.h"
#include "map/battle_map.h"
#include "map/sight/line_of_sight.h"
#include "map/obstacles/linear_obstacle.h"

namespace {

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

    bool isPointInFlavorObject(const Line& line) const override {
        return battle != nullptr && battle->isPointInFlavorObject(line);
    }

private:
    const BattleMap& map;
    const Battle* battle;
};

class BattleSight : public SightCache {
public:
    BattleSight(BattleMap& m, const Battle* b) : map(&m), world(m, b), los(std::make_unique<LineOfSight>(m, &world)) {}
    uint32_t entryCount() const override { return los->entryCount(); }
    void clearCache() override { los->clearCache(); }
    void rebuild() override {
        los.reset();
        los = std::make_unique<LineOfSight>(*map, &world);
    }

private:
    BattleMap* map;
    BattleSightWorld world;
    std::unique_ptr<LineOfSight> los;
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
