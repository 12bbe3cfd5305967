#include "battleview/overlays/order_overlays.h"

#include <algorithm>
#include <cmath>

#include "battleview/overlays/overlay_colours.h"
#include "core/time/clock.h"
#include "engine/render/transparency_list.h"
#include "units/orders/waypoint.h"
#include "units/unit.h"

namespace {

// Steps shorter than this many metres end the search for the block point.
constexpr float kSightBlockResolution = 3.0f;
constexpr uint32_t kCommandLinePulseMs = 400;
constexpr uint32_t kFacingPulseMs = 700;
constexpr uint32_t kPreviewArcPulseMs = 1500, kArcPulseMs = 2500;
constexpr uint32_t kSightPreviewPulseMs = 700, kSightTargetPulseMs = 300;
constexpr float kSightPreviewWidth = 0.65f;
constexpr uint32_t kFacingRow = 8, kClearSightRow = 5, kBlockedSightRow = 14, kBlockedTargetRow = 4;

// The commands whose line runs to a point.
bool orderOverlayAimsAtPoint(uint32_t kind) {
    return kind == kCommandTargetUnit || kind == kCommandTargetVehicle || kind == kCommandArea ||
           kind == kCommandAreaSecond || kind == kCommandSupportArea;
}

}  // namespace

Vec3 findSightBlock(const Vec3& s, const Vec3& t, const std::function<bool(const Vec3&)>& seen) {
    const float d = (t - s).length();
    float step = -0.5f, along = 1.0f;
    Vec3 p = t;
    if (!(d > 0.0f)) return p;
    const float limit = kSightBlockResolution / d;
    for (;;) {
        along += step;
        p = s + (t - s) * along;
        // Halving stops once the step just taken is no longer than the
        // resolution, so the block lies within it of the last point tested.
        if (!(std::fabs(step) > limit)) break;
        step = seen(p) ? std::fabs(step) * 0.5f : -std::fabs(step) * 0.5f;
    }
    return p;
}

void OrderOverlayLayer::recycle() {
    beams.recycle();
    sectorList.clear();
}

OverlayBeam& OrderOverlayLayer::addOverlayBeam(uint32_t row, Vec3 a, int32_t classA, Vec3 b, int32_t classB,
                                               float width, float alpha) {
    OverlayBeam& beam = beams.take();
    const OverlayColour& c = overlayColourTable[std::min(row, kOverlayColourRows - 1)];
    const float rgb[3] = {c.r, c.g, c.b};
    beam.setColour(rgb);
    beam.halfWidth = width * 0.5f;
    if (classA >= 0) a.z += eyeHeightOfClass(classA);
    if (classB >= 0) b.z += eyeHeightOfClass(classB);
    beam.setEnds(&a, &b);
    queueTransparentObject(&beam, alpha);
    return beam;
}

void OrderOverlayLayer::addCommandLine(const UnitCommand& command, const Vec3& a, int32_t classA, const Vec3& b) {
    const CommandLineStyle style = commandLineStyle(command.kind, command.flag != 0);
    addOverlayBeam(style.colourRow, a, classA, b, -1, style.width,
                   0.4f + 0.2f * clockPulse(kCommandLinePulseMs, 1.0f));
}

void OrderOverlayLayer::addFacingLine(const Vec3& p, float angle) {
    addOverlayBeam(kFacingRow, p, 0, facingLineEnd(p, angle), 0, 0.6f, 0.4f + 0.1f * clockPulse(kFacingPulseMs, 1.0f));
}

SectorMarker& OrderOverlayLayer::addArcMarker(const Vec3& c, const TargetArc& arc, bool preview) {
    const OverlayColour colour = arcMarkerColour(arc.armouredOnly != 0, preview);
    std::unique_ptr<SectorMarker> marker;
    if (arc.halfWidth > kArcRimLimit)
        marker = std::make_unique<SectorMarker>(colour, c.x, c.y, 0.0f, arc.rangeCounterClockwise, SectorMarker::kTwoPi,
                                                arc.rangeCounterClockwise, ground);
    else
        marker = std::make_unique<SectorMarker>(colour, c.x, c.y, arc.centreBearing - arc.halfWidth, arc.rangeClockwise,
                                                arc.centreBearing + arc.halfWidth, arc.rangeCounterClockwise, ground);
    sectorList.push_back(std::move(marker));
    SectorMarker& m = *sectorList.back();
    queueTransparentObject(&m, 0.2f + 0.1f * clockPulse(preview ? kPreviewArcPulseMs : kArcPulseMs, 1.0f));
    return m;
}

void OrderOverlayLayer::buildForUnit(Unit& unit, bool withWaypoints) {
    Vec3 origin;
    unit.position(origin, true);
    const int32_t eye = int32_t(unit.maxEyeHeightClass());
    const UnitCommand& own = unit.command;
    Vec3 aim;
    if (orderOverlayAimsAtPoint(own.kind) && own.targetPosition(origin, aim))
        addCommandLine(own, origin, eye, aim);
    else if (own.kind == kCommandArc)
        addArcMarker(origin, own.arc, false);
    if (own.kind == kCommandFace) addFacingLine(origin, own.angle);
    if (!withWaypoints) return;
    for (size_t i = unit.waypoints.size(); i-- > 0;) {
        const Waypoint& w = unit.waypoints[i];
        const Vec3 p = unit.waypointPosition(w);
        if (orderOverlayAimsAtPoint(w.command.kind) && w.command.targetPosition(p, aim))
            addCommandLine(w.command, p, 1, aim);
        else if (w.command.kind == kCommandFace)
            addFacingLine(p, w.command.angle);
        else if (w.command.kind == kCommandArc)
            addArcMarker(p, w.command.arc, false);
    }
}

SightPreview OrderOverlayLayer::addSightPreview(
    Unit& unit, const Vec3* pointer,
    const std::function<bool(const Vec3& from, int32_t eyeClass, const Vec3& to)>& seenFrom) {
    if (!pointer || !seenFrom) return SightPreview::Nothing;
    Vec3 s;
    unit.position(s, true);
    const int32_t eye = int32_t(unit.maxEyeHeightClass());
    const Vec3 t = *pointer;
    if (seenFrom(s, eye, t)) {
        addOverlayBeam(kClearSightRow, s, eye, t, -1, kSightPreviewWidth,
                       0.5f + 0.2f * clockPulse(kSightPreviewPulseMs, 1.0f));
        return SightPreview::Clear;
    }
    const Vec3 block = findSightBlock(s, t, [&](const Vec3& p) { return seenFrom(s, eye, p); });
    const float z0 = s.z + eyeHeightOfClass(eye);
    const Vec3 b = sightBlockPoint(s, z0, t, block);
    addOverlayBeam(kBlockedSightRow, Vec3(s.x, s.y, z0), -1, b, -1, kSightPreviewWidth,
                   0.5f + 0.2f * clockPulse(kSightPreviewPulseMs, 1.0f));
    addOverlayBeam(kBlockedTargetRow, Vec3(t.x, t.y, t.z + 0.35f), -1, b, -1, kSightPreviewWidth,
                   0.7f + 0.2f * clockPulse(kSightTargetPulseMs, 1.0f));
    return SightPreview::Blocked;
}
