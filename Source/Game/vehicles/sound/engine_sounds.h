// Vehicles are heard through looping 3D sounds in four categories: an idling
// engine, a moving one, one labouring on deep ground, and the flames of a
// burning vehicle. Only the few vehicles nearest the listener sound in each
// category; the loops are pooled and handed from vehicle to vehicle, so a busy
// battlefield never plays more than eleven and a loop that merely changes
// owner never restarts.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/math/vec3.h"

class Vehicle;
struct VehicleType;

enum class EngineSoundCategory : uint32_t { Idle = 0, Moving = 1, DeepGround = 2, Burning = 3 };
constexpr uint32_t kEngineSoundCategories = 4;

// Per category: the loop (0: the type's own), the most emitters at once.
struct EngineSoundCaps {
    uint32_t category = 0;
    uint32_t loopId = 0;
    uint32_t maxEmitters = 0;
    uint32_t flags = 0;
};
extern const std::array<EngineSoundCaps, kEngineSoundCategories> engineSoundCapsTable;

// Rows of the ambient-loop table the engines play.
constexpr uint32_t kLoopEngineIdle = 1, kLoopEngineIdleHeavy = 2;
constexpr uint32_t kLoopWheeledLight = 3, kLoopWheeledMedium = 4, kLoopWheeledHeavy = 5;
constexpr uint32_t kLoopTrackLight = 6, kLoopTrackMedium = 7, kLoopTrackHeavy = 8;
constexpr uint32_t kLoopFlames = 9;

// The type's idle and moving loops, by its running gear and weight.
uint32_t engineIdleLoop(const VehicleType& type);
uint32_t engineMovingLoop(const VehicleType& type);
// The vehicle's own pitch, within 5 % of 1 and the same all battle (from its seed).
float enginePitchFactor(const Vehicle& v);

// One looping 3D sound of a group.
class EngineEmitter {
public:
    virtual ~EngineEmitter() = default;
    virtual void play() = 0;
    virtual void stop() = 0;
    virtual void setPosition(const Vec3& point) = 0;
    virtual void setPitch(float pitch) = 0;
    virtual void setGain(float gain) = 0;  // clamped to [0, 1]
};

// What the groups ask of the battle and its sound system.
class EngineSoundWorld {
public:
    virtual ~EngineSoundWorld() = default;
    // A new loop, playing, at the point; null without sound.
    virtual std::unique_ptr<EngineEmitter> createLoop(uint32_t loopId, const Vec3& at) = 0;
    virtual Vec3 listener() const = 0;
    // How far the loop is heard (m).
    virtual float audibleDistance(uint32_t loopId) const = 0;
    // The end-of-battle window is open: nothing sounds.
    virtual bool battleOver() const { return false; }
    // The engine of a vehicle the viewing side knows and that is not knocked
    // out for it is heard.
    virtual bool engineHeard(const Vehicle&) const { return true; }
};
// The sound system's ambient loops, heard at the listener.
std::unique_ptr<EngineSoundWorld> makeAmbientEngineSoundWorld();

class EngineSoundGroup {
public:
    explicit EngineSoundGroup(EngineSoundCategory category) : category_(category) {}
    // One frame over the battle's vehicles.
    void update(const std::vector<Vehicle*>& vehicles, EngineSoundWorld& world);
    bool wantsVehicle(const Vehicle& v, const EngineSoundWorld& world) const;
    uint32_t soundIdFor(const Vehicle& v) const;
    // The loop the vehicle plays in this group, null when silent.
    const EngineEmitter* emitterOf(const Vehicle* v) const;
    size_t playingCount() const;

private:
    struct LoopSet {
        std::vector<std::unique_ptr<EngineEmitter>> idle;
        std::map<const Vehicle*, std::unique_ptr<EngineEmitter>> active;
        std::vector<const Vehicle*> releases;
    };
    void updateEmitter(const Vehicle& v, EngineEmitter& e) const;
    EngineSoundCategory category_;
    std::map<uint32_t, LoopSet> sets_;
};

// The four groups of a battle, updated in category order every frame.
class EngineSounds {
public:
    EngineSounds();
    void update(const std::vector<Vehicle*>& vehicles, EngineSoundWorld& world);
    const EngineSoundGroup& group(EngineSoundCategory c) const { return groups_[uint32_t(c)]; }

private:
    std::array<EngineSoundGroup, kEngineSoundCategories> groups_;
};
