// The organisation tables: formation templates, option groups and the formation
// lists of each nation and branch.
#pragma once

#include <cstdint>
#include <string>

#include "scenario/forces/organisation_tables.h"

namespace datagen {

// What our templates make, per nation.
enum class OurFormation : uint32_t {
    RiflePlatoon, RifleCompany, MachineGunSection, MortarSection, AntiTankGun, TankPlatoon,
    HalftrackSection, TruckSection, ObserverWithBattery, Obstacles, CompanyHeadquarters, Battery,
    ObserverWithAircraft, AntiAircraftSection,
    // Two flail tanks for breaching minefields (only the nations whose vehicle
    // rows have them: the row stays empty for the others).
    FlailTroop,
    // A line of concrete emplacements: two machine-gun bunkers and a gun bunker.
    BunkerLine,
    Count
};

// The six telling template rows as given, with the few rows they name; every
// other row ours: rifle platoons and companies, machine-gun and mortar
// sections, an anti-tank gun, a tank platoon, halftracks and trucks,
// headquarters, a forward observer with an off-map battery, an air controller
// with a fighter-bomber, a section of anti-aircraft halftracks, obstacles, flail
// tanks and a bunker line, for
// the US, British, German and Soviet forces, each listed by branch with its dates.
OrganisationTables generateOrganisationTables();
// The template row of one of ours for a nation ("usa", "british", "german", "soviet"); 0 for others.
uint32_t ourTemplateRow(const std::string& nation, OurFormation what);
// Our vehicle type rows: a medium tank, a halftrack and a truck of each nation.
uint32_t ourVehicleRow(const std::string& nation, uint32_t which);

}  // namespace datagen
