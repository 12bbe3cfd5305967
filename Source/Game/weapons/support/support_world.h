// What support assets ask of the battle around them: the clock and phase, the
// link of a requesting unit, where a target is, the battle's support settings
// for a side, and where rounds, cues and voices go. The battle installs its
// own; without one (a tool, a test of one asset) the defaults answer.
#pragma once

#include <cstdint>

#include "core/math/vec3.h"
#include "map/sight/target_ref.h"

class SupportAsset;
class SupportUnit;
class Unit;
struct VolleyRound;

struct SupportLink {
    uint32_t level = 4;      // 0..4, 4 the best
    uint32_t crewLevel = 2;  // the best crew level among the unit's soldiers
    uint32_t row = 0;        // row of the link level table
};

class SupportWorld {
public:
    virtual ~SupportWorld() = default;
    virtual uint32_t now() const;
    // The length of the battle step being taken, ms.
    virtual uint32_t frameDeltaMs() const { return 0; }
    // The orders are being carried out (execution phase).
    virtual bool inExecutionPhase() const { return true; }
    virtual SupportLink linkOf(const Unit* /*unit*/, bool /*aircraft*/) const { return {}; }
    virtual uint32_t communicationQuality(const Unit* /*unit*/, const SupportAsset& /*asset*/) const { return 100; }
    virtual float difficultyDelay() const { return 1.0f; }
    virtual uint32_t supportDelayClass(uint32_t /*side*/) const { return 0; }
    // The side's artillery bearing, an octant 0..7 (0 east, counter-clockwise).
    virtual uint32_t artilleryOctant(uint32_t /*side*/) const { return 0; }
    virtual uint32_t artilleryClass(uint32_t /*force*/) const { return 2; }
    virtual float adjustmentBase(uint32_t /*force*/) const { return 0.4f; }
    // The force's artillery quality 0..3 (adds to the adjusted dispersion).
    virtual uint32_t artilleryQuality(uint32_t /*force*/) const { return 0; }
    virtual bool nearTargetReference(uint32_t /*side*/, const Vec3& /*point*/) const { return false; }
    // Where the target is now (exact) or where the requester last knew it.
    virtual bool locate(const TargetRef& /*target*/, const Unit* /*requester*/, bool /*exact*/, Vec3& /*out*/) const {
        return false;
    }
    // The requester sees the fall of shot at the point.
    virtual bool observes(const Unit* /*requester*/, const Vec3& /*point*/) const { return true; }
    virtual Unit* unitById(uint64_t id) const;
    virtual void resolveTarget(TargetRef& /*target*/) const {}
    // A round for the delayed-launch list, its incoming cue and the warning.
    virtual void scheduleRound(const VolleyRound& /*round*/, Unit* /*requester*/, const Vec3& /*aimPoint*/) {}
    // Posts the unit's replicated state as a journal record.
    virtual void postState(const SupportUnit& /*unit*/) {}
    // A clear heading for an attack run onto the point within the attempts
    // (the map's line of sight and terrain); false when none is found.
    virtual bool findAttackHeading(const Vec3& /*point*/, uint32_t /*attempts*/, float& heading) const {
        heading = 0.0f;
        return true;
    }
    // An aircraft's round released at once (not through the delayed-launch list).
    virtual void releaseAircraftRound(uint32_t /*ammunitionRow*/, const Vec3& /*from*/, const Vec3& /*velocity*/,
                                      float /*dispersion*/, Unit* /*requester*/, uint32_t /*force*/) {}
    // A voice cue of the force spoken by the unit's radio after the delay.
    virtual void speak(Unit* /*unit*/, uint32_t /*voiceCue*/, uint32_t /*delayMs*/, uint32_t /*force*/) {}
};

void installSupportWorld(SupportWorld* world);
SupportWorld& supportWorld();

// Voice cues of the radio traffic.
enum SupportVoiceCue : uint32_t {
    kCueFireForEffectOver = 878,
    kCueRequestReceived = 895,
    kCueAdjustFire = 912,
    kCueCheckFire = 929,
    kCueRogerFireForEffect = 980,
    kCueEndOfMission = 997,
    kCueAbortingFixedWing = 1082,
};
