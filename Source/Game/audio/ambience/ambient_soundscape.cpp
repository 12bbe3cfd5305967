/*
 * Turns the mission's weather values into at most two looping sounds. selectAmbientSounds drives
 * the work: ambientLevels picks and balances the levels, ambientLayers scales them by the layer
 * gains and gives them music rows, and createMusic makes a sound from each. Nothing is kept here
 * between calls, so new weather is heard only after another call on the caller's list, which owns
 * the sounds.
 */
#include "audio/ambience/ambient_soundscape.h"

#include "audio/music.h"

namespace {

// Marks a layer that is absent, as opposed to quiet. It lies above every real level, so an absent
// layer never wins the search for the quietest one; it must be tested for before any sum or
// scaling.
constexpr float kAbsentLevel = 9999.0f;

// Fog and rain by weather row 3..16.
constexpr float kFogByWeather[14] = {0.1f, kAbsentLevel, kAbsentLevel, kAbsentLevel, 0.25f, 0.25f, 0.5f,
                                     0.5f, 0.75f, 1.0f, 0.25f, 0.5f, 0.75f, 1.0f};
// Both tables are read at weather - 3: weather 8 gives fog 0.25 with rain 0.16.
constexpr float kRainByWeather[14] = {kAbsentLevel, 0.16f,        0.4f,         1.0f,         kAbsentLevel,
                                      0.16f,        kAbsentLevel, 0.16f,        kAbsentLevel, kAbsentLevel,
                                      kAbsentLevel, kAbsentLevel, kAbsentLevel, kAbsentLevel};

bool ambientPresent(float level) { return level != kAbsentLevel; }

// Music rows of the layers.
constexpr uint32_t kDayCombatCue = 3, kWindCue = 5, kRainCue = 6, kFogCue = 7;

}  // namespace

AmbientLevels ambientLevels(bool daylight, int32_t weather, int32_t windStrength, int32_t temperature) {
    float fog = kAbsentLevel, rain = kAbsentLevel, wind = kAbsentLevel, background = kAbsentLevel;
    if (weather >= 3 && weather <= 16) {
        fog = kFogByWeather[weather - 3];
        rain = kRainByWeather[weather - 3];
    }
    // Temperature rows 4 to 6 set a floor under the fog and never thin it: row 6 lifts 0.1 to 0.4
    // but leaves 0.75. The absent mark needs its own test, since 9999 is not below 0.4.
    if (temperature == 6 && (!ambientPresent(fog) || fog < 0.4f)) fog = 0.4f;
    if (temperature == 5 && (!ambientPresent(fog) || fog < 0.25f)) fog = 0.25f;
    if (temperature == 4 && !ambientPresent(fog)) fog = 0.1f;
    if (windStrength == 2) wind = 0.1f;
    if (windStrength == 3) wind = 0.25f;
    if (windStrength == 4) wind = 0.6f;

    // By day the combat noise takes what the other layers leave of 1; at night any rain or fog
    // silences it. Nothing left over means no background.
    if (daylight || (!ambientPresent(rain) && !ambientPresent(fog))) {
        float x = 1.0f;
        for (float level : {wind, rain, fog})
            if (ambientPresent(level)) x -= level;
        if (x > 0.0f) background = x;
    }

    float total = 0.0f;
    int present = 0;
    for (float level : {background, fog, rain, wind})
        if (ambientPresent(level)) {
            total += level;
            ++present;
        }
    // Keep at most two layers: drop the quietest of background, fog and wind
    // (rain stays) and share its level among the rest.
    for (int pass = 0; present >= 3 && pass < present - 2; ++pass) {
        // By day, weather 4 with wind 2 gives background 0.74, rain 0.16 and wind 0.1. Wind goes,
        // and the scale 1 / 0.9 lifts the others to about 0.82 and 0.18. The sum is unchanged, so
        // total holds for a second pass too.
        float* dropped = nullptr;
        if (background > fog && wind > fog)
            dropped = &fog;
        else if (background <= fog && wind > background)
            dropped = &background;
        else
            dropped = &wind;
        const float value = *dropped;
        *dropped = kAbsentLevel;
        const float scale = total / (total - value);
        for (float* level : {&background, &fog, &wind, &rain})
            if (ambientPresent(*level)) *level *= scale;
    }

    AmbientLevels out;
    out.daylight = daylight;
    out.background = ambientPresent(background) ? background : 0.0f;
    out.wind = ambientPresent(wind) ? wind : 0.0f;
    out.rain = ambientPresent(rain) ? rain : 0.0f;
    out.fog = ambientPresent(fog) ? fog : 0.0f;
    return out;
}

std::vector<AmbientLayer> ambientLayers(const AmbientLevels& levels) {
    std::vector<AmbientLayer> layers;
    // The night row must directly follow the day row, 3 and then 4.
    if (levels.background > 0.0f)
        layers.push_back({kDayCombatCue + (levels.daylight ? 0u : 1u), levels.background * kBackgroundGain});
    if (levels.wind > 0.0f) layers.push_back({kWindCue, levels.wind * kWindGain});
    if (levels.rain > 0.0f) layers.push_back({kRainCue, levels.rain * kRainGain});
    if (levels.fog > 0.0f) layers.push_back({kFogCue, levels.fog * kFogGain});
    return layers;
}

void selectAmbientSounds(std::vector<std::unique_ptr<Sound>>& out, bool daylight, int32_t weather,
                         int32_t windStrength, int32_t temperature) {
    deleteSoundList(out);
    for (const AmbientLayer& layer : ambientLayers(ambientLevels(daylight, weather, windStrength, temperature))) {
        std::unique_ptr<Sound> sound = createMusic(layer.musicCue, true);
        // A layer without a sound is left out and the others still play.
        if (!sound) continue;
        sound->setGain(layer.gain);
        out.push_back(std::move(sound));
    }
}

void deleteSoundList(std::vector<std::unique_ptr<Sound>>& sounds) {
    while (!sounds.empty()) sounds.pop_back();
    sounds.shrink_to_fit();
}
