#pragma once
// Decals: textures stuck onto the surfaces of models and of the ground
// (penetration and ricochet marks, scorch marks, craters). A decal is made once
// when it is placed: the surface triangles inside a box around the hit point
// are clipped to it (by the model or the terrain) and the pieces gathered in a
// DecalBuilder, welded and fanned into triangles, then frozen into a DecalMesh
// drawn over the surface with a polygon offset.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math/shape.h"
#include "engine/images/image.h"
#include "engine/models/mesh_draw.h"

// The box of a decal: x across its width, y along its height, z along the
// projection direction; centred on the hit point, max(width, height) x depth
// deep. up may be null for a random turn about the direction.
void makeDecalBox(OrientedBox& box, const Vec3& position, const Vec3& direction, const Vec3* up, float width,
                  float height, float depth);

// A convex polygon clipped from one surface triangle: 3 to 9 corners.
struct DecalPolygon {
    static constexpr int32_t kMaxCorners = 9;
    int32_t vertexCount = 0;
    float positions[kMaxCorners][3] = {};
    float normals[kMaxCorners][3] = {};
    float texCoords[kMaxCorners][2] = {};
};

struct DecalBuilder {
    // 16-bit indices: a decal holds at most this many vertices.
    static constexpr uint32_t kMaxVertices = 65536;

    uint32_t indexCount = 0;
    uint32_t floatCount = 0;  // position floats, three per vertex
    uint32_t appearTime = 0;  // game time from which the decal is drawn (0 at once)
    std::vector<uint16_t> indices;
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<float> texCoords;

    uint32_t vertexCount() const { return floatCount / 3; }
};

// Adds one clipped polygon: corners equal in position and normal to a vertex
// already gathered share it; the polygon becomes a fan from corner 0. False,
// adding nothing, for a polygon of fewer than 3 or more than 9 corners or one
// whose new vertices would not fit 16-bit indices.
bool appendDecalPolygon(const DecalPolygon& polygon, DecalBuilder& builder);

// Clips one surface triangle (positions and normals in poly's inputs) to the
// decal's box and adds what is left, with the box's texture coordinates.
// False when nothing of it lies in the box or nothing could be added.
bool appendClippedTriangle(const OrientedBox& box, ClipPolygon& poly, DecalBuilder& builder);

class DecalMesh {
public:
    TextureRef texture;
    uint32_t indexCount = 0;
    std::unique_ptr<uint16_t[]> indices;
    uint32_t vertexCount = 0;
    std::unique_ptr<float[]> positions;
    std::unique_ptr<float[]> normals;
    std::unique_ptr<float[]> texCoords;
    uint32_t appearTime = 0;

    explicit DecalMesh(const DecalBuilder& builder);
    virtual ~DecalMesh();
    DecalMesh(const DecalMesh&) = delete;
    DecalMesh& operator=(const DecalMesh&) = delete;

    void setTexture(const std::string& name, uint32_t mipMode);
    // Maps every (u, v) into the atlas cell [uMin, uMax] x [vMin, vMax].
    void remapTexCoords(float uMin, float vMin, float uMax, float vMax);
    // Whether the decal shows at this game time.
    virtual bool visibleAt(uint32_t now) const;
    virtual void draw();

protected:
    MeshDrawDesc drawDesc() const;
};

class GroundDecalMesh final : public DecalMesh {
public:
    Sphere bounds;
    int32_t polygonOffset = -1;  // -(layer + 1)
    uint32_t tag = 0;
    uint32_t expiryTime = 0;  // 0 never

    GroundDecalMesh(const DecalBuilder& builder, uint32_t tag, int32_t layer, uint32_t appearTime,
                    uint32_t expiryTime);

    bool visibleAt(uint32_t now) const override;
    void draw() override;
};
