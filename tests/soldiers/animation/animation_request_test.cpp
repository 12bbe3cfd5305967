/*
 * Checks animation requests built by their factory calls: what survives the packed stream, how
 * older layouts are read, which input is refused, and how often a soldier's requests reach the
 * journal. Most stream tests go through one helper that writes a request, rewinds and reads it
 * back as version 155; the older layouts are written by hand, field by field. The posting test
 * instead installs its own world, journal and clock in global hooks, drives a soldier through two
 * requests and counts what the journal received. Those hooks point at local objects, so they must
 * be reset before the test returns.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/io/read_checks.h"
#include "core/io/stream.h"
#include "core/time/periodic_timer.h"
#include "engine/world/ground_height.h"
#include "soldiers/animation/animation_request.h"
#include "soldiers/journal/soldier_journal.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"

namespace {

// Ground rising 0.1 m per metre eastward.
class AnimationRequestTestSlope : public GroundHeightField {
public:
    // At x = 120 the ground is at 12 m, so a target at 13.5 m stands 1.5 m above it.
    float heightAt(float x, float) const override { return 0.1f * x; }
    float sampleSpacing() const override { return 1.0f; }
};

// Pass the same ground to both directions, as done here: the stream holds the height above the
// ground, and reading adds the ground back. The checks are EXPECTs because ASSERT cannot be used
// in a function that returns a value; after a failure the caller still gets a request to compare.
AnimationRequest requestRoundTrip(const AnimationRequest& r, uint32_t* size = nullptr,
                                  const GroundHeightField* ground = nullptr) {
    MemoryStream s(64);
    r.write(s, ground);
    if (size) *size = s.size();
    s.rewind();
    AnimationRequest back;
    EXPECT_EQ(back.read(s, 155, ground), AnimationReadResult::Ok);
    EXPECT_EQ(s.remaining(), 0u);
    return back;
}

TEST(AnimationRequestTest, PackedSizesAndRoundTripsByCategory) {
    const Vec3 target(120.0f, 340.5f, 13.5f);  // 1.5 m above the slope
    struct Case {
        AnimationRequest request;
        uint32_t bytes;
    };
    // Later checks pick rows by index (0, 3, 4, 5 and 8), so add new rows at the end or adjust
    // those indexes.
    const Case cases[] = {
        {AnimationRequest::walk(target, 0.5f, true, 3, true, 4), 9},
        {AnimationRequest::turn(kAnimTurn, 2, -1.0f), 3},
        {AnimationRequest::pose(kAnimPoseMotion, 2), 2},
        {AnimationRequest::moveTo(9, target, 0.75f, 0.5f), 10},
        {AnimationRequest::aim(target, false, 2, 0, 1, 300), 9},
        {AnimationRequest::aim(target, true, 0, 1, 2, 120), 9},
        {AnimationRequest::pose(kAnimStationPose, 14), 2},
        {AnimationRequest::turn(kAnimBlendTurn, 1, 3.0f), 3},
        {AnimationRequest::action(kAnimAction, 18, 1, 496), 3},
        {AnimationRequest::action(kAnimHeavyAction, 4, 2, 0), 3},
    };
    AnimationRequestTestSlope slope;
    for (const Case& c : cases) {
        uint32_t size = 0;
        const AnimationRequest back = requestRoundTrip(c.request, &size, &slope);
        EXPECT_EQ(size, c.bytes) << c.request.category;
        // The declared size per category must agree with the bytes that write really produces, so
        // both have to change together.
        EXPECT_EQ(size, packedAnimationRequestSize(c.request.category));
        EXPECT_EQ(back.category, c.request.category);
        // Posture and fade are asked of every category, also of those that carry neither; the
        // answer must be the same before and after the stream.
        EXPECT_EQ(back.posture(), c.request.posture()) << c.request.category;
        EXPECT_EQ(back.fadeMs(), c.request.fadeMs());
        // Only these categories carry a target. The 0.01 m allowed in height covers the height
        // step of 22 / 4095, about 0.0054 m, and on this slope a further 0.0016 m of ground where
        // x is rounded by up to 0.016 m.
        switch (c.request.category) {
            case kAnimWalk:
            case kAnimPoseMoveTo:
            case kAnimAim:
                EXPECT_NEAR(back.target.x, target.x, 0.02f);
                EXPECT_NEAR(back.target.y, target.y, 0.02f);
                EXPECT_NEAR(back.target.z, target.z, 0.01f);  // height above the slope, put back on it
                break;
            default: EXPECT_EQ(back.target, Vec3());
        }
    }
    // From here on no ground is given, so the target's z of 13.5 counts as the height itself; it
    // stays below the 22 m limit.
    const AnimationRequest walkBack = requestRoundTrip(cases[0].request);
    EXPECT_TRUE(walkBack.offGround());
    EXPECT_TRUE(walkBack.hasArrivalPose());
    EXPECT_EQ(walkBack.movementKind(), 3u);
    EXPECT_EQ(walkBack.arrivalPose(), 4u);
    // The lean has steps of about 0.0997 rad, so rounding to the nearest costs up to 0.05.
    EXPECT_NEAR(walkBack.wordFloat(0), 0.5f, 0.06f);
    // An aim's words follow the order of its arguments after the target: the flag in word 0, then
    // the four numbers. Here that is 1, 0, 1, 2 and 120.
    const AnimationRequest heavyAim = requestRoundTrip(cases[5].request);
    EXPECT_EQ(heavyAim.words[0], 1u);
    EXPECT_EQ(heavyAim.words[2], 1u);
    EXPECT_EQ(heavyAim.words[4], 120u);
    EXPECT_EQ(requestRoundTrip(cases[4].request).words[1], 2u);
    EXPECT_EQ(requestRoundTrip(cases[8].request).words[0], 18u);
    // 0.5 lies between two steps of the 8-bit scale (127.5 of 255), so it comes back about 0.002
    // off.
    EXPECT_NEAR(requestRoundTrip(cases[3].request).wordFloat(2), 0.5f, 0.003f);
}

TEST(AnimationRequestTest, FadesAndBlendsAreClampedNotWrapped) {
    struct Case {
        uint32_t fade, expected;
    };
    // The fade travels as 7 bits in steps of 8 ms, at most 127 * 8 = 1016. 1001 is cut to 125
    // steps, or 1000, and 7 to none. 1024 would be step 128, which wraps to 0 if only the low bits
    // are kept; it must be held to 127 instead.
    const Case fades[] = {{1000, 1000}, {1001, 1000}, {1016, 1016}, {1024, 1016}, {5000, 1016}, {7, 0}};
    for (const Case& c : fades)
        EXPECT_EQ(requestRoundTrip(AnimationRequest::action(kAnimAction, 0, 0, c.fade)).fadeMs(), c.expected) << c.fade;
    // The blend has no coarser steps, only a top of 511. Keeping just the low nine bits would turn
    // 512 into 0 and 4000 into 416.
    const Case blends[] = {{511, 511}, {512, 511}, {4000, 511}};
    for (const Case& c : blends)
        EXPECT_EQ(requestRoundTrip(AnimationRequest::aim(Vec3(), false, 0, 0, 0, c.fade)).words[4], c.expected);
}

TEST(AnimationRequestTest, ArrivalPoseOnlyWithItsFlagAndHeightCapped) {
    AnimationRequest r = AnimationRequest::walk(Vec3(10, 10, 0), 0, false, 0, false, 0);
    // Written straight into the word, past the factory call, to show that the flag and not the
    // word decides what is sent.
    r.words[3] = 31;  // a stale pose without the flag
    const AnimationRequest back = requestRoundTrip(r);
    EXPECT_FALSE(back.hasArrivalPose());
    EXPECT_EQ(back.arrivalPose(), 0u);
    // With no ground given, 40 counts as the height above it and is held to 22. As the top of the
    // range, 22 comes back without a rounding error.
    const AnimationRequest high = requestRoundTrip(AnimationRequest::walk(Vec3(10, 10, 40), 0, false, 0, false, 0));
    EXPECT_FLOAT_EQ(high.target.z, 22.0f);
}

TEST(AnimationRequestTest, OlderTailsByVersion) {
    struct Case {
        uint32_t version;
        uint32_t tailBytes;
    };
    // The tail is the target. Version 91 holds three floats, 12 bytes; version 92 has 18 + 18 + 20
    // bits, 7 bytes; version 93 has 18 + 18 + 12 bits, 6 bytes.
    const Case cases[] = {{91, 12}, {92, 7}, {93, 6}};
    for (const Case& c : cases) {
        MemoryStream s(64);
        writeU8(s, kAnimPoseMoveTo);
        if (c.version >= 92) {
            s.writeBits(9, 5);
            s.writeQuantized(6, 0.0f, -3.14159265f, 3.14159265f);
            s.writeQuantized(5, 1.0f, 0.0f, 1.0f);
            // The 16 bits of pose, angle and scale are closed here as two bytes, so the target
            // starts on a whole byte.
            s.flushBits(2);
        } else {
            writeU8(s, 9);
            writeF32(s, 0.0f);
            writeF32(s, 1.0f);
        }
        if (c.version == 91) {
            writeF32(s, 100.0f);
            writeF32(s, 200.0f);
            writeF32(s, 3.0f);
        } else if (c.version == 92) {
            s.writeQuantized(18, 100.0f, -5.0f, 8192.0f);
            s.writeQuantized(18, 200.0f, -5.0f, 8192.0f);
            s.writeQuantized(20, 3.0f, -5.0f, 999.0f);
            s.flushBits(7);
        } else {
            s.writeQuantized(18, 100.0f, -5.0f, 8192.0f);
            s.writeQuantized(18, 200.0f, -5.0f, 8192.0f);
            // From this version the height is measured from the ground, 0 to 22 m, where version
            // 92 holds an absolute one from -5 to 999 m. With no ground passed to read, 3 means
            // the same in both.
            s.writeQuantized(12, 3.0f, 0.0f, 22.0f);
            s.flushBits(6);
        }
        const uint32_t total = s.size();
        s.rewind();
        AnimationRequest r;
        ASSERT_EQ(r.read(s, c.version, nullptr), AnimationReadResult::Ok) << c.version;
        EXPECT_EQ(s.remaining(), 0u);
        // The head before the target is 3 bytes from version 92 on (category and 16 bits) and 10
        // before it (category, pose byte and two floats).
        EXPECT_EQ(total - (c.version >= 92 ? 3u : 10u), c.tailBytes);
        EXPECT_EQ(r.words[0], 9u);
        EXPECT_NEAR(r.target.x, 100.0f, 0.02f);
        EXPECT_NEAR(r.target.y, 200.0f, 0.02f);
        EXPECT_NEAR(r.target.z, 3.0f, 0.01f);
    }
}

TEST(AnimationRequestTest, BadInputIsRefusedOrFallsBack) {
    MemoryStream bad(4);
    writeU8(bad, 9);
    bad.rewind();
    // Starts from a request with known contents, so that a refused read which had already changed
    // some fields would show in the comparison.
    AnimationRequest r = AnimationRequest::pose(kAnimStationPose, 5);
    const AnimationRequest before = r;
    EXPECT_EQ(r.read(bad, 155, nullptr), AnimationReadResult::BadCategory);
    EXPECT_EQ(r, before);

    MemoryStream cut(4);
    writeU8(cut, kAnimWalk);
    // The stream ends right after the flags, when part of the record has been read; none of it may
    // reach the request.
    writeU8(cut, 0xFF);
    cut.rewind();
    EXPECT_EQ(r.read(cut, 155, nullptr), AnimationReadResult::Truncated);
    EXPECT_EQ(r, before);

    // A pose beyond the pose table and a posture beyond prone read as the first row.
    MemoryStream odd(8);
    writeU8(odd, kAnimStationPose);
    writeU8(odd, 60);
    writeU8(odd, kAnimAction);
    // 6 + 3 + 7 bits fill the two bytes closed below: action 63, posture 7 and 3 fade steps. Only
    // the first two are out of range and fall back to 0; the fade stays 3 * 8 = 24 ms.
    odd.writeBits(63, 6);
    odd.writeBits(7, 3);
    odd.writeBits(3, 7);
    odd.flushBits(2);
    odd.rewind();
    ASSERT_EQ(r.read(odd, 155, nullptr), AnimationReadResult::Ok);
    EXPECT_EQ(r.words[0], 0u);
    // Goes on in the same stream, so the pose before it must have used exactly its two bytes
    // although its value was replaced.
    ASSERT_EQ(r.read(odd, 155, nullptr), AnimationReadResult::Ok);
    EXPECT_EQ(r.words[0], 0u);
    EXPECT_EQ(r.posture(), 0u);
    EXPECT_EQ(r.fadeMs(), 24u);
}

// The oldest files hold raw floats: a target that is no number or lies outside
// the world, and a lean, turn or scale that is no number, are refused with
// their reason; the request is left as it was.
TEST(AnimationRequestTest, RawNumbersOutOfRangeAreRefused) {
    // A row writes only the numbers its category carries; the others are ignored.
    struct Case {
        const char* what;
        uint8_t category;
        float lean, angle, scale;
        Vec3 target;
    };
    // A target that is accepted, so that in rows using it the lean, angle or scale is the only
    // reason for a refusal.
    const Vec3 fine(100.0f, 200.0f, 3.0f);
    // Infinity and NaN are not the only refusals: 1e30 and -1e9 are ordinary floats far outside
    // the world, and a scale of 7 is above the limit of one.
    const Case cases[] = {
        {"a walk to no number", kAnimWalk, 0.1f, 0.0f, 0.0f, {NAN, 200.0f, 3.0f}},
        {"a walk to infinity", kAnimWalk, 0.1f, 0.0f, 0.0f, {100.0f, 200.0f, INFINITY}},
        {"a walk far outside the world", kAnimWalk, 0.1f, 0.0f, 0.0f, {100.0f, -1e9f, 3.0f}},
        {"a walk leaning by no number", kAnimWalk, NAN, 0.0f, 0.0f, fine},
        {"a turn by no number", kAnimTurn, 0.0f, NAN, 0.0f, fine},
        {"a move to no number", kAnimPoseMoveTo, 0.0f, 0.5f, 0.5f, {1e30f, 200.0f, 3.0f}},
        {"a move scaled by no number", kAnimPoseMoveTo, 0.0f, 0.5f, NAN, fine},
        {"a move scaled beyond one", kAnimPoseMoveTo, 0.0f, 0.5f, 7.0f, fine},
        {"an aim at infinity", kAnimAim, 0.0f, 0.0f, 0.0f, {INFINITY, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        MemoryStream s(64);
        writeU8(s, c.category);
        switch (c.category) {
            case kAnimWalk:
                // With the arrival pose flag clear, the record has no pose byte after the target.
                writeU8(s, 0);  // neither off the ground nor an arrival pose
                writeF32(s, c.lean);
                writeU8(s, 1);
                break;
            case kAnimTurn:
                writeValues(s, uint8_t(0), uint8_t(1), c.angle);
                break;
            case kAnimPoseMoveTo:
                writeValues(s, uint8_t(2), c.angle, c.scale);
                break;
            default:  // aim
                writeU8(s, 0);
                writeU32(s, 100);
                writeU8(s, 1);
                break;
        }
        // A turn has no target; it ends with its angle.
        if (c.category != kAnimTurn) writeValues(s, c.target.x, c.target.y, c.target.z);
        s.rewind();
        AnimationRequest r = AnimationRequest::pose(kAnimStationPose, 5);
        const AnimationRequest before = r;
        // The reason outlives a read. Without clearing it, the text left by the row before could
        // satisfy the last check.
        clearRecordRefusal();
        EXPECT_EQ(r.read(s, 91, nullptr), AnimationReadResult::BadValue) << c.what;
        EXPECT_EQ(r, before) << c.what;
        EXPECT_STRNE(lastRecordRefusal(), "") << c.what;
    }
}

// ---- Posting ----

uint32_t animationPostTestNow = 0;
// The timer hook takes a plain function, so the time it returns lives in a variable outside the
// test.
uint32_t animationPostTestClock() { return animationPostTestNow; }

class AnimationPostTestWorld : public SoldierWorld {
public:
    uint32_t playMode() const override { return mode; }
    uint32_t localSide() const override { return 0; }
    bool isSpottedByOtherSide(const Soldier&) const override { return spotted; }
    uint32_t mode = 4;
    bool spotted = false;
};

// Keeps a copy of each request it is given, so the length of the list is the number of posts.
class AnimationPostTestJournal : public SoldierJournal {
public:
    void animationRequest(uint16_t, const AnimationRequest& r, uint32_t, bool) override { posted.push_back(r); }
    std::vector<AnimationRequest> posted;
};

TEST(AnimationRequestPostingTest, PacedByWhoseSoldierAndWhetherSeen) {
    clearAllIdRegistries();
    AnimationPostTestWorld world;
    AnimationPostTestJournal journal;
    // The hooks keep pointers to the local world and journal, which must stay alive until both are
    // taken out at the end.
    installSoldierWorld(&world);
    installSoldierJournal(&journal);
    periodicTimerClock = animationPostTestClock;
    struct Case {
        uint32_t mode, side;
        bool spotted;
        uint32_t gapMs;
        size_t expectedPosts;
    };
    // The rows of a networked game come in pairs on both sides of an interval, and a gap of
    // exactly the interval already posts again: 199 ms gives one post, 200 ms gives two.
    const Case cases[] = {
        {4, 0, false, 5000, 1},  // a hidden local soldier: every 7 s at most
        {4, 0, false, 7000, 2},
        {4, 0, true, 700, 1},    // seen: every 750 ms
        {4, 0, true, 750, 2},
        {4, 1, false, 199, 1},   // the other computer's soldier: every 200 ms
        {4, 1, false, 200, 2},
        {0, 0, false, 1, 2},     // a game on one computer posts every request
    };
    for (const Case& c : cases) {
        world.mode = c.mode;
        world.spotted = c.spotted;
        // Each row makes its own soldier, so no pacing carries over from the row before although
        // the clock is set back.
        SoldierUnitData unit;
        unit.side = c.side;
        auto s = Soldier::create(1, 0, 0, unit, nullptr);
        journal.posted.clear();
        // Starts far beyond the longest interval of 7000 ms. The first request is posted in every
        // row, and the gap alone decides about the second.
        animationPostTestNow = 100000;
        s->requestTurn(0.5f);
        animationPostTestNow += c.gapMs;
        s->requestTurn(-0.5f);
        EXPECT_EQ(journal.posted.size(), c.expectedPosts) << c.mode << " " << c.side << " " << c.gapMs;
        // Applied either way.
        EXPECT_FLOAT_EQ(s->animation.wordFloat(2), -0.5f);
    }
    // Takes the clock, journal and world out while the local objects still exist, so later tests
    // do not meet them.
    periodicTimerClock = nullptr;
    installSoldierJournal(nullptr);
    installSoldierWorld(nullptr);
    clearAllIdRegistries();
}

}  // namespace
