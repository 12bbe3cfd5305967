// The terrain's patch tree, levels of detail, patch meshes, texture layers and
// ground decals, checked without a driver: OpenGL calls go to recorders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/math/geometry.h"
#include "core/io/stream.h"
#include "engine/world/camera.h"
#include "engine/effects/decal.h"
#include "engine/engine_test_clock.h"
#include "engine/render/render_state.h"
#include "engine/render/shadow_map.h"
#include "engine/world/view_state.h"
#include "map/terrain/terrain.h"
#include "map/terrain/terrain_layers.h"
#include "map/terrain/terrain_mesh.h"
#include "support/gl_recorder.h"

#include "map/camera_fixture.h"
#include "map/terrain/terrain_double.h"

namespace {

// Takes the size in blocks and returns 16 samples per block plus one closing row and column,
// because neighbouring blocks share their edge samples. A 3 x 2 block grid therefore has 49 x 33
// samples. The callback receives sample indices, not metres, so the terrain's spacing has no
// effect on the shape it gives.
FloatGrid gridOf(int32_t w, int32_t h, float (*f)(int32_t, int32_t)) {
    FloatGrid g(16 * w + 1, 16 * h + 1, true);
    for (int32_t j = 0; j <= 16 * h; ++j)
        for (int32_t i = 0; i <= 16 * w; ++i) g.ref(i, j) = f(i, j);
    return g;
}

// Collects what every drawArrays call drew from the shared mesh arrays.
struct MeshLog {
    struct Piece {
        unsigned mode;
        std::vector<float> xyz;
    };
    // Kept in a function static because the drawArrays hook is a lambda without captures and
    // cannot reach a MeshLog object. All MeshLogs therefore share one list, and building another
    // one, even in a nested scope, wipes what the earlier one collected.
    static std::vector<Piece>& pieces() {
        static std::vector<Piece> p;
        return p;
    }
    // Built before the constructor body runs, so the body's own drawArrays hook is installed after
    // the recorder's set-up and stays in force.
    gltest::GlRecorder recorder;
    MeshLog() {
        pieces().clear();
        glCalls.drawArrays = [](unsigned mode, int first, int count) {
            // Writes the mode, first vertex and count as text into the recorder as well, in the
            // form that firstOf and the string comparisons of the mesh tests expect.
            gltest::GlRecorder::add("drawArrays " + gltest::GlRecorder::hex(mode) + " " + std::to_string(first) + " " +
                                    std::to_string(count));
            const TerrainMeshArrays a = terrainMeshArrays();
            // The vertices are copied at the moment of the call, since the shared arrays can be
            // rebuilt by a later draw. With three floats to a vertex, first 34 and count 34 copy
            // the floats from 102 up to, but not including, 204.
            pieces().push_back({mode, std::vector<float>(a.positions + 3 * first, a.positions + 3 * (first + count))});
        };
    }
    // Signed areas (seen from above) of every triangle drawn.
    static std::vector<float> triangleAreas() {
        std::vector<float> out;
        for (const Piece& p : pieces()) {
            const int32_t n = static_cast<int32_t>(p.xyz.size() / 3);
            auto x = [&](int32_t i) { return p.xyz[static_cast<std::size_t>(3 * i)]; };
            auto y = [&](int32_t i) { return p.xyz[static_cast<std::size_t>(3 * i + 1)]; };
            auto area = [&](int32_t a, int32_t b, int32_t c) {
                // Half the cross product of two edges, with height ignored: positive for
                // counter-clockwise corners seen from above, zero for a degenerate triangle. The
                // corners (0,0), (1,0), (1,1) give 0.5.
                return 0.5f * ((x(b) - x(a)) * (y(c) - y(a)) - (y(b) - y(a)) * (x(c) - x(a)));
            };
            // The third vertex completes the first triangle, so n vertices give n - 2 areas and a
            // piece with fewer than three gives none.
            for (int32_t i = 2; i < n; ++i) {
                if (p.mode == 0x0006)  // fan
                    out.push_back(area(0, i - 1, i));
                else  // strip: odd triangles swap their first two corners
                    out.push_back(i % 2 == 0 ? area(i - 2, i - 1, i) : area(i - 1, i - 2, i));
            }
        }
        return out;
    }
};

// The first vertex of a recorded "drawArrays mode first count".
int32_t firstOf(const std::string& drawArrays) {
    // The inner find stops at the space after the call's name and the outer one at the space after
    // the mode; stoi then reads up to the next space. "drawArrays 0x5 68 34" gives 68.
    const std::size_t a = drawArrays.find(' ', drawArrays.find(' ') + 1);
    return std::stoi(drawArrays.substr(a + 1));
}

// Raises the odd columns alone. Every level coarser than full detail steps over an even number of
// samples, so it sees just the zeros and misses the ridges by their whole 0.1 m.
float ridges(int32_t i, int32_t) { return (i % 2) ? 0.1f : 0.0f; }
float flat(int32_t, int32_t) { return 0.0f; }
float hills(int32_t i, int32_t j) { return 3.0f * std::sin(0.21f * float(i)) * std::cos(0.17f * float(j)); }

}  // namespace

// ---------------------------------------------------------------- tree

TEST(TerrainPatchTree, ThreeByThreeBlocksSplitTwoByTwoTwoByOneOneByTwoOneByOne) {
    TestTerrain t(3, 3, 0, nullptr, 1.0f);
    ASSERT_EQ(t.root->kind(), TerrainNode::Kind::Quad);
    const auto& root = static_cast<const TerrainQuadNode&>(*t.root);
    struct Want {
        int32_t x, y, w, h;
    } want[4] = {{0, 0, 2, 2}, {0, 2, 2, 1}, {2, 0, 1, 2}, {2, 2, 1, 1}};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(root.children[k]);
        const TerrainNode& c = *root.children[k];
        EXPECT_EQ(c.blockX, want[k].x);
        EXPECT_EQ(c.blockY, want[k].y);
        // A piece of a single block must be a patch itself, with no quad node wrapped around it.
        if (want[k].w == 1 && want[k].h == 1) {
            EXPECT_EQ(c.kind(), TerrainNode::Kind::Patch);
        } else {
            ASSERT_EQ(c.kind(), TerrainNode::Kind::Quad);
            EXPECT_EQ(static_cast<const TerrainQuadNode&>(c).blocksWide, want[k].w);
            EXPECT_EQ(static_cast<const TerrainQuadNode&>(c).blocksHigh, want[k].h);
        }
    }
    EXPECT_TRUE(root.hasMapPatch);
    for (int32_t by = 0; by < 3; ++by)
        for (int32_t bx = 0; bx < 3; ++bx) {
            ASSERT_NE(t.patchAt(bx, by), nullptr);
            EXPECT_EQ(t.patchAt(bx, by)->sampleX, 16 * bx);
            EXPECT_EQ(t.patchAt(bx, by)->lod, 2);  // where a new patch starts
        }
}

TEST(TerrainPatchTree, BorderBlocksAndSingleBlockMaps) {
    TestTerrain single(1, 1, 0, nullptr, 1.0f);
    EXPECT_EQ(single.root->kind(), TerrainNode::Kind::Patch);
    EXPECT_TRUE(single.borderPatches.empty());
    TestTerrain bordered(1, 1, 1, nullptr, 1.0f);
    ASSERT_EQ(bordered.root->kind(), TerrainNode::Kind::Quad);
    EXPECT_EQ(bordered.allPatches.size(), 9u);
    EXPECT_EQ(bordered.borderPatches.size(), 8u);
    // allPatches counts the border while patchAt counts map blocks. One block with a border one
    // block wide makes a 3 x 3 arrangement, whose middle entry, index 4, is map block (0, 0).
    EXPECT_EQ(bordered.allPatches[4], bordered.patchAt(0, 0));
}

TEST(TerrainPatchTree, BoundsEncloseEveryPatchSample) {
    const FloatGrid g = gridOf(3, 2, hills);
    TestTerrain t(3, 2, 0, &g, 1.0f);
    for (TerrainPatch* p : t.patches)
        for (int32_t j = p->sampleY; j <= p->sampleY + 16; ++j)
            for (int32_t i = p->sampleX; i <= p->sampleX + 16; ++i) {
                const Vec3 v(float(i), float(j), t.sampleHeight(i, j));
                // The sphere gets a small allowance for rounding in the length, while the box
                // limits below must hold exactly. The loops include sample 16 of each patch, the
                // edge it shares with its neighbour, so both patches have to enclose it.
                EXPECT_LE((v - p->bounds.centre).length(), p->bounds.radius + 1e-3f);
                EXPECT_LE(v.z, t.root->box.maxZ);
                EXPECT_GE(v.z, t.root->box.minZ);
            }
    EXPECT_EQ(t.root->box.maxX, 48.0f);
    EXPECT_EQ(t.root->box.maxY, 32.0f);
}

TEST(TerrainPatchTree, BorderPatchesRecordTheirQuadWhenMadeAndDeleteItWhenGone) {
    gltest::GlRecorder rec;
    {
        // The terrain lives in an inner scope so that its destructor runs while the recorder is
        // still listening; the deletions are counted after the closing brace.
        TestTerrain t(1, 1, 1, nullptr, 1.0f);
        EXPECT_EQ(rec.count("newList"), 8u);
        EXPECT_EQ(rec.count("begin 0x7"), 8u);  // GL_QUADS
        EXPECT_EQ(rec.count("normal3f"), 8u);
        EXPECT_EQ(rec.count("vertex3f"), 32u);
        EXPECT_EQ(rec.count("endList"), 8u);
        EXPECT_EQ(rec.count("deleteLists"), 0u);
        // The recorder stands in for the driver and hands out the same list name, 5, every time,
        // so all eight patches hold it. The check shows that each patch kept the name it was
        // given.
        for (TerrainNode* n : t.borderPatches) EXPECT_EQ(static_cast<TerrainBorderPatch*>(n)->displayList, 5u);
        rec.clear();
    }
    EXPECT_EQ(rec.count("deleteLists"), 8u);
}

// ---------------------------------------------------------------- segment queries

namespace {

// The nearest hit of the segment among both triangles of every cell of the map,
// split as heightAt splits them.
bool bruteForceHit(const Terrain& t, const Line& segment, Vec3& point) {
    bool hit = false;
    float best = 0.0f;
    const float s = t.spacing;
    for (int32_t i = 0; i + 1 < t.samplesX; ++i)
        for (int32_t j = 0; j + 1 < t.samplesY; ++j) {
            const float x = float(i) * s, y = float(j) * s;
            const Vec3 c00(x, y, t.heights.get(i, j)), c10(x + s, y, t.heights.get(i + 1, j));
            const Vec3 c01(x, y + s, t.heights.get(i, j + 1)), c11(x + s, y + s, t.heights.get(i + 1, j + 1));
            // Both triangles share the diagonal from c00 to c11. With the other diagonal, the
            // ground inside a cell whose corners are not in one plane would differ from the
            // terrain's, and hits would disagree.
            const Vec3* triangles[2][3] = {{&c00, &c10, &c11}, {&c00, &c11, &c01}};
            for (const auto& tri : triangles) {
                Vec3 p;
                if (!intersectSegmentTriangle(segment, *tri[0], *tri[1], *tri[2], p)) continue;
                // Squared distances order the hits just as real distances do, without a square
                // root. On a tie the hit found first stays.
                const float d = (p - segment.origin).lengthSquared();
                if (!hit || d < best) best = d, point = p, hit = true;
            }
        }
    return hit;
}

}  // namespace

TEST(TerrainSegmentQueries, TheNearestHitMatchesABruteForceTestOfEveryTriangle) {
    const FloatGrid g = gridOf(4, 3, hills);
    // At a spacing of 2 the map measures 128 x 96 m. The random origins reach 10 m past each side,
    // so segments that start off the map are tried too.
    TestTerrain t(4, 3, 0, &g, 2.0f);
    std::mt19937 rng(20261213);
    std::uniform_real_distribution<float> x(-10.0f, 138.0f), y(-10.0f, 106.0f), z(-4.0f, 8.0f);
    std::uniform_real_distribution<float> reach(-60.0f, 60.0f), drop(-12.0f, 6.0f);
    int32_t hits = 0, patchChecks = 0;
    for (int k = 0; k < 600; ++k) {
        // The second vector is the segment's whole extent, not a unit direction: the segment ends
        // at origin plus this vector. The order in which the arguments draw their numbers is up to
        // the compiler, so the segments may differ between builds; each is judged only against the
        // brute force result of the same run.
        const Line segment(Vec3(x(rng), y(rng), z(rng)), Vec3(reach(rng), reach(rng), drop(rng)));
        Vec3 expected, got;
        const bool want = bruteForceHit(t, segment, expected);
        ASSERT_EQ(t.intersectSegment(segment, got, false), want) << "segment " << k;
        EXPECT_EQ(t.lineHits(segment), want) << "segment " << k;
        if (!want) continue;
        ++hits;
        EXPECT_LT((got - expected).length(), 1e-4f) << "segment " << k;
        // The patch under the hit answers the same point for the segment clipped to it.
        const int32_t bx = std::clamp(int32_t(got.x / 32.0f), 0, 3), by = std::clamp(int32_t(got.y / 32.0f), 0, 2);
        Vec3 inPatch;
        const TerrainPatch& patch = *t.patchAt(bx, by);
        // Counted rather than demanded for each hit, because a point on or very near a shared edge
        // may be assigned to one patch while the hit was found in its neighbour.
        if (patch.intersectSegment(segment, inPatch) && (inPatch - got).length() < 1e-4f) ++patchChecks;
    }
    // Keeps the test from passing with little to compare: if the random segments mostly missed the
    // ground, the point comparisons above would hardly run.
    EXPECT_GT(hits, 150);
    EXPECT_GT(patchChecks, hits * 9 / 10);
}

TEST(TerrainSegmentQueries, CandidatesComeFromThePatchesUnderTheSegment) {
    const FloatGrid g = gridOf(4, 3, hills);
    TestTerrain t(4, 3, 1, &g, 1.0f);
    // Along the second block row, high above the border and through every map block.
    const Line segment(Vec3(-20.0f, 24.0f, 1.0f), Vec3(104.0f, 0.0f, 0.0f));
    TerrainSegmentCandidates withBorder, mapOnly;
    t.root->collectSegmentCandidates(segment, withBorder, true);
    t.root->collectSegmentCandidates(segment, mapOnly, false);
    std::vector<const TerrainPatch*> lineCandidates;
    t.root->collectLineCandidates(segment, lineCandidates);
    // Only blocks of the second row; every map patch there whose ground spans
    // the segment's height is among them.
    for (const TerrainSegmentCandidate& c : withBorder) {
        EXPECT_EQ(c.node->blockY, 1);
        EXPECT_LT(c.nearDistance, c.farDistance);
    }
    // The border blocks at both ends of the row enter the list only when asked for. The line
    // candidates, which take no such flag, must match the list without the border in number.
    EXPECT_GT(withBorder.size(), mapOnly.size());
    EXPECT_EQ(lineCandidates.size(), mapOnly.size());
    int32_t spanning = 0;
    for (int32_t bx = 0; bx < 4; ++bx) {
        const TerrainPatch* p = t.patchAt(bx, 1);
        // A patch whose ground lies wholly above or wholly below the segment's height of 1 may be
        // culled by its box, so its absence is not an error and it is passed over.
        if (p->box.minZ > 1.0f || p->box.maxZ < 1.0f) continue;
        ++spanning;
        EXPECT_NE(std::find(lineCandidates.begin(), lineCandidates.end(), p), lineCandidates.end()) << bx;
    }
    // Makes sure the search above was really carried out for at least three of the row's four
    // patches.
    EXPECT_GE(spanning, 3);
    for (const TerrainSegmentCandidate& c : mapOnly) EXPECT_EQ(c.node->kind(), TerrainNode::Kind::Patch);
}

TEST(TerrainSegmentQueries, TheFlatBorderIsHitOnlyWithIncludeBorder) {
    const FloatGrid g = gridOf(2, 2, hills);
    TestTerrain t(2, 2, 1, &g, 1.0f);
    // The flat border lies at the height the grid reports for samples outside it, so the expected
    // hits are measured from that value.
    const float level = t.heights.outsideValue();
    // Straight down onto the border block left of the map.
    const Line down(Vec3(-8.0f, 10.0f, level + 20.0f), Vec3(0.0f, 0.0f, -40.0f));
    Vec3 p;
    EXPECT_FALSE(t.intersectSegment(down, p, false));
    EXPECT_FALSE(t.lineHits(down));
    ASSERT_TRUE(t.intersectSegment(down, p, true));
    EXPECT_EQ(p, Vec3(-8.0f, 10.0f, level));
    // Beyond the border nothing is hit either way.
    const Line outside(Vec3(-20.0f, 10.0f, level + 20.0f), Vec3(0.0f, 0.0f, -40.0f));
    EXPECT_FALSE(t.intersectSegment(outside, p, true));
    // A slant from the border onto the map: the border meets it first only when it counts.
    const Line slant(Vec3(-8.0f, 16.0f, level + 2.0f), Vec3(24.0f, 0.0f, -8.0f));
    ASSERT_TRUE(t.intersectSegment(slant, p, true));
    EXPECT_LT(p.x, 0.0f);
    Vec3 onMap;
    // Whether the slant also meets the hills depends on their shape, so a miss is accepted; a hit
    // must lie on the map, as the border does not count here.
    if (t.intersectSegment(slant, onMap, false)) {
        EXPECT_GE(onMap.x, 0.0f);
    }
}

TEST(TerrainSegmentQueries, FollowHeightsChangedWithoutAWholeTreeUpdate) {
    TestTerrain t(3, 3, 0, nullptr, 1.0f);
    // Runs level at height 3 along y = 40.5, between two rows of samples. On flat ground at height
    // 0 it touches nothing.
    const Line above(Vec3(1.0f, 40.5f, 3.0f), Vec3(46.0f, 0.0f, 0.0f));
    Vec3 p;
    EXPECT_FALSE(t.intersectSegment(above, p, false));
    // A mound raised the way a crater changes the ground: no whole-tree update asked for.
    for (int32_t j = 40; j <= 41; ++j) t.setSampleHeight(20, j, 6.0f);
    // The fifth argument, false, leaves out the whole-tree update. The boxes of the patch and of
    // the root must still grow to the new height, otherwise the queries would cull the mound
    // before testing its triangles.
    t.regionChanged(20, 40, 20, 41, false);
    ASSERT_TRUE(t.intersectSegment(above, p, false));
    // The ground climbs from 0 at x = 19 to 6 at x = 20 on both rows, so the height of 3 is
    // reached at about x = 19.5.
    EXPECT_GT(p.x, 19.0f);
    EXPECT_LT(p.x, 20.0f);
    EXPECT_TRUE(t.lineHits(above));
    EXPECT_GE(t.patchAt(1, 2)->box.maxZ, 6.0f);
    EXPECT_GE(t.root->box.maxZ, 6.0f);
}

// ---------------------------------------------------------------- levels of detail

TEST(TerrainLevelOfDetail, ErrorsOfRidgesAndFlatGround) {
    const FloatGrid g = gridOf(2, 1, ridges);
    TestTerrain t(2, 1, 0, &g, 1.0f);
    // The errors are squared heights: a miss of 0.1 m is stored as 0.01. Levels 0 to 3 all skip
    // the odd columns and so share the same error.
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(t.patches[0]->lodError[k], 0.01f, 1e-6f) << k;
    // Sharpening around a sample raises the stored error of its patch, here from 0.01 to 0.12 at
    // level 0, so the patch asks for finer levels from farther away.
    t.sharpenAround(3, 3);
    EXPECT_NEAR(t.patches[0]->lodError[0], 0.12f, 1e-5f);
    TestTerrain f(2, 2, 0, nullptr, 1.0f);
    for (TerrainPatch* p : f.patches)
        for (float e : p->lodError) EXPECT_EQ(e, 0.0f);
}

TEST(TerrainLevelOfDetail, ChoiceAndVisibilityForAGroundLevelCamera) {
    // Ridges 0.1 m high on every other sample: every coarse level misses them
    // by 0.1 m, so a patch draws at full detail within about 30 m and at the
    // coarsest level beyond.
    const FloatGrid g = gridOf(8, 8, ridges);
    TestTerrain t(8, 8, 0, &g, 1.0f);
    // The camera stands in block (3, 4), 2 m above the ground, and looks along +x. Blocks 0 to 2
    // of that row end at x = 48, behind it; block 7 begins at x = 112, 62 m ahead.
    CameraFixture cam(Vec3(50.0f, 72.0f, 2.0f), Vec3(200.0f, 72.0f, 0.0f));
    t.root->updateVisibility(cam.camera);
    t.propagateLod();
    for (int32_t bx = 0; bx <= 2; ++bx) EXPECT_FALSE(t.patchAt(bx, 4)->visible) << bx;  // behind the camera
    const TerrainPatch& near = *t.patchAt(3, 4);
    ASSERT_TRUE(near.visible);
    EXPECT_EQ(near.lod, 4);
    EXPECT_FALSE(near.overviewTextured);
    const TerrainPatch& far = *t.patchAt(7, 4);
    ASSERT_TRUE(far.visible);
    EXPECT_EQ(far.lod, 0);
    EXPECT_FALSE(t.patchAt(4, 0)->visible);  // off to the side
    // A raised minimum level holds even where the error allows less; a sample
    // on a block corner raises the four patches around it.
    t.raiseMinLodAtSample(112, 80, 3);
    t.root->updateVisibility(cam.camera);
    EXPECT_EQ(t.patchAt(7, 4)->lod, 3);
    EXPECT_EQ(t.patchAt(6, 4)->minLod, 3);
    EXPECT_EQ(t.patchAt(6, 5)->minLod, 3);
    EXPECT_EQ(t.patchAt(7, 5)->minLod, 3);
    EXPECT_EQ(t.patchAt(5, 4)->minLod, 0);
    // Resetting the shading also takes the raised minimum levels back to 0.
    t.resetShading();
    EXPECT_EQ(t.patchAt(7, 4)->minLod, 0);
}

TEST(TerrainLevelOfDetail, OverviewTextureWithHysteresis) {
    gltest::GlRecorder rec;
    TestTerrain t(1, 1, 0, nullptr, 1.0f);
    giveOverviewPicture(t);
    TerrainPatch& p = *t.patches[0];
    auto at = [&](float distance) {
        // Distances count from the patch's middle at x = 8, while the d in the notes below counts
        // from its near edge, 8 m closer: 60 gives 52.
        CameraFixture cam(Vec3(8.0f - distance, 8.0f, 0.0f), Vec3(100.0f, 8.0f, 0.0f));
        p.updateVisibility(cam.camera);
    };
    t.lodFactor = 0.05f;
    // e = lodFactor x tan^2(22.5) x d^2; the patch switches over once e > 20.
    at(30.0f);  // d = 22 m: nearer than 30 m, never the overview
    EXPECT_FALSE(p.overviewTextured);
    at(60.0f);  // e = 0.05 x 0.1716 x 52^2 = 23.2
    EXPECT_TRUE(p.overviewTextured);
    EXPECT_TRUE(p.overviewQuad);  // flat: level 0, drawn as one quad
    at(55.0f);  // e = 19.1: stays until e < 0.83 x 20
    EXPECT_TRUE(p.overviewTextured);
    at(50.0f);  // e = 15.4
    EXPECT_FALSE(p.overviewTextured);
    // The same 55 m as two steps earlier, with the opposite answer. Its error lies between the
    // limit for leaving, 0.83 x 20 = 16.6, and the limit for entering, 20, so the state before
    // decides.
    at(55.0f);
    EXPECT_FALSE(p.overviewTextured);
}

TEST(TerrainLevelOfDetail, DecalPatchesRaiseTheirNeighbours) {
    const FloatGrid g = gridOf(4, 1, ridges);
    TestTerrain t(4, 1, 0, &g, 1.0f);
    for (TerrainPatch* p : t.patches) {
        p->visible = 1;
        p->lod = 0;
    }
    t.patchAt(1, 0)->lod = 4;
    t.patchAt(1, 0)->decalLod = 3;
    t.patchAt(2, 0)->decalLod = 2;
    // The levels are set by hand, without updateVisibility, so the patch must also be placed in
    // the work set and marked as queued; propagateLod starts from that set.
    t.lodSet = {t.patchAt(1, 0)};
    t.patchAt(1, 0)->queued = 1;
    t.propagateLod();
    // Neighbours are raised to patch 1's decal level, 3, and not to its own level, 4.
    EXPECT_EQ(t.patchAt(0, 0)->lod, 3);
    EXPECT_EQ(t.patchAt(2, 0)->lod, 3);
    // Patch 2 has decals: it passes min(3, 2) on; patch 3 has none to pass further.
    EXPECT_EQ(t.patchAt(3, 0)->lod, 2);
}

// ---------------------------------------------------------------- meshes

TEST(TerrainPatchMesh, FullDetailAmongEqualsDrawsSixteenStripsOfThirtyFour) {
    TestTerrain t(3, 3, 0, nullptr, 1.0f);
    // All patches must share level 4: new ones start at level 2, and a coarser neighbour would
    // replace part of the mesh with stitching fans.
    for (TerrainPatch* p : t.patches) p->lod = 4;
    MeshLog log;
    t.patchAt(1, 1)->drawMesh();
    const auto strips = log.recorder.only("drawArrays");
    // At full detail the patch is 16 rows of cells. Each strip runs along the 17 samples of two
    // rows, which makes 34 vertices.
    ASSERT_EQ(strips.size(), 16u);
    // The patch's strips lie one after another in the shared arrays.
    const int32_t first = firstOf(strips[0]);
    for (std::size_t k = 0; k < strips.size(); ++k)
        EXPECT_EQ(strips[k], "drawArrays 0x5 " + std::to_string(first + 34 * int32_t(k)) + " 34");
}

TEST(TerrainPatchMesh, LevelOneLeavesOutTheMidpointTowardACoarserNeighbour) {
    TestTerrain t(3, 3, 0, nullptr, 1.0f);
    for (TerrainPatch* p : t.patches) p->lod = 1;
    t.patchAt(1, 0)->lod = 0;  // below the middle patch
    MeshLog log;
    t.patchAt(1, 1)->drawMesh();
    ASSERT_EQ(MeshLog::pieces().size(), 1u);
    const auto& xyz = MeshLog::pieces()[0].xyz;
    ASSERT_EQ(xyz.size(), 9u * 3);
    // (24, 16) is the middle of the edge shared with the patch below. At level 0 that neighbour
    // draws the edge as one straight line from (16, 16) to (32, 16), so a vertex there could stand
    // off the line and open a crack.
    for (std::size_t k = 0; k < xyz.size(); k += 3) EXPECT_FALSE(xyz[k] == 24.0f && xyz[k + 1] == 16.0f);
    // At the map's edge the midpoints are always there.
    MeshLog::pieces().clear();
    // Block (0, 2) touches the map's left and top edges, and its two neighbours are at its own
    // level, so no midpoint is dropped: ten vertices instead of nine.
    t.patchAt(0, 2)->drawMesh();
    EXPECT_EQ(MeshLog::pieces()[0].xyz.size(), 10u * 3);
}

TEST(TerrainPatchMesh, EveryLevelAgainstEveryCoarserNeighbourCoversThePatchOnce) {
    // Each mix of own and neighbour levels covers the patch's 256 square cells
    // with counter-clockwise triangles only (degenerate ones add nothing).
    TestTerrain t(3, 3, 0, nullptr, 1.0f);
    TerrainPatch& mid = *t.patchAt(1, 1);
    for (int32_t own = 0; own <= 4; ++own)
        for (int32_t side = -1; side < 4; ++side)
            for (int32_t nb = 0; nb <= own; ++nb) {
                SCOPED_TRACE(testing::Message() << "own " << own << " side " << side << " neighbour " << nb);
                // Every patch is reset first, because the round before may have left one neighbour
                // at a coarser level. Side -1 changes no neighbour and tests a patch among equals.
                for (TerrainPatch* p : t.patches) p->lod = own;
                mid.lod = own;
                // Block positions of the left, top, right and bottom neighbours around the middle
                // patch at (1, 1).
                const int32_t off[4][2] = {{0, 1}, {1, 2}, {2, 1}, {1, 0}};
                if (side >= 0) t.patchAt(off[side][0], off[side][1])->lod = nb;
                // A new log for every mix starts with an empty list, so the areas added up belong
                // to this one draw.
                MeshLog log;
                mid.drawMesh();
                float total = 0.0f;
                for (float a : MeshLog::triangleAreas()) {
                    EXPECT_GE(a, 0.0f);
                    total += a;
                }
                // With no negative area to cancel against, a cell left out pulls the sum below 256
                // and a cell drawn twice pushes it above.
                EXPECT_FLOAT_EQ(total, 256.0f);
            }
}

TEST(TerrainPatchMesh, StitchFansUseOnlyTheNeighboursOuterVertices) {
    const TerrainSide sides[4] = {TerrainSide::Left, TerrainSide::Top, TerrainSide::Right, TerrainSide::Bottom};
    for (int32_t own = 2; own <= 4; ++own)
        for (int32_t nb = 0; nb < own; ++nb)
            for (TerrainSide side : sides) {
                SCOPED_TRACE(testing::Message() << own << " " << nb << " " << int(side));
                const auto& fans = terrainStitchFans(own, nb, side);
                ASSERT_FALSE(fans.empty());
                // outerStep is the distance between the neighbour's vertices on the shared edge, t
                // the patch's own step. With own level 4 and neighbour level 2 they are 4 and 1:
                // outer points stand at 0, 4, 8, 12 and 16, and inner points one sample inside the
                // edge.
                const int32_t outerStep = 16 >> nb, t = 16 >> own;
                for (const auto& fan : fans)
                    for (const TerrainMeshPoint& p : fan) {
                        // The outer edge's coordinate along the side.
                        const bool onOuter = (side == TerrainSide::Left && p.x == 0) ||
                                             (side == TerrainSide::Right && p.x == 16) ||
                                             (side == TerrainSide::Top && p.y == 16) ||
                                             (side == TerrainSide::Bottom && p.y == 0);
                        const int32_t along = (side == TerrainSide::Left || side == TerrainSide::Right) ? p.y : p.x;
                        if (onOuter) {
                            EXPECT_EQ(along % outerStep, 0);
                        } else {
                            // How far the point lies inward from the side being stitched. It must
                            // be exactly one own step, the line where the rest of the patch's mesh
                            // takes over.
                            const int32_t across = (side == TerrainSide::Left)    ? p.x
                                                   : (side == TerrainSide::Right) ? 16 - p.x
                                                   : (side == TerrainSide::Top)   ? 16 - p.y
                                                                                  : p.y;
                            EXPECT_EQ(across, t);
                        }
                    }
            }
    // Level 1 against level 0 needs no fans: there the patch leaves out the midpoint of the edge
    // instead.
    EXPECT_TRUE(terrainStitchFans(1, 0, TerrainSide::Left).empty());
}

// Patches keep their built meshes in the shared arrays: whatever order they
// draw in, each piece reads its own patch's samples, and a change of heights,
// shades or a neighbour's level shows at the next draw.
TEST(TerrainPatchMesh, KeptMeshesFollowEveryChange) {
    const FloatGrid g = gridOf(2, 1, hills);
    TestTerrain t(2, 1, 0, &g, 1.0f);
    for (TerrainPatch* p : t.patches) p->lod = 4;
    TerrainPatch& a = *t.patchAt(0, 0);
    TerrainPatch& b = *t.patchAt(1, 0);
    // Every vertex drawn stands on its sample (and the colours are the shades).
    auto drawnOnSamples = [&](TerrainPatch& p) {
        MeshLog log;
        p.drawMesh();
        bool ok = !MeshLog::pieces().empty();
        for (const auto& piece : MeshLog::pieces())
            for (std::size_t k = 0; k < piece.xyz.size(); k += 3) {
                const int32_t x = int32_t(piece.xyz[k]), y = int32_t(piece.xyz[k + 1]);
                ok = ok && x >= p.sampleX && x <= p.sampleX + 16 && piece.xyz[k + 2] == t.heights.get(x, y);
            }
        return ok;
    };
    EXPECT_TRUE(drawnOnSamples(a));
    EXPECT_TRUE(drawnOnSamples(b));
    // Patch a is drawn again after b has drawn, and then once more straight away. Both must find
    // a's own mesh, whether or not another patch used the arrays in between.
    EXPECT_TRUE(drawnOnSamples(a));
    EXPECT_TRUE(drawnOnSamples(a));
    t.setSampleHeight(4, 4, 9.0f);
    t.regionChanged(4, 4, 4, 4, true);
    EXPECT_TRUE(drawnOnSamples(a));
    // A coarser neighbour: the kept mesh gives way to a stitched one.
    const std::size_t unstitched = [&] {
        MeshLog log;
        a.drawMesh();
        return MeshLog::pieces().size();
    }();
    b.lod = 2;
    MeshLog log;
    a.drawMesh();
    // Must be read before the next check, because drawnOnSamples makes its own MeshLog and so
    // empties the list.
    EXPECT_NE(MeshLog::pieces().size(), unstitched);
    EXPECT_TRUE(drawnOnSamples(a));
}

TEST(TerrainPatchMesh, TheMapsEdgeIsNeverStitched) {
    TestTerrain t(2, 1, 0, nullptr, 1.0f);
    t.patchAt(0, 0)->lod = 4;
    t.patchAt(1, 0)->lod = 4;
    MeshLog log;
    // This block has a neighbour on its right only; its other three sides are the map's edge. Had
    // those been treated as coarser neighbours, fans would appear among the 16 plain strips.
    t.patchAt(0, 0)->drawMesh();
    const auto strips = log.recorder.only("drawArrays");
    ASSERT_EQ(strips.size(), 16u);
    const int32_t first = firstOf(strips[0]);
    for (std::size_t k = 0; k < strips.size(); ++k)
        EXPECT_EQ(strips[k], "drawArrays 0x5 " + std::to_string(first + 34 * int32_t(k)) + " 34");
    t.patchAt(1, 0)->lod = 2;
    log.recorder.clear();
    t.patchAt(0, 0)->drawMesh();
    // Counts triangle fans, mode 0x6. The number must equal the fans of the right side alone, so
    // the three map edges add none even while the patch is being stitched.
    EXPECT_EQ(log.recorder.count("drawArrays 0x6"), terrainStitchFans(4, 2, TerrainSide::Right).size());
}

TEST(TerrainPatchMesh, TheOverviewQuadIsRecordedOnceAndReplayed) {
    TestTerrain t(1, 1, 0, nullptr, 1.0f);
    gltest::GlRecorder rec;
    t.patches[0]->drawOverview();
    EXPECT_EQ(rec.count("newList"), 1u);
    EXPECT_EQ(rec.count("vertex3f"), 4u);
    rec.clear();
    t.setSampleHeight(3, 3, 5.0f);
    // Changing a height inside the patch does not discard the recorded overview quad: the next
    // draw replays the list and builds no new one.
    t.regionChanged(3, 3, 3, 3, true);
    t.patches[0]->drawOverview();
    EXPECT_EQ(rec.only("callList"), std::vector<std::string>{"callList 5"});
    EXPECT_EQ(rec.count("newList"), 0u);
}

// ---------------------------------------------------------------- texture layers

TEST(TerrainLayers, BlendValues) {
    // U0's weight is not listed; it is what the others leave of 255, but never below 0. In turn,
    // each layer's value is its share of everything up to it: for {85, 85}, 85 x 255 / 170 = 127,
    // then 85 x 255 / 255 = 85. In pairs, {60, 40, 80} gives 60 x 255 / 135 = 113, then 80 x 255 /
    // 120 = 170 within the pair, then 120 for the pair as a whole.
    struct Case {
        const char* name;
        std::vector<uint8_t> weights;  // U1 ..
        int32_t units;
        std::vector<uint8_t> want;
    } cases[] = {
        {"even split", {128}, 4, {128}},
        {"even split, one unit", {128}, 1, {128}},
        {"three layers in turn", {85, 85}, 2, {127, 85}},
        {"pair after U1", {60, 40, 80}, 4, {113, 170, 120}},
        {"last without partner", {51, 51, 51, 51}, 4, {127, 127, 127, 51}},
        {"over 255 leaves U0 nothing", {200, 200}, 2, {255, 127}},
        {"zero divisor", {0, 0, 0}, 4, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled with 99, which no case expects, so a value the function fails to write shows up.
        std::vector<uint8_t> out(c.weights.size(), 99);
        // The layer count is one more than the number of weights, because U0 has none of its own.
        terrainBlendValues(c.weights.data(), int32_t(c.weights.size()) + 1, c.units, out.data());
        EXPECT_EQ(out, c.want);
    }
}

TEST(TerrainLayers, BlendTextureFormatsAndFog) {
    auto formats = [](int32_t n, int32_t units) {
        std::string s;
        // Builds one letter for each layer after the first, 'a' where the blend texture is alpha
        // and 'l' where it is not, so that a whole layout can be compared as one string.
        for (int32_t k = 1; k < n; ++k) s += terrainBlendIsAlpha(k, n, units) ? 'a' : 'l';
        return s;
    };
    EXPECT_EQ(formats(5, 4), "llaa");
    EXPECT_EQ(formats(4, 4), "lla");
    EXPECT_EQ(formats(7, 4), "llalaa");
    EXPECT_EQ(formats(5, 2), "aaaa");
    // The divisor depends on layers, units and the flag together: with six layers on four units
    // the flag adds one, while three layers on four units stay at 1 even with the flag set.
    EXPECT_EQ(terrainFogDivisor(6, 4, false), 5.0f);
    EXPECT_EQ(terrainFogDivisor(6, 4, true), 6.0f);
    EXPECT_EQ(terrainFogDivisor(3, 4, true), 1.0f);
    EXPECT_EQ(terrainFogDivisor(6, 2, false), 1.0f);
}

namespace {

// A 2 x 2 block terrain with the given layers and every sample's weights set by f.
struct LayeredTerrain : TestTerrain {
    LayeredTerrain(int32_t layers, int32_t units) : TestTerrain(2, 2, 0, nullptr, 1.0f) {
        // Set before the layers, so that whatever is built later for this terrain already sees the
        // wanted number of texture units.
        textureUnits = units;
        std::vector<std::string> names;
        std::vector<float> tiles;
        for (int32_t i = 0; i < layers; ++i) {
            names.push_back("ground " + std::to_string(i));
            tiles.push_back(4.0f);
        }
        setTextureLayers(layers, names, tiles, "", 0.0f, 0.0f);
    }
    // Weights are stored layer after layer, starting with layer 1, since the base layer has none.
    // In this 33 x 33 terrain w(2, 3, 1) is element 1089 + 33 + 3 = 1125. Layer 0 must not be
    // passed: the index would wrap round.
    uint8_t& w(int32_t layer, int32_t x, int32_t y) {
        return layerWeights[std::size_t(layer - 1) * std::size_t(sampleCount) + std::size_t(y * samplesX + x)];
    }
};

}  // namespace

TEST(TerrainLevelOfDetail, WithoutAnOverviewPictureFarPatchesKeepTheirLayers) {
    // Each case reaches one of the rules that hand a patch the overview texture;
    // the same patch with the picture takes it, without the picture never.
    struct Case {
        const char* rule;
        float lodFactor;  // 0: the terrain's own
        float distance;   // from the camera to the patch's middle, along x
    } cases[] = {
        {"error beyond the detail constant", 0.05f, 60.0f},
        {"more layers than one pass blends, far away", 0.0f, 300.0f},
        {"beyond the overview distance", 0.0f, 1000.0f},
    };
    for (const Case& c : cases)
        for (bool picture : {true, false}) {
            SCOPED_TRACE(std::string(c.rule) + (picture ? ", with the picture" : ", without the picture"));
            gltest::GlRecorder rec;
            LayeredTerrain t(3, 1);
            // One sample each of layers 1 and 2 is enough to make the patch use three layers, more
            // than one texture unit can blend in one pass. The masks must be rebuilt before the
            // list of used layers reflects the weights.
            t.w(1, 3, 3) = 60;
            t.w(2, 9, 9) = 60;
            t.rebuildBlendMasks(false);
            ASSERT_EQ(t.patchRecords[0].usedLayers.size(), 3u);
            if (picture) giveOverviewPicture(t);
            if (c.lodFactor > 0.0f) t.lodFactor = c.lodFactor;
            TerrainPatch& p = *t.patchAt(0, 0);
            CameraFixture cam(Vec3(8.0f - c.distance, 8.0f, 0.0f), Vec3(100.0f, 8.0f, 0.0f));
            for (int look = 0; look < 2; ++look) {  // the second look starts from the first one's hysteresis
                p.updateVisibility(cam.camera);
                EXPECT_EQ(p.overviewTextured != 0, picture);
                // The single overview quad depends on the picture as well; leaving it set without
                // one would draw the patch with a texture that is not there.
                EXPECT_TRUE(picture || p.overviewQuad == 0);
            }
        }
}

TEST(TerrainLayers, SeamsSmoothingAndUsedLayers) {
    LayeredTerrain t(3, 4);
    EXPECT_EQ(t.layerRepeat[0], 4.0f);
    // Layer 2 fills the left half; layer 1 lies only on the seam column and row,
    // which take their weights from the samples before them.
    for (int32_t y = 0; y < t.samplesY; ++y)
        for (int32_t x = 0; x < t.samplesX; ++x) {
            // Layer 2 fills columns 0 to 15 and layer 1 lies on column 16 and row 16. Those are
            // the edges shared by the four patches, so without the seam rule layer 1 would count
            // as used in all of them.
            if (x < 16) t.w(2, x, y) = 255;
            if (x == 16 || y == 16) t.w(1, x, y) = 255;
        }
    gltest::GlRecorder rec;
    t.rebuildBlendMasks(false);
    for (const TerrainPatchRecord& r : t.patchRecords)
        EXPECT_EQ(std::count(r.usedLayers.begin(), r.usedLayers.end(), 1u), 0);
    // The smoothing blends layer 2 into the base layer across the middle and up to
    // six samples to the right; the right edge keeps the base layer alone.
    EXPECT_EQ(t.patchRecords[0].usedLayers, (std::vector<uint32_t>{0, 2}));
    EXPECT_EQ(t.patchRecords[1].usedLayers, (std::vector<uint32_t>{0, 2}));
    // Deep inside the filled half every neighbouring sample has the same weight, so the smoothing
    // leaves the full 255.
    EXPECT_EQ(t.w(2, 8, 8), 255);
    // One blend texture per used layer after the first, made once per patch.
    for (TerrainPatch* p : t.patches) EXPECT_EQ(p->blendTextures.size(), 1u);
    EXPECT_EQ(rec.count("texImage2D 0 16x16"), 4u);
}

TEST(TerrainLayers, APatchOfOneLayerDrawsInOnePass) {
    LayeredTerrain t(3, 4);
    // Skipping one sampleCount lands on layer 2's weights. At 255 everywhere they leave nothing
    // for the base layer, so the patch uses layer 2 alone.
    for (int32_t k = 0; k < t.sampleCount; ++k) t.layerWeights[std::size_t(t.sampleCount) + std::size_t(k)] = 255;
    t.rebuildBlendMasks(false);
    EXPECT_EQ(t.patchRecords[0].usedLayers, (std::vector<uint32_t>{2}));
    MeshLog log;
    // At level 0 the patch's mesh is a single piece, so the number of drawArrays calls equals the
    // number of passes.
    t.patchAt(0, 0)->lod = 0;
    t.patchAt(0, 0)->render();
    EXPECT_EQ(log.recorder.count("drawArrays"), 1u);
}

TEST(TerrainLayers, SixLayersOnFourUnitsDivideTheFogByFive) {
    // Static because the fog hook cannot capture. It outlives the test, so it is cleared at the
    // start in case the test is run again in the same process.
    static std::vector<float> densities;
    densities.clear();
    LayeredTerrain t(6, 4);
    // Every layer shows in patch (0, 0).
    for (int32_t l = 1; l < 6; ++l) t.w(l, 3 * l, 3) = 40;
    t.rebuildBlendMasks(false);
    ASSERT_EQ(t.patchRecords[0].usedLayers.size(), 6u);
    MeshLog log;
    // Installed after the MeshLog, whose recorder would otherwise take the hook's place. It keeps
    // only the density and ignores other fog settings.
    glCalls.fogf = [](unsigned p, float v) {
        if (p == 0x0B62) densities.push_back(v);  // GL_FOG_DENSITY
    };
    glStateCache.fogEnabled = 1;
    glStateCache.fogDensity = 0.01f;
    t.patchAt(0, 0)->lod = 0;
    t.patchAt(0, 0)->render();
    glStateCache.fogEnabled = 0;
    // One call lowers the density for the layered passes, 0.01 / 5 = 0.002, and a second puts the
    // old value back for whatever is drawn next.
    ASSERT_EQ(densities.size(), 2u);
    EXPECT_FLOAT_EQ(densities[0], 0.002f);
    EXPECT_FLOAT_EQ(densities[1], 0.01f);
    // Pass 1 (U0, U1), the pairs (U2, U3) and (U4, U5).
    EXPECT_EQ(log.recorder.count("drawArrays"), 3u);
}

// ---------------------------------------------------------------- decals

TEST(TerrainDecals, DecalLevelByMarginToAnInnerEdge) {
    struct Case {
        int32_t margin, want;
    } cases[] = {{0, 4}, {1, 3}, {2, 2}, {3, 2}, {4, 1}, {5, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.margin);
        TestTerrain t(3, 3, 0, nullptr, 1.0f);
        const Vec3 up(0.0f, 1.0f, 0.0f);
        // The half keeps the small decal within one cell, so its margin to the left edge of the
        // middle patch is the whole number of the case. At y = 24 it is far from the bottom and
        // top edges, which leaves the left one to decide.
        t.addDecal(Vec3(16.0f + float(c.margin) + 0.5f, 24.0f, 0.0f), 0, &up, "mark", 0, 0, 0, 1, 1, 0.5f, 0.5f);
        const TerrainPatch& p = *t.patchAt(1, 1);
        // The closer a decal comes to a neighbour, the finer the level it demands. A decal in the
        // cell at the edge needs full detail; after that each doubling of the margin, 1, 2, 4,
        // lowers the level by one.
        EXPECT_EQ(p.decalLod, c.want);
        ASSERT_TRUE(p.decalMeshes);
        // A mesh is made for all five levels at once, whatever level the decal demands, so a patch
        // can change level without clipping its decals again.
        for (int k = 0; k < 5; ++k) EXPECT_EQ((*p.decalMeshes)[std::size_t(k)].size(), 1u) << k;
    }
    // Eight samples or more from every inner edge: no level needed.
    TestTerrain single(1, 1, 0, nullptr, 1.0f);
    single.addDecal(Vec3(8.0f, 8.0f, 0.0f), 0, nullptr, "mark", 0, 0, 0, 1, 1, 2.0f, 2.0f);
    EXPECT_EQ(single.patches[0]->decalLod, 0);
    EXPECT_EQ(single.patchRecords[0].decals.size(), 1u);
}

TEST(TerrainDecals, ADecalAcrossABlockEdgeLivesInBothPatches) {
    const FloatGrid g = gridOf(2, 1, hills);
    TestTerrain t(2, 1, 0, &g, 1.0f);
    enginetest::TestClock clock;
    clock.gameTime = 5000;
    const Vec3 up(0.0f, 1.0f, 0.0f);
    // Centred on x = 16, the edge between the two blocks, so each patch gets a record and clips
    // its own half.
    t.addDecal(Vec3(16.0f, 8.0f, 0.0f), 1, &up, "crater", 1, 0, 0, 0.5f, 0.5f, 4.0f, 4.0f);
    for (int32_t bx = 0; bx < 2; ++bx) {
        const TerrainPatch& p = *t.patchAt(bx, 0);
        ASSERT_EQ(t.patchRecords[std::size_t(bx)].decals.size(), 1u);
        EXPECT_EQ(t.patchRecords[std::size_t(bx)].decals[0].startTime, 5000u);
        ASSERT_TRUE(p.decalMeshes);
        EXPECT_EQ(p.decalLod, 4);
        // The full-detail mesh follows the ground: every vertex on the surface.
        const GroundDecalMesh& m = *(*p.decalMeshes)[4][0];
        for (uint32_t v = 0; v < m.vertexCount; ++v)
            EXPECT_NEAR(m.positions[3 * v + 2], t.heightAt(m.positions[3 * v], m.positions[3 * v + 1]), 1e-3f);
        // The texture range passed to addDecal ends at 0.5, so clipping must not stretch the
        // coordinate beyond it; the allowance covers rounding.
        for (uint32_t v = 0; v < m.vertexCount; ++v) EXPECT_LE(m.texCoords[2 * v], 0.5f + 1e-6f);
    }
}

TEST(TerrainDecals, HeightChangesEndAndRelayDecals) {
    const FloatGrid g = gridOf(2, 2, flat);
    TestTerrain t(2, 2, 0, &g, 1.0f);
    enginetest::TestClock clock;
    clock.gameTime = 1000;
    const Vec3 up(0.0f, 1.0f, 0.0f);
    t.addDecal(Vec3(8.0f, 8.0f, 0.0f), 0, &up, "road", 0, 0, 0, 1, 1, 2.0f, 2.0f);
    t.addDecal(Vec3(12.0f, 12.0f, 0.0f), 0, &up, "road", 0, 0, 0, 1, 1, 1.0f, 1.0f);
    clock.gameTime = 2000;
    // A crater whose rectangle holds the first decal's whole box ends it; the
    // second only reaches into the rectangle and is laid again on the new ground.
    for (int32_t y = 6; y <= 10; ++y)
        for (int32_t x = 6; x <= 10; ++x) t.setSampleHeight(x, y, -0.5f);
    // The last two flags mark the change as a crater and ask for the decals to be followed up.
    // Without the crater flag a decal inside the rectangle would be laid again rather than ended.
    t.regionChanged(5, 5, 11, 11, true, true, true);
    const auto& records = t.patchRecords[0].decals;
    // Records are not edited when the ground moves: the two old ones get an end time and a copy of
    // the second is appended, which makes three. An end time of 0 means the decal still lasts.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].endTime, 2000u);
    EXPECT_EQ(records[1].endTime, 2000u);
    EXPECT_EQ(records[2].startTime, 2000u);
    EXPECT_EQ(records[2].endTime, 0u);
    // A mesh's tag is the index of its record, so at 2000 only the copy, record 2, may be seen.
    for (const auto& m : (*t.patchAt(0, 0)->decalMeshes)[4]) EXPECT_EQ(m->visibleAt(2000), m->tag == 2) << m->tag;
    // Another change re-lays only what still lasts.
    clock.gameTime = 3000;
    // Here the copy is the one decal still lasting: it ends at 3000 and is copied again as record
    // 3. Record 0 keeps its first end time, which shows that ended decals are left alone.
    t.regionChanged(13, 13, 13, 13, false, false, true);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[2].endTime, 3000u);
    EXPECT_EQ(records[3].startTime, 3000u);
    EXPECT_EQ(records[0].endTime, 2000u);
}

TEST(TerrainDecals, ChangesInTheMillisecondADecalWasLaidRelayItInPlace) {
    // While the map is built the clock stands: a decal laid then and followed by
    // height changes keeps one record, laid again on the final ground.
    enginetest::TestClock clock;
    const FloatGrid g = gridOf(1, 1, flat);
    TestTerrain t(1, 1, 0, &g, 1.0f);
    t.addDecal(Vec3(8.0f, 8.0f, 0.0f), 1, nullptr, "crater", 1, 0, 0, 1, 1, 4.0f, 4.0f);
    for (int k = 0; k < 12; ++k) {
        t.setSampleHeight(8, 8, float(k + 1));
        t.regionChanged(8, 8, 8, 8, false, false, true);
    }
    const auto& records = t.patchRecords[0].decals;
    // The clock has not moved since the decal was laid, so the old shape was never due to be seen
    // and the record is reused. Otherwise the twelve changes would leave twelve ended copies
    // behind.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].endTime, 0u);
    const auto& full = (*t.patches[0]->decalMeshes)[4];
    ASSERT_EQ(full.size(), 1u);
    float top = 0.0f;
    for (uint32_t v = 0; v < full[0]->vertexCount; ++v) top = std::max(top, full[0]->positions[3 * v + 2]);
    // The last of the twelve rounds raises the centre sample to 12, so the mesh must have been
    // clipped against the final ground and not an earlier one.
    EXPECT_EQ(top, 12.0f);
    // Later changes end the record and lay a copy; at game time 0 too, an
    // ended decal stays ended instead of being laid again by every change.
    t.addDecal(Vec3(8.0f, 8.0f, 0.0f), 1, nullptr, "crater", 1, 0, 0, 1, 1, 4.0f, 4.0f);
    t.regionChanged(0, 0, 16, 16, false, true, true);  // the crater flag ends both
    t.regionChanged(0, 0, 16, 16, false, true, true);
    EXPECT_EQ(records.size(), 2u);
    // The clock still reads 0, but 0 as an end time would mean "lasting", so 1 is stored instead.
    // The second call then finds nothing left to end or copy, and the count stays at two.
    for (const TerrainDecal& d : records) EXPECT_EQ(d.endTime, 1u);
}

namespace {

std::vector<uint8_t> savedBytes(const Terrain& t) {
    MemoryStream s(4096);
    t.save(s);
    return std::vector<uint8_t>(s.data(), s.data() + s.size());
}

TerrainReadError readBack(const std::vector<uint8_t>& bytes, TestTerrain& out) {
    MemoryStream s(uint32_t(bytes.size()));
    s.write(bytes.data(), uint32_t(bytes.size()));
    // Writing leaves the stream at its end; without going back to the start the reader would find
    // no data.
    s.rewind();
    return out.readSection(s, false, 155);
}

}  // namespace

TEST(TerrainDecals, EndedDecalsAreDroppedAMinuteAfterTheirEnd) {
    enginetest::TestClock clock;
    clock.gameTime = 1000;
    TestTerrain t(1, 1, 0, nullptr, 1.0f);
    t.addDecal(Vec3(8.0f, 8.0f, 0.0f), 1, nullptr, "crater", 1, 0, 0, 1, 1, 3.0f, 3.0f);
    t.addDecal(Vec3(4.0f, 4.0f, 0.0f), 0, nullptr, "road", 0, 0, 0, 1, 1, 3.0f, 3.0f);
    ASSERT_EQ(t.patchRecords[0].decals.size(), 2u);
    // Set directly in the record after the meshes were made. Saving goes by the records, so the
    // reader receives one ended and one lasting decal.
    t.patchRecords[0].decals[0].endTime = 10000;
    const std::vector<uint8_t> bytes = savedBytes(t);
    // The limit itself is still kept: exactly 60000 ms after the end the decal survives, and at
    // 61000 it is gone.
    struct Case {
        uint32_t now;
        std::size_t kept;
    } cases[] = {{10000 + 59000, 2}, {10000 + 60000, 2}, {10000 + 61000, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now);
        clock.gameTime = c.now;
        TestTerrain r;
        ASSERT_EQ(readBack(bytes, r), TerrainReadError::None);
        const auto& d = r.patchRecords[0].decals;
        ASSERT_EQ(d.size(), c.kept);
        if (c.kept == 2) {
            EXPECT_EQ(d[0], t.patchRecords[0].decals[0]);
            // Re-laid with its end: its meshes are hidden.
            for (const auto& m : (*r.patches[0]->decalMeshes)[2])
                EXPECT_EQ(m->visibleAt(c.now), m->tag == 1);
        } else {
            // With the ended record dropped, the road moves up to index 0.
            EXPECT_EQ(d[0], t.patchRecords[0].decals[1]);
        }
        EXPECT_TRUE(r.patches[0]->decalMeshes);
    }
}

TEST(TerrainDecals, ARestoredTerrainHasTheMeshesTheDecalsWereLaidWith) {
    // Enough patches for the restore to clip them on several threads, and
    // decals of several textures and sizes, many across patch edges.
    enginetest::TestClock clock;
    clock.gameTime = 5000;
    const FloatGrid g = gridOf(8, 8, hills);
    TestTerrain t(8, 8, 0, &g, 1.0f);
    std::mt19937 rng(44);
    // The map is 128 m on each side. Centres stay 2 m inside it while sizes go up to 9 by 13.5 m,
    // so many decals hang over patch edges or over the edge of the map.
    std::uniform_real_distribution<float> at(2.0f, 126.0f), size(1.0f, 9.0f), turn(-1.0f, 1.0f);
    const char* names[] = {"crater", "paved road 1a", "scorch"};
    for (int i = 0; i < 150; ++i) {
        const Vec3 dir = Vec3(turn(rng), turn(rng), 0.0f).normalizedClamped();
        const float w = size(rng);
        t.addDecal(Vec3(at(rng), at(rng), 0.0f), i % 3, &dir, names[i % 3], i % 3, 0.0f, 0.0f, 1.0f, 0.5f, w,
                   w * 1.5f);
    }
    TestTerrain r;
    ASSERT_EQ(readBack(savedBytes(t), r), TerrainReadError::None);
    ASSERT_EQ(r.patches.size(), t.patches.size());
    EXPECT_EQ(r.decalCellsUsed, t.decalCellsUsed);
    for (std::size_t n = 0; n < t.patches.size(); ++n) {
        SCOPED_TRACE(n);
        const TerrainPatch& a = *t.patches[n];
        const TerrainPatch& b = *r.patches[n];
        EXPECT_EQ(b.decalLod, a.decalLod);
        // An ASSERT, because the code below dereferences both sets of meshes; if just one of the
        // two patches had them, going on would follow a null pointer.
        ASSERT_EQ(b.hasDecalMeshes(), a.hasDecalMeshes());
        if (!a.hasDecalMeshes()) continue;
        for (int32_t k = 0; k < TerrainPatch::kLevels; ++k) {
            const auto& la = (*a.decalMeshes)[std::size_t(k)];
            const auto& lb = (*b.decalMeshes)[std::size_t(k)];
            ASSERT_EQ(lb.size(), la.size()) << "level " << k;
            for (std::size_t m = 0; m < la.size(); ++m) {
                const GroundDecalMesh& x = *la[m];
                const GroundDecalMesh& y = *lb[m];
                EXPECT_EQ(y.tag, x.tag);
                EXPECT_EQ(y.polygonOffset, x.polygonOffset);
                ASSERT_EQ(y.vertexCount, x.vertexCount);
                ASSERT_EQ(y.indexCount, x.indexCount);
                // Buffers are compared byte for byte with no tolerance: the restored meshes must
                // come from the same calculation in the same order, whichever thread did the
                // clipping. The counts are asserted first so that no comparison reads past a
                // shorter buffer.
                EXPECT_EQ(std::memcmp(y.indices.get(), x.indices.get(), x.indexCount * sizeof(uint16_t)), 0);
                EXPECT_EQ(std::memcmp(y.positions.get(), x.positions.get(), x.vertexCount * 3 * sizeof(float)), 0);
                EXPECT_EQ(std::memcmp(y.normals.get(), x.normals.get(), x.vertexCount * 3 * sizeof(float)), 0);
                EXPECT_EQ(std::memcmp(y.texCoords.get(), x.texCoords.get(), x.vertexCount * 2 * sizeof(float)), 0);
                EXPECT_EQ(y.texture.texture, x.texture.texture);
            }
        }
    }
}

TEST(TerrainDecals, RecordsRoundTripAndBadRecordsAreRefused) {
    enginetest::TestClock clock;
    TestTerrain t(2, 1, 0, nullptr, 1.0f);
    const Vec3 dir(0.6f, 0.8f, 0.0f);
    // Placed at x = 15, just left of the block edge at 16, and long enough to reach across it, so
    // the record checked in patch 1 comes from the neighbour's side.
    t.addDecal(Vec3(15.0f, 7.0f, 0.0f), 0, &dir, "paved road 1a", 0, 0.25f, 0, 0.5f, 1, 3.0f, 12.0f);
    const std::vector<uint8_t> bytes = savedBytes(t);
    TestTerrain r;
    ASSERT_EQ(readBack(bytes, r), TerrainReadError::None);
    // Saving the restored terrain must give the same bytes, which also covers fields that the
    // record comparison below does not look at.
    EXPECT_EQ(savedBytes(r), bytes);
    ASSERT_EQ(r.patchRecords[1].decals.size(), 1u);
    EXPECT_EQ(r.patchRecords[1].decals[0], t.patchRecords[1].decals[0]);

    struct Case {
        const char* name;
        void (*spoil)(TerrainDecal&);
    } cases[] = {
        {"nan bound", [](TerrainDecal& d) { d.bounds.maxX = NAN; }},
        {"inverted bounds", [](TerrainDecal& d) { d.bounds.minY = d.bounds.maxY + 1.0f; }},
        {"far away", [](TerrainDecal& d) { d.bounds.minX = -3e9f; }},
        {"infinite plane", [](TerrainDecal& d) { d.box.planes[3].d = INFINITY; }},
        {"negative length", [](TerrainDecal& d) { d.box.lengthY = -1.0f; }},
        {"folder in the name", [](TerrainDecal& d) { d.textureName = "../../etc/passwd"; }},
        {"control byte in the name", [](TerrainDecal& d) { d.textureName = std::string("road\n", 5); }},
        {"overlong name", [](TerrainDecal& d) { d.textureName.assign(300, 'x'); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestTerrain bad(2, 1, 0, nullptr, 1.0f);
        // Begins with good records and spoils one field of one record, so a refusal can come only
        // from that field.
        bad.patchRecords = t.patchRecords;
        c.spoil(bad.patchRecords[1].decals[0]);
        EXPECT_FALSE(bad.patchRecords[1].decals[0].isValid());
        TestTerrain out;
        // Saving does not filter the bad record, so it reaches the reader, which has to refuse the
        // whole section and leave the receiving terrain empty.
        EXPECT_EQ(readBack(savedBytes(bad), out), TerrainReadError::BadDecal);
        EXPECT_EQ(out.patches.size(), 0u);  // nothing taken over
    }
}

TEST(TerrainDecals, APatchKeepsAtMostItsCapMakingRoomFromEndedDecals) {
    enginetest::TestClock clock;
    clock.gameTime = 1000;
    TestTerrain t(1, 1, 0, nullptr, 1.0f);
    auto crater = [&](int32_t k) {
        // Spreads craters over an 8 x 8 pattern 1.5 m apart, from 2 to 12.5 m, which keeps them
        // inside the single patch. From k = 64 on the places repeat.
        t.addDecal(Vec3(2.0f + float(k % 8) * 1.5f, 2.0f + float(k / 8 % 8) * 1.5f, 0.0f), 1, nullptr, "crater", 1, 0,
                   0, 1, 1, 1.0f, 1.0f);
    };
    const auto& records = t.patchRecords[0].decals;
    for (int32_t k = 0; k < int32_t(Terrain::kMaxPatchDecals) + 5; ++k) crater(k);
    // The last five craters are refused outright: as nothing has ended yet, no room can be made.
    EXPECT_EQ(records.size(), size_t(Terrain::kMaxPatchDecals));
    // Ten end: the next crater drops them (and their meshes) and is laid.
    for (size_t i = 3; i < 13; ++i) t.patchRecords[0].decals[i].endTime = 1500;
    clock.gameTime = 2000;
    // A copy, not a reference: the next crater removes records 3 to 12, and what stood at index 13
    // moves to 3.
    const TerrainDecal lasting = records[13];
    crater(70);
    ASSERT_EQ(records.size(), size_t(Terrain::kMaxPatchDecals) - 10 + 1);
    EXPECT_EQ(records[3], lasting);
    // Every mesh follows its record: one per record and level, tags in order.
    for (const auto& level : *t.patches[0]->decalMeshes) {
        ASSERT_EQ(level.size(), records.size());
        for (size_t i = 0; i < level.size(); ++i) {
            // Removing records shifts the indices, so the tags of the remaining meshes must be
            // renumbered too. A stale tag would tie a mesh to another decal's record.
            EXPECT_EQ(level[i]->tag, uint32_t(i));
            EXPECT_EQ(level[i]->appearTime, records[i].startTime);
        }
    }
    uint64_t cells = 0;
    for (const TerrainDecal& d : records) cells += t.decalCells(d, 0, 0);
    // The running total must equal a fresh sum over the records that are left. Cells not given
    // back with the dropped decals would slowly use up the budget.
    EXPECT_EQ(t.decalCellsUsed, cells);
}

TEST(TerrainDecals, ASavedTerrainWithMoreDecalsThanABattleLaysIsRefused) {
    enginetest::TestClock clock;
    TestTerrain t(4, 4, 0, nullptr, 1.0f);
    // One decal over the whole map: every patch clips all its cells at every level.
    t.addDecal(Vec3(32.0f, 32.0f, 0.0f), 0, nullptr, "road", 0, 0, 0, 1, 1, 64.0f, 64.0f);
    const TerrainDecal whole = t.patchRecords[0].decals.at(0);
    // The cells of a whole patch at its five levels, from full detail down to one cell, 341 in
    // all.
    EXPECT_EQ(t.decalCells(whole, 0, 0), 256u + 64u + 16u + 4u + 1u);
    // Laid on a separate terrain of one block and copied out, so that t keeps just its one large
    // decal.
    const TerrainDecal speck = [&] {
        TestTerrain one(1, 1, 0, nullptr, 1.0f);
        one.addDecal(Vec3(8.0f, 8.0f, 0.0f), 1, nullptr, "crater", 1, 0, 0, 1, 1, 0.5f, 0.5f);
        return one.patchRecords[0].decals.at(0);
    }();
    struct Case {
        const char* what;
        size_t perPatch;
        bool wholeDecals;  // else specks
        TerrainReadError expected;
    };
    // 16 patches: 16 x 1024 + 262144 = 278528 cells, 341 for a whole patch.
    const Case cases[] = {
        {"the cap of specks in every patch", Terrain::kMaxPatchDecals, false, TerrainReadError::None},
        {"one speck past the cap", Terrain::kMaxPatchDecals + 1, false, TerrainReadError::TooManyDecals},
        {"52 whole-patch decals in every patch", 52, true, TerrainReadError::TooManyDecals},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestTerrain bad(4, 4, 0, nullptr, 1.0f);
        // Writes the records directly, past addDecal and its limits, to produce a section that
        // laying decals would not give.
        for (TerrainPatchRecord& rec : bad.patchRecords) rec.decals.assign(c.perPatch, c.wholeDecals ? whole : speck);
        TestTerrain out;
        EXPECT_EQ(readBack(savedBytes(bad), out), c.expected);
        if (c.expected != TerrainReadError::None) {
            EXPECT_EQ(out.patches.size(), 0u);
        }
    }
    EXPECT_NE(std::string(terrainReadErrorText(TerrainReadError::TooManyDecals)).find("decals"), std::string::npos);
}

TEST(TerrainDecals, TheCellBudgetHoldsWhileABattleLaysDecals) {
    enginetest::TestClock clock;
    clock.gameTime = 1000;
    TestTerrain t(4, 4, 0, nullptr, 1.0f);
    EXPECT_EQ(t.decalCellBudget(), 16u * Terrain::kDecalCellsPerPatch + Terrain::kBattleDecalCells);
    // With no share for craters the budget is reached after a few decals.
    t.battleDecalCells = 0;
    const uint64_t budget = t.decalCellBudget();
    // Whole-map decals, 16 x 341 cells each: the budget stops them before the caps.
    const uint64_t each = 16u * 341u;
    auto lay = [&] { t.addDecal(Vec3(32.0f, 32.0f, 0.0f), 0, nullptr, "road", 0, 0, 0, 1, 1, 64.0f, 64.0f); };
    // Runs once more than the budget allows. At 1024 cells per patch the budget is 16384, and
    // 16384 / 5456 is 3, so the fourth decal is refused.
    for (uint64_t k = 0; k <= budget / each; ++k) lay();
    // The integer division has to come first: it gives the cells of the whole decals that fit, 3 x
    // 5456 = 16368, and not the budget itself.
    EXPECT_EQ(t.decalCellsUsed, budget / each * each);
    EXPECT_EQ(t.patchRecords[5].decals.size(), size_t(budget / each));
    // Ended decals make room anywhere in the terrain.
    clock.gameTime = 3000;
    // Ends the oldest decal in every patch, which frees exactly the 5456 cells that the next one
    // over the whole map needs.
    for (TerrainPatchRecord& rec : t.patchRecords) rec.decals[0].endTime = 2000;
    lay();
    // The count stays the same because one ended record went and one new record came; the start
    // time of the last one shows that the new decal was really laid.
    EXPECT_EQ(t.patchRecords[5].decals.size(), size_t(budget / each));
    EXPECT_EQ(t.patchRecords[5].decals.back().startTime, 3000u);
    EXPECT_EQ(t.decalCellsUsed, budget / each * each);
    // What the battle laid reads back.
    TestTerrain out;
    EXPECT_EQ(readBack(savedBytes(t), out), TerrainReadError::None);
    EXPECT_EQ(out.decalCellsUsed, t.decalCellsUsed);
}

// ---------------------------------------------------------------- drawing pass

TEST(TerrainDrawPass, AStillCameraReusesTheLevelsAndOutsideTheMapCullingIsOff) {
    const FloatGrid g = gridOf(4, 4, hills);
    TestTerrain t(4, 4, 0, &g, 1.0f);
    CameraFixture cam(Vec3(-20.0f, 32.0f, 10.0f), Vec3(40.0f, 32.0f, 0.0f));
    // draw works on the global view and state cache, so both are saved here and put back at the
    // end. Otherwise viewState would go on pointing at this test's camera after it is gone.
    const ViewState saved = viewState;
    const GlStateCache savedCache = glStateCache;
    viewState = ViewState();
    viewState.camera = &cam.camera;
    gltest::GlRecorder rec;
    // Marks the cached cull mode as valid, so that switching culling off and back on can be seen
    // both in the calls and in the cache.
    glStateCache.cullModeStale = 0;
    glStateCache.cachedCullMode = 1;
    t.draw();
    EXPECT_EQ(t.visibilityUpdates, 1u);
    const auto culls = rec.only("disable 0xb44");  // GL_CULL_FACE
    // The camera stands at x = -20, outside the map, where the ground's back faces can come into
    // view; culling is switched off once for the whole terrain and not for each patch.
    EXPECT_EQ(culls.size(), 1u);
    EXPECT_EQ(glStateCache.cachedCullMode, 1);  // put back afterwards
    int drawn = 0;
    for (TerrainPatch* p : t.patches) drawn += p->drawn;
    EXPECT_GT(drawn, 0);
    rec.clear();
    t.draw();
    // Neither the camera nor the ground has changed, so the second draw keeps the chosen levels.
    // The height change below makes them stale, and the third draw works them out again.
    EXPECT_EQ(t.visibilityUpdates, 1u);
    t.regionChanged(3, 3, 4, 4, true);
    t.draw();
    EXPECT_EQ(t.visibilityUpdates, 2u);
    viewState = saved;
    glStateCache = savedCache;
}

TEST(TerrainShading, MultipliersInsideTheGridOnlyAndReadBackAsOneOutside) {
    TestTerrain t(1, 1, 0, nullptr, 1.0f);
    t.resetShading();
    t.multiplyShade(3, 4, 0.5f, 0.8f, 0.25f);
    // Multiplies what is already there instead of replacing it: red becomes 0.5 x 0.5 = 0.25,
    // while the factors of 1 leave the other two channels as they were.
    t.multiplyShade(3, 4, 0.5f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(t.shadeAt(3, 4, 0), 0.25f);
    EXPECT_FLOAT_EQ(t.shadeAt(3, 4, 1), 0.8f);
    EXPECT_FLOAT_EQ(t.shadeAt(3, 4, 2), 0.25f);
    // (4, 3) is the changed sample with x and y exchanged, so an index that mixes up the axes is
    // caught.
    EXPECT_FLOAT_EQ(t.shadeAt(4, 3, 0), 1.0f) << "a neighbour took the change";
    // Off the grid and other channels: nothing is written, 1 is read.
    for (const auto& [x, y] : {std::pair{-1, 0}, std::pair{0, -1}, std::pair{t.samplesX, 0}, std::pair{0, t.samplesY},
                               std::pair{1 << 20, 1 << 20}}) {
        // Each coordinate has to be checked by itself. With 17 samples in a row, (17, 0) would
        // otherwise share its index with (0, 1) and darken a sample on the other side of the map.
        t.multiplyShade(x, y, 0.0f, 0.0f, 0.0f);
        EXPECT_FLOAT_EQ(t.shadeAt(x, y, 0), 1.0f) << x << ", " << y;
    }
    EXPECT_FLOAT_EQ(t.shadeAt(3, 4, 3), 1.0f);
    EXPECT_FLOAT_EQ(t.shadeAt(3, 4, -1), 1.0f);
    EXPECT_FLOAT_EQ(t.shadeAt(0, 0, 0), 1.0f);
}
