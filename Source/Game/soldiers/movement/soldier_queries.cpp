// What the soldier's movement and posture decisions ask about where he stands:
// how fast the ground ahead lets him go, which map cell he is in, how high he
// aims from, and the fuzzy draw of the posture he takes at rest.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/math/fuzzy_logic.h"
#include "core/time/periodic_timer.h"
#include "engine/world/view_state.h"
#include "map/battle_map.h"
#include "map/cells/cell_spot.h"
#include "map/cells/map_cell.h"
#include "map/terrain/terrain_types.h"
#include "soldiers/movement/posture_queries.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "soldiers/states/soldier_states.h"
#include "units/orders/order_kinds.h"
#include "units/team/team.h"
#include "units/unit.h"

namespace {

constexpr float kQueryTwoPi = 2.0f * std::numbers::pi_v<float>;
// Below this movement cost the ground does not slow a soldier.
constexpr int32_t kSlowingCost = 11;
// Keeps the ground factor from dropping under 10 / 200 = 0.05.
constexpr int32_t kSlowingCostCap = 200;
constexpr float kNoTileSpeed = 0.1f;
constexpr float kWoundedSpeedCap = 0.5f;
// Terrain classes whose tiles count as the special ground of walls and buildings.
constexpr int32_t kSpecialTerrainClassA = 17, kSpecialTerrainClassB = 18;

// Negative coordinates are refused before any rounding. tx and ty may be used only when this
// returns true.
bool queryTileOf(const BattleMap& map, float x, float y, int32_t& tx, int32_t& ty) {
    if (x < 0.0f || y < 0.0f) return false;
    tx = BattleMap::roundToTile(x);
    ty = BattleMap::roundToTile(y);
    return map.tileInside(tx, ty);
}

// Whether a cell is a storey or deck cell (not open ground).
bool isStructureCell(const MapCell& cell) { return cell.isStoreyCell() || cell.isBridgeCell(); }

// The exposure a terrain class leaves a soldier (2 for rows out of the table).
uint32_t exposureOfTerrainClass(uint32_t row) {
    return row < terrainClassTable.size() ? uint32_t(std::clamp(terrainClassTable[row].soldierValue, 0, 2)) : 2u;
}

// Walls and obstacles next to a tile shelter whoever lies beside them.
bool tileGivesCover(const BattleMap& map, int32_t tx, int32_t ty) {
    const TerrainType& row = terrainTypeTable[map.terrainAt(tx, ty) % kTerrainTypeCount];
    return row.buildingFloor != 0 || row.obstacleGround != 0;
}

// Prone soldiers keep lying with this chance in a thousand when they review
// their posture under fire or in cover.
constexpr uint32_t kStayProneOutOf1000 = 975;
// Both limits are compared with the unit's pressure divided by 100, so they stand for pressures of
// 10 and 45.
constexpr float kStayPronePressure = 0.1f;
constexpr float kHoldPosturePressure = 0.45f;

}  // namespace

// Works in stages: the ground gives f, the speed class turns f into g, a wound caps g, and the
// load pulls it down last. Inside a building or on a bridge the tiles are not read and f stays 1.
float Soldier::speedFactor(const Vec3& target) {
    SoldierWorld& world = soldierWorld();
    const Vec3 at = WorldObject::position;
    float f = 1.0f;
    const BattleMap* map = currentMap;
    if (!world.buildingAt(at.x, at.y, at.z) && !world.bridgeAt(at.x, at.y, at.z)) {
        const float dx = target.x - at.x, dy = target.y - at.y;
        float h = (dx == 0.0f && dy == 0.0f) ? 0.0f : std::atan2(dy, dx);
        if (h < 0.0f) h += kQueryTwoPi;
        // Looks at most one metre ahead and never past the target; with the target at his feet
        // both samples fall on the same tile.
        const float reach = std::min(std::hypot(dx, dy), 1.0f);
        const Vec3 ahead(at.x + reach * std::cos(h), at.y + reach * std::sin(h), at.z);
        const Unit* u = unit();
        const uint32_t mobility = u ? u->mobilityClass() : 0;
        // Stays at -1 when neither sample lies on the map, which gives the no-tile speed.
        // Otherwise the costlier of the two tiles counts, and a sample off the map is ignored.
        int32_t cost = -1;
        for (const Vec3& p : {at, ahead}) {
            int32_t tx = 0, ty = 0;
            if (map && queryTileOf(*map, p.x, p.y, tx, ty))
                cost = std::max(cost, tileMovementCost(map->tile(tx, ty), mobility));
        }
        if (cost < 0) {
            f = kNoTileSpeed;
        } else {
            cost = std::min(cost, kSlowingCostCap);
            // A cost of 20 halves the speed and 11 gives about 0.91; 10 and less leave it at 1.
            if (cost >= kSlowingCost) f = 10.0f / float(cost);
        }
    }
    float g = 0.0f, loadWeight = 0.0f;
    switch (speedClass(true)) {
        case 2: {
            // Only a third of the ground's effect gets through: f = 0.5 gives 0.83. An upward
            // slope then takes off more, but never over 30 percent.
            g = (f + 2.0f) / 3.0f;
            const float s = map ? map->slopeToward(at.x, at.y, heading(), 0.5f) : 0.0f;
            if (s > 0.0f) g *= std::max(0.7f, 1.0f - 0.5729578f * s);
            loadWeight = 0.3f;
            break;
        }
        // Ground slows this class only once f falls below 0.7; f = 0.5 gives 0.71. The default
        // class works alike with 0.4, and neither sets a load weight, so excess load does not slow
        // them.
        case 3: g = std::min(f / 0.7f, 1.0f); break;
        case 5:
        case 7:
            g = std::min(f * 0.8f, 0.55f);
            loadWeight = 0.5f;
            break;
        case 6:
            g = f;
            loadWeight = 0.4f;
            break;
        default: g = std::min(f / 0.4f, 1.0f); break;
    }
    // The cap comes before the load, so a wounded man who carries too much can drop below 0.5.
    if (woundLevel != 0) g = std::min(g, kWoundedSpeedCap);
    const float load = world.excessLoadKg(*this);
    if (loadWeight > 0.0f && load > 0.0f) {
        // An excess of 15 kg gives a limit of 75 / 150 = 0.5. Class 6 at g = 1 then moves 0.4 of
        // the way toward it, to 0.8. A man already slower than the limit is left alone.
        const float limit = 75.0f / (75.0f + 5.0f * load);
        if (g > limit) g += loadWeight * (limit - g);
    }
    return g;
}

// Finds the cell by the carrier's position for a rider and by his own otherwise. The last answer
// is reused while that position is exactly unchanged and the cell's contents pass the range
// checks.
MapCell* Soldier::mapCell() {
    BattleMap* map = currentMap;
    const Vec3 at = carrier ? carrier->position : WorldObject::position;
    auto valid = [](const MapCell* c) { return c && c->coverObjectCount < 4 && c->cellX <= 65000 && c->cellY <= 65000; };
    if (at == cellCachePosition && valid(cachedCell)) return cachedCell;
    // Without a map there is nothing to look up, so the result is whatever was cached, which can
    // be null.
    if (!map) return cachedCell;
    cellCachePosition = at;
    MapCell* c = &map->cellAt(at);
    if (!valid(c)) c = &map->cellAt(at);
    cachedCell = c;
    return c;
}

bool Soldier::isOnSpecialTerrain() const {
    const BattleMap* map = currentMap;
    if (!map) return false;
    const Vec3 at = WorldObject::position;
    int32_t tx = 0, ty = 0;
    if (!queryTileOf(*map, at.x, at.y, tx, ty)) return false;
    const MapCell& cell = map->cellGrid.cellAtTile(tx, ty);
    // A man on a storey, on a deck or in a building does not stand on the tile's own ground, so
    // its terrain class must not count.
    if (isStructureCell(cell) || soldierWorld().buildingAt(at.x, at.y, at.z)) return false;
    const int32_t cls = terrainTypeTable[map->tile(tx, ty).terrain].coverClass;
    return cls == kSpecialTerrainClassA || cls == kSpecialTerrainClassB;
}

// Only a kneeling man's height depends on the place: 0.95 on special terrain, where he aims from
// higher than a standing man's 0.8, and 0.7 elsewhere.
float Soldier::aimHeightFactor() const {
    if (posture == 0) return 0.8f;
    if (posture == 2) return 0.2f;
    const Vec3 at = WorldObject::position;
    const SoldierWorld& world = soldierWorld();
    if (world.buildingAt(at.x, at.y, at.z) || world.bridgeAt(at.x, at.y, at.z)) return 0.7f;
    return isOnSpecialTerrain() ? 0.95f : 0.7f;
}

uint32_t Soldier::exposureLevel() const {
    if (carrier) {
        // A rider's exposure is the vehicle's to answer, held to 2 at most. With no source
        // installed he falls through to the posture rules below.
        if (const RidingExposureSource* source = ridingExposureSource())
            return std::min<uint32_t>(source->occupantExposureLevel(*carrier, *this), 2);
    }
    if (posture == 0) return 2;
    if (posture == 1) return 1;
    // Lying behind a deployed weapon raises him on ground that leaves him half seen.
    const BattleMap* map = currentMap;
    if (!map || !primaryWeapon || !soldierWorld().weaponDeployed(primaryWeapon)) return 0;
    const Vec3 at = WorldObject::position;
    int32_t tx = 0, ty = 0;
    if (!queryTileOf(*map, at.x, at.y, tx, ty)) return 0;
    const uint32_t cls = uint32_t(terrainTypeTable[map->terrainAt(tx, ty) % kTerrainTypeCount].coverClass);
    // Only a terrain class value of exactly 1 raises him to 1; both 0 and 2 leave him at 0.
    return exposureOfTerrainClass(cls) == 1 ? 1 : 0;
}

// Collects the exposure of the tile and its edge plus the tiles ahead and behind, and leaves the
// verdict to coverLevelOf. Buildings and bridges always count as partly covered, and a missing map
// as exposed.
uint32_t Soldier::coverLevel(float headingOffset) const {
    const SoldierWorld& world = soldierWorld();
    const Vec3 at = WorldObject::position;
    if (world.buildingAt(at.x, at.y, at.z) || world.bridgeAt(at.x, at.y, at.z)) return 1;
    const BattleMap* map = currentMap;
    if (!map) return 2;
    const uint32_t o = octantOfAngle(heading() + headingOffset);
    const uint32_t d = directionTable[o].opposite;
    CoverNeighbourhood n;
    const int32_t tx = BattleMap::roundToTile(at.x), ty = BattleMap::roundToTile(at.y);
    FortificationSlot slot;
    const MapHost* host = mapHost();
    const bool onMap = map->tileInside(tx, ty);
    // Outside the execution phase a fortification slot on the tile stands in for the terrain. The
    // order of the tests matters: the cell is fetched only for a tile on the map and the host
    // called only when there is one.
    if (onMap && !world.isExecutionPhase() && host &&
        host->fortificationSlotAt(map->cellGrid.cellAtTile(tx, ty), tx, ty, slot)) {
        n.tileExposure = exposureOfTerrainClass(slot.groundClass);
        n.edgeExposure = exposureOfTerrainClass(slot.edgeClass[d]);
    } else {
        BattleMap::TerrainCover cover;
        map->terrainCoverAt(d, std::min<uint32_t>(posture, 2), at.x, at.y, &cover);
        n.tileExposure = exposureOfTerrainClass(cover.coverClass);
        n.edgeExposure = exposureOfTerrainClass(cover.edgeClass);
    }
    const int32_t ax = tx + directionTable[o].dx, ay = ty + directionTable[o].dy;
    const int32_t bx = tx - directionTable[o].dx, by = ty - directionTable[o].dy;
    // The inside test has to come first, since tileGivesCover reads the terrain without checking
    // bounds.
    n.aheadInside = map->tileInside(ax, ay);
    n.aheadCovers = n.aheadInside && tileGivesCover(*map, ax, ay);
    n.behindInside = map->tileInside(bx, by);
    n.behindCovers = n.behindInside && tileGivesCover(*map, bx, by);
    return coverLevelOf(n);
}

// Gathers only the facts the two flags ask for and hands them to chooseFiringPosture. An unarmed
// man gets his wish back before any ground is read.
uint32_t Soldier::firingPosture(uint32_t desired, bool checkWeapon, bool checkTerrain) const {
    FiringPostureInput in;
    in.desired = std::min<uint32_t>(desired, 2);
    in.checkWeapon = checkWeapon;
    in.checkTerrain = checkTerrain;
    in.hasWeapon = primaryWeapon != nullptr;
    if (!in.hasWeapon) return in.desired;
    if (checkTerrain) {
        in.coverLevel = coverLevel(0.0f);
        const Vec3 at = WorldObject::position;
        in.feetHeight = at.z;
        if (const BattleMap* map = currentMap) {
            const float h = heading();
            for (uint32_t i = 1; i <= kFiringGroundSamples; ++i) {
                const float g = map->heightAt(at.x + float(i) * std::cos(h), at.y + float(i) * std::sin(h));
                // Unusable heights are skipped. If no sample counts, the highest ground stays at
                // -1e30 and every posture clears it.
                if (std::isfinite(g) && g >= -1e24f) in.highestGroundAhead = std::max(in.highestGroundAhead, g);
            }
        }
    }
    if (checkWeapon) {
        // Without a source the classes keep their default of 1, so the weapon never changes the
        // posture.
        if (const WeaponPostureSource* source = weaponPostureSource())
            for (uint32_t k = 0; k < 3; ++k) in.fireClass[k] = source->postureFireClass(*primaryWeapon, k);
    }
    return chooseFiringPosture(in);
}

// Returns 0 for a clear line up to 2 for full shielding, and 0 throughout when no source is
// installed.
uint32_t Soldier::blastShielding(const Vec3& point) const {
    const BlastShelterSource* source = blastShelterSource();
    if (!source) return 0;
    // The line runs a centimetre past the blast point so that an object at the
    // point itself counts as between.
    auto lineTo = [&](const Vec3& from) {
        Vec3 to = point;
        const Vec3 d = point - from;
        const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // A blast exactly at the start point has no direction to extend, so the end stays on the
        // point and the division by zero is avoided.
        if (len > 0.0f) to = point + d * (0.01f / len);
        return std::min<uint32_t>(source->lineObstruction(from, to), 2);
    };
    // A rider whose station does not shelter him, or whose vehicle is static, gets 2 at once from
    // an armoured carrier. From any other the line starts at his position, not at his head.
    if (carrier && (!source->stationShelters(*carrier, *this) || source->isStaticVehicle(*carrier)))
        return source->isArmoured(*carrier) ? 2u : lineTo(WorldObject::position);
    // On foot or inside a moving hull: from the head.
    const Vec3 head = WorldObject::position + Vec3(0.0f, 0.0f, eyeHeightOfPosture(posture));
    return lineTo(head);
}

// Weighs prone, kneeling and standing by fuzzy rules over three pressure degrees (u) and four
// cover degrees (v), then lets the random number choose in proportion to the weights. The same
// inputs give the same posture.
uint32_t Soldier::drawPosture(uint32_t random, const float u[3], const float v[4]) {
    // The highest entries of the three tables, 7, 6 and 5, are the last indices of their level
    // lists. A changed rule or list must keep this match, as must the counts passed to weigh.
    static constexpr int32_t kProneRules[12] = {5, 6, 7, 4, 5, 7, 1, 2, 5, 0, 0, 0};
    static constexpr int32_t kKneelRules[12] = {2, 1, 0, 4, 2, 0, 4, 4, 5, 3, 5, 6};
    static constexpr int32_t kStandRules[12] = {0, 0, 0, 0, 0, 0, 2, 1, 0, 5, 4, 3};
    static constexpr float kProneLevels[8] = {0.0f, 0.2f, 0.4f, 0.5f, 0.6f, 0.8f, 0.95f, 1.0f};
    static constexpr float kKneelLevels[7] = {0.0f, 0.01f, 0.2f, 0.3f, 0.4f, 0.5f, 0.7f};
    static constexpr float kStandLevels[6] = {0.0f, 0.05f, 0.15f, 0.3f, 0.5f, 0.7f};
    float uDegrees[3] = {u[0], u[1], u[2]};
    float vDegrees[4] = {v[0], v[1], v[2], v[3]};
    const FuzzySet pressureSet{3, uDegrees}, coverSet{4, vDegrees};
    auto weigh = [&](const int32_t* rules, const float* levels, int32_t n) {
        float out[8] = {};
        FuzzySet o{n, out};
        applyFuzzyRules2(rules, coverSet, pressureSet, o);
        return fuzzyWeightedMean(o, levels);
    };
    const float p = weigh(kProneRules, kProneLevels, 8);
    const float k = weigh(kKneelRules, kKneelLevels, 7);
    const float s = weigh(kStandRules, kStandLevels, 6);
    const uint32_t n = uint32_t(1000.0f * (p + k + s));
    // Weights that add up to less than a thousandth give standing, which also keeps the modulo
    // below from dividing by zero.
    if (n < 1) return 0;
    // The draw falls somewhere along the weights laid end to end. With 0.5, 0.3 and 0.2 a draw of
    // 0.62 passes prone but not 0.8, so he kneels.
    const float r = float(random % n) / 1000.0f;
    if (p >= r) return 2;
    if (p + k >= r) return 1;
    return 0;
}

// Rules are tried in order and the first that applies decides: crew duty, the soldier he serves,
// certain actions and states, movement orders, and last the choice at rest.
uint32_t Soldier::preferredPosture() {
    SoldierWorld& world = soldierWorld();
    const Vec3 at = WorldObject::position;
    const bool inBuilding = world.buildingAt(at.x, at.y, at.z);
    const bool onBridge = !inBuilding && world.bridgeAt(at.x, at.y, at.z);
    uint32_t p = posture;
    Unit* u = unit();
    // Makes a man stand on a water tile, whatever posture was chosen. Floors and decks lie above
    // the tile, so it is skipped there. The movement answers below return without it.
    auto waterCheck = [&](uint32_t q) {
        if (inBuilding || onBridge || q == 0) return q;
        const BattleMap* map = currentMap;
        int32_t tx = 0, ty = 0;
        if (map && queryTileOf(*map, at.x, at.y, tx, ty) && terrainTypeTable[map->tile(tx, ty).terrain].water) return 0u;
        return q;
    };
    if (crewRole != 0 && crewRole != kNoCrewRole && team) {
        // Crew members take the posture their weapon's holder would take.
        Weapon* held = nullptr;
        Soldier* holder = team->holder(held);
        // Asking the holder runs this same method on him, so the test against this keeps a man
        // from asking himself without end. With no other holder the answer is prone.
        return waterCheck(holder && holder != this ? holder->preferredPosture() : 2u);
    }
    if (servedSoldier && servedSoldier != this) return waterCheck(servedSoldier->posture);
    if (followUpAction == 4 || followUpAction == 5 || state == 82 || state == 83) return 0;
    if (u && u->startDelay() == 0) {
        const size_t n = u->waypoints.size();
        const bool busyMoving = isInAction() && (!moveQueue.empty() || isMovingByState() || (state >= 5 && state <= 8) ||
                                                 queuedOrderIsMove());
        // A single waypoint counts as movement only if he is really on his way; two or more always
        // do. A unit whose start delay still runs is treated as at rest.
        if (n >= 2 || (n == 1 && busyMoving)) {
            const uint32_t c = orderKindRow(u->waypoints.front().kind).speedClass;
            if (c == 2) return 2;
            if (c == 7) return world.unitPressure(*u) > 0.0f ? 2 : 1;
            return 1;
        }
    }
    // At rest: the fuzzy draw from the unit's pressure and the cover of the tile.
    const float pressure = u ? world.unitPressure(*u) / 100.0f : 0.0f;
    // Ties the draw to the man and his spot, so he does not change posture at every call while he
    // stays put. The inner cast to int32_t is needed because converting a negative float straight
    // to unsigned is undefined.
    const uint32_t seed = uint32_t(id) * 2654435761u + uint32_t(int32_t(17.0f * at.y + 13.0f * at.x));
    const bool deployed = primaryWeapon && world.weaponDeployed(primaryWeapon);
    // In a building without shelter he kneels under strong pressure. Otherwise kneeling is still
    // the wish, but a deployed weapon may move him to another posture.
    if (inBuilding && !isSheltered(false)) {
        if (pressure >= kHoldPosturePressure) return 1;
        return waterCheck(firingPosture(1, deployed, false));
    }
    // Adding the seed to the game time sets each man's turn to reconsider by his own number: over
    // 1000 successive time values, 25 let him go on to the draw.
    if (posture == 2 && !deployed &&
        (world.isExecutionPhase() || pressure >= kStayPronePressure || coverLevel(0.0f) == 2) &&
        (gameTimeNow() + seed) % 1000u < kStayProneOutOf1000)
        return waterCheck(2);
    auto rising = [](float x, float a, float b) { return std::clamp((x - a) / (b - a), 0.0f, 1.0f); };
    // The degrees of no, light and heavy pressure overlap: 0.3 gives 0, 0.5 and 0.5, and 0.005
    // gives 0.5, 0.05 and 0.
    const float uSet[3] = {1.0f - rising(pressure, 0.0f, 0.01f),
                           std::min(rising(pressure, 0.0f, 0.1f), 1.0f - rising(pressure, 0.1f, 0.5f)),
                           rising(pressure, 0.1f, 0.5f)};
    float vSet[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // A building counts wholly as the fourth cover set, a bridge almost wholly as the first. Only
    // open ground reads the tile.
    if (inBuilding) {
        vSet[3] = 1.0f;
    } else if (onBridge) {
        vSet[0] = 0.9f;
        vSet[1] = 0.1f;
    } else {
        float c = 0.0f;
        const BattleMap* map = currentMap;
        int32_t tx = 0, ty = 0;
        if (map && queryTileOf(*map, at.x, at.y, tx, ty)) {
            const uint32_t d = (octantOfAngle(heading()) + 4) % 8;
            const uint32_t a = uint32_t(terrainTypeTable[map->tile(tx, ty).terrain].coverClass);
            const uint32_t e = map->edgeClass(tx, ty, d);
            auto column2 = [](uint32_t row) { return row < terrainClassTable.size() ? terrainClassTable[row].postureCover[0] : 0.0f; };
            // The better of the edge and the tile counts; off the map c stays 0, which means no
            // cover.
            c = std::max(column2(e), column2(a));
        }
        // Cover of 0.15 gives 0.75, 0.5, 0 and 0. The fourth set needs a value above 98.
        vSet[0] = 1.0f - rising(c, 0.1f, 0.3f);
        vSet[1] = std::min(rising(c, 0.1f, 0.2f), 1.0f - rising(c, 0.2f, 1.0f));
        vSet[2] = rising(c, 0.21f, 1.0f);
        vSet[3] = rising(c, 98.0f, 99.0f);
    }
    p = drawPosture(seed, uSet, vSet);
    // Under strong pressure the drawn posture stands even if the weapon cannot fire from it. Below
    // that it is adjusted, with the ground ahead checked only in the open.
    if (pressure < kHoldPosturePressure) p = firingPosture(p, deployed, !inBuilding && !onBridge);
    return waterCheck(p);
}
