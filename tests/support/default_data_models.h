// The build's default data opened once for a whole test suite, and the parts
// (node and frame names) of a model in it, for the content tests that check
// every model the tables name is there with the nodes its code reads.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/io/file_path.h"
#include "core/io/resource_manager.h"
#include "engine/models/model_cache.h"
#include "engine/models/model_node.h"

class DefaultDataSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        resources = std::make_unique<ResourceManager>();
        resources->scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
    }
    static void TearDownTestSuite() { resources.reset(); }

    // Which nodes must name a texture the data holds.
    enum class TexturedNodes { Every, WithGeometry };

    // The names of the model's nodes and of their frames; empty when the model is
    // missing. Expects the textures of the nodes `textured` picks.
    static std::set<std::string> partsOf(const std::string& model, bool rigid, TexturedNodes textured) {
        std::set<std::string> names;
        auto* root = static_cast<MeshNode*>(ModelCache::of(*resources).loadModel(model, rigid));
        if (!root) return names;
        std::vector<MeshNode*> nodes;
        root->collectTree(nodes);
        for (MeshNode* n : nodes) {
            names.insert(n->name);
            if (textured == TexturedNodes::Every || !n->positions.empty()) {
                EXPECT_TRUE(resources->hasBitmap(n->textureName)) << model << ": " << n->textureName;
            }
            for (const NamedFrame& f : n->frames) names.insert(f.name);
        }
        return names;
    }

    static inline std::unique_ptr<ResourceManager> resources;
};
