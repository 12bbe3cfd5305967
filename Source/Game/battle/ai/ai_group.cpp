/*
 * Runs one computer-side group through its plan. Each tick checks a set of timers that all work on
 * the same member list and current step. They refresh the members, react to engagement, fire at
 * the target area, start moves and take the next step from the world's plan queues. A member's
 * destination pointer carries the movement state: assignDestinations sets it, settling clears it,
 * and the arrival share and fire factors read it. While move tasks are running, a tick only
 * finishes them, so the member list is not refreshed and no step is taken under a search.
 */
#include "battle/ai/ai_group.h"

#include <algorithm>
#include <cmath>

#include "battle/ai/ai_tables.h"
#include "battle/ai/ai_task.h"
#include "battle/ai/ai_world.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "units/unit.h"

namespace {

constexpr float kAiTwoPi = 6.28318530718f;

}  // namespace

float aiBearing(const Vec3& from, const Vec3& to) {
    const float dx = to.x - from.x, dy = to.y - from.y;
    if (dx == 0.0f && dy == 0.0f) return 0.0f;
    float a = std::atan2(dy, dx);
    if (a < 0.0f) a += kAiTwoPi;
    // A tiny negative angle plus two pi can round to exactly two pi in float. This second wrap
    // turns that into 0 and keeps the upper bound exclusive.
    if (a >= kAiTwoPi) a -= kAiTwoPi;
    return a;
}

uint32_t aiGroupNumberOf(const Unit& unit) { return unit.tag.formationB < kAiMaxGroups ? unit.tag.formationB : 0u; }

// With no queue for the group, popNext leaves step at its defaults and stepIndex stays -1. With a
// single-step plan, noMoreSteps is already true here although step holds that last step.
AiGroup::AiGroup(AiWorld& w, uint32_t s, uint32_t number) : world(w), side(s), groupNumber(number) {
    bool removed = false;
    noMoreSteps = world.planQueues().popNext(side, groupNumber, step, removed);
    if (removed) stepIndex = 0;
}

AiGroup::~AiGroup() = default;

void AiGroup::addUnit(Unit* unit) {
    if (!unit || findMember(unit)) return;
    members.push_back({unit, nullptr, nullptr});
}

void AiGroup::addForceObject(ForceMember* object) {
    if (object && std::find(forceObjects.begin(), forceObjects.end(), object) == forceObjects.end())
        forceObjects.push_back(object);
}

// Tasks are told first, since they hold their own pointer to the unit. The backward loop lets
// erase shift later members without skipping one.
void AiGroup::forgetUnit(const Unit* unit) {
    for (auto& t : tasks)
        if (t->unit == unit) t->forgetUnit();
    for (size_t i = members.size(); i-- > 0;)
        if (members[i].unit == unit) members.erase(members.begin() + long(i));
}

AiGroupMember* AiGroup::findMember(const Unit* unit) {
    for (AiGroupMember& m : members)
        if (m.unit == unit) return &m;
    return nullptr;
}

void AiGroup::removeMemberAt(size_t index) { members.erase(members.begin() + long(index)); }

// A member whose unit is no vehicle, or whose vehicle no other member controls, answers for
// itself. The result may point into members, so it does not outlive a change to that vector.
const AiGroupMember* AiGroup::controllingMember(const AiGroupMember& member) const {
    const Vehicle* v = member.unit ? world.vehicleOf(*member.unit) : nullptr;
    if (!v) return &member;
    for (const AiGroupMember& other : members)
        if (&other != &member && other.unit && world.controls(v, other.unit, false)) return &other;
    return &member;
}

// Only peeks: the step stays queued for advance. The pointer refers to the queued step itself and
// ends with its removal.
const CellSet* AiGroup::nextDestinationArea() const {
    if (noMoreSteps) return nullptr;
    const AiPlan* next = world.planQueues().peekNext(side, groupNumber);
    return next ? &next->destination : nullptr;
}

// ---- The update ----

void aiPlayerTick(AiGroup& g) { g.tick(); }

// The order matters: members are refreshed before they are checked for engagement or given fire,
// and fire support is decided last, after any step change.
void AiGroup::tick() {
    if (tasksRunning) {
        finishMoveTasks();
        return;
    }
    const uint32_t now = world.gameTime();
    if (aiTimerDue(replanStamp, kAiReplanPeriod, now)) {
        // A stamp of 0 means due at once, so a run at time 0 is stored as 1. Otherwise the timer
        // would fire again on the next tick.
        replanStamp = now ? now : 1;
        refreshMembers();
    }
    if (aiTimerDue(engagementStamp, kAiEngagementPeriod, now)) {
        engagementStamp = now;
        checkEngagement();
    }
    if (aiTimerDue(areaFireStamp, kAiAreaFirePeriod, now)) {
        areaFireStamp = now;
        fireAtTargetArea();
    }
    // True for play modes 0 and 4 only, as OR-ing in bit 4 maps just those two to 4.
    const bool continuous = (world.playMode() | 4u) == 4u;
    auto moveTimer = [this] {
        const uint32_t t = world.gameTime();
        if (aiTimerDue(moveTaskStamp, kAiMoveTaskPeriod, t)) {
            moveTaskStamp = t ? t : 1;
            launchMoveTasks();
        }
    };
    if (continuous) moveTimer();
    // earliestStart is in seconds and game time in milliseconds: a step starting at 90 is not
    // tried before 90000.
    if (!noMoreSteps && now >= step.earliestStart * 1000u && aiTimerDue(advanceStamp, kAiAdvancePeriod, now)) {
        advanceStamp = now;
        refreshMembers();
        // Clearing the stamp makes the move timer due at once, so the new destinations need not
        // wait out the rest of its period.
        if (advance()) moveTaskStamp = 0;
    }
    // Outside the continuous modes the move timer runs after advance, so a step taken in this tick
    // can also start its moves in it.
    if (!continuous && !tasksRunning) moveTimer();
    if (aiTimerDue(fireSupportStamp, kAiFireSupportPeriod, now)) {
        fireSupportStamp = now;
        decideFireSupport();
    }
}

// popNext overwrites step, so the dismount flag is saved first and put back. Once one step asks
// for dismounting, all steps after it do too. noMoreSteps turns true as the last step is taken,
// and from then on this returns false.
bool AiGroup::advance() {
    if (noMoreSteps || !isReadyForNextStep()) return false;
    const bool dismountBefore = step.dismount != 0;
    bool removed = false;
    noMoreSteps = world.planQueues().popNext(side, groupNumber, step, removed);
    if (removed) ++stepIndex;
    if (dismountBefore) step.dismount = 1;
    assignDestinations();
    return true;
}

// One engaged member is enough to change the whole group. Posture 0 is written into the current
// step only, so the next step brings its own posture again. Only arc commands are cleared; others
// go on.
void AiGroup::checkEngagement() {
    if (!isArcPosture(step.posture)) return;
    for (const AiGroupMember& m : members) {
        if (!m.unit || world.engagedShare(*m.unit) <= 0.0f) continue;
        step.posture = 0;
        for (AiGroupMember& other : members)
            if (other.unit && other.unit->command.kind == kCommandArc) world.clearCommand(*other.unit);
        return;
    }
}

// Builds a new list instead of editing in place, because known must still see the old members.
// Without that, two teams of one squad, or a squad already listed, would add it twice.
// Replacements inherit the destination but no deployed cell, and they go after the members kept.
void AiGroup::refreshMembers() {
    std::vector<AiGroupMember> kept, collected;
    auto known = [&](const Unit* u) {
        for (const auto& m : kept) if (m.unit == u) return true;
        for (const auto& m : collected) if (m.unit == u) return true;
        for (const auto& m : members) if (m.unit == u) return true;
        return false;
    };
    auto takesGroup = [&](const Unit& u) {
        return aiGroupNumberOf(u) == groupNumber && u.tag.formationA == 0;
    };
    auto alive = [&](const Unit& u) { return world.isActive(u) && world.memberCount(u, false) > 0; };
    for (const AiGroupMember& m : members) {
        if (!m.unit) continue;
        Unit& u = *m.unit;
        if (!u.isSquad) {
            if (Unit* squad = world.squadOf(u)) {
                // The team has joined a squad: the squad stands for it.
                if (takesGroup(*squad) && !known(squad)) collected.push_back({squad, m.destination, nullptr});
                // The team is dropped even when its squad answers to another group or is already
                // known.
                continue;
            }
            if (alive(u)) kept.push_back(m);
            continue;
        }
        if (world.subunitCount(u) == 0) {
            // The squad has split: its teams that stand alone now take its place.
            std::vector<Unit*> teams;
            world.collectDetachedTeams(u, teams);
            for (Unit* t : teams)
                if (t && takesGroup(*t) && !known(t)) collected.push_back({t, m.destination, nullptr});
            continue;
        }
        if (alive(u)) kept.push_back(m);
    }
    kept.insert(kept.end(), collected.begin(), collected.end());
    members = std::move(kept);
}

// Members still moving add nothing but count in the divisor. For example, with four members at
// effectiveness 1, one moving and one fully engaged, the share is (1 + 1 + 0.7) / 4 = 0.675.
float AiGroup::arrivalShare() const {
    // An empty group has arrived nowhere: 0, so that it never leaves a step on
    // its own share.
    if (members.empty()) return 0.0f;
    float sum = 0.0f;
    for (const AiGroupMember& m : members) {
        // A passenger counts as moving while the member controlling its vehicle still has a
        // destination.
        if (controllingMember(m)->destination != nullptr || !m.unit) continue;
        sum += std::min(1.0f - 0.3f * world.engagedShare(*m.unit), world.effectiveness(*m.unit));
    }
    return sum / float(members.size());
}

bool AiGroup::isReadyForNextStep() {
    const bool continuous = (world.playMode() | 4u) == 4u;
    // The turn modes look ahead to the end of the minute being computed.
    const uint64_t t = uint64_t(world.gameTime()) + (continuous ? 0u : 59000u);
    const uint32_t s = uint32_t(t / 1000u);
    if (s < step.earliestStart) return false;
    // The trigger holds the step only until latestTime; from that second on it no longer blocks.
    if (step.waitsForTrigger && s < step.latestTime && isHeldByTrigger()) return false;
    // A step with a trigger passes a full share, so the number of arrived members does not delay
    // it further.
    const float share = (step.waitsForTrigger || t < 1000u) ? 1.0f : arrivalShare();
    return aiShareSuffices(share, s, step.earliestStart, step.latestTime);
}

// With a group trigger on step 2, the step is held while the other group's stepIndex is below 2
// and released when it reaches 2. A negative index or a group that does not exist holds nothing.
bool AiGroup::isHeldByTrigger() {
    if (!step.waitsForTrigger) return false;
    if (step.trigger.isObjective) return world.objectiveHolds(side, step.trigger.index);
    if (step.trigger.index < 0) return false;
    const AiGroup* other = world.existingGroup(side, uint32_t(step.trigger.index));
    return other != nullptr && other->stepIndex < step.trigger.step;
}

// Members already inside the area, or for whom no cell is found, settle where they stand. This
// includes every active member when the step has no destination cells. The index moves on only
// when the member stays in the list.
void AiGroup::assignDestinations() {
    BattleMap* map = world.map();
    for (size_t i = 0; i < members.size();) {
        AiGroupMember& m = members[i];
        if (!m.unit || !world.isActive(*m.unit)) {
            ++i;
            continue;
        }
        Unit& u = *m.unit;
        MapCell* cell = nullptr;
        if (map && !step.destination.cells.empty()) {
            const uint32_t at = world.cellOf(u);
            const bool inside = at < map->cellGrid.size() &&
                                step.destination.cells.count({map->cellGrid[at].cellX, map->cellGrid[at].cellY}) != 0;
            if (!inside) {
                // The edge direction counts in eighths of a turn: 2 gives a quarter turn and a
                // point near (0, 99999). The point lies far out, so it acts as a direction for the
                // choice of cell.
                const float a = float(world.opponentEdgeDirection(side)) * 0.785398163f;
                const Vec3 far(99999.0f * std::cos(a), 99999.0f * std::sin(a), 0.0f);
                cell = pickMemberCell(step.destination, u, &far);
            }
        }
        if (!cell) {
            memberArrived(m);
            ++i;
            continue;
        }
        const Vehicle* v = world.vehicleOf(u);
        const bool stuck = v ? world.mobilityStatus(v) >= 2 : world.mansImmovableWeapon(u);
        if (stuck) {
            // It cannot go anywhere: the group does without it.
            removeMemberAt(i);
            continue;
        }
        m.destination = cell;
        world.setNoTarget(u, false);
        world.clearCommand(u);
        ++i;
    }
}

void AiGroup::memberArrived(AiGroupMember& member) { settleMember(member, step, nextDestinationArea()); }

// The carrier settles first, then its passengers. The recursive call passes dismountNow as false,
// so settling a passenger never starts another dismount. Units that are not members of this group
// are left alone.
void AiGroup::settleMember(AiGroupMember& member, const AiPlan& plan, const CellSet* nextArea, bool dismountNow) {
    settlePosture(member, plan, nextArea);
    if (!dismountNow || !plan.dismount || !member.unit) return;
    std::vector<Unit*> left;
    world.dismountOnArrival(*member.unit, left);
    for (Unit* u : left) {
        AiGroupMember* m = findMember(u);
        if (!m) continue;
        if (world.hasOrders(*u)) {
            // Already on its way: it goes on with no command, free to fire.
            world.setNoTarget(*u, false);
            world.clearCommand(*u);
        } else {
            settleMember(*m, plan, nextArea, false);
        }
    }
}

// Clearing the destination is what marks the member as arrived, and it happens even without a
// unit. The posture then gives either an arc to cover or a plain facing.
void AiGroup::settlePosture(AiGroupMember& member, const AiPlan& plan, const CellSet* nextArea) {
    member.destination = nullptr;
    if (!member.unit) return;
    Unit& u = *member.unit;
    world.setNoTarget(u, plan.posture == kAiHoldFirePosture);
    // Settled: a heavy weapon is set up here.
    world.setSecondOrderFlag(u, true);
    BattleMap* map = world.map();
    const Vec3 facingPoint = aiCellReferencePoint(plan.facingX, plan.facingY);
    if (isArcPosture(plan.posture)) {
        const AiPostureRow& row = aiPostureRow(plan.posture);
        TargetArc arc;
        if (plan.facingMode != 0) {
            // Just under pi, so the arc spans almost the full circle around the facing point's
            // bearing. Without a facing the half-width is just over pi, which covers the full
            // circle whatever the centre.
            arc.halfWidth = 3.1405928f;
            arc.centreBearing = aiBearing(world.centroid(u), facingPoint);
        } else {
            arc.halfWidth = 3.1425927f;
            arc.centreBearing = 0.0f;
        }
        arc.rangeClockwise = arc.rangeCounterClockwise = row.arcRange;
        arc.armouredOnly = row.armouredOnly;
        world.coverArc(u, arc);
        return;
    }
    world.clearCommand(u);
    if (plan.facingMode != 0) {
        Vec3 p = facingPoint;
        if (map) p.z = map->groundHeightAt(p.x, p.y);
        world.face(u, p);
    } else if (nextArea && !nextArea->cells.empty() && map && world.phaseKind() == 2) {
        Vec3 c;
        nextArea->centroid(*map, c);
        world.face(u, c);
    }
}

void AiGroup::fireAtTargetArea() {
    if (!isAreaFirePosture(step.posture) || step.targetArea.cells.empty()) return;
    BattleMap* map = world.map();
    if (!map) return;
    const AiPostureRow& row = aiPostureRow(step.posture);
    for (AiGroupMember& m : members) {
        // Drawn before the tests, so each member uses up one random number here whether or not it
        // can fire.
        const float r = world.random01();
        if (!m.unit || !(row.areaFireChance > r) || !world.canAct(*m.unit)) continue;
        const auto [cx, cy] = step.targetArea.randomCell(world.random01());
        // Cells are 8 units wide and the aim is at the centre: cell 10 gives 84.
        Vec3 p(8.0f * float(cx) + 4.0f, 8.0f * float(cy) + 4.0f, 0.0f);
        p.z = map->groundHeightAt(p.x, p.y);
        float deck = 0.0f;
        MapCell* deckCell = nullptr;
        if (world.bridgeAt(p, deck, deckCell)) p.z = deck;
        const AiBuilding b = world.buildingAt(p);
        // Picks a storey by truncation: a draw of 0.5 with 3 storeys gives 1, so the aim is one
        // storey height plus 0.1 above the point.
        if (b.id) p.z += float(int32_t(world.random01() * float(b.storeys))) * b.storeyHeight + 0.1f;
        // A draw of 0.5 gives 13 + 20 = 33 seconds.
        const uint32_t seconds = uint32_t(world.random01() * 26.0f) + 20u;
        const bool flag = row.commandFlagChance > world.random01() || world.hasOrders(*m.unit);
        world.fireAtArea(*m.unit, p, flag, seconds);
    }
}

float AiGroup::firePostureFactor(const Unit* unit) const {
    const AiPostureRow& row = aiPostureRow(step.posture);
    const AiGroupMember* member = nullptr;
    for (const AiGroupMember& m : members)
        if (m.unit == unit) member = &m;
    if (!member) return row.settledFireFactor;
    // A passenger takes the moving factor while its vehicle's controlling member is under way.
    member = controllingMember(*member);
    return member->destination ? row.movingFireFactor : row.settledFireFactor;
}

// A null unit or one outside the group also gives true in mode 2. Only a member without a
// destination keeps its target.
bool AiGroup::cancelsTargetOf(const Unit* unit) const {
    if (step.facingMode != 2) return false;
    if (!unit) return true;
    for (const AiGroupMember& m : members)
        if (m.unit == unit) return m.destination != nullptr;
    return true;
}
