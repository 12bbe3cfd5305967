// What of a house is drawn from where it is seen: the far model and its
// limits, the walls' modes by distance and pass, and a house opened for the
// men inside it by the marks the battle's frame sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "structures/building.h"
#include "structures/buildings/building_draw_plan.h"
#include "structures/buildings/building_mesh.h"
#include "facade_house.h"

namespace {

// Window, door, window on every wall.
BuildingPlacement planHouse(uint32_t storeys) { return buildingtest::facadeHouse12x8(storeys, 5); }

// The offset counts from the house's position, so a test says where the camera stands relative to
// the house and need not know its place on the map.
BuildingView viewFrom(const Building& b, const Vec3& offset, BuildingPass pass = BuildingPass::Main) {
    BuildingView v;
    v.cameraKnown = true;
    v.eye = b.position + offset;
    v.pass = pass;
    return v;
}

// The run's first and count keep their defaults, since the plan is asked about what a piece is and
// where it belongs. A side or storey of -1 marks a piece tied to none, such as the roof.
BuildingMeshRun runOf(MeshPiece piece, int32_t storey, int32_t side) {
    BuildingMeshRun r;
    r.piece = piece;
    r.storey = int8_t(storey);
    r.side = int8_t(side);
    return r;
}

}  // namespace

TEST(BuildingDrawPlan, TheFarModelStandsInByDamageAndKeepsItsLookAtTheLimit) {
    struct Case {
        const char* name;
        bool blownWall;
        uint32_t state;
        bool cutAway;
        float scaled, unscaled;
        bool wasDistant;
        bool distant;
    };
    // The switch has a dead band so that a house near the limit does not flicker between models.
    // With 250 m it goes far above 275 and comes back below 225; in between, wasDistant decides,
    // which is why 260 stays near and 240 stays far. With 450 m the upper edge is 495, so 500
    // passes it.
    const Case cases[] = {
        {"intact, near", false, 0, false, 200.0f, 200.0f, false, false},
        {"intact, past 1.1 x 250", false, 0, false, 280.0f, 280.0f, false, true},
        {"intact, just past 250 coming from near", false, 0, false, 260.0f, 260.0f, false, false},
        {"intact, just inside 250 after the far model", false, 0, false, 240.0f, 240.0f, true, true},
        {"intact, inside 0.9 x 250 after the far model", false, 0, false, 220.0f, 220.0f, true, false},
        {"one blown-out wall: 450 m, not 250", true, 0, false, 300.0f, 300.0f, false, false},
        {"one blown-out wall, past 1.1 x 450", true, 0, false, 500.0f, 500.0f, false, true},
        {"damaged roof: 450 m", false, 1, false, 300.0f, 300.0f, false, false},
        {"opened for the men inside", false, 0, true, 900.0f, 900.0f, true, false},
        {"within 40 m unscaled whatever the scale", false, 0, false, 900.0f, 39.0f, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Building b(0, planHouse(2));
        // Setting the storey's flag is enough to move the limit; the walls themselves are left
        // whole here.
        if (c.blownWall) b.storeys[0].hasBlownWall = 1;
        b.state = c.state;
        b.cutAway = c.cutAway ? 1 : 0;
        EXPECT_EQ(buildingUsesDistantModel(b, c.scaled, c.unscaled, c.wasDistant), c.distant);
    }
}

TEST(BuildingDrawPlan, WallsLoseTheirDetailWithDistanceAndInTheShadowPass) {
    struct Case {
        const char* name;
        float distance;
        BuildingPass pass;
        bool cutAway;
        WallMode walls;
        bool details, rooms;
    };
    // Each loss has its own limit in the main pass: the full walls go after 90 m, the rooms after
    // 150 m and the details after 800 m. A shadow caster has flat shells even at 10 m and drops
    // its details by 30 m, while picking keeps full walls at 500 m. Opening the house overrides
    // the distance.
    const Case cases[] = {
        {"near", 20.0f, BuildingPass::Main, false, WallMode::Full, true, true},
        {"past 90 m", 120.0f, BuildingPass::Main, false, WallMode::Face, true, true},
        {"past 150 m", 200.0f, BuildingPass::Main, false, WallMode::Face, true, false},
        {"past 800 m", 900.0f, BuildingPass::Main, false, WallMode::Shell, false, false},
        {"shadow caster, near", 10.0f, BuildingPass::ShadowCaster, false, WallMode::Shell, true, true},
        {"shadow caster, 30 m", 30.0f, BuildingPass::ShadowCaster, false, WallMode::Shell, false, true},
        {"opened, far", 200.0f, BuildingPass::Main, true, WallMode::Full, true, true},
        {"picking, far", 500.0f, BuildingPass::Picking, false, WallMode::Full, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Building b(0, planHouse(2));
        b.cutAway = c.cutAway ? 1 : 0;
        const BuildingDrawPlan plan = planBuildingDraw(b, viewFrom(b, Vec3(c.distance, 0.0f, 0.0f), c.pass));
        EXPECT_EQ(plan.walls, c.walls);
        EXPECT_EQ(plan.details, c.details);
        EXPECT_EQ(plan.rooms, c.rooms);
        // These houses were not shown by the far model before, so the upper edge of 1.1 times the
        // limit applies: 200 m stays near, 900 m is far.
        EXPECT_EQ(plan.distant, c.pass == BuildingPass::Main && !c.cutAway && c.distance > 1.1f * kDistantIntact)
            << "the far model only past its limit and only in the main pass";
        // The faces and the flat shells never show together.
        EXPECT_NE(planKeepsRun(plan, runOf(MeshPiece::WallFace, 0, 0)), planKeepsRun(plan, runOf(MeshPiece::Shell, 0, 0)));
    }
}

TEST(BuildingDrawPlan, AHouseOpenedForAManShowsHisStoreyFromTheCameraSide) {
    Building b(0, planHouse(3));
    // The storey's mark says which floor to open, and the house's cutAway says whether to open at
    // all. The end of this test clears the second and leaves the first.
    b.storeys[1].occupied = 1;  // the frame marked his storey
    b.cutAway = b.occupied = 1;
    const Vec3 south(0.0f, -30.0f, 12.0f);  // outside side 0 only

    const BuildingDrawPlan plan = planBuildingDraw(b, viewFrom(b, south));
    EXPECT_EQ(plan.openStorey, 1);
    // The open storey becomes the top one drawn, so storey 2 and the roof no longer hide the room.
    EXPECT_EQ(plan.topStorey, 1);
    // One bit for each side: bit 0 is side 0, the wall between the camera and the man.
    EXPECT_EQ(plan.cutSides, 1u);
    EXPECT_FALSE(plan.roof);
    struct Case {
        const char* name;
        MeshPiece piece;
        int32_t storey, side;
        bool kept;
    };
    // The cut takes both faces of the near wall but leaves the far wall and the floor, so the man
    // stands in a visible room. Glass goes from his whole storey, even on side 2, which is not
    // cut.
    const Case cases[] = {
        {"his storey's wall facing the camera", MeshPiece::WallFace, 1, 0, false},
        {"its inner face", MeshPiece::WallInside, 1, 0, false},
        {"his storey's far wall", MeshPiece::WallFace, 1, 2, true},
        {"the far wall seen from the room", MeshPiece::WallInside, 1, 2, true},
        {"his storey's floor", MeshPiece::Floor, 1, -1, true},
        {"his windows stand open", MeshPiece::Window, 1, 2, false},
        {"the storey below, whole", MeshPiece::WallFace, 0, 0, true},
        {"the storey below keeps its glass", MeshPiece::Window, 0, 0, true},
        {"the storey above", MeshPiece::WallFace, 2, 2, false},
        {"the floor above (his ceiling)", MeshPiece::Floor, 2, -1, false},
        {"the roof", MeshPiece::Roof, -1, -1, false},
        {"the attic", MeshPiece::RoofInside, -1, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(planKeepsRun(plan, runOf(c.piece, c.storey, c.side)), c.kept);
    }

    // The shadows keep the whole house; from inside it nothing is opened.
    const BuildingDrawPlan shadow = planBuildingDraw(b, viewFrom(b, south, BuildingPass::ShadowCaster));
    EXPECT_TRUE(shadow.roof);
    EXPECT_EQ(shadow.openStorey, -1);
    // This eye is 1.5 m above the house's own position, within its walls.
    const BuildingDrawPlan inside = planBuildingDraw(b, viewFrom(b, Vec3(0.0f, 0.0f, 1.5f)));
    EXPECT_EQ(inside.openStorey, -1);
    EXPECT_TRUE(inside.roof);

    // Not opened (an enemy the player has not made out): his storey is
    // marked but the house keeps its walls, roof and glass.
    b.cutAway = b.occupied = 0;
    const BuildingDrawPlan closed = planBuildingDraw(b, viewFrom(b, south));
    EXPECT_EQ(closed.openStorey, -1);
    EXPECT_TRUE(planKeepsRun(closed, runOf(MeshPiece::Window, 1, 0)));
    EXPECT_TRUE(planKeepsRun(closed, runOf(MeshPiece::Roof, -1, -1)));
}

TEST(BuildingDrawPlan, AnOpenDoorShowsNoLeafAndFallenStoreysAreNotDrawn) {
    Building b(0, planHouse(3));
    b.storeys[0].walls[1].opened = 1;
    BuildingView none;
    // The default view sets no eye, so what is dropped here comes from the house's condition and
    // not from where it is seen.
    const BuildingDrawPlan plan = planBuildingDraw(b, none);
    EXPECT_FALSE(planKeepsRun(plan, runOf(MeshPiece::Door, 0, 1)));
    // The other walls still show their leaves: the opened mark counts for its own wall.
    EXPECT_TRUE(planKeepsRun(plan, runOf(MeshPiece::Door, 0, 0)));
    b.state = 3;  // two storeys fallen
    const BuildingDrawPlan broken = planBuildingDraw(b, none);
    // State 3 takes one and a half of the three storeys. Storey 0 is left whole, and the remaining
    // half of storey 1 is shown by Ruin pieces instead of its walls.
    EXPECT_EQ(broken.topStorey, 0);
    EXPECT_FALSE(planKeepsRun(broken, runOf(MeshPiece::WallFace, 1, 0)));
    EXPECT_TRUE(planKeepsRun(broken, runOf(MeshPiece::Ruin, -1, -1)));
    // The first fallen storey shows its stubs; the one over it nothing.
    EXPECT_TRUE(planKeepsRun(broken, runOf(MeshPiece::Ruin, 1, 0)));
    EXPECT_FALSE(planKeepsRun(broken, runOf(MeshPiece::Ruin, 2, 0)));
}

// The mesh carries every piece the plan chooses from, and the far model is a
// small part of it.
TEST(BuildingDrawPlan, TheMeshHoldsEveryPieceAndTheFarModelIsSmall) {
    Building b(0, planHouse(2));
    BuildingMesh m;
    buildBuildingMesh(b, m);
    // Sides are left out of the key, so a piece found on one wall is enough for its storey.
    std::set<std::pair<MeshPiece, int32_t>> pieces;
    uint32_t next = 0;
    for (const BuildingMeshRun& r : m.runs) {
        // Each run must start where the last one ended, and the final end must equal the vertex
        // count. Together these rule out gaps and overlaps, so no vertex is drawn twice or left
        // out.
        EXPECT_EQ(r.first, next) << "runs follow each other";
        next = r.first + r.count;
        pieces.insert({r.piece, r.storey});
        if (r.piece == MeshPiece::Shell || r.piece == MeshPiece::WallFace) EXPECT_GE(r.side, 0);
    }
    EXPECT_EQ(next, m.triangles.size());
    for (int32_t s = 0; s < 2; ++s)
        for (MeshPiece p : {MeshPiece::WallFace, MeshPiece::Shell, MeshPiece::Floor, MeshPiece::WallInside,
                            MeshPiece::Door, MeshPiece::Window}) {
            // A door is required on the ground storey alone.
            if (p == MeshPiece::Door && s > 0) continue;
            EXPECT_TRUE(pieces.count({p, s})) << "piece " << int(p) << " storey " << s;
        }
    EXPECT_TRUE(pieces.count({MeshPiece::Roof, -1}));
    // Set by hand, without a camera, to measure the far model by itself.
    BuildingDrawPlan far;
    far.distant = true;
    size_t kept = 0;
    for (const BuildingMeshRun& r : m.runs)
        if (planKeepsRun(far, r)) kept += r.count;
    EXPECT_GT(kept, 0u);
    // Less than a quarter of the vertices may remain.
    EXPECT_LT(kept * 4, m.triangles.size()) << "the far model is a small part of the house";
}
