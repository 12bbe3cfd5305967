// What it costs a soldier to take up a weapon or a comrade's kit: a team
// gives a fallen man's things to the member for whom it costs least, and when
// it is made short of men lets go first those whose loss costs it least.
#include <algorithm>
#include <cmath>

#include "core/math/random.h"
#include "soldiers/figure/figure_tables.h"
#include "soldiers/figure/pickup_costs.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"

namespace {

constexpr int32_t kStateSurrendering = 90, kStateSurrendered = 93;
// Roles that never leave a team made short of men: leaders, observers and
// vehicle commanders.
constexpr uint32_t kStayingRoles[] = {2, 14, 15, 16, 27, 28};
// Roles whose loss weighs the same whatever they carry.
constexpr uint32_t kWeightyRoles[] = {2, 3, 4, 5, 6, 16, 17, 27, 31, 32};
constexpr int32_t kWeightyRoleCost = 550;
// A man issued heavy rounds (10 mm and up, not of the small-arms class) is
// kept, one issued lighter ones is let go late.
constexpr float kHeavyRoundMm = 10.0f;
constexpr uint32_t kSmallArmsRoundClass = 1;
constexpr int32_t kExtraRoundsCostFloor = 500;
// The spread that breaks ties between men of the same load.
constexpr int32_t kRemovalSpread = 299;

// The anti-tank man, who reaches for launchers.
constexpr uint32_t kAntiTankRole = 9;
constexpr uint32_t kLauncherFireKind = 1;
// Roles that go for a weapon readily: riflemen and the like.
constexpr uint32_t kRiflemanRole = 1;

template <size_t N>
bool inList(uint32_t role, const uint32_t (&roles)[N]) {
    return std::find(std::begin(roles), std::end(roles), role) != std::end(roles);
}

// Roles 0, 7-15, 18-26, 28-30 and 33-36 (and 1).
bool isReadyRole(uint32_t role) {
    return role <= 1 || (role >= 7 && role <= 15) || (role >= 18 && role <= 26) || (role >= 28 && role <= 30) ||
           (role >= 33 && role <= 36);
}

uint8_t gearByte(uint32_t word, int i) { return uint8_t((word >> (8 * i)) & 0xFFu); }

bool isLauncher(const SoldierWorld& world, const Weapon* w) {
    return w && world.weaponFireKind(w) == kLauncherFireKind;
}

// Small arms whose reach is short: what a man swaps most readily.
bool isShortRangeSmallArms(const SoldierWorld& world, const Weapon* w) {
    return w && world.weaponFireKind(w) == 0 && world.weaponIsShortRange(w);
}

// A draw of the battle's, spread over 0..spread-1.
int32_t pickupDraw(int32_t spread) { return int32_t(double(spread) * (double(battleRand()) / 2147483648.0)); }

}  // namespace

Weapon* Soldier::crewServedWeapon() const {
    const SoldierWorld& world = soldierWorld();
    for (Weapon* w : {primaryWeapon, secondaryWeapon})
        if (w && world.weaponCrewServed(w) && !world.weaponVehicleMounted(w)) return w;
    return nullptr;
}

uint32_t Soldier::loadClass() const {
    const SoldierWorld& world = soldierWorld();
    uint32_t c = 0;
    for (const Weapon* w : {primaryWeapon, secondaryWeapon})
        if (w) c = std::max(c, world.weaponCarryClass(w));
    if (ammunition.specialCategoryLevel() != 0) c = std::max(c, 3u);
    if (!carriedItems.empty()) c = std::max(c, 3u);
    if (!items.empty()) c = std::max(c, 1u);
    if (!grenades.empty()) c = std::max(c, 2u);
    const uint32_t flags = gear.gearFlags;
    if (gearByte(flags, 0) || gearByte(flags, 1) || gearByte(flags, 2)) c = std::max(c, 4u);
    else c = std::max(c, 3u * (gearByte(flags, 3) ? 1u : 0u));
    // The heaviest piece of gear decides.
    if (gear.equipmentFlags[2] || gear.equipmentFlags[3]) c = std::max(c, 6u);
    else if (gear.count > 0) c = std::max(c, 4u);
    else if (gear.equipmentFlags[0] || gear.counter >= 1) c = std::max(c, 3u);
    else if (gear.visionDevice != 0) c = std::max(c, 2u);
    else c = std::max(c, 2u * uint32_t(gear.equipmentFlags[1]));
    return std::min(c, 6u);
}

int32_t Soldier::weaponPickupCost(const Weapon* weapon, const Vec3* point, bool withLoad) const {
    if (!isInAction() || state == kStateSurrendering || state == kStateSurrendered) return kNoPickup;
    if (crewServedWeapon() || (primaryWeapon && secondaryWeapon)) return kNoPickup;
    float distance = 0.0f;
    if (point) {
        const Vec3 d = *point - WorldObject::position;
        distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (!(distance <= kPickupReachM)) return kNoPickup;
    }
    const SoldierWorld& world = soldierWorld();
    int32_t cost = int32_t(2.5f * distance);

    // A man with a pistol or carbine takes up a better arm gladly, an unarmed
    // man more gladly still.
    if (isShortRangeSmallArms(world, primaryWeapon ? primaryWeapon : secondaryWeapon)) cost -= 30;
    else if (!primaryWeapon && !secondaryWeapon) cost -= 50;
    if (withLoad) cost += int32_t(2.2f * carriedLoad(false));

    if (woundLevel == 1) cost += 15;
    for (const Weapon* w : {primaryWeapon, secondaryWeapon, thirdWeapon})
        if (w && world.weaponNeedsAssistant(w)) {
            cost += 60;
            break;
        }

    const uint32_t r = role();
    if (r == kAntiTankRole && weapon) {
        if (!isLauncher(world, weapon)) cost += 15;
        else cost += isLauncher(world, primaryWeapon) || isLauncher(world, secondaryWeapon) ? 10 : -50;
    }

    const bool hasCrewRole = crewRole != kNoCrewRole;
    const int32_t byRole = r == kRiflemanRole ? 0 : isReadyRole(r) ? 25 : 50;
    if (!weapon || !world.weaponCrewServed(weapon)) cost += byRole + (hasCrewRole ? 25 : 0);
    else if (!hasCrewRole) cost += byRole + 25;

    if (isMoving()) cost += 30;
    if (gearByte(gear.gearFlags, 0)) cost += 20;
    else if (gearByte(gear.gearFlags, 1)) cost += 10;
    return cost;
}

int32_t Soldier::itemPickupCost(const PickupRoundTable& rounds) const {
    const SoldierWorld& world = soldierWorld();
    const LoadoutRow& loadout = soldierFigureTables().loadout(world.soldierType(soldierType).loadout);
    if (crewServedWeapon() || loadout.carriedItemType != 0) return kNoPickup;
    const int32_t extraRounds = loadout.extraAmmoCount[0];
    if (extraRounds > 0) {
        const PickupRoundFacts round = rounds.round(loadout.extraAmmoType[0]);
        if (round.calibreMm >= kHeavyRoundMm && round.ammunitionClass != kSmallArmsRoundClass) return kNoPickup;
    }
    const uint32_t r = role();
    if (inList(r, kStayingRoles)) return kNoPickup;
    int32_t cost = inList(r, kWeightyRoles) ? kWeightyRoleCost : 100 * int32_t(loadClass());
    if (extraRounds > 0) cost = std::max(cost, kExtraRoundsCostFloor);
    return cost + pickupDraw(kRemovalSpread);
}
