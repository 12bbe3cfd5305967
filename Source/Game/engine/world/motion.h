#pragma once
// The motion and collision step: moves lists of world objects through one
// frame of game time and finds and resolves their collisions in order of
// contact. Everything specific to a kind of object happens in the virtual
// operations it calls. The game delta is the engine clock's; at 0 nothing moves.
//
// Main thread only: one candidate list is shared by every collision query, so
// an onCollide or canCollideWith must not start another query, and no called
// operation may add objects to or remove them from a list being walked
// (finished objects are removed by their owner afterwards).
#include <cstdint>
#include <vector>

#include "core/math/shape.h"

class WorldObject;

// An ordered list of objects (not owned); the order decides which partner is
// met first when two contacts happen at the same time.
using WorldObjectList = std::vector<WorldObject*>;

// The period of every object's spin.
inline constexpr uint32_t kSpinPeriodMs = 100;

void moveWorldObjects(WorldObjectList& objects);
// step() of every object without a carrier; nothing at a game delta of 0.
void stepWorldObjects(WorldObjectList& objects);
// Collides every mover that moved in this step with the partners.
void collideLists(WorldObjectList& movers, WorldObjectList& partners);
// Lets the subject respond to the partners it touches, in order of contact.
void collideWorldObjects(WorldObject& subject, WorldObjectList& partners);
// A uniform grid over the partners of one collision pass: each subject is
// collided only with the partners whose spheres share a cell with its own,
// in the partners' list order, which gives the same contacts and the same
// responses as collideLists over the whole list (partners are filed where
// they stood when the grid was built). Partners too large for the
// grid (an object that never set a radius) meet every subject.
class CollisionGrid {
public:
    explicit CollisionGrid(float cellSize = 32.0f) : cellSize_(cellSize > 0.0f ? cellSize : 32.0f) {}
    // Files every partner by its current bounding sphere.
    void build(const WorldObjectList& partners);
    // The partners whose cells meet the sphere, in list order.
    void gather(const Sphere& s, WorldObjectList& out);
    // collideLists through the grid: build, then each moved subject against its near partners.
    void collide(WorldObjectList& movers, WorldObjectList& partners);

private:
    struct Entry {
        uint64_t cell;
        uint32_t index;
        bool operator<(const Entry& o) const { return cell < o.cell || (cell == o.cell && index < o.index); }
    };
    uint64_t key(int32_t x, int32_t y) const {
        return (uint64_t(uint32_t(x)) << 32) | uint32_t(y);
    }
    bool cellRange(const Sphere& s, int32_t& x0, int32_t& x1, int32_t& y0, int32_t& y1) const;

    float cellSize_;
    const WorldObjectList* partners_ = nullptr;
    std::vector<Entry> entries_;        // sorted by cell, then list index
    std::vector<uint32_t> everywhere_;  // list indices of partners in every cell
    std::vector<uint32_t> scratch_;
    WorldObjectList near_;
};

// Reorders the candidates by the first halving interval of [t0, t1] of the
// step in which the subject touches them (ties keep list order).
void orderContactsByTime(WorldObjectList& candidates, WorldObject& subject, int32_t depth, float t0, float t1);
