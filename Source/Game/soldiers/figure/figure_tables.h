// The tables a soldier's figure and kit are built from: soldier types and their
// loadouts and kit, uniforms and how they are chosen, the figure variants and
// the equipment models hung on the figure. They are data made by our
// generators; the battle installs the set it loaded, and without one every
// lookup falls back to an empty row.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "units/tables/unit_lookups.h"

struct SoldierTypeRow {
    uint32_t role = 0;           // row of the soldier role table
    uint32_t uniformChoice = 0;  // row of the uniform choice table
    uint32_t loadout = 0;
    uint32_t kit = 0;            // row of the soldier kit table
    int32_t id = 0;              // persistent id
    int32_t textId = 0;
};

struct LoadoutRow {
    uint32_t mainWeaponType = 0;  // 147 and up: a weighted choice list
    int16_t defaultLoads = 0;
    uint32_t grenadeTypeA = 0;
    int16_t grenadeCountA = 0;
    uint32_t grenadeTypeB = 0;
    int16_t grenadeCountB = 0;
    std::array<uint32_t, 2> extraAmmoType{};
    std::array<int32_t, 2> extraAmmoCount{};
    uint32_t carriedItemType = 0;
    uint32_t mortarType = 0;
};

struct SoldierKitRow {
    std::array<uint32_t, 3> ammoType{};
    std::array<int32_t, 3> ammoCount{};
    uint32_t launcherType = 0;   // 1..9, 0 none
    std::array<uint8_t, 4> gearFlags{};       // the first two are the radio flags
    uint32_t visionDevice = 0;
    std::array<uint8_t, 4> equipmentFlags{};  // the first marks binoculars
    uint8_t singleFlag = 0;
    std::array<uint8_t, 3> extra{};
    int32_t count = 0;
    uint32_t extraWeaponType = 0;
    int32_t extraWeaponLoads = 0;
};

struct UniformKitRow {
    uint32_t id = 0;
    float weightKg = 0.0f;
    uint32_t loadClass = 0;
    uint32_t concealment = 0;  // 0..2
    uint32_t next = 0;
};

struct UniformChoiceEntry {
    uint32_t result = 0;       // uniform row, or an exception id (376 and up); 0 ends the row
    uint32_t nation = 13;      // 13 any
    uint32_t branch = 10;      // 10 any
    uint32_t weapon = 0;       // 0 any
    uint32_t unitVariant = 0;  // 0 any
};
constexpr uint32_t kUniformChoiceEntries = 47;
constexpr uint32_t kNationAny = 13, kBranchAny = 10, kFirstUniformExceptionId = 376;

struct UniformExceptionOption {
    int32_t weight = 0;  // below 1 ends the options
    uint32_t uniformRow = 0;
    std::string tag;
};
struct UniformExceptionRecord {
    int32_t id = -1;
    DateWindow window;
    std::array<UniformExceptionOption, 5> options{};
};

struct UniformEquipmentEntry {
    uint32_t equipmentRow = 0;  // 0 ends the list
    float chance = 0.0f;        // 0 always
    std::array<uint32_t, 20> weaponTypes{};  // first 0: no requirement
    std::array<int32_t, 4> conditions{};     // > 0 requires that row chosen, < 0 forbids it
};

struct UniformRow {
    uint32_t id = 0;
    uint32_t figureVariant = 0;
    std::string uniformTexture, bootsTexture, helmetTexture, chinstrapTexture, headsetTexture;
    uint32_t kitRow = 0;  // row of the uniform kit table
    std::vector<UniformEquipmentEntry> equipment;  // at most 36
};

struct FigureVariantRow {
    std::string baseModel;
    std::string skinSuffix;  // "winter", "toque", "sikh" or empty
};

struct EquipmentRow {
    uint32_t id = 0;
    uint32_t attachmentNode = 0;  // row of attachmentNodeNames; 0 the model name itself
    std::string model;
    uint8_t backItem = 0;
    uint8_t pouchFlag = 0;
    uint8_t needsRadio = 0;
};

constexpr uint32_t kAttachmentNodeCount = 13;
extern const char* const attachmentNodeNames[kAttachmentNodeCount];
// The equipment row of binoculars: chosen only for a soldier whose kit has them.
constexpr uint32_t kBinocularsEquipmentRow = 4;
constexpr uint32_t kMaxUniformEquipment = 36;

struct SoldierFigureTables {
    std::vector<SoldierTypeRow> soldierTypes;
    std::vector<LoadoutRow> loadouts;
    std::vector<SoldierKitRow> kits;
    std::vector<UniformKitRow> uniformKits;
    std::vector<std::vector<UniformChoiceEntry>> uniformChoices;
    std::vector<UniformExceptionRecord> uniformExceptions;
    std::vector<UniformRow> uniforms;
    std::vector<FigureVariantRow> figureVariants;
    std::vector<EquipmentRow> equipment;

    // Rows out of range (a damaged record) read an empty row.
    const SoldierTypeRow& soldierType(uint32_t row) const;
    const LoadoutRow& loadout(uint32_t row) const;
    const SoldierKitRow& kit(uint32_t row) const;
    const UniformKitRow& uniformKit(uint32_t row) const;
    const UniformRow& uniform(uint32_t row) const;
    const FigureVariantRow& figureVariant(uint32_t row) const;
    const EquipmentRow& equipmentRow(uint32_t row) const;
    // The row with the id; row 1 when none has it.
    uint32_t soldierTypeRowOfId(int32_t id) const;
    uint32_t uniformRowOfId(uint32_t id) const;
    uint32_t equipmentRowOfId(uint32_t id) const;
    uint32_t uniformKitRowOfId(uint32_t id) const;
};

void installSoldierFigureTables(const SoldierFigureTables* tables);
// The installed tables, or empty ones.
const SoldierFigureTables& soldierFigureTables();

// Share of the listed ammunition and grenades a unit of the supply level (0..4) gets.
float supplyFactor(uint32_t supplyLevel);
