// The names the game screen shows for a vehicle: its type's name texts, its
// unit's formation number, the headquarters label and its own name.
#pragma once

#include <cstdint>
#include <string>

struct VehicleType;

// Name kinds.
enum class VehicleNameKind : int32_t {
    TypeThenName = 0,  // the type name, then the long or short name
    TypeOnly = 1,
    Unit2 = 2,
    Unit3 = 3,
    Unit4 = 4,
    UnitThenType = 5,  // a unit form, then the type name in brackets
    NameOnly = 6,      // 6 and above: the long or short name only
};

// Appends the type name: the base name, the variant (unless short) and the
// bracketed name.
void vehicleTypeName(std::string& out, bool shortForm, const VehicleType& row);
// Appends a vehicle name of the kind.
void formatVehicleName(uint32_t row, std::string& out, int32_t kind, int32_t unitNumber, bool headquarters,
                       const std::string* vehicleName, bool shortForm, uint32_t nation, uint32_t branch);
