// The losses a unit inflicted on the enemy: soldiers hit, soldiers broken, and
// vehicles, crew-served weapons and aircraft by type. The unit panel and the
// campaign read it; it travels in saved campaigns in its stream form.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

class Soldier;
class Stream;
class Vehicle;

class BattleStatistics {
public:
    // The block version from which the aircraft section is present.
    static constexpr uint32_t kAircraftSectionVersion = 3;

    // Killed and badly wounded soldiers are hit, routed and surrendered ones
    // broken; a soldier still fighting adds nothing.
    void addSoldier(const Soldier& soldier);
    // Under its type identifier; the ammunition dump is no vehicle.
    void addVehicle(const Vehicle& vehicle);
    void addWeapon(int32_t kind, int32_t type);
    void addAircraft(int32_t type);
    // Sums the counters and merges the maps.
    void add(const BattleStatistics& other);

    // u16 soldiers hit, u16 soldiers broken; then vehicles (u16 count, each u16
    // type and u16 count), weapons (u16 count, each u8 kind, u16 type, u16
    // count) and aircraft (as vehicles), entries in key order. Values beyond a
    // field's width are written at its largest.
    void write(Stream& s) const;
    // Replaces the contents; a version below 3 has no aircraft section. False
    // when the block is cut short (the statistics are then left empty).
    bool read(Stream& s, uint32_t version);

    bool operator==(const BattleStatistics&) const = default;

    uint32_t soldiersHit = 0;
    uint32_t soldiersBroken = 0;
    std::map<int32_t, int32_t> vehicles;
    std::map<std::pair<int32_t, int32_t>, int32_t> weapons;
    std::map<int32_t, int32_t> aircraft;
};

// Whether a soldier left the fight routed or surrendered (the flag his cause sets).
bool isRoutedOrSurrendered(const Soldier& soldier);
