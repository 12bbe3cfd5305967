/*
 * Builds, saves and restores weapons that are both an item of kit and a piece standing on the map.
 * The factories choose between the plain class and one that carries a DeployedWeapon part, going
 * by the mount and, except for mortars, by the table row the type leads to. Writers put the weapon
 * record first and the part's block after it, and reading takes them back in that order, reporting
 * damage through ok. A mortar's shot is split: beginFire stores the target and starts a timer, and
 * fireRound later sends the round.
 */
#include "weapons/crew_served/crew_served_weapons.h"

#include <algorithm>
#include <cmath>

#include "core/io/stream.h"
#include "core/math/random.h"
#include "engine/models/model_instance.h"
#include "weapons/crew_served/crew_served_world.h"
#include "weapons/items/equipment_reader.h"
#include "weapons/tables/mortar_table.h"
#include "weapons/projectile.h"
#include "weapons/tables/launcher_table.h"
#include "weapons/tables/weapon_table.h"

namespace {
// Choice lists whose first option is itself a list: the walk goes on after them.
constexpr uint32_t kNestedChoiceLists[] = {147, 153, 163, 183, 184};
constexpr uint32_t kCrewWalkFirstChoiceList = 147;
constexpr uint32_t kCrewWalkFirstVariantType = 142;
// A list that names lists could name itself: the walk stops after this many.
constexpr uint32_t kLongestChoiceWalk = 8;
constexpr float kLauncherAvailabilityChance[] = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f};
// The bounding radius the factories give a part: this share of the model's.
constexpr float kFactoryBoundsScale = 1.2f;

bool isNestedChoiceList(uint32_t type) {
    return std::find(std::begin(kNestedChoiceLists), std::end(kNestedChoiceLists), type) !=
           std::end(kNestedChoiceLists);
}

// The part's constructor has already set a radius of 1.3 times the model's. This replaces it with
// 1.2 times, so a model sphere of radius 2 ends at 2.4 instead of 2.6.
void setFactoryBounds(DeployedWeapon& part, const Weapon& w) {
    if (!w.model) return;
    if (const ModelBounds* b = w.model->bounds()) {
        part.localCentre = b->sphere.centre;
        part.bounds.radius = kFactoryBoundsScale * b->sphere.radius;
    }
    part.updateBounds();
}

}  // namespace

// ---- Construction ----

CrewServedSmallArms::CrewServedSmallArms(uint32_t type, uint32_t quality, uint32_t nation_, uint32_t side_,
                                         uint32_t branch_, int8_t formationNumber, uint32_t combatantValue)
    : SmallArms(type, nullptr, quality, nation_),
      DeployedWeapon(*this, side_, nation_, branch_, formationNumber, combatantValue) {}

// Launcher stands before DeployedWeapon among the bases and is therefore complete when the part's
// constructor asks *this for its weight and model.
CrewServedLauncher::CrewServedLauncher(uint32_t row, uint32_t nation_, uint32_t side_, uint32_t branch_,
                                       int8_t formationNumber, uint32_t combatantValue)
    : Launcher(row, nullptr, nation_),
      DeployedWeapon(*this, side_, nation_, branch_, formationNumber, combatantValue) {}

CrewServedMortar::CrewServedMortar(uint32_t row, uint32_t nation_, uint32_t side_, uint32_t branch_,
                                   int8_t formationNumber, uint32_t combatantValue)
    : Mortar(row, nullptr, nation_), DeployedWeapon(*this, side_, nation_, branch_, formationNumber, combatantValue) {
    // The part's constructor could only reach its own reset.
    resetAim();
}

// ---- Saving ----

void CrewServedSmallArms::write(Stream& s, bool withKind) const {
    // The kind byte is written once, here; the base gets false so that it does not add its own.
    if (withKind) writeU8(s, kCrewServedSmallArmsKind);
    SmallArms::write(s, false);
    DeployedWeapon::save(s);
}

void CrewServedLauncher::write(Stream& s, bool withKind) const {
    if (withKind) writeU8(s, kCrewServedLauncherKind);
    Launcher::write(s, false);
    DeployedWeapon::save(s);
}

void CrewServedMortar::write(Stream& s, bool withKind) const {
    if (withKind) writeU8(s, kCrewServedMortarKind);
    Mortar::write(s, false);
    DeployedWeapon::save(s);
    writeValues(s, fireTarget.x, fireTarget.y, fireTarget.z);
}

// ---- The mortar's fire sequence ----

void CrewServedMortar::resetAim() {
    // The base sets the elevation to 0, so the rest angle has to be put in after it. An abandoned
    // or knocked-out mortar keeps the angle it had.
    DeployedWeapon::resetAim();
    if (DeployedWeapon::isInAction()) elevation = kRestElevation;
}

// FireOrdered shuts out a second order until the state is Ready again, so a pending target is not
// overwritten here. The timer covers only the time up to the shot: a delay of 1000 ms gives 700,
// while 301 or less gives 1.
bool CrewServedMortar::beginFire(uint32_t delayMs, const Vec3& target) {
    if (!deployed || state_ != DeployedWeaponState::Ready) return false;
    state_ = DeployedWeaponState::FireOrdered;
    // A delay shorter than the shot-to-round time still gives a timer that runs.
    fireTimer.setPeriod(delayMs > kShotToRoundMs + 1 ? delayMs - kShotToRoundMs : 1);
    fireTimer.restart();
    fireTarget = target;
    return true;
}

void CrewServedMortar::fireRound() {
    poseModel();
    const Vec3 muzzle = muzzlePosition();
    Vec3 target = fireTarget;
    applyRecoil(muzzle, target, 0);
    const Vec3 direction = barrelDirection();
    // The round leaves along the laid tube: its charge is the one for the
    // target, so the laying decides where it falls.
    const float reach = std::max((fireTarget - muzzle).length(), 1.0f);
    // targetPoint is the ordered point and aimPoint is where the tube points at the same distance:
    // with a target 400 away, 400 along the barrel. The lower limit of 1 on reach keeps the aim
    // point off the muzzle when the target is that close.
    FireRecord shot;
    shot.firer = Item::owner;
    shot.muzzle = muzzle;
    shot.targetPoint = fireTarget;
    shot.aimPoint = muzzle + direction * reach;
    shot.weapon = this;
    shot.ammunitionType = loadedOrDefaultType();
    // Rounds from one laying still scatter by the tube's own dispersion.
    shot.spread = dispersion(shot.ammunitionType, reach);
    fire(std::move(shot), true);
    state_ = DeployedWeaponState::Ready;
}

// ---- Factories ----

uint32_t crewServiceRow(uint32_t type) {
    // Follows first options without a random draw. For 147 it takes the first option, which is
    // itself a list, and goes round again; a list outside kNestedChoiceLists yields its first
    // option and ends the walk.
    for (uint32_t walk = 0; type >= kCrewWalkFirstChoiceList && walk < kLongestChoiceWalk; ++walk) {
        const ChoiceList* list = weaponChoiceList(type);
        if (!list) break;
        // Asked before type is overwritten, because the answer concerns the list being left, not
        // the option just taken.
        const bool nested = isNestedChoiceList(type);
        type = list->options[0].weaponType;
        if (!nested) break;
    }
    if (type >= kCrewWalkFirstVariantType) {
        uint32_t variant = 0;
        resolveWeaponVariant(type, variant);
    }
    return type;
}

std::unique_ptr<Weapon> createWeapon(uint32_t type, const EquipmentOwnerTag& tag, uint32_t quality, Vehicle* mount) {
    // The row only decides the class. The constructor gets the original type, so a choice list is
    // still a list when it arrives there.
    const uint32_t row = crewServiceRow(type);
    if (!mount && row < kWeaponRows && weaponTableRow(row).crewServed) {
        auto w = std::make_unique<CrewServedSmallArms>(type, quality, tag.nation, tag.side, tag.branch,
                                                       tag.formationNumber, tag.combatantValue);
        setFactoryBounds(*w, *w);
        return w;
    }
    return std::make_unique<SmallArms>(type, mount, quality, tag.nation);
}

std::unique_ptr<Weapon> createLauncher(uint32_t type, const EquipmentOwnerTag& tag, Vehicle* mount,
                                       uint32_t availabilityLevel) {
    const uint32_t row = resolveLauncherType(type, true, nullptr);
    if (row == 0) return nullptr;
    const LauncherRow& r = launcherTableRow(row);
    // Rate of fire 0 marks a single-shot launcher, which may be withheld: at level 1 the chance is
    // 0.4, so a draw of 0.55 returns null. Levels above 4 count as 4. Other launchers use up no
    // random number here, so moving the draw would shift the generator's later results.
    if (r.rateOfFire == 0) {
        const float chance = kLauncherAvailabilityChance[std::min<uint32_t>(availabilityLevel, 4)];
        if (mwcRandom01() > chance) return nullptr;
    }
    if (mount || !r.crewServed) return std::make_unique<Launcher>(row, mount, tag.nation);
    auto w = std::make_unique<CrewServedLauncher>(row, tag.nation, tag.side, tag.branch, tag.formationNumber,
                                                  tag.combatantValue);
    setFactoryBounds(*w, *w);
    return w;
}

std::unique_ptr<Weapon> createMortar(uint32_t row, const EquipmentOwnerTag& tag, Vehicle* mount) {
    if (mount) return std::make_unique<Mortar>(row, mount, tag.nation);
    auto w = std::make_unique<CrewServedMortar>(row, tag.nation, tag.side, tag.branch, tag.formationNumber,
                                                tag.combatantValue);
    setFactoryBounds(*w, *w);
    return w;
}

// ---- Reading saved records ----

CrewServedSmallArms::CrewServedSmallArms(const WeaponRecord& record, uint32_t row, uint32_t variant,
                                         uint32_t dataVersion, Stream& s, bool& ok)
    : SmallArms(record, row, variant, dataVersion), DeployedWeapon(*this, s, dataVersion, ok) {
    finishConstruction();
}

// The caller has already read the weapon record and the id; the part's constructor reads its block
// from s. A failure only clears ok, so the caller has to test it before using the object.
CrewServedLauncher::CrewServedLauncher(const WeaponRecord& record, uint32_t row, uint32_t dataVersion, Stream& s,
                                       bool& ok)
    : Launcher(record, row, dataVersion), DeployedWeapon(*this, s, dataVersion, ok) {
    finishConstruction();
}

CrewServedMortar::CrewServedMortar(const WeaponRecord& record, uint32_t row, uint32_t dataVersion, Stream& s,
                                   bool& ok)
    : Mortar(record, row, dataVersion), DeployedWeapon(*this, s, dataVersion, ok) {
    if (ok && !readValues(s, fireTarget.x, fireTarget.y, fireTarget.z)) ok = false;
    finishConstruction();
}

namespace {
std::unique_ptr<Item> readCrewServedSmallArmsRecord(Stream& s, uint32_t dataVersion) {
    WeaponRecord record;
    uint16_t rowId = 0, variantId = 0;
    if (!readWeaponRecord(record, s, dataVersion) || !readU16(s, rowId) || !readU16(s, variantId)) return nullptr;
    // Files hold ids, not row numbers. Id 0 means no variant and bypasses the lookup.
    const uint32_t variant = variantId == 0 ? 0 : weaponRowById(variantId);
    bool ok = true;
    auto w = std::make_unique<CrewServedSmallArms>(record, weaponRowById(rowId), variant, dataVersion, s, ok);
    // A failed object is destroyed here, and its part's destructor takes it out of the list it
    // joined during construction.
    return ok ? std::move(w) : nullptr;
}

std::unique_ptr<Item> readCrewServedLauncherRecord(Stream& s, uint32_t dataVersion) {
    WeaponRecord record;
    uint16_t id = 0;
    if (!readWeaponRecord(record, s, dataVersion) || !readU16(s, id)) return nullptr;
    bool ok = true;
    auto w = std::make_unique<CrewServedLauncher>(record, launcherRowById(id), dataVersion, s, ok);
    return ok ? std::move(w) : nullptr;
}

std::unique_ptr<Item> readCrewServedMortarRecord(Stream& s, uint32_t dataVersion) {
    WeaponRecord record;
    uint16_t id = 0;
    if (!readWeaponRecord(record, s, dataVersion) || !readU16(s, id)) return nullptr;
    // Older files saved the 2-inch mortar under the id the 45 mm has now.
    if (dataVersion < kMortarIdRenumberVersion && id == 12) id = 7;
    bool ok = true;
    auto w = std::make_unique<CrewServedMortar>(record, mortarRowById(id), dataVersion, s, ok);
    return ok ? std::move(w) : nullptr;
}
}  // namespace

// The readers are local to this file, so this call is their only way out; it has to run before a
// saved game with such weapons is read.
void registerCrewServedRecordReaders() {
    setEquipmentRecordReader(EquipmentKind::CrewServedSmallArms, readCrewServedSmallArmsRecord);
    setEquipmentRecordReader(EquipmentKind::CrewServedLauncher, readCrewServedLauncherRecord);
    setEquipmentRecordReader(EquipmentKind::CrewServedMortar, readCrewServedMortarRecord);
}
