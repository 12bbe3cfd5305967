// The order overlays of the selected unit besides its path: the line from the
// unit to what its command aims at (and from each waypoint to what that
// waypoint's command aims at), facing lines, the arcs it covers painted on
// the ground, and while a target is chosen the sight preview from the unit to
// the pointer, cut where the view is blocked. Rebuilt in every frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "battleview/markers/marker_objects.h"
#include "battleview/markers/object_pool.h"
#include "core/math/vec3.h"

class GroundHeightField;
class Unit;
struct TargetArc;
struct UnitCommand;

// Where a sight line from s toward t is first blocked, found by halving the
// step along the segment until it is shorter than 3 m; seen tells whether a
// point on the segment is in view.
Vec3 findSightBlock(const Vec3& s, const Vec3& t, const std::function<bool(const Vec3&)>& seen);

// The sight preview while a target is chosen: nothing, a line cut at a block,
// or a clear line (partly engageable, or wholly).
enum class SightPreview : int32_t { Nothing = 0, Blocked = 1, Partial = 2, Clear = 3 };

class OrderOverlayLayer {
public:
    static constexpr float kArcRimLimit = 3.1415927f;

    // Once a frame, before the overlays are built: beams go back to their
    // pool, the ground sectors of the last frame are deleted.
    void recycle();

    // A beam of colour row between a (raised by its height class, -1 none)
    // and b, queued with the alpha.
    OverlayBeam& addOverlayBeam(uint32_t row, Vec3 a, int32_t classA, Vec3 b, int32_t classB, float width,
                                float alpha);
    // A command's line from a to the point it aims at, styled by its kind.
    void addCommandLine(const UnitCommand& command, const Vec3& a, int32_t classA, const Vec3& b);
    // A 16 m line along the angle, 0.35 m above the point.
    void addFacingLine(const Vec3& p, float angle);
    // The arc painted on the ground around c (a disc when wider than all round).
    SectorMarker& addArcMarker(const Vec3& c, const TargetArc& arc, bool preview);

    // The selected unit's command and its waypoints' commands; waypoints only
    // when they are shown (not while a turn is replayed).
    void buildForUnit(Unit& unit, bool withWaypoints);
    // The preview from the unit toward the pointer point while a target is
    // chosen; seenFrom answers whether a point is in view of the unit.
    SightPreview addSightPreview(Unit& unit, const Vec3* pointer,
                                 const std::function<bool(const Vec3& from, int32_t eyeClass, const Vec3& to)>& seenFrom);

    const GroundHeightField* ground = nullptr;  // not owned
    const std::vector<OverlayBeam*>& beamsInUse() const { return beams.inUseObjects(); }
    const std::vector<std::unique_ptr<SectorMarker>>& sectors() const { return sectorList; }

private:
    ObjectPool<OverlayBeam> beams;
    std::vector<std::unique_ptr<SectorMarker>> sectorList;
};
