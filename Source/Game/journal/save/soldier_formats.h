// The small records a soldier saves and replicates beside its own fields: its
// pending animation request, the locations of its route, a deque of point
// pairs and its current fire target. Links to buildings and bridges travel as
// their positions in the battle's lists, which the battle answers through
// SaveLinks while it exists.
#pragma once

#include <cstdint>

#include "core/math/vec3.h"
#include "map/sight/target_ref.h"
#include "soldiers/animation/animation_request.h"

class Stream;
class Building;
class Bridge;
class BattleMap;

// The battle's building and bridge lists by position: null outside them.
class SaveLinks {
public:
    virtual ~SaveLinks() = default;
    virtual Building* buildingAt(uint32_t index) const = 0;
    virtual Bridge* bridgeAt(uint32_t index) const = 0;
    // The positions of a building or bridge in those lists (-1 when not there).
    virtual int32_t buildingIndex(const Building* building) const = 0;
    virtual int32_t bridgeIndex(const Bridge* bridge) const = 0;
};
// Installed by the battle; null outside one (links then resolve to nothing).
extern SaveLinks* saveLinks;

// The animation request travels in the stream form the soldiers give it.

// ---- Route location ----

struct RouteLocation {
    static constexpr int32_t kNoLink = -1;
    Vec3 at;
    Building* building = nullptr;
    Bridge* bridge = nullptr;
    // The list positions between read and resolveIds (-1 none).
    int32_t buildingIndex = kNoLink;
    int32_t bridgeIndex = kNoLink;

    void write(Stream& s) const;
    bool read(Stream& s);
    // Positions into objects; a position outside the lists gives no link.
    void resolveIds();
    // The point; on open ground with the ground height of the given map.
    Vec3 point(const BattleMap* map) const;
};

// Fills a location from a packed route key: a building interior position, a
// bridge position or a terrain tile (height 0, no links).
void decodeRouteNodeId(RouteLocation& out, uint32_t key);

// ---- Point pair ----

struct PointPairEntry {
    Vec3 first, second;
    float value = -99999.0f;

    void write(Stream& s) const;
    bool read(Stream& s);
};

// ---- Fire target ----

struct FireTarget {
    TargetRef ref;
    uint32_t ammunitionType = 1;
    float value = 0.0f;

    // Kinds below this carry the ammunition and the value.
    static constexpr uint32_t kKindsWithAmmunition = 8;

    void write(Stream& s, uint32_t dataVersion) const;
    bool read(Stream& s, uint32_t dataVersion);
    void resolveIds(const BattleMap& map) { ref.resolveIds(map); }
};
