// Rubble piles, falling wall pieces and launched cases, each on a
// world whose ground and draws the test sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "core/io/stream.h"
#include "map/map_random.h"
#include "structures/building.h"
#include "structures/rubble.h"
#include "structures/rubble_draw.h"

namespace {

// A world of the test: its ground, a seeded generator, and what it was told.
struct TestRubbleWorld : RubbleWorld {
    explicit TestRubbleWorld(uint32_t seed = 5) : random(seed) {}
    UniformSource& draws() override { return uniform; }
    // Left unset, ground means flat land at height 0, which several tests below rely on for their
    // landing heights.
    float groundHeight(float x, float y) const override { return ground ? ground(x, y) : 0.0f; }
    uint32_t nowMs() const override { return now; }
    bool recordsJournal() const override { return journal; }
    // The arguments come as settle then yaw, while the stored Rubble takes yaw before settle, so
    // the braces reorder them. A test can then read the post back as a pile record.
    void postRubbleCreated(uint16_t id, const Vec3& at, bool settle, float yaw) override {
        posted.push_back({id, at, yaw, uint8_t(settle)});
    }
    void dustPuff(uint32_t sheet, const Vec3& at, const Vec3&, uint32_t, float, float, float) override {
        puffs.push_back({sheet, at});
    }
    void cameraShake(const Vec3&, float strength) override { shakes.push_back(strength); }

    // Declared before uniform, because members are built in declaration order and uniform is made
    // from this generator.
    MapRandom random;
    UniformFrom<MapRandom> uniform{random};
    std::function<float(float, float)> ground;
    uint32_t now = 1000;
    // Stays true even for the world of a replay, so a pile that posts nothing there is quiet
    // because of how it was created, not because journalling is off.
    bool journal = true;
    std::vector<Rubble> posted;
    struct Puff {
        uint32_t sheet;
        Vec3 at;
    };
    std::vector<Puff> puffs;
    std::vector<float> shakes;
};

BuildingPlacement rubbleHouse(uint32_t storeys) {
    BuildingPlacement p;
    p.footprintType = 1;
    p.x = 4;
    p.y = 5;
    p.storeyCount = storeys;
    p.facade = 1;
    p.variant = 1;
    p.constructionType = 1;
    // One level of walls for each storey, so walls and storeyCount agree. The piece counts
    // expected of a collapse depend on it.
    p.walls.resize(storeys);
    for (auto& level : p.walls)
        for (WallSpec& w : level) w = WallSpec{5, 0, false, 5};
    return p;
}

}  // namespace

TEST(WallDebris, APieceWaitingToFallOnlyTurns) {
    TestRubbleWorld world;
    WallDebrisPiece piece;
    piece.init("wall", 0, Vec3(10, 10, 0), 1, Quaternion(), false, 3.0f, 2.5f, world);
    EXPECT_FLOAT_EQ(piece.position.z, 2.5f) << "raised to its storey";
    // The start is drawn at random from a window of 1500 ms after the world's time of 1000, so the
    // test can check only the range.
    EXPECT_GE(piece.startTime, 1000u);
    EXPECT_LT(piece.startTime, 2500u);
    EXPECT_GE(piece.gravityFactor, 0.4f);
    EXPECT_LT(piece.gravityFactor, 0.75f);
    // Overrides the random start. The step below runs from 1000 to 3000 and therefore ends before
    // the fall begins.
    piece.startTime = 5000;  // later than any step below
    const Quaternion before = piece.orientation;
    EXPECT_TRUE(piece.update(3000, 1000, world));
    EXPECT_EQ(piece.position, Vec3(10, 10, 2.5f));
    EXPECT_NE(piece.orientation.w, before.w) << "its spin turns it all the same";
}

TEST(WallDebris, APieceFallsLandsWithOnePuffAndEndsTwentyMetresUnderTheGround) {
    TestRubbleWorld world;
    world.ground = [](float, float) { return 1.0f; };
    WallDebrisPiece piece;
    piece.init("wall", 0, Vec3(10, 10, 1.0f), 2, Quaternion(), false, 3.0f, 3.0f, world);
    // Replaces the random delay, so the piece is already falling in the first step, from 1000 to
    // 1050.
    piece.startTime = 1000;
    uint32_t t = 1000;
    bool live = true;
    int steps = 0;
    // The cap of 1000 steps, 50 s of fall, makes a piece that never ends fail the test instead of
    // hanging it.
    while (live && steps < 1000) {
        // The new time comes first and the previous time second, and the result turns false on the
        // step that retires the piece.
        live = piece.update(t + 50, t, world);
        t += 50;
        ++steps;
    }
    EXPECT_FALSE(live);
    EXPECT_EQ(piece.active, 0);
    EXPECT_EQ(piece.landed, 1);
    // The ground is at 1, so the piece has to be below -19 when it ends. Landing does not stop it:
    // it sinks on through the ground.
    EXPECT_LT(piece.position.z, 1.0f - 20.0f);
    ASSERT_EQ(world.puffs.size(), 1u) << "one dust puff however long it keeps falling";
    EXPECT_TRUE(world.puffs[0].sheet == 11u || world.puffs[0].sheet == 13u);
    // A 50 ms step can carry the piece past the surface before the landing is noticed, so the puff
    // takes the ground's height and not the piece's.
    EXPECT_FLOAT_EQ(world.puffs[0].at.z, 1.0f) << "the dust starts on the ground";
    ASSERT_EQ(world.shakes.size(), 1u);
    EXPECT_GT(world.shakes[0], 2.0f);
}

TEST(FallingDebris, ACaseFallsUntilItMeetsTheGroundAndIsShownByKindAndSide) {
    TestRubbleWorld world;
    FallingDebris c;
    c.kind = 2;
    c.position = Vec3(0, 0, 1.0f);
    int steps = 0;
    while (c.beginMove(10.0f, world) && steps < 1000) ++steps;
    EXPECT_EQ(c.landed, 1);
    EXPECT_FLOAT_EQ(c.position.z, 0.0f) << "a landed case lies on the ground, not under it";
    // 1 m under gravity: about 0.45 s.
    EXPECT_NEAR(float(steps) * 10.0f, 450.0f, 30.0f);

    // Kinds 0 and 9 are hidden even with side 2, which shows kind 2 to local side 0. With side 1,
    // kind 2 is shown to local side 1 but not to 0.
    struct Case {
        uint32_t kind, side, local;
        bool shown;
    };
    for (const Case& k : {Case{0, 2, 0, false}, Case{2, 2, 0, true}, Case{2, 1, 1, true}, Case{2, 1, 0, false},
                          Case{9, 2, 0, false}}) {
        FallingDebris d;
        d.kind = k.kind;
        d.side = k.side;
        EXPECT_EQ(d.shownTo(k.local), k.shown) << k.kind << " " << k.side << " " << k.local;
    }
}

TEST(Rubble, ASettledPileSitsOnTheLowestGroundAroundItAndItsRecordRebuildsIt) {
    TestRubbleWorld world;
    // A slope falling to the east, with a hollow 2 m north-east.
    world.ground = [](float x, float y) { return (x == 12.0f && y == 22.0f) ? -3.0f : 10.0f - 0.1f * x; };
    RubbleField live(world);
    const uint16_t id = live.create(Vec3(10.3f, 19.8f, 7.0f), true);
    EXPECT_EQ(id, 1u) << "ids start at 1; 0 names no pile";
    const Rubble& pile = live.piles().front();
    // The slope alone gives about 9 here, so -3 can come only from the hollow, which exists at the
    // single point (12, 22). Whole-metre offsets from the raw 10.3 and 19.8 would miss it, so the
    // samples have to fall on whole coordinates.
    EXPECT_FLOAT_EQ(pile.position.z, -3.0f);
    ASSERT_EQ(world.posted.size(), 1u);
    const Rubble& rec = world.posted.front();

    // Seeded differently from the live world, so a yaw drawn afresh would not be expected to
    // match. The equal yaw below has to come from the record.
    TestRubbleWorld replayWorld(99);
    replayWorld.ground = world.ground;
    RubbleField replayed(replayWorld);
    // Passes the original point, not the settled one, along with the recorded settle flag. The
    // pile settles again, which gives the same height only because both worlds share one ground
    // function.
    EXPECT_EQ(replayed.create(Vec3(10.3f, 19.8f, 7.0f), rec.settle != 0, rec.id, rec.yaw), id);
    ASSERT_EQ(replayed.piles().size(), 1u);
    EXPECT_EQ(replayed.piles()[0].position, pile.position);
    EXPECT_EQ(replayed.piles()[0].yaw, pile.yaw);
    EXPECT_TRUE(replayWorld.posted.empty()) << "a replayed pile posts nothing";
    EXPECT_EQ(replayed.nextId(), id + 1) << "the counter passes a given id";
    EXPECT_EQ(replayed.create(Vec3(), false, id), 0u) << "an id is used once";
    // The cast makes this an explicitly given id of 0, as opposed to no id at all, which would ask
    // for the next free one. Since 0 names no pile, the call is refused and returns 0.
    EXPECT_EQ(replayed.create(Vec3(), false, uint16_t(0)), 0u);

    // An unsettled pile keeps its height.
    EXPECT_FLOAT_EQ(live.find(live.create(Vec3(1, 1, 4.5f), false))->position.z, 4.5f);
}

TEST(Rubble, PilesAreDrawnWithDetailNearPlainFarAndNotAtAll) {
    EXPECT_EQ(rubbleDrawnAt(10.0f), RubbleDrawn::Detailed);
    EXPECT_EQ(rubbleDrawnAt(300.0f), RubbleDrawn::Plain);
    EXPECT_EQ(rubbleDrawnAt(1799.0f), RubbleDrawn::Plain);
    EXPECT_EQ(rubbleDrawnAt(1800.0f), RubbleDrawn::Hidden);
    // Every ordered comparison with NaN is false, so Hidden has to be the result left over when no
    // nearer range matches.
    EXPECT_EQ(rubbleDrawnAt(NAN), RubbleDrawn::Hidden);
}

// A pile's skins follow its id: the six looks pair every heap skin with every
// detail skin, and data without numbered variants gives the plain names.
TEST(Rubble, APileWearsTheSkinsItsIdPicks) {
    // The expected names follow id modulo each count: remainder 0 gives the plain name and
    // remainder n the name numbered n + 1. Id 2 with 3 heaps and 2 details leaves 2 and 0, hence
    // "rubble 3" and "rubble-detail". Counts of 0 must give plain names too, without a division by
    // zero.
    const struct {
        uint16_t id;
        int32_t heaps, details;
        const char* heap;
        const char* detail;
    } cases[] = {
        {1, 3, 2, "rubble 2", "rubble-detail 2"}, {2, 3, 2, "rubble 3", "rubble-detail"},
        {3, 3, 2, "rubble", "rubble-detail 2"},   {6, 3, 2, "rubble", "rubble-detail"},
        {7, 3, 2, "rubble 2", "rubble-detail 2"}, {5, 1, 1, "rubble", "rubble-detail"},
        {4, 0, 0, "rubble", "rubble-detail"},     {65535, 3, 2, "rubble", "rubble-detail 2"},
    };
    for (const auto& c : cases) {
        const RubblePileSkins s = rubblePileSkins(c.id, c.heaps, c.details);
        EXPECT_EQ(s.heap, c.heap) << "pile " << c.id;
        EXPECT_EQ(s.detail, c.detail) << "pile " << c.id;
    }
    // Six ids in a row wear six different pairs.
    std::vector<std::pair<std::string, std::string>> seen;
    // Because 3 and 2 share no factor, six ids in a row go through all 3 x 2 pairs, wherever the
    // run starts.
    for (uint16_t id = 10; id < 16; ++id) {
        const RubblePileSkins s = rubblePileSkins(id, 3, 2);
        seen.emplace_back(s.heap, s.detail);
    }
    // unique drops only neighbouring duplicates, so the pairs are sorted first. It returns the end
    // when nothing repeats.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
}

TEST(Rubble, ACollapsedHouseIsStrewnWithPilesAndItsWallsFall) {
    TestRubbleWorld world;
    Building b(0, rubbleHouse(2));
    RubbleField field(world);
    field.spreadOnLevel(b, 0);
    // The footprint counted in cells of 4 m. The pile counts multiply before they divide, in whole
    // numbers: 3 by 2 cells would give 6 * 3 / 2 = 9 piles on the ground level and 6 * 3 / 4 = 4
    // on the level above.
    const int32_t w = int32_t(std::lround(b.widthMetres() / 4.0f)), d = int32_t(std::lround(b.depthMetres() / 4.0f));
    ASSERT_EQ(field.piles().size(), size_t(w * d * 3 / 2));
    EXPECT_EQ(b.storeys[0].debrisIds.size(), field.piles().size());
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    b.footprintBounds(minX, minY, maxX, maxY);
    for (const Rubble& r : field.piles()) {
        // Piles keep 2 m inside the footprint on each side; the missing centimetre is slack for
        // float rounding.
        EXPECT_GE(r.position.x, minX + 1.99f);
        EXPECT_LE(r.position.x, maxX - 1.99f);
        EXPECT_GE(r.position.y, minY + 1.99f);
        EXPECT_LE(r.position.y, maxY - 1.99f);
    }
    field.spreadOnLevel(b, 1);
    EXPECT_EQ(b.storeys[1].debrisIds.size(), size_t(w * d * 3 / 4));
    // A level the house does not have must add nothing, which the unchanged total on the next line
    // confirms.
    field.spreadOnLevel(b, 7);  // no such level
    EXPECT_EQ(field.piles().size(), size_t(w * d * 3 / 2 + w * d * 3 / 4));

    // From intact: a piece per side and storey, the roof, and dust with each wall.
    field.spawnCollapseDebris(b, 2, true, 0);
    EXPECT_EQ(field.wallPieces().size(), 4u * 2u + 1u);
    // Eight puffs for nine pieces: the roof falls without one.
    EXPECT_EQ(world.puffs.size(), 8u);
    // Both fields report to the same world, so the first fall's puffs are removed before the
    // second is checked.
    world.puffs.clear();
    // A replayed fall makes its pieces without dust.
    RubbleField replay(world);
    replay.spawnCollapseDebris(b, 2, false, 1);
    // One piece fewer than in the first fall: with 1 instead of 0 as the last argument, the roof
    // does not come down again.
    EXPECT_EQ(replay.wallPieces().size(), 8u);
    EXPECT_TRUE(world.puffs.empty());
    // The pieces fall and are gone in the end.
    for (uint32_t t = world.now; t < world.now + 60000 && !field.wallPieces().empty(); t += 100) field.advance(t);
    // The loop also stops after 60 s of game time, so this check tells a finished fall from one
    // that ran out of time.
    EXPECT_TRUE(field.wallPieces().empty());
}

TEST(Rubble, SavedPilesReadBackAndBrokenListsAreRefusedWhole) {
    TestRubbleWorld world;
    RubbleField field(world);
    field.create(Vec3(1, 2, 3), false);
    // The two piles differ in their settle flag, so both values go through the saved form.
    field.create(Vec3(4, 5, 6), true);
    MemoryStream saved(64);
    field.save(saved);
    saved.seek(0, kSeekStart);
    RubbleField read(world);
    ASSERT_TRUE(read.load(saved));
    ASSERT_EQ(read.piles().size(), 2u);
    EXPECT_EQ(read.piles()[1].id, 2u);
    EXPECT_EQ(read.piles()[1].position, field.piles()[1].position);
    EXPECT_EQ(read.piles()[1].yaw, field.piles()[1].yaw) << "a loaded pile lies as it lay";
    EXPECT_EQ(read.nextId(), 3u);
    // Written again, the same bytes.
    MemoryStream again(64);
    read.save(again);
    ASSERT_EQ(again.size(), saved.size());
    EXPECT_TRUE(std::equal(saved.data(), saved.data() + saved.size(), again.data()));

    const std::vector<uint8_t> good(saved.data(), saved.data() + saved.size());
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> spoil;
    };
    // Each case breaks one thing. The list opens with 6 bytes, the first four being the count, low
    // byte first; each pile then takes 19: id at 0, position at 2, yaw at 14, settle flag at 18.
    // Two piles make 44 bytes. The height therefore starts at 6 + 10, and the second id at 6 + 19.
    // FF 0F turns the count into 4095, far more than the bytes hold. The last yaw is 2 to the
    // power 32, a finite number refused for its size.
    const Case cases[] = {
        {"cut short", [](std::vector<uint8_t>& b) { b.resize(b.size() - 1); }},
        {"a count beyond the bytes", [](std::vector<uint8_t>& b) { b[0] = 0xFF; b[1] = 0x0F; }},
        {"a count beyond any battle's", [](std::vector<uint8_t>& b) { b[3] = 0x80; }},
        {"id 0", [](std::vector<uint8_t>& b) { b[6] = 0; b[7] = 0; }},
        {"a twice used id", [](std::vector<uint8_t>& b) { b[6 + 19] = b[6]; b[7 + 19] = b[7]; }},
        {"a settle flag of 7", [](std::vector<uint8_t>& b) { b[6 + 18] = 7; }},
        {"a height not a number", [](std::vector<uint8_t>& b) { b[6 + 10] = 0xFF; b[6 + 11] = 0xFF; b[6 + 12] = 0xFF; b[6 + 13] = 0x7F; }},
        {"a yaw not a number", [](std::vector<uint8_t>& b) { b[6 + 14] = 0xFF; b[6 + 15] = 0xFF; b[6 + 16] = 0xFF; b[6 + 17] = 0x7F; }},
        {"a yaw of many turns", [](std::vector<uint8_t>& b) { b[6 + 14] = 0; b[6 + 15] = 0; b[6 + 16] = 0x80; b[6 + 17] = 0x4F; }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.spoil(bytes);
        MemoryStream s(64);
        s.write(bytes.data(), uint32_t(bytes.size()));
        s.seek(0, kSeekStart);
        RubbleField target(world);
        // A pile already in place shows that a refused load changes nothing: the count stays 1,
        // neither emptied nor joined by piles read before the fault.
        target.create(Vec3(9, 9, 9), false);
        EXPECT_FALSE(target.load(s)) << c.what;
        EXPECT_EQ(target.piles().size(), 1u) << c.what << ": what was there stays";
    }
}

// What a field in flight looks like at a moment: each wall piece's and case's place.
std::vector<Vec3> placesOf(const RubbleField& f) {
    std::vector<Vec3> at;
    // Wall pieces come first and cases after them, each in the field's own order. Comparing two
    // lists therefore also catches a piece that ended in one field but not in the other.
    for (const WallDebrisPiece& p : f.wallPieces()) at.push_back(p.position);
    for (const FallingDebris& c : f.launched()) at.push_back(c.position);
    return at;
}

TEST(RubbleField, AReplaysHalfSecondSlicesMoveThePiecesAsTheFramesDid) {
    // Two copies of one fall: one stepped by 50 ms frames, one by a replay's 500 ms slices.
    TestRubbleWorld frameWorld(3), sliceWorld(3);
    Building b(0, rubbleHouse(2));
    RubbleField frames(frameWorld), slices(sliceWorld);
    for (auto [field, world] : {std::pair{&frames, &frameWorld}, std::pair{&slices, &sliceWorld}}) {
        field->spawnCollapseDebris(b, 2, false, 0);
        FallingDebris c;
        c.kind = 1;
        c.position = Vec3(3, 4, 2.0f);
        c.velocity = Vec3(1, 0, 2);
        ASSERT_TRUE(field->launch(c));
        (void)world;
    }
    for (uint32_t t = 1050; t <= 4000; t += 50) {
        frameWorld.now = t;
        frames.advance(t);
        // The slices fall at 1500, 2000 and so on up to 4000, each covering ten frames. The first
        // runs from the spawn at 1000.
        if (t % 500 == 0) {
            sliceWorld.now = t;
            slices.advance(t);
            EXPECT_EQ(placesOf(slices), placesOf(frames)) << "at " << t;
        }
    }
    // Thrown up at 2 m/s from 2 m, the case lands after about 0.87 s, so the comparisons cover its
    // flight as well as its rest.
    EXPECT_EQ(slices.launched().front().landed, 1);
}

TEST(RubbleField, ACaseLaunchedInsideAStepMovesOnlyFromItsLaunch) {
    TestRubbleWorld world;
    world.ground = [](float, float) { return -100.0f; };
    RubbleField field(world);
    // Sets the field's clock to 1000. If the launch time were ignored, the step to 1050 would move
    // the case by the full 50 ms, 0.1 m instead of 0.02 m.
    field.advance(1000);
    world.now = 1040;  // the record's time, 40 ms into the slice
    FallingDebris c;
    c.kind = 2;
    c.velocity = Vec3(2, 0, 0);
    ASSERT_TRUE(field.launch(c));
    field.advance(1050);
    EXPECT_FLOAT_EQ(field.launched().front().position.x, 0.02f) << "10 ms at 2 m/s";
}

TEST(RubbleField, ARewindEmptiesTheFieldAndTheClockGoesOnFromThere) {
    TestRubbleWorld world;
    world.ground = [](float, float) { return -100.0f; };
    RubbleField field(world);
    Building b(0, rubbleHouse(2));
    field.spreadOnLevel(b, 0);
    field.spawnCollapseDebris(b, 2, false, 0);
    // Takes the field's clock far ahead of the times used after the rewind. If clear kept it, 700
    // would lie before the last step, and an unsigned difference would wrap to a huge one.
    field.advance(30000);
    world.now = 500;  // back to the turn start
    field.clear();
    EXPECT_TRUE(field.piles().empty());
    EXPECT_TRUE(field.wallPieces().empty());
    // Numbering starts over as well, so piles made again after the rewind get the ids they had
    // before.
    EXPECT_EQ(field.nextId(), 1u);
    // A case launched after the rewind moves by the time since, not since the old clock.
    world.now = 600;
    FallingDebris c;
    c.kind = 2;
    c.velocity = Vec3(1, 0, 0);
    ASSERT_TRUE(field.launch(c));
    field.advance(700);
    // 100 ms from the launch at 600, at 1 m/s. The low ground keeps the case in the air
    // throughout.
    EXPECT_FLOAT_EQ(field.launched().front().position.x, 0.1f);
}

