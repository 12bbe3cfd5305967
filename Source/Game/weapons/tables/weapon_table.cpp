#include "weapons/tables/weapon_table.h"
#include "weapons/tables/gun_classes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Model rows: the weapon pieces first, then the launchers and the mortars; the
// rows after them are left empty by our data.
constexpr const char* kWeaponModelNames[] = {
    "m1 carbine", "m1a1 carbine", "m1garand", "m1garand-m7", "m1a1 thompson", "m2-tripod", "m51-quad50",
    "m3a1greasegun", "m1903a3-m1", "m1917-gl", "m1903a3", "m1903a4", "m1911a1", "m1917", "m1917-scope",
    "m1917a1", "m1918a2bar", "m1919a4", "m1919a6", "m1a1-flamethrower-gun", "pak38", "m3-37mm",
    "t32-mountain-gun", "bofors-40mm-aagun_us", "57mmmk1", "m1a1-howitzer", "76mmm5", "pak43", "besa",
    "bren-mk2", "browning-pistol", "lee-enfield_n1_mkiii", "lee-enfield_n1_mkiii_scope", "lee-enfield",
    "lee-enfield-scope", "sten", "sten-mk-v", "vickers", "webley-revolver", "no2-port-flamethrower-gun",
    "gun_flamenwerfer_41", "bofors-40mm-aagun_uk", "2inchmortar-airborne", "6pdr-mkii-gun",
    "6pdr-at-gun-airborne", "6pdr-at-gun", "17pdr-at-gun", "sig33", "fn-24-29", "m1892", "m1935a", "reibelm31",
    "fg-42-early", "fg-42", "gewehr-33-40t", "gewehr-41", "gewehr43", "g43-zf4", "kar98k", "kar98k-zf4",
    "mg-34-bipod", "mg-34-tripod", "mg-42-bipod", "mg-42-tripod", "mp40", "stg44", "p38", "kar98k-sbgl",
    "flak38-20mm_single", "flak38-20mm_quad", "pak-36", "flak36-37mm", "leig-18", "infantry-gun-37", "pak40",
    "pak36r", "flak36", "pak43-41", "beretta34", "beretta38", "breda30", "breda31", "breda37", "breda38",
    "carcano91-41", "breda47-32", "cannon65-17", "obice da 75-18", "cannone da 90-53",
    // Launchers.
    "bazooka m1a1", "bazooka m9a1", "piat", "lg-40", "pf30k", "pf30", "pf60", "pf100", "panzerschreck 54",
    // Mortars.
    "m2 mortar", "m1 mortar", "2inchmortar", "grw36_mortar", "grw-34", "grw-42", "brixia-45mm", "m35-81mm",
};
constexpr uint32_t kNamedWeaponModels = sizeof(kWeaponModelNames) / sizeof(kWeaponModelNames[0]);

// How a soldier holds a piece by its model: 0 rifles, 1 pistols, 2 sub-machine
// guns, 3 light machine guns, 4 tripods, 5 shoulder launchers, 6 mortars, 7 pieces.
uint32_t holdStyleOfModel(const char* name) {
    auto has = [name](const char* part) { return std::strstr(name, part) != nullptr; };
    if (has("pistol") || has("revolver") || has("m1911") || has("p38") || has("m1892") || has("m1935") ||
        has("beretta34"))
        return 1;
    if (has("thompson") || has("greasegun") || has("sten") || has("mp40") || has("beretta38")) return 2;
    if (has("bipod") || has("bar") || has("bren") || has("fg-42") || has("breda30") || has("fn-24")) return 3;
    if (has("tripod") || has("vickers") || has("m1917a1") || has("m1919") || has("breda37")) return 4;
    if (has("bazooka") || has("piat") || has("pf") || has("panzerschreck")) return 5;
    if (has("mortar") || has("grw") || has("brixia") || has("m35-81")) return 6;
    if (has("pak") || has("gun") || has("howitzer") || has("flak") || has("bofors") || has("mm") ||
        has("sig33") || has("leig") || has("cannon") || has("obice") || has("lg-40"))
        return 7;
    return 0;
}

std::array<WeaponModel, kWeaponModelRows> buildWeaponModels() {
    std::array<WeaponModel, kWeaponModelRows> t{};
    for (uint32_t i = 0; i < kWeaponModelRows; ++i) t[i] = WeaponModel{i, "", 0, 0};
    for (uint32_t i = 0; i < kNamedWeaponModels; ++i) {
        const uint32_t hold = holdStyleOfModel(kWeaponModelNames[i]);
        t[i + 1] = WeaponModel{i + 1, kWeaponModelNames[i], hold, hold == 7 ? 1u : hold == 4 ? 2u : 0u};
    }
    return t;
}

const std::array<WeaponModel, kWeaponModelRows>& weaponModels() {
    static const std::array<WeaponModel, kWeaponModelRows> rows = buildWeaponModels();
    return rows;
}

constexpr const char* kRoundModelNames[kRoundModelRows] = {
    "",           "grenade-missile", "pf30k-rocket", "pf30-rocket", "pf60-rocket",  "pf100-rocket",
    "panzerschreck-rocket", "m6a1-rocket", "m6a3-rocket", "piat-missile", "shell-55", "shell-75",
    "shell-88",   "mortarround",     "m7-gren-m9a1", "kar98k-sbgl-gren-gsprgr", "2inchmortar_he", "stielgranate",
};

constexpr CrewPositionEntry kNoPosition{0, 0, 0, 0.0f, 0.0f, 0.0f, 0};

// Layouts: 1 the tripod machine gun, 2..6 towed guns of growing size, 7..9
// light pieces, 10 and 11 heavy guns, 12 and 13 mounts whose gunner sits at the
// "gunner" node, 14..16 mortars and infantry guns.
const std::array<CrewLayout, kCrewLayouts> kCrewLayoutTable = {{
    {0, {{{2, 0, 0, 0.0f, -1.0f, 0.0f, 0}, kNoPosition, kNoPosition, kNoPosition, kNoPosition}}},
    {1, {{{2, 0, 0, -0.12f, -1.24f, 0.0f, 0}, {1, 1, 0, -0.9f, -1.22f, -17.08f, 0},
          {1, 1, 0, -0.7f, 0.58f, -40.0f, 0}, kNoPosition, kNoPosition}}},
    {2, {{{2, 0, 0, -0.5f, -1.4f, 0.0f, 0}, {1, 0, 0, 0.6f, -1.5f, 10.0f, 0}, {3, 0, 0, -1.2f, -2.2f, -20.0f, 0},
          kNoPosition, kNoPosition}}},
    {3, {{{2, 0, 0, -0.6f, -1.6f, 0.0f, 0}, {1, 0, 0, 0.7f, -1.7f, 10.0f, 0}, {3, 0, 0, -1.4f, -2.6f, -20.0f, 0},
          {3, 0, 0, 1.3f, -2.8f, 25.0f, 0}, kNoPosition}}},
    {4, {{{2, 0, 0, -0.7f, -1.8f, 0.0f, 0}, {1, 0, 0, 0.8f, -1.9f, 10.0f, 0}, {3, 0, 0, -1.6f, -3.0f, -20.0f, 0},
          {3, 0, 0, 1.5f, -3.2f, 25.0f, 0}, {3, 0, 0, 0.0f, -4.0f, 0.0f, 0}}}},
    {5, {{{2, 0, 0, -0.8f, -2.2f, 0.0f, 0}, {1, 0, 0, 0.9f, -2.3f, 10.0f, 0}, {3, 0, 0, -1.8f, -3.4f, -20.0f, 0},
          {3, 0, 0, 1.7f, -3.6f, 25.0f, 0}, {3, 0, 0, 0.0f, -4.6f, 0.0f, 0}}}},
    {6, {{{2, 0, 0, -1.0f, -2.6f, 0.0f, 0}, {1, 0, 0, 1.0f, -2.7f, 10.0f, 0}, {3, 0, 0, -2.0f, -4.0f, -20.0f, 0},
          {3, 0, 0, 2.0f, -4.2f, 25.0f, 0}, {3, 0, 0, 0.0f, -5.2f, 0.0f, 0}}}},
    {7, {{{2, 0, 0, -0.3f, -1.0f, 0.0f, 0}, {1, 1, 0, 0.5f, -0.9f, 20.0f, 0}, kNoPosition, kNoPosition,
          kNoPosition}}},
    {8, {{{2, 0, 0, -0.4f, -1.2f, 0.0f, 0}, {1, 1, 0, 0.6f, -1.1f, 20.0f, 0}, {3, 0, 0, 0.0f, -2.0f, 0.0f, 0},
          kNoPosition, kNoPosition}}},
    {9, {{{2, 0, 0, -0.4f, -1.4f, 0.0f, 0}, {1, 1, 0, 0.7f, -1.3f, 20.0f, 0}, {3, 0, 0, -0.8f, -2.4f, -10.0f, 0},
          kNoPosition, kNoPosition}}},
    {10, {{{2, 0, 0, -1.2f, -3.0f, 0.0f, 0}, {1, 0, 0, 1.2f, -3.1f, 10.0f, 0}, {3, 0, 0, -2.2f, -4.6f, -20.0f, 0},
           {3, 0, 0, 2.2f, -4.8f, 25.0f, 0}, {3, 0, 0, 0.0f, -6.0f, 0.0f, 0}}}},
    {11, {{{2, 0, 0, -1.4f, -3.4f, 0.0f, 0}, {1, 0, 0, 1.4f, -3.5f, 10.0f, 0}, {3, 0, 0, -2.4f, -5.2f, -20.0f, 0},
           {3, 0, 0, 2.4f, -5.4f, 25.0f, 0}, {3, 0, 0, 0.0f, -6.8f, 0.0f, 0}}}},
    {12, {{{2, 0, 1, 0.0f, 0.0f, 0.0f, 1}, {1, 0, 0, 1.4f, -0.8f, 30.0f, 0}, {3, 0, 0, -1.4f, -0.8f, -30.0f, 0},
           kNoPosition, kNoPosition}}},
    {13, {{{2, 0, 1, 0.0f, 0.0f, 0.0f, 1}, {1, 0, 0, 1.8f, -1.2f, 30.0f, 0}, {3, 0, 0, -1.8f, -1.2f, -30.0f, 0},
           {3, 0, 0, 0.0f, -2.6f, 0.0f, 0}, kNoPosition}}},
    {14, {{{2, 1, 0, 0.0f, -0.9f, 0.0f, 0}, {1, 1, 0, 0.7f, -0.6f, 45.0f, 0}, kNoPosition, kNoPosition,
           kNoPosition}}},
    {15, {{{2, 1, 0, 0.0f, -1.0f, 0.0f, 0}, {1, 1, 0, 0.8f, -0.7f, 45.0f, 0}, {3, 0, 0, -0.9f, -1.6f, -30.0f, 0},
           kNoPosition, kNoPosition}}},
    {16, {{{2, 0, 0, -0.6f, -1.5f, 0.0f, 0}, {1, 0, 0, 0.7f, -1.6f, 10.0f, 0}, {3, 0, 0, -1.3f, -2.5f, -20.0f, 0},
           {3, 0, 0, 1.2f, -2.7f, 25.0f, 0}, kNoPosition}}},
}};

constexpr WeaponVariant kVariants[4] = {{16, 11}, {13, 10}, {4, 12}, {80, 93}};

// Warheads: 1..5 shells and bombs (classes 1..5), 6..12 rifle and hand-held
// anti-tank rounds, 13..24 rockets, 25..32 guided rounds, 33..42 further
// launched rounds, 43 the silent warhead of support fire's dummy rounds.
std::array<WarheadRow, kWarheadRows> buildWarheads() {
    std::array<WarheadRow, kWarheadRows> t{};
    for (uint32_t i = 0; i < kWarheadRows; ++i) t[i].rowNumber = i;
    auto put = [&t](uint32_t row, uint32_t cls, uint32_t motor, uint32_t trail, float speed, float minRange) {
        WarheadRow& w = t[row];
        w.warheadClass = cls;
        w.motorTimeMs = motor;
        w.hasTrail = trail;
        w.speed = speed;
        w.minimumRange = minRange;
        w.cruiseSpeed = speed;
        w.cruiseTimeMs = 1000;
        w.turnLimitDeg = 30.0f;
        w.profileHeightFactor = 0.02f;
    };
    for (uint32_t row = 1; row <= 5; ++row) put(row, row, 0, 0, 0.0f, 0.0f);
    put(6, 6, 0, 0, 82.0f, 10.0f);    // 2.36 inch rocket
    put(7, 6, 0, 0, 110.0f, 10.0f);   // 88 mm rocket
    put(8, 6, 0, 0, 76.0f, 10.0f);    // spigot bomb
    put(9, 6, 0, 0, 30.0f, 5.0f);     // recoilless shaped charge, short
    put(10, 6, 0, 0, 45.0f, 5.0f);
    put(11, 6, 0, 0, 60.0f, 5.0f);
    put(12, 6, 0, 0, 85.0f, 5.0f);
    for (uint32_t row = 13; row <= 24; ++row) put(row, 7 + (row - 13) % 3, 1500, 1, 300.0f, 50.0f);
    for (uint32_t row = 25; row <= 32; ++row) put(row, 10 + (row - 25) % 5, 99999, 1, 150.0f, 75.0f);
    for (uint32_t row = 33; row <= 42; ++row) put(row, 12 + (row - 33) % 2, 0, 0, 200.0f, 20.0f);
    put(kSilentWarhead, 0, 0, 0, 0.0f, 0.0f);
    t[29].profileFlight = 1;
    // Flames. A round whose motor burns in flight shows a flame from launch
    // until the motor burns out: the rockets' a long one for their
    // 1.5 s, the guided rounds' a short sustainer flame for the whole flight.
    // The shoulder-fired rockets (rows 6 and 7) burn out a few metres from the
    // tube; their flame shows for the first 120 ms. Spigot and recoilless
    // rounds and the further launched rounds fly without one. No row lays
    // exhaust puffs of its own: the trail those rounds carry is their smoke.
    auto flame = [&t](uint32_t row, uint32_t burnEndMs, float width, float length) {
        RocketFlameRow& f = t[row].flame;
        f.ignitionDelayMs = 1;
        f.firstBurnEndMs = burnEndMs;
        f.flameWidth = width;
        f.flameLength = length;
    };
    flame(6, 120, 0.2f, 0.8f);
    flame(7, 120, 0.25f, 1.0f);
    for (uint32_t row = 13; row <= 24; ++row) flame(row, t[row].motorTimeMs, 0.35f, 1.6f);
    for (uint32_t row = 25; row <= 32; ++row) flame(row, 0, 0.18f, 0.7f);
    return t;
}

const std::array<WarheadRow, kWarheadRows>& warheads() {
    static const std::array<WarheadRow, kWarheadRows> rows = buildWarheads();
    return rows;
}

// The ratings of the weapon classes. Small arms (classes 1 to 16) are rated
// by their reach against men, which rakes soft vehicles too and harries the
// crews of armoured ones; class 16 is the machine gun, reckoned against thin
// armour only. Guns (classes
// 32 to 42, and the recoilless gun's 18) are graded by what their best round
// pierces at 500 m and rated against a vehicle class by that over the class's
// armour. Classes 22 to 24 are the hand-held anti-tank launchers, deadly
// within their short reach; class 31 is the mortar's plunging fire.
constexpr uint32_t kFirstGunClass = 32, kLastGunClass = 42;
constexpr uint32_t kRecoillessClass = 18;
constexpr uint32_t kMortarClass = 31;
constexpr uint32_t kMachineGunClass = 16;
// The launchers by reach: the first panzerfausts (one band, 50 m), the later
// ones (two, 150 m), the rocket launchers and the spigot mortar (three, 300 m).
struct LauncherClass {
    uint32_t weaponClass, bands;
    float piercingMm;
};
constexpr LauncherClass kLauncherClasses[] = {{22, 1, 200.0f}, {23, 2, 200.0f}, {24, 3, 120.0f}};
// The armour a vehicle class shows a gun over the aspects it is met from,
// mm: soft vehicles, light armour, armoured cars, light tanks, medium tanks,
// assault guns, heavy tanks, emplacements, the ammunition dump.
constexpr float kClassArmourMm[kTargetClasses] = {0, 0, 6, 12, 20, 30, 50, 70, 120, 250, 15};
// What a round keeps of its piercing in each band (middles 25, 100, 225,
// 450, 900, 1800 and 3000 m) against what it has at 500 m.
constexpr float kBandPiercing[7] = {1.1f, 1.08f, 1.05f, 1.0f, 0.92f, 0.75f, 0.5f};
// Beyond 1,200 m a gun seldom hits a vehicle; beyond 2,400 m hardly ever.
constexpr uint8_t kBandCeiling[7] = {3, 3, 3, 3, 3, 2, 1};
// The recoilless gun's hollow charge pierces alike at every range.
constexpr float kRecoillessPiercingMm = 50.0f;

// The millimetres of armour a gun class pierces at 500 m, square on.
float gunClassPiercing(uint32_t c) {
    if (c == kRecoillessClass) return kRecoillessPiercingMm;
    return c >= kFirstGunClass && c <= kLastGunClass ? float(c - kFirstGunClass) * kGunGradeMm : 0.0f;
}

uint8_t piercingRating(float piercingMm, float armourMm, uint32_t band) {
    const float ratio = armourMm > 0.0f ? piercingMm * kBandPiercing[band] / armourMm : 9.0f;
    const uint8_t r = ratio >= 1.25f ? 3 : ratio >= 1.0f ? 2 : ratio >= 0.75f ? 1 : 0;
    return std::min(r, kBandCeiling[band]);
}

std::array<std::array<RangeRecord, kTargetClasses>, kWeaponClasses> buildClassRanges() {
    std::array<std::array<RangeRecord, kTargetClasses>, kWeaponClasses> t{};
    for (uint32_t c = 1; c < kWeaponClasses; ++c) {
        const uint32_t reach = 1 + c % 7;  // bands rated 3 against soldiers
        const bool gun = (c >= kFirstGunClass && c <= kLastGunClass) || c == kRecoillessClass;
        const bool heavy = gunClassPiercing(c) >= 40.0f;
        for (uint32_t band = 0; band < 7; ++band) {
            t[c][0][band] = uint8_t(band < reach ? 3 : band < reach + 2 ? 2 : band < reach + 4 ? 1 : 0);
            t[c][1][band] = uint8_t(band < reach ? 1 + heavy : band < reach + 2 ? 1 : 0);
            for (uint32_t target = 2; target < kTargetClasses; ++target) {
                uint8_t r = 0;
                if (gun) {
                    r = piercingRating(gunClassPiercing(c), kClassArmourMm[target], band);
                } else if (c == kMortarClass) {
                    // Shells bursting on an open or thin roof.
                    r = target <= 3 && band < 5 ? 1 : 0;
                } else if (target == 2 || target == 10) {
                    // Rifle fire riddles a lorry within the reach it keeps on men.
                    r = t[c][0][band] > 1 ? uint8_t(t[c][0][band] - 1) : 0;
                } else if (c == kMachineGunClass) {
                    // Its bursts tell on thin armour close by; a tank's crew
                    // counts it for nothing, neither as a threat nor as an answer.
                    r = target == 3 && band < 3 ? 1 : 0;
                } else if (target <= 8) {
                    // A rifleman only harries armour: the crew heads in, its
                    // sights and slits are struck.
                    r = t[c][0][band] >= 2 ? 1 : 0;
                }
                t[c][target][band] = r;
            }
        }
    }
    t[kMachineGunClass][0] = RangeRecord{3, 3, 3, 2, 2, 1, 1};
    t[kMachineGunClass][1] = RangeRecord{1, 1, 1, 1, 0, 0, 0};
    // A launcher is a poor weapon against men and useless beyond its reach.
    for (const LauncherClass& l : kLauncherClasses)
        for (uint32_t band = 0; band < 7; ++band) {
            const bool within = band < l.bands;
            t[l.weaponClass][0][band] = within ? 1 : 0;
            t[l.weaponClass][1][band] = within ? 2 : 0;
            for (uint32_t target = 2; target < kTargetClasses; ++target)
                t[l.weaponClass][target][band] = within ? piercingRating(l.piercingMm, kClassArmourMm[target], 0) : 0;
        }
    return t;
}

}  // namespace

const std::array<WeaponKind, 12> weaponKindTable = {{
    {0, 100, 1, 0, 0, 2000, 10, 20, 0},
    {1, 100, 1, 1, 0, 1600, 8, 16, 0},
    {2, 100, 1, 1, 0, 1600, 8, 16, 4000},
    {3, 2, 1, 0, 0, 2000, 6, 24, 0},
    {4, 100, 1, 0, 0, 2400, 12, 30, 0},
    {5, 100, 1, 0, 0, 2400, 12, 30, 4000},
    {6, 100, 3, 0, 0, 2700, 17, 40, 0},
    {7, 100, 100, 0, 0, 2900, 17, 60, 0},
    {8, 1, 100, 0, 0, 2900, 17, 40, 0},
    {9, 100, 100, 0, 1, 3000, 17, 60, 0},
    {10, 100, 100, 0, 1, 3000, 18, 65, 0},
    {11, 1, 100, 0, 0, 9000, 17, 40, 0},
}};

const WeaponKind& weaponKind(uint32_t kind) { return weaponKindTable[kind < weaponKindTable.size() ? kind : 0]; }

const WeaponModel& weaponModel(uint32_t row) { return weaponModels()[row < kWeaponModelRows ? row : 0]; }

uint32_t weaponModelRowByName(const char* name) {
    if (!name || !*name) return 0;
    for (const WeaponModel& m : weaponModels())
        if (std::strcmp(m.modelName, name) == 0) return m.rowNumber;
    return 0;
}

const char* roundModelName(uint32_t row) { return row < kRoundModelRows ? kRoundModelNames[row] : ""; }

const CrewLayout& crewLayout(uint32_t row) { return kCrewLayoutTable[row >= 1 && row < kCrewLayouts ? row : 3]; }

const WeaponVariant* weaponVariant(uint32_t type) {
    return type >= kFirstVariantType && type <= kLastVariantType ? &kVariants[type - kFirstVariantType] : nullptr;
}

void resolveWeaponVariant(uint32_t& type, uint32_t& variant) {
    variant = 0;
    if (const WeaponVariant* v = weaponVariant(type)) {
        type = v->baseRow;
        variant = v->variantRow;
    }
}

uint32_t gunWeaponClass(float piercingMm) {
    const float grade = std::round(std::max(0.0f, piercingMm) / kGunGradeMm);
    return kFirstGunClass + uint32_t(std::min(grade, float(kLastGunClass - kFirstGunClass)));
}

const RangeRecord& weaponClassRange(uint32_t weaponClass, uint32_t targetClass) {
    static const auto table = buildClassRanges();
    static const RangeRecord none{};
    if (weaponClass >= kWeaponClasses || targetClass >= kTargetClasses) return none;
    return table[weaponClass][targetClass];
}

const WarheadRow& warheadRow(uint32_t row) { return warheads()[row < kWarheadRows ? row : 0]; }

const std::array<WarheadClass, 15> warheadClassTable = {{
    {0, 0, 0, 0, 1, 0, 0, 0, 0, 999.0f, 999.0f, 3.0f, 0.0f},
    {1, 0, 0, 0, 1, 0, 0, 0, 1, 999.0f, 999.0f, 3.0f, 0.0f},
    {2, 0, 0, 0, 1, 0, 0, 0, 2, 999.0f, 999.0f, 3.0f, 0.0f},
    {3, 0, 0, 0, 1, 0, 0, 0, 3, 999.0f, 999.0f, 3.0f, 0.0f},
    {4, 0, 0, 0, 1, 0, 0, 0, 4, 999.0f, 999.0f, 3.0f, 0.0f},
    {5, 0, 0, 0, 1, 0, 0, 0, 5, 999.0f, 999.0f, 3.0f, 0.0f},
    {6, 1, 1, 0, 0, 0, 0, 0, 0, 0.4f, 0.2f, 25.0f, 0.4f},
    {7, 1, 1, 1, 0, 0, 1, 0, 0, 0.9f, 0.45f, 12.0f, 0.7f},
    {8, 1, 1, 1, 0, 0, 1, 0, 0, 1.4f, 0.7f, 10.0f, 0.75f},
    {9, 1, 1, 0, 0, 1, 1, 0, 0, 1.4f, 1.0f, 7.0f, 0.75f},
    {10, 1, 1, 0, 1, 1, 1, 0, 0, 1.4f, 1.0f, 7.0f, 0.75f},
    {11, 1, 1, 0, 0, 0, 1, 0, 0, 1.4f, 1.0f, 7.0f, 0.75f},
    {12, 1, 0, 0, 1, 0, 1, 0, 0, 1.6f, 1.1f, 4.0f, 0.85f},
    {13, 1, 0, 0, 1, 0, 1, 1, 0, 1.6f, 1.1f, 4.0f, 0.85f},
    {14, 1, 1, 0, 0, 0, 1, 1, 0, 0.15f, 0.1f, 4.0f, 0.85f},
}};

const WarheadClass& warheadClass(uint32_t n) { return warheadClassTable[n < warheadClassTable.size() ? n : 0]; }

const std::array<float, 6> aimErrorFactors = {30.0f, 4.0f, 2.0f, 1.5f, 7.0f, 4.0f};

const std::array<LinkLevel, 5> linkLevelTable = {{
    {0, 1.0f, 0, 0},
    {1, 0.9f, 2, 0},
    {2, 0.85f, 3, 0},
    {3, 0.7f, 2, 3},
    {4, 0.6f, 2, 3},
}};

bool linkLevelHasMeans2(uint32_t level) {
    if (level >= linkLevelTable.size()) return false;
    return linkLevelTable[level].firstMeans == 2 || linkLevelTable[level].secondMeans == 2;
}
