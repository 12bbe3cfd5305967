/*
 * Builds a vehicle's display text by appending looked-up texts and punctuation to the caller's
 * string. Describing a vehicle first picks its unit, the owner before the crew's, and passes that
 * unit's facts on to the formatter. The formatter then arranges label, number, own name and type
 * name by kind, while a vehicle without a unit goes straight to the type name. Nothing here clears
 * the string, so earlier contents stay in front.
 */
#include "vehicles/names/vehicle_names.h"

#include "core/text/text_database.h"
#include "units/tables/unit_lookups.h"
#include "units/unit.h"
#include "vehicles/object/vehicle_world.h"
#include "vehicles/types/vehicle_type.h"
#include "vehicles/vehicle.h"

namespace {

void appendVehicleText(std::string& out, const char* key, uint32_t index) {
    if (!activeTextDatabase) return;
    out += activeTextDatabase->lookup(key, int32_t(index));
}

}  // namespace

void vehicleTypeName(std::string& out, bool shortForm, const VehicleType& row) {
    appendVehicleText(out, "name", row.nameBase);
    if (!shortForm && row.nameVariant != 0) {
        out += ' ';
        appendVehicleText(out, "name", row.nameVariant);
    }
    // The short form drops only the variant; the bracketed part stays in both forms.
    if (row.nameBracketed != 0) {
        out += " (";
        appendVehicleText(out, "name", row.nameBracketed);
        out += ')';
    }
}

void formatVehicleName(uint32_t rowIndex, std::string& out, int32_t kind, int32_t unitNumber, bool headquarters,
                       const std::string* vehicleName, bool shortForm, uint32_t nation, uint32_t branch) {
    const VehicleType& row = vehicleTypeRow(rowIndex);
    bool longName = false;  // step 3
    if (kind >= 2 && kind <= 5) {
        bool toTypeBrackets = false;
        if (headquarters) {
            appendVehicleText(out, "headquarters", 0);
            out += ' ';
        }
        if (!headquarters && unitNumber > 0 && !vehicleName) {
            appendFormationNumber(out, uint32_t(unitNumber), false, nation, branch);
            out += ' ';
            longName = true;
        } else if (vehicleName) {
            out += *vehicleName;
            out += ' ';
            // For kinds 2 to 4 the vehicle's own name replaces both the formation number and the
            // long name.
            if (kind != 5) return;
            toTypeBrackets = true;
        } else {
            longName = true;
        }
        if (toTypeBrackets) {
            out += " (";  // kind 5 after a name: the text so far is never empty
            vehicleTypeName(out, shortForm, row);
            out += ')';
            return;
        }
    } else if (kind == 0 || kind == 1) {
        vehicleTypeName(out, shortForm, row);
        if (kind == 1) return;
        out += ' ';
        longName = true;
    } else {
        longName = true;
    }
    if (longName) {
        const uint32_t index = shortForm ? row.nameShort : row.nameLong;
        if (index != 0) appendVehicleText(out, "name", index);
    }
    if (kind != 5) return;
    // This tests the whole string, so text the caller put in earlier also brings the brackets.
    // Only a still empty string gets the bare type name.
    if (!out.empty()) {
        out += " (";
        vehicleTypeName(out, shortForm, row);
        out += ')';
    } else {
        vehicleTypeName(out, shortForm, row);
    }
}

void Vehicle::describe(std::string& out, int32_t kind, bool shortForm) const {
    Unit* unit = ownerUnit ? ownerUnit : crewUnit;
    if (unit) {
        // Status 3 means a type that cannot move at all, and such a vehicle never carries the
        // headquarters label.
        const bool headquarters = vehicleWorld().unitIsHeadquarters(unit) && mobilityStatus() != 3;
        formatVehicleName(type->row, out, kind, int32_t(unit->number), headquarters, name ? &*name : nullptr, shortForm,
                          unit->tag.force, unit->tag.branch);
        return;
    }
    // Kinds 2 to 4 are unit forms, so without a unit they append nothing.
    if (kind >= 2 && kind <= 4) return;
    vehicleTypeName(out, shortForm, *type);
}
