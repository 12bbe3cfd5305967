// What a team answers about its members (leader, speaker, averages, counts,
// where they stand and face, what they carry and see) and the unit questions
// it hands on to its parent squad.
#include <algorithm>
#include <cmath>

#include "core/census/census.h"
#include "core/time/periodic_timer.h"
#include "units/tables/team_types.h"
#include "units/team/fatigue_level.h"
#include "units/team/team.h"
#include "units/unit_environment.h"

namespace {
// Answers questions about a team by walking its `soldiers` list and asking the environment for
// each member's facts, so the results follow the members' present state. List order matters: the
// first fit member leads, and several searches stop at the first match. Many answers count only
// members in action, and some also leave out those surrendering. Condition, orders and weapon
// settings come from the parent squad when there is one, and from the team's own fields or the
// `Unit` base otherwise.
constexpr int32_t kTeamSurrenderingState = 90;
constexpr int32_t kTeamSurrenderedState = 93;
constexpr float kTeamTwoPi = 6.28318530717959f;

bool memberIsFit(const SoldierFacts& f) {
    return f.inAction && f.state != kTeamSurrenderingState && f.state != kTeamSurrenderedState;
}

// Asks for two single facts instead of the whole record, and gives the same verdict as the
// overload above.
bool memberIsFit(const Soldier* s) {
    const UnitEnvironment& env = unitEnv();
    if (!env.soldierInAction(s)) return false;
    const int32_t state = env.soldierState(s);
    return state != kTeamSurrenderingState && state != kTeamSurrenderedState;
}

bool stateIn(int32_t state, std::initializer_list<int32_t> states) {
    return std::find(states.begin(), states.end(), state) != states.end();
}
}  // namespace

// ---- Members ----

Soldier* Team::leaderSoldier(bool) const {
    // Preference runs from the first fit member to the first in action, then to the first in the
    // list even if out of action. The result is null only for an empty team, so callers who need
    // someone able to act must check.
    Soldier* firstInAction = nullptr;
    for (Soldier* s : soldiers) {
        if (memberIsFit(s)) return s;
        if (!firstInAction && unitEnv().soldierInAction(s)) firstInAction = s;
    }
    if (firstInAction) return firstInAction;
    return soldiers.empty() ? nullptr : soldiers.front();
}

void Team::collectMembers(std::vector<Soldier*>& out, bool all) const {
    out.clear();
    for (Soldier* s : soldiers)
        if (all || unitEnv().soldierInAction(s)) out.push_back(s);
}

uint32_t Team::memberCount(bool all) const {
    if (all) return uint32_t(soldiers.size());
    return uint32_t(
        std::count_if(soldiers.begin(), soldiers.end(), [](Soldier* s) { return unitEnv().soldierInAction(s); }));
}

uint32_t Team::unwoundedCount() const {
    // Members are counted by wound level alone, whether or not they are in action.
    return uint32_t(std::count_if(soldiers.begin(), soldiers.end(),
                                  [](Soldier* s) { return unitEnv().soldierFacts(s).woundLevel == 0; }));
}

uint32_t Team::nominalStrength() const { return teamTypeSoldierCount(uint32_t(teamType)); }

void Team::setLeaderRank(uint32_t rank) {
    if (!soldiers.empty()) teamWorld().setRank(soldiers.front(), rank);
}

// An empty team answers 2. If nobody is in action the first member's own value is returned and
// `count` stays 0, which tells the caller it is not an average.
float Team::memberAverage(uint32_t SoldierFacts::*field, uint32_t* count) const {
    if (count) *count = 0;
    if (soldiers.empty()) return 2.0f;
    float sum = 0.0f;
    uint32_t n = 0;
    for (Soldier* s : soldiers) {
        const SoldierFacts f = unitEnv().soldierFacts(s);
        if (!f.inAction) continue;
        sum += float(f.*field);
        ++n;
    }
    if (n == 0) return float(unitEnv().soldierFacts(soldiers.front()).*field);
    if (count) *count = n;
    // Rounds down: the sum is whole, so the added 0.49 cannot carry the result to the next whole
    // number. Values 2, 3 and 3 give 8.49 / 3 = 2.83, hence 2.
    return std::trunc((sum + 0.49f) / float(n));
}

float Team::averageLevel(uint32_t* count) const { return memberAverage(&SoldierFacts::level, count); }
float Team::averageMotivation(uint32_t* count) const { return memberAverage(&SoldierFacts::motivation, count); }
float Team::averageFitness(uint32_t* count) const { return memberAverage(&SoldierFacts::fitness, count); }

int32_t Team::maxFatigue() const {
    int32_t most = 0;
    for (Soldier* s : soldiers) {
        const SoldierFacts f = unitEnv().soldierFacts(s);
        if (f.inAction) most = std::max(most, f.fatigue);
    }
    return most;
}

// The level is the number of steps reached, from 0 to 5, a step counting once it is equalled:
// 199999 gives 0, 200000 gives 1 and 1800000 gives 2.
uint32_t fatigueLevelOf(int32_t fatigue) {
    static constexpr int32_t kFatigueSteps[] = {200000, 1800000, 3000000, 5000000, 6000000};
    uint32_t level = 0;
    while (level < 5 && fatigue >= kFatigueSteps[level]) ++level;
    return level;
}

uint32_t Team::fatigueLevel() const { return fatigueLevelOf(maxFatigue()); }

bool Team::canAttackArea(float range) const {
    TeamWorld& world = teamWorld();
    Vehicle* v = ridingVehicle(nullptr);
    // The vehicle answers only if it belongs to this team; passengers in another's vehicle are
    // judged by what they can do themselves.
    if (v && world.vehicleOwnedBy(v, this)) return world.vehicleCanAttackArea(v);
    return std::any_of(soldiers.begin(), soldiers.end(), [&](Soldier* s) { return world.canAttackArea(s, range); });
}

// Picks the member who speaks for the team by role class and rank. Someone later in the list
// replaces the current choice only with both a higher class and a higher rank. Null is possible,
// even with `fallback`, when no member is fit.
Soldier* Team::speakerSoldier(uint32_t commandMode, uint32_t fallback) const {
    uint32_t threshold = commandMode ? 2 : 0;
    int32_t bestRank = -1;
    Soldier* best = nullptr;
    for (Soldier* s : soldiers) {
        const SoldierFacts f = unitEnv().soldierFacts(s);
        if (!memberIsFit(f)) continue;
        const uint32_t l = f.roleClass;
        uint32_t e = l;
        if (l <= threshold) {
            // The member in slot 0 counts as class 2 without command mode, enough to pass the
            // starting threshold of 0. In command mode the threshold is 2, and that member passes
            // it as class 4 only in a formation headquarters.
            e = f.slot != 0 ? l : 2;
            if (f.slot == 0 && commandMode) e = isFormationHeadquarters(false) ? 4 : l;
        }
        if (e > threshold && int32_t(f.rank) > bestRank) {
            best = s;
            bestRank = int32_t(f.rank);
            // Raises the bar for those that follow. After a choice of class 2 and rank 3, a class
            // 3 member of rank 3 is passed over, while one of rank 4 takes the place.
            threshold = e;
        }
    }
    if (!best && fallback) {
        Soldier* leader = leaderSoldier(false);
        if (leader && memberIsFit(leader)) return leader;
    }
    return best;
}

uint32_t Team::conditionLevel() const { return parentSquad ? parentSquad->conditionLevel() : ownConditionLevel; }

// ---- Queries ----

void Team::statusFlags(uint8_t out[4]) const {
    // Starts from the members' gear, then adds what a vehicle offers: the team's own, or for an
    // idle support asset a supply vehicle nearby.
    out[0] = out[1] = out[2] = out[3] = 0;
    bool firstRadio = false, secondRadio = false;
    for (Soldier* s : soldiers) {
        const SoldierFacts f = unitEnv().soldierFacts(s);
        firstRadio = firstRadio || f.gearFlags[0] != 0;
        secondRadio = secondRadio || f.gearFlags[1] != 0;
        if (f.gearFlags[2]) out[2] = 1;
        if (f.gearFlags[3]) out[3] = 1;
    }
    out[0] = firstRadio ? 1 : 0;
    // The second radio is reported only when there is no first one; the same rule is applied again
    // after the vehicle's flags are added.
    out[1] = (secondRadio && !firstRadio) ? 1 : 0;
    const TeamWorld& world = teamWorld();
    uint8_t help[4] = {};
    if (vehicle) {
        world.vehicleEquipmentFlags(vehicle, help);
    } else {
        if (!supportAsset || hasOrders()) return;
        Vec3 c;
        centroid(c);
        std::vector<Vehicle*> nearby;
        world.collectSupplyVehicles(c, tag.side, nearby);
        bool found = false;
        for (Vehicle* v : nearby) {
            world.vehicleEquipmentFlags(v, help);
            // The first vehicle offering anything is used alone; the flags of several vehicles are
            // not combined.
            if (help[0] | help[1] | help[2] | help[3]) {
                found = true;
                break;
            }
        }
        if (!found) return;
    }
    out[0] |= help[0];
    // Depends on `out[0]` having been merged just before. If a member has the second radio and the
    // vehicle brings the first, `out[0]` becomes 1 and `out[1]` falls back to 0.
    out[1] = (out[0] == 0 && (out[1] || help[1])) ? 1 : 0;
    out[2] |= help[2];
    out[3] |= help[3];
}

void Team::centroid(Vec3& out) const {
    out = Vec3();
    uint32_t n = 0;
    // Asked of every squad and team each frame (their markers): the two facts
    // alone, not each member's whole record.
    const UnitEnvironment& env = unitEnv();
    for (Soldier* s : soldiers) {
        if (!env.soldierInAction(s)) continue;
        const Vec3 p = env.soldierPosition(s);
        out.x += p.x;
        out.y += p.y;
        out.z += p.z;
        ++n;
    }
    // With nobody in action the leader's position stands in, which avoids dividing by zero; an
    // empty team leaves the default vector.
    if (n > 0) {
        out.x /= float(n);
        out.y /= float(n);
        out.z /= float(n);
    } else if (Soldier* leader = leaderSoldier(false)) {
        out = env.soldierPosition(leader);
    }
}

// A deployed crew-served weapon decides the facing. Failing that, a member standing still with a
// weapon that needs an assistant does, and otherwise the members' directions are averaged.
float Team::facing() const {
    for (Soldier* s : soldiers) {
        const SoldierFacts f = unitEnv().soldierFacts(s);
        if (!f.hasCrewServedWeapon) continue;
        if (f.crewWeaponDeployed) return f.crewWeaponHeading;
        // Only the first member with a crew-served weapon is consulted, even when that weapon is
        // not deployed.
        break;
    }
    float x = 0.0f, y = 0.0f;
    for (Soldier* s : soldiers) {
        const SoldierFacts f = unitEnv().soldierFacts(s);
        if (!f.inAction) continue;
        // A member serving a teammate who is still in action is left out, so an assistant's
        // direction does not count.
        if (f.servedSoldier && hasSoldier(f.servedSoldier) && unitEnv().soldierInAction(f.servedSoldier))
            continue;
        if (f.firstWeaponNeedsAssistant && !f.moving) return f.heading;
        // Each direction is reduced to length 1, so all weigh the same. Adding vectors also
        // handles the wrap: 350 and 10 degrees average to 0, not 180.
        const float len = std::hypot(f.facingDirection.x, f.facingDirection.y);
        if (len > 0.0f) {
            x += f.facingDirection.x / len;
            y += f.facingDirection.y / len;
        }
    }
    // Opposite directions cancel out and leave no usable angle, so 0 is answered.
    if (std::hypot(x, y) < 0.00001f) return 0.0f;
    float a = std::atan2(y, x);
    if (a < 0.0f) a += kTeamTwoPi;
    // A tiny negative angle plus a full turn can round to exactly a full turn; this keeps the
    // result below it.
    if (a >= kTeamTwoPi) a = 0.0f;
    return a;
}

bool Team::hasSpecialistRole() const {
    // The role test is a hook that may not be set, in which case no team has the role.
    if (!soldierTypeFacts.roleIsEngineer) return false;
    const TeamTypeRow& row = teamTypeRow(uint32_t(teamType));
    // A slot of type 0 ends the row, so slots after it are not looked at.
    for (uint32_t k = 0; k < kTeamTypeSlots && row.soldierType(k) != 0; ++k)
        if (soldierTypeFacts.roleIsEngineer(uint32_t(row.soldierType(k)))) return true;
    return false;
}

float Team::cellCover() const { return teamWorld().cellCoverFactor(cell()); }

bool Team::hasSoldier(const Soldier* s) const {
    return std::find(soldiers.begin(), soldiers.end(), s) != soldiers.end();
}

bool Team::canAct(bool squadLevel) const {
    // At squad level a team inside a squad does not act for itself.
    if (squadLevel && parentSquad) return false;
    if (!Unit::canAct(true)) return false;
    return (state >= 1 && state <= 10) || stateIn(state, {13, 15, 16});
}

bool Team::commandAngle(float& out, bool alsoArcs, bool useWaypoint) {
    const bool found = parentSquad ? parentSquad->commandAngle(out, alsoArcs, useWaypoint)
                                   : Unit::commandAngle(out, alsoArcs, useWaypoint);
    // The facing found is also remembered on the team, which is why this query is not const; a
    // failed one leaves the old value.
    if (found) orderedFacing = out;
    return found;
}

void Team::situationRecord(UnitSituation& out) const {
    if (parentSquad) parentSquad->situationRecord(out);
    else Unit::situationRecord(out);
}

bool Team::isTargeting(uint32_t targetKind, uintptr_t targetObject, const Soldier* except) const {
    for (Soldier* s : soldiers) {
        if (s == except) continue;
        const SoldierFacts f = unitEnv().soldierFacts(s);
        if (memberIsFit(f) && f.targetKind == targetKind && f.target == targetObject) return true;
    }
    return false;
}

bool Team::hasOrders() const {
    if ((state >= 2 && state <= 7) || stateIn(state, {11, 13, 15, 16})) return true;
    return Unit::hasOrders();
}

// Not the opposite of `hasOrders`: states 2 to 6, 15 and 16 answer true to both.
bool Team::isIdle() const { return (state >= 1 && state <= 6) || stateIn(state, {8, 9, 15, 16}); }

uint32_t Team::bestVisionDevice() const {
    uint32_t best = 0;
    // Below zero, so that a device with range 0 still counts. On equal ranges the earlier member's
    // device stays chosen.
    float range = -1.0f;
    for (Soldier* s : soldiers) {
        const SoldierFacts f = unitEnv().soldierFacts(s);
        if (f.inAction && f.visionDeviceRange > range) {
            range = f.visionDeviceRange;
            best = f.visionDevice;
        }
    }
    return best;
}

// Makes now the due time of both contact refresh timers, the full and the incremental one.
void Team::resetIdleTimers() {
    const uint32_t now = periodicTimerNow();
    timers[0].dueMs = now;
    timers[1].dueMs = now;
}

bool Team::hasSpareCapacity() const {
    return std::any_of(soldiers.begin(), soldiers.end(),
                       [](Soldier* s) { return unitEnv().soldierFacts(s).spareCapacityKg > 0.0f; });
}

float Team::spareCapacity() const {
    float sum = 0.0f;
    // Adds up all members, including those out of action.
    for (Soldier* s : soldiers) sum += unitEnv().soldierFacts(s).spareCapacityKg;
    return sum;
}

bool Team::holdsFire(uint32_t mode, uint8_t* outFlag) const {
    return parentSquad ? parentSquad->holdsFire(mode, outFlag) : Unit::holdsFire(mode, outFlag);
}

uint8_t Team::deployWeapon() const { return parentSquad ? parentSquad->deployWeapon() : ownDeployWeapon; }
uint8_t Team::vehicleFlag() const { return parentSquad ? parentSquad->vehicleFlag() : ownVehicleFlag; }
int32_t Team::startDelay() const { return parentSquad ? parentSquad->startDelay() : ownStartDelay; }

Soldier* Team::soldierAt(int32_t i) const {
    return (i >= 0 && size_t(i) < soldiers.size()) ? soldiers[size_t(i)] : nullptr;
}

uint32_t Team::indexOf(const Soldier* s) const {
    auto it = std::find(soldiers.begin(), soldiers.end(), s);
    // The largest 32-bit value means not found, so callers must test for it before using the
    // result as an index.
    return it == soldiers.end() ? 4294967295u : uint32_t(it - soldiers.begin());
}

bool Team::isSelectedWithSquad() const { return parentSquad ? parentSquad->isSelected() : isSelected(); }

void Team::restartIdleTimer() {
    // The period itself is replaced, not just the due time. A nonzero value is needed, since the
    // contact refresh ignores a timer whose period is 0.
    timers[0].periodMs = 1;
    timers[0].restart();
}

float Team::averageCarriedLoad() const {
    float sum = 0.0f;
    uint32_t n = 0;
    for (Soldier* s : soldiers) {
        const SoldierFacts f = unitEnv().soldierFacts(s);
        if (!f.inAction) continue;
        sum += f.carriedLoadKg;
        ++n;
    }
    // Averages over members in action only, and answers 0 when there are none.
    return n ? sum / float(n) : 0.0f;
}

void Team::stressCounts(uint32_t& a, uint32_t& b) const {
    // Negative stress is raised to 0 before the conversion, as -5 would otherwise turn into
    // 4294967291.
    a = uint32_t(std::max(memberStress, 0));
    b = uint32_t(std::max(situationStress, 0));
}
