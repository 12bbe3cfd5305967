#include "battle/net/hand_over.h"

#include <algorithm>

#include "battle/battle.h"
#include "battle/phase_table.h"
#include "core/io/stream.h"
#include "journal/battle_environment.h"
#include "soldiers/soldier.h"
#include "units/id_registry.h"
#include "units/supply/ammo_tally.h"
#include "vehicles/damage/vehicle_stowage.h"
#include "vehicles/vehicle.h"
#include "weapons/weapon/weapon.h"

namespace {

// The most rounds one message carries (its field is a u16).
constexpr int32_t kMostHandedRounds = 0xFFFF;

uint16_t wireOf(const Weapon* w) { return w ? idToWire(w->id()) : 0; }

// A client forwards what its player did while the battle runs in a network or
// network e-mail game; the host's copy has no client connection and forwards nothing.
bool forwardsHandOvers(const Battle& battle) {
    BattleEnvironment& env = battleEnv();
    const uint32_t mode = env.storedPlayMode();
    return env.hasClientConnection() && battle.phaseRow().kind == 2 && (mode == 4 || mode == 6);
}

void forward(uint16_t code, MemoryStream& payload, bool urgent) {
    payload.seek(0, kSeekStart);
    battleEnv().sendNetMessage(code, &payload, urgent);
}

bool stowedIn(const Vehicle& v, const Weapon& item) {
    return std::find(v.carriedItems.begin(), v.carriedItems.end(), &item) != v.carriedItems.end();
}

// The vehicle of the battle whose stowage holds the item, or null.
Vehicle* stowageOf(const Weapon& item) {
    if (item.vehicle && stowedIn(*item.vehicle, item)) return item.vehicle;
    if (!battleInstance) return nullptr;
    for (Vehicle* v : battleInstance->primaryVehicles)
        if (v && stowedIn(*v, item)) return v;
    return nullptr;
}

HandOverResult moveWeapon(Soldier& soldier, Vehicle& source, Weapon& item, const Weapon* slot1, const Weapon* slot2) {
    if (!stowedIn(source, item)) return HandOverResult::Refused;
    Weapon* oldPrimary = soldier.primaryWeapon;
    Weapon* oldSecondary = soldier.secondaryWeapon;
    soldier.addWeapon(&item);
    if (soldier.primaryWeapon != &item && soldier.secondaryWeapon != &item) return HandOverResult::Refused;
    // Out of the stowage as any removal is: the host's copy tells the client's.
    removeCarriedItem(source, &item);
    // The sender's slots are taken only as an order of the two weapons the
    // soldier now holds: a peer cannot put any other weapon in his hands.
    if (slot1 && slot2 && slot1 == soldier.secondaryWeapon && slot2 == soldier.primaryWeapon)
        std::swap(soldier.primaryWeapon, soldier.secondaryWeapon);
    if (soldier.primaryWeapon != oldPrimary || soldier.secondaryWeapon != oldSecondary) soldier.animationSetStale = 1;
    return HandOverResult::Applied;
}

HandOverResult moveAmmunition(Soldier& soldier, Vehicle& source, uint32_t type, int32_t rounds) {
    if (!AmmoTally::isValidType(type) || rounds < 1 || rounds > kMostHandedRounds) return HandOverResult::BadPayload;
    // Taken as any take from the stowage is, so the host's copy posts what is
    // left: a client that took more than the host's vehicle held comes back to it.
    const int32_t taken = takeStowedAmmunition(source, type, rounds);
    if (taken < 1) return HandOverResult::Refused;
    soldier.addAmmunition(type, taken);
    return HandOverResult::Applied;
}

HandOverResult unloadItem(Soldier& soldier, Weapon& item) {
    if (!stowageOf(item)) return HandOverResult::Refused;
    if (item.roundsLoaded < 1 || item.loadedType == 0) return HandOverResult::Refused;
    uint32_t type = 0;
    int32_t rounds = 0;
    item.unloadAmmunition(type, rounds);
    soldier.addAmmunition(type, rounds);
    return HandOverResult::Applied;
}

// The soldier and vehicle a message names, each the sender's.
HandOverResult findOwn(uint16_t soldierWire, uint16_t vehicleWire, bool needsVehicle, uint32_t senderSide,
                       Soldier*& soldier, Vehicle*& vehicle) {
    soldier = findByWireId(soldierRegistry, soldierWire);
    vehicle = needsVehicle ? findByWireId(vehicleRegistry, vehicleWire) : nullptr;
    if (!soldier || (needsVehicle && !vehicle)) return HandOverResult::UnknownObject;
    if (soldier->side() != senderSide || (vehicle && vehicle->side() != senderSide)) return HandOverResult::WrongSide;
    return HandOverResult::Applied;
}

Weapon* weaponOfWire(uint16_t wire) { return dynamic_cast<Weapon*>(findByWireId(weaponRegistry, wire)); }

}  // namespace

HandOverResult takeWeaponFromSource(Battle& battle, Soldier& soldier, Vehicle& source, Weapon& item) {
    const HandOverResult r = moveWeapon(soldier, source, item, nullptr, nullptr);
    if (r != HandOverResult::Applied || !forwardsHandOvers(battle)) return r;
    MemoryStream m(16);
    writeU16(m, idToWire(soldier.SoldierIdHandle::id));
    writeU16(m, wireOf(soldier.primaryWeapon));
    writeU16(m, wireOf(soldier.secondaryWeapon));
    writeU16(m, source.wireId());
    writeU16(m, wireOf(&item));
    forward(kHandOverWeaponCode, m, true);
    return r;
}

HandOverResult takeAmmunitionFromSource(Battle& battle, Soldier& soldier, Vehicle& source, uint32_t type,
                                        int32_t rounds) {
    // The host is told what was asked for before it is taken: the vehicle
    // gives no more than it holds on either copy.
    if (forwardsHandOvers(battle) && AmmoTally::isValidType(type) && rounds >= 1 && rounds <= kMostHandedRounds) {
        MemoryStream m(16);
        writeU16(m, idToWire(soldier.SoldierIdHandle::id));
        writeU16(m, source.wireId());
        writeU16(m, uint16_t(type));
        writeU16(m, uint16_t(rounds));
        forward(kHandOverAmmunitionCode, m, false);
    }
    return moveAmmunition(soldier, source, type, rounds);
}

HandOverResult takeItemFromSource(Battle& battle, Soldier& soldier, Weapon& item) {
    if (forwardsHandOvers(battle)) {
        MemoryStream m(8);
        writeU16(m, idToWire(soldier.SoldierIdHandle::id));
        writeU16(m, wireOf(&item));
        forward(kHandOverItemCode, m, false);
    }
    return unloadItem(soldier, item);
}

HandOverResult applyHandOverMessage(uint16_t code, Stream& payload, uint32_t senderSide) {
    uint16_t soldierWire = 0, sourceWire = 0, itemWire = 0, slot1Wire = 0, slot2Wire = 0, type = 0, rounds = 0;
    bool ok = readU16(payload, soldierWire);
    switch (code) {
        case kHandOverWeaponCode:
            ok = ok && readU16(payload, slot1Wire) && readU16(payload, slot2Wire) && readU16(payload, sourceWire) &&
                 readU16(payload, itemWire);
            break;
        case kHandOverAmmunitionCode:
            ok = ok && readU16(payload, sourceWire) && readU16(payload, type) && readU16(payload, rounds);
            break;
        case kHandOverItemCode: ok = ok && readU16(payload, itemWire); break;
        default: return HandOverResult::BadPayload;
    }
    if (!ok || payload.remaining() != 0) return HandOverResult::BadPayload;
    Soldier* soldier = nullptr;
    Vehicle* source = nullptr;
    const HandOverResult own =
        findOwn(soldierWire, sourceWire, code != kHandOverItemCode, senderSide, soldier, source);
    if (own != HandOverResult::Applied) return own;
    if (code == kHandOverAmmunitionCode) return moveAmmunition(*soldier, *source, type, rounds);
    Weapon* item = weaponOfWire(itemWire);
    if (!item) return HandOverResult::UnknownObject;
    if (code == kHandOverItemCode) {
        const Vehicle* stowage = stowageOf(*item);
        if (stowage && stowage->side() != senderSide) return HandOverResult::WrongSide;
        return unloadItem(*soldier, *item);
    }
    // An empty slot travels as 0; a slot naming no weapon leaves the order as it comes.
    return moveWeapon(*soldier, *source, *item, weaponOfWire(slot1Wire), weaponOfWire(slot2Wire));
}
