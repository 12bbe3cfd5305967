/*
 * Decides what a soldier fires at and with which means, either by searching the contacts around
 * him or by taking a target he is told to engage. The search works out how far his usable means
 * reach, asks the world for contacts within that distance, filters them into candidates, then lets
 * primary weapon, secondary weapon and grenades compete in that order for one best visible and one
 * best hidden engagement. A given target skips the search: his weapons are scored against each
 * other and the winner is written into the soldier, whereas the search hands its choice back to
 * the caller. Chances are rolled from the source the world supplies, so adding or reordering a
 * draw shifts the rolls that follow.
 */
#include "soldiers/combat/target_choice.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/math/small_math.h"
#include "soldiers/soldier.h"
#include "soldiers/tables/soldier_tables.h"

namespace {

// Larger than real distances, so a friendly with no enemy among the contacts fails the d >
// nearestEnemy test and is not mistaken.
constexpr float kNoEnemyDistance = 1e24f;
constexpr float kMisidentificationMinRange = 30.0f;
constexpr float kDarkLightFactor = 0.4f;
constexpr float kPostureChangePenalty = 0.05f;
constexpr float kOrderGrenadeChance = 0.07f;
constexpr float kGrenadeIntoBuildingRange = 10.0f;

// The reach asked of the world is widened a little, so that no rounding of
// the distances can leave out a contact that a means would still take.
constexpr float kReachSlackFactor = 1.001f;
// With the factor above, a reach of 100 m asks for contacts out to 101.1 m.
constexpr float kReachSlackMetres = 1.0f;

// The order in which other postures are tried from standing, kneeling, prone.
constexpr uint32_t kFiringPostureOrder[3][2] = {{1, 2}, {0, 2}, {0, 1}};

// The two bests are shared by all the passes of one search. They are kept apart because a hidden
// target counts only when nothing visible was found, whatever the scores.
struct ChoiceState {
    EngagementChoice bestVisible;
    EngagementChoice bestHidden;
};

// How far off the weapon's rating takes a candidate (a weapon the decision
// does not rate takes none), asked of a copy of the query completed for it.
float weaponReach(const Soldier& soldier, const TargetChoiceWorld& world, const ChoiceWeapon& weapon,
                  const FireQuery& query) {
    if (weapon.fireCategory == 2) return 0.0f;
    // The shared query must stay as it is here: the reach is asked before the candidates are
    // filled in and before either weapon is rated.
    FireQuery probe = query;
    probe.weapon = weapon.weapon;
    world.completeQuery(soldier, weapon, probe);
    return world.fireReach(probe);
}

// The farthest throw of a grenade he may draw: the last item he carries or a
// generic one.
float grenadeReach(const Soldier& soldier, const TargetChoiceWorld& world) {
    // Takes the longer of the two throws, because which grenade he uses is drawn later in
    // considerGrenades. The shorter throw from inside a building is left out, so this stays an
    // upper bound.
    float reach = 0.0f;
    if (world.grenadeItemCount(soldier) > 0)
        reach = std::max(reach, world.grenadeThrowDistance(world.lastGrenadeItemRow(soldier), soldier.posture));
    if (world.genericGrenadeCount(soldier) > 0)
        reach = std::max(reach, world.grenadeThrowDistance(kGenericGrenadeRow, soldier.posture));
    return reach;
}

void rateWeaponTargets(Soldier& soldier, const TargetChoiceWorld& world, const ChoiceWeapon& weapon,
                       AttackMeans means, FireQuery& query, ChoiceState& state) {
    if (weapon.fireCategory == 2) return;
    query.weapon = weapon.weapon;
    world.completeQuery(soldier, weapon, query);
    FireChoice choice;
    const FireResult result = world.rateFire(query, choice);
    keepBetterEngagement(result, choice, weapon.needsPostureChange, means, state.bestVisible, state.bestHidden);
}

// A fallback for a weapon that found no visible target. Category 2 weapons, which
// rateWeaponTargets skips, can still get a target here; category 0 cannot. A hit goes into the
// visible best, so later means must beat its score.
void considerSpottingAircraft(const Soldier& soldier, const TargetChoiceWorld& world, const ChoiceWeapon& weapon,
                              AttackMeans means, ChoiceState& state) {
    if (state.bestVisible.found || weapon.fireCategory == 0) return;
    TargetRef aircraft;
    float distance = 0.0f;
    uint32_t type = 0;
    if (!world.spottingAircraft(soldier, weapon, aircraft, distance, type) || type == 0) return;
    state.bestVisible.found = true;
    state.bestVisible.choice = FireChoice{aircraft, type, spottingAircraftScore(distance)};
    state.bestVisible.attackMeans = means;
}

void considerGrenades(const Soldier& soldier, const TargetChoiceWorld& world, int32_t situation,
                      const std::vector<TargetContact>& contacts, const std::vector<size_t>& enemies,
                      ChoiceState& state) {
    const uint32_t itemCount = world.grenadeItemCount(soldier);
    const uint32_t genericCount = world.genericGrenadeCount(soldier);
    if (itemCount == 0 && genericCount == 0) return;
    UniformSource& draws = world.draws();
    bool generic = itemCount == 0;
    // With both kinds in hand the carried item is used one time in three, the generic grenade
    // otherwise. With one kind there is no draw.
    if (itemCount > 0 && genericCount > 0) generic = !(draws.next01() < 1.0f / 3.0f);
    const uint32_t row = generic ? kGenericGrenadeRow : world.lastGrenadeItemRow(soldier);
    // One roll decides whether he thinks of grenades at all this time, before any contact is
    // looked at.
    if (!(draws.next01() < grenadeSearchChance(situation))) return;

    GrenadeReach reach;
    reach.throwRange = world.grenadeThrowDistance(row, soldier.posture);
    reach.soldierBuilding = world.soldierBuilding(soldier);
    reach.fromBuilding = reach.soldierBuilding >= 0;
    // A 30 m throw becomes 18 m from inside a building.
    if (reach.fromBuilding) reach.throwRange *= 0.6f;
    // The means follows the grenade drawn, so the throw finds what was chosen.
    const AttackMeans means = generic ? AttackMeans::GenericGrenade : AttackMeans::GrenadeItem;
    const Vec3 from = soldier.combatantPosition();

    for (size_t index : enemies) {
        const TargetContact& c = contacts[index];
        const Vec3 d = c.position - from;
        reach.distanceSq = d.x * d.x + d.y * d.y + d.z * d.z;
        if (!grenadeCanTake(c, reach)) continue;
        // The score is random between 0.5 and 1 and competes directly with the weapons' visible
        // scores, so a weapon rated below 0.5 loses to any grenade target that passes the checks
        // below.
        const float score = 0.5f + draws.next01() * 0.5f;
        if (state.bestVisible.found && !(score > state.bestVisible.choice.score)) continue;
        if (c.vehicle) {
            // Rolled only for a vehicle whose score would win. A nearby friendly rules out a
            // target on foot but not a vehicle.
            if (!(draws.next01() < grenadeVehicleChance(c, soldier.level, soldier.motivation))) continue;
        } else if (c.friendlyWithin8m) {
            continue;
        }
        state.bestVisible.found = true;
        state.bestVisible.choice = FireChoice{c.ref, 0, score};
        state.bestVisible.attackMeans = means;
    }
}

// Friendlies in the dark may be taken for enemies: near the enemy, far off,
// and by soldiers who do not know better.
void addMisidentifiedFriendlies(const Soldier& soldier, const TargetChoiceWorld& world,
                                const std::vector<TargetContact>& contacts, std::vector<TargetRef>& candidates) {
    float r1 = 0.0f, r2 = 0.0f;
    world.visionDeviceRanges(soldier, r1, r2);
    const float light = world.lightFactor();
    const uint32_t offset = world.conditionLevelOffset(soldier);
    UniformSource& draws = world.draws();
    const Vec3 from = soldier.combatantPosition();
    const uint32_t side = soldier.side();
    for (const TargetContact& friendly : contacts) {
        if (!friendly.livingFriendly) continue;
        const float d = (friendly.position - from).length();
        if (!(d > kMisidentificationMinRange)) continue;
        const float p = misidentificationChance(misidentificationVisibility(d, r1, r2, light), soldier.level, offset);
        // Two rolls must succeed: this one for failing to recognise the man, and the one below for
        // how much nearer he stands to an enemy than to the soldier.
        if (!(p > 0.0f) || !(draws.next01() < p)) continue;
        float nearestEnemy = kNoEnemyDistance;
        for (const TargetContact& other : contacts)
            if (other.side != side) nearestEnemy = std::min(nearestEnemy, (other.position - friendly.position).length());
        // A friendly is at risk only when he is nearer to some enemy than to the soldier.
        if (!(d > nearestEnemy)) continue;
        // He joins the candidates the weapons rate, but not the list of enemies the grenade pass
        // reads, so no grenade is thrown at him by mistake.
        if (draws.next01() < misidentificationPick(d, nearestEnemy)) candidates.push_back(friendly.ref);
    }
}

}  // namespace

void keepBetterEngagement(FireResult result, const FireChoice& choice, bool needsPostureChange, AttackMeans means,
                          EngagementChoice& bestVisible, EngagementChoice& bestHidden) {
    if (result == FireResult::None) return;
    EngagementChoice* best = &bestHidden;
    FireChoice rated = choice;
    if (result == FireResult::Visible) {
        best = &bestVisible;
        // Only visible engagements pay for the posture change, and the score stops at 0: 0.03
        // becomes 0, not -0.02.
        if (needsPostureChange) rated.score = std::max(rated.score - kPostureChangePenalty, 0.0f);
    }
    // Ties keep the earlier choice: the primary before the secondary.
    if (best->found && !(best->choice.score < rated.score)) return;
    best->found = true;
    best->choice = rated;
    best->attackMeans = means;
}

// Tests the bearing on the ground plane, ignoring height. A half width of 0 or less means no arc,
// so everything is inside.
bool insideFireArc(const Vec3& from, const Vec3& contact, float centreHeading, float arcHalfWidth) {
    if (arcHalfWidth <= 0.0f) return true;
    const float dx = contact.x - from.x, dy = contact.y - from.y;
    float bearing = (dx == 0.0f && dy == 0.0f) ? 0.0f : std::atan2(dy, dx);
    wrapAngle(bearing);
    float offset = bearing - centreHeading;
    // Without this wrap an arc across the zero heading would fail: centre 350 degrees and bearing
    // 10 differ by -340, which wraps to 20.
    wrapAngleSigned(offset);
    return std::fabs(offset) <= arcHalfWidth;
}

// Fire class 3 rules a posture out. The present posture is kept if it will do, else the other two
// are tried in table order, and -1 means none serves. Kneeling (1) with classes {3, 3, 0} tries 0,
// then returns 2.
int32_t firingPosture(uint32_t posture, const uint32_t fireClassByPosture[3]) {
    if (posture > 2) posture = 0;
    if (fireClassByPosture[posture] != 3) return int32_t(posture);
    for (uint32_t other : kFiringPostureOrder[posture])
        if (fireClassByPosture[other] != 3) return int32_t(other);
    return -1;
}

float grenadeSearchChance(int32_t situation) {
    switch (situation) {
    case kFireSituationMovingSlow: return 0.2f;
    case kFireSituationMovingMedium: return 0.1f;
    case kFireSituationMovingFast: return 0.05f;
    default: return 0.4f;
    }
}

// Distances are compared squared: 256, 144, 100 and 64 stand for 16, 12, 10 and 8 m. A vehicle
// must be within 16 m, or 12 m if immobile, and a target in a building within 10 m.
bool grenadeCanTake(const TargetContact& c, const GrenadeReach& reach) {
    const float d2 = reach.distanceSq;
    if (d2 > reach.throwRange * reach.throwRange) return false;
    if (c.vehicle) {
        if (d2 > 256.0f) return false;
        if (c.immobile && d2 > 144.0f) return false;
        if (reach.fromBuilding && !c.admitsGrenadesFromBuildings) return false;
    }
    const bool inBuilding = c.building >= 0;
    // From inside a building he can reach men in the same building but not in another; from
    // outside, soldierBuilding is negative and this does not apply.
    if (inBuilding && reach.soldierBuilding >= 0 && c.building != reach.soldierBuilding) return false;
    if (d2 < 64.0f && !(c.vehicle || inBuilding)) return false;  // too close to throw at safely
    if (inBuilding && d2 > 100.0f) return false;
    return true;
}

// Dividing by 0.4 cancels the default search chance, so for a vehicle standing still the two rolls
// together give the base, before the level factor. Unarmoured at speed 10 gives 1.25 - 0.4 = 0.85.
// The result may leave 0..1; the caller's comparison then simply fails or succeeds.
float grenadeVehicleChance(const TargetContact& c, uint32_t level, uint32_t motivation) {
    const float base = c.immobile ? 0.05f : (c.armoured ? 0.2f : 0.5f);
    // Level and motivation share one table row: 3 and 2 give row 3. The sum is signed so that low
    // values clamp to 0 instead of wrapping.
    const int32_t row = std::clamp(int32_t(level) + int32_t(motivation) - 2, 0, 5);
    return (base / 0.4f - 0.04f * c.speed) * soldierLevelValue(uint32_t(row), kLevelGrenadeAgainstVehicle);
}

// Full sight up to r1, falling in a straight line to r2, but not below the ambient light. With r1
// = 50, r2 = 150 and light 0.05, a man at 140 m gives 0.1. The first test also keeps the division
// from a zero or negative span.
float misidentificationVisibility(float distance, float r1, float r2, float lightFactor) {
    if (r2 <= r1) return lightFactor;
    if (distance <= r1) return 1.0f;
    return std::max((r2 - distance) / (r2 - r1), lightFactor);
}

// Visibility of 0.2 or more rules a mistake out; 0.1 gives half the level's table value.
float misidentificationChance(float visibility, uint32_t level, uint32_t levelOffset) {
    const float p = 1.0f - 5.0f * visibility;
    if (p <= 0.0f) return 0.0f;
    // The subtraction is unsigned, so an offset as large as the level must stop at row 0.
    const uint32_t row = level > levelOffset ? level - levelOffset : 0;
    return p * soldierLevelValue(row, kLevelMisidentification);
}

// Grows as the friendly is farther from the soldier than from the enemy: 500 m against 50 m gives
// (1 - 300/750) squared, 0.36. The added 250 m keeps the chance small at short distances.
float misidentificationPick(float distance, float nearestEnemy) {
    if (!(distance > nearestEnemy)) return 0.0f;
    const float r = 1.0f - (nearestEnemy + 250.0f) / (distance + 250.0f);
    return r * r;
}

// The factor of 20 applies once even if both facts hold. The 22nd power holds disposable weapons
// back on most draws: 0.9 leaves about a tenth of the score, 0.97 about half.
float adjustShotScore(float score, const ShotScoreFacts& facts, float draw) {
    if (facts.deployed || facts.flamethrower) score *= 20.0f;
    if (facts.disposable) score *= std::pow(draw, 22.0f);
    if (facts.needsPostureChange) score *= 0.65f;
    return score;
}

bool engageTarget(Soldier& soldier, const TargetChoiceWorld& world, const TargetRef& target, bool smallArmsOnly,
                  int32_t situation, bool indirect) {
    if (!world.executionPhase()) return false;
    UniformSource& draws = world.draws();
    const float d = world.targetDistance(soldier, target);

    AttackMeans means = AttackMeans::Primary;
    uint32_t ammunitionType = 0;
    bool grenade = false;
    // The grenade roll comes first among the costly checks and is skipped under small arms only or
    // another situation. When it succeeds, the weapons are not rated and the ammunition type stays
    // 0.
    if (!smallArmsOnly && situation == 0 && draws.next01() < kOrderGrenadeChance &&
        world.grenadeItemCount(soldier) > 0 &&
        world.grenadeThrowDistance(world.lastGrenadeItemRow(soldier), soldier.posture) >= d &&
        (d <= kGrenadeIntoBuildingRange || !world.targetInBuildingCell(target))) {
        grenade = true;
        means = AttackMeans::GrenadeItem;
    }
    if (!grenade) {
        // A weapon that is missing, not ready or not able to take the shot keeps -1, and so loses
        // to one that scores above 0.
        float scores[2] = {-1.0f, -1.0f};
        uint32_t types[2] = {0, 0};
        for (uint32_t index = 0; index < 2; ++index) {
            const ChoiceWeapon w = world.weapon(soldier, index, false);
            if (!w.weapon || !w.ready) continue;
            if (index == 1 && world.manningDeployedWeapon(soldier)) continue;
            float score = 0.0f;
            if (!world.rateWeaponShot(soldier, w, target, smallArmsOnly, situation, indirect, d, types[index], score))
                continue;
            const ShotScoreFacts facts{w.deployed, w.flamethrower, w.disposable, w.needsPostureChange};
            // Only a disposable weapon uses up a draw; the others pass 1, which changes nothing.
            scores[index] = adjustShotScore(score, facts, w.disposable ? draws.next01() : 1.0f);
        }
        // Giving up here leaves his previous target fields as they were, since they are written
        // together further down.
        if (scores[0] <= 0.0f && scores[1] <= 0.0f) return false;
        const uint32_t winner = scores[0] >= scores[1] ? 0 : 1;
        means = winner == 0 ? AttackMeans::Primary : AttackMeans::Secondary;
        ammunitionType = types[winner];
    }
    soldier.attackMeans = uint32_t(means);
    soldier.targetAmmoType = ammunitionType;
    soldier.target = target;
    // A fixed score replaces the computed one, which served only to choose between the weapons.
    soldier.engagementScore = kOrderedEngagementScore;
    // Must follow the assignment of the target, because the offset is picked for soldier.target.
    if (TargetRef::isCellKind(target.kind)) world.pickCellAimOffset(soldier, soldier.target);
    return true;
}

// The two reductions multiply: 1000 ms becomes 300 after more than five seconds without firing,
// and 30 with a deployed primary as well. The floor of 1 keeps the period from being zero.
uint32_t reactionPeriodMs(uint32_t level, uint32_t nowMs, uint32_t lastFireTimeMs, bool deployedPrimary) {
    uint32_t p = soldierLevelWhole(level, kLevelReactionTimeMs);
    // Unsigned on purpose: a last shot "in the future" (a clock restarted by a
    // loaded game) counts as long ago.
    if (nowMs - lastFireTimeMs > 5000u) p = uint32_t(float(p) * 0.3f);
    if (deployedPrimary) p = uint32_t(float(p) * 0.1f);
    return std::max(p, 1u);
}

// Sorts range classes into four coarse steps. Classes not listed, such as 7, fall to 1.
float weaponReachMagnitude(uint32_t rangeClass) {
    switch (rangeClass) {
    case 2:
    case 3:
    case 30: return 100.0f;
    case 5:
    case 6:
    case 8:
    case 9:
    case 10: return 10000.0f;
    default: return rangeClass >= 22 && rangeClass <= 28 ? 1000000.0f : 1.0f;
    }
}

// Returns the best visible engagement, else the best hidden one; with None, `out` is left
// untouched. The soldier's target fields are not set here.
TargetChoiceResult chooseFireTarget(Soldier& soldier, const TargetChoiceWorld& world,
                                    const TargetChoiceRequest& request, EngagementChoice& out) {
    if (!world.executionPhase()) return TargetChoiceResult::None;

    std::vector<TargetRef> candidates;
    FireQuery query;
    query.shooter = &soldier;
    query.situation = request.situation;
    query.restrained = request.restrained;
    query.position = soldier.combatantPosition();
    query.currentTarget = request.currentTarget;
    // The query holds a pointer, so candidates added later are seen when the weapons are rated.
    // The list must outlive the query and be filled before the first rating.
    query.candidates = &candidates;

    const bool arcActive = (request.situation == kFireSituationLevelRuleEager ||
                            request.situation >= kFireSituationMovingSlow) &&
                           world.coveredArcActive(soldier);
    const bool misidentification = world.misidentificationEnabled() && world.lightFactor() < kDarkLightFactor;

    // His means are known before his contacts: a contact beyond the reach of
    // all of them is none he could take, and the world need not look for it.
    const bool allRound = request.arcHalfWidth <= 0.0f;
    const bool allowPostureChange = request.situation > 12;
    const ChoiceWeapon primary = world.weapon(soldier, 0, allowPostureChange);
    const bool ratePrimary = primary.weapon && primary.ready;
    ChoiceWeapon secondary;
    bool rateSecondary = false;
    // A request with its own arc is for the primary alone: the secondary and the grenades are
    // neither measured nor rated.
    if (allRound) {
        secondary = world.weapon(soldier, 1, allowPostureChange);
        rateSecondary = secondary.weapon && secondary.ready && !world.manningDeployedWeapon(soldier);
    }
    float reach = 0.0f;
    if (ratePrimary) reach = std::max(reach, weaponReach(soldier, world, primary, query));
    if (rateSecondary) reach = std::max(reach, weaponReach(soldier, world, secondary, query));
    if (allRound) reach = std::max(reach, grenadeReach(soldier, world));
    // At night his own men far off may be taken for enemies, measured against
    // the enemies nearest them: then he is told of all.
    const float asked = misidentification ? std::numeric_limits<float>::infinity()
                                          : reach * kReachSlackFactor + kReachSlackMetres;
    std::vector<TargetContact> contacts;
    world.contactsWithin(soldier, asked, contacts);
    std::vector<size_t> enemies;  // contacts that became candidates, for the grenade pass
    for (size_t i = 0; i < contacts.size(); ++i) {
        const TargetContact& c = contacts[i];
        if (!c.targetForUs) continue;
        // The request's own arc replaces the soldier's covered arc; the covered arc is looked at
        // only when the request is all round.
        if (request.arcHalfWidth <= 0.0f) {
            if (arcActive && !c.acceptedByArc) continue;
        } else if (!insideFireArc(query.position, c.position, request.centreHeading, request.arcHalfWidth)) {
            continue;
        }
        // An unmanned static vehicle is not picked afresh, but one he is already engaging stays a
        // candidate.
        if (c.vehicle && c.staticUnmanned &&
            !(request.currentTarget && request.currentTarget->kind == kTargetVehicle &&
              request.currentTarget->sameTarget(c.ref)))
            continue;
        candidates.push_back(c.ref);
        enemies.push_back(i);
    }
    // Mistakes need at least one real candidate, so a soldier with no enemy to take does not fire
    // on his own side.
    if (misidentification && !candidates.empty()) addMisidentifiedFriendlies(soldier, world, contacts, candidates);

    ChoiceState state;
    // The order matters: equal scores keep the earlier means, and an aircraft found for the
    // primary already stands when the secondary is rated.
    if (ratePrimary) {
        rateWeaponTargets(soldier, world, primary, AttackMeans::Primary, query, state);
        considerSpottingAircraft(soldier, world, primary, AttackMeans::Primary, state);
    }
    if (allRound) {
        if (rateSecondary) {
            rateWeaponTargets(soldier, world, secondary, AttackMeans::Secondary, query, state);
            considerSpottingAircraft(soldier, world, secondary, AttackMeans::Secondary, state);
        }
        considerGrenades(soldier, world, request.situation, contacts, enemies, state);
    }

    // Any visible engagement wins over a hidden one, even with a lower score.
    if (state.bestVisible.found) {
        out = state.bestVisible;
        return TargetChoiceResult::Visible;
    }
    if (state.bestHidden.found) {
        out = state.bestHidden;
        return TargetChoiceResult::HiddenOnly;
    }
    return TargetChoiceResult::None;
}
