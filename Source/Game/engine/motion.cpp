/*
 * Moves the free objects along their velocity first and lets carried ones follow afterwards.
 * Collision then filters partners by bounds and canCollideWith, sorts the hits by bisecting the
 * subject's path, and passes them to onCollide. That path runs from previousPosition to position,
 * so moveWorldObjects has to come before the collision calls of a frame.
 */
#include "engine/motion.h"

#include "core/spin.h"
#include "engine/view_state.h"
#include "engine/world_object.h"

namespace {

// Reused by every collision query, so that a frame without collisions
// allocates nothing.
WorldObjectList& candidateList() {
    static WorldObjectList list;
    return list;
}

bool touches(WorldObject& subject, WorldObject& partner) {
    return intersects(subject.bounds, partner.bounds) && subject.canCollideWith(partner);
}

}  // namespace

void moveWorldObjects(WorldObjectList& objects) {
    const uint32_t dt = gameDeltaNow();
    if (dt == 0) return;
    for (WorldObject* o : objects) {
        o->previousPosition = o->position;
        o->preStep(dt);
    }
    // Velocity is per second: at 20 ms the factor is 0.02, so a speed of 50 moves an object by 1.
    const float seconds = static_cast<float>(static_cast<double>(dt) * 0.001);
    for (WorldObject* o : objects) {
        if (o->carrier || !o->beginMove(dt)) continue;
        o->position += o->velocity * seconds;
        integrateSpin(o->orientation, o->spin, kSpinPeriodMs, dt);
        o->updateBounds();
    }
    for (WorldObject* o : objects)
        if (o->carrier) o->followCarrier();
    for (WorldObject* o : objects)
        if (o->forceBoundsUpdate || o->moved()) o->updateBounds();
}

void stepWorldObjects(WorldObjectList& objects) {
    const uint32_t dt = gameDeltaNow();
    if (dt == 0) return;
    for (WorldObject* o : objects)
        if (!o->carrier) o->step(dt);
}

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
    // A false result from onCollide ends the response, and later contacts are dropped.
    for (WorldObject* c : candidates)
        if (!subject.onCollide(*c, dt, true, detail)) break;
    candidates.clear();
}

void orderContactsByTime(WorldObjectList& candidates, WorldObject& subject, int32_t depth, float t0, float t1) {
    // Partners touched at the same instant never separate, so the depth cap is what ends their
    // recursion.
    if (depth > 19) return;
    const float tm = (t0 + t1) * 0.5f;
    // A copy, because position is overwritten for the trial. It is restored before the recursive
    // calls, which read it as the end of the path.
    const Vec3 p = subject.position;
    const Vec3& from = subject.previousPosition;
    subject.position = from + (p - from) * tm;
    subject.updateBounds();
    WorldObjectList early, late;
    // A partner first touched at 0.3 of the step is early at 0.5, then late at 0.25, and so lands
    // in the interval 0.25 to 0.5.
    for (WorldObject* c : candidates) (touches(subject, *c) ? early : late).push_back(c);
    subject.position = p;
    subject.updateBounds();
    if (early.size() > 1) orderContactsByTime(early, subject, depth + 1, t0, tm);
    if (late.size() >= 2) orderContactsByTime(late, subject, depth + 1, tm, t1);
    candidates.clear();
    candidates.insert(candidates.end(), early.begin(), early.end());
    candidates.insert(candidates.end(), late.begin(), late.end());
}
