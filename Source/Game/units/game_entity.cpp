/*
 * Manages an entity's active flag, timed state and two order slots, the current and the queued
 * one, where kind 0 marks an empty slot. Advancing moves the queued order into the current slot
 * and executes it. The full record stores everything, while the sync block carries less and
 * depends on the play mode. Waypoints read from a stream need resolveIds before use.
 */
#include "units/game_entity.h"

#include "core/io/stream.h"
#include "core/time/periodic_timer.h"
#include "units/orders/order_kinds.h"
#include "units/unit_environment.h"

EntityLists* entityLists = nullptr;

namespace {
constexpr uint32_t kNetworkPlayMode = 4;
}  // namespace

void EntityOrder::init(uint32_t k, uint32_t cell, float faceAngle) {
    kind = k;
    waypoint = Waypoint();
    waypoint.kind = k;
    waypoint.removable = 0;
    waypoint.deployWeapon = 0;
    waypoint.faceAngle = -1.0f;
    waypoint.isCell = 1;
    waypoint.cell = cell;
    // A face angle of -1 means no facing was asked for. The angle travels in the command, while
    // the waypoint's own faceAngle stays at -1.
    waypoint.command = faceAngle != -1.0f ? UnitCommand::face(faceAngle) : UnitCommand::keep();
}

void EntityOrder::write(Stream& s) const {
    writeU8(s, uint8_t(kind));
    if (kind == 0) return;
    writeU16(s, uint16_t(unitId));
    writeU32(s, argument);
    if (carriesWaypoint(kind)) waypoint.write(s);
}

OrderReadResult EntityOrder::read(Stream& s, uint32_t dataVersion) {
    uint8_t stored = 0;
    if (!readU8(s, stored)) return OrderReadResult::Truncated;
    EntityOrder o;
    // Renumbering comes first, so every later test works on current kinds whatever the data
    // version.
    o.kind = renumberOrderKind(stored, dataVersion);
    if (o.kind != 0) {
        uint16_t id = 0;
        if (!readU16(s, id) || !readU32(s, o.argument)) return OrderReadResult::Truncated;
        o.unitId = int16_t(id);
    }
    OrderReadResult result = OrderReadResult::Ok;
    if (carriesWaypoint(o.kind)) {
        result = o.waypoint.read(s, dataVersion);
        if (result == OrderReadResult::Truncated) return result;
    }
    // The kind is judged only after its fields are consumed, which leaves the stream at the next
    // record. An invalid order becomes an empty one, whereas a truncated read returns earlier and
    // leaves this order untouched.
    if (!isKnownOrderKind(o.kind)) result = OrderReadResult::Invalid;
    if (result != OrderReadResult::Ok) o = EntityOrder();
    *this = o;
    return result;
}

GameEntity::GameEntity(uint32_t n, int32_t s) : number(n), state(s), stateTime(periodicTimerNow()) {}

GameEntity::GameEntity(Stream& s, uint32_t dataVersion) {
    if (!s.loadBits(1)) {
        entityRecordComplete = false;
        return;
    }
    active = uint8_t(s.readBits(1));
    number = s.readBits(7);
    uint16_t storedState = 0;
    if (!readU16(s, storedState) || !readU32(s, stateTime)) {
        entityRecordComplete = false;
        return;
    }
    state = int16_t(storedState);
    // Only truncation makes the record incomplete; an invalid order just leaves its slot empty.
    // After a truncated current order the queued one is not read.
    entityRecordComplete = currentOrder.read(s, dataVersion) != OrderReadResult::Truncated &&
                           queuedOrder.read(s, dataVersion) != OrderReadResult::Truncated;
}

void GameEntity::resolveIds() {
    for (EntityOrder* slot : {&currentOrder, &queuedOrder}) {
        if (slot->kind == 0 || slot->kind == 24) continue;
        // An order whose waypoint cannot be resolved is dropped by emptying its slot.
        if (EntityOrder::carriesWaypoint(slot->kind) && !slot->waypoint.resolveIds()) slot->kind = 0;
    }
}

void GameEntity::setActive(bool on) {
    active = on ? 1 : 0;
    if (entityLists) entityLists->placeUnitInList(on, this);
}

bool GameEntity::advanceOrder() {
    if (queuedOrder.kind == 0) return false;
    currentOrder = queuedOrder;
    queuedOrder.kind = 0;
    return executeOrder();
}

void GameEntity::setState(int32_t newState) {
    stateTime = periodicTimerNow();
    const int32_t old = state;
    state = newState;
    // State and time are already updated when the hook runs, so it sees the new values and gets
    // the old state as an argument.
    onStateChanged(old, newState);
}

bool GameEntity::queuedOrderIsMove() const {
    return (queuedOrder.kind >= 1 && queuedOrder.kind <= 17) || queuedOrder.kind == 23;
}

bool GameEntity::queuedOrderIsSpecial() const {
    return queuedOrder.kind == 21 || queuedOrder.kind == 22 || queuedOrder.kind == 25;
}

namespace {
bool kindBoardsVehicle(uint32_t kind) { return kind == 2 || kind == 4 || kind == 6 || kind == 8 || kind == 16; }
}  // namespace

bool GameEntity::eitherOrderBoardsVehicle() const {
    if (kindBoardsVehicle(queuedOrder.kind)) return true;
    return kindBoardsVehicle(currentOrder.kind);
}

void GameEntity::write(Stream& s) const {
    s.writeBits(active ? 1 : 0, 1);
    s.writeBits(number, 7);
    s.flushBits();
    writeU16(s, uint16_t(int16_t(state)));
    writeU32(s, stateTime);
    currentOrder.write(s);
    queuedOrder.write(s);
}

void GameEntity::writeSync(Stream& s) const {
    writeU8(s, active);
    // Outside network play the block is the active byte alone. readSync makes the same test, so
    // both ends must be in the same mode.
    if (unitEnv().playMode() != kNetworkPlayMode) return;
    writeU8(s, uint8_t(state));
    currentOrder.write(s);
}

bool GameEntity::readSync(Stream& s, uint32_t dataVersion) {
    uint8_t activeByte = 0;
    if (!readU8(s, activeByte)) return false;
    active = activeByte ? 1 : 0;
    const bool network = unitEnv().playMode() == kNetworkPlayMode;
    if (network) {
        uint8_t stateByte = 0;
        if (!readU8(s, stateByte)) return false;
        state = stateByte;
        if (currentOrder.read(s, dataVersion) == OrderReadResult::Truncated) return false;
    }
    // List placement comes last, once state and order are in place. Outside network play, an
    // inactive byte only clears the flag and leaves the lists alone.
    if (active) setActive(true);
    else if (network) setActive(false);
    return true;
}
