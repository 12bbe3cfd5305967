// What a shooter, an order or a record aims at: a unit, a soldier, a vehicle, an
// aircraft, a crew-served weapon, a map cell in three flavours, or nothing. A
// reference is a plain value; it is stored by object id and turned back into a
// pointer once every object of a loaded battle exists. Also the ordered set of
// cell coordinates that zones and areas are made of.
#pragma once

#include <cstdint>
#include <set>
#include <utility>

#include "core/math/vec3.h"

class BattleMap;
class Combatant;  // the fighting part of soldiers, vehicles and crew-served weapons
class LineOfSight;
class MapCell;
class Stream;
class WorldObject;

enum TargetKind : uint32_t {
    kTargetUnit = 0,
    kTargetSoldier = 1,
    kTargetVehicle = 2,
    kTargetCell = 3,        // the cell kind that matches an object standing in it
    kTargetAreaCell = 4,    // from an area command
    kTargetFixedCell = 5,   // never gets an aim offset
    kTargetAircraft = 6,
    kTargetCrewWeapon = 7,
    kTargetNothing = 8,     // also what a failed id resolution leaves
    kTargetFirePoint = 9,
    kTargetCountedFire = 10,
    kTargetNoneWanted = 11,
};

// The data version from which references store 32-bit object ids; older files
// hold 16-bit ids.
inline constexpr uint32_t kTargetWideIdVersion = 157;
inline constexpr uint32_t kNoObjectId = 0xFFFFFFFFu;

// What references ask of the battle's objects (the battle installs one).
class TargetObjects {
public:
    virtual ~TargetObjects() = default;
    // The live object of an object kind (0, 1, 2, 6, 7) registered under the id, or null.
    virtual void* objectById(uint32_t kind, uint32_t id) const = 0;
    // The id the object is stored under, kNoObjectId when it has none.
    virtual uint32_t idOf(uint32_t kind, const void* object) const = 0;
    // The number of the cell the object stands in.
    virtual uint32_t cellOf(uint32_t kind, const void* object) const = 0;
    virtual bool unitHasSoldier(const void* unit, const void* soldier) const = 0;

    // ---- What aim points, velocities and tracking read. The defaults answer
    // for objects the battle knows nothing more of. ----
    // The world object of a soldier (1), a vehicle (2) or a crew-served weapon (7).
    virtual WorldObject* worldObject(uint32_t /*kind*/, const void* /*object*/) const { return nullptr; }
    virtual Combatant* combatant(uint32_t /*kind*/, const void* /*object*/) const { return nullptr; }
    // The unit a soldier belongs to, or the unit owning a vehicle; null for none.
    virtual const void* ownerUnit(uint32_t /*kind*/, const void* /*object*/) const { return nullptr; }
    virtual Vec3 unitCentroid(const void* /*unit*/) const { return Vec3(); }
    virtual uint32_t unitMaxEyeClass(const void* /*unit*/) const { return 0; }
    virtual bool unitHasWaypoints(const void* /*unit*/) const { return false; }
    // How a soldier rides: in an armoured vehicle, with a carrier, in a crew station
    // of a mode (-1 none) of a vehicle with a mobility status.
    struct SoldierRide {
        bool armoured = false;
        bool carrier = false;
        int32_t stationMode = -1;
        uint32_t mobilityStatus = 0;
    };
    virtual SoldierRide soldierRide(const void* /*soldier*/) const { return {}; }
    // World positions of the head and pelvis bones; false when the soldier has none.
    virtual bool headAndPelvis(const void* /*soldier*/, Vec3& /*head*/, Vec3& /*pelvis*/) const { return false; }
    // The eye-height class a soldier (1) or crew-served weapon (7) is exposed at.
    virtual uint32_t exposureLevel(uint32_t /*kind*/, const void* /*object*/) const { return 0; }
    virtual float postureAimHeight(const void* /*soldier*/) const { return 0.0f; }
    // How much of the vehicle shows above its position to a shooter.
    virtual float vehicleVisibleHeightFrom(const void* /*vehicle*/, const Vec3* /*shooter*/,
                                           uint32_t /*shooterClass*/) const {
        return 0.0f;
    }
    virtual uint32_t vehicleEyeClass(const void* /*vehicle*/) const { return 0; }
    // The ground point an aircraft is aimed at from the shooter (null: none given).
    virtual Vec3 aircraftGroundPoint(const void* /*aircraft*/, const Vec3* /*shooter*/) const { return Vec3(); }
    virtual bool weaponEmplaced(const void* /*weapon*/) const { return false; }
    // The soldier owning a crew-served weapon, or null.
    virtual const void* weaponOwnerSoldier(const void* /*weapon*/) const { return nullptr; }
    // Whether a linear obstacle piece that is not destroyed stands in the cell.
    virtual bool obstaclePieceInCell(uint32_t /*cellNumber*/) const { return false; }
};
void setTargetObjects(TargetObjects* objects);
TargetObjects* targetObjects();

enum class TargetReadResult : uint8_t { Ok, Truncated };

struct TargetRef {
    uint32_t kind = kTargetNothing;
    uintptr_t target = 0;  // object pointer, cell number, or (between read and resolveIds) the stored id
    int8_t dx = 0;
    int8_t dy = 0;

    static bool isObjectKind(uint32_t k) { return k <= 2 || k == 6 || k == 7; }
    static bool isCellKind(uint32_t k) { return k >= 3 && k <= 5; }

    // The cell the target is in; cell 0 for kinds without one or an unknown cell.
    const MapCell& cell(const BattleMap& map) const;
    bool sameTarget(const TargetRef& other) const;
    // For a cell of kind 3 or 4: an offset spread over the cell, from draws
    // (0 .. 2^31 - 1) of the given generator (the map host's seeded one when null).
    // With a shooter, its eye class and the line of sight, up to 12 offsets are
    // drawn until the shooter sees the aim point.
    void pickAimOffset(const BattleMap& map, uint32_t (*draw)(), LineOfSight* sight = nullptr,
                       const Vec3* shooter = nullptr, const int32_t* shooterClass = nullptr);
    // Where to aim at the target; returns the target's eye-height class. raise lifts
    // the point to where the target shows; applyOffset adds a cell's aim offset.
    uint32_t aimPoint(const BattleMap& map, Vec3& out, bool useUnitPosition, bool raise, bool applyOffset,
                      const Vec3* shooter, uint32_t shooterClass, uint32_t (*draw)() = nullptr) const;
    // Metres per second; zero for targets that do not move (or, when waypoints are
    // required, that have none). A soldier's velocity is refreshed from its last step.
    void velocity(Vec3& out, bool requireWaypoints) const;
    // The soldier's, vehicle's or crew-served weapon's fighting part, or null.
    Combatant* trackedObject() const;

    // Kind byte; object ids (u16 before kTargetWideIdVersion, u32 from it) or cell
    // number with the offset. An id that the older form cannot hold is written as 0
    // (no object) rather than cut to its low bits.
    void write(Stream& s, uint32_t dataVersion) const;
    TargetReadResult read(Stream& s, uint32_t dataVersion, bool keepKinds);
    // Ids into pointers; an id or cell number that does not exist makes kind 8.
    void resolveIds(const BattleMap& map);
};

// The kind an older data version's stored kind stands for.
int32_t renumberTargetKind(int32_t stored, uint32_t dataVersion);

// An ordered set of (x, y) cell (or tile) coordinates under a key.
struct CellSet {
    int32_t id = 0;
    std::set<std::pair<int32_t, int32_t>> cells;

    uint32_t count() const { return uint32_t(cells.size()); }
    // Moves every cell; cells that leave the map are dropped.
    void translate(const BattleMap& map, int32_t dx, int32_t dy);
    // The mean of the cells' lower corners on the ground.
    void centroid(const BattleMap& map, Vec3& out) const;
    // The pair at trunc(count x u); (0, 0) for an empty set.
    std::pair<int32_t, int32_t> randomCell(float u) const;
};
