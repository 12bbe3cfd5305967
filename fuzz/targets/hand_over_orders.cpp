// Equipment hand-overs (messages 37 to 39) from the client of a network game,
// through the host's remote-order path. The first byte picks the message, the
// rest is its payload. Each side has a soldier, a vehicle carrying 30 rounds
// and a weapon stowed in it holding 8 (ids 1 for the host's side, 2 for the
// client's, in each registry): whatever arrives, nothing of the host's side
// changes, and the client's side keeps its 38 rounds between soldier, vehicle
// and weapon.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "battle/battle.h"
#include "battle/net/remote_orders.h"
#include "core/io/stream.h"
#include "journal/battle_environment.h"
#include "journal/event_journal.h"
#include "soldiers/soldier.h"
#include "units/id_registry.h"
#include "vehicles/vehicle.h"
#include "weapons/crew_served/crew_served_weapons.h"
#include "weapons/weapon/weapon.h"

namespace {

class HostFuzzEnvironment : public BattleEnvironment {
public:
    uint32_t playMode() const override { return 4; }
    bool hasHostConnection() const override { return true; }
};

constexpr uint32_t kFuzzRoundType = 5;
constexpr uint32_t kFuzzRifleRow = 80;
constexpr uint32_t kClientSide = 1;

struct FuzzSide {
    std::unique_ptr<Soldier> soldier;
    Vehicle* vehicle = nullptr;
    std::unique_ptr<Weapon> stowed;
};

bool stillStowed(const FuzzSide& s) {
    for (const Weapon* w : s.vehicle->carriedItems)
        if (w == s.stowed.get()) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 256) return 0;
    static HostFuzzEnvironment env;
    installBattleEnvironment(&env);
    EventJournal::reset();
    clearAllIdRegistries();
    auto* battle = new Battle(49);
    FuzzSide sides[2];
    for (uint32_t side = 0; side < 2; ++side) {
        SoldierUnitData unit;
        unit.side = side;
        sides[side].soldier = Soldier::create(5, 3, side, unit, nullptr);
        auto* v = new Vehicle();
        v->tag.side = side;
        v->idHandle.issue(v);
        v->carriedAmmo.add(kFuzzRoundType, 30);
        battle->primaryVehicles.push_back(v);
        sides[side].vehicle = v;
        EquipmentOwnerTag tag;
        tag.side = side;
        sides[side].stowed = createWeapon(kFuzzRifleRow, tag, 2, v);
        sides[side].stowed->loadedType = kFuzzRoundType;
        sides[side].stowed->roundsLoaded = 8;
        v->carriedItems.push_back(sides[side].stowed.get());
    }
    const uint16_t code = uint16_t(37 + data[0] % 3);
    MemoryStream payload{uint32_t(size)};
    payload.write(data + 1, uint32_t(size - 1));
    for (int round = 0; round < 3; ++round) {
        payload.seek(0, kSeekStart);
        applyRemoteOrderMessage(code, payload, kClientSide, true);
        const FuzzSide& host = sides[0];
        if (host.soldier->ammunition.total() != 0 || host.vehicle->carriedAmmo.count(kFuzzRoundType) != 30 ||
            !stillStowed(host) || host.stowed->roundsLoaded != 8 || host.soldier->primaryWeapon ||
            host.soldier->secondaryWeapon)
            __builtin_trap();
        const FuzzSide& own = sides[kClientSide];
        if (own.soldier->ammunition.count(kFuzzRoundType) + own.vehicle->carriedAmmo.count(kFuzzRoundType) +
                own.stowed->roundsLoaded != 38)
            __builtin_trap();
    }
    for (FuzzSide& s : sides) {
        s.soldier->primaryWeapon = nullptr;
        s.soldier->secondaryWeapon = nullptr;
        s.vehicle->carriedItems.clear();
        s.stowed.reset();
    }
    battle->destroy();
    delete battle;
    battleInstance = nullptr;
    for (FuzzSide& s : sides) s.soldier.reset();
    clearAllIdRegistries();
    EventJournal::reset();
    installBattleEnvironment(nullptr);
    return 0;
}
