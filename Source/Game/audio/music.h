// Music, background and looping positional sounds by table row: the menu and
// battle music, the ambience loops, the chat squawk, and the engine and flame
// loops that vehicles own.
#pragma once

#include <cstdint>
#include <memory>

#include "audio/sound.h"
#include "core/math/vec3.h"

// The sound of a music row, flat and stereo, started; the caller owns it. Null
// without a sound system or for a row that does not exist.
std::unique_ptr<Sound> createMusic(uint32_t cue, bool looping);
// A music row played once at a gain; the sound system deletes it when it ends.
void playMusicCue(uint32_t cue, float gain);
// A looping positional sound of the loop table at a point, started a little
// way into its data so that many engines do not beat in step; the caller owns it.
std::unique_ptr<Sound> createAmbientLoop(uint32_t id, const Vec3& point);
// How far a loop of the table is heard (its maximum distance).
float ambientLoopLevel(uint32_t id);
