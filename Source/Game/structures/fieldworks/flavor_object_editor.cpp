// The scenario editor's modifier clicks on flavor objects: remove, copy, nudge,
// pick up and turn.
#include <algorithm>
#include <cmath>

#include "map/battle_map.h"
#include "structures/flavor_object.h"

namespace {

// A horizontal direction's step of whole tiles: each axis -1, 0 or +1.
int32_t editorStepOf(float component) {
    // A unit vector has at least one component of 0.707 or more, so a nudge moves by at least one
    // tile: 20 degrees gives (0.94, 0.34) and steps (1, 0), 45 degrees steps (1, 1).
    if (component >= 0.5f) return 1;
    if (component <= -0.5f) return -1;
    return 0;
}

Vec3 editorHorizontal(const Vec3& d) {
    const float l = std::sqrt(d.x * d.x + d.y * d.y);
    // A view straight down has no horizontal part; +x stands in for it and avoids the division by
    // zero.
    return l > 0.0f ? Vec3(d.x / l, d.y / l, 0.0f) : Vec3(1.0f, 0.0f, 0.0f);
}

bool editorPointInside(const BattleMap& map, float x, float y) {
    return map.tileInside(BattleMap::roundToTile(x), BattleMap::roundToTile(y)) && x >= 0.0f && y >= 0.0f;
}

}  // namespace

FlavorObject::EditorAction FlavorObject::editorClick(const EditorClick& click) {
    if (isFieldWork() || type >= kFirstFieldWorkType) return EditorAction::Ignored;
    BattleMap& map = *map_;
    const FlavorObjectType& row = flavorTypeRow(type);
    // Order matters: control wins whatever else is held, and shift with option must be tested
    // before shift alone, which would catch it.
    if (click.control) {
        removed = 1;
        return EditorAction::Removed;
    }
    if (click.shift && click.option) {
        if (type == kGrapevineType) return EditorAction::Ignored;
        // The copy clears the larger side of the object: a 1 by 3 row gives 1 + 1.5 * 3 = 5.5, so
        // from (10, 10) it lands on tile (15, 15).
        const float offset = 1.0f + 1.5f * float(std::max(row.width, row.depth));
        const int32_t x = int32_t(position.x + offset), y = int32_t(position.y + offset);
        if (!map.tileInside(x, y)) return EditorAction::Ignored;
        PlacedFlavorRecord copy;
        copy.record.type = int32_t(type);
        copy.record.modelVariant = variant;
        copy.record.x = x;
        copy.record.y = y;
        const float step = float(row.rotationStep) * 0.017453292f;
        // Records count whole rotation steps: 90 degrees at a 45 degree step is stored as 2. A row
        // without a step stores 0 rather than dividing by zero.
        copy.record.rotation = step > 0.0f ? int32_t(heading / step + 0.5f) : 0;
        map.flavorRecords.push_back(copy);
        map.placeFlavorObject(map.flavorRecords.back(), side, false, true);
        return EditorAction::Copied;
    }
    if (click.shift) {
        const Vec3 d = editorHorizontal(click.viewDirection);
        const float x = position.x + float(editorStepOf(d.x)), y = position.y + float(editorStepOf(d.y));
        if (!editorPointInside(map, x, y)) {
            removed = 1;
            return EditorAction::Removed;
        }
        position.x = x;
        position.y = y;
        position.z = map.groundHeightAt(x, y);
        // Rebuilding from the heading alone drops the lean of the old spot before alignToGround()
        // runs at the new one.
        orientation = Quaternion::fromEulerAngles(0.0f, 0.0f, heading);
        placeModel();
        alignToGround();
        return EditorAction::Moved;
    }
    if (click.option) return EditorAction::Held;
    // No modifier: one rotation step further.
    const float step = float(row.rotationStep) * 0.017453292f;
    // The remainder keeps the heading below a full turn: 330 degrees plus a 45 degree step becomes
    // 15.
    heading = std::fmod(heading + step, 6.2831855f);
    position.z = map.groundHeightAt(position.x, position.y);
    orientation = Quaternion::fromEulerAngles(0.0f, 0.0f, heading);
    placeModel();
    alignToGround();
    return EditorAction::Turned;
}

// Puts the object one unit ahead of the point along the view, without the nudge's rounding to
// whole tiles; its heading is kept. A point off the map or not finite marks the object removed.
void FlavorObject::dropAtEditorPoint(const Vec3& point, const Vec3& viewDirection) {
    const Vec3 d = editorHorizontal(viewDirection);
    const float x = point.x + d.x, y = point.y + d.y;
    if (!std::isfinite(x) || !std::isfinite(y) || !editorPointInside(*map_, x, y)) {
        removed = 1;
        return;
    }
    position = Vec3(x, y, map_->groundHeightAt(x, y));
    orientation = Quaternion::fromEulerAngles(0.0f, 0.0f, heading);
    placeModel();
    alignToGround();
}
