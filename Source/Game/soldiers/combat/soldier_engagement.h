// A soldier fighting of his own accord: at rest he looks about him once per
// reaction interval (and takes an order waiting for him then), goes to ground
// when the pressure on his team pins him or his team holds its fire, and
// otherwise lets his target choice pick an enemy; he then aims, fires his
// plan, reloads when the weapon runs dry, and looks again, the sooner the
// better his last engagement was rated. Grenades are prepared, taken in hand
// and thrown here too.
//
// What the fight needs of the weapons and the battle comes through
// SoldierCombatWorld, which the battle installs; without one a soldier at rest
// only takes his orders.
#pragma once

#include <cstdint>

#include "core/math/uniform_source.h"
#include "core/math/vec3.h"
#include "map/sight/target_ref.h"
#include "soldiers/combat/crew_served_fire.h"
#include "soldiers/combat/fire_plan.h"
#include "soldiers/combat/reloading.h"

class Soldier;
class SoldierAimWorld;
class SoldierHitWorld;
class SoldierFiringWorld;
class TargetChoiceWorld;
class Weapon;

// What a reload needs to know of the weapon in hand.
// What a shot at a support asset (target kind 6) leaves in the shooter's
// history: a marker naming the asset (-1: none) when he fires a launcher or
// has no weapon of his own; nothing otherwise.
struct SupportShotMark {
    bool marked = false;
    int64_t assetId = -1;
};

struct ReloadFacts {
    bool eligible = false;        // a primary of direct fire, empty and ready
    bool disposable = false;      // thrown away once spent
    int32_t baseTimeMs = 0;       // the weapon's reload time for the soldier's level
    bool needsAssistant = false;
    bool helperAtHand = false;    // a team mate able to help stands within 2 m
    // A braced weapon is loaded at its crew's sustained rate (the loader's
    // rate factor is filled in by the reload itself).
    bool braced = false;
    BracedReload bracedRates;
};

class SoldierCombatWorld {
public:
    virtual ~SoldierCombatWorld() = default;
    virtual TargetChoiceWorld& choice() = 0;
    virtual SoldierAimWorld& aim() = 0;
    virtual SoldierFiringWorld& firing() = 0;
    virtual UniformSource& draws() = 0;

    // The current phase runs the battle (execution), and whether its row
    // plans orders (soldiers then look about them now and then only).
    virtual bool executionPhase() const { return true; }
    virtual bool planningPhase() const { return false; }

    // The target of the soldier's team (kind 8: free to choose, 11: none).
    virtual TargetRef teamTarget(Soldier&);

    // A spot of the soldier's own cell (the team gives up to ten) from which
    // the target is in sight and within his eyes' reach; false when none.
    virtual bool spotWithSight(Soldier&, const TargetRef& /*target*/, bool /*areaTarget*/, Vec3& /*out*/) {
        return false;
    }
    virtual bool hasDeployedWeapon(const Soldier&) const { return false; }

    // ---- The weapon in hand ----
    virtual bool weaponCanFire(const Soldier&, const Weapon&) const { return true; }
    virtual bool primaryIsFlamethrower(const Soldier&) const { return false; }
    // Indirect fire (mortars, guns laid by a crew) is not fired in bursts.
    virtual bool weaponIndirect(const Weapon&) const { return false; }
    // Loads the engagement's ammunition type when another is in the weapon or
    // it is empty; false when the soldier has none of it.
    virtual bool loadTargetAmmunition(Soldier&) { return true; }
    virtual FirePlanInputs firePlanInputs(const Soldier&) const { return {}; }
    virtual uint32_t aimTimeMs(const Soldier&) const { return 1000; }
    // The chance that a shot teaches the soldier the range (his shot history).
    virtual float historyChance(const Soldier&) const { return 1.0f; }
    virtual SupportShotMark supportShotMark(const Soldier&) const { return {}; }
    // The soldier still sees his target.
    virtual bool targetInSight(const Soldier&) const { return true; }

    // ---- A piece served by a crew ----
    // His primary is a piece set up on the map (laid by its crew, not turned
    // to by his body).
    virtual bool primaryIsSetUpPiece(const Soldier&) const { return false; }
    // The crew's step on the soldier's deployed piece toward the aim point:
    // laid, still laying or turning, or no piece to lay.
    virtual CrewStep crewStep(Soldier&, const Vec3& /*aimPoint*/) { return CrewStep::Cancelled; }
    // Rounds his team can supply for his primary, those loaded included.
    virtual int32_t crewRoundsAvailable(const Soldier&) const { return 0; }
    // Rounds a minute his crew keeps up (fewer with fewer men), and whether
    // his unit's command asks only for area fire.
    virtual float crewRate(const Soldier&) const { return 0.0f; }
    virtual bool crewUnderAreaCommand(const Soldier&) const { return false; }
    // One round from the supply into the piece and ordered at the point, to
    // leave after the delay; false when none could be.
    virtual bool fireCrewRound(Soldier&, uint32_t /*delayMs*/, const Vec3& /*point*/) { return false; }
    // The soldier his target names, or null.
    virtual Soldier* targetSoldier(const Soldier&) const { return nullptr; }
    // ---- A fire mission called on his team's piece (his team's answers) ----
    // A round of the mission may go now; else false with the ms still to
    // wait (0 when the team has no mission under way).
    virtual bool supportRoundDue(const Soldier&, uint32_t& waitMs) const;
    // Rounds the mission wants fired now; 0 without one.
    virtual int32_t fireMissionRounds(const Soldier&) const;
    // His team's piece fired a round (counted against a running mission).
    virtual void noteMissionRoundFired(Soldier&);
    // A mission on his team's piece has it, and the point is off the
    // mission's ground: no round of the piece goes there.
    virtual bool supportClaimsPoint(const Soldier&, const Vec3& point) const;

    // ---- Reloading ----
    virtual ReloadFacts reloadFacts(const Soldier&) const { return {}; }
    // Fills the primary from the soldier's rounds; the rounds loaded.
    virtual int32_t reloadPrimary(Soldier&) { return 0; }
    // A spent disposable weapon leaves the soldier's hands.
    virtual void dropPrimary(Soldier&) {}

    // ---- Grenades ----
    // The grenade-table row of the grenade the soldier would throw (the last
    // carried item, or the generic row); 0 when he has none.
    virtual uint32_t nextGrenadeRow(const Soldier&, bool /*generic*/) const { return 0; }
    // Takes the next grenade into the hand; false when there is none.
    virtual bool takeGrenadeInHand(Soldier&, bool /*generic*/) { return false; }
    // The grenade in hand: its row (0 none), and whether it is thrown ahead
    // rather than at a target.
    virtual uint32_t heldGrenadeRow(const Soldier&) const { return 0; }
    virtual bool grenadeAimless(uint32_t /*row*/) const { return false; }
    virtual float grenadeThrowDistance(uint32_t /*row*/, uint32_t /*posture*/) const { return 0.0f; }
    // Where the grenade leaves the hand.
    virtual Vec3 grenadeReleasePoint(const Soldier&) const;
    // The grenade in hand flies from the release point toward the point; the
    // hand is empty afterwards.
    virtual void throwHeldGrenade(Soldier&, const Vec3& /*release*/, const Vec3& /*target*/) {}
    virtual float groundHeight(float /*x*/, float /*y*/) const { return 0.0f; }
    virtual bool standingInBuilding(const Soldier&) const { return false; }
    // The point a soldier target's grenade is thrown at.
    virtual Vec3 throwPointOfTarget(const Soldier&) const;

    // ---- Giving up ----
    // The battle's own search (not only his team's contacts) finds an enemy
    // within the radius of him.
    virtual bool enemiesNear(const Soldier&, float /*radius*/) const { return false; }
    // What leaving the fight does in the battle (his team takes over his
    // weapons, the marker over him); null: only the soldier himself changes.
    virtual SoldierHitWorld* hits() { return nullptr; }
};

void installSoldierCombatWorld(SoldierCombatWorld* world);
// The installed world, or null: soldiers then do not fight.
SoldierCombatWorld* soldierCombatWorld();

// ---- At rest ----
// Once per reaction interval: take a waiting order, go to ground under
// pressure or held fire, or look for a target; with nothing else to do,
// review his place in the team. A crewman whose post at the set-up piece
// takes his own weapon serves the piece instead: no target or review of his
// own.
void soldierIdleBehaviour(Soldier& soldier);
// Once per contact interval in the fighting, while neither he nor his unit
// has orders and he is not about to move: a crewman goes to his place at the
// team's set-up piece, any other man back to his team's cell.
void reviewPlaceInTeam(Soldier& soldier, SoldierCombatWorld& world, uint32_t now);
// The target taking: the team's target or one of the soldier's choice; true
// when he moved to a new spot (the other outcomes leave their trace in his
// target).
bool lookForTarget(Soldier& soldier, SoldierCombatWorld& world, bool keepWeapon, bool holdFire);
// Whether the pressure on the team pins a soldier (wounded men more easily):
// chance powf(p/100 - 0.01, 1.7) x 1.1 wounded, x 0.8 otherwise.
float pinnedChance(float pressure, bool wounded);

// ---- An engagement ----
// Carries out the engagement stored in his fields: a grenade throw, or the
// weapon loaded, the bursts planned and the first aim taken. False (target
// cleared) when the means cannot be used.
bool startEngagement(Soldier& soldier, SoldierCombatWorld& world, bool keepPosture);
// The aim timer before an entry of the plan, and the aiming state.
void startAimTimer(Soldier& soldier, SoldierCombatWorld& world, bool first, bool keepPosture);
// Per tick while aiming; false when the aim is given up.
bool aimStep(Soldier& soldier, SoldierCombatWorld& world);
// The plan is spent: reload, or rest and look again (soon after a good one).
void endFirePlan(Soldier& soldier, SoldierCombatWorld& world);
// Aims anew for the next entry.
void reaimAndWait(Soldier& soldier, SoldierCombatWorld& world, bool keepPosture);
// Turns toward the aim point first when it lies too far to a side; true when
// a turn started.
bool turnToAimFirst(Soldier& soldier);

// ---- Reloading ----
// Starts a reload of the empty primary; true when one began.
bool beginReload(Soldier& soldier, SoldierCombatWorld& world);

// ---- Grenades ----
void beginThrow(Soldier& soldier, SoldierCombatWorld& world, bool immediate);
void throwGrenade(Soldier& soldier, SoldierCombatWorld& world);

// The soldier states of the fight.
enum SoldierFightState : int32_t {
    kFightStateCover = 3,
    kFightStatePinned = 4,
    kFightStateTurning = 10,
    kFightStateAfterAim = 15,
    kFightStateAiming = 18,
    kFightStateFiring = 20,
    kFightStateReloadClip = 22,
    kFightStateReloadClipB = 23,
    kFightStateReloadClipC = 24,
    kFightStateAimedThrow = 35,
    kFightStateQuickThrow = 36,
    kFightStateThrowing = 37,
    kFightStateThrown = 38,
    kFightStateTimedReload = 87,
    kFightStateLoweredForLoader = 25,
    kFightStateLoadingAlone = 94,
    kFightStateCycling = 89,
    kFightStateEngageAfterPosture = 92,
    kFightStateAfterCycle = 98,
};
