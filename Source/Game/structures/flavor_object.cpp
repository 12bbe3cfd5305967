/*
 * Places scenery and field-work objects on the map, keeps them registered by identifier, and
 * flattens, draws and finds them. Construction settles position and heading, loads the model and
 * tilts it to the ground, each step relying on the one before. Flattening has two stages:
 * flattenAfter sets the time, and applyFlattening clears the tiles once the clock has reached it.
 * All objects share one static clock, which also governs whether hidden field works are shown.
 */
#include "structures/flavor_object.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "core/io/resource_manager.h"
#include "engine/world/camera.h"
#include "engine/models/model_instance.h"
#include "engine/render/transparency_list.h"
#include "engine/world/view_state.h"
#include "map/battle_map.h"
#include "units/id_registry.h"

FlavorObject::Counters FlavorObject::counters;
// Grows whenever an object's bounds are recomputed or an object is destroyed, so anything derived
// from bounds can be recognised as outdated by comparing numbers.
uint64_t FlavorObject::boundsRevision = 0;
FlavorObject::Clock FlavorObject::clock;

// ---- Identifier ----

FlavorObjectIdHandle::~FlavorObjectIdHandle() {
    if (id_ != kNoId) flavorObjectRegistry.remove(id_);
}

// Meant for a handle without an identifier: an earlier one is not removed from the registry here,
// as reregister does.
void FlavorObjectIdHandle::registerObject(FlavorObject* object) {
    id_ = flavorObjectRegistry.issueId();
    flavorObjectRegistry.add(id_, object);
}

void FlavorObjectIdHandle::reregister(FlavorObject* object, uint64_t storedId) {
    // 0 and kNoId stand for no stored identifier, and the object then keeps the one it has.
    if (storedId == 0 || storedId == kNoId || storedId == id_) return;
    if (id_ != kNoId) flavorObjectRegistry.remove(id_);
    id_ = storedId;
    flavorObjectRegistry.add(id_, object);
    flavorObjectRegistry.noteLoadedId(id_);
}

// ---- Construction ----

FlavorObject::FlavorObject(BattleMap& map, const FlavorObjectRecord& record, uint32_t owner, bool revealed, float x,
                           float y)
    : map_(&map) {
    idHandle.registerObject(this);
    ++counters.made;
    type = record.type >= 0 && uint32_t(record.type) < kFlavorTypeCount ? uint32_t(record.type) : 1u;
    variant = std::max(0, record.modelVariant);
    // A flagged record starts out flattened with the work marked as done, so applyFlattening
    // leaves the map's tiles alone.
    flattenedAt = record.flag ? 0 : -1;
    flattenApplied = record.flag ? 1 : 0;
    side = owner;
    // -1 hides the object from the other side, and only an unrevealed field work belonging to a
    // side other than 2 gets it; 0 means shown to everyone.
    revealedAt = isFieldWork() && side != 2 && !revealed ? -1 : 0;
    // A negative coordinate means that the record's own is used, decided for x and y separately.
    position.x = x < 0.0f ? float(record.x) : x;
    position.y = y < 0.0f ? float(record.y) : y;
    position.z = map.groundHeightAt(position.x, position.y);
    heading = ::flavorHeading(type, record.rotation);
    orientation = Quaternion::fromEulerAngles(0.0f, 0.0f, heading);
    // loadModel returns early without a resource manager, so the bounds must already be set from
    // the type's size.
    updateBounds();
    loadModel();
    alignToGround();
}

FlavorObject::~FlavorObject() { ++boundsRevision; }

void FlavorObject::loadModel() {
    removed = 0;
    const ResourceManager* rm = ResourceManager::current();
    if (rm == nullptr) return;
    // A missing variant falls back to the highest one below it.
    while (variant > 0 && !rm->hasModel(flavorModelName(type, variant))) --variant;
    model = std::make_unique<MeshInstance>();
    model->loadModel(flavorModelName(type, variant), true);
    int32_t group = -2;
    model->reskinRecursive(group, 0, 1);
    placeModel();
}

void FlavorObject::placeModel() {
    if (model) {
        model->transform.setRotationTranslation(orientation, position);
        model->hasTransform = 1;
    }
    updateBounds();
}

// With a model, its sphere is turned with the object and kept at 0.5 m radius or more. Otherwise
// the sphere encloses the type's box: 2 wide, 4 deep and 4 high gives half the root of 36, so 3.
void FlavorObject::updateBounds() {
    ++boundsRevision;
    WorldObject::updateBounds();
    if (model && model->base()) {
        const Sphere& s = model->base()->bounds.sphere;
        bounds = Sphere(position + s.centre.rotatedBy(orientation), std::max(s.radius, 0.5f));
    } else {
        const FlavorObjectType& r = flavorTypeRow(type);
        bounds = Sphere(position + Vec3(0.0f, 0.0f, r.height * 0.5f),
                        0.5f * std::sqrt(float(r.width * r.width + r.depth * r.depth) + r.height * r.height));
    }
}

// These are row numbers of the type table, so renumbering its rows means changing this list too.
bool FlavorObject::isBlastableObstacle() const {
    static constexpr uint32_t kBlastable[] = {3, 6, 16, 18, 34, 35, 46, 48, 49, 50, 51, 54};
    return std::find(std::begin(kBlastable), std::end(kBlastable), type) != std::end(kBlastable);
}

// Only ever lowers: an object at or below the ground stays put and the result is false.
bool FlavorObject::dropToGround() {
    const float ground = map_->groundHeightAt(position.x, position.y);
    if (position.z <= ground) return false;
    position.z = ground;
    placeModel();
    return true;
}

// Tilts the object along its longer side to the ground under its two ends. It starts from heading,
// not from the current orientation, so repeated calls do not add up their tilts.
bool FlavorObject::alignToGround() {
    if (!isFlavorGroundFollowing(type)) return false;
    const Vec3 before = position;
    const Quaternion turnedBefore = orientation;
    const FlavorObjectType& r = flavorTypeRow(type);
    const bool alongDepth = r.depth > r.width;
    const float length = float(std::max(r.width, r.depth));
    const float axis = heading + (alongDepth ? 1.5707964f : 0.0f);
    float pitch = 0.0f, front = 0.0f, back = 0.0f;
    Vec3 v;
    for (int k = 0; k < 11; ++k) {
        // The ends move as the pitch changes, so the slope is approached in steps of 70 percent:
        // for a steady 0.785 the pitch goes 0.55, 0.71 and onwards. The first pass has no heights
        // yet and stays level.
        pitch += 0.7f * (std::atan2(front - back, length) - pitch);
        v = Vec3(std::cos(axis) * length * 0.5f, std::sin(axis) * length * 0.5f, 0.0f);
        v.rotateElevation(pitch);
        front = map_->groundHeightAt(position.x + v.x, position.y + v.y);
        back = map_->groundHeightAt(position.x - v.x, position.y - v.y);
    }
    // Comes down to the mean of both end heights, 11 for 12 and 10. Where the ground in the middle
    // is lower, dropToGround then brings the object down to it.
    position.z += ((back - (position.z - v.z)) + (front - (position.z + v.z))) * 0.5f;
    updateBounds();
    dropToGround();
    orientation = alongDepth ? Quaternion::fromEulerAngles(pitch, 0.0f, heading)
                             : Quaternion::fromEulerAngles(0.0f, -pitch, heading);
    placeModel();
    return position != before || orientation != turnedBefore;
}

void FlavorObject::footprint(std::set<std::pair<int32_t, int32_t>>& out) const {
    flavorObjectFootprintTiles(type, position, out, heading);
}

// ---- Flattening ----

void FlavorObject::flattenAfter(int32_t delayMs) {
    // The first call fixes the time and later ones change nothing. With the clock at 5000 and a
    // delay of 300 it becomes 5300; outside the battle it is 0, which spares the route graph
    // update.
    if (flattenedAt >= 0) return;
    flattenedAt = clock.executing ? int32_t(clock.gameTime) + std::max(0, delayMs) : 0;
    if (delayMs < 1)
        applyFlattening();
    else
        clock.flatteningPending = true;
}

// True means nothing is left to do, false that the time has not come and the call must be
// repeated.
bool FlavorObject::applyFlattening() {
    if (flattenedAt < 0 || flattenApplied) return true;
    if (uint32_t(flattenedAt) > clock.gameTime) return false;
    flattenApplied = 1;
    ++counters.flattened;
    std::set<std::pair<int32_t, int32_t>> tiles;
    footprint(tiles);
    std::set<uint32_t> cells;
    for (const auto& [x, y] : tiles) {
        if (!map_->tileInside(x, y)) continue;
        MapTile& t = map_->tile(x, y);
        t.terrain = 20;
        map_->noteGroundEdit();
        t.proximitySource = 20;
        // The obstacle class and proximity go; the alternate-cell bit and bit 7 stay.
        t.flags = uint8_t(t.flags & 0x81u);
        // A set, so that a cell touched by several tiles is relinked once.
        if (map_->cellGrid.size() != 0) cells.insert(map_->cellGrid.cellAtTile(x, y).number);
    }
    // Flattened during the battle: the route graph learns of the open ground.
    if (flattenedAt > 0)
        for (uint32_t c : cells) map_->relinkCell(map_->cellGrid[c], nullptr, true, true);
    return true;
}

// Fills position, rotation and flag only; type and variant are left to the caller. Adding a half
// before the cut rounds to the nearest whole number, so a heading of 1.5708 in steps of 45 degrees
// gives 2.
bool FlavorObject::toMapRecord(FlavorObjectRecord& out, float dx, float dy) const {
    if (removed || flattenedAt >= 0) return false;
    const float step = float(flavorTypeRow(type).rotationStep) * 0.017453292f;
    out.x = int32_t(position.x + 0.5f + dx);
    out.y = int32_t(position.y + 0.5f + dy);
    out.rotation = step > 0.0f ? int32_t(heading / step + 0.5f) : 0;
    out.flag = false;
    return true;
}

bool FlavorObject::isHitByLine(const Line& segment) const {
    if (segment.segmentDistanceSquared(bounds.centre) > bounds.radius * bounds.radius) return false;
    // Without a model, touching the bounding sphere already counts as a hit.
    if (!model || !model->base()) return true;
    model->transform.setRotationTranslation(orientation, position);
    model->hasTransform = 1;
    std::vector<ModelHit> hits;
    return model->intersectLine(segment, hits, true, true, true);
}

// ---- Drawing ----

bool FlavorObject::drawIfVisible(float factor, float alpha) {
    if (removed || isFlattened()) return false;
    if (const Camera* camera = viewState.camera) {
        // The drawing distance grows with height: a factor of 100 shows an object 2 m high up to
        // 200 m away.
        const float reach = factor * flavorTypeRow(type).height;
        const Vec3 d = position - camera->position;
        if (reach * reach < d.dot(d)) return false;
    }
    if (revealedAt != 0 && !clock.setupPhase) {
        const bool shown = revealedAt >= 0 && uint32_t(revealedAt) <= clock.gameTime;
        if (!shown && side != clock.localSide && !clock.showHidden) return false;
    }
    // Tells draw that the checks are done; while picking, it would otherwise call back here
    // without end.
    drawing_ = true;
    draw(alpha);
    drawing_ = false;
    return true;
}

void FlavorObject::draw(float alpha) {
    if (viewState.selectionPicking && !drawing_) {
        // Hidden, flattened and removed objects cannot be picked.
        drawIfVisible(9999.0f, alpha);
        return;
    }
    if (!model || !model->base()) return;
    if (flavorTypeRow(type).seeThrough) queueTransparentObject(this, 1.0f);
    model->transform.setRotationTranslation(orientation, position);
    model->hasTransform = 1;
    model->draw(position, 1.0f);
}

FlavorObject* findFlavorObjectAtTile(const BattleMap& map, const std::vector<FlavorObject*>& objects,
                                     const Vec3& point, const FlavorObject* exclude) {
    const int32_t x = BattleMap::roundToTile(point.x), y = BattleMap::roundToTile(point.y);
    if (!map.tileInside(x, y)) return nullptr;
    const uint32_t obstacle = map.tile(x, y).obstacleClass();
    if (obstacle == 0) return nullptr;
    std::set<std::pair<int32_t, int32_t>> tiles;
    for (FlavorObject* f : objects) {
        if (f == exclude || f->removed || f->isFlattened() || f->obstacleClass() != obstacle) continue;
        const Vec3 d = f->position - point;
        if (d.dot(d) > 100.0f) continue;
        // The set can be reused between objects, since an earlier one covering the tile would have
        // ended the search.
        f->footprint(tiles);
        if (tiles.count({x, y}) != 0) return f;
    }
    return nullptr;
}
