/*
 * Keeps a map's ground as a grid of height samples cut into blocks of 16 by 16 cells, and answers
 * height and line queries on it. The heights are the source: buildPatches derives normals, block
 * ranges, sample tops and the patch tree from them once the sized constructor or readSection has
 * set the dimensions. A later change of heights has to be followed by regionChanged, which redoes
 * that work for a rectangle. Shades form a separate layer, multiplied directly or through a draft
 * that is begun, filled and committed. Edit counters and viewDirty record what changed along the
 * way.
 */
#include "map/terrain/terrain.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/math/geometry.h"
#include "core/parallel_work.h"
#include "core/io/stream.h"
#include "engine/effects/decal.h"
#include "engine/render/graphics_caps.h"
#include "engine/render/render_state.h"
#include "engine/world/view_state.h"

namespace {

// One value shared by all terrains, while the lodFactor derived from it is kept in each terrain.
// It is -1 until a sized terrain is constructed or a tolerance is set.
float lodThreshold = -1.0f;

// Which of the two a terrain starts with depends on its constructor alone; readSection does not
// assign the material. setSky later overwrites the specular colour and the shininess of either.
constexpr TerrainMaterial kBuiltMaterial{{0.0f, 0.0f, 0.0f}, {0.87f, 0.87f, 0.87f}, {0.23f, 0.23f, 0.23f}, 20.0f, 1.0f};
constexpr TerrainMaterial kReadMaterial{{1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}, 30.0f, 1.0f};

// Maps -1..1 onto the full signed byte range, with a different scale on each side of zero, and
// truncates toward zero: 1 gives 127, -1 gives -128, 0.5 gives 63 and -0.5 gives -64.
int8_t normalByte(float c) {
    // Written as a negated range test because a NaN fails both comparisons and so lands here; a
    // component outside -1..1 becomes 0 in the same way.
    if (!(c >= -1.0f && c <= 1.0f)) return 0;  // not a number
    return static_cast<int8_t>(c >= 0.0f ? static_cast<int32_t>(c * 127.0f) : static_cast<int32_t>(c * 128.0f));
}

}  // namespace

const char* terrainReadErrorText(TerrainReadError e) {
    switch (e) {
        case TerrainReadError::None: return "no error";
        case TerrainReadError::Truncated: return "terrain section ends early";
        case TerrainReadError::BadBlockCount: return "terrain block count out of range";
        case TerrainReadError::BadBorder: return "terrain border out of range";
        case TerrainReadError::BadSpacing: return "terrain sample spacing out of range";
        case TerrainReadError::BadGrid: return "terrain height grid does not match its blocks";
        case TerrainReadError::BadLayerCount: return "terrain layer count out of range";
        case TerrainReadError::BadLayerIndex: return "terrain patch names a layer that does not exist";
        case TerrainReadError::BadCount: return "terrain list longer than the section";
        case TerrainReadError::BadDecal: return "terrain decal record out of range";
        case TerrainReadError::TooManyDecals: return "terrain carries more ground decals than a battle lays";
    }
    // Reached by a value outside the cases above. The switch has no default, so a compiler can
    // warn when a new enumerator is left without a text.
    return "terrain section unreadable";
}

float Terrain::currentLodThreshold() { return lodThreshold; }

// Builds no grid and no tree. Until readSection succeeds root stays null, and the queries that go
// through the tree answer false.
Terrain::Terrain() : material(kReadMaterial) { seedClutterTable(); }

// Brings the sizes into range rather than failing, then works in a fixed order: blendBorder
// rewrites heights near the edge, so it has to run before buildPatches derives anything from them,
// and the shading is reset on the finished patches.
Terrain::Terrain(int32_t w, int32_t h, int32_t b, const FloatGrid* grid, float s, PatchErrors errors)
    : patchErrors(errors), material(kBuiltMaterial) {
    blocksX = std::clamp(w, 1, kMaxBlocks);
    blocksY = std::clamp(h, 1, kMaxBlocks);
    border = std::clamp(b, 0, kMaxBorder);
    // The comparison is false for NaN as well as for small, zero and negative values, so all of
    // these become 0.001 and the division in buildPatches stays defined.
    spacing = (s >= 0.001f) ? s : 0.001f;
    seedClutterTable();
    mapWidth = static_cast<float>(kBlockSamples * blocksX);
    mapHeight = static_cast<float>(kBlockSamples * blocksY);
    // One sample more than there are cells, because neighbouring blocks share their edge samples:
    // 2 blocks make 32 cells and 33 samples.
    samplesX = kBlockSamples * blocksX + 1;
    samplesY = kBlockSamples * blocksY + 1;
    // The caller's heights are used only when they fit the clamped size exactly; a grid of another
    // size is ignored, not cropped or stretched.
    if (grid != nullptr && grid->width() == samplesX && grid->height() == samplesY && !grid->empty()) {
        heights.assign(*grid);
    } else {
        heights.resize(samplesX, samplesY, true);
    }
    // With a border, blendBorder replaces this by the height it blends toward.
    heights.setOutsideValue(0.0f);
    patchRecords.assign(static_cast<std::size_t>(blocksX) * static_cast<std::size_t>(blocksY), {});
    blendBorder();
    buildPatches();
    // Every new terrain starts at the standard threshold of 0.4.
    lodThreshold = 0.4f;
    // The formula of setDetailTolerance, 0.0004 times the threshold squared, which is 0.000064 for
    // 0.4.
    lodFactor = static_cast<float>(0.0004 * 0.4f * 0.4f);
    viewDirty = 1;
    resetShading();
}

Terrain::~Terrain() {
    // Patches release their own textures and lists; the layer textures go back
    // to the resource manager.
    root.reset();
    for (TextureRef& t : layerTextures) t.release();
}

float Terrain::layerAnisotropy = 0.0f;
void (*Terrain::drawEffectsHook)(Terrain&, const Camera&) = nullptr;

// Pulls the outermost 16 samples on each side toward one common height and gives the ground
// outside the grid that same height, so the map's edge meets its border without a step. Without a
// border the heights stay as they are.
void Terrain::blendBorder() {
    if (border <= 0) return;
    float lo = std::numeric_limits<float>::max(), hi = -std::numeric_limits<float>::max();
    for (int32_t i = 0; i < samplesX; ++i)
        for (int32_t j : {0, samplesY - 1}) {
            lo = std::min(lo, heights.get(i, j));
            hi = std::max(hi, heights.get(i, j));
        }
    for (int32_t j = 0; j < samplesY; ++j)
        for (int32_t i : {0, samplesX - 1}) {
            lo = std::min(lo, heights.get(i, j));
            hi = std::max(hi, heights.get(i, j));
        }
    // Leans toward the low end of the edge samples: with a lowest of 10 and a highest of 20 the
    // common height is 12.
    const float t = 0.8f * lo + 0.2f * hi;
    heights.setOutsideValue(t);
    const int32_t lastI = samplesX - 1, lastJ = samplesY - 1;
    for (int32_t j = 0; j < samplesY; ++j)
        for (int32_t i = 0; i < samplesX; ++i) {
            // Distance in samples to the nearest of the four edges, 0 on the edge itself.
            const int32_t d = std::min(std::min(i, j), std::min(lastI - i, lastJ - j));
            if (d >= kBlockSamples) continue;
            float& v = heights.ref(i, j);
            // A linear blend whose two weights add up to 1. On the edge the result is t; at d = 4
            // a height of 20 with t = 12 becomes 5 + 9 = 14; from d = 16 on the loop has already
            // skipped the sample.
            v = v * static_cast<float>(d) / 16.0f + t * static_cast<float>(kBlockSamples - d) / 16.0f;
        }
}

int32_t Terrain::unitsForDrawing(int32_t probedUnits) {
    // The passes are written for one, two or four units; more buy nothing, and a
    // machine that was never probed (0) draws with one.
    if (probedUnits < 2) return 1;
    // Three units draw as two, since there is no pass for three.
    return probedUnits < 4 ? 2 : 4;
}

// Rebuilds everything that follows from the heights. Blocks, border, spacing, sample counts and
// heights have to be set before the call. It replaces the whole tree, so node pointers taken
// earlier no longer hold, and it sets the shades back to 1.
void Terrain::buildPatches() {
    patchCount = blocksX * blocksY;
    // The border adds blocks on both sides of each axis: 4 by 3 blocks with a border of 2 give 8 *
    // 7 = 56 patches in all, 12 of them on the map.
    allPatchCount = (blocksX + 2 * border) * (blocksY + 2 * border);
    sampleCount = samplesX * samplesY;
    inverseSpacing = 1.0f / spacing;
    blockSize = static_cast<float>(kBlockSamples) * spacing;
    viewDirty = 1;
    noteGroundEdit();
    textureUnits = unitsForDrawing(graphicsCaps.textureUnits);
    shades.assign(static_cast<std::size_t>(sampleCount) * 3, 1.0f);
    normals.assign(static_cast<std::size_t>(sampleCount) * 3, 0);
    // New samples, normals and patches: every mesh is built anew, and the
    // drafts start again on the new grid.
    regionEdits.assign(static_cast<std::size_t>(patchCount), 0);
    // An empty draft makes the next beginShadeDraft allocate its arrays for the new sample count;
    // until then draft multiplications and commits do nothing.
    shadeDraft = ShadeDraft{};
    noteMeshEdit();
    // Has to follow noteMeshEdit, which clears the flag. It holds here because all shades were
    // just set to 1 and the fresh draft lists no committed samples.
    shadeDraft.drawnKnown = true;
    // Every row's normals, every block's height range and every patch's bounds
    // and errors depend on the heights alone, so the rows and the patches are
    // shared out among a few threads, each writing only its own.
    runSplit(samplesY, kBlockSamples, [this](int32_t first, int32_t last) {
        // The split hands out half-open ranges while rows are inclusive, hence last - 1. The full
        // rectangle is passed beside the rows so that the first row of a share still reads the row
        // above it. computeNormals would not do here: it also raises edit counters, which the
        // threads would share.
        computeNormalRows(0, 0, samplesX - 1, samplesY - 1, first, last - 1);
    });
    sampleTops.build(heights);
    blockMin.assign(static_cast<std::size_t>(patchCount), 0.0f);
    blockMax.assign(static_cast<std::size_t>(patchCount), 0.0f);
    // Calls measureBlocks and not updateBlockBounds, because the lowest and highest of the whole
    // map can be taken only after all shares have finished.
    runSplit(blocksY, 1, [this](int32_t first, int32_t last) { measureBlocks(0, first, blocksX - 1, last - 1); });
    minHeight = *std::min_element(blockMin.begin(), blockMin.end());
    maxHeight = *std::max_element(blockMax.begin(), blockMax.end());
    // The patch tree: the root covers the border blocks too.
    root.reset();
    // Emptied before the tree is built, since the nodes register themselves through the terrain
    // they are given. root owns the nodes; these lists hold plain pointers into it.
    allPatches.assign(static_cast<std::size_t>(allPatchCount), nullptr);
    patches.assign(static_cast<std::size_t>(patchCount), nullptr);
    borderPatches.clear();
    borderList.clear();
    lodSet.clear();
    const int32_t w = blocksX + 2 * border, h = blocksY + 2 * border;
    // Any border makes this at least 3 by 3, so a lone patch as root occurs only on a map of one
    // block without a border.
    if (w > 1 || h > 1)
        root = std::make_unique<TerrainQuadNode>(*this, -border, w, -border, h);
    else
        root = std::make_unique<TerrainPatch>(*this, 0, 0);
    const bool measureErrors = patchErrors == PatchErrors::Now;
    runSplit(allPatchCount, 16, [this, measureErrors](int32_t first, int32_t last) {
        for (int32_t k = first; k < last; ++k) {
            TerrainNode* n = allPatches[static_cast<std::size_t>(k)];
            if (!n) continue;
            n->updateBounds();
            // Border nodes get bounds but no errors. The kind test is also what makes the
            // static_cast below valid.
            if (measureErrors && n->kind() == TerrainNode::Kind::Patch)
                static_cast<TerrainPatch*>(n)->computeLodErrors(1.0f);
        }
    });
    // Waits until the split above is over, when the leaves have their bounds.
    if (root->kind() == TerrainNode::Kind::Quad) static_cast<TerrainQuadNode&>(*root).encloseTree();
    // Later rebuilds of the tree (a read section) measure their errors at once.
    patchErrors = PatchErrors::Now;
    if (border > 0)
        for (TerrainNode* n : allPatches)
            if (n && n->kind() == TerrainNode::Kind::Border) borderPatches.push_back(n);
}

// Measures the given blocks anew, then scans all blocks for the map's extremes. The old extremes
// cannot simply be widened: the change may have lowered the very block that held the highest
// sample.
void Terrain::updateBlockBounds(int32_t bx0, int32_t by0, int32_t bx1, int32_t by1) {
    measureBlocks(bx0, by0, bx1, by1);
    minHeight = *std::min_element(blockMin.begin(), blockMin.end());
    maxHeight = *std::max_element(blockMax.begin(), blockMax.end());
}

// Both block ranges are inclusive, and each block reads 17 by 17 samples, its far edge included:
// block 1 covers samples 16 to 32 along an axis. A call writes only the entries of its own blocks,
// which lets buildPatches run several at once on separate rows.
void Terrain::measureBlocks(int32_t bx0, int32_t by0, int32_t bx1, int32_t by1) {
    for (int32_t by = by0; by <= by1; ++by)
        for (int32_t bx = bx0; bx <= bx1; ++bx) {
            float lo = std::numeric_limits<float>::max(), hi = -std::numeric_limits<float>::max();
            for (int32_t j = by * kBlockSamples; j <= (by + 1) * kBlockSamples; ++j)
                for (int32_t i = bx * kBlockSamples; i <= (bx + 1) * kBlockSamples; ++i) {
                    const float v = heights.get(i, j);
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
            blockMin[static_cast<std::size_t>(by * blocksX + bx)] = lo;
            blockMax[static_cast<std::size_t>(by * blocksX + bx)] = hi;
        }
}

// The version for edits: besides the normals it marks the blocks that draw these samples, so that
// their meshes count as changed.
void Terrain::computeNormals(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    computeNormalRows(x0, y0, x1, y1, y0, y1);
    noteMeshEditAt(x0, y0, x1, y1);
}

void Terrain::noteGroundEdit() {
    ++groundEdits;
}

// Marks all meshes as changed and gives up the knowledge of which samples carry shade, so the next
// commit compares the whole grid. buildPatches and resetShading set that flag again afterwards,
// once the shades are known to be 1.
void Terrain::noteMeshEdit() {
    ++meshEdits;
    shadeDraft.drawnKnown = false;
}

// Raises the counter of each block that reads a sample of the inclusive rectangle. Sample 16 gives
// blocks (16 - 1) / 16 = 0 to 16 / 16 = 1, as both draw that edge; sample 17 gives block 1 alone.
void Terrain::noteMeshEditAt(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // Patch bx reads the samples 16 bx .. 16 bx + 16.
    const int32_t bx0 = std::max(0, (std::max(x0, 0) - 1) / kBlockSamples);
    const int32_t by0 = std::max(0, (std::max(y0, 0) - 1) / kBlockSamples);
    // The last sample of the grid divides to one block too many, such as 32 / 16 = 2 on a map of
    // two blocks, so the end is cut back.
    const int32_t bx1 = std::min(x1 / kBlockSamples, blocksX - 1), by1 = std::min(y1 / kBlockSamples, blocksY - 1);
    // Division truncates toward zero, so an end of -5 would come out as block 0; a rectangle
    // wholly before the grid has to be turned away here.
    if (x1 < 0 || y1 < 0 || regionEdits.empty()) return;
    for (int32_t by = by0; by <= by1; ++by)
        for (int32_t bx = bx0; bx <= bx1; ++bx) ++regionEdits[static_cast<std::size_t>(by * blocksX + bx)];
}

// Computes normals for rows rowFirst to rowLast of the rectangle. Samples beyond the rectangle are
// in general not read: the centre height stands in for them, as if the ground were level on that
// side. The rectangle therefore shapes the result, while the row range only selects which part is
// written.
void Terrain::computeNormalRows(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t rowFirst, int32_t rowLast) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, samplesX - 1);
    y1 = std::min(y1, samplesY - 1);
    rowFirst = std::max(rowFirst, y0);
    rowLast = std::min(rowLast, y1);
    const float s = spacing;
    const auto store = [this](int32_t x, int32_t y, float nx, float ny, float nz) {
        int8_t* out = &normals[static_cast<std::size_t>(y * samplesX + x) * 3];
        out[0] = normalByte(nx);
        out[1] = normalByte(ny);
        out[2] = normalByte(nz);
    };
    const auto normalAt = [&](int32_t x, int32_t y) {
        const float h = heights.get(x, y);
        const float l = x == x0 ? h : heights.get(x - 1, y);
        // In a rectangle one sample wide x is both x0 and x1; the right neighbour is then still
        // read if the grid has one, so the slope is not lost altogether. The upper neighbour below
        // follows the same rule.
        const float r = (x == x1 && x != x0) || x + 1 >= samplesX ? h : heights.get(x + 1, y);
        const float d = y == y0 ? h : heights.get(x, y - 1);
        const float u = (y == y1 && y != y0) || y + 1 >= samplesY ? h : heights.get(x, y + 1);
        // One normal from the left and upper slopes, one from the right and lower slopes, averaged
        // and scaled to length 1. Their z is the spacing, which is above zero, so no length is
        // zero. With spacing 1 and heights falling by 1 per sample along x, both are (1, 0, 1),
        // the result is (0.707, 0, 0.707) and the stored bytes are 89, 0, 89.
        Vec3 a(l - h, h - u, s);
        Vec3 b(h - r, d - h, s);
        a /= a.length();
        b /= b.length();
        Vec3 n = a + b;
        n /= n.length();
        store(x, y, n.x, n.y, n.z);
    };
    for (int32_t y = rowFirst; y <= rowLast; ++y) {
        int32_t x = x0;
#if defined(__SSE2__)
        // Inside the rectangle every neighbour is a sample: four normals at once,
        // by the same operations in the same order, so they are the same floats.
        if (y > y0 && y < y1 && x0 < x1) {
            // The first column uses the centre height for its left neighbour, so it goes through
            // the single-sample path.
            normalAt(x0, y);
            x = x0 + 1;
            const __m128 s4 = _mm_set1_ps(s);
            const auto unit = [](__m128 vx, __m128 vy, __m128 vz, __m128& ox, __m128& oy, __m128& oz) {
                const __m128 len =
                    _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(vx, vx), _mm_mul_ps(vy, vy)), _mm_mul_ps(vz, vz)));
                ox = _mm_div_ps(vx, len);
                oy = _mm_div_ps(vy, len);
                oz = _mm_div_ps(vz, len);
            };
            // Stops before x1, which also needs the edge rule. For x0 = 0 and x1 = 16 the groups
            // start at 1, 5 and 9, and samples 13 to 16 are left for the loop below.
            for (; x + 3 < x1; x += 4) {
                const float* row = &heights.data()[static_cast<std::size_t>(y) * static_cast<std::size_t>(samplesX)];
                const std::size_t w = static_cast<std::size_t>(samplesX);
                const __m128 h = _mm_loadu_ps(row + x), l = _mm_loadu_ps(row + x - 1), r = _mm_loadu_ps(row + x + 1);
                // Neighbouring rows lie samplesX floats apart. Reading them is within the grid
                // because the row is strictly between y0 and y1.
                const __m128 d = _mm_loadu_ps(row - w + x), u = _mm_loadu_ps(row + w + x);
                __m128 ax, ay, az, bx, by, bz, nx, ny, nz;
                unit(_mm_sub_ps(l, h), _mm_sub_ps(h, u), s4, ax, ay, az);
                unit(_mm_sub_ps(h, r), _mm_sub_ps(d, h), s4, bx, by, bz);
                unit(_mm_add_ps(ax, bx), _mm_add_ps(ay, by), _mm_add_ps(az, bz), nx, ny, nz);
                // The aligned stores below require 16-byte addresses.
                alignas(16) float fx[4], fy[4], fz[4];
                _mm_store_ps(fx, nx);
                _mm_store_ps(fy, ny);
                _mm_store_ps(fz, nz);
                for (int32_t k = 0; k < 4; ++k) store(x + k, y, fx[k], fy[k], fz[k]);
            }
        }
#endif
        // Finishes what the groups of four left over, or does the whole row where they did not
        // run.
        for (; x <= x1; ++x) normalAt(x, y);
    }
}

// Takes off all shade and all raised least detail. With every shade at 1 and no committed samples
// the drafts know exactly what is drawn, so the flag is set after noteMeshEdit has cleared it.
void Terrain::resetShading() {
    noteMeshEdit();
    std::fill(shades.begin(), shades.end(), 1.0f);
    shadeDraft.committed.clear();
    shadeDraft.drawnKnown = true;
    for (TerrainPatch* p : patches)
        if (p) p->minLod = 0;
}

// Opens a draft in which every sample stands at 1. The arrays are allocated when the sample count
// differs; otherwise only the samples touched by an abandoned draft are restored, so the cost
// follows the shaded area and not the map.
void Terrain::beginShadeDraft() {
    ShadeDraft& d = shadeDraft;
    const auto n = static_cast<std::size_t>(sampleCount);
    if (d.marked.size() != n) {
        d.shades.assign(3 * n, 1.0f);
        d.marked.assign(n, 0);
        d.touched.clear();
    }
    // A draft left uncommitted leaves nothing behind.
    for (uint32_t sample : d.touched) {
        std::fill_n(d.shades.begin() + std::ptrdiff_t(3 * std::size_t(sample)), 3, 1.0f);
        d.marked[sample] = 0;
    }
    d.touched.clear();
    d.minLodBefore.clear();
    // The least detail is remembered in the order of patches and then lowered to 0, so that
    // raiseMinLodAtSample can build it up afresh and the commit can compare the two.
    for (TerrainPatch* p : patches) {
        d.minLodBefore.push_back(p ? p->minLod : 0);
        if (p) p->minLod = 0;
    }
    d.viewDirtyBefore = viewDirty;
}

// Shades multiply up within a draft: two calls with 0.5 leave 0.25. Nothing drawn changes until
// the commit. Samples off the grid, and calls before a first beginShadeDraft, are ignored.
void Terrain::multiplyDraftShade(int32_t x, int32_t y, float r, float g, float b) {
    const std::size_t at = shadeIndex(x, y);
    ShadeDraft& d = shadeDraft;
    if (at == kNoShade || d.marked.empty()) return;
    const auto sample = static_cast<uint32_t>(at / 3);
    // The mark keeps a sample from entering the list twice, however often it is shaded.
    if (!d.marked[sample]) {
        d.marked[sample] = 1;
        d.touched.push_back(sample);
    }
    d.shades[at] *= r;
    d.shades[at + 1] *= g;
    d.shades[at + 2] *= b;
}

// Copies one sample from the draft to the drawn shades and says whether it differed. Equal samples
// do not raise their blocks' edit counters, so a draft that repeats the last one leaves the meshes
// alone.
bool Terrain::commitDraftSample(uint32_t sample) {
    const std::size_t at = 3 * std::size_t(sample);
    const float* from = &shadeDraft.shades[at];
    float* to = &shades[at];
    // Bit for bit: the meshes hold exactly these floats.
    if (std::memcmp(from, to, 3 * sizeof(float)) == 0) return false;
    std::copy_n(from, 3, to);
    // Takes the running number apart again: on a grid 33 samples wide, sample 40 is x = 7, y = 1.
    const auto x = static_cast<int32_t>(sample % static_cast<uint32_t>(samplesX));
    const auto y = static_cast<int32_t>(sample / static_cast<uint32_t>(samplesX));
    noteMeshEditAt(x, y, x, y);
    return true;
}

// Makes the drawn shades equal to the draft and returns how many samples changed. Samples that
// were shaded last time but not now hold 1 in the draft, so visiting the committed list is what
// removes their old shade.
int32_t Terrain::commitShadeDraft() {
    ShadeDraft& d = shadeDraft;
    if (d.marked.empty()) return 0;
    int32_t written = 0;
    if (d.drawnKnown) {
        // Where the last commit left shades and where this draft has them: every
        // other sample is (1, 1, 1) in both.
        for (uint32_t sample : d.committed) written += commitDraftSample(sample) ? 1 : 0;
        // A sample in both lists is counted once at most: the pass before has already made it
        // equal.
        for (uint32_t sample : d.touched) written += commitDraftSample(sample) ? 1 : 0;
    } else {
        for (uint32_t sample = 0; sample < static_cast<uint32_t>(sampleCount); ++sample)
            written += commitDraftSample(sample) ? 1 : 0;
    }
    // The draft goes back to (1, 1, 1) for the next one, and what it wrote is
    // what the next commit compares with.
    for (uint32_t sample : d.touched) {
        std::fill_n(d.shades.begin() + std::ptrdiff_t(3 * std::size_t(sample)), 3, 1.0f);
        d.marked[sample] = 0;
    }
    // Swapping passes the list on without copying and keeps the memory of both for later drafts.
    d.committed.swap(d.touched);
    d.touched.clear();
    d.drawnKnown = true;
    // The least detail raised again where it stood: the view stands as it was.
    bool sameDetail = d.minLodBefore.size() == patches.size();
    for (std::size_t k = 0; sameDetail && k < patches.size(); ++k)
        sameDetail = (patches[k] ? patches[k]->minLod : 0) == d.minLodBefore[k];
    // Raising the least detail during the draft set viewDirty, though the end result may be the
    // same as before. The saved value then comes back, so other calls that dirty the view should
    // not run between begin and commit.
    viewDirty = sameDetail ? d.viewDirtyBefore : uint8_t(1);
    return written;
}

// Index of the first of a sample's three floats: (2, 1) on a grid 33 wide gives 3 * (33 + 2) =
// 105. The last test also covers shades that have not been sized yet.
std::size_t Terrain::shadeIndex(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= samplesX || y >= samplesY) return kNoShade;
    const std::size_t at = 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(samplesX) + static_cast<std::size_t>(x));
    return at + 3 <= shades.size() ? at : kNoShade;
}

// Works on the drawn shades at once, without a draft. Since this sample is in no draft list, the
// next commit has to compare the whole grid, and it replaces this shade by the draft's.
void Terrain::multiplyShade(int32_t x, int32_t y, float r, float g, float b) {
    const std::size_t at = shadeIndex(x, y);
    if (at == kNoShade) return;
    shades[at] *= r;
    shades[at + 1] *= g;
    shades[at + 2] *= b;
    noteMeshEditAt(x, y, x, y);
    // Drawn shades the drafts did not write.
    shadeDraft.drawnKnown = false;
}

// A position off the grid or an unknown channel reads as 1, which means unshaded.
float Terrain::shadeAt(int32_t x, int32_t y, int32_t channel) const {
    const std::size_t at = shadeIndex(x, y);
    return at != kNoShade && channel >= 0 && channel < 3 ? shades[at + std::size_t(channel)] : 1.0f;
}

// Raises the least detail of the patches that share the sample and never lowers it; resetShading
// and beginShadeDraft take it back to 0. Levels above 4 count as 4.
void Terrain::raiseMinLodAtSample(int32_t x, int32_t y, int32_t level) {
    level = std::min(level, 4);
    const int32_t bx = x >> 4, by = y >> 4;
    // A sample on a block edge belongs to the blocks on both sides.
    const bool left = (x & 15) == 0, below = (y & 15) == 0;
    auto raise = [&](int32_t px, int32_t py) {
        if (TerrainPatch* p = patchAt(px, py)) p->minLod = std::max(p->minLod, level);
    };
    // Sample (16, 16) reaches blocks (1, 1), (0, 1), (1, 0) and (0, 0). The last sample of a row
    // names a block past the map; the null test in raise skips a missing patch, and the block to
    // its left is still reached.
    raise(bx, by);
    if (left) raise(bx - 1, by);
    if (below) raise(bx, by - 1);
    if (left && below) raise(bx - 1, by - 1);
    viewDirty = 1;
}

// Measures errors anew with a factor of 12 for patches that touch samples x to x + 1 and y to y +
// 1. At x = 15 the patch starting at 16 is therefore included. A later regionChanged over these
// patches measures them with factor 1 again.
void Terrain::sharpenAround(int32_t x, int32_t y) {
    for (TerrainPatch* p : patches)
        if (p && p->sampleX <= x + 1 && p->sampleX + kBlockSamples >= x && p->sampleY <= y + 1 &&
            p->sampleY + kBlockSamples >= y)
            p->computeLodErrors(12.0f);
    viewDirty = 1;
}

// Keeps the pointer without taking ownership. The material changes on every call, whichever sky is
// given.
void Terrain::setSky(SkyBox* s) {
    sky = s;
    for (float& c : material.specular) c = 0.06f;
    material.shininess = 10.0f;
}

void Terrain::setDetailTolerance(float t) {
    if (t == lodThreshold) return;
    lodThreshold = t;
    // The tolerance enters squared, so doubling it from 0.4 to 0.8 makes the factor four times as
    // large, 0.000256.
    lodFactor = static_cast<float>(0.0004 * static_cast<double>(t) * static_cast<double>(t));
    viewDirty = 1;
}

// To be called after the heights in the inclusive rectangle were written; it brings the tops,
// normals, block ranges, tree bounds and patch errors back in line with them. With refresh false
// the decals on the ground are left as they were.
void Terrain::regionChanged(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool updateBounds, bool decalFlag,
                            bool refresh) {
    // One sample wider on each side, because a normal depends on the heights next to it: a change
    // of samples 5 to 7 renews 4 to 8.
    x0 = std::clamp(x0 - 1, 0, samplesX - 1);
    y0 = std::clamp(y0 - 1, 0, samplesY - 1);
    x1 = std::clamp(x1 + 1, 0, samplesX - 1);
    y1 = std::clamp(y1 + 1, 0, samplesY - 1);
    if (x0 > x1 || y0 > y1) return;
    noteGroundEdit();
    sampleTops.refresh(heights, x0, y0, x1, y1);
    computeNormals(x0, y0, x1, y1);
    // A sample on a block edge belongs to the blocks on both sides.
    const int32_t bx0 = std::max(0, (x0 - 1) / kBlockSamples), by0 = std::max(0, (y0 - 1) / kBlockSamples);
    const int32_t bx1 = std::min(x1 / kBlockSamples, blocksX - 1), by1 = std::min(y1 / kBlockSamples, blocksY - 1);
    updateBlockBounds(bx0, by0, bx1, by1);
    // The segment queries cull through the patch tree, so the patches under the
    // change (and the nodes above them) always take their new bounds;
    // updateBounds asks for the whole tree.
    if (updateBounds && root)
        root->updateBounds();
    else if (root && root->kind() == TerrainNode::Kind::Quad)
        static_cast<TerrainQuadNode&>(*root).updateBoundsInBlocks(bx0, by0, bx1, by1);
    else if (root)
        root->updateBounds();
    // The tests keep patches that merely touch the rectangle, as an edge sample belongs to the
    // patches on both sides.
    for (TerrainPatch* p : patches) {
        if (!p || p->sampleX > x1 || p->sampleX + kBlockSamples < x0 || p->sampleY > y1 ||
            p->sampleY + kBlockSamples < y0)
            continue;
        p->computeLodErrors(1.0f);
        if (refresh) p->refreshDecals(x0, y0, x1, y1, decalFlag);
    }
    viewDirty = 1;
}

// Height of the ground at a point in map units, taken from the flat triangle under it and not from
// a blend of four corners, so that it agrees with the triangles segmentHitsGround tests.
float Terrain::heightAt(float x, float y) const {
    const float fx = x * inverseSpacing, fy = y * inverseSpacing;
    // Clamp before truncating: far-off or non-finite points would overflow the cast.
    const float lim = static_cast<float>(Terrain::kMaxBlocks * kBlockSamples * 4);
    // A NaN fails the first comparison and ends up at -lim, so the cast to an integer stays
    // defined for it too.
    const float cx = fx > -lim ? (fx < lim ? fx : lim) : -lim;
    const float cy = fy > -lim ? (fy < lim ? fy : lim) : -lim;
    const int32_t i = static_cast<int32_t>(cx), j = static_cast<int32_t>(cy);
    const float u = cx - static_cast<float>(i), v = cy - static_cast<float>(j);
    const float h00 = sampleHeight(i, j), h10 = sampleHeight(i + 1, j);
    const float h01 = sampleHeight(i, j + 1), h11 = sampleHeight(i + 1, j + 1);
    // The cell is split along the diagonal from h00 to h11, and this is the half on the h01 side.
    // With h00 = 0, h01 = 2, h11 = 8, u = 0.25 and v = 0.5 the height is 0.5 * 2 + 0.25 * 6 = 2.5.
    if (u < v) return h00 + v * (h01 - h00) + u * (h11 - h01);
    return h00 + u * (h10 - h00) + v * (h11 - h10);
}

// The vertical extent comes from the block ranges, so it is as current as the last
// updateBlockBounds; extraTop adds room above the highest ground.
void Terrain::boundingBox(AlignedBox& out, float extraTop) const {
    out.set(0.0f, mapWidth, 0.0f, mapHeight, minHeight, maxHeight + extraTop);
}

// Moves origin to where the segment toward target enters the map's area and leaves it untouched
// when the segment misses. The box is so tall that in practice only the sides clip, and it is
// drawn in by 0.001 to keep the entry point inside the edge.
bool Terrain::clipRayToMap(const Vec3& target, Vec3& origin) const {
    const AlignedBox box(0.001f, mapWidth - 0.001f, 0.001f, mapHeight - 0.001f, -99999.0f, 99999.0f);
    Vec3 entry;
    if (!box.intersectSegment(Line::fromPoints(origin, target), entry)) return false;
    origin = entry;
    return true;
}

// Finds the nearest hit: the tree gathers patches the segment may meet, and these are tried in
// order of distance. point is written only on a hit.
bool Terrain::intersectSegment(const Line& segment, Vec3& point, bool includeBorder) const {
    const Vec3& o = segment.origin;
    const Vec3& d = segment.direction;
    // Besides having no meaning, a NaN would give distances that cannot be ordered, which the sort
    // below relies on.
    if (!root || !std::isfinite(o.x) || !std::isfinite(o.y) || !std::isfinite(o.z) || !std::isfinite(d.x) ||
        !std::isfinite(d.y) || !std::isfinite(d.z))
        return false;
    // One list per thread, kept between queries: the query allocates nothing.
    thread_local TerrainSegmentCandidates candidates;
    // Clearing keeps the capacity. As the list is shared by all queries of a thread, none may
    // start while another is still walking it.
    candidates.clear();
    root->collectSegmentCandidates(segment, candidates, includeBorder);
    std::sort(candidates.begin(), candidates.end(),
              [](const TerrainSegmentCandidate& x, const TerrainSegmentCandidate& y) {
                  return x.nearDistance < y.nearDistance;
              });
    bool hit = false;
    float best = 0.0f;
    for (const TerrainSegmentCandidate& c : candidates) {
        // A hit lies within its patch's sphere: patches whose sphere begins
        // beyond the best hit so far cannot offer a nearer one.
        if (hit && c.nearDistance > best + 1e-3f) break;
        // The small margin in the test above allows for rounding between the sphere's distance and
        // the measured one.
        Vec3 p;
        if (!c.node->intersectSegment(segment, p)) continue;
        const float distance = (p - o).length();
        if (!hit || distance < best) {
            best = distance;
            point = p;
            hit = true;
        }
    }
    return hit;
}

// Asks the tree for a plain yes or no, which needs neither the candidate list nor the nearest
// point.
bool Terrain::lineHits(const Line& segment) const {
    const Vec3& o = segment.origin;
    const Vec3& d = segment.direction;
    if (!root || !std::isfinite(o.x) || !std::isfinite(o.y) || !std::isfinite(o.z) || !std::isfinite(d.x) ||
        !std::isfinite(d.y) || !std::isfinite(d.z))
        return false;
    return root->lineHits(segment);
}

// Tests the two triangles of each cell in the rectangle spanned by the segment, without using the
// tree. The work grows with that rectangle's area, and the point returned is the first found in
// cell order, not necessarily the nearest.
bool Terrain::segmentHitsGround(const Line& segment, Vec3& point) const {
    const Vec3& o = segment.origin;
    const Vec3 e = segment.end();
    if (!std::isfinite(o.x) || !std::isfinite(o.y) || !std::isfinite(e.x) || !std::isfinite(e.y)) return false;
    // Turns two coordinates into an inclusive range of cells. With a spacing of 2, coordinates 3
    // and 9 become 1.5 and 4.5, so cells 1 to 4.
    auto range = [](float a, float b, float inv, int32_t n, int32_t& i0, int32_t& i1) {
        float lo = std::min(a, b) * inv, hi = std::max(a, b) * inv;
        // Cells beyond the grid repeat the edge heights; one of them is enough.
        lo = std::clamp(lo, -1.0f, static_cast<float>(n));
        hi = std::clamp(hi, -1.0f, static_cast<float>(n));
        i0 = static_cast<int32_t>(lo);
        i1 = static_cast<int32_t>(hi);
    };
    int32_t xa, xb, ya, yb;
    range(o.x, e.x, inverseSpacing, samplesX, xa, xb);
    range(o.y, e.y, inverseSpacing, samplesY, ya, yb);
    const Line ray(o, segment.direction);
    for (int32_t i = xa; i <= xb; ++i)
        for (int32_t j = ya; j <= yb; ++j) {
            const float x = static_cast<float>(i) * spacing, y = static_cast<float>(j) * spacing;
            const Vec3 c00(x, y, sampleHeight(i, j)), c10(x + spacing, y, sampleHeight(i + 1, j));
            const Vec3 c01(x, y + spacing, sampleHeight(i, j + 1));
            const Vec3 c11(x + spacing, y + spacing, sampleHeight(i + 1, j + 1));
            // The same diagonal as in heightAt.
            const Vec3* tris[2][3] = {{&c00, &c10, &c11}, {&c00, &c11, &c01}};
            for (auto& tri : tris) {
                // Push the corners outward so that a ray along a cell edge still meets a triangle.
                const Vec3 centre = (*tri[0] + *tri[1] + *tri[2]) / 3.0f;
                Vec3 p[3];
                for (int k = 0; k < 3; ++k) {
                    Vec3 away = *tri[k] - centre;
                    away.z = 0.0f;
                    // The shift lies in the horizontal plane, so the corner heights stay exact.
                    // The lower limit on the length avoids a division by zero.
                    p[k] = *tri[k] + away * (1.5e-5f / std::max(away.length(), 1e-6f));
                }
                if (intersectRayTriangle(ray, p[0], p[1], p[2], point)) return true;
            }
        }
    return false;
}

// Writes the fields in the order readSection takes them, so the two have to change together. No
// obsolete block is written between the layer repeats and the names; such a section is read back
// with skipObsoleteBytes false.
void Terrain::save(Stream& s) const {
    writeU8(s, static_cast<uint8_t>(layerCount));
    writeU32(s, static_cast<uint32_t>(blocksX));
    writeU32(s, static_cast<uint32_t>(blocksY));
    writeU32(s, static_cast<uint32_t>(border));
    writeF32(s, spacing);
    writeF32(s, lodFactor);
    heights.write(s);
    for (int32_t k = 0; k < layerCount; ++k)
        writeF32(s, k < static_cast<int32_t>(layerRepeat.size()) ? layerRepeat[static_cast<std::size_t>(k)] : 1.0f);
    s.writeStringList(layerNames);
    s.writeString(cloudTextureName);
    writeF32(s, cloudTileSize);
    writeF32(s, cloudDarkness);
    for (int32_t p = 0; p < patchCount; ++p) {
        // A patch without a record still writes two zero counts, because the reader expects an
        // entry for each patch.
        const TerrainPatchRecord* rec =
            p < static_cast<int32_t>(patchRecords.size()) ? &patchRecords[static_cast<std::size_t>(p)] : nullptr;
        writeU32(s, rec ? static_cast<uint32_t>(rec->usedLayers.size()) : 0);
        if (rec)
            for (uint32_t l : rec->usedLayers) writeU32(s, l);
        writeU32(s, rec ? static_cast<uint32_t>(rec->decals.size()) : 0);
        if (rec)
            for (const TerrainDecal& d : rec->decals) d.write(s);
    }
    // There is one plane of weights fewer than layers: 4 layers on 33 by 33 samples make 3 * 1089
    // = 3267 bytes. A short array is padded with zeros in a copy, so the section has its full
    // length.
    if (layerCount >= 2) {
        const std::size_t n = static_cast<std::size_t>(layerCount - 1) * static_cast<std::size_t>(sampleCount);
        std::vector<uint8_t> w(layerWeights);
        w.resize(n, 0);
        if (n > 0) s.write(w.data(), static_cast<uint32_t>(n));
    }
}

// Reads and checks the whole section into locals first; on any error the terrain keeps its former
// state, though the stream has moved on.
TerrainReadError Terrain::readSection(Stream& s, bool skipObsoleteBytes, int32_t dataVersion) {
    uint8_t layerByte = 0;
    uint32_t w = 0, h = 0, b = 0;
    float sp = 0.0f, lod = 0.0f;
    if (!readU8(s, layerByte) || !readU32(s, w) || !readU32(s, h) || !readU32(s, b) || !readF32(s, sp) ||
        !readF32(s, lod))
        return TerrainReadError::Truncated;
    // The byte is taken as signed, so 200 becomes -56 and fails the range test.
    const int32_t layers = static_cast<int8_t>(layerByte);
    if (layers < 0 || layers > kMaxLayers) return TerrainReadError::BadLayerCount;
    if (w < 1 || h < 1 || w > static_cast<uint32_t>(kMaxBlocks) || h > static_cast<uint32_t>(kMaxBlocks) ||
        static_cast<int64_t>(w) * static_cast<int64_t>(h) > kMaxBlockArea)
        return TerrainReadError::BadBlockCount;
    if (b > static_cast<uint32_t>(kMaxBorder)) return TerrainReadError::BadBorder;
    // The negated comparison rejects NaN, the second test infinity.
    if (!(sp >= 0.001f) || !std::isfinite(sp)) return TerrainReadError::BadSpacing;
    const int32_t sx = kBlockSamples * static_cast<int32_t>(w) + 1, sy = kBlockSamples * static_cast<int32_t>(h) + 1;
    FloatGrid grid;
    // Check the stored dimensions before the samples are read.
    {
        uint16_t gw = 0, gh = 0;
        const uint32_t at = s.tell();
        if (!readU16(s, gw) || !readU16(s, gh)) return TerrainReadError::Truncated;
        if (static_cast<int16_t>(gw) != sx || static_cast<int16_t>(gh) != sy) return TerrainReadError::BadGrid;
        // The grid reads its own dimensions, so the stream goes back to where they start.
        s.seek(static_cast<int32_t>(at), kSeekStart);
        if (!grid.read(s)) return TerrainReadError::Truncated;
        // Every ground query and the normals assume finite heights.
        for (std::size_t k = 0; k < grid.sampleCount(); ++k)
            if (!std::isfinite(grid.data()[k])) return TerrainReadError::BadGrid;
    }
    std::vector<float> repeats(static_cast<std::size_t>(layers));
    for (float& r : repeats)
        if (!readF32(s, r)) return TerrainReadError::Truncated;
    const uint32_t samples = static_cast<uint32_t>(sx) * static_cast<uint32_t>(sy);
    if (skipObsoleteBytes && !skipBytes(s, samples)) return TerrainReadError::Truncated;
    std::vector<std::string> names;
    if (!s.readStringList(names)) return TerrainReadError::Truncated;
    std::string cloud;
    float tile = 0.0f, dark = 0.0f;
    if (!s.readString(cloud) || !readF32(s, tile) || !readF32(s, dark)) return TerrainReadError::Truncated;
    std::vector<TerrainPatchRecord> records(static_cast<std::size_t>(w) * h);
    // What a battle lays, as the game bounds it while it plays (addDecal).
    const uint64_t cellBudget = kDecalCellsPerPatch * uint64_t(w) * uint64_t(h) + kBattleDecalCells;
    // Summed over all patches, so the limit holds for the map as a whole while kMaxPatchDecals
    // holds for each patch.
    uint64_t cells = 0;
    for (std::size_t r = 0; r < records.size(); ++r) {
        TerrainPatchRecord& rec = records[r];
        uint32_t n = 0;
        if (!readU32(s, n)) return TerrainReadError::Truncated;
        // Each index takes 4 bytes, so a count larger than the rest of the stream allows is
        // refused before any memory is reserved for it.
        if (n > s.remaining() / 4) return TerrainReadError::BadCount;
        rec.usedLayers.resize(n);
        for (uint32_t& l : rec.usedLayers) {
            if (!readU32(s, l)) return TerrainReadError::Truncated;
            if (l >= static_cast<uint32_t>(layers)) return TerrainReadError::BadLayerIndex;
        }
        uint32_t m = 0;
        if (!readU32(s, m)) return TerrainReadError::Truncated;
        // The smallest record of any layout: the older one lacks the times but has a byte more.
        if (m > s.remaining() / (TerrainDecal::kMinFileBytes - 7)) return TerrainReadError::BadCount;
        if (m > kMaxPatchDecals) return TerrainReadError::TooManyDecals;
        rec.decals.resize(m);
        // The patch's first sample, from its running number: record 5 on a map 4 blocks wide is
        // column 1, row 1, and so starts at sample (16, 16).
        const int32_t px = kBlockSamples * static_cast<int32_t>(r % w), py = kBlockSamples * static_cast<int32_t>(r / w);
        for (TerrainDecal& d : rec.decals) {
            if (!d.read(s, dataVersion)) return TerrainReadError::Truncated;
            if (!d.isValid()) return TerrainReadError::BadDecal;
            cells += decalCellsAt(d, sp, px, py);
            if (cells > cellBudget) return TerrainReadError::TooManyDecals;
        }
    }
    std::vector<uint8_t> weights;
    if (layers >= 2) {
        // Computed in 64 bits and compared with what is left in the stream before the buffer is
        // sized.
        const uint64_t n = static_cast<uint64_t>(layers - 1) * samples;
        if (n > s.remaining()) return TerrainReadError::Truncated;
        weights.resize(static_cast<std::size_t>(n));
        s.read(weights.data(), static_cast<uint32_t>(n));
    }

    // Everything checked: take it over.
    layerCount = layers;
    blocksX = static_cast<int32_t>(w);
    blocksY = static_cast<int32_t>(h);
    border = static_cast<int32_t>(b);
    spacing = sp;
    lodFactor = lod;
    mapWidth = static_cast<float>(kBlockSamples * blocksX);
    mapHeight = static_cast<float>(kBlockSamples * blocksY);
    samplesX = sx;
    samplesY = sy;
    heights = std::move(grid);
    layerRepeat.swap(repeats);
    layerNames.swap(names);
    cloudTextureName.swap(cloud);
    cloudTileSize = tile;
    cloudDarkness = dark;
    patchRecords.swap(records);
    layerWeights.swap(weights);
    // The new patches start unshaded and at full detail: no reset after them.
    buildPatches();
    if (layerCount >= 1 && !layerNames.empty()) loadLayerTextures();
    cloudShadows.reset();
    if (!cloudTextureName.empty() && cloudTileSize > 0.0f)
        cloudShadows = std::make_unique<CloudShadowLayer>(cloudTextureName, blockSize / cloudTileSize, cloudTileSize,
                                                          cloudDarkness);
    // Needs the patches built above, as do the blend textures after it.
    restoreDecals();
    if (layerCount >= 2)
        for (TerrainPatch* p : patches) p->buildBlendTextures(true);
    return TerrainReadError::None;
}

// Replaces the layers and the cloud shadow of a terrain that is already built, since it uses
// blockSize and sampleCount. The count is limited to the shorter of the two lists, so neither is
// read past its end.
void Terrain::setTextureLayers(int32_t count, const std::vector<std::string>& names,
                               const std::vector<float>& tileSizes, const std::string& cloudTexture,
                               float cloudTileSize_, float cloudDarkness_) {
    layerCount = std::clamp(count, 0, std::min<int32_t>(kMaxLayers, int32_t(std::min(names.size(), tileSizes.size()))));
    layerNames.assign(names.begin(), names.begin() + layerCount);
    layerRepeat.assign(size_t(layerCount), 1.0f);
    // Stores how often a texture repeats across a block: spacing 2 makes a block 32 wide, and a
    // tile size of 8 gives 4. A tile size of zero or less leaves the repeat at 1.
    for (int32_t i = 0; i < layerCount; ++i)
        if (tileSizes[size_t(i)] > 0.0f) layerRepeat[size_t(i)] = blockSize / tileSizes[size_t(i)];
    // Weights start at zero and earlier ones are discarded; fewer than two layers need none.
    layerWeights.assign(layerCount >= 2 ? size_t(layerCount - 1) * size_t(sampleCount) : 0u, 0);
    cloudTextureName = cloudTexture;
    cloudTileSize = cloudTileSize_;
    cloudDarkness = cloudDarkness_;
    if (layerCount > 0) loadLayerTextures();
    cloudShadows.reset();
    // A tile size above zero is required because it is a divisor below; otherwise the terrain is
    // left without a cloud layer.
    if (!cloudTextureName.empty() && cloudTileSize > 0.0f)
        cloudShadows =
            std::make_unique<CloudShadowLayer>(cloudTextureName, blockSize / cloudTileSize, cloudTileSize, cloudDarkness);
}
