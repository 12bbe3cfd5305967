// The battle as the sound cues' host: installed while it exists, cues that
// travel wait in its queue until their sound reaches the camera, computation
// phases are silent, and it owns the mission's soundscape.
#include "battle/battle_sound.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "audio/sound_system.h"
#include "audio/wave/wav_writer.h"
#include "battle/battle_effects.h"
#include "battle_test_support.h"
#include "engine/world/camera.h"
#include "engine/world/view_state.h"
#include "support/temp_folder.h"

namespace {

class BattleSoundTest : public battletest::BattleFixture {
protected:
    void SetUp() override {
        BattleFixture::SetUp();
        savedCamera = viewState.camera;
        camera.position = Vec3(0, 0, 0);
        viewState.camera = &camera;
    }
    void TearDown() override {
        viewState.camera = savedCamera;
        BattleFixture::TearDown();
    }
    PerspectiveCamera camera;
    Camera* savedCamera = nullptr;
};

}  // namespace

TEST_F(BattleSoundTest, TheBattleHostsTheCuesWhileItExists) {
    Battle& b = make(kContinuousRow);
    ASSERT_NE(b.sound, nullptr);
    EXPECT_EQ(soundCueHost, b.sound.get());
    discard();
    EXPECT_EQ(soundCueHost, nullptr);
}

// A cue 100 m from the camera waits 299 ms less the 250 ms threshold; a slow
// frame raises the threshold; a computation phase plays nothing.
TEST_F(BattleSoundTest, DistantCuesWaitForTheirSoundAndComputationPhasesAreSilent) {
    Battle& b = make(kContinuousRow);
    env.setGameTime(10000);
    EXPECT_TRUE(b.sound->scheduleSound(7, Vec3(100, 0, 0), 0, false));
    ASSERT_EQ(b.sound->travelling.size(), 1u);
    EXPECT_EQ(b.sound->travelling.firstDueMs(), 10000u + 49u);
    EXPECT_FALSE(b.sound->scheduleSound(7, Vec3(50, 0, 0), 0, false));
    env.frameDelta = 400;
    EXPECT_FALSE(b.sound->scheduleSound(7, Vec3(100, 0, 0), 0, false));
    // The queue plays out in the battle's frame once the time has come.
    env.setGameTime(10049);
    b.update(16);
    EXPECT_EQ(b.sound->travelling.size(), 0u);

    Battle& computing = make(11);
    ASSERT_NE(phaseTable[11].noEffects, 0);
    EXPECT_TRUE(computing.sound->phaseMutesSound());
    EXPECT_FALSE(computing.sound->scheduleSound(7, Vec3(500, 0, 0), 0, false));
}

// Sound goes 334 m a second; what reaches the camera within a frame (at least
// 250 ms) plays at once, the rest waits for the time its sound takes less that.
TEST_F(BattleSoundTest, ACueWaitsOnlyWhenItsSoundTakesLongerThanAFrame) {
    struct Case {
        const char* what;
        float distance;
        uint32_t delayMs;
        bool noDistance;
        bool waits;
        uint32_t dueAfterMs;
    };
    const Case cases[] = {
        {"30 m: about 90 ms", 30.0f, 0, false, false, 0},
        {"100 m: about 300 ms", 100.0f, 0, false, true, 49},
        {"83 m: just within the frame", 83.0f, 0, false, false, 0},
        {"100 m heard without its distance", 100.0f, 0, true, false, 0},
        {"beside the camera but 400 ms late", 0.0f, 400, false, true, 150},
        {"30 m and 200 ms late", 30.0f, 200, false, true, 39},
    };
    Battle& b = make(kContinuousRow);
    env.setGameTime(20000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        b.sound->travelling.clear();
        EXPECT_EQ(b.sound->scheduleSound(7, Vec3(c.distance, 0, 0), c.delayMs, c.noDistance), c.waits);
        ASSERT_EQ(b.sound->travelling.size(), c.waits ? 1u : 0u);
        if (c.waits) EXPECT_EQ(b.sound->travelling.firstDueMs(), 20000u + c.dueAfterMs);
    }
}

TEST_F(BattleSoundTest, TheSoundscapeStartsFromTheMissionAndGoesWithTheBattle) {
    SoundSystem system(SoundDevice::None);
    Battle& b = make(kContinuousRow);
    b.sound->startAmbience();  // no conditions yet: nothing
    EXPECT_TRUE(b.sound->ambience.empty());
    b.sound->setAmbientConditions(AmbientConditions{true, 5, 4, 3});
    b.sound->startAmbience();
    ASSERT_EQ(b.sound->ambience.size(), 2u);
    EXPECT_EQ(b.sound->ambience[0]->name(), "background wind");
    EXPECT_EQ(system.allSounds().size(), 2u);
    discard();
    EXPECT_TRUE(system.allSounds().empty());
}

// A wall or hedge that falls is heard: its cue reaches the sound system.
TEST_F(BattleSoundTest, AFallingObstaclesCueIsPlayed) {
    testsupport::TempDataFolder data("brov-battle-sound");
    std::ofstream(data / "Data/hedge collapse.wav", std::ios::binary)
        << encodeWav16(std::vector<int16_t>(100, 1000), 1, 22050);
    ResourceManager resources;
    resources.scanDataFolder();
    resetCueVariantCounts();
    SoundSystem system(SoundDevice::None);
    Battle& b = make(kContinuousRow);
    ASSERT_NE(b.effects, nullptr);
    b.effects->playSoundCue(139, Vec3(1, 2, 0));
    ASSERT_EQ(system.allSounds().size(), 1u);
    EXPECT_EQ(system.allSounds()[0]->name(), "hedge collapse");
    EXPECT_TRUE(system.allSounds()[0]->isPlaying());
    resetCueVariantCounts();
}
