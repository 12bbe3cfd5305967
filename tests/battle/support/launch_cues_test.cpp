// The radio voice of support fire: a delayed launch whose requester can still
// call for support has his speaker say the launch's cues (the first within
// 750 ms, the second 4500 to 6000 ms on), heard by his own side only and kept
// in the journal at those times, so the replay says them when the battle did;
// a fire mission's radio traffic reaches the same speaker with its delay.
#include <gtest/gtest.h>

#include <vector>

#include "../battle_test_support.h"
#include "audio/cues/sound_cues.h"
#include "battle/battle_sound.h"
#include "battle/support/battle_support.h"
#include "core/time/clock.h"
#include "journal/records/sound/sound_cue_record.h"
#include "units/team/team.h"
#include "weapons/projectile.h"
#include "weapons/support/support_world.h"

using namespace battletest;

namespace {

constexpr uint32_t kLaunchFirstCue = 878, kLaunchSecondCue = 980;

class LaunchCues : public WithRiflemanTables<BattleFixture> {
protected:
    void SetUp() override {
        WithRiflemanTables<BattleFixture>::SetUp();
        savedClock = coreClock.gameTimeMs;
    }
    void TearDown() override {
        WithRiflemanTables<BattleFixture>::TearDown();
        coreClock.gameTimeMs = savedClock;
    }
    uint32_t savedClock = 0;
    static std::vector<const SoundCueRecord*> cueRecords() {
        std::vector<const SoundCueRecord*> out;
        for (const auto& r : currentEventQueue)
            if (r->type() == SoundCueRecord::kType) out.push_back(static_cast<const SoundCueRecord*>(r.get()));
        return out;
    }
    // The battle's clock and the one the sound cues stamp their records with.
    void setClocks(uint32_t ms) {
        env.setGameTime(ms);
        coreClock.gameTimeMs = ms;
    }
    // A rifle team of side 0 (force 1) standing at (100, 100).
    Team* requester(Battle& b) {
        Team* team = placeRifleTeam(b, rifleTeamSpec(0), 3, Vec3(100.0f, 100.0f, 0.0f));
        return team;
    }
};

TEST_F(LaunchCues, TheRequestersSpeakerSaysTheLaunchCuesOverTheRadio) {
    struct Case {
        const char* what;
        bool withRequester, requesterActive;
        uint32_t first, second;
        size_t cues;
    };
    const Case cases[] = {
        {"both cues", true, true, kLaunchFirstCue, kLaunchSecondCue, 2},
        {"only the second", true, true, 0, kLaunchSecondCue, 1},
        {"no cues (a battery's launch)", true, true, 0, 0, 0},
        {"no requester", false, true, kLaunchFirstCue, kLaunchSecondCue, 0},
        {"a requester who can no longer call", true, false, kLaunchFirstCue, kLaunchSecondCue, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Battle& b = make(kContinuousRow);
        setClocks(10000);
        Team* team = requester(b);
        ASSERT_TRUE(team);
        ASSERT_TRUE(team->canCallSupport());
        team->active = c.requesterActive ? 1 : 0;
        EventJournal::clearCurrent();
        ScheduledLaunch l;
        l.dueTime = 10000;
        l.ammunitionType = 1;
        l.requestingUnit = c.withRequester ? team : nullptr;
        l.firstSoundCue = c.first;
        l.secondSoundCue = c.second;
        b.addScheduledLaunch(l);
        b.fireScheduledLaunches();
        EXPECT_EQ(b.projectiles.size(), 1u) << "the round flies whatever is said";
        const std::vector<const SoundCueRecord*> cues = cueRecords();
        ASSERT_EQ(cues.size(), c.cues);
        const uint32_t voice = soundCueHost ? soundCueHost->voiceBaseOfNation(1) : 0;
        for (const SoundCueRecord* r : cues) {
            const bool first = r->cue == c.first + voice && c.first != 0;
            if (first) {
                EXPECT_GE(r->time, 10000u);
                EXPECT_LT(r->time, 10750u);
            } else {
                EXPECT_EQ(r->cue, c.second + voice) << "in the speaker's own voice";
                EXPECT_GE(r->time, 14500u);
                EXPECT_LT(r->time, 16000u);
            }
            EXPECT_EQ(r->excludedSide, 1u) << "the radio is heard by the requester's side only";
            EXPECT_EQ(r->noTravelDelay, 1u) << "a radio voice does not travel through the air";
            EXPECT_LT(flatDistance(r->point, Vec3(100.0f, 100.0f, 0.0f)), 30.0f) << "said where the team stands";
        }
        team->active = 1;
    }
}

// A fire mission's radio traffic: the cue of the asset's force, after the delay.
TEST_F(LaunchCues, AFireMissionsRadioTrafficComesFromTheRequestersSpeaker) {
    Battle& b = make(kContinuousRow);
    setClocks(20000);
    Team* team = requester(b);
    ASSERT_TRUE(team);
    EventJournal::clearCurrent();
    supportWorld().speak(team, 895, 3000, 2);
    supportWorld().speak(nullptr, 895, 3000, 2);
    const std::vector<const SoundCueRecord*> cues = cueRecords();
    ASSERT_EQ(cues.size(), 1u) << "nothing is said without a unit";
    const uint32_t voice = soundCueHost ? soundCueHost->voiceBaseOfNation(2) : 0;
    EXPECT_EQ(cues[0]->cue, 895u + voice);
    EXPECT_EQ(cues[0]->time, 23000u);
    EXPECT_EQ(cues[0]->excludedSide, 1u);
}

}  // namespace
