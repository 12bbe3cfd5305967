/*
 * Answers questions about one small arm (weight, timing, ranges, handling, recoil and muzzle
 * effects) by looking up constant tables through two stored row numbers, weaponRow and variantRow.
 * The remaining answers depend on live state: loaded type and rounds, deployment, owner and
 * vehicle. Construction fixes the rows before finishConstruction runs, and read and write exchange
 * table ids instead of row numbers. Queries about a round mostly go through ammunitionIndex, which
 * turns a requested type into a position in the row's ammunition list. What the tables cannot
 * tell, such as bracing, light or vehicle factors, is asked of currentWeaponWorld.
 */
#include "weapons/weapon/small_arms.h"

#include <algorithm>
#include <cmath>

#include "core/io/stream.h"
#include "core/math/small_math.h"
#include "core/text/text_database.h"
#include "weapons/ammunition/ammunition_queries.h"
#include "weapons/ballistics/range_table.h"
#include "weapons/choice/weapon_choice.h"
#include "weapons/items/equipment_reader.h"
#include "weapons/vision/sighting.h"
#include "weapons/support/support_tables.h"
#include "weapons/weapon/weapon_world.h"
#include "weapons/weapon_random.h"

namespace {
constexpr float kSmallArmsPi = 3.14159265f;
constexpr float kSmallArmsRadians = kSmallArmsPi / 180.0f;
// The round mass counted for the canister pellet type's load.
constexpr uint32_t kPelletLoadType = 546;
constexpr float kPelletLoadMassKg = 0.015286f;

// Row 0 of the ammunition table counts as no ammunition, so valid types start at 1.
bool isAmmunitionType(uint32_t type) { return type >= 1 && type < kAmmunitionRows; }
bool isGunKind(uint32_t kind) { return kind >= 6 && kind <= 11; }

// A gun's and a carriage's turning speed falls with its weight.
float weightTurnFactor(float weightKg) { return 104.74075f / (weightKg + 111.67283f) + 0.07039916f; }

// r in [1, 1 + s) or its inverse, by an even chance.
float smallArmsRandomFactor(float s) {
    // The first draw sets the size and the second the direction. With s = 0.15 and a first draw of
    // 0.5, the result is 1.075 or its inverse, about 0.93.
    const float f = 1.0f + s * weaponDraw01();
    return weaponDraw01() < 0.5f ? f : 1.0f / f;
}

// Factor on the dispersion of mounted weapons by range: eightfold at 100, falling to the row's own
// figure at 1000. The static is built on the first call, so the returned reference stays valid.
const FloatCurve& mountedDispersionCurve() {
    static const FloatCurve curve = [] {
        FloatCurve c;
        c.addPoint(100.0f, 8.0f);
        c.addPoint(200.0f, 6.0f);
        c.addPoint(400.0f, 3.0f);
        c.addPoint(800.0f, 1.5f);
        c.addPoint(1000.0f, 1.0f);
        return c;
    }();
    return curve;
}

// Lowers the kick per shot for fast-firing weapons: full at 600 rounds a minute, 0.8 at 1350.
const FloatCurve& recoilRateCurve() {
    static const FloatCurve curve = [] {
        FloatCurve c;
        c.addPoint(600.0f, 1.0f);
        c.addPoint(1350.0f, 0.8f);
        return c;
    }();
    return curve;
}
}  // namespace

// An out-of-range row falls back to row 1, but an out-of-range variant falls back to 0, which
// means no variant.
SmallArms::SmallArms(uint32_t row, uint32_t variant, uint32_t nation, Vehicle* mountedIn)
    : Weapon(nation, mountedIn), weaponRow(row < kWeaponRows ? row : 1), variantRow(variant < kWeaponRows ? variant : 0) {
    finishConstruction();
}

// Chooses the row from a type, quality and nation. The range checks come after
// resolveWeaponVariant because both numbers pass through it first; kit is needed for the call only
// and is dropped.
SmallArms::SmallArms(uint32_t type, Vehicle* mountedIn, uint32_t quality, uint32_t nation)
    : Weapon(nation, mountedIn) {
    uint32_t kit = 0;
    uint32_t picked = pickWeaponType(type, quality, nation, kit, true);
    uint32_t variant = 0;
    resolveWeaponVariant(picked, variant);
    weaponRow = picked < kWeaponRows ? picked : 1;
    variantRow = variant < kWeaponRows ? variant : 0;
    finishConstruction();
}

// Used by read: it takes the rows as given and leaves finishConstruction to the caller, which
// skips it for mounted weapons.
SmallArms::SmallArms(const WeaponRecord& record, uint32_t row, uint32_t variant, uint32_t dataVersion)
    : Weapon(record, dataVersion), weaponRow(row), variantRow(variant) {}

std::unique_ptr<SmallArms> SmallArms::ofRow(uint32_t row, uint32_t variant, uint32_t nation, Vehicle* mountedIn) {
    return std::unique_ptr<SmallArms>(new SmallArms(row, variant, nation, mountedIn));
}

std::unique_ptr<SmallArms> SmallArms::read(Stream& stream, uint32_t dataVersion) {
    WeaponRecord record;
    uint16_t rowId = 0, variantId = 0;
    // The conditions run left to right, so this is also the order of the fields in the stream. A
    // failure at any of them gives null before a weapon is built.
    if (!readWeaponRecord(record, stream, dataVersion) || !readU16(stream, rowId) || !readU16(stream, variantId))
        return nullptr;
    // Id 0 is row 0's: no variant.
    const uint32_t variant = variantId == 0 ? 0 : weaponRowById(variantId);
    auto weapon = std::unique_ptr<SmallArms>(new SmallArms(record, weaponRowById(rowId), variant, dataVersion));
    // A mounted weapon is drawn by its vehicle and builds no model of its own.
    if (record.vehicleId == 0) weapon->finishConstruction();
    return weapon;
}

// The fields must stay in the order that read expects. The kind byte is optional because read
// starts after it.
void SmallArms::write(Stream& stream, bool withKind) const {
    if (withKind) writeU8(stream, uint8_t(EquipmentKind::SmallArms));
    writeWeaponRecord(stream);
    writeU16(stream, uint16_t(row().weaponId));
    // Writes 0 for no variant, which read maps back to variant row 0 without a lookup.
    writeU16(stream, uint16_t(variantRow != 0 ? weaponTableRow(variantRow).weaponId : 0));
}

// A barrel length of 50 calibres gives the prefix "L/50 "; figures below 1 give none. Without an
// active text database only the prefix is returned, which may be empty.
std::string SmallArms::displayName() const {
    const WeaponRow& r = shownRow();
    std::string text;
    if (r.barrelCalibres >= 1) text += "L/" + std::to_string(r.barrelCalibres) + " ";
    if (activeTextDatabase) text += activeTextDatabase->lookup("name", r.nameNumber);
    return text;
}

// A variant's model comes from the variantModel field of the base row, not from the variant's own
// row. holdStyle and pieceStyle follow the same rule.
bool SmallArms::modelName(std::string& out) const {
    out = weaponModel(variantRow != 0 ? row().variantModel : row().model).modelName;
    return true;
}

// Adds the loaded rounds with a factor for their packing: 2.6 below 19 mm, otherwise 1.5, also for
// an invalid type. Fifty 8 mm rounds of 0.012 kg add 50 * 0.012 * 2.6 = 1.56 kg.
float SmallArms::weight(bool withAmmunition) const {
    float w = row().weightKg;
    if (!withAmmunition) return w;
    const bool valid = isAmmunitionType(loadedType);
    const float mass = loadedType == kPelletLoadType ? kPelletLoadMassKg : ammunitionTableRow(loadedType).massKg;
    const float packing = valid && ammunitionTableRow(loadedType).calibreMm < 19.0f ? 2.6f : 1.5f;
    return w + float(roundsLoaded) * mass * packing;
}

uint32_t SmallArms::holdStyle() const { return weaponModel(variantRow != 0 ? row().variantModel : row().model).holdStyle; }

// Falls back to the default ammunition when the loaded type is not valid, so callers get a usable
// row even for an empty weapon.
const AmmunitionRow& SmallArms::firedRow() const {
    return ammunitionTableRow(isAmmunitionType(loadedType) ? loadedType : defaultAmmunitionType());
}

// On foot the crew decides, in a vehicle the calibre does: a mounted weapon of exactly 19 mm is
// not heavy.
bool SmallArms::isHeavy() const {
    if (isFlamethrower()) return true;
    if (!vehicle) return isCrewServed();
    return ammunitionTableRow(defaultAmmunitionType()).calibreMm > 19.0f;
}

// The first test that matches wins, so the order sets the rank from 7 down to 1. Category 5 is
// reached only by unmounted weapons, since a mounted one above 19 mm is already heavy.
uint32_t SmallArms::category() const {
    if (isHeavy()) return 7;
    if (isPreferred()) return 6;
    if (ammunitionTableRow(defaultAmmunitionType()).calibreMm > 19.0f) return 5;
    if (variantRow != 0 || opticsDevice(row().visionDevice).visionKind != 0) return 4;
    if (row().maximumRange >= 350.0f && isGunKind(row().weaponKind)) return 3;
    return isShortRange() ? 1 : 2;
}

// Short-range weapons score just their category, far below the others. Elsewhere the category
// counts in hundreds: category 3 with 10 in each soldier band and 2 in each class 4 band gives 300
// + 5 * 22 = 410.
uint32_t SmallArms::preferenceScore() const {
    if (isShortRange()) return category();
    uint32_t sum = 0;
    const RangeRecord& soldiers = weaponClassRange(row().weaponClass, 0);
    const RangeRecord& class4 = weaponClassRange(row().weaponClass, 4);
    for (uint32_t band = 0; band < 5; ++band) sum += 2u * soldiers[band] + class4[band];
    return category() * 100 + sum;
}

// Judged by the default ammunition, so the answer does not change with what is loaded.
bool SmallArms::isFlamethrower() const { return ammunitionTableRow(defaultAmmunitionType()).projectileKind == 34; }

bool SmallArms::isLongRange() const {
    return isCrewServed() || row().weaponClass == 2 || row().weaponClass == 3 || row().maximumRange >= 950.0f;
}

bool SmallArms::isSmallCalibre() const {
    float limit = 11.0f;
    if (vehicle) {
        limit = currentWeaponWorld().vehicleSmallCalibreLimit(*vehicle);
        // Written as a negation so that zero, negative and NaN limits all fall back to 19 mm.
        if (!(limit > 0.0f)) limit = 19.0f;
    }
    return ammunitionTableRow(defaultAmmunitionType()).calibreMm < limit;
}

// Code 3 is the answer for a mounted weapon or one lacking its parts, whatever the posture.
// Otherwise the deployed or undeployed set applies, and postures above 2 count as 2.
uint32_t SmallArms::handlingCode(uint32_t posture, bool adjust) const {
    if (vehicle || !hasRequiredParts()) return 3;
    const auto& codes = row().handlingCodes[isDeployed() ? 1 : 0];
    const uint32_t p = std::min<uint32_t>(posture, 2);
    uint32_t code = codes[p];
    // A braced owner in posture 0 or 1 may use the code of posture 2. Codes are not a plain
    // ranking: 1 replaces even 0, while other codes are taken only when lower.
    if (adjust && p <= 1 && owner && currentWeaponWorld().ownerIsBraced(*owner, p)) {
        if (codes[2] == 1 || codes[2] < code) code = codes[2];
    }
    return code;
}

// Reload time rises with magazine size and levels off: 7 rounds take about 0.18 s, 30 about 7.7 s
// and 100 about 10 s. For very small loads the formula goes negative, so the result is held at 0
// before the unsigned conversion.
uint32_t magazineReloadMs(int32_t roundsPerLoad) {
    const float n = float(std::clamp(roundsPerLoad, 1, 100));
    return uint32_t(std::max(0.0f, (1.0f / (418.6291f * std::pow(n, -2.8150008f) + 0.09556486f) - 0.357734f) * 1000.0f));
}

uint32_t SmallArms::reloadTime(uint32_t) const {
    const WeaponRow& r = row();
    // Loads below 7 rounds use the weapon kind's time, because the magazine formula would give 0
    // ms for 5 rounds.
    if ((r.loadingClass == 4 || r.loadingClass == 5) && r.roundsPerLoadCarried >= 7)
        return magazineReloadMs(r.roundsPerLoadCarried);
    return weaponKind(r.weaponKind).reloadTimeMs;
}

bool SmallArms::isQuickWeapon(bool flag) const {
    if (isCrewServed() || (!flag && isPreferred())) return false;
    uint32_t posture = 0;
    // Only whether both postures can be had matters here; the posture values returned are ignored.
    if (!postureFor(1, posture) || !postureFor(0, posture)) return false;
    // The calibre limit of 11 mm applies only to an owner kept in a vehicle; without an owner the
    // weapon passes.
    if (!owner || !currentWeaponWorld().ownerKeptInVehicle(*owner)) return true;
    return ammunitionTableRow(defaultAmmunitionType()).calibreMm <= 11.0f;
}

// Moves the aim point in place after a shot. The angle e starts from about 0.16 degrees scaled by
// rate of fire, then by how the weapon is held.
void SmallArms::applyRecoil(const Vec3& origin, Vec3& target, uint32_t posture) const {
    int32_t remainder = 0;
    // loadsCarried is called for its return value; the remainder is not used. Weapons with two or
    // more loads, very fast ones and flamethrowers do not kick.
    if (loadsCarried(remainder) >= 2 || cyclicRate() > 2000 || isFlamethrower()) return;
    const float a = recoilRateCurve().valueAt(float(cyclicRate())) * 0.0027925267f;
    float e = 0.0f;
    if (vehicle) {
        e = a * currentWeaponWorld().vehicleRateFactor(*vehicle, *this) * 0.07f;
    } else if (isDeployed()) {
        e = a * 0.2f;
    } else {
        const uint32_t code = handlingCode(posture, true);
        if (code == 1) {
            e = 0.25f * a;
        } else {
            const float scale = code == 0 ? 1.0f : code == 2 ? 2.0f : 4.0f;
            float v = 0.0f;
            muzzleVelocity(kDefaultAmmunition, v);
            // Freely held weapons kick with the round's mass times velocity squared: 0.01 kg at
            // 800 m/s gives 6400 / 3500, about 1.83 times the base angle for code 0. Code 2
            // doubles that, and higher codes quadruple it.
            e = a * scale * ammunitionTableRow(defaultAmmunitionType()).massKg * v * v / 3500.0f;
        }
    }
    Vec3 relative = target - origin;
    // The kick has a fixed upward part and a larger part in a random direction around the line of
    // fire.
    relative.rotateElevation(0.7f * e);
    relative.deflectToward(weaponDraw01() * 2.0f * kSmallArmsPi, 1.5f * e);
    target = origin + relative;
}

bool SmallArms::isReady(bool flag, bool strict) const {
    if (isFlamethrower() && owner && currentWeaponWorld().ownerKeptInVehicle(*owner)) return false;
    // The base is asked with false because the flag, which demands a loaded round, is checked here
    // against roundsLoaded.
    if (!Weapon::isReady(false, strict)) return false;
    return !flag || roundsLoaded >= 1;
}

uint32_t SmallArms::stabilisationClass() const {
    return vehicle ? Weapon::stabilisationClass() : row().stabilisationClass;
}

// Looks at every type the row can fire, not at the loaded one; a single matching round is enough.
bool SmallArms::hasAreaFireRounds() const {
    std::set<uint32_t> types;
    collectAmmunitionTypes(types);
    for (uint32_t t : types) {
        const uint32_t k = ammunitionTableRow(t).projectileKind;
        if (k == 6 || k == 35 || k == 39) return true;
    }
    return false;
}

// A mounted figure of 0 means none is given, so the carried figure applies.
int32_t SmallArms::roundsPerLoad() const {
    return vehicle && row().roundsPerLoadMounted != 0 ? row().roundsPerLoadMounted : row().roundsPerLoadCarried;
}

// Row 27 qualifies without being deployed. The weight test includes loaded rounds, so a weapon
// near 275 kg can change its answer as it empties.
bool SmallArms::isAntiAircraftCapable() const {
    if (weaponRow == 27) return true;
    if (!isCrewServed() || !isDeployed()) return false;
    if (weight(true) >= 275.0f) return true;
    return row().antiAircraft != 0;
}

bool SmallArms::isShortRange() const { return row().maximumRange < 150.0f && !isGunKind(row().weaponKind); }

bool SmallArms::isArtilleryPiece() const { return pieceRowForWeapon(weaponRow) != 0; }

// The flag separates two kinds of refusal: it is true only when classes 6 and 8 are the reason,
// and false for every other result.
bool SmallArms::suitsGeneralFire(bool& flag) const {
    flag = false;
    if (ammunitionTableRow(defaultAmmunitionType()).ammunitionClass == 2 || isCrewServed() || isPreferred())
        return false;
    const uint32_t c = row().weaponClass;
    if (c == 6 || c == 8) {
        flag = true;
        return false;
    }
    return c != 2 && c != 3;
}

void emitShotSmoke(const Vec3& point, const Vec3& direction, float calibreMm, float speed) {
    const float c = calibreMm;
    const float l = direction.length();
    // A zero direction would divide by zero, so the x axis stands in for it.
    const Vec3 unit = l > 0.0f ? direction * (1.0f / l) : Vec3(1.0f, 0.0f, 0.0f);
    const Vec3 velocity = unit * (std::pow(std::min(c, 75.0f), 0.6f) * 0.00016f * speed * smallArmsRandomFactor(0.15f));
    // Smoke lifetime grows with the full calibre, while the calibre used for drift speed is capped
    // at 75. A 10 mm shot gives 550 + 600, plus a random part of up to 400.
    const uint32_t life = uint32_t(55.0f * c) + uint32_t(weaponDraw01() * 400.0f) + 600u;
    const float size = c * 0.00018f * speed * smallArmsRandomFactor(0.15f);
    const float growth = 0.4f * smallArmsRandomFactor(0.1f);
    currentWeaponWorld().emitMuzzleSmoke(point, velocity, life, size, growth);
}

void SmallArms::muzzleEffects(uint32_t, const Vec3& point, const Vec3& direction) {
    // Must run while the fired round is still counted in roundsLoaded, or the last shot shows no
    // effect.
    if (roundsLoaded < 1) return;
    const float c = firedRow().calibreMm;
    float v = 0.0f;
    muzzleVelocity(kLoadedAmmunition, v);
    if (!isFlamethrower()) emitShotSmoke(point, direction, c, v);
    if (row().muzzleFlash) currentWeaponWorld().spawnMuzzleFlash(point, direction, c * c * c * v * v, c > 19.5f, owner);
}

// Returns 0 when the loading class is not listed, unless anyLoading is set. Between 6.6 and 8.7 mm
// the round's mass decides: a 7.6 mm round of 0.008 kg is class 1, one of 0.010 kg is class 2.
uint32_t SmallArms::calibreClass(bool anyLoading) const {
    if (!anyLoading) {
        const uint32_t l = row().loadingClass;
        if (!(l == 1 || l == 3 || l == 4 || l == 6 || l == 7)) return 0;
    }
    const AmmunitionRow& r = ammunitionTableRow(defaultAmmunitionType());
    const float c = r.calibreMm;
    if (c > 17.0f) return 5;
    if (c > 11.9f) return 4;
    if (c > 8.7f) return 3;
    if (c < 6.6f) return 1;
    return r.massKg < 0.008424f ? 1 : 2;
}

int32_t SmallArms::loadsCarried(int32_t& remainder) const {
    // At least 1, so that the remainder below never divides by zero. With 2 loads and 7 rounds
    // loaded, the remainder is 1.
    const int32_t n = std::max(1, row().loadsCarried);
    remainder = roundsLoaded % n;
    return n;
}

// Reads the undeployed codes on purpose, so the answer stays the same after the weapon is set up.
bool SmallArms::needsSetupToFire() const {
    const auto& codes = row().handlingCodes[0];
    return isCrewServed() && codes[0] == 3 && codes[1] == 3 && codes[2] == 3;
}

float SmallArms::mountFactor() const {
    if (isDeployed() || vehicle) return 1.0f;
    if (row().handlingCodes[0][2] == 1 || row().weaponClass == 2 || row().weaponClass == 3) return 0.5f;
    if (ammunitionTableRow(defaultAmmunitionType()).fillerKg > 0.0f) return 0.4f;
    return 0.0f;
}

uint32_t SmallArms::aimTime(uint32_t level, bool random, bool laying, float range, float targetElevation) const {
    uint32_t t = Weapon::aimTime(level, random, laying, range, targetElevation);
    // Adds 30 for each unit of range beyond 100: at 300 the extra is 200 / 500 * 15000 = 6000.
    // Crew-served weapons are exempt.
    if (range > 100.0f && !isCrewServed() && owner && currentWeaponWorld().ownerAimsLongRange(*owner))
        t += uint32_t((range - 100.0f) / 500.0f * 15000.0f);
    if (laying) addAimTime(t, range, targetElevation);
    if (isFlamethrower()) t += vehicle ? 3000u : 5000u;
    return t;
}

uint32_t SmallArms::burstRate() const { return std::min<uint32_t>(sustainedRate(), 70); }

uint32_t SmallArms::sustainedRate() const {
    // A rate of 0 in the row means that the weapon kind's default applies.
    return row().sustainedRate != 0 ? row().sustainedRate : weaponKind(row().weaponKind).defaultSustainedRate;
}

uint32_t SmallArms::cyclicRate() const { return std::max<uint32_t>(1, row().cyclicRate); }

float SmallArms::accuracyFactor() const { return isGunKind(row().weaponKind) ? 0.95f : 0.88f; }

uint32_t SmallArms::pieceStyle() const {
    return weaponModel(variantRow != 0 ? row().variantModel : row().model).pieceStyle;
}

const RangeRecord& SmallArms::rangeRecord(uint32_t targetClass) const {
    return weaponClassRange(row().weaponClass, targetClass);
}

void SmallArms::collectAmmunitionTypes(std::set<uint32_t>& types) const {
    const WeaponRow& r = row();
    for (uint32_t i = 0; i < weaponAmmunitionCount(r); ++i) types.insert(r.ammunitionList[i].ammunitionType);
}

// An index past the end gives the last position, and a weapon without positions gives entry 0. The
// cap of 4 keeps the access within the five entries that crewPositionCount can report.
const CrewPositionEntry& SmallArms::crewPosition(uint32_t index) const {
    const uint32_t count = crewPositionCount();
    const uint32_t i = count == 0 ? 0 : std::min(index, count - 1);
    return crewLayout(row().crewLayout).positions[std::min<uint32_t>(i, 4)];
}

void SmallArms::fireSounds(uint32_t& first, uint32_t& second) const {
    first = row().fireSound;
    second = row().secondSound;
}

float SmallArms::minimumRange(uint32_t type) const {
    // Replaces request codes such as kLoadedAmmunition with a real type in the local copy, so it
    // must come before the validity check.
    resolveAmmunitionType(type);
    if (!isAmmunitionType(type)) type = defaultAmmunitionType();
    return warheadRow(ammunitionTableRow(type).warhead).minimumRange;
}

float SmallArms::maximumRange(uint32_t type) const {
    const int32_t i = ammunitionIndex(type);
    // A limit set for the round overrides the row's range. The index must be tested first, since
    // -1 cast to unsigned would read far outside the list.
    if (i >= 0 && row().ammunitionList[uint32_t(i)].rangeLimit > 0.0f) return row().ammunitionList[uint32_t(i)].rangeLimit;
    return row().maximumRange;
}

float SmallArms::dispersion(uint32_t type, float range) const {
    float d = row().dispersion;
    if (vehicle && isGunKind(row().weaponKind)) d *= mountedDispersionCurve().valueAt(range);
    resolveAmmunitionType(type);
    // Added after the mounted factor, so it is not scaled: a mounted gun kind with 0.001 at range
    // 200 has 0.006, and about 0.00689 with this round.
    if (isAmmunitionType(type) && ammunitionTableRow(type).projectileKind == 23) d += 0.0008901179f;
    return d;
}

// Succeeds even for a type the weapon does not list, giving 700, so applyRecoil and fireSignature
// need not check the result.
bool SmallArms::muzzleVelocity(uint32_t type, float& out) const {
    const int32_t i = ammunitionIndex(type);
    out = i < 0 ? 700.0f : row().ammunitionList[uint32_t(i)].muzzleVelocity;
    return true;
}

const RangeTable* SmallArms::rangeTable(uint32_t type) const {
    const int32_t i = ammunitionIndex(type);
    // An unlisted type uses the table of the first ammunition entry.
    return requireWeaponRangeTable(weaponRow, i < 0 ? 0u : uint32_t(i));
}

float SmallArms::fireSignature() const {
    WeaponWorld& world = currentWeaponWorld();
    const AmmunitionRow& round = firedRow();
    float v = 0.0f;
    muzzleVelocity(kLoadedAmmunition, v);
    const float light = world.ambientLight();
    // A round with launch blast raises surface classes 0 and 1 to 2; higher classes stay as they
    // are.
    const uint32_t surface = surfaceClass < 2 && round.launchBlast ? 2u : surfaceClass;
    // A flash counts fully at light 0 and only 0.18 at light 1, where dust adds its share. For
    // 0.01 kg at 800 m/s in darkness the signature is about 542 with a flash and 251 without; 200
    // is the base.
    const float seen = row().muzzleFlash ? world.dustSignature(surface) * light + (1.0f - 0.82f * light)
                                         : 0.15f * (1.0f - 0.82f * light);
    return v * (std::pow(round.massKg, 0.3f) * 1.7f) * seen + 200.0f;
}

uint32_t SmallArms::isCarriedOnBack() const { return !isCrewServed() && !isPistolClass() ? 1u : 0u; }

uint32_t SmallArms::crewPositionCount() const {
    const WeaponRow& r = row();
    // Checked before the layout, so a row without a traverse figure has two positions even with
    // layout 0.
    if (r.traverseLimitDeg == 0.0f) return 2;
    switch (r.crewLayout) {
        case 0: return 0;
        case 3: case 9: case 10: return 2;
        case 1: case 2: case 4: case 5: case 7: case 8: case 15: case 16: return 3;
        default: return 5;
    }
}

// A weapon of 100 kg takes 29. Having its parts halves that to 14, and an upper-storey cell then
// adds a full 120, giving 134. Without a cell neither adjustment applies.
uint32_t SmallArms::setupTime(const uint32_t* cell) const {
    uint32_t s = uint32_t(std::pow(row().weightKg, 0.8734937f) * 0.19366395f + 19.137287f);
    if (!cell) return s;
    if (!vehicle && needsParts() && hasRequiredParts()) s /= 2;
    if (currentWeaponWorld().cellNeedsUpperStorey(*cell, *this)) s += 120;
    return s;
}

uint32_t SmallArms::packUpTime() const {
    // Nothing to pack when the weapon can move and is either mounted or needs no parts. Otherwise
    // the longer of the move delay and the weight-based time counts, 36 for 100 kg.
    if ((vehicle || !needsParts()) && canMove()) return 0;
    const uint32_t own = uint32_t(std::pow(row().weightKg, 0.856232f) * 0.5044376f + 10.096852f);
    return std::max(moveDelay(), own);
}

float SmallArms::traverseLimit() const {
    // A figure of 0 means unset and gives 20 degrees.
    return row().traverseLimitDeg == 0.0f ? 0.3490658f : row().traverseLimitDeg * kSmallArmsRadians;
}

float SmallArms::lowestElevation() const {
    const float low = row().lowestElevationDeg;
    // The row's limit is extended by 15 degrees but stops at -89: -10 becomes -25, and -80 becomes
    // -89. A 0 in the row counts as unset and gives -45.
    return (low == 0.0f ? -45.0f : std::max(-89.0f, low - 15.0f)) * kSmallArmsRadians;
}

float SmallArms::highestElevation() const {
    const float high = row().highestElevationDeg;
    // Only positive figures are used; 0 or less gives 25 degrees.
    return high > 0.0f ? high * kSmallArmsRadians : 0.4363323f;
}

float SmallArms::elevationRate() const {
    if (row().turnRateDeg != 0.0f) return row().turnRateDeg * 0.533f * kSmallArmsRadians;
    // Without a turn rate in the row, weight decides: at 100 kg the factor is about 0.565 of 40
    // degrees, or 22.6.
    return weightTurnFactor(row().weightKg) * 0.6981317f;
}

float SmallArms::traverseRate() const { return weightTurnFactor(row().weightKg) * 0.7853982f; }

// A turn rate in the row wins over everything, then limberable weapons turn at the normal traverse
// rate. The rest get a third of it, from a base of 15 degrees instead of 45.
float SmallArms::carriageTraverseRate() const {
    if (row().turnRateDeg != 0.0f) return row().turnRateDeg * kSmallArmsRadians;
    if (row().limberable) return traverseRate();
    return weightTurnFactor(row().weightKg) * 0.2617994f;
}

// Returns the first entry that matches the resolved type, or -1. Callers must handle -1 before
// using it as an index; each here has its own fallback.
int32_t SmallArms::ammunitionIndex(uint32_t type) const {
    resolveAmmunitionType(type);
    const WeaponRow& r = row();
    for (uint32_t i = 0; i < weaponAmmunitionCount(r); ++i)
        if (r.ammunitionList[i].ammunitionType == type) return int32_t(i);
    return -1;
}

void SmallArms::weaponDescription(uint32_t rowNumber, const TextDatabase& texts, std::string& text) {
    const WeaponRow& r = weaponTableRow(rowNumber);
    calibreText(ammunitionTableRow(r.ammunitionList[0].ammunitionType), texts, text);
    // A name number of 0 is skipped along with its space, so no double gap appears before the
    // second name.
    if (r.nameNumber != 0) text += " " + texts.lookup("name", r.nameNumber);
    text += " " + texts.lookup("name", r.secondNameNumber);
}
