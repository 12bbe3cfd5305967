// The default data's trees and bushes read back through the game's readers: a
// bark trunk with branches under a crown of leaf cards whose texture is
// alpha-tested (alpha 0 or 255 only), every level as tall as the finest, so
// that the sight shapes measured from the models stay what they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/io/file_path.h"
#include "core/io/resource_manager.h"
#include "engine/images/image.h"
#include "engine/models/model_cache.h"
#include "engine/models/model_node.h"

namespace {

class TreeModels : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        resources = std::make_unique<ResourceManager>();
        resources->scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
    }
    static void TearDownTestSuite() { resources.reset(); }
    void SetUp() override {
        if (!resources->hasBitmap("tree bark")) GTEST_SKIP() << "no default data";
    }
    static std::unique_ptr<ResourceManager> resources;
};
std::unique_ptr<ResourceManager> TreeModels::resources;

std::string levelName(const std::string& base, int lod) {
    return lod ? base + "-lod-" + std::to_string(lod) : base;
}

float topOf(const MeshNode* node) {
    float top = node->bounds.bounds.maxZ;
    for (const MeshNode* c : node->children) top = std::max(top, topOf(c));
    return top;
}

// The tops the map's sight and cover shapes have been measured with.
const float kTops[11] = {9.37f, 8.0f, 7.232f, 9.5f, 11.45f, 6.5f, 5.8f, 10.5f, 0.9f, 1.25f, 1.6f};

}  // namespace

TEST_F(TreeModels, TreesAreBarkTrunksUnderCrownsOfLeafCards) {
    for (int kind = 0; kind < 8; ++kind) {
        const std::string name = "tree" + std::to_string(kind + 1);
        uint32_t finerCrown = 1u << 30;
        for (int lod = 0; lod <= 4; ++lod) {
            SCOPED_TRACE(levelName(name, lod));
            auto* root = static_cast<MeshNode*>(ModelCache::of(*resources).loadModel(levelName(name, lod), true));
            ASSERT_NE(root, nullptr);
            ASSERT_EQ(root->name, "trunk");
            EXPECT_EQ(root->textureName, "tree bark");
            ASSERT_EQ(root->children.size(), 1u);
            const MeshNode* crown = root->children[0];
            ASSERT_EQ(crown->name, "crown");
            // Leaf cards are seen from both sides: two triangles a side.
            const uint32_t cards = crown->triangleCount() / 4;
            EXPECT_GE(cards, lod == 0 ? 40u : lod == 4 ? 8u : 12u);
            EXPECT_LT(crown->triangleCount(), finerCrown) << "a coarser level carries fewer cards";
            finerCrown = crown->triangleCount();
            // A trunk with branches, not a bare post: more than one tapered piece.
            EXPECT_GE(root->triangleCount(), lod == 0 ? 60u : lod == 4 ? 12u : 24u);
            Image leaves(crown->textureName, 0);
            ASSERT_EQ(leaves.loaded, 1) << crown->textureName;
            EXPECT_EQ(leaves.alphaMode, 1u) << crown->textureName << " is alpha-tested, not blended";
            EXPECT_NEAR(topOf(root), kTops[kind], 0.01f);
            // The crown spreads wider than the trunk: several clusters around it.
            const AlignedBox& box = crown->bounds.bounds;
            EXPECT_GT(box.maxX - box.minX, 2.0f);
        }
    }
}

TEST_F(TreeModels, BushesAreDomesOfLeafCardsOnStems) {
    for (int i = 0; i < 3; ++i) {
        const std::string name = "bush" + std::to_string(i + 1);
        for (int lod = 0; lod <= 4; ++lod) {
            SCOPED_TRACE(levelName(name, lod));
            auto* root = static_cast<MeshNode*>(ModelCache::of(*resources).loadModel(levelName(name, lod), true));
            ASSERT_NE(root, nullptr);
            EXPECT_EQ(root->name, "bush");
            EXPECT_GE(root->triangleCount() / 4, lod == 0 ? 24u : lod == 4 ? 4u : 8u);
            Image leaves(root->textureName, 0);
            EXPECT_EQ(leaves.alphaMode, 1u) << root->textureName;
            ASSERT_EQ(root->children.size(), 1u);
            EXPECT_EQ(root->children[0]->textureName, "tree bark");
            EXPECT_NEAR(topOf(root), kTops[8 + i], 0.01f);
            EXPECT_GE(root->bounds.bounds.minZ, -0.01f) << "no card reaches into the ground";
        }
    }
}

// A leaf texture covers part of its card inside a round outline (no card
// corner shows) and its transparent texels carry the leaves' colour, so the
// averaged coarser levels fringe the leaves with green, not black.
TEST_F(TreeModels, LeafTexturesAreCutOutWithLeafColouredGaps) {
    for (const char* name : {"tree leaves", "tree leaves light", "tree needles", "bush leaves"}) {
        SCOPED_TRACE(name);
        Image p(name, 0);
        ASSERT_EQ(p.loaded, 1);
        EXPECT_GE(p.width, 128);
        EXPECT_EQ(p.alphaMode, 1u);
        double opaque = 0, gapGreen = 0, leafGreen = 0, gaps = 0;
        for (int32_t y = 0; y < p.height; ++y)
            for (int32_t x = 0; x < p.width; ++x) {
                const uint32_t px = p.pixelAt(x, y);
                const double g = double((px >> 8) & 0xFF);
                if (px >> 24) {
                    ++opaque;
                    leafGreen += g;
                } else {
                    ++gaps;
                    gapGreen += g;
                }
            }
        const double cover = opaque / double(p.width * p.height);
        EXPECT_GT(cover, 0.2);
        EXPECT_LT(cover, 0.8);
        ASSERT_GT(gaps, 0.0);
        EXPECT_NEAR(gapGreen / gaps, leafGreen / opaque, 12.0);
        if (std::string(name) != "tree needles") {
            for (int32_t c : {0, 1, 2, 3})
                EXPECT_EQ(p.pixelAt(c % 2 ? p.width - 1 : 0, c / 2 ? p.height - 1 : 0) >> 24, 0u);
        }
    }
}

// The trees load their textures with the data set's own mipmap levels
// ("<name> mip1" half the size, down to 1 x 1). A cut-out's levels keep alpha
// 0 or 255 and the finest level's share of leaf, so distant cards neither
// swell into blobs nor thin away; every level has leaf colour where it is solid.
TEST_F(TreeModels, LeafTexturesCarryLevelsThatKeepTheirShareOfLeaf) {
    for (const char* name : {"tree bark", "tree leaves", "tree leaves light", "tree needles", "bush leaves"}) {
        SCOPED_TRACE(name);
        Image top(name, 0);
        ASSERT_EQ(top.loaded, 1);
        const bool cutOut = top.alphaMode != 0;
        auto coverOf = [](const Image& p) {
            double solid = 0;
            for (int32_t y = 0; y < p.height; ++y)
                for (int32_t x = 0; x < p.width; ++x) solid += (p.pixelAt(x, y) >> 24) == 255 ? 1.0 : 0.0;
            return solid / double(p.width * p.height);
        };
        const double cover = coverOf(top);
        int32_t w = top.width, n = 0;
        while (w > 1) {
            w /= 2;
            const std::string level = std::string(name) + " mip" + std::to_string(++n);
            SCOPED_TRACE(level);
            ASSERT_TRUE(resources->hasBitmap(level));
            Image p(level, 0);
            ASSERT_EQ(p.width, w);
            ASSERT_EQ(p.height, w);
            EXPECT_NE(p.alphaMode, 2u) << "tested, never blended";
            if (!cutOut) {
                EXPECT_EQ(p.alphaMode, 0u);
            } else {
                if (w >= 8) {
                    EXPECT_NEAR(coverOf(p), cover, 0.02);
                }
                EXPECT_GT(coverOf(p), 0.0) << "at least one texel stays solid";
            }
        }
        EXPECT_EQ(n, top.width == 256 ? 8 : 6);
    }
}
