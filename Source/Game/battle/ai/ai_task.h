// One route search of a computer group's launch: a time-budgeted task in the
// battle's timer queue that searches the cell route from a unit's cell to its
// destination, and afterwards gives the unit one waypoint along that route.
#pragma once

#include <cstdint>
#include <vector>

#include "core/time/game_timer.h"

class AiWorld;
class MapCell;
class Unit;

class AiTask : public GameTimer {
public:
    AiTask(AiWorld& world, Unit* unit, MapCell* destination, bool modeTwo);

    bool run(uint32_t msLeft, bool resumed) override;
    void restart() override;
    bool isComputerSide() const override { return true; }

    // The unit has left the battle: the task ends without a route.
    void forgetUnit() { unit = nullptr; }
    // The rank value: the route's length plus the unit's move priority; -4,999
    // without a route.
    void computeCost(bool modeTwoFlag);
    // One waypoint along the route, by the step's speed.
    void issueMove(int32_t speed);
    bool isCloseAssault() const;
    void orderAssault();

    AiWorld& world;
    Unit* unit;
    MapCell* destination;
    bool done = false;
    float cost = -4999.0f;
    bool weightedFlag = false;
    bool modeTwo;
    std::vector<uint32_t> path;

    static constexpr float kNoRouteCost = -4999.0f;

private:
    bool finishSearch(uint32_t result);
};

// The movement kind of a move on foot or in a vehicle for the step's speed, the
// bound's distance, the unit's suppression and its number of subunits; a
// uniform draw u decides the short-bound cases.
uint32_t aiMovementKind(int32_t speed, bool inVehicle, float distance, float suppression, uint32_t subunits, float u);
