// The soldier–team links: facts read off real soldiers, and each side's
// operations carried out on the other's real object.
#include "battle/links/soldier_team_links.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "battle/battle.h"
#include "battle/net/hand_over.h"
#include "core/time/game_timer.h"
#include "core/time/periodic_timer.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "soldiers/figure/pickup_costs.h"
#include "soldiers/soldier.h"
#include "soldiers/states/soldier_states.h"
#include "soldiers/tables/soldier_tables.h"
#include "units/id_registry.h"
#include "units/team/equipment_counts.h"
#include "units/tables/team_types.h"
#include "vehicles/vehicle.h"
#include "weapons/ammunition_table.h"
#include "weapons/crew_served/deployed_weapon.h"
#include "weapons/items/grenade.h"
#include "weapons/weapon/launcher.h"
#include "weapons/weapon/mortar.h"
#include "weapons/weapon/small_arms.h"

namespace {
// teamAssistantOf passes over a soldier in either of these two states, even when he still counts
// as in action.
constexpr int32_t kLinkSurrenderingState = 90;
constexpr int32_t kLinkSurrenderedState = 93;
// The shortest standing throw of a hand grenade; rows thrown less far are
// charges and pots set down by hand.
constexpr float kLinkHandGrenadeThrowMetres = 20.0f;

// Caps from above only: 7 against a highest of 5 gives 5. The value is unsigned, so a negative
// number passed in wraps to a huge one and comes out as the highest, not as 0.
uint32_t linkClampedQuality(uint32_t value, uint32_t highest) { return std::min(value, highest); }

// The rounds a soldier's loadout issues, as the ammunition table describes them.
class LinkPickupRounds final : public PickupRoundTable {
public:
    // Copies two columns out of the row, so the answer does not depend on the row afterwards. The
    // class keeps no state, which lets itemPickupCost pass a temporary one.
    PickupRoundFacts round(uint32_t type) const override {
        const AmmunitionRow& row = ammunitionTableRow(type);
        return {row.calibreMm, row.ammunitionClass};
    }
};

// True when the soldier's weapon is crew-served and carried (not a vehicle's).
bool linkCarriedCrewServed(const SoldierWorld& world, const Weapon* w) {
    // The null test comes first so that callers can hand in empty slots unchecked. The rest is
    // asked through the world, so a battle world that overrides these answers is respected here
    // too.
    return w && world.weaponCrewServed(w) && !world.weaponVehicleMounted(w);
}

// The first crew-served weapon he carries, in slot order.
Weapon* linkCarriedCrewWeapon(const Soldier& s) {
    const SoldierWorld& world = soldierWorld();
    // Slot order decides between two such weapons: with one in the first slot and one in the
    // third, the first slot's is returned.
    for (Weapon* w : {s.primaryWeapon, s.secondaryWeapon, s.thirdWeapon})
        if (linkCarriedCrewServed(world, w)) return w;
    return nullptr;
}

// The cell his team reads as his: on a storey the storey's cell, not the
// ground's under the house.
uint32_t linkSoldierCell(const Soldier& s) {
    const Vec3 p = s.WorldObject::position;
    // The map's cell, found from x and y alone, is the fallback. The full point with its height
    // goes to placeAt below, and only a place of the Building kind replaces the cell; on a bridge,
    // or with no structures installed, the map's cell stands.
    uint32_t cell = soldierWorld().cellAt(p.x, p.y);
    if (const SoldierStructureRoutes* structures = soldierStructureRoutes()) {
        const StructurePlace place = structures->placeAt(p);
        if (place.kind == StructurePlace::Kind::Building) cell = place.cell;
    }
    return cell;
}
}  // namespace

// Takes a snapshot of the soldier at this moment. Plain values are copied, but the served soldier
// and the vehicle remain pointers to live objects, so a kept record must not outlive them.
// LinkedUnitEnvironment answers some of the same questions singly; a change in how a fact is read
// here has to be made there as well.
SoldierFacts soldierFactsOf(const Soldier& s) {
    const SoldierWorld& world = soldierWorld();
    SoldierFacts f;
    // Zero means he is in action. teamAssistantOf and soldierInAction use the same test.
    f.inAction = s.timeOutOfAction == 0;
    f.state = s.state;
    // States that let him use binoculars let him look round.
    f.canReact = soldierStateRow(s.state).has(kStateBinoculars);
    const Vec3 p = s.WorldObject::position;
    f.cell = linkSoldierCell(s);
    // Looked up once and used twice: for whether he has such a weapon, and further down for
    // whether it is set up, which is false when he has none.
    const Weapon* crewWeapon = linkCarriedCrewWeapon(s);
    f.hasCrewServedWeapon = crewWeapon != nullptr;
    f.exposureLevel = s.exposureLevel();

    // The registry's mark for "no id" is turned into 0, the same convention combatantId follows.
    f.id = s.id == kNoId ? 0 : s.id;
    // A negative rank is read as 0, since the bare cast would wrap -1 to the largest unsigned
    // value and put him above every real rank.
    f.rank = s.rank < 0 ? 0u : uint32_t(s.rank);
    f.slot = s.slotIndex();
    f.role = s.role();
    const SoldierRoleRow& role = soldierRoleRow(f.role);
    f.roleClass = role.roleClass;
    f.linkLevel[0] = role.firstLinkLevel;
    f.linkLevel[1] = role.secondLinkLevel;
    f.observerRole = isObserverRole(f.role);
    f.engineer = role.engineer != 0;
    f.level = s.level;
    f.motivation = s.motivation;
    f.fitness = s.fitness;
    f.leadership = s.leadership;
    f.fatigue = s.fatigue;
    f.woundLevel = s.woundLevel;
    f.team = s.team;
    f.firstTeam = s.firstTeam;
    f.position = p;
    f.heading = s.heading();
    // A unit vector in the ground plane with the heading in radians: heading 0 gives (1, 0, 0),
    // and a quarter turn gives (0, 1, 0) but for rounding.
    f.facingDirection = Vec3(std::cos(f.heading), std::sin(f.heading), 0.0f);
    f.moving = s.isMoving();
    f.servedSoldier = s.servedSoldier;
    f.crewWeaponDeployed = crewWeapon && world.weaponDeployed(crewWeapon);
    f.firstWeaponNeedsAssistant = s.primaryWeapon && world.weaponNeedsAssistant(s.primaryWeapon);
    // Unpacks the word into bytes, lowest first: 0x00000201 gives 1 in the first entry, 2 in the
    // second and 0 in the other two.
    for (uint32_t i = 0; i < 4; ++i) f.gearFlags[i] = uint8_t(s.gear.gearFlags >> (8 * i));
    f.vehicle = s.vehicle();
    // Stays false for a man on foot; the shelter question is only put when there is a vehicle to
    // ask about.
    f.exposedInVehicle = f.vehicle && !world.vehicleStationShelters(f.vehicle, s);
    f.seatIndex = s.seatIndex;
    f.visionDevice = s.gear.visionDevice;
    f.crewRole = s.crewRole;
    f.targetKind = s.target.kind;
    f.target = s.target.target;
    return f;
}

// Each soldier value comes from a fixed place in the record's quality list, so the indices here
// must follow the record's order. Entry 2 is passed on without a cap, and entry 5 is not read.
SoldierUnitData soldierUnitDataOf(const UnitSpec& spec) {
    SoldierUnitData d;
    d.side = spec.side;
    d.nation = spec.force;
    d.branch = spec.branch;
    d.level = linkClampedQuality(spec.quality[0], 5);
    d.motivation = linkClampedQuality(spec.quality[1], 5);
    d.quality = spec.quality[2];
    d.fitness = linkClampedQuality(spec.quality[3], 2);
    // Leadership has a negative half, so it is made signed before clamping: -5 becomes -2.
    // linkClampedQuality would turn any negative entry into its highest value instead.
    d.leadership = std::clamp(int32_t(spec.quality[4]), -2, 2);
    d.supply = linkClampedQuality(spec.quality[6], 4);
    // The range test guards the narrowing to a byte, where -1 would become 255. A number outside
    // the range leaves the field at the default SoldierUnitData gives it, and the second formation
    // is treated alike.
    if (spec.formationA >= 0 && spec.formationA < FormationTag::kNoFormation) d.formationA = uint8_t(spec.formationA);
    if (spec.formationB >= 0 && spec.formationB < FormationTag::kNoFormation) d.formationB = uint8_t(spec.formationB);
    return d;
}

// ---- The soldiers' side ----

Soldier* LinkedSoldierWorld::teamAssistantOf(const Team& team, const Soldier& served) const {
    for (Soldier* s : team.soldiers) {
        // The link is compared by address, so only a man serving this very soldier counts. When
        // several do, the first in member order who is in action and not in a surrender state is
        // returned.
        if (s->servedSoldier != &served || s->timeOutOfAction != 0) continue;
        if (s->state == kLinkSurrenderingState || s->state == kLinkSurrenderedState) continue;
        return s;
    }
    return nullptr;
}

int32_t LinkedSoldierWorld::teamSlotRank(const Team& team, uint32_t slot) const {
    // A slot past the table or a team without a type gets 5. The test must come before the row is
    // read, because a negative type cast to unsigned would be a huge row number.
    if (slot >= kTeamTypeSlots || team.teamType < 0) return 5;
    return teamTypeRow(uint32_t(team.teamType)).rank(slot);
}

bool LinkedSoldierWorld::teamSpotTile(const Team& team, const Soldier& s, int32_t& x, int32_t& y) const {
    auto it = std::find(team.soldiers.begin(), team.soldiers.end(), &s);
    if (it == team.soldiers.end()) return false;
    // Spots run parallel to the member list: the member at index 3 owns the spot at index 3. The
    // spot list can be shorter than the member list, so the index is checked before use.
    const size_t i = size_t(it - team.soldiers.begin());
    if (i >= team.spots.size()) return false;
    const CellSpot& spot = team.spots[i];
    // x and y are written only after this test, so a caller's own values survive a false answer.
    if (spot.building >= 0 || spot.bridge >= 0 || spot.score == CellSpot::kUnusable) return false;
    x = spot.x;
    y = spot.y;
    return true;
}

uint32_t LinkedSoldierWorld::cellAt(float x, float y) const {
    // The point is given height 0 whatever floor the soldier is on. That is why linkSoldierCell
    // goes on to ask the structures after calling this.
    return currentMap ? currentMap->cellAt(Vec3(x, y, 0.0f)).number : 0;
}

float LinkedSoldierWorld::unitPressure(const Unit& unit) const {
    // The cast is there to call asTeam from a const unit; only the pressure level is read. A unit
    // that is not a team gives 0.
    const Team* team = const_cast<Unit&>(unit).asTeam();
    return team ? team->pressureLevel() : 0.0f;
}

float LinkedSoldierWorld::groundHeight(float x, float y) const {
    return currentMap ? currentMap->groundHeightAt(x, y) : 0.0f;
}

// ---- The soldiers' kit ----

EquipmentOwnerTag equipmentOwnerTag(const Soldier& s) {
    EquipmentOwnerTag tag;
    tag.side = s.tag.side;
    tag.nation = s.tag.force;
    tag.branch = s.tag.branch;
    // Narrowed to a signed byte, so a formation of 255 arrives in the tag as -1.
    tag.formationNumber = int8_t(s.tag.formationA);
    tag.combatantValue = uint32_t(s.groupNumber);
    return tag;
}

// The pool makes the weapon and the caller gets a plain pointer to it. Only the tag is passed on,
// so the soldier himself becomes the owner separately, through setWeaponOwner; mortars and
// launchers are made the same way.
Weapon* LinkedSoldierWorld::createWeapon(uint32_t weaponType, const Soldier& s, uint32_t quality) {
    return equipment.makeSmallArms(weaponType, equipmentOwnerTag(s), quality);
}

Weapon* LinkedSoldierWorld::createMortar(uint32_t mortarType, const Soldier& s) {
    return equipment.makeMortar(mortarType, equipmentOwnerTag(s));
}

Weapon* LinkedSoldierWorld::createLauncher(uint32_t launcherType, const Soldier& s) {
    return equipment.makeLauncher(launcherType, equipmentOwnerTag(s));
}

// Takes just the soldier's nation, not the whole tag, and sets the owner at once, unlike the
// weapons. Null is passed back when the pool makes nothing.
Grenade* LinkedSoldierWorld::createGrenade(uint32_t type, Soldier& s) {
    Grenade* g = equipment.makeGrenade(type, s.tag.force);
    if (g) g->setOwner(&s);
    return g;
}

CarriedItem* LinkedSoldierWorld::createCarriedItem(uint32_t type, Soldier& s) {
    CarriedItem* c = equipment.makeCarriedItem(type, s.tag.force);
    if (c) c->setOwner(&s);
    return c;
}

uint32_t LinkedSoldierWorld::grenadeKind(uint32_t type) const {
    // The limit itself counts as thrown: 20 m gives 0, 19.9 m gives 1.
    return grenadeRow(type).throwDistance >= kLinkHandGrenadeThrowMetres ? 0u : 1u;
}

uint32_t LinkedSoldierWorld::weaponCapacity(const Weapon* w) const {
    // The floor of 1 is applied before the cast, so a load of zero or less cannot become 0 or a
    // huge unsigned number.
    return w ? uint32_t(std::max(w->roundsPerLoad(), 1)) : 0;
}

// Fills the weapon without charging any tally, unlike loadWeaponFromTally. Returns the type
// loaded, or 0 when there is no weapon or its default type is not valid, in which case nothing is
// loaded.
uint32_t LinkedSoldierWorld::loadWeaponFull(Weapon* w) {
    if (!w) return 0;
    const uint32_t type = w->defaultAmmunitionType();
    if (!AmmoTally::isValidType(type)) return 0;
    w->loadAmmunition(type, int32_t(weaponCapacity(w)));
    return type;
}

// Type 0 asks the method to choose. The result is the number of rounds newly taken from the tally,
// not what the weapon holds afterwards, so topping up a full weapon returns 0.
int32_t LinkedSoldierWorld::loadWeaponFromTally(Weapon* w, AmmoTally& tally, uint32_t type) {
    if (!w) return 0;
    if (type == 0) {
        // The first type in the weapon's own list that the tally holds.
        std::set<uint32_t> accepted;
        // The set is sorted by type number, not by the weapon's preference, so the loop looks for
        // the lowest index among the types in stock. With type 12 at index 1 and type 40 at index
        // 0, both in the tally, 40 is chosen.
        w->collectAmmunitionTypes(accepted);
        int32_t bestIndex = -1;
        for (uint32_t t : accepted) {
            const int32_t index = w->ammunitionIndex(t);
            if (index >= 0 && tally.count(t) > 0 && (bestIndex < 0 || index < bestIndex)) {
                bestIndex = index;
                type = t;
            }
        }
        // Nothing in the tally suits the weapon, and up to here neither of them has been changed.
        if (type == 0) return 0;
    } else if (w->ammunitionIndex(type) < 0) {
        return 0;
    }
    // Topping up keeps the rounds of the same type; another type replaces
    // them, and those go back into the tally.
    int32_t held = 0;
    // On a change of type the old rounds go back before any new ones are taken. A weapon with 3
    // rounds of one type that is given 6 of another returns the 3, keeps held at 0 and ends with
    // the 6.
    if (w->roundsLoaded > 0 && w->loadedType != type) {
        tally.add(w->loadedType, w->roundsLoaded);
    } else if (w->loadedType == type) {
        held = std::max(w->roundsLoaded, 0);
    }
    // With a capacity of 30 and 12 held there is room for 18; if the tally yields 10, the weapon
    // ends at 22 and 10 is returned. A weapon holding more than its capacity has no room rather
    // than a negative one.
    const int32_t room = std::max(int32_t(weaponCapacity(w)) - held, 0);
    const int32_t taken = room > 0 ? tally.take(type, room) : 0;
    // The second condition matters when no new round was found after a change of type. The old
    // rounds are already back in the tally, so the weapon must be set to 0 or they would exist
    // twice.
    if (taken > 0 || held != w->roundsLoaded) w->loadAmmunition(type, held + taken);
    return taken;
}

void LinkedSoldierWorld::loadWeaponRounds(Weapon* w, uint32_t type, int32_t rounds) {
    // The count is passed on as given, without being held to weaponCapacity. A missing weapon, an
    // invalid type or a count of zero or less changes nothing.
    if (w && AmmoTally::isValidType(type) && rounds > 0) w->loadAmmunition(type, rounds);
}

uint32_t LinkedSoldierWorld::weaponDefaultAmmo(const Weapon* w) const { return w ? w->defaultAmmunitionType() : 0; }

Soldier* LinkedSoldierWorld::weaponOwner(const Weapon* w) const { return w ? w->owner : nullptr; }

void LinkedSoldierWorld::setWeaponOwner(Weapon* w, Soldier* s) {
    if (!w) return;
    // A mounted weapon ignores a new owner, but passing no soldier clears the owner of any weapon,
    // mounted or not.
    if (s && !w->vehicle)
        w->setOwner(s);
    else if (!s)
        w->clearOwner();
}

// This and the short questions below accept a null weapon or grenade and answer false or 0, so
// callers can ask about an empty slot directly.
bool LinkedSoldierWorld::weaponCrewServed(const Weapon* w) const { return w && w->isCrewServed(); }
bool LinkedSoldierWorld::weaponVehicleMounted(const Weapon* w) const { return w && w->vehicle; }
bool LinkedSoldierWorld::weaponHasAreaFireRounds(const Weapon* w) const { return w && w->hasAreaFireRounds(); }
float LinkedSoldierWorld::grenadeStandingThrowDistance(const Grenade* g) const {
    return g ? grenadeThrowDistance(g->type, 0) : 0.0f;
}
bool LinkedSoldierWorld::weaponDeployed(const Weapon* w) const { return w && w->isDeployed(); }
bool LinkedSoldierWorld::weaponIsShortRange(const Weapon* w) const { return w && w->isShortRange(); }
bool LinkedSoldierWorld::weaponIsPistol(const Weapon* w) const { return w && w->isPistolClass(); }
uint32_t LinkedSoldierWorld::weaponFireKind(const Weapon* w) const { return w ? uint32_t(w->family()) : 0; }
uint32_t LinkedSoldierWorld::weaponTableRow(const Weapon* w) const { return w ? w->tableRow() : 0; }

// ---- The teams' side ----

bool LinkedTeamWorld::canAttackArea(Soldier* s, float range) const { return s && s->canAttackArea(range); }

LinkedTeamWorld::~LinkedTeamWorld() { releaseSoldiers(); }

// Makes the soldier and hands him to adoptSoldier, but does not put him in the team; joinTeam is a
// separate step. The team and the campaign record are not used here. Returns null when no soldier
// could be made.
Soldier* LinkedTeamWorld::createSoldier(Team&, uint32_t soldierType, uint32_t rank, uint32_t slot,
                                        const UnitSpec& spec, const CampaignSoldierRecord*) {
    std::unique_ptr<Soldier> s = Soldier::create(soldierType, int32_t(rank), slot, soldierUnitDataOf(spec), nullptr);
    if (!s) return nullptr;
    // The plain pointer is taken first because the move below empties s. It stays good only as
    // long as whoever adopted the soldier keeps him alive.
    Soldier* made = s.get();
    adoptSoldier(std::move(s));
    return made;
}

void LinkedTeamWorld::adoptSoldier(std::unique_ptr<Soldier> s) { created.push_back(std::move(s)); }

void LinkedTeamWorld::releaseSoldiers() {
    // Destroys every soldier still kept here, so each pointer createSoldier gave out for them is
    // dead afterwards.
    created.clear();
}

void LinkedTeamWorld::joinTeam(Soldier* s, Team* team, bool silent) {
    // The member list is not touched here: the soldier carries out the joining, and
    // LinkedSoldierWorld::addToTeam is the place that adds him to the team's list.
    if (s) s->joinTeam(team, silent);
}

void LinkedTeamWorld::leaveTeam(Soldier* s) {
    if (s) s->leaveTeam();
}

void LinkedTeamWorld::unregisterSoldier(Soldier* s) {
    if (s) s->detach();
}

void LinkedTeamWorld::setRank(Soldier* s, uint32_t rank) {
    if (s) s->setRank(int32_t(rank));
}

void LinkedTeamWorld::setCrewRole(Soldier* s, uint32_t role) {
    if (s) s->crewRole = role;
}

Combatant* LinkedTeamWorld::soldierCombatant(Soldier* s) const { return s; }

// A team's contacts are soldiers, vehicles and crew-served pieces; each kind
// is named by its own registry's id (a piece by its weapon's), so that a saved
// team keeps every contact and not only the soldiers.
uint64_t LinkedTeamWorld::combatantId(const Combatant* c) const {
    if (!c) return 0;
    // Starts as "no id", so a failed cast and an unregistered object both end as 0 below. The ids
    // come from separate registries and may coincide, so the kind must be kept with the id for
    // combatantById to find the same object again.
    uint64_t id = kNoId;
    switch (c->kind) {
        case CombatantKind::Soldier:
            if (const Soldier* s = c->asSoldier()) id = s->id;
            break;
        case CombatantKind::Vehicle:
            if (const Vehicle* v = c->asVehicle()) id = v->idHandle.id;
            break;
        case CombatantKind::DeployedWeapon:
            if (const DeployedWeapon* w = c->asDeployedWeapon()) id = idFromWire(w->wireId());
            break;
    }
    return id == kNoId ? 0 : id;
}

Combatant* LinkedTeamWorld::combatantById(CombatantKind kind, uint64_t id) const {
    switch (kind) {
        case CombatantKind::Soldier: return soldierRegistry.find(id);
        case CombatantKind::Vehicle: return vehicleRegistry.find(id);
        case CombatantKind::DeployedWeapon: {
            // The cast gives null both for an unknown id and for an entry that is not a weapon.
            // The contact is the weapon's part on the map, not the weapon itself, hence the step
            // to worldPart.
            auto* weapon = dynamic_cast<Weapon*>(weaponRegistry.find(id));
            return weapon ? weapon->worldPart() : nullptr;
        }
    }
    return nullptr;
}

float LinkedTeamWorld::itemPickupCost(Soldier* s) const {
    // Without a soldier the answer is kNoPickup, since 0 would read as a pickup that costs
    // nothing.
    if (!s) return float(kNoPickup);
    return float(s->itemPickupCost(LinkPickupRounds()));
}

float LinkedTeamWorld::weaponPickupCost(Soldier* s, const Weapon* w, const Vec3* point) const {
    return s ? float(s->weaponPickupCost(w, point, true)) : float(kNoPickup);
}

void LinkedTeamWorld::transferEquipment(Soldier* from, Soldier* to, bool mergeAmmunition) {
    if (from && to) from->transferEquipment(to, mergeAmmunition);
}

Weapon* LinkedTeamWorld::weaponToPassOn(Soldier* s) const {
    if (!s) return nullptr;
    const SoldierWorld& world = soldierWorld();
    // Becomes the first weapon needing an assistant among his first two slots; the third slot is
    // not looked at.
    Weapon* flagged = nullptr;
    for (Weapon* w : {s->primaryWeapon, s->secondaryWeapon})
        if (!flagged && w && world.weaponNeedsAssistant(w)) flagged = w;
    // A weapon set up where it stands is not carried off: the next one is.
    for (Weapon* w : {s->crewServedWeapon(), flagged, s->primaryWeapon ? s->primaryWeapon : s->secondaryWeapon})
        if (w && !world.weaponDeployed(w)) return w;
    // Reached when each candidate is either absent or set up. The candidates can name one weapon
    // more than once, which merely repeats the test.
    return nullptr;
}

Weapon* LinkedTeamWorld::crewServedWeaponOf(Soldier* s) const {
    return s ? linkCarriedCrewWeapon(*s) : nullptr;
}

void LinkedTeamWorld::alertSoldier(Soldier* s) {
    // Nothing happens to him at this moment: the timer is only made due, and he reacts when it is
    // next checked.
    if (s) s->reactionTimer.dueMs = periodicTimerNow();
}

bool LinkedTeamWorld::soldierHasAmmunitionType(Soldier* s, uint32_t type) const {
    return s && s->ammunition.count(type) > 0;
}

const TallyWeapon* LinkedTeamWorld::tallyWeapon(const Weapon* w) const { return w ? &w->asTally() : nullptr; }

bool LinkedTeamWorld::weaponPosition(const Weapon* w, Vec3& out) const {
    if (!w) return false;
    if (w->owner) {
        out = w->owner->WorldObject::position;
        return true;
    }
    if (w->vehicle) {
        out = w->vehicle->WorldObject::position;
        return true;
    }
    // Only a crew-served weapon is asked for a part on the map. For one with no owner, no vehicle
    // and no such part the answer is false, and out keeps its old value.
    const DeployedWeapon* part = w->isCrewServed() ? const_cast<Weapon*>(w)->worldPart() : nullptr;
    if (!part) return false;
    out = part->WorldObject::position;
    return true;
}

int64_t LinkedTeamWorld::soldierRoundsUsableBy(Soldier* s, const TallyWeapon& w) const {
    return s ? s->ammunition.countUsable(w) : 0;
}

void LinkedTeamWorld::soldierCollectUsable(Soldier* s, const TallyWeapon& w, AmmoTally& out) const {
    if (s) s->ammunition.collectUsable(w, false, out, true, false);
}

int32_t LinkedTeamWorld::soldierGiveRounds(Soldier* s, uint32_t& type, const TallyWeapon* w, int32_t count) {
    return s ? s->giveAmmunition(type, w, count) : 0;
}

void LinkedTeamWorld::soldierAmmunition(Soldier* s, AmmoTally& out, uint32_t& items, uint32_t& grenades) const {
    // Cleared before the null test, so that a missing soldier yields an empty tally and zero
    // counts, not the caller's earlier contents.
    out.clear();
    items = grenades = 0;
    if (!s) return;
    // A copy, so adding the loaded rounds leaves the soldier's own tally alone. With 40 rounds of
    // a type in the tally and 8 of it loaded, out holds 48.
    out = s->ammunition;
    for (const Weapon* w : {s->primaryWeapon, s->secondaryWeapon, s->thirdWeapon})
        if (w && !w->vehicle && w->roundsLoaded > 0) out.add(w->loadedType, w->roundsLoaded);
    items = uint32_t(s->items.size());
    grenades = uint32_t(s->grenades.size());
}

// Adds to the counts and never clears them. The caller must zero them first, and can then sum
// several men by calling this for each.
void LinkedTeamWorld::soldierCountEquipment(Soldier* s, uint32_t counts[16]) const {
    if (!s) return;
    const SoldierGear& g = s->gear;
    // The first two flag bytes are his radios: one or two, he counts as one.
    if ((g.gearFlags & 0xFFFFu) != 0) counts[kEquipmentRadio] += 1;
    // The gear's generic grenades are his demolition charges; its trailing
    // counter his breaching kits.
    counts[kEquipmentDemolitionCharge] += uint32_t(std::max(g.count, 0));
    counts[kEquipmentBreachingKit] += uint32_t(std::max(g.counter, 0));
    if (g.equipmentFlags[0] != 0) counts[kEquipmentBinoculars] += 1;
    // A piece on a vehicle's mount is the vehicle's equipment, not his.
    for (const Weapon* w : {s->primaryWeapon, s->secondaryWeapon, s->thirdWeapon})
        if (w && !w->vehicle) w->countInto(counts);
    s->ammunition.sumByCategory(counts, kEquipmentWords);
}

void LinkedTeamWorld::soldierAddAmmunition(Soldier* s, uint32_t type, int32_t rounds) {
    if (s) s->addAmmunition(type, rounds);
}

void LinkedTeamWorld::takeAmmunitionFromSource(Soldier* receiver, Vehicle* source, uint32_t type, int32_t rounds) {
    // The leading :: is needed: inside this class the bare name finds this method itself and not
    // the battle's function. Without a battle no rounds move.
    if (receiver && source && battleInstance)
        ::takeAmmunitionFromSource(*battleInstance, *receiver, *source, type, rounds);
}

Item* LinkedTeamWorld::soldierPopItem(Soldier* s, bool grenades) {
    if (!s) return nullptr;
    std::vector<Grenade*>& list = grenades ? s->grenades : s->items;
    if (list.empty()) return nullptr;
    // Read before pop_back, which ends the entry's life in the list, and after the empty test,
    // since back() on an empty vector is undefined. Only the pointer leaves the list; the object
    // is neither destroyed nor given a new owner here.
    Grenade* item = list.back();
    list.pop_back();
    return item;
}

void LinkedTeamWorld::queueSoldierOrder(Soldier* s, const EntityOrder& o) {
    if (!s) return;
    // Every behaviour takes it at its next step; a soldier at rest when his
    // reaction interval next runs out.
    s->queueOrder(o);
}

uint32_t LinkedTeamWorld::soldierRouteNodeId(Soldier* s) const { return s ? s->routeNodeId() : 0; }

bool LinkedTeamWorld::soldierIsBusy(Soldier* s) const { return s && s->isBusy(); }

bool LinkedTeamWorld::soldierCurrentDestination(Soldier* s, Vec3& out) const {
    if (!s) return false;
    bool moving = false;
    // The point is written even when he is not moving; the result alone tells whether it is a
    // destination he is on his way to.
    out = s->currentDestination(&moving);
    return moving;
}

void LinkedTeamWorld::stopSoldierMoving(Soldier* s) {
    if (!s) return;
    // Taken off the timer queue first, so that no timer comes due for him once his route is gone.
    // The queued moves and route cells are then emptied before endMovement runs, which therefore
    // finds nothing left to walk.
    if (timerQueue) timerQueue->remove(s);
    s->setRouteStatus(Soldier::RouteStatus::Nothing);
    s->moveQueue.clear();
    s->routeCells.clear();
    s->endMovement();
}

void LinkedTeamWorld::placeSoldierAt(Soldier* s, const Vec3& point, bool sinkIntoGround) {
    if (!s) return;
    Vec3 p = point;
    // A ground spot stands on the ground; an interior or deck point keeps its height.
    if (sinkIntoGround || p.z == 0.0f) p.z = soldierWorld().groundHeight(p.x, p.y);
    s->WorldObject::position = p;
    s->WorldObject::velocity = Vec3();
    // The bounds and the weapons follow from the position, so both are brought up to date only
    // after it has been set.
    s->updateBounds();
    s->alignWeapons();
}

void LinkedTeamWorld::setSoldierHeading(Soldier* s, float radians) {
    if (!s) return;
    // The heading must change before the weapons are aligned, or they would be left pointing the
    // old way.
    s->setHeading(radians);
    s->alignWeapons();
}

SoldierFacts LinkedUnitEnvironment::soldierFacts(const Soldier* s) const {
    return s ? soldierFactsOf(*s) : SoldierFacts{};
}

// Each as soldierFactsOf reads it; without a soldier, as the empty record.
bool LinkedUnitEnvironment::soldierInAction(const Soldier* s) const {
    // Reads the one field directly, which spares a caller the role, weapon and structure lookups
    // of a whole record.
    return s ? s->timeOutOfAction == 0 : SoldierFacts{}.inAction;
}

int32_t LinkedUnitEnvironment::soldierState(const Soldier* s) const { return s ? s->state : SoldierFacts{}.state; }

Vehicle* LinkedUnitEnvironment::soldierVehicle(const Soldier* s) const { return s ? s->vehicle() : nullptr; }

uint32_t LinkedUnitEnvironment::soldierCell(const Soldier* s) const { return s ? linkSoldierCell(*s) : 0; }

bool LinkedUnitEnvironment::soldierHasCrewServedWeapon(const Soldier* s) const {
    return s && linkCarriedCrewWeapon(*s) != nullptr;
}

Vec3 LinkedUnitEnvironment::soldierPosition(const Soldier* s) const {
    return s ? s->WorldObject::position : SoldierFacts{}.position;
}

// ---- Installing them ----

SoldierTeamLinks::SoldierTeamLinks() {
    // The worlds are installed by address, so this object must stay where it is while they are in
    // use. All three members are fully built before the first of them is installed.
    installSoldierWorld(&soldiers);
    installTeamWorld(&teams);
    installUnitEnvironment(&units);
}

SoldierTeamLinks::~SoldierTeamLinks() {
    // The soldiers go while all three worlds are still installed, so anything their destruction
    // asks of a world is still answered by these. The worlds are then withdrawn in the reverse of
    // the order they were installed.
    teams.releaseSoldiers();
    installUnitEnvironment(nullptr);
    installTeamWorld(nullptr);
    installSoldierWorld(nullptr);
}
