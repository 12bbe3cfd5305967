// Which ground textures a map shows, how their layers are weighted tile by tile,
// and the overview picture of the whole map.
#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>

#include "core/parallel_work.h"
#include "engine/render/graphics_caps.h"
#include "engine/images/image.h"
#include "engine/render/render_state.h"
#include "map/battle_map.h"
#include "map/terrain/overview_rows.h"
#include "map/terrain/terrain_types.h"

namespace {

constexpr uint32_t kPieceKeepsTile = 108;

uint32_t textureOfTile(uint32_t terrain) { return groundTextureOfTerrain(terrain); }

}  // namespace

BattleMap::GroundTextureUse BattleMap::collectGroundTextures(const std::vector<MapSquare>& squares,
                                                              uint32_t baseTexture,
                                                              const std::function<uint32_t(uint32_t)>& pieceTexture) const {
    GroundTextureUse out;
    out[baseTexture] += 0;
    for (const MapSquare& sq : squares) {
        for (int32_t y = 8 * sq.y; y < 8 * sq.y + 8; ++y)
            for (int32_t x = 8 * sq.x; x < 8 * sq.x + 8; ++x)
                if (tileInside(x, y)) ++out[textureOfTile(terrainAt(x, y))];
        if (sq.overlayPiece != 0 && pieceTexture) {
            const uint32_t t = pieceTexture(sq.overlayPiece);
            if (t < kGroundTextureCount) out[t] += 64;
        }
    }
    return out;
}

void BattleMap::loadGroundTextures(const std::set<uint32_t>& textures, uint32_t baseTexture, float cloudCover,
                                   uint32_t fogClass) {
    GroundTextureUse use;
    for (uint32_t row : textures) use[row] = 1;
    loadGroundTextures(use, baseTexture, cloudCover, fogClass);
}

void BattleMap::loadGroundTextures(const GroundTextureUse& textures, uint32_t baseTexture, float cloudCover,
                                   uint32_t fogClass) {
    groundLayers.clear();
    // Which rows keep a layer of their own: all of them while they fit, else the
    // base texture and then the rows that cover the most tiles.
    std::set<uint32_t> own;
    for (const auto& [row, tiles] : textures)
        if (row < kGroundTextureCount) own.insert(row);
    if (own.size() > size_t(kMaxLayers)) {
        std::vector<std::pair<uint64_t, uint32_t>> ranked;  // (tiles, row)
        for (uint32_t row : own)
            if (row != baseTexture) ranked.emplace_back(textures.at(row), row);
        std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        const bool base = own.count(baseTexture) != 0;
        own.clear();
        if (base) own.insert(baseTexture);
        for (const auto& r : ranked) {
            if (own.size() >= size_t(kMaxLayers)) break;
            own.insert(r.second);
        }
    }
    std::vector<std::string> names;
    std::vector<float> sizes;
    const float scale = blockSize / 16.0f;
    auto addGroundLayer = [&](uint32_t row) {
        if (groundLayers.count(row)) return;
        groundLayers[row] = int32_t(names.size());
        names.emplace_back(groundTextureTable[row].name);
        sizes.push_back(groundTextureTable[row].tileSize * scale);
    };
    if (own.count(baseTexture)) addGroundLayer(baseTexture);
    for (uint32_t row : own) addGroundLayer(row);
    // The others take their stand-in's layer.
    for (const auto& [row, tiles] : textures) {
        if (row >= kGroundTextureCount || groundLayers.count(row)) continue;
        int32_t layer = 0;
        for (uint32_t r = groundTextureStandIn(row); r < kGroundTextureCount; r = groundTextureStandIn(r))
            if (auto it = groundLayers.find(r); it != groundLayers.end() && own.count(r)) {
                layer = it->second;
                break;
            }
        groundLayers[row] = layer;
    }
    const bool clouds = cloudCover != 1.0f && fogClass == 0;
    setTextureLayers(int32_t(names.size()), names, sizes, clouds ? "alpha clouds2" : "", 1400.0f, 0.22f);
}

int32_t BattleMap::groundLayerOf(uint32_t textureRow) const {
    auto it = groundLayers.find(textureRow);
    return it == groundLayers.end() ? -1 : it->second;
}

void BattleMap::paintTerrainWeights() {
    if (layerCount < 2) return;
    const int32_t w = std::min(tileRowLength, samplesX), h = std::min(tileRows, samplesY);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const int32_t layer = groundLayerOf(textureOfTile(terrainAt(x, y)));
            if (layer >= 1 && layer < layerCount) layerWeight(layer, x, y) = 255;
        }
}

void BattleMap::paintPieceTile(int32_t x, int32_t y, uint32_t pieceTexture, uint32_t tileType, float blend) {
    if (!tileInside(x, y) || tileType == kPieceKeepsTile) return;
    const uint32_t here = terrainAt(x, y);
    if (here == kTerrainBuildingFootprint || here == kTerrainBuildingGround) return;
    setTerrain(x, y, tileType);
    const int32_t layer = pieceTexture == kNoGroundTexture ? -1 : groundLayerOf(pieceTexture);
    if (layer < 0 || layer >= layerCount || !(blend > 0.0f) || layerCount < 2 || x >= samplesX || y >= samplesY)
        return;
    // What the other layers keep, in 255ths: trunc(255 (1 - blend)), with a hair of
    // slack so that a blend of k/255 keeps exactly 255 - k.
    const double w = 1.0 - std::min(double(blend), 1.0);
    const uint32_t w255 = uint32_t(255.0 * w + 1e-4);
    if (layer >= 1) {
        const uint32_t q = layerWeight(layer, x, y);
        if (q >= 255) return;
        // The piece's texture shows through by the blend value; the other layers
        // share what is left in their old proportions.
        const uint32_t m = w255;
        uint32_t s = 0;
        for (int32_t j = 1; j < layerCount; ++j) {
            if (j == layer) continue;
            uint8_t& v = layerWeight(j, x, y);
            v = uint8_t(std::min<uint32_t>(uint32_t(v) * m / (255 - q), 255u));
            s += v;
        }
        layerWeight(layer, x, y) = uint8_t(255 - std::min<uint32_t>(std::max(s, m), 255u));
    } else {
        for (int32_t j = 1; j < layerCount; ++j) {
            uint8_t& v = layerWeight(j, x, y);
            v = uint8_t(uint32_t(v) * w255 / 255u);
        }
    }
}

std::vector<uint32_t> BattleMap::overviewPixels(const OverviewSize& size) const {
    const int32_t w = size.width, h = size.height;
    const auto rowAt = [&](int32_t px, int32_t py) {
        const int32_t tx = px * size.stepX, ty = py * size.stepY;
        const uint32_t row = tileInside(tx, ty) ? textureOfTile(terrainAt(tx, ty)) : 0u;
        return std::min(row, kGroundTextureCount - 1);
    };
    // The rows of the picture are worked on threads. The small pictures are
    // read first, on this thread (reading goes through the resources): those
    // of the textures the sampled tiles show, as a plain loop would read them.
    constexpr int32_t kRowsPerThread = 64;
    std::array<std::atomic<uint8_t>, kGroundTextureCount> shown{};
    runSplit(h, kRowsPerThread, [&](int32_t first, int32_t last) {
        std::array<uint8_t, kGroundTextureCount> own{};
        for (int32_t py = first; py < last; ++py)
            for (int32_t px = 0; px < w; ++px) own[rowAt(px, py)] = 1;
        for (uint32_t r = 0; r < kGroundTextureCount; ++r)
            if (own[r]) shown[r].store(1, std::memory_order_relaxed);
    });
    std::vector<std::unique_ptr<Image>> minis(kGroundTextureCount);
    for (uint32_t r = 0; r < kGroundTextureCount; ++r)
        if (shown[r].load(std::memory_order_relaxed)) minis[r] = std::make_unique<Image>(miniGroundTextureName(r));
    std::vector<uint32_t> a(size_t(w) * size_t(h)), b(a.size());
    runSplit(h, kRowsPerThread, [&](int32_t first, int32_t last) {
        for (int32_t py = first; py < last; ++py)
            for (int32_t px = 0; px < w; ++px) {
                const Image& img = *minis[rowAt(px, py)];
                uint32_t pixel = 0xFF000000u;
                if (img.pixels && img.width > 0 && img.height > 0)
                    pixel = img.pixels[size_t(py % img.height) * size_t(img.width) + size_t(px % img.width)];
                a[size_t(py) * size_t(w) + size_t(px)] = pixel;
            }
    });
    for (int32_t pass = 0; pass < size.smoothingPasses; ++pass) {
        runSplit(h, kRowsPerThread,
                 [&](int32_t first, int32_t last) { smoothOverviewRows(a, b, w, h, first, last); });
        a.swap(b);
    }
    return a;
}

void BattleMap::buildMinimap() {
    int32_t limit = graphicsCaps.maxTextureSize;
    if (const MapHost* host = mapHost(); host && host->qualityTextureLimit() > 0)
        limit = limit > 0 ? std::min(limit, host->qualityTextureLimit()) : host->qualityTextureLimit();
    const OverviewSize size = overviewTextureSize(samplesX, samplesY, graphicsCaps.hasNonPowerOfTwo, limit);
    std::vector<uint32_t> pixels = overviewPixels(size);
    overview.release();
    overview.texelsX = size.width;
    overview.texelsY = size.height;
    overview.samplesPerTexelX = size.stepX;
    overview.samplesPerTexelY = size.stepY;
    // Only with a graphics context (the probe has run).
    if (graphicsCaps.glVersion == 0) return;
    unsigned id = 0;
    int32_t tw = size.width, th = size.height;
    // Kept uncompressed: the driver would pack the whole overview on the CPU at
    // every start and load, for a few megabytes saved on one texture.
    const int internal = GL_RGBA8;
    createTexture2D(id, 0, 2, 2, internal, tw, th, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data(), nullptr,
                    false, 0.0f);
    overview.texture = id;
}

Terrain::OverviewTexture::~OverviewTexture() { release(); }

void Terrain::OverviewTexture::release() {
    if (texture != 0) {
        GLuint id = texture;
        glCalls.deleteTextures(1, &id);
        texture = 0;
    }
}
