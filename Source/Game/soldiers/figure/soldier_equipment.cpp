// Issuing a soldier's kit from his type's loadout and kit rows, his weapon
// slots, and the equipment models hung on his figure.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/io/resource_manager.h"
#include "core/math/random.h"
#include "soldiers/figure/figure_tables.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"

namespace {

// Each call uses up one draw of the battle's shared generator, so adding, dropping or reordering
// calls changes what later users of that generator receive.
float equipmentDraw() { return float(double(battleRand()) / 2147483648.0); }

// A listed count scaled by the supply factor, rounded half up; never negative.
int32_t suppliedCount(double value) { return value <= 0.0 ? 0 : int32_t(std::floor(value + 0.5)); }

}  // namespace

namespace {
// A local soldier's tally in a network game travels with his state records;
// every other change of it is posted as it happens.
void postTallyChange(Soldier& s) {
    // Posting is skipped only when both conditions hold: the other side's soldiers in mode 4, and
    // every soldier in any other mode, still post.
    if (!(s.isLocalPlayerSide() && soldierWorld().playMode() == 4)) s.postAmmunitionRecord();
}
}  // namespace

void Soldier::addAmmunition(uint32_t type, int32_t rounds) {
    // Counts of zero or less and invalid types stop here, so callers can pass empty loadout slots
    // and counts scaled down to nothing without testing them, and no record is posted for an
    // unchanged tally.
    if (rounds <= 0 || !AmmoTally::isValidType(type)) return;
    ammunition.add(type, rounds);
    postTallyChange(*this);
}

// The type works both ways: it goes in as the wanted round and comes back as the one the tally
// handed out. When nothing is given the result is 0 and the caller's type stays as it was.
int32_t Soldier::giveAmmunition(uint32_t& type, const TallyWeapon* weapon, int32_t count) {
    if (count <= 0) return 0;
    int32_t given = count;
    const uint32_t taken = ammunition.takeForLoading(type, weapon, given);
    if (given <= 0) return 0;
    type = taken;
    postTallyChange(*this);
    return given;
}

void Soldier::addWeapon(Weapon* weapon) {
    if (!weapon || weapon == primaryWeapon || weapon == secondaryWeapon) return;
    SoldierWorld& world = soldierWorld();
    if (!primaryWeapon) {
        primaryWeapon = weapon;
    } else if (!secondaryWeapon) {
        // Slots fill in call order, so whoever issues first gets the primary slot. With both
        // taken, mode 4 puts the new weapon in place of the primary, whose owner is cleared first;
        // any other mode returns with slots and owners untouched.
        secondaryWeapon = weapon;
    } else if (world.playMode() == 4) {
        world.setWeaponOwner(primaryWeapon, nullptr);
        primaryWeapon = weapon;
    } else {
        return;
    }
    world.setWeaponOwner(weapon, this);
    animationSetStale = 1;
}

void Soldier::addGrenadeOrItem(Grenade* item, uint32_t type) {
    // The null test lets callers hand over the result of createGrenade directly. Kind 0 goes to
    // the items, every other kind to the grenades.
    if (!item) return;
    (soldierWorld().grenadeKind(type) == 0 ? items : grenades).push_back(item);
}

void Soldier::issueWeapon(uint32_t weaponType, int32_t loads, bool withExtraAmmunition, uint32_t supply,
                          uint32_t quality) {
    SoldierWorld& world = soldierWorld();
    const float factor = supplyFactor(supply);
    Weapon* weapon = weaponType ? world.createWeapon(weaponType, *this, quality) : nullptr;
    Weapon* second = nullptr;
    if (weapon) {
        addWeapon(weapon);
        const uint32_t capacity = world.weaponCapacity(weapon);
        // The weapon is filled outright and that load is subtracted from the scaled allowance.
        // With 5 loads, factor 0.5 and capacity 30 the tally gains (2.5 - 1) * 30 = 45 rounds;
        // with 1 load it would be -15, which becomes 0, yet the weapon is still full.
        if (loads >= 1 && capacity >= 2) {
            const uint32_t type = world.loadWeaponFull(weapon);
            addAmmunition(type, suppliedCount((double(loads) * factor - 1.0) * capacity));
        } else {
            // Single-round weapons and those issued without loads draw on the tally instead, so
            // ammunition meant for them must be added before this call.
            world.loadWeaponFromTally(weapon, ammunition, 0);
        }
        if (const uint32_t attached = world.attachedWeaponType(weapon)) {
            second = world.createWeapon(attached, *this, quality);
            addWeapon(second);
        }
    }
    // The kit's extra weapon passes false here; otherwise the loadout's extra ammunition would be
    // issued a second time.
    if (!withExtraAmmunition) return;
    const LoadoutRow& loadout = soldierFigureTables().loadout(world.soldierType(soldierType).loadout);
    for (int i = 0; i < 2; ++i)
        addAmmunition(world.ammunitionForDate(loadout.extraAmmoType[i]),
                      suppliedCount(double(loadout.extraAmmoCount[i]) * factor));
    // The attached weapon can be loaded only now, after its rounds have entered the tally; the
    // first extra type is the one it takes.
    if (second && loadout.extraAmmoCount[0] >= 1)
        world.loadWeaponFromTally(second, ammunition, world.ammunitionForDate(loadout.extraAmmoType[0]));
}

void Soldier::sinkIntoGround() {
    constexpr int32_t kDeepCoverTerrain = 4;
    if (carrier) return;
    SoldierWorld& world = soldierWorld();
    const float depth = world.groundCoverDepth();
    if (depth <= 0.0f) return;
    const Vec3 p = WorldObject::position;
    if (world.terrainKindAt(p.x, p.y) != kDeepCoverTerrain) return;
    if (world.inBuildingStoreyCell(*this) || world.bridgeAt(p.x, p.y, p.z)) return;
    // The depth is taken off the current height rather than measured from the terrain, so a second
    // call would sink him twice.
    WorldObject::position.z -= depth;
    updateBounds();
}

void Soldier::relinkWeapons() {
    SoldierWorld& world = soldierWorld();
    // Weapons mounted on a vehicle are passed over so that their ownership is not moved to the
    // soldier.
    for (Weapon* w : {primaryWeapon, secondaryWeapon, thirdWeapon})
        if (w && !world.weaponVehicleMounted(w)) world.setWeaponOwner(w, this);
}

void Soldier::settleOnGround() {
    if (carrier) return;
    SoldierWorld& world = soldierWorld();
    const Vec3 p = WorldObject::position;
    if (world.inBuildingStoreyCell(*this) || world.bridgeAt(p.x, p.y, p.z)) return;
    const float ground = world.groundHeight(p.x, p.y);
    // This only ever lowers him: a man at or below ground height, such as one sunk into cover,
    // keeps his height.
    if (!(p.z > ground)) return;
    WorldObject::position.z = ground;
    updateBounds();
}

void Soldier::equipFromRoster(const RosterSoldierRecord& record, uint32_t quality) {
    SoldierWorld& world = soldierWorld();
    // The recorded tally is taken over unscaled and must be in place before the loop, because the
    // weapons created there are loaded from it.
    ammunition = record.ammunition;
    gear = record.gear;
    for (const RosterWeaponEntry& entry : record.weapons) {
        if (entry.type == 0) continue;
        if (entry.kind == 2 || entry.kind == 3) {
            Weapon* weapon = world.createWeapon(entry.type, *this, quality);
            if (!weapon) continue;
            addWeapon(weapon);
            world.loadWeaponFromTally(weapon, ammunition, 0);
            if (const uint32_t attached = world.attachedWeaponType(weapon)) {
                if (Weapon* second = world.createWeapon(attached, *this, quality)) {
                    addWeapon(second);
                    world.loadWeaponFromTally(second, ammunition, 0);
                }
            }
        } else if (entry.kind == 4 || entry.kind == 5) {
            addWeapon(world.createLauncher(entry.type, *this));
        } else if (entry.kind == 6 || entry.kind == 7) {
            addWeapon(world.createMortar(entry.type, *this));
        }
    }
    for (uint32_t type : record.grenadeTypes) addGrenadeOrItem(world.createGrenade(type, *this), type);
    for (uint32_t type : record.carriedItemTypes)
        if (CarriedItem* c = world.createCarriedItem(type, *this)) carriedItems.push_back(c);
}

void Soldier::issueEquipment(uint32_t supply, uint32_t quality, uint32_t weaponType, int32_t loads) {
    SoldierWorld& world = soldierWorld();
    const SoldierFigureTables& tables = soldierFigureTables();
    const SoldierTypeColumns type = world.soldierType(soldierType);
    const LoadoutRow& loadout = tables.loadout(type.loadout);
    const SoldierKitRow& kit = tables.kit(type.kit);
    const float factor = supplyFactor(supply);

    // Kit ammunition: B only after A, C only after B.
    for (int i = 0; i < 3 && kit.ammoCount[i] > 0; ++i)
        addAmmunition(world.ammunitionForDate(kit.ammoType[i]), int32_t(double(kit.ammoCount[i]) * factor + 0.25));
    if (loadout.mortarType) addWeapon(world.createMortar(loadout.mortarType, *this));
    // A loads argument of 0 means the loadout's default, so a caller cannot use it to ask for an
    // empty issue.
    issueWeapon(weaponType, loads != 0 ? loads : loadout.defaultLoads, true, supply, quality);
    issueWeapon(kit.extraWeaponType, kit.extraWeaponLoads, false, supply, quality);
    if (kit.launcherType) {
        if (Weapon* launcher = world.createLauncher(kit.launcherType, *this)) {
            addWeapon(launcher);
            const uint32_t ammo = world.weaponDefaultAmmo(launcher);
            // If the tally yields nothing for the launcher, it gets one round outright, without
            // touching the tally.
            if (world.loadWeaponFromTally(launcher, ammunition, ammo) <= 0) world.loadWeaponRounds(launcher, ammo, 1);
        }
    }
    const int32_t countA = suppliedCount(double(loadout.grenadeCountA) * factor);
    for (int32_t i = 0; i < countA; ++i) addGrenadeOrItem(world.createGrenade(loadout.grenadeTypeA, *this), loadout.grenadeTypeA);
    // Type B depends on the scaled count of A, not the listed one: 1 grenade A at factor 0.25
    // rounds to 0, and then no B is issued whatever its count.
    if (countA > 0) {
        const int32_t countB = suppliedCount(double(loadout.grenadeCountB) * factor);
        for (int32_t i = 0; i < countB; ++i)
            addGrenadeOrItem(world.createGrenade(loadout.grenadeTypeB, *this), loadout.grenadeTypeB);
    }
    if (loadout.carriedItemType)
        if (CarriedItem* c = world.createCarriedItem(loadout.carriedItemType, *this)) carriedItems.push_back(c);

    // Cleared first because the bytes are OR-ed in, flag i at bit 8 * i. The two radio flags thus
    // fill the low 16 bits, which chooseAttachments tests with 0xFFFF; flags {0, 1, 0, 0} give
    // 0x100.
    gear.gearFlags = 0;
    for (int i = 0; i < 4; ++i) gear.gearFlags |= uint32_t(kit.gearFlags[i]) << (8 * i);
    gear.visionDevice = kit.visionDevice;
    for (int i = 0; i < 4; ++i) gear.equipmentFlags[i] = kit.equipmentFlags[i];
    // The third equipment flag is kept as the trailing counter.
    gear.counter = gear.equipmentFlags[2];
    // Left set, this flag would make loadClass return 6, while the counter alone raises the class
    // only to 3.
    gear.equipmentFlags[2] = 0;
    gear.singleFlag = kit.singleFlag;
    for (int i = 0; i < 3; ++i) gear.extra[i] = kit.extra[i];
    gear.count = kit.count;
}

void Soldier::swapWeapons(bool clearTarget) {
    std::swap(primaryWeapon, secondaryWeapon);
    weaponSwapTimer.restart();
    animationSetStale = 1;
    if (clearTarget) target.kind = kTargetNoneWanted;
}

void Soldier::orderWeapons() {
    if (!primaryWeapon || !secondaryWeapon) return;
    const SoldierWorld& world = soldierWorld();
    const bool shortA = world.weaponIsShortRange(primaryWeapon), shortB = world.weaponIsShortRange(secondaryWeapon);
    // A short-range primary gives way to a longer-ranged secondary; if both are alike in that, the
    // higher carry class goes first. The strict comparison leaves equal weapons in place, so
    // calling this again changes nothing.
    const bool swap = (shortA && !shortB) ||
                      (shortA == shortB && world.weaponCarryClass(primaryWeapon) < world.weaponCarryClass(secondaryWeapon));
    if (!swap) return;
    std::swap(primaryWeapon, secondaryWeapon);
    weaponSwapTimer.restart();
}

// Entries are taken in table order and each accepted one is added at once, so later entries see
// it. Attachments already present are not cleared and count as chosen.
void Soldier::chooseAttachments() {
    const SoldierWorld& world = soldierWorld();
    const SoldierFigureTables& tables = soldierFigureTables();
    const UniformRow& uniform = tables.uniform(uniformRow);
    const ResourceManager* resources = ResourceManager::current();
    auto chosen = [&](uint32_t row) {
        return std::any_of(attachments.begin(), attachments.end(), [&](const auto& a) { return a->equipmentRow == row; });
    };
    auto smallArmOfType = [&](const Weapon* w, const UniformEquipmentEntry& e) {
        if (!w || world.weaponFireKind(w) != 0) return false;
        const uint32_t row = world.weaponTableRow(w);
        return std::find(e.weaponTypes.begin(), e.weaponTypes.end(), row) != e.weaponTypes.end();
    };
    bool backItemChosen = false;
    for (size_t i = 0; i < uniform.equipment.size() && i < kMaxUniformEquipment; ++i) {
        const UniformEquipmentEntry& e = uniform.equipment[i];
        if (e.equipmentRow == 0) break;
        // A chance of 0 skips the draw altogether, while 0.25 keeps the entry when the draw is
        // below 0.25. The draw comes before the model and condition tests, so an entry rejected by
        // those has still used one up.
        if (e.chance != 0.0f && !(e.chance > equipmentDraw())) continue;
        const EquipmentRow& item = tables.equipmentRow(e.equipmentRow);
        if (!resources || !resources->hasModel(item.model) || chosen(e.equipmentRow)) continue;
        bool allowed = true;
        // All conditions up to the first 0 must hold, judged by what is chosen so far: naming a
        // row that comes later in the list fails if it is required and passes if it is forbidden.
        for (int32_t c : e.conditions) {
            if (c == 0) break;
            if ((c > 0 && !chosen(uint32_t(c))) || (c < 0 && chosen(uint32_t(-c)))) allowed = false;
        }
        if (!allowed) continue;
        if (e.weaponTypes[0] != 0 && !smallArmOfType(primaryWeapon, e) && !smallArmOfType(secondaryWeapon, e)) continue;
        if (item.backItem) {
            if (backItemChosen) continue;
            // A back item needs an empty weapon slot or a pistol in one of them; failing that, a
            // small arm with an attached weapon, not mounted on a vehicle, also allows it.
            const bool handsFree = !primaryWeapon || !secondaryWeapon || world.weaponIsPistol(primaryWeapon) ||
                                   world.weaponIsPistol(secondaryWeapon);
            bool slungLauncher = false;
            for (const Weapon* w : {primaryWeapon, secondaryWeapon, thirdWeapon})
                if (w && world.weaponFireKind(w) == 0 && !world.weaponVehicleMounted(w) && world.attachedWeaponType(w))
                    slungLauncher = true;
            if (!handsFree && !slungLauncher) continue;
            backItemChosen = true;
        }
        if (e.equipmentRow == kBinocularsEquipmentRow && !gear.equipmentFlags[0]) continue;
        if (item.needsRadio && (gear.gearFlags & 0xFFFF) == 0) continue;
        if (attachments.size() >= kMaxAttachments) break;
        attachments.push_back(std::make_unique<FigureAttachment>(e.equipmentRow));
    }
}
