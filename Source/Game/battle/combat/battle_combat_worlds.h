// The battle's answers to the soldiers' fire code: the fire decision's facts
// (the shooter, his weapon and rounds, each candidate and the sight line to
// it), the target choice's contacts and weapons, how a weapon is laid on a
// target, and the firing tick's questions and deeds, all read from the
// battle's soldiers, their weapons and its map. The rounds a weapon fires go to
// the battle as projectiles through the battle's weapons' world.
//
// The battle installs them while it exists; the fire decision's world only
// where no other was put in place first, so a test's stand-in stays.
#pragma once

#include <cstdint>
#include <vector>

#include "battle/combat/battle_ammunition_choice.h"
#include "battle/combat/battle_hit_scene.h"
#include "battle/combat/soldier_standings.h"
#include "core/math/uniform_source.h"
#include "soldiers/combat/aim_at_target.h"
#include "soldiers/combat/soldier_engagement.h"
#include "soldiers/combat/soldier_firing.h"
#include "soldiers/combat/soldier_hits.h"
#include "soldiers/combat/target_choice.h"
#include "units/fire/fire_decision.h"
#include "weapons/weapon/weapon_world.h"

class Battle;
class BattleMap;
class MapCell;
class MapRandom;
class Projectile;
class Soldier;
class Team;

// The battle's own generator as the aiming and choice rules draw from it.
class BattleCombatDraws : public UniformSource {
public:
    explicit BattleCombatDraws(Battle& b) : battle(b) {}
    float next01() override;

private:
    Battle& battle;
};

// The soldier a target reference names, or null when it names none or one
// who is not in the battle's lists.
Soldier* combatTargetSoldier(const Battle& battle, const TargetRef& ref);
// The point a soldier is aimed at: his chest at his posture's height.
Vec3 combatAimPointOf(const Soldier& soldier);
// The soldier's firepower against a target class by distance band (below 50,
// 150, 300, 600, 1200, 2400 m and beyond), levels 0..3: his fists and grenades
// close in, then the better of his weapons' range records; a man keeping his
// head down answers only what comes close.
void soldierWeaponRangeSummary(const Soldier& soldier, uint32_t targetClass, int32_t out[7]);
// Whether the ground leaves the line between two points open (always, on a
// battle without a map).
bool combatGroundLeavesLineOpen(const Battle& battle, const Vec3& from, const Vec3& to);

class BattleFireWorld : public FireWorld {
public:
    explicit BattleFireWorld(Battle& b) : battle(b) {}
    FireShooterFacts shooterFacts(const FireQuery&) const override;
    FireWeaponFacts weaponFacts(const FireQuery&) const override;
    FireAmmoFacts ammoFacts(const FireQuery&, uint32_t type) const override;
    bool candidateInAction(const TargetRef&) const override;
    FireCandidateFacts candidateFacts(const FireQuery&, const TargetRef&) const override;
    // A soldier candidate's firepower by distance band from his weapons, and
    // whom he engages now.
    FireThreatFacts threatFacts(const FireQuery&, const FireShooterFacts&, const TargetRef&) const override;
    uint32_t plainAimPoint(const TargetRef&, Vec3& out) const override;
    bool lineOfSight(const Vec3& from, uint32_t fromClass, uint32_t fromCell, const Vec3& to, uint32_t toClass,
                     const uint32_t* toCell, int32_t visionClass, float* visibility) const override;
    float visibilityEstimate(const Vec3& from, const Vec3& to, uint32_t toClass, int32_t visionClass) const override;
    float hitProbability(const FireQuery&, uint32_t type, float range, float aimError, float width, float height,
                         float dispersion) const override;
    float ballisticMissDistance(const FireQuery&, uint32_t type, float range, float height,
                                float spread) const override;
    uint32_t targetPosture(const TargetRef&) const override;
    uint32_t targetHeightClass(const TargetRef&) const override;
    float targetSpeed(const TargetRef&, bool requireWaypoints) const override;

private:
    Battle& battle;
};

class BattleTargetChoiceWorld : public TargetChoiceWorld {
public:
    BattleTargetChoiceWorld(Battle& b, BattleCombatDraws& d) : battle(b), combatDraws(d) {}
    // The enemies in action his team has spotted that are within their
    // sighting range and in his sight now.
    void contacts(const Soldier&, std::vector<TargetContact>& out) const override;
    // Those of them whose aim point lies within the reach of his position: a
    // man farther off is left out before his sight line is asked.
    void contactsWithin(const Soldier&, float reach, std::vector<TargetContact>& out) const override;
    // The fire decision's own reach for the query.
    float fireReach(const FireQuery& query) const override { return fireDecisionReach(query); }
    ChoiceWeapon weapon(const Soldier&, uint32_t index, bool allowPostureChange) const override;
    void completeQuery(const Soldier&, const ChoiceWeapon&, FireQuery&) const override;
    // The nearest enemy aircraft over the field that sees him, while his team
    // does not hold its fire, with the round of the weapon's that serves best
    // at its distance.
    bool spottingAircraft(const Soldier&, const ChoiceWeapon&, TargetRef& out, float& distance,
                          uint32_t& ammunitionType) const override;
    // To the soldier's aim point, or to a map cell's.
    float targetDistance(const Soldier&, const TargetRef&) const override;
    // A given target's shot with one weapon: for a fire mission (indirect)
    // only an artillery piece, rated at the middle of its default round's
    // reach; the rounds counted are the weapon's and his team's.
    bool rateWeaponShot(const Soldier&, const ChoiceWeapon&, const TargetRef&, bool smallArmsOnly, int32_t situation,
                        bool indirect, float distance, uint32_t& type, float& score) const override;
    void pickCellAimOffset(const Soldier&, TargetRef&) const override;
    // His carried grenades, the last thrown first.
    uint32_t grenadeItemCount(const Soldier&) const override;
    uint32_t lastGrenadeItemRow(const Soldier&) const override;
    float grenadeThrowDistance(uint32_t row, uint32_t posture) const override;
    int32_t soldierBuilding(const Soldier&) const override;
    UniformSource& draws() const override { return combatDraws; }

private:
    Battle& battle;
    BattleCombatDraws& combatDraws;
};

class BattleAimWorld : public SoldierAimWorld {
public:
    BattleAimWorld(Battle& b, BattleCombatDraws& d) : battle(b), combatDraws(d) {}
    bool hasPrimary(const Soldier&) const override;
    Vec3 targetPoint(const Soldier&, bool raised) const override;
    bool targetVisible(const Soldier&, const Vec3& point) const override;
    WeaponNodeFrame muzzleFrame(const Soldier&) const override;
    Vec3 ballisticAim(const Soldier&, const Vec3& muzzle, const Vec3& point, uint32_t& flightTimeMs) const override;
    Vec3 targetVelocity(const Soldier&, bool requireWaypoints) const override;
    RangeErrorInputs rangeErrorInputs(const Soldier&) const override;
    float loadedMinRange(const Soldier&) const override;
    float loadedMaxRange(const Soldier&) const override;
    DispersionInputs dispersionInputs(const Soldier&, bool aimedSingleShot) const override;
    UniformSource& draws() const override { return combatDraws; }

private:
    Battle& battle;
    BattleCombatDraws& combatDraws;
};

class BattleFiringWorld : public SoldierFiringWorld {
public:
    BattleFiringWorld(Battle& b, BattleAimWorld& a, SoldierCombatWorld& c) : battle(b), aim(a), combat(c) {}
    bool hasPrimary(const Soldier&) const override;
    bool primaryReady(const Soldier&) const override;
    float primaryRateOfFire(const Soldier&) const override;
    uint32_t loadedType(const Soldier&) const override;
    // A launched round (its warhead class's launch flag): one at a time at a vehicle.
    bool loadedAntiArmour(const Soldier&) const override;
    uint32_t antiArmourRoundsInFlight(const Soldier&) const override;
    uint32_t nowMs() const override;
    // Each round leaves the weapon at the soldier's aim point, and the aim
    // walks on within the burst's kept errors.
    void fireRounds(Soldier&, int32_t count, bool inBurst, bool entryDone) override;
    void enterState(Soldier&, uint32_t state) override;
    void aimAgain(Soldier&) override;
    void endFirePlan(Soldier&) override;

private:
    Battle& battle;
    BattleAimWorld& aim;
    SoldierCombatWorld& combat;
};

// A soldier fighting of his own accord in the battle: the phase, the weapon
// in his hands and his rounds.
class BattleSoldierCombatWorld : public SoldierCombatWorld {
public:
    BattleSoldierCombatWorld(Battle& b, BattleCombatDraws& d, TargetChoiceWorld& c, SoldierAimWorld& a,
                             SoldierFiringWorld& f, SoldierHitWorld& h)
        : battle(b), combatDraws(d), choiceWorld(c), aimWorld(a), firingWorld(f), hitWorld(h) {}
    TargetChoiceWorld& choice() override { return choiceWorld; }
    SoldierAimWorld& aim() override { return aimWorld; }
    SoldierFiringWorld& firing() override { return firingWorld; }
    UniformSource& draws() override;
    bool executionPhase() const override;
    bool planningPhase() const override;
    // The team's target as its command makes it, renewed when the team's
    // target timer falls due.
    TargetRef teamTarget(Soldier&) override;
    bool spotWithSight(Soldier&, const TargetRef& target, bool areaTarget, Vec3& out) override;
    bool hasDeployedWeapon(const Soldier&) const override;
    bool weaponCanFire(const Soldier&, const Weapon&) const override;
    bool primaryIsFlamethrower(const Soldier&) const override;
    bool weaponIndirect(const Weapon&) const override;
    bool loadTargetAmmunition(Soldier&) override;
    FirePlanInputs firePlanInputs(const Soldier&) const override;
    uint32_t aimTimeMs(const Soldier&) const override;
    bool targetInSight(const Soldier&) const override;
    bool primaryIsSetUpPiece(const Soldier&) const override;
    // The crew lays his set-up piece on the aim point; laid once the piece
    // stands ready within its tolerance (or as near as its limits allow).
    CrewStep crewStep(Soldier&, const Vec3& aimPoint) override;
    // His own rounds for the piece and those of his team's men in action.
    int32_t crewRoundsAvailable(const Soldier&) const override;
    // The piece's sustained rate, cut by the share of its crew still in action.
    float crewRate(const Soldier&) const override;
    // A ready piece with nothing in it is loaded from his rounds, else a team
    // mate's, and ordered to fire.
    bool fireCrewRound(Soldier&, uint32_t delayMs, const Vec3& point) override;
    Soldier* targetSoldier(const Soldier&) const override;
    // A launcher's shot (or one with no weapon of his own) at an aircraft is
    // marked with the aircraft's support id.
    SupportShotMark supportShotMark(const Soldier&) const override;
    ReloadFacts reloadFacts(const Soldier&) const override;
    int32_t reloadPrimary(Soldier&) override;
    float groundHeight(float x, float y) const override;
    Vec3 throwPointOfTarget(const Soldier&) const override;
    // Grenades: the carried ones (the last first); thrown from the battle's pool.
    uint32_t nextGrenadeRow(const Soldier&, bool generic) const override;
    bool takeGrenadeInHand(Soldier&, bool generic) override;
    uint32_t heldGrenadeRow(const Soldier&) const override;
    bool grenadeAimless(uint32_t row) const override;
    float grenadeThrowDistance(uint32_t row, uint32_t posture) const override;
    void throwHeldGrenade(Soldier&, const Vec3& release, const Vec3& target) override;
    bool standingInBuilding(const Soldier&) const override;
    // Giving up: any soldier of another side still fighting (not giving up
    // himself) within the radius, whether his team has seen him or not; and
    // leaving the fight goes through the battle's hit world, so that his team
    // takes over his weapons and a marker stands over him.
    bool enemiesNear(const Soldier&, float radius) const override;
    SoldierHitWorld* hits() override { return &hitWorld; }

private:
    Battle& battle;
    BattleCombatDraws& combatDraws;
    TargetChoiceWorld& choiceWorld;
    SoldierAimWorld& aimWorld;
    SoldierFiringWorld& firingWorld;
    SoldierHitWorld& hitWorld;
};

// What a hit on a soldier does in the battle: the clock and the journal's
// phase, his kit's protection, the team that takes over his weapons, the
// ground his body is laid on and the wound record.
class BattleHitWorld : public SoldierHitWorld {
public:
    BattleHitWorld(Battle& b, BattleCombatDraws& d) : battle(b), combatDraws(d) {}
    uint32_t nowMs() const override;
    bool recording() const override;
    UniformSource& draws() override { return combatDraws; }
    uint32_t protectionClass(const Soldier&) const override;
    void teamTakesOverFrom(Soldier&) override;
    void layOnGround(Soldier&) override;
    void fall(Soldier&) override;
    void markUnitCasualty(Soldier&, uint32_t nowMs) override;
    // The marker over a man who left the fight (battle/end/casualty_markers.cpp).
    void addCasualtyMarker(Soldier&, OutOfActionCause cause) override;
    // A hit shakes the man's whole team.
    void unitReactsToHit(Soldier&) override;
    void postWound(Soldier&) override;
    void startFireAt(const Vec3& point, bool forced, float sizeFactor) override;

private:
    Battle& battle;
    BattleCombatDraws& combatDraws;
};

// Whether a round's step from `from` to `to` meets the soldier's body: a
// capsule from his feet to his head at his posture, as wide as his posture
// allows. Where it meets is written to `at`.
bool roundMeetsSoldier(const Vec3& from, const Vec3& to, const Soldier& soldier, Vec3& at);
// A round on a soldier: its wound, the hit, and whether it flies on (its
// speed then cut by what the body took).
bool strikeSoldierWithRound(Projectile& round, Soldier& soldier, SoldierHitWorld& world);
// The battle's ambient light (the mission's sky at the battle's clock, 1 full
// daylight without a sky): near enough to its firer, a round passes his own
// side's men and vehicles (in daylight always); a shot's flash shows less in
// daylight; eyes see less far by night.
float battleAmbientLight(const Battle& battle);
// Whether the ground cover of a man of the posture at position stops a round
// flying from -> to before it reaches him: a draw below the map's cover value
// for the round (a tenth less for a big calibre). The round then stops on the
// first tile of the covering feature toward the shooter, at most 0.75 m above
// its ground, or, for his own ground, 1 to 2 m in front of him on the ground;
// point and sound say where and what it meets.
bool coverStopsProjectile(const BattleMap& map, MapRandom& random, bool big, const Vec3& from, const Vec3& to,
                          const Vec3& position, uint32_t posture, Vec3& point, uint32_t& sound);
// A round aimed at a storey cell (targetCell, when it has one) passes a man
// standing in another cell of that same building.
bool roundPassesOthersOfTargetBuilding(const BattleMap& map, bool hasTargetCell, uint32_t targetCell,
                                       const MapCell* standing);
// A round's step from `from` to where it stands now: first tested against
// the fixed world, then carried into the battle's soldiers it meets before
// what it met there (never its firer, nor his own men it spares), nearest
// first: the ground cover of a man outside buildings may stop it in front of
// him, else he is struck, and a round that stays in a body stops there. True
// while it flies on.
bool carryRoundStepThroughSoldiers(Battle& battle, Projectile& round, const Vec3& from, SoldierHitWorld& world);
// The battle's frame: where each of its rounds stands before the move, and
// after it every round's step carried into the soldiers (rounds launched
// since, beyond the list taken, are left for the next frame). Thrown
// grenades whose fuse or contact came due last frame go off first.
std::vector<Vec3> roundPositionsBeforeMove(const Battle& battle);
// What each round met on its step of the frame (a body, else the ground, a
// wall, a tree) takes effect: it ricochets, passes on, or strikes and ends
// its flight, and ended rounds leave the battle's list.
void resolveRoundHits(Battle& battle);
void carryRoundsThroughSoldiers(Battle& battle, const std::vector<Vec3>& before, SoldierHitWorld& world);

// ---- Pressure from incoming fire ----
// Queues pressure on the team (split over its men in action when perMember),
// dropping what has fallen out of its window first.
void addTeamPressure(Team& team, float weight, bool perMember, uint32_t nowMs);
void expireTeamPressure(Team& team, uint32_t nowMs);
// A round's flight ended: every team of the battle's list feels its path from
// `from` to `to` (its men within 12 m of it and in sight of where it ended),
// times the weight. A flame jet weighs ten times as much.
void noticeShotByTeams(Battle& battle, const Projectile& round, const Vec3& from, const Vec3& to, float weight);

class BattleCombatWorlds {
public:
    explicit BattleCombatWorlds(Battle& b);
    ~BattleCombatWorlds();
    BattleCombatWorlds(const BattleCombatWorlds&) = delete;
    BattleCombatWorlds& operator=(const BattleCombatWorlds&) = delete;

    BattleCombatDraws draws;
    BattleFireWorld fire;
    BattleTargetChoiceWorld choice;
    BattleAimWorld aim;
    BattleFiringWorld firing;
    BattleHitWorld hits;
    BattleSoldierCombatWorld fighting;
    // The walls, decks, trenches, trees and obstacle pieces its rounds meet.
    BattleHitScene hitScene;
    BattleAmmunitionChoiceWorld ammunition;
    // Where the men stand for the rounds of the frame being carried.
    SoldierStandings standings;
    // The men of the battle's list by address, for the soldiers rounds and
    // men are aimed at.
    SoldierLookup soldierLookup;
    bool fireInstalled = false;
    bool fightingInstalled = false;
    bool ammunitionInstalled = false;
};
