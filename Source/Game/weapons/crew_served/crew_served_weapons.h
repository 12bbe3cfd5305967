// The three crew-served equipment classes: a small arm or gun, a launcher and
// a mortar that stand on the map with a DeployedWeapon part. Each forwards the
// weapon operations that concern the battlefield to its part; the mortar adds
// its fire sequence (order, shot sound, the round 300 ms later).
#pragma once

#include <memory>

#include "core/math/vec3.h"
#include "weapons/crew_served/deployed_weapon.h"
#include "weapons/weapon/launcher.h"
#include "weapons/weapon/mortar.h"
#include "weapons/weapon/small_arms.h"

// Saved-record kinds of the crew-served classes.
constexpr uint8_t kCrewServedSmallArmsKind = 3;
constexpr uint8_t kCrewServedLauncherKind = 5;
constexpr uint8_t kCrewServedMortarKind = 7;

// The weapon operations every crew-served class forwards to its part.
#define BROV_CREW_SERVED_FORWARDS                                                                              \
    void setAimAngles(float t, float e) override { DeployedWeapon::setAimAngles(t, e); }                      \
    void recoil(uint32_t type, uint32_t barrel) override { DeployedWeapon::recoil(type, barrel); }            \
    void placeAtGunner() override { DeployedWeapon::placeAtGunner(); }                                         \
    bool isLaying() const override {                                                                           \
        return state_ == DeployedWeaponState::Laying || state_ == DeployedWeaponState::Turning;                \
    }                                                                                                          \
    bool isDeployed() const override { return deployed; }                                                     \
    void deploy() override { DeployedWeapon::deploy(); }                                                       \
    void pack(bool force) override { DeployedWeapon::pack(force); }                                            \
    bool isBusy() const override { return state_ == DeployedWeaponState::Limbered; }                          \
    bool isAtRest() const override { return state_ == DeployedWeaponState::Ready; }                           \
    bool canMove() const override { return weight(false) < kLimberingWeightKg; }                               \
    bool isAvailable() const override { return DeployedWeapon::isInAction(); }                                \
    bool isKnockedOut() const override { return state_ == DeployedWeaponState::KnockedOut; }                  \
    void turnTo(float heading) override { DeployedWeapon::turnTo(heading); }                                   \
    uint32_t aimAt(const Vec3& point) override { return DeployedWeapon::aimAt(point); }                       \
    bool canTraverseTo(const Vec3& point) const override { return DeployedWeapon::canTraverseTo(point); }     \
    void detachFromOwner(bool abandon) override { DeployedWeapon::detachFromOwner(abandon); }                 \
    DeployedWeapon* worldPart() override { return this; }                                                      \
    DeployedWeapon* worldPartAlias() override { return this; }                                                 \
    bool piecePose(Vec3& at, float& barrelElevation) const override {                                          \
        if (!deployed) return false;                                                                           \
        at = place();                                                                                          \
        barrelElevation = elevation;                                                                           \
        return true;                                                                                           \
    }

class CrewServedSmallArms : public SmallArms, public DeployedWeapon {
public:
    CrewServedSmallArms(uint32_t type, uint32_t quality, uint32_t nation, uint32_t side, uint32_t branch,
                        int8_t formationNumber, uint32_t combatantValue);
    // From a saved record: the weapon record, then the part's block.
    CrewServedSmallArms(const WeaponRecord& record, uint32_t row, uint32_t variant, uint32_t dataVersion, Stream& s,
                        bool& ok);
    BROV_CREW_SERVED_FORWARDS
    bool beginFire(uint32_t, const Vec3&) override { return false; }
    void write(Stream& stream, bool withKind) const override;
};

class CrewServedLauncher : public Launcher, public DeployedWeapon {
public:
    CrewServedLauncher(uint32_t row, uint32_t nation, uint32_t side, uint32_t branch, int8_t formationNumber,
                       uint32_t combatantValue);
    CrewServedLauncher(const WeaponRecord& record, uint32_t row, uint32_t dataVersion, Stream& s, bool& ok);
    BROV_CREW_SERVED_FORWARDS
    bool beginFire(uint32_t, const Vec3&) override { return false; }
    void write(Stream& stream, bool withKind) const override;
};

class CrewServedMortar : public Mortar, public DeployedWeapon {
public:
    static constexpr float kRestElevation = 1.2217305f;  // 70 degrees
    static constexpr uint32_t kShotToRoundMs = 300;

    CrewServedMortar(uint32_t row, uint32_t nation, uint32_t side, uint32_t branch, int8_t formationNumber,
                     uint32_t combatantValue);
    // From a saved record: the weapon record, the part's block, the fire target.
    CrewServedMortar(const WeaponRecord& record, uint32_t row, uint32_t dataVersion, Stream& s, bool& ok);
    BROV_CREW_SERVED_FORWARDS
    // Orders a round at the target: the shot is heard delayMs - 300 later and
    // the round leaves 300 ms after that. Only a deployed, ready mortar.
    bool beginFire(uint32_t delayMs, const Vec3& target) override;
    void fireRound() override;
    void resetAim() override;
    float aimTolerance() const override { return kMortarAimTolerance; }
    float modelElevationOffset() const override { return -kRestElevation; }
    void write(Stream& stream, bool withKind) const override;

    Vec3 fireTarget;
};

#undef BROV_CREW_SERVED_FORWARDS

// The saved-game readers of kinds 3, 5 and 7 join the equipment reader.
void registerCrewServedRecordReaders();

// ---- The factories of a soldier's or vehicle's kit ----
// The owner's formation tag and the value the crew-served part copies.
struct EquipmentOwnerTag {
    uint32_t side = 0;
    uint32_t nation = 0;
    uint32_t branch = 0;
    int8_t formationNumber = 0;
    uint32_t combatantValue = 0;
};
// The weapon row a type decides crew service by: a choice list through its
// first option, a variant through its base row.
uint32_t crewServiceRow(uint32_t type);
// A plain SmallArms when mounted on a vehicle or not crew-served, else a
// CrewServedSmallArms.
std::unique_ptr<Weapon> createWeapon(uint32_t type, const EquipmentOwnerTag& tag, uint32_t quality, Vehicle* mount);
// Null when the type resolves to no launcher or a single-shot launcher is not
// available at the level (0..4).
std::unique_ptr<Weapon> createLauncher(uint32_t type, const EquipmentOwnerTag& tag, Vehicle* mount,
                                       uint32_t availabilityLevel);
// Every unmounted mortar is crew-served.
std::unique_ptr<Weapon> createMortar(uint32_t row, const EquipmentOwnerTag& tag, Vehicle* mount);
