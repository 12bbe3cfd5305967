// A vehicle as the battle's lists hold it; its own behaviour comes with the
// vehicle subsystem.
#pragma once

#include <cstdint>

class Vehicle {
public:
    Vehicle() = default;
    virtual ~Vehicle() = default;
    Vehicle(const Vehicle&) = delete;
    Vehicle& operator=(const Vehicle&) = delete;

    // The vehicle's step of one frame.
    virtual void tick(uint32_t) {}
};
