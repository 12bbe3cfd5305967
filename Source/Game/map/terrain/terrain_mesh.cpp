// The meshes of a terrain patch at each level of detail, stitched without
// cracks against coarser neighbours by fixed fan tables.
#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/render/render_state.h"
#include "map/terrain/terrain.h"
#include "map/terrain/terrain_mesh.h"

namespace {

// ---- The stitching fan tables ----
// Text form: fans separated by '|', points "x,y" separated by spaces; "a,b .. c,d"
// runs through every integer between along the coordinate that changes.
struct FanText {
    int32_t own, neighbour;
    const char* left;
    const char* right;
};

constexpr FanText kFanTexts[] = {
    {2, 0, "4,8 4,12 0,16 0,0 4,4", "12,8 12,4 16,0 16,16 12,12"},
    {2, 1, "4,8 4,12 0,16 0,8 0,0 4,4", "12,8 12,4 16,0 16,8 16,16 12,12"},
    {3, 0, "0,0 2,2 2,4 2,6 0,16 | 0,16 2,6 2,8 2,10 2,12 2,14",
     "16,16 14,6 14,4 14,2 16,0 | 14,14 14,12 14,10 14,8 14,6 16,16"},
    {3, 1, "0,0 2,2 2,4 0,8 | 0,8 2,4 2,6 2,8 2,10 0,16 | 0,16 2,10 2,12 2,14",
     "16,8 14,4 14,2 16,0 | 16,16 14,10 14,8 14,6 14,4 16,8 | 14,14 14,12 14,10 16,16"},
    {3, 2, "0,0 2,2 2,4 0,4 | 0,4 2,4 2,6 0,8 | 0,8 2,6 2,8 0,12 | 0,12 2,8 2,10 2,12 0,16 | 0,16 2,12 2,14",
     "16,4 14,4 14,2 16,0 | 16,8 14,6 14,4 16,4 | 16,12 14,8 14,6 16,8 | 16,16 14,12 14,10 14,8 16,12 | "
     "14,14 14,12 16,16"},
    {4, 0, "0,0 1,1 .. 1,7 0,16 | 0,16 1,7 .. 1,15", "16,16 15,7 .. 15,1 16,0 | 15,15 .. 15,7 16,16"},
    {4, 1, "0,0 1,1 .. 1,4 0,8 | 0,8 1,4 .. 1,11 0,16 | 0,16 1,11 .. 1,15",
     "16,8 15,4 .. 15,1 16,0 | 16,16 15,11 .. 15,4 16,8 | 15,15 .. 15,11 16,16"},
    {4, 2, "0,0 1,1 1,2 0,4 | 0,4 1,2 .. 1,6 0,8 | 0,8 1,6 .. 1,9 0,12 | 0,12 1,9 .. 1,13 0,16 | 0,16 1,13 .. 1,15",
     "16,4 15,2 15,1 16,0 | 16,8 15,6 .. 15,2 16,4 | 16,12 15,9 .. 15,6 16,8 | 16,16 15,13 .. 15,9 16,12 | "
     "15,15 .. 15,13 16,16"},
    {4, 3,
     "0,0 1,1 1,2 0,2 | 0,2 1,2 1,3 0,4 | 0,4 1,3 1,4 1,5 0,6 | 0,6 1,5 1,6 1,7 0,8 | 0,8 1,7 1,8 0,10 | "
     "0,10 1,8 1,9 1,10 0,12 | 0,12 1,10 1,11 1,12 0,14 | 0,14 1,12 1,13 1,14 0,16 | 0,16 1,14 1,15",
     "16,2 15,2 15,1 16,0 | 16,4 15,3 15,2 16,2 | 16,6 15,5 15,4 15,3 16,4 | 16,8 15,7 15,6 15,5 16,6 | "
     "16,10 15,8 15,7 16,8 | 16,12 15,10 15,9 15,8 16,10 | 16,14 15,12 15,11 15,10 16,12 | "
     "16,16 15,14 15,13 15,12 16,14 | 15,15 15,14 16,16"},
};

std::vector<TerrainFan> parseFans(const char* text) {
    std::vector<TerrainFan> fans(1);
    const char* p = text;
    bool range = false;
    while (*p) {
        if (*p == ' ') {
            ++p;
        } else if (*p == '|') {
            fans.emplace_back();
            ++p;
        } else if (p[0] == '.' && p[1] == '.') {
            range = true;
            p += 2;
        } else {
            char* end = nullptr;
            const int32_t x = static_cast<int32_t>(std::strtol(p, &end, 10));
            const int32_t y = static_cast<int32_t>(std::strtol(end + 1, &end, 10));
            p = end;
            TerrainFan& fan = fans.back();
            if (range && !fan.empty()) {
                // Every point strictly between the last one and this one.
                const TerrainMeshPoint a = fan.back();
                const int32_t dx = x > a.x ? 1 : (x < a.x ? -1 : 0), dy = y > a.y ? 1 : (y < a.y ? -1 : 0);
                for (int32_t cx = a.x + dx, cy = a.y + dy; cx != x || cy != y; cx += dx, cy += dy)
                    fan.push_back({static_cast<int8_t>(cx), static_cast<int8_t>(cy)});
            }
            range = false;
            fan.push_back({static_cast<int8_t>(x), static_cast<int8_t>(y)});
        }
    }
    return fans;
}

// Quarter turn that takes the left band to the top and the right band to the bottom.
std::vector<TerrainFan> turned(const std::vector<TerrainFan>& fans) {
    std::vector<TerrainFan> out = fans;
    for (TerrainFan& f : out)
        for (TerrainMeshPoint& p : f) p = {p.y, static_cast<int8_t>(16 - p.x)};
    return out;
}

struct FanTables {
    // [own 2..4][neighbour 0..3][side]
    std::vector<TerrainFan> sides[5][4][4];
    FanTables() {
        for (const FanText& t : kFanTexts) {
            auto& s = sides[t.own][t.neighbour];
            s[static_cast<int>(TerrainSide::Left)] = parseFans(t.left);
            s[static_cast<int>(TerrainSide::Right)] = parseFans(t.right);
            s[static_cast<int>(TerrainSide::Top)] = turned(s[static_cast<int>(TerrainSide::Left)]);
            s[static_cast<int>(TerrainSide::Bottom)] = turned(s[static_cast<int>(TerrainSide::Right)]);
        }
    }
};

const FanTables& fanTables() {
    static const FanTables tables;
    return tables;
}

// ---- The shared vertex arrays ----
// The most vertices of one piece of a mesh.
constexpr int32_t kMaxVertices = 34;
// The arrays hold a whole patch's mesh, its pieces one after another (the
// finest level unstitched has 16 strips of 34).
constexpr int32_t kHeldVertices = 1024;
float positions[kHeldVertices * 3];
float texCoords[kHeldVertices * 2];
int8_t normalBytes[kHeldVertices * 3];
float colours[kHeldVertices * 3];
// The mesh cache whose vertices the arrays hold; null when none. A cache is
// built before it first draws, and its building lets go of the arrays, so a
// cache made anew where an old one lay is never taken for it.
const TerrainMeshCache* heldMesh = nullptr;
float colourScale[3] = {1.0f, 1.0f, 1.0f};

}  // namespace

void setTerrainColourScale(float r, float g, float b) {
    colourScale[0] = r;
    colourScale[1] = g;
    colourScale[2] = b;
}

const std::vector<TerrainFan>& terrainStitchFans(int32_t own, int32_t neighbour, TerrainSide side) {
    static const std::vector<TerrainFan> none;
    if (own < 2 || own > 4 || neighbour < 0 || neighbour >= own) return none;
    return fanTables().sides[own][neighbour][static_cast<int>(side)];
}

TerrainMeshArrays terrainMeshArrays() { return {positions, texCoords, normalBytes, colours}; }

bool TerrainMeshCache::Key::operator==(const Key& o) const {
    return lod == o.lod && std::equal(stitchedTo, stitchedTo + 4, o.stitchedTo) && meshEdits == o.meshEdits &&
           colourScale[0] == o.colourScale[0] && colourScale[1] == o.colourScale[1] &&
           colourScale[2] == o.colourScale[2];
}

namespace {

// Appends one piece of the patch's mesh, its samples at the given offsets, to the cache.
void emit(TerrainMeshCache& cache, const TerrainPatch& p, const TerrainMeshPoint* pts, int32_t n, unsigned mode) {
    const Terrain& t = p.terrain;
    const float* scale = cache.key.colourScale;
    cache.pieces.push_back({mode, n});
    for (int32_t k = 0; k < n; ++k) {
        const int32_t x = p.sampleX + pts[k].x, y = p.sampleY + pts[k].y;
        const std::size_t s = static_cast<std::size_t>(y * t.samplesX + x);
        cache.positions.push_back(static_cast<float>(x));
        cache.positions.push_back(static_cast<float>(y));
        cache.positions.push_back(t.heights.get(x, y));
        cache.texCoords.push_back(static_cast<float>(x) * (1.0f / 16.0f));
        cache.texCoords.push_back(static_cast<float>(y) * (1.0f / 16.0f));
        for (int c = 0; c < 3; ++c) {
            cache.normals.push_back(t.normals[3 * s + static_cast<std::size_t>(c)]);
            cache.colours.push_back(t.shades[3 * s + static_cast<std::size_t>(c)] * scale[c]);
        }
    }
}

TerrainMeshPoint pt(int32_t x, int32_t y) { return {static_cast<int8_t>(x), static_cast<int8_t>(y)}; }

}  // namespace

void TerrainPatch::drawMesh() {
    const Terrain& t = terrain;
    TerrainMeshCache::Key key;
    key.lod = lod;
    if (lod > 0) {
        // Neighbour levels across the four edges; none where no patch lies in the map.
        const TerrainPatch* nb[4] = {
            blockX > 0 ? t.patchAt(blockX - 1, blockY) : nullptr,              // left
            blockY < t.blocksY - 1 ? t.patchAt(blockX, blockY + 1) : nullptr,  // top
            blockX < t.blocksX - 1 ? t.patchAt(blockX + 1, blockY) : nullptr,  // right
            blockY > 0 ? t.patchAt(blockX, blockY - 1) : nullptr,              // bottom
        };
        for (int side = 0; side < 4; ++side)
            if (nb[side] && nb[side]->lod < lod) key.stitchedTo[side] = nb[side]->lod;
    }
    key.meshEdits = t.meshEdits;
    std::copy(colourScale, colourScale + 3, key.colourScale);
    if (!meshCache) meshCache = std::make_unique<TerrainMeshCache>();
    TerrainMeshCache& cache = *meshCache;
    if (!cache.valid || !(cache.key == key)) {
        if (heldMesh == &cache) heldMesh = nullptr;
        cache.key = key;
        cache.pieces.clear();
        cache.positions.clear();
        cache.texCoords.clear();
        cache.colours.clear();
        cache.normals.clear();
        buildMesh(cache);
        cache.valid = true;
    }
    // The passes of a patch draw its mesh one after another: the vertices go
    // into the arrays once, and each pass draws the pieces where they lie.
    const std::size_t total = cache.positions.size() / 3;
    if (total <= static_cast<std::size_t>(kHeldVertices)) {
        if (heldMesh != &cache) {
            std::copy(cache.positions.begin(), cache.positions.end(), positions);
            std::copy(cache.texCoords.begin(), cache.texCoords.end(), texCoords);
            std::copy(cache.normals.begin(), cache.normals.end(), normalBytes);
            std::copy(cache.colours.begin(), cache.colours.end(), colours);
            heldMesh = &cache;
        }
        int32_t first = 0;
        for (const TerrainMeshCache::Piece& piece : cache.pieces) {
            glCalls.drawArrays(piece.mode, first, piece.count);
            first += piece.count;
        }
        return;
    }
    // A mesh too large to hold (none is) goes piece by piece.
    heldMesh = nullptr;
    std::size_t v = 0;
    for (const TerrainMeshCache::Piece& piece : cache.pieces) {
        const std::size_t n = static_cast<std::size_t>(piece.count);
        std::copy_n(&cache.positions[3 * v], 3 * n, positions);
        std::copy_n(&cache.texCoords[2 * v], 2 * n, texCoords);
        std::copy_n(&cache.normals[3 * v], 3 * n, normalBytes);
        std::copy_n(&cache.colours[3 * v], 3 * n, colours);
        v += n;
        glCalls.drawArrays(piece.mode, 0, piece.count);
    }
}

void TerrainPatch::buildMesh(TerrainMeshCache& cache) const {
    TerrainMeshPoint v[kMaxVertices];
    if (lod <= 0) {
        const TerrainMeshPoint q[4] = {pt(0, 0), pt(16, 0), pt(16, 16), pt(0, 16)};
        emit(cache, *this, q, 4, GL_TRIANGLE_FAN);
        return;
    }
    const int32_t* stitchedTo = cache.key.stitchedTo;
    auto coarser = [&](int side) { return stitchedTo[side] >= 0; };
    if (lod == 1) {
        int32_t n = 0;
        v[n++] = pt(8, 8);
        v[n++] = pt(0, 0);
        if (!coarser(3)) v[n++] = pt(8, 0);
        v[n++] = pt(16, 0);
        if (!coarser(2)) v[n++] = pt(16, 8);
        v[n++] = pt(16, 16);
        if (!coarser(1)) v[n++] = pt(8, 16);
        v[n++] = pt(0, 16);
        if (!coarser(0)) v[n++] = pt(0, 8);
        v[n++] = pt(0, 0);
        emit(cache, *this, v, n, GL_TRIANGLE_FAN);
        return;
    }
    const int32_t step = 16 >> lod, cells = 16 / step;
    const bool stitched = coarser(0) || coarser(1) || coarser(2) || coarser(3);
    if (!stitched) {
        for (int32_t y = 0; y < 16; y += step) {
            int32_t n = 0;
            for (int32_t x = 16; x >= 0; x -= step) {
                v[n++] = pt(x, y);
                v[n++] = pt(x, y + step);
            }
            emit(cache, *this, v, n, GL_TRIANGLE_STRIP);
        }
        return;
    }
    // Inner strips, leaving a band one cell wide along every edge.
    for (int32_t y = step; y <= 16 - 2 * step; y += step) {
        int32_t n = 0;
        for (int32_t x = 16 - step; x >= step; x -= step) {
            v[n++] = pt(x, y);
            v[n++] = pt(x, y + step);
        }
        emit(cache, *this, v, n, GL_TRIANGLE_STRIP);
    }
    for (int side = 0; side < 4; ++side) {
        if (coarser(side)) {
            const auto& fans = terrainStitchFans(lod, stitchedTo[side], static_cast<TerrainSide>(side));
            for (auto f = fans.rbegin(); f != fans.rend(); ++f)
                emit(cache, *this, f->data(), static_cast<int32_t>(f->size()), GL_TRIANGLE_FAN);
            continue;
        }
        int32_t n = 0;
        const int32_t s = step;
        switch (static_cast<TerrainSide>(side)) {
            case TerrainSide::Left:
                v[n++] = pt(0, 0);
                for (int32_t k = 1; k < cells; ++k) {
                    v[n++] = pt(s, k * s);
                    v[n++] = pt(0, k * s);
                }
                v[n++] = pt(0, 16);
                break;
            case TerrainSide::Top:
                v[n++] = pt(0, 16);
                for (int32_t k = 1; k < cells; ++k) {
                    v[n++] = pt(k * s, 16 - s);
                    v[n++] = pt(k * s, 16);
                }
                v[n++] = pt(16, 16);
                break;
            case TerrainSide::Right:
                v[n++] = pt(16, 16);
                for (int32_t k = 1; k < cells; ++k) {
                    v[n++] = pt(16 - s, 16 - k * s);
                    v[n++] = pt(16, 16 - k * s);
                }
                v[n++] = pt(16, 0);
                break;
            case TerrainSide::Bottom:
                v[n++] = pt(16, 0);
                for (int32_t k = 1; k < cells; ++k) {
                    v[n++] = pt(16 - k * s, s);
                    v[n++] = pt(16 - k * s, 0);
                }
                v[n++] = pt(0, 0);
                break;
        }
        emit(cache, *this, v, n, GL_TRIANGLE_STRIP);
    }
}

void TerrainPatch::drawOverview() {
    // Drawn this frame like any other patch: the clutter and the decals that
    // stand on it follow.
    drawn = 1;
    if (overviewList != 0) {
        glCalls.callList(overviewList);
        return;
    }
    overviewList = glCalls.genLists(1);
    if (overviewList == 0) return;
    const Terrain& t = terrain;
    const Terrain::OverviewTexture& o = t.overview;
    const float su = 1.0f / static_cast<float>(std::max(1, o.texelsX * o.samplesPerTexelX));
    const float sv = 1.0f / static_cast<float>(std::max(1, o.texelsY * o.samplesPerTexelY));
    glCalls.newList(overviewList, GL_COMPILE_AND_EXECUTE);
    glCalls.begin(GL_TRIANGLE_FAN);
    const int32_t corners[4][2] = {{0, 0}, {16, 0}, {16, 16}, {0, 16}};
    for (const auto& c : corners) {
        const int32_t x = sampleX + c[0], y = sampleY + c[1];
        const int8_t* n = &t.normals[static_cast<std::size_t>(y * t.samplesX + x) * 3];
        glCalls.normal3b(n[0], n[1], n[2]);
        const float u = static_cast<float>(x) * su, v = static_cast<float>(y) * sv;
        glCalls.multiTexCoord2f(GL_TEXTURE0, u, v);
        glCalls.multiTexCoord2f(GL_TEXTURE1, u, v);
        glCalls.vertex3f(static_cast<float>(x), static_cast<float>(y), t.heights.get(x, y));
    }
    glCalls.end();
    glCalls.endList();
}
