// What the player's selection and the orders given to it ask of the battle and
// of the game application: the modifier keys, the local side, the phase's
// order stage, the set-up zones, and the few unit facts the units do not
// answer themselves. The game application installs an implementation; the
// defaults answer as a battle without zones in its live stage would.
#pragma once

#include <cstdint>

#include "core/math/vec3.h"

class ForceMember;
class Unit;
class Vehicle;

// The order stage of the current phase row: what a click with a movement order means.
enum class OrderStage : uint32_t { Live = 0, Orders = 1, Setup = 2 };

class SelectionWorld {
public:
    virtual ~SelectionWorld() = default;

    virtual bool shiftDown() const { return false; }
    virtual bool controlDown() const { return false; }
    virtual bool isLocalSide(uint32_t side) const { return side == 0; }
    virtual OrderStage orderStage() const { return OrderStage::Live; }
    // The current phase is an orders phase (phase kind 1).
    virtual bool isOrdersPhase() const { return orderStage() == OrderStage::Orders; }
    // The set-up zone of the side at the cell under the point (rounded to whole
    // metres); 0 outside every zone.
    virtual uint32_t setupZoneAt(uint32_t /*side*/, const Vec3& /*point*/) const { return 0; }
    // The unit that commands the vehicle (its driver's unit), or null.
    virtual Unit* commandingUnitOf(Vehicle* /*vehicle*/) const { return nullptr; }
    // Sub-units of a unit: the teams of a squad, 1 for a team.
    virtual uint32_t subunitCount(Unit& unit) const;
    // A soldier of the team has a weapon he can use.
    virtual bool teamHasUsableWeapon(Unit& /*team*/) const { return true; }
    // The unit (or its own vehicle's dischargers) has grenades of the kind.
    virtual bool hasGrenadesOfKind(Unit& /*unit*/, uint32_t /*kind*/) const { return false; }
    // The unit's order to leave its vehicle (all: with the crew too).
    virtual void orderDismount(Unit& /*unit*/, bool /*all*/) {}
    // The unit sees the cell of the point from its own cell and the point lies
    // within its visual range: it can take an area target there.
    virtual bool canSeeAreaFrom(Unit& /*unit*/, const Vec3& /*point*/) const { return true; }
    // The unit's heavy weapon is set up for firing.
    virtual bool heavyWeaponDeployed(Unit& /*unit*/) const { return true; }
    // The cell a movement to the point goes to: the map cell at the point, or
    // for a building storey's cell the ground cell under the point.
    virtual uint32_t destinationCellAt(const Vec3& point) const;
    // The cell is a bridge cell (a vehicle then goes to the cell's centre).
    virtual bool isBridgeCell(uint32_t /*cell*/) const { return false; }
};

// The installed world (a default one when none is installed).
SelectionWorld& selectionWorld();
void installSelectionWorld(SelectionWorld* world);
