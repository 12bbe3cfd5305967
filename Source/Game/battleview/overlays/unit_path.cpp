#include "battleview/overlays/unit_path.h"

#include "battleview/markers/marker_objects.h"
#include "battleview/overlays/overlay_colours.h"
#include "core/time/clock.h"
#include "engine/render/transparency_list.h"
#include "units/orders/waypoint.h"
#include "units/unit.h"
#include "units/unit_environment.h"

namespace {

constexpr float kPathLegAlpha = 0.4f;
constexpr uint32_t kFirstLegPulseMs = 1100;
// A leg is hit as a little more than its own length: the picking sphere grows by this.
constexpr float kPathPickMargin = 3.0f;

}  // namespace

uint8_t waypointNoteFlags(const Waypoint& w, bool firstLeg, bool aboard, bool ridesOwnVehicle) {
    uint8_t flags = 0;
    if (w.command.kind == 2) flags |= kNoteFace;
    if (w.deployWeapon) flags |= kNoteSetUpWeapon;
    if (w.holdFire) flags |= kNoteHoldFire;
    if (!(aboard && ridesOwnVehicle) && !w.isCell) flags |= kNoteBoard;
    if (firstLeg && aboard && !ridesOwnVehicle && w.isCell) flags |= kNoteGetOut;
    return flags;
}

PathBeam::PathBeam() : BeamSprite("beam", false, 0.0f) {}

void PathBeam::draw(float alpha) { BeamSprite::draw(selected ? 1.0f : alpha); }

void PathBeam::onPicked() {
    if (markerClickHost.waypointPicked) markerClickHost.waypointPicked(waypointIndex);
}

bool PathBeam::pickQuery(PickKey key, uint32_t&) { return int32_t(key) == 0 || int32_t(key) == 9; }

PathBeam& UnitPathOverlay::take() {
    if (used == beams.size()) beams.push_back(std::make_unique<PathBeam>());
    return *beams[used++];
}

void UnitPathOverlay::build(Unit& unit, bool focus, int32_t selectedWaypoint, bool queue) {
    if (unit.waypoints.empty()) return;
    Vec3 from;
    unit.position(from, true);
    from.z += kSurfaceLift;
    const size_t legs = unit.waypoints.size();
    const bool aboard = unit.vehicle != nullptr;
    const bool ridesOwn = aboard && unitEnv().vehicleControlledBy(unit.vehicle, &unit);
    for (size_t i = 0; i < legs; ++i) {
        const Waypoint& w = unit.waypoints[i];
        Vec3 to = unit.waypointPosition(w);
        to.z += kSurfaceLift;
        PathBeam& beam = take();
        beam.waypointIndex = int32_t(i);
        beam.pauseMs = int32_t(w.pauseMs);
        beam.timeLimitMs = int32_t(w.command.timeLimitOf());
        beam.noteFlags = waypointNoteFlags(w, i == 0, aboard, ridesOwn);
        beam.end = to;
        beam.selected = focus && int32_t(i) == selectedWaypoint;
        beam.unitSelected = focus;
        beam.lastLeg = i + 1 == legs ? -1.0f : 0.0f;
        beam.halfWidth = focus ? kFocusHalfWidth : kOtherHalfWidth;
        beam.setEnds(&from, &to);
        beam.bounds.radius = (to - from).length() * 0.5f + kPathPickMargin;
        const OverlayColour& c = overlayColourTable[pathColourRowOfOrderKind(w.kind)];
        const float rgb[3] = {c.r, c.g, c.b};
        beam.setColour(rgb);
        if (queue)
            queueTransparentObject(&beam, i == 0 ? 0.3f + 0.1f * clockPulse(kFirstLegPulseMs, 1.0f) : kPathLegAlpha);
        from = to;
    }
}
