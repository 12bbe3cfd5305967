// The order operations: every change the player, the computer player or the
// unit itself makes to a unit's waypoints and command. On the client of a
// network game each operation also sends its message to the host.
#include <algorithm>
#include <cmath>

#include "core/io/stream.h"
#include "units/id_registry.h"
#include "units/orders/order_kinds.h"
#include "units/orders/order_messages.h"
#include "units/unit.h"
#include "units/unit_environment.h"

namespace {
constexpr uint32_t kNetworkMode = 4;
constexpr uint32_t kCueOrderCleared = 266;
constexpr float kOrdersTwoPi = 6.28318530717959f;
constexpr int32_t kLongestPauseMs = 90000;

// Gives the heading in the ground plane from 0 up to but not including a full turn; z plays no
// part. atan2 answers between -pi and pi, so negative results are raised by a full turn: straight
// down the y axis gives -1.571, which becomes 4.712. A tiny negative result can round to exactly a
// full turn when raised, which the last check brings back to 0. Coinciding points have no heading
// and answer 0.
float orderHeading(const Vec3& from, const Vec3& to) {
    const float dx = to.x - from.x, dy = to.y - from.y;
    if (dx == 0.0f && dy == 0.0f) return 0.0f;
    float h = std::atan2(dy, dx);
    if (h < 0.0f) h += kOrdersTwoPi;
    if (h >= kOrdersTwoPi) h -= kOrdersTwoPi;
    return h;
}

// The kinds that cannot stand together with hold fire. Setting the unit's hold-fire flag clears
// such a command, and taking up such a command lifts the flag in ceaseFireForNewCommand. Arcs and
// smoke are not among them.
bool commandEngages(uint32_t kind) {
    return kind == kCommandFace || kind == kCommandTargetUnit || kind == kCommandTargetVehicle ||
           kind == kCommandArea || kind == kCommandAreaSecond || kind == kCommandSupportArea;
}

// In modes 0 and 4 a start delay changed while editing the route stands. In the other modes
// setWaypoint and replaceOnlyWaypoint put the former value back.
bool playModeKeepsPauses(uint32_t mode) { return mode == 0 || mode == kNetworkMode; }

// The payload every order message starts with.
void beginOrderPayload(MemoryStream& s, const Unit& u) { writeU16(s, idToWire(u.id)); }

// Operations that act on the selected waypoint, or on the unit when none is selected, put the
// selection into their message so that it says which of the two was meant.
void writeSelectedIndex(Stream& s) { writeU16(s, selectedIndexToWire(unitEnv().selectedWaypointIndex())); }
}  // namespace

// The cue a unit's speaker calls a new target with: by the target's broad
// class, the alternative when the unit's own broad class is not 0.
uint32_t targetUnitCue(uint32_t ownBroad, uint32_t targetBroad) {
    // In each pair here and in targetVehicleCue the alternative cue lies 85 above the plain one,
    // for example 555 and 640. Broad classes other than 0 and 6 share the last pair.
    if (targetBroad == 0) return ownBroad != 0 ? 640 : 555;
    if (targetBroad == 6) return ownBroad != 0 ? 691 : 606;
    return ownBroad != 0 ? 623 : 538;
}

uint32_t targetVehicleCue(uint32_t ownBroad, uint32_t vehicleBroad, uint32_t mobilityStatus) {
    // Status 3 is tested before the vehicle's class and gives the same cues as the last pair of
    // targetUnitCue.
    if (mobilityStatus == 3) return ownBroad != 0 ? 623 : 538;
    if (ownBroad != 0) return vehicleBroad == 2 ? 657 : 674;
    return vehicleBroad == 2 ? 572 : 589;
}

void Unit::announceTarget(const Unit* targetUnit, const Vehicle* targetVehicle) {
    // A draw of 0.5 or more ends the call without a word, so only part of the new targets are
    // called out. The draw comes before the search for a speaker and is therefore used up even
    // when nobody can speak.
    if (!(unitUniformDraw() < 0.5)) return;
    Soldier* speaker = speakerSoldier(0, 0);
    if (!speaker || unitEnv().soldierFacts(speaker).exposedInVehicle) return;
    const UnitEnvironment& env = unitEnv();
    const uint32_t own = env.contactBroadClass(contactClass());
    // With neither target given the cue stays 0 and nothing is played; with both, the vehicle
    // decides.
    uint32_t cue = 0;
    if (targetVehicle)
        cue = targetVehicleCue(own, env.contactBroadClass(env.vehicleContactClass(targetVehicle)),
                               env.vehicleMobilityStatus(targetVehicle));
    else if (targetUnit)
        cue = targetUnitCue(own, env.contactBroadClass(targetUnit->contactClass()));
    if (cue != 0) reactWithSound(cue, true, 1.0f);
}

bool Unit::sendsOrders() const { return unitEnv().forwardsOrders(); }

void Unit::sendOrder(uint16_t code, MemoryStream& payload) { unitEnv().sendOrderMessage(code, payload); }

void Unit::postStateRecordInNetworkPlay() {
    if (unitEnv().playMode() == kNetworkMode) postStateRecord();
}

// A new route makes an ordered facing obsolete. A smoke command goes on without its angle, a face
// command is dropped altogether, and the other kinds are left alone.
void Unit::cancelFacing() {
    if (command.kind == kCommandSmoke) command.angle = -1.0f;
    else if (command.kind == kCommandFace) command = UnitCommand();
}

void Unit::appendWaypoint(const Waypoint& given) {
    // A full route refuses the waypoint before the message is written, so nothing is sent for it
    // either.
    if (waypoints.size() >= kMaxWaypoints) return;
    if (sendsOrders()) {
        MemoryStream s(32);
        beginOrderPayload(s, *this);
        // The message holds the waypoint as it was given. The slower kind for heavy loads and the
        // flags copied from the last waypoint are worked out below and are not part of it.
        given.write(s);
        sendOrder(kOrderAppendWaypoint, s);
    }
    cancelFacing();
    Waypoint w = given;
    const bool drivesVehicle = vehicle && unitEnv().vehicleControlledBy(vehicle, this);
    const OrderKindRow& row = orderKindRow(w.kind);
    // Applies only to units not driving a vehicle. At a load of 50 or more, speed classes 5 to 7
    // all drop to 4; from 35 up to 50 only class 6 drops, to 5. With a load of 40, class 6 becomes
    // 5 while 5 and 7 stay. The second argument keeps the kind suited to a vehicle or a cell
    // destination.
    if (!drivesVehicle && row.speedClass >= 5 && row.speedClass <= 7) {
        // Heavily laden soldiers cannot run.
        const float load = averageCarriedLoad();
        if (load >= 50.0f) w.kind = orderKindWithSpeedClass(4, row.vehicleDestination != 0);
        else if (row.speedClass == 6 && load >= 35.0f) w.kind = orderKindWithSpeedClass(5, row.vehicleDestination != 0);
    }
    if (!waypoints.empty()) {
        Waypoint& last = waypoints.back();
        // Hold fire and weapon deployment carry on along the route, so the last waypoint's values
        // replace those given. The toggles also work on the last waypoint.
        w.holdFire = last.holdFire;
        w.deployWeapon = last.deployWeapon;
        // A second order to the same place adds no waypoint. It is ignored when the route has one
        // waypoint or the kind is the same; otherwise it replaces the last waypoint, so a route of
        // three stays at three. The kind compared is the one already lowered for load.
        if (last.sameDestination(w)) {
            if (waypoints.size() == 1 || last.kind == w.kind) return;
            last = w;
            return;
        }
    }
    waypoints.push_back(w);
}

void Unit::setWaypoint(const Waypoint& w, int32_t index) {
    cancelFacing();
    // An index outside the route changes no waypoint and sends nothing.
    if (index < 0 || size_t(index) >= waypoints.size()) return;
    if (index == 0) {
        // Changing the first waypoint resets the start delay. Where the mode does not let that
        // stand, only the ownStartDelay field is restored, not anything else setStartDelay may
        // have done.
        const int32_t kept = ownStartDelay;
        setStartDelay(100);
        if (!playModeKeepsPauses(unitEnv().playMode())) ownStartDelay = kept;
    }
    waypoints[size_t(index)] = w;
    if (sendsOrders()) {
        MemoryStream s(32);
        beginOrderPayload(s, *this);
        writeU16(s, uint16_t(index));
        w.write(s);
        sendOrder(kOrderSetWaypoint, s);
    }
}

// Works only on a route of exactly one waypoint. The removal and the appending send their own
// messages, so none is written here; the start delay is saved first because the removal may set it
// to 0.
void Unit::replaceOnlyWaypoint(const Waypoint& w) {
    if (waypoints.size() != 1) return;
    const int32_t kept = ownStartDelay;
    removeLastWaypoint(false);
    appendWaypoint(w);
    if (!playModeKeepsPauses(unitEnv().playMode())) ownStartDelay = kept;
}

// Answers true only when a waypoint was really erased. A waypoint that is not removable stays
// unless force is set, and in that case no message is sent.
bool Unit::removeLastWaypoint(bool force) {
    if (waypoints.empty() || (!waypoints.back().removable && !force)) return false;
    if (sendsOrders()) {
        MemoryStream s(32);
        beginOrderPayload(s, *this);
        sendOrder(kOrderRemoveLastWaypoint, s);
    }
    // During execution the only waypoint is not erased here: the start delay goes to 0 and the
    // answer is false, although the message has been sent.
    if (waypoints.size() == 1 && unitEnv().phaseKind() == 2) {
        setStartDelay(0);
        return false;
    }
    removeWaypoint(uint32_t(waypoints.size() - 1));
    return true;
}

void Unit::removeWaypoint(uint32_t index) {
    if (index >= waypoints.size()) return;
    UnitEnvironment& env = unitEnv();
    const int32_t selected = env.selectedWaypointIndex();
    // The selection index belongs to the selected unit, so other units must leave it alone. It has
    // to follow the shift caused by the erasure: with waypoint 3 selected, removing 1 makes it 2,
    // removing 3 makes it -1, and removing 4 leaves it as it is.
    if (isSelected() && selected >= 0) {
        if (selected == int32_t(index)) env.setSelectedWaypointIndex(-1);
        else if (selected > int32_t(index)) env.setSelectedWaypointIndex(selected - 1);
    }
    waypoints.erase(waypoints.begin() + std::ptrdiff_t(index));
    postStateRecordInNetworkPlay();
}

// Sends no message of its own; dismount, which uses it, has already sent its order.
void Unit::clearWaypoints() {
    waypoints.clear();
    if (isSelected()) unitEnv().setSelectedWaypointIndex(-1);
}

void Unit::setFirstWaypointKind(uint32_t kind) {
    if (!waypoints.empty()) waypoints.front().kind = kind;
}

void Unit::setSelectedWaypointOrder(uint32_t kind) {
    const int32_t index = unitEnv().selectedWaypointIndex();
    if (index < 0 || size_t(index) >= waypoints.size() || !isKnownOrderKind(kind)) return;
    Waypoint& w = waypoints[size_t(index)];
    uint32_t newKind = kind;
    // Order kinds come in pairs, one for cells and one for vehicles. When the two values are
    // equal, the kind asked for suits the other sort of destination: a vehicle kind (1) on a cell
    // waypoint (1), or a cell kind (0) on a vehicle waypoint (0). Its partner is taken instead.
    if (orderKindRow(kind).vehicleDestination == w.isCell) newKind = orderKindRow(kind).pairedKind;
    if (newKind == w.kind) return;
    if (index == 0) {
        // The first waypoint may already be under way, so a change to or from certain speed
        // classes needs the route built again; later waypoints just take the new kind.
        const bool rebuild = speedClassRebuildsRoute(orderKindRow(w.kind).speedClass) ||
                             speedClassRebuildsRoute(orderKindRow(newKind).speedClass);
        if (!rebuild) {
            w.kind = newKind;
        } else {
            // The route is copied because pushWaypoint adds the waypoints one by one to the
            // emptied list. The list is cleared directly, since clearWaypoints would also drop the
            // selection. From the clear onwards w refers to an element that is gone and must not
            // be used.
            std::vector<Waypoint> route = waypoints;
            waypoints.clear();
            setStartDelay(0);
            route.front().kind = newKind;
            for (const Waypoint& r : route) pushWaypoint(r);
        }
    } else {
        w.kind = newKind;
    }
    if (sendsOrders()) {
        MemoryStream s(32);
        beginOrderPayload(s, *this);
        writeU16(s, selectedIndexToWire(index));
        // The kind that was asked for is sent, not the partner chosen above.
        writeU8(s, uint8_t(kind));
        sendOrder(kOrderSetSelectedWaypointKind, s);
    }
}

// Steps the pause through 0, 5, 10, 15, 20, 30, 45, 60, 75 and 90 seconds, then to -1 and back to
// 0. It changes the selected waypoint's pause, or the unit's start delay when none is selected.
void Unit::cyclePauseTime() {
    if (sendsOrders()) {
        MemoryStream s(32);
        beginOrderPayload(s, *this);
        writeSelectedIndex(s);
        sendOrder(kOrderCyclePause, s);
    }
    Waypoint* w = selectedWaypoint();
    int32_t& value = w ? w->pauseMs : ownStartDelay;
    if (value < 0) {
        value = 0;
    } else if (value <= 88000) {
        // Adds one step and rounds down to a multiple of it; the extra 2 s push a value just short
        // of a stop past it. From 15000 the step is 5000: 22000 rounds down to 20000. From 20000
        // the step is 10000: 32000 gives 30000. From 4000, 11000 gives 10000 rather than 5000.
        const int32_t step = value < 18000 ? 5000 : value < 28000 ? 10000 : 15000;
        const int32_t next = value + step + 2000;
        // The longest pause is 90 s; the step would overshoot it from 88 s.
        value = std::min(next - next % step, kLongestPauseMs);
    } else {
        value = -1;
    }
    postStateRecordInNetworkPlay();
}

void Unit::toggleHoldFire() {
    if (sendsOrders()) {
        MemoryStream s(32);
        beginOrderPayload(s, *this);
        sendOrder(kOrderToggleHoldFire, s);
    }
    // The flag is the unit's own only while it has no route; otherwise the last waypoint carries
    // it. Only the unit's own flag can clear the current command, and clearCommand then sends a
    // message of its own.
    if (waypoints.empty()) {
        holdFireFlag = holdFireFlag ? 0 : 1;
        if (holdFireFlag && commandEngages(command.kind)) clearCommand();
    } else {
        waypoints.back().holdFire = waypoints.back().holdFire ? 0 : 1;
    }
    postStateRecordInNetworkPlay();
}

void Unit::setHoldFireFlag(bool value) {
    holdFireFlag = value ? 1 : 0;
    if (holdFireFlag && commandEngages(command.kind)) clearCommand();
}

// Reads and writes the flag where toggleHoldFire would change it: at the last waypoint if there is
// a route, otherwise on the unit. Setting it on the unit may clear its command.
void Unit::copyHoldFire(const Unit& other) {
    const bool value = other.waypoints.empty() ? other.holdFireFlag != 0 : other.waypoints.back().holdFire != 0;
    if (waypoints.empty()) setHoldFireFlag(value);
    else waypoints.back().holdFire = value ? 1 : 0;
}

void Unit::toggleDeployWeapon() {
    if (sendsOrders()) {
        MemoryStream s(32);
        beginOrderPayload(s, *this);
        sendOrder(kOrderToggleDeployWeapon, s);
    }
    // Chooses between the unit and its last waypoint as toggleHoldFire does, but leaves the
    // command alone.
    if (waypoints.empty()) ownDeployWeapon = ownDeployWeapon ? 0 : 1;
    else waypoints.back().deployWeapon = waypoints.back().deployWeapon ? 0 : 1;
    postStateRecordInNetworkPlay();
}

void Unit::copyDeployWeapon(const Unit& other) {
    const uint8_t value = other.waypoints.empty() ? other.ownDeployWeapon : other.waypoints.back().deployWeapon;
    if (waypoints.empty()) ownDeployWeapon = value;
    else waypoints.back().deployWeapon = value;
}

void Unit::toggleVehicleFlag() {
    if (sendsOrders()) {
        MemoryStream s(32);
        beginOrderPayload(s, *this);
        sendOrder(kOrderToggleVehicleFlag, s);
    }
    // This flag belongs to the unit even when it has a route, and a unit in a vehicle passes it on
    // to the vehicle.
    ownVehicleFlag = ownVehicleFlag ? 0 : 1;
    if (vehicle) unitEnv().vehicleShareFlag(vehicle, *this);
    postStateRecordInNetworkPlay();
}

void Unit::orderFace(const Vec3& point) {
    if (sendsOrders()) {
        MemoryStream s(32);
        beginOrderPayload(s, *this);
        writeValues(s, point);
        writeSelectedIndex(s);
        sendOrder(kOrderFace, s);
    }
    // The angle is measured from where the unit will stand when the command applies: the
    // waypoint's exact point if it has one, else its cell or the vehicle to board. Without a
    // selected waypoint it is measured from the unit's present centre.
    if (Waypoint* w = selectedWaypoint()) {
        const Vec3 from = w->hasPoint ? Vec3(w->pointX, w->pointY, 0.0f)
                          : w->isCell ? unitEnv().cellPosition(w->cell)
                                      : unitEnv().vehiclePosition(w->vehicle);
        w->command = UnitCommand::face(orderHeading(from, point));
    } else {
        Vec3 c;
        centroid(c);
        command = UnitCommand::face(orderHeading(c, point));
    }
    // Done for a waypoint's command as well as for the unit's own.
    std::vector<Soldier*> members;
    collectMembers(members, false);
    for (Soldier* s : members) unitEnv().soldierClearFacingDone(s);
}

void Unit::clearCommand() {
    if (sendsOrders()) {
        MemoryStream s(32);
        beginOrderPayload(s, *this);
        writeSelectedIndex(s);
        sendOrder(kOrderClearCommand, s);
    }
    if (Waypoint* w = selectedWaypoint()) {
        // Keep means that the waypoint brings no command, so the unit's present one goes on. The
        // unit itself is not touched, hence no sound and no stop to its fire.
        w->command = UnitCommand::keep();
        return;
    }
    unitEnv().cancelSupportMission(*this);
    command = UnitCommand();
    reactWithSound(kCueOrderCleared, true, 0.75f);
    std::vector<Soldier*> members;
    collectMembers(members, false);
    for (Soldier* s : members) unitEnv().soldierStopFiring(s);
}

// Must be called after the new command is stored, because the stored kind decides whether hold
// fire is lifted. A unit in a vehicle stops through the vehicle; otherwise each collected soldier
// is stopped.
void Unit::ceaseFireForNewCommand() {
    if (commandEngages(command.kind)) holdFireFlag = 0;
    if (vehicle) {
        unitEnv().vehicleCeaseFire(vehicle);
        return;
    }
    std::vector<Soldier*> members;
    collectMembers(members, false);
    for (Soldier* s : members) unitEnv().soldierStopFiring(s);
}

void Unit::targetArea(const Vec3& point, bool flag, bool second, bool third, uint32_t seconds) {
    if (sendsOrders()) {
        MemoryStream s(32);
        beginOrderPayload(s, *this);
        writeValues(s, point);
        s.writeBits(flag, 1);
        s.writeBits(second, 1);
        s.writeBits(third, 1);
        // Fills up the byte begun by the three bits before whole bytes follow.
        s.flushBits();
        // The limit travels in one byte. Without the cap 300 seconds would wrap round to 44.
        writeU8(s, uint8_t(std::min<uint32_t>(seconds, 255)));
        writeSelectedIndex(s);
        sendOrder(kOrderTargetArea, s);
    }
    UnitCommand c;
    // The third flag outranks the second. A support area is given to the unit itself even while a
    // waypoint is selected.
    c.kind = third ? kCommandSupportArea : (second ? kCommandAreaSecond : kCommandArea);
    c.flag = flag ? 1 : 0;
    c.cell = unitEnv().cellAt(point.x, point.y);
    Waypoint* w = third ? nullptr : selectedWaypoint();
    c.setTimeLimit(seconds, w != nullptr);
    if (w) {
        w->command = c;
    } else {
        command = c;
        ceaseFireForNewCommand();
    }
}

// The common part of targetUnit and targetVehicle, which differ in the message code, the wire id
// and the target set in the command. Both messages therefore have the same layout.
void Unit::giveTargetCommand(uint16_t order, uint16_t targetWireId, UnitCommand c, bool flag, uint32_t seconds) {
    if (sendsOrders()) {
        MemoryStream s(32);
        beginOrderPayload(s, *this);
        writeU16(s, targetWireId);
        writeU8(s, flag ? 1 : 0);
        writeU8(s, uint8_t(std::min<uint32_t>(seconds, 255)));
        writeSelectedIndex(s);
        sendOrder(order, s);
    }
    c.flag = flag ? 1 : 0;
    Waypoint* w = selectedWaypoint();
    c.setTimeLimit(seconds, w != nullptr);
    if (w) {
        w->command = c;
    } else {
        command = c;
        ceaseFireForNewCommand();
    }
}

void Unit::targetUnit(Unit* target, bool flag, uint32_t seconds) {
    UnitCommand c;
    c.kind = kCommandTargetUnit;
    c.unit = target;
    // Without a target the id sent is 0, and announceTarget stays silent.
    giveTargetCommand(kOrderTargetUnit, target ? idToWire(target->id) : 0, c, flag, seconds);
    announceTarget(target, nullptr);
}

void Unit::targetVehicle(Vehicle* target, bool flag, uint32_t seconds) {
    UnitCommand c;
    c.kind = kCommandTargetVehicle;
    c.vehicle = target;
    giveTargetCommand(kOrderTargetVehicle, target ? idToWire(unitEnv().vehicleIdOf(target)) : 0, c, flag, seconds);
    announceTarget(nullptr, target);
}

void Unit::setCoveredArc(const TargetArc& arc) {
    if (sendsOrders()) {
        MemoryStream s(32);
        beginOrderPayload(s, *this);
        arc.write(s);
        writeSelectedIndex(s);
        sendOrder(kOrderCoveredArc, s);
    }
    // The edited command is replaced whole, so an earlier flag, target or time limit does not
    // survive.
    UnitCommand c;
    c.kind = kCommandArc;
    c.arc = arc;
    editedCommand() = c;
}

bool Unit::extendTargetTime() {
    UnitCommand& c = editedCommand();
    // Only the kinds for which timeLimitOf gives a limit can be extended. Without one nothing is
    // sent or changed.
    if (c.timeLimitOf() == 0) return false;
    if (sendsOrders()) {
        MemoryStream s(32);
        beginOrderPayload(s, *this);
        writeSelectedIndex(s);
        sendOrder(kOrderExtendTargetTime, s);
    }
    c.extendTimeLimit(15);
    return true;
}

void Unit::orderSmoke() {
    if (sendsOrders()) {
        MemoryStream s(32);
        beginOrderPayload(s, *this);
        writeSelectedIndex(s);
        sendOrder(kOrderSmoke, s);
    }
    Waypoint* w = selectedWaypoint();
    UnitCommand& target = w ? w->command : command;
    UnitCommand c;
    c.kind = kCommandSmoke;
    // Smoke ordered over a face command keeps its direction, so the old angle has to be read
    // before the command is overwritten.
    c.angle = target.kind == kCommandFace ? target.angle : -1.0f;
    target = c;
    if (!w) ceaseFireForNewCommand();
}

void Unit::orderSmokeHere(float angle) {
    if (sendsOrders()) {
        MemoryStream s(32);
        beginOrderPayload(s, *this);
        writeF32(s, angle);
        sendOrder(kOrderSmokeHere, s);
    }
    UnitCommand c;
    c.kind = kCommandSmokeHere;
    c.angle = angle;
    // Always the unit's own command, even with a waypoint selected, which is why the message
    // carries no selection.
    command = c;
    ceaseFireForNewCommand();
}

void Unit::dismount(Vehicle* from, bool flag) {
    if (sendsOrders()) {
        MemoryStream s(32);
        beginOrderPayload(s, *this);
        writeU16(s, idToWire(unitEnv().vehicleIdOf(from)));
        writeU8(s, flag ? 1 : 0);
        sendOrder(kOrderDismount, s);
    }
    // Only the unit in control of the vehicle loses its route and command.
    if (from && unitEnv().vehicleControlledBy(from, this)) {
        clearWaypoints();
        cancelFacing();
        command = UnitCommand();
        // Off the vehicle the unit looks for cover around where it stands.
        const Vec3 at = unitEnv().vehiclePosition(from);
        ThreatSearchArgs dismounted;
        // Points to the local position, which must live until evaluateThreats returns.
        dismounted.origin = &at;
        dismounted.mustMove = unitEnv().vehicleIsBurning(from);
        dismounted.plainMove = true;
        dismounted.removable = true;
        dismounted.onlyWithoutWaypoints = true;
        dismounted.mode = 1;
        evaluateThreats(dismounted);
    }
}

bool Unit::hasSmokeOfKind(bool vehicleOnly) const {
    const UnitEnvironment& env = unitEnv();
    // For the unit in control of a vehicle the discharger alone decides; grenades carried by its
    // soldiers do not count. On foot one soldier in action with smoke is enough.
    if (vehicle && env.vehicleControlledBy(vehicle, this)) return env.vehicleHasSmokeDischarger(vehicle);
    if (vehicleOnly) return false;
    std::vector<Soldier*> members;
    collectMembers(members, false);
    for (Soldier* m : members)
        if (env.soldierFacts(m).inAction && env.soldierCarriesSmoke(m)) return true;
    return false;
}

// Answers true when the smoke order is over, which includes there being none. It goes on only if
// smoke was used this time, the limit is not reached and some is left. With a limit of 3 and a
// count of 1, using one gives 2 and the order goes on; using another gives 3 and clears it.
bool Unit::advanceSmokeCount(uint32_t used, uint32_t limit, bool vehicleOnly) {
    if (command.kind != kCommandSmoke && command.kind != kCommandSmokeHere) return true;
    // The sum is made in 32 bits and stops at 65535, so the 16-bit count cannot wrap back below
    // the limit.
    command.count = uint16_t(std::min<uint32_t>(uint32_t(command.count) + used, 0xFFFFu));
    if (used != 0 && command.count < limit && hasSmokeOfKind(vehicleOnly)) return false;
    clearCommand();
    return true;
}
