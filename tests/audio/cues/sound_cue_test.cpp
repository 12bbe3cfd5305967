#include "audio/cues/sound_cues.h"

#include <gtest/gtest.h>

#include <AL/al.h>

#include <cmath>
#include <cstdlib>
#include <set>

#include "../audio_fixture.h"
#include "audio/cues/sound_delay_queue.h"

using audiotest::AudioTest;

namespace {

// The battle as the cue functions see it, with the real delay queue.
class FakeCueHost : public SoundCueHost {
public:
    bool phaseMutesSound() const override { return muted; }
    uint32_t localSide() const override { return side; }
    bool bothSidesHearCues() const override { return bothHear; }
    bool scheduleSound(uint32_t id, const Vec3& point, uint32_t delayMs, bool noDistanceDelay) override {
        return queue.schedule(id, point, delayMs, noDistanceDelay, listener, coreClock.gameTimeMs, frameMs);
    }
    bool recordsSoundCues() const override { return records; }
    void postSoundCue(uint32_t time, uint32_t id, const Vec3& point, bool noDistanceDelay,
                      uint32_t excludedSide) override {
        posted.push_back({time, id, point, noDistanceDelay, excludedSide});
    }
    uint32_t voiceBaseOfNation(uint32_t nation) const override { return nation + 1; }

    struct Posted {
        uint32_t time, id;
        Vec3 point;
        bool noDistanceDelay;
        uint32_t excludedSide;
    };
    bool muted = false, bothHear = false, records = true;
    uint32_t side = 0, frameMs = 16;
    Vec3 listener{0, 0, 0};
    SoundDelayQueue queue;
    std::vector<Posted> posted;
};

class SoundCueTest : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        resetCueVariantCounts();
        std::srand(7);
    }
    void TearDown() override {
        soundCueHost = nullptr;
        resetCueVariantCounts();
        AudioTest::TearDown();
    }
    // The names of the sounds that exist now, in order of making.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const Sound* s : system->allSounds()) out.push_back(s->name());
        return out;
    }
    void hostListenerAt(FakeCueHost& host, const Vec3& at) {
        host.listener = at;
        system->setListener(at, Vec3(0, 1, 0), Vec3(0, 0, 1));
    }
};

}  // namespace

TEST(SoundCueTables, RowsCarryTheirParameters) {
    EXPECT_STREQ(soundCueTable[1].name, "gun pistol");
    EXPECT_STREQ(soundCueTable[42].name, "gun 155");
    EXPECT_FLOAT_EQ(soundCueTable[42].priority, 10000.0f);
    EXPECT_FLOAT_EQ(soundCueTable[42].maxDistance, 2700.0f);
    EXPECT_STREQ(soundCueTable[146].name, "air rocket");
    EXPECT_FLOAT_EQ(soundCueTable[91].referenceDistance, 9.29f);
    for (uint32_t id = 1; id < kSoundCueCount; ++id) {
        EXPECT_EQ(soundCueTable[id].id, id);
        EXPECT_NE(soundCueTable[id].name[0], '\0') << id;
        EXPECT_GT(soundCueTable[id].maxDistance, soundCueTable[id].referenceDistance) << id;
    }
    EXPECT_STREQ(soundCueTable[1235].name, "egressing from target helo");
    EXPECT_FLOAT_EQ(soundCueTable[1235].priority, 5000.0f);
    EXPECT_FLOAT_EQ(soundCueTable[776 + 16].maxDistance, 60.0f);
    EXPECT_EQ(soundCueTable[793].voiceGroup, 1);
    EXPECT_EQ(soundCueTable[146].voiceGroup, 0);
}

// Voice rows are named after their language once; a name past 59 characters stays plain.
TEST(SoundCueTables, VoiceRowsAreNamedByLanguage) {
    registerVoiceVariants();
    registerVoiceVariants();
    EXPECT_STREQ(soundCueTable[149].name, "american chatter");
    EXPECT_STREQ(soundCueTable[147 + 16].name, "indian chatter");
    EXPECT_STREQ(soundCueTable[147].name, "chatter");
    // "south african inbound to attack 30 seconds out fixed wing" is 58 characters: it fits.
    EXPECT_STREQ(soundCueTable[1099 + 15].name, "south african inbound to attack 30 seconds out fixed wing");
}

// Numbered variants play at random; the directory is searched on first use only.
TEST_F(SoundCueTest, NumberedVariantsPlayAtRandomAndAreProbedOnce) {
    for (int k = 0; k < 3; ++k) putTone("gun pistol " + std::to_string(k), 441);
    putTone("gun smg", 441);                             // plain only
    putTone("gun thompson", 441);                        // plain and variant 0:
    putTone("gun thompson 0", 441);                      //   the variants win
    AUDIO_OPEN_OR_SKIP();
    std::set<std::string> heard;
    for (int i = 0; i < 60; ++i) playSoundNow(1, Vec3(1, 0, 0));
    for (const std::string& n : names()) heard.insert(n);
    EXPECT_EQ(heard, (std::set<std::string>{"gun pistol 0", "gun pistol 1", "gun pistol 2"}));
    EXPECT_EQ(cueVariantCounts[1], 3);
    // A fourth variant added later is never seen: the count is kept.
    resources->registerResource("gun pistol 3.wav", *resources->find("gun pistol 0.wav"));
    for (int i = 0; i < 60; ++i) playSoundNow(1, Vec3(1, 0, 0));
    for (const std::string& n : names()) EXPECT_NE(n, "gun pistol 3");

    playSoundNow(2, Vec3(1, 0, 0));
    EXPECT_EQ(cueVariantCounts[2], kCuePlainName);
    EXPECT_EQ(names().back(), "gun smg");
    playSoundNow(3, Vec3(1, 0, 0));
    EXPECT_EQ(cueVariantCounts[3], 1);
    EXPECT_EQ(names().back(), "gun thompson 0");
}

// A cue with no resource is silent for good; an id past the table is ignored.
TEST_F(SoundCueTest, ACueWithoutResourcesStaysSilentAndIdsPastTheTableAreIgnored) {
    AUDIO_OPEN_OR_SKIP();
    playSoundNow(4, Vec3(1, 0, 0));
    EXPECT_EQ(cueVariantCounts[4], kCueSilent);
    putTone("gun m3 grease", 441);
    resources->scanDataFolder();
    playSoundNow(4, Vec3(1, 0, 0));
    EXPECT_TRUE(system->allSounds().empty());
    playSoundNow(1252, Vec3(1, 0, 0));
    playSoundNow(100000, Vec3(1, 0, 0));
    EXPECT_TRUE(system->allSounds().empty());
}

// An American soldier's voice for group 147 is cue 149, "american chatter".
TEST_F(SoundCueTest, ANationalVoiceCuePlaysTheSpeakersLanguageRow) {
    putTone("american chatter 0", 441);
    putTone("german chatter 0", 441);
    AUDIO_OPEN_OR_SKIP();
    registerVoiceVariants();
    FakeCueHost host;
    soundCueHost = &host;
    CueSpeaker american{Vec3(1, 0, 0), 0, 2, true};
    playNationalSoundCue(147, american, 0, true, false, kSpeakerOwnNation);
    ASSERT_EQ(host.posted.size(), 1u);
    EXPECT_EQ(host.posted[0].id, 149u);
    EXPECT_EQ(host.posted[0].excludedSide, kNoExcludedSide);
    EXPECT_EQ(names(), std::vector<std::string>{"american chatter 0"});
    // Another nation's voice (the host gives nation 4 the base 5, german).
    playNationalSoundCue(147, american, 0, true, false, 4);
    EXPECT_EQ(names().back(), "german chatter 0");
}

// Without the both-sides flag an unspotted unit's cue is not heard by the other
// side, and is still recorded with that side excluded.
TEST_F(SoundCueTest, AnUnspottedUnitIsNotHeardByTheOtherSideButIsRecorded) {
    putTone("scream", 441);
    AUDIO_OPEN_OR_SKIP();
    FakeCueHost host;
    host.side = 1;
    soundCueHost = &host;
    CueSpeaker hidden{Vec3(2, 0, 0), 0, 2, false};
    playUnitSoundCue(106, hidden, true, 0, true);
    EXPECT_TRUE(system->allSounds().empty());
    ASSERT_EQ(host.posted.size(), 1u);
    EXPECT_EQ(host.posted[0].excludedSide, 1u);
    EXPECT_EQ(host.posted[0].time, coreClock.gameTimeMs);
    // Spotted, or with the flag set, everybody hears it.
    hidden.spottedByOpponents = true;
    playUnitSoundCue(106, hidden, true, 0, true);
    EXPECT_EQ(system->allSounds().size(), 1u);
    EXPECT_EQ(host.posted[1].excludedSide, kNoExcludedSide);
    // An own-side-only voice is recorded with the opposing side excluded even
    // when the local side is the speaker's.
    host.side = 0;
    host.records = true;
    playNationalSoundCue(147, hidden, 1200, true, true, kSpeakerOwnNation);
    ASSERT_EQ(host.posted.size(), 3u);
    EXPECT_EQ(host.posted[2].excludedSide, 1u);
    EXPECT_EQ(host.posted[2].time, coreClock.gameTimeMs + 1200);
    // A phase that mutes sound silences every cue.
    host.muted = true;
    const size_t before = system->allSounds().size();
    playSoundCue(106, Vec3(1, 0, 0), false, 0, true, kNoExcludedSide);
    EXPECT_EQ(system->allSounds().size(), before);
}

// Sound travels at 334 m/s: a cue 100 m away waits for it; one 50 m away plays at once.
TEST_F(SoundCueTest, ADistantCueIsScheduledByItsTravelTime) {
    putTone("gun rifle", 441);
    AUDIO_OPEN_OR_SKIP();
    FakeCueHost host;
    soundCueHost = &host;
    hostListenerAt(host, Vec3(0, 0, 0));
    const uint32_t start = coreClock.gameTimeMs;
    playSoundCue(7, Vec3(100, 0, 0), false, 0, false, kNoExcludedSide);
    ASSERT_EQ(host.queue.size(), 1u);
    // 100 m / 334.029 m/s = 299 ms, less the 250 ms of the frames before it is looked at.
    EXPECT_EQ(host.queue.firstDueMs(), start + 299 - 250);
    EXPECT_TRUE(system->allSounds().empty());
    host.queue.playDue(start + 48);
    EXPECT_TRUE(system->allSounds().empty());
    host.queue.playDue(start + 49);
    EXPECT_EQ(system->allSounds().size(), 1u);

    playSoundCue(7, Vec3(50, 0, 0), false, 0, false, kNoExcludedSide);
    EXPECT_EQ(host.queue.size(), 0u);
    EXPECT_EQ(system->allSounds().size(), 2u);
    // A slow frame raises the threshold; an own delay adds to the travel.
    host.frameMs = 400;
    playSoundCue(7, Vec3(100, 0, 0), false, 0, false, kNoExcludedSide);
    EXPECT_EQ(host.queue.size(), 0u);
    playSoundCue(7, Vec3(100, 0, 0), false, 500, false, kNoExcludedSide);
    ASSERT_EQ(host.queue.size(), 1u);
    EXPECT_EQ(host.queue.firstDueMs(), start + 799 - 400);
}

TEST(SoundDelayQueue, TravelTimeTable) {
    struct Case {
        float metres;
        uint32_t delay;
        bool noDistance;
        uint32_t expected;
    };
    for (const Case& c : {Case{0, 0, false, 0}, Case{334.029f, 0, false, 1000}, Case{1000, 0, false, 2993},
                          Case{1000, 100, true, 100}, Case{3e21f, 0, false, 0}}) {
        EXPECT_EQ(SoundDelayQueue::arrivalDelayMs(Vec3(c.metres, 0, 0), Vec3(0, 0, 0), c.delay, c.noDistance),
                  c.expected)
            << c.metres;
    }
}

// Twenty cues at once: the sixteen most important hold the voices.
TEST_F(SoundCueTest, TwentyCuesAtOnceVoiceTheSixteenMostImportant) {
    const uint32_t cues[20] = {65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 106, 63, 82, 81, 80};
    for (uint32_t id : cues) putTone(soundCueTable[id].name, 22050);
    AUDIO_OPEN_OR_SKIP();
    system->setListener(Vec3(0, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1));
    for (uint32_t id : cues) playSoundCue(id, Vec3(0.5f, 0, 0), false, 0, true, kNoExcludedSide);
    system->requestResort();
    EXPECT_EQ(voiced(), 16);
    for (const Sound* s : system->allSounds()) {
        const bool leastImportant = s->name() == "shot trail" || s->name() == "heavy shot trail" ||
                                    s->name() == "bullet zip" || s->name() == "launcher smoke";
        EXPECT_EQ(s->hasVoice(), !leastImportant) << s->name();
    }
}

// Heard in 3D: a cue 30 m to the camera's left is louder in the left channel,
// one to its right in the right.
TEST_F(SoundCueTest, ACueToTheLeftIsLouderInTheLeftChannel) {
    putTone("gun pistol", 44100, 600.0f);
    AUDIO_OPEN_OR_SKIP();
    struct Case {
        const char* what;
        Vec3 point;
        bool leftLouder;
    };
    // The camera looks north (+y) with z up: west (-x) is its left.
    for (const Case& c : {Case{"30 m left", Vec3(-30, 0, 0), true}, Case{"30 m right", Vec3(30, 0, 0), false}}) {
        SCOPED_TRACE(c.what);
        system->setListener(Vec3(0, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1));
        playSoundNow(1, c.point);
        system->requestResort();
        ASSERT_EQ(voiced(), 1);
        std::vector<float> mix(2 * 8192);
        ASSERT_TRUE(system->renderLoopback(mix.data(), 8192));
        double left = 0, right = 0;
        for (size_t i = 0; i < 8192; ++i) {
            left += double(mix[2 * i]) * mix[2 * i];
            right += double(mix[2 * i + 1]) * mix[2 * i + 1];
        }
        EXPECT_GT(left + right, 1.0);  // it is heard at all
        if (c.leftLouder)
            EXPECT_GT(left, 2.0 * right);
        else
            EXPECT_GT(right, 2.0 * left);
        for (Sound* s : system->allSounds()) s->stop();
        advance(300);
        system->releaseUnused();
        for (Sound* s : system->allSounds()) s->finished = 1;
        system->releaseUnused();
    }
}
