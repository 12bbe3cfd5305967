// The wind bends the tops of the battle map's clutter and moves nothing else:
// a placement kept while only the game time moves (a replay under a still
// camera) is bent again for each new gust instead of being placed anew. What
// the placement bent is kept beside its batch, unbent, with the wind it was
// bent for; the bend is worked out as the placement works it out, so a kept
// batch bent again holds, bit for bit, the quads a new placement would give.
#pragma once

class BattleMap;
class ClutterBatch;

// Bends the tops of a batch kept from an earlier frame for the wind of this
// one: nothing when the wind is still the one it was bent for, or when nothing
// in it sways.
void swayKeptClutter(ClutterBatch& batch);
// The map goes: what was kept beside the batches it placed goes too.
void forgetClutterSwayOf(const BattleMap& map);
