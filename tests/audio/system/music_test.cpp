/*
 * Checks that music cues and ambient loops become sounds with the settings of their table rows,
 * which are picked by index. The expected names, priorities and distances are written out here, so
 * a change to those rows must be matched in these tests. Created sounds belong to the test through
 * a unique_ptr, while a played cue is deleted by the sound system and is reached only through its
 * list of sounds.
 */
#include "audio/music.h"

#include <gtest/gtest.h>

#include "../audio_fixture.h"
#include "audio/cues/sound_cue_tables.h"

using audiotest::AudioTest;

TEST_F(AudioTest, MusicRowsPlayFlatWithTheirPriorities) {
    AUDIO_OPEN_OR_SKIP();
    std::unique_ptr<Sound> intro = createMusic(0, true);
    ASSERT_NE(intro, nullptr);
    EXPECT_EQ(intro->name(), "music intro");
    EXPECT_TRUE(intro->looping && intro->stereo && intro->gainAdjustable && intro->isPlaying());
    EXPECT_FALSE(intro->positional || intro->pitchAdjustable);
    EXPECT_FLOAT_EQ(intro->priority, 100000.0f);
    // The chat squawk keeps its level.
    std::unique_ptr<Sound> squawk = createMusic(8, false);
    EXPECT_FALSE(squawk->gainAdjustable);
    squawk->setGain(0.2f);
    EXPECT_FLOAT_EQ(squawk->gain, 1.0f);
    EXPECT_EQ(createMusic(kMusicCueCount, false), nullptr);
    // A music cue played at a gain deletes itself once it has finished.
    playMusicCue(8, 0.5f);
    // The intro and the squawk are still alive, so the cue makes three, and as the newest it sits
    // at the back.
    ASSERT_EQ(system->allSounds().size(), 3u);
    const Sound* played = system->allSounds().back();
    EXPECT_TRUE(played->autoDelete);
    EXPECT_FLOAT_EQ(played->gain, 0.5f);
    EXPECT_FLOAT_EQ(played->priority, 50000.0f);
    // There is no "chat squawk" file: the first ranking finds it unreadable and
    // finished, the next deletes it.
    advance(10);
    EXPECT_TRUE(played->finished);
    // This call frees the sound, so played must not be read after it.
    advance(10);
    EXPECT_EQ(system->allSounds().size(), 2u);
}

TEST_F(AudioTest, AmbientLoopsArePlacedLoopingSoundsOfTheirRow) {
    AUDIO_OPEN_OR_SKIP();
    std::srand(3);
    std::unique_ptr<Sound> engine = createAmbientLoop(3, Vec3(10, 20, 1));
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->name(), "vehicle loop move wheeled light");
    EXPECT_TRUE(engine->looping && engine->positional && engine->pitchAdjustable && engine->gainAdjustable);
    EXPECT_FALSE(engine->stereo);
    EXPECT_FLOAT_EQ(engine->referenceDistance, 8.0f);
    EXPECT_FLOAT_EQ(engine->maxDistance, 250.0f);
    EXPECT_FLOAT_EQ(engine->priority, 2000.0f);
    EXPECT_LT(engine->resumeOffset, 5000u);
    EXPECT_FLOAT_EQ(engine->position.y, 20.0f);
    std::unique_ptr<Sound> idle = createAmbientLoop(1, Vec3(0, 0, 0));
    EXPECT_FALSE(idle->gainAdjustable);
    std::unique_ptr<Sound> flames = createAmbientLoop(9, Vec3(0, 0, 0));
    EXPECT_FALSE(flames->gainAdjustable);
    EXPECT_FLOAT_EQ(ambientLoopLevel(9), 100.0f);
    EXPECT_FLOAT_EQ(ambientLoopLevel(8), 300.0f);
    // The count is one past the last row, so this index must give null.
    EXPECT_EQ(createAmbientLoop(kAmbientLoopCount, Vec3()), nullptr);
}
