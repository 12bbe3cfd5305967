// The soldier's playback frame in a replay: the animation set resolved again,
// the drawn mark cleared, and the figure's playback stepped without a trace
// on what the next computed turn reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/io/stream.h"
#include "core/time/periodic_timer.h"
#include "engine/engine_test_clock.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "units/id_registry.h"
#include "units/unit.h"

namespace {

class ReplayStepWorld : public SoldierWorld {
public:
    AnimationSet* resolveAnimationSet(uint32_t) override {
        ++resolved;
        return nullptr;
    }
    int resolved = 0;
};

// What the next computed turn starts from, besides what the records set and
// a saved game keeps: the replicated state's bytes (place, heading, motion,
// request, weapons; the id left out), the clip channels, the posted samples.
struct NextTurnReads {
    explicit NextTurnReads(Soldier& s) {
        MemoryStream m(1024);
        s.writeState(m);
        state.assign(m.data() + 2, m.data() + m.size());
        for (const AnimationChannel& c : s.skeleton().primary.channels)
            channels.push_back({c.startMs, c.stateMs, c.currentWeight, c.targetWeight});
        samples = {s.samplePosition, s.previousSamplePosition, s.WorldObject::bounds.centre, s.WorldObject::velocity};
        sampleTimes = {s.sampleTimeMs, s.previousSampleTimeMs};
        stale = s.animationSetStale;
    }
    struct Channel {
        uint32_t start, state;
        float weight, target;
        bool operator==(const Channel&) const = default;
    };
    bool operator==(const NextTurnReads&) const = default;
    std::vector<uint8_t> state;
    std::vector<Channel> channels;
    std::vector<Vec3> samples;
    std::vector<uint32_t> sampleTimes;
    uint8_t stale = 0;
};

class SoldierReplayStepTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearAllIdRegistries();
        periodicTimerClock = [] { return enginetest::TestClock::gameTime; };
        clock.gameTime = 100000;
        installSoldierWorld(&world);
    }
    void TearDown() override {
        installSoldierWorld(nullptr);
        periodicTimerClock = nullptr;
        clearAllIdRegistries();
    }
    std::unique_ptr<Soldier> make() {
        SoldierUnitData unit;
        auto s = Soldier::create(1, 0, 0, unit, nullptr);
        s->WorldObject::position = Vec3(30.0f, 40.0f, 0.0f);
        s->refreshAnimationSet();
        return s;
    }
    enginetest::TestClock clock;
    ReplayStepWorld world;
    ElevationBlendSet bare;
};

TEST_F(SoldierReplayStepTest, AStaleAnimationSetIsResolvedAgainAndTheDrawnMarkCleared) {
    auto s = make();
    s->wasDrawn = 1;
    const int before = world.resolved;
    s->replayStep();
    EXPECT_EQ(world.resolved, before) << "a set that is not stale is kept";
    EXPECT_EQ(s->wasDrawn, 0);
    s->animationSetStale = 1;
    s->replayStep();
    EXPECT_EQ(world.resolved, before + 1);
    EXPECT_EQ(s->animationSetStale, 0);
}

// Two men replay the same records of a walk, one watched frame by frame and
// one never: both leave the replay with what the next turn reads the same,
// and the watched one was drawn walking on between the records.
TEST_F(SoldierReplayStepTest, AWatchedReplayLeavesWhatTheNextTurnReadsAsTheRecordsSetIt) {
    auto watched = make();
    auto unwatched = make();
    bool drawnAhead = false;
    for (Soldier* s : {watched.get(), unwatched.get()}) s->startWalk(Vec3(40, 40, 0), false, bare, nullptr, true, 0.0f);
    for (uint32_t t = 0; t < 3000; t += 20) {
        clock.advance(20);
        // A position record every 200 ms, a point on the walk.
        if (clock.gameTime % 200 == 0) {
            const Vec3 at(30.0f + float(t) / 1000.0f, 40.0f, 0.0f);
            for (Soldier* s : {watched.get(), unwatched.get()}) s->applyPositionRecord(at, clock.gameTime);
        }
        watched->replayStep();
        drawnAhead = drawnAhead || watched->playback.position.x > watched->WorldObject::position.x + 0.01f;
    }
    EXPECT_TRUE(drawnAhead) << "the playback never drew him ahead of his records";
    EXPECT_TRUE(NextTurnReads(*watched) == NextTurnReads(*unwatched));
    // The simulation's tick ends the playback: he is drawn where he is.
    watched->update(50);
    EXPECT_EQ(watched->playback.shown, 0);
}

}  // namespace
