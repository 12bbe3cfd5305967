// The drawn path of a unit's orders: one beam per leg, from where the unit
// stands through each waypoint in order, coloured by the order each waypoint
// carries; the selected unit's path is wider, its first leg pulses, and the leg
// that ends at the selected waypoint shows at full strength.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/effects/beam.h"

class Unit;
struct Waypoint;

// The notes a waypoint's leg shows beside its end (bits of the waypoint text
// table): facing on arrival, setting up the weapon, holding fire, boarding a
// vehicle (unless the unit rides its own), and, on the first leg of a unit
// riding another's vehicle, getting out.
enum WaypointNoteBit : uint8_t {
    kNoteFace = 1u << 0,
    kNoteSetUpWeapon = 1u << 1,
    kNoteHoldFire = 1u << 2,
    kNoteBoard = 1u << 4,
    kNoteGetOut = 1u << 5,
};
uint8_t waypointNoteFlags(const Waypoint& w, bool firstLeg, bool aboard, bool ridesOwnVehicle);

class PathBeam : public BeamSprite {
public:
    PathBeam();
    int32_t waypointIndex = 0;
    int32_t pauseMs = 0;
    int32_t timeLimitMs = 0;
    uint8_t noteFlags = 0;  // WaypointNoteBit
    Vec3 end;               // the leg's far end, where its note stands
    float lastLeg = 0.0f;  // -1 on the unit's last leg
    bool selected = false;      // ends at the selected waypoint of the selected unit
    bool unitSelected = false;  // belongs to the selected unit
    void draw(float alpha) override;
    // A click on the leg picks its waypoint.
    void onPicked() override;
    // Pickable (key 0) and an order marker (key 9).
    bool pickQuery(PickKey key, uint32_t& out) override;
};

// Beams reused from frame to frame; they live as long as the overlay.
class UnitPathOverlay {
public:
    static constexpr float kSurfaceLift = 0.7f;
    static constexpr float kFocusHalfWidth = 0.5f;
    static constexpr float kOtherHalfWidth = 0.2f;

    // Every beam goes back for reuse (once a frame, before the paths are built).
    void recycle() { used = 0; }
    // Makes the legs of the unit's path; with queue set they join the
    // transparent queue (the first with a slow pulse). focus: the unit is the
    // selected one; selectedWaypoint: its selected waypoint (-1 none).
    void build(Unit& unit, bool focus, int32_t selectedWaypoint, bool queue);
    // The legs made since the last recycling.
    uint32_t legCount() const { return uint32_t(used); }
    const PathBeam& leg(uint32_t i) const { return *beams[i]; }

private:
    PathBeam& take();
    std::vector<std::unique_ptr<PathBeam>> beams;
    size_t used = 0;
};
