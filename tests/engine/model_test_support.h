// Small models for the model tests: box nodes, skinned nodes with chosen
// bones, and a data folder with a resource manager that reads them back.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/io/resource_manager.h"
#include "core/io/stream.h"
#include "engine/images/image.h"
#include "engine/models/model_cache.h"
#include "engine/models/model_node.h"
#include "support/temp_folder.h"

namespace modeltest {

namespace fs = std::filesystem;

// An axis-aligned box of 8 shared vertices and 12 triangles, faces outward.
inline void fillBox(MeshNode& n, const Vec3& c, const Vec3& h) {
    const float x[2] = {c.x - h.x, c.x + h.x}, y[2] = {c.y - h.y, c.y + h.y}, z[2] = {c.z - h.z, c.z + h.z};
    n.positions.clear();
    // The bits of k choose the corner: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 is high x,
    // low y, high z, and the triangle list relies on this numbering.
    for (int k = 0; k < 8; ++k) n.positions.insert(n.positions.end(), {x[k & 1], y[(k >> 1) & 1], z[(k >> 2) & 1]});
    n.normals.assign(24, 0);
    // Normals are three 16-bit values per vertex with 32767 as 1.0. All eight point along +z,
    // since corners shared by three faces cannot hold a normal for each.
    for (int k = 0; k < 8; ++k) n.normals[k * 3 + 2] = 32767;
    n.texCoords.clear();
    for (int k = 0; k < 8; ++k) n.texCoords.insert(n.texCoords.end(), {float(k & 1), float((k >> 1) & 1)});
    n.triangles = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                   2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
    // The highest index used by the triangles; it has to change along with the number of vertices.
    n.maxVertexIndex = 7;
    std::vector<Vec3> pts;
    vec3ListFromFloats(n.positions, pts);
    // The bounds are fitted to the positions just made, so a test that moves vertices afterwards
    // has to fit them again.
    n.bounds.fit(pts);
    n.meshBounds = n.bounds;
}

inline std::unique_ptr<MeshNode> boxNode(const std::string& name, const std::string& parent, const Vec3& c = Vec3(0, 0, 0),
                                         const Vec3& h = Vec3(0.5f, 0.5f, 0.5f)) {
    auto n = std::make_unique<MeshNode>();
    n->name = name;
    n->parentName = parent;
    n->textureName = "grey";
    fillBox(*n, c, h);
    return n;
}

inline std::string bytesOf(const std::vector<const ModelNode*>& nodes) {
    MemoryStream s(1024);
    writeModelFile(s, nodes);
    // The length is passed explicitly because model bytes may contain zeros, and the string is a
    // copy that outlives the stream.
    return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

// Keeps a temporary folder and a resource manager that is created on first use. Files written
// before the first rm() or models() call are found by that call's scan; files written later need
// rescan().
class ModelFolder {
public:
    ~ModelFolder() { resources.reset(); }
    void writeBytes(const std::string& file, const std::string& bytes) {
        std::ofstream out(folder / file, std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    void write(const std::string& file, const std::vector<const ModelNode*>& nodes) { writeBytes(file, bytesOf(nodes)); }
    void solid(const std::string& name, uint32_t argb) {
        std::vector<uint32_t> pixels(8 * 8, argb);
        ASSERT_TRUE(writeBmpFile((folder / (name + ".bmp")).string(), 8, 8, pixels.data(), false));
    }
    ResourceManager& rm() {
        if (!resources) {
            resources = std::make_unique<ResourceManager>();
            resources->rescanFolder(FilePath(folder.string(), true), true);
        }
        return *resources;
    }
    ModelCache& models() { return ModelCache::of(rm()); }
    void rescan() { rm().rescanFolder(FilePath(folder.string(), true), true); }

    testsupport::TempFolder temp{"brov-models"};
    const fs::path folder = temp.fsPath();
    std::unique_ptr<ResourceManager> resources;
};

}  // namespace modeltest
