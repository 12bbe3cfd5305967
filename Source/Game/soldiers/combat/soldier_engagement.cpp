#include "soldiers/combat/soldier_engagement.h"

#include <algorithm>
#include <cmath>

#include "core/math/random.h"
#include "core/time/periodic_timer.h"
#include "map/sight/target_ref.h"
#include "soldiers/combat/aim_at_target.h"
#include "soldiers/combat/reloading.h"
#include "soldiers/combat/grenade_throw.h"
#include "soldiers/combat/soldier_aiming.h"
#include "soldiers/combat/soldier_firing.h"
#include "soldiers/combat/target_choice.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "soldiers/states/soldier_states.h"
#include "soldiers/tables/soldier_tables.h"
#include "units/team/team.h"

namespace {

SoldierCombatWorld* installedCombatWorld = nullptr;

// Pressure below which nobody is pinned, as a share of the full 100.
constexpr float kPinPressureOffset = 0.01f;
constexpr float kPinExponent = 1.7f;
constexpr float kPinWoundedFactor = 1.1f;
constexpr float kPinUnwoundedFactor = 0.8f;
// A man in a pinch takes cover for a share of his level's action pause.
constexpr float kOrderedCoverShare = 0.4f;
constexpr float kOwnCoverSpread = 0.5f;
// A wounded soldier keeps still every other time he would look about.
constexpr float kWoundedIdleChance = 0.5f;
// After a shot that failed to range, he waits this long before trying again.
constexpr uint32_t kAimFailedWaitMs = 45000;
// In the orders phases he looks about one call in twenty.
constexpr float kPlanningLookChance = 0.05f;
// Follow-up actions of a man on his way to a vehicle: at its side, then aboard.
constexpr uint32_t kFollowUpArriveAtVehicle = 4, kFollowUpBoardVehicle = 5;
// Turning to aim: beyond 35 degrees one way or 20 the other, if the aim is
// farther than a hand's breadth.
constexpr float kTurnLeftLimit = -0.3490658f;
constexpr float kTurnRightLimit = 0.6108652f;
constexpr float kTurnLeastDistance = 0.1f;
// Reload cues.
constexpr uint32_t kReloadCueA = 102, kReloadCueB = 103;
// The orders a gunner gives the man who loads for him: load at once (the
// gunner lowers the weapon meanwhile), or feed a braced weapon.
constexpr uint32_t kOrderLoadForGunner = 21, kOrderLoadBraced = 25;
// A man loading a braced weapon alone keeps three quarters of his pace.
constexpr float kLoneLoaderRateShare = 0.75f;

void giveLoaderOrder(Soldier& s, uint32_t kind) {
    EntityOrder order;
    order.kind = kind;
    s.queueOrder(order);
}
// An immediate throw lands 10 to 20 m ahead; a counted command takes 2 or 3.
constexpr float kQuickThrowNear = 10.0f;
constexpr float kQuickThrowSpread = 10.0f;

bool engagementHasTarget(const Soldier& s) {
    return s.target.kind != kTargetNoneWanted && s.target.kind != kTargetNothing;
}

void clearEngagementTarget(Soldier& s) { s.target = TargetRef{kTargetNoneWanted}; }

// His chosen target is for his team's indirect piece, and a mission on the
// piece claims the point it would be fired at.
bool pieceClaimedByMission(Soldier& s, SoldierCombatWorld& world) {
    if (AttackMeans(s.attackMeans) != AttackMeans::Primary || !s.primaryWeapon) return false;
    if (!world.weaponIndirect(*s.primaryWeapon)) return false;
    return world.supportClaimsPoint(s, world.aim().targetPoint(s, false));
}

bool engagementTakeQueuedOrder(Soldier& s) {
    if (s.queuedOrder.kind == 0) return false;
    s.advanceOrder();
    s.firePlan.clear();
    clearEngagementTarget(s);
    return true;
}

}  // namespace

Vec3 SoldierCombatWorld::grenadeReleasePoint(const Soldier& s) const {
    Vec3 p = s.combatantPosition();
    p.z += 1.3f;
    return p;
}

TargetRef SoldierCombatWorld::teamTarget(Soldier& s) { return s.team ? s.team->target : TargetRef{kTargetNoneWanted}; }

bool SoldierCombatWorld::supportRoundDue(const Soldier& s, uint32_t& waitMs) const {
    waitMs = 0;
    return s.team && s.team->hasSupportMission(&waitMs);
}

int32_t SoldierCombatWorld::fireMissionRounds(const Soldier& s) const {
    return s.team ? s.team->fireMissionRounds() : 0;
}

void SoldierCombatWorld::noteMissionRoundFired(Soldier& s) {
    if (s.team) s.team->noteWeaponFired();
}

bool SoldierCombatWorld::supportClaimsPoint(const Soldier& s, const Vec3& point) const {
    return s.team && s.team->supportAsset && s.team->supportAsset->claimsPoint(point);
}

Vec3 SoldierCombatWorld::throwPointOfTarget(const Soldier& s) const { return s.aimPoint; }

void installSoldierCombatWorld(SoldierCombatWorld* world) { installedCombatWorld = world; }
SoldierCombatWorld* soldierCombatWorld() { return installedCombatWorld; }

float pinnedChance(float pressure, bool wounded) {
    const float x = pressure / 100.0f - kPinPressureOffset;
    const float p = x > 0.0f ? std::pow(x, kPinExponent) : 0.0f;
    return p * (wounded ? kPinWoundedFactor : kPinUnwoundedFactor);
}

// ---- At rest ----

void soldierIdleBehaviour(Soldier& s) {
    clearEngagementTarget(s);
    Team* team = s.team;
    if (s.state != kStateResting || !team) return;
    SoldierCombatWorld* world = soldierCombatWorld();
    const uint32_t now = periodicTimerNow();

    // Pace: once per reaction interval; in the orders phases now and then.
    if (!s.reactionTimer.isDue()) {
        if (!world || !world->planningPhase() || world->draws().next01() >= kPlanningLookChance) return;
    }
    const bool deployed = world && s.primaryWeapon && soldierWorld().weaponDeployed(s.primaryWeapon);
    s.reactionTimer.setPeriod(reactionPeriodMs(s.level, now, s.lastFireTime, deployed));
    s.reactionTimer.restartAt(now);

    if (engagementTakeQueuedOrder(s)) return;
    if (!world) return;
    UniformSource& draws = world->draws();

    // A crewman whose post at the set-up piece takes his own weapon is at the
    // piece's service: he puts his weapon away, takes no target of his own and
    // goes to his post now and then; the rest of the review is not his.
    bool keepWeapon = false;
    const bool free = s.keepsWeaponInCrew(keepWeapon);
    if (!free) {
        clearEngagementTarget(s);
        s.stowWeapons(true);
        s.flagC = 1;
        if (s.contactTimer.isDue()) {
            s.contactTimer.restartAt(now);
            s.goToCrewPosition(0, team->crewServedWeapon(), int32_t(s.crewRole));
        }
    }

    // Wounded men are slow to act.
    if (s.woundLevel != 0 && draws.next01() < kWoundedIdleChance) return;
    if (s.aimFailed) {
        if (now < s.lastFireTime + kAimFailedWaitMs) return;
        s.aimFailed = 0;
    }
    if (deployed && team->hasOrders() && team->startDelay() == 0) return;

    const float pressure = soldierWorld().unitPressure(*team);
    const bool pinned = pinnedChance(pressure, s.woundLevel != 0) > draws.next01();
    if (pinned && free && s.trySurrender()) return;
    bool holdFire = true;
    uint8_t ownHold = 1;
    bool acted = false;
    if (!pinned) {
        holdFire = team->holdsFire(1, &ownHold);
        acted = free && lookForTarget(s, *world, keepWeapon, holdFire);
    }
    if (!acted && !engagementHasTarget(s)) {
        // Nothing to shoot at: face where the unit was told to watch.
        if (!pinned && s.faceCommandDirection()) return;
        if (holdFire) {
            // A crewman stays up while the man holding the piece does.
            if (!free) {
                Weapon* held = nullptr;
                const Soldier* holder = team->holder(held);
                if (holder && holder != &s && holder->state != kFightStateCover && holder->state != kFightStatePinned)
                    return;
            }
            // Down under fire (pinned), or into cover while the team holds its fire.
            const float pause = soldierLevelValue(s.level, kLevelActionPauseMs);
            const float period = free && ownHold
                                     ? pause * randomFactorOf(kOwnCoverSpread, draws.next01(), draws.next01())
                                     : pause * kOrderedCoverShare;
            s.actionTimer.setPeriod(std::max<uint32_t>(1, uint32_t(period)));
            s.actionTimer.restartAt(now);
            s.setState(pinned ? kFightStatePinned : kFightStateCover, 2);
            return;
        }
    }
    if (free) reviewPlaceInTeam(s, *world, now);
}

void reviewPlaceInTeam(Soldier& s, SoldierCombatWorld& world, uint32_t now) {
    Team* team = s.team;
    if (!team || s.state != kStateResting || !s.contactTimer.isDue()) return;
    // A man about to move, or told to, is left to it.
    if (s.isInAction() && (!s.moveQueue.empty() || s.followUpAction == kFollowUpArriveAtVehicle ||
                           s.followUpAction == kFollowUpBoardVehicle || s.queuedOrderIsMove()))
        return;
    if (team->hasOrders() || (team->parentSquad && team->parentSquad->hasOrders())) return;
    if (!world.executionPhase()) return;
    s.contactTimer.restartAt(now);
    // A crewman's place is at his team's set-up piece.
    Weapon* piece = team->crewServedWeapon();
    if (s.crewRole != Soldier::kNoCrewRole && piece && soldierWorld().weaponDeployed(piece) &&
        s.goToCrewPosition(0, piece, int32_t(s.crewRole)))
        return;
    s.moveToFormationCell();
}

bool lookForTarget(Soldier& s, SoldierCombatWorld& world, bool keepWeapon, bool holdFire) {
    (void)keepWeapon;
    if (s.target.kind != kTargetNoneWanted) return false;
    Team* team = s.team;
    if (!team) return false;
    Unit* u = s.unit();
    TargetRef t = world.teamTarget(s);
    int32_t situation = int32_t(t.kind);
    const TargetRef* current = nullptr;
    if (t.kind == kTargetUnit || t.kind == kTargetVehicle || t.kind == kTargetCrewWeapon) current = &t;
    // Counted smoke is thrown by those who carry it; the rest choose freely.
    if (t.kind == kTargetCountedFire) {
        if (!s.grenades.empty()) {
            if (!world.executionPhase()) return false;
            s.target = TargetRef{kTargetCountedFire};
            s.targetAmmoType = 0;
            s.engagementScore = 1.0f;
            s.attackMeans = uint32_t(AttackMeans::GrenadeItem);
            team->setHoldFireFlag(false);
            beginThrow(s, world, true);
            return false;
        }
        t = TargetRef{kTargetNothing};
        situation = kTargetNothing;
    }
    if (s.servedSoldier) return false;
    if (situation == int32_t(kTargetNothing) && (holdFire || (u && u->holdsFire(1)))) situation = kFireSituationNone;

    TargetChoiceRequest request;
    request.currentTarget = current;
    request.situation = situation;
    EngagementChoice choice;
    const TargetChoiceResult r = chooseFireTarget(s, world.choice(), request, choice);
    bool engage = false;
    if (r == TargetChoiceResult::Visible) {
        s.target = choice.choice.target;
        s.targetAmmoType = choice.choice.ammunitionType;
        s.engagementScore = choice.choice.score;
        s.attackMeans = uint32_t(choice.attackMeans);
        engage = true;
        // While a mission has his team's piece it is laid on the mission's
        // points alone: an enemy he sees off its ground is not his to fire on
        // with it, and he takes up the team's target instead.
        if (pieceClaimedByMission(s, world)) {
            clearEngagementTarget(s);
            engage = false;
        }
    }
    if (!engage && TargetRef::isCellKind(t.kind)) {
        engage = engageTarget(s, world.choice(), t, false, situation, t.kind == kTargetFixedCell);
    }
    if (!engage) {
        // An enemy he knows of but cannot see from where he lies: a rifleman
        // free of any weapon crew looks for a spot of his cell that sees him.
        if (r != TargetChoiceResult::HiddenOnly || situation == int32_t(kTargetFixedCell) ||
            s.crewRole != Soldier::kNoCrewRole || world.hasDeployedWeapon(s))
            return false;
        Vec3 spot;
        if (!world.spotWithSight(s, choice.choice.target, t.kind == kTargetCell || t.kind == kTargetAreaCell, spot))
            return false;
        return s.moveTo(spot, 0);
    }
    team->setHoldFireFlag(false);
    if (u && u != team) u->setHoldFireFlag(false);
    startEngagement(s, world, true);
    return false;
}

// ---- An engagement ----

bool turnToAimFirst(Soldier& s) {
    const Vec3 from = s.combatantPosition();
    const float dx = s.aimPoint.x - from.x, dy = s.aimPoint.y - from.y;
    if (dx * dx + dy * dy < kTurnLeastDistance * kTurnLeastDistance) return false;
    const float offset = aimBearingOffset(from, s.heading(), s.aimPoint);
    if (offset >= kTurnLeftLimit && offset <= kTurnRightLimit) return false;
    uint32_t p = s.posture;
    const uint32_t cover = s.coverLevel(offset);
    if (cover != 4 && cover < p) p = cover;
    s.setState(kFightStateTurning, p);
    return true;
}

bool startEngagement(Soldier& s, SoldierCombatWorld& world, bool keepPosture) {
    if (s.target.kind == kTargetNoneWanted) return false;
    const AttackMeans means = AttackMeans(s.attackMeans);
    if (means == AttackMeans::GrenadeItem || means == AttackMeans::GenericGrenade) {
        if (world.nextGrenadeRow(s, means == AttackMeans::GenericGrenade) == 0) {
            clearEngagementTarget(s);
            return false;
        }
        beginThrow(s, world, false);
        return true;
    }
    Weapon* weapon = means == AttackMeans::Secondary ? s.secondaryWeapon : s.primaryWeapon;
    if (!weapon || !world.weaponCanFire(s, *weapon)) {
        clearEngagementTarget(s);
        return false;
    }
    if (means == AttackMeans::Secondary) {
        s.swapWeapons(false);
        s.attackMeans = uint32_t(AttackMeans::Primary);
    }
    // Crew-served indirect fire is laid by its crew and fired round by round,
    // not in the soldier's own bursts.
    if (world.weaponIndirect(*s.primaryWeapon)) return startCrewServedFire(s, world, keepPosture);
    if (!world.loadTargetAmmunition(s)) {
        clearEngagementTarget(s);
        return false;
    }
    s.firePlan = planFireBursts(world.firePlanInputs(s), world.draws());
    s.burstStartTime = 0;
    if (s.firePlan.empty()) {
        clearEngagementTarget(s);
        return false;
    }
    Vec3 undispersed;
    if (!aimAtTarget(s, world.aim(), true, keepPosture, &undispersed)) {
        s.firePlan.clear();
        clearEngagementTarget(s);
        return false;
    }
    if (world.primaryIsSetUpPiece(s)) {
        // A set-up piece is laid on the aim by its crew before it fires.
        switch (world.crewStep(s, s.aimPoint)) {
            case CrewStep::Cancelled:
                s.firePlan.clear();
                clearEngagementTarget(s);
                return false;
            case CrewStep::Working:
                if (s.state != kCrewLayingState) s.setState(kCrewLayingState);
                return true;
            case CrewStep::Laid: break;
        }
    } else if (turnToAimFirst(s)) {
        return true;
    }
    const bool atAircraft = s.target.kind == kTargetAircraft;
    const SupportShotMark mark = atAircraft ? world.supportShotMark(s) : SupportShotMark{};
    recordShotHistory(s, undispersed, world.historyChance(s), atAircraft, mark.assetId, mark.marked,
                      periodicTimerNow(), world.draws());
    startAimTimer(s, world, true, false);
    return true;
}

void startAimTimer(Soldier& s, SoldierCombatWorld& world, bool first, bool keepPosture) {
    const uint32_t aimTime = world.aimTimeMs(s);
    const uint32_t period = aimTimerPeriodMs(first, aimTime, false, world.draws());
    s.actionTimer.setPeriod(std::max<uint32_t>(1, period));
    s.actionTimer.restartAt(periodicTimerNow());
    if (first || keepPosture) s.requestAimAnimation(0, 0, 320, Soldier::kKeepPosture);
    s.setState(kFightStateAiming, first ? s.firingPosture(s.posture, true, true) : Soldier::kKeepPosture);
    world.aim().reportThreatToTargetVehicle(s);
}

bool aimStep(Soldier& s, SoldierCombatWorld& world) {
    if (!s.primaryWeapon || s.firePlan.empty() || !engagementHasTarget(s)) return false;
    if (s.actionTimer.isDue()) {
        if (!world.targetInSight(s)) return false;
        aimAtTarget(s, world.aim(), false, false);
        s.requestAimAnimation(s.firePlan.front() != 0 ? 2 : 1, 1, 0, Soldier::kKeepPosture);
        s.setState(kFightStateFiring);
        return true;
    }
    // Laying the weapon on the target while the aim time runs, inside the kept errors.
    aimAtTarget(s, world.aim(), false, false);
    return true;
}

void reaimAndWait(Soldier& s, SoldierCombatWorld& world, bool keepPosture) {
    aimAtTarget(s, world.aim(), true, true);
    startAimTimer(s, world, false, keepPosture);
}

void endFirePlan(Soldier& s, SoldierCombatWorld& world) {
    const ReloadFacts facts = world.reloadFacts(s);
    if (facts.eligible && facts.disposable) world.dropPrimary(s);
    const bool reloading = beginReload(s, world);
    s.firePlan.clear();
    clearEngagementTarget(s);
    if (reloading) return;
    s.setState(kStateResting);
    hastenReengagement(s.reactionTimer, periodicTimerNow(), s.engagementScore, world.primaryIsFlamethrower(s),
                       world.draws().next01());
}

// ---- Reloading ----

bool beginReload(Soldier& s, SoldierCombatWorld& world) {
    const ReloadFacts facts = world.reloadFacts(s);
    if (!facts.eligible || facts.disposable) return false;
    Unit* u = s.unit();
    if (s.speedClass(false) == 7 && u && !u->waypoints.empty()) return false;
    if (world.reloadPrimary(s) <= 0) return false;
    // The man who carries the rounds loads them when he stands by at rest.
    Soldier* loader = s.ammunitionBearer();
    if (loader == &s || (loader && !soldierStateRow(loader->state).has(kStateBinoculars))) loader = nullptr;
    UniformSource& draws = world.draws();
    const uint32_t posture = s.firingPosture(s.posture, true, false);
    const uint32_t now = periodicTimerNow();
    uint32_t cue = draws.next01() < 0.5f ? kReloadCueA : kReloadCueB;
    int32_t next = kFightStateReloadClip;
    if (facts.braced) {
        BracedReload rates = facts.bracedRates;
        rates.loaderRateFactor = loader ? soldierLevelValue(loader->level, kLevelSustainedRate)
                                        : kLoneLoaderRateShare * soldierLevelValue(s.level, kLevelSustainedRate);
        s.actionTimer.setPeriod(uint32_t(bracedReloadWaitMs(rates)));
        s.actionTimer.restartAt(now);
        cue = kReloadCueB;
        if (loader) {
            giveLoaderOrder(*loader, kOrderLoadBraced);
            loader->reactionTimer.setPeriodDueNow(loader->reactionTimer.periodMs);
            next = kFightStateAfterAim;
        } else {
            next = soldierWorld().isManningDeployedWeapon(s) ? kFightStateAfterAim : kFightStateLoadingAlone;
        }
    } else {
        const ReloadPlan plan = plainReload(facts.baseTimeMs, facts.needsAssistant, facts.helperAtHand, loader != nullptr);
        switch (plan.kind) {
            case ReloadKind::Timed:
                s.actionTimer.setPeriod(uint32_t(plan.timeMs));
                s.actionTimer.restartAt(now);
                s.requestReadyAnimation();
                next = kFightStateTimedReload;
                break;
            case ReloadKind::ByAssistant:
                s.requestActionAnimation(1, posture, 250);
                giveLoaderOrder(*loader, kOrderLoadForGunner);
                next = kFightStateLoweredForLoader;
                cue = kReloadCueB;
                break;
            case ReloadKind::Instant: break;
        }
    }
    s.setState(next, posture);
    soldierWorld().playSoundCue(s, cue, 0);
    return true;
}

// ---- Grenades ----

void beginThrow(Soldier& s, SoldierCombatWorld& world, bool immediate) {
    UniformSource& draws = world.draws();
    const Vec3 at = s.combatantPosition();
    uint32_t posture = s.posture > 2 ? 0 : s.posture;
    const bool inBuilding = world.standingInBuilding(s);
    if (immediate) {
        const float d = kQuickThrowNear + kQuickThrowSpread * draws.next01();
        s.aimPoint = at + Vec3(std::cos(s.heading()) * d, std::sin(s.heading()) * d, 0.0f);
        s.aimPoint.z = world.groundHeight(s.aimPoint.x, s.aimPoint.y);
        if (posture == 0 && inBuilding) posture = 1;
        s.requestAction(5, Soldier::kKeepPosture, 250);
        s.setState(kFightStateQuickThrow, posture);
        return;
    }
    s.aimPoint = world.throwPointOfTarget(s);
    if (turnToAimFirst(s)) return;
    const uint32_t row = world.nextGrenadeRow(s, AttackMeans(s.attackMeans) == AttackMeans::GenericGrenade);
    if (row == 0) {
        clearEngagementTarget(s);
        s.endMovement();
        return;
    }
    const float d = (s.aimPoint - at).length();
    posture = throwingPosture(posture, inBuilding, world.grenadeThrowDistance(row, 0), d);
    s.requestAction(5, Soldier::kKeepPosture, 250);
    s.setState(kFightStateAimedThrow, posture);
}

void throwGrenade(Soldier& s, SoldierCombatWorld& world) {
    const uint32_t row = world.heldGrenadeRow(s);
    if (row == 0) {
        clearEngagementTarget(s);
        return;
    }
    const Vec3 at = s.combatantPosition();
    Vec3 point;
    if (world.grenadeAimless(row) || s.target.kind == kTargetNoneWanted) {
        const float d = std::min(world.grenadeThrowDistance(row, s.posture), kAimlessThrowLimit);
        point = at + Vec3(std::cos(s.heading()) * d, std::sin(s.heading()) * d, 0.0f);
        point.z = world.groundHeight(point.x, point.y);
    } else {
        point = world.throwPointOfTarget(s);
    }
    s.aimPoint = point;
    const Vec3 release = world.grenadeReleasePoint(s);
    const Vec3 target = grenadeThrowTarget(release, point, !s.isInAction(), world.draws());
    world.throwHeldGrenade(s, release, target);
    clearEngagementTarget(s);
}
