// The fire decision's and the target choice's answers from the battle: the
// shooter from the soldier, the weapon and its rounds from the weapon in his
// hands and the ammunition table, the candidates from the enemies his team has
// spotted that his own eyes reach, and the fire decision's sight over the
// map's ground.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "battle/ai/battle_ai_world.h"
#include "battle/battle.h"
#include "battle/combat/battle_combat_worlds.h"
#include "battle/fog/battle_sight_line.h"
#include "battle/fog/fog_of_war.h"
#include "battle/support/battle_air_defence.h"
#include "core/time/periodic_timer.h"
#include "soldiers/combat/soldier_aiming.h"
#include "soldiers/combat/soldier_fire_facts.h"
#include "soldiers/soldier.h"
#include "units/team/team.h"
#include "vehicles/gunnery/vehicle_air_defence.h"
#include "weapons/ammunition/ammunition_choice.h"
#include "weapons/ammunition_table.h"
#include "weapons/ballistics/hit_chance.h"
#include "weapons/items/grenade.h"
#include "weapons/tables/weapon_table.h"
#include "weapons/weapon/weapon.h"

namespace {

// Chest heights of a figure standing, kneeling and lying (m above his feet).
constexpr float kCombatChestHeight[3] = {1.35f, 0.85f, 0.25f};
// Eyes stand a little above the chest.
constexpr float kCombatEyeRise = 0.25f;
// Ground samples along a sight line; the line counts as open when no sample
// rises above it.
constexpr int kCombatGroundSamples = 24;

// Rounds a minute from which a weapon fires bursts rather than aimed rounds.
constexpr float kCombatAutomaticRate = 100.0f;
// The narrowest dispersion (rad) the flat-fire hit chance assumes.
constexpr float kCombatLeastDispersion = 0.0005f;

// The fire category of a weapon that may take aircraft, and the target code
// an aircraft is rated as when its round is chosen (a target in the open).
constexpr uint32_t kChoiceFiresAtAircraft = 1;
constexpr uint32_t kAircraftTargetCode = 0;

const AmmunitionRow* combatAmmunitionRow(uint32_t type) {
    return ::ammunitionRow && type != 0 ? ::ammunitionRow(type) : nullptr;
}

uint32_t combatPostureIndex(uint32_t posture) { return posture < 3 ? posture : 0; }

}  // namespace

float BattleCombatDraws::next01() { return battle.random.fraction(); }

Soldier* combatTargetSoldier(const Battle& battle, const TargetRef& ref) {
    if (ref.kind != kTargetSoldier || ref.target == 0) return nullptr;
    // Only a soldier of the battle's lists is taken for one; a stale or
    // unresolved reference names nobody.
    if (battle.combatWorlds) return battle.combatWorlds->soldierLookup.find(battle.primarySoldiers, ref.target);
    for (Soldier* s : battle.primarySoldiers)
        if (reinterpret_cast<uintptr_t>(s) == ref.target) return s;
    return nullptr;
}

Vec3 combatAimPointOf(const Soldier& soldier) {
    Vec3 p = soldier.combatantPosition();
    p.z += kCombatChestHeight[combatPostureIndex(soldier.posture)];
    return p;
}

bool combatGroundLeavesLineOpen(const Battle& battle, const Vec3& from, const Vec3& to) {
    return !battle.map || battle.map->pointsClearOfGround(from, to, kCombatGroundSamples);
}

// ---- The fire decision ----

FireShooterFacts BattleFireWorld::shooterFacts(const FireQuery& query) const {
    if (!query.shooter) return {};
    FireShooterFacts facts = soldierShooterFacts(*query.shooter);
    // A computer side's men fire as their group's plan posture lets them.
    if (facts.computerControlled) facts.computerFireThreshold = computerFirePostureFactor(battle, *query.shooter);
    return facts;
}

FireWeaponFacts BattleFireWorld::weaponFacts(const FireQuery& query) const {
    FireWeaponFacts facts;
    if (!query.weapon) return facts;
    // A weapon worked by hand fires single aimed rounds; a faster one is
    // rated for a burst of about a second.
    const float rate = float(query.weapon->burstRate());
    facts.aimedSingleShot = rate < kCombatAutomaticRate;
    facts.burstLength = facts.aimedSingleShot ? 1.0f : std::clamp(rate / 60.0f, 2.0f, 10.0f);
    facts.isHeavy = query.weapon->isCrewServed();
    return facts;
}

FireAmmoFacts BattleFireWorld::ammoFacts(const FireQuery& query, uint32_t type) const {
    FireAmmoFacts facts;
    const AmmunitionRow* row = combatAmmunitionRow(type);
    if (!row) {
        facts.excluded = true;
        return facts;
    }
    facts.maxRange = query.weapon ? query.weapon->maximumRange(type) : 0.0f;
    facts.firstCalibre = row->calibreMm;
    facts.fillerMass = row->fillerKg;
    // A round without filler does its harm by striking.
    facts.blastMode = row->fillerKg > 0.0f ? 0u : 2u;
    return facts;
}

bool BattleFireWorld::candidateInAction(const TargetRef& ref) const {
    const Soldier* s = combatTargetSoldier(battle, ref);
    return s && s->isInAction();
}

FireCandidateFacts BattleFireWorld::candidateFacts(const FireQuery& query, const TargetRef& ref) const {
    FireCandidateFacts facts;
    if (const Soldier* s = combatTargetSoldier(battle, ref)) facts.aimPoint = combatAimPointOf(*s);
    if (query.shooter) {
        // The shooter's dispersion at its middle, as he would lay his weapon.
        DispersionInputs in;
        in.level = query.shooter->level;
        in.wounded = query.shooter->woundLevel > 0;
        in.targetKind = ref.kind;
        in.aimedSingleShot = query.weapon && float(query.weapon->burstRate()) < kCombatAutomaticRate;
        facts.dispersion = dispersionAngle(in, false, nullptr);
    }
    return facts;
}

// The soldier's firepower by distance band against a target class: his fists
// and grenades close in, then the better of his weapons' range records.
void soldierWeaponRangeSummary(const Soldier& soldier, uint32_t targetClass, int32_t out[7]) {
    for (int i = 0; i < 7; ++i) out[i] = 0;
    out[0] = targetClass == 0 ? 3 : 2;
    for (const Weapon* w : {soldier.primaryWeapon, soldier.secondaryWeapon}) {
        if (!w) continue;
        const RangeRecord& r = weaponClassRange(w->weaponClass(), targetClass);
        for (int i = 0; i < 7; ++i) out[i] = std::max(out[i], int32_t(r[size_t(i)]));
    }
    // A man keeping his head down answers only what comes close.
    if (soldier.isInStandState())
        for (int i = 1; i < 7; ++i) out[i] = std::max(out[i] - 1, 0);
}

FireThreatFacts BattleFireWorld::threatFacts(const FireQuery& query, const FireShooterFacts& shooter,
                                             const TargetRef& ref) const {
    FireThreatFacts facts;
    const Soldier* candidate = combatTargetSoldier(battle, ref);
    if (!candidate) return facts;
    soldierWeaponRangeSummary(*candidate, shooter.targetClass, facts.levels);
    facts.candidatePosition = candidate->combatantPosition();
    const Soldier* victim = combatTargetSoldier(battle, candidate->target);
    if (!victim) return facts;
    const bool atShooter = victim == query.shooter || (query.shooter && query.shooter->team &&
                                                        victim->team == query.shooter->team);
    if (atShooter) {
        facts.aim = FireThreatFacts::Aim::Shooter;
        return facts;
    }
    facts.aim = FireThreatFacts::Aim::Other;
    soldierWeaponRangeSummary(*candidate, 0, facts.victimLevels);
    facts.victimPosition = victim->combatantPosition();
    return facts;
}

uint32_t BattleFireWorld::plainAimPoint(const TargetRef& ref, Vec3& out) const {
    const Soldier* s = combatTargetSoldier(battle, ref);
    out = s ? combatAimPointOf(*s) : Vec3();
    return s ? s->exposureLevel() : 0u;
}

bool BattleFireWorld::lineOfSight(const Vec3& from, uint32_t, uint32_t, const Vec3& to, uint32_t, const uint32_t*,
                                  int32_t, float* visibility) const {
    Vec3 eye = from;
    eye.z += kCombatEyeRise;
    const bool open = combatGroundLeavesLineOpen(battle, eye, to);
    if (visibility) *visibility = open ? 1.0f : 0.0f;
    return open;
}

float BattleFireWorld::visibilityEstimate(const Vec3& from, const Vec3& to, uint32_t, int32_t) const {
    return combatGroundLeavesLineOpen(battle, from, to) ? 1.0f : 0.0f;
}

float BattleFireWorld::hitProbability(const FireQuery& query, uint32_t type, float range, float, float width,
                                      float height, float dispersion) const {
    if (!query.weapon) return 0.0f;
    if (const RangeTable* table = query.weapon->rangeTable(type))
        return estimateHitChance(*table, range, 0.0f, width, height, dispersion);
    // Without a range table the round is taken to fly flat: the share of a
    // square spread of the dispersion's width that the figure covers.
    const float spread = 2.0f * std::max(range, 1.0f) * std::max(dispersion, kCombatLeastDispersion);
    return std::min(width / spread, 1.0f) * std::min(height / spread, 1.0f);
}

float BattleFireWorld::ballisticMissDistance(const FireQuery&, uint32_t, float range, float, float spread) const {
    return range * spread;
}

uint32_t BattleFireWorld::targetPosture(const TargetRef& ref) const {
    const Soldier* s = combatTargetSoldier(battle, ref);
    return s ? combatPostureIndex(s->posture) : 0u;
}

uint32_t BattleFireWorld::targetHeightClass(const TargetRef& ref) const {
    const Soldier* s = combatTargetSoldier(battle, ref);
    return s ? s->exposureLevel() : 1u;
}

float BattleFireWorld::targetSpeed(const TargetRef& ref, bool) const {
    const Soldier* s = combatTargetSoldier(battle, ref);
    return s ? s->velocity.length() : 0.0f;
}

// ---- The target choice ----

void BattleTargetChoiceWorld::contacts(const Soldier& soldier, std::vector<TargetContact>& out) const {
    contactsWithin(soldier, std::numeric_limits<float>::infinity(), out);
}

void BattleTargetChoiceWorld::contactsWithin(const Soldier& soldier, float reach,
                                             std::vector<TargetContact>& out) const {
    out.clear();
    // The men his team has spotted are the ones he knows of; of those he
    // takes the ones his own eyes reach now.
    std::vector<Soldier*> known;
    teamEnemySoldierContacts(battle, soldier, known);
    if (known.empty()) return;
    const Vec3 at = soldier.combatantPosition();
    Vec3 eye = combatAimPointOf(soldier);
    eye.z += kCombatEyeRise;
    // His eye is placed once for all his lines; nothing moves meanwhile.
    const BattleSightEndsHeld endsHeld(battle);
    for (Soldier* other : known) {
        const Vec3 point = combatAimPointOf(*other);
        if ((point - at).length() > reach) continue;
        // He is seen no farther than his posture and concealment let him be.
        if ((point - eye).length() > other->sightingRange()) continue;
        if (!battleSightLine(battle, eye, soldier.exposureLevel(), point, other->exposureLevel(), 1)) continue;
        TargetContact c;
        c.ref.kind = kTargetSoldier;
        c.ref.target = reinterpret_cast<uintptr_t>(other);
        c.position = point;
        c.side = other->side();
        c.speed = other->velocity.length();
        out.push_back(c);
    }
}

ChoiceWeapon BattleTargetChoiceWorld::weapon(const Soldier& soldier, uint32_t index, bool) const {
    ChoiceWeapon w;
    w.weapon = index == 0 ? soldier.primaryWeapon : index == 1 ? soldier.secondaryWeapon : nullptr;
    if (!w.weapon) return w;
    w.ready = w.weapon->isReady(false, false);
    w.deployed = w.weapon->isDeployed();
    w.flamethrower = w.weapon->isFlamethrower();
    // A piece that can be raised at the sky may take an aircraft overhead.
    w.fireCategory = w.weapon->isAntiAircraftCapable() ? kChoiceFiresAtAircraft : 0u;
    return w;
}

bool BattleTargetChoiceWorld::spottingAircraft(const Soldier& soldier, const ChoiceWeapon& w, TargetRef& out,
                                               float& distance, uint32_t& ammunitionType) const {
    if (!w.weapon || !soldier.team) return false;
    const Vec3 from = soldier.combatantPosition();
    SpottingAircraft aircraft;
    // He leaves an aircraft he has just fired at to the others for a while.
    const uint32_t now = periodicTimerNow();
    const auto firedAtLately = [&soldier, now](uint64_t id) {
        return firedAtSupportRecently(soldier.shotHistory, BattleAirDefence::shotMarkerId(id), now);
    };
    if (!vehicleAirWorld().nearestSpottingAircraft(soldier.side(), from, firedAtLately, aircraft)) return false;
    if (soldier.team->holdsFire(1)) return false;
    distance = (aircraft.position - from).length();
    AmmunitionSources sources;
    sources.team = soldier.team;
    ammunitionType = pickAmmunitionForRange(*w.weapon, sources, kAircraftTargetCode, distance);
    out = aircraft.ref;
    return true;
}

void BattleTargetChoiceWorld::completeQuery(const Soldier& soldier, const ChoiceWeapon& w, FireQuery& query) const {
    query.ammunition.clear();
    if (!w.weapon) return;
    // What is in the weapon and what he carries for it count; a weapon
    // loaded with nothing offers its default rounds, which he would load first.
    const uint32_t type = w.weapon->loadedOrDefaultType();
    if (type == 0) return;
    int64_t rounds = std::max(w.weapon->roundsLoaded, 0) + std::max(soldier.ammunition.count(type), 0);
    // A crew-served piece is fed from the whole crew's rounds.
    if (w.weapon->isCrewServed() && soldier.team)
        for (const Soldier* mate : soldier.team->soldiers)
            if (mate && mate != &soldier && mate->isInAction()) rounds += std::max(mate->ammunition.count(type), 0);
    if (rounds > 0) query.ammunition.add(type, int32_t(std::min<int64_t>(rounds, INT32_MAX)));
}

float BattleTargetChoiceWorld::targetDistance(const Soldier& soldier, const TargetRef& ref) const {
    if (const Soldier* s = combatTargetSoldier(battle, ref)) return (combatAimPointOf(*s) - soldier.combatantPosition()).length();
    if (!TargetRef::isCellKind(ref.kind) || !battle.map) return 0.0f;
    Vec3 aim;
    ref.aimPoint(*battle.map, aim, true, false, false, nullptr, 0);
    return (aim - soldier.combatantPosition()).length();
}

bool BattleTargetChoiceWorld::rateWeaponShot(const Soldier& soldier, const ChoiceWeapon& w, const TargetRef& target,
                                             bool smallArmsOnly, int32_t, bool indirect, float distance,
                                             uint32_t& type, float& score) const {
    const Weapon* weapon = w.weapon;
    if (!weapon || !battle.map) return false;
    float range = distance;
    if (indirect) {
        if (!weapon->isArtilleryPiece()) return false;
        const uint32_t round = weapon->defaultAmmunitionType();
        range = 0.5f * (weapon->minimumRange(round) + weapon->maximumRange(round));
    }
    AmmunitionSources sources;
    sources.team = soldier.team;
    if (!chooseAmmunition(*weapon, sources, false, range)) return false;
    if (smallArmsOnly && !weapon->isSmallCalibre()) return false;
    Vec3 aim;
    target.aimPoint(*battle.map, aim, true, false, false, nullptr, 0);
    const ShotEvaluation shot = evaluateShot(*weapon, aim, sources, false, false, range);
    if (!shot.found) return false;
    type = shot.type;
    score = shot.value;
    return true;
}

void BattleTargetChoiceWorld::pickCellAimOffset(const Soldier&, TargetRef& ref) const {
    if (battle.map) ref.pickAimOffset(*battle.map, nullptr);
}

uint32_t BattleTargetChoiceWorld::grenadeItemCount(const Soldier& soldier) const {
    return uint32_t(soldier.items.size());
}

uint32_t BattleTargetChoiceWorld::lastGrenadeItemRow(const Soldier& soldier) const {
    return soldier.items.empty() || !soldier.items.back() ? 0u : soldier.items.back()->type;
}

float BattleTargetChoiceWorld::grenadeThrowDistance(uint32_t row, uint32_t posture) const {
    return row == 0 ? 0.0f : ::grenadeThrowDistance(row, posture);
}

int32_t BattleTargetChoiceWorld::soldierBuilding(const Soldier& soldier) const {
    return soldier.isSheltered(false) ? 0 : -1;
}
