// The motion and collision step over small scenes: moving, spinning, carried
// and resting objects, and contacts reported in time order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/math_expect.h"
#include "engine/engine_test_clock.h"
#include "engine/world/motion.h"
#include "engine/world/world_object.h"

namespace {

// A sphere that moves freely and notes every call and contact.
struct Ball : WorldObject {
    std::string name;
    // May be null: onCollide then records nothing but still gives its answer.
    std::vector<std::string>* log = nullptr;
    // What beginMove answers; false keeps the ball where it is, whatever its velocity.
    bool moves = true;
    bool goOn = true;  // onCollide's answer
    // Offset from the carrier in world axes: followCarrier adds it as it stands, without turning
    // it by the carrier's orientation.
    Vec3 seatOffset;
    int preSteps = 0, steps = 0, follows = 0;

    // position and previousPosition start equal, so a new ball counts as resting until it is
    // moved.
    Ball(std::string n, Vec3 at, float radius, std::vector<std::string>* l) : name(std::move(n)), log(l) {
        position = at;
        previousPosition = at;
        bounds = Sphere(at, radius);
    }
    void preStep(uint32_t) override { ++preSteps; }
    bool beginMove(uint32_t) override { return moves; }
    void followCarrier() override {
        ++follows;
        position = carrier->position + seatOffset;
    }
    void step(uint32_t) override { ++steps; }
    // The cast relies on each object in these tests' lists being a Ball. Only calls with notify
    // set are logged.
    bool onCollide(WorldObject& other, uint32_t, bool notify, bool&) override {
        if (log && notify) log->push_back(name + ">" + static_cast<Ball&>(other).name);
        return goOn;
    }
};

class MotionTest : public ::testing::Test {
protected:
    enginetest::TestClock clock;
    std::vector<std::string> log;
};

TEST_F(MotionTest, ObjectsMoveSpinAndRefreshTheirBounds) {
    Ball a("a", Vec3(0, 0, 0), 1, &log);
    a.velocity = Vec3(10, 0, -2);
    a.spin = Quaternion::fromAxisAngle(Vec3(0, 0, 1), 0.1f);
    a.localCentre = Vec3(1, 0, 0);
    WorldObjectList list{&a};
    // Velocity is per second, so 250 ms of (10, 0, -2) moves the ball by (2.5, 0, -0.5). The spin
    // is the turn made in 100 ms.
    clock.advance(250);
    moveWorldObjects(list);
    EXPECT_EQ(a.previousPosition, Vec3(0, 0, 0));
    EXPECT_TRUE(vecNear(a.position, Vec3(2.5f, 0, -0.5f), 1e-6f));
    // w is the cosine of half the angle, so twice its arc cosine gives back the angle turned.
    EXPECT_NEAR(2.0f * std::acos(a.orientation.w), 0.25f, 1e-4f);  // 2.5 spins of 0.1
    // The sphere's offset turns with the object, so the expected centre needs both the new
    // orientation and the new position.
    Vec3 centre = a.localCentre.rotatedBy(a.orientation) + a.position;
    EXPECT_TRUE(vecNear(a.bounds.centre, centre, 1e-6f));
    EXPECT_EQ(a.preSteps, 1);
    stepWorldObjects(list);
    EXPECT_EQ(a.steps, 1);
}

TEST_F(MotionTest, StoppedClockTouchesNothing) {
    Ball a("a", Vec3(1, 2, 3), 1, &log);
    a.velocity = Vec3(5, 5, 5);
    // Set apart from position on purpose: a move that copied position into previousPosition with
    // no time passed would show here.
    a.previousPosition = Vec3(9, 9, 9);
    WorldObjectList list{&a};
    clock.advance(0);
    moveWorldObjects(list);
    stepWorldObjects(list);
    EXPECT_EQ(a.position, Vec3(1, 2, 3));
    EXPECT_EQ(a.previousPosition, Vec3(9, 9, 9));
    // The counters only go up, so a sum of zero means that each of them is zero.
    EXPECT_EQ(a.preSteps + a.steps + a.follows, 0);
}

TEST_F(MotionTest, CarriedObjectsFollowAndRefusedMovesStay) {
    Ball truck("truck", Vec3(0, 0, 0), 3, &log);
    truck.velocity = Vec3(20, 0, 0);
    Ball rider("rider", Vec3(0, 0, 2), 0.5f, &log);
    rider.carrier = &truck;
    rider.seatOffset = Vec3(0, 0, 2);
    rider.velocity = Vec3(0, 100, 0);  // ignored while carried
    Ball parked("parked", Vec3(50, 0, 0), 1, &log);
    parked.moves = false;
    parked.velocity = Vec3(1, 0, 0);
    parked.bounds.centre = Vec3(0, 0, 0);  // stale on purpose
    // The rider stands before its carrier on purpose: one pass in list order would seat it on the
    // truck's old place, x 0 instead of 2.
    WorldObjectList list{&rider, &truck, &parked};
    clock.advance(100);
    moveWorldObjects(list);
    EXPECT_EQ(truck.position, Vec3(2, 0, 0));
    EXPECT_EQ(rider.position, Vec3(2, 0, 2));  // followed after the carrier moved
    EXPECT_EQ(rider.bounds.centre, Vec3(2, 0, 2));
    EXPECT_EQ(rider.follows, 1);
    EXPECT_EQ(parked.position, Vec3(50, 0, 0));
    EXPECT_EQ(parked.bounds.centre, Vec3(0, 0, 0));  // not moved: no refresh
    // Asks for a refresh without a move: beginMove still refuses, yet the centre must come back to
    // the object's own position.
    parked.forceBoundsUpdate = 1;
    moveWorldObjects(list);
    EXPECT_EQ(parked.bounds.centre, Vec3(50, 0, 0));
    stepWorldObjects(list);
    EXPECT_EQ(rider.steps, 0);
    EXPECT_EQ(truck.steps, 1);
}

// Two-body and three-body cases: a vehicle-sized mover (radius 5) travelling
// +x at 100 m/s for one 100 ms step (10 m) against partners of radius 1 that
// it touches at the end of the step; t is the share of the step at which the
// spheres first meet.
TEST_F(MotionTest, ContactsInTimeOrder) {
    struct Partner {
        const char* name;
        Vec3 at;
    };
    struct Case {
        const char* what;
        std::vector<Partner> partners;
        std::vector<std::string> expected;
    };
    // The spheres meet when their centres are 5 + 1 = 6 apart. Head-on at x 14 that is at mover x
    // 8, so t is 0.8. With a sideways offset of 5.9 the remaining distance along x is sqrt(36 -
    // 34.81) = 1.09, so x is 8.91 and t 0.89; an offset of 6.1 is never reached.
    const Case cases[] = {
        {"head-on, t 0.8", {{"p", Vec3(14, 0, 0)}}, {"m>p"}},
        {"glancing, t 0.89", {{"p", Vec3(10, 5.9f, 0)}}, {"m>p"}},
        {"missed", {{"p", Vec3(10, 6.1f, 0)}}, {}},
        {"far one (t 0.95) listed before the near one (t 0.6)", {{"far", Vec3(15.5f, 0, 0)}, {"near", Vec3(12, 0, 0)}},
         {"m>near", "m>far"}},
        {"three: t 0.98, 0.4, 0.68", {{"c", Vec3(15.8f, 0, 0)}, {"a", Vec3(10, 0, 0)}, {"b", Vec3(12, 3, 0)}},
         {"m>a", "m>b", "m>c"}},
        {"same moment keeps list order", {{"up", Vec3(13, 3, 0)}, {"down", Vec3(13, -3, 0)}}, {"m>up", "m>down"}},
    };
    for (const Case& c : cases) {
        log.clear();
        Ball mover("m", Vec3(0, 0, 0), 5, &log);
        mover.velocity = Vec3(100, 0, 0);
        // The lists hold plain pointers; each ball has its own allocation, so the pointers stay
        // good while this vector grows.
        std::vector<std::unique_ptr<Ball>> owned;
        WorldObjectList movers{&mover}, partners;
        for (const Partner& p : c.partners) {
            owned.push_back(std::make_unique<Ball>(p.name, p.at, 1.0f, &log));
            partners.push_back(owned.back().get());
        }
        clock.advance(100);
        // Only the mover is moved. The partners have no velocity, and their constructor has
        // already centred their bounds.
        moveWorldObjects(movers);
        EXPECT_EQ(mover.position, Vec3(10, 0, 0)) << c.what;
        collideLists(movers, partners);
        EXPECT_EQ(log, c.expected) << c.what;
        EXPECT_EQ(mover.position, Vec3(10, 0, 0)) << c.what;  // restored after the bisection
        EXPECT_EQ(mover.bounds.centre, Vec3(10, 0, 0)) << c.what;
    }
}

TEST_F(MotionTest, RestingMoversAreOnlyPartnersAndFalseStopsTheResponses) {
    Ball mover("m", Vec3(0, 0, 0), 1, &log);
    Ball p("p", Vec3(1, 0, 0), 1, &log);
    Ball q("q", Vec3(-1, 0, 0), 1, &log);
    WorldObjectList movers{&mover}, partners{&p, &q, &mover};
    collideLists(movers, partners);  // resting contact: did not move in this step
    EXPECT_TRUE(log.empty());
    // previousPosition stays at the origin, so the mover now counts as moved, in this call and in
    // the later one. updateBounds brings the sphere along, which assigning position does not.
    mover.position = Vec3(0.1f, 0, 0);
    mover.updateBounds();
    mover.goOn = false;
    collideLists(movers, partners);
    EXPECT_EQ(log.size(), 1u);  // the first answer false ends it; never itself
    log.clear();
    mover.goOn = true;
    collideLists(movers, partners);
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(MotionTest, GridGivesTheSameContactsAsTheWholeList) {
    // The fixed seed repeats the scene from run to run, but rand may differ between standard
    // libraries, so the expected contacts are computed by collideLists and not written down.
    std::srand(7);
    std::vector<std::unique_ptr<Ball>> balls;
    WorldObjectList all, movers;
    for (int i = 0; i < 400; ++i) {
        const float x = float(std::rand() % 4000) * 0.05f, y = float(std::rand() % 4000) * 0.05f;
        // Every twentieth ball is 10 across, wider than the grid's 8; the others have radii from
        // 0.5 to 1.4.
        const float r = i % 20 == 0 ? 5.0f : 0.5f + float(std::rand() % 10) * 0.1f;
        balls.push_back(std::make_unique<Ball>("b" + std::to_string(i), Vec3(x, y, 0), r, &log));
        balls.back()->velocity = Vec3(float(std::rand() % 21 - 10), float(std::rand() % 21 - 10), 0);
        all.push_back(balls.back().get());
        // Every third ball is left out of the movers, so it moves too but can only be met as a
        // partner.
        if (i % 3 != 0) movers.push_back(balls.back().get());
    }
    // One partner without a radius of its own, one far outside the grid's reach.
    balls.push_back(std::make_unique<Ball>("unbounded", Vec3(50, 50, 0), 1.0f, &log));
    balls.back()->bounds.radius = WorldObject::kUnboundedRadius;
    all.push_back(balls.back().get());
    // Its x divided by the grid's 8 is 3.75e9, more than a signed 32-bit integer can hold.
    balls.push_back(std::make_unique<Ball>("far", Vec3(3e10f, 0, 0), 1.0f, &log));
    all.push_back(balls.back().get());
    clock.advance(100);
    moveWorldObjects(all);
    collideLists(movers, all);
    const std::vector<std::string> whole = log;
    log.clear();
    CollisionGrid grid(8.0f);
    grid.collide(movers, all);
    // Without enough contacts the comparison below would prove little: two empty logs are equal as
    // well.
    EXPECT_GT(whole.size(), 50u);
    // The vectors are compared element by element, so the grid must report the contacts in the
    // same order too, not just the same set.
    EXPECT_EQ(log, whole);
}

}  // namespace
