// The faces a house gives the shadow pass (its silhouette, not its walls'
// openings), and an opened house drawn again faint in the blended pass after
// the opaque scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/models/mesh_renderer.h"
#include "engine/render/shadow_map.h"
#include "engine/render/transparency_list.h"
#include "engine/world/view_state.h"
#include "structures/building.h"
#include "structures/buildings/building_draw_plan.h"
#include "structures/buildings/building_mesh.h"
#include "facade_house.h"
#include "support/gl_recorder.h"

namespace {

// OpenGL's values for the blend switch and the two constant-alpha factors. They are needed as
// numbers because the recorder's log is text and the expected entries are built from them with
// GlRecorder::hex.
constexpr unsigned kGlBlend = 0x0BE2, kGlConstantAlpha = 0x8003, kGlOneMinusConstantAlpha = 0x8004;

// The offset is in world axes from the building's position. Fields not set here, such as the
// detail scale, keep the defaults of BuildingView.
BuildingView viewFrom(const Building& b, const Vec3& offset, BuildingPass pass) {
    BuildingView v;
    v.cameraKnown = true;
    v.eye = b.position + offset;
    v.pass = pass;
    return v;
}

// The vertices the recorded draw calls drew.
uint32_t drawnVertices() {
    // The vertex count is the last space-separated field of a "drawArrays" entry, so an entry
    // ending in " 78" adds 78. The log is read after recordDraw has returned, when its recorder is
    // already gone.
    uint32_t n = 0;
    for (const std::string& e : gltest::GlRecorder::log())
        if (e.rfind("drawArrays ", 0) == 0) n += uint32_t(std::stoul(e.substr(e.rfind(' ') + 1)));
    return n;
}

// The sum a draw following this plan should reach, to be compared with drawnVertices.
// MeshPiece::Count is no filter: it stands for runs of any piece.
uint32_t keptVertices(const BuildingMesh& mesh, const BuildingDrawPlan& plan, MeshPiece only = MeshPiece::Count) {
    uint32_t n = 0;
    for (const BuildingMeshRun& r : mesh.runs)
        if (planKeepsRun(plan, r) && (only == MeshPiece::Count || r.piece == only)) n += r.count;
    return n;
}

// -1 marks a draw that set no blend colour, as a real alpha lies between 0 and 1.
float recordedBlendAlpha = -1.0f;

// Runs a draw with the calls recorded and the blend colour's alpha caught.
template <typename Draw>
void recordDraw(Draw draw) {
    // The recorder lives for this one draw. The blend colour hook is set after the recorder is
    // made, and it adds its own entry so the call still shows in the log along with its alpha.
    gltest::GlRecorder recorder;
    recordedBlendAlpha = -1.0f;
    glCalls.blendColor = [](float, float, float, float a) {
        recordedBlendAlpha = a;
        gltest::GlRecorder::add("blendColor");
    };
    draw();
}

// Counts entries equal to the whole text, arguments included, so a partial entry matches nothing.
size_t logCount(const std::string& entry) {
    const auto& log = gltest::GlRecorder::log();
    return size_t(std::count(log.begin(), log.end(), entry));
}

}  // namespace

TEST(BuildingSilhouette, ItSpansFromUnderTheBaseToJustUnderTheRoofsTopAroundTheOutline) {
    // Expected tops by damage state. States 0 and 1 blend 99% of the wall height with 1% of the
    // roof's: 0.99 * 5.0 + 0.01 * 8.75 = 5.0375 m, just above the walls. The later states have
    // fixed, lower tops, and the rubble of state 4 stands higher than state 3.
    struct Case {
        uint32_t state;
        float top;  // above the base
    };
    // Two storeys of 2.5 m under a 3.75 m roof.
    const Case cases[] = {{0, 0.99f * 5.0f + 0.01f * 8.75f}, {1, 0.99f * 5.0f + 0.01f * 8.75f},
                          {2, 3.75f}, {3, 1.25f}, {4, 2.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        Building b(0, buildingtest::facadeHouse12x8(2, 5));
        // A base off zero shows that the heights are measured from the base: state 0 expects
        // 25.0375, and the lowest vertex is expected at 19, one metre beneath the base.
        b.setBaseHeight(20.0f);
        b.state = c.state;
        EXPECT_NEAR(silhouetteTop(b), 20.0f + c.top, 1e-4f);
        BuildingMesh mesh;
        buildBuildingMesh(b, mesh);
        // Starting values far outside the house, so the first silhouette vertex replaces both.
        // Were there no silhouette run, they would stay and fail the checks below.
        float low = 1e9f, high = -1e9f;
        uint32_t vertices = 0;
        for (const BuildingMeshRun& r : mesh.runs) {
            if (r.piece != MeshPiece::Silhouette) continue;
            EXPECT_TRUE(r.texture.empty()) << "untextured";
            vertices += r.count;
            for (uint32_t i = r.first; i < r.first + r.count; ++i) {
                low = std::min(low, mesh.triangles[i].z);
                high = std::max(high, mesh.triangles[i].z);
            }
        }
        // Thirteen quads of two triangles make 78 vertices, the same in each damage state; only
        // the height changes.
        EXPECT_EQ(vertices, 13u * 6u) << "twelve faces round the outline and a lid";
        EXPECT_NEAR(low, 19.0f, 1e-4f);
        EXPECT_NEAR(high, silhouetteTop(b), 1e-4f);
    }
    Building b(0, buildingtest::facadeHouse12x8(2, 5));
    const std::vector<Vec3> outline = silhouetteOutline(b);
    // The size must be right before points 1, 2 and 12 are read. Points 1 and 2 lie 30% and 70% of
    // the way from corner 0 to corner 1, and point 12 is corner 0 drawn in by 1.5% along both of
    // its edges.
    ASSERT_EQ(outline.size(), 16u);
    const Vec3 c0 = b.corners[0], c1 = b.corners[1], c3 = b.corners[3];
    EXPECT_NEAR((outline[1] - (c0 + (c1 - c0) * 0.3f)).length(), 0.0f, 1e-4f);
    EXPECT_NEAR((outline[2] - (c0 + (c1 - c0) * 0.7f)).length(), 0.0f, 1e-4f);
    EXPECT_NEAR((outline[12] - (c0 + (c1 - c0) * 0.015f + (c3 - c0) * 0.015f)).length(), 0.0f, 1e-4f);
}

// The shadow pass draws a closed house's walls as flat faces, its roof and
// its silhouette; the walls' reveals, doors, glass and trim are left out.
// The colour pass draws no silhouette.
TEST(BuildingSilhouette, TheShadowPassGetsTheSilhouetteAndNotTheFullMesh) {
    // The global view state is about to point at a shadow map local to this test, so the saved
    // copy has to be put back before the test returns.
    const ViewState saved = viewState;
    Building b(0, buildingtest::facadeHouse12x8(2, 5));
    const BuildingMesh& mesh = b.mesh();
    ShadowMap shadows;
    // The pass is told in two places, the shadow map's render mode and the building view's pass.
    // The two are switched together, here and again for the colour pass.
    shadows.active = 1;
    shadows.renderMode = RenderMode::ShadowPass;
    viewState.shadowMap = &shadows;
    const BuildingView eye = viewFrom(b, Vec3(0.0f, -60.0f, 10.0f), BuildingPass::ShadowCaster);
    setBuildingView(eye);
    recordDraw([&] { b.draw(1.0f); });
    const uint32_t shadowDrawn = drawnVertices();
    const BuildingDrawPlan shadowPlan = planBuildingDraw(b, eye);
    // Ties the draw to its plan: the vertices sent must be exactly those of the runs the plan
    // keeps for the same view. The piece counts below can then be asked of the plan instead of the
    // log.
    EXPECT_EQ(shadowDrawn, keptVertices(mesh, shadowPlan));
    EXPECT_EQ(keptVertices(mesh, shadowPlan, MeshPiece::Silhouette), 13u * 6u);
    EXPECT_EQ(keptVertices(mesh, shadowPlan, MeshPiece::WallFace), 0u);
    EXPECT_EQ(keptVertices(mesh, shadowPlan, MeshPiece::Window), 0u);
    EXPECT_EQ(keptVertices(mesh, shadowPlan, MeshPiece::Door), 0u);
    EXPECT_GT(keptVertices(mesh, shadowPlan, MeshPiece::Shell), 0u);

    shadows.renderMode = RenderMode::Normal;
    // The eye stays where it was and only the pass changes, so a difference between the two draws
    // comes from the pass and not from distance.
    BuildingView main = eye;
    main.pass = BuildingPass::Main;
    setBuildingView(main);
    recordDraw([&] { b.draw(1.0f); });
    const BuildingDrawPlan mainPlan = planBuildingDraw(b, main);
    EXPECT_EQ(drawnVertices(), keptVertices(mesh, mainPlan));
    EXPECT_EQ(keptVertices(mesh, mainPlan, MeshPiece::Silhouette), 0u);
    EXPECT_GT(drawnVertices(), 2 * shadowDrawn) << "the colour pass draws the walls' openings and trim";
    setBuildingView(BuildingView{});
    viewState = saved;
}

TEST(BuildingSeeThrough, AnOpenedHouseOrOneTheCameraStandsInIsMarkedWithin300Metres) {
    // The rows vary one condition at a time. The detail scale multiplies the distance: 200 m at a
    // scale of 2 counts as 400 m and is past the limit, while the same scale of 1 at 100 m is
    // within it. Being inside is enough without the house being opened, and rubble is not marked
    // even when opened and near.
    struct Case {
        const char* name;
        bool opened;
        Vec3 offset;
        float scale;
        uint32_t state;
        bool marked;
    };
    const Case cases[] = {
        {"opened, 100 m", true, Vec3(0, -100, 10), 1.0f, 0, true},
        {"opened, 400 m", true, Vec3(0, -400, 10), 1.0f, 0, false},
        {"opened, 200 m on a detail scale of 2", true, Vec3(0, -200, 10), 2.0f, 0, false},
        {"closed, 100 m", false, Vec3(0, -100, 10), 1.0f, 0, false},
        {"the camera in the ground storey", false, Vec3(0, 0, -1.5f), 1.0f, 0, true},
        {"opened rubble", true, Vec3(0, -100, 10), 1.0f, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Building b(0, buildingtest::facadeHouse12x8(2, 5));
        b.cutAway = c.opened ? 1 : 0;
        b.state = c.state;
        BuildingView v = viewFrom(b, c.offset, BuildingPass::Main);
        v.detailScale = c.scale;
        // The rule is asked first without drawing, then the flag is read after a draw, so the two
        // have to agree for each row.
        EXPECT_EQ(buildingSeenThrough(b, v), c.marked);
        setBuildingView(v);
        recordDraw([&] { b.draw(1.0f); });
        EXPECT_EQ(b.seeThrough, c.marked) << "the opaque draw sets the mark";
    }
    setBuildingView(BuildingView{});
}

// In the blended pass the opened house is drawn whole (its cut walls, the
// storeys over the man and the roof) at the given alpha by the constant blend
// colour; the opaque pass draws no blend.
TEST(BuildingSeeThrough, TheBlendedPassDrawsTheWholeHouseFaintAfterTheOpaqueOne) {
    Building b(0, buildingtest::facadeHouse12x8(2, 5));
    // An opened house with a man on its ground storey: the case in which the opaque plan cuts
    // walls and drops the roof.
    b.cutAway = 1;
    b.storeys[0].occupied = 1;
    const BuildingView eye = viewFrom(b, Vec3(0.0f, -40.0f, 12.0f), BuildingPass::Main);
    const BuildingDrawPlan opaque = planBuildingDraw(b, eye);
    EXPECT_NE(opaque.cutSides, 0);
    EXPECT_FALSE(opaque.roof);
    // Same eye, other pass. Storeys count from 0, so a top storey of 1 is the upper of the two.
    BuildingView blendedEye = eye;
    blendedEye.pass = BuildingPass::Transparent;
    const BuildingDrawPlan blended = planBuildingDraw(b, blendedEye);
    EXPECT_EQ(blended.cutSides, 0);
    EXPECT_TRUE(blended.roof);
    EXPECT_EQ(blended.topStorey, 1);
    EXPECT_FALSE(blended.distant);
    EXPECT_GT(keptVertices(b.mesh(), blended), keptVertices(b.mesh(), opaque));

    // The opaque draw has to run before the queue is filled, since drawing is what sets
    // seeThrough.
    setBuildingView(eye);
    recordDraw([&] { b.draw(1.0f); });
    EXPECT_EQ(recordedBlendAlpha, -1.0f) << "the opaque pass does not blend";
    EXPECT_EQ(logCount("enable " + gltest::GlRecorder::hex(kGlBlend)), 0u);
    ASSERT_TRUE(b.seeThrough);

    // The battle's list of marked houses goes to the blended pass, which
    // draws them farthest first after the opaque scene.
    std::vector<Building*> marked{&b};
    // Queueing empties the list it is given and adds one entry per house to the global
    // transparencyList. The size of 1 also relies on that list being empty beforehand.
    queueSeeThroughBuildings(marked);
    EXPECT_TRUE(marked.empty());
    ASSERT_EQ(transparencyList.size(), 1u);
    EXPECT_EQ(transparencyList[0].alpha, kSeeThroughAlpha);
    // recordDraw resets the caught alpha to -1, so the value checked below was set by this draw
    // and not left from the opaque one.
    recordDraw([] { drawTransparencyList(); });
    EXPECT_TRUE(transparencyList.empty());
    EXPECT_FLOAT_EQ(recordedBlendAlpha, kSeeThroughAlpha);
    EXPECT_EQ(logCount("blendFunc " + gltest::GlRecorder::hex(kGlConstantAlpha) + " " +
                       gltest::GlRecorder::hex(kGlOneMinusConstantAlpha)),
              1u);
    EXPECT_EQ(logCount("enable " + gltest::GlRecorder::hex(kGlBlend)), 1u);
    // The view last set is still the main one, yet the count is that of the blended plan: drawing
    // the list selects the transparent pass itself and leaves transparentPassActive at 0
    // afterwards.
    EXPECT_EQ(drawnVertices(), keptVertices(b.mesh(), blended));
    EXPECT_EQ(transparentPassActive, 0);
    setBuildingView(BuildingView{});
}
