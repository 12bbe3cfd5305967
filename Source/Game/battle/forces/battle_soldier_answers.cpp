// What the battle answers its soldiers of itself: to a soldier at rest who
// looks for a fallen comrade, which casualty he goes to, whether the spot
// beside him is free and whether he stands in a building's storey; to every
// soldier, who plays, the phase and the mission's date.
#include <algorithm>
#include <vector>

#include "battle/battle.h"
#include "battle/combat/battle_combat_worlds.h"
#include "battle/forces/battle_force_worlds.h"
#include "battle/phase_table.h"
#include "journal/battle_environment.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "soldiers/soldier.h"
#include "soldiers/states/soldier_comrades.h"
#include "units/team/team_world.h"

namespace {

// Whether two cells are on the same floor: both in the open, or both storey
// cells of one building at the same storey.
bool sameFloor(const MapCell& a, const MapCell& b) {
    if (a.isStoreyCell() != b.isStoreyCell()) return false;
    return !a.isStoreyCell() || (a.building == b.building && a.buildingStorey() == b.buildingStorey());
}

}  // namespace

Soldier* BattleSoldierWorld::findCasualtyToAid(uint32_t side, const Unit* unit, const Vec3& point, bool randomPick,
                                               bool& valuable) const {
    valuable = false;
    BattleMap* map = battle.map;
    if (!map || !tendsCasualties) return nullptr;
    const MapCell& here = map->cellAt(point);
    // Nobody tends a man through a floor: the search sees only the asker's.
    std::vector<Soldier*> candidates;
    candidates.reserve(battle.primarySoldiers.size());
    for (Soldier* s : battle.primarySoldiers)
        if (s && s->tag.side == side && !s->isInAction() && sameFloor(here, map->cellAt(s->WorldObject::position)))
            candidates.push_back(s);
    if (candidates.empty()) return nullptr;
    // Whoever tends one of them already, wherever he stands, keeps him.
    for (Soldier* s : battle.primarySoldiers)
        if (s && s->isInAction() && s->aidedSoldier && std::find(candidates.begin(), candidates.end(), s) == candidates.end())
            candidates.push_back(s);
    CasualtyAidQuery query;
    query.side = side;
    query.unit = unit;
    query.point = point;
    query.randomPick = randomPick;
    query.nowMs = battleEnv().gameTime();
    BattleCombatDraws draws(battle);
    return chooseCasualtyToAid(candidates, query, draws, valuable);
}

bool BattleSoldierWorld::routeNodeTaken(const Vec3& point, const Soldier& exclude) const {
    return battle.isRouteNodeOccupied(teamWorld().routeNodeIdAt(point), &exclude, false, nullptr);
}

bool BattleSoldierWorld::inBuildingStoreyCell(const Soldier& s) const {
    return battle.map && battle.map->cellAt(s.WorldObject::position).isStoreyCell();
}

uint32_t BattleSoldierWorld::phaseReplayKind() const { return uint32_t(std::max(battle.phaseRow().replayKind, 0)); }

bool BattleSoldierWorld::isExecutionPhase() const { return battle.phaseRow().kind == 2; }

bool BattleSoldierWorld::gameClockRunning() const { return battleEnv().gameClockRunning(); }

int32_t BattleSoldierWorld::battleMonth() const { return battle.mission.month; }

int32_t BattleSoldierWorld::battleYear() const { return battle.mission.year; }
