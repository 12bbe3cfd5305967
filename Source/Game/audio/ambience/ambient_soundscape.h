// The battle's background soundscape: up to four looping flat sounds (distant
// combat by day or night, wind, rain, fog) whose levels come from the weather,
// wind, temperature and daylight and share one total.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/sound.h"

// The levels of the four layers; 0 for a layer that is not heard.
struct AmbientLevels {
    float background = 0.0f;
    float wind = 0.0f;
    float rain = 0.0f;
    float fog = 0.0f;
    bool daylight = false;
};

// Gains of the layers at level 1.
constexpr float kBackgroundGain = 0.4f, kWindGain = 0.37f, kRainGain = 0.9f, kFogGain = 0.08f;

// The balanced levels for a weather row, a wind strength and a temperature row
// (the mission's values), by day or by night.
AmbientLevels ambientLevels(bool daylight, int32_t weather, int32_t windStrength, int32_t temperature);

// One sound of the soundscape: its music row and gain.
struct AmbientLayer {
    uint32_t musicCue;
    float gain;
};
// The layers to play, in the order background, wind, rain, fog; none at level 0.
std::vector<AmbientLayer> ambientLayers(const AmbientLevels& levels);

// Fills `out` (emptied first) with the started looping sounds of the soundscape.
// `daylight` is whether the mission's minute of the day lies between sunrise
// and sunset of its month.
void selectAmbientSounds(std::vector<std::unique_ptr<Sound>>& out, bool daylight, int32_t weather,
                         int32_t windStrength, int32_t temperature);
// Deletes the sounds of a soundscape, last first.
void deleteSoundList(std::vector<std::unique_ptr<Sound>>& sounds);
