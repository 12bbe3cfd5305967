/*
 * Turns plain numbers and flags into a marker's height, brightness and icon variant, then
 * separates markers that crowd each other on the screen. The dimming and recent-loss answers feed
 * the tint, and the recent loss also takes part in the variant. The declutter edits the caller's
 * records in place and reaches the camera only through the projection it is given.
 */
#include "battleview/markers/unit_marker_rules.h"

#include <algorithm>
#include <cmath>

#include "core/time/clock.h"

namespace {

constexpr float kMarkerRiseFactor = 0.07f;
constexpr float kDimTint = 0.5f;
constexpr uint32_t kHitBlinkMs = 270;
constexpr uint32_t kSelectedBlinkMs = 800;
// Members whose heights differ by more than this are told apart by height alone.
constexpr float kDeclutterHeightGap = 0.5f;
// Screen rows this close count as level when choosing which marker to lift.
constexpr float kDeclutterLevelRows = 4.0f;

// Which of two overlapping markers rises.
bool declutterLiftsFirst(const MarkerScreenRecord& a, const MarkerScreenRecord& b) {
    if (std::fabs(a.baseHeight - b.baseHeight) > kDeclutterHeightGap) return a.baseHeight > b.baseHeight;
    // A larger sy is higher on the screen, so the upper marker rises and the gap widens. With b at
    // row 100, a rises from row 104 up; at row 98 the two count as level and the smaller orderKey
    // decides, which keeps the choice steady between passes.
    if (a.sy >= b.sy + kDeclutterLevelRows) return true;
    if (a.sy >= b.sy - kDeclutterLevelRows) return a.orderKey < b.orderKey;
    return false;
}

}  // namespace

float markerRise(float cameraDistance, float pointZ, float raisedZ) {
    // At 100 m the cap is 7 m: a 10 m obstacle gives a rise of 7, a 4 m one gives 4. The caller
    // must pass raisedZ no lower than pointZ, or the rise turns negative.
    return std::min(kMarkerRiseFactor * cameraDistance, raisedZ - pointZ);
}

bool isRecentCasualty(uint32_t msSinceLastCasualty, bool otherSide, bool inspectEnemyUnits) {
    if (msSinceLastCasualty == 0 || msSinceLastCasualty >= kRecentCasualtyMs) return false;
    return !otherSide || inspectEnemyUnits;
}

bool markerDimmed(const MarkerSightFacts& f) {
    if (!f.hasSelection) return false;
    if (f.selectionOwn) {
        if (!f.selectionIsUnit) return false;
        if (f.targetOwn) return f.targetIsUnit ? !f.sameFormation : true;
        return !f.selectionSeesTarget;
    }
    if (!f.targetOwn) return false;
    return f.targetIsUnit ? !f.targetSeesSelection : true;
}

float markerTint(bool dimmed, bool recent, bool inGroup) { return dimmed && !recent && !inGroup ? kDimTint : 1.0f; }

uint32_t markerVariant(bool recent, bool highlighted, bool inGroup, uint32_t wallMs) {
    // Tested before the selection, so a selected member that was just hit shows the fast blink.
    if (recent) return clockRampAt(wallMs, kHitBlinkMs, 1.0f) < 0.5f ? 1 : 2;
    if (highlighted) return clockRampAt(wallMs, kSelectedBlinkMs, 1.0f) < 0.25f ? 1 : 2;
    return inGroup ? 2 : 1;
}

uint32_t declutterMarkers(std::vector<MarkerScreenRecord>& records, const MarkerProjection& project) {
    const float limitSq = kDeclutterDistance * kDeclutterDistance;
    uint32_t passes = 0;
    bool lifted = true;
    while (lifted && passes < kDeclutterPassLimit) {
        lifted = false;
        ++passes;
        for (size_t i = 0; i < records.size(); ++i) {
            for (size_t j = 0; j < records.size(); ++j) {
                if (i == j) continue;
                MarkerScreenRecord& a = records[i];
                MarkerScreenRecord& b = records[j];
                const float dx = a.sx - b.sx, dy = a.sy - b.sy;
                // Offsets of 12 and 16 pixels give 144 + 256 = 400, exactly the limit, and still
                // count as overlapping.
                if (dx * dx + dy * dy > limitSq) continue;
                MarkerScreenRecord& rising = declutterLiftsFirst(a, b) ? a : b;
                Vec3 raised = rising.position;
                raised.z += kDeclutterLift;
                float sx = 0.0f, sy = 0.0f;
                // A marker that would leave the screen stays put and does not set lifted, so a
                // pass in which nothing can move ends the loop.
                if (!project(raised, sx, sy)) continue;
                // Written back at once, so later pairs of the same pass measure from the new
                // place. baseHeight stays as it was, which keeps height-based choices unchanged.
                rising.position = raised;
                rising.sx = sx;
                rising.sy = sy;
                lifted = true;
            }
        }
    }
    return passes;
}
