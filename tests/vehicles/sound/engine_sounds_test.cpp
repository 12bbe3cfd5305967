// The engine loops: which vehicles are heard in which category, the cap of
// emitters handed on without a restart, the end of the battle silencing them,
// and each vehicle's own pitch.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "../vehicle_test_support.h"
#include "audio/music.h"
#include "vehicles/sound/engine_sounds.h"

namespace engine_sounds_test {

using vehicle_test::makeVehicle;
using vehicle_test::VehicleScene;

struct Tally {
    int created = 0, plays = 0, stops = 0;
};

// Each emitter writes its counts into the Tally of the world that made it, so the counts outlive
// the emitter, but the world must outlive every sound group. The tests keep to this by making
// groups as locals of the test body, which go before the fixture's members do.
struct CountingEmitter : EngineEmitter {
    explicit CountingEmitter(Tally& t) : tally(t) {}
    void play() override { ++tally.plays; }
    void stop() override { ++tally.stops; }
    void setPosition(const Vec3& p) override { position = p; }
    void setPitch(float p) override { pitch = p; }
    void setGain(float g) override { gain = g; }
    Tally& tally;
    Vec3 position;
    // The gain starts at -1 so that a test can tell a loop whose gain was never set from one set
    // to silence.
    float pitch = 0.0f, gain = -1.0f;
};

// A listener at the origin, the loops' own audible distances.
struct QuietWorld : EngineSoundWorld {
    // Counts only the making of a loop; starting one is counted apart, in play(). The loop id and
    // position are ignored, so the tests learn which vehicle has which emitter from emitterOf().
    std::unique_ptr<EngineEmitter> createLoop(uint32_t, const Vec3&) override {
        ++tally.created;
        return std::make_unique<CountingEmitter>(tally);
    }
    Vec3 listener() const override { return Vec3(); }
    float audibleDistance(uint32_t loopId) const override { return ambientLoopLevel(loopId); }
    bool battleOver() const override { return over; }
    bool engineHeard(const Vehicle&) const override { return heard; }
    Tally tally;
    bool over = false, heard = true;
};

// Holds the vehicles and the world that the sound groups are updated with. Vehicles are driven
// only through their position, velocity and fires; a test changes these and calls update() again
// to act out the next frame.
class EngineSoundsTest : public ::testing::Test {
protected:
    // The vehicle is owned through a pointer, so the reference returned and the entry in the list
    // stay valid as more are added. The seed comes from the count after adding, 7919 for the first
    // vehicle and 15838 for the second, so no two in a test share one. A speed of 0 makes it an
    // idling vehicle.
    Vehicle& add(uint32_t row, const Vec3& at, float speed) {
        owned.push_back(makeVehicle(row));
        Vehicle& v = *owned.back();
        v.seed = uint32_t(owned.size()) * 7919u;
        v.placeAt(at, true, 0.0f);
        v.WorldObject::velocity = Vec3(speed, 0.0f, 0.0f);
        list.push_back(&v);
        return v;
    }
    // Declared first so that the scene is set up before any vehicle is made and is taken down only
    // after they are destroyed.
    VehicleScene scene;
    QuietWorld world;
    std::vector<std::unique_ptr<Vehicle>> owned;
    std::vector<Vehicle*> list;
};

TEST_F(EngineSoundsTest, LoopsByRunningGearAndWeight) {
    struct Case {
        uint32_t row, idle, moving;
    };
    // The truck and the jeep share one idle loop and differ only when moving, so both functions
    // have to be checked for each row.
    for (const Case& c : {Case{vehicle_test::kMediumTankRow, kLoopEngineIdleHeavy, kLoopTrackMedium},
                          Case{vehicle_test::kTruckRow, kLoopEngineIdle, kLoopWheeledMedium},
                          Case{vehicle_test::kJeepRow, kLoopEngineIdle, kLoopWheeledLight}}) {
        EXPECT_EQ(engineIdleLoop(vehicleTypeRow(c.row)), c.idle) << c.row;
        EXPECT_EQ(engineMovingLoop(vehicleTypeRow(c.row)), c.moving) << c.row;
    }
}

// The reach is exclusive: a distance equal to it is already silent. The same group is updated
// twice, so the second update also shows that a vehicle left out before can be picked up later.
TEST_F(EngineSoundsTest, AVehicleAtTheLoopsAudibleDistanceIsSilentACentimetreNearerItSounds) {
    const float reach = ambientLoopLevel(kLoopTrackMedium);
    // With a reach of 0 the second position would lie at -0.01, a centimetre beyond the reach
    // instead of inside it.
    ASSERT_GT(reach, 0.0f);
    Vehicle& tank = add(vehicle_test::kMediumTankRow, Vec3(reach, 0.0f, 0.0f), 5.0f);
    EngineSoundGroup moving(EngineSoundCategory::Moving);
    moving.update(list, world);
    EXPECT_EQ(moving.emitterOf(&tank), nullptr);
    tank.placeAt(Vec3(reach - 0.01f, 0.0f, 0.0f), true, 0.0f);
    moving.update(list, world);
    EXPECT_NE(moving.emitterOf(&tank), nullptr);
}

TEST_F(EngineSoundsTest, TheFourNearestMovingSoundAndANearerOneTakesOverTheFourthsRunningLoop) {
    // The tanks stand 40, 70, 100, 130 and 160 from the listener, so with four loops to give, the
    // one at 160 gets none.
    for (int i = 0; i < 5; ++i) add(vehicle_test::kMediumTankRow, Vec3(40.0f + 30.0f * float(i), 0.0f, 0.0f), 5.0f);
    EngineSoundGroup moving(EngineSoundCategory::Moving);
    moving.update(list, world);
    EXPECT_EQ(moving.playingCount(), 4u);
    EXPECT_EQ(moving.emitterOf(list[4]), nullptr) << "the farthest is silent";
    const EngineEmitter* fourth = moving.emitterOf(list[3]);
    ASSERT_NE(fourth, nullptr);
    // At (45, 10) the fifth tank is about 46 away and becomes the second nearest, which pushes the
    // one at 130 out of the first four.
    list[4]->placeAt(Vec3(45.0f, 10.0f, 0.0f), true, 0.0f);
    // A copy, not a reference, since the next update counts into the same tally.
    const Tally before = world.tally;
    moving.update(list, world);
    EXPECT_EQ(moving.emitterOf(list[3]), nullptr) << "the fourth falls silent";
    EXPECT_EQ(moving.emitterOf(list[4]), fourth) << "the newcomer took its loop";
    EXPECT_EQ(world.tally.created, before.created);
    EXPECT_EQ(world.tally.stops, before.stops) << "nothing stopped";
    EXPECT_EQ(world.tally.plays, before.plays) << "nothing restarted";
}

// The two categories are kept by separate groups, so one update has to release the vehicle in one
// group and take it up in the other; otherwise it would sound twice or not at all for a frame.
TEST_F(EngineSoundsTest, AVehicleThatStopsMovesFromTheMovingLoopToTheIdleOneOnTheSameFrame) {
    Vehicle& tank = add(vehicle_test::kMediumTankRow, Vec3(50.0f, 0.0f, 0.0f), 5.0f);
    EngineSounds sounds;
    sounds.update(list, world);
    EXPECT_NE(sounds.group(EngineSoundCategory::Moving).emitterOf(&tank), nullptr);
    EXPECT_EQ(sounds.group(EngineSoundCategory::Idle).emitterOf(&tank), nullptr);
    tank.WorldObject::velocity = Vec3();
    sounds.update(list, world);
    EXPECT_EQ(sounds.group(EngineSoundCategory::Moving).emitterOf(&tank), nullptr);
    EXPECT_NE(sounds.group(EngineSoundCategory::Idle).emitterOf(&tank), nullptr);
    EXPECT_EQ(world.tally.stops, 1) << "the moving loop waits in its pool";
    // Moving again it takes the pooled loop back.
    tank.WorldObject::velocity = Vec3(5.0f, 0.0f, 0.0f);
    // The two loops made are the moving and the idle one, and making them called no play(). The
    // single play counted is the pooled moving loop being started again, which is why no third
    // loop is made.
    sounds.update(list, world);
    EXPECT_EQ(world.tally.created, 2);
    EXPECT_EQ(world.tally.plays, 1);
}

TEST_F(EngineSoundsTest, ABurningVehicleIsHeardThroughItsFlamesEvenUnseenAndItsEngineFallsSilent) {
    Vehicle& tank = add(vehicle_test::kMediumTankRow, Vec3(50.0f, 0.0f, 0.0f), 0.0f);
    EngineSounds sounds;
    sounds.update(list, world);
    ASSERT_NE(sounds.group(EngineSoundCategory::Idle).emitterOf(&tank), nullptr);
    FireSpot fire;
    // Start 0 and an end a minute ahead of the clock make the fire burn at the time of the update.
    fire.start = 0;
    fire.end = vehicleNow() + 60000;
    tank.fireSpots.push_back(fire);
    world.heard = false;  // the viewing side does not see it
    sounds.update(list, world);
    EXPECT_NE(sounds.group(EngineSoundCategory::Burning).emitterOf(&tank), nullptr);
    EXPECT_EQ(sounds.group(EngineSoundCategory::Idle).emitterOf(&tank), nullptr);
}

// However many vehicles idle, drive and burn around the listener, no more
// than 3 idling, 4 moving and 2 burning loops play (with the 2 of deep
// ground, 11 in all), and no loop is made beyond those that play.
TEST_F(EngineSoundsTest, ACrowdOfVehiclesPlaysAtMostElevenLoops) {
    // Each of the three states gets eight vehicles, more than its cap: remainder 0 idles, 1 drives
    // and 2 burns. The burning ones stand still, so they would count as idling if their fire did
    // not take precedence.
    for (int i = 0; i < 24; ++i) {
        Vehicle& v = add(vehicle_test::kMediumTankRow, Vec3(30.0f + 6.0f * float(i), 10.0f * float(i % 3), 0.0f),
                         i % 3 == 1 ? 5.0f : 0.0f);
        if (i % 3 == 2) {
            FireSpot fire;
            fire.start = 0;
            fire.end = vehicleNow() + 60000;
            v.fireSpots.push_back(fire);
        }
    }
    EngineSounds sounds;
    // Nothing changes between the three frames, so any loop made after the first would show up in
    // the count of loops created.
    for (int frame = 0; frame < 3; ++frame) sounds.update(list, world);
    EXPECT_EQ(sounds.group(EngineSoundCategory::Idle).playingCount(), 3u);
    EXPECT_EQ(sounds.group(EngineSoundCategory::Moving).playingCount(), 4u);
    EXPECT_EQ(sounds.group(EngineSoundCategory::Burning).playingCount(), 2u);
    size_t playing = 0;
    // This crowd gives 3 + 4 + 2 = 9 playing loops; the bound of 11 leaves room for the two of
    // deep ground.
    for (uint32_t c = 0; c < kEngineSoundCategories; ++c)
        playing += sounds.group(EngineSoundCategory(c)).playingCount();
    EXPECT_LE(playing, 11u);
    EXPECT_EQ(size_t(world.tally.created), playing) << "a loop is made only to play";
}

TEST_F(EngineSoundsTest, TheEndOfTheBattleSilencesEveryLoop) {
    // The speeds come out as 0, 5 and 0, so both the idle and the moving group have loops to
    // silence.
    for (int i = 0; i < 3; ++i) add(vehicle_test::kMediumTankRow, Vec3(40.0f + 20.0f * float(i), 0.0f, 0.0f), 5.0f * float(i % 2));
    EngineSounds sounds;
    sounds.update(list, world);
    world.over = true;
    sounds.update(list, world);
    for (uint32_t c = 0; c < kEngineSoundCategories; ++c)
        EXPECT_EQ(sounds.group(EngineSoundCategory(c)).playingCount(), 0u) << c;
    // Equal counts mean that each loop made was stopped and that none was stopped again when it
    // was already silent.
    EXPECT_EQ(world.tally.stops, world.tally.created);
}

// Both tanks are 30 from the listener and of the same type, so only their seeds can set their
// pitches apart. The band is a ratio either way, from 1/1.05, about 0.952, up to 1.05.
TEST_F(EngineSoundsTest, EachVehicleIdlesAtItsOwnPitchWithinFivePerCent) {
    Vehicle& a = add(vehicle_test::kMediumTankRow, Vec3(30.0f, 0.0f, 0.0f), 0.0f);
    Vehicle& b = add(vehicle_test::kMediumTankRow, Vec3(0.0f, 30.0f, 0.0f), 0.0f);
    EngineSoundGroup idle(EngineSoundCategory::Idle);
    idle.update(list, world);
    // The cast holds because every emitter in these tests comes from QuietWorld::createLoop, which
    // makes nothing but CountingEmitter.
    const auto* ea = static_cast<const CountingEmitter*>(idle.emitterOf(&a));
    const auto* eb = static_cast<const CountingEmitter*>(idle.emitterOf(&b));
    ASSERT_TRUE(ea && eb);
    EXPECT_NE(ea->pitch, eb->pitch);
    for (const CountingEmitter* e : {ea, eb}) {
        EXPECT_GE(e->pitch, 1.0f / 1.05f - 1e-6f);
        EXPECT_LE(e->pitch, 1.05f + 1e-6f);
    }
    const float first = ea->pitch;
    idle.update(list, world);
    EXPECT_EQ(ea->pitch, first) << "constant all battle";
    EXPECT_EQ(ea->gain, -1.0f) << "an idle loop keeps the gain it was made with";
}

}  // namespace engine_sounds_test
