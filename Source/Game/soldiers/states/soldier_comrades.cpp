// A soldier at rest who sees a team mate fall goes to him when the fight
// allows it: he walks to his side, kneels, and once the tending is done takes
// over his kit while the comrade is carried off the field.
#include "soldiers/states/soldier_comrades.h"

#include <cmath>
#include <numbers>

#include "core/math/random.h"
#include "core/time/periodic_timer.h"
#include "soldiers/combat/soldier_hits.h"
#include "soldiers/figure/figure_tables.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "soldiers/states/soldier_states.h"
#include "soldiers/tables/soldier_tables.h"
#include "units/team/team.h"
#include "units/team/team_world.h"

namespace {

constexpr uint32_t kAidQuietAfterFireMs = 8000;
constexpr float kAidContactRadius = 100.0f;
constexpr float kAidChanceScale = 0.1f;
constexpr float kAidHighestPressure = 0.06f;   // of 1
constexpr float kAidEagerPressure = 0.02f;
constexpr float kAidOtherUnitChance = 0.3f;
constexpr float kAidAtOnceDistance = 1.7f;
constexpr int kAidPointTries = 9;
constexpr float kAidPointRadius = 1.0f, kAidPointRadiusSpecial = 0.4f;
constexpr float kAttendReach = 2.0f;
// The reach asked of a man's area fire when it need only reach at all (m).
constexpr float kAreaFireAnyRange = 9999.0f;
constexpr float kAttendFacing = 0.3490658f;  // 20 degrees
constexpr float kAidHighestTeamPressure = 10.0f;  // of 100
constexpr uint32_t kAidFollowUpWalk = 6, kAidFollowUpTurn = 7;
constexpr uint32_t kAttendPosture = 1;  // kneeling
// A casualty is tended only once he has lain a while.
constexpr uint32_t kCasualtyLainMs = 10001;
constexpr float kCasualtyNearInCell = 12.0f, kCasualtyNearElsewhere = 6.0f;
constexpr uint32_t kValuableLoadClass = 2;
// An unowned heavy piece of the team: looked at within 12 m, taken in hand
// within 2.5 m, else walked to (one time in two) until 1.875 m short of it.
constexpr float kManPieceReach = 12.0f, kManPieceAtHand = 2.5f, kManPieceShortOf = 1.875f;
constexpr float kManPieceWalkChance = 0.5f;
// The gunner's place: close enough within 0.5 m; a walk to it is not
// started again within 5 s (follow-up action 3 takes the post on arrival).
constexpr float kGunnerPlaceReach = 0.5f;
constexpr uint32_t kGunnerMoveGuardMs = 5000;
constexpr uint32_t kGunnerFollowUp = 3;

float aidDraw() { return float(double(battleRand()) / 2147483648.0); }

uint32_t loadClassOf(const Soldier& s) { return soldierFigureTables().uniformKit(s.kitRow).loadClass; }

float wrapAngle(float a) { return std::remainder(a, 2.0f * std::numbers::pi_v<float>); }

float bearingTo(const Vec3& from, const Vec3& to) { return std::atan2(to.y - from.y, to.x - from.x); }

}  // namespace

Soldier* chooseCasualtyToAid(const std::vector<Soldier*>& soldiers, const CasualtyAidQuery& q, UniformSource& draws,
                             bool& valuable) {
    valuable = false;
    const SoldierWorld& world = soldierWorld();
    const uint32_t pointCell = world.cellAt(q.point.x, q.point.y);
    Soldier* best = nullptr;
    int32_t bestScore = -1;
    float bestDistance = 0.0f;
    for (Soldier* c : soldiers) {
        if (!c || c->tag.side != q.side || c->isInAction() || !c->active) continue;
        if (q.nowMs < c->timeOutOfAction || q.nowMs - c->timeOutOfAction < kCasualtyLainMs) continue;
        const Vec3 at = c->WorldObject::position;
        const float d = (at - q.point).length();
        const float reach = world.cellAt(at.x, at.y) == pointCell ? kCasualtyNearInCell : kCasualtyNearElsewhere;
        if (d > reach) continue;
        bool tended = false;
        for (const Soldier* s : soldiers) tended = tended || (s && s->aidedSoldier == c);
        if (tended) continue;
        int32_t score = 0;
        if (q.randomPick) {
            score = int32_t(99.0f * draws.next01());
        } else {
            score = 2 * int32_t(loadClassOf(*c)) + (c->woundLevel == kWoundGrave ? 0 : 9);
            if (q.unit && c->unit() == q.unit) score *= 2;
        }
        if (score > bestScore || (score == bestScore && d < bestDistance)) {
            best = c;
            bestScore = score;
            bestDistance = d;
        }
    }
    if (best) valuable = loadClassOf(*best) > kValuableLoadClass;
    return best;
}

bool Soldier::keepsWeaponInCrew(bool& keep) const {
    keep = false;
    if (carrier || crewRole == 0) return true;
    const TeamWorld& world = teamWorld();
    Weapon* piece = team ? team->crewServedWeapon() : nullptr;
    if (piece && world.crewWeaponFacts(piece).deployed) {
        keep = crewRole == kNoCrewRole || world.crewPositionKeepsWeapon(piece, crewRole);
        return keep;
    }
    if (team && team->checkSoldierRole(this))
        keep = !canAttackArea(kAreaFireAnyRange);
    return true;
}

bool Soldier::lookForFallenComrade() {
    aidedSoldier = nullptr;
    if (carrier || !team) return false;
    const uint32_t now = periodicTimerNow();
    if (now <= lastFireTime + kAidQuietAfterFireMs) return false;
    return lookForCasualty() || manTeamWeapon();
}

bool Soldier::lookForCasualty() {
    SoldierWorld& world = soldierWorld();
    bool armed = false;
    for (const Weapon* w : {primaryWeapon, secondaryWeapon, thirdWeapon}) armed = armed || (w && world.weaponDeployed(w));
    // Only a man free of the fight goes: not the piece's first man, a crewman
    // only when he keeps his own weapon, no orders, no weapon set up, not
    // hidden, and no enemy known about him.
    bool keepsWeapon = crewRole == kNoCrewRole;
    if (!keepsWeapon && crewRole != 0) keepsWeaponInCrew(keepsWeapon);
    if (!keepsWeapon || team->hasOrders() || armed || concealment == 2 ||
        team->contactsNear(WorldObject::position, nullptr, nullptr, false, kAidContactRadius) != 0)
        return false;
    const float r = aidDraw();
    const float f = kAidChanceScale * soldierRoleRow(role()).aidFactor;
    if (!(3.0f * f > r)) return false;
    const float p = world.unitPressure(*team) / 100.0f;
    if (!(p < kAidHighestPressure)) return false;
    const bool eager = f > r && p <= kAidEagerPressure;

    const Vec3 at = WorldObject::position;
    for (bool randomPick : {false, true}) {
        bool valuable = false;
        Soldier* c = world.findCasualtyToAid(tag.side, unit(), at, randomPick, valuable);
        if (!c || c == this) continue;
        if (c->unit() != unit() && !(aidDraw() < kAidOtherUnitChance)) continue;
        if (!valuable && !eager) continue;
        const Vec3 lying = c->WorldObject::position;
        if ((lying - at).length() < kAidAtOnceDistance) {
            aidedSoldier = c;
            attendToSoldier();
            return true;
        }
        const float radius = isOnSpecialTerrain() ? kAidPointRadiusSpecial : kAidPointRadius;
        const uint32_t ownCell = world.cellAt(at.x, at.y);
        for (int i = 0; i < kAidPointTries; ++i) {
            const float a = 2.0f * std::numbers::pi_v<float> * aidDraw();
            Vec3 point = lying + Vec3(radius * std::cos(a), radius * std::sin(a), 0.0f);
            if (world.cellAt(point.x, point.y) != ownCell || world.routeNodeTaken(point, *c)) continue;
            aidedSoldier = c;
            if (!world.inBuildingStoreyCell(*this)) point.z = world.groundHeight(point.x, point.y);
            moveTo(point, kAidFollowUpWalk);
            return true;
        }
    }
    return false;
}

bool Soldier::manTeamWeapon() {
    SoldierWorld& world = soldierWorld();
    const SoldierWorld::ServedPieceFacts piece = world.servedPieceFacts(team->servedWeapon);
    if (!piece.weapon) return false;
    if (moveToGunnerPosition(piece.weapon)) return true;
    // Someone works it already; a light piece is its carrier's business.
    if (world.weaponOwner(piece.weapon) || !piece.inAction || !piece.heavy) return false;
    const Vec3 at = WorldObject::position;
    const Vec3 toPiece = piece.position - at;
    const float d = toPiece.length();
    if (d > kManPieceReach) return false;
    team->crewAssignmentPending = 1;
    if (d <= kManPieceAtHand) {
        dropSecondaryWeapon();
        addWeapon(piece.weapon);
        return false;
    }
    if (aidDraw() < kManPieceWalkChance) return false;
    moveTo(at + toPiece * ((d - kManPieceShortOf) / d), 0);
    return true;
}

bool Soldier::moveToGunnerPosition(Weapon* weapon) {
    SoldierWorld& world = soldierWorld();
    if (!weapon || !world.weaponDeployed(weapon)) return false;
    if (weapon != primaryWeapon && weapon != secondaryWeapon && weapon != thirdWeapon) return false;
    Vec3 point;
    float facing = heading();
    bool done = false;
    world.weaponGunnerPosition(weapon, 0, nullptr, point, facing, done);
    if ((point - WorldObject::position).length() <= kGunnerPlaceReach) return false;
    const uint32_t now = periodicTimerNow();
    if (gunnerMoveTime != 0 && now <= gunnerMoveTime + kGunnerMoveGuardMs) return false;
    gunnerMoveTime = now;
    moveTo(point, kGunnerFollowUp);
    return true;
}

void Soldier::attendToSoldier() {
    Soldier* c = aidedSoldier;
    if (c && c->active && (c->WorldObject::position - WorldObject::position).length() <= kAttendReach) {
        const float d = wrapAngle(bearingTo(WorldObject::position, c->WorldObject::position) - heading());
        if (std::fabs(d) < kAttendFacing) {
            setState(kStateAttending, kAttendPosture);
        } else {
            requestTurn(d);
            setState(11, kKeepPosture, kAidFollowUpTurn);
        }
        return;
    }
    aidedSoldier = nullptr;
}

void Soldier::startAttending() { setState(kStateAttending, kAttendPosture); }

void Soldier::tendFallenComrade() {
    if (takeQueuedOrder()) {
        aidedSoldier = nullptr;
        return;
    }
    const bool calm = team && soldierWorld().unitPressure(*team) <= kAidHighestTeamPressure;
    if (calm && aidedSoldier && aidedSoldier->active) {
        if (!actionTimer.isDue()) return;
        aidedSoldier->transferEquipment(this, false);
        deactivateNow(*aidedSoldier);
        // The next tick finds him gone and rises from his side.
        return;
    }
    aidedSoldier = nullptr;
    endMovement();
}

bool Soldier::runFollowUpAction() {
    const uint32_t action = followUpAction;
    followUpAction = 0;
    switch (action) {
        case 1: goToCrewPosition(1); return true;
        case 2: setState(43, preferredPosture()); return true;
        case 3: goToCrewPosition(0); return true;
        case kAidFollowUpWalk: attendToSoldier(); return true;
        case kAidFollowUpTurn: startAttending(); return true;
        // Arriving at and boarding a vehicle are the riding code's own steps.
        default: return false;
    }
}
