// What trenches, fortifications, IEDs and minefields ask of the battle that owns
// them. The structures floor lies below the battle, the journal and the network,
// so it reaches them only through this interface, which the battle installs;
// without one a plain host answers (no journal, no network, nobody near) so that
// the objects can be made and tested on a bare map.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/math/quaternion.h"
#include "core/math/vec3.h"

class FlavorObject;
class Fortification;
class Ied;
class MapCell;
class Minefield;
class Stream;
class Trench;
struct TargetRef;

// Phase kinds of the battle's phase table.
enum class FieldPhase : uint8_t { Setup = 0, Orders = 1, Execution = 2 };

// A soldier, vehicle or crew-served weapon as a charge or a minefield sees it.
struct FieldWorkVictim {
    enum class Kind : uint8_t { Soldier, Vehicle, CrewWeapon };
    Kind kind = Kind::Soldier;
    const void* object = nullptr;  // the battle's own object, handed back in calls
    uint32_t side = 0;
    Vec3 position;
    Vec3 previousPosition;  // soldiers: where it stood at the last step
    Vec3 velocity;          // metres per second (a soldier's from his last step)
    float heading = 0.0f;   // radians
    bool inAction = true;
    bool incapacitated = false;
    // Soldiers: the gait code of the speed class (0 running .. 2 careful), whether
    // the class moves with care through a marked field, the members of his unit,
    // whether his team has engineers, and his experience level (0..5).
    uint32_t gait = 0;
    bool carefulInMarkedField = false;
    uint32_t unitMembers = 1;
    bool engineers = false;
    uint32_t level = 2;
    // Vehicles: on the move (a route, waypoints or a turret at work) and clearing mines.
    bool moving = false;
    bool clearingMines = false;
};

// A charge set off by a field work: the battle detonates it (weapons floor)
// and resolves the blast on every object.
struct FieldWorkCharge {
    Vec3 position;
    float casingKg = 0.0f;
    float chargeKg = 0.0f;
    bool buried = false;
    uint32_t side = 2;              // side argument of the detonation (2: none)
    const void* owner = nullptr;    // the object credited with it, or null
};

// An explosion as the field works read it.
struct FieldWorkBlast {
    Vec3 position;
    float chargeKg = 0.0f;
    float craterRadius = 0.0f;
    uint32_t mode = 0;  // placed-charge marker: not 0 for placed charges
    const void* owner = nullptr;
    bool ownerClearsMines = false;  // the owner is a vehicle clearing mines
};

// Journal bodies posted by the field works; the journal's record classes write
// them with these forms.
struct TrenchSpottedRecord {  // type 103
    uint32_t time = 0;
    Vec3 position;
    int32_t spottedTime = -1;
    void write(Stream& s) const;
    bool read(Stream& s);
};
struct FlavorPoseRecord {  // type 100
    uint32_t time = 0;
    Vec3 position;
    Quaternion orientation;
    void write(Stream& s) const;
    bool read(Stream& s);
};
struct FlavorRevealedRecord {  // type 104
    uint32_t time = 0;
    Vec3 position;
    int32_t revealedAt = 0;
    void write(Stream& s) const;
    bool read(Stream& s);
};
struct MinefieldStateRecord {  // type 78
    uint32_t time = 0;
    uint16_t id = 0;
    uint8_t known = 0;
    uint8_t state = 0;
    void write(Stream& s) const;
    bool read(Stream& s);
};

class FieldWorksHost {
public:
    // Out of line: the kept trenches are complete only there.
    FieldWorksHost();
    virtual ~FieldWorksHost();
    FieldWorksHost(const FieldWorksHost&) = delete;
    FieldWorksHost& operator=(const FieldWorksHost&) = delete;

    // ---- Clock and phase ----
    virtual uint32_t gameTime() const;
    virtual FieldPhase phase() const { return FieldPhase::Execution; }
    // Everything shows: the end-of-battle window is up, or the difficulty shows all.
    virtual bool revealAll() const { return false; }
    virtual uint32_t localSide() const { return 0; }
    virtual uint32_t playMode() const { return 0; }
    // A uniform draw in [0, 1) from the battle's generator.
    virtual float random01();

    // ---- Journal and network ----
    // The posting rule: the phase records, or the host of a mode-4 game executes.
    virtual bool mayPost() const { return false; }
    virtual void postTrenchSpotted(const TrenchSpottedRecord&) {}
    virtual void postFlavorPose(const FlavorPoseRecord&) {}
    // `revealed` is the object the record is of: where twins stand at one
    // point, the record names its place among them.
    virtual void postFlavorRevealed(const FlavorRevealedRecord&, const FlavorObject& /*revealed*/) {}
    virtual void postMinefieldState(const MinefieldStateRecord&) {}
    // A network game that can carry orders now.
    virtual bool networkActive() const { return false; }
    // Message 26: the IED of the identifier is armed against anything.
    virtual void sendIedArmed(uint16_t /*id*/) {}

    // ---- The battle's lists. The battle owns what it is handed. ----
    virtual void adoptTrench(std::unique_ptr<Trench> trench);
    virtual void fortificationAdded(Fortification* /*f*/) {}
    virtual std::vector<Fortification*> fortifications() const { return {}; }
    // The fortification standing on the cell; without any, markers are not counted.
    virtual Fortification* fortificationAtCell(const MapCell& cell, bool any) const;
    virtual void iedListChanged(Ied* /*ied*/, bool /*active*/) {}
    virtual void minefieldAdded(Minefield* /*m*/) {}
    // A target reference point of the side is set up at the point.
    virtual void addTargetReference(uint32_t /*side*/, const Vec3& /*at*/) {}
    // Teams standing in the cell (and not aboard) take their places again.
    virtual void replaceTeamsInCell(uint32_t /*cellNumber*/) {}

    // ---- Blasts ----
    virtual void detonate(const FieldWorkCharge& /*charge*/) {}
    // Blast overpressure of a charge at a distance (never nearer than minimum).
    virtual float blastPressureAtDistance(float chargeKg, float distance, float minimumDistance) const;

    // ---- Who is near ----
    // Soldiers, vehicles and crew-served weapons of other sides than `side`
    // within the radius of the point (soldiers sheltered in vehicles included).
    virtual void collectTargetsInRadius(const Vec3& /*point*/, float /*radius*/, uint32_t /*side*/,
                                        std::vector<FieldWorkVictim>& /*out*/) const {}
    // The soldiers and vehicles standing in a map cell.
    virtual void collectEntitiesInCell(const MapCell& /*cell*/, std::vector<FieldWorkVictim>& /*soldiers*/,
                                       std::vector<FieldWorkVictim>& /*vehicles*/) const {}
    // The victims a trigger reference names (a unit's members, or the vehicle),
    // and the point that must come near: the unit's centre or the vehicle.
    virtual bool triggerVictims(const TargetRef& /*trigger*/, std::vector<FieldWorkVictim>& /*out*/,
                                Vec3& /*centre*/) const {
        return false;
    }
    // Whether some team of the side within the radius of the point sees the victim.
    virtual bool teamsOfSideSee(uint32_t /*side*/, const Vec3& /*point*/, float /*radius*/,
                                const FieldWorkVictim& /*victim*/) const {
        return false;
    }
    virtual bool hasTeamsNear(uint32_t /*side*/, const Vec3& /*point*/, float /*radius*/) const { return false; }
    // The victim's unit reacts to a mine (sound cue 317 and a pause).
    virtual void victimReacts(const FieldWorkVictim& /*victim*/, bool /*detonation*/) {}
    // A vehicle running over an obstacle loses some of its speed.
    virtual void reduceVehicleSpeed(const void* /*vehicle*/, float /*amount*/) {}
    // The obstacle toughness of the vehicle's mobility class (1 when unknown).
    virtual float obstacleToughness(const void* /*vehicle*/) const { return 1.0f; }

    // Whether the object of the side is shown to the local player: the set-up
    // phase shows everything, so does revealAll; the local side always sees its own.
    bool showsHiddenOf(uint32_t side, bool detected) const;

    std::vector<std::unique_ptr<Trench>> keptTrenches;  // what a host without a battle keeps
};

class MeshInstance;
class WorldObject;
enum class PickKey : int32_t;

// Draws a hidden side-owned object lying on the ground (a charge, a minefield
// marker) when the local player may see it and the pass's camera does.
void drawGroundLyingModel(WorldObject& object, MeshInstance* model, uint32_t side, bool detected);
// The pick answers of such an object: it can be picked and tells its side.
bool answerSideOwnedPick(PickKey key, uint32_t side, uint32_t& out);

// The installed host; a plain one when none is installed.
FieldWorksHost& fieldWorksHost();
void setFieldWorksHost(FieldWorksHost* host);
