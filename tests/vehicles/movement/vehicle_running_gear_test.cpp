// What a moving vehicle does to its running gear and its surroundings: the
// bog chance by terrain, weather, driver and ground pressure; a wreck sinking
// in deep water until it lies on the bed; decorations driven over; the track
// records a replay runs the tracks by; exhaust smoke.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "core/io/stream.h"
#include "drive_map_fixture.h"
#include "engine/effect_test_host.h"
#include "map/build/elevation.h"

namespace {

using vehicle_test::makeVehicle;

// ------------------------------------------------------------------ the bog formula

TEST(BogChance, WeatherDependentGroundTakesTheChanceOfTheSnowCover) {
    struct Case {
        float terrain;
        int32_t cover;
        float chance;
    };
    const Case cases[] = {
        {kWeatherDependentBogChance, 3, 15.0f * 3.5e-5f},
        {kWeatherDependentBogChance, 2, 7.0f * 3.5e-5f},
        {kWeatherDependentBogChance, 1, 3.0f * 3.5e-5f},
        {kWeatherDependentBogChance, 0, 3.0f * 3.5e-5f},
        {8.0e-4f, 3, 8.0e-4f},  // mire is mire whatever the snow
        {0.0f, 3, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(bogTerrainChance(c.terrain, c.cover), c.chance) << c.terrain << " cover " << c.cover;
}

TEST(BogChance, TheGroundFactorScalesByTheSoil) {
    struct Case {
        float w;
        uint32_t soil;
        float factor;
    };
    const Case cases[] = {
        {1.0f, 3, 0.5f},     // dry and firm: half
        {0.75f, 1, 0.6308125f},
        {0.5f, 2, 1.0f},     // the middle band leaves it
        {0.35f, 3, 1.0f},
        {0.0f, 1, 2.0f},     // sodden: light soil drains
        {0.0f, 2, 40.0f},
        {0.0f, 3, 70.0f},    // heavy soil turns to mire
        {0.2f, 3, 3.3995f},
        {0.0f, 0, 1.0f},     // no soil kind: unchanged
    };
    for (const Case& c : cases)
        EXPECT_NEAR(bogGroundMultiplier(c.w, c.soil), c.factor, 1e-3f) << "w " << c.w << " soil " << c.soil;
    // The quartics meet the middle band without a step.
    for (uint32_t soil : {1u, 2u, 3u}) EXPECT_NEAR(bogGroundMultiplier(0.34999f, soil), 1.0f, 2e-3f) << soil;
}

TEST(BogChance, TheDriversSkill) {
    struct Case {
        bool driver;
        uint32_t level;
        bool byTrade;
        float factor;
    };
    const Case cases[] = {
        {false, 5, true, 4.0f},   // nobody at the controls
        {true, 0, true, 4.0f},
        {true, 1, true, 2.0f},
        {true, 2, true, 1.0f},
        {true, 5, true, 0.7f},
        {true, 5, false, 0.8f},   // a gunner at the controls drives a level lower
        {true, 3, false, 1.0f},
        {true, 0, false, 4.0f},   // no lower than the greenest
        {true, 9, true, 0.7f},    // a level out of range reads the best
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(bogDriverFactor(c.driver, c.level, c.byTrade), c.factor)
            << c.driver << " level " << c.level << " trade " << c.byTrade;
}

TEST(BogChance, EveryFactorMultipliesAndFirmGroundNeverBogs) {
    const float p = 13.7f;
    EXPECT_FLOAT_EQ(bogChancePerMetre(8.0e-4f, 0, 0.0f, 3, 2.0f, p), 8.0e-4f * 70.0f * 2.0f * bogPressureFactor(p) * 0.8f);
    EXPECT_FLOAT_EQ(bogChancePerMetre(kWeatherDependentBogChance, 3, 0.5f, 2, 1.0f, p),
                    15.0f * 3.5e-5f * bogPressureFactor(p) * 0.8f);
    EXPECT_EQ(bogChancePerMetre(0.0f, 3, 0.0f, 3, 4.0f, 40.0f), 0.0f);
    EXPECT_EQ(bogChancePerMetre(8.0e-4f, 0, 0.5f, 3, 1.0f, 0.0f), 0.0f) << "no pressure, no bogging";
}

TEST(BogChance, TheTerrainTableBogsOnSoftGroundOnly) {
    EXPECT_EQ(terrainTypeTable[kTerrainDirt].bogChance, kWeatherDependentBogChance);
    EXPECT_EQ(terrainTypeTable[kTerrainGrass].bogChance, kWeatherDependentBogChance);
    EXPECT_GT(terrainTypeTable[kTerrainMud].bogChance, 0.0f);
    EXPECT_NE(terrainTypeTable[kTerrainMud].bogChance, kWeatherDependentBogChance);
    EXPECT_EQ(terrainTypeTable[kTerrainMud].soilKind, 3u);
    for (uint32_t firm : {4u, 5u, 30u, uint32_t(kTerrainBuildingGround), uint32_t(kTerrainRubbleGround), 24u})
        EXPECT_EQ(terrainTypeTable[firm].bogChance, 0.0f) << "row " << firm;
    for (uint32_t k = 0; k < kTerrainTypeCount; ++k) {
        EXPECT_GE(terrainTypeTable[k].soilKind, 1u) << k;
        EXPECT_LE(terrainTypeTable[k].soilKind, 3u) << k;
    }
}

// ------------------------------------------------------------------ on the map

// A world of the weather and the driver's skill the test sets, that keeps
// what the vehicle asks of it.
struct GroundWorld : VehicleMoveWorld {
    int32_t cover = 0;
    float factor = 0.5f;
    bool hidden = false, shown = true;
    uint32_t sides = 2;
    std::vector<Vec3> runOver;
    int32_t groundCoverClass() const override { return cover; }
    float groundFactor() const override { return factor; }
    void runOverFlavorObject(Vehicle&, const Vec3& p) override { runOver.push_back(p); }
    bool hidesTrackRecords(const Vehicle&) const override { return hidden; }
    bool shownToViewingSide(const Vehicle&) const override { return shown; }
    uint32_t sidesSeeingEffectsOf(const Vehicle&) const override { return sides; }
};

struct SkillWorld : vehicle_test::RecordingWorld {
    uint32_t level = 2;
    bool byTrade = true;
    bool executionPhase() const override { return true; }
    uint32_t soldierLevel(const Soldier*) const override { return level; }
    bool soldierDrivesByTrade(const Soldier*) const override { return byTrade; }
};

class RunningGear : public drive_map::DriveMapTest {
protected:
    void SetUp() override {
        DriveMapTest::SetUp();
        installVehicleWorld(&skill);
        makeTank(&ground);
        tank->ownerUnit = nullptr;  // the running gear works for no unit
        previousHost = effectHost;
        effectHost = &effects;
    }
    void TearDown() override {
        effectHost = previousHost;
        DriveMapTest::TearDown();
    }
    // Bog tests at the point, one per call (each call drives 1.5 m); true
    // when the vehicle bogged within the count.
    bool bogsWithin(const Vec3& at, int32_t tests) {
        tank->placeAt(at, false, 0.0f);
        tank->setMobilityState(MobilityState::Mobile);
        tank->WorldObject::velocity = Vec3(1.5f, 0.0f, 0.0f);
        for (int32_t i = 0; i < tests; ++i) {
            tank->bogTest(driver, 1000, 0.0f);
            if (tank->mobilityState() == MobilityState::Bogged) return true;
        }
        return false;
    }

    SkillWorld skill;
    GroundWorld ground;
    enginetest::TestEffectHost effects;
    EffectHost* previousHost = nullptr;
};

TEST_F(RunningGear, TheChanceHereWeighsTerrainWeatherDriverAndPressure) {
    const Vec3 at(20.0f, 20.0f, 0.0f);
    for (int32_t x = 16; x < 24; ++x)
        for (int32_t y = 16; y < 24; ++y) map->setTerrain(x, y, kTerrainMud);
    tank->placeAt(at, false, 0.0f);
    ground.factor = 0.2f;
    const float p = tank->effectiveGroundPressure();
    ASSERT_GT(p, 0.0f);
    const TerrainType& mud = terrainTypeTable[kTerrainMud];
    struct Case {
        uint32_t level;
        bool byTrade;
        bool seated;
    };
    for (const Case c : {Case{2, true, true}, Case{5, true, true}, Case{5, false, true}, Case{0, true, false}}) {
        skill.level = c.level;
        skill.byTrade = c.byTrade;
        const float expected = mud.bogChance * bogGroundMultiplier(0.2f, mud.soilKind) *
                               bogDriverFactor(c.seated, c.level, c.byTrade) * bogPressureFactor(p) * 0.8f;
        EXPECT_FLOAT_EQ(tank->bogChanceHere(c.seated ? driver : nullptr), expected)
            << "level " << c.level << " trade " << c.byTrade << " seated " << c.seated;
    }
}

TEST_F(RunningGear, AVehicleBogsInSoddenMireAndNeverOnTheRoad) {
    for (int32_t x = 16; x < 40; ++x)
        for (int32_t y = 16; y < 24; ++y) map->setTerrain(x, y, 3);  // marsh
    for (int32_t x = 16; x < 40; ++x)
        for (int32_t y = 40; y < 48; ++y) map->setTerrain(x, y, 4);  // paved road
    ground.factor = 0.0f;  // sodden
    scene.world.records = true;
    skill.records = true;
    const uint32_t before = tank->seed2;
    EXPECT_FALSE(bogsWithin(Vec3(20.0f, 44.0f, 0.0f), 400)) << "a road never bogs";
    EXPECT_EQ(tank->seed2, before) << "and costs no draw";
    EXPECT_TRUE(bogsWithin(Vec3(20.0f, 20.0f, 0.0f), 400));
    EXPECT_EQ(tank->motion.bogDistance, 0.0f);
    bool posted = false;
    for (const VehicleRecord& r : scene.journal.posted)
        if (r.kind == VehicleRecordKind::DriveState && r.index == uint8_t(MobilityState::Bogged)) posted = true;
    EXPECT_TRUE(posted) << "the journal hears the vehicle bogged";
    // Bogged, it is tested no more.
    const uint32_t seedBogged = tank->seed2;
    tank->bogTest(driver, 1000, 0.0f);
    EXPECT_EQ(tank->seed2, seedBogged);
}

// ------------------------------------------------------------------ wrecks in deep water

TEST_F(RunningGear, AWreckInDeepWaterSinksUntilItLiesOnTheBed) {
    // A type that can enter deep water (no shipped one can: the mobility row
    // of class 5 crosses water).
    VehicleType amphibian = *tank->type;
    amphibian.mobilityClass = 2;
    ASSERT_EQ(vehicleMobilityRow(2).mapClass, 5u);
    tank->type = &amphibian;
    for (int32_t cy = 1; cy < 4; ++cy)
        for (int32_t cx = 1; cx < 4; ++cx) map->fillSquare(cx, cy, kTerrainWater);
    map->adoptWaterSquares(std::make_unique<SquareCoordSet>());
    const float previousLevel = currentWaterLevel;
    currentWaterLevel = 5.0f;
    const Vec3 at(20.0f, 20.0f, 0.0f);
    tank->placeAt(at, false, 0.0f);
    ASSERT_TRUE(tank->isOnDeepTerrain());
    const float bed = map->groundHeightAt(at.x, at.y);
    const float afloat = currentWaterLevel - 1.1f;
    EXPECT_NEAR(tank->WorldObject::position.z, afloat, 1e-4f) << "afloat before it is knocked out";

    tank->condition = uint32_t(VehicleCondition::KnockedOut);
    tank->bailOutTimer.enabled = 1;
    tank->bailOutTimer.startMs = vehicle_test::clockMs;
    struct Case {
        uint32_t seconds;
        float z;
    };
    const float free = afloat - bed;  // 3.9 m of water under the hull
    for (const Case c : {Case{0, afloat}, Case{10, afloat - 0.9f}, Case{40, afloat - 3.6f}, Case{44, bed},
                         Case{200, bed}}) {
        vehicle_test::clockMs = tank->bailOutTimer.startMs + c.seconds * 1000;
        tank->settleOnGround(false);
        EXPECT_NEAR(tank->WorldObject::position.z, c.z, 1e-3f) << c.seconds << " s after, free depth " << free;
        EXPECT_GE(tank->WorldObject::position.z, bed - 1e-4f) << "never into the bed";
    }
    tank->bailOutTimer.enabled = 0;
    tank->settleOnGround(false);
    EXPECT_NEAR(tank->WorldObject::position.z, afloat, 1e-4f) << "no timer, no sinking";
    currentWaterLevel = previousLevel;
    map->adoptWaterSquares(nullptr);
}

// ------------------------------------------------------------------ decorations

TEST_F(RunningGear, ADecorationOnTheTileIsDrivenOver) {
    // Dirt carries no obstacle ground: the obstacle class alone marks the decoration.
    map->tile(30, 20).setObstacleClass(3);
    tank->placeAt(Vec3(30.0f, 20.0f, 0.0f), false, 0.0f);
    EXPECT_EQ(tank->breakThroughObstacles(), 0.0f) << "no drag as from a hedge";
    ASSERT_EQ(ground.runOver.size(), 1u);
    EXPECT_NEAR(ground.runOver[0].x, 30.0f, 1e-4f);
    tank->placeAt(Vec3(40.0f, 20.0f, 0.0f), false, 0.0f);
    tank->breakThroughObstacles();
    EXPECT_EQ(ground.runOver.size(), 1u) << "bare ground has nothing to run over";
}

// ------------------------------------------------------------------ tracks and exhaust

TEST_F(RunningGear, TheTracksPostHowFarTheyRanAndTheRecordRunsThemAgain) {
    scene.world.records = true;
    tank->placeAt(Vec3(30.0f, 30.0f, 0.0f), false, 0.0f);
    tank->WorldObject::velocity = Vec3(4.0f, 0.0f, 0.0f);
    tank->advanceTracks(100, false);
    ASSERT_FALSE(scene.journal.posted.empty());
    const VehicleRecord r = scene.journal.posted.back();
    EXPECT_EQ(r.kind, VehicleRecordKind::TrackMotion);
    EXPECT_NEAR(r.pair[0], 0.4f, 1e-5f);
    EXPECT_NEAR(r.pair[1], 0.4f, 1e-5f);
    // Through the wire and back onto a copy that stood still.
    MemoryStream s(32);
    writeVehicleRecordBody(r, s, VehicleRecordForm());
    EXPECT_EQ(s.size(), 2u) << "two 8-bit amounts";
    s.rewind();
    VehicleRecord back;
    back.kind = VehicleRecordKind::TrackMotion;
    ASSERT_TRUE(readVehicleRecordBody(back, s, VehicleRecordForm()));
    std::unique_ptr<Vehicle> replica = makeVehicle(vehicle_test::kMediumTankRow);
    applyVehicleRecord(*replica, back, 0);
    EXPECT_NEAR(replica->motion.totalTrackTravel[0], 0.4f, 1.0f / 127.0f);
    EXPECT_NEAR(replica->motion.totalTrackTravel[1], tank->motion.totalTrackTravel[1], 1.0f / 127.0f);

    // A hidden vehicle of a network host's own side keeps quiet; one standing posts nothing.
    const size_t count = scene.journal.posted.size();
    ground.hidden = true;
    tank->advanceTracks(100, false);
    ground.hidden = false;
    tank->WorldObject::velocity = Vec3();
    tank->steering = 0.0f;
    tank->advanceTracks(100, false);
    EXPECT_EQ(scene.journal.posted.size(), count);
}

// A tank with two pipes and a 400 hp engine of exhaust factor 1, stepping
// 20 ms at a time from the clock's present.
class Exhaust : public RunningGear {
protected:
    void SetUp() override {
        RunningGear::SetUp();
        tank->placeAt(Vec3(30.0f, 30.0f, 0.0f), false, 0.0f);
        tank->exhausts = {ExhaustPoint{0, Vec3(-2.0f, 0.5f, 1.0f), 0.0f},
                          ExhaustPoint{0, Vec3(-2.0f, -0.5f, 1.0f), 0.0f}};
        engine = *tank->type;
        engine.fireClass = 3;  // exhaust factor 1
        engine.power = 400.0f;
        tank->type = &engine;
        tank->motion.stepMs = 20;
        tank->WorldObject::velocity = Vec3(2.0f, 0.0f, 0.0f);
    }
    // The steps (counted from 0) in which puffs rose while the clock ran the
    // count of steps at the loads; forget drops what has gathered before
    // that step, as reading a saved game does.
    std::vector<int32_t> puffSteps(int32_t steps, float (*load)(int32_t), int32_t forget = -1) {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < steps; ++i) {
            vehicle_test::clockMs += tank->motion.stepMs;
            if (i == forget) tank->motion.exhaustAccumulator = 0.0f;
            const size_t before = effects.puffs.size();
            tank->emitExhaust(load(i));
            if (effects.puffs.size() != before) out.push_back(i);
        }
        return out;
    }
    VehicleType engine;
};

TEST_F(Exhaust, TheSmokeGathersWithTheLoadAndPuffsFromEveryPipe) {
    // 20 ms x load 0.5 x 400 hp = 4000 a step; two pipes puff each time the
    // share of each gathers 15^3 = 3375: every 33.75 ms of the clock.
    const std::vector<int32_t> steps = puffSteps(270, [](int32_t) { return 0.5f; });
    EXPECT_NEAR(double(steps.size()), 270.0 * 20.0 / 33.75, 1.0);
    for (size_t i = 1; i < steps.size(); ++i) {
        EXPECT_GE(steps[i] - steps[i - 1], 1);
        EXPECT_LE(steps[i] - steps[i - 1], 2) << "a puff at most every other step";
    }
    ASSERT_EQ(effects.puffs.size(), 2 * steps.size()) << "one from each pipe";
    ASSERT_EQ(effects.records.size(), effects.puffs.size()) << "the journal carries the puffs";
    for (const PuffRecord& r : effects.records) {
        EXPECT_EQ(r.sheet, 11u);
        EXPECT_EQ(r.lifeMs, 3500u);
        // What a step adds (4000) on top of a puff's worth (6750), shared by the pipes.
        EXPECT_GE(r.maxSize, kExhaustPuffSize - 1e-4f);
        EXPECT_LE(r.maxSize, std::cbrt((6750.0f + 4000.0f) / 2.0f) * 0.03f + 1e-4f);
    }
    EXPECT_NEAR(effects.records[0].velocity.x, 1.0f, 0.05f) << "drifting at half the hull's speed";
    EXPECT_NEAR(effects.records[0].position.x, 28.0f, 0.05f) << "behind the hull";

    // Half the load, half the puffs; at full load a step gathers more than a
    // puff's worth and every step puffs once.
    const size_t atHalf = steps.size();
    EXPECT_NEAR(double(puffSteps(270, [](int32_t) { return 0.25f; }).size()), 0.5 * double(atHalf), 1.0);
    EXPECT_EQ(puffSteps(30, [](int32_t) { return 1.0f; }).size(), 30u);

    // Unseen by the viewing side, the smoke gathers and goes without a puff.
    ground.shown = false;
    const size_t shown = effects.puffs.size();
    EXPECT_TRUE(puffSteps(50, [](int32_t) { return 1.0f; }).empty());
    EXPECT_EQ(effects.puffs.size(), shown);
    // An engine kind without exhaust never smokes, nor an idle engine.
    ground.shown = true;
    engine.fireClass = 0;
    EXPECT_TRUE(puffSteps(50, [](int32_t) { return 1.0f; }).empty());
    engine.fireClass = 3;
    EXPECT_TRUE(puffSteps(50, [](int32_t) { return 0.0f; }).empty());
}

// The smoke and the dust are the tank's: seen by the side that alone knows of
// it, by both when both or neither do.
TEST_F(Exhaust, TheSmokeAndTheDustAreSeenByTheSidesThatKnowOfTheTank) {
    for (uint32_t sides : {0u, 1u, 2u}) {
        SCOPED_TRACE(sides);
        ground.sides = sides;
        effects.records.clear();
        ASSERT_FALSE(puffSteps(20, [](int32_t) { return 1.0f; }).empty());
        const size_t smoke = effects.records.size();
        tank->emitDust(4000, 0.0f);
        ASSERT_GT(effects.records.size(), smoke) << "the dust rose";
        EXPECT_EQ(effects.records[smoke].sheet, 13u);
        for (const PuffRecord& r : effects.records) EXPECT_EQ(uint32_t(r.side), sides);
        EXPECT_EQ(uint32_t(static_cast<MovingPuff&>(*effects.puffs.back()).side), sides) << "the puff itself";
    }
}

// What has gathered is kept in no saved game: a tank that lost it (as one read
// back from a saved game does) puffs at the same steps and in the same sizes
// as the one that kept it, whatever its engine's load did.
TEST_F(Exhaust, ATankThatForgotWhatGatheredPuffsAsTheOneThatKeptIt) {
    const auto load = [](int32_t i) { return 0.15f + 0.8f * float((i * 7) % 11) / 11.0f; };
    const uint32_t from = vehicle_test::clockMs;
    const std::vector<int32_t> kept = puffSteps(300, load);
    const std::vector<PuffRecord> keptPuffs = effects.records;
    ASSERT_GT(kept.size(), 20u);
    for (int32_t forget : {1, 37, 150}) {
        SCOPED_TRACE(forget);
        vehicle_test::clockMs = from;
        effects.records.clear();
        tank->motion.exhaustAccumulator = 1234.0f;
        EXPECT_EQ(puffSteps(300, load, forget), kept);
        // From the step after the one forgotten the puffs are the same.
        ASSERT_EQ(effects.records.size(), keptPuffs.size());
        for (size_t i = 0; i < keptPuffs.size(); ++i) EXPECT_EQ(effects.records[i].maxSize, keptPuffs[i].maxSize);
    }
}

// Two tanks of the same engine and load, standing side by side, do not puff in step.
TEST_F(Exhaust, NeighboursPuffApart) {
    std::unique_ptr<Vehicle> other = makeVehicle(vehicle_test::kMediumTankRow);
    ASSERT_NE(other->wireId(), tank->wireId());
    other->exhausts = tank->exhausts;
    other->type = &engine;
    other->motion.stepMs = 20;
    std::vector<int32_t> mine, theirs;
    for (int32_t i = 0; i < 40; ++i) {
        vehicle_test::clockMs += 20;
        size_t before = effects.puffs.size();
        tank->emitExhaust(0.25f);
        if (effects.puffs.size() != before) mine.push_back(i);
        before = effects.puffs.size();
        other->emitExhaust(0.25f);
        if (effects.puffs.size() != before) theirs.push_back(i);
    }
    EXPECT_FALSE(mine.empty());
    EXPECT_NE(mine, theirs);
}

}  // namespace
