// Ground decals: a box standing on the ground, clipped against each covered
// patch's own triangles at all five levels of detail so that the decal follows
// the ground at whatever level the patch draws.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "core/math/geometry.h"
#include "core/parallel_work.h"
#include "engine/effects/decal.h"
#include "engine/world/view_state.h"
#include "map/terrain/terrain.h"

namespace {

// A decal whose end lies further back than this is not restored from a save.
constexpr uint32_t kEndedDecalKeepMs = 60000;

// floor(v) held to a small range around a patch, safe to convert.
int32_t floorNear(float v) { return static_cast<int32_t>(std::floor(std::clamp(v, -64.0f, 64.0f))); }
int32_t ceilNear(float v) { return static_cast<int32_t>(std::ceil(std::clamp(v, -64.0f, 64.0f))); }

// The cell range of one level: [lo, hi) in steps of t, within 0..16.
void levelRange(int32_t f0, int32_t f1, int32_t t, int32_t& lo, int32_t& hi) {
    lo = f0 <= 0 ? 0 : (f0 > 16 ? 16 : f0 - f0 % t);
    hi = f1 >= 16 ? 16 : (f1 < 0 ? 0 : (f1 + t - 1) / t * t);
}

// One decal's meshes on one patch, by level, clipped but not yet textured, and
// the level of detail the patch needs at least for it.
struct ClippedDecal {
    std::array<std::unique_ptr<GroundDecalMesh>, TerrainPatch::kLevels> levels;
    int32_t decalLod = 0;
};

// Clips the decal against the patch's triangles at every level. Reads the
// terrain and the patch and writes only `out`, so decals may be clipped on
// threads. False when no level has geometry.
bool clipDecal(const TerrainPatch& patch, const TerrainDecal& decal, uint32_t tag, ClippedDecal& out) {
    const Terrain& t = patch.terrain;
    const float s = t.spacing;
    const float px = static_cast<float>(patch.sampleX) * s, py = static_cast<float>(patch.sampleY) * s;
    const AlignedBox& b = decal.bounds;
    const int32_t fx0 = floorNear((b.minX - px) / s), fx1 = floorNear((b.maxX - px) / s + 1.0f);
    const int32_t fy0 = floorNear((b.minY - py) / s), fy1 = floorNear((b.maxY - py) / s + 1.0f);

    // How close the decal comes to an edge shared with another map patch.
    int32_t margin = 16;
    auto edge = [&](int32_t m) { margin = std::min(margin, std::clamp(m, 0, 16)); };
    if (patch.blockX > 0) edge(fx0);
    if (patch.blockX < t.blocksX - 1) edge(16 - ceilNear((b.maxX - px) / s + 0.999f));
    if (patch.blockY > 0) edge(fy0);
    if (patch.blockY < t.blocksY - 1) edge(16 - ceilNear((b.maxY - py) / s + 0.999f));
    out.decalLod = 4 - static_cast<int32_t>(std::ceil(std::log2(static_cast<double>(margin + 1))));

    bool anyGeometry = false;
    DecalBuilder builder;
    for (int32_t k = 4; k >= 0; --k) {
        const int32_t step = 16 >> k;
        int32_t xa, xb, ya, yb;
        levelRange(fx0, fx1, step, xa, xb);
        levelRange(fy0, fy1, step, ya, yb);
        for (int32_t y = ya; y < yb; y += step)
            for (int32_t x = xa; x < xb; x += step) {
                auto corner = [&](int32_t cx, int32_t cy, float* pos, float* nrm) {
                    const int32_t sx = patch.sampleX + cx, sy = patch.sampleY + cy;
                    pos[0] = px + static_cast<float>(cx) * s;
                    pos[1] = py + static_cast<float>(cy) * s;
                    pos[2] = t.heights.get(sx, sy);
                    const int8_t* n = &t.normals[static_cast<std::size_t>(sy * t.samplesX + sx) * 3];
                    for (int c = 0; c < 3; ++c) nrm[c] = static_cast<float>(n[c]) / 127.0f;
                };
                // Level 1 draws as a fan around the centre: the two cells off
                // its diagonal split along the other diagonal.
                const bool other = k == 1 && (x != y);
                const int32_t tris[2][3][2] = {
                    {{x, y}, {x + step, y}, {other ? x : x + step, y + step}},
                    {{other ? x + step : x, y}, {x + step, y + step}, {x, y + step}},
                };
                for (const auto& tri : tris) {
                    ClipPolygon poly;
                    for (int c = 0; c < 3; ++c) corner(tri[c][0], tri[c][1], poly.inputPositions[c], poly.inputAttributes[c]);
                    appendClippedTriangle(decal.box, poly, builder);
                }
            }
        if (builder.indexCount == 0) continue;
        auto mesh = std::make_unique<GroundDecalMesh>(builder, tag, decal.meshFlag, decal.startTime, decal.endTime);
        mesh->remapTexCoords(decal.texRect[0], decal.texRect[1], decal.texRect[2], decal.texRect[3]);
        out.levels[static_cast<std::size_t>(k)] = std::move(mesh);
        anyGeometry = true;
        builder = DecalBuilder();
    }
    return anyGeometry;
}

// The texture a restore gave its last mesh: the next mesh of the same texture
// shares it rather than looking the name up again.
struct LastDecalTexture {
    const TextureRef* texture = nullptr;
    const std::string* name = nullptr;
    uint32_t mode = 0;
};

// Raises the patch's level of detail for the decal, gives the clipped meshes
// their texture and adds them to the patch's lists, from the coarsest level down.
void keepClippedDecal(TerrainPatch& patch, const TerrainDecal& decal, ClippedDecal& clipped,
                      LastDecalTexture* last) {
    patch.decalLod = std::max(patch.decalLod, clipped.decalLod);
    const uint32_t mode = static_cast<uint32_t>(std::clamp(decal.textureMode, 0, 2));
    for (int32_t k = 4; k >= 0; --k) {
        std::unique_ptr<GroundDecalMesh>& mesh = clipped.levels[static_cast<std::size_t>(k)];
        if (!mesh) continue;
        if (last && last->texture && last->mode == mode && *last->name == decal.textureName) {
            mesh->texture.assign(*last->texture);
        } else {
            mesh->setTexture(decal.textureName, mode);
            if (last) *last = {&mesh->texture, &decal.textureName, mode};
        }
        if (!patch.decalMeshes) patch.decalMeshes = std::make_unique<std::array<TerrainPatch::DecalMeshList, TerrainPatch::kLevels>>();
        (*patch.decalMeshes)[static_cast<std::size_t>(k)].push_back(std::move(mesh));
    }
}

}  // namespace

void Terrain::addDecal(const Vec3& position, int32_t meshFlag, const Vec3* direction, const std::string& textureName,
                       int32_t textureMode, float u0, float v0, float u1, float v1, float width, float length) {
    if (!(width > 0.0f) || !(length > 0.0f) || !std::isfinite(position.x) || !std::isfinite(position.y)) return;
    TerrainDecal d;
    // Projected straight down: the box reaches 500 m above and below the point.
    makeDecalBox(d.box, position, Vec3(0.0f, 0.0f, 1.0f), direction, width, length, 1000.0f / std::max(width, length));
    d.bounds.encloseOrientedBox(d.box, nullptr);
    d.textureName = textureName;
    d.texRect[0] = u0;
    d.texRect[1] = v0;
    d.texRect[2] = u1;
    d.texRect[3] = v1;
    d.textureMode = textureMode;
    d.meshFlag = meshFlag;
    d.startTime = gameTimeNow();
    d.endTime = 0;
    if (!d.isValid()) return;
    const float inv = 1.0f / blockSize;
    auto block = [&](float v) { return static_cast<int32_t>(std::floor(std::clamp(v * inv, -1.0f, 1e4f))); };
    const int32_t bx0 = std::max(0, block(d.bounds.minX)), bx1 = std::min(blocksX - 1, block(d.bounds.maxX));
    const int32_t by0 = std::max(0, block(d.bounds.minY)), by1 = std::min(blocksY - 1, block(d.bounds.maxY));
    for (int32_t by = by0; by <= by1; ++by)
        for (int32_t bx = bx0; bx <= bx1; ++bx) patchAt(bx, by)->applyDecal(d, -1);
}

void Terrain::restoreDecals() {
    const uint32_t now = gameTimeNow();
    for (TerrainPatch* p : patches) {
        std::vector<TerrainDecal>& records = patchRecords[static_cast<std::size_t>(p->recordIndex())].decals;
        std::vector<TerrainDecal> kept;
        kept.reserve(records.size());
        for (TerrainDecal& d : records)
            if (d.endTime == 0 || now < d.endTime || now - d.endTime <= kEndedDecalKeepMs) kept.push_back(std::move(d));
        records.swap(kept);
    }
    // Each record is clipped on its own, reading the terrain and writing only
    // its own slot, so the records (which gather along roads, on few patches)
    // are shared out among threads one by one. The patches' levels, the
    // textures and the mesh lists follow on this thread, patch by patch and
    // record by record as a plain loop would.
    struct Item {
        TerrainPatch* patch;
        const TerrainDecal* decal;
        uint32_t tag;
    };
    std::vector<Item> items;
    for (TerrainPatch* p : patches) {
        const std::vector<TerrainDecal>& records = patchRecords[static_cast<std::size_t>(p->recordIndex())].decals;
        for (std::size_t i = 0; i < records.size(); ++i) items.push_back({p, &records[i], static_cast<uint32_t>(i)});
    }
    std::vector<ClippedDecal> clipped(items.size());
    runSplit(static_cast<int32_t>(items.size()), 32, [&](int32_t first, int32_t last) {
        for (int32_t i = first; i < last; ++i) {
            const Item& item = items[static_cast<std::size_t>(i)];
            clipDecal(*item.patch, *item.decal, item.tag, clipped[static_cast<std::size_t>(i)]);
        }
    });
    LastDecalTexture last;
    for (std::size_t i = 0; i < items.size(); ++i)
        keepClippedDecal(*items[i].patch, *items[i].decal, clipped[i], &last);
    recountDecalCells();
}

void Terrain::recountDecalCells() {
    decalCellsUsed = 0;
    for (TerrainPatch* p : patches)
        for (const TerrainDecal& d : patchRecords[static_cast<std::size_t>(p->recordIndex())].decals)
            decalCellsUsed += decalCells(d, p->sampleX, p->sampleY);
}

uint32_t Terrain::decalCells(const TerrainDecal& decal, int32_t sx, int32_t sy) const {
    return decalCellsAt(decal, spacing, sx, sy);
}

uint32_t Terrain::decalCellsAt(const TerrainDecal& decal, float s, int32_t sx, int32_t sy) {
    const float px = static_cast<float>(sx) * s, py = static_cast<float>(sy) * s;
    const AlignedBox& b = decal.bounds;
    const int32_t fx0 = floorNear((b.minX - px) / s), fx1 = floorNear((b.maxX - px) / s + 1.0f);
    const int32_t fy0 = floorNear((b.minY - py) / s), fy1 = floorNear((b.maxY - py) / s + 1.0f);
    uint32_t cells = 0;
    for (int32_t k = 4; k >= 0; --k) {
        const int32_t step = 16 >> k;
        int32_t xa, xb, ya, yb;
        levelRange(fx0, fx1, step, xa, xb);
        levelRange(fy0, fy1, step, ya, yb);
        if (xb > xa && yb > ya) cells += static_cast<uint32_t>((xb - xa) / step * ((yb - ya) / step));
    }
    return cells;
}

void Terrain::dropEndedDecals() {
    // As the refresh ends decals: never at 0, which means "lasts".
    const uint32_t now = std::max<uint32_t>(gameTimeNow(), 1);
    for (TerrainPatch* p : patches) p->dropEndedDecals(now);
}

void TerrainPatch::dropEndedDecals(uint32_t now) {
    Terrain& t = terrain;
    std::vector<TerrainDecal>& records = t.patchRecords[static_cast<std::size_t>(recordIndex())].decals;
    std::vector<int32_t> place(records.size(), -1);
    std::vector<TerrainDecal> kept;
    kept.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const TerrainDecal& d = records[i];
        if (d.endTime != 0 && d.endTime <= now) {
            const uint64_t cells = t.decalCells(d, sampleX, sampleY);
            t.decalCellsUsed -= std::min(t.decalCellsUsed, cells);
            continue;
        }
        place[i] = static_cast<int32_t>(kept.size());
        kept.push_back(d);
    }
    if (kept.size() == records.size()) return;
    records.swap(kept);
    if (!decalMeshes) return;
    for (DecalMeshList& level : *decalMeshes) {
        level.erase(std::remove_if(level.begin(), level.end(),
                                   [&](const std::unique_ptr<GroundDecalMesh>& m) {
                                       return m->tag >= place.size() || place[m->tag] < 0;
                                   }),
                    level.end());
        for (auto& m : level) m->tag = static_cast<uint32_t>(place[m->tag]);
    }
}

void TerrainPatch::applyDecal(const TerrainDecal& decal, int32_t index) {
    Terrain& t = terrain;
    uint32_t cells = 0;
    if (index < 0) {
        // A new record: within the patch's count and the terrain's cell budget,
        // making room from ended records when needed.
        const std::vector<TerrainDecal>& records = t.patchRecords[static_cast<std::size_t>(recordIndex())].decals;
        cells = t.decalCells(decal, sampleX, sampleY);
        if (cells == 0) return;
        if (records.size() >= Terrain::kMaxPatchDecals) dropEndedDecals(std::max<uint32_t>(gameTimeNow(), 1));
        if (records.size() >= Terrain::kMaxPatchDecals) return;
        if (t.decalCellsUsed + cells > t.decalCellBudget()) t.dropEndedDecals();
        if (t.decalCellsUsed + cells > t.decalCellBudget()) return;
    }
    const int32_t recordIndexOut =
        index >= 0 ? index
                   : static_cast<int32_t>(t.patchRecords[static_cast<std::size_t>(recordIndex())].decals.size());
    ClippedDecal clipped;
    const bool anyGeometry = clipDecal(*this, decal, static_cast<uint32_t>(recordIndexOut), clipped);
    keepClippedDecal(*this, decal, clipped, nullptr);
    if (index < 0 && anyGeometry) {
        t.patchRecords[static_cast<std::size_t>(recordIndex())].decals.push_back(decal);
        t.decalCellsUsed += cells;
    }
}

void TerrainPatch::refreshDecals(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool decalFlag) {
    if (!decalMeshes) return;
    Terrain& t = terrain;
    const uint32_t clock = gameTimeNow();
    // An end time of 0 means "lasts": a decal ended at game time 0 takes 1, and
    // counts as ended from then on, or every later change would lay it again.
    const uint32_t now = std::max<uint32_t>(clock, 1);
    const float s = t.spacing;
    const AlignedBox area(static_cast<float>(x0) * s, static_cast<float>(x1) * s, static_cast<float>(y0) * s,
                          static_cast<float>(y1) * s, -9999.0f, 9999.0f);
    std::vector<TerrainDecal>& records = t.patchRecords[static_cast<std::size_t>(recordIndex())].decals;
    std::vector<uint32_t> ended, rebuilt, relaidInPlace;
    for (std::size_t i = 0; i < records.size(); ++i) {
        TerrainDecal& d = records[i];
        if (now < d.startTime || (d.endTime != 0 && d.endTime <= now) || !intersects(area, d.box)) continue;
        bool inside = decalFlag;
        if (inside) {
            Vec3 c[8];
            d.box.corners(c);
            for (const Vec3& p : c)
                if (p.x < area.minX || p.x > area.maxX || p.y < area.minY || p.y > area.maxY || p.z < area.minZ ||
                    p.z > area.maxZ)
                    inside = false;
        }
        if (!inside && d.startTime == clock) {
            // Laid in this same millisecond (the map being built or loaded, the
            // clock standing): it never showed on the old ground, so it is laid
            // again in place instead of leaving an ended copy behind.
            relaidInPlace.push_back(static_cast<uint32_t>(i));
            continue;
        }
        (inside ? ended : rebuilt).push_back(static_cast<uint32_t>(i));
        d.endTime = now;
    }
    if (ended.empty() && rebuilt.empty() && relaidInPlace.empty()) return;
    auto listed = [](const std::vector<uint32_t>& v, uint32_t i) { return std::find(v.begin(), v.end(), i) != v.end(); };
    for (DecalMeshList& level : *decalMeshes) {
        for (auto& mesh : level)
            if (listed(ended, mesh->tag) || listed(rebuilt, mesh->tag)) mesh->expiryTime = now;
        level.erase(std::remove_if(level.begin(), level.end(),
                                   [&](const std::unique_ptr<GroundDecalMesh>& m) { return listed(relaidInPlace, m->tag); }),
                    level.end());
    }
    for (uint32_t i : relaidInPlace) applyDecal(records[i], static_cast<int32_t>(i));
    // Copies first: laying a new record may drop ended ones and renumber the rest.
    std::vector<TerrainDecal> relaid;
    relaid.reserve(rebuilt.size());
    for (uint32_t i : rebuilt) {
        relaid.push_back(records[i]);
        relaid.back().startTime = now;
        relaid.back().endTime = 0;
    }
    for (const TerrainDecal& copy : relaid) applyDecal(copy, -1);
}
