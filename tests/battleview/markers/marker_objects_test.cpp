// The overlay objects: pools that stop allocating once a frame's worth is
// made, ground sectors and their rings, target beams that are never picked,
// path legs that are, and the unit marker's answers to a pick.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <string>

#include "../../support/gl_recorder.h"
#include "battleview/markers/marker_objects.h"
#include "battleview/markers/object_pool.h"
#include "battleview/overlays/overlay_colours.h"
#include "battleview/overlays/unit_path.h"
#include "engine/world/camera.h"
#include "engine/world/view_state.h"
#include "units/force_member.h"

namespace {

struct PooledCounter {
    int value = 7;  // the class default a new object starts from
};

// Twenty objects in blocks of 8 need three blocks, 24 slots, yet only 20 are constructed: a block
// makes room, and an object is built when it is first taken. Recycling empties the in-use list
// without destroying or resetting anything.
TEST(ObjectPool, AFrameNoLargerThanAnyBeforeMakesNoNewObjectAndRecycledOnesKeepTheirFields) {
    ObjectPool<PooledCounter, 8> pool;
    for (int i = 0; i < 20; ++i) pool.take().value = i;
    EXPECT_EQ(pool.blockCount(), 3u);
    EXPECT_EQ(pool.constructedCount(), 20u);
    EXPECT_EQ(pool.inUseObjects().size(), 20u);
    pool.recycle();
    EXPECT_TRUE(pool.inUseObjects().empty());
    // The next frame takes as many: nothing new is built, and each taken object
    // still holds what the last frame left in it (the taker sets what it needs).
    std::vector<int> values;
    // Reads without writing first, so the values can only be those left from the first round. They
    // are sorted before the comparison because the order in which recycled objects come back is
    // not part of the rule.
    for (int i = 0; i < 20; ++i) values.push_back(pool.take().value);
    EXPECT_EQ(pool.blockCount(), 3u);
    EXPECT_EQ(pool.constructedCount(), 20u);
    std::sort(values.begin(), values.end());
    for (int i = 0; i < 20; ++i) EXPECT_EQ(values[size_t(i)], i);
    // One more than ever before is a new object with its defaults.
    EXPECT_EQ(pool.take().value, 7);
    EXPECT_EQ(pool.constructedCount(), 21u);
}

// Both calls describe the same sector with its edges given in opposite order. Each radius must
// travel with its angle: 10 belongs to 0.5 and 30 to 1.5, so sorting the angles alone would turn
// the shape round.
TEST(SectorShape, AnglesAreOrderedWithEachRadiusOnItsOwnEdgeAndSegmentsStayInTwoToSixtyFour) {
    const SectorShape up = sectorShapeOf(0.5f, 10.0f, 1.5f, 30.0f);
    const SectorShape down = sectorShapeOf(1.5f, 30.0f, 0.5f, 10.0f);
    EXPECT_FLOAT_EQ(down.minAngle, up.minAngle);
    EXPECT_FLOAT_EQ(down.maxAngle, up.maxAngle);
    EXPECT_FLOAT_EQ(down.radiusAtMin, 10.0f);
    EXPECT_FLOAT_EQ(down.radiusAtMax, 30.0f);
    EXPECT_EQ(down.segments, up.segments);
    // One radian divided by pi/32 is about 10.2, which gives 10 segments. The narrow sector below,
    // 0.001 radian wide, would come to none and is held at 2, while a full turn gives exactly 64.
    EXPECT_EQ(up.segments, 10);  // one per pi/32 of one radian
    EXPECT_EQ(sectorShapeOf(1.0f, 5.0f, 1.001f, 5.0f).segments, 2) << "a very narrow sector";
    EXPECT_EQ(sectorShapeOf(0.0f, 5.0f, SectorMarker::kTwoPi, 5.0f).segments, 64) << "a disc";
    // The far ring's points lie on the radius of their edge.
    float x = 0, y = 0;
    // The third argument is the step along the arc: 0 lands on the edge at the smaller angle and
    // down.segments on the other. Taking hypot drops the angle, so only the distance from the
    // centre is compared.
    sectorRingPoint(down, 4, 0, 4, x, y);
    EXPECT_NEAR(std::hypot(x, y), 10.0f, 1e-4f);
    sectorRingPoint(down, 4, down.segments, 4, x, y);
    EXPECT_NEAR(std::hypot(x, y), 30.0f, 1e-4f);
}

// Counts whole entries that match exactly, so the text must be spelled as the recorder writes it,
// with the constant passed through its hex helper.
size_t countEntries(const std::string& text) {
    const auto& log = gltest::GlRecorder::log();
    return size_t(std::count(log.begin(), log.end(), text));
}

TEST(SectorMarker, DrawsOneFanAndAStripPerFurtherRingAndBlendsOnlyBelowFullAlpha) {
    struct Case {
        float radius;
        size_t strips;
    };
    // The strip counts fit one ring for each 2.5 of radius, rounded up, with the innermost drawn
    // as the fan: 2.6 needs two rings, so one strip, and 10 needs four, so three. At 300 that
    // would be 120 rings, and the expected 99 strips show the number held at 100.
    for (const Case& c : {Case{2.5f, 0}, Case{2.6f, 1}, Case{10.0f, 3}, Case{300.0f, 99}}) {
        // A recorder for each disc keeps the counts apart; a log carried over would show two fans
        // on the second pass.
        gltest::GlRecorder recorder;
        SectorMarker disc(overlayColourTable[0], 10.0f, 10.0f, 0.0f, c.radius, SectorMarker::kTwoPi, c.radius, nullptr);
        disc.draw(1.0f);
        EXPECT_EQ(countEntries("begin " + gltest::GlRecorder::hex(GL_TRIANGLE_FAN)), 1u) << c.radius;
        EXPECT_EQ(countEntries("begin " + gltest::GlRecorder::hex(GL_QUAD_STRIP)), c.strips) << c.radius;
        EXPECT_EQ(countEntries("enable " + gltest::GlRecorder::hex(GL_BLEND)), 0u) << "full alpha leaves blending";
        EXPECT_EQ(countEntries("disable " + gltest::GlRecorder::hex(GL_BLEND)), 0u);
    }
    gltest::GlRecorder recorder;
    SectorMarker faint(overlayColourTable[0], 10.0f, 10.0f, 0.0f, 5.0f, 1.0f, 5.0f, nullptr);
    faint.draw(0.3f);
    // One enable must be paired with one disable, or blending would stay on for whatever is drawn
    // next.
    EXPECT_EQ(countEntries("enable " + gltest::GlRecorder::hex(GL_BLEND)), 1u);
    EXPECT_EQ(countEntries("disable " + gltest::GlRecorder::hex(GL_BLEND)), 1u);
    EXPECT_EQ(faint.bounds.radius, 5.0f);
    // No ground is handed in, the last argument being nullptr, so the height comes out as the bare
    // lift.
    EXPECT_FLOAT_EQ(faint.position.z, SectorMarker::kGroundLift);
}

TEST(OverlayBeam, DrawsNothingWhilePickingAndPathLegsArePickedAsOrderMarkers) {
    OverlayBeam beam;
    const Vec3 a(0, 0, 1), b(10, 0, 1);
    beam.setEnds(&a, &b);
    PerspectiveCamera camera;
    camera.position = Vec3(5, -20, 10);
    // The view state is shared by the whole program and the camera is a local, so the old pointer
    // has to be put back before the test ends or it would dangle.
    Camera* savedCamera = viewState.camera;
    viewState.camera = &camera;
    {
        gltest::GlRecorder recorder;
        viewState.selectionPicking = 1;
        beam.draw(1.0f);
        viewState.selectionPicking = 0;
        EXPECT_TRUE(gltest::GlRecorder::log().empty());
    }
    {
        // Same beam and same camera as above with only the picking flag cleared, which proves that
        // the flag caused the empty log.
        gltest::GlRecorder recorder;
        beam.draw(1.0f);
        EXPECT_FALSE(gltest::GlRecorder::log().empty());
    }
    viewState.camera = savedCamera;
    PathBeam leg;
    uint32_t out = 0;
    EXPECT_TRUE(leg.pickQuery(PickKey(0), out));
    EXPECT_TRUE(leg.pickQuery(PickKey(9), out));
    EXPECT_FALSE(leg.pickQuery(PickKey(1), out));
    // Static, so that the lambda can write to it without a capture. The handler is cleared after
    // the click because the host outlives this test.
    static int32_t picked = -1;
    markerClickHost.waypointPicked = [](int32_t i) { picked = i; };
    leg.waypointIndex = 3;
    leg.onPicked();
    markerClickHost.waypointPicked = nullptr;
    EXPECT_EQ(picked, 3);
}

// The least a force member can be: fixed answers and no world object. Kind and side come in
// through the constructor, so one class serves as both the vehicle and the minefield.
class MarkedMember : public ForceMember {
public:
    MarkedMember(ForceMemberKind kind, uint32_t side) : ForceMember(FormationTag{side}, kind) {}
    uint32_t kindCode() const override { return 1; }
    bool isSelected() const override { return false; }
    WorldObject* worldObject() const override { return nullptr; }
    void position(Vec3& out, bool) const override { out = Vec3(); }
    void placeAt(const Vec3&, bool) override {}
    bool canPlaceAt(const Vec3&) const override { return true; }
    uint32_t sizeClass() const override { return 3; }
};

TEST(Marker3D, AnswersPicksForItsMemberAndHandsTheClickOnByKind) {
    Marker3D marker;
    EXPECT_EQ(marker.facing, SpriteFacing::ScreenPlane);
    EXPECT_FLOAT_EQ(marker.halfWidth, 0.5f);
    MarkedMember vehicle(ForceMemberKind::Vehicle, 1), mines(ForceMemberKind::Minefield, 0);
    marker.target = &vehicle;
    struct Case {
        int32_t key;
        bool answer;
        uint32_t out;
    };
    for (const Case& c : {Case{0, true, 99}, Case{7, true, 99}, Case{1, true, 1}, Case{2, true, 3}, Case{6, true, 99},
                          Case{3, false, 99}, Case{9, false, 99}}) {
        // 99 is a value no answer gives, so it shows whether the marker wrote to out. Keys 0, 6
        // and 7 say yes and leave it alone; key 2 writes 3, which matches the size class of the
        // member above.
        uint32_t out = 99;
        EXPECT_EQ(marker.pickQuery(PickKey(c.key), out), c.answer) << c.key;
        EXPECT_EQ(out, c.out) << c.key;
    }
    marker.target = &mines;
    uint32_t out = 0;
    EXPECT_FALSE(marker.pickQuery(PickKey(6), out)) << "a minefield carries nobody";

    static std::string clicked;
    // Both handlers are in place before either click, and the target is swapped on the same
    // marker, so the choice has to follow the member's kind at the time of the click.
    markerClickHost.vehicleClicked = [](ForceMember&) { clicked = "vehicle"; };
    markerClickHost.minefieldClicked = [](ForceMember&) { clicked = "minefield"; };
    marker.onPicked();
    EXPECT_EQ(clicked, "minefield");
    marker.target = &vehicle;
    marker.onPicked();
    EXPECT_EQ(clicked, "vehicle");
    markerClickHost = MarkerClickHost{};
}

}  // namespace
