// The world object base: defaults, headings, the saved record with every flag
// combination, turning toward an angle, picking against the bounds and the
// base collision and node queries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/math_expect.h"
#include "core/io/read_checks.h"
#include "core/io/stream.h"
#include "engine/engine_test_clock.h"
#include "engine/model_test_support.h"
#include "engine/models/model_instance.h"
#include "engine/world/world_object.h"

namespace {

TEST(WorldObjectTest, NewObjectDefaults) {
    enginetest::TestClock clock;
    // Set before the object is built, because the object takes its timeStamp from the clock at
    // construction.
    clock.gameTime = 4321;
    WorldObject o;
    EXPECT_EQ(o.kind(), ObjectKind::Other);
    EXPECT_EQ(o.orientation, Quaternion::identity());
    EXPECT_EQ(o.spin, Quaternion::identity());
    EXPECT_EQ(o.bounds.radius, 1e24f);
    EXPECT_EQ(o.bounds.centre, Vec3());
    EXPECT_EQ(o.timeStamp, 4321u);
    EXPECT_EQ(o.exactHeading, 1);
    // A marker value: a refused query must leave the caller's variable as it was.
    uint32_t out = 77;
    EXPECT_FALSE(o.pickQuery(PickKey::CanPick, out));
    EXPECT_EQ(out, 77u);
    // Unbounded: every other sphere meets it.
    EXPECT_TRUE(intersects(o.bounds, Sphere(Vec3(1e6f, -1e6f, 5), 0.1f)));
}

TEST(WorldObjectTest, HeadingOnBothPaths) {
    struct Case {
        Quaternion q;
        float exact, fast;
    };
    const float pi = 3.1415927f;
    // Headings run from 0 up to a full turn, so an eighth of a turn the negative way reads as 7 *
    // pi / 4 and not as -pi / 4.
    const Case cases[] = {
        {Quaternion::identity(), 0.0f, 0.0f},
        {Quaternion::fromEulerAngles(0, 0, pi / 2), pi / 2, pi / 2},
        {Quaternion::fromEulerAngles(0, 0, pi), pi, pi},
        {Quaternion::fromEulerAngles(0, 0, -pi / 4), 7 * pi / 4, 7 * pi / 4},
    };
    for (const Case& c : cases) {
        WorldObject o;
        o.orientation = c.q;
        EXPECT_NEAR(o.heading(), c.exact, 1e-5f) << c.q;
        // Zero selects the fast approximation; the same orientation is then read a second time.
        o.exactHeading = 0;
        EXPECT_NEAR(o.heading(), c.fast, 4e-3f) << c.q;  // the rational fit is off by up to 0.003
    }
}

TEST(WorldObjectTest, RestingRecordIs37BytesWithFlagsZero) {
    WorldObject o;
    o.position = Vec3(1, 2, 3);
    // An equal previousPosition is left out of the record. Were it different, the record would
    // grow by 12 bytes and its flag would be set.
    o.previousPosition = o.position;
    o.bounds.radius = 2.5f;
    MemoryStream s(128);
    o.save(s);
    ASSERT_EQ(s.size(), WorldObject::kRestingRecordBytes);
    // The flags byte closes the fixed part, so it is the last of the 37 bytes, at offset 36.
    EXPECT_EQ(s.data()[36], 0);
    s.rewind();
    WorldObject b;
    ASSERT_TRUE(b.load(s));
    EXPECT_EQ(b.position, Vec3(1, 2, 3));
    // The resting record holds no previous position; load fills it in from position.
    EXPECT_EQ(b.previousPosition, b.position);
    EXPECT_EQ(b.bounds.radius, 2.5f);
}

TEST(WorldObjectTest, OffsetAndVelocityWriteFlags0x60InOrder) {
    WorldObject o;
    o.localCentre = Vec3(0.5f, 0, 0);
    o.velocity = Vec3(0, 7, 0);
    MemoryStream s(128);
    o.save(s);
    // Two vectors of three 4-byte floats follow the fixed part, 12 bytes each.
    ASSERT_EQ(s.size(), 37u + 24u);
    EXPECT_EQ(s.data()[36], 0x60);
    // Floats 0 to 2 are localCentre and 3 to 5 the velocity, so f[4] is the velocity's y. Reading
    // them the other way round would find 0 in both places checked.
    float f[6];
    std::memcpy(f, s.data() + 37, sizeof f);
    EXPECT_EQ(f[0], 0.5f);
    EXPECT_EQ(f[4], 7.0f);
}

TEST(WorldObjectTest, EveryFlagCombinationRoundTrips) {
    // Six independent choices give 64 combinations. These bits are the loop's own numbering, not
    // the values of the record's flags byte.
    for (uint32_t bits = 0; bits < 64; ++bits) {
        WorldObject o;
        o.timeStamp = 1000 + bits;
        o.position = Vec3(10, 20, 30);
        // Kept equal to position here, so that bit 8 alone decides whether the previous position
        // is written.
        o.previousPosition = o.position;
        o.orientation = Quaternion::fromEulerAngles(0.1f, 0.2f, 0.3f);
        if (bits & 1) o.spin = Quaternion::fromAxisAngle(Vec3(0, 0, 1), 0.2f);
        if (bits & 2) o.localCentre = Vec3(0, 0, 1);
        if (bits & 4) o.velocity = Vec3(3, 0, -1);
        if (bits & 8) o.previousPosition = Vec3(9, 20, 30);
        o.forceBoundsUpdate = (bits & 16) ? 1 : 0;
        o.finished = (bits & 32) ? 1 : 0;
        MemoryStream s(128);
        o.save(s);
        // The spin is four floats, the other optional fields three each. forceBoundsUpdate and
        // finished live in the flags byte and add no bytes, so the longest record is 37 + 16 + 12
        // + 12 + 12 = 89.
        const uint32_t expectedSize = 37 + ((bits & 1) ? 16 : 0) + ((bits & 2) ? 12 : 0) + ((bits & 4) ? 12 : 0) +
                                      ((bits & 8) ? 12 : 0);
        ASSERT_EQ(s.size(), expectedSize) << bits;
        s.rewind();
        WorldObject b;
        ASSERT_TRUE(b.load(s)) << bits;
        EXPECT_EQ(b.timeStamp, o.timeStamp);
        EXPECT_EQ(b.position, o.position);
        EXPECT_EQ(b.orientation, o.orientation);
        EXPECT_EQ(b.spin, o.spin) << bits;
        EXPECT_EQ(b.localCentre, o.localCentre) << bits;
        EXPECT_EQ(b.velocity, o.velocity) << bits;
        EXPECT_EQ(b.previousPosition, o.previousPosition) << bits;
        EXPECT_EQ(b.forceBoundsUpdate, o.forceBoundsUpdate) << bits;
        EXPECT_EQ(b.finished, o.finished) << bits;
        // The orientation is not the identity here, so this centre is provisional until
        // updateBounds turns the offset.
        EXPECT_EQ(b.bounds.centre, o.position + o.localCentre) << bits;  // not rotated yet
        // load must consume exactly what save wrote, or whatever follows in the same stream would
        // be read from the wrong place.
        EXPECT_EQ(s.remaining(), 0u);
    }
}

TEST(WorldObjectTest, DamagedRecordsLoadSafely) {
    WorldObject o;
    o.velocity = Vec3(1, 2, 3);
    o.spin = Quaternion::fromAxisAngle(Vec3(1, 0, 0), 0.5f);
    MemoryStream full(128);
    o.save(full);
    // Cut short anywhere: false, nothing changed.
    for (uint32_t cut = 0; cut < full.size(); ++cut) {
        // The full record is 37 + 16 + 12 = 65 bytes. A cut from 37 on leaves the fixed part whole
        // while its flags still promise a spin and a velocity, so load has to read everything
        // before it assigns anything.
        MemoryStream s(128);
        s.write(full.data(), cut);
        s.rewind();
        WorldObject b;
        b.position = Vec3(5, 5, 5);
        EXPECT_FALSE(b.load(s)) << cut;
        EXPECT_EQ(b.position, Vec3(5, 5, 5)) << cut;
        EXPECT_EQ(b.velocity, Vec3()) << cut;
    }
    // NaN position and orientation load as the origin and the identity.
    MemoryStream s(128);
    s.write(full.data(), full.size());
    const float nan = NAN;
    // Offset 8 is the position's x and 24 the orientation's x. A NaN there makes load replace the
    // whole field instead of refusing the record; a NaN in the position's y, at 12, is refused, as
    // the next test shows.
    std::memcpy(s.data() + 8, &nan, 4);
    std::memcpy(s.data() + 24, &nan, 4);
    s.rewind();
    WorldObject b;
    ASSERT_TRUE(b.load(s));
    EXPECT_EQ(b.position, Vec3());
    EXPECT_EQ(b.orientation, Quaternion::identity());
}

// Numbers no object can have are refused with a reason, the object untouched:
// a NaN or infinity elsewhere than the marked first fields, a position outside
// the world, a rotation that is no unit quaternion (a huge one would normalise
// to zeros), a size below zero.
TEST(WorldObjectTest, OutOfRangeNumbersAreRefused) {
    WorldObject o;
    o.position = Vec3(100, 200, 3);
    // Spin and velocity are both set so that both are in the record: the spin fills bytes 37 to 52
    // and the velocity starts at 53.
    o.spin = Quaternion::fromAxisAngle(Vec3(1, 0, 0), 0.5f);
    o.velocity = Vec3(1, 2, 3);
    MemoryStream full(128);
    o.save(full);
    // Offsets: radius 4, position 8, orientation (w, x, y, z) 20, flags 36, spin 37, velocity 53.
    struct Case {
        uint32_t offset;
        float value;
    };
    const float inf = INFINITY, nan = NAN;
    // Each case spoils one float. The orientation is the identity, so 0 for its w at offset 20
    // leaves a quaternion of length zero, and 2 for its x at 24 gives a length of sqrt(5); neither
    // is a rotation. The last case is a finite velocity that is simply too large.
    const Case cases[] = {
        {4, nan},   {4, -1.0f},   {12, nan},  {16, inf},  {8, 1e9f},   {12, -3e5f},
        {20, 1e30f}, {20, 0.0f},  {24, 2.0f}, {28, inf},  {37, 1e30f}, {41, nan},
        {53, inf},  {57, 1e7f},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so only one number is wrong at a time and full stays intact
        // for the final check.
        MemoryStream s(128);
        s.write(full.data(), full.size());
        std::memcpy(s.data() + c.offset, &c.value, 4);
        s.rewind();
        // Cleared first, so that a reason left over from the case before cannot satisfy the check
        // below.
        clearRecordRefusal();
        WorldObject b;
        b.position = Vec3(5, 5, 5);
        EXPECT_FALSE(b.load(s)) << c.offset << " " << c.value;
        EXPECT_EQ(b.position, Vec3(5, 5, 5)) << c.offset;
        EXPECT_STRNE(lastRecordRefusal(), "") << c.offset;
    }
    // The same record untouched reads.
    full.rewind();
    WorldObject b;
    EXPECT_TRUE(b.load(full));
}

TEST(WorldObjectTest, TurnAngleToward) {
    struct Case {
        uint32_t dt;
        float remaining, angle, rate;
        bool wrapPositive;
        float step, remainingAfter, angleAfter;
        bool reached;
    };
    // The rate is per second: 100 ms at rate 1 allows a step of 0.1. In the first case -0.3
    // remaining becomes -0.2 and the angle goes from 1.0 to 0.9. In the second only 0.05 remains,
    // so the step is cut to that and the target is reached. With no time passed nothing moves, and
    // the target counts as reached only if nothing remained.
    const Case cases[] = {
        {100, -0.3f, 1.0f, 1.0f, false, -0.1f, -0.2f, 0.9f, false},
        {100, 0.05f, 1.0f, 1.0f, false, 0.05f, 0.0f, 1.05f, true},
        {100, 0.0f, 1.0f, 1.0f, false, 0.0f, 0.0f, 1.0f, true},
        {0, 0.4f, 1.0f, 1.0f, false, 0.0f, 0.4f, 1.0f, false},
        {1000, -2.0f, 0.5f, 2.0f, true, -2.0f, 0.0f, 0.5f - 2.0f + 6.2831855f, true},
        {1000, 1.0f, 3.0f, 1.0f, false, 1.0f, 0.0f, 4.0f - 6.2831855f, true},
    };
    for (const Case& c : cases) {
        // The step starts at 99 so that a case expecting 0 fails if the function does not write
        // it.
        float remaining = c.remaining, angle = c.angle, step = 99.0f;
        // wrapPositive picks the range of the resulting angle: with it 0.5 - 2.0 = -1.5 becomes
        // 4.78, without it 3.0 + 1.0 = 4.0 becomes -2.28.
        EXPECT_EQ(turnAngleToward(c.dt, remaining, angle, c.wrapPositive, &step, c.rate), c.reached);
        EXPECT_NEAR(step, c.step, 1e-6f);
        EXPECT_NEAR(remaining, c.remainingAfter, 1e-6f);
        EXPECT_NEAR(angle, c.angleAfter, 1e-5f);
    }
    float remaining = 1.0f, angle = 0.0f;
    // The step pointer may be null when the caller has no use for the step. 10 ms at rate 1 covers
    // 0.01 of the 1.0 remaining, so the target is not reached.
    EXPECT_FALSE(turnAngleToward(10, remaining, angle, true, nullptr, 1.0f));
}

TEST(WorldObjectTest, PickingAsksTheBounds) {
    WorldObject o;
    o.position = Vec3(10, 0, 0);
    o.bounds = Sphere(Vec3(10, 0, 0), 1.0f);
    HitList hits;
    struct Case {
        Line line;
        bool hit;
    };
    // The sphere has radius 1 around (10, 0, 0): a line passing 0.9 from the centre hits it, one
    // passing 1.1 away misses, and the last passes 5 above it.
    for (const Case& c : {Case{Line(Vec3(0, 0.9f, 0), Vec3(1, 0, 0)), true},
                          Case{Line(Vec3(0, 1.1f, 0), Vec3(1, 0, 0)), false},
                          Case{Line(Vec3(10, -5, 0), Vec3(0, 1, 0)), true},
                          Case{Line(Vec3(0, 0, 5), Vec3(1, 0, 0)), false}}) {
        EXPECT_EQ(o.boundsHitByLine(c.line), c.hit);
        EXPECT_EQ(o.lineHits(c.line, hits), c.hit);
    }
    // The base lineHits only answers yes or no; even the lines that hit add no entry to the list.
    EXPECT_TRUE(hits.empty());
}

TEST(WorldObjectTest, UpdateBoundsTurnsTheOffset) {
    WorldObject o;
    o.position = Vec3(1, 1, 0);
    o.updateBounds();
    EXPECT_EQ(o.bounds.centre, Vec3(1, 1, 0));
    o.localCentre = Vec3(2, 0, 0);
    o.orientation = Quaternion::fromEulerAngles(0, 0, 3.1415927f / 2);
    o.updateBounds();
    // The quarter turn takes the offset (2, 0, 0) to (0, 2, 0), and adding the position (1, 1, 0)
    // gives (1, 3, 0). The tolerance covers the rounded pi.
    EXPECT_TRUE(vecNear(o.bounds.centre, Vec3(1, 3, 0), 1e-5f));
}

struct CountingObject : WorldObject {
    int collisions = 0;
    // Starts true so that a false found later must have come from a call.
    bool lastNotify = true;
    bool onCollide(WorldObject& other, uint32_t dt, bool notify, bool& detail) override {
        ++collisions;
        lastNotify = notify;
        // Goes on to the base, so the test also covers what the base does when it is the one being
        // notified.
        return WorldObject::onCollide(other, dt, notify, detail);
    }
};

TEST(WorldObjectTest, BaseCollisionNotifiesThePartnerOnce) {
    WorldObject a;
    CountingObject b;
    bool detail = false;
    // a's base version calls b with notify false, and b passes that on to its own base, which must
    // not call back. If it did, the two objects would notify each other without end.
    EXPECT_FALSE(a.onCollide(b, 50, true, detail));
    EXPECT_EQ(b.collisions, 1);
    EXPECT_FALSE(b.lastNotify);
    EXPECT_FALSE(a.onCollide(b, 50, false, detail));
    EXPECT_EQ(b.collisions, 1);
    EXPECT_TRUE(a.canCollideWith(b));
}

// An object drawn with a rigid model of its own, as a vehicle is: its display
// pose puts the model's root where the object stands.
struct ModelledObject : WorldObject {
    MeshInstance model;
    // Lets the test see that each node query poses the model itself.
    int displayPoses = 0;
    void applyDisplayPose() override {
        ++displayPoses;
        Matrix4x3 m;
        m.setRotationTranslation(orientation, position);
        // The old transform is dropped before the new pose goes in, so the result depends on the
        // present orientation and position alone, however often the model is posed.
        model.hasTransform = 0;
        model.applyTransform(m);
    }
};

// A hull with a turret that carries a "muzzle" frame 2 m ahead and 0.5 m up.
void writeTank(modeltest::ModelFolder& f) {
    // An empty parent name makes the hull the root; the turret names the hull as its parent and so
    // becomes the root's first child.
    auto hull = modeltest::boxNode("hull", "");
    auto turret = modeltest::boxNode("turret", "hull");
    Matrix4x3 muzzle;
    muzzle.setTranslation(2.0f, 0.0f, 0.5f);
    turret->frames.push_back({"muzzle", muzzle});
    // Only plain pointers are passed; the nodes remain owned by this function and last until the
    // write is done.
    f.write("fx tank.mdr", {hull.get(), turret.get()});
}

TEST(WorldObjectTest, NodeQueriesReadTheModelAsPosedNow) {
    enginetest::TestClock clock;
    modeltest::ModelFolder f;
    writeTank(f);
    f.rm();
    ModelledObject tank;
    tank.model.loadModel("fx tank", false);
    // An ASSERT, because the next line takes a reference to the first child.
    ASSERT_EQ(tank.model.children.size(), 1u);
    MeshInstance& turret = *tank.model.children[0];
    Matrix4x3 traverse;
    traverse.setRotationTranslation(Quaternion::fromEulerAngles(0, 0, 0.3f), Vec3());
    // Turns the turret alone. The display pose sets only the root, so this 0.3 must still be there
    // in both queries below.
    turret.applyTransform(traverse);

    tank.position = Vec3(10, 20, 1);
    tank.orientation = Quaternion::fromEulerAngles(0, 0, kPi / 2);
    Vec3 p, axis;
    ASSERT_TRUE(tank.nodeFrame("muzzle", nullptr, tank.model, p, axis, false));
    EXPECT_EQ(tank.displayPoses, 1);
    // Turned by the turret's 0.3 and then the hull's quarter turn.
    const float a = kPi / 2 + 0.3f;
    // The muzzle is 2 ahead of the hull's origin along the combined angle; its height is the
    // tank's 1 plus the frame's 0.5.
    EXPECT_TRUE(vecNear(p, Vec3(10 + 2 * std::cos(a), 20 + 2 * std::sin(a), 1.5f), 1e-5f)) << p;
    // The axis is the frame's forward direction: it takes the turns but not the position, so its
    // length stays 1.
    EXPECT_TRUE(vecNear(axis, Vec3(std::cos(a), std::sin(a), 0), 1e-6f)) << axis;

    // The object moves: the next query follows it.
    tank.position = Vec3(-4, 0, 0);
    tank.orientation = Quaternion::identity();
    ASSERT_TRUE(tank.nodePosition("muzzle", nullptr, tank.model, p, false));
    EXPECT_TRUE(vecNear(p, Vec3(-4 + 2 * std::cos(0.3f), 2 * std::sin(0.3f), 0.5f), 1e-5f)) << p;
    EXPECT_EQ(tank.displayPoses, 2);

    // A frame the model lacks: nothing written, or the identity frame with fallBack.
    p = axis = Vec3(9, 9, 9);
    EXPECT_FALSE(tank.nodeFrame("breech", nullptr, tank.model, p, axis, false));
    EXPECT_EQ(p, Vec3(9, 9, 9));
    // The answer is still false with fallBack, although p and axis are now written, so a caller
    // can tell the substitute frame from a real one only by the return value.
    EXPECT_FALSE(tank.nodeFrame("breech", nullptr, tank.model, p, axis, true));
    EXPECT_EQ(p, Vec3());
    EXPECT_EQ(axis, Vec3(1, 0, 0));
}

}  // namespace
