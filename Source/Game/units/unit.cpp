/*
 * Runs a unit from tick to tick: update() counts down its start delay and, as separate timers fall
 * due, refreshes its situation, reacts to threats, checks its command and adapts its speed. The
 * current command and the waypoint list are the state most of this works on: on arrival the front
 * waypoint may hand over its command and is then removed. Condition follows from two stress
 * counts, and a change in whether the unit can act leads to a sound or to a cleared command and a
 * search for another place. Where objects were stored as ids, resolveIds() must run before the
 * pointers are used.
 */
#include "units/unit.h"

#include "map/battle_map.h"

#include <cmath>
#include <algorithm>

#include "map/cells/map_cell.h"
#include "map/sight/target_ref.h"
#include "units/orders/order_kinds.h"
#include "units/tables/unit_condition.h"
#include "units/unit_environment.h"

// The constructor increments this before use, so counting from here the first unit gets serial 1.
uint32_t Unit::serialCounter = 0;

namespace {
constexpr float kUnitPi = 3.14159265358979f;
constexpr float kUnitTwoPi = 6.28318530717959f;
constexpr int32_t kSurrenderingState = 90;
constexpr int32_t kSurrenderedState = 93;
constexpr uint32_t kCueRegainsCohesion = 232;
constexpr uint32_t kCueLosesCohesion = 215;
constexpr uint32_t kCueCommandCleared = 266;

// Gives radians from the x axis in [0, two pi) and ignores height; equal points give 0. From (0,
// 0) to (0, -1) atan2 gives about -1.57, which becomes 4.71.
float headingBetween(const Vec3& from, const Vec3& to) {
    const float dx = to.x - from.x, dy = to.y - from.y;
    if (dx == 0.0f && dy == 0.0f) return 0.0f;
    float h = std::atan2(dy, dx);
    if (h < 0.0f) h += kUnitTwoPi;
    // A tiny negative angle plus two pi can round to two pi itself, so this keeps the result below
    // a full turn.
    if (h >= kUnitTwoPi) h -= kUnitTwoPi;
    return h;
}

// In action and neither surrendering nor surrendered: the two single facts,
// without building his whole record.
bool leaderCanAct(const Soldier* leader) {
    const UnitEnvironment& env = unitEnv();
    if (!env.soldierInAction(leader)) return false;
    const int32_t state = env.soldierState(leader);
    return state != kSurrenderingState && state != kSurrenderedState;
}

// Each limit belongs to the band above it: 299 gives 0, 300 gives 1 and 5000 gives 5. Level 6 does
// not come from here; updateCondition() sets it.
uint32_t conditionLevelOfStress(uint32_t s) {
    if (s < 300) return 0;
    if (s < 750) return 1;
    if (s < 1500) return 2;
    if (s < 3250) return 3;
    if (s < 5000) return 4;
    return 5;
}
}  // namespace

// The layout from the top bit down is d, two bits of a, two of b, e, two of c; higher bits of a
// field are cut off. With d 1, a 2, b 1, e 0 and c 2 the byte is 128 + 64 + 8 + 0 + 2 = 202.
uint8_t UnitSituation::packed() const {
    return uint8_t(((d & 1u) << 7) | ((a & 3u) << 5) | ((b & 3u) << 3) | ((e & 1u) << 2) | (c & 3u));
}

// The shifts must mirror packed(). Any byte is accepted, so a two-bit field can come out as 3,
// although updateSituation() itself stays within 0 to 2.
UnitSituation UnitSituation::unpacked(uint8_t byte) {
    UnitSituation s;
    s.d = uint8_t(byte >> 7);
    s.a = (byte >> 5) & 3u;
    s.b = (byte >> 3) & 3u;
    s.e = uint8_t((byte >> 2) & 1u);
    s.c = byte & 3u;
    return s;
}

Unit::Unit(uint32_t side, uint32_t force, uint32_t branch, uint32_t number, bool squad, int32_t state,
           const std::string& unitName, uint8_t formationA, uint8_t formationB)
    : GameEntity(number, state),
      ForceMember(FormationTag{side, force, branch, formationA, formationB, 0}, ForceMemberKind::Unit),
      UnitIdHandle(unitRegistry),
      hasName(!unitName.empty()),
      name(unitName),
      isSquad(squad ? 1 : 0) {
    issue(this);
    randomizeTimers();
    command.kind = kCommandNone;
    serial = ++serialCounter;
    const UnitEnvironment& env = unitEnv();
    // Play modes below 2 treat the side that is not local as the computer's, and just its units
    // with formationA 0 enter a group here.
    if (formationA == 0 && side != env.localSide() && env.playMode() < 2)
        unitEnv().enterComputerGroup(*this, side, formationB);
    // This timer is not in the list of randomizeTimers(), so its period and random phase are set
    // here.
    slowTimer.setPeriodRandomPhase(60000);
}

Unit::~Unit() = default;

// Starts each timer at a random point within its period, so that units created together do not do
// all their periodic work in the same tick. A draw of 0.25 on a period of 4000 puts the start 1000
// ms in the past.
void Unit::randomizeTimers() {
    const uint32_t now = periodicTimerNow();
    struct TimerPeriod {
        PeriodicTimer* timer;
        uint32_t period;
    };
    const TimerPeriod timers[] = {{&timer4000, 4000}, {&timer500A, 500},  {&timer5000, 5000},
                                  {&timer500B, 500},  {&timer6000A, 6000}, {&timer1000, 1000},
                                  {&timer4000B, 4000}, {&timer3000, 3000}, {&timer6000B, 6000}};
    for (const TimerPeriod& t : timers) {
        t.timer->periodMs = t.period;
        t.timer->startMs = now - uint32_t(unitUniformDraw() * double(t.period));
        t.timer->dueMs = t.timer->startMs + t.timer->scaledPeriod();
    }
    // Overrides the random phase: the situation is due at once, so the first call of
    // updateSituation() fills it instead of waiting for part of a period.
    timer4000.dueMs = now;
}

uint32_t Unit::msSinceLastCasualty() const {
    const uint32_t now = periodicTimerNow();
    // The result 0 covers no recorded casualty as well as one recorded at or after the present
    // time, so a caller cannot tell these apart.
    return (lastCasualtyTime != 0 && lastCasualtyTime < now) ? now - lastCasualtyTime : 0;
}

bool Unit::isSelected() const { return unitEnv().selectedUnit() == this; }

// A unit that controls its vehicle is not a passenger, and neither is one without a vehicle.
bool Unit::isPassenger() const { return vehicle && !unitEnv().vehicleControlledBy(vehicle, this); }

uint32_t Unit::maxEyeHeightClass() const {
    std::vector<Soldier*> members;
    collectMembers(members, true);
    uint32_t best = 0;
    for (Soldier* s : members) best = std::max(best, unitEnv().soldierFacts(s).exposureLevel);
    return best;
}

uint32_t Unit::cell() const {
    std::vector<Soldier*> members;
    collectMembers(members, false);
    if (members.empty()) collectMembers(members, true);
    // A unit without members also gives 0, which is a valid cell index, so the result alone does
    // not show that the unit is empty.
    if (members.empty()) return 0;
    // Counts in member order; a crew-served weapon pins the unit to its cell.
    std::vector<std::pair<uint32_t, uint32_t>> counts;
    for (Soldier* s : members) {
        const uint32_t cell = unitEnv().soldierCell(s);
        // One crew-served weapon outweighs up to 98 other members: with it in cell 7 and ten men
        // in cell 9, cell 7 wins by 99 to 10.
        const uint32_t weight = unitEnv().soldierHasCrewServedWeapon(s) ? 99 : 1;
        bool found = false;
        for (auto& c : counts)
            if (c.first == cell) {
                c.second += weight;
                found = true;
            }
        if (!found) counts.emplace_back(cell, weight);
    }
    std::pair<uint32_t, uint32_t> best = counts.front();
    // The strict comparison keeps the earlier entry on a tie, so of two cells with three men each
    // the one met first in member order wins.
    for (const auto& c : counts)
        if (c.second > best.second) best = c;
    return best.first;
}

bool Unit::canAct(bool) const {
    if (!active || !unitConditionRow(ownConditionLevel).canAct) return false;
    Soldier* leader = leaderSoldier(false);
    if (!leader) return false;
    if (!leaderCanAct(leader)) return false;
    // Any vehicle condition above 0 stops the unit that controls the vehicle, while a unit merely
    // riding in it can still act.
    if (!vehicle || unitEnv().vehicleCondition(vehicle) == 0) return true;
    return !unitEnv().vehicleControlledBy(vehicle, this);
}

bool Unit::canCallSupport() const {
    if (!active || !unitConditionRow(ownConditionLevel).canAct) return false;
    Soldier* leader = leaderSoldier(false);
    if (!leader) return false;
    if (!leaderCanAct(leader)) return false;
    // The limit is looser than in canAct(): with vehicle condition 1 the controlling unit cannot
    // act but can still call support.
    if (!vehicle || unitEnv().vehicleCondition(vehicle) < 2) return true;
    return !unitEnv().vehicleControlledBy(vehicle, this);
}

void Unit::updateCondition() {
    uint32_t a = 0, b = 0;
    stressCounts(a, b);
    // The factor applies to the sum before the fraction is cut off: counts of 400 and 200 with a
    // factor of 1.5 give 900, which is level 2.
    const uint32_t stress = uint32_t(float(a + b) * unitEnv().difficultyFactor());
    uint32_t level = conditionLevelOfStress(stress);
    // When the second count adds nothing, a level that would stop the unit from acting is replaced
    // by 6, and the row of level 6 decides what follows.
    if (b == 0 && !unitConditionRow(level).canAct) level = 6;
    const UnitConditionRow& now = unitConditionRow(ownConditionLevel);
    const UnitConditionRow& next = unitConditionRow(level);
    if (next.canAct != now.canAct) {
        // Regaining cohesion only makes a sound; the command that loseCohesion() cleared is not
        // brought back.
        if (next.canAct) reactWithSound(kCueRegainsCohesion, false, 1.0f);
        else loseCohesion();
    } else if (next.flees && !vehicle) {
        // A fleeing unit now and then may not stay where it is.
        ThreatSearchArgs flight;
        flight.mustMove = unitUniformDraw() < 0.15;
        flight.plainMove = true;
        flight.onlyWithoutWaypoints = true;
        flight.mode = 2;
        if (evaluateThreats(flight)) abandonHeavyWeapons();
    }
    // Stored last, so the comparison above still sees the old level, and the sounds and threat
    // searches run while the unit carries it.
    ownConditionLevel = level;
}

// The command is cleared before the search for a place begins. On foot, a heavy weapon is
// abandoned only if that search succeeds, so a unit that finds nowhere to go keeps it.
void Unit::loseCohesion() {
    command = UnitCommand();
    reactWithSound(kCueLosesCohesion, false, 1.0f);
    if (vehicle) setStartDelay(0);
    else {
        ThreatSearchArgs scatter;
        scatter.plainMove = true;
        scatter.mode = 2;
        if (evaluateThreats(scatter) && heavyWeapon()) abandonHeavyWeapons();
    }
}

bool Unit::holdsFire(uint32_t mode, uint8_t* outFlag) const {
    bool result = holdFireFlag != 0;
    // The computer's units hold fire while a support mission for them is on its way.
    if (!result && tag.side != unitEnv().localSide() && unitEnv().playMode() < 2)
        result = unitEnv().hasSupportMission(*this);
    // Written before the waypoint is looked at: the flag reports only the unit's own hold or its
    // support mission, even when mode 1 makes the return value true through the last waypoint.
    if (outFlag) *outFlag = result ? 1 : 0;
    if (mode == 1 && !result) result = !waypoints.empty() && waypoints.back().holdFire;
    return result;
}

bool Unit::isAssaulting() {
    Unit* u = squadOrSelf();
    return !u->waypoints.empty() && orderKindRow(u->waypoints.front().kind).speedClass == 3;
}

bool Unit::movesWithSpeedClass9() {
    Unit* u = squadOrSelf();
    return !u->waypoints.empty() && orderKindRow(u->waypoints.front().kind).speedClass == 9;
}

// Adds up the straight legs from the unit's position through its waypoints, height included, and
// gives 0 without waypoints. From (0, 0, 0) by (3, 4, 0) to (3, 4, 12) it is 5 + 12 = 17.
float Unit::waypointPathLength(bool precise) const {
    Vec3 at;
    position(at, precise);
    float length = 0.0f;
    for (const Waypoint& w : waypoints) {
        // A waypoint that is no cell stands for a vehicle, and its present position is used, so
        // the length can change while the route does not.
        const Vec3 next = w.isCell ? unitEnv().cellPosition(w.cell) : unitEnv().vehiclePosition(w.vehicle);
        const float dx = next.x - at.x, dy = next.y - at.y, dz = next.z - at.z;
        length += std::sqrt(dx * dx + dy * dy + dz * dz);
        at = next;
    }
    return length;
}

bool Unit::reactWithSound(uint32_t cue, bool fromSpeaker, float probability) {
    // The draw is spent before a speaker is looked for, so false can mean a failed chance or
    // nobody to speak.
    if (!(unitUniformDraw() < double(probability))) return false;
    Soldier* who = nullptr;
    if (fromSpeaker) {
        who = speakerSoldier(0, 0);
    } else {
        std::vector<Soldier*> members;
        collectMembers(members, false);
        // A draw below 1 keeps the index inside the list: five members and a draw of 0.9 give
        // index 4.
        if (!members.empty()) who = members[size_t(unitUniformDraw() * double(members.size()))];
    }
    if (!who) return false;
    unitEnv().soldierSays(who, cue);
    return true;
}

// ---- Waypoints and the command ----

Waypoint* Unit::waypoint(uint32_t n, bool* isSelected) {
    // The parameter hides the method of the same name, hence this->. The flag is written even when
    // n is past the end and the result is null.
    if (isSelected) *isSelected = this->isSelected() && unitEnv().selectedWaypointIndex() == int32_t(n);
    // The pointer leads into the waypoint list itself, so adding or removing waypoints can
    // invalidate it.
    return n < waypoints.size() ? &waypoints[n] : nullptr;
}

Waypoint* Unit::selectedWaypoint() {
    const int32_t index = unitEnv().selectedWaypointIndex();
    if (index < 0 || waypoints.empty()) return nullptr;
    // An index past the end is pulled back to the last waypoint: index 5 with three waypoints
    // gives the third.
    return &waypoints[std::min<size_t>(size_t(index), waypoints.size() - 1)];
}

// Returns a reference, so a change goes straight into the selected waypoint's command, or into the
// current command if no waypoint is selected.
UnitCommand& Unit::editedCommand() {
    Waypoint* w = selectedWaypoint();
    return w ? w->command : command;
}

void Unit::position(Vec3& out, bool precise) const {
    // Only the controlling unit takes the vehicle's place; a passenger unit is located through its
    // members, by its main cell or, if precise, by their centroid.
    if (vehicle && unitEnv().vehicleControlledBy(vehicle, this)) {
        out = unitEnv().vehiclePosition(vehicle);
    } else if (!precise) {
        out = unitEnv().cellPosition(cell());
    } else {
        centroid(out);
    }
}

void Unit::placeAt(const Vec3& point, bool check) {
    if (check && !canPlaceAt(point)) return;
    if (vehicle && unitEnv().vehicleControlledBy(vehicle, this)) unitEnv().placeVehicle(vehicle, point);
    else placeAtPoint(point);
}

bool Unit::canPlaceAt(const Vec3& point) const {
    if (!lastWaypointIsCell()) return false;
    const UnitEnvironment& env = unitEnv();
    // The negated form also rejects coordinates that are not numbers. The far edges are excluded,
    // so cellAt() is asked only for points on the map.
    if (!(point.x >= 0.0f && point.y >= 0.0f && point.x < env.mapWidth() && point.y < env.mapHeight())) return false;
    return canEnterCell(env.cellAt(point.x, point.y));
}

void Unit::faceTowards(const Vec3& point, bool) {
    const int32_t phase = unitEnv().phaseKind();
    // In phases 0 and 1 with no waypoint selected the unit is turned on the spot; otherwise the
    // facing is given as an order.
    if ((phase == 0 || phase == 1) && !selectedWaypoint()) {
        if (vehicle) {
            unitEnv().vehicleFace(vehicle, point);
        } else {
            Vec3 c;
            centroid(c);
            faceHeading(headingBetween(c, point));
        }
        return;
    }
    orderFace(point);
}

bool Unit::commandAngle(float& out, bool alsoArcs, bool useWaypoint) {
    // The front waypoint's command counts only once the start delay has run out; until then the
    // current command answers.
    const UnitCommand& c = (useWaypoint && !waypoints.empty() && ownStartDelay == 0) ? waypoints.front().command : command;
    // The value -1 means no angle, and a smoke command may carry it too. It also stays in out when
    // the method returns false.
    out = (c.kind == kCommandFace || c.kind == kCommandSmoke) ? c.angle : -1.0f;
    if (out != -1.0f) return true;
    if (alsoArcs && c.kind == kCommandArc && c.arc.halfWidth <= kUnitPi) {
        out = c.arc.centreBearing;
        return true;
    }
    return false;
}

void Unit::onClicked() { unitEnv().unitClicked(*this); }

void Unit::commandAsTargetRef(TargetRef& out) {
    // A second pass happens when the target vehicle proves knocked out: the command is cleared and
    // what remains is translated in the same call. clearCommand() must therefore leave another
    // kind behind, or the loop would not end. The call can thus change the unit's command.
    for (;;) {
        out.dx = out.dy = 0;
        switch (command.kind) {
        case kCommandTargetUnit:
            out.kind = kTargetUnit;
            out.target = reinterpret_cast<uintptr_t>(command.unit);
            return;
        case kCommandTargetVehicle:
            if (unitEnv().vehicleIsKnockedOutFor(command.vehicle, tag.side)) {
                clearCommand();
                continue;
            }
            out.kind = kTargetVehicle;
            out.target = reinterpret_cast<uintptr_t>(command.vehicle);
            return;
        case kCommandArea:
        case kCommandAreaSecond:
            out.kind = command.kind == kCommandArea ? kTargetCell : kTargetAreaCell;
            out.target = command.cell;
            // Fire at an area spreads over the cell (building cells, bridge decks
            // and trenches by their own rules); the battle's seeded draws keep
            // both computers of a network game in step.
            if (currentMap && command.cell < currentMap->cellGrid.size()) out.pickAimOffset(*currentMap, nullptr);
            return;
        case kCommandSupportArea:
            // The support cell becomes a target only while there is a support mission; without one
            // the unit is told to want no target.
            out.kind = hasSupportMission(nullptr) ? kTargetFixedCell : kTargetNoneWanted;
            out.target = command.cell;
            return;
        case kCommandArc: out.kind = kTargetFirePoint; out.target = 0; return;
        case kCommandSmoke:
            // Smoke without an angle becomes counted fire. Smoke with an angle falls through and
            // gives no target, just like a command of any kind not listed.
            if (command.angle == -1.0f) {
                out.kind = kTargetCountedFire;
                out.target = 0;
                return;
            }
            [[fallthrough]];
        default:
            out.kind = holdFireFlag ? kTargetNoneWanted : kTargetNothing;
            out.target = 0;
            return;
        }
    }
}

void Unit::arriveAtWaypoint() {
    if (waypoints.empty()) return;
    const Waypoint w = waypoints.front();
    if (w.isCell) {
        ownStartDelay = w.pauseMs;
        const uint32_t speedClass = orderKindRow(w.kind).speedClass;
        // An area target reached at speed class 3 is not taken over, and neither is a keep
        // command: in both cases the command already in force goes on.
        const bool areaAtAssault =
            (w.command.kind == kCommandArea || w.command.kind == kCommandAreaSecond) && speedClass == 3;
        if (w.command.kind != kCommandKeep && !areaAtAssault) {
            command = w.command;
            // The stored limit is divided by 1000 before it is set again: 90000 is passed as 90,
            // and a remainder below 1000 is lost.
            if (command.timeLimit != 0) command.setTimeLimit(command.timeLimit / 1000, false);
            if (command.kind == kCommandNone) reactWithSound(kCueCommandCleared, true, 0.75f);
        }
        // Only the last waypoint settles the state in which the unit stays: holding fire,
        // deploying its weapon and its final facing. Waypoints on the way leave these alone.
        if (waypoints.size() == 1) {
            holdFireFlag = w.holdFire;
            const uint32_t k = command.kind;
            if (holdFireFlag && (k == 2 || k == 3 || k == 4 || k == 5 || k == 8 || k == 10)) clearCommand();
            ownDeployWeapon = w.deployWeapon;
            if (command.kind == kCommandFace) {
                std::vector<Soldier*> members;
                collectMembers(members, true);
                for (Soldier* s : members) unitEnv().soldierClearFacingDone(s);
            }
            // A negative angle means no final facing. The facing is applied only when no command
            // is left, so it cannot replace a target taken over above; this is why it comes after
            // the hold fire step, which may clear one.
            if (w.faceAngle >= 0.0f && command.kind == kCommandNone) {
                float angle = w.faceAngle;
                // Speed class 8 ends facing the opposite way: an angle of 4.0 becomes 7.14 and
                // wraps to about 0.86.
                if (speedClass == 8) {
                    angle += kUnitPi;
                    if (angle >= kUnitTwoPi) angle -= kUnitTwoPi;
                }
                command = UnitCommand::face(angle);
            }
        }
    }
    // A vehicle waypoint skips all of the above and is just removed, leaving command and start
    // delay as they were.
    removeWaypoint(0);
}

void Unit::dropCellRange(uint32_t first, uint32_t last, bool dropAreaCommand) {
    const auto inRange = [&](uint32_t c) { return c >= first && c <= last; };
    if (dropAreaCommand && command.kind == kCommandArea && inRange(command.cell)) command = UnitCommand();
    if (!waypoints.empty()) {
        // A front waypoint inside the range drops the whole route and the delay, while a later one
        // cuts the route from there on. With cells 10, 20 and 30 and a range of 20 to 25, only
        // cell 10 remains.
        if (waypoints.front().isCell && inRange(waypoints.front().cell)) {
            waypoints.clear();
            setStartDelay(0);
        } else {
            for (size_t i = 1; i < waypoints.size(); ++i)
                if (waypoints[i].isCell && inRange(waypoints[i].cell)) {
                    waypoints.resize(i);
                    break;
                }
        }
    }
    UnitEnvironment& env = unitEnv();
    // The cut may leave the selected index past the end; -1 then deselects, as selectedWaypoint()
    // treats negative values as none.
    if (isSelected() && env.selectedWaypointIndex() >= int32_t(waypoints.size())) env.setSelectedWaypointIndex(-1);
}

void Unit::dropTargetCell(uint32_t c) {
    if (command.kind == kCommandArea && command.cell == c) command = UnitCommand();
}

void Unit::replaceTargetUnit(Unit* gone) {
    Unit* replacement = unitEnv().teamWithParent(gone);
    if (command.kind == kCommandTargetUnit && command.unit == gone) {
        if (replacement) command.unit = replacement;
        else command = UnitCommand();
    }
    for (Waypoint& w : waypoints)
        if (w.command.kind == kCommandTargetUnit && w.command.unit == gone) {
            // Without a replacement the waypoint gets a keep command, so on arrival the unit goes
            // on with whatever command it has then. The current command above is cleared instead.
            if (replacement) w.command.unit = replacement;
            else w.command = UnitCommand::keep();
        }
}

bool Unit::checkTargetLoss(uint32_t now) {
    if (command.kind != kCommandTargetUnit) return false;
    std::vector<Soldier*> targets;
    if (command.unit) command.unit->collectMembers(targets, false);
    if (targets.empty()) {
        command = UnitCommand();
        return true;
    }
    if (firstVisibleMember(command.unit)) {
        // Seeing one member is enough to stop the clock; 0 means that no loss of sight is being
        // timed, and the next loss starts afresh.
        command.lostSightTime = 0;
        return false;
    }
    if (command.lostSightTime == 0) {
        command.lostSightTime = now;
        return false;
    }
    // The spread runs from -5000 to 5000, so the base deadline lies 40 to 50 seconds after the
    // loss. It is drawn anew on each call, so the deadline is not fixed between calls.
    const int32_t spread = int32_t(std::floor(unitUniformDraw() * 10001.0)) - 5000;
    uint32_t deadline = command.lostSightTime + 45000 + uint32_t(spread);
    const uint32_t mode = unitEnv().playMode();
    if (mode != 0 && mode != 4) {
        // Turn-based play: keep the end of the command off the minute boundaries.
        const uint32_t minute = deadline / 60000;
        // Without spread, a loss at 20000 gives 65000, which is pulled back to 59999 and then to
        // 55000 by the last step. A loss at 30000 gives 75000, which is pushed on to 90000.
        if (minute != command.lostSightTime / 60000) {
            const uint32_t offset = deadline % 60000;
            if (offset <= 14999) deadline = minute * 60000 - 1;
            else if (offset <= 29999) deadline = minute * 60000 + 30000;
        }
        if (deadline % 60000 > 55000) deadline = (deadline / 60000) * 60000 + 55000;
    }
    // The signed difference keeps this comparison right across a wrap of the millisecond counter,
    // as long as both times lie less than half its range apart.
    if (int32_t(now - deadline) >= 0) {
        command = UnitCommand();
        return true;
    }
    return false;
}

void Unit::startCommandTimeLimits(uint32_t now) { command.startTimeLimit(now); }

void Unit::resolveIds() {
    GameEntity::resolveIds();
    formation = formationRegistry.find(storedFormationId);
    firstFormation = formationRegistry.find(storedFirstFormationId);
    // A stored id of 0 leaves the vehicle pointer as it is, whereas both formation pointers are
    // overwritten in any case.
    if (storedVehicleId != 0) vehicle = vehicleRegistry.find(storedVehicleId);
    command.resolveIds();
    // Erasing moves the next waypoint into place i, so the index advances only when a waypoint is
    // kept; otherwise one would be skipped.
    for (size_t i = 0; i < waypoints.size();)
        if (waypoints[i].resolveIds()) ++i;
        else waypoints.erase(waypoints.begin() + std::ptrdiff_t(i));
}

namespace {

constexpr float kCoverPressure = 35.0f;

bool unitIsBoardingOrDismounting(Unit& u) {
    if (Team* t = u.asTeam()) return t->isDismounting() || t->boardingVehicle(true, nullptr);
    if (Squad* s = u.asSquad()) return s->isDismounting() || s->boardingVehicle(true, nullptr);
    return false;
}

// Fire missions landing on the unit's cell.
int32_t incomingFireOnUnit(const Unit& u) {
    const BattleMap* map = currentMap;
    const uint32_t n = u.cell();
    // Without a map, or with a cell outside it, the count is 0, so a unit that can still act does
    // not look for cover.
    return map && n < map->cellGrid.size() ? map->cellGrid[n].incomingFire(*map) : 0;
}

// A unit that can still act looks for cover only when shelled and hard
// pressed; a shaken one whenever it is not moving on orders of its own.
void reactToThreats(Unit& u) {
    const UnitConditionRow& row = unitConditionRow(u.conditionLevel());
    if (row.canAct && u.pressureLevel() < kCoverPressure) return;
    // The search goes ahead only without waypoints or with a front one that is removable and not
    // generated, so fixed orders and generated moves are left to run.
    if (!u.waypoints.empty() && (!u.waypoints.front().removable || u.waypoints.front().generated)) return;
    if (unitIsBoardingOrDismounting(u) || u.heavyWeapon()) return;
    if (row.canAct && incomingFireOnUnit(u) < 1) return;
    Soldier* leader = u.leaderSoldier(false);
    if (!leader || u.vehicle) return;
    if (!leaderCanAct(leader)) return;
    ThreatSearchArgs args;
    args.removable = true;
    args.onlyWithoutWaypoints = !u.hasOrders();
    args.keepFacing = row.canAct != 0;
    args.mode = (u.hasOrders() || row.flagA) ? 2 : 1;
    u.evaluateThreats(args);
}

}  // namespace

void Unit::update(uint32_t deltaMs) {
    const uint32_t now = periodicTimerNow();
    // The phase is read once, so the start delay and the command time limits follow the same
    // answer throughout this call.
    const bool executing = unitEnv().phaseKind() == 2;
    // The start delay runs down only while the turn is carried out.
    if (ownStartDelay > 0 && executing) ownStartDelay = std::max<int32_t>(0, ownStartDelay - int32_t(deltaMs));
    if (executing) startCommandTimeLimits(now);
    // The situation's own body runs only when its 4000 ms timer is due too.
    if (timer500A.isDue()) {
        timer500A.rearmKeepingPhase();
        checkDismount();
        updateSituation();
    }
    // The timers are independent: several blocks can run in one call, in this order, so a
    // situation refreshed above is already in place when the unit reacts to threats.
    if (timer6000A.isDue()) {
        timer6000A.rearmKeepingPhase();
        reactToThreats(*this);
        smokeForComputerPlan();
    }
    if (timer1000.isDue()) {
        timer1000.rearmKeepingPhase();
        checkVehicleFlag();
    }
    if (timer4000B.isDue()) {
        timer4000B.rearmKeepingPhase();
        checkCommand(now);
    }
    if (timer5000.isDue()) {
        timer5000.rearmKeepingPhase();
        checkStorey();
    }
    if (timer500B.isDue()) {
        timer500B.rearmKeepingPhase();
        adaptSpeed();
    }
    if (timer3000.isDue()) {
        timer3000.rearmKeepingPhase();
        endFacingCommand();
    }
    // Runs on every call and after the timed work, so what the blocks above changed is already in
    // place.
    postChangeReports(now);
}
