// Kept patch meshes and their places in the terrain's fixed vertex arrays:
// every draw reads the patch's current samples, whatever was drawn or changed
// before, and reads them from a place no other mesh shares.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/render/render_state.h"
#include "map/terrain/terrain.h"
#include "map/terrain/terrain_mesh.h"
#include "support/gl_recorder.h"

#include "map/terrain/terrain_double.h"

namespace mesh_places {

FloatGrid rolling(int32_t w, int32_t h) {
    FloatGrid g(16 * w + 1, 16 * h + 1, true);
    for (int32_t j = 0; j <= 16 * h; ++j)
        for (int32_t i = 0; i <= 16 * w; ++i)
            g.ref(i, j) = 2.0f * std::sin(0.23f * float(i)) * std::cos(0.19f * float(j)) + 0.01f * float(i);
    return g;
}

// One drawArrays call and every value it drew.
struct Drawn {
    unsigned mode = 0;
    int32_t first = 0;
    int32_t count = 0;
    std::vector<float> positions, texCoords, colours;
    std::vector<int8_t> normals;
    // What was drawn, wherever it was drawn from.
    bool sameValues(const Drawn& o) const {
        return mode == o.mode && count == o.count && positions == o.positions && texCoords == o.texCoords &&
               colours == o.colours && normals == o.normals;
    }
};

std::vector<Drawn>& drawnLog() {
    static std::vector<Drawn> log;
    return log;
}

Drawn readArrays(unsigned mode, int32_t first, int32_t count) {
    const TerrainMeshArrays a = terrainMeshArrays();
    Drawn d;
    d.mode = mode;
    d.first = first;
    d.count = count;
    const auto from = static_cast<std::size_t>(first), to = static_cast<std::size_t>(first + count);
    d.positions.assign(a.positions + 3 * from, a.positions + 3 * to);
    d.texCoords.assign(a.texCoords + 2 * from, a.texCoords + 2 * to);
    d.colours.assign(a.colours + 3 * from, a.colours + 3 * to);
    d.normals.assign(a.normals + 3 * from, a.normals + 3 * to);
    return d;
}

// Records the pieces one drawMesh draws.
struct DrawLog {
    gltest::GlRecorder recorder;
    DrawLog() {
        glCalls.drawArrays = [](unsigned mode, int first, int count) {
            drawnLog().push_back(readArrays(mode, first, count));
        };
    }
};

std::vector<Drawn> draw(TerrainPatch& p) {
    DrawLog log;
    drawnLog().clear();
    p.drawMesh();
    return drawnLog();
}

bool sameValues(const std::vector<Drawn>& a, const std::vector<Drawn>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const Drawn& x, const Drawn& y) {
               return x.sameValues(y);
           });
}

// The vertices a patch's pieces lie on: one run, as drawn.
struct Span {
    int32_t first = 0, end = 0;
};
Span spanOf(const std::vector<Drawn>& pieces) {
    Span s{pieces.front().first, pieces.front().first};
    for (const Drawn& d : pieces) {
        EXPECT_EQ(d.first, s.end) << "the pieces lie one after another";
        s.end = d.first + d.count;
    }
    return s;
}

// The pieces again, read from where they were drawn from, without drawing.
std::vector<Drawn> reread(const std::vector<Drawn>& pieces) {
    std::vector<Drawn> out;
    for (const Drawn& d : pieces) out.push_back(readArrays(d.mode, d.first, d.count));
    return out;
}

// A terrain made afresh with the same heights, normals, shades and levels:
// what its patch draws is what a kept mesh must draw.
std::vector<Drawn> drawnByFreshTerrain(const Terrain& like, int32_t bx, int32_t by) {
    const FloatGrid& h = like.heights;
    TestTerrain fresh(like.blocksX, like.blocksY, 0, &h, 1.0f);
    fresh.shades = like.shades;
    fresh.normals = like.normals;
    fresh.noteMeshEdit();
    for (std::size_t k = 0; k < like.patches.size(); ++k) fresh.patches[k]->lod = like.patches[k]->lod;
    return draw(*fresh.patchAt(bx, by));
}


TEST(TerrainMeshPlaces, EachKeptMeshKeepsAPlaceOfItsOwnAndDrawsFromItUntouched) {
    const FloatGrid g = rolling(3, 1);
    TestTerrain t(3, 1, 0, &g, 1.0f);
    for (TerrainPatch* p : t.patches) p->lod = 4;
    std::vector<std::vector<Drawn>> first;
    for (TerrainPatch* p : t.patches) first.push_back(draw(*p));
    std::vector<Span> spans;
    for (const auto& pieces : first) {
        spans.push_back(spanOf(pieces));
        EXPECT_GE(spans.back().first, terrainMeshScratchVertices());
    }
    for (std::size_t a = 0; a < spans.size(); ++a)
        for (std::size_t b = a + 1; b < spans.size(); ++b)
            EXPECT_TRUE(spans[a].end <= spans[b].first || spans[b].end <= spans[a].first) << a << " and " << b;
    // Drawing the others left each place as its patch wrote it, and drawing a
    // patch again draws the same pieces from the same place.
    for (std::size_t k = 0; k < first.size(); ++k) {
        EXPECT_TRUE(sameValues(reread(first[k]), first[k])) << k;
        const std::vector<Drawn> again = draw(*t.patches[k]);
        EXPECT_TRUE(sameValues(again, first[k])) << k;
        EXPECT_EQ(spanOf(again).first, spans[k].first) << k;
        EXPECT_TRUE(sameValues(again, drawnByFreshTerrain(t, t.patches[k]->blockX, 0))) << k;
    }
}

TEST(TerrainMeshPlaces, AChangedMeshIsRewrittenInPlaceOrMovedAndDrawsAsAFreshBuild) {
    struct Case {
        const char* change;
        std::function<void(TestTerrain&)> apply;
        bool moves;  // the mesh's size changed: it takes a place of the new size
    } cases[] = {
        {"heights edited",
         [](TestTerrain& t) {
             t.setSampleHeight(20, 7, 6.0f);
             t.regionChanged(20, 7, 20, 7, true);
         },
         false},
        {"shades edited",
         [](TestTerrain& t) {
             for (std::size_t k = 0; k < t.shades.size(); k += 7) t.shades[k] = 0.25f;
             t.noteMeshEdit();
         },
         false},
        {"a neighbour grew coarser", [](TestTerrain& t) { t.patchAt(2, 0)->lod = 3; }, false},
        {"its own level dropped", [](TestTerrain& t) { t.patchAt(1, 0)->lod = 2; }, true},
        {"its own level dropped to one quad", [](TestTerrain& t) { t.patchAt(1, 0)->lod = 0; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        const FloatGrid g = rolling(3, 1);
        TestTerrain t(3, 1, 0, &g, 1.0f);
        for (TerrainPatch* p : t.patches) p->lod = 4;
        TerrainPatch& mid = *t.patchAt(1, 0);
        const std::vector<Drawn> before = draw(mid);
        const Span was = spanOf(before);
        c.apply(t);
        const std::vector<Drawn> after = draw(mid);
        EXPECT_FALSE(sameValues(after, before));
        EXPECT_TRUE(sameValues(after, drawnByFreshTerrain(t, 1, 0)));
        EXPECT_EQ(spanOf(after).first != was.first, c.moves);
        // Its neighbours' places were not written over.
        for (int32_t bx : {0, 2}) EXPECT_TRUE(sameValues(draw(*t.patchAt(bx, 0)), drawnByFreshTerrain(t, bx, 0)));
    }
}

TEST(TerrainMeshPlaces, TheColourScaleRewritesTheMeshInPlace) {
    const FloatGrid g = rolling(2, 1);
    TestTerrain t(2, 1, 0, &g, 1.0f);
    for (TerrainPatch* p : t.patches) p->lod = 3;
    TerrainPatch& a = *t.patchAt(0, 0);
    const std::vector<Drawn> plain = draw(a);
    setTerrainColourScale(0.5f, 0.25f, 2.0f);
    const std::vector<Drawn> scaled = draw(a);
    setTerrainColourScale(1.0f, 1.0f, 1.0f);
    EXPECT_EQ(spanOf(scaled).first, spanOf(plain).first);
    ASSERT_EQ(scaled.size(), plain.size());
    for (std::size_t k = 0; k < plain.size(); ++k) {
        EXPECT_EQ(scaled[k].positions, plain[k].positions);
        for (std::size_t v = 0; v < plain[k].colours.size(); v += 3) {
            EXPECT_EQ(scaled[k].colours[v], plain[k].colours[v] * 0.5f);
            EXPECT_EQ(scaled[k].colours[v + 1], plain[k].colours[v + 1] * 0.25f);
            EXPECT_EQ(scaled[k].colours[v + 2], plain[k].colours[v + 2] * 2.0f);
        }
    }
    EXPECT_TRUE(sameValues(draw(a), plain));
}

TEST(TerrainMeshPlaces, AFreedPlaceGoesToTheNextMeshOfItsSize) {
    const FloatGrid g = rolling(2, 1);
    std::vector<Drawn> gone;
    {
        TestTerrain t(2, 1, 0, &g, 1.0f);
        for (TerrainPatch* p : t.patches) p->lod = 4;
        gone = draw(*t.patchAt(1, 0));
    }
    TestTerrain t(2, 1, 0, &g, 1.0f);
    for (TerrainPatch* p : t.patches) p->lod = 4;
    const std::vector<Drawn> now = draw(*t.patchAt(0, 0));
    EXPECT_EQ(spanOf(now).first, spanOf(gone).first);
    EXPECT_TRUE(sameValues(now, drawnByFreshTerrain(t, 0, 0)));
}

TEST(TerrainMeshPlaces, MeshesWithoutRoomDrawFromTheScratchUntilTheArraysGrowAtAFrame) {
    beginTerrainMeshFrame();
    // More full-detail patches than the arrays have room for.
    const int32_t capacity = terrainMeshArraysCapacity();
    const int32_t blocks = capacity / 544 + 4;
    const FloatGrid g = rolling(blocks, 1);
    TestTerrain t(blocks, 1, 0, &g, 1.0f);
    for (TerrainPatch* p : t.patches) p->lod = 4;
    std::vector<std::size_t> fromScratch;
    std::vector<std::vector<Drawn>> drawn;
    for (TerrainPatch* p : t.patches) {
        drawn.push_back(draw(*p));
        if (spanOf(drawn.back()).first < terrainMeshScratchVertices()) fromScratch.push_back(drawn.size() - 1);
        // Each reads its own samples, and passes drawn one after another too.
        EXPECT_TRUE(sameValues(drawn.back(), draw(*p))) << p->blockX;
    }
    ASSERT_GE(fromScratch.size(), 2u);
    EXPECT_EQ(terrainMeshArraysCapacity(), capacity) << "the arrays stand still within a frame";
    // A mesh gave way at the scratch to the next one there, and takes it back.
    EXPECT_TRUE(sameValues(draw(*t.patches[fromScratch.front()]), drawn[fromScratch.front()]));
    beginTerrainMeshFrame();
    EXPECT_GT(terrainMeshArraysCapacity(), capacity);
    std::vector<Span> spans;
    for (std::size_t k = 0; k < t.patches.size(); ++k) {
        const std::vector<Drawn> again = draw(*t.patches[k]);
        EXPECT_TRUE(sameValues(again, drawn[k])) << k;
        spans.push_back(spanOf(again));
        EXPECT_GE(spans.back().first, terrainMeshScratchVertices()) << k;
    }
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.first < b.first; });
    for (std::size_t k = 1; k < spans.size(); ++k) EXPECT_LE(spans[k - 1].end, spans[k].first);
    EXPECT_TRUE(sameValues(draw(*t.patches.front()), drawnByFreshTerrain(t, 0, 0)));
}

}  // namespace mesh_places

namespace mesh_edits {

using mesh_places::draw;
using mesh_places::drawnByFreshTerrain;
using mesh_places::rolling;
using mesh_places::sameValues;

// Blocks (bx, by) of a 3 x 3 terrain, as a set of bits by * 3 + bx.
using Blocks = uint32_t;
constexpr Blocks block(int32_t bx, int32_t by) { return Blocks(1) << (by * 3 + bx); }
constexpr Blocks kAll = (Blocks(1) << 9) - 1;

// Draws every patch and answers those whose mesh was built anew, after
// checking that every patch drew what a fresh terrain's patch draws.
Blocks drawAll(TestTerrain& t) {
    Blocks rebuilt = 0;
    for (TerrainPatch* p : t.patches) {
        const uint32_t before = p->meshCache ? p->meshCache->builds : 0;
        const std::vector<mesh_places::Drawn> drawn = draw(*p);
        EXPECT_TRUE(sameValues(drawn, drawnByFreshTerrain(t, p->blockX, p->blockY))) << p->blockX << ", " << p->blockY;
        if (p->meshCache->builds != before) rebuilt |= block(p->blockX, p->blockY);
    }
    return rebuilt;
}

// A patch reads the samples 16 b .. 16 b + 16 of its block b on either axis;
// a height edit changes the normals one sample around it. The middle patch
// (1, 1) reads 16 .. 32.
TEST(TerrainMeshEdits, APatchRebuildsExactlyWhenASampleItsMeshReadsChanged) {
    const auto raise = [](TestTerrain& t, int32_t x, int32_t y) {
        t.setSampleHeight(x, y, t.sampleHeight(x, y) + 3.0f);
        t.regionChanged(x, y, x, y, false);
    };
    struct Case {
        const char* edit;
        std::function<void(TestTerrain&)> apply;
        Blocks rebuilt;
    } cases[] = {
        {"a height inside the middle patch", [&](TestTerrain& t) { raise(t, 24, 24); }, block(1, 1)},
        {"a height on the middle patch's left edge", [&](TestTerrain& t) { raise(t, 16, 24); },
         block(0, 1) | block(1, 1)},
        {"a height whose normals reach the middle patch's edge", [&](TestTerrain& t) { raise(t, 15, 24); },
         block(0, 1) | block(1, 1)},
        {"a height two samples off the middle patch", [&](TestTerrain& t) { raise(t, 14, 24); }, block(0, 1)},
        {"a height on a corner of four patches", [&](TestTerrain& t) { raise(t, 32, 16); },
         block(1, 0) | block(2, 0) | block(1, 1) | block(2, 1)},
        {"a height alone, its normals not yet worked out",
         [](TestTerrain& t) { t.setSampleHeight(16, 40, 9.0f); }, block(0, 2) | block(1, 2)},
        {"normals over a rectangle", [](TestTerrain& t) { t.computeNormals(40, 2, 47, 14); }, block(2, 0)},
        {"a shade inside", [](TestTerrain& t) { t.multiplyShade(20, 20, 0.5f, 0.75f, 1.25f); }, block(1, 1)},
        {"a shade on a corner", [](TestTerrain& t) { t.multiplyShade(32, 32, 0.5f, 0.75f, 1.25f); },
         block(1, 1) | block(2, 1) | block(1, 2) | block(2, 2)},
        {"the ground's other edits", [](TestTerrain& t) { t.noteGroundEdit(); }, 0},
        {"arrays written directly", [](TestTerrain& t) { t.noteMeshEdit(); }, kAll},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        const FloatGrid g = rolling(3, 3);
        TestTerrain t(3, 3, 0, &g, 1.0f);
        for (TerrainPatch* p : t.patches) p->lod = 4;
        EXPECT_EQ(drawAll(t), kAll);
        EXPECT_EQ(drawAll(t), 0u) << "nothing changed";
        const uint64_t groundEdits = t.groundEdits;
        c.apply(t);
        EXPECT_EQ(drawAll(t), c.rebuilt);
        if (c.rebuilt == 0) EXPECT_GT(t.groundEdits, groundEdits) << "the clutter still places anew";
    }
}

// The shades a tint makes through resetShading and multiplyShade.
struct TintStep {
    int32_t x, y;
    float r, g, b;
};
void paintPlain(Terrain& t, const std::vector<TintStep>& steps) {
    t.resetShading();
    for (const TintStep& s : steps) t.multiplyShade(s.x, s.y, s.r, s.g, s.b);
}
void paintDraft(Terrain& t, const std::vector<TintStep>& steps) {
    t.beginShadeDraft();
    for (const TintStep& s : steps) t.multiplyDraftShade(s.x, s.y, s.r, s.g, s.b);
    t.commitShadeDraft();
}

// A draft commits the very floats the plain way makes, and rebuilds only the
// patches whose samples it changed: none when it ends where it began.
TEST(TerrainMeshEdits, AShadeDraftWritesOnlyTheSamplesItChanges) {
    const std::vector<TintStep> zone = {{20, 20, 0.568f, 0.706f, 1.0f}, {21, 20, 0.568f, 0.706f, 1.0f},
                                        {20, 20, 1.5f, 0.84f, 1.2141178f}, {40, 4, 0.3f, 0.3f, 0.3f}};
    std::vector<TintStep> moved = zone;
    moved.back() = {40, 36, 0.3f, 0.3f, 0.3f};
    std::vector<TintStep> undone = zone;
    undone.push_back({21, 20, 1.0f / 0.568f, 1.0f / 0.706f, 1.0f});
    struct Case {
        const char* change;
        std::vector<TintStep> before, after;
        bool directBefore;  // the shades before were multiplied in directly
        Blocks rebuilt;
    } cases[] = {
        {"the same tint again", zone, zone, false, 0},
        {"no tint again", {}, {}, false, 0},
        {"one sample moved to another patch", zone, moved, false, block(2, 0) | block(2, 2)},
        {"a tint taken away", zone, {}, false, block(1, 1) | block(2, 0)},
        {"a sample multiplied towards 1", zone, undone, false, block(1, 1)},
        {"the same tint over shades made directly", zone, zone, true, 0},
        {"a tint taken away from shades made directly", zone, {}, true, block(1, 1) | block(2, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        const FloatGrid g = rolling(3, 3);
        TestTerrain t(3, 3, 0, &g, 1.0f), plain(3, 3, 0, &g, 1.0f);
        for (TerrainPatch* p : t.patches) p->lod = 4;
        if (c.directBefore)
            paintPlain(t, c.before);
        else
            paintDraft(t, c.before);
        t.raiseMinLodAtSample(20, 20, 3);
        drawAll(t);
        t.viewDirty = 0;
        t.beginShadeDraft();
        for (const TintStep& s : c.after) t.multiplyDraftShade(s.x, s.y, s.r, s.g, s.b);
        t.raiseMinLodAtSample(20, 20, 3);
        t.commitShadeDraft();
        EXPECT_EQ(t.viewDirty, 0) << "the least detail ended where it was";
        EXPECT_EQ(t.patchAt(1, 1)->minLod, 3);
        EXPECT_EQ(drawAll(t), c.rebuilt);
        paintPlain(plain, c.after);
        ASSERT_EQ(t.shades.size(), plain.shades.size());
        EXPECT_EQ(std::memcmp(t.shades.data(), plain.shades.data(), t.shades.size() * sizeof(float)), 0);
    }
}

// A draft begun and dropped leaves nothing in the next one, and the least
// detail that changes marks the view.
TEST(TerrainMeshEdits, ADroppedDraftLeavesNothingAndChangedDetailMarksTheView) {
    const FloatGrid g = rolling(2, 2);
    TestTerrain t(2, 2, 0, &g, 1.0f), plain(2, 2, 0, &g, 1.0f);
    t.beginShadeDraft();
    t.multiplyDraftShade(5, 5, 0.5f, 0.5f, 0.5f);
    t.beginShadeDraft();
    t.multiplyDraftShade(6, 5, 0.25f, 0.5f, 2.0f);
    t.viewDirty = 0;
    t.raiseMinLodAtSample(6, 5, 4);
    EXPECT_EQ(t.commitShadeDraft(), 1);
    EXPECT_EQ(t.viewDirty, 1);
    paintPlain(plain, {{6, 5, 0.25f, 0.5f, 2.0f}});
    EXPECT_EQ(std::memcmp(t.shades.data(), plain.shades.data(), t.shades.size() * sizeof(float)), 0);
    // Least detail dropped back to 0: the view changes too.
    t.viewDirty = 0;
    t.beginShadeDraft();
    EXPECT_EQ(t.commitShadeDraft(), 1);
    EXPECT_EQ(t.viewDirty, 1);
    EXPECT_EQ(t.patchAt(0, 0)->minLod, 0);
    EXPECT_FLOAT_EQ(t.shadeAt(6, 5, 0), 1.0f);
}

}  // namespace mesh_edits
