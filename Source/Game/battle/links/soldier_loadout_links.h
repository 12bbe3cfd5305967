// What a kind of soldier carries, answered from the weapon, launcher, mortar
// and ammunition tables on top of the figure tables' soldier type columns, and
// which weapon animation set a weapon in hand is played with.
#pragma once

#include <cstdint>
#include <utility>

#include "soldiers/loadout/loadout_queries.h"

class Weapon;

class WeaponTableLoadouts final : public FigureTableLoadouts {
public:
    uint32_t pickWeaponType(uint32_t weaponType, uint32_t nation) const override;
    uint32_t resolveWeaponVariant(uint32_t weaponType) const override;
    std::pair<uint32_t, uint32_t> pairedRows(uint32_t weaponType) const override;
    std::array<uint32_t, 13> choiceEntries(uint32_t weaponType) const override;
    bool weaponCrewServed(uint32_t row) const override;
    float weaponWeightKg(uint32_t row) const override;
    uint32_t weaponFirstAmmo(uint32_t row) const override;
    int32_t weaponRoundsPerLoad(uint32_t row) const override;
    int32_t weaponAvailability(uint32_t row, uint32_t month, uint32_t year, uint32_t nation) const override;
    int32_t launcherAvailability(uint32_t row, uint32_t month, uint32_t year, uint32_t nation) const override;
    int32_t mortarAvailability(uint32_t row, uint32_t month, uint32_t year, uint32_t nation) const override;
    uint32_t pickLauncherType(uint32_t launcher) const override;
    uint32_t pickLauncherTypeWithChance(uint32_t launcher, float& chance) const override;
    bool launcherCrewServed(uint32_t row) const override;
    float launcherWeightKg(uint32_t row) const override;
    uint32_t launcherDefaultAmmo(uint32_t row) const override;
    bool launcherFires(uint32_t row, uint32_t ammoType) const override;
    uint32_t ammunitionForDate(uint32_t type, uint32_t month, uint32_t year) const override;
    bool weaponAllowsPacking(uint32_t row) const override;
    float mortarWeightKg(uint32_t row) const override;
    std::pair<uint8_t, uint8_t> weaponModuleCodes(uint32_t row) const override;
    uint8_t launcherModuleCode(uint32_t launcher) const override;
    WeaponEffectiveness weaponEffectiveness(uint32_t row, const RatingAmmunition& ammunition, uint32_t month,
                                            uint32_t year) const override;
    WeaponEffectiveness mortarEffectiveness(uint32_t row) const override;
    WeaponEffectiveness launcherEffectiveness(uint32_t row, const RatingAmmunition& ammunition, uint32_t month,
                                              uint32_t year) const override;
};

// The one instance the game installs with installSoldierTypeSources.
const WeaponTableLoadouts& weaponTableLoadouts();

// The weapon animation set a weapon is held with: the set of its model's hold
// style (rifles, pistols, machine pistols, light and tripod machine guns,
// shoulder launchers, mortars); a crew's gun leaves the hands free (set 0).
uint32_t weaponAnimationSetRowOf(const Weapon& w);
