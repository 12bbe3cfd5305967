// A soldier at rest faces the direction his unit was told to watch: a
// rifleman turns on his spot (or walks to his spot in the cell first), a
// crew's gunner turns the weapon on its mount, other crew members wait for
// the team to place them. One who strayed from his team's cell walks back.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/math/random.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "units/team/team.h"
#include "units/team/team_world.h"
#include "units/unit_environment.h"

namespace {

constexpr float kFacingTolerance = 0.34906584f;  // 20 degrees
constexpr float kOnTheSpotMetres = 0.6f;
// A rifleman's turn is not exact: up to 8 degrees either side.
constexpr float kFacingScatterScale = 1.3003716e-10f, kFacingScatter = 0.13962634f;
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
// Beside a house (its footprint this close), a man whose team's spot lies
// near stays where he has the house's cover.
constexpr float kBesideHouseMetres = 5.0f, kSpotNearMetres = 20.0f;

float wrapSigned(float a) { return std::remainder(a, kTwoPi); }
float wrapPositive(float a) {
    a = std::fmod(a, kTwoPi);
    return a < 0.0f ? a + kTwoPi : a;
}

}  // namespace

bool Soldier::faceCommandDirection() {
    auto result = [this](bool acted) {
        flagC = acted ? 0 : 1;
        return acted;
    };
    if (servedSoldier || !team) return result(false);
    float a = 0.0f;
    if (!team->commandAngle(a, true, teamWorld().phasePlanningValue() == 0)) return result(false);

    SoldierWorld& world = soldierWorld();
    Weapon* w = primaryWeapon;
    const bool crewWeapon = w && world.weaponCrewServed(w);
    const bool setUp = crewWeapon && world.weaponDeployed(w) && !world.weaponWorldPartStowed(w);
    float offset = 0.0f;
    if ((!crewWeapon || setUp) && crewRole != kNoCrewRole) {
        if (!setUp) return result(false);
        if (crewRole != 0) {
            // The crew follow their gunner's weapon; the team places them.
            team->crewAssignmentPending = 1;
            return result(false);
        }
        if (!world.weaponGunnerOffset(w, offset)) return result(false);
        const float weaponFacing = wrapPositive(heading() - offset);
        const float d = wrapSigned(a - weaponFacing);
        if (std::fabs(d) <= std::min(kFacingTolerance, world.weaponTraverseLimit(w))) return result(false);
        world.turnCrewWeapon(*team, w, a);
        return result(true);
    }
    if (crewWeapon && world.weaponGunnerOffset(w, offset)) a = wrapPositive(a + offset);
    if (std::fabs(wrapSigned(a - heading())) <= kFacingTolerance) return result(false);

    const Vec3 at = WorldObject::position;
    Vec3 spot = at;
    team->spotForSoldier(this, world.cellAt(at.x, at.y), true, spot);
    if ((spot - at).length() <= kOnTheSpotMetres || crewWeapon) {
        float facing = a;
        if (!crewWeapon) facing = wrapPositive(a + float(battleRand()) * kFacingScatterScale - kFacingScatter);
        requestTurn(wrapSigned(facing - heading()));
        setState(11);
    } else {
        moveTo(spot, 0);
    }
    return result(true);
}

bool Soldier::moveToFormationCell() {
    if (!team) return false;
    SoldierWorld& world = soldierWorld();
    uint32_t cell = 0;
    if (!world.servedPieceCell(*team, cell)) cell = team->cell();
    // His own cell as his team counts its members' cells: upstairs in a house
    // he stands in the storey's cell, not the ground's beneath it.
    if (unitEnv().soldierCell(this) == cell) return false;
    const Vec3 at = WorldObject::position;
    Vec3 spot = at;
    team->spotForSoldier(this, cell, true, spot);
    if (!world.buildingAt(at.x, at.y, at.z) && (spot - at).length() <= kSpotNearMetres &&
        world.buildingWithin(at, kBesideHouseMetres))
        return false;
    if (crewServedWeapon()) team->packUpWeapon(false, false);
    moveTo(spot, 0);
    return true;
}
