/*
 * Tests the intersection of every pair of seven shape types, along with the geometry such tests
 * rest on: closest points, line hits on boxes, plane sides and random points inside a shape. Short
 * factory functions build shapes behind a common pointer type, so one table can mix them. Each
 * table row runs through the run-time dispatch in both orders, and a second test compares that
 * dispatch with the overloads chosen at compile time. Where no exact answer is at hand, closest
 * points and capsule-box hits are checked against dense sampling.
 */
#include "core/math/shape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/math_expect.h"

namespace {

using ShapePtr = std::shared_ptr<const Shape>;

// The single-letter factories return the base type, so that any two shapes fit into one table row.
ShapePtr P(float x, float y, float z) { return std::make_shared<PointShape>(Vec3(x, y, z)); }
// The second argument is a direction vector, not an end point. Depending on the call, a line is
// treated as infinite or as the segment from o to o + d.
ShapePtr L(Vec3 o, Vec3 d) { return std::make_shared<Line>(o, d); }
ShapePtr PL(Vec3 n, float d) {
    auto p = std::make_shared<Plane>();
    // Points p on the plane satisfy n . p + d = 0, so a positive d moves the plane against its
    // normal: n = (1, 0, 0) with d = -1 is the plane x = 1.
    p->setFromNormal(n, d);
    return p;
}
ShapePtr S(Vec3 c, float r) { return std::make_shared<Sphere>(c, r); }
// The core runs from o to o + d, and the radius extends past both ends. A core of length 4 with
// radius 1 is therefore 6 long overall.
ShapePtr C(Vec3 o, Vec3 d, float r) { return std::make_shared<Capsule>(o, d, r); }
ShapePtr B(float x0, float x1, float y0, float y1, float z0, float z1) {
    return std::make_shared<AlignedBox>(x0, x1, y0, y1, z0, z1);
}
// A box with full lengths l, turned by yaw about z, then by pitch about y, then roll about x.
std::shared_ptr<OrientedBox> makeObb(Vec3 c, Vec3 l, float yaw, float pitch = 0, float roll = 0) {
    // The arguments are in the order x, y, z, and the turns are applied in that order about the
    // fixed axes. This equals yaw, pitch and roll taken in turn about the box's own axes.
    const Quaternion q = Quaternion::fromEulerAngles(roll, pitch, yaw);
    auto o = std::make_shared<OrientedBox>();
    o->set(c, Vec3(1, 0, 0).rotatedBy(q), Vec3(0, 1, 0).rotatedBy(q), Vec3(0, 0, 1).rotatedBy(q), l.x,
           l.y, l.z);
    // Returns the concrete type for the tests that call the box's own methods; the wrapper below
    // hides it for the tables.
    return o;
}
ShapePtr O(Vec3 c, Vec3 l, float yaw, float pitch = 0, float roll = 0) { return makeObb(c, l, yaw, pitch, roll); }

constexpr float kQuarter = 0.78539816f;  // 45 degrees

// One row of the pair table. The order of a and b carries no meaning, because both orders are
// tested. Shared ownership keeps the shapes alive while rows are copied into the vector.
struct PairCase {
    std::string name;
    ShapePtr a, b;
    bool expected;
};

// Builds the table grouped by type pair. Rows tend to come as a hit and a near miss around the
// exact boundary, so that a small error in a radius, an epsilon or a comparison flips an answer.
// Touching usually counts as a hit; the exceptions are noted at their group. A new shape type
// needs at least two rows for each type it can meet, itself included, or the coverage check in the
// first test fails.
std::vector<PairCase> pairCases() {
    const Vec3 o(0, 0, 0);
    // Full lengths, so a half length of 1. Turned by 45 degrees, a corner reaches sqrt(2) =
    // 1.41421, which sets the limits used below. Two such corners meet at a distance of 2.82843,
    // so centers 2.8 apart overlap and 2.9 apart do not. A corner against a straight cube meets at
    // 1.41421 + 1 = 2.41421, between the 2.4 and 2.45 of the rows.
    const Vec3 cube2(2, 2, 2);
    // A capsule along x from the origin, 4 long, radius 1.
    auto cap = [] { return C(Vec3(0, 0, 0), Vec3(4, 0, 0), 1); };
    auto unit = [] { return B(0, 1, 0, 1, 0, 1); };
    // A 2 m cube turned 45 degrees about z: its corners reach x = +-1.41421.
    auto diamond = [&] { return O(o, cube2, kQuarter); };
    // In the rows for a capsule past a box corner, the closest core point is the middle one, (1.1,
    // 1.1, 1.1). Its distance to the corner (1, 1, 1) is sqrt(0.03) = 0.1732, so radius 0.18
    // reaches and 0.17 falls short. Both core ends are about 0.199 away, so testing the ends alone
    // would miss the hit.
    return {
        // point - point: 5e-7 per component
        {"point 4e-7 apart", P(0, 0, 0), P(4e-7f, 0, 0), true},
        {"point 6e-7 apart", P(0, 0, 0), P(6e-7f, 0, 0), false},
        // point - line: squared distance 5e-7
        {"point near line", L(o, Vec3(1, 0, 0)), P(0, 0.0007f, 0), true},
        {"point off line", L(o, Vec3(1, 0, 0)), P(0, 0.00071f, 0), false},
        {"point on line beyond segment", L(o, Vec3(1, 0, 0)), P(-30, 0, 0), true},
        // point - plane: strictly below 5e-7
        {"point 4e-7 from plane", PL(Vec3(0, 0, 1), 0), P(3, 4, 4e-7f), true},
        {"point exactly 5e-7 from plane", PL(Vec3(0, 0, 1), 0), P(3, 4, kGeomEpsilon), false},
        // point - sphere
        {"point on sphere", S(o, 2), P(2, 0, 0), true},
        {"point outside sphere", S(o, 2), P(2.001f, 0, 0), false},
        // point - capsule
        {"point on capsule side", cap(), P(2, 1, 0), true},
        {"point on capsule cap", cap(), P(5, 0, 0), true},
        {"point beyond capsule cap", cap(), P(5.01f, 0, 0), false},
        {"point beside capsule", cap(), P(2, 1.01f, 0), false},
        // point - box
        {"point on box corner", unit(), P(1, 1, 1), true},
        {"point outside box", unit(), P(1.0001f, 0.5f, 0.5f), false},
        // point - oriented box
        {"point inside diamond corner", diamond(), P(1.41f, 0, 0), true},
        {"point past diamond corner", diamond(), P(1.42f, 0, 0), false},
        {"point on diamond top", diamond(), P(0, 0, 1), true},
        // line - line
        {"crossing lines 7e-4 apart", L(o, Vec3(1, 0, 0)), L(Vec3(0, 0, 0.0007f), Vec3(0, 1, 0)), true},
        {"crossing lines 1e-3 apart", L(o, Vec3(1, 0, 0)), L(Vec3(0, 0, 0.001f), Vec3(0, 1, 0)), false},
        {"parallel lines", L(o, Vec3(1, 0, 0)), L(Vec3(0, 1, 0), Vec3(2, 0, 0)), false},
        {"same line", L(o, Vec3(1, 0, 0)), L(Vec3(5, 0, 0), Vec3(-2, 0, 0)), true},
        // line - plane
        {"line through plane", PL(Vec3(0, 0, 1), 0), L(Vec3(0, 0, 9), Vec3(1, 0, 1)), true},
        {"line parallel to plane", PL(Vec3(0, 0, 1), 0), L(Vec3(0, 0, 1), Vec3(1, 0, 0)), false},
        {"line in plane", PL(Vec3(0, 0, 1), 0), L(Vec3(0, 3, 0), Vec3(1, 0, 0)), true},
        // line - sphere
        {"line tangent to sphere", S(o, 2), L(Vec3(0, 2, 0), Vec3(1, 0, 0)), true},
        {"line missing sphere", S(o, 2), L(Vec3(0, 2.01f, 0), Vec3(1, 0, 0)), false},
        // line - capsule: the line is infinite, the core a segment
        {"line through capsule side", cap(), L(Vec3(2, 0.9f, 7), Vec3(0, 0, 1)), true},
        {"line beside capsule", cap(), L(Vec3(2, 1.1f, 7), Vec3(0, 0, 1)), false},
        {"line through capsule cap", cap(), L(Vec3(4.9f, 0, 7), Vec3(0, 0, 1)), true},
        {"line beyond capsule cap", cap(), L(Vec3(5.1f, 0, 7), Vec3(0, 0, 1)), false},
        {"line along capsule side", cap(), L(Vec3(-9, 1, 0), Vec3(1, 0, 0)), true},
        {"line parallel past capsule", cap(), L(Vec3(-9, 1.2f, 0), Vec3(1, 0, 0)), false},
        // line - box
        {"line through box", unit(), L(Vec3(2, 0.5f, 0.5f), Vec3(-1, 0, 0)), true},
        {"line along box edge", unit(), L(Vec3(2, 1, 1), Vec3(-1, 0, 0)), true},
        {"line missing box", unit(), L(Vec3(2, 2, 0.5f), Vec3(-1, 0, 0)), false},
        {"line behind its origin still hits", unit(), L(Vec3(2, 0.5f, 0.5f), Vec3(1, 0, 0)), true},
        // line - oriented box
        {"line grazing diamond", diamond(), L(Vec3(0, 1.41f, 0), Vec3(1, 0, 0)), true},
        {"line missing diamond", diamond(), L(Vec3(0, 1.43f, 0), Vec3(1, 0, 0)), false},
        // plane - plane
        {"perpendicular planes", PL(Vec3(0, 0, 1), 0), PL(Vec3(1, 0, 0), 0), true},
        {"parallel planes 1e-7 apart", PL(Vec3(0, 0, 1), 0), PL(Vec3(0, 0, 1), 1e-7f), true},
        {"parallel planes 1 apart", PL(Vec3(0, 0, 1), 0), PL(Vec3(0, 0, 1), 1), false},
        {"plane against its negation", PL(Vec3(0, 0, 1), 1), PL(Vec3(0, 0, -1), -1), false},
        // plane - sphere
        {"sphere touching plane", PL(Vec3(0, 0, 1), 0), S(Vec3(5, 5, 2), 2), true},
        {"sphere above plane", PL(Vec3(0, 0, 1), 0), S(Vec3(5, 5, 2), 1.99f), false},
        // plane - capsule
        {"capsule end 0.5 behind", PL(Vec3(0, 0, 1), 0), C(Vec3(0, 0, -0.5f), Vec3(0, 0, -3), 1), true},
        {"capsule 3 behind", PL(Vec3(0, 0, 1), 0), C(Vec3(0, 0, -3), Vec3(5, 0, 0), 1), false},
        {"capsule across plane", PL(Vec3(0, 0, 1), 0), C(Vec3(0, 0, 5), Vec3(0, 0, -10), 0.1f), true},
        // plane - box: hi = 0 crosses, lo = 0 is in front
        {"plane through box", PL(Vec3(1, 0, 0), -0.5f), unit(), true},
        {"plane on highest corner", PL(Vec3(1, 0, 0), -1), unit(), true},
        {"plane on lowest corner", PL(Vec3(1, 0, 0), 0), unit(), false},
        {"plane past box", PL(Vec3(1, 0, 0), -2), unit(), false},
        // plane - oriented box
        {"plane through diamond corner", PL(Vec3(1, 0, 0), -1.41f), diamond(), true},
        {"plane past diamond", PL(Vec3(1, 0, 0), -1.42f), diamond(), false},
        // sphere - sphere
        {"spheres touching", S(o, 1), S(Vec3(3, 0, 0), 2), true},
        {"spheres apart", S(o, 1), S(Vec3(3.01f, 0, 0), 2), false},
        // sphere - capsule
        {"sphere touching capsule side", cap(), S(Vec3(2, 2, 0), 1), true},
        {"sphere beside capsule", cap(), S(Vec3(2, 2.01f, 0), 1), false},
        {"sphere touching capsule cap", cap(), S(Vec3(6, 0, 0), 1), true},
        // sphere - box: squared gaps 3.92 against 4.5
        {"sphere gaps 1.4 + 1.4", unit(), S(Vec3(2.4f, 2.4f, 0.5f), 2), true},
        {"sphere gaps 1.5 + 1.5", unit(), S(Vec3(2.5f, 2.5f, 0.5f), 2), false},
        {"sphere inside box", B(0, 10, 0, 10, 0, 10), S(Vec3(5, 5, 5), 1), true},
        // sphere - oriented box
        {"sphere at diamond corner", diamond(), S(Vec3(2.3f, 0, 0), 1), true},
        {"sphere past diamond corner", diamond(), S(Vec3(2.5f, 0, 0), 1), false},
        // capsule - capsule
        {"capsules crossing, touching", cap(), C(Vec3(2, -3, 2), Vec3(0, 6, 0), 1), true},
        {"capsules crossing apart", cap(), C(Vec3(2, -3, 2.1f), Vec3(0, 6, 0), 1), false},
        {"capsules side by side", cap(), C(Vec3(1, 2, 0), Vec3(4, 0, 0), 1), true},
        {"capsules end to end", cap(), C(Vec3(6, 0, 0), Vec3(3, 0, 0), 1), true},
        {"capsules end to end apart", cap(), C(Vec3(6.1f, 0, 0), Vec3(3, 0, 0), 1), false},
        // capsule - box
        {"capsule over top face", B(0, 10, 0, 10, 0, 1), C(Vec3(-5, 5, 1.5f), Vec3(20, 0, 0), 1), true},
        {"capsule high over top face", B(0, 10, 0, 10, 0, 1), C(Vec3(-5, 5, 2.1f), Vec3(20, 0, 0), 1), false},
        {"capsule past box corner, reaching", unit(), C(Vec3(1.14f, 1.14f, 1.02f), Vec3(-0.08f, -0.08f, 0.16f), 0.18f), true},
        {"capsule past box corner, short", unit(), C(Vec3(1.14f, 1.14f, 1.02f), Vec3(-0.08f, -0.08f, 0.16f), 0.17f), false},
        {"capsule end inside box", unit(), C(Vec3(0.5f, 0.5f, 0.5f), Vec3(9, 9, 9), 0.01f), true},
        {"capsule through box", unit(), C(Vec3(-3, 0.5f, 0.5f), Vec3(6, 0, 0), 0.01f), true},
        {"capsule far from box", unit(), C(Vec3(5, 5, 5), Vec3(1, 0, 0), 1), false},
        // capsule - oriented box
        {"capsule by diamond corner", diamond(), C(Vec3(1.9f, 0, -5), Vec3(0, 0, 10), 0.5f), true},
        {"capsule past diamond corner", diamond(), C(Vec3(1.9f, 0, -5), Vec3(0, 0, 10), 0.45f), false},
        // box - box
        {"boxes sharing a face", unit(), B(1, 2, 0, 1, 0, 1), true},
        {"boxes apart", unit(), B(1.001f, 2, 0, 1, 0, 1), false},
        // box - oriented box
        {"diamond corner in box", unit(), O(Vec3(2.4f, 0.5f, 0.5f), cube2, kQuarter), true},
        {"diamond corner off box", unit(), O(Vec3(2.43f, 0.5f, 0.5f), cube2, kQuarter), false},
        // oriented box - oriented box
        {"diamonds overlapping", diamond(), O(Vec3(2.8f, 0, 0), cube2, kQuarter), true},
        {"diamonds apart", diamond(), O(Vec3(2.9f, 0, 0), cube2, kQuarter), false},
        {"diamond and square", diamond(), O(Vec3(2.4f, 0, 0), cube2, 0), true},
        {"diamond and square apart", diamond(), O(Vec3(2.45f, 0, 0), cube2, 0), false},
        // Separated only by the cross product of two edge directions (z).
        {"edge on edge overlapping", O(o, cube2, 0, kQuarter), O(Vec3(0, 0, 2.8f), cube2, 0, 0, kQuarter), true},
        {"edge on edge apart", O(o, cube2, 0, kQuarter), O(Vec3(0, 0, 2.9f), cube2, 0, 0, kQuarter), false},
    };
}

}  // namespace

TEST(ShapePairs, EveryPairAnswersTheSameInBothOrders) {
    // Counts the rows per type pair, indexed by type number. Only cells with row index not above
    // column index are filled.
    int pairsSeen[kShapeTypeCount][kShapeTypeCount] = {};
    auto typeOf = [](const Shape& s) { return static_cast<int>(s.shapeType()); };
    for (const PairCase& c : pairCases()) {
        // Both orders are checked because the dispatch has a separate entry for each ordered pair
        // of types, and a swapped entry could pass its arguments on the wrong way round.
        EXPECT_EQ(shapesIntersect(*c.a, *c.b), c.expected) << c.name;
        EXPECT_EQ(shapesIntersect(*c.b, *c.a), c.expected) << c.name << " (swapped)";
        const int i = typeOf(*c.a), j = typeOf(*c.b);
        // Sorting the two indices makes line against sphere and sphere against line count as the
        // same pair.
        ++pairsSeen[std::min(i, j)][std::max(i, j)];
    }
    // Guards the table itself: each unordered pair, a type with itself included, needs at least
    // two rows. With seven types that is 28 pairs.
    for (int i = 0; i < kShapeTypeCount; ++i) {
        for (int j = i; j < kShapeTypeCount; ++j) EXPECT_GE(pairsSeen[i][j], 2) << "pair " << i << "-" << j;
    }
}

// The typed pair functions, written in either order, answer as the run-time
// table does for every ordered pair of types (hits and misses both occur).
TEST(ShapePairs, TypedCallsAgreeWithTheTable) {
    // The typed functions take a bare vector for a point, while the run-time dispatch needs a
    // Shape. The same position therefore exists as p and as the point shape.
    const Vec3 p(0.5f, 0.5f, 0.5f);
    const PointShape point(p);
    const Line line(Vec3(-3, 0.5f, 0.5f), Vec3(1, 0, 0));
    Plane plane;
    plane.setFromNormal(Vec3(0, 0, 1), -0.5f);
    const Sphere sphere(Vec3(3, 3, 3), 1);
    const Capsule capsule(Vec3(0, 0, 0), Vec3(2, 0, 0), 0.6f);
    const AlignedBox box(0, 1, 0, 1, 0, 1);
    const auto obb = makeObb(Vec3(3, 3, 0.5f), Vec3(1, 1, 1), kQuarter);
    // The tuple holds references, so nothing is copied. Its order must match asShapes exactly,
    // because row and column numbers are the only link between a typed object and its base
    // pointer.
    const auto all = std::tie(p, line, plane, sphere, capsule, box, *obb);
    const Shape* asShapes[] = {&point, &line, &plane, &sphere, &capsule, &box, obb.get()};
    int hits = 0, row = 0;
    // Unpacks the tuple into a parameter pack. The comma folds below run strictly left to right,
    // which lets plain counters keep track of the current row and column.
    std::apply(
        [&](const auto&... a) {
            auto rowOf = [&](const auto& x) {
                int col = 0;
                // Called once per column with the static types of x and y, so each call picks its
                // own overload at compile time.
                auto cell = [&](const auto& y) {
                    const bool typed = intersects(x, y);
                    EXPECT_EQ(typed, shapesIntersect(*asShapes[row], *asShapes[col])) << row << "-" << col;
                    hits += typed;
                    ++col;
                };
                (cell(a), ...);
                // Advances only after all columns of this row are done, since the cell function
                // reads the row counter by reference.
                ++row;
            };
            (rowOf(a), ...);
        },
        all);
    // Confirms that the tuple holds one object per shape type; adding a type without extending the
    // tuple fails here.
    EXPECT_EQ(row, kShapeTypeCount);
    // Agreement would prove little if nearly every pair gave the same answer. Out of 49 ordered
    // pairs, at least 11 must hit and at least 11 must miss.
    EXPECT_GT(hits, 10);
    EXPECT_LT(hits, 49 - 10);
}

TEST(ShapeRandomPoints, DrawnPointsLieInsideTheirShape) {
    std::srand(1234);
    std::vector<ShapePtr> shapes = {
        P(1, 2, 3),
        L(Vec3(1, 1, 1), Vec3(1, 2, 3)),
        PL(Vec3(0, 0, 1), -2),
        S(Vec3(1, -2, 3), 2.5f),
        C(Vec3(0, 1, 0), Vec3(3, 1, -2), 0.7f),
        B(-1, 2, 0, 0.5f, 3, 7),
        O(Vec3(1, 2, 3), Vec3(2, 1, 3), 0.3f, 0.4f, 0.5f),
    };
    for (const ShapePtr& s : shapes) {
        for (int i = 0; i < 300; ++i) {
            Vec3 p;
            s->randomPoint(p);
            // The drawn point is tested through the same dispatch as the pair table, so sampling
            // and intersection must share one idea of each shape. Points and planes, which have no
            // volume, have to pass within the small epsilon of the point tests.
            ASSERT_TRUE(shapesIntersect(*s, PointShape(p))) << static_cast<int>(s->shapeType()) << " " << p;
        }
    }
}

TEST(ShapeRandomPoints, FlatOrientedBoxDrawsTwoNumbers) {
    // The middle length is 0, so this box has only two directions in which a point can vary.
    auto box = makeObb(Vec3(0, 0, 0), Vec3(2, 0, 1), 0.2f);
    std::srand(77);
    Vec3 p;
    box->randomPoint(p);
    // The next number after the draw acts as a fingerprint of how far the generator has moved.
    const int afterDraw = std::rand();
    std::srand(77);
    std::rand();
    std::rand();
    // Replaying the seed and skipping two numbers must lead to the same next value. That holds if
    // drawing the point took two numbers, one for each side with a length. A different count would
    // shift all later random draws.
    EXPECT_EQ(std::rand(), afterDraw);
    EXPECT_LE(box->distanceTo(p), 1e-5f);  // a flat box holds its points only up to rounding
}

TEST(LineClosestPoints, FloorAndSegmentsAgainstBruteForce) {
    Vec3 a, b;
    const Line x(Vec3(0, 0, 0), Vec3(1, 0, 0)), y(Vec3(0.5f, -1, 0), Vec3(0, 2, 0));
    // The result is a squared distance with a small positive floor, so callers can divide by it or
    // take its root even when the lines cross.
    EXPECT_EQ(x.closestPoints(y, 2, a, b), kGeomEpsilon);  // crossing: never 0
    EXPECT_TRUE(vecNear(a, Vec3(0.5f, 0, 0), 1e-6f));

    // Segments: the result is the true minimum over both parameter ranges.
    std::srand(99);
    for (int i = 0; i < 300; ++i) {
        const Line s1(randomVec(-2, 2), randomVec(-2, 2)), s2(randomVec(-2, 2), randomVec(-2, 2));
        // The 0 selects segments, with both parameters limited to 0 to 1. The points a and b
        // receive the closest positions on s1 and s2.
        const float d = s1.closestPoints(s2, 0, a, b);
        float brute = 1e30f;
        const int n = 60;
        for (int ii = 0; ii <= n; ++ii) {
            for (int jj = 0; jj <= n; ++jj) {
                // Tries 61 by 61 parameter pairs. Each pair is a real pair of points on the
                // segments, so the best one can only be at or above the true minimum.
                brute = std::min(brute, (s1.pointAt(ii / float(n)) - s2.pointAt(jj / float(n))).lengthSquared());
            }
        }
        // The comparison goes one way, because the grid usually misses the exact closest pair.
        // Together with the next check, which ties d to the returned points, it rules out results
        // that are too large as well as too small.
        EXPECT_LE(d, brute + 1e-4f);
        EXPECT_NEAR((a - b).lengthSquared(), d, 1e-4f + 1e-6f);
        EXPECT_LE(s1.segmentDistanceSquared(a), 1e-5f);  // the points lie on their segments
        EXPECT_LE(s2.segmentDistanceSquared(b), 1e-5f);
    }
    // Parallel segments: apart, overlapping, and one degenerate.
    struct Case {
        Line other;
        float expected;
    } cases[] = {
        {Line(Vec3(3, 1, 0), Vec3(1, 0, 0)), 5.0f},    // beyond the end: (1,0,0)-(3,1,0)
        {Line(Vec3(-2, 1, 0), Vec3(1, 0, 0)), 2.0f},   // before the start
        {Line(Vec3(0.5f, 1, 0), Vec3(3, 0, 0)), 1.0f}, // overlapping
        {Line(Vec3(0.5f, 0, 2), Vec3(0, 0, 0)), 4.0f}, // a point
    };
    // Here x is the segment from 0 to 1 on the x axis, and the expected values are squared
    // distances. For the second case the nearest ends are (0, 0, 0) and (-1, 1, 0), giving 1 + 1 =
    // 2. Parallel directions leave the closest pair open when the segments overlap, so only the
    // distance is checked.
    for (const Case& c : cases) EXPECT_NEAR(x.closestPoints(c.other, 0, a, b), c.expected, 1e-5f);
}

TEST(BoxLineHit, SegmentsAndLinesAgainstTheSlabs) {
    Vec3 out;
    // Starts inside: the origin.
    EXPECT_TRUE(boxLineHit(true, false, Line(Vec3(0.5f, 0.5f, 0.5f), Vec3(3, 0, 0)), out, 0, 1, 0, 1, 0, 1));
    EXPECT_EQ(out, Vec3(0.5f, 0.5f, 0.5f));
    // Ends just before the box: the segment misses, its line hits at the entry face.
    const Line shortSeg(Vec3(-2, 0.5f, 0.5f), Vec3(1.99f, 0, 0));
    // The first argument selects the segment. It ends at x = -2 + 1.99 = -0.01, just short of the
    // face at 0.
    EXPECT_FALSE(boxLineHit(true, false, shortSeg, out, 0, 1, 0, 1, 0, 1));
    // The same line without the end limit goes on to the box, and the hit is the point where it
    // enters, not where it leaves.
    EXPECT_TRUE(boxLineHit(false, false, shortSeg, out, 0, 1, 0, 1, 0, 1));
    EXPECT_TRUE(vecNear(out, Vec3(0, 0.5f, 0.5f), 1e-6f));
    // The nearest entry face wins.
    EXPECT_TRUE(boxLineHit(true, false, Line(Vec3(-1, -0.5f, 0.5f), Vec3(2, 2, 0)), out, 0, 1, 0, 1, 0, 1));
    // The line crosses y = 0 first, at parameter 0.25, but x is still -0.5 there and outside the
    // box. It reaches x = 0 at parameter 0.5 with y = 0.5, and that is where it enters.
    EXPECT_TRUE(vecNear(out, Vec3(0, 0.5f, 0.5f), 1e-6f));
}

TEST(ClassifyBox, SidesOfPlanesForBothBoxKinds) {
    // The same unit cube as the aligned box from 0 to 1, so both box kinds must give the same side
    // for each plane.
    auto obb = makeObb(Vec3(0.5f, 0.5f, 0.5f), Vec3(1, 1, 1), 0);
    // The side follows from the range of n . p + d over the box. For normal +x and d = -1 it runs
    // from -1 to 0, and a highest value of exactly 0 still counts as crossing. For d = 0 it runs
    // from 0 to 1, and a lowest value of 0 already counts as in front. Normal -x with d = -0.1
    // gives -1.1 to -0.1, which is behind.
    struct Case {
        Vec3 normal;
        float d;
        PlaneSide expected;
    } cases[] = {
        {Vec3(1, 0, 0), -2, PlaneSide::Behind},     {Vec3(1, 0, 0), -1, PlaneSide::Crossing},
        {Vec3(1, 0, 0), -0.5f, PlaneSide::Crossing}, {Vec3(1, 0, 0), 0, PlaneSide::InFront},
        {Vec3(-1, 0, 0), 0, PlaneSide::Crossing},   {Vec3(-1, 0, 0), -0.1f, PlaneSide::Behind},
    };
    for (const Case& c : cases) {
        const Plane pl(c.normal, c.d);
        EXPECT_EQ(pl.classifyBox(0, 1, 0, 1, 0, 1), c.expected) << c.normal << " " << c.d;
        EXPECT_EQ(obb->classifyPlane(pl), c.expected) << c.normal << " " << c.d;
    }
}

TEST(CapsuleBoxTest, AgreesWithSampledDistance) {
    // Where the sampled distance is clearly inside or outside the radius the
    // test must agree with it.
    std::srand(5);
    int decided = 0;
    for (int i = 0; i < 400; ++i) {
        // The two ranges do not overlap, so lo stays below hi on each axis and every box has a
        // real extent.
        const Vec3 lo = randomVec(-1, 0), hi = randomVec(0.1f, 1);
        const AlignedBox box(lo.x, hi.x, lo.y, hi.y, lo.z, hi.z);
        const Capsule c(randomVec(-3, 3), randomVec(-3, 3), uniform(0.05f, 1.0f));
        float best = 1e30f;
        for (int k = 0; k <= 400; ++k) {
            const Vec3 p = c.core.pointAt(k / 400.0f);
            Vec3 q;
            // Clamping a point to the box gives the box point nearest to it, and the point itself
            // when it is inside, which makes the distance 0.
            box.clampPoint(p, q);
            best = std::min(best, (p - q).length());
        }
        // The spacing between neighbouring samples. The closest core point lies at most half of
        // this from a sample, so the sampled distance cannot exceed the true one by more.
        const float step = c.core.direction.length() / 400.0f;
        // Cases close to the limit are skipped, because sampling cannot settle them. The band is
        // wider above the radius, since the sampled distance is never below the true one but can
        // lie above it by part of a step.
        if (best < c.radius - 0.01f || best > c.radius + step + 0.01f) {
            ++decided;
            EXPECT_EQ(intersects(c, box), best < c.radius) << i;
        }
    }
    // Makes sure the margins did not skip most cases, which would let the test pass with little
    // actually compared. More than 300 of the 400 must have been decided.
    EXPECT_GT(decided, 300);
}
