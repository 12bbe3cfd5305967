// Laying a soldier's weapon and firing it in the battle: the target's point
// and motion, the muzzle at the soldier's hands, the weapon's own aim solution,
// the errors his level allows, and the rounds that leave as projectiles.
#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "battle/battle.h"
#include "battle/census/battle_census.h"
#include "battle/combat/battle_combat_worlds.h"
#include "core/census/census.h"
#include "journal/battle_environment.h"
#include "soldiers/soldier.h"
#include "vehicles/gunnery/vehicle_air_defence.h"
#include "vehicles/vehicle.h"
#include "weapons/ammunition_table.h"
#include "weapons/crew_served/deployed_weapon.h"
#include "weapons/projectile.h"
#include "weapons/tables/weapon_table.h"
#include "weapons/weapon/weapon.h"

namespace {

// The muzzle of a carried weapon: ahead of the soldier's chest by the length
// of his arms and the weapon.
constexpr float kCombatMuzzleReach = 0.8f;
constexpr float kCombatMuzzleBelowChest = 0.1f;
// A cell is aimed at as a man at his full height would see it.
constexpr uint32_t kCellAimShooterClass = 2;

Vec3 combatHeadingVector(float heading) { return Vec3(std::cos(heading), std::sin(heading), 0.0f); }

Weapon* combatPrimary(const Soldier& soldier) { return soldier.primaryWeapon; }

}  // namespace

// ---- Aiming ----

bool BattleAimWorld::hasPrimary(const Soldier& soldier) const { return combatPrimary(soldier) != nullptr; }

Vec3 BattleAimWorld::targetPoint(const Soldier& soldier, bool raised) const {
    // An aircraft is aimed at where it flies now, while it still sees him.
    if (soldier.target.kind == kTargetAircraft) {
        Vec3 at = soldier.aimPoint;
        vehicleAirWorld().aircraftPoint(soldier.target, soldier.side(), soldier.combatantPosition(), at);
        return at;
    }
    // Ground (an area, or a fire mission's cell) is aimed at where the cell
    // lies, moved by its aim offset: not where the last shot was laid.
    if (TargetRef::isCellKind(soldier.target.kind) && battle.map) {
        Vec3 at;
        const Vec3 from = soldier.combatantPosition();
        soldier.target.aimPoint(*battle.map, at, false, raised, true, &from, kCellAimShooterClass);
        return at;
    }
    const Soldier* target = combatTargetSoldier(battle, soldier.target);
    return target ? combatAimPointOf(*target) : soldier.aimPoint;
}

bool BattleAimWorld::targetVisible(const Soldier& soldier, const Vec3& point) const {
    return combatGroundLeavesLineOpen(battle, muzzleFrame(soldier).position, point);
}

WeaponNodeFrame BattleAimWorld::muzzleFrame(const Soldier& soldier) const {
    // A set-up piece fires from its own muzzle, wherever its crew stands.
    if (Weapon* weapon = combatPrimary(soldier); weapon && weapon->isDeployed())
        if (const DeployedWeapon* part = weapon->worldPart()) {
            WeaponNodeFrame frame;
            frame.found = true;
            frame.position = part->muzzlePosition();
            frame.direction = part->barrelDirection();
            return frame;
        }
    const Vec3 ahead = combatHeadingVector(soldier.heading());
    Vec3 hands = combatAimPointOf(soldier);
    hands.z -= kCombatMuzzleBelowChest;
    return handWeaponNodeFrame(hands + ahead * kCombatMuzzleReach, ahead, soldier.combatantPosition());
}

Vec3 BattleAimWorld::ballisticAim(const Soldier& soldier, const Vec3& muzzle, const Vec3& point,
                                  uint32_t& flightTimeMs) const {
    flightTimeMs = 0;
    const Weapon* weapon = combatPrimary(soldier);
    Vec3 aim = point;
    if (!weapon || !weapon->solveAim(muzzle, point, flightTimeMs, aim, kLoadedAmmunition)) return point;
    return aim;
}

Vec3 BattleAimWorld::targetVelocity(const Soldier& soldier, bool) const {
    const Soldier* target = combatTargetSoldier(battle, soldier.target);
    return target ? target->WorldObject::velocity : Vec3();
}

RangeErrorInputs BattleAimWorld::rangeErrorInputs(const Soldier& soldier) const {
    RangeErrorInputs in;
    in.level = soldier.level;
    in.fixedCellTarget = soldier.target.kind == kTargetFixedCell;
    in.engagementPending = soldier.engagementScore == 0.0f;
    return in;
}

float BattleAimWorld::loadedMinRange(const Soldier& soldier) const {
    // Only a high-angle round has ground it cannot reach close in.
    const Weapon* weapon = combatPrimary(soldier);
    if (!weapon || weapon->family() != WeaponFamily::Mortar) return 0.0f;
    return weapon->minimumRange(weapon->loadedOrDefaultType());
}

float BattleAimWorld::loadedMaxRange(const Soldier& soldier) const {
    const Weapon* weapon = combatPrimary(soldier);
    return weapon ? weapon->maximumRange(weapon->loadedOrDefaultType()) : 0.0f;
}

DispersionInputs BattleAimWorld::dispersionInputs(const Soldier& soldier, bool aimedSingleShot) const {
    DispersionInputs in;
    in.level = soldier.level;
    in.aimedSingleShot = aimedSingleShot;
    in.wounded = soldier.woundLevel > 0;
    in.deployed = combatPrimary(soldier) && combatPrimary(soldier)->isDeployed();
    in.targetKind = soldier.target.kind;
    return in;
}

// ---- Firing ----

bool BattleFiringWorld::hasPrimary(const Soldier& soldier) const { return combatPrimary(soldier) != nullptr; }

bool BattleFiringWorld::primaryReady(const Soldier& soldier) const {
    const Weapon* weapon = combatPrimary(soldier);
    return weapon && weapon->roundsLoaded > 0 && weapon->isReady(false, false);
}

float BattleFiringWorld::primaryRateOfFire(const Soldier& soldier) const {
    const Weapon* weapon = combatPrimary(soldier);
    return weapon ? float(std::max<uint32_t>(weapon->burstRate(), 1)) : 0.0f;
}

uint32_t BattleFiringWorld::loadedType(const Soldier& soldier) const {
    const Weapon* weapon = combatPrimary(soldier);
    return weapon ? weapon->loadedType : 0u;
}

bool BattleFiringWorld::loadedAntiArmour(const Soldier& soldier) const {
    const Weapon* weapon = combatPrimary(soldier);
    if (!weapon || weapon->loadedType == 0) return false;
    return warheadClass(warheadRow(ammunitionTableRow(weapon->loadedType).warhead).warheadClass).launchFlag != 0;
}

uint32_t BattleFiringWorld::antiArmourRoundsInFlight(const Soldier& soldier) const {
    if (soldier.target.kind != kTargetVehicle || !soldier.target.target) return 0;
    return battle.countProjectilesAimedAtVehicle(*reinterpret_cast<const Vehicle*>(soldier.target.target));
}

namespace {

// A burst counts once it is done, with the rounds its entry of the plan
// held; an automatic weapon's aimed single round counts apart, so that a
// machine gun that never fires a burst shows.
void noteFireInCensus(const Soldier& soldier, const Weapon& weapon, bool inBurst, bool entryDone) {
    const char* weaponClass = censusWeaponClass(&weapon);
    const uint32_t side = soldier.tag.side;
    if (inBurst) {
        if (!entryDone) return;
        const int32_t length = soldier.burstStartRounds;
        census::sample(CensusCount::Bursts, side, double(length), weaponClass);
        if (length >= 3) census::note(CensusCount::BurstsOfThreeOrMore, side, weaponClass);
        return;
    }
    const std::string_view c = weaponClass;
    if (c == "smg" || c == "mg" || c == "vehicle_mg") census::note(CensusCount::AutomaticSingleRounds, side, weaponClass);
}

}  // namespace

uint32_t BattleFiringWorld::nowMs() const { return battleEnv().gameTime(); }

void BattleFiringWorld::fireRounds(Soldier& soldier, int32_t count, bool inBurst, bool entryDone) {
    Weapon* weapon = combatPrimary(soldier);
    if (!weapon) return;
    const WeaponNodeFrame muzzle = aim.muzzleFrame(soldier);
    // The smoke and flash of the rounds leave the muzzle once per call.
    if (count > 0) {
        const Vec3 line = muzzle.found ? muzzle.direction : soldier.aimPoint - muzzle.position;
        weapon->muzzleEffects(0, muzzle.position, line);
    }
    int32_t fired = 0;
    for (int32_t i = 0; i < count && weapon->roundsLoaded > 0; ++i, ++fired) {
        // Within a burst each round is laid again inside the kept errors.
        if (inBurst && i > 0) aimAtTarget(soldier, aim, false, false);
        FireRecord shot;
        shot.firer = &soldier;
        shot.muzzle = muzzle.position;
        shot.target = soldier.target;
        shot.targetPoint = aim.targetPoint(soldier, false);
        shot.aimPoint = soldier.aimPoint;
        weapon->fire(std::move(shot), false);
        // Every round sent up at an aircraft may damage it or bring it down.
        if (soldier.target.kind == kTargetAircraft) {
            const uint32_t type = weapon->loadedOrDefaultType();
            const Vec3 at = aim.targetPoint(soldier, false);
            const float range = (at - muzzle.position).length();
            vehicleAirWorld().groundFire(soldier.target,
                                         chanceToHitAircraft(*weapon, type, range, at.z - muzzle.position.z),
                                         weapon->turretFlag() ? 1u : 0u, muzzle.position, soldier.tag.soldierId);
        }
    }
    if (fired > 0) noteFireInCensus(soldier, *weapon, inBurst, entryDone);
    soldier.lastFiredWeapon = weapon;
    soldier.lastFireTime = nowMs();
    // The vehicle fired at notes its shooter; his round's speed tells when it reacts.
    if (fired > 0 && soldier.target.kind == kTargetVehicle) {
        Vehicle* v = reinterpret_cast<Vehicle*>(soldier.target.target);
        if (v && std::find(battle.primaryVehicles.begin(), battle.primaryVehicles.end(), v) !=
                     battle.primaryVehicles.end()) {
            float speed = 0.0f;
            weapon->muzzleVelocity(weapon->loadedOrDefaultType(), speed);
            v->noteShooter(&soldier, speed);
        }
    }
}

void BattleFiringWorld::enterState(Soldier& soldier, uint32_t state) { soldier.setState(int32_t(state)); }

void BattleFiringWorld::aimAgain(Soldier& soldier) { reaimAndWait(soldier, combat, false); }

void BattleFiringWorld::endFirePlan(Soldier& soldier) { ::endFirePlan(soldier, combat); }

// ---- Installing ----

BattleCombatWorlds::BattleCombatWorlds(Battle& b)
    : draws(b),
      fire(b),
      choice(b, draws),
      aim(b, draws),
      firing(b, aim, fighting),
      hits(b, draws),
      fighting(b, draws, choice, aim, firing, hits),
      hitScene(b),
      ammunition(b) {
    if (typeid(fireWorld()) == typeid(FireWorld)) {
        installFireWorld(&fire);
        fireInstalled = true;
    }
    if (!soldierCombatWorld()) {
        installSoldierCombatWorld(&fighting);
        fightingInstalled = true;
    }
    if (!ammunitionChoiceWorld) {
        ammunitionChoiceWorld = &ammunition;
        ammunitionInstalled = true;
    }
}

BattleCombatWorlds::~BattleCombatWorlds() {
    if (fireInstalled && &fireWorld() == &fire) installFireWorld(nullptr);
    if (fightingInstalled && soldierCombatWorld() == &fighting) installSoldierCombatWorld(nullptr);
    if (ammunitionInstalled && ammunitionChoiceWorld == &ammunition) ammunitionChoiceWorld = nullptr;
}
