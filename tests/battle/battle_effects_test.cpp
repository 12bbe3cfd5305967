// The battle's effects: puffs, flashes and fires made through the battle land
// in its lists and leave them when spent; puff journal records go through the
// journal's stream form and play back as the same puffs; bad ones are refused.
#include "battle_test_support.h"

#include "battle/battle_effects.h"
#include "core/io/stream.h"
#include "engine/engine_test_clock.h"
#include "engine/effects/muzzle_flash.h"
#include "engine/effects/particles.h"
#include "journal/puff_records.h"
#include "map/battle_map.h"
#include "map/sky/wind_model.h"

#include <cstdlib>
#include <vector>

using namespace battletest;

namespace {

// The tests here set two clocks by hand, the static TestClock::gameTime and the environment's game
// time. Where an effect is made or stepped at a known moment both get the same value, so code
// reading either one sees the same now.
class BattleEffectsTest : public BattleFixture {
protected:
    enginetest::TestClock clock;
};

// Three effects go to three different places: smoke to obscurants, the flash to effectSprites, the
// fire to the effects object's own fires. One deactivationStep sweeps them all, comparing each
// with the game time.
TEST_F(BattleEffectsTest, EffectsJoinTheBattlesListsAndLeaveWhenSpent) {
    Battle& b = make(1);
    ASSERT_NE(b.effects, nullptr);
    ASSERT_EQ(effectHost, b.effects.get());
    enginetest::TestClock::gameTime = 1000;
    env.setGameTime(1000);
    makeBlackSmoke(*effectHost, Vec3(1, 2, 3), nullptr, 0.9f);
    makeMuzzleFlashStar(*effectHost, Vec3(), Vec3(1, 0, 0), 5, 0.45f);
    FireSprite* fire = makeFire(*effectHost, 500, 0, Vec3(), true, nullptr, false, 1.0f, 1.0f);
    EXPECT_EQ(b.obscurants.size(), 1u);
    EXPECT_EQ(b.effectSprites.size(), 1u);
    ASSERT_EQ(b.effects->fires.size(), 1u);

    // The flash is gone after its 60 ms, the smoke after its 30 s, the fire at its end.
    env.setGameTime(1100);
    // The flash made at 1000 ends at 1060, so at 1100 it is gone while the smoke, good until
    // 31000, has to stay.
    b.deactivationStep();
    EXPECT_TRUE(b.effectSprites.empty());
    EXPECT_EQ(b.obscurants.size(), 1u);
    // The clock is put exactly on the fire's end, so an end time equal to now already counts as
    // spent. The smoke must be over by then as well, which holds only while the fire outlasts the
    // smoke's 30 s.
    env.setGameTime(fire->endMs);
    b.deactivationStep();
    EXPECT_TRUE(b.obscurants.empty());
    EXPECT_TRUE(b.effects->fires.empty());
}

TEST_F(BattleEffectsTest, WithoutAMissionWindPuffsRiseStraightAndTheWindDrivesThemOnceSet) {
    Battle& b = make(1);
    float s, dx, dy;
    b.effects->wind(s, dx, dy);
    EXPECT_EQ(s, 0.0f);
    // Direction code 2 is a quarter turn, as codes step by an eighth of a circle. The reported
    // vector points downwind, hence dy of -1.
    b.effects->createWind(2, 9.0f, 77);
    b.effects->wind(s, dx, dy);
    EXPECT_EQ(s, 9.0f);
    EXPECT_NEAR(dy, -1.0f, 1e-6f);
    ASSERT_NE(mapHost(), nullptr);
    EXPECT_EQ(mapHost()->windModel(), b.effects->windModel.get()) << "the map's ground clutter bends in it";
    // Stepping must move the model's phase on even by a short 100 ms frame, else whatever bends in
    // the wind would stand still.
    const float phase = b.effects->windModel->phase;
    b.effects->step(100);
    EXPECT_GT(b.effects->windModel->phase, phase);
}

TEST_F(BattleEffectsTest, PuffRecordsPlayBackThroughTheJournalsStreamForm) {
    Battle& b = make(1);
    // The journal is static and outlives a battle, so it is emptied here and again at the end,
    // keeping records of one test out of the next.
    EventJournal::reset();
    PuffRecord moving;
    moving.type = PuffRecord::MovingPuff;
    moving.time = 400;
    moving.position = Vec3(5, 6, 7);
    moving.opacity = 0.55f;
    moving.side = 1;
    moving.sheet = 13;
    moving.lifeMs = 16000;
    moving.maxSize = 4.5f;
    moving.growthKind = 1;
    moving.blocksSight = 1;
    // The type is left at its default, which plays back as a black smoke puff, as the last cast
    // below checks.
    PuffRecord black;
    black.position = Vec3(1, 1, 1);
    black.velocity = Vec3(0, 0, 1);
    black.opacity = 0.9f;
    // The queue takes ownership of the posted record, hence the release of the unique pointer.
    EventJournal::post(makePuffEventRecord(moving).release());
    EventJournal::post(makePuffEventRecord(black).release());
    MemoryStream s(256);
    ASSERT_TRUE(EventJournal::writeCurrent(s));
    s.seek(0, kSeekStart);
    // Two records afterwards, not four, shows that the records read back do not pile up on the
    // ones posted before the write.
    ASSERT_TRUE(EventJournal::readCurrent(s, true));
    ASSERT_EQ(currentEventQueue.size(), 2u);
    // Applying a record makes the puff in the current battle. The queue keeps the posting order,
    // so the moving puff is obscurants[0] and the black one obscurants[1].
    for (auto& r : currentEventQueue) r->apply(r->time, r->time);
    ASSERT_EQ(b.obscurants.size(), 2u);
    auto* m = dynamic_cast<MovingPuff*>(b.obscurants[0]);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->side, 1u);
    EXPECT_EQ(m->sheet, 13);
    EXPECT_NEAR(m->maxSize, 4.5f, 0.11f);  // travels as a 9-bit root
    EXPECT_EQ(m->blocksSight, 1);
    EXPECT_NE(dynamic_cast<BlackSmokePuff*>(b.obscurants[1]), nullptr);

    // A sheet out of range does not read.
    moving.sheet = 14;
    // The two good records still queued are dropped first, so the stream holds the bad one alone
    // and the refusal can come only from its sheet. After the failed read the queue must be empty,
    // with no half-read record left to apply.
    EventJournal::clearCurrent();
    EventJournal::post(makePuffEventRecord(moving).release());
    MemoryStream bad(256);
    ASSERT_TRUE(EventJournal::writeCurrent(bad));
    bad.seek(0, kSeekStart);
    EXPECT_FALSE(EventJournal::readCurrent(bad, true));
    EXPECT_TRUE(currentEventQueue.empty());
    EventJournal::reset();
}

// What a battle's random draws shaped: the effects' looks and paths, the
// fires' lives and the battle's own timers.
std::vector<float> shapedByDraws(Battle& b) {
    // Both clocks start at the same fixed time in each run, so a difference between two runs can
    // come only from the draws and not from when the effects were made.
    enginetest::TestClock::gameTime = 1000;
    battleEnv().setGameTime(1000);
    FireSprite* fire = makeFire(*effectHost, 500, 1, Vec3(3, 4, 0), true, nullptr, true, 2.0f, 1.0f);
    makeBlackSmoke(*effectHost, Vec3(1, 2, 3), nullptr, 0.9f);
    makeGraySmoke(*effectHost, Vec3(-1, 2, 3), nullptr, 0.4f);
    makeMuzzleFlashStar(*effectHost, Vec3(), Vec3(1, 0, 0), 5, 0.45f);
    // The fire's values and the turn timers are taken before the stepping below, as the draws made
    // them.
    std::vector<float> out{float(fire->endMs), float(fire->durationMs), float(fire->frameClockStart),
                           float(fire->mirrored), float(b.aiTurnTimers[0].startMs),
                           float(b.aiTurnTimers[1].startMs)};
    // Thirty steps of 100 ms cover 3 s, long enough for the fire to smoke several times. New smoke
    // joins obscurants inside step and is advanced in the same round.
    for (uint32_t t = 1100; t <= 4000; t += 100) {
        enginetest::TestClock::gameTime = t;
        battleEnv().setGameTime(t);
        b.effects->step(100);  // the fire smokes every half second
        for (PuffSprite* p : b.obscurants) p->advance(100);
    }
    // Values are appended in list order, so two runs compare equal only if they made the same
    // puffs in the same order as well as with the same paths.
    for (std::vector<PuffSprite*>* list : {&b.obscurants, &b.effectSprites})
        for (PuffSprite* p : *list)
            for (float v : {p->position.x, p->position.y, p->position.z, p->velocity.x, p->velocity.y, p->velocity.z,
                            p->axis.x, p->axis.y, p->axis.z, float(p->mirrored)})
                out.push_back(v);
    return out;
}

TEST_F(BattleEffectsTest, TwoBattlesOfOneSeedMakeTheSamePuffsWhateverTheSystemGeneratorDid) {
    // The first two runs share seed 4242 and the third has 4243. Equality of the first two proves
    // the draws repeat, and the third proves the values depend on the seed at all.
    const auto runs = runsOfSeeds(4242, 4243, [](Battle& b) {
        // The timers are drawn anew before shapedByDraws reads aiTurnTimers, so their start times
        // take part in the comparison.
        b.rerandomizeTimers();
        std::vector<float> out = shapedByDraws(b);
        // Two smokes are made directly and the flash lies in another list, so more than four means
        // the fire added at least three.
        EXPECT_GT(b.obscurants.size(), 4u);  // the fire's smoke joined the two puffs
        return out;
    });
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_NE(runs[0], runs[2]);
}

TEST_F(BattleEffectsTest, TheMissionsWindCodesSetTheWindAndAnOutOfRangeCodeTakesTheNearestRow) {
    Battle& b = make(1);
    struct Case {
        int32_t strength, direction;
        float speed, downX, downY;
    };
    // The downwind vector is minus the cosine and sine of the code times 45 degrees: code 6 is 270
    // degrees, giving (0, 1). Strengths are clamped to the table, so -3 gives the same 0.32186 as
    // row 0, and 9 the speed of the last row.
    for (const Case& c : {Case{3, 2, 16.09f, 0.0f, -1.0f}, Case{0, 0, 0.32186f, -1.0f, 0.0f},
                          Case{9, 4, 40.23f, 1.0f, 0.0f}, Case{-3, 6, 0.32186f, 0.0f, 1.0f}}) {
        SCOPED_TRACE(testing::Message() << c.strength << " " << c.direction);
        b.effects->setMissionWind(c.strength, c.direction);
        float s, dx, dy;
        b.effects->wind(s, dx, dy);
        EXPECT_EQ(s, c.speed);
        EXPECT_NEAR(dx, c.downX, 1e-6f);
        EXPECT_NEAR(dy, c.downY, 1e-6f);
    }
    EXPECT_EQ(windStrengthRow(2).puffLifeUnit, 120u);
    EXPECT_EQ(windStrengthRow(4).puffIntervalSeconds, 2u);
}

TEST_F(BattleEffectsTest, WindFiresAndPuffsGoIntoASavedGameAndComeBack) {
    Battle& b = make(1);
    enginetest::TestClock::gameTime = 2000;
    env.setGameTime(2000);
    b.effects->setMissionWind(2, 3);
    makeFire(*effectHost, 500, 1, Vec3(1, 2, 0), true, nullptr, true, 2.0f, 3.0f);
    makeFire(*effectHost, 800, 0, Vec3(4, 5, 0), true, nullptr, false, 1.0f, 1.5f);
    makeBlackSmoke(*effectHost, Vec3(1, 2, 3), nullptr, 0.9f);
    makeGraySmoke(*effectHost, Vec3(2, 2, 3), nullptr, 0.4f);
    makeMovingPuff(*effectHost, Vec3(3, 2, 3), 13, 9000, 2, nullptr, nullptr, true, false, 0, 4.0f, 0.5f);
    makeMuzzleFlashStar(*effectHost, Vec3(), Vec3(1, 0, 0), 5, 0.45f);  // a flash is not saved
    MemoryStream saved(1024);
    // The three sections lie back to back in one stream without a seek between them, so they must
    // be read in the order they were written.
    b.effects->writeWind(saved);
    b.effects->writeFires(saved);
    b.effects->writePuffs(saved);
    // The end time and the puff's size are copied out before the second battle is made, so the
    // checks after that read nothing from the first.
    const uint32_t endMs = b.effects->fires[1]->endMs;
    // Made while the phase records, the puff has the size its record carries.
    const auto* made = dynamic_cast<const MovingPuff*>(b.obscurants[2]);
    ASSERT_NE(made, nullptr);
    // The size is already rounded to a step the record can carry, so it may differ from 4.0 by up
    // to 0.12. The rounded value is kept because the loaded puff must match it exactly, with no
    // second loss.
    const float madeSize = made->maxSize;
    EXPECT_NEAR(madeSize, 4.0f, 0.12f);

    Battle& c = make(1);
    saved.seek(0, kSeekStart);
    ASSERT_TRUE(c.effects->readWind(saved));
    ASSERT_TRUE(c.effects->readFires(saved));
    ASSERT_TRUE(c.effects->readPuffs(saved, 155u));
    // Nothing left over shows that each reader consumed exactly what its writer produced. A reader
    // one field short would shift the sections after it.
    EXPECT_EQ(saved.remaining(), 0u);
    ASSERT_NE(c.effects->windModel, nullptr);
    EXPECT_EQ(c.effects->windModel->strength, 6.437f);
    EXPECT_NEAR(c.effects->windModel->direction, 3 * 3.14159265f / 4, 1e-6f);
    ASSERT_EQ(c.effects->fires.size(), 2u);
    EXPECT_EQ(c.effects->fires[1]->endMs, endMs);
    EXPECT_EQ(c.effects->fires[0]->smokeKind, 1u);
    ASSERT_EQ(c.obscurants.size(), 3u);
    auto* moving = dynamic_cast<MovingPuff*>(c.obscurants[2]);
    ASSERT_NE(moving, nullptr);
    EXPECT_EQ(moving->maxSize, madeSize);
    EXPECT_EQ(moving->growthKind, 2u);
    EXPECT_TRUE(c.effectSprites.empty());
}

TEST_F(BattleEffectsTest, DamagedSavedSectionsAreRefused) {
    Battle& b = make(1);
    // More fires than the bytes could hold, a cut-short wind, a negative count.
    MemoryStream s(64);
    // A count of 1000 is followed by only four more bytes. The reader has to fail without leaving
    // any fires behind.
    writeU32(s, 1000);
    writeU32(s, 0);
    s.seek(0, kSeekStart);
    EXPECT_FALSE(b.effects->readFires(s));
    EXPECT_TRUE(b.effects->fires.empty());
    MemoryStream cut(8);
    writeU32(cut, 7);
    cut.seek(0, kSeekStart);
    EXPECT_FALSE(b.effects->readWind(cut));
    EXPECT_EQ(b.effects->windModel, nullptr);
    MemoryStream negative(8);
    // As a signed number this count is -1. Here the reader reports success and adds no puffs,
    // where the two sections above report failure.
    writeU32(negative, 0xFFFFFFFFu);
    negative.seek(0, kSeekStart);
    EXPECT_TRUE(b.effects->readPuffs(negative, 155u));
    EXPECT_TRUE(b.obscurants.empty());
}

}  // namespace

namespace {

class BattleFiresTest : public BattleFixture {
protected:
    enginetest::TestClock clock;
};

TEST_F(BattleFiresTest, AFireStartsAwayFromOthersAndNeverBesideOneUnlessForced) {
    Battle& b = make(1);
    env.setGameTime(3000);
    const Vec3 at(40.0f, 30.0f, 0.0f);
    struct Case {
        const char* what;
        Vec3 offset;
        bool forced;
        bool made;
        bool smoke;  // a fire alone smokes; one beside another does not
    } cases[] = {
        {"the first fire", Vec3(0, 0, 0), false, true, true},
        {"0.2 m from it", Vec3(0.2f, 0, 0), false, false, false},
        {"0.3 m from it", Vec3(0, 0.3f, 0), false, false, false},
        {"0.2 m from it, forced", Vec3(0, -0.2f, 0), true, true, false},
        {"1.2 m from them", Vec3(1.2f, 0.1f, 0), false, true, false},
        {"5 m from them", Vec3(0, 5.0f, 0), false, true, true},
    };
    size_t count = 0;
    // The cases build on one another: each new fire is judged against those made by the earlier
    // rows, so their order matters. The last one, 5 m from the first, is still about 5.04 m from
    // the fire at (1.2, 0.1) and so counts as alone.
    for (const Case& c : cases) {
        FireSprite* fire = b.effects->startFireAt(at + c.offset, c.forced, 2.0f);
        EXPECT_EQ(fire != nullptr, c.made) << c.what;
        if (c.made) ++count;
        ASSERT_EQ(b.effects->fires.size(), count) << c.what;
        if (!fire) continue;
        EXPECT_EQ(b.effects->fires.back().get(), fire) << c.what;
        EXPECT_TRUE(fire->registered) << c.what;
        // Either gray smoke passes for a lone fire, while a fire beside another must have exactly
        // None.
        const bool smokes = fire->smokeKind == uint32_t(SmokeKind::DenseGray) ||
                            fire->smokeKind == uint32_t(SmokeKind::ThinGray);
        EXPECT_EQ(smokes, c.smoke) << c.what;
        if (!c.smoke) EXPECT_EQ(fire->smokeKind, uint32_t(SmokeKind::None)) << c.what;
        // Grows over 1 to 9 s to a small flame: size factor 2 gives up to
        // 0.9 m wide and 0.22 m high.
        EXPECT_GE(fire->growMs, 1000u) << c.what;
        EXPECT_LT(fire->growMs, 9000u) << c.what;
        EXPECT_GE(fire->width, 0.3f) << c.what;
        EXPECT_LE(fire->width, 0.9f) << c.what;
        EXPECT_GE(fire->height, 0.08f) << c.what;
        EXPECT_LE(fire->height, 0.22f) << c.what;
        EXPECT_EQ(fire->position.x, (at + c.offset).x) << c.what;
        EXPECT_TRUE(fire->isActive()) << c.what;
    }
}

TEST_F(BattleFiresTest, TheSizeFactorScalesTheFlameAndTheDrawsComeFromTheBattlesSeed) {
    const auto runs = runsOfSeeds(515, 516, [this](Battle& b) {
        env.setGameTime(1000);
        std::vector<float> out;
        for (int i = 0; i < 6; ++i) {
            // The fires stand 4 m apart, far enough for each to start unforced. The first three
            // have size factor 0 and the last three 1, so the sizes in the result can vary with
            // the draws too.
            FireSprite* f = b.effects->startFireAt(Vec3(10.0f + 4.0f * float(i), 10.0f, 0.0f), false,
                                                   i < 3 ? 0.0f : 1.0f);
            // A fatal assertion cannot be used in a lambda that returns a value, so a missing fire
            // is reported here and then skipped before it is dereferenced.
            EXPECT_NE(f, nullptr);
            if (!f) continue;
            if (i < 3) {
                // Size factor 0: the least flame.
                EXPECT_FLOAT_EQ(f->width, 0.3f);
                EXPECT_FLOAT_EQ(f->height, 0.08f);
            }
            out.insert(out.end(), {float(f->growMs), f->width, f->height, float(f->smokeKind), float(f->endMs)});
        }
        return out;
    });
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_NE(runs[0], runs[2]);
}

}  // namespace
