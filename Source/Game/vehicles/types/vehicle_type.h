// The vehicle type table: one row per kind of tank, car, truck, carrier,
// emplacement or static object that behaves like a vehicle. A row gives the
// dimensions and mobility, the locations of the model (hull, turrets, mounts,
// weapons), the crew positions, the hatches, the mounted systems, the armour
// plates, the ammunition load, the carried items and the model file. Rows that
// name a parent row are completed from it once, when the table is built.
#pragma once

#include <array>
#include <cstdint>

constexpr uint32_t kVehicleTypeRows = 272;
constexpr uint32_t kAmmoDumpRow = 271;
// The type that tows a carriage behind it (its mounts 3 and 4), and how far
// behind its hitch the carriage's wheels stand (m).
constexpr uint32_t kTowedCarriageRow = 94;
constexpr float kTowedCarriageWheelDistance = 4.48f;
constexpr uint32_t kMaxLocations = 14;
constexpr uint32_t kMaxCrewPositions = 31;
constexpr uint32_t kMaxHatches = 31;
constexpr uint32_t kMaxComponents = 20;
constexpr uint32_t kMaxArmourPlates = 29;
constexpr uint32_t kAmmoListSlots = 7;
constexpr uint32_t kModelNameBytes = 48;

enum class LocationKind : uint32_t { None = 0, Hull = 1, Turret = 2, Mount = 3, Weapon = 4 };

struct LocationKey {
    uint32_t kind = 0;
    uint8_t number = 0;
    bool operator==(const LocationKey&) const = default;
};
struct CrewPositionKey {
    uint32_t role = 0;
    uint8_t number = 0;
    bool operator==(const CrewPositionKey&) const = default;
};
struct ComponentKey {
    uint32_t code = 0;
    uint8_t instance = 0;
};

// Location 0's mount kind when the row is a static emplacement.
constexpr uint32_t kEmplacementMountKind = 66;
// Half-widths and half-ranges from here on do not limit.
constexpr float kUnlimitedArcDegrees = 180.0f;

struct LocationRecord {
    uint32_t kind = 0;  // LocationKind; 0 ends the list
    uint8_t number = 0;
    LocationKey parent;  // kind 0 for the hull
    uint32_t mountKind = 0;
    float arcCentre = 0, arcHalfWidth = 0;  // degrees; the traverse arc about the parent
    float modelHeading = 0;                 // degrees: the heading the model node is built at
    float traverseRate = 0;                 // degrees per second
    float elevationCentre = 0, elevationHalfRange = 0;  // degrees
    float referenceElevation = 0;           // degrees; also the least elevation behind a shut hatch
    float elevationRate = 0;                // degrees per second
    CrewPositionKey gunner;
    uint32_t further = 0;
    // The armour: the row of the armour model table that finds the face and
    // plate a round strikes, and the turn of the armour box against the model
    // node (degrees about the vertical, then about the side axis).
    uint32_t armourModel = 0;
    float armourHeading = 0, armourPitch = 0;
};

// What an occupant shows and uses in one station mode.
struct PoseBlock {
    uint32_t visionDevice = 0, secondVisionDevice = 0;  // optics rows
    uint32_t modePose = 0;  // 0: sits inside, hidden
    uint32_t transitionPose = 0;
    uint32_t transitionPoseBack = 0;  // mode 1 only: toward mode 0
    uint8_t mayFire = 0, secondFlag = 0;
};

struct CrewPositionRecord {
    uint32_t role = 0;  // soldier role row; 0 ends the list
    uint8_t number = 0;
    LocationKey location;
    uint32_t seatKind = 0;  // crew seat kind row
    float firstValue = 0;
    float personalWeaponAllowance = -1;  // above 0: the occupant may fire his own weapon
    float secondValue = 0;
    uint8_t hatchIndex = 255;  // the position's own hatch (access point); 255 none
    // Milliseconds a man takes to move over toward another position's hatch.
    uint16_t moveOverMs = 0;
    // The position a man falls back to when his own way out is shut (role 0:
    // none), the milliseconds that move takes, and the hatch he always leaves
    // through (255: none, he leaves by his own).
    CrewPositionKey fallback;
    uint16_t fallbackMoveMs = 0;
    uint8_t exitHatch = 255;
    std::array<PoseBlock, 3> modes{};  // by station mode 0, 1, 2
    LocationKey secondLocation;  // kind 0: none
    uint8_t crewFlag = 0;
    uint8_t coveredFlag = 0;
    uint8_t noPersonalWeapon = 0;  // the seat allows no use of his own weapon
};

struct HatchRecord {
    uint32_t kind = 0;  // 1 no model node; 3..27 hatch kinds that move; 0 ends the list
    CrewPositionKey crew;  // role 0: the hatch has its own "hatchpoint" node
    ComponentKey component;  // code 0: depends on none
    uint8_t locationIndex = 0;  // the location whose gun must rise clear of it
    uint32_t wordA = 0, wordB = 0;
};

struct ComponentRecord {
    uint32_t systemCode = 0;  // vehicle system row; 0 ends the list
    uint8_t instance = 0;
    LocationKey location;
    LocationKey hitLocation;
    float hitValueA = 0, hitValueB = 0;
    std::array<ComponentKey, 3> dependencies{};
    uint32_t crewData = 0;
    CrewPositionKey operatorKey;
    uint32_t operatorMode = 3;  // 3: any station mode
    uint32_t operatorPose = 0;
    CrewPositionKey loaderKey;
    uint32_t loaderMode = 3, loaderPose = 0;
    CrewPositionKey thirdKey;
    uint32_t thirdMode = 3, thirdPose = 0;
    float rateValue = 0;
    uint8_t excluded = 0;
    float recoilFactor = 0;  // 0: factor 1
    uint8_t recoilFree = 0;
    // How hits reach it: 0 never struck directly, 1 struck, 2 struck but not
    // after a penetration; the face it sits behind (0 any), its share of the
    // hits on that face and, above 0, the armour factor it lends the plate.
    uint32_t exposure = 1;
    uint32_t hitFace = 0;
    float hitWeight = 0;
    float armourFactor = 0;
    // A crew-served weapon a man may carry off the vehicle stands for this mount.
    uint8_t carriedOff = 0;
};

struct ArmourPlate {
    uint32_t locationKind = 0;  // 0 ends the list
    uint16_t locationNumber = 0;
    uint32_t face = 0, subFace = 0;
    uint32_t material = 0;
    float thicknessMm = 0, slopeDegrees = 0;
    uint32_t quality = 0;
    float secondThicknessMm = 0;
    uint32_t value = 0;
};

struct AmmoLoadEntry {
    uint32_t type = 0;  // ammunition row; 0 ends the list
    int32_t rounds = 0;
};
using AmmoLoadList = std::array<AmmoLoadEntry, kAmmoListSlots>;

struct CarriedItemRecord {
    uint32_t kind = 0;  // 0 weapon, 1 launcher, 2 mortar
    uint16_t itemType = 0;
    int16_t count = 0;
};

// What a row with a parent changes of the parent's contents.
struct VehicleTypeChanges {
    char modelName[kModelNameBytes] = {};  // replaces the parent's when not empty
    uint8_t emptyCarried = 0;  // empties the carried list and the item counts first
    std::array<AmmoLoadEntry, 6> carriedAdditions{};
    std::array<CarriedItemRecord, 2> itemAdditions{};
    uint8_t emptyReserve = 0;
    std::array<AmmoLoadEntry, 6> reserveAdditions{};
    // The mobility block of the row (weight, speed, power) replaced whole.
    uint8_t replaceMobility = 0;
    float weight = 0, maxSpeed = 0, power = 0;
    // The pair of name indices replaced.
    uint8_t replaceNames = 0;
    uint32_t nameVariant = 0, nameBracketed = 0;
};

struct VehicleType {
    uint32_t row = 0;
    uint32_t identifier = 0;  // persistent, saved as u16
    uint32_t parent = 0;
    uint32_t noInheritance = 0;  // non-zero: never resolved from its parent
    VehicleTypeChanges changes;
    uint32_t catalogueCategory = 0;
    uint32_t nameBase = 0, nameVariant = 0, nameBracketed = 0;  // "name" text indices; 0 none
    uint32_t nameLong = 0, nameShort = 0;
    uint32_t suspensionClass = 0;
    // The mobility block.
    float weight = 0;  // tonnes
    float maxSpeed = 0;  // m/s; not above 0 for static types
    float power = 0;  // horsepower
    float length = 0, hullLength = 0, width = 0, height = 0;  // m
    float sizeHeight = 0, visibleHeight = 0;  // m
    uint32_t movementValue = 0;
    // The row of the contact class table the vehicle is marked and named
    // under (its group 2 holds the tanks); the vehicle reports it as its kind code.
    uint32_t kindCode = 0;
    uint32_t targetClass = 0;
    uint32_t crewTransferValue = 0;
    uint8_t weaponsFlag = 0;
    uint8_t controllerFlag = 0;  // the crew counts apart from the passengers
    uint32_t combatantState = 0;
    uint32_t mobilityClass = 0;
    float turningSpeed = 0, turningRadius = 0;  // m/s and m: the hull's turn rate
    float pivotAbility = 0;  // 0..1: share of the yaw rate kept at rest
    float groundPressure = 0;  // psi
    float charge = 0;  // demolition charge, kg
    std::array<LocationRecord, kMaxLocations> locations{};
    std::array<CrewPositionRecord, kMaxCrewPositions> crew{};
    std::array<HatchRecord, kMaxHatches> hatches{};
    std::array<ComponentRecord, kMaxComponents> components{};
    std::array<ArmourPlate, kMaxArmourPlates> plates{};
    uint32_t reactiveArmourValue = 0;  // row of the reactive armour table
    // The armour plates' hardness class, how readily hits set it off (1
    // normal), its fuel and its fire class.
    uint32_t nationClass = 0;
    float vulnerability = 1.0f;
    uint32_t fuelKind = 1;  // 0 diesel, 1 petrol, 2 high octane
    float fuelLoad = 0;
    uint32_t fireClass = 1;
    float partLossChance = 0, vehicleLossChance = 0;
    uint32_t crewProtectionClass = 1;
    AmmoLoadList rack{}, reserve{}, carried{};
    uint32_t chargeStoreKey = 0;
    uint16_t chargeStoreCount = 0;
    std::array<CarriedItemRecord, 2> carriedItems{};
    char modelName[kModelNameBytes] = {};
    uint8_t steeredWheelCount = 0;
    std::array<uint8_t, 4> steeredWheels{};
};

// The table, built on first use with its parents resolved.
const VehicleType& vehicleTypeRow(uint32_t row);  // row 0 outside the table
std::array<VehicleType, kVehicleTypeRows>& mutableVehicleTypeTable();

// Index 0..13 of the first location with the key; 0 when none.
int32_t locationIndex(uint32_t row, LocationKey key);
// Index 0..19 of the first component with the code and instance; fallback - 1 when none.
int32_t componentIndex(uint32_t row, uint32_t code, uint8_t instance, uint8_t fallback);
// Index 0..30 of the first crew position with the key; -fallback when none.
int32_t crewPositionIndex(uint32_t row, CrewPositionKey key, uint8_t fallback);
uint32_t vehicleTypeId(uint32_t row);
// The first row with the identifier; 1 when none.
uint32_t vehicleTypeRowOf(uint32_t identifier);
bool vehicleTypeHasHullArmour(uint32_t row);
// Whether a component up to the first empty record is a weapon system
// (categories 1 to 3).
bool vehicleTypeHasWeapon(const VehicleType& t);

// List lengths: up to the first ending record.
uint32_t locationCount(const VehicleType& t);
uint32_t crewPositionCount(const VehicleType& t);
uint32_t hatchCount(const VehicleType& t);
uint32_t componentCount(const VehicleType& t);

// The rows of other tables a type names.
struct VehicleSystemRow {
    uint32_t code = 0, category = 0, classValue = 0;
    float value = 0;
    uint8_t one = 0, flag = 0;
    uint32_t reference = 0;  // weapon row (category 1), mortar row (3), charge-store row (5)
};
constexpr uint32_t kVehicleSystemRows = 106;
const VehicleSystemRow& vehicleSystemRow(uint32_t code);  // row 0 outside

enum class StorageKind : uint32_t { None = 0, Charges = 1, LauncherCharges = 2, Weapon = 3, Launcher = 4, Mortar = 5 };
struct SystemCategoryRow {
    StorageKind storage = StorageKind::None;
    uint32_t usage = 0;
    uint32_t value = 0, next = 0;
};
constexpr uint32_t kSystemCategoryRows = 17;
const SystemCategoryRow& systemCategoryRow(uint32_t category);
StorageKind componentStorageKind(const VehicleType& t, uint32_t component);

// A seat's hatch kind: the weights a crewman gives modes 2, 1, 0 riding
// opened up (0..2), then closed (3..5); the flag of a seat always exposed.
struct CrewSeatKindRow {
    uint32_t index = 0;
    std::array<float, 6> modeWeights{};
    uint8_t fixedFacing = 0;
};
constexpr uint32_t kCrewSeatKindRows = 14;
const CrewSeatKindRow& crewSeatKindRow(uint32_t kind);

struct SuspensionClassRow {
    uint32_t cls = 0;
    uint8_t stiff = 0, second = 0;
    uint32_t threatRow = 0;
};
constexpr uint32_t kSuspensionClassRows = 11;
const SuspensionClassRow& suspensionClassRow(uint32_t cls);

// Location kind names: the model node names of the locations.
const char* locationKindName(uint32_t kind);  // "" outside 1..4
// Whether a running traverse stops while the crew boards or dismounts.
bool locationKindStopsTraverse(uint32_t kind);

struct HatchKindRow {
    uint32_t kind = 0;
    uint32_t openingMs = 0, closingMs = 0;
    float angleDegrees = 0;
    uint32_t leaves = 0;
    uint8_t flagA = 0, slides = 0;
};
constexpr uint32_t kHatchKindRows = 28;
const HatchKindRow& hatchKindRow(uint32_t kind);  // row 0 outside
inline bool isMovableHatchKind(uint32_t kind) { return kind >= 3 && kind <= 27; }

// Completes every row that names a parent from it, repeating passes until a
// pass resolves none; rows in a parent cycle stay as they are.
void resolveVehicleTypeInheritance(std::array<VehicleType, kVehicleTypeRows>& table);
// Fills the shipped rows (parents not yet resolved).
void fillShippedVehicleTypes(std::array<VehicleType, kVehicleTypeRows>& table);
