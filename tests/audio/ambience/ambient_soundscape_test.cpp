#include "audio/ambience/ambient_soundscape.h"

#include <gtest/gtest.h>

#include "../audio_fixture.h"
#include "audio/cues/sound_cue_tables.h"

using audiotest::AudioTest;

namespace {

struct ExpectedLayer {
    uint32_t cue;
    float gain;
};

}  // namespace

// The soundscape for a mission's weather, wind, temperature and daylight.
TEST(AmbientSoundscape, LayersAndGainsFollowTheWeather) {
    struct Case {
        const char* what;
        bool day;
        int weather, wind, temperature;
        std::vector<ExpectedLayer> layers;
    };
    const float bg = kBackgroundGain;
    const Case cases[] = {
        {"clear, calm, by day", true, 0, 1, 3, {{3, 1.0f * bg}}},
        {"clear, calm, by night", false, 0, 1, 3, {{4, 1.0f * bg}}},
        {"heavy rain at night", false, 6, 1, 3, {{6, 1.0f * kRainGain}}},
        {"rain and a strong wind by day", true, 5, 4, 3, {{5, 0.6f * kWindGain}, {6, 0.4f * kRainGain}}},
        // W 0.1, R 0.16, F 0.25, B 0.49: the wind goes (x 1/0.9), then the fog (x 1/(1 - 0.25/0.9)).
        {"mist, breeze, by day", true, 8, 2, 3,
         {{3, 0.49f / 0.9f / (1.0f - 0.25f / 0.9f) * bg}, {6, 0.16f / 0.9f / (1.0f - 0.25f / 0.9f) * kRainGain}}},
        // A cold night raises an absent fog to 0.25: the background is absent at night with fog.
        {"freezing clear night", false, 0, 1, 5, {{7, 0.25f * kFogGain}}},
        {"weather row out of the tables", true, 99, 1, 3, {{3, 1.0f * bg}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<AmbientLayer> got = ambientLayers(ambientLevels(c.day, c.weather, c.wind, c.temperature));
        ASSERT_EQ(got.size(), c.layers.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].musicCue, c.layers[i].cue);
            EXPECT_NEAR(got[i].gain, c.layers[i].gain, 1e-5f);
        }
    }
}

// The sounds are the looping music rows at their gains; deleting the list stops them.
TEST_F(AudioTest, SelectAmbientSoundsMakesLoopingSoundsAtTheirGains) {
    for (const char* name : {"background day combat", "background wind", "background rain"})
        putWav(name, encodeWav16(audiotest::toneSamples(4410, 2, 200.0f), 2, 44100));
    AUDIO_OPEN_OR_SKIP();
    std::vector<std::unique_ptr<Sound>> sounds;
    selectAmbientSounds(sounds, true, 5, 4, 3);
    ASSERT_EQ(sounds.size(), 2u);
    EXPECT_EQ(sounds[0]->name(), "background wind");
    EXPECT_NEAR(sounds[0]->gain, 0.6f * kWindGain, 1e-6f);
    EXPECT_EQ(sounds[1]->name(), "background rain");
    EXPECT_TRUE(sounds[1]->looping && sounds[1]->isPlaying() && !sounds[1]->positional);
    EXPECT_FLOAT_EQ(sounds[1]->priority, musicCueTable[6].priority);
    system->requestResort();
    EXPECT_EQ(system->loadedCount, 2);
    selectAmbientSounds(sounds, true, 0, 1, 3);  // emptied first
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0]->name(), "background day combat");
    deleteSoundList(sounds);
    EXPECT_TRUE(sounds.empty());
    EXPECT_TRUE(system->allSounds().empty());
    EXPECT_EQ(system->loadedCount, 0);
}
