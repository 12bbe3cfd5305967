// Putting a team down at once, without walking: at scenario set-up, when the
// player deploys before the battle, and when a team is turned to a new heading
// where it stands.
#include <cmath>
#include <numbers>

#include "units/team/team.h"
#include "units/team/team_map_access.h"
#include "units/team/team_states.h"
#include "units/unit_environment.h"

namespace {
float wrapHeading(float a) {
    constexpr float kTurn = 2.0f * std::numbers::pi_v<float>;
    // fmod keeps the sign of its input, so a negative remainder gets one turn added: -π/2 becomes
    // 3π/2.
    a = std::fmod(a, kTurn);
    if (a < 0.0f) a += kTurn;
    return a;
}
}  // namespace

void Team::clearSoldierPositions() {
    for (Soldier* s : soldiers) teamWorld().placeSoldierAt(s, Vec3(), false);
}

// The order matters: the crew is assigned and the weapon packed first, then the cell is chosen,
// then spots are assigned for that cell, and only then are soldiers moved. A negative heading
// means that none was given.
void Team::placeAtPoint(const Vec3& given, bool replaceAll, float heading) {
    if (soldiers.empty()) return;
    TeamWorld& world = teamWorld();
    BattleMap* map = teamMoveMap();
    Vec3 point = given;
    if (map) map->clampInside(point.x, point.y);
    if (world.phaseAllowsDeployment() && !parentSquad && (vehicle || ridingVehicle(nullptr))) leaveVehicleNow();
    std::vector<Soldier*> crew;
    assignCrew(crew, true);
    packUpWeapon(true, true);

    uint32_t dest = 0;
    // A structure at the point takes precedence over the plain tile lookup.
    if (!world.structureCellAt(point, dest))
        dest = map ? map->cellGrid.cellAtTile(BattleMap::roundToTile(point.x), BattleMap::roundToTile(point.y)).number
                   : unitEnv().cellAt(point.x, point.y);
    float facing = heading;
    // Without a heading the leader's current one is used to rate cells, but it does not become the
    // ordered facing. An ordered facing from earlier therefore still turns the soldiers below.
    if (facing < 0.0f) {
        Soldier* leader = leaderSoldier(true);
        facing = leader ? unitEnv().soldierFacts(leader).heading : 0.0f;
    }
    chooseDestinationCell(dest, true, true, facing);
    // The destination is put at the end of the route just for the spot assignment and placing, and
    // is popped at the end. A return added between the two would leave a false last cell in the
    // route.
    route.push_back(dest);
    if (heading >= 0.0f) orderedFacing = heading;
    assignSpots(false, replaceAll, nullptr, false);

    // Soldiers and spots are paired by index, so soldiers beyond the last spot are not moved.
    for (size_t i = 0; i < soldiers.size() && i < spots.size(); ++i) {
        Soldier* s = soldiers[i];
        const CellSpot& spot = spots[i];
        world.stopSoldierMoving(s);
        Vec3 p;
        // Inside a building the height comes from the requested point, which keeps the chosen
        // level. If no interior point is found, the spot is used without its building and bridge,
        // as open ground.
        const bool onStructure = (spot.building >= 0 || spot.bridge >= 0) && world.interiorSpotPoint(spot, dest, p);
        if (onStructure) {
            if (spot.building >= 0) p.z = point.z;
        } else {
            p = spotPoint(CellSpot{spot.x, spot.y, 0, -1, 0, -1}, dest);
        }
        world.placeSoldierAt(s, p, !onStructure);
        if (orderedFacing != -1.0f) {
            float h = orderedFacing;
            float offset = 0.0f;
            if (world.crewHeadingOffset(s, dest, offset)) h = wrapHeading(h + offset);
            world.setSoldierHeading(s, h);
        }
    }
    for (Soldier* s : soldiers) {
        Weapon* w = world.crewServedWeaponOf(s);
        if (!w) continue;
        const CrewWeaponFacts f = world.crewWeaponFacts(w);
        // Done after the soldiers have their new places and headings, and for the first
        // crew-served weapon only.
        if (f.deployed && !f.liftable) world.resetDeployedWeapon(w);
        break;
    }
    route.pop_back();
}

void Team::faceHeading(float heading) {
    // The centre is read before the soldiers' positions are cleared, so that the team is put back
    // on the cell where it stood.
    const Vec3 centre = teamMoveCellCentre(cell());
    clearSoldierPositions();
    placeAtPoint(centre, false, heading);
}
