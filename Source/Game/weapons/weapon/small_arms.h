// Rifles, pistols, sub-machine guns, machine guns, flamethrowers and guns: the
// weapon over a row of the weapon table, carried, mounted in a vehicle or (in
// the crew-served variant) set up on the map.
#pragma once

#include <memory>

#include "weapons/tables/weapon_table.h"
#include "weapons/weapon/weapon.h"

class TextDatabase;

// Milliseconds to change a magazine or belt of the rounds (loading classes 4
// and 5): about 1 s for 10 rounds, 5 s for 20 and 10 s for 100 or more.
uint32_t magazineReloadMs(int32_t roundsPerLoad);
// The puff of powder smoke a shot of the calibre (mm) and speed blows from the muzzle.
void emitShotSmoke(const Vec3& point, const Vec3& direction, float calibreMm, float speed);

// The saved fields after the weapon record: the weapon ids of the row and of
// the variant (0 none).
constexpr uint32_t kSmallArmsRecordBytes = 4;

class SmallArms : public Weapon {
public:
    // A weapon of a type (a row, a variant number or a choice list) picked for
    // the quality and nation.
    SmallArms(uint32_t type, Vehicle* mountedIn, uint32_t quality, uint32_t nation);
    // A weapon of a known row and variant (0: none).
    static std::unique_ptr<SmallArms> ofRow(uint32_t row, uint32_t variant, uint32_t nation, Vehicle* mountedIn);
    // Reads the record after the kind byte; null when it is cut short.
    static std::unique_ptr<SmallArms> read(Stream& stream, uint32_t dataVersion);

    void write(Stream& stream, bool withKind) const override;
    std::string displayName() const override;
    bool modelName(std::string& out) const override;
    float weight(bool withAmmunition) const override;
    uint32_t holdStyle() const override;

    uint32_t tableRow() const override { return weaponRow; }
    uint32_t tableId() const override { return row().weaponId; }
    bool isHeavy() const override;
    uint32_t category() const override;
    uint32_t preferenceScore() const override;
    bool isFlamethrower() const override;
    bool isLongRange() const override;
    bool isSmallCalibre() const override;
    uint32_t setupCode() const override { return row().setupCode; }
    uint32_t handlingCode(uint32_t posture, bool adjust) const override;
    uint32_t reloadTime(uint32_t level) const override;
    bool isQuickWeapon(bool flag) const override;
    void applyRecoil(const Vec3& origin, Vec3& target, uint32_t posture) const override;
    bool isReady(bool flag, bool strict) const override;
    uint32_t weaponKindNumber() const override { return row().weaponKind; }
    uint32_t visionDeviceId() const override { return row().visionDevice; }
    uint32_t stabilisationClass() const override;
    bool hasAreaFireRounds() const override;
    int32_t roundsPerLoad() const override;
    bool isAntiAircraftCapable() const override;
    bool isShortRange() const override;
    bool isPistolClass() const override { return row().weaponClass == 1; }
    bool isAntiAircraft() const override { return row().antiAircraft != 0; }
    bool isArtilleryPiece() const override;
    bool suitsGeneralFire(bool& flag) const override;
    void muzzleEffects(uint32_t sheet, const Vec3& point, const Vec3& direction) override;
    uint32_t calibreClass(bool anyLoading) const override;
    int32_t loadsCarried(int32_t& remainder) const override;
    uint32_t loadingClass() const override { return row().loadingClass; }
    bool needsSetupToFire() const override;
    float mountFactor() const override;
    bool canFireFrom(bool flag) const override { return !flag || !isFlamethrower(); }
    uint32_t aimTime(uint32_t level, bool random, bool laying, float range, float targetElevation) const override;
    uint32_t burstRate() const override;
    uint32_t sustainedRate() const override;
    uint32_t cyclicRate() const override;
    float accuracyFactor() const override;
    uint32_t pieceStyle() const override;
    bool canLimber() const override { return isCrewServed() && row().limberable != 0; }
    bool turretFlag() const override { return row().turretFlag != 0; }
    uint32_t secondNameNumber() const override { return row().secondNameNumber; }
    WeaponFamily family() const override { return WeaponFamily::SmallArms; }
    const RangeRecord& rangeRecord(uint32_t targetClass) const;
    uint32_t weaponClass() const override { return row().weaponClass; }
    bool isCrewServed() const override { return weaponRow > 0 && row().crewServed != 0; }
    bool isPreferred() const override { return row().preferred != 0; }
    uint32_t defaultAmmunitionType() const override { return row().ammunitionList[0].ammunitionType; }
    void collectAmmunitionTypes(std::set<uint32_t>& types) const override;
    float maxTraverseDegrees() const override { return 90.0f; }
    const CrewPositionEntry& crewPosition(uint32_t index) const override;
    const std::array<uint32_t, 2>& requiredPartTypes() const override { return row().requiredParts; }
    void fireSounds(uint32_t& first, uint32_t& second) const override;
    float minimumRange(uint32_t type) const override;
    float maximumRange(uint32_t type) const override;
    float dispersion(uint32_t type, float range) const override;
    float windSensitivity() const override { return 0.0f; }
    bool muzzleVelocity(uint32_t type, float& out) const override;
    const RangeTable* rangeTable(uint32_t type) const override;
    float fireSignature() const override;
    uint32_t isCarriedOnBack() const override;
    uint32_t crewPositionCount() const override;
    uint32_t setupTime(const uint32_t* cell) const override;
    uint32_t packUpTime() const override;
    float traverseLimit() const override;
    float lowestElevation() const override;
    float highestElevation() const override;
    float elevationRate() const override;
    float traverseRate() const override;
    float carriageTraverseRate() const override;
    uint32_t mountCode() const override { return row().mountCode; }
    int32_t ammunitionIndex(uint32_t type) const override;

    // The calibre, name and second name of a weapon row ("name" texts).
    static void weaponDescription(uint32_t row, const TextDatabase& texts, std::string& text);
    const WeaponRow& row() const { return weaponTableRow(weaponRow); }
    // The row that names and draws the weapon: the variant's when one is carried.
    const WeaponRow& shownRow() const { return weaponTableRow(variantRow != 0 ? variantRow : weaponRow); }

    uint32_t weaponRow = 0;
    uint32_t variantRow = 0;

protected:
    SmallArms(uint32_t row, uint32_t variant, uint32_t nation, Vehicle* mountedIn);
    SmallArms(const WeaponRecord& record, uint32_t row, uint32_t variant, uint32_t dataVersion);
    // The round the weapon fires by default or has loaded: its row.
    const AmmunitionRow& firedRow() const;
};
