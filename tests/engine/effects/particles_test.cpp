// Fires, smoke and dust, muzzle flashes and rocket flames: growth and fade
// laws, wind drift, smoke emission, journal records, saved records with their
// version gates and their bad-input rules, exhaust slots and trails.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/io/stream.h"
#include "engine/effect_test_host.h"
#include "engine/engine_test_clock.h"
#include "engine/effects/muzzle_flash.h"
#include "engine/effects/particles.h"

namespace {

using enginetest::TestClock;
using enginetest::TestEffectHost;

// The shared fixture of these tests: puffs, fires, flashes, lights and journal records collect in
// host, while the clock is moved by hand, so an effect's age is exactly what a test has advanced.
class Particles : public ::testing::Test {
protected:
    TestClock clock;
    TestEffectHost host;
    // gameTime is a static of TestClock and so is not tied to one test; setting it here gives all
    // tests the same starting time.
    void SetUp() override { TestClock::gameTime = 100000; }
    // Runs the puff's own step over ms of game time in frames of frameMs.
    void run(PuffSprite& p, uint32_t ms, uint32_t frameMs = 50) {
        // The clock moves before the puff does, so the step already sees the new time. A span that
        // is no multiple of frameMs is rounded up to whole frames: 990 ms in frames of 10 is 99
        // steps, 20000 ms in frames of 250 is 80.
        for (uint32_t t = 0; t < ms; t += frameMs) {
            clock.advance(frameMs);
            p.advance(int32_t(frameMs));
        }
    }
};

TEST_F(Particles, BlackSmokeGrowsAndFadesByItsLaw) {
    BlackSmokePuff* p = makeBlackSmoke(host, Vec3(10, 20, 1), nullptr, 1.0f);
    ASSERT_EQ(host.puffs.size(), 1u);
    EXPECT_EQ(p->sheet, uint32_t(EffectSheet::SmokeBlack));
    run(*p, 15000);
    EXPECT_NEAR(p->halfWidth * 2.0f, 3.79f, 0.01f);
    EXPECT_NEAR(p->halfHeight * 2.0f, 3.79f, 0.01f);
    EXPECT_NEAR(p->fade, 0.45f, 0.001f);
    EXPECT_NEAR(p->velocity.length(), 0.6f * 3.79f, 0.01f);  // speed tied to size
    // The bounding radius is half the diagonal of the square sprite: a side of 3.79 gives 1.895 x
    // 1.414, about 2.68.
    EXPECT_NEAR(p->bounds.radius, std::sqrt(2.0f) * 3.79f / 2.0f, 0.01f);
    // This brings the age to 29950 ms, one frame short of the 30000 ms life, where the fade has
    // all but reached zero while the puff still exists.
    run(*p, 14950);
    EXPECT_NEAR(p->fade, 0.0f, 0.01f);
    EXPECT_NEAR(smokeSizeAt(30000), 12.05f, 0.01f);  // its size as its life ends
    // At 30050 ms the puff is past its end. It is not stepped again, so alive() has to judge by
    // the clock and not by a flag set in advance().
    clock.advance(100);
    EXPECT_FALSE(p->alive());
}

TEST_F(Particles, GraySmokeKeepsItsOwnSizeAndEndsNearlyClear) {
    GraySmokePuff* a = makeGraySmoke(host, Vec3(1.1f, 2.3f, 0.4f), nullptr, 0.4f);
    GraySmokePuff* b = makeGraySmoke(host, Vec3(5.7f, 2.3f, 0.4f), nullptr, 0.4f);
    // Stepping the first puff moves the clock they share, so the second one ages as well without
    // being stepped; its advance(0) below then brings it up to date from the time alone.
    run(*a, 19950);
    clock.advance(0);
    b->advance(0);
    EXPECT_GE(a->sizeFactor, 0.01f);
    EXPECT_LE(a->sizeFactor, 0.35f);
    // Both puffs have the same opacity and nearly the same age, so the difference must come from a
    // factor of their own.
    EXPECT_NE(a->sizeFactor, b->sizeFactor);
    const float factor = a->sizeFactor;
    // Another step with no time passed must leave the factor alone. If it were drawn anew in each
    // step, the puff would flicker in size.
    a->advance(0);
    EXPECT_EQ(a->sizeFactor, factor);
    // The fade is scaled by the opacity given at creation: 0.089 x 0.4 is about 0.036 near the end
    // of the life.
    EXPECT_NEAR(a->fade, 0.089f * 0.4f, 0.002f);
}

TEST_F(Particles, MovingPuffCurvesFollowTheirGrowthKind) {
    // Each row is a growth kind, the fraction of life passed, and the expected size and fade
    // factors. Kind 0 at half its life gives 0.5 to the power 0.22, about 0.859 of full size, and
    // a fade of 0.8 x 0.83335, about 0.667.
    const struct {
        uint32_t kind;
        float f, growth, fade;
    } cases[] = {
        {3, 1.0f, 0.999f, 0.0004f}, {3, 0.2f, 0.5584f, 1.0f},      {0, 0.5f, std::pow(0.5f, 0.22f), 0.8f * 0.83335f},
        {2, 0.3f, std::pow(0.3f, 0.3f), 0.8f}, {4, 1.0f, 1.0f, 0.0f}, {1, 0.5f, std::pow(0.5f, 0.17f), 0.7963f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        float g, fade;
        movingPuffCurves(c.kind, c.f, g, fade);
        EXPECT_NEAR(g, c.growth, 1e-3f);
        EXPECT_NEAR(fade, c.fade, 1e-3f);
    }
    MovingPuff* p = makeMovingPuff(host, Vec3(), 12, 1000, 3, nullptr, nullptr, false, false, 0, 2.0f, 0.5f);
    // Stops 10 ms before the 1000 ms life ends, at a fraction of 0.99, where kind 3 has nearly its
    // final growth of 0.999; with a maximum size of 2 the half width is then close to 0.999.
    run(*p, 990, 10);
    EXPECT_NEAR(p->halfWidth, 2.0f * 0.999f / 2.0f, 0.01f);
}

TEST_F(Particles, PuffsDriftTowardTheWindAtTheirOwnRate) {
    host.windStrength = 10.0f;
    host.downX = 0.0f;
    host.downY = -1.0f;
    // An explicit zero velocity makes the whole of the wind's pull the gap to be closed, which the
    // closed formula below relies on.
    const Vec3 still;
    MovingPuff* moving = makeMovingPuff(host, Vec3(), 12, 60000, 1, &still, nullptr, false, false, 0, 1.0f, 1.0f);
    // 80 frames of 250 ms make the 20 s. The factor (1 - 4e-4)^200 is about 0.923, so the puff has
    // picked up some 7.7% of the target, about -0.54 in y.
    run(*moving, 20000, 250);  // long frames are eased in steps of 100 ms
    // Target (0, -7): after 20 s at 4e-6 per ms the gap shrinks to (1 - 4e-4)^200.
    EXPECT_NEAR(moving->velocity.y, -7.0f * (1.0f - std::pow(1.0f - 4e-4f, 200.0f)), 0.01f);
    EXPECT_NEAR(moving->velocity.x, 0.0f, 1e-5f);
}

TEST_F(Particles, PuffRecordsRoundTripWithTheirVersionGates) {
    host.recording = false;
    const Vec3 v(0.5f, -0.25f, 1.0f);
    MovingPuff* m = makeMovingPuff(host, Vec3(3, 4, 5), 13, 16000, 4, &v, nullptr, false, true, 250, 4.5f, 0.55f);
    // Set by hand to a value other than 2, the side a reader gives to files without the byte, so a
    // stored side can be told from the default.
    m->side = 1;
    // Separates the two puffs' time stamps and moves the clock off the first one's, so its times
    // can match after reading only if they come from the record.
    clock.advance(700);
    BlackSmokePuff* b = makeBlackSmoke(host, Vec3(7, 8, 9), &v, 0.9f);

    MemoryStream sm(64), sb(64);
    m->write(sm);
    b->write(sb);
    ASSERT_EQ(sm.size(), 58u);
    ASSERT_EQ(sb.size(), 52u);
    // The versions lie on both sides of the two gates: 22 and 23 around the sight byte, 37 and 38
    // around the side byte, and 120 well past both.
    for (uint32_t version : {22u, 23u, 37u, 38u, 120u}) {
        SCOPED_TRACE(version);
        // Files older than the gates lack the bytes: strip them as such a file would.
        std::vector<uint8_t> mb(sm.data(), sm.data() + 58), bb(sb.data(), sb.data() + 52);
        // The later byte goes first. Taking out byte 51 before it would shift the side down to
        // index 56, and the wrong byte would be erased.
        if (version < 38) mb.erase(mb.begin() + 57);
        if (version < 23) {
            mb.erase(mb.begin() + 51);
            bb.erase(bb.begin() + 51);
        }
        // Both records share one stream, so the second is read correctly only if the first took
        // exactly its own bytes for that version: 56, 57 or 58 for the moving puff.
        MemoryStream in(128);
        in.write(mb.data(), uint32_t(mb.size()));
        in.write(bb.data(), uint32_t(bb.size()));
        in.seek(0, kSeekStart);
        const size_t before = host.puffs.size();
        // The caller doesn't say which kind of puff to expect; the reader finds it from the
        // record, and the casts check its choice.
        auto* rm = dynamic_cast<MovingPuff*>(readParticleEffect(host, in, version));
        ASSERT_NE(rm, nullptr);
        auto* rb = dynamic_cast<BlackSmokePuff*>(readParticleEffect(host, in, version));
        ASSERT_NE(rb, nullptr);
        EXPECT_EQ(in.remaining(), 0u);
        EXPECT_EQ(host.puffs.size(), before + 2);
        EXPECT_EQ(rm->timeStamp, m->timeStamp);
        EXPECT_EQ(rm->lifeStart, m->lifeStart);
        EXPECT_EQ(rm->lifeEnd, m->lifeEnd);
        EXPECT_EQ(rm->sheet, 13);
        EXPECT_EQ(rm->growthKind, 4u);
        EXPECT_EQ(rm->maxSize, 4.5f);
        EXPECT_EQ(rm->opacity, 0.55f);
        EXPECT_EQ(rm->blocksSightAlways, 1);
        EXPECT_EQ(rm->blocksSight, version >= 23 ? 0 : 1);  // old files: every puff blocks sight
        // A file from before version 38 has no side byte, and its puffs get side 2 whatever the
        // saved one had.
        EXPECT_EQ(rm->side, version >= 38 ? 1u : 2u);
        EXPECT_EQ(rm->position.x, 3.0f);
        EXPECT_EQ(rb->timeStamp, b->timeStamp);
        EXPECT_EQ(rb->opacity, 0.9f);
        // The saved heading, at the speed its size gives.
        EXPECT_NEAR(rb->velocity.normalizedClamped().x, v.normalizedClamped().x, 1e-5f);
        EXPECT_GT(rb->halfWidth, 0.01f);  // sized by the update with dt 0
    }
}

TEST_F(Particles, BadParticleRecordsMakeNothing) {
    MovingPuff* m = makeMovingPuff(host, Vec3(3, 4, 5), 12, 1600, 1, nullptr, nullptr, false, false, 0, 1.5f, 1.0f);
    MemoryStream s(64);
    m->write(s);
    std::vector<uint8_t> good(s.data(), s.data() + s.size());
    // A row either overwrites one byte of a good record or, when cutTo is not 0, shortens it. As 0
    // already means no cut, a cutTo of 1 stands for an empty stream.
    const struct {
        const char* what;
        size_t offset;
        uint8_t value;
        size_t cutTo;
    } cases[] = {
        {"sheet 14", 22, 14, 0},       {"sheet 255", 22, 255, 0},     {"growth kind 5", 56, 5, 0},
        {"side 3", 57, 3, 0},          {"NaN x", 30, 0xFF, 0},        {"cut in the position", 0, 0, 33},
        {"cut before the side", 0, 0, 57}, {"empty", 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good;
        if (c.cutTo) bytes.resize(c.cutTo == 1 ? 0 : c.cutTo);
        else bytes[c.offset] = c.value;
        // The x coordinate lies in bytes 27 to 30, low byte first. 0xFF in byte 30 alone would
        // still leave a huge finite number, since the lowest exponent bit is in byte 29; with 0xC0
        // there the value is 0xFFC00000, a NaN.
        if (std::string(c.what) == "NaN x") bytes[29] = 0xC0, bytes[28] = 0;
        MemoryStream in(64);
        if (!bytes.empty()) in.write(bytes.data(), uint32_t(bytes.size()));
        in.seek(0, kSeekStart);
        // Counted before the read, because a refused record must leave no trace: neither a
        // half-built puff in the host nor a new journal record.
        const size_t before = host.puffs.size(), posted = host.records.size();
        EXPECT_EQ(readParticleEffect(host, in, 120), nullptr);
        EXPECT_EQ(host.puffs.size(), before);
        EXPECT_EQ(host.records.size(), posted);
    }
}

TEST_F(Particles, JournalRecordsPlayBackAsTheSamePuffs) {
    const Vec3 v(0, 0, 1);
    makeBlackSmoke(host, Vec3(1, 2, 3), &v, 0.9f);
    makeGraySmoke(host, Vec3(1, 2, 3), &v, 0.4f);
    host.visibleSide = 0;
    static const char owner = 0;  // any entity: the host answers side 0 for it
    makeMovingPuff(host, Vec3(4, 5, 6), 13, 20000, 1, nullptr, reinterpret_cast<const GameEntity*>(&owner), true,
                   false, 30, 4.5f, 1.0f);
    ASSERT_EQ(host.records.size(), 3u);
    EXPECT_EQ(host.records[0].type, PuffRecord::BlackSmoke);
    EXPECT_EQ(host.records[1].type, PuffRecord::GraySmoke);
    // Copied out of the list, as it serves later as the good record from which the bad ones are
    // made.
    const PuffRecord moving = host.records[2];
    EXPECT_EQ(moving.type, PuffRecord::MovingPuff);
    EXPECT_EQ(moving.side, 0u);
    EXPECT_EQ(moving.sheet, 13u);
    EXPECT_EQ(moving.lifeMs, 20000u);
    EXPECT_EQ(moving.delayMs, 30u);
    EXPECT_EQ(moving.blocksSight, 1);

    // The puffs are cleared so that those found afterwards can have come from the records alone.
    host.recording = false;
    host.puffs.clear();
    // The loop walks a copy of the list, so it stays valid even if applying a record were to add
    // to host.records.
    for (const PuffRecord& r : std::vector<PuffRecord>(host.records)) EXPECT_TRUE(applyPuffRecord(host, r));
    ASSERT_EQ(host.puffs.size(), 3u);
    auto* m = dynamic_cast<MovingPuff*>(host.puffs[2].get());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->side, 0u);
    EXPECT_EQ(m->maxSize, 4.5f);
    EXPECT_EQ(m->lifeEnd - m->lifeStart, 20000u);

    PuffRecord bad = moving;
    // Each function spoils one field of a fresh copy, so a refusal can be put down to that field.
    // The plus sign turns the lambdas into plain function pointers, which gives the list a single
    // type.
    for (auto mend : {+[](PuffRecord& r) { r.sheet = 14; }, +[](PuffRecord& r) { r.growthKind = 5; },
                      +[](PuffRecord& r) { r.side = 3; }, +[](PuffRecord& r) { r.type = 69; },
                      +[](PuffRecord& r) { r.opacity = std::nanf(""); }}) {
        bad = moving;
        mend(bad);
        EXPECT_FALSE(applyPuffRecord(host, bad));
    }
    // Still the three replayed puffs: the five refused records added none.
    EXPECT_EQ(host.puffs.size(), 3u);
}

TEST_F(Particles, FiresLiveTheirKindsSpanAndGoOutWithoutSupport) {
    // The life span varies from fire to fire, so the limits are checked on 40 of each kind. The
    // division drops part minutes, so a result of 25 covers anything below 26 minutes.
    for (int i = 0; i < 40; ++i) {
        FireSprite* quiet = makeFire(host, 1000, 0, Vec3(), true, nullptr, true, 2.0f, 3.0f);
        const uint32_t minutes = (quiet->endMs - quiet->timeStamp) / 60000;
        EXPECT_GE(minutes, 10u);
        EXPECT_LE(minutes, 25u);
        FireSprite* smoky = makeFire(host, 1000, 1, Vec3(), true, nullptr, true, 2.0f, 3.0f);
        const uint32_t smokyMinutes = (smoky->endMs - smoky->timeStamp) / 60000;
        EXPECT_GE(smokyMinutes, 25u);
        EXPECT_LE(smokyMinutes, 30u);
    }
    EXPECT_EQ(host.fires.size(), 80u);

    // These two pass false where the fires above pass true, which leaves their height to decide:
    // the one at 0.04 stays lit at its update, the one at 2.0 goes out.
    FireSprite* low = makeFire(host, 1000, 0, Vec3(0, 0, 0.04f), true, nullptr, false, 2.0f, 3.0f);
    FireSprite* high = makeFire(host, 1000, 0, Vec3(0, 0, 2.0f), true, nullptr, false, 2.0f, 3.0f);
    clock.advance(50);
    low->update();
    // Taken before the update, since growing raises the centre; the check below compares the new
    // base with this height.
    const float z = high->position.z;
    high->update();
    EXPECT_TRUE(low->isActive());
    EXPECT_FALSE(high->isActive());
    // The flame grows with its base kept in place.
    EXPECT_NEAR(high->position.z - high->halfHeight, z - 0.0015f, 1e-4f);
    // 50 ms of a 1000 ms growth is 5% of the full height: 3.0 x 0.05 / 2 = 0.075.
    EXPECT_NEAR(low->halfHeight, 3.0f * 0.05f / 2.0f, 1e-5f);
    // At 1050 ms the growth time is over, so the flame is marked grown and held at its full width
    // of 2.0, a half width of 1.0.
    clock.advance(1000);
    low->update();
    EXPECT_EQ(low->grown, 1);
    EXPECT_FLOAT_EQ(low->halfWidth, 1.0f);
}

TEST_F(Particles, AFireSmokesOncePerFrameAtItsKindsInterval) {
    FireSprite* fire = makeFire(host, 100, 1, Vec3(5, 5, 0), true, nullptr, true, 1.0f, 1.0f);
    // Still too early for a first puff from smoke kind 1.
    clock.advance(499);
    fire->update();
    EXPECT_TRUE(host.puffs.empty());
    clock.advance(1600);  // three intervals in one frame
    fire->update();
    // A long frame isn't made up for with several puffs; otherwise a stall would release a whole
    // burst of smoke at one spot.
    ASSERT_EQ(host.puffs.size(), 1u);
    EXPECT_NE(dynamic_cast<BlackSmokePuff*>(host.puffs[0].get()), nullptr);
    EXPECT_EQ(host.puffs[0]->opacity, 0.9f);
    // The smoke starts within 0.14 of the fire's own x, not exactly on it.
    EXPECT_NEAR(host.puffs[0]->position.x, 5.0f, 0.14f);
    EXPECT_EQ(host.records.size(), 1u);

    // Kind 3 smokes more slowly and thinly: nothing after 1000 ms, one puff of opacity 0.2 after
    // 1500. The first fire is not updated again, so a new puff can only come from this one.
    FireSprite* thin = makeFire(host, 100, 3, Vec3(), true, nullptr, true, 1.0f, 1.0f);
    clock.advance(1000);
    thin->update();
    EXPECT_EQ(host.puffs.size(), 1u);
    clock.advance(500);
    thin->update();
    ASSERT_EQ(host.puffs.size(), 2u);
    EXPECT_EQ(host.puffs[1]->opacity, 0.2f);
}

TEST_F(Particles, FireRecordsRoundTripAndBadOnesMakeNothing) {
    const Vec3 extent(0, 0.5f, 1);
    FireSprite* fire = makeFire(host, 3000, 2, Vec3(11, 12, 0), true, &extent, true, 1.5f, 2.5f);
    clock.advance(700);
    fire->update();
    MemoryStream s(64);
    fire->write(s);
    ASSERT_EQ(s.size(), FireSprite::kRecordBytes);
    s.seek(0, kSeekStart);
    // The record is read 5 s after it was written, so time stamps taken from the current clock
    // would not match the saved ones.
    clock.advance(5000);
    FireSprite* back = readFireSprite(host, s);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->timeStamp, fire->timeStamp);
    EXPECT_EQ(back->endMs, fire->endMs);
    EXPECT_EQ(back->lastSmokeMs, fire->lastSmokeMs);
    EXPECT_EQ(back->growMs, 3000u);
    EXPECT_EQ(back->smokeKind, 2u);
    EXPECT_EQ(back->width, 1.5f);
    EXPECT_EQ(back->registered, 1);
    EXPECT_EQ(back->axis.y, 0.5f);
    EXPECT_EQ(host.fires.size(), 2u);

    std::vector<uint8_t> bytes(s.data(), s.data() + s.size());
    MemoryStream cut(64);
    // One byte short of the 50 byte record, so that just the last field is incomplete.
    cut.write(bytes.data(), 49);
    cut.seek(0, kSeekStart);
    EXPECT_EQ(readFireSprite(host, cut), nullptr);
    bytes[21] = 0x7F, bytes[20] = 0x80, bytes[19] = 0, bytes[18] = 0;  // width = infinity
    MemoryStream inf(64);
    inf.write(bytes.data(), 50);
    inf.seek(0, kSeekStart);
    EXPECT_EQ(readFireSprite(host, inf), nullptr);
    // Still the original and the one good copy; neither bad record left a fire behind.
    EXPECT_EQ(host.fires.size(), 2u);
}

TEST_F(Particles, MuzzleEffectsShrinkAndGlowOverTheirLife) {
    MuzzleFlashStar* star = makeMuzzleFlashStar(host, Vec3(1, 1, 1), Vec3(0, 1, 0), 5, 0.45f);
    MuzzleFlashBlast* blast = makeMuzzleFlashBlast(host, Vec3(1, 1, 1), Vec3(0, 1, 0), 2, 0.5f);
    MuzzleFire* fire = makeMuzzleFire(host, Vec3(), 100, 0, 8, 1.0f);
    EXPECT_EQ(host.flashes.size(), 3u);
    clock.advance(30);
    star->advance(30);
    blast->advance(30);
    fire->advance(30);
    // After 30 ms both the star and the blast are down to half their full size, 0.225 for the star
    // and 0.25 for the length of the blast, whose width stays at 0.15 of its length.
    EXPECT_NEAR(star->halfWidth * 2.0f, 0.45f / 2.0f, 1e-4f);
    EXPECT_NEAR(blast->halfHeight * 2.0f, 0.25f, 1e-4f);
    EXPECT_NEAR(blast->halfWidth * 2.0f, 0.25f * 0.15f, 1e-4f);
    // The blast stretches from the muzzle along the barrel.
    EXPECT_NEAR(blast->position.y - blast->halfHeight, 1.0f, 1e-5f);
    // Muzzle fire at 30% of its life: 0.7 + 0.75 x 0.7 of full size, light past its window.
    EXPECT_NEAR(fire->halfWidth * 2.0f, 1.8f - 1.6f * 0.7f, 1e-4f);
    // The light falls with 0.45 minus the fraction of life passed, scaled by the flame's current
    // size. At 0.3 that is 0.15 x 200 x 0.34 x 0.34, about 3.47.
    EXPECT_NEAR(fire->currentAlpha(), (0.45f - 0.3f) * 200.0f * fire->halfWidth * fire->halfHeight, 1e-3f);
    clock.advance(20);
    fire->advance(20);
    // At 50 of 100 ms the fraction is past 0.45 and the formula would turn negative; the alpha is
    // held at exactly 0 instead.
    EXPECT_EQ(fire->currentAlpha(), 0.0f);
}

// A fire read back from a saved game stands where the saved one stood, at the
// size it had grown to, and burns on exactly as the one never saved: its
// record holds the flame's centre, which growing it again from nothing would
// raise a second time (and a raised fire no longer stands on the ground).
TEST_F(Particles, AFireReadBackStandsAndGrowsOnAsTheOneNeverSaved) {
    // Growth takes 3000 ms, so one case saves the flame in the middle of it and the other after it
    // has finished.
    struct Case {
        const char* what;
        uint32_t savedAfterMs;
    } cases[] = {{"half grown", 1500}, {"fully grown", 4000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the fires of the case before; pointers to them must not be used after this.
        host.fires.clear();
        FireSprite* fire = makeFire(host, 3000, 0, Vec3(11, 12, 0), true, nullptr, false, 0.6f, 0.15f);
        for (uint32_t t = 0; t < c.savedAfterMs; t += 100) {
            clock.advance(100);
            fire->update();
        }
        MemoryStream s(64);
        fire->write(s);
        s.seek(0, kSeekStart);
        FireSprite* back = readFireSprite(host, s);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->position, fire->position);
        EXPECT_EQ(back->halfHeight, fire->halfHeight);
        EXPECT_EQ(back->halfWidth, fire->halfWidth);
        // 40 frames of 100 ms carry the half grown fire from 1500 to 5500 ms, through the rest of
        // its growth and beyond it.
        for (int frame = 0; frame < 40; ++frame) {
            clock.advance(100);
            fire->update();
            back->update();
            // Exact equality is meant: both fires see the same clock and must do the same sums.
            // ASSERT stops at the first frame where they part.
            ASSERT_EQ(back->position, fire->position) << "frame " << frame;
            ASSERT_EQ(back->halfHeight, fire->halfHeight) << "frame " << frame;
        }
        EXPECT_TRUE(back->isActive()) << "still on the ground";
        // The centre stands half a flame above the ground, so the base is still at height 0.
        EXPECT_NEAR(back->position.z, back->halfHeight, 1e-3f);
    }
}

// Adds what a rocket flame needs from its round: the table row it burns by, the projectile's
// position and velocity, and who fired it. Tests fill in the row fields they need.
class RocketFlames : public Particles {
protected:
    RocketFlameRow row;
    ExhaustSource projectile{Vec3(0, 0, 10), Vec3(0, 0, 0), Quaternion()};
    ExhaustFirer firer{nullptr, 1.7f};
};

TEST_F(RocketFlames, BurnWindowsFollowTheRow) {
    row.ignitionDelayMs = 1;
    // With a delay of 1 and the other times left at their defaults, the flame burns at all the
    // ages tried, even at 0.
    RocketFlame always(host, &row, false);
    for (uint32_t age : {0u, 500u, 100000u}) EXPECT_TRUE(always.burningAt(age)) << age;
    // The flame holds a pointer to the row, so these changes reach the one already built. The row
    // must therefore outlive its flames.
    row.ignitionDelayMs = 200;
    row.firstBurnEndMs = 1000;
    row.secondBurnStartMs = 3000;
    row.secondBurnEndMs = 4000;
    // Both ends of a window are exclusive: with 200 to 1000, the flame is dark at 200, lit from
    // 201 to 999 and dark again at 1000.
    const struct {
        uint32_t age;
        bool burns;
    } cases[] = {{100, false}, {200, false}, {201, true}, {999, true}, {1000, false}, {3000, false},
                 {3001, true}, {3999, true}, {4000, false}};
    for (const auto& c : cases) EXPECT_EQ(always.burningAt(c.age), c.burns) << c.age;
}

TEST_F(RocketFlames, ExhaustSlotsFireOnceStopAtZeroAndWaitForTheirStart) {
    // A slot is an exhaust kind and the flame age in ms at which it may start.
    row.exhaust[0] = {1, 0};
    row.exhaust[1] = {6, 0};
    row.exhaust[2] = {4, 500};
    row.exhaust[3] = {0, 0};
    row.exhaust[4] = {1, 0};  // never reached past the kind-0 slot
    RocketFlame flame(host, &row, false);
    // Just slot 0 lays a puff here: kind 6 lays none, and slot 2 has not reached its 500 ms.
    EXPECT_EQ(flame.emitExhaust(nullptr, projectile, &firer), 1);
    EXPECT_EQ(flame.emitted[0], 1);
    EXPECT_EQ(flame.emitted[1], 0);  // kind 6 blocks nothing and is never marked
    EXPECT_EQ(flame.emitted[2], 0);  // waits for its start
    clock.advance(600);
    // At 600 ms slot 2 is due, while slot 0 is used up, so one puff comes again; the next call
    // finds nothing left to lay.
    EXPECT_EQ(flame.emitExhaust(nullptr, projectile, &firer), 1);
    EXPECT_EQ(flame.emitExhaust(nullptr, projectile, &firer), 0);
    // The kind-0 slot is marked as used although it lays nothing, and the slot behind it stays
    // untouched.
    EXPECT_EQ(flame.emitted[3], 1);
    EXPECT_EQ(flame.emitted[4], 0);
    ASSERT_EQ(host.puffs.size(), 2u);
    EXPECT_EQ(host.puffs[1]->sheet, uint32_t(EffectSheet::SmokeDust));
    EXPECT_EQ(host.puffs[1]->blocksSight, 1);

    RocketFlameRow none;
    // A kind 0 in the first slot ends the list at once, so the valid kind 1 behind it has no
    // effect.
    none.exhaust[0] = {0, 0};
    none.exhaust[1] = {1, 0};
    RocketFlame quiet(host, &none, false);
    EXPECT_EQ(quiet.emitExhaust(nullptr, projectile, &firer), 0);
    // Without a firer nothing is laid, though the slot is used up.
    RocketFlame noFirer(host, &row, false);
    EXPECT_EQ(noFirer.emitExhaust(nullptr, projectile, nullptr), 0);
    EXPECT_EQ(noFirer.emitted[0], 1);
}

TEST_F(RocketFlames, ATrailLaysAPuffEvery1Point8Metres) {
    row.exhaust[0] = {7, 0};
    RocketFlame flame(host, &row, false);
    projectile.velocity = Vec3(180.0f, 0, 0);  // 9 m in a 50 ms frame
    clock.advance(50);
    // 180 m/s x 0.05 s is 9 m, and 9 / 1.8 makes five puffs.
    EXPECT_EQ(flame.emitExhaust(nullptr, projectile, &firer), 5);
    ASSERT_EQ(host.puffs.size(), 5u);
    for (const auto& p : host.puffs) {
        EXPECT_EQ(p->sheet, 12);
        EXPECT_EQ(p->opacity, 0.65f);
        EXPECT_EQ(static_cast<MovingPuff*>(p.get())->growthKind, 0u);
    }
    // Five puffs have four gaps, 7.2 m from first to last; the tolerance leaves room for some
    // scatter in where each is put.
    EXPECT_NEAR(host.puffs[4]->position.x - host.puffs[0]->position.x, 4 * 1.8f, 0.41f);
    EXPECT_EQ(flame.emitted[0], 0);  // a trail repeats
    projectile.velocity = Vec3(10.0f, 0, 0);  // 0.5 m: still one puff
    clock.advance(50);
    // A frame shorter than one spacing still lays a puff, so a slow round keeps its trail.
    EXPECT_EQ(flame.emitExhaust(nullptr, projectile, &firer), 1);
}

// A flame seeded by its round draws its looks from its own stream: drawn at
// the frame rate, it leaves the battle's generator where it was, and two
// flames of one round look alike.
TEST_F(RocketFlames, AFlameSeededByItsRoundDrawsNothingFromTheBattle) {
    row.flameWidth = 0.3f;
    row.flameLength = 1.5f;
    const uint32_t before = host.state;
    // Both flames get the same seed, 77, and from then on are drawn in step, so equal lengths show
    // that each has its own stream and takes nothing from the other's.
    RocketFlame a(host, &row, false, 77), b(host, &row, false, 77);
    projectile.velocity = Vec3(200, 0, 0);
    for (int frame = 0; frame < 5; ++frame) {
        clock.advance(20);
        a.drawFlame(nullptr, projectile);
        b.drawFlame(nullptr, projectile);
        EXPECT_EQ(a.halfHeight, b.halfHeight);
        // The drawn length varies by a factor of up to 1.1 either way around the row's 1.5, from
        // about 1.364 to 1.65.
        EXPECT_GE(a.halfHeight * 2.0f, 1.5f / 1.1f - 1e-5f);
        EXPECT_LE(a.halfHeight * 2.0f, 1.5f * 1.1f + 1e-5f);
    }
    EXPECT_EQ(host.state, before);
    EXPECT_EQ(host.lights.size(), 10u);  // each flame lights its surroundings
}

}  // namespace
