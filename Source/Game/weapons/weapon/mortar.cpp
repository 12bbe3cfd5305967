/*
 * Implements mortars as weapons over one row of the mortar table, with range tables made for
 * high-angle fire. Minimum range and muzzle speed are read from the range table, since the speed
 * goes with the charge that a distance calls for. The tables are shared by the mortars of a row,
 * sit behind one mutex and are built on first request or ahead of time by
 * prepareMortarRangeTables. When a shot is fired, applyRecoil asks muzzleVelocityAt for the speed,
 * which goes through rangeTable to the shared table, and passes it on to the smoke.
 */
#include "weapons/weapon/mortar.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/io/stream.h"
#include "core/text/text_database.h"
#include "weapons/ammunition/ammunition_queries.h"
#include "weapons/ballistics/range_table.h"
#include "weapons/support/support_tables.h"
#include "weapons/items/equipment_reader.h"
#include "weapons/projectile.h"
#include "weapons/weapon/small_arms.h"
#include "weapons/weapon/weapon_world.h"

namespace {
constexpr uint32_t kMortarPelletLoadType = 546;
constexpr float kMortarPelletLoadMassKg = 0.015286f;
// Mortars are laid up to 89.9 degrees.
constexpr float kMortarHighestElevationDeg = 89.9f;
// A barrel laid this close to the table's elevation fires the table's charge.
constexpr float kMortarLaidTolerance = 0.05235988f;

bool isMortarAmmunitionType(uint32_t type) { return type >= 1 && type < kAmmunitionRows; }

float horizontalGap(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.y - b.y); }

using MortarTables = std::array<std::array<std::unique_ptr<RangeTable>, kMortarAmmunitionEntries>, kMortarRows>;
MortarTables& mortarTables() {
    static MortarTables tables;
    return tables;
}
std::mutex& mortarTablesMutex() {
    static std::mutex m;
    return m;
}
}  // namespace

const RangeTable* mortarRangeTable(uint32_t row, uint32_t entry) {
    if (row >= kMortarRows || entry >= kMortarAmmunitionEntries) return nullptr;
    const MortarAmmunitionEntry& e = mortarTableRow(row).ammunitionList[entry];
    if (!isMortarAmmunitionType(e.ammunitionType)) return nullptr;
    // Held through the build so that two callers cannot fill one slot twice. The mutex is not
    // recursive, so code that holds it must not call this function.
    std::lock_guard<std::mutex> lock(mortarTablesMutex());
    std::unique_ptr<RangeTable>& table = mortarTables()[row][entry];
    if (!table) {
        const AmmunitionRow& a = ammunitionTableRow(e.ammunitionType);
        const TrajectoryRound round{a.dragShape, a.dragDiameterMm, a.massKg, a.dragParameter,
                                    a.motorStartMs, a.motorEndMs, a.motorThrust};
        // No muzzle speed is passed in, unlike for launchers; lookup reports the one that belongs
        // to each distance.
        table = buildHighAngleTable(round, e.rangeLimit, kMortarHighestElevationDeg);
    }
    return table.get();
}

uint32_t builtMortarRangeTables() {
    std::lock_guard<std::mutex> lock(mortarTablesMutex());
    return countBuiltTables(mortarTables());
}

void prepareMortarRangeTables() {
    // Row 0 is left out, and a row ends at its first entry without a table. Each call takes the
    // lock itself, so it must not be held here.
    for (uint32_t row = 1; row < kMortarRows; ++row)
        for (uint32_t entry = 0; entry < kMortarAmmunitionEntries; ++entry)
            if (!mortarRangeTable(row, entry)) break;
}

std::string mortarFullName(uint32_t row) {
    const MortarRow& r = mortarTableRow(row);
    if (!activeTextDatabase) return {};
    std::string text;
    // The calibre is that of the first listed round, and it is written before the names because
    // they are appended to the text.
    calibreText(ammunitionTableRow(r.ammunitionList[0].ammunitionType), *activeTextDatabase, text);
    text += " " + activeTextDatabase->lookup("name", int32_t(r.nameNumber));
    text += " " + activeTextDatabase->lookup("name", 1738);
    return text;
}

Mortar::Mortar(uint32_t mortarRow, Vehicle* mountedIn, uint32_t nation)
    : Weapon(nation, mountedIn), row(mortarRow < kMortarRows ? mortarRow : 1) {
    finishConstruction();
}

Mortar::Mortar(const WeaponRecord& record, uint32_t mortarRow, uint32_t dataVersion)
    : Weapon(record, dataVersion), row(mortarRow) {}

std::unique_ptr<Mortar> Mortar::read(Stream& stream, uint32_t dataVersion) {
    WeaponRecord record;
    uint16_t id = 0;
    if (!readWeaponRecord(record, stream, dataVersion) || !readU16(stream, id)) return nullptr;
    // Older files saved the 2-inch mortar under the id the 45 mm has now.
    if (dataVersion < kMortarIdRenumberVersion && id == 12) id = 7;
    auto weapon = std::unique_ptr<Mortar>(new Mortar(record, mortarRowById(id), dataVersion));
    // A mortar recorded in a vehicle is returned without this step.
    if (record.vehicleId == 0) weapon->finishConstruction();
    return weapon;
}

void Mortar::write(Stream& stream, bool withKind) const {
    if (withKind) writeU8(stream, uint8_t(EquipmentKind::Mortar));
    writeWeaponRecord(stream);
    writeU16(stream, uint16_t(mortar().mortarId));
}

std::string Mortar::displayName() const {
    return activeTextDatabase ? activeTextDatabase->lookup("name", int32_t(mortar().nameNumber)) : std::string();
}

bool Mortar::modelName(std::string& out) const {
    out = mortar().modelName;
    return true;
}

float Mortar::weight(bool withAmmunition) const {
    float w = mortar().weightKg;
    if (withAmmunition) {
        const float mass =
            loadedType == kMortarPelletLoadType ? kMortarPelletLoadMassKg : ammunitionTableRow(loadedType).massKg;
        w += float(roundsLoaded) * mass;
    }
    return w;
}

uint32_t Mortar::handlingCode(uint32_t posture, bool) const {
    // 0 needs both deployment and the exact posture of the row; anything else gives 3, and the
    // adjust argument plays no part.
    return isDeployed() && posture == mortar().firingPosture ? 0u : 3u;
}

bool Mortar::isReady(bool, bool strict) const {
    if (!Weapon::isReady(false, strict)) return false;
    // In a vehicle neither deployment nor a crew is asked for. On the ground the mortar must be
    // deployed and have an owner whose team serves it.
    if (vehicle) return true;
    return isDeployed() && owner && currentWeaponWorld().ownerTeamServes(*owner, *this);
}

bool Mortar::isArtilleryPiece() const { return pieceRowForMortar(row) != 0; }

void Mortar::applyRecoil(const Vec3& origin, Vec3& target, uint32_t) const {
    float v = 0.0f;
    // The speed, like the calibre below, is that of the default round and not of the loaded one.
    // Without a range table v stays 0. The target is read but not changed.
    muzzleVelocityAt(kDefaultAmmunition, &target, v);
    emitShotSmoke(origin, target - origin, ammunitionTableRow(defaultAmmunitionType()).calibreMm, v);
}

// The caller's laying flag and target elevation are dropped, so they have no effect on a mortar's
// aiming time.
uint32_t Mortar::aimTime(uint32_t level, bool random, bool, float range, float) const {
    // The soldier levels give mortar crews no extra allowance.
    return Weapon::aimTime(level, random, false, range, 0.0f);
}

const RangeRecord& Mortar::rangeRecord(uint32_t targetClass) const {
    return weaponClassRange(kMortarWeaponClass, targetClass);
}

void Mortar::collectAmmunitionTypes(std::set<uint32_t>& types) const {
    const MortarRow& r = mortar();
    for (uint32_t i = 0; i < kMortarAmmunitionEntries && r.ammunitionList[i].ammunitionType != 0; ++i)
        types.insert(r.ammunitionList[i].ammunitionType);
}

const CrewPositionEntry& Mortar::crewPosition(uint32_t index) const {
    const uint32_t count = crewPositionCount();
    const uint32_t i = count == 0 ? 0 : std::min(index, count - 1);
    return crewLayout(mortar().crewLayout).positions[std::min<uint32_t>(i, 4)];
}

void Mortar::fireSounds(uint32_t& first, uint32_t& second) const {
    first = mortar().fireSound;
    second = 0;
}

float Mortar::minimumRange(uint32_t type) const {
    const RangeTable* table = rangeTable(type);
    return table ? table->minimumRange() : 0.0f;
}

float Mortar::maximumRange(uint32_t type) const {
    const int32_t i = ammunitionIndex(type);
    // An unlisted type gets 1.0 here, whereas rangeTable gives it the table of entry 0.
    return i < 0 ? 1.0f : mortar().ammunitionList[uint32_t(i)].rangeLimit;
}

float Mortar::dispersion(uint32_t, float) const {
    float bearing = 0.0f, windSpeed = 0.0f;
    if (projectileWorld) projectileWorld->wind(bearing, windSpeed);
    // Each unit of wind speed widens the spread by 4 %, and without a projectile world the wind
    // counts as 0. A wind of 10 gives d0 of about 0.00618, which kind 1 raises to 0.00803 and kind
    // 2 to 0.0552.
    const float d0 = 0.004414437338709831f * (1.0f + 0.04f * windSpeed);
    switch (mortar().dispersionKind) {
        case 1: return 1.3f * d0;
        case 2: return 1.3f * d0 + 0.047123889f;
        case 3: return 1.3f * d0 + 0.017453292f;
        default: return d0;
    }
}

bool Mortar::muzzleVelocityAt(uint32_t type, const Vec3* target, float& out) const {
    out = 0.0f;
    const RangeTable* table = rangeTable(type);
    if (!table) return false;
    float distance = 29999.0f, height = 0.0f;
    Vec3 origin;
    float barrel = 0.0f;
    // Takes the origin and the barrel's elevation from the piece itself. When this is false the
    // search for another charge below is skipped.
    const bool onPiece = isCrewServed() && isDeployed() && piecePose(origin, barrel);
    bool hasOrigin = false;
    if (target) {
        // The vehicle's position goes before the piece's pose, and that before the owner's. With
        // no origin or no target the lookup keeps a distance of 29999 and a height of 0.
        if (vehicle) {
            hasOrigin = currentWeaponWorld().vehiclePosition(*vehicle, origin);
        } else if (onPiece) {
            hasOrigin = true;
        } else if (owner) {
            Quaternion turn = Quaternion::identity();
            hasOrigin = currentWeaponWorld().ownerFrame(*owner, origin, turn);
        }
    }
    if (hasOrigin) {
        distance = horizontalGap(origin, *target);
        height = target->z - origin.z;
    }
    float elevation = 0.0f, speed = 0.0f;
    table->lookup(&elevation, nullptr, &speed, nullptr, distance, height);
    if (onPiece && std::fabs(barrel - elevation) > kMortarLaidTolerance) {
        // Another charge may reach the point at an elevation nearer the barrel's.
        const float scale = barrel > elevation ? 1.05f : 0.95f;
        float tried = distance;
        // Steps 5 % at a time, outward when the barrel is steeper than the table's elevation and
        // inward when it is flatter, reaching at most about 2.65 times or 0.36 of the distance.
        // Another speed is taken as another charge, so lookup must return exactly the same speed
        // within one charge. The first change ends the search, and its speed is kept only if its
        // elevation lies nearer the barrel's.
        for (int i = 0; i < 20; ++i) {
            tried *= scale;
            float e = 0.0f, v = 0.0f;
            table->lookup(&e, nullptr, &v, nullptr, tried, height);
            if (v != speed) {
                if (std::fabs(e - barrel) < std::fabs(elevation - barrel)) speed = v;
                break;
            }
        }
    }
    out = speed;
    return true;
}

const RangeTable* Mortar::rangeTable(uint32_t type) const {
    const int32_t i = ammunitionIndex(type);
    return mortarRangeTable(row, i < 0 ? 0u : uint32_t(i));
}

float Mortar::fireSignature() const {
    const AmmunitionRow& round =
        ammunitionTableRow(isMortarAmmunitionType(loadedType) ? loadedType : defaultAmmunitionType());
    WeaponWorld& world = currentWeaponWorld();
    const float light = world.ambientLight();
    // Surface classes 0 and 1 are raised to 2 only for a round with a launch blast.
    const uint32_t surface = surfaceClass < 2 && round.launchBlast ? 2u : surfaceClass;
    const float dust = world.dustSignature(surface);
    // A 1 kg round gives 340 + 200 = 540 in darkness and about 261 in full light without dust.
    return 1.7f * std::pow(round.massKg, 0.3f) * 200.0f * (1.0f - 0.82f * light + dust * light) + 200.0f;
}

uint32_t Mortar::setupTime(const uint32_t*) const {
    // Rises with weight towards 120 and is cut to a whole number. A 50 kg mortar gives 84, or 42
    // in the rows that take half.
    const uint32_t s = uint32_t(120.07844f - 112.79935f * std::exp(-0.023254383f * mortar().weightKg));
    return row == 0 || row == 3 || row == 4 || row == 9 ? s / 2 : s;
}

uint32_t Mortar::packUpTime() const {
    if ((vehicle || requiredPartTypes()[0] == 0) && canMove()) return 0;
    // A setup time of 84 gives 63, unless moveDelay is longer. A mounted mortar, or one that
    // requires no part, gives 0 as long as it can move.
    return std::max(moveDelay(), uint32_t(0.75f * float(setupTime(nullptr))));
}

float Mortar::traverseLimit() const { return mortar().traverseLimitDeg * 0.017453292f; }

float Mortar::carriageTraverseRate() const {
    // Heavier mortars turn more slowly: from about 0.176 at no weight the rate falls towards
    // 0.0123.
    return (104.74075f / (mortar().weightKg + 111.67283f) + 0.07039916f) * 0.1745329238474369f;
}

uint32_t Mortar::mountCode() const {
    // Goes by row number, as the halving in setupTime does, so moving a row within the table
    // changes both answers.
    switch (row) {
        case 2: case 5: case 7: case 9: case 10: return 1;
        default: return 0;
    }
}

int32_t Mortar::ammunitionIndex(uint32_t type) const {
    // The list holds real types, so a placeholder such as kDefaultAmmunition must be resolved
    // before the search. The first match wins, and a type 0 ends the list.
    resolveAmmunitionType(type);
    const MortarRow& r = mortar();
    for (uint32_t i = 0; i < kMortarAmmunitionEntries && r.ammunitionList[i].ammunitionType != 0; ++i)
        if (r.ammunitionList[i].ammunitionType == type) return int32_t(i);
    return -1;
}
