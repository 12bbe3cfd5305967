// Grenades and charges, and the other carried items (above all the loose parts
// such as tripods that crew-served weapons need), over their small tables.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "weapons/item.h"
#include "weapons/items/item_id.h"

struct GrenadeRow {
    uint32_t rowNumber;
    uint32_t grenadeId;  // u16 in saved games
    uint32_t smoke;
    float massKg;
    float fillerKg;
    float throwDistance;  // m, standing
    uint32_t fuseMs;
    uint32_t model;  // row of grenadeModelNames
    uint32_t effectCode;
    uint32_t extraCode;
    float impactValue;
};
constexpr uint32_t kGrenadeRows = 15;
extern const std::array<GrenadeRow, kGrenadeRows> grenadeTable;
extern const std::array<const char*, 9> grenadeModelNames;
// Row of a saved grenade id; 1 for an id no row has.
uint32_t grenadeRowById(uint32_t id);
const GrenadeRow& grenadeRow(uint32_t row);  // row 0 outside the table

constexpr uint32_t kCarriedItemTypes = 38;
extern const std::array<float, kCarriedItemTypes> carriedItemMassKg;

// Metres: standing (posture 0 and any other), kneeling (1) x 0.85, lying (2) x 0.7.
float grenadeThrowDistance(uint32_t row, uint32_t posture);
// Smoke, or a positive impact value: it neither bursts on its fuse nor stops on a bounce.
bool grenadeDoesNotDetonate(uint32_t row);
// 0 without an impact value, else the value times a draw in [0, 1) plus 0.001.
float grenadeImpactValue(uint32_t row, float uniform01);

class Grenade : public Item {
public:
    Grenade(uint32_t type, uint32_t nation);
    // Reads the record after the kind byte; null when it is cut short.
    static std::unique_ptr<Grenade> read(Stream& stream, uint32_t dataVersion);

    void write(Stream& stream, bool withKind) const override;
    bool modelName(std::string& out) const override;
    float weight(bool) const override { return grenadeRow(type).massKg; }
    uint64_t id() const { return idHandle.id(); }

    uint32_t type = 0;
    ItemIdHandle<Grenade> idHandle;

private:
    Grenade(Stream& stream, uint32_t dataVersion, bool& ok);
};

class CarriedItem : public Item {
public:
    CarriedItem(uint32_t type, uint32_t nation);
    // Reads the record after the kind byte; null when it is cut short or the type
    // is not a row of the table.
    static std::unique_ptr<CarriedItem> read(Stream& stream, uint32_t dataVersion);

    void write(Stream& stream, bool withKind) const override;
    bool modelName(std::string& out) const override;
    float weight(bool) const override;
    uint64_t id() const { return idHandle.id(); }

    uint32_t type = 0;
    ItemIdHandle<Item> idHandle;

private:
    CarriedItem(Stream& stream, uint32_t dataVersion, bool& ok);
};
