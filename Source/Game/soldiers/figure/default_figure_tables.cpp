#include "soldiers/figure/default_figure_tables.h"

#include <array>
#include <cstring>

#include "units/tables/unit_lookups.h"

const char* const figureLookNames[kFigureLookCount] = {"american", "british", "german", "italian", "soviet"};

namespace {

enum FigureLook : uint32_t { kLookAmerican = 0, kLookBritish, kLookGerman, kLookItalian, kLookSoviet };

// The look each nation block of our soldier types fights with.
constexpr std::array<uint32_t, kOurSoldierTypeBlocks> kBlockLook = {
    kLookAmerican, kLookBritish, kLookBritish, kLookGerman, kLookGerman,
    kLookSoviet,   kLookItalian, kLookBritish, kLookBritish, kLookBritish,
};
// The soviet block of our soldier types (see the team type generator).
constexpr uint32_t kSovietBlock = 5;

// Weapon rows by look: rifle, light machine gun, leader's gun, crew's gun.
constexpr uint32_t kLookWeapons[kFigureLookCount][4] = {
    {3, 19, 5, 1},       // M1 rifle, BAR, Thompson, carbine
    {47, 43, 49, 49},    // Lee-Enfield, Bren, Sten
    {80, 87, 90, 90},    // Kar98k, MG42 on its bipod, MP40
    {134, 127, 126, 126},  // Carcano, Breda 30, Beretta 38
    {45, 43, 49, 49},    // the weapon table has no soviet rows yet: bolt rifle, magazine light machine gun, sub-machine gun
};
// The mortar each look's mortar team carries and its high-explosive rounds.
// The parts a mortar needs to be set up (bipod, base plate) are not issued
// here: the team completes them when it is made.
struct LookMortar {
    uint32_t mortarRow;
    uint32_t roundType;
    int32_t rounds;
};
constexpr LookMortar kLookMortars[kFigureLookCount] = {
    {1, 162, 30},   // 60 mm M2
    {3, 157, 24},   // two-inch
    {7, 171, 24},   // 8 cm Granatwerfer 34
    {10, 172, 24},  // 81 mm Mod. 35
    {5, 170, 24},   // 82 mm
};
// The shoulder launcher each look's anti-tank man carries and his rockets.
struct LookLauncher {
    uint32_t launcherRow;
    uint32_t rocketType;
    int32_t rockets;
};
constexpr LookLauncher kLookLaunchers[kFigureLookCount] = {
    {2, 470, 6},  // bazooka
    {3, 471, 6},  // PIAT
    {9, 472, 5},  // Panzerschreck
    {9, 472, 5},  // the Panzerschreck the Germans handed on
    {2, 470, 6},  // the bazooka of lend-lease
};
enum LoadoutKind : uint32_t { kRifleLoadout = 0, kMachineGunLoadout, kLeaderLoadout, kCrewLoadout, kMortarLoadout };
constexpr uint32_t kLoadoutKindsPerLook = 4;  // the mortar loadouts follow all the others
uint32_t loadoutRowOf(uint32_t look, LoadoutKind kind) {
    return kind == kMortarLoadout ? 1 + kFigureLookCount * kLoadoutKindsPerLook + look
                                  : 1 + look * kLoadoutKindsPerLook + kind;
}
enum KitKind : uint32_t { kPlainKit = 1, kRadioKit = 2, kLeaderKit = 3, kMortarKit = 4, kAntiTankKit = 9 };
// The mortar kit (its rounds) is the look's own: rows 4 .. 8; so is the
// anti-tank kit (launcher and rockets): rows 9 .. 13.
uint32_t kitRowOf(uint32_t look, KitKind kind) {
    return kind == kMortarKit || kind == kAntiTankKit ? kind + look : kind;
}

struct OurRole {
    uint32_t roleRow;
    LoadoutKind loadout;
    KitKind kit;
};
// The roles of the team type generator, in its order.
constexpr std::array<OurRole, kOurRolesPerBlock> kOurRoles = {{
    {2, kLeaderLoadout, kLeaderKit},      // leader
    {3, kRifleLoadout, kLeaderKit},       // assistant leader
    {1, kRifleLoadout, kPlainKit},        // rifleman
    {7, kMachineGunLoadout, kPlainKit},   // machine gunner
    {1, kRifleLoadout, kPlainKit},        // ammunition bearer
    {8, kMortarLoadout, kMortarKit},      // mortar man
    {9, kRifleLoadout, kAntiTankKit},     // anti-tank
    {10, kRifleLoadout, kPlainKit},       // marksman
    {11, kRifleLoadout, kPlainKit},       // sapper
    {13, kRifleLoadout, kRadioKit},       // radioman
    {14, kRifleLoadout, kLeaderKit},      // observer
    {16, kLeaderLoadout, kLeaderKit},     // crew commander
    {18, kCrewLoadout, kPlainKit},        // crew gunner
    {21, kCrewLoadout, kPlainKit},        // loader
    {23, kCrewLoadout, kPlainKit},        // driver
    {24, kCrewLoadout, kRadioKit},        // hull gunner
}};

// Equipment rows. The rows (and ids) of the first four looks come first so
// that saved soldiers keep their kit; the soviet helmet and radio follow.
enum OurEquipment : uint32_t {
    kChinstrapRow = 1, kPackRow = 2, kAmmoBeltRow = 3, kBinocularsRow = 4, kFirstHelmetRow = 5, kFirstRadioRow = 9,
    kSovietHelmetRow = 13, kSovietRadioRow = 14, kEquipmentRows = 15,
};
uint32_t helmetRowOfLook(uint32_t look) { return look == kLookSoviet ? kSovietHelmetRow : kFirstHelmetRow + look; }
uint32_t radioRowOfLook(uint32_t look) { return look == kLookSoviet ? kSovietRadioRow : kFirstRadioRow + look; }
// Radio nodes by look.
constexpr uint32_t kRadioNode[kFigureLookCount] = {9, 10, 7, 7, 8};

UniformEquipmentEntry equipmentEntry(uint32_t row, float chance = 0.0f) {
    UniformEquipmentEntry e;
    e.equipmentRow = row;
    e.chance = chance;
    return e;
}

SoldierFigureTables makeDefaultFigureTables() {
    SoldierFigureTables t;
    // Soldier types: row 1 the fallback rifleman of the first look.
    t.soldierTypes.resize(kFirstOurSoldierType + kOurSoldierTypeBlocks * kOurRolesPerBlock);
    for (uint32_t r = 0; r < t.soldierTypes.size(); ++r) t.soldierTypes[r].id = int32_t(r);
    t.soldierTypes[1] = {1, 1, 1 + kRifleLoadout, kPlainKit, 1, 0};
    for (uint32_t b = 0; b < kOurSoldierTypeBlocks; ++b)
        for (uint32_t r = 0; r < kOurRolesPerBlock; ++r) {
            SoldierTypeRow& row = t.soldierTypes[kFirstOurSoldierType + b * kOurRolesPerBlock + r];
            row.role = kOurRoles[r].roleRow;
            row.uniformChoice = b == kSovietBlock ? 2 : 1;
            row.loadout = loadoutRowOf(kBlockLook[b], kOurRoles[r].loadout);
            row.kit = kitRowOf(kBlockLook[b], kOurRoles[r].kit);
        }
    // Loadouts by look and kind.
    t.loadouts.resize(1 + kFigureLookCount * (kLoadoutKindsPerLook + 1));
    for (uint32_t look = 0; look < kFigureLookCount; ++look)
        for (uint32_t kind = 0; kind < kLoadoutKindsPerLook; ++kind) {
            LoadoutRow& l = t.loadouts[loadoutRowOf(look, LoadoutKind(kind))];
            l.mainWeaponType = kLookWeapons[look][kind];
            l.defaultLoads = kind == kMachineGunLoadout ? 6 : 4;
            l.grenadeTypeA = 1;
            l.grenadeCountA = kind == kCrewLoadout ? 0 : 2;
        }
    // The mortar man: the crew's gun for himself and the mortar.
    for (uint32_t look = 0; look < kFigureLookCount; ++look) {
        LoadoutRow& l = t.loadouts[loadoutRowOf(look, kMortarLoadout)];
        l.mainWeaponType = kLookWeapons[look][kCrewLoadout];
        l.defaultLoads = 2;
        l.mortarType = kLookMortars[look].mortarRow;
    }
    t.kits.resize(kAntiTankKit + kFigureLookCount);
    t.kits[kRadioKit].gearFlags = {1, 0, 0, 0};
    t.kits[kLeaderKit].equipmentFlags = {1, 0, 0, 0};
    for (uint32_t look = 0; look < kFigureLookCount; ++look) {
        SoldierKitRow& k = t.kits[kitRowOf(look, kMortarKit)];
        k.ammoType[0] = kLookMortars[look].roundType;
        k.ammoCount[0] = kLookMortars[look].rounds;
        SoldierKitRow& a = t.kits[kitRowOf(look, kAntiTankKit)];
        a.launcherType = kLookLaunchers[look].launcherRow;
        a.ammoType[0] = kLookLaunchers[look].rocketType;
        a.ammoCount[0] = kLookLaunchers[look].rockets;
    }
    t.uniformKits = {{0, 0.0f, 0, 0, 0}, {1, 2.5f, 1, 0, 0}};

    // One uniform per look, chosen by the force's look; any other nation wears the first.
    t.uniformChoices.resize(3);
    for (uint32_t force = 0; force < kForceLookupCount; ++force)
        t.uniformChoices[1].push_back({1 + figureLookOfForce(force), force, kBranchAny, 0, 0});
    t.uniformChoices[1].push_back({1, kNationAny, kBranchAny, 0, 0});
    t.uniformChoices[0] = t.uniformChoices[1];
    // The soviet block wears its own look with any force.
    t.uniformChoices[2].push_back({1 + kLookSoviet, kNationAny, kBranchAny, 0, 0});

    t.figureVariants.resize(1 + kFigureLookCount);
    t.uniforms.resize(1 + kFigureLookCount);
    t.uniforms[0].id = 1000;
    for (uint32_t look = 0; look < kFigureLookCount; ++look) {
        t.figureVariants[1 + look] = {figureBaseModelOfLook(look), ""};
        UniformRow& u = t.uniforms[1 + look];
        u.id = 1001 + look;
        u.figureVariant = 1 + look;
        u.uniformTexture = uniformTextureOfLook(look, "uniform");
        u.bootsTexture = uniformTextureOfLook(look, "boots");
        u.helmetTexture = uniformTextureOfLook(look, "helmet");
        u.chinstrapTexture = uniformTextureOfLook(look, "chinstrap");
        u.headsetTexture = uniformTextureOfLook(look, "headset");
        u.kitRow = 1;
        u.equipment = {equipmentEntry(helmetRowOfLook(look)), equipmentEntry(kChinstrapRow),
                       equipmentEntry(kBinocularsRow), equipmentEntry(radioRowOfLook(look)),
                       equipmentEntry(kPackRow, 0.7f)};
        if (look == kLookAmerican) u.equipment.push_back(equipmentEntry(kAmmoBeltRow));
    }

    t.equipment.resize(kEquipmentRows);
    t.equipment[kChinstrapRow] = {201, 1, "chinstrap", 0, 0, 0};
    t.equipment[kPackRow] = {202, 3, "field pack", 1, 0, 0};
    t.equipment[kAmmoBeltRow] = {203, 11, "rifle belt", 0, 1, 0};
    t.equipment[kBinocularsRow] = {204, 0, "binoculars", 0, 0, 0};
    for (uint32_t look = 0; look < kFigureLookCount; ++look) {
        t.equipment[helmetRowOfLook(look)] = {0, 2, std::string("helmet ") + figureLookNames[look], 0, 0, 0};
        t.equipment[radioRowOfLook(look)] = {0, kRadioNode[look], std::string("radio ") + figureLookNames[look], 0, 0, 1};
    }
    for (uint32_t r = 0; r < t.equipment.size(); ++r)
        if (t.equipment[r].id == 0) t.equipment[r].id = 200 + r;
    return t;
}

}  // namespace

uint32_t figureLookOfForce(uint32_t force) {
    if (force >= kForceLookupCount) return kLookAmerican;
    const char* nation = forceLookupTable[force].modelNation;
    if (std::strcmp(nation, "british") == 0) return kLookBritish;
    if (std::strcmp(nation, "german") == 0) return kLookGerman;
    if (std::strcmp(nation, "italian") == 0) return kLookItalian;
    return kLookAmerican;
}

const SoldierFigureTables& defaultSoldierFigureTables() {
    static const SoldierFigureTables tables = makeDefaultFigureTables();
    return tables;
}

std::string figureBaseModelOfLook(uint32_t look) {
    return std::string("figure ") + figureLookNames[look < kFigureLookCount ? look : 0];
}
std::string uniformTextureOfLook(uint32_t look, const char* part) {
    return std::string(figureLookNames[look < kFigureLookCount ? look : 0]) + " " + part;
}
std::string skinTextureOfLook(uint32_t look) {
    return std::string(figureLookNames[look < kFigureLookCount ? look : 0]) + "-soldier-skin";
}
