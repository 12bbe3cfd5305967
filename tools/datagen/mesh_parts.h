#pragma once
// What the model makers share: flat-shaded mesh building, the node and file
// writers of the game's own model format, and plain noisy textures.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/math/matrix.h"
#include "core/math/vec3.h"
#include "engine/models/model_node.h"

namespace datagen {

// Flat-shaded triangles: every triangle has its own three vertices.
struct MeshParts {
    std::vector<float> positions;
    std::vector<int16_t> normals;
    std::vector<float> uvs;
    std::vector<uint16_t> indices;
    std::vector<uint32_t> bones;  // per vertex (skinned models)
    uint32_t bone = 0;

    uint32_t vertexCount() const { return uint32_t(positions.size() / 3); }
    void triangle(const Vec3& a, const Vec3& b, const Vec3& c, float u0, float v0, float u1, float v1, float u2,
                  float v2) {
        Vec3 n = (b - a).cross(c - a);
        const float len = std::sqrt(n.dot(n));
        if (len > 0) n = n * (1.0f / len);
        const Vec3 p[3] = {a, b, c};
        const float uv[6] = {u0, v0, u1, v1, u2, v2};
        for (int i = 0; i < 3; ++i) {
            indices.push_back(uint16_t(vertexCount()));
            positions.insert(positions.end(), {p[i].x, p[i].y, p[i].z});
            normals.insert(normals.end(), {int16_t(n.x * 32767), int16_t(n.y * 32767), int16_t(n.z * 32767)});
            uvs.insert(uvs.end(), {uv[i * 2], uv[i * 2 + 1]});
            bones.push_back(bone);
        }
    }
    // a, b, c, d counter-clockwise seen from outside.
    void quad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, float uScale = 1, float vScale = 1) {
        triangle(a, b, c, 0, 0, uScale, 0, uScale, vScale);
        triangle(a, c, d, 0, 0, uScale, vScale, 0, vScale);
    }
    void box(const Vec3& centre, const Vec3& half) {
        const float x0 = centre.x - half.x, x1 = centre.x + half.x;
        const float y0 = centre.y - half.y, y1 = centre.y + half.y;
        const float z0 = centre.z - half.z, z1 = centre.z + half.z;
        quad({x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0});  // bottom
        quad({x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1});  // top
        quad({x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1});  // front (-y)
        quad({x1, y1, z0}, {x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1});  // back
        quad({x0, y1, z0}, {x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1});  // -x
        quad({x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1});  // +x
    }
    // A solid of revolution about the z axis through (cx, cy): profile (r, z)
    // from bottom to top, placed by m.
    void lathe(const std::vector<std::pair<float, float>>& profile, int segments, const Matrix4x3& m) {
        for (size_t k = 0; k + 1 < profile.size(); ++k) {
            const auto [r0, z0] = profile[k];
            const auto [r1, z1] = profile[k + 1];
            for (int s = 0; s < segments; ++s) {
                const float a0 = 2 * 3.14159265f * float(s) / float(segments), a1 = 2 * 3.14159265f * float(s + 1) / float(segments);
                const Vec3 p00(r0 * std::cos(a0), r0 * std::sin(a0), z0), p01(r0 * std::cos(a1), r0 * std::sin(a1), z0);
                const Vec3 p10(r1 * std::cos(a0), r1 * std::sin(a0), z1), p11(r1 * std::cos(a1), r1 * std::sin(a1), z1);
                const Vec3 A = m.transformPoint(p00), B = m.transformPoint(p01), C = m.transformPoint(p11),
                           D = m.transformPoint(p10);
                const float u0 = float(s) / float(segments), u1 = float(s + 1) / float(segments);
                if (r1 > 0.0f || r0 > 0.0f) {
                    if (r0 == 0.0f)
                        triangle(A, C, D, u0, 0, u1, 1, u0, 1);
                    else if (r1 == 0.0f)
                        triangle(A, B, D, u0, 0, u1, 0, u0, 1);
                    else {
                        triangle(A, B, C, u0, 0, u1, 0, u1, 1);
                        triangle(A, C, D, u0, 0, u1, 1, u0, 1);
                    }
                }
            }
        }
    }
};

// A mesh node of the given name, parent and texture holding the parts.
std::unique_ptr<MeshNode> meshNode(const std::string& name, const std::string& parent, const std::string& texture,
                                   const MeshParts& parts);
// Writes the nodes as one model file; false (with a message) on a write error.
bool writeNodes(const std::filesystem::path& path, const std::vector<const ModelNode*>& nodes);
Matrix4x3 translation(float x, float y, float z);
// A 32 x 32 texture of the colour with per-pixel noise of +-variation and,
// when stripe is not 0, darker bands stripe pixels high.
bool writeTexture(const std::filesystem::path& folder, const std::string& name, int r, int g, int b, int variation,
                  int stripe);

}  // namespace datagen
