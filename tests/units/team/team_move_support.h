// A team on a small flat map with a timer queue: the world records what the
// team hands its soldiers (queued orders, placements, headings) and answers
// their route nodes and cells from the positions the test gives them.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "../../map/route_fixture.h"
#include "core/time/game_timer.h"
#include "map/battle_map.h"
#include "map/terrain/terrain_types.h"
#include "team_test_support.h"

namespace teammove {

using namespace teamtest;

class MoveWorld : public FakeTeamWorld {
public:
    using FakeTeamWorld::FakeTeamWorld;
    std::map<const Soldier*, std::vector<uint32_t>> ordersGiven;
    std::map<const Squad*, std::vector<Team*>> squads;
    std::map<const Soldier*, Vec3> placedAt;
    std::map<const Soldier*, float> headings;
    std::set<const Soldier*> busy;
    bool deployment = false;
    std::function<void(Team&)> onCorners;
    std::function<bool(Team&)> onMineStep;

    // Soldiers with a queued move (kind 23) count as busy until they arrive.
    std::set<const Soldier*> walking;
    void queueSoldierOrder(Soldier* s, const EntityOrder& o) override {
        ordersGiven[s].push_back(o.kind);
        if (o.kind == 23) walking.insert(s);
    }
    uint32_t soldierRouteNodeId(Soldier* s) const override {
        return routeNodeIdAt(env.soldierFacts(s).position);
    }
    bool soldierIsBusy(Soldier* s) const override { return busy.count(s) != 0 || walking.count(s) != 0; }
    void placeSoldierAt(Soldier* s, const Vec3& p, bool) override {
        placedAt[s] = p;
        env.soldiers[s].position = p;
        if (currentMap)
            env.soldiers[s].cell =
                currentMap->cellGrid.cellAtTile(BattleMap::roundToTile(p.x), BattleMap::roundToTile(p.y)).number;
    }
    void setSoldierHeading(Soldier* s, float h) override { headings[s] = h; }
    void squadTeams(const Squad* q, std::vector<Team*>& out) const override {
        auto it = squads.find(q);
        out = it == squads.end() ? std::vector<Team*>() : it->second;
    }
    bool phaseAllowsDeployment() const override { return deployment; }
    void postAtBuildingCorners(Unit& u) override {
        if (onCorners) onCorners(static_cast<Team&>(u));
    }
    bool clearMinefieldStep(Team& t, int32_t) override { return onMineStep ? onMineStep(t) : false; }
    uint32_t lastOrder(const Soldier* s) const {
        auto it = ordersGiven.find(s);
        return it == ordersGiven.end() || it->second.empty() ? 0 : it->second.back();
    }
};

// Flat dirt of blocks x blocks (16 m each), every cell linked to its neighbours.
inline std::unique_ptr<BattleMap> flatMap(int32_t blocks) {
    auto map = std::make_unique<BattleMap>(blocks, blocks, nullptr);
    for (int32_t cy = 0; cy < map->cellRows; ++cy)
        for (int32_t cx = 0; cx < map->cellsPerRow; ++cx) map->fillSquare(cx, cy, kTerrainDirt);
    return map;
}

inline void finishCells(BattleMap& map) {
    map.markObstacleProximity();
    map.cellGrid.createSquareCells();
    routefix::linkSquareNeighbours(map);
}

inline uint32_t cellNumber(const BattleMap& map, int32_t cx, int32_t cy) { return uint32_t(cy * map.cellsPerRow + cx); }

struct MoveScope {
    TeamTestScope base;
    MoveWorld world{base.env};
    TimerQueue queue;
    MoveScope() {
        installTeamWorld(&world);
        base.env.phase = 2;
    }
    ~MoveScope() { installTeamWorld(nullptr); }
};

// Stands the soldier on the tile (x, y): his position and cell follow.
inline void standAt(TeamTestEnv& env, const BattleMap& map, Soldier* s, int32_t x, int32_t y) {
    SoldierFacts& f = env.soldiers[s];
    f.position = Vec3(float(x), float(y), 0.0f);
    f.cell = map.cellGrid.cellAtTile(x, y).number;
}

}  // namespace teammove
