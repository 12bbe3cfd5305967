/*
 * Draws a RubbleField in two ways: piles through a shared, textured model, and wall pieces as
 * shaded triangles built anew for each call. drawRubbleField first asks whether the pile model
 * exists; if not, buildRubbleMesh adds the piles to the triangle mesh as heaps. The model
 * instances are made on first use and kept in a cache of the current resource manager, one for
 * each look, so their transform must be set before each draw. Looks and heap shapes follow from
 * the pile's id and yaw alone.
 */
#include "structures/rubble_draw.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "core/io/resource_manager.h"
#include "engine/images/texture_cache.h"
#include "engine/models/model_cache.h"
#include "engine/models/model_instance.h"
#include "structures/rubble.h"

namespace {

// The light the colours are shaded by: from high in the south-west.
const Vec3 kLight = Vec3(-0.4f, -0.5f, 0.77f);

uint8_t lit(uint8_t c, float k) { return uint8_t(std::clamp(float(c) * k, 0.0f, 255.0f)); }

void appendShadedTriangle(std::vector<BuildingVertex>& out, const Vec3& a, const Vec3& b, const Vec3& c, ShadeColour col) {
    Vec3 n = (b - a).cross(c - a);
    const float len = n.length();
    // A triangle without area has no normal, so it is left out before the division by its length.
    if (!(len > 0.0f)) return;
    n = n * (1.0f / len);
    // The absolute value makes the shade independent of the corner order. A level face gets 0.45 +
    // 0.55 * 0.77 = 0.87, and a face edge-on to the light keeps 0.45.
    const float k = 0.45f + 0.55f * std::fabs(n.dot(kLight));
    for (const Vec3* p : {&a, &b, &c})
        out.push_back({p->x, p->y, p->z, n.x, n.y, n.z, lit(col.r, k), lit(col.g, k), lit(col.b, k), 255});
}

// The corners must go round the quad in order, since it is split along the line from a to c.
void appendShadedQuad(std::vector<BuildingVertex>& out, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d,
                      ShadeColour col) {
    appendShadedTriangle(out, a, b, c, col);
    appendShadedTriangle(out, a, c, d, col);
}

// A fixed little sequence per pile, so a pile looks the same every frame.
float pileNoise(uint32_t id, uint32_t k) {
    uint32_t h = id * 2654435761u ^ (k + 1) * 40503u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    // The low 16 bits give a value from 0 to 1, both ends included.
    return float(h & 0xFFFF) / 65535.0f;
}

void appendPile(std::vector<BuildingVertex>& out, const Rubble& r, bool detail) {
    constexpr int kRing = 9;
    const ShadeColour dust{146, 136, 120}, brick{140, 78, 58}, timber{92, 68, 46};
    const float radii[3] = {2.1f, 1.3f, 0.5f}, heights[3] = {0.0f, 0.6f, 1.05f};
    Vec3 ring[3][kRing];
    for (int l = 0; l < 3; ++l)
        for (int i = 0; i < kRing; ++i) {
            const float a = r.yaw + 6.2831853f * float(i) / kRing;
            // Each ring point has its own noise index, 0 to 26, and its radius varies between 0.8
            // and 1.15 of the ring's.
            const float rad = radii[l] * (0.8f + 0.35f * pileNoise(r.id, uint32_t(l * kRing + i)));
            ring[l][i] = r.position + Vec3(rad * std::cos(a), rad * std::sin(a), heights[l]);
        }
    for (int l = 0; l < 2; ++l)
        for (int i = 0; i < kRing; ++i) {
            const int j = (i + 1) % kRing;
            // One quad in three is brick. Adding the ring number shifts the pattern, so the brick
            // faces of the two bands do not stand above each other.
            appendShadedQuad(out, ring[l][i], ring[l][j], ring[l + 1][j], ring[l + 1][i], (i + l) % 3 ? dust : brick);
        }
    const Vec3 peak = r.position + Vec3(0.0f, 0.0f, 1.25f);
    for (int i = 0; i < kRing; ++i) appendShadedTriangle(out, ring[2][i], ring[2][(i + 1) % kRing], peak, dust);
    if (!detail) return;
    // A broken beam across the heap.
    Matrix4x3 beam;
    // Index 40 lies outside the indices used by the rings, so the beam's angle has its own noise
    // value.
    beam.setRotationZ(r.yaw + 3.0f * pileNoise(r.id, 40));
    beam.m[9] = r.position.x;
    beam.m[10] = r.position.y;
    beam.m[11] = r.position.z + 0.75f;
    appendShadedBlock(out, beam, Vec3(1.5f, 0.1f, 0.1f), timber);
}

// Piles come in this many looks (every pairing of three heap skins with two
// detail skins).
constexpr uint16_t kPileLooks = 6;

// Walks the whole node tree and swaps textures by the base mesh's texture name; nodes with another
// texture, or without a base, keep what they have.
void dressPile(MeshInstance& node, const RubblePileSkins& skins) {
    if (const MeshNode* base = node.base()) {
        if (base->textureName == kRubbleSkin) node.setTexture(0, skins.heap, 1);
        else if (base->textureName == kRubbleDetailSkin) node.setTexture(0, skins.detail, 1);
    }
    for (auto& child : node.children) dressPile(*child, skins);
}

// The pile model in each look, kept beside the resource manager whose data it
// was loaded from: its nodes and textures live in that manager's caches.
class RubblePileLooks final : public ResourceCache {
public:
    explicit RubblePileLooks(ResourceManager& resources) {
        // The caches the instances hold from are made first, so that they go last.
        TextureCache::of(resources);
        ModelCache::of(resources);
        present = resources.hasModel(kRubbleModel);
        heapVariants = countTextureVariants(kRubbleSkin);
        detailVariants = countTextureVariants(kRubbleDetailSkin);
    }
    MeshInstance* look(uint16_t pileId) {
        if (!present) return nullptr;
        // Piles 3 and 9 share slot 3. Whichever asks first dresses it, which works because
        // rubblePileSkins uses the id only through the same remainder.
        std::unique_ptr<MeshInstance>& slot = looks[pileId % kPileLooks];
        if (!slot) {
            slot = std::make_unique<MeshInstance>();
            slot->loadModel(kRubbleModel, true);
            dressPile(*slot, rubblePileSkins(pileId, heapVariants, detailVariants));
        }
        return slot.get();
    }

private:
    bool present = false;
    int32_t heapVariants = 0, detailVariants = 0;
    std::array<std::unique_ptr<MeshInstance>, kPileLooks> looks;
};

void hideNodeOnce(MeshInstance& model, const char* name) {
    // The root is excluded, so a model whose own name matches is not hidden as a whole.
    if (MeshInstance* n = model.findNode(name); n != nullptr && n != &model) n->skipSelfOnce = n->skipChildrenOnce = 1;
}

}  // namespace

RubblePileSkins rubblePileSkins(uint16_t pileId, int32_t heapVariants, int32_t detailVariants) {
    // With 3 heap and 2 detail variants the six looks give every pairing once: id 7 has look 1 and
    // takes index 1 of both, while look 3 takes heap 0 and detail 1.
    const int32_t look = pileId % kPileLooks;
    auto pick = [look](const char* base, int32_t variants) {
        // The test also keeps a count of 0 out of the remainder.
        return variants > 0 ? textureVariantName(base, look % variants) : std::string(base);
    };
    return {pick(kRubbleSkin, heapVariants), pick(kRubbleDetailSkin, detailVariants)};
}

MeshInstance* rubblePileModel(uint16_t pileId) {
    ResourceManager* resources = ResourceManager::current();
    // The cache owns the instance; callers borrow it and must not delete it.
    return resources ? resources->cache<RubblePileLooks>().look(pileId) : nullptr;
}

void appendShadedBlock(std::vector<BuildingVertex>& out, const Matrix4x3& place, const Vec3& half, ShadeColour c) {
    Vec3 k[8];
    // The bits of the index choose the corner: bit 0 for x, bit 1 for y, bit 2 for z, so corner 5
    // is +x, -y, +z. The six faces below rely on this numbering.
    for (int i = 0; i < 8; ++i)
        k[i] = place.transformPoint(
            Vec3((i & 1) ? half.x : -half.x, (i & 2) ? half.y : -half.y, (i & 4) ? half.z : -half.z));
    appendShadedQuad(out, k[0], k[2], k[3], k[1], c);
    appendShadedQuad(out, k[4], k[5], k[7], k[6], c);
    appendShadedQuad(out, k[0], k[1], k[5], k[4], c);
    appendShadedQuad(out, k[2], k[6], k[7], k[3], c);
    appendShadedQuad(out, k[0], k[4], k[6], k[2], c);
    appendShadedQuad(out, k[1], k[3], k[7], k[5], c);
}

float wallPieceRadius(const WallDebrisPiece& piece) {
    // Measured from the foot of the piece, so the full height counts rather than half: size 4 and
    // height 3 give 5. The 0.5 m minimum matches the slab's half width in buildRubbleMesh.
    return std::sqrt(std::max(0.5f, piece.size) * std::max(0.5f, piece.size) + piece.storeyHeight * piece.storeyHeight);
}

void buildRubbleMesh(const RubbleField& field, std::vector<BuildingVertex>& out, const RubbleSight& sight,
                     bool piles) {
    out.clear();
    auto seen = [&](const Vec3& centre, float radius) { return sight ? sight(centre, radius) : RubbleDrawn::Detailed; };
    if (piles)
        for (const Rubble& r : field.piles())
            if (const RubbleDrawn d = seen(r.position, Rubble::kBoundingRadius); d != RubbleDrawn::Hidden)
                appendPile(out, r, d == RubbleDrawn::Detailed);
    const ShadeColour wall{168, 156, 138}, damaged{120, 104, 90};
    for (const WallDebrisPiece& p : field.wallPieces()) {
        if (seen(p.position, wallPieceRadius(p)) == RubbleDrawn::Hidden) continue;
        Matrix4x3 m;
        m.setRotation(p.orientation);
        // The piece's foot is its position: the slab stands up from it.
        const Vec3 up = m.transformPoint(Vec3(0.0f, 0.0f, 0.5f * p.storeyHeight)) - m.transformPoint(Vec3());
        m.m[9] = p.position.x + up.x;
        m.m[10] = p.position.y + up.y;
        m.m[11] = p.position.z + up.z;
        // The block takes half sizes, so the slab is 0.3 m thick and at least 1 m wide.
        appendShadedBlock(out, m, Vec3(std::max(0.5f, p.size), 0.15f, 0.5f * p.storeyHeight),
                          p.textureOverride ? damaged : wall);
    }
}

void drawRubbleField(const RubbleField& field, const RubbleSight& sight) {
    // Without a pile model in the data (a bare test set-up) the piles fall back
    // to shaded heaps with the wall pieces.
    const bool modelled = !field.piles().empty() && rubblePileModel(field.piles().front().id) != nullptr;
    if (modelled)
        for (const Rubble& r : field.piles()) {
            const RubbleDrawn d = sight ? sight(r.position, Rubble::kBoundingRadius) : RubbleDrawn::Detailed;
            MeshInstance* model = d == RubbleDrawn::Hidden ? nullptr : rubblePileModel(r.id);
            if (model == nullptr) continue;
            Matrix4x3 place;
            place.setRotationZ(r.yaw);
            place.m[9] = r.position.x;
            place.m[10] = r.position.y;
            place.m[11] = r.position.z;
            // Piles of one look share this instance, so the transform is written anew for each
            // pile just before its draw.
            model->transform = place;
            model->hasTransform = 1;
            // Far piles leave their beams and bricks out.
            if (d == RubbleDrawn::Plain) hideNodeOnce(*model, "detail");
            model->draw(r.position, 1.0f);
        }
    std::vector<BuildingVertex> mesh;
    // The piles go into the mesh only when the model did not draw them; otherwise they would
    // appear twice.
    buildRubbleMesh(field, mesh, sight, !modelled);
    drawShadedTriangles(mesh);
}
