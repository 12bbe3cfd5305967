#include "units/tables/contact_classes.h"

namespace {

enum Group : uint32_t { kInfantry = 0, kGuns = 1, kTanks = 2, kArmour = 3, kSoft = 4, kWorks = 5, kUnidentified = 6 };
enum Fog : uint32_t {
    kFogContact = 40,
    kFogInfantry = 41,
    kFogGun = 42,
    kFogTruck = 43,
    kFogLightTank = 44,
    kFogHeavyTank = 45,
};

// What an enemy shows as when the level hides his kinds: every man is
// "infantry", every piece an "atgun", a soft vehicle a "vehicle", light
// armour "light armor" and heavy armour a "tank"; works show as themselves.
constexpr uint32_t kAsInfantry = 0, kAsGun = 5, kAsTank = 7, kAsLightArmour = 13, kAsVehicle = 16;

}  // namespace

const ContactClassRow contactClassTable[kContactClassCount] = {
    {"infantry", false, kInfantry, kFogInfantry, kAsInfantry},
    {"mg", false, kInfantry, kFogInfantry, kAsInfantry},
    {"gl", false, kInfantry, kFogInfantry, kAsInfantry},
    {"mortar", false, kInfantry, kFogInfantry, kAsInfantry},
    {"at", false, kInfantry, kFogInfantry, kAsInfantry},
    {"atgun", false, kGuns, kFogGun, kAsGun},
    {"heavy tank", true, kTanks, kFogHeavyTank, kAsTank},
    {"tank", true, kTanks, kFogHeavyTank, kAsTank},
    {"light tank", true, kTanks, kFogLightTank, kAsLightArmour},
    {"tank destroyer", true, kTanks, kFogHeavyTank, kAsTank},
    {"tank destroyer", true, kSoft, kFogTruck, kAsVehicle},
    {"sp gun", true, kArmour, kFogHeavyTank, kAsTank},
    {"ifv", true, kArmour, kFogLightTank, kAsLightArmour},
    {"light armor", true, kArmour, kFogLightTank, kAsLightArmour},
    {"armor", true, kArmour, kFogLightTank, kAsLightArmour},
    {"spaa", true, kArmour, kFogLightTank, kAsLightArmour},
    {"vehicle", true, kSoft, kFogTruck, kAsVehicle},
    {"truck", true, kSoft, kFogTruck, kAsVehicle},
    {"light_truck_antitank", true, kSoft, kFogTruck, kAsVehicle},
    {"hq", false, kInfantry, kFogInfantry, kAsInfantry},
    {"fo", false, kInfantry, kFogInfantry, kAsInfantry},
    {"sniper", false, kInfantry, kFogInfantry, kAsInfantry},
    {"ltv", true, kArmour, kFogLightTank, kAsLightArmour},
    {"civ", false, kSoft, kFogTruck, kAsVehicle},
    {"mine", false, kWorks, kFogContact, 24},
    {"ied", false, kWorks, kFogContact, 25},
    {"vbied", false, kWorks, kFogContact, 26},
    {"defensive", false, kWorks, kFogContact, 27},
    {"obstacle", false, kWorks, kFogContact, 28},
    {"ammo_bearer", false, kInfantry, kFogInfantry, kAsInfantry},
    {"bunker", false, kWorks, kFogContact, 30},
    {"engineer", false, kInfantry, kFogInfantry, kAsInfantry},
    {"flak", false, kGuns, kFogGun, kAsGun},
    {"infantry_gun", false, kGuns, kFogGun, kAsGun},
    {"light_machinegun", false, kInfantry, kFogInfantry, kAsInfantry},
    {"recon", false, kInfantry, kFogInfantry, kAsInfantry},
    {"armored_car", true, kArmour, kFogLightTank, kAsLightArmour},
    {"tankette", true, kArmour, kFogLightTank, kAsLightArmour},
    {"flamethrower", false, kInfantry, kFogInfantry, kAsInfantry},
    {"smg infantry", false, kInfantry, kFogInfantry, kAsInfantry},
    {"contact", false, kUnidentified, kFogContact, 40},
    {"fow_infantry", false, kUnidentified, kFogInfantry, 41},
    {"fow_gun", false, kUnidentified, kFogGun, 42},
    {"fow_truck", false, kUnidentified, kFogTruck, 43},
    {"fow_light_tank", false, kUnidentified, kFogLightTank, 44},
    {"fow_heavy_tank", false, kUnidentified, kFogHeavyTank, 45},
};

const ContactClassRow& contactClassRow(uint32_t code) {
    return contactClassTable[code < kContactClassCount ? code : kUnknownContactClass];
}

const char* const kIconNations[kIconNationCount] = {"usa", "british", "german", "italian"};

// The icon set a force's contact markers use: the US set for the forces it
// equipped, the British set for the Commonwealth and its allies, the German set
// for every German arm; the Soviet force, fielded in our lists with US-built
// vehicles, the US set. One entry per row of the force table.
const char* contactIconNation(uint32_t forceRow) {
    static constexpr const char* kIconNationOfForce[] = {"usa",    "british", "british", "british", "british",
                                                         "usa",    "usa",     "british", "british", "german",
                                                         "german", "german",  "italian", "usa"};
    constexpr uint32_t count = sizeof(kIconNationOfForce) / sizeof(kIconNationOfForce[0]);
    return forceRow < count ? kIconNationOfForce[forceRow] : "usa";
}

void contactIconNameForNation(const ContactClassRow& contactClass, uint32_t side, const char* nation,
                              int32_t variant, std::string& out) {
    out = "icon ";
    if (contactClass.nationFlag) {
        out += nation;
        out += ' ';
    }
    out += side == 0 ? "blue " : "red ";
    out += contactClass.name;
    out += ' ';
    out += (variant == 2) ? '2' : '1';
}

void contactIconName(const ContactClassRow& contactClass, uint32_t side, uint32_t forceRow, int32_t variant,
                     std::string& out) {
    contactIconNameForNation(contactClass, side, contactIconNation(forceRow), variant, out);
}
