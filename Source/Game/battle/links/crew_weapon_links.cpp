// A team's crew-served weapon as the linked worlds answer for it: what the
// team reads of the weapon, setting it up at its holder with the parts the
// members carry, packing it and spreading its parts again, and where the crew
// stands at it.
#include <algorithm>

#include "battle/links/soldier_team_links.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "soldiers/soldier.h"
#include "units/unit_environment.h"
#include "weapons/crew_served/deployed_weapon.h"
#include "weapons/items/grenade.h"
#include "weapons/tables/weapon_table.h"
#include "weapons/weapon/weapon.h"

namespace {
// A piece from this weight on (without ammunition) is too heavy for its crew
// to carry: it limbers or stays where it stands.
constexpr float kLiftableBelowKg = 101.0f;

const DeployedWeapon* partOf(const Weapon* w) {
    return w ? const_cast<Weapon*>(w)->worldPart() : nullptr;
}

// Takes the first carried item of the type off the soldier; null when he has none.
CarriedItem* takeCarriedItemOfType(Soldier& s, uint32_t type) {
    auto it = std::find_if(s.carriedItems.begin(), s.carriedItems.end(),
                           [type](const CarriedItem* c) { return c && c->type == type; });
    if (it == s.carriedItems.end()) return nullptr;
    CarriedItem* item = *it;
    s.carriedItems.erase(it);
    item->clearOwner();
    return item;
}
}  // namespace

// ---- What the team reads and does ----

void takeMissingPartsFromTeam(Weapon& w, const Team& team) {
    if (w.hasRequiredParts()) return;
    std::set<uint32_t> types;
    w.collectPartTypes(types);
    for (uint32_t type : types) {
        for (Soldier* member : team.soldiers) {
            if (CarriedItem* part = member ? takeCarriedItemOfType(*member, type) : nullptr) {
                w.addPart(part);
                break;
            }
        }
    }
}

const void* LinkedTeamWorld::weaponWorldPart(const Weapon* w) const { return partOf(w); }

// The team's piece is saved as its weapon's identifier and found by it again
// when the battle is loaded.
uint64_t LinkedTeamWorld::weaponId(const void* worldPart) const {
    return worldPart ? static_cast<const DeployedWeapon*>(worldPart)->equipment().id() : 0;
}

const void* LinkedTeamWorld::weaponById(uint64_t id) const { return weaponByIdWorldPart(id); }

Combatant* LinkedTeamWorld::weaponCombatant(const void* worldPart) const {
    return const_cast<DeployedWeapon*>(static_cast<const DeployedWeapon*>(worldPart));
}

bool LinkedTeamWorld::weaponIsCrewServed(const Weapon* w) const { return w && w->isCrewServed(); }

bool LinkedTeamWorld::weaponHasOwner(const void* worldPart) const {
    return worldPart && static_cast<const DeployedWeapon*>(worldPart)->owner() != nullptr;
}

CrewWeaponFacts LinkedTeamWorld::crewWeaponFacts(const Weapon* w) const {
    CrewWeaponFacts f;
    if (!w) return f;
    f.deployed = w->isDeployed();
    f.liftable = w->weight(false) < kLiftableBelowKg;
    f.hasRequiredParts = w->hasRequiredParts();
    f.needsParts = w->needsParts();
    f.crewSize = w->crewPositionCount();
    if (const DeployedWeapon* part = partOf(w)) {
        f.worldPartInAction = part->isInAction();
        f.worldPartStowed = part->state() == DeployedWeaponState::Limbered;
    }
    return f;
}

uint32_t LinkedTeamWorld::crewPositionKind(const Weapon* w, uint32_t i) const {
    return w && i < w->crewPositionCount() ? w->crewPosition(i).code : 0;
}

bool LinkedTeamWorld::crewPositionIsGunner(const Weapon* w, uint32_t i) const {
    return w && i < w->crewPositionCount() && w->crewPosition(i).flagA != 0;
}

bool LinkedTeamWorld::crewPositionKeepsWeapon(const Weapon* w, uint32_t i) const {
    return w && i < w->crewPositionCount() && w->crewPosition(i).flagB != 0;
}

void LinkedTeamWorld::setDeployed(Weapon* w, bool deployed) {
    if (!w) return;
    if (deployed)
        w->deploy();
    else
        w->pack(false);
}

bool LinkedTeamWorld::takeLastPart(Weapon* w, uint32_t& partType) {
    CarriedItem* part = w ? w->takeLastPart() : nullptr;
    if (!part) return false;
    partType = part->type;
    // The part is handed on as it is: the next member asked for this type takes it.
    looseParts.push_back(part);
    return true;
}

void LinkedTeamWorld::addCarriedItem(Soldier* s, uint32_t type, uint32_t) {
    if (!s) return;
    auto it = std::find_if(looseParts.begin(), looseParts.end(),
                           [type](const CarriedItem* c) { return c->type == type; });
    CarriedItem* item = nullptr;
    if (it != looseParts.end()) {
        item = *it;
        looseParts.erase(it);
        item->setOwner(s);
    } else {
        item = soldierWorld().createCarriedItem(type, *s);
    }
    if (item) s->carriedItems.push_back(item);
}

void LinkedTeamWorld::crewServedPartTypes(Soldier* s, std::set<uint32_t>& out) const {
    out.clear();
    if (const Weapon* w = crewServedWeaponOf(s)) w->collectPartTypes(out);
}

bool LinkedTeamWorld::carriesItemOfType(Soldier* s, uint32_t type) const {
    if (!s) return false;
    return std::any_of(s->carriedItems.begin(), s->carriedItems.end(),
                       [type](const CarriedItem* c) { return c && c->type == type; });
}

bool LinkedTeamWorld::partsAvailableIn(const Weapon* w, const std::multiset<uint32_t>& carried) const {
    if (!w) return false;
    const std::set<uint32_t> types(carried.begin(), carried.end());
    return w->partsInSet(types);
}

void LinkedTeamWorld::carriedItemTypes(Soldier* s, std::multiset<uint32_t>& out) const {
    out.clear();
    if (!s) return;
    for (const CarriedItem* c : s->carriedItems)
        if (c) out.insert(c->type);
}

float LinkedTeamWorld::weaponSetUpSeconds(const Weapon* w, uint32_t cell) const {
    return w ? float(w->setupTime(&cell)) : 0.0f;
}

float LinkedTeamWorld::weaponPackUpSeconds(const Weapon* w) const { return w ? float(w->packUpTime()) : 0.0f; }

void LinkedTeamWorld::resetDeployedWeapon(Weapon* w) {
    if (DeployedWeapon* part = w ? w->worldPart() : nullptr) part->reset();
}

void LinkedTeamWorld::setUpCrewServedWeapon(Soldier* s, Team& team) {
    if (!s) return;
    const SoldierWorld& world = soldierWorld();
    auto carriedCrewServed = [&world](const Weapon* w) {
        return w && world.weaponCrewServed(w) && !world.weaponVehicleMounted(w);
    };
    if (!carriedCrewServed(s->primaryWeapon)) {
        if (!carriedCrewServed(s->secondaryWeapon)) return;
        s->swapWeapons(true);
    }
    Weapon* w = s->primaryWeapon;
    takeMissingPartsFromTeam(*w, team);
    w->deploy();
    w->placeAtGunner();
}

// ---- What the soldiers ask of the piece ----

bool LinkedSoldierWorld::weaponWorldPartStowed(const Weapon* w) const {
    const DeployedWeapon* part = partOf(w);
    return part && part->state() == DeployedWeaponState::Limbered;
}

bool LinkedSoldierWorld::servedPieceCell(const Team& team, uint32_t& cell) const {
    const auto* part = static_cast<const DeployedWeapon*>(team.servedWeapon);
    // A light piece still on its carrier's back is not on the map (nor is its
    // place): the team's own cell holds then.
    if (!part || !part->isDeployed() || !part->isInAction()) return false;
    const Soldier* holder = part->owner();
    if (holder && part->state() == DeployedWeaponState::Limbered) {
        // A limbered piece goes where the man moving it goes; his cell is
        // counted as his team counts it (a storey of a house, a bridge).
        cell = unitEnv().soldierCell(holder);
    } else {
        cell = currentMap ? currentMap->cellAt(part->place()).number : 0;
    }
    return true;
}

bool LinkedSoldierWorld::weaponHasRequiredParts(const Weapon* w) const { return !w || w->hasRequiredParts(); }

bool LinkedSoldierWorld::weaponWorldPartPosition(const Weapon* w, Vec3& out) const {
    const DeployedWeapon* part = partOf(w);
    if (!part || !part->isDeployed()) return false;
    out = part->place();
    return true;
}

SoldierWorld::ServedPieceFacts LinkedSoldierWorld::servedPieceFacts(const void* worldPart) const {
    ServedPieceFacts f;
    const DeployedWeapon* part = static_cast<const DeployedWeapon*>(worldPart);
    if (!part) return f;
    f.weapon = &part->equipment();
    f.position = part->place();
    f.inAction = part->isInAction();
    f.heavy = part->isHeavy();
    return f;
}

bool LinkedSoldierWorld::weaponGunnerPosition(const Weapon* w, uint32_t role, const MapCell* referenceCell,
                                              Vec3& point, float& heading, bool& done) const {
    done = false;
    if (!w || role >= std::max<uint32_t>(w->crewPositionCount(), 1)) return false;
    const uint32_t cell = referenceCell ? referenceCell->number : 0;
    Weapon::GunnerPlace place;
    const bool flag = w->gunnerPosition(w->owner, referenceCell ? &cell : nullptr, role, place);
    point = place.position;
    heading = place.heading;
    return flag;
}
