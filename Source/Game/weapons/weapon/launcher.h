// Shoulder-fired rocket launchers, the spring-fired projector, disposable
// recoilless launchers and the crew-served recoilless gun: the weapon over a
// row of the launcher table.
#pragma once

#include <memory>

#include "weapons/tables/launcher_table.h"
#include "weapons/weapon/weapon.h"

// A generic launcher type (11 or 12) resolved to a row by the mission date:
// 0 when the date lies outside the table, the draw refuses, or the row drawn
// is not a disposable launcher. With chance the availability is reported
// there and no draw is made. Types below 11 are returned as they are; 13 and
// up give 0.
uint32_t resolveLauncherType(uint32_t type, bool random, float* chance);
// The launcher's name with its extra name.
std::string launcherFullName(uint32_t row);
// The range table of a row's ammunition entry, built when first asked for.
const RangeTable* launcherRangeTable(uint32_t row, uint32_t entry);
// How many launcher tables are built so far.
uint32_t builtLauncherRangeTables();

class Launcher : public Weapon {
public:
    Launcher(uint32_t row, Vehicle* mountedIn, uint32_t nation);
    // Reads the record after the kind byte; null when it is cut short.
    static std::unique_ptr<Launcher> read(Stream& stream, uint32_t dataVersion);

    void write(Stream& stream, bool withKind) const override;
    std::string displayName() const override;
    std::string secondaryName() const override;
    bool modelName(std::string& out) const override;
    float weight(bool withAmmunition) const override;
    uint32_t holdStyle() const override;

    uint32_t tableRow() const override { return row; }
    uint32_t tableId() const override { return launcher().launcherId; }
    bool isSmallCalibre() const override { return false; }
    uint32_t preferenceScore() const override;
    bool countsAsHeavy() const override { return launcher().reusable != 0; }
    bool isShortRange() const override { return launcher().reusable == 0; }
    uint32_t setupCode() const override { return launcher().setupCode; }
    uint32_t handlingCode(uint32_t posture, bool adjust) const override;
    bool postureFor(uint32_t posture, uint32_t& out) const override;
    uint32_t reloadTime(uint32_t level) const override;
    bool isQuickWeapon(bool flag) const override;
    bool isReady(bool flag, bool strict) const override;
    uint32_t visionDeviceId() const override { return launcher().visionDevice; }
    bool isAntiAircraftCapable() const override { return launcher().crewServed != 0; }
    bool isArtilleryPiece() const override;
    uint32_t loadingClass() const override;
    float mountFactor() const override;
    bool canFireFrom(bool flag) const override { return !flag && launcher().backBlastClass != 3; }
    uint32_t backBlastCode() const override { return launcher().backBlastClass; }
    uint32_t aimTime(uint32_t level, bool random, bool laying, float range, float targetElevation) const override;
    uint32_t sustainedRate() const override;
    bool isLimitedIssue() const override { return launcher().rateOfFire == 0; }
    uint32_t firingPositionCode() const override { return launcher().firingPositionCode; }
    void countInto(uint32_t* counts) const override;
    uint32_t pieceStyle() const override;
    bool turretFlag() const override { return launcher().turretFlag != 0; }
    uint32_t secondNameNumber() const override { return launcher().longNameNumber; }
    WeaponFamily family() const override { return WeaponFamily::Launcher; }
    const RangeRecord& rangeRecord(uint32_t targetClass) const;
    uint32_t weaponClass() const override { return launcher().weaponClass; }
    bool isCrewServed() const override { return row <= 9 && launcher().crewServed != 0; }
    bool isPreferred() const override { return false; }
    uint32_t defaultAmmunitionType() const override { return launcher().ammunitionList[0].ammunitionType; }
    void collectAmmunitionTypes(std::set<uint32_t>& types) const override;
    // The value as the table stores it: radians read as degrees by its users.
    float maxTraverseDegrees() const override { return 0.5235988f; }
    const CrewPositionEntry& crewPosition(uint32_t index) const override;
    const std::array<uint32_t, 2>& requiredPartTypes() const override { return launcher().requiredParts; }
    void fireSounds(uint32_t& first, uint32_t& second) const override;
    float minimumRange(uint32_t type) const override;
    float maximumRange(uint32_t type) const override;
    float dispersion(uint32_t, float) const override { return launcher().dispersion; }
    float windSensitivity() const override { return launcher().windSensitivity; }
    bool muzzleVelocity(uint32_t type, float& out) const override;
    const RangeTable* rangeTable(uint32_t type) const override;
    float fireSignature() const override;
    uint32_t isCarriedOnBack() const override { return launcher().crewServed == 0 ? 1u : 0u; }
    uint32_t crewPositionCount() const override;
    uint32_t setupTime(const uint32_t*) const override { return launcher().setupTimeS; }
    uint32_t packUpTime() const override;
    float traverseLimit() const override { return 0.34906584f; }
    float lowestElevation() const override { return -0.5235988f; }
    float elevationRate() const override { return 0.08726646f; }
    float traverseRate() const override { return 0.43633232f; }
    float carriageTraverseRate() const override { return 0.2617994f; }
    uint32_t mountCode() const override { return launcher().weightKg < 75.0f ? 1u : 2u; }
    int32_t ammunitionIndex(uint32_t type) const override;
    // A launcher raises no dust at the muzzle.
    void adjustMuzzleHeight(float& height) const override { height = -1.0f; }

    const LauncherRow& launcher() const { return launcherTableRow(row); }

    uint32_t row = 0;

protected:
    Launcher(const WeaponRecord& record, uint32_t row, uint32_t dataVersion);
    // Some round of the list is a launched warhead (warhead class 6..14).
    bool anyLaunchedWarhead() const;
};
