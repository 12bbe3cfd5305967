// The looping sounds (engines, tracks, flames), the battle's background layers
// (distant combat by day and night, wind, rain, fog), the music themes and the
// chat squawk.
#pragma once

#include <string>

#include "synth.h"

namespace soundgen {

constexpr int kMusicRate = 22050;

struct MadeSound {
    Signal left, right;  // right is empty for a mono sound
    int rate = kEffectRate;
};

// False for a name no recipe here knows.
bool makeAmbience(const std::string& name, MadeSound& out);

}  // namespace soundgen
