/*
 * Rebuilds the markers above the force members for one frame and draws them. Each entry takes a
 * pooled marker, is raised, sized and tested against the view, and gets its look from the
 * selection and sight facts. Markers whose centre lands on the screen wait until the declutter has
 * settled their positions; visible ones whose centre lies outside are drawn at once. The camera
 * must already be set for the frame, since sizing, culling and projection all read it.
 */
#include "battleview/markers/unit_markers.h"

#include <algorithm>
#include <cmath>

#include "battle/view/battle_view_culling.h"
#include "battleview/camera/camera_control.h"
#include "battleview/markers/unit_marker_rules.h"
#include "engine/render/transparency_list.h"
#include "engine/world/camera.h"
#include "map/battle_map.h"
#include "units/force_member.h"
#include "units/tables/contact_classes.h"
#include "units/unit.h"
#include "vehicles/vehicle.h"

namespace {

// Both must be units; for anything else asUnit gives null and the answer is false. The const_cast
// is there because asUnit is called on a non-const member.
bool unitMarkerFormationsMatch(const ForceMember& a, const ForceMember& b) {
    const Unit* ua = const_cast<ForceMember&>(a).asUnit();
    const Unit* ub = const_cast<ForceMember&>(b).asUnit();
    // A unit outside every formation is of the same (no) formation as another such.
    return ua && ub && (ua == ub || ua->formation == ub->formation);
}

}  // namespace

uint32_t markerIconClass(const ForceMember& target) {
    if (const Vehicle* v = target.vehicleAboard()) {
        if (target.memberKind != ForceMemberKind::Unit) return target.kindCode();
        // A unit that merely rides in another unit's vehicle fails this test and falls through to
        // its own kind.
        if (v->unit() == &target) return v->kindCode();
    }
    return target.kindCode();
}

UnitMarkerLook unitMarkerLook(const ForceMember& target, const UnitMarkerView& view) {
    UnitMarkerLook look;
    const bool targetOwn = target.tag.side == view.localSide;
    const bool targetIsUnit = target.memberKind == ForceMemberKind::Unit;
    MarkerSightFacts facts;
    facts.hasSelection = view.selection != nullptr;
    if (view.selection) {
        const ForceMember& sel = *view.selection;
        facts.selectionOwn = sel.tag.side == view.localSide;
        facts.selectionIsUnit = sel.memberKind == ForceMemberKind::Unit;
        facts.targetOwn = targetOwn;
        facts.targetIsUnit = targetIsUnit;
        facts.sameFormation = unitMarkerFormationsMatch(sel, target);
        // Without a knows callback both sight facts stay false, so a selected own unit dims every
        // enemy marker, and a selected enemy dims every own unit, unless a recent hit or group
        // membership keeps the tint bright.
        if (view.knows) {
            facts.selectionSeesTarget = view.knows(sel, target);
            facts.targetSeesSelection = view.knows(target, sel);
        }
    }
    look.dimmed = markerDimmed(facts);
    look.recent = isRecentCasualty(target.msSinceLastCasualty(), !targetOwn, view.inspectEnemyUnits);
    const bool inGroup = view.group && view.group->count(const_cast<ForceMember*>(&target)) != 0;
    look.tint = markerTint(look.dimmed, look.recent, inGroup);
    look.variant = markerVariant(look.recent, target.isSelected(), inGroup, view.wallMs);
    look.iconClass = markerIconClass(target);
    // The class is swapped before the picture name is built from it, so an unrevealed enemy's
    // exact kind reaches neither iconClass nor the picture.
    if (!targetOwn && !view.revealEnemyKinds) look.iconClass = contactClassRow(look.iconClass).genericClass;
    contactIconName(contactClassRow(look.iconClass), target.tag.side, target.tag.force, int32_t(look.variant),
                    look.picture);
    return look;
}

void UnitMarkerLayer::build(const std::vector<UnitMarkerEntry>& entries, const UnitMarkerView& view, Camera& camera,
                            int32_t screenWidth, int32_t screenHeight, const BattleMap* map,
                            std::vector<ForceMember*>* dragCandidates) {
    // Last frame's markers go back to the pool here, so pointers taken from markers() before this
    // call must not be used as last frame's markers afterwards.
    pool.recycle();
    screenPoints.clear();
    lastDrawn = 0;
    lastDeclutterPasses = 0;
    const float zoom = cameraZoomFactor();
    const auto project = [&](const Vec3& world, float& sx, float& sy) {
        int32_t x = 0, y = 0;
        if (!camera.worldToWindow(screenWidth, screenHeight, world, x, y, false)) return false;
        sx = float(x);
        sy = float(y);
        // Fails for a point the camera cannot project as well as for one outside the window. In
        // the second case sx and sy are already written, so callers use them only after a true
        // result.
        return x >= 0 && y >= 0 && x < screenWidth && y < screenHeight;
    };
    std::vector<MarkerScreenRecord> records;
    std::vector<Marker3D*> onScreen;
    std::vector<Marker3D*> faint;
    for (const UnitMarkerEntry& e : entries) {
        if (!e.member) continue;
        // Pool objects do not move when more are taken, so the pointers kept in onScreen and faint
        // hold for the whole build.
        Marker3D& m = pool.take();
        m.target = e.member;
        Vec3 raised = e.point;
        if (map) map->raiseAboveObjects(raised, kRaiseSearch);
        // The max keeps the rise from going below zero should the raised copy end up lower than
        // the entry's point.
        const float rise = markerRise((e.point - camera.position).length(), e.point.z, std::max(raised.z, e.point.z));
        m.position = Vec3(e.point.x, e.point.y, e.point.z + rise);
        // A reused marker still has last frame's fitted size, so it starts again from 1 m square
        // before fitting. The degree limits shrink with the zoom: at zoom 2 they are 0.5 and 0.85.
        m.halfWidth = m.halfHeight = 0.5f;
        m.fitAngularSize(kMarkerSize, kMinDegrees / zoom, kMaxDegrees / zoom);
        m.updateBounds();
        const bool own = e.member->tag.side == view.localSide;
        // Collected ahead of the icon mode and view tests, so the drag box can also take members
        // whose markers are not drawn.
        if (view.dragBox && dragCandidates && own && e.intact) dragCandidates->push_back(e.member);
        if (view.iconMode != 2) continue;
        const int32_t inView = classifySphereInView(m.bounds, camera);
        // 0 rejects the marker outright, while 1 leaves the decision to the finer isVisibleTo
        // test.
        if (inView == 0 || (inView == 1 && !m.isVisibleTo(camera))) continue;
        const UnitMarkerLook look = unitMarkerLook(*e.member, view);
        const float grey[3] = {look.tint, look.tint, look.tint};
        m.setColour(grey);
        if (m.textureName != look.picture) {
            m.textureName = look.picture;
            m.setTexture(look.picture.c_str(), 1, false);
        }
        float sx = 0.0f, sy = 0.0f;
        if (!project(m.position, sx, sy)) {
            m.draw(1.0f);
            ++lastDrawn;
            continue;
        }
        MarkerScreenRecord r;
        r.position = m.position;
        r.baseHeight = e.ownHeight;
        r.sx = sx;
        r.sy = sy;
        r.orderKey = reinterpret_cast<uintptr_t>(e.member);
        records.push_back(r);
        // Pushed together with the record: index i must mean the same marker in both lists when
        // the lifted positions are read back.
        onScreen.push_back(&m);
        // While picking, a member that is not intact is drawn directly like the others instead of
        // going through the transparency queue.
        if (!e.intact && own && !view.picking) faint.push_back(&m);
    }
    lastDeclutterPasses = records.empty() ? 0 : declutterMarkers(records, project);
    for (size_t i = 0; i < records.size(); ++i) {
        Marker3D& m = *onScreen[i];
        screenPoints.push_back({m.target, records[i].sx, records[i].sy});
        // The bounds were computed before the declutter, so a lifted marker needs them updated to
        // match its new position.
        if (!(m.position == records[i].position)) {
            m.position = records[i].position;
            m.updateBounds();
        }
        if (std::find(faint.begin(), faint.end(), &m) != faint.end())
            queueTransparentObject(&m, kFaintAlpha);
        else
            m.draw(1.0f);
        ++lastDrawn;
    }
}
