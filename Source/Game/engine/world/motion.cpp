/*
 * Advances free objects by velocity and spin, lets carried ones follow, then answers collisions
 * one subject at a time. Collision relies on the move having run first: it stores
 * previousPosition, which decides who counts as moved and gives orderContactsByTime the path to
 * bisect. collideLists tests a mover against a whole list, while CollisionGrid narrows that list
 * by cells and passes the rest to the same collideWorldObjects.
 */
#include "engine/world/motion.h"

#include <algorithm>
#include <cmath>

#include "core/math/spin.h"
#include "engine/world/view_state.h"
#include "engine/world/world_object.h"

namespace {

// Reused by every collision query, so that a frame without collisions
// allocates nothing.
WorldObjectList& candidateList() {
    static WorldObjectList list;
    return list;
}

// The sphere test comes first, so canCollideWith is asked only about partners whose bounds
// overlap.
bool touches(WorldObject& subject, WorldObject& partner) {
    return intersects(subject.bounds, partner.bounds) && subject.canCollideWith(partner);
}

}  // namespace

void moveWorldObjects(WorldObjectList& objects) {
    const uint32_t dt = gameDeltaNow();
    if (dt == 0) return;
    // The old position is stored before preStep runs, so a shift made in preStep itself still
    // counts as movement.
    for (WorldObject* o : objects) {
        o->previousPosition = o->position;
        o->preStep(dt);
    }
    const float seconds = static_cast<float>(static_cast<double>(dt) * 0.001);
    for (WorldObject* o : objects) {
        if (o->carrier || !o->beginMove(dt)) continue;
        o->position += o->velocity * seconds;
        // The spin is a rotation per 100 ms rather than per second, so it takes the raw dt and the
        // period instead of seconds.
        integrateSpin(o->orientation, o->spin, kSpinPeriodMs, dt);
        o->updateBounds();
    }
    // Runs after the free objects have moved, so that a free carrier already stands at its new
    // position.
    for (WorldObject* o : objects)
        if (o->carrier) o->followCarrier();
    // Catches what the loop above did not refresh: carried objects, and those shifted in preStep
    // or in a beginMove that returned false.
    for (WorldObject* o : objects)
        if (o->forceBoundsUpdate || o->moved()) o->updateBounds();
}

void stepWorldObjects(WorldObjectList& objects) {
    const uint32_t dt = gameDeltaNow();
    if (dt == 0) return;
    for (WorldObject* o : objects)
        if (!o->carrier) o->step(dt);
}

// Objects at rest start no query, but a mover can still meet them as partners.
void collideLists(WorldObjectList& movers, WorldObjectList& partners) {
    for (WorldObject* o : movers)
        if (o->moved()) collideWorldObjects(*o, partners);
}

void collideWorldObjects(WorldObject& subject, WorldObjectList& partners) {
    WorldObjectList& candidates = candidateList();
    candidates.clear();
    for (WorldObject* p : partners) {
        // An object never collides with itself when its own list is among
        // its partners.
        if (p != &subject && touches(subject, *p)) candidates.push_back(p);
    }
    if (candidates.empty()) return;
    if (candidates.size() >= 2) {
        orderContactsByTime(candidates, subject, 0, 0.0f, 1.0f);
        subject.updateBounds();
        // Leaves the first partner's contact details in place for the response.
        if (intersects(subject.bounds, candidates.front()->bounds)) subject.canCollideWith(*candidates.front());
    }
    const uint32_t dt = gameDeltaNow();
    bool detail = false;
    // The candidates are not tested again between responses: as long as onCollide returns true the
    // next one is met, even if the subject has been moved meanwhile.
    for (WorldObject* c : candidates)
        if (!subject.onCollide(*c, dt, true, detail)) break;
    candidates.clear();
}

// Puts the subject at the middle of the interval, splits the candidates into those touched there
// and the rest, and recurses into each half. On a path from x = 0 to x = 8 the first probe stands
// at 4, and the early group is probed next at 2.
void orderContactsByTime(WorldObjectList& candidates, WorldObject& subject, int32_t depth, float t0, float t1) {
    // Partners touched at the same instant never separate, so the depth limit ends the recursion;
    // after 20 halvings the interval is about a millionth of the step.
    if (depth > 19) return;
    const float tm = (t0 + t1) * 0.5f;
    const Vec3 p = subject.position;
    const Vec3& from = subject.previousPosition;
    subject.position = from + (p - from) * tm;
    subject.updateBounds();
    WorldObjectList early, late;
    for (WorldObject* c : candidates) (touches(subject, *c) ? early : late).push_back(c);
    // Restored before recursing, because each level reads subject.position as the end of the path.
    subject.position = p;
    subject.updateBounds();
    if (early.size() > 1) orderContactsByTime(early, subject, depth + 1, t0, tm);
    if (late.size() >= 2) orderContactsByTime(late, subject, depth + 1, tm, t1);
    candidates.clear();
    candidates.insert(candidates.end(), early.begin(), early.end());
    candidates.insert(candidates.end(), late.begin(), late.end());
}

// ---- Broad phase ----------------------------------------------------------------

namespace {
// Spheres spanning more cells than this along an axis go to the list of
// partners that meet every subject.
constexpr int32_t kMaxCellSpan = 64;
}  // namespace

// With 32 m cells, a sphere at x = 40 with radius 10 covers 30 to 50 and so cells 0 to 1. Floor,
// unlike truncation, puts x = -1 in cell -1 and not in cell 0.
bool CollisionGrid::cellRange(const Sphere& s, int32_t& x0, int32_t& x1, int32_t& y0, int32_t& y1) const {
    const float r = s.radius;
    const float lx = std::floor((s.centre.x - r) / cellSize_), hx = std::floor((s.centre.x + r) / cellSize_);
    const float ly = std::floor((s.centre.y - r) / cellSize_), hy = std::floor((s.centre.y + r) / cellSize_);
    constexpr float kLimit = 1e9f;
    if (!(lx >= -kLimit && hx <= kLimit && ly >= -kLimit && hy <= kLimit)) return false;  // also NaN
    // A difference of 64 already means 65 cells, so it is refused.
    if (hx - lx >= float(kMaxCellSpan) || hy - ly >= float(kMaxCellSpan)) return false;
    x0 = int32_t(lx);
    x1 = int32_t(hx);
    y0 = int32_t(ly);
    y1 = int32_t(hy);
    return true;
}

void CollisionGrid::build(const WorldObjectList& partners) {
    // Only the pointer is kept and entries hold list indices, so the list must stay alive and
    // unchanged until the last gather.
    partners_ = &partners;
    entries_.clear();
    everywhere_.clear();
    for (uint32_t i = 0; i < partners.size(); ++i) {
        int32_t x0, x1, y0, y1;
        if (!cellRange(partners[i]->bounds, x0, x1, y0, y1)) {
            everywhere_.push_back(i);
            continue;
        }
        for (int32_t x = x0; x <= x1; ++x)
            for (int32_t y = y0; y <= y1; ++y) entries_.push_back({key(x, y), i});
    }
    std::sort(entries_.begin(), entries_.end());
}

void CollisionGrid::gather(const Sphere& s, WorldObjectList& out) {
    out.clear();
    if (!partners_) return;
    scratch_.assign(everywhere_.begin(), everywhere_.end());
    int32_t x0, x1, y0, y1;
    if (!cellRange(s, x0, x1, y0, y1)) {
        // A subject too large for the grid meets every partner.
        out = *partners_;
        return;
    }
    for (int32_t x = x0; x <= x1; ++x)
        for (int32_t y = y0; y <= y1; ++y) {
            // Index 0 sorts lowest within a cell, so lower_bound lands on the cell's first entry.
            const Entry probe{key(x, y), 0};
            for (auto it = std::lower_bound(entries_.begin(), entries_.end(), probe);
                 it != entries_.end() && it->cell == probe.cell; ++it)
                scratch_.push_back(it->index);
        }
    // A partner that shares several cells with the sphere was added once per cell; sorting by
    // index brings the repeats together for unique and restores list order.
    std::sort(scratch_.begin(), scratch_.end());
    scratch_.erase(std::unique(scratch_.begin(), scratch_.end()), scratch_.end());
    for (uint32_t i : scratch_) out.push_back((*partners_)[i]);
}

void CollisionGrid::collide(WorldObjectList& movers, WorldObjectList& partners) {
    build(partners);
    for (WorldObject* o : movers) {
        if (!o->moved()) continue;
        gather(o->bounds, near_);
        if (!near_.empty()) collideWorldObjects(*o, near_);
    }
    // A gather without a new build then returns nothing instead of reading a list that may be
    // gone.
    partners_ = nullptr;
}
