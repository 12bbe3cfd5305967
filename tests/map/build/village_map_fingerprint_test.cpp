// The default data's village map built from its scenario file, reduced to one hash
// per part (cells and their links, tiles, heights and shading, the patch tree's
// bounds and levels of detail, blend layers, trees, obstacle pieces). Work that
// only makes the build faster must leave every part as it was; a change to the
// construction or to the village data that is meant to change the map updates
// the expected values (the failure prints the new ones).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "map/battle_map.h"
#include "map/obstacles/linear_obstacle.h"
#include "map/terrain/terrain_double.h"
#include "map/terrain/terrain_patch.h"
#include "support/village_map.h"

namespace {

// FNV-1a over the bytes of plain values; floats by their bit patterns, so that a
// last-bit difference shows.
class Hash {
public:
    void bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        for (std::size_t i = 0; i < n; ++i) value = (value ^ b[i]) * 1099511628211ull;
    }
    template <class T>
    void add(const T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        bytes(&v, sizeof v);
    }
    void add(const Vec3& v) {
        add(v.x);
        add(v.y);
        add(v.z);
    }
    void add(const Sphere& s) {
        add(s.centre);
        add(s.radius);
    }
    void add(const AlignedBox& b) {
        for (float f : {b.minX, b.maxX, b.minY, b.maxY, b.minZ, b.maxZ}) add(f);
    }
    uint64_t value = 14695981039346656037ull;
};

struct Fingerprint {
    uint64_t cells = 0, tiles = 0, surface = 0, patchTree = 0, layers = 0, trees = 0, obstacles = 0;
};

void hashNode(Hash& h, const TerrainNode& n) {
    h.add(n.bounds);
    h.add(n.box);
    h.add(n.blockX);
    h.add(n.blockY);
    if (n.kind() == TerrainNode::Kind::Quad) {
        for (const auto& c : static_cast<const TerrainQuadNode&>(n).children)
            if (c) hashNode(h, *c);
    } else if (n.kind() == TerrainNode::Kind::Patch) {
        const auto& p = static_cast<const TerrainPatch&>(n);
        for (float e : p.lodError) h.add(e);
        h.add(p.minLod);
        h.add(p.fixedMinLod);
        for (const auto& pixels : p.blendPixels) h.bytes(pixels.data(), pixels.size());
    }
}

Fingerprint fingerprint(const BattleMap& m) {
    Fingerprint f;
    Hash cells;
    for (const MapCell& c : m.cellGrid.cells) {
        for (uint32_t v : {uint32_t(c.number), uint32_t(c.cellX), uint32_t(c.cellY), uint32_t(c.refX), uint32_t(c.refY),
                           uint32_t(c.terrain), uint32_t(c.alternate), uint32_t(c.linkCount()), uint32_t(c.bridgeIndex),
                           uint32_t(c.minimumCover), uint32_t(c.blocked), uint32_t(c.coverObjectCount)})
            cells.add(v);
        for (uint32_t i = 0; i < c.linkCount(); ++i) {
            cells.add(c.links[i].neighbour);
            cells.add(c.links[i].cost);
        }
    }
    f.cells = cells.value;

    Hash tiles;
    tiles.bytes(m.tiles.data(), m.tiles.size() * sizeof(MapTile));
    tiles.bytes(m.edgeClasses.data(), m.edgeClasses.size() * sizeof(uint32_t));
    f.tiles = tiles.value;

    Hash surface;
    for (int32_t j = 0; j < m.samplesY; ++j)
        for (int32_t i = 0; i < m.samplesX; ++i) surface.add(m.heights.get(i, j));
    surface.bytes(m.normals.data(), m.normals.size());
    surface.bytes(m.shades.data(), m.shades.size() * sizeof(float));
    surface.bytes(m.cellGroundLevel.data(), m.cellGroundLevel.size() * sizeof(float));
    f.surface = surface.value;

    Hash tree;
    if (m.root) hashNode(tree, *m.root);
    f.patchTree = tree.value;

    Hash layers;
    layers.bytes(m.layerWeights.data(), m.layerWeights.size());
    for (const TerrainPatchRecord& r : m.patchRecords) {
        layers.bytes(r.usedLayers.data(), r.usedLayers.size() * sizeof(uint32_t));
        layers.add(uint64_t(r.decals.size()));
    }
    f.layers = layers.value;

    Hash trees;
    for (const auto& t : m.trees) {
        trees.add(t->position);
        for (float v : {t->trunkHeight, t->crownHeight, t->trunkRadius, t->standingCover, t->passThrough})
            trees.add(v);
        trees.add(t->kind);
        trees.add(t->rank);
    }
    f.trees = trees.value;

    Hash pieces;
    for (const auto& o : m.obstacles) {
        for (const Vec3& p : o->outline) pieces.add(p);
        for (uint32_t v : {o->kind, o->shape, o->cellId, uint32_t(o->mirrored), uint32_t(o->rotation)}) pieces.add(v);
    }
    f.obstacles = pieces.value;
    return f;
}

std::string describe(const Fingerprint& f) {
    char text[400];
    std::snprintf(text, sizeof text,
                  "{0x%016llxull, 0x%016llxull, 0x%016llxull, 0x%016llxull, 0x%016llxull, 0x%016llxull, "
                  "0x%016llxull}",
                  (unsigned long long)f.cells, (unsigned long long)f.tiles, (unsigned long long)f.surface,
                  (unsigned long long)f.patchTree, (unsigned long long)f.layers, (unsigned long long)f.trees,
                  (unsigned long long)f.obstacles);
    return text;
}

// The village map as the default data builds it today (map seed 1, no battle) on a
// machine whose graphics were never probed, which blends its ground with one
// texture unit.
constexpr Fingerprint kExpected = {0x1f1e40c8b5a98157ull, 0x777dce51905f764bull, 0x23458aeef981d224ull,
                                   0x1eb6778d65f12a9eull, 0x1ef6b7eae38ac64aull, 0x8cb58bd093bac4d5ull,
                                   0x5c591f7741a44602ull};
// With four units the layers above the first two blend in pairs, so the weights
// and the patches' blend pictures are kept in that form; the rest is the same map.
constexpr uint64_t kFourUnitPatchTree = 0xed461296038cd2eeull;
constexpr uint64_t kFourUnitLayers = 0x131049f0c340ee0eull;

std::unique_ptr<BattleMap> buildWithTextureUnits(const std::vector<char>& bytes, int32_t units) {
    ProbedTextureUnits probe(units);
    return villagemap::buildMap(bytes);
}

}  // namespace

TEST(VillageMapFingerprint, BuildGivesTheRecordedMap) {
    const std::vector<char>& bytes = villagemap::fileBytes(BROV_BINARY_DIR);
    ASSERT_FALSE(bytes.empty()) << "the default data has no village map";
    // Which units an earlier test's graphics probe left must not matter.
    std::unique_ptr<BattleMap> map = buildWithTextureUnits(bytes, 0);
    ASSERT_NE(map, nullptr);
    const Fingerprint f = fingerprint(*map);
    const std::string now = describe(f);
    EXPECT_EQ(f.cells, kExpected.cells) << "cells and links differ; the map now gives " << now;
    EXPECT_EQ(f.tiles, kExpected.tiles) << "tiles differ; the map now gives " << now;
    EXPECT_EQ(f.surface, kExpected.surface) << "heights or shading differ; the map now gives " << now;
    EXPECT_EQ(f.patchTree, kExpected.patchTree) << "patch bounds or levels differ; the map now gives " << now;
    EXPECT_EQ(f.layers, kExpected.layers) << "blend layers differ; the map now gives " << now;
    EXPECT_EQ(f.trees, kExpected.trees) << "trees differ; the map now gives " << now;
    EXPECT_EQ(f.obstacles, kExpected.obstacles) << "obstacle pieces differ; the map now gives " << now;
    // A second build in the same program (searches and caches already warm) gives
    // the same map.
    std::unique_ptr<BattleMap> again = buildWithTextureUnits(bytes, 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(describe(fingerprint(*again)), now);

    again = buildWithTextureUnits(bytes, 4);
    ASSERT_NE(again, nullptr);
    const Fingerprint four = fingerprint(*again);
    EXPECT_EQ(four.patchTree, kFourUnitPatchTree) << "with four units the map now gives " << describe(four);
    EXPECT_EQ(four.layers, kFourUnitLayers) << "with four units the map now gives " << describe(four);
    for (auto part : {&Fingerprint::cells, &Fingerprint::tiles, &Fingerprint::surface, &Fingerprint::trees,
                      &Fingerprint::obstacles})
        EXPECT_EQ(four.*part, f.*part) << "the texture units changed more than the blend layers";
}
