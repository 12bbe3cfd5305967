// The small world objects the order overlays and the unit markers draw with:
// a sector or disc painted over the ground (an arc of fire, a support area),
// a beam that is never picked (a target line), and the camera-facing sprite
// above a force member that a click on it hands on to the member.
#pragma once

#include <cstdint>
#include <string>

#include "battleview/overlays/overlay_colours.h"
#include "engine/effects/beam.h"
#include "engine/effects/sprite.h"
#include "engine/world/world_object.h"

class ForceMember;
class GroundHeightField;

// The edges of a ground sector: the smaller angle and the larger, each radius
// kept with its own edge, and the angular segments (one per pi/32, 2 to 64).
struct SectorShape {
    float minAngle = 0.0f, maxAngle = 0.0f;
    float radiusAtMin = 0.0f, radiusAtMax = 0.0f;
    int32_t segments = 2;
};
SectorShape sectorShapeOf(float a0, float r0, float a1, float r1);
// The point of ring k on edge i of the sector, centred on (0, 0).
void sectorRingPoint(const SectorShape& shape, uint32_t rings, int32_t edge, uint32_t ring, float& x, float& y);

// A flat sector or disc that follows the terrain 1.1 m above it.
class SectorMarker : public WorldObject {
public:
    static constexpr float kGroundLift = 1.1f;
    static constexpr float kTwoPi = 6.2831855f;

    // From angle a0 (radius r0) to a1 (radius r1) around (x, y); ground may be
    // null (height 0), and must outlive the marker.
    SectorMarker(const OverlayColour& colour, float x, float y, float a0, float r0, float a1, float r1,
                 const GroundHeightField* ground);
    void draw(float alpha) override;

    SectorShape shape;
    OverlayColour colour;

private:
    float heightAt(float x, float y) const;
    const GroundHeightField* ground;
};

// A beam with the "beam" texture that draws nothing while the view picks:
// target lines and links are never clicked.
class OverlayBeam : public BeamSprite {
public:
    OverlayBeam();
    void draw(float alpha) override;
};

// What a click on a unit marker does, by the marked member's kind; the game
// application fills it.
struct MarkerClickHost {
    void (*unitClicked)(ForceMember& member) = nullptr;
    void (*vehicleClicked)(ForceMember& member) = nullptr;
    void (*minefieldClicked)(ForceMember& member) = nullptr;
    void (*iedClicked)(ForceMember& member) = nullptr;
    void (*fortificationClicked)(ForceMember& member) = nullptr;
    // A click on a leg of the selected unit's path: its waypoint.
    void (*waypointPicked)(int32_t waypointIndex) = nullptr;
};
extern MarkerClickHost markerClickHost;

// The sprite above a force member: camera-facing, 1 m square until sized.
class Marker3D : public SpriteObject {
public:
    Marker3D();
    void onPicked() override;
    bool pickQuery(PickKey key, uint32_t& out) override;
    // Against the square it shows, not its bounding sphere: markers of teams
    // side by side overlap in their spheres, and the nearer one would take
    // a click meant for its neighbour. The hit is the point on the square.
    bool lineHits(const Line& line, HitList& hits) override;

    ForceMember* target = nullptr;  // not owned; valid only in the frame that set it
    std::string textureName;        // the picture it shows (loaded again only when it changes)
};
