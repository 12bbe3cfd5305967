// The base of every usable weapon: an item with a persistent identifier, an
// optional vehicle mount, the loaded ammunition, the loose parts it needs and
// the operations through which soldiers, vehicles and units use it. The small
// arms, launcher and mortar classes derive from it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/math/vec3.h"
#include "units/supply/ammo_tally.h"
#include "weapons/ammunition_table.h"
#include "weapons/item.h"
#include "weapons/items/item_id.h"

class CarriedItem;
class MeshInstance;
class RangeTable;
class Unit;
struct CrewPositionEntry;
struct FireRecord;
struct HoldPose;

// Ammunition type arguments: the weapon's loaded type when valid, else its default.
constexpr uint32_t kLoadedAmmunition = 551;
// The weapon's default type.
constexpr uint32_t kDefaultAmmunition = 552;

// Weapon families.
enum class WeaponFamily : uint32_t { SmallArms = 0, Launcher = 1, Mortar = 2 };

// The weapon record of saved games, after the kind byte, as read from a file.
struct WeaponRecord {
    uint16_t ownerId = 0;
    uint8_t nation = 0;
    bool hasRoundModel = false;
    uint8_t surfaceClass = 0;  // 7 bits
    uint16_t weaponId = 0;     // 0: none
    uint16_t vehicleId = 0;
    uint16_t ammunitionId = 0;
    uint16_t roundsLoaded = 0;
    uint16_t reserve16 = 0;
    std::vector<uint16_t> partIds;  // at most 255
};
// False when the stream ends inside the record.
bool readWeaponRecord(WeaponRecord& record, Stream& stream, uint32_t dataVersion);
void writeWeaponRecord(const WeaponRecord& record, Stream& stream);

struct WeaponAmmunitionRecord;
// Plays a weapon ammunition record back on the weapon registered under its id;
// false (nothing changes) for an unknown id or a type that is not a row.
bool applyWeaponAmmunitionRecord(const WeaponAmmunitionRecord& record);

// The blast a vehicle's gun of the bore fires with, felt by the men riding it:
// 0 up to 19.5 mm (small arms and machine guns), 1 below 50 mm, 2 below 75 mm,
// 3 from 75 mm.
uint32_t firingBlastStrength(float calibreMm);

class Weapon;

// A weapon as an ammunition tally asks it: which rounds it takes, how many one
// load holds, and what it has loaded. Every weapon carries one of itself, so a
// team's supply search can count, gather and take rounds for it.
class WeaponRounds final : public TallyWeapon {
public:
    explicit WeaponRounds(Weapon& weapon) : weapon(weapon) {}
    int32_t ammunitionIndexOf(uint32_t type) const override;
    int32_t roundsPerLoad() const override;
    uint32_t loadedType() const override;
    int32_t loadedRounds() const override;
    void loadAmmunition(uint32_t type, int32_t rounds) override;
    int32_t unloadAmmunition() override;

private:
    Weapon& weapon;
};

class Weapon : public Item {
public:
    ~Weapon() override;

    // ---- Item operations ----
    void resolveLinks() override;
    void createModel() override;

    // ---- Weapon operations with a base behaviour ----
    virtual void prepareCarry();
    virtual uint32_t tableRow() const = 0;
    virtual uint32_t tableId() const = 0;
    virtual bool isHeavy() const { return !isShortRange(); }
    virtual uint32_t category() const { return isHeavy() ? 7u : 6u - (isShortRange() ? 1u : 0u); }
    virtual uint32_t preferenceScore() const { return category() * 100; }
    virtual bool isFlamethrower() const { return false; }
    virtual bool isLongRange() const { return isHeavy(); }
    virtual bool isSmallCalibre() const { return true; }
    virtual bool countsAsHeavy() const { return false; }
    virtual uint32_t setupCode() const { return 3; }
    virtual uint32_t handlingCode(uint32_t /*posture*/, bool /*adjust*/) const { return 0; }
    virtual bool postureFor(uint32_t posture, uint32_t& out) const {
        out = posture;
        return true;
    }
    // Milliseconds to reload for a soldier level (0..5).
    virtual uint32_t reloadTime(uint32_t /*level*/) const { return 0; }
    virtual bool isQuickWeapon(bool) const { return false; }
    virtual uint32_t visionDeviceId() const { return 70; }
    virtual uint32_t stabilisationClass() const;
    virtual bool hasAreaFireRounds() const { return false; }
    virtual int32_t roundsPerLoad() const { return 1; }
    virtual bool isAntiAircraftCapable() const { return false; }
    virtual bool isShortRange() const { return false; }
    virtual bool isPistolClass() const { return false; }
    virtual bool isSpecialWeapon() const { return false; }
    virtual bool isAntiAircraft() const { return false; }
    virtual bool isArtilleryPiece() const { return false; }
    virtual uint32_t calibreClass(bool) const { return 0; }
    virtual int32_t loadsCarried(int32_t& remainder) const {
        remainder = 0;
        return 1;
    }
    virtual uint32_t loadingClass() const { return 0; }
    virtual bool needsSetupToFire() const { return false; }
    virtual float mountFactor() const { return isDeployed() || vehicle ? 1.0f : 0.0f; }
    virtual bool canFireFrom(bool) const { return true; }
    virtual uint32_t backBlastCode() const { return 0; }
    virtual uint32_t burstRate() const { return sustainedRate(); }
    virtual uint32_t sustainedRate() const { return 1; }
    virtual uint32_t cyclicRate() const { return 1; }
    virtual bool isLimitedIssue() const { return false; }
    virtual uint32_t firingPositionCode() const { return 0; }
    virtual float accuracyFactor() const { return 0.85f; }
    virtual uint32_t pieceStyle() const { return 0; }
    virtual bool canLimber() const { return false; }
    virtual bool turretFlag() const { return false; }
    virtual WeaponFamily family() const = 0;
    virtual uint32_t weaponClass() const = 0;
    virtual bool isCrewServed() const = 0;
    virtual uint32_t defaultAmmunitionType() const = 0;
    virtual void collectAmmunitionTypes(std::set<uint32_t>& types) const = 0;
    virtual const std::array<uint32_t, 2>& requiredPartTypes() const = 0;
    virtual void fireSounds(uint32_t& first, uint32_t& second) const = 0;
    virtual float minimumRange(uint32_t type) const = 0;
    virtual float maximumRange(uint32_t type) const = 0;
    virtual float dispersion(uint32_t type, float range) const = 0;
    // How much the battle's wind turns a shot (0: not at all).
    virtual float windSensitivity() const = 0;
    virtual bool muzzleVelocity(uint32_t type, float& out) const = 0;
    // The muzzle velocity for a shot at a target point (null: none); weapons
    // whose charge depends on the distance (mortars) override it.
    virtual bool muzzleVelocityAt(uint32_t type, const Vec3* /*target*/, float& out) const {
        return muzzleVelocity(type, out);
    }
    // The set-up piece's position and barrel elevation (radians); the
    // crew-served classes answer while their piece stands on the map.
    virtual bool piecePose(Vec3& /*position*/, float& /*barrelElevation*/) const { return false; }
    virtual const RangeTable* rangeTable(uint32_t type) const = 0;
    virtual uint32_t isCarriedOnBack() const { return 1; }
    virtual uint32_t crewPositionCount() const = 0;
    virtual float lowestElevation() const { return 0.7853982f; }
    virtual float highestElevation() const { return 1.569051f; }
    virtual bool suitsGeneralFire(bool& flag) const {
        flag = false;
        return false;
    }
    virtual void muzzleEffects(uint32_t /*sheet*/, const Vec3& /*point*/, const Vec3& /*direction*/) {}
    virtual void applyRecoil(const Vec3& /*origin*/, Vec3& /*target*/, uint32_t /*posture*/) const {}
    virtual void countInto(uint32_t* /*counts*/) const {}
    virtual void adjustMuzzleHeight(float& /*height*/) const {}
    virtual bool isPreferred() const { return false; }
    virtual uint32_t weaponKindNumber() const { return 0; }
    virtual uint32_t secondNameNumber() const { return 0; }
    virtual float maxTraverseDegrees() const { return 0.0f; }
    // Milliseconds to set up in a map cell (none: no cell) and to pack up.
    virtual uint32_t setupTime(const uint32_t* /*cell*/) const { return 0; }
    virtual uint32_t packUpTime() const { return 0; }
    // Radians either side of forward, and radians per second.
    virtual float traverseLimit() const { return 0.0f; }
    virtual float elevationRate() const { return 0.0f; }
    virtual float traverseRate() const { return 0.0f; }
    virtual float carriageTraverseRate() const { return 0.0f; }
    virtual uint32_t mountCode() const { return 0; }
    // How noticeable a shot of the weapon is.
    virtual float fireSignature() const { return 0.0f; }
    // The delay before a carried weapon moves off with its owner (ms).
    uint32_t moveDelay() const;
    // The entry of the weapon's crew layout for a crew position.
    virtual const CrewPositionEntry& crewPosition(uint32_t index) const;
    // Ready to fire: see the definition for the order of the checks.
    virtual bool isReady(bool flag, bool strict) const;
    // Milliseconds to aim at a range for a soldier level (0..5); with random the
    // time varies by up to a fifth either way. Never 0.
    virtual uint32_t aimTime(uint32_t level, bool random, bool laying, float range, float targetElevation) const;
    // Draws the weapon in its owner's hands (or the given soldier's, who then
    // becomes its owner), with the loaded round at the muzzle.
    void drawHeld(bool flag, Soldier* soldier, float alpha) override;

    // ---- Operations the crew-served classes give a behaviour ----
    virtual void setAimAngles(float /*traverse*/, float /*elevation*/) {}
    virtual void recoil(uint32_t /*type*/, uint32_t /*barrel*/) {}
    virtual void placeAtGunner() {}
    virtual bool isLaying() const { return false; }
    virtual bool isDeployed() const { return false; }
    virtual void deploy() {}
    virtual void pack(bool /*force*/) {}
    virtual bool isBusy() const { return false; }
    virtual bool isAtRest() const { return false; }
    virtual bool canMove() const { return true; }
    virtual bool isAvailable() const { return true; }
    virtual bool isKnockedOut() const { return false; }
    virtual void turnTo(float /*heading*/) {}
    // 0 laid on the point, 1 laying, 2 the piece must turn first.
    virtual uint32_t aimAt(const Vec3& /*point*/) { return 0; }
    virtual bool canTraverseTo(const Vec3& /*point*/) const { return true; }
    virtual void detachFromOwner(bool /*abandon*/) {}
    virtual bool beginFire(uint32_t /*delayMs*/, const Vec3& /*target*/) { return false; }
    virtual bool nodeFrame(const std::string& /*name*/, Vec3& /*position*/, Vec3& /*direction*/, bool /*flag*/) {
        return false;
    }
    virtual DeployedWeapon* worldPart() { return nullptr; }
    virtual DeployedWeapon* worldPartAlias() { return nullptr; }
    // Position of the type in the weapon's ammunition list, -1 when absent.
    virtual int32_t ammunitionIndex(uint32_t type) const = 0;

    // ---- Ammunition ----
    // Applies the 551/552 rule to type and returns it.
    uint32_t resolveAmmunitionType(uint32_t& type) const;
    // The row of a type after the rule; a type outside 1..549 reads as the default type.
    const AmmunitionRow& ammunitionRow(uint32_t type) const;
    uint32_t loadedOrDefaultType() const { return loadedType != 0 ? loadedType : defaultAmmunitionType(); }
    void loadAmmunition(uint32_t type, int32_t rounds);
    void unloadAmmunition(uint32_t& type, int32_t& rounds);
    // The weapon as an ammunition tally sees it.
    const TallyWeapon& asTally() const { return tallyView; }
    TallyWeapon& asTally() { return tallyView; }
    void replaceRoundModel();
    // The drawn round of a type: none outside 1..549, for round model 0, or for
    // the shells when skipShells.
    std::unique_ptr<ModelInstance> createRoundModel(uint32_t type, bool skipShells) const;
    void postAmmunitionRecord() const;
    // Plays a journal record back (the type is checked first: false when it is not
    // a row or 0, and nothing changes).
    bool applyAmmunitionRecord(uint32_t type, int32_t rounds);
    bool loadedIsLaunchedWarhead() const;
    bool canUseLaunchedWarhead() const;

    // ---- Parts ----
    bool hasRequiredParts() const;
    bool needsParts() const;
    void collectPartTypes(std::set<uint32_t>& types) const;
    bool partsInSet(const std::set<uint32_t>& types) const;
    void addPart(CarriedItem* part) { parts.push_back(part); }
    CarriedItem* takeLastPart();

    // ---- Sound, crew ----
    // The cue of `shots` shots: 21 and 24 have burst variants (22/23, 25/26).
    uint32_t fireSoundCue(uint32_t shots) const;
    float crewFraction(uint32_t memberCount) const;
    uint32_t bestHandlingCode(bool flag) const;
    bool holdMode(uint32_t& mode) const;

    // The aim point for a target (8.105): the elevation of the range table, or a
    // near solution, or the line of sight plus half a degree.
    bool solveAim(const Vec3& muzzle, const Vec3& target, uint32_t& timeMs, Vec3& aimPoint, uint32_t type) const;

    // ---- Firing (the shot goes to the battle through the weapon world) ----
    // Fires one round (or a pellet round's pellets) at the shot's aim point;
    // nothing happens without an owner. withEffects raises the muzzle's dust.
    void fire(FireRecord&& shot, bool withEffects);
    // The dust a shot raises from the ground under the muzzle.
    void muzzleBlast(const Vec3& muzzle, const Vec3& direction, float projectileMass, float speed);

    // ---- Laying, placing ----
    // Adds the time to lay a mounted or set-up weapon on a target elevation (radians).
    void addAimTime(uint32_t& timeMs, float range, float targetElevation) const;
    // Turns a point and heading given on the owner, or on a crew-served
    // piece's carriage, into world terms.
    void localToWorld(Vec3& point, float& heading) const;
    // Where the gunner of crew position `index` stands and faces. With a cell the
    // point is walked back into it. Returns the entry's flagB; inPlace tells
    // whether the owner already stands within 1 m of the point.
    struct GunnerPlace {
        Vec3 position;
        float heading = 0.0f;
        bool inPlace = false;
    };
    bool gunnerPosition(const Soldier* soldier, const uint32_t* cell, uint32_t index, GunnerPlace& out) const;

    // ---- Drawing ----
    // Draws the weapon on its owner's back (the soldier's drawing calls it).
    void drawOnBack(float alpha);
    void applyHoldPose(const HoldPose& pose);
    void endHoldPose();
    // The level of detail for a point, set on the model: 0 draw nothing, 1 the
    // coarsest level, 2 any finer one.
    int32_t lodForOwner(const Vec3& point, int32_t& lod);

    uint64_t id() const { return idHandle.id(); }

    ItemIdHandle<Item> idHandle;
    Vehicle* vehicle = nullptr;
    uint32_t vehicleId = 0;  // while a saved game is read
    uint32_t loadedType = 0;
    int32_t roundsLoaded = 0;
    std::vector<CarriedItem*> parts;  // not owned: the parts are items in their own right
    std::vector<uint16_t> partIds;    // while a saved game is read
    std::unique_ptr<ModelInstance> roundModel;
    uint32_t surfaceClass = 0;  // 0..127
    uint16_t reserve16 = 0;
    uint32_t backBone = 0;      // the soldier's bone the weapon is carried on (0: not on the back)
    // Nodes of the item's model (null when absent); the model owns them.
    MeshInstance* clipNode = nullptr;
    MeshInstance* hatchNode = nullptr;
    MeshInstance* baseNode = nullptr;
    MeshInstance* deployedOnlyNode = nullptr;
    MeshInstance* bipodNode = nullptr;
    MeshInstance* bipodUpNode = nullptr;
    MeshInstance* weaponNode = nullptr;
    // The model not in use of the pair (item model, limbered model), and which of
    // the two is the limbered one (null: the weapon has none).
    std::unique_ptr<ModelInstance> limberedSwap;
    ModelInstance* limberedModel = nullptr;
    void setLimbered(bool limbered);

private:
    WeaponRounds tallyView{*this};

protected:
    Weapon(uint32_t nation, Vehicle* mountedIn);
    Weapon(const WeaponRecord& record, uint32_t dataVersion);
    // The weapon record (after the kind byte).
    void writeWeaponRecord(Stream& stream) const;
    // The derived constructor's last step: a carried weapon builds its model.
    void finishConstruction();
};
