/*
 * Draws the map's linear obstacles from lists kept between draws. While the camera stays put the
 * stored lists are drawn again; once it moves, the pieces load their looks, the cache is emptied,
 * and each piece in view files itself either as a model or as textured quads. Quads take their
 * corners from the piece's outline through a table of point indexes per shape. The caches own
 * neither the pieces nor the textures they point at, so they must be reset before a piece is
 * destroyed.
 */
#include "map/obstacles/obstacle_drawing.h"

#include <GL/glew.h>

#include <cmath>

#include "engine/effects/bump_map_effect.h"
#include "engine/world/camera.h"
#include "engine/images/image.h"
#include "engine/models/model_instance.h"
#include "engine/render/render_state.h"
#include "engine/world/view_state.h"
#include "map/obstacles/linear_obstacle.h"

ObstacleDrawView obstacleDrawView;

namespace {

ObstacleDrawCache shadowCache, viewCache;

bool near(float a, float b) { return std::fabs(a - b) <= 0.01f; }
bool near(const Vec3& a, const Vec3& b) { return near(a.x, b.x) && near(a.y, b.y) && near(a.z, b.z); }

// One side of the outline (a to b) or one vertex of a top, by point index.
struct Side {
    uint8_t a, b;
};
struct EndSide {
    uint8_t arm, a, b;
};
struct TopCorner {
    uint8_t point;
    float s, t;
};
struct Top {
    TopCorner c[4];
};
struct ShapeFaces {
    std::vector<Side> sides;
    std::vector<EndSide> ends;
    std::vector<Top> tops;
};

const Top kBarTop{{{2, 1, 1}, {3, 0, 1}, {4, 0, 0}, {5, 1, 0}}};
const Top kStemTop{{{9, 1, 1}, {6, 0, 1}, {7, 0, 0}, {8, 1, 0}}};
const Top kCrossTop{{{12, 1, 1}, {13, 0, 1}, {10, 0, 0}, {11, 1, 0}}};
// The bend is two quads that share the edge between points 4 and 5, where s is 0.5 in both, so the
// texture runs on across the joint.
const std::vector<Top> kCornerTops = {Top{{{7, 0, 0}, {5, 0.5f, 0}, {4, 0.5f, 1}, {8, 0, 1}}},
                                      Top{{{3, 1, 1}, {4, 0.5f, 1}, {5, 0.5f, 0}, {6, 1, 0}}}};
const std::vector<Top> kWideTTops = {Top{{{8, 0, 0}, {4, 0.5f, 0}, {5, 0.5f, 1}, {7, 0, 1}}},
                                     Top{{{6, 1, 1}, {5, 0.5f, 1}, {4, 0.5f, 0}, {3, 1, 0}}},
                                     Top{{{5, 1, 1}, {9, 0.5f, 1}, {10, 0.5f, 0}, {11, 1, 0}}}};

// The faces of each shape: sides, ends (added while the arm is open) and tops.
const ShapeFaces& facesOf(uint32_t shape) {
    // These tables are built on the first call, which must come after this file's globals are
    // initialised, since kCornerTops and kWideTTops are copied in.
    static const ShapeFaces none;
    static const ShapeFaces bar{{{4, 5}, {2, 3}}, {{0, 5, 2}, {1, 3, 4}}, {kBarTop}};
    static const ShapeFaces corner{{{7, 5}, {5, 6}, {4, 8}, {3, 4}}, {{0, 6, 3}, {1, 8, 7}}, kCornerTops};
    static const ShapeFaces tee{{{7, 8}, {9, 6}, {4, 5}, {2, 3}}, {{2, 8, 9}, {0, 5, 2}, {1, 3, 4}},
                                {kBarTop, kStemTop}};
    static const ShapeFaces cross{{{12, 13}, {10, 11}, {7, 8}, {9, 6}, {4, 5}, {2, 3}},
                                  {{3, 11, 12}, {2, 8, 9}, {0, 5, 2}, {1, 3, 4}},
                                  {kBarTop, kStemTop, kCrossTop}};
    static const ShapeFaces wideTee{{{5, 9}, {10, 11}, {5, 7}, {6, 5}, {8, 4}, {4, 3}},
                                    {{0, 3, 6}, {1, 9, 10}, {2, 7, 8}},
                                    kWideTTops};
    // Extends wideTee by a fourth arm, so wideTee has to be declared above it. The 2 sides, 1 end
    // and 1 top added here make 8, 4 and 4.
    static const ShapeFaces wideCross = [] {
        ShapeFaces f{{{12, 13}, {14, 5}}, {{3, 13, 14}}, kWideTTops};
        f.sides.insert(f.sides.end(), wideTee.sides.begin(), wideTee.sides.end());
        f.ends.insert(f.ends.end(), wideTee.ends.begin(), wideTee.ends.end());
        f.tops.push_back(Top{{{14, 0, 0}, {5, 0.5f, 0}, {12, 0.5f, 1}, {13, 0, 1}}});
        return f;
    }();
    switch (shape) {
        case 1:
        case 2:
        case 10:
        case 11: return bar;
        case 3:
        case 4:
        case 5: return corner;
        case 6: return tee;
        case 7: return wideTee;
        case 8: return cross;
        case 9: return wideCross;
        default: return none;
    }
}

// Sphere wholly behind one of the frustum planes (a crossing sphere stays).
bool outsideView(const Camera& camera, const Sphere& s) {
    // The cheaper sphere test comes first and compares squares to avoid a root: radii 3 and 50
    // reject a centre distance above 53.
    const Sphere& view = camera.boundingSphere;
    const Vec3 d = s.centre - view.centre;
    const float reach = s.radius + view.radius;
    if (d.dot(d) > reach * reach) return true;
    return !camera.sphereInFrustum(s);
}

}  // namespace

bool ObstacleDrawCache::matches(const Camera& camera) const {
    // Only the camera is compared. A change of pieces, zoom, detail scale or shadow distance goes
    // unnoticed here and needs invalidateObstacleDrawCache or resetObstacleDrawCaches.
    return near(position, camera.position) && near(forward, camera.forward) && near(up, camera.up) &&
           near(fov, camera.fovY);
}

void ObstacleDrawCache::store(const Camera& camera) {
    position = camera.position;
    forward = camera.forward;
    up = camera.up;
    fov = camera.fovY;
}

void ObstacleDrawCache::clear() {
    groups.clear();
    models.clear();
    // This points into groups, so it may not outlive them. The camera state is kept, which lets
    // collectLinearObstacles store first and clear afterwards.
    current = nullptr;
}

size_t ObstacleDrawCache::quadCount() const {
    size_t n = 0;
    for (const auto& [key, group] : groups) n += group.quads.size();
    return n;
}

ObstacleDrawCache& obstacleDrawCache(bool shadowPass) { return shadowPass ? shadowCache : viewCache; }

void invalidateObstacleDrawCache() {
    // A shift of 1 is far beyond the 0.01 tolerance, so the same camera no longer matches. The old
    // lists stay until the next collection clears them.
    shadowCache.position.x += 1.0f;
    viewCache.position.x += 1.0f;
}

void resetObstacleDrawCaches() {
    for (ObstacleDrawCache* c : {&shadowCache, &viewCache}) {
        c->clear();
        c->position.x = -1e24f;
    }
}

// ---- The piece's side ----------------------------------------------------------------

void LinearObstacle::useQuadGroup(ObstacleDrawCache& cache, const TextureRef& texture,
                                  const std::string& name) const {
    // Map entries do not move when others are added, so current stays valid until the groups are
    // cleared. The first piece to open a group lends its texture reference.
    ObstacleQuadGroup& g = cache.groups[{name, mirrored != 0}];
    if (!g.texture) g.texture = &texture;
    cache.current = &g;
}

void LinearObstacle::addWallQuads(ObstacleDrawCache& cache, bool far) const {
    const ShapeFaces& f = facesOf(shape);
    // Sides, ends and tops share this rise so that their edges meet: a height of 2 gives 2.25.
    const float rise = type().height + 0.25f;
    // Writes to whichever group is current when called, so useQuadGroup must run first; the ends
    // share the sides' group because the switch to the top texture comes later.
    auto side = [&](uint8_t a, uint8_t b) {
        const Vec3& pa = outline[a];
        const Vec3& pb = outline[b];
        ObstacleQuad q;
        q.v[0] = {pa, 1, 0};
        q.v[1] = {pb, 0, 0};
        q.v[2] = {pb + Vec3(0, 0, rise), 0, 1};
        q.v[3] = {pa + Vec3(0, 0, rise), 1, 1};
        cache.current->quads.push_back(q);
    };
    useQuadGroup(cache, sideTexture, sideTextureName());
    for (const Side& s : f.sides) side(s.a, s.b);
    if (far) return;
    for (const EndSide& e : f.ends)
        if (!neighbours[e.arm]) side(e.a, e.b);
    useQuadGroup(cache, topTexture, topTextureName());
    for (const Top& t : f.tops) {
        ObstacleQuad q;
        for (int i = 0; i < 4; ++i) q.v[i] = {outline[t.c[i].point] + Vec3(0, 0, rise), t.c[i].s, t.c[i].t};
        cache.current->quads.push_back(q);
    }
}

void LinearObstacle::collect(ObstacleDrawCache& cache, const Vec3& cameraPosition, bool picking) {
    if (destroyed) return;
    const float dist = (position - cameraPosition).length();
    const float scale = obstacleDrawView.detailScale > 0.0f ? obstacleDrawView.detailScale : 1.0f;
    const float eff = dist * obstacleDrawView.zoomFactor / scale;
    // Both limits below must be reached. At height 2 with zoom and scale 1, a piece 1000 away
    // passes 600 but not 1400 and stays; at zoom 2 its eff is 2000 and it is dropped.
    const float height = type().height;
    // Small pieces vanish early.
    if (!picking && dist >= 300.0f * height && eff >= 700.0f * height) return;
    if (eff < 600.0f && hasModel()) {
        cache.models.emplace(kind, this);
        return;
    }
    // A piece with a model gets here only from eff 600 up, so it adds its sides alone. Others keep
    // ends and top up to 175: distance 400 at scale 2 and zoom 1 gives 200, hence sides only.
    addWallQuads(cache, eff > 175.0f);
}

// ---- Collecting and drawing -----------------------------------------------------------------

bool collectLinearObstacles(const std::vector<LinearObstacle*>& pieces, bool shadowPass, const Camera& camera,
                            float shadowDistanceSq) {
    ObstacleDrawCache& cache = obstacleDrawCache(shadowPass);
    if (cache.matches(camera)) return false;
    cache.store(camera);
    cache.clear();
    const bool picking = viewState.selectionPicking != 0;
    for (LinearObstacle* p : pieces) {
        if (!p) continue;
        if (shadowPass) {
            // Pieces up to 1.2 times the shadow distance are kept, 1.44 being 1.2 squared: a
            // distance of 100 lets in pieces up to 120.
            const Vec3 d = p->position - camera.position;
            if (d.dot(d) > 1.44f * shadowDistanceSq) continue;
        }
        if (camera.frustumValid && outsideView(camera, p->bounds)) continue;
        p->collect(cache, camera.position, picking);
    }
    return true;
}

void drawLinearObstacles(const std::vector<LinearObstacle*>& pieces, bool shadowPass, const Camera& camera,
                         float shadowDistanceSq) {
    // Its uniforms only while its program is the current one (bump mapping may be off).
    if (bumpMapEffect && bumpMapEffect->inUse) bumpMapEffect->bindMaterial(0);
    ObstacleDrawCache& cache = obstacleDrawCache(shadowPass);
    // This has to be asked before collectLinearObstacles, which stores the camera and would make
    // the answer true.
    if (!cache.matches(camera))
        for (LinearObstacle* p : pieces)
            if (p) p->loadLooks();
    collectLinearObstacles(pieces, shadowPass, camera, shadowDistanceSq);
    for (auto& [kind, piece] : cache.models) {
        if (!piece->model) continue;
        if (piece->allArmsJoined())
            for (MeshInstance* cap : piece->endcapNodes) {
                cap->skipSelfOnce = 1;
                cap->skipChildrenOnce = 1;
            }
        piece->model->draw(piece->position, 1.0f);
    }
    if (cache.groups.empty()) return;
    const int cull = refreshCullModeCache();
    beginQuadBatch();
    for (auto& [key, group] : cache.groups) {
        if (!group.texture) continue;
        bindQuadBatchTexture(*group.texture, true);
        const bool mirrored = key.second;
        // A mirrored footprint turns its faces the other way. The cached mode
        // is 0 (off), 1 (back faces culled) or 2 (front faces culled), not a
        // GL face name.
        if (mirrored) {
            // Mode 1 switches to front faces here and returns to back faces after the group; mode
            // 2 does the reverse. The return matters because an unmirrored group of the next
            // texture may follow.
            glCalls.cullFace(cull == 1 ? GL_FRONT : GL_BACK);
            setQuadBatchReverseWinding(true);
        }
        for (const ObstacleQuad& q : group.quads) drawBatchedQuad(q.v[0], q.v[1], q.v[2], q.v[3]);
        if (mirrored) {
            glCalls.cullFace(cull == 2 ? GL_FRONT : GL_BACK);
            setQuadBatchReverseWinding(false);
        }
    }
    endQuadBatch();
}
