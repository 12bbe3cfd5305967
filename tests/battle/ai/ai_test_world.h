// A small world for the computer player's tests: a real battle map of open
// ground (with water where a test lays it), units whose cell, strength and
// orders the world keeps, and a draw sequence the test controls.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "../../map/route_fixture.h"
#include "battle/ai/ai_group.h"
#include "battle/ai/ai_plan.h"
#include "battle/ai/ai_world.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "map/terrain/terrain_types.h"
#include "units/unit.h"
#include "units/unit_environment.h"

namespace aitest {

// Stands in for the battle behind the AiWorld interface, so that a test can run the computer
// player's groups against facts it sets by hand. Questions about a unit are mostly answered from
// its AiTestUnitState record, and orders are mostly written into that record without being carried
// out: a waypoint moves nobody. A test makes the world, lays any water, calls finish(), adds units
// and groups, and afterwards reads the records.
class AiTestUnit : public MemberlessUnit {
public:
    AiTestUnit(uint32_t side, uint8_t group, bool squad = false, uint8_t firstNumber = 0)
        : MemberlessUnit(side, 0, 0, 0, squad, 0, "", firstNumber, group) {}
};

// One unit's facts and the orders it received. The defaults describe a fresh, active unit of four
// soldiers in cell 0, so a test sets only what differs.
struct AiTestUnitState {
    uint32_t cell = 0;
    uint32_t soldiers = 4;
    bool active = true;
    float engaged = 0.0f;
    float effectiveness = 1.0f;
    bool assaultItems = false;
    bool ready = true;
    Unit* squad = nullptr;                 // the squad a team belongs to
    uint32_t teamsLeft = 1;                // a squad's teams
    std::vector<Unit*> detachedTeams;      // a split squad's teams standing alone
    std::vector<Waypoint> waypoints;
    int32_t selectedIndexAtOrder = -2;  // the selected waypoint index when the last waypoint came
    uint32_t commandsCleared = 0;
    bool noTarget = false;
    bool hasArc = false;
    TargetArc arc;
    // Set by face() and not reset by the world; a test that looks for a second turn has to clear
    // it first.
    bool faced = false;
    Vec3 facePoint;
    struct AreaFire {
        Vec3 point;
        bool flag;
        uint32_t seconds;
    };
    std::vector<AreaFire> areaFire;
};

// Owns the map, groups and units. The map is declared first and so destroyed last, after the
// groups and units that may refer to it.
class AiTestWorld : public AiWorld {
public:
    // A map of blocks x blocks (2 x blocks cells a side) of open grass.
    explicit AiTestWorld(int32_t blocks = 16) : rng(11) {
        // With the default 16 blocks the map is 32 x 32 cells.
        testMap = std::make_unique<BattleMap>(blocks, blocks, nullptr);
        for (int32_t cy = 0; cy < testMap->cellRows; ++cy)
            for (int32_t cx = 0; cx < testMap->cellsPerRow; ++cx) testMap->fillSquare(cx, cy, kTerrainGrass);
    }
    // A map made elsewhere, its cells already linked (finish() is not called).
    explicit AiTestWorld(std::unique_ptr<BattleMap> ready) : testMap(std::move(ready)), rng(11) {}
    // Water over the cells (x0..x1, y0..y1) inclusive; then finish().
    void water(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        for (int32_t cy = y0; cy <= y1; ++cy)
            for (int32_t cx = x0; cx <= x1; ++cx) testMap->fillSquare(cx, cy, kTerrainWater);
    }
    // Call it after the last water(): these steps run over the terrain as it then stands, and
    // squares filled later are not taken into account.
    void finish() {
        testMap->markObstacleProximity();
        testMap->cellGrid.createSquareCells();
        routefix::linkSquareNeighbours(*testMap);
    }
    // Cells are numbered row by row: on a map 32 cells wide, (3, 2) is 2 x 32 + 3 = 67. There is
    // no range check, so x = -1 in row 1 would name cell 31, the end of row 0.
    uint32_t cellNumber(int32_t x, int32_t y) const { return uint32_t(y * testMap->cellsPerRow + x); }
    MapCell& cell(int32_t x, int32_t y) { return testMap->cellGrid[cellNumber(x, y)]; }

    // The unit is held by pointer, so the returned reference and the address that keys its record
    // stay valid as more units are added.
    AiTestUnit& addUnit(uint32_t side, uint8_t group, int32_t x, int32_t y) {
        units.push_back(std::make_unique<AiTestUnit>(side, group));
        state[units.back().get()].cell = cellNumber(x, y);
        return *units.back();
    }
    // Creates a default record for a unit that has none, so squads and teams made outside
    // addUnit() can be described too.
    AiTestUnitState& of(const Unit& u) { return state[&u]; }
    // Makes the group on first request, while existingGroup() only looks it up and returns null
    // for one that was not asked for here.
    AiGroup& group(uint32_t side, uint32_t number) {
        auto& g = groups[{side, number}];
        if (!g) g = std::make_unique<AiGroup>(*this, side, number);
        return *g;
    }

    uint32_t gameTime() const override { return now; }
    uint32_t playMode() const override { return mode; }
    // Hands out the test's own draws first, front to back, and then numbers from the seeded
    // generator, at least 0 and below 1. With draws {0.2, 0.9} the third call is the first to use
    // the generator.
    float random01() override {
        if (!draws.empty()) {
            const float d = draws.front();
            draws.erase(draws.begin());
            return d;
        }
        return float(rng() % 1000000u) / 1000000.0f;
    }
    AiPlanQueues& planQueues() override { return queues; }
    AiGroup* existingGroup(uint32_t side, uint32_t number) override {
        auto it = groups.find({side, number});
        return it == groups.end() ? nullptr : it->second.get();
    }
    // Only side 0 has objectives here, numbered 0 to 14; the index is checked before it is used on
    // the array.
    bool objectiveHolds(uint32_t side, int32_t index) const override {
        return side == 0 && index >= 0 && index < 15 && objectiveOpen[size_t(index)];
    }
    float keptShare(uint32_t side) const override { return kept[side & 1u]; }
    BattleMap* map() override { return testMap.get(); }
    TimerQueue* timerQueue() override { return nullptr; }
    bool isActive(const Unit& u) const override { return stateOf(u).active; }
    bool canAct(const Unit& u) const override { return stateOf(u).active && stateOf(u).soldiers > 0; }
    uint32_t cellOf(const Unit& u) const override { return stateOf(u).cell; }
    // Nothing in the world removes waypoints, not even clearCommand(), so a unit keeps its orders
    // until the test empties the list.
    bool hasOrders(const Unit& u) const override { return !stateOf(u).waypoints.empty(); }
    uint32_t memberCount(const Unit& u, bool) const override { return stateOf(u).soldiers; }
    bool hasSoldierInCell(const Unit& u, uint32_t c) const override { return stateOf(u).cell == c; }
    Vec3 leaderPosition(const Unit& u) const override {
        Vec3 p;
        testMap->cellGrid[stateOf(u).cell].position(*testMap, p);
        return p;
    }
    // The size check comes first so that a number past the grid is refused, not looked up.
    // Passability is asked for class 0, the class mobilityClass() gives every unit.
    bool canEnterCell(const Unit&, uint32_t c) const override {
        return c < testMap->cellGrid.size() && testMap->cellGrid[c].isPassable(*testMap, 0);
    }
    uint32_t mobilityClass(const Unit&) const override { return 0; }
    float engagedShare(const Unit& u) const override { return stateOf(u).engaged; }
    float effectiveness(const Unit& u) const override { return stateOf(u).effectiveness; }
    bool readyToAdvance(const Unit& u) const override { return stateOf(u).ready; }
    bool carriesAssaultItems(const Unit& u) const override { return stateOf(u).assaultItems; }
    uint32_t fatigueLimitOfKind(uint32_t) const override { return 100; }
    Unit* squadOf(const Unit& u) const override { return stateOf(u).squad; }
    uint32_t subunitCount(const Unit& u) const override { return stateOf(u).teamsLeft; }
    void collectDetachedTeams(const Unit& squad, std::vector<Unit*>& out) const override {
        // Replaces whatever the caller's list held.
        out = stateOf(squad).detachedTeams;
    }

    void appendWaypoint(Unit& u, const Waypoint& w) override {
        of(u).waypoints.push_back(w);
        // Read at the moment of the order, because the selected index belongs to the shared unit
        // environment and may have changed by the time the test looks.
        of(u).selectedIndexAtOrder = unitEnv().selectedWaypointIndex();
    }
    // Counts the call and drops the arc flag; the recorded arc, the waypoints and the unit's own
    // command kind stay as they were.
    void clearCommand(Unit& u) override {
        ++of(u).commandsCleared;
        of(u).hasArc = false;
    }
    void setNoTarget(Unit& u, bool on) override { of(u).noTarget = on; }
    void coverArc(Unit& u, const TargetArc& arc) override {
        of(u).hasArc = true;
        of(u).arc = arc;
        // The kind is also set on the unit itself, for code that reads the unit's command and not
        // this world's record.
        u.command.kind = kCommandArc;
    }
    void face(Unit& u, const Vec3& p) override {
        of(u).faced = true;
        of(u).facePoint = p;
    }
    // Keeps only the number of the cell under the point, so leaderPosition() afterwards gives that
    // cell's position, not necessarily the point itself.
    void placeUnit(Unit& u, const Vec3& p, float) override { of(u).cell = testMap->cellAt(p).number; }
    void fireAtArea(Unit& u, const Vec3& p, bool flag, uint32_t seconds) override {
        of(u).areaFire.push_back({p, flag, seconds});
    }

    std::unique_ptr<BattleMap> testMap;
    AiPlanQueues queues;
    std::map<std::pair<uint32_t, uint32_t>, std::unique_ptr<AiGroup>> groups;
    std::vector<std::unique_ptr<AiTestUnit>> units;
    std::map<const Unit*, AiTestUnitState> state;
    uint32_t now = 1;
    uint32_t mode = 0;
    std::vector<float> draws;
    bool objectiveOpen[15] = {};
    float kept[2] = {1.0f, 1.0f};
    std::mt19937 rng;

private:
    // A const lookup that adds nothing: a unit without a record reads as the shared default,
    // active with four soldiers in cell 0.
    const AiTestUnitState& stateOf(const Unit& u) const {
        static const AiTestUnitState none;
        auto it = state.find(&u);
        return it == state.end() ? none : it->second;
    }
};

// A rectangle of cells (x0..x1, y0..y1) as an area.
inline CellSet aiArea(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // Both corners are included: (20, 10) to (24, 14) gives 5 x 5 = 25 cells. Corners given in
    // reverse order give an empty area.
    CellSet s;
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x) s.cells.insert({x, y});
    return s;
}

}  // namespace aitest
