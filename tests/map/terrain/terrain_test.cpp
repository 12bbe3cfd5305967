/*
 * Checks the height grid, the terrain built on it and the terrain's saved section, mostly against
 * values that can be worked out by hand. The pyramid from hillGrid feeds the height, segment and
 * section tests, because its even slope gives known heights at known places. Section tests pass
 * through bytesOf, so two terrains count as equal when their saved bytes are equal, and dressUp
 * adds layers and decals before such a save. The last test compares the shared-out build with one
 * recomputation over the whole map.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/io/stream.h"
#include "map/terrain/terrain.h"
#include "map/terrain/terrain_patch.h"
#include "map/sky/sky_box.h"
#include "map/terrain/terrain_double.h"

namespace {

// A square pyramid 10 m high with its crest on sample (32, 32) of a 4 x 4 block map.
FloatGrid hillGrid() {
    // Four blocks of 16 cells need 65 samples per side, because the closing edge has a sample of
    // its own.
    FloatGrid g(65, 65, true);
    // Taking the larger of the two axis distances makes the contours square. Two samples from the
    // crest the height is 10 - 0.5 x 2 = 9, and from 20 samples outward the ground is 0.
    for (int32_t j = 0; j < 65; ++j)
        for (int32_t i = 0; i < 65; ++i)
            g.ref(i, j) = std::max(0.0f, 10.0f - 0.5f * static_cast<float>(std::max(std::abs(i - 32), std::abs(j - 32))));
    return g;
}

// Comparing saved bytes tells -0.0 from 0.0 and lets identical NaN patterns match, which a
// comparison of floats would not.
std::vector<uint8_t> bytesOf(const Terrain& t) {
    MemoryStream s(1024);
    t.save(s);
    return std::vector<uint8_t>(s.data(), s.data() + s.size());
}

}  // namespace

TEST(FloatGrid, RoundTripIsBitExact) {
    FloatGrid g(3, 2, true);
    // Negative zero, NaN and a denormal are values that a float comparison would misjudge or a
    // conversion could lose, hence the memcmp at the end.
    const float values[6] = {1.5f, -0.0f, NAN, 1e-40f, 3.0f, -7.25f};
    std::memcpy(g.data(), values, sizeof(values));
    g.setOutsideValue(4.5f);
    MemoryStream s(64);
    g.write(s);
    // Two 16-bit sizes and the 4-byte outside value make 8 bytes; six samples of 4 bytes make 24.
    EXPECT_EQ(s.size(), 8u + 24u);
    s.rewind();
    FloatGrid r;
    ASSERT_TRUE(r.read(s));
    EXPECT_EQ(r.width(), 3);
    EXPECT_EQ(r.height(), 2);
    EXPECT_EQ(r.outsideValue(), 4.5f);
    EXPECT_EQ(std::memcmp(r.data(), values, sizeof(values)), 0);
}

// The target of assign takes over size and samples but answers lookups beyond its edge with its
// own -2, not the source's 9. After clear the width is still 2 while the outside value is back at
// 0, so emptiness has to be asked of empty() and cannot be read from the width.
TEST(FloatGrid, AssignKeepsTheOutsideValueAndLookupsOutsideUseIt) {
    FloatGrid a(2, 2, true);
    a.ref(1, 1) = 3.0f;
    a.setOutsideValue(9.0f);
    FloatGrid b;
    b.setOutsideValue(-2.0f);
    b.assign(a);
    EXPECT_EQ(b.outsideValue(), -2.0f);
    EXPECT_EQ(b.at(1, 1), 3.0f);
    EXPECT_EQ(b.at(2, 0), -2.0f);
    EXPECT_EQ(b.at(-1, 0), -2.0f);
    b.clear();
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(b.width(), 2);
    EXPECT_EQ(b.outsideValue(), 0.0f);
}

TEST(FloatGrid, BadStreamsChangeNothing) {
    // The first row reads as width -1 in signed 16 bits, low byte first. The second announces 2 x
    // 2 samples, which is 16 bytes, but holds 4. The third ends inside the 8-byte header.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"negative width", {0xFF, 0xFF, 1, 0, 0, 0, 0, 0}},
        {"samples past the end", {2, 0, 2, 0, 0, 0, 0, 0, 1, 2, 3, 4}},
        {"short header", {2, 0}},
    };
    for (const Case& c : cases) {
        // The grid starts with known content, so a read that resized or stored anything before
        // noticing the error would show up here.
        FloatGrid g(1, 1, true);
        g.ref(0, 0) = 5.0f;
        MemoryStream s(16);
        s.write(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        s.rewind();
        EXPECT_FALSE(g.read(s)) << c.name;
        EXPECT_EQ(g.width(), 1) << c.name;
        EXPECT_EQ(g.at(0, 0), 5.0f) << c.name;
    }
}

TEST(Terrain, ConstructionFlatGroundAndThreshold) {
    // Two by three blocks give 2 x 16 + 1 = 33 and 3 x 16 + 1 = 49 samples, and 32 cells of
    // spacing 1 give the map width.
    TestTerrain t(2, 3, 0, nullptr, 1.0f);
    EXPECT_EQ(t.samplesX, 33);
    EXPECT_EQ(t.samplesY, 49);
    EXPECT_EQ(t.mapWidth, 32.0f);
    EXPECT_FLOAT_EQ(t.lodFactor, 6.4e-5f);
    EXPECT_EQ(t.viewDirty, 1);
    // Normals are three signed bytes per sample, so flat ground is (0, 0, 127), straight up.
    for (int32_t k = 0; k < t.sampleCount; ++k) {
        ASSERT_EQ(t.normals[3 * k], 0);
        ASSERT_EQ(t.normals[3 * k + 1], 0);
        ASSERT_EQ(t.normals[3 * k + 2], 127);
    }
    EXPECT_EQ(t.shades[0], 1.0f);
    EXPECT_FLOAT_EQ(t.material.diffuse[0], 0.87f);
    // A second terrain gets the same factor although the threshold is already 0.4.
    TestTerrain second(1, 1, 0, nullptr, 1.0f);
    EXPECT_FLOAT_EQ(second.lodFactor, 6.4e-5f);
    // The expected factors fit a square law in the tolerance: 0.0004 at 1.0, and 0.0004 x 0.4 x
    // 0.4 = 6.4e-5 at 0.4.
    second.setDetailTolerance(1.0f);
    EXPECT_FLOAT_EQ(second.lodFactor, 0.0004f);
    // Bad sizes are clamped; a grid of the wrong size leaves the ground flat.
    FloatGrid wrong(10, 10, true);
    wrong.ref(0, 0) = 5.0f;
    // Block counts 0 and -3 become 1 and spacing 0 becomes 0.001. One block needs a 17 x 17 grid,
    // so the 10 x 10 one is not used and its height of 5 must not appear at the corner.
    TestTerrain clamped(0, -3, 0, &wrong, 0.0f);
    EXPECT_EQ(clamped.blocksX, 1);
    EXPECT_EQ(clamped.blocksY, 1);
    EXPECT_EQ(clamped.spacing, 0.001f);
    EXPECT_EQ(clamped.heightAt(0.0f, 0.0f), 0.0f);
}

TEST(Terrain, PatchesDrawWithTheTextureUnitsTheMachineOffers) {
    // One, two or four units: the passes are written for those; a machine that
    // was never probed (0) draws with one.
    struct Case {
        int32_t probed;
        int32_t drawn;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 4}, {8, 4}, {32, 4}};
    for (const Case& c : cases) {
        // The probed count has to be in place before either terrain exists. The number drawn with
        // is the largest of 1, 2 and 4 that the machine offers, so 3 falls back to 2 and 8 to 4.
        ProbedTextureUnits probe(c.probed);
        TestTerrain made(2, 2, 0, nullptr, 1.0f);
        EXPECT_EQ(made.textureUnits, c.drawn) << c.probed << " units offered";
        // A terrain read back from a saved game draws with this machine's units.
        MemoryStream s(1024);
        TestTerrain(1, 1, 0, nullptr, 1.0f).save(s);
        s.rewind();
        TestTerrain read;
        ASSERT_EQ(read.readSection(s, false, 155), TerrainReadError::None);
        EXPECT_EQ(read.textureUnits, c.drawn) << c.probed << " units offered";
    }
}

TEST(Terrain, SetSkyKeepsTheSkyAndGivesTheMaterialItsHighlight) {
    TestTerrain t(2, 2, 0, nullptr, 1.0f);
    const float diffuse = t.material.diffuse[0];
    SkyBox sky(2003, 6, 21, 0, 12.0f, 0.0f, 50.0f);
    // The terrain holds the address of the caller's sky, so the sky must live as long as it is
    // set; here it is taken away again before the end of the test.
    t.setSky(&sky);
    EXPECT_EQ(t.sky, &sky);
    for (float c : t.material.specular) EXPECT_FLOAT_EQ(c, 0.06f);
    EXPECT_FLOAT_EQ(t.material.shininess, 10.0f);
    EXPECT_FLOAT_EQ(t.material.diffuse[0], diffuse);
    t.setSky(nullptr);
    EXPECT_EQ(t.sky, nullptr);
}

// With spacing 1, map coordinates equal sample indices. At (30.5, 30.5) the expected 9.25 is the
// mean of 9 at (30, 30) and 9.5 at (31, 31), so the cell is split along that diagonal; the other
// two corners are both 9 and would give 9.
TEST(Terrain, HeightQueries) {
    const FloatGrid g = hillGrid();
    TestTerrain t(4, 4, 0, &g, 1.0f);
    EXPECT_EQ(t.heightAt(32.0f, 32.0f), 10.0f);
    EXPECT_EQ(t.heightAt(30.0f, 32.0f), 9.0f);
    // On the diagonal both triangles agree.
    EXPECT_FLOAT_EQ(t.heightAt(30.5f, 30.5f), 9.25f);
    // Border 0 clamps; truncation toward zero continues the first cell a little.
    EXPECT_EQ(t.heightAt(-5.0f, -5.0f), g.get(0, 0));
    EXPECT_EQ(t.heightAt(-1.5f, 32.0f), t.heightAt(0.0f, 32.0f));
    EXPECT_EQ(t.heightAt(100.0f, 32.0f), g.get(64, 32));
    // Comparing the result with itself is a real check: a NaN height would not equal itself and
    // would fail.
    EXPECT_EQ(t.heightAt(NAN, 1e30f), t.heightAt(NAN, 1e30f));  // no crash, some height
    EXPECT_EQ(t.ground().heightAt(30.0f, 32.0f), 9.0f);
    EXPECT_EQ(t.ground().sampleSpacing(), 1.0f);
    AlignedBox box;
    t.boundingBox(box, 2.0f);
    EXPECT_EQ(box.maxX, 64.0f);
    EXPECT_EQ(box.minZ, 0.0f);
    // The margin of 2 is added above the crest of 10 only; the lower side stays at 0.
    EXPECT_EQ(box.maxZ, 12.0f);
}

TEST(Terrain, BorderBlending) {
    FloatGrid g(33, 33, true);
    for (int32_t j = 0; j < 33; ++j)
        for (int32_t i = 0; i < 33; ++i) g.ref(i, j) = static_cast<float>(i);  // edges span 0 .. 32
    TestTerrain t(2, 2, 1, &g, 1.0f);
    // The outside value is weighted 80 to 20 between the lowest and highest edge sample, here 6.4.
    // With a border, the edge samples themselves are set to it, whether they were 0 or 32, while
    // the inner sample at 16 keeps its height.
    const float expected = 0.8f * 0.0f + 0.2f * 32.0f;
    EXPECT_FLOAT_EQ(t.heights.outsideValue(), expected);
    EXPECT_FLOAT_EQ(t.heights.get(0, 10), expected);
    EXPECT_FLOAT_EQ(t.heights.get(32, 20), expected);
    EXPECT_EQ(t.heights.get(16, 16), 16.0f);
    EXPECT_FLOAT_EQ(t.heightAt(-5.0f, -5.0f), expected);
}

// The second vector of a Line is the extent from its start, not the end point: from x = 60 with
// -56 the segment ends at x = 4.
TEST(Terrain, SegmentQueriesOnAHill) {
    const FloatGrid g = hillGrid();
    TestTerrain t(4, 4, 0, &g, 1.0f);
    Vec3 p;
    // Grazing the crest along its row hits exactly there.
    ASSERT_TRUE(t.intersectSegment(Line(Vec3(0.0f, 32.0f, 10.0f), Vec3(64.0f, 0.0f, 0.0f)), p, false));
    EXPECT_FLOAT_EQ(p.x, 32.0f);
    EXPECT_FLOAT_EQ(p.z, 10.0f);
    // One centimetre above misses.
    EXPECT_FALSE(t.intersectSegment(Line(Vec3(0.0f, 32.0f, 10.01f), Vec3(64.0f, 0.0f, 0.0f)), p, false));
    EXPECT_FALSE(t.intersectSegment(Line(Vec3(0.3f, 1.7f, 10.01f), Vec3(63.2f, 62.9f, 0.0f)), p, false));
    // Through the hill at 5 m from either side: the nearest hit is returned.
    ASSERT_TRUE(t.intersectSegment(Line(Vec3(60.0f, 32.5f, 5.0f), Vec3(-56.0f, 0.0f, 0.0f)), p, false));
    // At 5 m the hill is 10 samples from the crest, so the slopes are met at 32 + 10 = 42 coming
    // from the right and 32 - 10 = 22 from the left. The half sample in y does not matter, since
    // the x distance is the larger one.
    EXPECT_NEAR(p.x, 42.0f, 1e-4f);
    ASSERT_TRUE(t.intersectSegment(Line(Vec3(4.0f, 32.5f, 5.0f), Vec3(56.0f, 0.0f, 0.0f)), p, false));
    EXPECT_NEAR(p.x, 22.0f, 1e-4f);
    // A segment that stops short misses; a steep one from above hits where heightAt says.
    EXPECT_FALSE(t.intersectSegment(Line(Vec3(4.0f, 32.5f, 5.0f), Vec3(10.0f, 0.0f, 0.0f)), p, false));
    ASSERT_TRUE(t.intersectSegment(Line(Vec3(25.3f, 40.2f, 50.0f), Vec3(0.4f, 0.2f, -60.0f)), p, false));
    EXPECT_NEAR(p.z, t.heightAt(p.x, p.y), 1e-4f);
    // The grid scan accepts a ray hit beyond the segment's end.
    ASSERT_TRUE(t.segmentHitsGround(Line(Vec3(25.3f, 40.2f, 50.0f), Vec3(0.0f, 0.0f, -1.0f)), p));
    // The extent reaches only from z = 50 to 49, far above the ground, yet the hit counts.
    // Pointing upward gives none, so hits behind the start are refused.
    EXPECT_NEAR(p.z, t.heightAt(25.3f, 40.2f), 1e-4f);
    EXPECT_FALSE(t.segmentHitsGround(Line(Vec3(25.3f, 40.2f, 50.0f), Vec3(0.0f, 0.0f, 1.0f)), p));
    EXPECT_FALSE(t.intersectSegment(Line(Vec3(NAN, 0.0f, 0.0f), Vec3(1.0f, 1.0f, 1.0f)), p, false));
}

// Heights are set first and regionChanged is called afterwards with the inclusive sample range, so
// that queries and normals follow the edit. The ground then climbs from 0 at x = 19 to 6 at x = 20
// and meets the segment at z = 3 halfway between.
TEST(Terrain, SegmentQueriesFollowChangedHeights) {
    TestTerrain t(2, 2, 0, nullptr, 1.0f);
    Vec3 p;
    const Line above(Vec3(1.0f, 20.5f, 3.0f), Vec3(30.0f, 0.0f, 0.0f));
    EXPECT_FALSE(t.intersectSegment(above, p, false));
    t.setSampleHeight(20, 20, 6.0f);
    t.setSampleHeight(20, 21, 6.0f);
    t.regionChanged(20, 20, 20, 21, true);
    ASSERT_TRUE(t.intersectSegment(above, p, false));
    EXPECT_GT(p.x, 19.0f);
    EXPECT_LT(p.x, 20.0f);
    // Sample (19, 20) was not edited itself, but its slope changed, so the normals must be renewed
    // one sample beyond the edited range. Rows are 33 samples long.
    EXPECT_NE(t.normals[3 * (20 * 33 + 19) + 0], 0);
}

// The first argument is the target and the second the ray's origin, which is moved in place. An
// origin over the map stays as it is, one outside is moved to just inside the edge it enters by,
// and a ray that never reaches the map returns false.
TEST(Terrain, ClipRayToMap) {
    TestTerrain t(2, 2, 0, nullptr, 1.0f);
    Vec3 origin(10.0f, 10.0f, 100.0f);
    EXPECT_TRUE(t.clipRayToMap(Vec3(12.0f, 12.0f, 0.0f), origin));
    EXPECT_EQ(origin, Vec3(10.0f, 10.0f, 100.0f));
    origin = Vec3(-10.0f, 16.0f, 5.0f);
    EXPECT_TRUE(t.clipRayToMap(Vec3(10.0f, 16.0f, 5.0f), origin));
    EXPECT_NEAR(origin.x, 0.001f, 1e-6f);
    origin = Vec3(-10.0f, 16.0f, 5.0f);
    EXPECT_FALSE(t.clipRayToMap(Vec3(-20.0f, 16.0f, 5.0f), origin));
}

namespace {

// The bounds match the box: centre (3, 4, 1) with sizes 2, 2 and 1000 spans 2 to 4, 3 to 5 and
// -499 to 501. The start time tells otherwise equal decals apart, which exposes a swapped order.
TerrainDecal sampleDecal(uint32_t start) {
    TerrainDecal d;
    d.textureName = "crater";
    d.textureMode = -1;
    d.meshFlag = 1;
    d.texRect[2] = 0.5f;
    d.box.set(Vec3(3.0f, 4.0f, 1.0f), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1), 2.0f, 2.0f, 1000.0f);
    d.bounds.set(2.0f, 4.0f, 3.0f, 5.0f, -499.0f, 501.0f);
    d.startTime = start;
    return d;
}

// A terrain with three layers, weights, names, cloud shadows and decals.
void dressUp(Terrain& t) {
    t.layerCount = 3;
    t.layerRepeat = {1.0f, 2.5f, 4.0f};
    t.layerNames = {"grass", "dirt", "rock"};
    t.cloudTextureName = "clouds";
    t.cloudTileSize = 300.0f;
    t.cloudDarkness = 0.4f;
    // Three layers take two weights per sample, one fewer than the layer count.
    t.layerWeights.resize(2 * static_cast<std::size_t>(t.sampleCount));
    // The product wraps at 256, so k = 37 gives 259 - 256 = 3 and neighbouring weights differ.
    for (std::size_t k = 0; k < t.layerWeights.size(); ++k) t.layerWeights[k] = static_cast<uint8_t>(k * 7);
    // On a 1 x 1 block map the first and last records are the same one, and the later assignment
    // leaves it with layer 1 alone.
    t.patchRecords[0].usedLayers = {0, 2};
    t.patchRecords.back().usedLayers = {1};
    t.patchRecords.back().decals = {sampleDecal(5), sampleDecal(9)};
}

}  // namespace

TEST(TerrainSection, RoundTripIsBitExact) {
    const FloatGrid g = hillGrid();
    TestTerrain t(4, 4, 0, &g, 1.0f);
    dressUp(t);
    const std::vector<uint8_t> saved = bytesOf(t);
    MemoryStream s(1024);
    s.write(saved.data(), static_cast<uint32_t>(saved.size()));
    s.rewind();
    TestTerrain r;
    ASSERT_EQ(r.readSection(s, false, 155), TerrainReadError::None);
    // Nothing may be left over, or whatever follows the section in a stream would be read from the
    // wrong place.
    EXPECT_EQ(s.remaining(), 0u);
    EXPECT_EQ(bytesOf(r), saved);
    EXPECT_EQ(r.heightAt(32.0f, 32.0f), 10.0f);
    EXPECT_EQ(r.patchRecords.back().decals[1], sampleDecal(9));
    // The section carries heights but no normals, so equal normals show that reading rebuilds
    // them.
    EXPECT_EQ(r.normals, t.normals);
    EXPECT_EQ(r.shades[5], 1.0f);
}

TEST(TerrainSection, OlderLayoutsAreRead) {
    // By hand: a 1 x 1 block terrain with one layer and one decal, in the layout of
    // data version 30 (an extra decal byte, no decal times) and before version 97
    // (an obsolete byte per sample after the layer repeats).
    MemoryStream s(4096);
    // These six fields are the 21-byte header: one byte and five 4-byte values.
    writeU8(s, 1);
    writeU32(s, 1);
    writeU32(s, 1);
    writeU32(s, 0);
    writeF32(s, 1.0f);
    writeF32(s, 6.4e-5f);
    FloatGrid g(17, 17, true);
    g.ref(3, 4) = 2.0f;
    g.write(s);
    writeF32(s, 3.0f);           // layer repeat
    s.writeZeros(17 * 17);       // obsolete per-sample bytes
    s.writeStringList({"grass"});
    s.writeString("");
    writeF32(s, 0.0f);
    writeF32(s, 0.0f);
    // One used layer follows, with index 0.
    writeU32(s, 1);
    writeU32(s, 0);
    writeU32(s, 1);              // one decal
    writeU8(s, 0xFE);            // texture mode -2
    writeU8(s, 1);
    writeU8(s, 77);              // the byte of version 30
    for (int k = 0; k < 4; ++k) writeF32(s, 0.25f * static_cast<float>(k));
    s.writeString("old");
    // The section ends after these 33 floats; both decal times must then come out as 0.
    for (int k = 0; k < 6 * 4 + 3 + 6; ++k) writeF32(s, 1.0f);
    s.rewind();
    TestTerrain r;
    ASSERT_EQ(r.readSection(s, true, 30), TerrainReadError::None);
    EXPECT_EQ(s.remaining(), 0u);
    EXPECT_EQ(r.heightAt(3.0f, 4.0f), 2.0f);
    ASSERT_EQ(r.patchRecords[0].decals.size(), 1u);
    const TerrainDecal& d = r.patchRecords[0].decals[0];
    EXPECT_EQ(d.textureMode, -2);
    EXPECT_EQ(d.textureName, "old");
    EXPECT_EQ(d.startTime, 0u);
    EXPECT_EQ(d.endTime, 0u);
    EXPECT_EQ(r.layerNames, std::vector<std::string>{"grass"});
}

TEST(TerrainSection, BadSectionsFailAndChangeNothing) {
    TestTerrain source(1, 1, 0, nullptr, 1.0f);
    dressUp(source);
    const std::vector<uint8_t> good = bytesOf(source);
    // Overwrites four bytes in place, so each case differs from the good section in a single field
    // and keeps its length.
    auto put32 = [](std::vector<uint8_t>& b, std::size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
    // Offsets: 0 layer byte, 1 W, 5 H, 9 B, 13 spacing, 17 lod, 21 grid width, 23 grid height.
    // Header 21, grid 8 + 289 x 4, repeats 12, names 4 + 7 + 6 + 6, cloud name 8, cloud values 8.
    const std::size_t patchStart = 21 + 1164 + 12 + 23 + 8 + 8;
    // The statements below patch the rows by index, so a row inserted in the middle would shift
    // them; add new ones at the end.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        TerrainReadError error;
    } cases[] = {
        {"negative layer count", good, TerrainReadError::BadLayerCount},
        {"no blocks", good, TerrainReadError::BadBlockCount},
        {"too many blocks", good, TerrainReadError::BadBlockCount},
        {"grid of the wrong size", good, TerrainReadError::BadGrid},
        {"spacing not a number", good, TerrainReadError::BadSpacing},
        {"layer index out of range", good, TerrainReadError::BadLayerIndex},
        {"huge used-layer count", good, TerrainReadError::BadCount},
        {"cut short", std::vector<uint8_t>(good.begin(), good.end() - 1), TerrainReadError::Truncated},
        {"huge border", good, TerrainReadError::BadBorder},
        {"height not a number", good, TerrainReadError::BadGrid},
    };
    // Skips the header and the grid's own 8 bytes to reach sample 100, and stores the bit pattern
    // of a NaN.
    put32(cases[9].bytes, 21 + 8 + 4 * 100, 0x7FC00000u);
    // As a signed byte 0x80 is -128.
    cases[0].bytes[0] = 0x80;
    put32(cases[1].bytes, 1, 0);
    put32(cases[2].bytes, 5, 501);
    // The low byte of the grid width turns 17 into 18, which no longer fits one block.
    cases[3].bytes[21] = 18;
    put32(cases[4].bytes, 13, 0x7FC00000u);
    // With three layers the valid indices are 0 to 2, so 3 is the first one out of range.
    put32(cases[5].bytes, patchStart + 4, 3);  // the first used layer of patch 0
    // At 4 bytes each this count needs 2^32 bytes, which wraps to 0 in 32-bit arithmetic, so a
    // size check done that way would let it pass.
    put32(cases[6].bytes, patchStart, 0x40000000u);
    put32(cases[8].bytes, 9, 0xFFFFFFFFu);
    const FloatGrid hill = hillGrid();
    for (const Case& c : cases) {
        // The target differs from the source in size and heights, so even a partly applied read
        // would change its saved bytes.
        TestTerrain target(4, 4, 0, &hill, 1.0f);
        const std::vector<uint8_t> before = bytesOf(target);
        MemoryStream s(1024);
        s.write(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        s.rewind();
        EXPECT_EQ(target.readSection(s, false, 155), c.error) << c.name;
        EXPECT_EQ(bytesOf(target), before) << c.name;
        EXPECT_NE(std::string(terrainReadErrorText(c.error)), "") << c.name;
    }
}

// The build shares the rows' normals and the patches' bounds and errors out
// among threads; each must come out as one pass over the whole map gives it.
TEST(Terrain, SharedOutBuildEqualsOnePass) {
    // Unequal block counts expose swapped axes, and the uneven heights below give neighbouring
    // patches different bounds and errors.
    const int32_t bx = 12, by = 9;
    FloatGrid g(16 * bx + 1, 16 * by + 1, true);
    for (int32_t j = 0; j < g.height(); ++j)
        for (int32_t i = 0; i < g.width(); ++i)
            g.ref(i, j) = 6.0f * std::sin(0.37f * float(i)) * std::cos(0.23f * float(j)) + 0.05f * float((i * 7 + j * 13) % 11);
    TestTerrain t(bx, by, 1, &g, 2.5f);
    ASSERT_NE(t.root, nullptr);
    const std::vector<int8_t> built = t.normals;
    // Wiping the normals first makes any sample the single pass leaves out show up as a
    // difference.
    std::fill(t.normals.begin(), t.normals.end(), int8_t(0));
    t.computeNormals(0, 0, t.samplesX - 1, t.samplesY - 1);
    EXPECT_EQ(t.normals, built);

    // Copies of the built values are needed because the recomputation below overwrites them in the
    // nodes.
    struct Measured {
        Sphere bounds;
        AlignedBox box;
        float errors[4];
    };
    std::vector<Measured> before;
    for (TerrainNode* n : t.allPatches) {
        ASSERT_NE(n, nullptr);
        Measured m{n->bounds, n->box, {0, 0, 0, 0}};
        // A node may be of another kind, which has no errors to copy; the cast is valid only after
        // this check.
        if (n->kind() == TerrainNode::Kind::Patch) std::memcpy(m.errors, static_cast<TerrainPatch*>(n)->lodError, sizeof m.errors);
        before.push_back(m);
    }
    const Sphere rootBounds = t.root->bounds;
    const AlignedBox rootBox = t.root->box;
    // One call on the root renews the bounds of the whole tree, which are then compared bit for
    // bit, so that even a different rounding order would be noticed.
    t.root->updateBounds();
    for (std::size_t k = 0; k < before.size(); ++k) {
        TerrainNode* n = t.allPatches[k];
        EXPECT_EQ(std::memcmp(&n->bounds, &before[k].bounds, sizeof(Sphere)), 0) << "patch " << k;
        EXPECT_EQ(std::memcmp(&n->box, &before[k].box, sizeof(AlignedBox)), 0) << "patch " << k;
        if (n->kind() != TerrainNode::Kind::Patch) continue;
        auto* p = static_cast<TerrainPatch*>(n);
        p->computeLodErrors(1.0f);
        EXPECT_EQ(std::memcmp(p->lodError, before[k].errors, sizeof before[k].errors), 0) << "patch " << k;
    }
    EXPECT_EQ(std::memcmp(&t.root->bounds, &rootBounds, sizeof(Sphere)), 0);
    EXPECT_EQ(std::memcmp(&t.root->box, &rootBox, sizeof(AlignedBox)), 0);
}
