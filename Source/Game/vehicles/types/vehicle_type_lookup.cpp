// Lookups into the vehicle type table and the small tables its rows name.
#include "vehicles/damage/armour_tables.h"
#include "vehicles/types/vehicle_type.h"

namespace {

// The three steps run in a fixed order. The fill writes complete rows for the types without a
// parent, and only a parent number and changes for the rest. The inheritance step then turns those
// into full rows, so the preparation step receives a table whose inherited rows are already
// complete.
std::array<VehicleType, kVehicleTypeRows> buildVehicleTypeTable() {
    std::array<VehicleType, kVehicleTypeRows> table;
    fillShippedVehicleTypes(table);
    resolveVehicleTypeInheritance(table);
    prepareVehicleTypeTable(table);
    return table;
}

// The weapon row a weapon system mounts. The systems the shipped types use
// name the vehicle guns and machine guns; any other code names its own row.
uint32_t mountedWeaponRow(uint32_t code) {
    switch (code) {
        case 1:  // coaxial machine gun
        case 2:  // bow machine gun
        case 3:  // pintle machine gun
            return 84;  // a vehicle machine gun firing the crews' rifle rounds
        case 5: return 7;    // the heavy machine gun: the vehicle's .50, not the row of that number
        case 16: return 36;  // the light tanks' 37 mm gun
        case 20: return 37;  // the medium tanks' 75 mm gun
        case 21: return 67;  // the heavy tanks' 88 mm gun
        // A code without its own case doubles as a weapon row number, so code 30 mounts weapon row
        // 30.
        default: return code;
    }
}

// Row 0 stays zeroed, because the loop starts at 1. vehicleSystemRow hands that row out for codes
// outside the table, so an unknown code reads as category 0.
std::array<VehicleSystemRow, kVehicleSystemRows> buildVehicleSystemTable() {
    std::array<VehicleSystemRow, kVehicleSystemRows> rows{};
    for (uint32_t code = 1; code < kVehicleSystemRows; ++code) {
        VehicleSystemRow& r = rows[code];
        r.code = code;
        r.one = 1;
        r.value = 1.0f;
        // The two exceptions must be named here, since codes 14 and 15 also lie in the range up to
        // 85 and would otherwise be taken as ordinary weapons. Code 16 ends as category 1,
        // reference 36, value 2.0.
        if (code <= 85 && code != 14 && code != 15) {
            r.category = 1;
            r.reference = mountedWeaponRow(code);
            r.value = 2.0f;
        } else if (code == 14 || code == 15) {
            r.category = 3;
            // Code 14 gives reference 1 and code 15 gives 2.
            r.reference = code - 13;  // the mortar row
            r.value = 2.0f;
        } else if (code >= 95 && code <= 101) {
            r.category = 5;
            // Codes 95 to 101 map to references 0 to 6, so a reference of 0 is a real row in this
            // category, not a missing one.
            r.reference = code - 95;  // the charge-store row
            r.value = 0.75f;
        } else if (code == 86) {
            r.category = 6;
        } else if (code >= 89 && code <= 91) {
            r.category = 8;
            r.reference = code - 88;
            r.value = 1.7f;
        } else if (code == 87 || code == 88 || code == 105) {
            // Reference 0 and value 1.0 from the top of the loop stand for these codes.
            r.category = 9;
        } else if (code == 94) {
            r.category = 15;
            r.value = 4.0f;
        } else {
            // This branch takes whatever the tests above leave over, so a code added to the table
            // lands here until it gets a branch of its own.
            r.category = 16;  // 92, 93, 102..104: the drive train
            r.value = 99.0f;
        }
    }
    return rows;
}

// The position in this array is the category number that buildVehicleSystemTable assigns. Code 20
// has category 1 and so stores as a weapon, and code 95 has category 5 and so stores charges.
constexpr SystemCategoryRow kSystemCategories[kSystemCategoryRows] = {
    {},
    {StorageKind::Weapon, 4, 0, 0},
    {StorageKind::Launcher, 4, 0, 0},
    {StorageKind::Mortar, 5, 0, 0},
    {StorageKind::None, 3, 0, 0},
    {StorageKind::Charges, 2, 0, 0},
    {},
    {StorageKind::None, 1, 0, 0},
    {},
    {},
    {},
    {StorageKind::LauncherCharges, 6, 0, 0},
    {},
    {},
    {},
    {},
    {},
};

// Hatch kinds of the seats: the weights of modes 2, 1, 0 of the open set,
// then of the closed set, and the flag of a seat that is always exposed.
constexpr CrewSeatKindRow kCrewSeatKinds[kCrewSeatKindRows] = {
    {0, {0, 0, 0.18f, 0, 0, 0.18f}, 0},
    {1, {0, 0.01f, 0.18f, 0, 0.01f, 0.18f}, 0},
    {2, {0, 0.01f, 0.18f, 0, 0.01f, 0.18f}, 1},
    {3, {0.01f, 0.01f, 0.18f, 0, 0, 0.18f}, 0},
    {4, {0.01f, 0.01f, 0.18f, 0.01f, 0.01f, 0.18f}, 0},
    {5, {0, 0.18f, 0.14f, 0, 0, 0.18f}, 0},
    {6, {0.14f, 0.18f, 0.14f, 0, 0, 0.18f}, 0},
    {7, {0.18f, 0.14f, 0.14f, 0, 0, 0.18f}, 0},
    {8, {0.14f, 0.18f, 0.14f, 0.01f, 0.01f, 0.18f}, 0},
    {9, {0.18f, 0.14f, 0.14f, 0.01f, 0.01f, 0.18f}, 0},
    {10, {0.14f, 0.18f, 0.14f, 0.01f, 0.01f, 0.18f}, 0},
    {11, {0.18f, 0.14f, 0.01f, 0.18f, 0.14f, 0.01f}, 0},
    {12, {0.01f, 0.18f, 0.01f, 0.01f, 0.18f, 0.01f}, 0},
    {13, {0.14f, 0.14f, 0.18f, 0, 0, 0.18f}, 0},
};

// Rows are fetched by position, not by searching the first field, so each row must stand at the
// index its first field repeats.
constexpr SuspensionClassRow kSuspensionClasses[kSuspensionClassRows] = {
    {0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 1}, {4, 0, 0, 1}, {5, 0, 0, 1},
    {6, 0, 0, 1}, {7, 0, 0, 1}, {8, 0, 0, 1}, {9, 1, 0, 1}, {10, 1, 0, 0},
};

struct LocationKindRow {
    uint32_t kind;
    uint8_t stopsTraverse, second;
    const char* name;
};
// The size 5 is also written into the range checks of locationKindName and
// locationKindStopsTraverse, so all three must change together.
constexpr LocationKindRow kLocationKinds[5] = {
    {0, 0, 0, ""}, {1, 1, 1, "hull"}, {2, 1, 0, "turret"}, {3, 0, 0, "mount"}, {4, 0, 0, "weapon"},
};

// hatchKindRow indexes by position, so the first field of each row has to equal its place in the
// array.
constexpr HatchKindRow kHatchKinds[kHatchKindRows] = {
    {0, 0, 0, 0, 0, 0, 0},          {1, 0, 0, 0, 0, 0, 0},          {2, 0, 0, 0, 0, 0, 0},
    {3, 700, 400, 75, 1, 0, 0},     {4, 1000, 600, 110, 1, 0, 0},   {5, 1000, 600, 100, 1, 0, 0},
    {6, 400, 1200, 175, 1, 0, 0},   {7, 1600, 2500, 210, 1, 0, 0},  {8, 1500, 1500, 170, 1, 0, 0},
    {9, 1300, 1300, 140, 1, 0, 0},  {10, 1250, 1250, 130, 1, 0, 0}, {11, 1150, 1150, 110, 1, 0, 0},
    {12, 1100, 1100, 100, 1, 0, 0}, {13, 1000, 1000, 90, 1, 0, 0},  {14, 600, 600, 50, 1, 0, 0},
    {15, 1600, 1600, 175, 2, 0, 0}, {16, 1500, 1500, 150, 2, 0, 0}, {17, 1350, 1350, 120, 2, 0, 0},
    {18, 1200, 1200, 90, 2, 0, 0},  {19, 1500, 1500, 170, 4, 0, 0}, {20, 500, 1500, 70, 4, 0, 0},
    {21, 1000, 2500, 180, 8, 0, 0}, {22, 1500, 2200, 120, 1, 0, 0}, {23, 1200, 1700, 90, 1, 0, 0},
    {24, 1700, 2400, 160, 1, 0, 0}, {25, 2000, 2000, 0.5f, 1, 0, 1}, {26, 2000, 5300, 92, 1, 1, 0},
    {27, 2000, 5300, 110, 1, 1, 0},
};

// Counts up to the first end entry, so anything stored behind a gap is invisible to the callers. A
// list without an end entry is full and gives N.
template <class T, size_t N, class IsEnd>
uint32_t vehicleListLength(const std::array<T, N>& list, IsEnd isEnd) {
    uint32_t n = 0;
    while (n < N && !isEnd(list[n])) ++n;
    return n;
}

}  // namespace

// The table is built on the first call and shared from then on, so edits made through this
// reference show up in later vehicleTypeRow calls. The build steps must not call back into this
// function, because re-entering the initialisation of a local static is undefined.
std::array<VehicleType, kVehicleTypeRows>& mutableVehicleTypeTable() {
    static std::array<VehicleType, kVehicleTypeRows> table = buildVehicleTypeTable();
    return table;
}

// A row number outside the table falls back to row 0, which the fill and inheritance steps leave
// blank.
const VehicleType& vehicleTypeRow(uint32_t row) {
    auto& table = mutableVehicleTypeTable();
    return table[row < kVehicleTypeRows ? row : 0];
}

uint32_t locationCount(const VehicleType& t) {
    return vehicleListLength(t.locations, [](const LocationRecord& r) { return r.kind == 0; });
}
uint32_t crewPositionCount(const VehicleType& t) {
    return vehicleListLength(t.crew, [](const CrewPositionRecord& r) { return r.role == 0; });
}
uint32_t hatchCount(const VehicleType& t) {
    return vehicleListLength(t.hatches, [](const HatchRecord& r) { return r.kind == 0; });
}
uint32_t componentCount(const VehicleType& t) {
    return vehicleListLength(t.components, [](const ComponentRecord& r) { return r.systemCode == 0; });
}

// A key that is not found gives 0, the same answer as a match on the first location. In the
// shipped patterns that first location is the hull.
int32_t locationIndex(uint32_t row, LocationKey key) {
    const VehicleType& t = vehicleTypeRow(row);
    const uint32_t n = locationCount(t);
    for (uint32_t i = 0; i < n; ++i)
        if (t.locations[i].kind == key.kind && t.locations[i].number == key.number) return int32_t(i);
    return 0;
}

// The fallback counts from one: 3 returns index 2, and 0 returns -1 for no component.
int32_t componentIndex(uint32_t row, uint32_t code, uint8_t instance, uint8_t fallback) {
    const VehicleType& t = vehicleTypeRow(row);
    const uint32_t n = componentCount(t);
    for (uint32_t i = 0; i < n; ++i)
        if (t.components[i].systemCode == code && t.components[i].instance == instance) return int32_t(i);
    return int32_t(fallback) - 1;
}

// Unlike componentIndex, the fallback comes back negated: 2 returns -2, while 0 returns 0 and
// looks like a match on the first seat.
int32_t crewPositionIndex(uint32_t row, CrewPositionKey key, uint8_t fallback) {
    const VehicleType& t = vehicleTypeRow(row);
    const uint32_t n = crewPositionCount(t);
    for (uint32_t i = 0; i < n; ++i)
        if (t.crew[i].role == key.role && t.crew[i].number == key.number) return int32_t(i);
    return -int32_t(fallback);
}

uint32_t vehicleTypeId(uint32_t row) { return vehicleTypeRow(row).identifier; }

// Scans upward, so the lowest row wins if an identifier occurs twice. An unknown identifier gives
// row 1, not 0.
uint32_t vehicleTypeRowOf(uint32_t identifier) {
    for (uint32_t row = 0; row < kVehicleTypeRows; ++row)
        if (vehicleTypeRow(row).identifier == identifier) return row;
    return 1;
}

// Looking at the first plate is enough for rows made by RowBuilder::armour, which writes the hull
// plates ahead of the turret and mantlet.
bool vehicleTypeHasHullArmour(uint32_t row) {
    return vehicleTypeRow(row).plates[0].locationKind == uint32_t(LocationKind::Hull);
}

// Categories 1 to 3 are the weapon, launcher and mortar rows of kSystemCategories. A radio
// (category 8) or drive train (category 16) does not count.
bool vehicleTypeHasWeapon(const VehicleType& t) {
    const uint32_t n = componentCount(t);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t category = vehicleSystemRow(t.components[i].systemCode).category;
        if (category >= 1 && category <= 3) return true;
    }
    return false;
}

const VehicleSystemRow& vehicleSystemRow(uint32_t code) {
    static const std::array<VehicleSystemRow, kVehicleSystemRows> rows = buildVehicleSystemTable();
    return rows[code < kVehicleSystemRows ? code : 0];
}

const SystemCategoryRow& systemCategoryRow(uint32_t category) {
    return kSystemCategories[category < kSystemCategoryRows ? category : 0];
}

// The check is against the array size, not the number of components in use. An unused slot has
// system code 0 and ends at row 0 of kSystemCategories.
StorageKind componentStorageKind(const VehicleType& t, uint32_t component) {
    if (component >= kMaxComponents) return StorageKind::None;
    return systemCategoryRow(vehicleSystemRow(t.components[component].systemCode).category).storage;
}

const CrewSeatKindRow& crewSeatKindRow(uint32_t kind) { return kCrewSeatKinds[kind < kCrewSeatKindRows ? kind : 0]; }

const SuspensionClassRow& suspensionClassRow(uint32_t cls) {
    return kSuspensionClasses[cls < kSuspensionClassRows ? cls : 0];
}

const char* locationKindName(uint32_t kind) { return kLocationKinds[kind < 5 ? kind : 0].name; }
bool locationKindStopsTraverse(uint32_t kind) { return kLocationKinds[kind < 5 ? kind : 0].stopsTraverse != 0; }

const HatchKindRow& hatchKindRow(uint32_t kind) { return kHatchKinds[kind < kHatchKindRows ? kind : 0]; }
