/*
 * Draws coloured sectors and beams in the 3D view, and tests and answers picks on square markers.
 * A sector's angles and radii are put in order once, when it is built; each draw then turns them
 * into a fan and strips whose points take their height from the ground. A square is tested against
 * a line, and a pick on it goes to the handler in markerClickHost that fits its target's kind.
 */
#include "battleview/markers/marker_objects.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "engine/render/render_state.h"
#include "engine/world/ground_height.h"
#include "engine/world/view_state.h"
#include "units/force_member.h"
#include "units/unit.h"

MarkerClickHost markerClickHost;

namespace {

// One segment for every pi/32 of the sector's opening.
constexpr float kSectorSegmentAngle = 0.09817477f;
constexpr int32_t kSectorMinSegments = 2, kSectorMaxSegments = 64;
constexpr unsigned kSectorClearedTextureUnits = 4;

}  // namespace

// Each radius stays with its angle when the two are swapped: angles 1 and 0 with radii 50 and 30
// give minAngle 0 with radiusAtMin 30, and radiusAtMax 50.
SectorShape sectorShapeOf(float a0, float r0, float a1, float r1) {
    SectorShape s;
    s.minAngle = std::min(a0, a1);
    s.maxAngle = std::max(a0, a1);
    s.radiusAtMin = a0 > a1 ? r1 : r0;
    s.radiusAtMax = a0 > a1 ? r0 : r1;
    const float steps = std::round((s.maxAngle - s.minAngle) / kSectorSegmentAngle);
    // The negated test also sends a NaN to the minimum, so it never reaches the integer
    // conversion. An opening of pi/2 gives 16 segments, a full circle 64.
    s.segments = !(steps >= float(kSectorMinSegments)) ? kSectorMinSegments
                 : steps > float(kSectorMaxSegments)   ? kSectorMaxSegments
                                                       : int32_t(steps);
    return s;
}

// Gives an offset from the sector's centre: ring 0 is the centre itself and ring == rings the
// outer edge. The radius runs linearly between the two sides, so with radii 100 and 200, 4
// segments and 3 rings, edge 2 has radius 150 and its ring 2 lies at 100.
void sectorRingPoint(const SectorShape& s, uint32_t rings, int32_t edge, uint32_t ring, float& x, float& y) {
    const float f = float(edge) / float(s.segments);
    const float angle = s.minAngle + f * (s.maxAngle - s.minAngle);
    const float step = (s.radiusAtMin + f * (s.radiusAtMax - s.radiusAtMin)) / float(std::max(rings, 1u));
    x = float(ring) * step * std::cos(angle);
    y = float(ring) * step * std::sin(angle);
}

SectorMarker::SectorMarker(const OverlayColour& c, float x, float y, float a0, float r0, float a1, float r1,
                           const GroundHeightField* ground_)
    : colour(c), ground(ground_) {
    // heightAt reads ground, and the bounds are centred on position, so this order matters.
    position = Vec3(x, y, heightAt(x, y) + kGroundLift);
    shape = sectorShapeOf(a0, r0, a1, r1);
    bounds = Sphere(position, std::max(r0, r1));
}

float SectorMarker::heightAt(float x, float y) const { return ground ? ground->heightAt(x, y) : 0.0f; }

void SectorMarker::draw(float alpha) {
    const uint32_t rings = sectorRingCount(shape.radiusAtMin, shape.radiusAtMax);
    const bool textured = texture2DEnabled != 0;
    if (textured) setTexture2D(false);
    // The sector is flat colour over the ground: whatever lighting, alpha test
    // or blending the objects drawn before it left is set aside and put back.
    glCalls.pushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_LIGHTING_BIT);
    glCalls.disable(GL_LIGHTING);
    glCalls.disable(GL_ALPHA_TEST);
    // The ground's detail layers may leave further texture units on, which
    // would shade and thin the colour.
    for (unsigned unit = 1; unit < kSectorClearedTextureUnits; ++unit) {
        glCalls.activeTexture(GL_TEXTURE0 + unit);
        glCalls.disable(GL_TEXTURE_2D);
    }
    glCalls.activeTexture(GL_TEXTURE0);
    // pushAttrib does not save client state, so the vertex array is switched off and on again by
    // hand. The current colour is outside the pushed groups too, which is why white is set again
    // after drawing.
    glCalls.disableClientState(GL_VERTEX_ARRAY);
    const bool blend = alpha < 1.0f;
    if (blend) {
        glCalls.enable(GL_BLEND);
        glCalls.blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    glCalls.color4f(colour.r, colour.g, colour.b, alpha);
    const float cx = position.x, cy = position.y;
    const auto vertex = [&](int32_t edge, uint32_t ring) {
        float x = 0.0f, y = 0.0f;
        sectorRingPoint(shape, rings, edge, ring, x, y);
        glCalls.vertex3f(cx + x, cy + y, heightAt(cx + x, cy + y) + kGroundLift);
    };
    // The fan fills the centre out to ring 1, and each strip joins ring k to k + 1, so 3 rings
    // make one fan and two strips. Both ends of the arc are included, hence segments + 1 edges.
    glCalls.begin(GL_TRIANGLE_FAN);
    glCalls.vertex3f(cx, cy, heightAt(cx, cy) + kGroundLift);
    for (int32_t i = 0; i <= shape.segments; ++i) vertex(i, 1);
    glCalls.end();
    for (uint32_t k = 1; k < rings; ++k) {
        glCalls.begin(GL_QUAD_STRIP);
        for (int32_t i = 0; i <= shape.segments; ++i) {
            vertex(i, k);
            vertex(i, k + 1);
        }
        glCalls.end();
    }
    glCalls.color4f(1.0f, 1.0f, 1.0f, 1.0f);
    if (blend) glCalls.disable(GL_BLEND);
    glCalls.enableClientState(GL_VERTEX_ARRAY);
    glCalls.popAttrib();
    if (textured) setTexture2D(true);
}

OverlayBeam::OverlayBeam() : BeamSprite("beam", false, 0.0f) {}

// Draws nothing while selectionPicking is set, so the beam cannot be picked by that drawing.
void OverlayBeam::draw(float alpha) {
    if (viewState.selectionPicking) return;
    BeamSprite::draw(alpha);
}

Marker3D::Marker3D() : SpriteObject(SpriteFacing::ScreenPlane, std::string(), nullptr, false, false, 1.0f, 1.0f) {}

bool Marker3D::lineHits(const Line& line, HitList& hits) {
    // The square faces whoever looks along the line, so it is taken across the
    // line itself rather than from the camera of the last pass drawn (a shadow
    // or a panel's view may have been the last).
    const float length = line.direction.length();
    // A line without direction cannot be normalised; the negated test rejects a NaN length as
    // well.
    if (!(length > 0.0f)) return false;
    const Vec3 along = line.direction * (1.0f / length);
    // Distance along the line to the point nearest the marker's centre; a negative value means the
    // marker lies behind the line's start.
    const float t = (position - line.origin).dot(along);
    if (t < 0.0f) return false;
    const Vec3 at = line.origin + along * t;
    Vec3 right = along.cross(Vec3(0.0f, 0.0f, 1.0f));
    const float rightLength = right.length();
    // A vertical line has no usable cross product with the z axis, so the x axis stands in as the
    // sideways direction.
    right = rightLength > 1e-6f ? right * (1.0f / rightLength) : Vec3(1.0f, 0.0f, 0.0f);
    const Vec3 up = right.cross(along);
    const Vec3 offset = at - position;
    // For a line from the origin along x and a marker at (10, 1, 0), the nearest point is (10, 0,
    // 0) and the sideways offset 1, a hit if halfWidth is at least 1. The border itself counts as
    // a hit.
    if (std::fabs(offset.dot(right)) > halfWidth || std::fabs(offset.dot(up)) > halfHeight) return false;
    HitRecord hit;
    hit.points[0] = at;
    hits.push_back(hit);
    return true;
}

// A marker without a target, or a kind whose handler is null, ignores the pick.
void Marker3D::onPicked() {
    if (!target) return;
    void (*action)(ForceMember&) = nullptr;
    switch (target->memberKind) {
        case ForceMemberKind::Unit: action = markerClickHost.unitClicked; break;
        case ForceMemberKind::Vehicle: action = markerClickHost.vehicleClicked; break;
        case ForceMemberKind::Minefield: action = markerClickHost.minefieldClicked; break;
        case ForceMemberKind::Ied: action = markerClickHost.iedClicked; break;
        case ForceMemberKind::Fortification: action = markerClickHost.fortificationClicked; break;
    }
    if (action) action(*target);
}

// The return value and out are separate answers: keys 1 and 2 return true even without a target,
// but then leave out as the caller set it. Keys 0, 6 and 7 never write out.
bool Marker3D::pickQuery(PickKey key, uint32_t& out) {
    switch (int32_t(key)) {
        case 0:
        case 7: return true;
        case 1:
            if (target) out = target->tag.side;
            return true;
        case 2:
            if (target) out = target->sizeClass();
            return true;
        case 6:
            if (!target) return false;
            if (target->memberKind == ForceMemberKind::Vehicle) return true;
            // A unit counts like a vehicle here only while it has one aboard.
            if (Unit* u = target->asUnit()) return u->vehicleAboard() != nullptr;
            return false;
        default: return false;
    }
}
