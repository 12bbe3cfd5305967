// A charge going off in the battle reaches everything around it once, in a
// fixed order: the soldiers, the vehicles, the minefields and hidden charges
// (which may go off in turn), the crew-served pieces, the flavor objects, the walls, hedges and
// fences, the buildings and bridges, and the trees, which fall and leave
// their journal records; then the crater is dug. Every other path that used
// to hurt things around a charge goes through here, so nothing is hit twice.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "core/math/vec3.h"

class Battle;
class BlastExposureWorld;
class MapTree;
class WorldObject;
struct Explosion;

// Carries the blast to every object list of the battle. Objects of the
// spared side (2: nobody) that can be spared are left alone; the source is
// credited with what it does.
void resolveBattleBlast(Battle& battle, const Explosion& explosion, uint32_t sparedSide, WorldObject* source);

// What stands between a burst and a man in the battle, as the soldier test
// asks it (the pass installs its own for its length): buildings, the ground,
// walls and hedges, trenches, bridge decks, trees and standing crops, the
// ground's cover by posture and a hole a man is dug into.
std::unique_ptr<BlastExposureWorld> makeBattleBlastExposureWorld(Battle& battle);

// ---- Trees ----

// A tree's fall advanced by an amount of blast: its fall fraction grows by the
// amount times the kind's fall rate (the inverse of its toughness), up to 1.
// True when this step brought it down.
bool advanceTreeFall(MapTree& tree, float amount);

// The blast a tree takes from a charge at a distance (m): the pressure, no
// nearer than 2.5 m, to the power 1.5, over 483.
float treeBlastAmount(float chargeKg, float distance);

// What one blast did to the trees: the records a replay needs (current fall,
// and the fall the tree had at the turn's start the first time it moved this
// turn) and the tiles under trees brought down.
struct TreeFallPost {
    float x = 0.0f, y = 0.0f, fall = 0.0f;
    bool atTurnStart = false;
};
struct TreeBlastResult {
    std::vector<TreeFallPost> posts;
    std::vector<std::pair<int32_t, int32_t>> felledTiles;
    uint32_t treesMoved = 0;
};

// The trees within reach of the charge's 0.2 pressure distance, each taken at
// the point of its trunk nearest the charge's height. `recordedThisTurn` holds
// the positions of trees whose turn-start state is already in the journal;
// `turnStartRecords` is false in the play mode that never replays from the
// turn's start. Records are collected only when `mayPost`.
TreeBlastResult blastTrees(const std::vector<MapTree*>& trees, const Explosion& explosion, bool mayPost,
                           bool turnStartRecords, std::set<std::pair<float, float>>& recordedThisTurn);

// The terrain a felled tree leaves on its tile.
inline constexpr uint32_t kFelledTreeTerrain = 8;
