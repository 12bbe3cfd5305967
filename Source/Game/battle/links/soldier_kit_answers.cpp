// What a soldier asks about the kit on him: how much it all weighs, who owns a
// grenade or item after it changed hands, and where his gunner stands at a
// set-up piece, how far that piece turns on its mount and how it is turned.
#include <cmath>
#include <numbers>
#include <vector>

#include "battle/links/soldier_team_links.h"
#include "battle/services/battle_vehicle_riding.h"
#include "soldiers/figure/figure_tables.h"
#include "soldiers/soldier.h"
#include "units/game_entity.h"
#include "units/team/team.h"
#include "units/team/team_world.h"
#include "weapons/items/grenade.h"
#include "weapons/tables/weapon_table.h"
#include "weapons/weapon/weapon.h"

namespace {

// The order that sends a crew member to his place at the team's piece.
constexpr uint32_t kOrderTakeCrewPlace = 20;

float wrapToTurn(float a) {
    constexpr float kTurn = 2.0f * std::numbers::pi_v<float>;
    a = std::fmod(a, kTurn);
    return a < 0.0f ? a + kTurn : a;
}

// The item belongs to the soldier from now on; without one it lies unowned.
void handTo(Item* item, Soldier* s) {
    if (!item) return;
    if (s)
        item->setOwner(s);
    else
        item->clearOwner();
}

}  // namespace

float LinkedSoldierWorld::carriedLoadKg(const Soldier& s) const {
    // What a vehicle weighs for a rider (his weapons not mounted nor set up,
    // his items and rounds), and besides the grenade in his hand and his kit.
    float kg = soldierCarriedLoadKg(s);
    if (s.heldItem) kg += s.heldItem->weight(true);
    return kg + soldierFigureTables().uniformKit(s.kitRow).weightKg;
}

void LinkedSoldierWorld::setGrenadeOwner(Grenade* g, Soldier* s) { handTo(g, s); }

void LinkedSoldierWorld::setCarriedItemOwner(CarriedItem* c, Soldier* s) { handTo(c, s); }

bool LinkedSoldierWorld::grenadeIsAimless(const Grenade* g) const { return g && grenadeRow(g->type).smoke != 0; }

bool LinkedSoldierWorld::weaponIsFlamethrower(const Weapon* w) const { return w && w->isFlamethrower(); }

bool LinkedSoldierWorld::weaponGunnerOffset(const Weapon* w, float& offset) const {
    if (!w || !w->isCrewServed() || w->crewPositionCount() == 0) return false;
    const CrewPositionEntry& entry = w->crewPosition(0);
    offset = wrapToTurn(entry.headingDeg * std::numbers::pi_v<float> / 180.0f);
    Vec3 nodeAt, nodeFacing;
    // A mount whose gunner sits at its model's node faces the way the node does.
    if (entry.useGunnerNode && const_cast<Weapon*>(w)->nodeFrame("gunner", nodeAt, nodeFacing, true))
        offset = nodeFacing.x == 0.0f && nodeFacing.y == 0.0f ? 0.0f
                                                                : wrapToTurn(std::atan2(nodeFacing.y, nodeFacing.x));
    return true;
}

float LinkedSoldierWorld::weaponTraverseLimit(const Weapon* w) const {
    // A weapon that gives no limit turns freely (as a man holding it would).
    if (!w) return SoldierWorld::weaponTraverseLimit(w);
    const float limit = w->traverseLimit();
    return limit > 0.0f ? limit : SoldierWorld::weaponTraverseLimit(w);
}

void LinkedSoldierWorld::turnCrewWeapon(Team& team, Weapon* w, float angle) {
    if (!w) return;
    w->turnTo(wrapToTurn(angle));
    // The crew go to their places about the piece's new facing.
    std::vector<Soldier*> crew;
    team.assignCrew(crew, true);
    TeamWorld& world = teamWorld();
    for (Soldier* s : crew) {
        if (!s) continue;
        EntityOrder o;
        o.kind = kOrderTakeCrewPlace;
        world.queueSoldierOrder(s, o);
    }
}
