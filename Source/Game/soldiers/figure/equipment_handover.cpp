// One soldier's kit passing to another: a fallen man's to the comrade who
// tends him, a leaving man's to the member who takes over what he carried.
// The receiver takes things in a fixed order and stops once he is out of the
// fight or loaded to the limit; what he does not take stays with the giver.
#include <algorithm>

#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "units/unit.h"

namespace {

// Carry classes: 2 and 3 are the rifles and carbines a man swaps for a better
// arm; above 4 nobody picks a weapon up in place of his own.
constexpr uint32_t kSwappableClassLow = 2, kSwappableClassHigh = 3;
constexpr uint32_t kHighestPickedUpClass = 4;
// A receiver holding something heavier than a rifle keeps it.
constexpr uint32_t kKeptClassAbove = 2;
constexpr uint32_t kNetworkPlayMode = 4;

bool isSwappableClass(uint32_t c) { return c == kSwappableClassLow || c == kSwappableClassHigh; }

// Present, carried (not on a vehicle), a small arm and not a plain dummy row.
bool usableWeapon(const SoldierWorld& world, const Weapon* w) {
    return w && !world.weaponVehicleMounted(w) && world.weaponFireKind(w) == 0 && world.weaponVariant(w) != 0;
}

bool holdsUsableWeapon(const SoldierWorld& world, const Soldier& s) {
    return usableWeapon(world, s.primaryWeapon) || usableWeapon(world, s.secondaryWeapon) ||
           usableWeapon(world, s.thirdWeapon);
}

// The weapon leaves the slot and lies ownerless where it is.
void dropFromSlot(SoldierWorld& world, Weapon*& slot) {
    if (!slot) return;
    world.setWeaponOwner(slot, nullptr);
    slot = nullptr;
}

// Into the primary slot when empty, else the secondary one (the caller made
// room there); nothing when he already holds it.
void placeWeapon(SoldierWorld& world, Soldier& receiver, Weapon* w) {
    if (!w || receiver.primaryWeapon == w || receiver.secondaryWeapon == w) return;
    Weapon*& slot = receiver.primaryWeapon ? receiver.secondaryWeapon : receiver.primaryWeapon;
    // A weapon still in the slot would stay owned by a man who no longer
    // holds it: it goes to the ground first.
    dropFromSlot(world, slot);
    slot = w;
    receiver.animationSetStale = 1;
    world.setWeaponOwner(w, &receiver);
}

void readyForHandOver(Soldier& s) {
    s.target = TargetRef{kTargetNoneWanted};
    s.tidyWeaponSlots();
    s.orderWeapons();
}

// The giver carries no usable weapon: his primary may still be worth more
// than what the receiver holds. Two passes, each looking at the giver's
// primary as it then is.
void passPrimaryWeapons(SoldierWorld& world, Soldier& giver, Soldier& receiver) {
    for (int pass = 0; pass < 2; ++pass) {
        readyForHandOver(giver);
        readyForHandOver(receiver);
        Weapon* w = giver.primaryWeapon;
        if (!w || world.weaponVehicleMounted(w) || world.weaponDeployed(w) || world.weaponIsFlamethrower(w) ||
            receiver.hasSameWeaponType(w) || (world.weaponCrewServed(w) && giver.team != receiver.team))
            continue;
        const uint32_t c = world.weaponCarryClass(w);
        if (Weapon* own = receiver.primaryWeapon; own && world.weaponFireKind(own) == 0 && world.weaponFireKind(w) == 0) {
            const uint32_t mine = world.weaponCarryClass(own);
            if (c > mine && c <= kHighestPickedUpClass && isSwappableClass(mine)) {
                dropFromSlot(world, receiver.primaryWeapon);
                placeWeapon(world, receiver, w);
                giver.primaryWeapon = nullptr;
                continue;
            }
            if (c <= mine && isSwappableClass(c)) {
                dropFromSlot(world, giver.primaryWeapon);
                continue;
            }
        }
        if (receiver.secondaryWeapon) {
            if (c <= world.weaponCarryClass(receiver.secondaryWeapon)) return;
            dropFromSlot(world, receiver.secondaryWeapon);
        }
        placeWeapon(world, receiver, w);
        giver.primaryWeapon = nullptr;
    }
}

// The giver carries a usable weapon: unless the receiver holds something
// heavier than a rifle, he trades his two for all the giver's.
void passAllWeapons(SoldierWorld& world, Soldier& giver, Soldier& receiver) {
    for (const Weapon* own : {receiver.primaryWeapon, receiver.secondaryWeapon})
        if (own && world.weaponCarryClass(own) > kKeptClassAbove) return;
    dropFromSlot(world, receiver.primaryWeapon);
    dropFromSlot(world, receiver.secondaryWeapon);
    for (Weapon** slot : {&giver.primaryWeapon, &giver.secondaryWeapon, &giver.thirdWeapon}) {
        Weapon* w = *slot;
        if (!w) continue;
        *slot = nullptr;
        if (!receiver.primaryWeapon || !receiver.secondaryWeapon) {
            placeWeapon(world, receiver, w);
        } else if (world.playMode() == kNetworkPlayMode) {
            dropFromSlot(world, receiver.primaryWeapon);
            placeWeapon(world, receiver, w);
        } else {
            // No hand is free: it stays on the ground rather than with nobody.
            world.setWeaponOwner(w, nullptr);
        }
    }
}

// Each item goes among the receiver's grenades or items by its row's flag.
void passItems(SoldierWorld& world, std::vector<Grenade*>& from, Soldier& receiver) {
    for (Grenade* g : from) {
        if (!g) continue;
        (world.grenadeIsAimless(g) ? receiver.grenades : receiver.items).push_back(g);
        world.setGrenadeOwner(g, &receiver);
    }
    from.clear();
}

}  // namespace

float Soldier::carriedLoad(bool excessOnly) const {
    const SoldierWorld& world = soldierWorld();
    return excessOnly ? world.excessLoadKg(*this) : world.carriedLoadKg(*this);
}

bool Soldier::hasRoomToCarry() const { return isInAction() && carriedLoad(false) < kHandOverLoadLimitKg; }

bool Soldier::hasSameWeaponType(const Weapon* weapon) const {
    if (!weapon) return false;
    const SoldierWorld& world = soldierWorld();
    const uint32_t row = world.weaponTableRow(weapon);
    for (const Weapon* w : {primaryWeapon, secondaryWeapon, thirdWeapon})
        if (w && world.weaponTableRow(w) == row) return true;
    return false;
}

void Soldier::tidyWeaponSlots() {
    SoldierWorld& world = soldierWorld();
    firePlan.clear();
    // A vehicle's weapon stays with the vehicle.
    for (Weapon** slot : {&primaryWeapon, &secondaryWeapon, &thirdWeapon}) {
        if (*slot && world.weaponVehicleMounted(*slot)) {
            *slot = nullptr;
            animationSetStale = 1;
        }
    }
    if (!primaryWeapon && secondaryWeapon) swapWeapons(true);
    if (!thirdWeapon) return;
    Weapon*& free = !secondaryWeapon ? secondaryWeapon : primaryWeapon;
    if (free) return;
    free = thirdWeapon;
    thirdWeapon = nullptr;
    animationSetStale = 1;
}

Weapon* Soldier::dropSecondaryWeapon() {
    readyForHandOver(*this);
    Weapon* w = secondaryWeapon;
    dropFromSlot(soldierWorld(), secondaryWeapon);
    if (w) animationSetStale = 1;
    return w;
}

void Soldier::transferEquipment(Soldier* receiver, bool mergeAmmunition) {
    if (!receiver || receiver == this) return;
    SoldierWorld& world = soldierWorld();
    Soldier& r = *receiver;

    // A crew weapon set up at a vehicle seat goes to whoever takes over.
    if (carrier) {
        readyForHandOver(*this);
        Weapon* w = primaryWeapon;
        if (w && world.weaponCrewServed(w) && !world.weaponVehicleMounted(w) && world.weaponDeployed(w)) {
            readyForHandOver(r);
            dropFromSlot(world, r.secondaryWeapon);
            placeWeapon(world, r, w);
            primaryWeapon = nullptr;
        }
    }

    // Carried items (weapon parts, ammunition boxes) stay within the team;
    // the giver's own load decides, not the receiver's.
    if (team && team == r.team && isInAction() && carriedLoad(false) < kHandOverLoadLimitKg) {
        for (CarriedItem* item : carriedItems) {
            r.carriedItems.push_back(item);
            world.setCarriedItemOwner(item, &r);
        }
        carriedItems.clear();
    }

    if (mergeAmmunition) r.ammunition.merge(ammunition);

    if (!r.hasRoomToCarry()) return;
    // The counted gear: grenades, counters, the vision device and the kit's flags.
    r.gear.count += gear.count;
    r.gear.counter += gear.counter;
    r.gear.visionDevice = uint32_t(std::max(int32_t(r.gear.visionDevice), int32_t(gear.visionDevice)));
    for (int i : {0, 1, 3})
        r.gear.equipmentFlags[i] = (r.gear.equipmentFlags[i] || gear.equipmentFlags[i]) ? 1 : 0;
    r.gear.equipmentFlags[2] = 0;
    r.gear.singleFlag = (r.gear.singleFlag || gear.singleFlag) ? 1 : 0;
    gear.visionDevice = 0;
    std::fill(std::begin(gear.equipmentFlags), std::end(gear.equipmentFlags), uint8_t(0));
    gear.singleFlag = 0;
    gear.count = 0;
    gear.counter = 0;

    if (!r.hasRoomToCarry()) return;
    // The radio: one set is enough; the second flag marks a lesser set and
    // counts only when neither has the first.
    auto byteOf = [](uint32_t word, int i) { return (word >> (8 * i)) & 0xFFu; };
    const bool first = byteOf(r.gear.gearFlags, 0) || byteOf(gear.gearFlags, 0);
    const bool second = !first && (byteOf(r.gear.gearFlags, 1) || byteOf(gear.gearFlags, 1));
    const bool third = byteOf(r.gear.gearFlags, 2) || byteOf(gear.gearFlags, 2);
    const bool fourth = byteOf(r.gear.gearFlags, 3) || byteOf(gear.gearFlags, 3);
    r.gear.gearFlags = uint32_t(first) | uint32_t(second) << 8 | uint32_t(third) << 16 | uint32_t(fourth) << 24;
    gear.gearFlags = 0;

    if (!r.hasRoomToCarry()) return;
    if (!holdsUsableWeapon(world, r)) {
        if (holdsUsableWeapon(world, *this)) passAllWeapons(world, *this, r);
        else passPrimaryWeapons(world, *this, r);
        animationSetStale = 1;
        r.firePlan.clear();
        r.target = TargetRef{kTargetNoneWanted};
    }

    if (!r.hasRoomToCarry()) return;
    if (!mergeAmmunition) {
        if (const Unit* u = unit()) r.ammunition.takeUsableByUnit(ammunition, *u);
    }

    if (!r.hasRoomToCarry()) return;
    passItems(world, items, r);
    if (!r.hasRoomToCarry()) return;
    passItems(world, grenades, r);
}
