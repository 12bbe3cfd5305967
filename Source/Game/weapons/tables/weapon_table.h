// The weapon table and the small tables around it: weapon kinds, weapon and
// round models, crew positions, variants, choice lists, class ranges, warheads,
// warhead classes and link levels. All are read-only and compiled into the
// program; row 0 of the weapon and warhead tables is empty and means none.
#pragma once

#include <array>
#include <cstdint>

#include "engine/effects/muzzle_flash.h"
#include "weapons/tables/date_schedule.h"

// Weapon type numbers: 1..140 weapon rows, 141 none, 142..145 a weapon row with
// its variant, 147..200 weighted choice lists.
constexpr uint32_t kWeaponRows = 141;
constexpr uint32_t kNoWeaponType = 141;
constexpr uint32_t kFirstVariantType = 142;
constexpr uint32_t kLastVariantType = 145;
constexpr uint32_t kUnlistedType = 146;
constexpr uint32_t kFirstChoiceList = 147;
constexpr uint32_t kLastChoiceList = 200;
constexpr uint32_t kAmmunitionEntries = 24;

// One entry of a weapon's ammunition list; the list ends at the first type 0.
struct AmmunitionEntry {
    uint32_t ammunitionType = 0;
    float muzzleVelocity = 0.0f;  // m/s
    float rangeLimit = 0.0f;      // m; 0: the weapon's maximumRange
};

struct WeaponRow {
    uint32_t rowNumber = 0;
    uint32_t weaponId = 0;
    uint32_t moduleCode = 0;
    uint32_t nameNumber = 0;
    int32_t barrelCalibres = 0;
    uint32_t secondNameNumber = 0;
    uint32_t weaponKind = 0;
    int32_t roundsPerLoadCarried = 0;
    int32_t roundsPerLoadMounted = 0;  // 0: roundsPerLoadCarried
    std::array<AmmunitionEntry, kAmmunitionEntries> ammunitionList{};
    uint32_t cyclicRate = 0;     // rounds per minute
    uint32_t sustainedRate = 0;  // 0: the kind's default
    uint8_t muzzleFlash = 0;
    uint32_t loadingClass = 0;
    uint32_t fireSound = 0;
    uint32_t secondSound = 0;
    float weightKg = 0.0f;  // 9999: vehicle armament only
    uint32_t weaponClass = 0;
    float maximumRange = 0.0f;
    uint32_t visionDevice = 0;
    uint32_t stabilisationClass = 0;
    float dispersion = 0.0f;  // radians
    uint8_t preferred = 0;
    uint32_t model = 0;         // row of the weapon model table
    uint32_t variantModel = 0;  // the model while the variant is carried
    uint8_t crewServed = 0;
    uint8_t antiAircraft = 0;
    uint32_t crewLayout = 0;  // 0 is read as layout 3
    std::array<uint32_t, 2> requiredParts{};
    uint32_t setupCode = 0;
    // By set-up state (0 not set up, 1 set up) and posture 0..2; 3: cannot fire so.
    std::array<std::array<uint32_t, 3>, 2> handlingCodes{};
    float lowestElevationDeg = 0.0f;
    float highestElevationDeg = 0.0f;
    float traverseLimitDeg = 0.0f;
    float turnRateDeg = 0.0f;
    uint8_t turretFlag = 0;
    uint32_t mountCode = 0;
    int32_t loadsCarried = 0;
    uint8_t limberable = 0;
    DateSchedule availability;
};

// Row `row`, or the empty row 0 outside the table.
const WeaponRow& weaponTableRow(uint32_t row);
// The row whose weaponId is id, searched over rows 1..140; 1 when none has it.
uint32_t weaponRowById(uint32_t id);
bool weaponIsAntiAircraft(uint32_t row);
// Number of entries of the row's ammunition list before the first type 0.
uint32_t weaponAmmunitionCount(const WeaponRow& row);
// The entry's range: its limit when above 0 (at most the weapon's maximum), else the maximum.
float weaponEntryRange(const WeaponRow& row, const AmmunitionEntry& entry);

struct WeaponKind {
    uint32_t kindNumber;
    uint32_t countCap;
    uint32_t burstClass;  // 2 or more: automatic fire
    uint8_t boltAction;
    uint8_t automaticFlag;
    uint32_t fireValue;
    uint32_t defaultSustainedRate;
    uint32_t ratingParameter;
    uint32_t reloadTimeMs;
};
extern const std::array<WeaponKind, 12> weaponKindTable;
const WeaponKind& weaponKind(uint32_t kind);  // row 0 outside the table

struct WeaponModel {
    uint32_t rowNumber;
    const char* modelName;  // "" for a row the data leaves empty
    uint32_t holdStyle;     // 0..31
    uint32_t pieceStyle;    // 0..8
};
constexpr uint32_t kWeaponModelRows = 328;
const WeaponModel& weaponModel(uint32_t row);  // row 0 (empty name) outside the table
// The row holding this model name, 0 when none.
uint32_t weaponModelRowByName(const char* name);

constexpr uint32_t kRoundModelRows = 18;
// Model name of a round model row; "" for row 0 and rows outside the table.
const char* roundModelName(uint32_t row);
// Round models 10..12 are shells, never kept on the weapon after firing.
inline bool roundModelIsShell(uint32_t row) { return row >= 10 && row <= 12; }

struct CrewPositionEntry {
    uint32_t code;  // 0 unused; 2 the first entry; 1 or 3 the others
    uint8_t flagA;
    uint8_t flagB;
    float offsetX, offsetY;  // m, across and along the piece
    float headingDeg;
    uint8_t useGunnerNode;
};
struct CrewLayout {
    uint32_t layoutNumber;
    std::array<CrewPositionEntry, 5> positions;
};
constexpr uint32_t kCrewLayouts = 17;
// Layout `row`; 0 and rows outside the table read as layout 3.
const CrewLayout& crewLayout(uint32_t row);

struct WeaponVariant {
    uint32_t baseRow;
    uint32_t variantRow;
};
// For types 142..145: the base row and the variant row; other types are kept
// with variant 0.
void resolveWeaponVariant(uint32_t& type, uint32_t& variant);
const WeaponVariant* weaponVariant(uint32_t type);  // null outside 142..145

struct ChoiceOption {
    uint32_t weaponType = 0;
    uint32_t weight = 0;  // the options end at the first below 1
    uint8_t qualitySensitive = 0;
    uint32_t kitCode = 0;
    uint32_t nationCount = 0;  // 0: any nation
    std::array<uint32_t, 3> nations{};
    int32_t fromMonth = 0, fromYear = 0;    // fromYear 0: no lower bound
    int32_t untilMonth = 0, untilYear = 0;  // untilYear below 1: no upper bound
};
struct ChoiceList {
    uint32_t listNumber = 0;
    std::array<ChoiceOption, 13> options{};
    uint32_t fixedMix = 0;
};
// The list of a type number 147..200, null for any other.
const ChoiceList* weaponChoiceList(uint32_t type);

// Range ratings 0..3 of one weapon class against one target class, nearest band first.
using RangeRecord = std::array<uint8_t, 7>;
constexpr uint32_t kWeaponClasses = 43;
constexpr uint32_t kTargetClasses = 11;
// The record of a class and target class; all zero outside the table.
const RangeRecord& weaponClassRange(uint32_t weaponClass, uint32_t targetClass);

struct WarheadRow {
    uint32_t rowNumber = 0;
    uint32_t warheadClass = 0;  // 0..14; 6..14 launched and rocket warheads
    uint32_t motorTimeMs = 0;   // 99999: the motor burns for the whole flight
    uint32_t hasTrail = 0;
    uint8_t profileFlight = 0;
    float speed = 0.0f;         // m/s, the flight speed of a launched warhead
    float minimumRange = 0.0f;  // m
    // Homing and guided flight.
    float cruiseSpeed = 0.0f;     // m/s, reached by cruiseTimeMs of age
    uint32_t cruiseTimeMs = 0;
    float turnLimitDeg = 0.0f;    // degrees per second
    float profileHeightFactor = 0.0f;  // peak height of a lofted flight per metre of range
    // The flame behind the round while its motor burns; a length of 0: none.
    RocketFlameRow flame;
};
constexpr uint32_t kWarheadRows = 44;
// Row 43 is a silent warhead: its projectile posts no records and is not drawn.
constexpr uint32_t kSilentWarhead = 43;
const WarheadRow& warheadRow(uint32_t row);  // row 0 outside the table
inline bool isLaunchedWarheadClass(uint32_t warheadClass) { return warheadClass >= 6 && warheadClass <= 14; }

struct WarheadClass {
    uint32_t classNumber;
    uint8_t guided;
    uint8_t losesLock;
    uint8_t countermeasures;
    uint8_t soldierFlagA;
    uint8_t soldierFlagB;
    uint8_t launchFlag;
    uint8_t noLockRoll;
    uint32_t aimErrorIndex;
    float lockExponent;
    float lockExponentSeen;
    float classFactor;
    float hitFactor;
};
extern const std::array<WarheadClass, 15> warheadClassTable;
const WarheadClass& warheadClass(uint32_t warheadClassNumber);  // row 0 outside the table
extern const std::array<float, 6> aimErrorFactors;

struct LinkLevel {
    uint32_t level;
    float factor;
    uint32_t firstMeans;
    uint32_t secondMeans;
};
extern const std::array<LinkLevel, 5> linkLevelTable;
// The level's first or second means is 2; false outside the table.
bool linkLevelHasMeans2(uint32_t level);
