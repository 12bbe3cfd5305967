// A battle whose forces were bought or generated (a quick battle) rather than
// placed by a scenario's author: the computer side's force is dealt over the
// groups of its plan before its entities are made, and once they exist every
// force of both sides is put into its side's set-up zone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "core/math/vec3.h"

class AiPlanQueues;
class Battle;
class MapCell;
class Unit;
class Vehicle;

using ZoneCellSet = std::set<std::pair<int32_t, int32_t>>;

// The groups of the side's plan that can carry a piece of the force: those
// with two or more steps, or with one step that goes somewhere; in order.
std::vector<uint32_t> usableAiGroups(const AiPlanQueues& queues, uint32_t side);

// A side's force as the pieces the computer deals over its groups; the set-up
// that reads the force's roster makes them.
class AiGroupPieces {
public:
    virtual ~AiGroupPieces() = default;
    // Cuts the force into pieces for `groupCount` groups: `manoeuvre` pieces
    // dealt so that every group gets one before any gets a second, largest
    // first, and `support` pieces dealt to any group.
    virtual void split(uint32_t groupCount, size_t& manoeuvre, size_t& support) = 0;
    // The groups dealt, piece by piece in the order split gave.
    virtual void assign(const std::vector<uint32_t>& manoeuvreGroups, const std::vector<uint32_t>& supportGroups) = 0;
};

// The cell of the 8 m square (x, y) a force stands on and its point: the
// square's cell, a random storey of a building standing on it, or a bridge's
// deck over it (which keeps the ground point). Null outside the map.
MapCell* randomPointInBuildingCell(Battle& battle, int32_t x, int32_t y, Vec3& out);
// A random square of the zone on which the unit (its first subunit) can stand,
// or the vehicle can, or any square when neither is given; null when none.
// Squares other forces already took are not excluded.
MapCell* pickZoneCell(Battle& battle, const ZoneCellSet& zone, Unit* unit, Vehicle* vehicle, Vec3& point);
