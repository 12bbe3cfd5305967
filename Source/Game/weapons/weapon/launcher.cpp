/*
 * Implements launchers as weapons whose figures come from one row of the launcher table, with the
 * round in question picking the ammunition, warhead and range table. A launcher is made new from a
 * row number or read back from a stream by its saved id. Queries about a round turn the type into
 * an index in the row's ammunition list, then use that entry or a fallback. Range tables are
 * shared by the launchers of a row, built on first request under one mutex and then kept. A
 * separate function turns the generic launcher types into a real row by mission date.
 */
#include "weapons/weapon/launcher.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/io/stream.h"
#include "core/math/random.h"
#include "core/text/text_database.h"
#include "weapons/ballistics/range_table.h"
#include "weapons/choice/weapon_choice.h"
#include "weapons/items/equipment_reader.h"
#include "weapons/support/support_tables.h"
#include "weapons/weapon/weapon_world.h"
#include "weapons/weapon_random.h"

namespace {
// Per soldier level: how long aiming takes, and how fast reloading goes.
constexpr float kLauncherAimFactor[6] = {1.7f, 1.35f, 1.0f, 0.85f, 0.7f, 0.6f};
constexpr float kLauncherReloadFactor[6] = {0.55f, 0.70f, 0.80f, 0.88f, 0.95f, 1.0001f};
constexpr uint32_t kLauncherPelletLoadType = 546;
constexpr float kLauncherPelletLoadMassKg = 0.015286f;

// Type 0 marks an empty list entry or no round, and the upper bound keeps lookups inside the
// ammunition table.
bool isLauncherAmmunitionType(uint32_t type) { return type >= 1 && type < kAmmunitionRows; }
uint32_t warheadClassOfType(uint32_t type) { return warheadRow(ammunitionTableRow(type).warhead).warheadClass; }
float launcherLevelValue(const float (&values)[6], uint32_t level) { return values[std::min<uint32_t>(level, 5)]; }

// Disposable candidates of the generic types, in the order of their weights.
constexpr uint32_t kDatedLauncherRows[4] = {5, 6, 7, 8};
}  // namespace

uint32_t resolveLauncherType(uint32_t type, bool random, float* chance) {
    if (chance) *chance = 1.0f;
    if (type < kGenericDisposableLauncher) return type;
    if (type > kGenericCertainLauncher) return 0;
    // From here on a date outside the table leaves the reported chance at 0.
    if (chance) *chance = 0.0f;
    const MissionDate date = currentMissionDate ? currentMissionDate() : MissionDate{};
    const int32_t k = launcherDateIndex(date.month, date.year);
    if (k < kLauncherDateFirst || k > kLauncherDateLast) return 0;
    const LauncherDateRow& dated = launcherDateRow(k);
    // A chanceValue of 2.2 gives p = 0.5 and one of 4.4 gives 1.0. The other generic type has p =
    // 1 on any date the table covers.
    const float p = type == kGenericDisposableLauncher ? dated.chanceValue / 4.4f : 1.0f;
    // Asking for the chance skips this draw but not the weighted choice below. Without random, a
    // fixed 0.5 stands in for the draw, so the launcher is granted when p is above 0.5.
    if (chance) {
        *chance = p;
    } else if ((random ? mwcRandom01() : 0.5f) >= p) {
        return 0;
    }
    uint32_t chosen = kDatedLauncherRows[0];
    if (random) {
        float sum = 0.0f;
        for (float w : dated.weights) sum += w;
        // The draw is held below 1 so that left starts under the sum of the weights. With weights
        // 1, 1, 2, 0 and a draw of 0.5, left goes 2, 1, 0, -2 and the third row, 7, is chosen. Row
        // 8 stays chosen when left starts at 0, as it does when the weights are all 0.
        float left = std::clamp(mwcRandom01(), 0.0f, 0.99999f) * sum;
        chosen = kDatedLauncherRows[3];
        if (left > 0.0f) {
            for (size_t i = 0; i < 4; ++i) {
                left -= dated.weights[i];
                if (left < 0.0f) {
                    chosen = kDatedLauncherRows[i];
                    break;
                }
            }
        }
    }
    const LauncherRow& r = launcherTableRow(chosen);
    // A row with a rate of fire or a crew does not count as disposable and is turned into 0.
    return r.rateOfFire == 0 && r.crewServed == 0 ? chosen : 0;
}

std::string launcherFullName(uint32_t row) {
    const LauncherRow& r = launcherTableRow(row);
    if (!activeTextDatabase) return {};
    std::string text = activeTextDatabase->lookup("name", int32_t(r.nameNumber));
    if (r.extraNameNumber != 0) text += " " + activeTextDatabase->lookup("name", int32_t(r.extraNameNumber));
    return text;
}

namespace {
using LauncherTables = std::array<std::array<std::unique_ptr<RangeTable>, kLauncherAmmunitionEntries>, kLauncherRows>;
// To be touched with launcherTablesMutex held, as both users below do.
LauncherTables& launcherTables() {
    static LauncherTables tables;
    return tables;
}
std::mutex& launcherTablesMutex() {
    static std::mutex m;
    return m;
}
}  // namespace

const RangeTable* launcherRangeTable(uint32_t row, uint32_t entry) {
    if (row >= kLauncherRows || entry >= kLauncherAmmunitionEntries) return nullptr;
    const AmmunitionEntry& e = launcherTableRow(row).ammunitionList[entry];
    if (!isLauncherAmmunitionType(e.ammunitionType)) return nullptr;
    // One mutex covers all the rows, so a build holds up other callers. A filled slot is not
    // replaced by any code here, which is why the pointer stays usable after the lock is released.
    std::lock_guard<std::mutex> lock(launcherTablesMutex());
    std::unique_ptr<RangeTable>& table = launcherTables()[row][entry];
    if (!table) {
        const AmmunitionRow& a = ammunitionTableRow(e.ammunitionType);
        // Launcher::maximumRange falls back in the same way. The two must agree, or the table
        // would be built for another range than the weapon reports.
        const float range = e.rangeLimit > 0.0f ? e.rangeLimit : launcherTableRow(row).maximumRange;
        table = buildRangeTable(e.ammunitionType, a.motorStartMs, a.motorEndMs, range, e.muzzleVelocity, a.motorThrust);
    }
    return table.get();
}

uint32_t builtLauncherRangeTables() {
    std::lock_guard<std::mutex> lock(launcherTablesMutex());
    return countBuiltTables(launcherTables());
}

Launcher::Launcher(uint32_t launcherRow, Vehicle* mountedIn, uint32_t nation)
    : Weapon(nation, mountedIn), row(launcherRow < kLauncherRows ? launcherRow : 1) {
    // Runs in the body because row is set by now and virtual calls reach Launcher's overrides,
    // neither of which holds in the Weapon constructor.
    finishConstruction();
}

Launcher::Launcher(const WeaponRecord& record, uint32_t launcherRow, uint32_t dataVersion)
    : Weapon(record, dataVersion), row(launcherRow) {}

std::unique_ptr<Launcher> Launcher::read(Stream& stream, uint32_t dataVersion) {
    WeaponRecord record;
    uint16_t id = 0;
    if (!readWeaponRecord(record, stream, dataVersion) || !readU16(stream, id)) return nullptr;
    auto weapon = std::unique_ptr<Launcher>(new Launcher(record, launcherRowById(id), dataVersion));
    // A record that names a vehicle comes back without this step, so a mounted launcher is
    // returned with its construction unfinished.
    if (record.vehicleId == 0) weapon->finishConstruction();
    return weapon;
}

void Launcher::write(Stream& stream, bool withKind) const {
    if (withKind) writeU8(stream, uint8_t(EquipmentKind::Launcher));
    writeWeaponRecord(stream);
    // The id is saved rather than the row, and read maps it back with launcherRowById, so table
    // rows may move as long as the ids stay the same.
    writeU16(stream, uint16_t(launcher().launcherId));
}

std::string Launcher::displayName() const {
    return activeTextDatabase ? activeTextDatabase->lookup("name", int32_t(launcher().nameNumber)) : std::string();
}

std::string Launcher::secondaryName() const {
    return activeTextDatabase ? activeTextDatabase->lookup("name", int32_t(launcher().extraNameNumber)) : std::string();
}

bool Launcher::modelName(std::string& out) const {
    out = weaponModel(launcher().model).modelName;
    return true;
}

float Launcher::weight(bool withAmmunition) const {
    float w = launcher().weightKg;
    if (withAmmunition) {
        // The pellet load has its own mass here instead of the table's; ten of them add about
        // 0.153 kg.
        const float mass =
            loadedType == kLauncherPelletLoadType ? kLauncherPelletLoadMassKg : ammunitionTableRow(loadedType).massKg;
        w += float(roundsLoaded) * mass;
    }
    return w;
}

uint32_t Launcher::holdStyle() const { return weaponModel(launcher().model).holdStyle; }
uint32_t Launcher::pieceStyle() const { return weaponModel(launcher().model).pieceStyle; }

uint32_t Launcher::preferenceScore() const { return launcher().reusable ? category() * 100 : category(); }

// The ban on firing lying down is tested first, so the support rule can answer 0 for posture 2. In
// other postures a launcher needing support gives 2 unless adjust is set, there is an owner and
// the world reports the owner braced. An undeployed crew-served piece takes its code from the
// table at posture 0 and gives 3 in the others.
uint32_t Launcher::handlingCode(uint32_t posture, bool adjust) const {
    const LauncherRow& r = launcher();
    if (posture == 2 && !r.mayFireLying) return 3;
    if (!isCrewServed() && r.needsSupport) {
        if (posture == 2) return 0;
        if (!adjust || !owner) return 2;
        return currentWeaponWorld().ownerIsBraced(*owner, posture) ? 0u : 2u;
    }
    if (isCrewServed() && !isDeployed()) return posture == 0 ? r.unsetHandlingCode : 3u;
    return 0;
}

bool Launcher::postureFor(uint32_t posture, uint32_t& out) const {
    if (posture != 0) {
        out = posture;
        return true;
    }
    const bool standing = launcher().mayFireStanding != 0;
    // A refusal still fills out: posture 1 is offered in place of standing while the result is
    // false.
    out = standing ? 0u : 1u;
    return standing;
}

uint32_t Launcher::reloadTime(uint32_t level) const {
    const float f = launcherLevelValue(kLauncherReloadFactor, 2) / launcherLevelValue(kLauncherReloadFactor, level);
    if (isCrewServed() && anyLaunchedWarhead()) {
        const uint32_t rate = std::max<uint32_t>(1, launcher().rateOfFire);
        // 60000 / rate is the milliseconds between shots; 5000 are taken off and at least 5000
        // kept. At rate 4 the base is 10000, which level 0 stretches to about 14545. From rate 6
        // up the base is 5000.
        const int32_t base = std::max(int32_t(60000 / rate) - 5000, 5000);
        return uint32_t(float(base) * f);
    }
    const float m = ammunitionTableRow(defaultAmmunitionType()).massKg;
    // The exponent below 1 makes the time grow more slowly than the mass of the first listed
    // round. A mass of 0 would give about 6877 ms at level 2.
    const int32_t base = int32_t(std::pow(m + 0.26755452f, 0.4499229f) * 3789.7307f + 4783.662f);
    return uint32_t(float(base) * f);
}

bool Launcher::isQuickWeapon(bool flag) const {
    return flag && !isCrewServed() && launcher().backBlastClass == 0;
}

bool Launcher::anyLaunchedWarhead() const {
    std::set<uint32_t> types;
    collectAmmunitionTypes(types);
    for (uint32_t t : types)
        if (isLaunchedWarheadClass(warheadClassOfType(t))) return true;
    return false;
}

bool Launcher::isReady(bool flag, bool strict) const {
    if (flag && roundsLoaded < 1) return false;
    if (!Weapon::isReady(false, strict)) return false;
    // With strict, one launched warhead anywhere in the row's list refuses the launcher, whatever
    // is loaded.
    if (strict && anyLaunchedWarhead()) return false;
    WeaponWorld& world = currentWeaponWorld();
    if (vehicle) {
        if (world.vehicleFreesLauncher(*vehicle)) return true;
        // In a vehicle that does not free the launcher the round decides: of the launched classes
        // 6 to 14, only 10, 12 and 13 pass.
        const uint32_t c = warheadClassOfType(loadedOrDefaultType());
        return c <= 5 || c == 10 || c == 12 || c == 13;
    }
    if (owner && world.ownerKeptInVehicle(*owner)) return false;
    // An undeployed piece is still ready if its table code is other than 3, the same code
    // handlingCode gives for it at posture 0.
    if (isCrewServed() && !isDeployed()) return launcher().unsetHandlingCode != 3;
    return true;
}

bool Launcher::isArtilleryPiece() const { return pieceRowForLauncher(row) != 0; }

uint32_t Launcher::loadingClass() const {
    if (roundsLoaded < 1 || !isLauncherAmmunitionType(loadedType)) return 0;
    const uint32_t m = ammunitionTableRow(loadedType).roundModel;
    // Models 14 and 15 count only while the owner holds this very weapon; the others count
    // wherever the launcher is.
    const bool drawn = m == 2 || m == 3 || m == 4 || m == 5 || m == 9 || m == 13 || m == 17 ||
                       ((m == 14 || m == 15) && owner && currentWeaponWorld().isHeldWeapon(*owner, *this));
    return drawn ? 2u : 0u;
}

float Launcher::mountFactor() const {
    if (anyLaunchedWarhead()) return 0.0f;
    return isDeployed() || vehicle ? 1.0f : 0.75f;
}

uint32_t Launcher::aimTime(uint32_t level, bool random, bool laying, float range, float targetElevation) const {
    uint32_t type = kLoadedAmmunition;
    resolveAmmunitionType(type);
    uint32_t t = 0;
    if (isLauncherAmmunitionType(type) && isLaunchedWarheadClass(warheadClassOfType(type))) {
        // With a row factor of 1 this is about 13600 ms at level 0, 8000 at level 2 and 4800 at
        // level 5.
        float ms = float(int32_t(launcherLevelValue(kLauncherAimFactor, level) * 8000.0f * launcher().aimTimeFactor));
        if (random) {
            // The first draw sets the size of the change, up to 20 %, and the second its
            // direction, so 8000 ends between about 6667 and 9600.
            const float g = 1.0f + weaponDraw01() * 0.2f;
            ms = weaponDraw01() < 0.5f ? ms * g : ms / g;
        }
        t = uint32_t(std::max(0.0f, ms));
    } else {
        t = std::max<uint32_t>(Weapon::aimTime(level, random, laying, range, targetElevation), 2500);
    }
    if (laying) addAimTime(t, range, targetElevation);
    return t;
}

uint32_t Launcher::sustainedRate() const {
    const uint32_t rate = launcher().rateOfFire != 0 ? launcher().rateOfFire : 5u;
    return std::max<uint32_t>(rate, 2);
}

void Launcher::countInto(uint32_t* counts) const {
    if (!counts) return;
    // The categories come from the tables; one past the sixteen counts is dropped.
    constexpr uint32_t kCountWords = 16;
    const uint32_t own = launcher().tallyCategory;
    if (own < kCountWords) counts[own] += 1;
    if (isLauncherAmmunitionType(loadedType) && roundsLoaded > 0) {
        const uint32_t round = ammunitionTableRow(loadedType).tallyCategory;
        if (round < kCountWords) counts[round] += uint32_t(roundsLoaded);
    }
}

const RangeRecord& Launcher::rangeRecord(uint32_t targetClass) const {
    return weaponClassRange(launcher().weaponClass, targetClass);
}

void Launcher::collectAmmunitionTypes(std::set<uint32_t>& types) const {
    const LauncherRow& r = launcher();
    // The first type 0 ends the list, so an entry placed after a gap would not be collected.
    for (uint32_t i = 0; i < kLauncherAmmunitionEntries && r.ammunitionList[i].ammunitionType != 0; ++i)
        types.insert(r.ammunitionList[i].ammunitionType);
}

const CrewPositionEntry& Launcher::crewPosition(uint32_t index) const {
    const uint32_t count = crewPositionCount();
    // An index past the crew gives the last position, and a layout without crew gives position 0.
    const uint32_t i = count == 0 ? 0 : std::min(index, count - 1);
    return crewLayout(launcher().crewLayout).positions[std::min<uint32_t>(i, 4)];
}

void Launcher::fireSounds(uint32_t& first, uint32_t& second) const {
    first = launcher().fireSound;
    second = 0;
}

float Launcher::minimumRange(uint32_t type) const {
    // The type may be a placeholder such as the loaded round. If it resolves to no real round the
    // default one is used, and the larger minimum wins: 10 for the launcher and 25 for the warhead
    // give 25.
    resolveAmmunitionType(type);
    if (!isLauncherAmmunitionType(type)) type = defaultAmmunitionType();
    return std::max(launcher().minimumRange, warheadRow(ammunitionTableRow(type).warhead).minimumRange);
}

float Launcher::maximumRange(uint32_t type) const {
    const int32_t i = ammunitionIndex(type);
    if (i >= 0 && launcher().ammunitionList[uint32_t(i)].rangeLimit > 0.0f)
        return launcher().ammunitionList[uint32_t(i)].rangeLimit;
    return launcher().maximumRange;
}

bool Launcher::muzzleVelocity(uint32_t type, float& out) const {
    const int32_t i = ammunitionIndex(type);
    // A type missing from the list gets 100.0, and the call still returns true.
    out = i < 0 ? 100.0f : launcher().ammunitionList[uint32_t(i)].muzzleVelocity;
    return true;
}

const RangeTable* Launcher::rangeTable(uint32_t type) const {
    const int32_t i = ammunitionIndex(type);
    return launcherRangeTable(row, i < 0 ? 0u : uint32_t(i));
}

float Launcher::fireSignature() const {
    const AmmunitionRow& round =
        ammunitionTableRow(isLauncherAmmunitionType(loadedType) ? loadedType : defaultAmmunitionType());
    if (!round.launchBlast) return 200.0f;
    WeaponWorld& world = currentWeaponWorld();
    const float light = world.ambientLight();
    const float dust = world.dustSignature(surfaceClass < 2 ? 2u : surfaceClass);
    // A 1 kg round gives 1190 + 200 = 1390 in darkness. In full light without dust the bracket
    // falls to 0.18 and the result to about 414. Dust is multiplied by light, so it adds nothing
    // in darkness.
    return 1.7f * std::pow(round.massKg, 0.3f) * 700.0f * (1.0f - 0.82f * light + dust * light) + 200.0f;
}

// crewPosition clamps its index with this count, so it must match the positions each layout really
// fills.
uint32_t Launcher::crewPositionCount() const {
    switch (launcher().crewLayout) {
        case 0: return 0;
        case 3: case 9: case 10: return 2;
        case 1: case 2: case 4: case 5: case 7: case 8: case 15: case 16: return 3;
        default: return 5;
    }
}

uint32_t Launcher::packUpTime() const {
    if ((vehicle || requiredPartTypes()[0] == 0) && canMove()) return 0;
    // A setup time of 240 gives 30 and one of 160 or less gives the floor of 20, unless moveDelay
    // is longer.
    return std::max({setupTime(nullptr) / 8, 20u, moveDelay()});
}

int32_t Launcher::ammunitionIndex(uint32_t type) const {
    resolveAmmunitionType(type);
    return launcherAmmunitionIndex(row, type);
}
