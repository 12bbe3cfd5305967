// The search for where a sight line is blocked: within 3 m of the true block
// on lines of any length, and the preview's lines at that point.
#include "battleview/overlays/order_overlays.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/transparency_list.h"
#include "units/combat/target_arc.h"

namespace {

// The probe answers true up to the wall and false beyond it. The search relies on that single
// change from seen to unseen.
TEST(FindSightBlock, FindsTheFirstUnseenPointToWithinThreeMetres) {
    struct Case {
        float length;
        float wall;  // the distance from the start from which nothing is seen
    };
    for (const Case& c : {Case{100.0f, 37.0f}, Case{100.0f, 3.0f}, Case{100.0f, 98.0f}, Case{800.0f, 512.5f},
                          Case{12.0f, 6.0f}}) {
        const Vec3 s(10.0f, 20.0f, 5.0f);
        // The direction (0.6, 0.8) has length 1, so the target lies exactly c.length from the
        // start and wall distances can be compared directly.
        const Vec3 t(10.0f + c.length * 0.6f, 20.0f + c.length * 0.8f, 5.0f);
        int probes = 0;
        const Vec3 b = findSightBlock(s, t, [&](const Vec3& p) {
            ++probes;
            return std::hypot(p.x - s.x, p.y - s.y) < c.wall;
        });
        EXPECT_NEAR(std::hypot(b.x - s.x, b.y - s.y), c.wall, 3.001f) << c.length << " " << c.wall;
        // Halving 800 m nine times leaves under 2 m, while walking in 3 m steps would need about
        // 170 probes to reach the wall at 512.5 m.
        EXPECT_LT(probes, 20) << "halving, not walking";
    }
}

// The probe would report everything as blocked, but it must not be asked at all.
TEST(FindSightBlock, ALineOfNoLengthEndsAtTheTarget) {
    const Vec3 s(1, 2, 3);
    int probes = 0;
    const Vec3 b = findSightBlock(s, s, [&](const Vec3&) {
        ++probes;
        return false;
    });
    EXPECT_EQ(b, s);
    EXPECT_EQ(probes, 0);
}

TEST(OrderOverlayLayer, BeamsRaiseTheirEndsByHeightClassAndTheArcIsASectorOrADisc) {
    OrderOverlayLayer layer;
    OverlayBeam& beam = layer.addOverlayBeam(3, Vec3(0, 0, 0), 1, Vec3(10, 0, 0), -1, 0.5f, 0.4f);
    // A beam is stored as its middle and half its length as an axis. The ends are sorted by x, so
    // the test does not depend on which way the axis points.
    const Vec3 end0 = beam.position - beam.axis, end1 = beam.position + beam.axis;
    const Vec3& start = end0.x < end1.x ? end0 : end1;
    const Vec3& far = end0.x < end1.x ? end1 : end0;
    EXPECT_FLOAT_EQ(start.z, eyeHeightOfClass(1));
    EXPECT_FLOAT_EQ(far.z, 0.0f) << "class -1 raises nothing";
    // The width passed in was 0.5, and the beam keeps half of it.
    EXPECT_FLOAT_EQ(beam.halfWidth, 0.25f);
    TargetArc arc;
    arc.centreBearing = 1.0f;
    arc.halfWidth = 0.4f;
    arc.rangeClockwise = 20.0f;
    arc.rangeCounterClockwise = 30.0f;
    SectorMarker& sector = layer.addArcMarker(Vec3(5, 5, 0), arc, false);
    // The first edge is the centre less the half width, 1.0 - 0.4, and it carries the clockwise
    // range.
    EXPECT_FLOAT_EQ(sector.shape.minAngle, 0.6f);
    EXPECT_FLOAT_EQ(sector.shape.radiusAtMin, 20.0f);
    EXPECT_FLOAT_EQ(sector.shape.radiusAtMax, 30.0f);
    EXPECT_FLOAT_EQ(sector.colour.g, 0.8f) << "an arc of the first kind is amber";
    // A half width above pi covers the full circle, so the marker becomes a disc with one radius;
    // the 20 of the clockwise edge gives way to 30.
    arc.halfWidth = 3.2f;
    arc.armouredOnly = 1;
    SectorMarker& disc = layer.addArcMarker(Vec3(5, 5, 0), arc, true);
    EXPECT_EQ(disc.shape.segments, 64);
    EXPECT_FLOAT_EQ(disc.shape.radiusAtMin, 30.0f);
    EXPECT_FLOAT_EQ(disc.shape.radiusAtMax, 30.0f);
    EXPECT_FLOAT_EQ(disc.colour.r, 1.0f);
    EXPECT_FLOAT_EQ(disc.colour.g, 0.0f) << "the preview of the second kind is magenta";
    EXPECT_EQ(layer.sectors().size(), 2u);
    // Recycling takes the markers and beams out of use, so both lists read as empty afterwards.
    layer.recycle();
    EXPECT_TRUE(layer.sectors().empty());
    EXPECT_TRUE(layer.beamsInUse().empty());
    transparencyList.clear();  // the queue held this test's objects
}

}  // namespace
