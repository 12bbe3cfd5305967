/*
 * Builds the terrain quadtree, decides per frame what is visible and at which detail, and answers
 * segment queries against the ground. Quad nodes pass bounds, visibility, queries and rendering
 * down to their children and take their own bounds from them, so bounds must be ready before
 * culling or queries. Visible patches pick a level and put decaled ones in the terrain's lodSet;
 * propagateLod then raises neighbours, so it has to follow the visibility pass and precede
 * drawing. Queries cull by sphere and box first and end in per-cell triangle tests.
 */
#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/world/camera.h"
#include "engine/effects/decal.h"
#include "engine/render/render_state.h"
#include "engine/render/shadow_map.h"
#include "engine/world/view_state.h"
#include "map/terrain/terrain.h"

namespace {

// The detail constant of the level-of-detail rules.
constexpr float kDetail = 20.0f;
// Squared distance within which ground clutter is drawn (400 m).
constexpr float kClutterRangeSq = 160000.0f;

// A single block becomes a leaf, a border patch when it lies outside the map; larger areas split
// again. The leaves write themselves into the terrain's tables while being constructed, so those
// tables must have their size before the tree is built.
std::unique_ptr<TerrainNode> makeChild(Terrain& t, int32_t x, int32_t w, int32_t y, int32_t h) {
    if (w == 1 && h == 1) {
        if (x >= 0 && y >= 0 && x < t.blocksX && y < t.blocksY) return std::make_unique<TerrainPatch>(t, x, y);
        return std::make_unique<TerrainBorderPatch>(t, x, y);
    }
    return std::make_unique<TerrainQuadNode>(t, x, w, y, h);
}

// Rows run over the map plus the border on both sides. With blocksX 4 and border 1 a row holds 6
// entries: block (-1, -1) is entry 0 and block (0, 0) is entry 7.
std::size_t allPatchIndex(const Terrain& t, int32_t bx, int32_t by) {
    const int32_t b = t.border;
    return static_cast<std::size_t>((by + b) * (t.blocksX + 2 * b) + (bx + b));
}

// The near distance is negative when the segment starts inside the sphere. Both are distances to
// the whole sphere, so they bound a hit but do not locate one.
TerrainSegmentCandidate candidateOf(const TerrainNode& node, const Line& segment) {
    const float d = (node.bounds.centre - segment.origin).length();
    return {d - node.bounds.radius, d + node.bounds.radius, &node};
}

// The part [ta, tb] of the segment over the square lo .. hi (x and y); false
// when it never passes over it.
bool clipToColumn(const Line& segment, const float lo[2], const float hi[2], float& ta, float& tb) {
    ta = 0.0f;
    tb = 1.0f;
    const float org[2] = {segment.origin.x, segment.origin.y};
    const float dir[2] = {segment.direction.x, segment.direction.y};
    for (int k = 0; k < 2; ++k) {
        // Parallel to this pair of edges there is nothing to divide by: the origin either lies
        // between them, edges included, or the segment misses.
        if (dir[k] == 0.0f) {
            if (org[k] < lo[k] || org[k] > hi[k]) return false;
            continue;
        }
        float t0 = (lo[k] - org[k]) / dir[k], t1 = (hi[k] - org[k]) / dir[k];
        if (t0 > t1) std::swap(t0, t1);
        // Starting from 0 .. 1 keeps the result on the segment. Origin 0 and direction 10 over the
        // square side 2 .. 4 leave 0.2 .. 0.4.
        ta = std::max(ta, t0);
        tb = std::min(tb, t1);
        if (ta > tb) return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- TerrainNode

bool TerrainNode::isInFrustum(const Camera& camera) const {
    // The tests run from cheap to dear, and the box is looked at only if the sphere straddles some
    // plane.
    if (!intersects(bounds, camera.boundingSphere)) return false;
    bool crossing = false;
    for (int32_t i = 0; i < camera.planeCount; ++i) {
        const float s = camera.planes[i].signedDistance(bounds.centre);
        if (s < -bounds.radius) return false;
        // With radius 5, a centre 3 in front of the plane still crosses it, while one 8 in front
        // lies wholly inside that plane.
        if (s <= bounds.radius) crossing = true;
    }
    if (!crossing) return true;
    if (!intersects(camera.boundingSphere, box)) return false;
    for (int32_t i = 0; i < camera.planeCount; ++i)
        if (camera.planes[i].classifyBox(box.minX, box.maxX, box.minY, box.maxY, box.minZ, box.maxZ) ==
            PlaneSide::Behind)
            return false;
    return true;
}

// The answer for nodes without ground of their own; quad nodes keep it, patches and border patches
// override it.
bool TerrainNode::intersectSegment(const Line&, Vec3&) const { return false; }

// A cheap filter: false is final, but true may still be a miss, because the sphere and the box are
// tested separately and the box against the unbounded line. Exact tests must follow.
bool TerrainNode::mayMeet(const Line& segment) const {
    // The segment's point nearest the sphere's centre lies within the sphere ...
    const Vec3& o = segment.origin;
    const Vec3& d = segment.direction;
    const Vec3 toCentre = bounds.centre - o;
    const float dd = d.dot(d);
    // The clamp keeps the nearest point on the segment. A segment of zero length takes its origin,
    // and the slab test below then asks whether that point is in the box.
    const float along = dd > 0.0f ? std::clamp(toCentre.dot(d) / dd, 0.0f, 1.0f) : 0.0f;
    const Vec3 off = toCentre - d * along;
    if (off.dot(off) > bounds.radius * bounds.radius) return false;
    // ... and the infinite line passes through the box (slabs).
    float lo = -std::numeric_limits<float>::infinity(), hi = std::numeric_limits<float>::infinity();
    const float org[3] = {o.x, o.y, o.z}, dir[3] = {d.x, d.y, d.z};
    const float mins[3] = {box.minX, box.minY, box.minZ}, maxs[3] = {box.maxX, box.maxY, box.maxZ};
    for (int k = 0; k < 3; ++k) {
        if (dir[k] == 0.0f) {
            if (org[k] < mins[k] || org[k] > maxs[k]) return false;
            continue;
        }
        float t0 = (mins[k] - org[k]) / dir[k], t1 = (maxs[k] - org[k]) / dir[k];
        if (t0 > t1) std::swap(t0, t1);
        lo = std::max(lo, t0);
        hi = std::min(hi, t1);
        if (lo > hi) return false;
    }
    return true;
}

// ---------------------------------------------------------------- TerrainQuadNode

TerrainQuadNode::TerrainQuadNode(Terrain& t, int32_t x, int32_t w, int32_t y, int32_t h)
    : TerrainNode(x, y), terrain(t), blocksWide(w), blocksHigh(h) {
    // The first halves take the odd block.
    const int32_t w1 = w - w / 2, h1 = h - h / 2, w2 = w / 2, h2 = h / 2;
    // A width of 5 splits into 3 and 2. The first halves are never empty for a node of at least
    // one block, so child 0 exists, which encloseChildren relies on.
    children[0] = makeChild(t, x, w1, y, h1);
    if (h2 >= 1) children[1] = makeChild(t, x, w1, y + h1, h2);
    if (w >= 2) children[2] = makeChild(t, x + w1, w2, y, h1);
    if (w >= 2 && h2 >= 1) children[3] = makeChild(t, x + w1, w2, y + h1, h2);
    for (const auto& c : children) {
        if (!c) continue;
        // The children are complete by now, so their own flags are final and the answer rises from
        // the leaves. Queries use it to skip subtrees made of border alone.
        if (c->kind() == Kind::Patch) hasMapPatch = 1;
        if (c->kind() == Kind::Quad && static_cast<const TerrainQuadNode&>(*c).hasMapPatch) hasMapPatch = 1;
    }
}

// Children go first, since encloseChildren reads their finished bounds.
void TerrainQuadNode::updateBounds() {
    for (const auto& c : children)
        if (c) c->updateBounds();
    encloseChildren();
}

// Both ends of the block range are inclusive. A node over blocks 4 .. 7 is left alone when bx0 is
// 8. Border patches are passed over because their height is the outside value, not a sample.
void TerrainQuadNode::updateBoundsInBlocks(int32_t bx0, int32_t by0, int32_t bx1, int32_t by1) {
    if (bx1 < blockX || by1 < blockY || bx0 >= blockX + blocksWide || by0 >= blockY + blocksHigh) return;
    for (const auto& c : children) {
        if (!c) continue;
        if (c->kind() == Kind::Quad)
            static_cast<TerrainQuadNode&>(*c).updateBoundsInBlocks(bx0, by0, bx1, by1);
        else if (c->kind() == Kind::Patch && c->blockX >= bx0 && c->blockX <= bx1 && c->blockY >= by0 &&
                 c->blockY <= by1)
            c->updateBounds();
    }
    encloseChildren();
}

// Leaf bounds are taken as they stand, so patches whose heights changed must have been updated
// before.
void TerrainQuadNode::encloseTree() {
    for (const auto& c : children)
        if (c && c->kind() == Kind::Quad) static_cast<TerrainQuadNode&>(*c).encloseTree();
    encloseChildren();
}

void TerrainQuadNode::encloseChildren() {
    std::vector<Sphere> spheres;
    for (const auto& c : children)
        if (c) spheres.push_back(c->bounds);
    bounds.encloseSpheres(spheres, false);
    // The children tile the node's rectangle, so the x and y limits come from the corner children,
    // with the lower-left one standing in when the node is one block wide or high. Only the
    // heights need comparing across all children.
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

// Expects the caller to have found this node in view. Below a culled child the flags keep their
// earlier values; render stops at that child and does not read them, so a leaf's flag counts only
// where the nodes above it are visible.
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

void TerrainQuadNode::collectSegmentCandidates(const Line& segment, TerrainSegmentCandidates& out,
                                               bool includeBorder) const {
    // Without includeBorder a subtree holding nothing but border has no candidates, so it is
    // dropped before any geometry is tested.
    if ((!hasMapPatch && !includeBorder) || !mayMeet(segment)) return;
    for (const auto& c : children)
        if (c) c->collectSegmentCandidates(segment, out, includeBorder);
}

void TerrainQuadNode::collectLineCandidates(const Line& segment, std::vector<const TerrainPatch*>& out) const {
    if (!hasMapPatch || !mayMeet(segment)) return;
    for (const auto& c : children)
        if (c) c->collectLineCandidates(segment, out);
}

// Stops at the first child that reports a hit, in child order, so it says nothing about which hit
// is nearest.
bool TerrainQuadNode::lineHits(const Line& segment) const {
    if (!hasMapPatch || !mayMeet(segment)) return false;
    for (const auto& c : children)
        if (c && c->lineHits(segment)) return true;
    return false;
}

void TerrainQuadNode::render() {
    for (const auto& c : children) {
        if (!c || !c->visible) continue;
        // A patch drawn as an overview quad also has overviewTextured set, so this test has to
        // come first. The casts hold because it is TerrainPatch::updateVisibility that sets these
        // flags; quad and border nodes leave them at 0.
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
    // Both tables hold plain pointers, while the parent quad node owns the patch. The second table
    // covers the map alone and uses the same index as recordIndex.
    t.allPatches[allPatchIndex(t, bx, by)] = this;
    t.patches[static_cast<std::size_t>(by * t.blocksX + bx)] = this;
}

int32_t TerrainPatch::recordIndex() const { return blockY * terrain.blocksX + blockX; }

void TerrainPatch::updateBounds() {
    // 17 samples a side for 16 cells: the last row and column are shared with the next patches, so
    // neighbouring bounds meet without a gap.
    Vec3 points[17 * 17];
    const float s = terrain.spacing;
    int32_t k = 0;
    for (int32_t y = sampleY; y <= sampleY + 16; ++y)
        for (int32_t x = sampleX; x <= sampleX + 16; ++x)
            points[k++] = Vec3(static_cast<float>(x) * s, static_cast<float>(y) * s, terrain.sampleHeight(x, y));
    bounds.enclosePoints(points, 17 * 17, true);
    box.enclosePoints(points, 17 * 17);
}

// Stores squared errors so that updateVisibility can compare them with a squared distance and
// needs no root. A largest error of 0.5 with factor 2 is stored as 0.5. Must run again after
// heights change, or levels are chosen from the old surface.
void TerrainPatch::computeLodErrors(float factor) {
    // The last block column and row stop one sample short.
    const int32_t lastI = blockX == terrain.blocksX - 1 ? 15 : 16;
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
        // Level k steps 16 >> k samples: 2 at level 3, 16 at level 0. Level 4 uses every sample
        // and has no error, hence four entries.
        const int32_t t = 16 >> k;
        const float ft = static_cast<float>(t);
        float fraction[16];
        for (int32_t m = 0; m < t; ++m) fraction[m] = static_cast<float>(m) / ft;
        float worst = 0.0f;
        // cx and cy may reach 16, where a cell starts on the shared edge. Only its samples on that
        // edge belong to the patch, and the limits on mi and mj leave out the rest.
        for (int32_t cy = 0; cy <= lastJ; cy += t)
            for (int32_t cx = 0; cx <= lastI; cx += t) {
                const float h00 = own[cy][cx];
                const float h10 = height(cx + t, cy), h01 = height(cx, cy + t), h11 = height(cx + t, cy + t);
                for (int32_t mj = 0; mj < t && cy + mj <= lastJ; ++mj)
                    for (int32_t mi = 0; mi < t && cx + mi <= lastI; ++mi) {
                        // The cell's own corner lies on the plane, so its error is zero.
                        if (mi == 0 && mj == 0) continue;
                        const float u = fraction[mi], v = fraction[mj];
                        // The diagonal runs from h00 to h11, and both formulas agree on it. With
                        // h11 at 4, the other corners at 0, u 0.25 and v 0.5, the first formula
                        // gives 0.25 * 4 = 1.
                        const float plane = mi < mj ? h00 + v * (h01 - h00) + u * (h11 - h01)
                                                    : h00 + u * (h10 - h00) + v * (h11 - h10);
                        worst = std::max(worst, std::fabs(own[cy + mj][cx + mi] - plane));
                    }
            }
        lodError[k] = worst * worst * factor;
    }
}

// Picks the patch's look for the frame: overview quad, overview texture on its mesh, or layered
// mesh. It rewrites lod from scratch, so it would undo a raise made by propagateLod if run after
// it.
void TerrainPatch::updateVisibility(const Camera& camera) {
    visible = 1;
    Vec3 nearest;
    box.clampPoint(camera.position, nearest);
    // The floor of 1 covers a camera inside the box, where the distance would be zero.
    const float d2 = std::max(1.0f, (camera.position - nearest).lengthSquared());
    const ShadowMap* shadow = viewState.shadowMap;
    // Without a shadow map the patch counts as out of range.
    beyondShadowRange = shadow ? (d2 > shadow->shadowDistanceSq ? 1 : 0) : 1;
    inClutterRange = d2 <= kClutterRangeSq ? 1 : 0;
    // Grows with distance and with a wider view, so the error allowed below grows as details
    // shrink on screen.
    const float a = camera.tanHalfFovYSquared * d2;
    float e = terrain.lodFactor * a;
    // Without the overview picture (no graphics context made it) a far patch
    // keeps drawing its layers rather than an unbound, white texture.
    const bool overviewExists = terrain.hasOverviewPicture();
    // Nearer than 30 units the overview is ruled out. Further off it comes on when e passes 20 and
    // goes off below 0.83 * 20 = 16.6, so a camera hovering near the limit does not make the patch
    // flicker.
    if (!overviewExists || d2 < 900.0f)
        overviewTextured = 0;
    else if (a > 18000.0f)
        overviewTextured = 1;
    else if (overviewTextured)
        overviewTextured = e >= 0.83f * kDetail ? 1 : 0;
    else
        overviewTextured = e > kDetail ? 1 : 0;
    // Done after the overview choice, so it affects the mesh level alone: a patch with decals
    // accepts 1.4 times the error and may get a coarser level.
    if (decalLod != 0) e *= 1.4f;
    // Refines until the error fits. Errors 9, 4, 1, 0.2 with e at 2 stop at level 2. The limit of
    // 4 also keeps the index inside lodError.
    lod = minLod;
    while (lod < 4 && lodError[lod] > e) ++lod;
    if (overviewTextured) {
        overviewQuad = lod == 0 ? 1 : 0;
        // A quad has no mesh to refine, so it skips fixedMinLod and the propagation set.
        if (overviewQuad) return;
    } else {
        overviewQuad = 0;
    }
    lod = std::max(lod, fixedMinLod);
    // The queued flag keeps a patch from entering the set twice.
    if (decalLod != 0 && !queued) {
        queued = 1;
        terrain.lodSet.push_back(this);
    }
    if (overviewTextured) return;
    // A second switch with its own memory: on above 600 * 20 = 12000, off below 10000. Between the
    // two the earlier state stands.
    if (!farHysteresis) {
        if (!(a > 600.0f * kDetail)) return;
        farHysteresis = 1;
    } else if (a < 500.0f * kDetail) {
        farHysteresis = 0;
        return;
    }
    // Far patches with many layers take the overview texture on their mesh: from three layers with
    // four or more texture units, from two with fewer. overviewQuad stays 0, so render files them
    // under overviewMeshes.
    const std::size_t used = terrain.patchRecords[static_cast<std::size_t>(recordIndex())].usedLayers.size();
    if (overviewExists && used > (terrain.textureUnits >= 4 ? 2u : 1u)) overviewTextured = 1;
}

void TerrainPatch::collectSegmentCandidates(const Line& segment, TerrainSegmentCandidates& out, bool) const {
    if (mayMeet(segment)) out.push_back(candidateOf(*this, segment));
}

void TerrainPatch::collectLineCandidates(const Line& segment, std::vector<const TerrainPatch*>& out) const {
    if (mayMeet(segment)) out.push_back(this);
}

bool TerrainPatch::lineHits(const Line& segment) const {
    Vec3 point;
    return mayMeet(segment) && hitCells(segment, false, point);
}

bool TerrainPatch::intersectSegment(const Line& segment, Vec3& point) const { return hitCells(segment, true, point); }

// Clips the segment to the patch, rejects it if it passes above the samples beneath it, then walks
// the cells column by column and looks for a change of sign in its height above each triangle.
// point is written only on a hit.
bool TerrainPatch::hitCells(const Line& segment, bool nearest, Vec3& point) const {
    const Terrain& t = terrain;
    const float s = t.spacing;
    const int32_t n = Terrain::kBlockSamples;
    const float lo[2] = {static_cast<float>(sampleX) * s, static_cast<float>(sampleY) * s};
    const float hi[2] = {static_cast<float>(sampleX + n) * s, static_cast<float>(sampleY + n) * s};
    float ta = 0.0f, tb = 1.0f;
    if (!clipToColumn(segment, lo, hi, ta, tb)) return false;
    const Vec3& o = segment.origin;
    const Vec3& d = segment.direction;
    const Vec3 a = o + d * ta, b = o + d * tb;

    // The samples under the clipped segment: floor of the lower, ceiling of the
    // upper coordinate, within the patch.
    auto sampleRange = [&](float u, float v, int32_t first, int32_t& i0, int32_t& i1) {
        const float l = std::min(u, v) * t.inverseSpacing, h = std::max(u, v) * t.inverseSpacing;
        // Adding 0.9999 before the floor acts as a ceiling that leaves whole numbers alone: 18.3
        // gives 19 and 18 stays 18. The clamp holds rounding errors inside the patch.
        i0 = std::clamp(static_cast<int32_t>(std::floor(l)), first, first + n);
        i1 = std::clamp(static_cast<int32_t>(std::floor(h + 0.9999f)), first, first + n);
    };
    int32_t i0, i1, j0, j1;
    sampleRange(a.x, b.x, sampleX, i0, i1);
    sampleRange(a.y, b.y, sampleY, j0, j1);
    const float lowest = std::min(a.z, b.z);
    bool reachable = false;
    for (int32_t i = i0; i <= i1 && !reachable; ++i)
        for (int32_t j = j0; j <= j1 && !reachable; ++j) reachable = t.heights.get(i, j) >= lowest;
    if (!reachable) return false;

    // The cells between those samples; a segment running exactly along a
    // sample line touches the cells on both sides of it.
    auto cellRange = [&](int32_t s0, int32_t s1, int32_t first, int32_t& c0, int32_t& c1) {
        // Samples 16 .. 19 bound cells 16 .. 18. When both are 18, cells 17 and 18 are taken, cut
        // off at the patch's edge.
        c0 = std::max(s0 == s1 ? s0 - 1 : s0, first);
        c1 = std::min(s0 == s1 ? s1 : s1 - 1, first + n - 1);
    };
    int32_t ci0, ci1, cj0, cj1;
    cellRange(i0, i1, sampleX, ci0, ci1);
    cellRange(j0, j1, sampleY, cj0, cj1);
    // Each cell is two planar triangles split along the diagonal of heightAt;
    // over each the height of the segment above the ground changes linearly, so
    // a change of sign is a hit. The pieces of the segment over the two
    // triangles share their ends, so no hit slips through between them.
    const float inv = t.inverseSpacing;
    // Measured in cells, so subtracting the cell's index gives u and v from 0 to 1 within it.
    const float ox = o.x * inv, oy = o.y * inv, dx = d.x * inv, dy = d.y * inv;
    bool hit = false;
    float best = 0.0f;
    for (int32_t i = ci0; i <= ci1; ++i) {
        // Only the cells of the column that the segment passes over (with a
        // cell to spare on either side against rounding), and only those whose
        // highest corner reaches the segment's lowest point over the column.
        float ta2 = ta, tb2 = tb;
        // A segment with constant x stays in its column, so the whole clipped part counts.
        if (d.x != 0.0f) {
            float t0 = (static_cast<float>(i) * s - o.x) / d.x, t1 = (static_cast<float>(i + 1) * s - o.x) / d.x;
            if (t0 > t1) std::swap(t0, t1);
            ta2 = std::max(ta, t0);
            tb2 = std::min(tb, t1);
            if (ta2 > tb2) continue;
        }
        const float ya = (o.y + d.y * ta2) * inv, yb = (o.y + d.y * tb2) * inv;
        const float low = std::min(o.z + d.z * ta2, o.z + d.z * tb2) - 1e-4f;
        const int32_t jFirst = std::max(cj0, static_cast<int32_t>(std::floor(std::min(ya, yb))) - 1);
        const int32_t jLast = std::min(cj1, static_cast<int32_t>(std::floor(std::max(ya, yb))) + 1);
        for (int32_t j = jFirst; j <= jLast; ++j) {
            const float h00 = t.heights.get(i, j), h10 = t.heights.get(i + 1, j);
            const float h01 = t.heights.get(i, j + 1), h11 = t.heights.get(i + 1, j + 1);
            if (std::max(std::max(h00, h10), std::max(h01, h11)) < low) continue;
            const float fi = static_cast<float>(i), fj = static_cast<float>(j);
            const float cellLo[2] = {fi * s, fj * s}, cellHi[2] = {(fi + 1.0f) * s, (fj + 1.0f) * s};
            float ca = 0.0f, cb = 1.0f;
            if (!clipToColumn(segment, cellLo, cellHi, ca, cb)) continue;
            // The segment enters this cell after the best hit so far, so nothing in it can be
            // nearer.
            if (hit && ca > best) continue;
            // The segment's signed height above the plane of one triangle, split as in
            // computeLodErrors; negative means below ground.
            auto gap = [&](float at, bool upper) {
                const float u = ox + dx * at - fi, v = oy + dy * at - fj;
                const float h =
                    upper ? h00 + v * (h01 - h00) + u * (h11 - h01) : h00 + u * (h10 - h00) + v * (h11 - h10);
                return o.z + d.z * at - h;
            };
            float pieces[3] = {ca, cb, cb};
            int32_t count = 2;
            // Finds where u equals v, the crossing of the diagonal. From u 0.2 and v 0.6 with dx 1
            // and dy 0, that is -(-0.4) / 1 = 0.4. With gd at zero the segment runs parallel to
            // the diagonal and stays one piece.
            const float g0 = (ox - fi) - (oy - fj), gd = dx - dy;
            if (gd != 0.0f) {
                const float tm = -g0 / gd;
                if (tm > ca && tm < cb) pieces[1] = tm, count = 3;
            }
            for (int32_t k = 0; k + 1 < count; ++k) {
                const float pa = pieces[k], pb = pieces[k + 1], mid = 0.5f * (pa + pb);
                // The midpoint picks the triangle because a piece's ends may lie exactly on the
                // diagonal.
                const bool upper = (ox + dx * mid - fi) < (oy + dy * mid - fj);
                const float fa = gap(pa, upper), fb = gap(pb, upper);
                float at;
                // Gaps of 3 and -1 meet the ground 3 / 4 of the way along the piece. Taking fa at
                // zero first also keeps fa - fb from being zero in the division.
                if (fa == 0.0f)
                    at = pa;
                else if (fb == 0.0f || (fa < 0.0f) != (fb < 0.0f))
                    at = pa + (pb - pa) * (fa / (fa - fb));
                else
                    continue;
                if (!nearest) {
                    point = o + d * at;
                    return true;
                }
                if (!hit || at < best) {
                    best = at;
                    point = o + d * at;
                    hit = true;
                }
                break;  // the pieces run in order along the segment
            }
        }
    }
    return hit;
}

// Frees OpenGL objects, so the context must still exist when the tree is torn down. A list number
// of 0 means none was recorded.
TerrainPatch::~TerrainPatch() {
    releaseBlendTextures();
    if (overviewList != 0) glCalls.deleteLists(overviewList, 1);
}

// ---------------------------------------------------------------- TerrainBorderPatch

TerrainBorderPatch::TerrainBorderPatch(Terrain& t, int32_t bx, int32_t by)
    : TerrainNode(bx, by), terrain(t), sampleX(bx * Terrain::kBlockSamples), sampleY(by * Terrain::kBlockSamples) {
    // Entered in allPatches alone; the patches table has no slot for blocks outside the map.
    t.allPatches[allPatchIndex(t, bx, by)] = this;
    // The flat quad of the square at the outside height, in sample units like
    // the patches' meshes.
    displayList = glCalls.genLists(1);
    // OpenGL answers 0 when it cannot make a list; the destructor checks for the same value.
    if (displayList == 0) return;
    const float z = t.heights.outsideValue();
    glCalls.newList(displayList, GL_COMPILE);
    glCalls.begin(GL_QUADS);
    glCalls.normal3f(0.0f, 0.0f, 1.0f);
    const int32_t corners[4][2] = {{0, 0}, {16, 0}, {16, 16}, {0, 16}};
    for (const auto& c : corners) {
        glCalls.texCoord2f(static_cast<float>(c[0]) / 16.0f, static_cast<float>(c[1]) / 16.0f);
        glCalls.vertex3f(static_cast<float>(sampleX + c[0]), static_cast<float>(sampleY + c[1]), z);
    }
    glCalls.end();
    glCalls.endList();
}

TerrainBorderPatch::~TerrainBorderPatch() {
    if (displayList != 0) glCalls.deleteLists(displayList, 1);
}

// Must have run before intersectSegment, which takes the square's limits from the box.
void TerrainBorderPatch::updateBounds() {
    const float s = terrain.spacing, z = terrain.heights.outsideValue();
    const float x0 = static_cast<float>(sampleX) * s, y0 = static_cast<float>(sampleY) * s;
    const float x1 = x0 + 16.0f * s, y1 = y0 + 16.0f * s;
    const Vec3 corners[4] = {Vec3(x0, y0, z), Vec3(x1, y0, z), Vec3(x1, y1, z), Vec3(x0, y1, z + 1e-5f)};
    bounds.enclosePoints(corners, 4, true);
    box.enclosePoints(corners, 4);
}

void TerrainBorderPatch::collectSegmentCandidates(const Line& segment, TerrainSegmentCandidates& out,
                                                  bool includeBorder) const {
    Vec3 entry;
    if (includeBorder && bounds.intersectSegment(segment, entry)) out.push_back(candidateOf(*this, segment));
}

bool TerrainBorderPatch::intersectSegment(const Line& segment, Vec3& point) const {
    const Vec3& o = segment.origin;
    const Vec3& d = segment.direction;
    // A level segment counts as a miss, even one lying in the plane itself, and the division below
    // needs a slope.
    if (d.z == 0.0f) return false;
    const float z = terrain.heights.outsideValue();
    const float t = (z - o.z) / d.z;
    if (!(t >= 0.0f && t <= 1.0f)) return false;
    const Vec3 p = o + d * t;
    if (p.x < box.minX || p.x > box.maxX || p.y < box.minY || p.y > box.maxY) return false;
    // The height is set to the plane's own value, free of the rounding in p.z.
    point = Vec3(p.x, p.y, z);
    return true;
}

// Only queues the patch; the terrain draws the collected border later.
void TerrainBorderPatch::render() { terrain.borderList.push_back(this); }

// ---------------------------------------------------------------- Terrain

void Terrain::propagateLod() {
    // Work through the set until no patch raises a neighbour any more.
    while (!lodSet.empty()) {
        TerrainPatch* p = lodSet.back();
        lodSet.pop_back();
        // Cleared before the neighbours are visited, so the patch can be queued again if a later
        // one raises it.
        p->queued = 0;
        // A patch asks no more of its neighbours than its decals need: with lod 4 and decalLod 2
        // they are raised to 2. A decalLod of 0 raises nothing.
        const int32_t v = std::min(p->lod, p->decalLod);
        if (v <= 0) continue;
        static constexpr int32_t kSteps[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        for (const auto& st : kSteps) {
            TerrainPatch* n = patchAt(p->blockX + st[0], p->blockY + st[1]);
            // Overview quads have no mesh level to raise. Since levels only go up here and v is
            // bounded, the loop comes to an end.
            if (!n || n->overviewQuad || n->lod >= v) continue;
            n->lod = v;
            // Only a visible patch with decals passes the raise on; for others it ends here.
            if (n->visible && n->decalLod != 0 && !n->queued) {
                n->queued = 1;
                lodSet.push_back(n);
            }
        }
    }
}
