// The root of the battle entities that take orders: every unit (squad or team)
// and every soldier. It holds the order being carried out and one queued order,
// the active flag, the number its creator gave it, and a behaviour state with
// the game time of its last change.
#pragma once

#include <cstdint>

#include "units/orders/waypoint.h"

class GameEntity;
class Soldier;
class Stream;
class Unit;
class Vehicle;

// What entities need of the battle that holds them; the battle installs it.
class EntityLists {
public:
    virtual ~EntityLists() = default;
    // Moves the entity to the primary (taking part) or secondary list.
    virtual void placeUnitInList(bool primary, GameEntity* entity) = 0;
};
extern EntityLists* entityLists;

// One order slot.
struct EntityOrder {
    uint32_t kind = 0;    // 0 none; 1..17 moves with a waypoint; 18..25 carried out by the owner
    Waypoint waypoint;    // only for kinds 1..17
    int16_t unitId = 0;
    uint32_t argument = 0;

    // A move of the kind to a cell; a face command when the angle is not -1.
    void init(uint32_t kind, uint32_t cell, float faceAngle);
    static bool carriesWaypoint(uint32_t kind) { return kind >= 1 && kind <= 17; }

    // u8 kind; u16 unit id and u32 argument unless the kind is 0; the waypoint for 1..17.
    void write(Stream& s) const;
    // Renumbers kinds of older versions; a kind the order-kind table does not
    // have, or a waypoint that cannot be one, leaves the slot empty (kind 0).
    OrderReadResult read(Stream& s, uint32_t dataVersion);
};

class GameEntity {
public:
    GameEntity(uint32_t number, int32_t state);
    // The saved-game record: both order kinds 0, then the record.
    GameEntity(Stream& s, uint32_t dataVersion);
    GameEntity(const GameEntity&) = delete;
    GameEntity& operator=(const GameEntity&) = delete;
    virtual ~GameEntity() = 0;

    // Stored identifiers of both order slots into objects; an order whose
    // vehicle is gone is dropped.
    virtual void resolveIds();
    virtual bool executeOrder() { return true; }
    virtual void onStateChanged(int32_t oldState, int32_t newState) = 0;
    virtual void update(uint32_t deltaMs) = 0;
    virtual void deactivate() { setActive(false); }
    virtual void dropCellRange(uint32_t firstCell, uint32_t lastCell, bool dropAreaCommand) = 0;
    virtual void dropTargetCell(uint32_t) {}
    // The entity drops every pointer it holds to an object leaving play.
    virtual void forgetSquad(Unit*) {}
    virtual void forgetTeam(Unit*) {}
    virtual void forgetSoldier(Soldier*) {}
    virtual void forgetVehicle(Vehicle*) {}
    // Moves the entity to the battle's primary or secondary list.
    virtual void setActive(bool on);
    // The queued order becomes current and is started.
    virtual bool advanceOrder();

    void setState(int32_t newState);
    void queueOrder(const EntityOrder& order) { queuedOrder = order; }
    bool queuedOrderIsMove() const;
    bool queuedOrderIsSpecial() const;
    bool eitherOrderBoardsVehicle() const;

    // bit byte (active 1, number 7); i16 state; u32 stateTime; both orders.
    void write(Stream& s) const;
    // u8 active; in play mode 4 also the state's low byte and the current order.
    void writeSync(Stream& s) const;
    bool readSync(Stream& s, uint32_t dataVersion);

    EntityOrder currentOrder;
    EntityOrder queuedOrder;
    uint8_t active = 1;
    uint32_t number = 0;
    int32_t state = 0;
    uint32_t stateTime = 0;
    // False when the saved-game record was cut short.
    bool entityRecordComplete = true;
};

inline GameEntity::~GameEntity() = default;
