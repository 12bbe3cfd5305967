// The ground of the battlefield: a regular height field of W x H blocks of 16 x 16
// sample cells, with per-sample normals and shades, and the queries the whole
// simulation asks of the ground (height at a point, bounds, where a segment or ray
// meets the surface). The battle map derives from it. Drawing (patch meshes, level
// of detail, texture layers) is built on the data kept here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math/shape.h"
#include "engine/world/ground_height.h"
#include "engine/images/image.h"
#include "engine/models/material.h"
#include "map/terrain/float_grid.h"
#include "map/terrain/sample_tops.h"
#include "map/clutter/ground_clutter.h"
#include "map/terrain/terrain_decal.h"
#include "map/terrain/terrain_patch.h"

class Camera;
class SkyBox;
class Stream;

// Drifting cloud shadows multiplied onto the ground: a luminance texture made
// from a picture, darker where the picture is brighter.
class CloudShadowLayer {
public:
    CloudShadowLayer(const std::string& imageName, float scale, float tileSize, float darkness);
    ~CloudShadowLayer();
    CloudShadowLayer(const CloudShadowLayer&) = delete;
    CloudShadowLayer& operator=(const CloudShadowLayer&) = delete;

    DriftingOffset drift;
    uint32_t textureId = 0;
    float scale = 1.0f;
};

// The terrain's lighting material.
struct TerrainMaterial {
    float ambient[3];
    float diffuse[3];
    float specular[3];
    float shininess;
    float alpha;
};

// What a terrain patch saves: the texture layers it uses and its ground decals.
struct TerrainPatchRecord {
    std::vector<uint32_t> usedLayers;
    std::vector<TerrainDecal> decals;
};

// Why reading a saved terrain section failed.
enum class TerrainReadError : uint8_t {
    None,
    Truncated,
    BadBlockCount,
    BadBorder,
    BadSpacing,
    BadGrid,
    BadLayerCount,
    BadLayerIndex,
    BadCount,
    BadDecal,
    TooManyDecals,  // more ground decals than a battle lays
};
const char* terrainReadErrorText(TerrainReadError e);

class Terrain {
public:
    static constexpr int32_t kBlockSamples = 16;
    // Limits of a saved section: blocks per side and border blocks.
    static constexpr int32_t kMaxBlocks = 500;
    // Blocks of the largest battlefield the game builds; a saved terrain of more
    // is refused before its samples are allocated.
    static constexpr int64_t kMaxBlockArea = 75000;
    static constexpr int32_t kMaxBorder = 64;
    // The most texture layers a terrain draws with.
    static constexpr int32_t kMaxLayers = 32;
    // Saved games older than this carry an obsolete per-sample byte array.
    static constexpr int32_t kNoObsoleteBytesVersion = 97;

    // When the patches' level-of-detail errors are measured. A terrain whose
    // heights are still to be reshaped (a map being built) leaves them to the
    // whole-map regionChanged that ends the shaping: nothing draws before then.
    enum class PatchErrors : uint8_t { Now, AtRegionChange };

    // A complete terrain of W x H blocks with a border of B blocks. heights is
    // copied when its size is (16W+1) x (16H+1); otherwise the ground is flat at 0.
    Terrain(int32_t blocksX, int32_t blocksY, int32_t border, const FloatGrid* heights, float spacing,
            PatchErrors errors = PatchErrors::Now);
    virtual ~Terrain();
    Terrain(const Terrain&) = delete;
    Terrain& operator=(const Terrain&) = delete;

    // ---- Virtual operations ----
    virtual void save(Stream& s) const;
    virtual void buildMinimap() = 0;

    // Reads the section written by save into this terrain. The section is checked
    // as a whole first; on failure nothing changes and the reason is returned.
    // skipObsoleteBytes: the saved game predates kNoObsoleteBytesVersion.
    TerrainReadError readSection(Stream& s, bool skipObsoleteBytes, int32_t dataVersion);

    // ---- Queries ----
    float heightAt(float x, float y) const;
    // The terrain as the engine's cameras see the ground.
    const GroundHeightField& ground() const { return ground_; }
    // The sample height with the clamping rule of heightAt (border 0 clamps,
    // otherwise the outside height).
    float sampleHeight(int32_t i, int32_t j) const {
        if (border == 0) {
            i = i < 0 ? 0 : (i >= samplesX ? samplesX - 1 : i);
            j = j < 0 ? 0 : (j >= samplesY ? samplesY - 1 : j);
            return heights.get(i, j);
        }
        return heights.at(i, j);
    }
    void boundingBox(AlignedBox& out, float extraTop) const;
    // Moves origin onto the map box along the way to target; false when it misses.
    bool clipRayToMap(const Vec3& target, Vec3& origin) const;
    // The nearest point where the segment meets the surface (with includeBorder
    // also the flat border), found through the patch tree.
    bool intersectSegment(const Line& segment, Vec3& point, bool includeBorder) const;
    // The first triangle the ray from the segment's origin meets among the cells
    // the segment covers, in scan order (x outer, y inner).
    bool segmentHitsGround(const Line& segment, Vec3& point) const;
    // Whether the segment meets the map's ground (the border left out).
    bool lineHits(const Line& segment) const;

    // ---- Changes ----
    void computeNormals(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    // The normals of rows rowFirst .. rowLast only, as computeNormals over the
    // whole rectangle gives them (its edges stay the rectangle's): rows apart
    // may be done at the same time. The caller notes the edit for the meshes
    // (noteMeshEditAt), once for all the rows.
    void computeNormalRows(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t rowFirst, int32_t rowLast);
    // Every sample's colour multiplier back to (1, 1, 1) and every patch's
    // least detail to 0.
    void resetShading();
    // Multiplies the sample's colour multiplier (nothing outside the grid).
    void multiplyShade(int32_t x, int32_t y, float r, float g, float b);
    // The shades made anew aside from the drawn ones, for an owner that redraws
    // its whole tint often and mostly to the same result. beginShadeDraft
    // starts every sample of the draft at (1, 1, 1) and every patch's least
    // detail at 0 (as resetShading); multiplyDraftShade multiplies into the
    // draft as multiplyShade does into the drawn shades, with the same floats.
    // commitShadeDraft writes only the samples whose shades differ, so only
    // their patches build their meshes anew, and the view is marked for
    // re-evaluation only when a patch's least detail ended other than it was.
    // Answers the samples written.
    void beginShadeDraft();
    void multiplyDraftShade(int32_t x, int32_t y, float r, float g, float b);
    int32_t commitShadeDraft();
    // The sample's colour multiplier, one of red (0), green (1), blue (2);
    // 1 outside the grid or for another channel.
    float shadeAt(int32_t x, int32_t y, int32_t channel) const;
    // How coarse the ground may be drawn: an error tolerance of 0.0004 t^2
    // (a change marks the view for re-evaluation).
    void setDetailTolerance(float t);
    // The sky that lights the terrain (not owned; null for none); the material
    // takes its faint sky highlight.
    void setSky(SkyBox* s);
    // After the owner changed heights in the sample rectangle: bounds, normals,
    // level-of-detail errors, the view and (with refreshDecals) the ground decals
    // are brought up to date. decalFlag: decals wholly inside are ended, not re-laid.
    void regionChanged(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool updateBounds, bool decalFlag = false,
                       bool refreshDecals = true);
    // Keeps the patches around the sample at a finer level of detail.
    void sharpenAround(int32_t x, int32_t y);
    // Every map patch holding the sample draws at level L (0..4) or finer.
    void raiseMinLodAtSample(int32_t x, int32_t y, int32_t level);

    // ---- Drawing ----
    // Draws the ground for the camera the frame renders with (viewState.camera).
    void draw();
    // Spreads the levels of patches with decals to their neighbours so that the
    // decals' edges meet.
    void propagateLod();
    void loadLayerTextures();
    // Turns layerWeights into every patch's used layers and blend textures.
    void rebuildBlendMasks(bool alreadyNormalised);
    // Binds a layer's texture (-1: the overview texture) on the active unit with
    // its repeat in the texture matrix.
    void bindLayerTexture(int32_t layer);
    bool bindCloudShadows(int32_t unit);
    // Ground decals are budgeted to what a battle lays: a patch keeps at most
    // kMaxPatchDecals records, and the decals of the whole terrain clip at most
    // decalCellBudget() cells of the patches' triangle grids, summed over the
    // five levels (decalCells). A decal that would pass either bound first
    // makes room by dropping ended records and their meshes (which no longer
    // show); failing that it is not laid. A saved terrain past either bound is
    // refused, so loading one costs no more than the battle that saved it.
    static constexpr uint32_t kMaxPatchDecals = 64;
    // The road and track overlays of every square reach at most about 650 cells
    // of a patch; craters and their re-laid neighbours share the rest.
    static constexpr uint64_t kDecalCellsPerPatch = 1024;
    static constexpr uint64_t kBattleDecalCells = 262144;
    uint64_t decalCellBudget() const {
        return kDecalCellsPerPatch * uint64_t(blocksX) * uint64_t(blocksY) + battleDecalCells;
    }
    // The craters' share of the budget (tests lower it to reach the bound cheaply;
    // a saved terrain is always read against kBattleDecalCells).
    uint64_t battleDecalCells = kBattleDecalCells;
    // The cells of the patch at (sampleX, sampleY) that the decal's bounds cover,
    // summed over the five levels: the work of laying it there.
    uint32_t decalCells(const TerrainDecal& decal, int32_t sampleX, int32_t sampleY) const;
    static uint32_t decalCellsAt(const TerrainDecal& decal, float spacing, int32_t sampleX, int32_t sampleY);
    // Cells the kept decal records hold now.
    uint64_t decalCellsUsed = 0;
    // Drops every ended decal record of every patch, with its meshes.
    void dropEndedDecals();

    // Lays a ground decal of width x length centred at the position (turned so
    // that its length runs along direction, or at random when null) on every
    // patch it covers, from the current game time on.
    void addDecal(const Vec3& position, int32_t meshFlag, const Vec3* direction, const std::string& textureName,
                  int32_t textureMode, float u0, float v0, float u1, float v1, float width, float length);
    // The ground texture layers (names and metres per repeat, layer 0 first) and
    // the drifting cloud shadows (empty name: none). With two or more layers every
    // layer after the first gets a weight plane, all zero. The layer textures are
    // loaded and the cloud shadows made at once.
    void setTextureLayers(int32_t count, const std::vector<std::string>& names, const std::vector<float>& tileSizes,
                          const std::string& cloudTexture, float cloudTileSize, float cloudDarkness);
    // The weight of layer L >= 1 at sample (x, y).
    uint8_t& layerWeight(int32_t layer, int32_t x, int32_t y) {
        return layerWeights[size_t(layer - 1) * size_t(sampleCount) + size_t(y) * size_t(samplesX) + size_t(x)];
    }
    // The map patch of block (bx, by), null outside the map.
    TerrainPatch* patchAt(int32_t bx, int32_t by) const {
        if (bx < 0 || by < 0 || bx >= blocksX || by >= blocksY) return nullptr;
        return patches[static_cast<std::size_t>(by * blocksX + bx)];
    }
    // Anisotropic filtering of the ground layers (-1 the most the driver offers).
    static float layerAnisotropy;
    // Draws the water and the weather after the patches; installed by whoever
    // owns those effects.
    static void (*drawEffectsHook)(Terrain& terrain, const Camera& camera);
    void setSampleHeight(int32_t i, int32_t j, float h) {
        heights.ref(i, j) = h;
        sampleTops.raise(i, j, h);
        noteGroundEdit();
        noteMeshEditAt(i, j, i, j);
    }
    // The highest sample of each block of the height grid (exact after each
    // regionChanged, never below a sample between).
    const SampleTops& heightTops() const { return sampleTops; }
    // The process-wide level-of-detail threshold (-1 until a terrain sets it).
    static float currentLodThreshold();
    // The texture units the patches draw with on a machine that offers probedUnits.
    static int32_t unitsForDrawing(int32_t probedUnits);
    // Whether the overview picture exists (it needs a graphics context): until
    // it does, distant patches draw their own layers.
    bool hasOverviewPicture() const { return overview.texture != 0; }

    // ---- Ground clutter ----
    // Appends the clutter quads of one visible area to the batch; a bare terrain
    // grows nothing, the battle map decides what grows where.
    virtual void updateFrame(const ClutterArea& area, ClutterBatch& batch);
    // Adds to the key what updateFrame's placement reads besides the camera,
    // the light and the terrain's own edits; false when the owner cannot vouch
    // for it (then every frame places anew), as a terrain that does not know
    // its own updateFrame.
    virtual bool addClutterInputs(ClutterFrameKey&) const { return false; }
    // The ground changed (its heights or what grows on it): the next clutter
    // frame places anew. The patches' meshes hold none of it but the heights,
    // whose edits note the samples they change.
    void noteGroundEdit();
    // Heights, normals or shades changed anywhere (written into the arrays
    // directly): every patch builds its mesh anew.
    void noteMeshEdit();
    // Heights, normals or shades changed at the samples x0 .. x1 by y0 .. y1:
    // the patches whose meshes read any of them (a sample on a block edge is
    // read by the patches on both sides) build their meshes anew.
    void noteMeshEditAt(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    // The edits of the samples the map patch of block (bx, by) reads; with
    // meshEdits, part of its mesh key.
    uint64_t patchMeshEdits(int32_t bx, int32_t by) const {
        return regionEdits[static_cast<std::size_t>(by * blocksX + bx)];
    }
    // The clutter pass for the camera the frame renders with, after the ground:
    // lit by the given sky, else by the terrain's own. Answers the quads drawn.
    std::size_t drawGroundClutter(SkyBox* givenSky);
    void seedClutterTable();

    // ---- Fields ----
    float mapWidth = 0.0f;
    float mapHeight = 0.0f;
    int32_t samplesX = 0;
    int32_t samplesY = 0;
    int32_t blocksX = 1;
    int32_t blocksY = 1;
    int32_t border = 0;
    int32_t sampleCount = 0;
    int32_t patchCount = 0;
    int32_t allPatchCount = 0;
    int32_t layerCount = 0;
    int32_t textureUnits = 1;  // units the patches draw with: 1, 2 or 4, from the probe
    float spacing = 1.0f;
    float inverseSpacing = 1.0f;
    float blockSize = 16.0f;
    float lodFactor = 0.0f;
    uint8_t viewDirty = 1;
    PatchErrors patchErrors = PatchErrors::Now;
    FloatGrid heights;
    std::vector<int8_t> normals;  // 3 per sample
    std::vector<float> shades;    // 3 per sample
    // Where the sample's three multipliers start in `shades`; kNoShade outside the grid.
    static constexpr std::size_t kNoShade = ~std::size_t(0);
    std::size_t shadeIndex(int32_t x, int32_t y) const;
    std::vector<uint8_t> layerWeights;
    std::vector<float> layerRepeat;
    std::vector<std::string> layerNames;
    std::vector<TerrainPatchRecord> patchRecords;  // patch (bx, by) at by * W + bx
    std::string cloudTextureName;
    // The picture of the whole map that distant patches and the small-scale view
    // show: one texel per stepX x stepY samples.
    struct OverviewTexture {
        uint32_t texture = 0;  // OpenGL name; 0 none
        int32_t texelsX = 0;
        int32_t texelsY = 0;
        int32_t samplesPerTexelX = 1;
        int32_t samplesPerTexelY = 1;
        OverviewTexture() = default;
        OverviewTexture(const OverviewTexture&) = delete;
        OverviewTexture& operator=(const OverviewTexture&) = delete;
        ~OverviewTexture();
        void release();
    };
    OverviewTexture overview;
    float cloudTileSize = 0.0f;
    float cloudDarkness = 0.0f;
    TerrainMaterial material{};
    SkyBox* sky = nullptr;  // not owned
    // The clutter's placement values (not saved: every terrain makes the same).
    ClutterTable clutterTable;
    // Counts the edits of heights and ground; part of the clutter frame's key.
    uint64_t groundEdits = 0;
    // Counts the edits of what the patches' meshes hold (heights, normals,
    // shades) made over the whole map at once; part of each patch's mesh key.
    uint64_t meshEdits = 0;
    // The key of the last clutter frame and the one being made (swapped, so
    // that a steady camera allocates nothing); lastClutterKeyValid is false
    // until a frame whose inputs could be vouched for was placed.
    ClutterFrameKey lastClutterKey, nextClutterKey;
    bool lastClutterKeyValid = false;
    uint64_t clutterFrames = 0;  // clutter frames drawn

    // ---- Patch tree and drawing state ----
    std::unique_ptr<TerrainNode> root;
    std::vector<TerrainNode*> allPatches;      // border patches too; (bx, by) at (by + B)(W + 2B) + bx + B
    std::vector<TerrainPatch*> patches;        // (bx, by) at by * W + bx
    std::vector<TerrainNode*> borderPatches;   // row order
    std::vector<TerrainNode*> borderList;      // border patches visible this frame
    std::vector<TerrainPatch*> lodSet;         // level propagation work list
    std::vector<TerrainPatch*> overviewQuads;  // per-frame draw lists
    std::vector<TerrainPatch*> overviewMeshes;
    std::vector<TextureRef> layerTextures;
    std::unique_ptr<CloudShadowLayer> cloudShadows;
    Vec3 lastCameraPosition{1e7f, 1e7f, 1e7f};
    Vec3 lastCameraForward{0.0f, 0.0f, 0.0f};
    Vec3 lastCameraUp{0.0f, 0.0f, 0.0f};
    float lastCameraProjection[3] = {0.0f, 0.0f, 0.0f};
    uint8_t lastCameraPerspective = 0;
    // Counts visibility updates (the view was recomputed, not reused).
    uint32_t visibilityUpdates = 0;
    // Whether lighting was on when the current draw began (passes that switch it
    // off put it back only then).
    uint8_t drawLightingOn = 0;

protected:
    // An empty terrain for readers that fill it with readSection.
    Terrain();
    void blendBorder();
    void buildPatches();
    // Builds meshes for the saved decals that have not ended more than a minute ago.
    void restoreDecals();
    // decalCellsUsed from the records.
    void recountDecalCells();
    // Each block's lowest and highest sample (blockMin, blockMax) alone.
    void measureBlocks(int32_t bx0, int32_t by0, int32_t bx1, int32_t by1);
    void updateBlockBounds(int32_t bx0, int32_t by0, int32_t bx1, int32_t by1);

private:
    // Answers the engine's ground questions; the terrain's own heightAt stays a
    // direct call for the simulation.
    class Ground final : public GroundHeightField {
    public:
        explicit Ground(const Terrain& t) : terrain(t) {}
        float heightAt(float x, float y) const override { return terrain.heightAt(x, y); }
        float sampleSpacing() const override { return terrain.spacing; }

    private:
        const Terrain& terrain;
    };

    // Per block the lowest and highest sample height (blocks of the map only).
    std::vector<float> blockMin;
    std::vector<float> blockMax;
    SampleTops sampleTops;
    // Per map patch (block (bx, by) at by * W + bx) the edits of the samples
    // its mesh reads: its own 17 x 17, edges included.
    std::vector<uint64_t> regionEdits;
    // The working room of the shade drafts, made on the first one.
    struct ShadeDraft {
        std::vector<float> shades;      // 3 per sample; (1, 1, 1) where not multiplied
        std::vector<uint8_t> marked;    // per sample: multiplied in this draft
        std::vector<uint32_t> touched;  // the samples marked, in the order first met
        // The samples the last commit left other than (1, 1, 1) may be:
        // while drawnKnown, every other drawn shade is (1, 1, 1).
        std::vector<uint32_t> committed;
        bool drawnKnown = true;
        std::vector<int32_t> minLodBefore;  // every map patch's least detail when the draft began
        uint8_t viewDirtyBefore = 0;
    };
    ShadeDraft shadeDraft;
    // Writes the draft's shades of the sample where they differ from the drawn
    // ones; answers whether it did.
    bool commitDraftSample(uint32_t sample);
    float minHeight = 0.0f;
    float maxHeight = 0.0f;
    Ground ground_{*this};
};
