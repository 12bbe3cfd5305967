// The meshes of a terrain patch at each level of detail, stitched without
// cracks against coarser neighbours by fixed fan tables.
#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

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

// ---- The fixed vertex arrays ----
// The most vertices of one piece of a mesh.
constexpr int32_t kMaxVertices = 34;
// The vertices of a whole patch's mesh at most (the finest level unstitched
// has 16 strips of 34): the front of the arrays is the scratch room a mesh
// without a place of its own is copied into for drawing.
constexpr int32_t kScratchVertices = 1024;
// The vertices the arrays hold before they first grow.
constexpr int32_t kFirstCapacity = 32 * 1024;

// One large set of arrays every kept patch mesh has a place in. The drawing
// pass points OpenGL at them once per frame; a patch drawn again with nothing
// changed draws from its place without copying. The arrays grow only when a
// frame begins (before they are pointed at), so a place never moves under a
// frame; a mesh that found no room draws through the scratch room meanwhile.
struct MeshPool {
    std::vector<float> positions, texCoords, colours;
    std::vector<int8_t> normals;
    int32_t capacity = 0;
    int32_t top = kScratchVertices;  // the first vertex never handed out
    // Free places by size / kPlaceGrain.
    std::vector<std::vector<int32_t>> freePlaces;
    // Vertices asked for since the frame began that found no room, each mesh
    // asking once a frame.
    int64_t wanted = 0;
    uint64_t frames = 0;
    // The mesh without a place whose vertices the scratch room holds; null
    // when none. A mesh lets go of it when built anew or destroyed, so a cache
    // made anew where an old one lay is never taken for it.
    const TerrainMeshCache* held = nullptr;
    // The mesh being built, before it goes to its place.
    TerrainMeshCache::Vertices building;

    void resize(int32_t vertices) {
        capacity = vertices;
        const auto n = static_cast<std::size_t>(vertices);
        positions.resize(3 * n);
        texCoords.resize(2 * n);
        colours.resize(3 * n);
        normals.resize(3 * n);
    }
    MeshPool() { resize(kFirstCapacity); }
};

// Never destroyed: terrains made statically may let go of their places after
// this file's own statics are gone.
MeshPool& pool() {
    static MeshPool* const p = new MeshPool;
    return *p;
}

// Places come in sizes of whole grains, small ones in one small grain, so a
// mesh that changes a little (another stitching at the same level) stays
// where it is.
constexpr int32_t kSmallPlace = 16;
constexpr int32_t kPlaceGrain = 64;

int32_t placeSizeFor(int32_t vertices) {
    return vertices <= kSmallPlace ? kSmallPlace : (vertices + kPlaceGrain - 1) / kPlaceGrain * kPlaceGrain;
}

std::size_t freeListOf(int32_t size) { return static_cast<std::size_t>(size / kSmallPlace); }

void releasePlace(TerrainMeshCache& cache) {
    MeshPool& m = pool();
    if (cache.first < 0) return;
    const std::size_t list = freeListOf(cache.placeSize);
    if (m.freePlaces.size() <= list) m.freePlaces.resize(list + 1);
    m.freePlaces[list].push_back(cache.first);
    cache.first = -1;
    cache.placeSize = 0;
}

// A place of the given size for the cache, from the free ones or the untouched
// room; false (and the room wanted noted) when the arrays are full.
bool takePlace(TerrainMeshCache& cache, int32_t size) {
    MeshPool& m = pool();
    const std::size_t list = freeListOf(size);
    if (list < m.freePlaces.size() && !m.freePlaces[list].empty()) {
        cache.first = m.freePlaces[list].back();
        m.freePlaces[list].pop_back();
    } else if (m.top + size <= m.capacity) {
        cache.first = m.top;
        m.top += size;
    } else {
        m.wanted += size;
        return false;
    }
    cache.placeSize = size;
    return true;
}

// Copies the vertices into the arrays from the given vertex on.
void copyInto(const TerrainMeshCache::Vertices& v, int32_t first) {
    MeshPool& m = pool();
    const auto at = static_cast<std::size_t>(first);
    std::copy(v.positions.begin(), v.positions.end(), m.positions.begin() + static_cast<std::ptrdiff_t>(3 * at));
    std::copy(v.texCoords.begin(), v.texCoords.end(), m.texCoords.begin() + static_cast<std::ptrdiff_t>(2 * at));
    std::copy(v.normals.begin(), v.normals.end(), m.normals.begin() + static_cast<std::ptrdiff_t>(3 * at));
    std::copy(v.colours.begin(), v.colours.end(), m.colours.begin() + static_cast<std::ptrdiff_t>(3 * at));
}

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

TerrainMeshArrays terrainMeshArrays() {
    MeshPool& m = pool();
    return {m.positions.data(), m.texCoords.data(), m.normals.data(), m.colours.data()};
}

TerrainMeshArrays beginTerrainMeshFrame() {
    MeshPool& m = pool();
    if (m.wanted > 0) {
        const int64_t needed = static_cast<int64_t>(m.top) + m.wanted;
        m.resize(static_cast<int32_t>(std::max<int64_t>(2 * static_cast<int64_t>(m.capacity), needed)));
        m.wanted = 0;
    }
    ++m.frames;
    return terrainMeshArrays();
}

int32_t terrainMeshArraysCapacity() { return pool().capacity; }

int32_t terrainMeshScratchVertices() { return kScratchVertices; }

TerrainMeshCache::~TerrainMeshCache() {
    releasePlace(*this);
    if (pool().held == this) pool().held = nullptr;
}

bool TerrainMeshCache::Key::operator==(const Key& o) const {
    return lod == o.lod && std::equal(stitchedTo, stitchedTo + 4, o.stitchedTo) && meshEdits == o.meshEdits &&
           regionEdits == o.regionEdits && colourScale[0] == o.colourScale[0] && colourScale[1] == o.colourScale[1] &&
           colourScale[2] == o.colourScale[2];
}

void TerrainMeshCache::Vertices::clear() {
    positions.clear();
    texCoords.clear();
    colours.clear();
    normals.clear();
}

namespace {

// Appends one piece of the patch's mesh, its samples at the given offsets, to
// the pieces and the vertices being built.
void emit(TerrainMeshCache& cache, const TerrainPatch& p, const TerrainMeshPoint* pts, int32_t n, unsigned mode) {
    const Terrain& t = p.terrain;
    const float* scale = cache.key.colourScale;
    TerrainMeshCache::Vertices& out = pool().building;
    cache.pieces.push_back({mode, n});
    const std::size_t at = out.positions.size() / 3, count = static_cast<std::size_t>(n);
    out.positions.resize(3 * (at + count));
    out.texCoords.resize(2 * (at + count));
    out.normals.resize(3 * (at + count));
    out.colours.resize(3 * (at + count));
    float* position = &out.positions[3 * at];
    float* texCoord = &out.texCoords[2 * at];
    int8_t* normal = &out.normals[3 * at];
    float* colour = &out.colours[3 * at];
    const int8_t* normals = t.normals.data();
    const float* shades = t.shades.data();
    for (int32_t k = 0; k < n; ++k) {
        const int32_t x = p.sampleX + pts[k].x, y = p.sampleY + pts[k].y;
        const std::size_t s = 3 * static_cast<std::size_t>(y * t.samplesX + x);
        position[0] = static_cast<float>(x);
        position[1] = static_cast<float>(y);
        position[2] = t.heights.get(x, y);
        texCoord[0] = static_cast<float>(x) * (1.0f / 16.0f);
        texCoord[1] = static_cast<float>(y) * (1.0f / 16.0f);
        for (std::size_t c = 0; c < 3; ++c) {
            normal[c] = normals[s + c];
            colour[c] = shades[s + c] * scale[c];
        }
        position += 3;
        texCoord += 2;
        normal += 3;
        colour += 3;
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
    key.regionEdits = t.patchMeshEdits(blockX, blockY);
    std::copy(colourScale, colourScale + 3, key.colourScale);
    if (!meshCache) meshCache = std::make_unique<TerrainMeshCache>();
    TerrainMeshCache& cache = *meshCache;
    MeshPool& m = pool();
    if (!cache.valid || !(cache.key == key)) {
        if (m.held == &cache) m.held = nullptr;
        cache.key = key;
        cache.pieces.clear();
        m.building.clear();
        buildMesh(cache);
        ++cache.builds;
        cache.valid = true;
        cache.vertices = static_cast<int32_t>(m.building.positions.size() / 3);
        // Rewritten where it lies while its place is of the size it needs;
        // else it moves to a place of that size.
        const int32_t size = placeSizeFor(cache.vertices);
        if (cache.first >= 0 && cache.placeSize != size) releasePlace(cache);
        if (cache.first >= 0 || takePlace(cache, size)) {
            copyInto(m.building, cache.first);
            cache.unplaced = {};
        } else {
            cache.unplaced = m.building;
        }
    } else if (cache.first < 0 && cache.lastTry != m.frames && takePlace(cache, placeSizeFor(cache.vertices))) {
        // The arrays grew since the mesh found no room.
        copyInto(cache.unplaced, cache.first);
        cache.unplaced = {};
        if (m.held == &cache) m.held = nullptr;
    }
    cache.lastTry = m.frames;
    if (cache.first < 0) {
        // No room for it this frame: the scratch room holds it, once for all
        // its passes.
        if (m.held != &cache) {
            copyInto(cache.unplaced, 0);
            m.held = &cache;
        }
    }
    int32_t first = std::max(cache.first, 0);
    for (const TerrainMeshCache::Piece& piece : cache.pieces) {
        glCalls.drawArrays(piece.mode, first, piece.count);
        first += piece.count;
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
