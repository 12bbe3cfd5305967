/*
 * Splits the terrain into a tree whose inner nodes halve an area of blocks down to map patches and
 * flat border patches, and decides for each view which nodes are drawn and how finely. Bounds are
 * built from the leaves upward and must be current before updateVisibility walks down from the
 * root, culling children and choosing levels of detail. That walk also fills the terrain's lodSet,
 * which propagateLod empties while raising neighbouring patches. render then follows the flags the
 * walk left and hands overview and border patches to lists held by the terrain.
 */
#include <algorithm>
#include <cmath>

#include "engine/camera.h"
#include "engine/decal.h"
#include "engine/render_state.h"
#include "engine/shadow_map.h"
#include "engine/view_state.h"
#include "map/terrain.h"

namespace {

// The detail constant of the level-of-detail rules.
constexpr float kDetail = 20.0f;
// Squared distance within which ground clutter is drawn (400 m).
constexpr float kClutterRangeSq = 160000.0f;

// Only a 1 by 1 area becomes a leaf. Its position decides the type, because TerrainPatch registers
// itself in an array that is indexed by map blocks alone.
std::unique_ptr<TerrainNode> makeChild(Terrain& t, int32_t x, int32_t w, int32_t y, int32_t h) {
    if (w == 1 && h == 1) {
        if (x >= 0 && y >= 0 && x < t.blocksX && y < t.blocksY) return std::make_unique<TerrainPatch>(t, x, y);
        return std::make_unique<TerrainBorderPatch>(t, x, y);
    }
    return std::make_unique<TerrainQuadNode>(t, x, w, y, h);
}

// Shifts both coordinates by the border width so that negative block numbers give valid indices.
// With blocksX 4 and border 2 a row is 8 long: block (-2, -2) gives 0 and block (0, 0) gives 18.
std::size_t allPatchIndex(const Terrain& t, int32_t bx, int32_t by) {
    const int32_t b = t.border;
    return static_cast<std::size_t>((by + b) * (t.blocksX + 2 * b) + (bx + b));
}

}  // namespace

// ---------------------------------------------------------------- TerrainNode

bool TerrainNode::isInFrustum(const Camera& camera) const {
    // The tests run from cheap to costly: sphere against sphere, sphere against planes, and the
    // box only where these leave the answer open.
    if (!intersects(bounds, camera.boundingSphere)) return false;
    bool crossing = false;
    for (int32_t i = 0; i < camera.planeCount; ++i) {
        const float s = camera.planes[i].signedDistance(bounds.centre);
        if (s < -bounds.radius) return false;
        if (s <= bounds.radius) crossing = true;
    }
    // No plane cuts the node's sphere and none has it behind, so the node is wholly inside and the
    // box tests can be skipped.
    if (!crossing) return true;
    if (!intersects(camera.boundingSphere, box)) return false;
    for (int32_t i = 0; i < camera.planeCount; ++i)
        if (camera.planes[i].classifyBox(box.minX, box.maxX, box.minY, box.maxY, box.minZ, box.maxZ) ==
            PlaneSide::Behind)
            return false;
    // A box that is behind no single plane counts as visible even if it lies just outside a corner
    // of the frustum, so the test errs towards drawing.
    return true;
}

// ---------------------------------------------------------------- TerrainQuadNode

TerrainQuadNode::TerrainQuadNode(Terrain& t, int32_t x, int32_t w, int32_t y, int32_t h)
    : TerrainNode(x, y), terrain(t), blocksWide(w), blocksHigh(h) {
    // The first halves take the odd block.
    const int32_t w1 = w - w / 2, h1 = h - h / 2, w2 = w / 2, h2 = h / 2;
    // Slot 0 is low x and low y, 1 high y, 2 high x, 3 both. A width of 5 splits into 3 and 2; a
    // width of 1 leaves slots 2 and 3 empty. Slot 0 is filled in every case, and updateBounds
    // relies on that.
    children[0] = makeChild(t, x, w1, y, h1);
    if (h2 >= 1) children[1] = makeChild(t, x, w1, y + h1, h2);
    if (w >= 2) children[2] = makeChild(t, x + w1, w2, y, h1);
    if (w >= 2 && h2 >= 1) children[3] = makeChild(t, x + w1, w2, y + h1, h2);
    for (const auto& c : children) {
        if (!c) continue;
        if (c->kind() == Kind::Patch) hasMapPatch = 1;
        if (c->kind() == Kind::Quad && static_cast<const TerrainQuadNode&>(*c).hasMapPatch) hasMapPatch = 1;
    }
}

void TerrainQuadNode::updateBounds() {
    std::vector<Sphere> spheres;
    for (const auto& c : children)
        if (c) {
            // Children go first, because the parent's sphere and box are built from theirs.
            c->updateBounds();
            spheres.push_back(c->bounds);
        }
    bounds.encloseSpheres(spheres, false);
    // A missing neighbour falls back to slot 0, which then spans the node's full width or height
    // itself.
    const TerrainNode& ll = *children[0];
    const TerrainNode& lr = children[2] ? *children[2] : ll;
    const TerrainNode& ul = children[1] ? *children[1] : ll;
    float lo = ll.box.minZ, hi = ll.box.maxZ;
    for (const auto& c : children)
        if (c) {
            lo = std::min(lo, c->box.minZ);
            hi = std::max(hi, c->box.maxZ);
        }
    box.set(ll.box.minX, lr.box.maxX, ll.box.minY, ul.box.maxY, lo, hi);
}

// Assumes the caller has already accepted this node. A rejected child has only its own flag
// cleared; flags deeper down keep their older values, which render does not reach because it stops
// at the hidden child.
void TerrainQuadNode::updateVisibility(const Camera& camera) {
    visible = 1;
    for (const auto& c : children) {
        if (!c) continue;
        if (c->isInFrustum(camera))
            c->updateVisibility(camera);
        else
            c->visible = 0;
    }
}

void TerrainQuadNode::render() {
    for (const auto& c : children) {
        if (!c || !c->visible) continue;
        // A patch drawn as a quad also has overviewTextured set, so overviewQuad has to be tested
        // first.
        if (c->overviewQuad)
            terrain.overviewQuads.push_back(static_cast<TerrainPatch*>(c.get()));
        else if (c->overviewTextured)
            terrain.overviewMeshes.push_back(static_cast<TerrainPatch*>(c.get()));
        else
            c->render();
    }
}

// ---------------------------------------------------------------- TerrainPatch

TerrainPatch::TerrainPatch(Terrain& t, int32_t bx, int32_t by)
    : TerrainNode(bx, by), terrain(t), sampleX(bx * Terrain::kBlockSamples), sampleY(by * Terrain::kBlockSamples) {
    t.allPatches[allPatchIndex(t, bx, by)] = this;
    t.patches[static_cast<std::size_t>(by * t.blocksX + bx)] = this;
    // Reads height samples, so the terrain's heights must be in place before the tree is built.
    computeLodErrors(1.0f);
}

int32_t TerrainPatch::recordIndex() const { return blockY * terrain.blocksX + blockX; }

// A block has 16 sample steps and therefore 17 samples a side; the last row and column are shared
// with the next block.
void TerrainPatch::updateBounds() {
    Vec3 points[17 * 17];
    const float s = terrain.spacing;
    int32_t k = 0;
    for (int32_t y = sampleY; y <= sampleY + 16; ++y)
        for (int32_t x = sampleX; x <= sampleX + 16; ++x)
            points[k++] = Vec3(static_cast<float>(x) * s, static_cast<float>(y) * s, terrain.sampleHeight(x, y));
    bounds.enclosePoints(points, 17 * 17, true);
    box.enclosePoints(points, 17 * 17);
}

void TerrainPatch::computeLodErrors(float factor) {
    // The last block column and row stop one sample short.
    const int32_t lastI = blockX == terrain.blocksX - 1 ? 15 : 16;
    // A last index of 15 keeps the error test on samples the map has.
    const int32_t lastJ = blockY == terrain.blocksY - 1 ? 15 : 16;
    // The patch's samples are read once; a coarse cell on the last row or column
    // reaches into the next block, whose samples are asked for as they come.
    float own[17][17];
    for (int32_t j = 0; j <= 16; ++j)
        for (int32_t i = 0; i <= 16; ++i) own[j][i] = terrain.sampleHeight(sampleX + i, sampleY + j);
    const auto height = [&](int32_t i, int32_t j) {
        return (i <= 16 && j <= 16) ? own[j][i] : terrain.sampleHeight(sampleX + i, sampleY + j);
    };
    // Each level's cells in turn: the cell's corners, then the height error of
    // every sample inside it against the cell's two triangles.
    for (int32_t k = 3; k >= 0; --k) {
        // Level 0 has one cell of 16 steps and level 3 cells of 2 steps. Level 4 uses every
        // sample, so it has no error to store.
        const int32_t t = 16 >> k;
        const float ft = static_cast<float>(t);
        float fraction[16];
        for (int32_t m = 0; m < t; ++m) fraction[m] = static_cast<float>(m) / ft;
        float worst = 0.0f;
        for (int32_t cy = 0; cy <= lastJ; cy += t)
            for (int32_t cx = 0; cx <= lastI; cx += t) {
                const float h00 = own[cy][cx];
                const float h10 = height(cx + t, cy), h01 = height(cx, cy + t), h11 = height(cx + t, cy + t);
                for (int32_t mj = 0; mj < t && cy + mj <= lastJ; ++mj)
                    for (int32_t mi = 0; mi < t && cx + mi <= lastI; ++mi) {
                        // The cell's first corner lies exactly on the plane and cannot add an
                        // error.
                        if (mi == 0 && mj == 0) continue;
                        const float u = fraction[mi], v = fraction[mj];
                        // The cell is split along the diagonal from h00 to h11. With t = 2, the
                        // sample at mi = 1, mj = 0 is compared with the mean of h00 and h10, and
                        // the one at (1, 1) with the mean of h00 and h11.
                        const float plane = mi < mj ? h00 + v * (h01 - h00) + u * (h11 - h01)
                                                    : h00 + u * (h10 - h00) + v * (h11 - h10);
                        worst = std::max(worst, std::fabs(own[cy + mj][cx + mi] - plane));
                    }
            }
        // Stored squared, since updateVisibility compares it with a limit that grows with the
        // squared distance.
        lodError[k] = worst * worst * factor;
    }
}

void TerrainPatch::updateVisibility(const Camera& camera) {
    visible = 1;
    Vec3 nearest;
    box.clampPoint(camera.position, nearest);
    // The lower bound of 1 keeps the error limit above zero when the camera is inside the box.
    const float d2 = std::max(1.0f, (camera.position - nearest).lengthSquared());
    const ShadowMap* shadow = viewState.shadowMap;
    beyondShadowRange = shadow ? (d2 > shadow->shadowDistanceSq ? 1 : 0) : 1;
    inClutterRange = d2 <= kClutterRangeSq ? 1 : 0;
    const float a = camera.tanHalfFovYSquared * d2;
    float e = terrain.lodFactor * a;
    // Closer than 30 m the overview texture is off, and beyond a = 18000 it is on. In between it
    // switches on above e = 20 and off below 16.6, so a patch near the limit does not flicker.
    if (d2 < 900.0f)
        overviewTextured = 0;
    else if (a > 18000.0f)
        overviewTextured = 1;
    else if (overviewTextured)
        overviewTextured = e >= 0.83f * kDetail ? 1 : 0;
    else
        overviewTextured = e > kDetail ? 1 : 0;
    // Applied after the overview choice, so decals loosen the error limit for the level without
    // moving the texture switch.
    if (decalLod != 0) e *= 1.4f;
    lod = minLod;
    while (lod < 4 && lodError[lod] > e) ++lod;
    if (overviewTextured) {
        overviewQuad = lod == 0 ? 1 : 0;
        if (overviewQuad) return;
    } else {
        overviewQuad = 0;
    }
    // Raised only after the quad decision, so a fixed minimum does not stop a distant patch from
    // becoming a quad.
    lod = std::max(lod, fixedMinLod);
    // The queued flag keeps a patch from entering lodSet twice.
    if (decalLod != 0 && !queued) {
        queued = 1;
        terrain.lodSet.push_back(this);
    }
    if (overviewTextured) return;
    // A second switch with its own dead band: on above a = 12000, off below 10000. While it is on,
    // a patch with more ground layers than the limit for the texture units takes the overview
    // texture, but as a mesh, since overviewQuad stays 0.
    if (!farHysteresis) {
        if (!(a > 600.0f * kDetail)) return;
        farHysteresis = 1;
    } else if (a < 500.0f * kDetail) {
        farHysteresis = 0;
        return;
    }
    const std::size_t used = terrain.patchRecords[static_cast<std::size_t>(recordIndex())].usedLayers.size();
    if (used > (terrain.textureUnits >= 4 ? 2u : 1u)) overviewTextured = 1;
}

TerrainPatch::~TerrainPatch() {
    releaseBlendTextures();
    // List number 0 means that no list was made.
    if (overviewList != 0) glCalls.deleteLists(overviewList, 1);
}

// ---------------------------------------------------------------- TerrainBorderPatch

TerrainBorderPatch::TerrainBorderPatch(Terrain& t, int32_t bx, int32_t by)
    : TerrainNode(bx, by), terrain(t), sampleX(bx * Terrain::kBlockSamples), sampleY(by * Terrain::kBlockSamples) {
    t.allPatches[allPatchIndex(t, bx, by)] = this;
}

TerrainBorderPatch::~TerrainBorderPatch() {
    if (displayList != 0) glCalls.deleteLists(displayList, 1);
}

// Border ground is flat at the height given for points outside the map, so four corners are enough
// and no samples are read.
void TerrainBorderPatch::updateBounds() {
    const float s = terrain.spacing, z = terrain.heights.outsideValue();
    const float x0 = static_cast<float>(sampleX) * s, y0 = static_cast<float>(sampleY) * s;
    const float x1 = x0 + 16.0f * s, y1 = y0 + 16.0f * s;
    const Vec3 corners[4] = {Vec3(x0, y0, z), Vec3(x1, y0, z), Vec3(x1, y1, z), Vec3(x0, y1, z + 1e-5f)};
    bounds.enclosePoints(corners, 4, true);
    box.enclosePoints(corners, 4);
}

void TerrainBorderPatch::render() { terrain.borderList.push_back(this); }

// ---------------------------------------------------------------- Terrain

void Terrain::propagateLod() {
    // Work through the set until no patch raises a neighbour any more.
    while (!lodSet.empty()) {
        TerrainPatch* p = lodSet.back();
        lodSet.pop_back();
        // Cleared on removal so that the patch can be queued again if a later neighbour raises it.
        p->queued = 0;
        // A patch passes on no more than its decalLod: with lod 4 and decalLod 3, a neighbour at 1
        // is raised to 3. If that neighbour's decalLod is 2, it passes on only 2.
        const int32_t v = std::min(p->lod, p->decalLod);
        if (v <= 0) continue;
        static constexpr int32_t kSteps[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        for (const auto& st : kSteps) {
            TerrainPatch* n = patchAt(p->blockX + st[0], p->blockY + st[1]);
            // Levels are only raised here, never lowered, which is what lets the loop come to an
            // end.
            if (!n || n->overviewQuad || n->lod >= v) continue;
            n->lod = v;
            if (n->visible && n->decalLod != 0 && !n->queued) {
                n->queued = 1;
                lodSet.push_back(n);
            }
        }
    }
}
