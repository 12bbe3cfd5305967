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
// Reorders the candidates by the first halving interval of [t0, t1] of the
// step in which the subject touches them (ties keep list order).
void orderContactsByTime(WorldObjectList& candidates, WorldObject& subject, int32_t depth, float t0, float t1);
