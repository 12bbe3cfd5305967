// Infantry mortars over the mortar table: high-angle fire, only when set up,
// from one posture, with a charge chosen from the range table for the target.
#pragma once

#include <memory>

#include "weapons/tables/mortar_table.h"
#include "weapons/tables/weapon_table.h"
#include "weapons/weapon/weapon.h"

// The high-angle table of a row's ammunition entry, built when first asked for.
const RangeTable* mortarRangeTable(uint32_t row, uint32_t entry);
// Builds every mortar table now (at the start of a battle, so that none is
// built in the middle of one).
void prepareMortarRangeTables();
// How many mortar tables are built so far.
uint32_t builtMortarRangeTables();
// The calibre, the name and the closing word of a mortar row.
std::string mortarFullName(uint32_t row);
// The weapon class whose range records every mortar answers with.
constexpr uint32_t kMortarWeaponClass = 31;

class Mortar : public Weapon {
public:
    Mortar(uint32_t row, Vehicle* mountedIn, uint32_t nation);
    // Reads the record after the kind byte; null when it is cut short.
    static std::unique_ptr<Mortar> read(Stream& stream, uint32_t dataVersion);

    void write(Stream& stream, bool withKind) const override;
    std::string displayName() const override;
    bool modelName(std::string& out) const override;
    float weight(bool withAmmunition) const override;
    uint32_t holdStyle() const override { return mortar().holdStyle; }

    uint32_t tableRow() const override { return row; }
    uint32_t tableId() const override { return mortar().mortarId; }
    uint32_t setupCode() const override { return mortar().setupCode; }
    uint32_t handlingCode(uint32_t posture, bool adjust) const override;
    bool isReady(bool flag, bool strict) const override;
    bool hasAreaFireRounds() const override { return true; }
    bool isArtilleryPiece() const override;
    // A mortar's shot leaves smoke at the muzzle in place of a recoil.
    void applyRecoil(const Vec3& origin, Vec3& target, uint32_t posture) const override;
    bool canFireFrom(bool) const override { return false; }
    uint32_t aimTime(uint32_t level, bool random, bool laying, float range, float targetElevation) const override;
    uint32_t sustainedRate() const override { return uint32_t(std::max(0, mortar().rateOfFire)); }
    uint32_t secondNameNumber() const override { return 1738; }
    WeaponFamily family() const override { return WeaponFamily::Mortar; }
    const RangeRecord& rangeRecord(uint32_t targetClass) const;
    uint32_t weaponClass() const override { return kMortarWeaponClass; }
    bool isCrewServed() const override { return row != 0; }
    bool isPreferred() const override { return false; }
    uint32_t isCarriedOnBack() const override { return 0; }
    uint32_t defaultAmmunitionType() const override { return mortar().ammunitionList[0].ammunitionType; }
    void collectAmmunitionTypes(std::set<uint32_t>& types) const override;
    float maxTraverseDegrees() const override { return mortar().traverseFigureDeg; }
    const CrewPositionEntry& crewPosition(uint32_t index) const override;
    uint32_t crewPositionCount() const override { return mortar().crewSize; }
    const std::array<uint32_t, 2>& requiredPartTypes() const override { return mortar().requiredParts; }
    void fireSounds(uint32_t& first, uint32_t& second) const override;
    float minimumRange(uint32_t type) const override;
    float maximumRange(uint32_t type) const override;
    float dispersion(uint32_t type, float range) const override;
    float windSensitivity() const override { return 0.0f; }
    // Without a target: the charge for the longest range.
    bool muzzleVelocity(uint32_t type, float& out) const override { return muzzleVelocityAt(type, nullptr, out); }
    bool muzzleVelocityAt(uint32_t type, const Vec3* target, float& out) const override;
    const RangeTable* rangeTable(uint32_t type) const override;
    float fireSignature() const override;
    uint32_t setupTime(const uint32_t* cell) const override;
    uint32_t packUpTime() const override;
    float traverseLimit() const override;
    float elevationRate() const override { return 0.05235988f; }
    float traverseRate() const override { return 0.05235988f; }
    float carriageTraverseRate() const override;
    uint32_t mountCode() const override;
    int32_t ammunitionIndex(uint32_t type) const override;
    void adjustMuzzleHeight(float& height) const override { height = 0.0f; }

    const MortarRow& mortar() const { return mortarTableRow(row); }

    uint32_t row = 0;

protected:
    Mortar(const WeaponRecord& record, uint32_t row, uint32_t dataVersion);
};
