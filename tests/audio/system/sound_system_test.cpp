#include "audio/sound_system.h"

#include <AL/al.h>

#include <algorithm>
#include <cmath>

#include "../audio_fixture.h"

using audiotest::AudioTest;

namespace {

ALint sourceByteOffset(const Sound& sound) {
    ALint offset = -1;
    alGetSourcei(sound.source, AL_BYTE_OFFSET, &offset);
    return offset;
}

ALint sourceState(const Sound& sound) {
    ALint state = 0;
    alGetSourcei(sound.source, AL_SOURCE_STATE, &state);
    return state;
}

}  // namespace

// Twenty sounds at once: the sixteen best hold voices; the others keep playing
// and, given a voice later, start where they would have been.
TEST_F(AudioTest, TwentySoundsVoiceSixteenAndTheRestStartAtTheirElapsedOffset) {
    putTone("tone", 88200);
    AUDIO_OPEN_OR_SKIP();
    std::vector<std::unique_ptr<Sound>> sounds;
    for (int i = 0; i < 20; ++i) sounds.push_back(system->playSound("tone", false, false, false, false));
    system->requestResort();
    EXPECT_EQ(voiced(), 16);
    EXPECT_EQ(system->loadedCount, 16);
    for (const auto& s : sounds) EXPECT_TRUE(s->isPlaying());

    // 500 ms later four voiced sounds stop; the waiting four take their voices
    // 500 ms into their data (44100 bytes of 16-bit mono at 44.1 kHz).
    int stopped = 0;
    for (auto& s : sounds)
        if (s->hasVoice() && stopped < 4) {
            s->stop();
            ++stopped;
        }
    advance(500);
    int resumed = 0;
    for (auto& s : sounds) {
        if (!s->isPlaying() || !s->hasVoice() || s->resumeOffset != 0 || sourceByteOffset(*s) == 0) continue;
        EXPECT_EQ(sourceByteOffset(*s), 44100 - 44100 % 2);
        ++resumed;
    }
    EXPECT_EQ(resumed, 4);
}

// With different priorities the highest ones win; a nearer positional sound
// outranks a farther one of the same priority.
TEST_F(AudioTest, VoicesGoByPriorityAndDistance) {
    putTone("tone", 44100);
    AUDIO_OPEN_OR_SKIP();
    system->setListener(Vec3(0, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1));
    std::vector<std::unique_ptr<Sound>> sounds;
    for (int i = 0; i < 20; ++i) {
        auto s = system->createSound("tone", true, false, false, false, false);
        s->priority = 1000.0f;
        s->referenceDistance = 10.0f;
        s->maxDistance = 1000.0f;
        // Sounds 0..19 at 20, 40, ... 400 m: the nearest sixteen win.
        s->setPosition(Vec3(0.0f, 20.0f * float(i + 1), 0.0f));
        s->play();
        sounds.push_back(std::move(s));
    }
    system->requestResort();
    for (int i = 0; i < 20; ++i) EXPECT_EQ(sounds[size_t(i)]->hasVoice(), i < 16) << i;
    // The farthest becomes the most important.
    sounds[19]->priority = 1e6f;
    advance(10);
    EXPECT_TRUE(sounds[19]->hasVoice());
    EXPECT_EQ(voiced(), 16);
}

TEST_F(AudioTest, EffectivePriorityFallsToZeroAtTheMaximumDistance) {
    putTone("tone", 4410);
    AUDIO_OPEN_OR_SKIP();
    system->setListener(Vec3(0, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1));
    auto s = system->createSound("tone", true, false, false, false, false);
    s->priority = 500.0f;
    s->referenceDistance = 10.0f;
    s->maxDistance = 100.0f;
    struct Case {
        float distance;
        float withoutVoice;
    };
    for (const Case& c : {Case{100.0f, 0.0f}, Case{10.0f, 500.0f}, Case{55.0f, 125.0f}, Case{5.0f, 500.0f}}) {
        s->setPosition(Vec3(c.distance, 0, 0));
        s->effectivePriority = -1.0f;
        EXPECT_FLOAT_EQ(system->effectivePriorityOf(*s), c.withoutVoice) << c.distance;
    }
    s->play();
    system->requestResort();
    ASSERT_TRUE(s->hasVoice());
    s->setPosition(Vec3(10.0f, 0, 0));
    s->effectivePriority = -1.0f;
    EXPECT_FLOAT_EQ(system->effectivePriorityOf(*s), 800.0f);
}

// A looping stereo sound that lost its voice 1000 ms ago restarts 176400 bytes
// later, wrapped to its data and on a whole frame.
TEST_F(AudioTest, ALoopingStereoSoundResumesAtItsWrappedElapsedOffset) {
    putWav("stereo loop", encodeWav16(audiotest::toneSamples(25000, 2, 300.0f), 2, 44100));  // 100000 bytes
    putTone("other", 44100);
    AUDIO_OPEN_OR_SKIP();
    auto loop = system->playSound("stereo loop", true, true, false, false);
    system->requestResort();
    ASSERT_TRUE(loop->hasVoice());
    loop->release();
    EXPECT_EQ(loop->resumeOffset, 0u);
    advance(1000);
    ASSERT_TRUE(loop->hasVoice());
    EXPECT_EQ(sourceByteOffset(*loop), 176400 % 100000);
}

// The file decides the layout: a stereo file played by a sound made as mono is
// uploaded as stereo, not as mono data of twice the length.
TEST_F(AudioTest, TheFilesChannelsDecideTheUpload) {
    putWav("stereo", encodeWav16(audiotest::toneSamples(1000, 2, 300.0f), 2, 22050));
    AUDIO_OPEN_OR_SKIP();
    auto s = system->playSound("stereo", false, false, false, false);
    system->requestResort();
    ASSERT_TRUE(s->hasVoice());
    ALint channels = 0, frequency = 0;
    alGetBufferi(s->buffer, AL_CHANNELS, &channels);
    alGetBufferi(s->buffer, AL_FREQUENCY, &frequency);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(frequency, 22050);
    EXPECT_EQ(s->bufferSize, 4000u);
}

// With 32 live sounds for 16 voices a one-shot is heard only within a quarter of its range.
TEST_F(AudioTest, PlaySoundAtNarrowsItsRangeWhenVoicesAreScarce) {
    putTone("shot", 4410);
    AUDIO_OPEN_OR_SKIP();
    system->setListener(Vec3(0, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1));
    system->liveCount = 32;
    EXPECT_EQ(system->playSoundAt("shot", Vec3(300, 0, 0), 5, 1000, 100, 1.0f), nullptr);
    EXPECT_NE(system->playSoundAt("shot", Vec3(240, 0, 0), 5, 1000, 100, 1.0f), nullptr);
    system->liveCount = 16;
    EXPECT_NE(system->playSoundAt("shot", Vec3(990, 0, 0), 5, 1000, 100, 1.0f), nullptr);
    EXPECT_EQ(system->playSoundAt("shot", Vec3(1001, 0, 0), 5, 1000, 100, 1.0f), nullptr);
}

// A cached one-shot still playing is not taken: a second sound is made; a
// finished one is played again, from its start.
TEST_F(AudioTest, PlaySoundAtReusesOnlyFinishedCachedSounds) {
    putTone("shot", 4410);  // 100 ms
    AUDIO_OPEN_OR_SKIP();
    Sound* first = system->playSoundAt("shot", Vec3(1, 0, 0), 5, 100, 100, 1.0f);
    ASSERT_NE(first, nullptr);
    Sound* second = system->playSoundAt("shot", Vec3(2, 0, 0), 5, 100, 100, 1.0f);
    EXPECT_NE(second, first);
    EXPECT_EQ(system->cachedCount(), 2u);
    first->finished = 1;
    first->playing = 0;
    first->resumeOffset = 2000;
    Sound* third = system->playSoundAt("shot", Vec3(3, 0, 0), 5, 100, 100, 1.0f);
    EXPECT_EQ(third, first);
    EXPECT_EQ(system->cachedCount(), 2u);
    EXPECT_TRUE(third->isPlaying());
    EXPECT_EQ(third->resumeOffset, 0u);
    EXPECT_FLOAT_EQ(third->position.x, 3.0f);
}

// Paused sounds resume once each, from where they were paused.
TEST_F(AudioTest, PauseTwiceResumeOnceResumesEachSoundOnceWhereItWas) {
    putTone("music", 441000);
    AUDIO_OPEN_OR_SKIP();
    auto a = system->playSound("music", true, false, false, false);
    auto b = system->playSound("music", false, false, false, false);
    system->requestResort();
    ASSERT_TRUE(a->hasVoice() && b->hasVoice());
    std::vector<float> mix(2 * 4410);
    system->renderLoopback(mix.data(), 4410);
    const ALint before = sourceByteOffset(*a);
    EXPECT_GT(before, 0);
    system->pauseAll();
    system->pauseAll();
    EXPECT_FALSE(a->isPlaying());
    system->resumeAll();
    EXPECT_TRUE(a->isPlaying() && b->isPlaying());
    EXPECT_EQ(sourceState(*a), AL_PLAYING);
    EXPECT_EQ(sourceByteOffset(*a), before);
    system->resumeAll();  // not paused: nothing
    EXPECT_EQ(sourceState(*b), AL_PLAYING);
}

// A voiceless one-shot ends by the clock; a finished sound that deletes itself goes.
TEST_F(AudioTest, VoicelessSoundsEndByTheClockAndSelfDeletingOnesGo) {
    putTone("blip", 4410);  // 8820 bytes: 100 ms
    AUDIO_OPEN_OR_SKIP();
    system->voiceLimit = 0;
    auto s = system->playSound("blip", false, false, false, false);
    system->playSoundScaled("blip", false, 10.0f, 1.0f, 0.5f);
    s->wave.dataSize = 8820;  // known from an earlier load
    advance(50);
    EXPECT_TRUE(s->isPlaying());
    advance(60);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_TRUE(s->finished);
    EXPECT_EQ(system->allSounds().size(), 2u);
    // The self-deleting one never learnt its size without a voice; give it one.
    system->voiceLimit = 16;
    advance(10);
    Sound* scaled = nullptr;
    for (Sound* each : system->allSounds())
        if (each->autoDelete) scaled = each;
    ASSERT_NE(scaled, nullptr);
    ASSERT_TRUE(scaled->hasVoice());
    alSourceStop(scaled->source);
    advance(10);
    EXPECT_EQ(system->allSounds().size(), 1u);
}

// A sound of the same name takes a lower-ranked sound's voice without reloading.
TEST_F(AudioTest, ASoundTakesTheVoiceOfALowerRankedSoundOfTheSameName) {
    putTone("engine", 44100);
    AUDIO_OPEN_OR_SKIP();
    system->voiceLimit = 1;
    auto low = system->playSound("engine", true, false, false, false);
    low->priority = 1.0f;
    system->requestResort();
    ASSERT_TRUE(low->hasVoice());
    auto high = system->playSound("engine", true, false, false, false);
    high->priority = 100.0f;
    advance(300);
    EXPECT_TRUE(high->hasVoice());
    EXPECT_FALSE(low->hasVoice());
    EXPECT_TRUE(low->isPlaying());
    EXPECT_EQ(system->loadedCount, 1);
    EXPECT_EQ(sourceState(*high), AL_PLAYING);
    // 300 ms in: 26460 bytes.
    EXPECT_EQ(sourceByteOffset(*high), 26460);
}

// A missing or refused file finishes its sound without a voice.
TEST_F(AudioTest, AnUnreadableFileFinishesItsSound) {
    putWav("bad", "RIFF0000WAVEfmt ");
    AUDIO_OPEN_OR_SKIP();
    auto bad = system->playSound("bad", false, false, false, false);
    auto missing = system->playSound("missing", false, false, false, false);
    system->requestResort();
    EXPECT_TRUE(bad->finished);
    EXPECT_TRUE(missing->finished);
    EXPECT_EQ(system->loadedCount, 0);
}

// Without a device every call works on the objects and nothing gets a voice.
TEST_F(AudioTest, WithoutADeviceNothingGetsAVoice) {
    putTone("tone", 4410);
    open(SoundDevice::None);
    EXPECT_EQ(system->soundOn, 0);
    EXPECT_EQ(system->voiceLimit, 0);
    auto s = system->playSound("tone", false, false, false, false);
    system->requestResort();
    EXPECT_FALSE(s->hasVoice());
    system->liveCount = 40;
    EXPECT_NE(system->playSoundAt("tone", Vec3(999, 0, 0), 1, 1000, 1, 1.0f), nullptr);
}

// Switching sound off takes every voice away.
TEST_F(AudioTest, SwitchingSoundOffReleasesEveryVoice) {
    putTone("tone", 44100);
    AUDIO_OPEN_OR_SKIP();
    auto s = system->playSound("tone", true, false, false, false);
    system->requestResort();
    ASSERT_TRUE(s->hasVoice());
    system->setSoundOn(false);
    EXPECT_FALSE(s->hasVoice());
    EXPECT_EQ(system->loadedCount, 0);
    advance(300);
    EXPECT_FALSE(s->hasVoice());
}
