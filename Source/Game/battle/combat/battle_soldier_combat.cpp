// The battle's answers to a soldier fighting of his own accord: the phase, the
// weapon in his hands (whether it fires, how long it takes to aim and reload,
// the plan of its bursts), his rounds, and his grenades.
#include <algorithm>
#include <cmath>

#include "battle/battle.h"
#include "battle/combat/battle_combat_worlds.h"
#include "battle/phase_table.h"
#include "battle/support/battle_air_defence.h"
#include "map/cells/map_cell.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "soldiers/states/soldier_states.h"
#include "units/team/team.h"
#include "vehicles/gunnery/vehicle_air_defence.h"
#include "weapons/crew_served/deployed_weapon.h"
#include "weapons/grenades/thrown_grenade.h"
#include "weapons/items/grenade.h"
#include "weapons/support/aircraft.h"
#include "weapons/tables/weapon_table.h"
#include "weapons/weapon/weapon.h"

namespace {

// The team's timer that turns its command into its target.
constexpr uint32_t kTeamCommandTargetTimer = 3;
// How many spots of his cell a soldier tries for a sight of a hidden enemy,
// and his eyes above his chest.
constexpr uint32_t kSpotsWithSightTried = 10;
constexpr float kSoldierCombatEyeRise = 0.25f;
// Weapons firing at least this many rounds a minute fire bursts.
constexpr float kSoldierCombatAutomaticRate = 100.0f;
// How near the man serving a soldier stands to help him reload (m).
constexpr float kAssistantReach = 2.0f;
// Aiming at an aircraft (ms): from a set-up piece, and with a weapon in hand.
constexpr uint32_t kAircraftAimFromPieceMs = 1;
constexpr uint32_t kAircraftAimByHandMs = 2000;

Weapon* soldierCombatPrimary(const Soldier& s) { return s.primaryWeapon; }

}  // namespace

bool BattleSoldierCombatWorld::executionPhase() const { return battle.phaseRow().kind == 2; }
bool BattleSoldierCombatWorld::planningPhase() const { return battle.phaseRow().orders != 0; }

TargetRef BattleSoldierCombatWorld::teamTarget(Soldier& s) {
    Team* team = s.team;
    if (!team) return TargetRef{kTargetNoneWanted};
    // The team's command becomes its target every few seconds; the first man
    // of the team to look about him when that falls due brings it up to date.
    PeriodicTimer& renewal = team->timers[kTeamCommandTargetTimer];
    if (renewal.isDue()) {
        renewal.restart();
        team->squadOrSelf()->commandAsTargetRef(team->target);
    }
    return team->target;
}

bool BattleSoldierCombatWorld::spotWithSight(Soldier& s, const TargetRef& ref, bool, Vec3& out) {
    Team* team = s.team;
    const Soldier* target = combatTargetSoldier(battle, ref);
    MapCell* cell = s.mapCell();
    if (!team || !target || !cell || !battle.map) return false;
    const Vec3 aim = combatAimPointOf(*target);
    // His eyes at a spot stand as high above its ground as they do now.
    const float eyeRise = combatAimPointOf(s).z - s.combatantPosition().z + kSoldierCombatEyeRise;
    for (uint32_t attempt = 0; attempt < kSpotsWithSightTried; ++attempt) {
        Vec3 spot;
        team->spotForSoldier(&s, cell->number, false, spot);
        Vec3 eye = spot;
        eye.z = battle.map->groundHeightAt(spot.x, spot.y) + eyeRise;
        if ((aim - eye).length() > target->sightingRange()) continue;
        if (!combatGroundLeavesLineOpen(battle, eye, aim)) continue;
        out = spot;
        return true;
    }
    return false;
}

bool BattleSoldierCombatWorld::hasDeployedWeapon(const Soldier& s) const {
    for (const Weapon* w : {s.primaryWeapon, s.secondaryWeapon, s.thirdWeapon})
        if (w && w->isDeployed()) return true;
    return false;
}

bool BattleSoldierCombatWorld::weaponCanFire(const Soldier& s, const Weapon& w) const {
    if (w.roundsLoaded > 0) return w.isReady(false, false);
    // An empty weapon can fire once it is loaded from the soldier's rounds; a
    // crew-served piece from any of its team's (as its rounds are fed).
    const uint32_t type = w.loadedOrDefaultType();
    if (type == 0) return false;
    if (s.ammunition.count(type) > 0) return true;
    if (!w.isCrewServed() || !s.team) return false;
    return std::any_of(s.team->soldiers.begin(), s.team->soldiers.end(), [type](const Soldier* mate) {
        return mate && mate->isInAction() && mate->ammunition.count(type) > 0;
    });
}

bool BattleSoldierCombatWorld::weaponIndirect(const Weapon& w) const { return w.family() == WeaponFamily::Mortar; }

bool BattleSoldierCombatWorld::primaryIsFlamethrower(const Soldier& s) const {
    const Weapon* w = soldierCombatPrimary(s);
    return w && w->isFlamethrower();
}

bool BattleSoldierCombatWorld::loadTargetAmmunition(Soldier& s) {
    Weapon* w = soldierCombatPrimary(s);
    if (!w) return false;
    const uint32_t wanted = s.targetAmmoType != 0 ? s.targetAmmoType : w->loadedOrDefaultType();
    if (w->roundsLoaded > 0 && (w->loadedType == wanted || w->ammunitionIndex(wanted) < 0)) return true;
    if (w->ammunitionIndex(wanted) < 0) return w->roundsLoaded > 0;
    // Another type is in the weapon, or nothing: its rounds go back to his
    // tally and a load of the wanted type comes out of it.
    if (w->roundsLoaded > 0) {
        uint32_t type = 0;
        int32_t rounds = 0;
        w->unloadAmmunition(type, rounds);
        if (type != 0 && rounds > 0) s.ammunition.add(type, rounds);
    }
    const int32_t n = s.ammunition.take(wanted, std::max(w->roundsPerLoad(), 1));
    if (n <= 0) return false;
    w->loadAmmunition(wanted, n);
    return true;
}

FirePlanInputs BattleSoldierCombatWorld::firePlanInputs(const Soldier& s) const {
    FirePlanInputs in;
    const Weapon* w = soldierCombatPrimary(s);
    const Soldier* target = combatTargetSoldier(battle, s.target);
    in.target = target ? FirePlanTarget::Soldier : FirePlanTarget::Place;
    // An aircraft is planned for where it flies now, before he lays on it.
    const Vec3 place = s.target.kind == kTargetAircraft ? aimWorld.targetPoint(s, false) : s.aimPoint;
    in.distance = target ? (combatAimPointOf(*target) - s.combatantPosition()).length()
                         : (place - s.combatantPosition()).length();
    if (!w) return in;
    in.deployed = w->isDeployed();
    in.hasSight = w->visionDeviceId() != 70;
    in.flamethrower = w->isFlamethrower();
    in.maxRange = w->maximumRange(w->loadedOrDefaultType());
    in.magazineSize = std::max(w->roundsPerLoad(), 1);
    const bool automatic = float(w->burstRate()) >= kSoldierCombatAutomaticRate;
    in.automaticColumn = automatic ? 2 : 0;
    in.heavyClass = w->isCrewServed();
    in.rateOfFire = float(w->burstRate());
    in.roundsLoaded = w->roundsLoaded;
    return in;
}

uint32_t BattleSoldierCombatWorld::aimTimeMs(const Soldier& s) const {
    const Weapon* w = soldierCombatPrimary(s);
    if (!w) return 1000;
    // A piece set up to swing at the sky follows an aircraft at once; a man
    // with his weapon in his hands takes his time.
    if (s.target.kind == kTargetAircraft) return w->isDeployed() ? kAircraftAimFromPieceMs : kAircraftAimByHandMs;
    const Vec3 from = s.combatantPosition();
    const Soldier* target = combatTargetSoldier(battle, s.target);
    const Vec3 to = target ? combatAimPointOf(*target) : s.aimPoint;
    const Vec3 d = to - from;
    const float range = d.length();
    const float flat = std::sqrt(d.x * d.x + d.y * d.y);
    const float elevation = std::atan2(d.z, std::max(flat, 0.001f));
    return std::max<uint32_t>(w->aimTime(s.level, true, true, range, elevation), 1);
}

bool BattleSoldierCombatWorld::targetInSight(const Soldier& s) const {
    if (s.target.kind == kTargetAircraft) {
        Vec3 at;
        return soldierCombatPrimary(s) &&
               vehicleAirWorld().aircraftPoint(s.target, s.side(), s.combatantPosition(), at);
    }
    const Soldier* target = combatTargetSoldier(battle, s.target);
    if (!target) return !TargetRef::isCellKind(s.target.kind) ? false : true;
    if (!target->isInAction()) return false;
    Vec3 eye = combatAimPointOf(s);
    eye.z += 0.25f;
    return combatGroundLeavesLineOpen(battle, eye, combatAimPointOf(*target));
}

// ---- Indirect fire by a crew ----

namespace {

DeployedWeapon* setUpPiece(const Soldier& s) {
    Weapon* w = soldierCombatPrimary(s);
    DeployedWeapon* part = w ? w->worldPart() : nullptr;
    return part && w->isDeployed() && part->isInAction() ? part : nullptr;
}

// The men of his team in action to work his piece (himself alone without a team).
uint32_t menInAction(const Soldier& s) {
    if (!s.team) return 1;
    uint32_t n = 0;
    for (const Soldier* mate : s.team->soldiers)
        if (mate && mate->isInAction()) ++n;
    return n;
}

// The type the crew fires: the engagement's when the piece takes it.
uint32_t crewRoundType(const Soldier& s, const Weapon& w) {
    if (s.targetAmmoType != 0 && w.ammunitionIndex(s.targetAmmoType) >= 0) return s.targetAmmoType;
    return w.loadedOrDefaultType();
}

}  // namespace

bool BattleSoldierCombatWorld::primaryIsSetUpPiece(const Soldier& s) const { return setUpPiece(s) != nullptr; }

CrewStep BattleSoldierCombatWorld::crewStep(Soldier& s, const Vec3& aimPoint) {
    DeployedWeapon* part = setUpPiece(s);
    if (!part) return CrewStep::Cancelled;
    switch (part->state()) {
        case DeployedWeaponState::Ready: break;
        case DeployedWeaponState::Limbered: return CrewStep::Cancelled;
        // Laying or turning runs its course before the crew checks the aim
        // again (a fresh correction every tick would starve the elevation,
        // laid only once the traverse is); a round ordered is not gone yet.
        default: return CrewStep::Working;
    }
    const uint32_t laid = part->aimAt(aimPoint);
    if (laid == 1) {
        // Laying that the piece's limits leave at nothing to go is as near as
        // it can come.
        const float tolerance = part->aimTolerance();
        if (std::fabs(part->traverseToGo) > tolerance || std::fabs(part->elevationToGo) > tolerance)
            return CrewStep::Working;
        part->traverseToGo = part->elevationToGo = 0.0f;
    } else if (laid == 2) {
        return CrewStep::Working;  // the whole piece turns first
    }
    // Nothing left to lay: the piece stands ready at once.
    part->setState(DeployedWeaponState::Ready);
    return CrewStep::Laid;
}

int32_t BattleSoldierCombatWorld::crewRoundsAvailable(const Soldier& s) const {
    const Weapon* w = soldierCombatPrimary(s);
    if (!w) return 0;
    const uint32_t type = crewRoundType(s, *w);
    int64_t rounds = std::max(w->roundsLoaded, 0);
    if (!s.team) return int32_t(rounds + std::max(s.ammunition.count(type), 0));
    for (const Soldier* mate : s.team->soldiers)
        if (mate && mate->isInAction()) rounds += std::max(mate->ammunition.count(type), 0);
    return int32_t(std::min<int64_t>(rounds, INT32_MAX));
}

float BattleSoldierCombatWorld::crewRate(const Soldier& s) const {
    const Weapon* w = soldierCombatPrimary(s);
    if (!w) return 0.0f;
    return float(w->sustainedRate()) * w->crewFraction(menInAction(s));
}

bool BattleSoldierCombatWorld::fireCrewRound(Soldier& s, uint32_t delayMs, const Vec3& point) {
    DeployedWeapon* part = setUpPiece(s);
    Weapon* w = soldierCombatPrimary(s);
    if (!part || part->state() != DeployedWeaponState::Ready || !w->isReady(false, false)) return false;
    if (w->roundsLoaded <= 0) {
        const uint32_t type = crewRoundType(s, *w);
        int32_t taken = s.ammunition.take(type, 1);
        if (taken <= 0 && s.team)
            for (Soldier* mate : s.team->soldiers)
                if (mate && mate != &s && mate->isInAction() && (taken = mate->ammunition.take(type, 1)) > 0) break;
        if (taken <= 0) return false;
        w->loadAmmunition(type, 1);
    }
    return w->beginFire(delayMs, point);
}

Soldier* BattleSoldierCombatWorld::targetSoldier(const Soldier& s) const { return combatTargetSoldier(battle, s.target); }

namespace {

// The man serving the soldier stands by to help him: at rest, within reach,
// in action and not giving up.
bool assistantAtHand(const Soldier& s) {
    if (!s.team) return false;
    for (const Soldier* mate : s.team->soldiers) {
        if (!mate || mate == &s || mate->servedSoldier != &s || !mate->isInAction()) continue;
        if (mate->state == kStateSurrendering || mate->state == kStateSurrendered) continue;
        if (!soldierStateRow(mate->state).has(kStateBinoculars)) continue;
        if ((mate->WorldObject::position - s.WorldObject::position).length() <= kAssistantReach) return true;
    }
    return false;
}

}  // namespace

SupportShotMark BattleSoldierCombatWorld::supportShotMark(const Soldier& s) const {
    const Weapon* w = soldierCombatPrimary(s);
    if (w && w->family() != WeaponFamily::Launcher) return {};
    SupportShotMark mark;
    mark.marked = true;
    for (const Aircraft* a : battle.primaryAircraft)
        if (a && reinterpret_cast<uintptr_t>(a) == s.target.target)
            mark.assetId = BattleAirDefence::shotMarkerId(a->supportId());
    return mark;
}

ReloadFacts BattleSoldierCombatWorld::reloadFacts(const Soldier& s) const {
    ReloadFacts facts;
    const Weapon* w = soldierCombatPrimary(s);
    // A weapon busy, or carried whole but not set up, is made ready before it
    // is loaded.
    if (!w || w->family() == WeaponFamily::Mortar || w->roundsLoaded > 0 || !w->isReady(false, false)) return facts;
    facts.eligible = true;
    facts.disposable = w->isLimitedIssue();
    facts.baseTimeMs = int32_t(w->reloadTime(s.level));
    facts.needsAssistant = soldierWorld().weaponNeedsAssistant(w);
    facts.helperAtHand = facts.needsAssistant && assistantAtHand(s);
    // A weapon on its mount (set up, or in a vehicle) is fed at the pace its
    // crew keeps up, not by a man changing a magazine in his hands.
    facts.braced = w->isDeployed() || w->vehicle != nullptr;
    if (facts.braced) {
        facts.bracedRates.sustainedRate = float(w->sustainedRate());
        facts.bracedRates.crewEfficiency = w->crewFraction(menInAction(s));
        facts.bracedRates.rateOfFire = float(w->cyclicRate());
        facts.bracedRates.magazineSize = std::max(w->roundsPerLoad(), 1);
        facts.bracedRates.aimTimeMs = int32_t(aimTimeMs(s));
    }
    return facts;
}

int32_t BattleSoldierCombatWorld::reloadPrimary(Soldier& s) {
    Weapon* w = soldierCombatPrimary(s);
    if (!w) return 0;
    const uint32_t type = w->loadedOrDefaultType();
    if (type == 0) return 0;
    const int32_t n = s.ammunition.take(type, std::max(w->roundsPerLoad(), 1));
    if (n > 0) w->loadAmmunition(type, n);
    return std::max(n, 0);
}

UniformSource& BattleSoldierCombatWorld::draws() { return combatDraws; }

float BattleSoldierCombatWorld::groundHeight(float x, float y) const {
    return battle.map ? battle.map->groundHeightAt(x, y) : 0.0f;
}

Vec3 BattleSoldierCombatWorld::throwPointOfTarget(const Soldier& s) const {
    const Soldier* target = combatTargetSoldier(battle, s.target);
    if (!target) return s.aimPoint;
    return target->combatantPosition();
}

// ---- Grenades ----

uint32_t BattleSoldierCombatWorld::nextGrenadeRow(const Soldier& s, bool generic) const {
    // The generic grenades a soldier counts without items are not kept yet:
    // only carried grenade items are thrown.
    if (generic || s.items.empty() || !s.items.back()) return 0;
    return s.items.back()->type;
}

bool BattleSoldierCombatWorld::takeGrenadeInHand(Soldier& s, bool generic) {
    if (nextGrenadeRow(s, generic) == 0) return false;
    s.heldItem = s.items.back();
    s.items.pop_back();
    return true;
}

uint32_t BattleSoldierCombatWorld::heldGrenadeRow(const Soldier& s) const { return s.heldItem ? s.heldItem->type : 0; }

bool BattleSoldierCombatWorld::grenadeAimless(uint32_t row) const { return grenadeRow(row).smoke != 0; }

float BattleSoldierCombatWorld::grenadeThrowDistance(uint32_t row, uint32_t posture) const {
    return ::grenadeThrowDistance(row, posture);
}

void BattleSoldierCombatWorld::throwHeldGrenade(Soldier& s, const Vec3& release, const Vec3& target) {
    Grenade* item = s.heldItem;
    if (!item) return;
    if (battle.grenadePool) {
        ThrownGrenade* thrown = battle.grenadePool->create();
        thrown->throwAt(&s, s.posture, release, target, item->type, false);
        battle.thrownGrenades.push_back(thrown);
    }
    item->clearOwner();
    s.heldItem = nullptr;
}

bool BattleSoldierCombatWorld::standingInBuilding(const Soldier& s) const { return s.isSheltered(false); }

bool BattleSoldierCombatWorld::enemiesNear(const Soldier& s, float radius) const {
    const Vec3 at = s.WorldObject::position;
    const float reachSq = radius * radius;
    for (const Soldier* other : battle.primarySoldiers) {
        if (other == &s || other->tag.side == s.tag.side || !other->active || !other->isInAction()) continue;
        if (other->state == kStateSurrendering || other->state == kStateSurrendered) continue;
        const Vec3 d = other->WorldObject::position - at;
        if (d.dot(d) <= reachSq) return true;
    }
    return false;
}
