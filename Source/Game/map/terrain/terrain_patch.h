// The quadtree of terrain patches that draws the ground. The terrain is cut into
// patches of one block (16 x 16 sample cells) at the leaves; inner nodes cull
// whole groups against the camera. Every patch chooses per frame one of five
// levels of detail (16, 8, 4, 2 or 1 samples per step), or the whole-map
// overview texture when it is far away, and draws its mesh with its texture
// layers and its ground decals.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/math/shape.h"
#include "map/clutter/ground_clutter.h"

class Camera;
class Terrain;
class TerrainNode;
class TerrainPatch;
class GroundDecalMesh;
struct TerrainDecal;

// A patch (or border patch) whose sphere a segment meets: the distances from
// the segment's origin to the sphere's near and far side (d - r, d + r).
struct TerrainSegmentCandidate {
    float nearDistance = 0.0f;
    float farDistance = 0.0f;
    const TerrainNode* node = nullptr;
};
using TerrainSegmentCandidates = std::vector<TerrainSegmentCandidate>;

class TerrainNode {
public:
    enum class Kind : uint8_t { Quad, Patch, Border };

    virtual ~TerrainNode() = default;
    virtual Kind kind() const = 0;
    virtual void updateBounds() = 0;
    virtual void updateVisibility(const Camera& camera) = 0;
    // The patches (and with includeBorder the border patches) the segment may
    // meet, found through the tree.
    virtual void collectSegmentCandidates(const Line& segment, TerrainSegmentCandidates& out,
                                          bool includeBorder) const = 0;
    // The map patches the segment may meet.
    virtual void collectLineCandidates(const Line& segment, std::vector<const TerrainPatch*>& out) const = 0;
    // Whether the segment meets the ground of some map patch below the node.
    virtual bool lineHits(const Line& segment) const = 0;
    virtual void render() = 0;
    // The nearest point where the segment meets the node's own ground (patches
    // and border patches only).
    virtual bool intersectSegment(const Line& segment, Vec3& point) const;

    // Whether the node's sphere and box meet the camera's view.
    bool isInFrustum(const Camera& camera) const;
    // The segment meets the node's sphere and the infinite line its box.
    bool mayMeet(const Line& segment) const;

    Sphere bounds;
    AlignedBox box;
    uint8_t visible = 0;
    uint8_t overviewQuad = 0;
    uint8_t overviewTextured = 0;
    int32_t blockX = 0;
    int32_t blockY = 0;

protected:
    TerrainNode(int32_t bx, int32_t by) : blockX(bx), blockY(by) {}
};

class TerrainQuadNode final : public TerrainNode {
public:
    // Covers blocks x .. x + w - 1 by y .. y + h - 1; children are made at once.
    TerrainQuadNode(Terrain& terrain, int32_t x, int32_t w, int32_t y, int32_t h);
    Kind kind() const override { return Kind::Quad; }
    void updateBounds() override;
    void updateVisibility(const Camera& camera) override;
    void collectSegmentCandidates(const Line& segment, TerrainSegmentCandidates& out,
                                  bool includeBorder) const override;
    void collectLineCandidates(const Line& segment, std::vector<const TerrainPatch*>& out) const override;
    bool lineHits(const Line& segment) const override;
    void render() override;

    // After heights changed in the blocks bx0 .. bx1 by by0 .. by1: the bounds
    // of the patches there and of the nodes above them.
    void updateBoundsInBlocks(int32_t bx0, int32_t by0, int32_t bx1, int32_t by1);
    // The node's own bounds from its children's.
    void encloseChildren();
    // Every quad node's bounds from its children's, bottom up, once the
    // patches below have theirs.
    void encloseTree();

    Terrain& terrain;
    int32_t blocksWide = 0;
    int32_t blocksHigh = 0;
    // Lower-left, upper-left, lower-right, upper-right; any may be null.
    std::unique_ptr<TerrainNode> children[4];
    uint8_t hasMapPatch = 0;
};

// A patch's mesh as last built: what its pieces draw, in order, and where
// their vertices lie one after another in the terrain's fixed arrays. It
// stands while the inputs in its key stay as they were.
struct TerrainMeshCache {
    struct Key {
        int32_t lod = -1;
        // Per side the level of a coarser neighbour the side is stitched to, else -1.
        int32_t stitchedTo[4] = {-1, -1, -1, -1};
        // The terrain's whole-map edits and those of the patch's own samples.
        uint64_t meshEdits = 0;
        uint64_t regionEdits = 0;
        float colourScale[3] = {0.0f, 0.0f, 0.0f};
        bool operator==(const Key& o) const;
    };
    struct Piece {
        unsigned mode = 0;
        int32_t count = 0;
    };
    struct Vertices {
        std::vector<float> positions, texCoords, colours;
        std::vector<int8_t> normals;
        void clear();
    };
    TerrainMeshCache() = default;
    TerrainMeshCache(const TerrainMeshCache&) = delete;
    TerrainMeshCache& operator=(const TerrainMeshCache&) = delete;
    // Gives its place in the arrays back.
    ~TerrainMeshCache();

    Key key;
    bool valid = false;
    std::vector<Piece> pieces;
    int32_t vertices = 0;
    // The mesh's first vertex in the arrays and the vertices kept for it
    // there; -1 while the arrays had no room for it.
    int32_t first = -1;
    int32_t placeSize = 0;
    // The vertices of a mesh that found no room, until it finds some.
    Vertices unplaced;
    uint64_t lastTry = 0;  // the arrays' frame in which it last looked for room
    uint32_t builds = 0;   // times its vertices were worked out
};

class TerrainPatch final : public TerrainNode {
public:
    static constexpr int32_t kLevels = 5;
    using DecalMeshList = std::vector<std::unique_ptr<GroundDecalMesh>>;

    TerrainPatch(Terrain& terrain, int32_t bx, int32_t by);
    ~TerrainPatch() override;
    Kind kind() const override { return Kind::Patch; }
    void updateBounds() override;
    void updateVisibility(const Camera& camera) override;
    void collectSegmentCandidates(const Line& segment, TerrainSegmentCandidates& out,
                                  bool includeBorder) const override;
    void collectLineCandidates(const Line& segment, std::vector<const TerrainPatch*>& out) const override;
    // Tests the full-resolution triangles; true at the first hit.
    bool lineHits(const Line& segment) const override;
    // Draws the patch with all its texture passes (and its shadow-receive pass).
    void render() override;
    // The nearest hit among the full-resolution triangles under the segment
    // (each cell split along the diagonal of heightAt).
    bool intersectSegment(const Line& segment, Vec3& point) const override;

    // Squared largest height error of levels 0 .. 3, times the factor.
    void computeLodErrors(float factor);
    // Draws the mesh of the current level from the terrain's fixed vertex
    // arrays. The vertices are worked out and written to the patch's place
    // there when the mesh's inputs changed (the level, the stitched
    // neighbours' levels, the terrain's whole-map mesh edits or those of the
    // patch's own samples, the colour scale); else
    // the pieces draw from where they lie, and every pass of every frame draws
    // the same pieces from the same values.
    void drawMesh();
    // Collects the clutter of the patch's areas through the terrain's
    // updateFrame and draws it; answers the quads drawn. With reuse, the
    // inputs are those of the frame before: if the patch was placed or drawn
    // then, that outcome stands and its quads are drawn again.
    std::size_t drawGroundClutter(const Camera& camera, const Vec3* lightDirection, float brightness,
                                  const ClutterFrame& frame);
    // Collects the quads of the patch's areas into the batch.
    ClutterOutcome placeGroundClutter(const Camera& camera, const Vec3* lightDirection, ClutterBatch& batch);
    // The distant quad with the overview texture, recorded on first use.
    void drawOverview();

    // ---- Texture layers ----
    // Turns the patch's weights into blend values (unless already done) and
    // makes one blend texture per used layer after the first.
    void buildBlendTextures(bool alreadyNormalised);
    void releaseBlendTextures();
    // Index into the terrain's patch records (used layers and decals).
    int32_t recordIndex() const;

    // ---- Decals ----
    // Builds the decal's meshes at all five levels; index -1 also keeps the record.
    void applyDecal(const TerrainDecal& decal, int32_t index);
    // After heights changed in the sample rectangle: ends the decals that lie in
    // it and lays the survivors again on the new surface.
    void refreshDecals(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool decalFlag);
    bool hasDecalMeshes() const { return decalMeshes != nullptr; }
    // Drops the records that ended at or before `now` and their meshes; the
    // meshes of the others follow their records' new places.
    void dropEndedDecals(uint32_t now);

    Terrain& terrain;
    int32_t sampleX = 0;
    int32_t sampleY = 0;
    int32_t lod = 2;
    float lodError[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    std::unique_ptr<std::array<DecalMeshList, kLevels>> decalMeshes;
    uint8_t drawn = 0;  // drawn this frame, as a mesh or as an overview quad
    uint8_t beyondShadowRange = 0;
    uint8_t inClutterRange = 0;
    // The last placement of the patch's clutter: its outcome, whether the patch
    // was drawn then, and its quads (kept between frames for reuse).
    ClutterOutcome clutterOutcome = ClutterOutcome::Unknown;
    uint8_t clutterDrawn = 0;
    uint64_t clutterFrame = 0;  // the clutter frame that last placed or drew it
    std::unique_ptr<ClutterBatch> clutter;
    uint8_t farHysteresis = 0;
    uint8_t queued = 0;  // waiting in the terrain's level propagation set
    int32_t minLod = 0;
    int32_t fixedMinLod = 0;
    int32_t decalLod = 0;
    std::vector<uint32_t> blendTextures;
    std::vector<std::array<uint8_t, 256>> blendPixels;
    uint32_t overviewList = 0;
    std::unique_ptr<TerrainMeshCache> meshCache;  // made on the first drawMesh

private:
    void buildMesh(TerrainMeshCache& cache) const;
    // The cells under the part of the segment over the patch: the nearest hit
    // (nearest) or the first one found.
    bool hitCells(const Line& segment, bool nearest, Vec3& point) const;
    void drawPasses();
    void drawCloudPass();
};

class TerrainBorderPatch final : public TerrainNode {
public:
    TerrainBorderPatch(Terrain& terrain, int32_t bx, int32_t by);
    ~TerrainBorderPatch() override;
    Kind kind() const override { return Kind::Border; }
    void updateBounds() override;
    void updateVisibility(const Camera&) override { visible = 1; }
    void collectSegmentCandidates(const Line& segment, TerrainSegmentCandidates& out,
                                  bool includeBorder) const override;
    void collectLineCandidates(const Line&, std::vector<const TerrainPatch*>&) const override {}
    bool lineHits(const Line&) const override { return false; }
    void render() override;
    // The hit on its flat square at the outside height.
    bool intersectSegment(const Line& segment, Vec3& point) const override;

    Terrain& terrain;
    int32_t sampleX = 0;
    int32_t sampleY = 0;
    // The flat quad of the square, recorded when the patch is made.
    uint32_t displayList = 0;
};

// ---- Mesh tables (exposed for tests) ----
struct TerrainMeshPoint {
    int8_t x = 0;
    int8_t y = 0;
};
using TerrainFan = std::vector<TerrainMeshPoint>;
// Sides of a patch in drawing order.
enum class TerrainSide : uint8_t { Left = 0, Top = 1, Right = 2, Bottom = 3 };
// The fans that close the band along one side of a patch at level `own` against
// a neighbour at the coarser level `neighbour` (own 2..4, neighbour < own).
const std::vector<TerrainFan>& terrainStitchFans(int32_t own, int32_t neighbour, TerrainSide side);
