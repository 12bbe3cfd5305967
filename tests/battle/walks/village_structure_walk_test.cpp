// Teams of the village battle walking into a house and onto the bridge: a rifle
// team ordered to the upper storey of a two-storey house goes in by a door, up
// the stairs and to its spots there, a team ordered onto the bridge's deck
// stands on the deck at its height, and a team sent from one end of the bridge
// to beyond the other crosses on the deck, as does one sent from a field beside
// the bridge to a field across the stream. A team crossing the village 300 m
// only ever steps from a cell into one the route graph links to it. In every tick of the computed minutes no
// soldier stands in a wall, on a house's ground outside its floor, or in water
// he cannot wade.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "battle/battle_test_support.h"
#include "battle/forces/battle_force_maker.h"
#include "battle/links/soldier_team_links.h"
#include "battle/turns/turn_playback.h"
#include "engine/engine_test_clock.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "map/terrain/terrain_types.h"
#include "soldiers/figure/figure_tables.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "structures/bridge.h"
#include "structures/building.h"
#include "units/game_entity.h"
#include "units/tables/team_types.h"
#include "units/team/team_states.h"

namespace {

constexpr uint32_t kStructureWalkStepMs = 50;
constexpr int32_t kStructureImpassableCost = 9999;
// How far a walking soldier's feet may be from the ground he walks on (ground
// cover and the stride's bob).
constexpr float kStructureWalkFeetToGround = 0.6f;
// The terrain of the stream-bed overlay: passable ground, not water.
constexpr uint32_t kStructureWalkStreamBed = 105;

// The storey of a height in a building (clamped into its storeys).
int32_t structureWalkStorey(const Building& b, float z) {
    const int32_t k = int32_t(std::floor((z - b.baseHeight()) / b.storeyHeight + 0.25f));
    return std::clamp(k, 0, int32_t(b.storeys.size()) - 1);
}

// Whether an opening of the storey lies within a cell of the floor cell.
bool structureWalkNearOpening(const Building& b, int32_t storey, int32_t gx, int32_t gy) {
    for (const Building::Wall& w : b.storeys[size_t(storey)].walls)
        for (const Building::WallOpening& o : w.openings)
            if (std::abs(int32_t(o.x) - gx) <= 1 && std::abs(int32_t(o.y) - gy) <= 1) return true;
    return false;
}

// What is wrong with a soldier standing at the point, or empty: inside a house
// he stands on its floor (a wall cell only in a doorway), outside on ground he
// may tread, off a deck not in water too deep.
std::string structureWalkFault(const Battle& b, const Vec3& p) {
    const BattleMap& map = *b.map;
    for (const Building* building : b.buildings) {
        if (!building->containsPoint(p.x, p.y)) continue;
        const int32_t storey = structureWalkStorey(*building, p.z);
        const Vec3 g = building->inverseGridTransform(p);
        const int32_t gx = int32_t(std::floor(g.x + 0.5f)), gy = int32_t(std::floor(g.y + 0.5f));
        const Building::Storey& s = building->storeys[size_t(storey)];
        if (!s.floorGrid.inside(gx, gy)) return "outside the floor grid of a house";
        const uint8_t cell = s.floorGrid.at(gx, gy);
        if (cell == kFloorCellOutside) return "on a house's ground outside its floor";
        if (cell == kFloorCellWall && !structureWalkNearOpening(*building, storey, gx, gy)) return "in a wall";
        return {};
    }
    for (const Bridge* bridge : b.bridges) {
        Vec3 q = p;
        if (bridge->deckHeightAt(q, false) && std::fabs(q.z - p.z) < 1.0f) return {};
    }
    const int32_t x = BattleMap::roundToTile(p.x), y = BattleMap::roundToTile(p.y);
    if (!map.tileInside(x, y)) return "off the map";
    if (tileMovementCost(map.tile(x, y), 0) >= kStructureImpassableCost) return "on ground nobody treads";
    if (std::fabs(p.z - map.groundHeightAt(p.x, p.y)) > kStructureWalkFeetToGround) return "off the ground";
    return {};
}

// The battle's soldier world with an eye on the walk, as in the village walk:
// each moving soldier's tick passes here and his place is checked.
class StructureTrackingSoldierWorld : public LinkedSoldierWorld {
public:
    void placeSoldierInList(bool primary, Soldier* s) override {
        if (battleInstance) battleInstance->placeSoldierInList(primary, s);
    }
    float excessLoadKg(const Soldier& s) const override {
        // Only the computed ticks walk: the replay puts the soldiers back at
        // the turn's start and plays their records, which is no step of theirs.
        if (watched && watched->map && s.team == team && TurnPlayback::turnBeingComputed()) {
            ++samples;
            const Vec3 p = s.WorldObject::position;
            std::string fault = structureWalkFault(*watched, p);
            // From one map cell he only steps into a cell the graph links to it
            // (through a door, up the stairs, onto a deck).
            const uint32_t cell = watched->map->cellAt(p).number;
            auto last = lastCells.find(&s);
            if (last != lastCells.end() && last->second != cell) {
                const MapCellGrid& grid = watched->map->cellGrid;
                if (grid[last->second].findLink(cell) < 0 && grid[cell].findLink(last->second) < 0)
                    fault += "stepped from cell " + std::to_string(last->second) + " to unlinked cell " +
                            std::to_string(cell);
                ++cellSteps;
            }
            lastCells[&s] = cell;
            bool onDeck = false;
            for (const Bridge* bridge : watched->bridges) {
                Vec3 q = p;
                if (bridge->deckHeightAt(q, false) && std::fabs(q.z - p.z) < 0.3f) onDeck = true;
            }
            deckSamples += onDeck ? 1 : 0;
            const int32_t tx = BattleMap::roundToTile(p.x), ty = BattleMap::roundToTile(p.y);
            if (!onDeck && watched->map->tileInside(tx, ty)) {
                const uint32_t t = watched->map->terrainAt(tx, ty);
                streamSamples += terrainTypeTable[t].water || t == kStructureWalkStreamBed ? 1 : 0;
            }
            for (uint32_t c : team->route) routeOverDeck = routeOverDeck || watched->map->cellGrid[c].isBridgeCell();
            if (firstFault.empty() && !fault.empty())
                firstFault = "soldier " + std::to_string(s.slotIndex()) + " " + fault + " at " + std::to_string(p.x) +
                             "," + std::to_string(p.y) + "," + std::to_string(p.z);
        }
        return 0.0f;
    }
    mutable std::map<const Soldier*, uint32_t> lastCells;
    mutable uint32_t deckSamples = 0;
    mutable uint32_t streamSamples = 0;  // off a deck, in the stream's water or on its bed
    mutable bool routeOverDeck = false;
    mutable uint32_t cellSteps = 0;
    const Battle* watched = nullptr;
    const Team* team = nullptr;
    mutable uint32_t samples = 0;
    mutable std::string firstFault;
};

class VillageStructureWalkTest : public battletest::WithRiflemanTables<battletest::BattleWithDataFixture> {
protected:
    void TearDown() override {
        WithRiflemanTables::TearDown();
        if (&soldierWorld() == &tracking) installSoldierWorld(nullptr);
    }
    Battle* startWatched() {
        env.mode = env.stored = 1;
        installSoldierWorld(&tracking);  // the battle keeps a world installed before it
        Battle& b = make(kStartPlaceholderRow);
        if (!startVillage(b)) return nullptr;
        tracking.watched = &b;
        return &b;
    }
    Team* orderedTeam(Battle& b, const Vec3& from, uint32_t destCell) {
        Team* team = battletest::placeRifleTeam(b, spec, 7, from);
        if (!team) return nullptr;
        tracking.team = team;
        EntityOrder move;
        move.init(1, destCell, -1.0f);
        team->queueOrder(move);
        return team;
    }
    // Computed minutes replayed frame by frame until the team rests at its
    // destination; every frame's places are checked too.
    bool playUntilArrived(Battle& b, const Team& team, int minutes) {
        for (int m = 0; m < minutes; ++m) {
            b.endPhase(false);
            for (int frame = 0; frame < 2000 && env.gameClockRunning(); ++frame) {
                env.setGameTime(env.gameTime() + kStructureWalkStepMs);
                clock.advance(kStructureWalkStepMs);
                b.update(kStructureWalkStepMs);
                b.afterDrawStep(false);
                for (const Soldier* s : team.soldiers) {
                    const std::string fault = structureWalkFault(b, s->WorldObject::position);
                    EXPECT_EQ(fault, "") << "replayed minute " << m << " soldier " << s->slotIndex();
                    if (!fault.empty()) return false;
                }
            }
            b.endPhase(false);
            bool resting = team.state == kTeamStateIdle && team.waypoints.empty();
            for (const Soldier* s : team.soldiers) resting = resting && s->moveQueue.empty();
            if (resting) return true;
        }
        return false;
    }
    // A team ordered from one bank to the other goes over the deck, never into
    // the stream, and comes to rest on the far bank.
    void crossesOnTheDeck(Battle& b, const Vec3& from, const Vec3& to) {
        Team* team = orderedTeam(b, from, b.map->cellGrid.cellAtTile(BattleMap::roundToTile(to.x),
                                                                     BattleMap::roundToTile(to.y)).number);
        ASSERT_NE(team, nullptr);
        const bool arrived = playUntilArrived(b, *team, 4);
        EXPECT_EQ(tracking.firstFault, "") << "nobody wades where he cannot or steps between unlinked cells";
        ASSERT_TRUE(arrived);
        EXPECT_TRUE(tracking.routeOverDeck) << "the team's way led over the bridge";
        EXPECT_GT(tracking.deckSamples, 0u) << "the soldiers crossed on the deck";
        EXPECT_EQ(tracking.streamSamples, 0u) << "nobody waded the stream";
        for (const Soldier* s : team->soldiers) {
            const Vec3 p = s->WorldObject::position;
            EXPECT_LT(std::hypot(p.x - to.x, p.y - to.y), 16.0f) << "soldier " << s->slotIndex() << " on the far bank";
        }
    }
    // Open ground 20..60 m from the point, away from every house.
    static bool openGroundNear(const Battle& b, const Vec3& centre, Vec3& out) {
        const BattleMap& map = *b.map;
        for (float d = 24.0f; d <= 60.0f; d += 6.0f)
            for (int deg = 0; deg < 360; deg += 30) {
                const float a = float(deg) * 3.14159265f / 180.0f;
                const Vec3 p(centre.x + d * std::cos(a), centre.y + d * std::sin(a), 0.0f);
                bool open = true;
                for (int dy = -4; dy <= 4 && open; ++dy)
                    for (int dx = -4; dx <= 4 && open; ++dx) {
                        const int32_t x = BattleMap::roundToTile(p.x) + dx, y = BattleMap::roundToTile(p.y) + dy;
                        open = map.tileInside(x, y) && tileMovementCost(map.tile(x, y), 0) < kStructureImpassableCost &&
                               !terrainTypeTable[map.terrainAt(x, y)].water &&
                               map.terrainAt(x, y) != kTerrainBuildingFootprint;
                        for (const Building* building : b.buildings)
                            open = open && !building->containsPoint(float(x), float(y));
                    }
                if (open) {
                    out = p;
                    return true;
                }
            }
        return false;
    }

    UnitSpec spec = battletest::rifleTeamSpec(1);
    StructureTrackingSoldierWorld tracking;
    enginetest::TestClock clock;
};

TEST_F(VillageStructureWalkTest, ATeamOrderedUpstairsGoesInByADoorAndUpTheStairsToItsSpots) {
    Battle* battle = startWatched();
    if (!battle) GTEST_SKIP() << "no village map in the data";
    Battle& b = *battle;
    Building* house = nullptr;
    for (Building* building : b.standingBuildings)
        if (!house && building->levelCount >= 2) house = building;
    ASSERT_NE(house, nullptr) << "the village has a two-storey house";
    Vec3 from;
    ASSERT_TRUE(openGroundNear(b, house->WorldObject::position, from));
    const uint32_t upstairs = house->firstCell + 1;
    Team* team = orderedTeam(b, from, upstairs);
    ASSERT_NE(team, nullptr);

    const bool arrived = playUntilArrived(b, *team, 4);
    EXPECT_GT(tracking.samples, 100u) << "the walk was watched";
    EXPECT_EQ(tracking.firstFault, "") << "nobody walks through a wall";
    EXPECT_GT(tracking.cellSteps, 0u) << "the soldiers went from cell to cell";
    ASSERT_TRUE(arrived) << "the team did not come to rest";

    // Every soldier upstairs, on the floor, on a floor cell of his own.
    const float upperFloor = house->baseHeight() + house->storeyHeight;
    std::set<std::pair<int32_t, int32_t>> cells;
    for (const Soldier* s : team->soldiers) {
        const Vec3 p = s->WorldObject::position;
        SCOPED_TRACE(::testing::Message() << "soldier " << s->slotIndex() << " at " << p.x << "," << p.y << "," << p.z);
        EXPECT_TRUE(house->containsPoint(p.x, p.y));
        EXPECT_NEAR(p.z, upperFloor, 0.3f);
        const Vec3 g = house->inverseGridTransform(p);
        const int32_t gx = int32_t(std::floor(g.x + 0.5f)), gy = int32_t(std::floor(g.y + 0.5f));
        ASSERT_TRUE(house->storeys[1].floorGrid.inside(gx, gy));
        EXPECT_LT(house->storeys[1].floorGrid.at(gx, gy), kFloorCellWall);
        cells.insert({gx, gy});
    }
    EXPECT_EQ(cells.size(), team->soldiers.size()) << "each on a floor cell of his own";

    // Ordered out again, the team comes down the stairs and out by a door to
    // where it came from.
    EntityOrder out;
    out.init(1, b.map->cellGrid.cellAtTile(BattleMap::roundToTile(from.x), BattleMap::roundToTile(from.y)).number,
             -1.0f);
    team->queueOrder(out);
    ASSERT_TRUE(playUntilArrived(b, *team, 4)) << "the team did not come out";
    EXPECT_EQ(tracking.firstFault, "");
    for (const Soldier* s : team->soldiers) {
        const Vec3 p = s->WorldObject::position;
        EXPECT_FALSE(house->containsPoint(p.x, p.y)) << "soldier " << s->slotIndex() << " still inside";
        EXPECT_LT(std::hypot(p.x - from.x, p.y - from.y), 16.0f) << "soldier " << s->slotIndex();
    }
}

TEST_F(VillageStructureWalkTest, ATeamOrderedOntoTheBridgeStandsOnItsDeck) {
    Battle* battle = startWatched();
    if (!battle) GTEST_SKIP() << "no village map in the data";
    Battle& b = *battle;
    ASSERT_FALSE(b.bridges.empty()) << "the village's road crosses its stream on a bridge";
    Bridge& bridge = *b.bridges.front();
    ASSERT_GE(bridge.firstCell, 0);
    Vec3 from;
    ASSERT_TRUE(openGroundNear(b, bridge.WorldObject::position, from));
    Team* team = orderedTeam(b, from, uint32_t(bridge.firstCell));
    ASSERT_NE(team, nullptr);

    const bool arrived = playUntilArrived(b, *team, 4);
    EXPECT_GT(tracking.samples, 100u);
    EXPECT_EQ(tracking.firstFault, "") << "nobody wades where he cannot";
    ASSERT_TRUE(arrived);
    for (const Soldier* s : team->soldiers) {
        Vec3 p = s->WorldObject::position;
        SCOPED_TRACE(::testing::Message() << "soldier " << s->slotIndex() << " at " << p.x << "," << p.y << "," << p.z);
        const float z = p.z;
        ASSERT_TRUE(bridge.deckHeightAt(p, true)) << "on the deck";
        EXPECT_NEAR(z, p.z, 0.3f) << "at the deck's height";
    }
}

// Dry ground on the deck's axis beyond its end (`beyond` metres out, the far end
// for a positive side), the first open spot from 16 m out.
bool structureWalkBeyondDeck(const Battle& b, const Bridge& bridge, bool farEnd, Vec3& out) {
    const BattleMap& map = *b.map;
    const float length = bridge.row().length, across = bridge.row().width * 0.5f;
    for (float d = 16.0f; d <= 48.0f; d += 4.0f) {
        const Vec3 p = bridge.localToWorld(farEnd ? length + d : -d, across);
        bool open = true;
        for (int dy = -3; dy <= 3 && open; ++dy)
            for (int dx = -3; dx <= 3 && open; ++dx) {
                const int32_t x = BattleMap::roundToTile(p.x) + dx, y = BattleMap::roundToTile(p.y) + dy;
                open = map.tileInside(x, y) && tileMovementCost(map.tile(x, y), 0) < kStructureImpassableCost &&
                       !terrainTypeTable[map.terrainAt(x, y)].water;
            }
        if (open) {
            out = p;
            return true;
        }
    }
    return false;
}

// No water or stream bed within 4 m of the point, and ground a man treads.
bool structureWalkDry(const Battle& b, const Vec3& p) {
    const BattleMap& map = *b.map;
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx) {
            const int32_t x = BattleMap::roundToTile(p.x) + dx, y = BattleMap::roundToTile(p.y) + dy;
            if (!map.tileInside(x, y) || tileMovementCost(map.tile(x, y), 0) >= kStructureImpassableCost ||
                terrainTypeTable[map.terrainAt(x, y)].water || map.terrainAt(x, y) == kStructureWalkStreamBed)
                return false;
        }
    return true;
}

TEST_F(VillageStructureWalkTest, ATeamSentOverTheBridgeCrossesOnItsDeck) {
    Battle* battle = startWatched();
    if (!battle) GTEST_SKIP() << "no village map in the data";
    Battle& b = *battle;
    ASSERT_FALSE(b.bridges.empty());
    const Bridge& bridge = *b.bridges.front();
    Vec3 from, to;
    ASSERT_TRUE(structureWalkBeyondDeck(b, bridge, false, from));
    ASSERT_TRUE(structureWalkBeyondDeck(b, bridge, true, to));
    crossesOnTheDeck(b, from, to);
}

TEST_F(VillageStructureWalkTest, ATeamSentToTheFarBankBesideTheBridgeCrossesOnItsDeckNotThroughTheStream) {
    Battle* battle = startWatched();
    if (!battle) GTEST_SKIP() << "no village map in the data";
    Battle& b = *battle;
    ASSERT_FALSE(b.bridges.empty());
    const Bridge& bridge = *b.bridges.front();
    // Dry open ground well off the deck's line on both banks: straight across
    // is through the stream, the deck a short way round, the ford 250 m away.
    Vec3 from, to, axisFrom, axisTo;
    ASSERT_TRUE(structureWalkBeyondDeck(b, bridge, false, axisFrom));
    ASSERT_TRUE(structureWalkBeyondDeck(b, bridge, true, axisTo));
    bool found = false;
    for (float side : {30.0f, -30.0f, 40.0f, -40.0f}) {
        if (found) break;
        const Vec3 shift = bridge.localToWorld(0.0f, side) - bridge.localToWorld(0.0f, 0.0f);
        from = axisFrom + Vec3(shift.x, shift.y, 0.0f);
        to = axisTo + Vec3(shift.x, shift.y, 0.0f);
        found = structureWalkDry(b, from) && structureWalkDry(b, to);
    }
    ASSERT_TRUE(found) << "dry ground beside both ends of the deck";
    crossesOnTheDeck(b, from, to);
}

// Two dry points 300 m apart with the village's middle between them.
bool structureWalkCrossing(const Battle& b, Vec3& from, Vec3& to) {
    const BattleMap& map = *b.map;
    Vec3 middle;
    for (const Building* building : b.buildings) middle = middle + building->WorldObject::position / float(b.buildings.size());
    auto open = [&](const Vec3& p) {
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx) {
                const int32_t x = BattleMap::roundToTile(p.x) + dx, y = BattleMap::roundToTile(p.y) + dy;
                if (!map.tileInside(x, y) || tileMovementCost(map.tile(x, y), 0) >= kStructureImpassableCost ||
                    terrainTypeTable[map.terrainAt(x, y)].water)
                    return false;
                for (const Building* building : b.buildings)
                    if (building->containsPoint(float(x), float(y))) return false;
            }
        return true;
    };
    for (int degrees = 0; degrees < 360; degrees += 15) {
        const float a = float(degrees) * 3.14159265f / 180.0f;
        from = middle - Vec3(std::cos(a), std::sin(a), 0.0f) * 150.0f;
        to = middle + Vec3(std::cos(a), std::sin(a), 0.0f) * 150.0f;
        if (open(from) && open(to)) return true;
    }
    return false;
}

TEST_F(VillageStructureWalkTest, ATeamCrossingTheVillageStepsOnlyBetweenLinkedCells) {
    Battle* battle = startWatched();
    if (!battle) GTEST_SKIP() << "no village map in the data";
    Battle& b = *battle;
    ASSERT_FALSE(b.buildings.empty());
    Vec3 from, to;
    ASSERT_TRUE(structureWalkCrossing(b, from, to));
    Team* team = orderedTeam(b, from, b.map->cellGrid.cellAtTile(BattleMap::roundToTile(to.x),
                                                                 BattleMap::roundToTile(to.y)).number);
    ASSERT_NE(team, nullptr);
    // The team runs until its men tire, within the first minute, and crosses
    // at the quick pace: twelve minutes leave room for the detours.
    const bool arrived = playUntilArrived(b, *team, 12);
    EXPECT_EQ(tracking.firstFault, "") << "every step between cells follows a link";
    EXPECT_GT(tracking.cellSteps, 30u) << "the walk went through many cells";
    ASSERT_TRUE(arrived);
    for (const Soldier* s : team->soldiers) {
        const Vec3 p = s->WorldObject::position;
        EXPECT_LT(std::hypot(p.x - to.x, p.y - to.y), 16.0f) << "soldier " << s->slotIndex();
    }
}

}  // namespace
