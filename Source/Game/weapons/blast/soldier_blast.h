// What a burst does to one soldier: his exposure to it (cover, buildings,
// posture, fragments) and the wound level and shock it leaves him with.
// Every draw comes from a generator private to the call, seeded by the caller,
// so the test moves no other random sequence and a replay can repeat it.
#pragma once

#include <cstdint>

#include "core/math/uniform_source.h"
#include "core/math/vec3.h"
#include "weapons/blast/explosion.h"

// The soldier as the blast test sees him; the soldier's blast handler fills it.
struct BlastTarget {
    enum class Shelter : uint8_t {
        Open = 0,
        SoftCover = 1,    // an unarmoured vehicle or an intact building between
        ArmouredCover = 2,  // an armoured vehicle between or around
    };
    Vec3 position;
    uint32_t posture = 0;  // 0 standing, 1 kneeling, 2 prone
    uint32_t state = 0;    // 3 and 4: dug in where he stands
    bool carried = false;  // carried by a vehicle or anything else
    bool hasVehicle = false;
    bool keptInsideVehicle = false;  // his vehicle's station does not expose him
    Shelter shelter = Shelter::Open;
    uint32_t protectionClass = 0;  // 0..4, the kit row's
    const void* handle = nullptr;  // the soldier, for the world's queries
};

// The geometry queries the soldier test makes of the battle and the map. The
// defaults are open ground with no buildings, cover or obstacles.
class BlastExposureWorld {
public:
    virtual ~BlastExposureWorld() = default;
    // The building the point is in, storeys tested.
    virtual const BlastBuilding* buildingWithStoreyAt(const Vec3&) const { return nullptr; }
    virtual bool segmentBlockedByBuilding(const Vec3&, const Vec3&, int32_t /*soldierCell*/,
                                          bool /*notRoofSheltered*/) const {
        return false;
    }
    virtual float segmentClearanceThroughObjects(const Vec3&, const Vec3&) const { return 1e24f; }
    virtual bool segmentMeetsTrench(const Vec3&, const Vec3&) const { return false; }
    virtual bool segmentMeetsBridge(const Vec3&, const Vec3&) const { return false; }
    virtual bool segmentMeetsTerrain(const Vec3&, const Vec3&) const { return false; }
    // The larger dig-in depth (m) of the ground and edge classes at a tile for a posture.
    virtual float digInDepth(const Vec3&, uint32_t /*posture*/) const { return 0.0f; }
    // Whether the tile of the point offers any dig-in cover to a prone man.
    virtual bool tileOffersDigInCover(const Vec3&) const { return false; }
    // The terrain's cover at the soldier's tile facing an octant.
    virtual float terrainCover(uint32_t /*octant*/, uint32_t /*posture*/, const Vec3&) const { return 0.0f; }
    // Trees and cell cover on the segment stop fragments; the draws (which
    // trees and stands the fragments meet) come from the test's own stream.
    virtual bool treesOrCoverOnSegment(const Vec3&, const Vec3&, UniformSource& /*draws*/) const { return false; }
    // The chance that the cover of the soldier's position stops a fragment on the segment.
    virtual float coverStopChance(const Vec3&, const Vec3&, const BlastTarget&) const { return 0.0f; }
    // How much of an exposed crewman his vehicle leaves open to the burst (0: none).
    virtual float occupantExposure(const BlastTarget&, const Explosion&) const { return 1.0f; }
};
extern BlastExposureWorld* blastExposureWorld;

struct BlastExposure {
    float distanceFactor = 1.0f;
    float fragmentReach = 0.0f;
    float fragmentCount = 0.0f;
    Vec3 segmentFrom, segmentTo;
    float angleFromVertical = 0.0f;
};

// The distance a soldier d metres from a burst counts as.
float effectiveBlastDistance(float d);
// The wound level (0..3) of a fragment hit for a protection class and a draw u in [0, 1).
uint32_t fragmentWoundLevel(uint32_t protectionClass, float u);

BlastExposure soldierExposure(const Explosion& explosion, const BlastTarget& soldier);

struct BlastEffect {
    uint32_t woundLevel = 0;  // 0..3
    int32_t shock = 0;        // 0..100
};
// The seed is the caller's (a time-mixed one in play, a fixed one in a test or replay).
BlastEffect effectOnSoldier(const Explosion& explosion, const BlastTarget& soldier, uint32_t seed);
