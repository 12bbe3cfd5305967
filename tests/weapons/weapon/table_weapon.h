// A concrete weapon over a weapon-table row for the tests: the small-arms
// class of the game answers the same operations from its row.
#pragma once

#include <set>

#include "core/io/stream.h"
#include "weapons/ballistics/range_table.h"
#include "weapons/tables/weapon_table.h"
#include "weapons/weapon/weapon.h"

// Answers the operations of Weapon straight from one row of the weapon table, so tests can use the
// base class without the rules of the small-arms class. Row data is looked up through r() on each
// call, and only the row number is kept. Questions about a round go through ammunitionIndex, whose
// result selects both the muzzle velocity and the range table. Tests can replace the wind
// sensitivity and the range table through public fields.
class TableWeapon : public Weapon {
public:
    TableWeapon(uint32_t row, uint32_t nation, Vehicle* mount = nullptr) : Weapon(nation, mount), row_(row) {
        // Called here and not from Weapon's constructor, because the overrides below and row_ only
        // come into effect once the base part is built.
        finishConstruction();
    }
    // The row is passed alongside the record, and finishConstruction is not run for a weapon
    // restored this way.
    TableWeapon(const WeaponRecord& record, uint32_t row) : Weapon(record, 155), row_(row) {}

    void write(Stream& s, bool withKind) const override {
        // The kind goes in front of the record only when asked for, so a reader must know which
        // form it is given.
        if (withKind) writeU8(s, 2);
        writeWeaponRecord(s);
    }
    bool modelName(std::string& out) const override {
        out = weaponModel(r().model).modelName;
        return true;
    }
    float weight(bool) const override { return r().weightKg; }
    uint32_t tableRow() const override { return row_; }
    uint32_t tableId() const override { return r().weaponId; }
    WeaponFamily family() const override { return WeaponFamily::SmallArms; }
    uint32_t weaponClass() const override { return r().weaponClass; }
    bool isCrewServed() const override { return r().crewServed != 0; }
    uint32_t defaultAmmunitionType() const override { return r().ammunitionList[0].ammunitionType; }
    void collectAmmunitionTypes(std::set<uint32_t>& types) const override {
        // Types are added to whatever the caller's set already holds; the set is not cleared
        // first.
        for (uint32_t i = 0; i < weaponAmmunitionCount(r()); ++i) types.insert(r().ammunitionList[i].ammunitionType);
    }
    const std::array<uint32_t, 2>& requiredPartTypes() const override { return r().requiredParts; }
    void fireSounds(uint32_t& first, uint32_t& second) const override {
        first = r().fireSound;
        second = r().secondSound;
    }
    float minimumRange(uint32_t) const override { return 0.0f; }
    float maximumRange(uint32_t) const override { return r().maximumRange; }
    float dispersion(uint32_t, float) const override { return r().dispersion; }
    float windSensitivity() const override { return wind; }
    bool muzzleVelocity(uint32_t type, float& out) const override {
        const int32_t i = ammunitionIndex(type);
        // For an unlisted type the output keeps its old value, so callers must check the result.
        if (i < 0) return false;
        out = r().ammunitionList[uint32_t(i)].muzzleVelocity;
        return true;
    }
    const RangeTable* rangeTable(uint32_t type) const override {
        // The test's table wins for every type, even one the row does not list. Without it an
        // unlisted type gives null.
        if (ownTable) return ownTable;
        const int32_t i = ammunitionIndex(type);
        return i < 0 ? nullptr : weaponRangeTable(row_, uint32_t(i));
    }
    float wind = 0.0f;
    // A table of the test's own in place of the shared ones.
    const RangeTable* ownTable = nullptr;
    uint32_t crewPositionCount() const override { return isCrewServed() ? 3 : 1; }
    int32_t ammunitionIndex(uint32_t type) const override {
        // Works on the local copy of the type, turning a marker such as kLoadedAmmunition into a
        // real type before the search. Without it a marker would match no entry.
        resolveAmmunitionType(type);
        for (uint32_t i = 0; i < weaponAmmunitionCount(r()); ++i)
            if (r().ammunitionList[i].ammunitionType == type) return int32_t(i);
        return -1;
    }

private:
    const WeaponRow& r() const { return weaponTableRow(row_); }
    uint32_t row_;
};
