/*
 * Holds the grenade and carried-item tables and the two item classes that take their weight and
 * saved form from them. Both classes load in the same steps: Item reads owner and nation, the
 * constructor reads identifier and type, and only a complete record goes on to adopt its
 * identifier. A Grenade is saved under the grenadeId of its row and mapped back on loading, while
 * a CarriedItem saves its table index itself. After loading, resolveLinks still has to turn the
 * owner's id into a soldier.
 */
#include "weapons/items/grenade.h"

#include "core/io/stream.h"

namespace {
// Equipment kind bytes of these records.
constexpr uint8_t kCarriedItemKind = 0;
constexpr uint8_t kGrenadeKind = 1;
}  // namespace

// grenadeRowById returns a rowNumber that grenadeRow uses as an index, so each row must stand at
// the position its rowNumber names. Row 0 also serves indexes past the end.
const std::array<GrenadeRow, kGrenadeRows> grenadeTable = {{
    {0, 0, 0, 0.0f, 0.0f, 0.0f, 0, 0, 0, 0, 0.0f},
    {1, 29, 0, 0.19844668f, 0.05669905f, 45.0f, 2500, 7, 0, 0, 0.0f},
    {2, 10, 0, 0.595f, 0.057f, 34.3f, 2500, 1, 0, 0, 0.0f},
    {3, 26, 0, 0.774f, 0.07f, 25.0f, 2500, 5, 0, 0, 0.0f},
    {4, 11, 0, 0.624f, 0.2f, 32.0f, 2500, 2, 0, 0, 0.0f},
    {5, 3, 1, 0.68038857f, 0.538641f, 25.0f, 0, 3, 2, 0, 0.0f},
    {6, 30, 1, 0.19844668f, 0.1133981f, 45.0f, 0, 8, 2, 0, 0.0f},
    {7, 28, 1, 0.554f, 0.32f, 34.0f, 0, 6, 2, 0, 0.0f},
    {8, 21, 1, 0.72f, 0.42f, 25.0f, 0, 4, 2, 0, 0.0f},
    {9, 22, 1, 2.2f, 1.1f, 1.0f, 0, 3, 2, 0, 0.0f},
    {10, 17, 1, 1.02f, 0.36f, 1.0f, 0, 3, 2, 0, 0.0f},
    {11, 18, 1, 5.6699047f, 2.7215543f, 6.0f, 6000, 3, 4, 0, 0.0f},
    {12, 15, 1, 2.5f, 1.2f, 1.0f, 0, 3, 2, 13, 0.0f},
    {13, 16, 0, 0.26f, 0.02f, 1.0f, 120, 1, 0, 0, 0.0f},
    {14, 20, 0, 4.1f, 4.0f, 16.0f, 5000, 0, 0, 0, 0.0f},
}};

const std::array<const char*, 9> grenadeModelNames = {"demo charge", "grenade-mkii", "grenade-m24",
                                                      "grenade-anm8", "grenade-n39",  "no36-grenade",
                                                      "no80-grenade", "breda35",      "breda35f"};

// The index is the type number stored in saved games, so inserting or reordering entries would
// change what existing records mean.
const std::array<float, kCarriedItemTypes> carriedItemMassKg = {
    0.0f,       8.845052f,  19.958065f, 7.49f,      11.86f,     9.2f,       6.9f,       1.6f,
    30.9f,      11.0f,      21.23266f,  6.3502936f, 20.5f,      21.092047f, 7.4389153f, 18.143696f,
    20.411657f, 5.8059826f, 19.958065f, 16.0f,      24.267193f, 20.411657f, 16.782919f, 49.895164f,
    20.502377f, 19.014593f, 6.3502936f, 18.007618f, 20.003424f, 5.3977494f, 8.5f,       9.5f,
    13.0f,      12.0f,      62.0f,      32.0f,      90.0f,      46.0f};

uint32_t grenadeRowById(uint32_t id) {
    // Id 0 stays row 0 and skips the fallback below. Id 10 gives row 2; an id that no row has
    // gives row 1.
    if (id == 0) return 0;
    for (const GrenadeRow& r : grenadeTable)
        if (r.rowNumber != 0 && r.grenadeId == id) return r.rowNumber;
    return 1;
}

const GrenadeRow& grenadeRow(uint32_t row) { return grenadeTable[row < kGrenadeRows ? row : 0]; }

float grenadeThrowDistance(uint32_t row, uint32_t posture) {
    const float standing = grenadeRow(row).throwDistance;
    // A 45 m throw becomes 38.25 m kneeling and 31.5 m lying.
    if (posture == 1) return standing * 0.85f;
    if (posture == 2) return standing * 0.7f;
    return standing;
}

bool grenadeDoesNotDetonate(uint32_t row) {
    const GrenadeRow& r = grenadeRow(row);
    return r.smoke != 0 || r.impactValue > 0.0f;
}

float grenadeImpactValue(uint32_t row, float uniform01) {
    const float v = grenadeRow(row).impactValue;
    // The added 0.001 keeps the result above zero even for a draw of 0; a value of 0.5 with a draw
    // of 0.4 gives 0.201.
    return v > 0.0f ? v * uniform01 + 0.001f : 0.0f;
}

// ---- Grenade ----

Grenade::Grenade(uint32_t grenadeType, uint32_t nationRow) : Item(nationRow), type(grenadeType) {
    idHandle.issue(grenadeRegistry, this);
    // Called here and not in Item's constructor, where modelName is still pure virtual. The type
    // must already be set, because modelName reads it.
    createModel();
}

Grenade::Grenade(Stream& stream, uint32_t dataVersion, bool& ok) : Item(stream, dataVersion, ok) {
    uint16_t id = 0, grenadeId = 0;
    ok = ok && readU16(stream, id) && readU16(stream, grenadeId);
    // A short record leaves before adopt, so the half-read object never enters the registry and
    // read can simply destroy it.
    if (!ok) return;
    idHandle.adopt(grenadeRegistry, this, id);
    type = grenadeRowById(grenadeId);
    createModel();
}

std::unique_ptr<Grenade> Grenade::read(Stream& stream, uint32_t dataVersion) {
    bool ok = false;
    std::unique_ptr<Grenade> g(new Grenade(stream, dataVersion, ok));
    if (!ok) return nullptr;
    return g;
}

void Grenade::write(Stream& stream, bool withKind) const {
    if (withKind) writeU8(stream, kGrenadeKind);
    writeItemRecord(stream);
    writeU16(stream, idHandle.wire());
    writeU16(stream, uint16_t(grenadeRow(type).grenadeId));
}

bool Grenade::modelName(std::string& out) const {
    const uint32_t m = grenadeRow(type).model;
    // A model number past the list gives an empty name, which createModel skips, leaving the
    // grenade without a drawn model.
    out = m < grenadeModelNames.size() ? grenadeModelNames[m] : "";
    return false;
}

// ---- CarriedItem ----

CarriedItem::CarriedItem(uint32_t itemType, uint32_t nationRow) : Item(nationRow), type(itemType) {
    idHandle.issue(carriedItemRegistry, this);
}

CarriedItem::CarriedItem(Stream& stream, uint32_t dataVersion, bool& ok) : Item(stream, dataVersion, ok) {
    uint16_t id = 0, itemType = 0;
    ok = ok && readU16(stream, id) && readU16(stream, itemType);
    // A type outside the table would index past it wherever the item is weighed.
    ok = ok && itemType < kCarriedItemTypes;
    if (!ok) return;
    idHandle.adopt(carriedItemRegistry, this, id);
    type = itemType;
}

std::unique_ptr<CarriedItem> CarriedItem::read(Stream& stream, uint32_t dataVersion) {
    bool ok = false;
    std::unique_ptr<CarriedItem> c(new CarriedItem(stream, dataVersion, ok));
    if (!ok) return nullptr;
    return c;
}

void CarriedItem::write(Stream& stream, bool withKind) const {
    if (withKind) writeU8(stream, kCarriedItemKind);
    writeItemRecord(stream);
    writeU16(stream, idHandle.wire());
    writeU16(stream, uint16_t(type));
}

bool CarriedItem::modelName(std::string& out) const {
    out.clear();
    return false;
}

// The public constructor takes any itemType, so the bound is tested again here; a type outside the
// table weighs 0.
float CarriedItem::weight(bool) const { return carriedItemMassKg[type < kCarriedItemTypes ? type : 0]; }
