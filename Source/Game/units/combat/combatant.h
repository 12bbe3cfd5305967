// The part of everything that fights and can be targeted (soldiers, vehicles,
// crew-served weapons): one interface for sighting, exposure, side and
// position questions and the casts back to the owner, and the small sighting
// state kept per combatant with its periodic concealment test.
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "core/math/vec3.h"
#include "core/time/periodic_timer.h"

class DeployedWeapon;
class MapCell;
class Soldier;
class Stream;
class Unit;
class Vehicle;
struct TargetRef;

enum class CombatantKind : uint32_t { Soldier = 0, Vehicle = 1, DeployedWeapon = 2 };

class Combatant {
public:
    // "No observer recorded": the single-precision value nearest to 10^20.
    static constexpr float kNoObserverRange = 1e20f;
    static constexpr uint32_t kConcealmentPeriodMs = 4000;
    // Crew-served weapons of files up to this version carry no record.
    static constexpr uint32_t kLastVersionWithoutWeaponRecord = 37;

    // Ordinary construction: the owner's concealment value and group number.
    Combatant(CombatantKind kind, uint32_t concealment, int8_t groupNumber);
    // The load constructor: reads the record (see write).
    Combatant(CombatantKind kind, Stream& s, uint32_t dataVersion);
    Combatant(const Combatant&) = delete;
    Combatant& operator=(const Combatant&) = delete;
    virtual ~Combatant() = default;

    // ---- Owners answer these ----
    virtual uint32_t targetClass() const = 0;
    virtual bool isMoving() const = 0;
    virtual void velocity(Vec3& out) const = 0;
    virtual bool isInsideVehicle() const { return false; }
    virtual bool isInAction() const = 0;
    virtual uint32_t side() const = 0;
    virtual bool isLocalPlayerSide() const = 0;
    virtual Vec3 position() const = 0;
    virtual MapCell* mapCell() = 0;
    virtual uint32_t mapCellIndex() = 0;
    virtual bool isSheltered() const = 0;
    virtual bool isVisibleToPlayer() const = 0;
    virtual void refreshContactMarker() = 0;
    virtual float sightingRange() const = 0;
    virtual float weatherSightingRange() const = 0;
    virtual float exposureArea() const { return 0.0f; }
    virtual Unit* unit() const = 0;
    virtual int32_t speedClassCode() const = 0;
    virtual uint32_t carriedItemCount() const = 0;
    virtual uint32_t exposureLevel() const = 0;
    virtual uint32_t unitVisionClass() const = 0;
    virtual void breakConcealment(bool /*announce*/) { concealment = 0; }
    // Side 2 is both sides.
    virtual bool isTargetFor(uint32_t side, bool /*flag*/, uint32_t /*weaponRow*/) const {
        return side == 2 || side != this->side();
    }
    virtual bool isSoldierOrVehicle() const { return false; }
    virtual bool isVehicle() const { return false; }
    virtual bool isSoldier() const { return false; }
    virtual bool isDeployedWeapon() const { return false; }
    virtual Vehicle* asVehicle() const { return nullptr; }
    virtual Soldier* asSoldier() const { return nullptr; }
    virtual DeployedWeapon* asDeployedWeapon() const { return nullptr; }
    // The owner's identifier in its own registry (a soldier's, a vehicle's, a
    // crew-served piece's weapon's); 0 for none. It orders contacts.
    virtual uint64_t contactOrderId() const { return 0; }

    // ---- The part's own behaviour ----
    // 1 byte of bits (concealment 2, sighting level 3, group 3), u32 starting load,
    // and the f32 observer range while concealed: 5 or 9 bytes.
    void write(Stream& s) const;
    // The timer gets its period and a random phase.
    void restartConcealmentTimer();
    // The periodic concealment test; the owner calls it every tick.
    void updateConcealment();
    // The concealment score (before the total is compared with 12), exposed for
    // tests and the views; the cover term comes from the battle.
    int32_t concealmentTotal() const;
    void makeTargetRef(TargetRef& out) const;
    bool matchesTargetRef(const TargetRef& ref) const;

    uint32_t concealment = 0;     // 0 none, 1 concealed, 2 concealed and flees when found
    int8_t groupNumber = 0;       // 0..7
    uint32_t sightingLevel = 0;   // 0 never, 1 contact, 2 identified
    float nearestObserverRange = kNoObserverRange;
    uint32_t startingLoad = 0;
    Vec3 cellCachePosition{-9994.0f, -9993.0f, -9992.0f};
    MapCell* cachedCell = nullptr;
    CombatantKind kind;
    PeriodicTimer concealmentTimer;
    // False when the load constructor found the record cut short.
    bool recordComplete = true;
};

// Contacts in the order of their kind and identifier, never of where they sit
// in memory: a loaded battle's objects lie elsewhere, and it must walk its
// contacts (and draw for them) in the order the battle never saved did. Ties
// (objects without an identifier, as in tests) fall back on the address.
struct CombatantOrder {
    bool operator()(const Combatant* a, const Combatant* b) const;
};
using CombatantSet = std::set<Combatant*, CombatantOrder>;
template <class Value>
using CombatantMap = std::map<Combatant*, Value, CombatantOrder>;

// What the concealment test asks of the battle. The battle installs it.
class ConcealmentWorld {
public:
    virtual ~ConcealmentWorld() = default;
    // The mission's setting after the ground condition.
    virtual int32_t missionConcealmentSetting() const { return 0; }
    // The cover term at a point: the vehicle value, the sheltered value, or the
    // better of the terrain and the nearness of buildings for troops on foot.
    virtual int32_t coverTerm(const Vec3& /*at*/, bool /*withVehicle*/, bool /*sheltered*/) const { return 0; }
    // The vehicle a unit is aboard, or null.
    virtual Vehicle* unitVehicle(const Unit*) const { return nullptr; }
    // Average soldier level of the unit's members in action (2 without any).
    virtual int32_t unitAverageLevel(const Unit*) const { return 2; }
};
void installConcealmentWorld(ConcealmentWorld* world);
ConcealmentWorld& concealmentWorld();

// The range term of the concealment test; below 10 m the whole score is lost.
constexpr int32_t kObserverTooClose = -9999;
int32_t concealmentRangeTerm(float range);
