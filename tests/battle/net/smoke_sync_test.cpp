// The network client's smoke against the host's: a recorded dust puff is the
// one its record makes on the other copy, and the client moves its puffs by
// the host's steps, however its own frames fall. Batches go through their
// stream form as the network carries them.
#include "host_client_fixture.h"

#include <vector>

#include "battle/battle_effects.h"
#include "battle/net/host_steps.h"
#include "core/io/stream.h"
#include "engine/engine_test_clock.h"
#include "engine/effects/particles.h"
#include "journal/event_journal.h"
#include "journal/puff_records.h"

using namespace battletest;

namespace {

struct PuffState {
    Vec3 position, velocity;
    float maxSize = 0.0f, opacity = 0.0f;
    uint32_t timeStamp = 0, lifeStart = 0, lifeEnd = 0;
    bool operator==(const PuffState&) const = default;
};

std::vector<PuffState> puffsOf(const Battle& b) {
    std::vector<PuffState> out;
    for (const PuffSprite* p : b.obscurants) {
        const auto* m = dynamic_cast<const MovingPuff*>(p);
        out.push_back({p->position, p->velocity, m ? m->maxSize : 0.0f, m ? m->opacity : 0.0f, p->timeStamp,
                       p->lifeStart, p->lifeEnd});
    }
    return out;
}

class SmokeSyncTest : public HostClientFixture {
protected:
    void setTime(uint32_t ms) { env.setGameTime(ms); }
    // The host's or the client's copy, the same wind blowing.
    Battle& copyOfBattle(bool hosting) {
        Battle& b = networkCopy(hosting);
        b.effects->createWind(2, 9.0f, 77);
        return b;
    }
    Battle& hostBattle() { return copyOfBattle(true); }
    Battle& clientBattle() { return copyOfBattle(false); }
    static MovingPuff* raiseDust(const Vec3& at, const Vec3& velocity) {
        return makeMovingPuff(*effectHost, at, uint32_t(EffectSheet::SmokeDust), 30000, 1, &velocity, nullptr, true,
                              false, 100, 9.87f, 0.61f);
    }
};

TEST_F(SmokeSyncTest, ARecordedDustPuffIsTheOneItsRecordMakesOnTheOtherCopy) {
    Battle& host = hostBattle();
    setTime(1000);
    ASSERT_TRUE(EventJournal::mayPost());
    // Places and speeds between the record's steps of a few centimetres and
    // a sixth of a metre a second.
    raiseDust(Vec3(123.4567f, 234.5678f, 3.21f), Vec3(0.123f, -0.456f, 0.0789f));
    raiseDust(Vec3(-12.3456f, 777.7777f, 0.01f), Vec3(-1.05f, 0.33f, 0.21f));
    sendBatch();
    const std::vector<PuffState> made = puffsOf(host);
    ASSERT_EQ(made.size(), 2u);

    Battle& client = clientBattle();
    setTime(1000);
    receive(client, batches.front());
    client.playJournalUntil(1000, false);
    EXPECT_EQ(puffsOf(client), made);
}

TEST_F(SmokeSyncTest, TheClientMovesItsPuffsByTheHostsStepsWhateverItsFrames) {
    // The host: a puff at its first step, then 50 ms steps, each one batch.
    Battle& host = hostBattle();
    setTime(1000);
    raiseDust(Vec3(50.0f, 60.0f, 2.0f), Vec3(0.4f, -0.2f, 0.3f));
    sendBatch();
    for (uint32_t t = 1050; t <= 4000; t += 50) {
        setTime(t);
        host.effects->stepPuffs(50);
        sendBatch();
    }
    const std::vector<PuffState> hostEnd = puffsOf(host);
    ASSERT_EQ(hostEnd.size(), 1u);
    ASSERT_NE(hostEnd[0].position, Vec3(50.0f, 60.0f, 2.0f));

    // The client runs its own frames, late and uneven, the batches coming in
    // bunches between them.
    Battle& client = clientBattle();
    size_t next = 0;
    for (uint32_t now : {1030u, 1070u, 1400u, 1410u, 2990u, 3333u, 4000u}) {
        setTime(now);
        while (next < batches.size() && next * 50 + 1000 <= now + 120) receive(client, batches[next++]);
        client.playJournalUntil(now, false);
    }
    EXPECT_EQ(puffsOf(client), hostEnd);
    EXPECT_EQ(env.gameTime(), 4000u) << "the playback puts the clock back where it stood";
}

TEST(HostSteps, EachNewBatchTimeIsAStepTakenInOrderWithTheTimeSinceTheLast) {
    HostSteps steps;
    for (uint32_t t : {1000u, 1050u, 1050u, 1040u, 1130u, 2000u}) steps.announce(t);
    EXPECT_EQ(steps.pending(), 4u) << "a time not later than the last is no new step";
    HostSteps::Step s;
    std::vector<HostSteps::Step> taken;
    while (steps.take(1200, s)) taken.push_back(s);
    EXPECT_EQ(taken, (std::vector<HostSteps::Step>{{1000, 0}, {1050, 50}, {1130, 80}}));
    EXPECT_FALSE(steps.take(1999, s));
    ASSERT_TRUE(steps.take(2000, s));
    EXPECT_EQ(s, (HostSteps::Step{2000, 870}));
}

TEST(HostSteps, AFloodOfStepsIsHeldToItsBound) {
    HostSteps steps;
    uint32_t dropped = 0;
    for (uint32_t i = 0; i < HostSteps::kMostPending + 100; ++i) dropped += steps.announce(1000 + i) ? 0 : 1;
    EXPECT_EQ(steps.pending(), HostSteps::kMostPending);
    EXPECT_EQ(dropped, 100u);
}

}  // namespace
