/*
 * Moves each map label up until it clears what stands at its place. The lifting rule works through
 * a small interface, and liftBattleMapLabels supplies an adapter that answers its three height
 * questions from the standing buildings, the map and the map host's bridges. The steps share one
 * working point, so each starts from the height the step before left.
 */
#include "battle/start/map_label_lift.h"

#include <cmath>

#include "battle/battle.h"
#include "map/battle_map.h"
#include "map/terrain/terrain_types.h"
#include "structures/building.h"

namespace {

class BattleLabelWorld : public LabelLiftWorld {
public:
    explicit BattleLabelWorld(const Battle& b) : battle(b) {}

    bool buildingTopAt(float x, float y, float& top) const override {
        const BattleMap* map = battle.map;
        if (!map) return false;
        // Only a tile with a building floor can have a building on it.
        const float tx = x + 0.5f, ty = y + 0.5f;
        // Adding a half before the cast picks the nearest tile: x 11.6 becomes 12.1 and tile 12.
        // The sign is tested first because the cast would turn -0.3 into tile 0.
        if (tx < 0.0f || ty < 0.0f || !map->tileInside(int32_t(tx), int32_t(ty))) return false;
        const uint32_t terrain = map->tile(int32_t(tx), int32_t(ty)).terrain;
        if (terrain >= terrainTypeTable.size() || !terrainTypeTable[terrain].buildingFloor) return false;
        for (const Building* b : battle.standingBuildings) {
            const Sphere s = b->boundingSphere();
            const Vec3 d = Vec3(x, y, b->position.z) - s.centre;
            // The sphere test is a cheap refusal before the footprint is examined.
            if (d.dot(d) > s.radius * s.radius || !b->containsPoint(false, x, y)) continue;
            top = b->topHeight(true, true);
            return true;
        }
        return false;
    }

    bool raiseAboveObjects(Vec3& point, float radius) const override {
        return battle.map && battle.map->raiseAboveObjects(point, radius);
    }

    // The battle answers the map's deck question for its bridges.
    bool bridgeDeckAt(const Vec3& point, float& deck) const override {
        const MapHost* host = mapHost();
        return host && host->bridgeDeckAt(point, deck);
    }

private:
    const Battle& battle;
};

}  // namespace

void liftMapLabels(MapLabelList& labels, const LabelLiftWorld& world) {
    constexpr float d = kLabelBuildingProbe;
    const float probes[5][2] = {{0, 0}, {d, d}, {-d, d}, {d, -d}, {-d, -d}};
    for (auto& label : labels) {
        Vec3 p = label->position;
        for (const auto& probe : probes) {
            float top = 0.0f;
            // The label's own point is probed first and the first hit ends the search, so a
            // building under a corner counts only when none is under the centre.
            if (!world.buildingTopAt(p.x + probe[0], p.y + probe[1], top)) continue;
            p.z = top + kLabelOverBuilding;
            label->placeAt(p);
            break;
        }
        if (world.raiseAboveObjects(p, kLabelObjectReach)) label->placeAt(p);
        float deck = 0.0f;
        // A deck at 10 asks for 13, so a label already lifted to 16 stays there.
        if (world.bridgeDeckAt(p, deck) && deck + kLabelOverDeck > p.z) {
            p.z = deck + kLabelOverDeck;
            label->placeAt(p);
        }
    }
}

void liftBattleMapLabels(Battle& battle) {
    if (!battle.map) return;
    liftMapLabels(battle.map->labels, BattleLabelWorld(battle));
}
