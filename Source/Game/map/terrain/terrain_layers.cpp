// Ground texture layers: per-sample weights turned into small blend textures per
// patch, and the passes that splat a patch's layers with one, two or four
// texture units through the fixed-function texture combiners.
#include "map/terrain/terrain_layers.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>

#include "engine/render/light_state.h"
#include "engine/render/render_state.h"
#include "engine/render/shadow_map.h"
#include "engine/world/view_state.h"
#include "map/terrain/terrain.h"

// ---------------------------------------------------------------- arithmetic

void terrainBlendValues(const uint8_t* w, int32_t n, int32_t units, uint8_t* out) {
    // A single layer needs no blending, and out is left untouched. Otherwise w[k - 1] is the
    // weight of Uk, and U0 has no entry because its weight is what the others leave of 255.
    if (n < 2) return;
    uint32_t others = 0;
    for (int32_t k = 1; k < n; ++k) others += w[k - 1];
    uint32_t sum = others >= 255 ? 0 : 255 - others;  // the weight of U0
    // Rounds down and gives 0 for an empty total. In each use below b includes a, so the result
    // fits a byte.
    auto share = [](uint32_t a, uint32_t b) { return static_cast<uint8_t>(b == 0 ? 0 : 255u * a / b); };
    sum += w[0];
    out[0] = share(w[0], sum);
    // Each layer is laid over the mix of those before it, so its value is its share of the running
    // sum and not its own weight. With U0 at 105, U1 at 50 and U2 at 100, U1 gets 255 * 50 / 155 =
    // 82 and U2 gets 255 * 100 / 255 = 100. Laying U2 over the mix then brings U1 back to about
    // 50.
    if (units < 4) {
        for (int32_t k = 2; k < n; ++k) {
            sum += w[k - 1];
            out[k - 1] = share(w[k - 1], sum);
        }
        return;
    }
    // With four units two layers share a pass, which takes two values: the second layer's share
    // within the pair, then the pair's share of everything so far. Weights of 30 and 90 over a
    // rest of 135 give 255 * 90 / 120 = 191 and 255 * 120 / 255 = 120.
    for (int32_t k = 2; k < n; k += 2) {
        const uint32_t a = w[k - 1];
        if (k + 1 < n) {
            const uint32_t b = w[k];
            sum += a + b;
            out[k - 1] = share(b, a + b);
            out[k] = share(a + b, sum);
        } else {
            // The last layer has no partner when n is odd, so it takes its plain share as in the
            // case of fewer units.
            sum += a;
            out[k - 1] = share(a, sum);
        }
    }
}

bool terrainBlendIsAlpha(int32_t k, int32_t n, int32_t units) {
    // Must agree with how drawPasses() uses each texture. A mask is read through alpha by the
    // frame buffer blend; a mixing factor is read as colour by the interpolating unit and has to
    // be luminance. For n = 5 on four units, U1 and U2 are factors, U3 carries the pair's mask and
    // U4 is a mask on its own.
    if (units < 4) return true;
    if (k == 1) return false;
    if (k % 2 == 1) return true;
    return k == n - 1;
}

float terrainFogDivisor(int32_t n, int32_t units, bool clouds) {
    // A patch drawn in several passes meets the fog in each of them, so the density is thinned.
    // The integer division rounds down: four layers without clouds give 2 + 2 = 4, five with
    // clouds 3 + 2 + 1 = 6.
    if (units < 4 || n < 4) return 1.0f;
    return static_cast<float>((n + 1) / 2 + 2 + (clouds ? 1 : 0));
}

namespace {

// Eight bytes at once, for telling an all-zero run at a glance.
uint64_t load8(const uint8_t* p) {
    // Copied because p can have any alignment, which a direct 64-bit read would not allow. Callers
    // test the value against zero, so byte order does not matter.
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// A texture of one byte per texel, linear filtering, no mipmaps.
uint32_t makeByteTexture(int wrap, int internalFormat, unsigned format, int width, int height, const uint8_t* texels) {
    // The caller owns the returned id and must delete it. The new texture stays bound on the
    // active unit.
    uint32_t id = 0;
    glCalls.genTextures(1, &id);
    glCalls.bindTexture(GL_TEXTURE_2D, id);
    glCalls.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glCalls.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glCalls.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glCalls.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Rows are packed at one byte per texel. With the usual alignment of 4, a row of 5 texels
    // would be read as 8 bytes and the image would shear.
    glCalls.pixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glCalls.texImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, format, GL_UNSIGNED_BYTE, texels);
    glCalls.pixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return id;
}

}  // namespace

// ---------------------------------------------------------------- Terrain

void Terrain::loadLayerTextures() {
    // Releases textures of layers that no longer exist before the resize drops their entries; it
    // does not run when the count grew.
    for (std::size_t i = static_cast<std::size_t>(layerCount); i < layerTextures.size(); ++i) layerTextures[i].release();
    layerTextures.resize(static_cast<std::size_t>(layerCount));
    for (int32_t i = 0; i < layerCount && i < static_cast<int32_t>(layerNames.size()); ++i)
        layerTextures[static_cast<std::size_t>(i)].load(layerNames[static_cast<std::size_t>(i)], 1, 0, 0, false,
                                                        layerAnisotropy);
}

void Terrain::rebuildBlendMasks(bool alreadyNormalised) {
    // Layer 0 has no plane: plane p holds layer p + 1, and layer 0 gets whatever the planes leave
    // of 255.
    const int32_t planes = layerCount - 1;
    const std::size_t plane = static_cast<std::size_t>(sampleCount);
    if (planes >= 1) layerWeights.resize(static_cast<std::size_t>(planes) * plane, 0);
    auto at = [&](int32_t p, int32_t x, int32_t y) -> uint8_t& {
        return layerWeights[static_cast<std::size_t>(p) * plane + static_cast<std::size_t>(y * samplesX + x)];
    };
    // Unless alreadyNormalised is set, the planes hold plain weights, which are smoothed here and
    // then overwritten in place with blend values by buildBlendTextures(). Passing false again on
    // that result would treat shares as weights. With true, the planes must already hold blend
    // values and the patches keep their recorded used layers.
    if (!alreadyNormalised) {
        if (planes >= 1) {
            // Seams: a blend texture covers samples 0..15 of its block and is clamped
            // at its edge, so the seam sample takes what both blocks show there.
            for (int32_t y = kBlockSamples; y < samplesY; y += kBlockSamples)
                for (int32_t p = 0; p < planes; ++p)
                    for (int32_t x = 0; x < samplesX; ++x) at(p, x, y) = at(p, x, y - 1);
            // Columns come after rows so that crossings settle too: the row step copies sample
            // (15, 15) to (15, 16), and this one carries it on to (16, 16).
            for (int32_t x = kBlockSamples; x < samplesX; x += kBlockSamples)
                for (int32_t p = 0; p < planes; ++p)
                    for (int32_t y = 0; y < samplesY; ++y) at(p, x, y) = at(p, x - 1, y);
            // Six smoothing passes over the inner samples, a row at a time: each
            // plane's fifths of the five-sample sums along the row, then the top-up
            // that brings a nearly full total to 255 on the first plane that shows.
            const std::size_t w = static_cast<std::size_t>(samplesX);
            // Each pass reads layerWeights and writes next, so no sample sees a neighbour already
            // smoothed in the same pass.
            std::vector<uint8_t> next(layerWeights);
            std::vector<uint32_t> totals(w);
            for (int pass = 0; pass < 6; ++pass) {
                for (int32_t y = 1; y + 1 < samplesY; ++y) {
                    const std::size_t row = static_cast<std::size_t>(y) * w;
                    std::fill(totals.begin(), totals.end(), 0u);
                    for (int32_t p = 0; p < planes; ++p) {
                        const uint8_t* here = &layerWeights[static_cast<std::size_t>(p) * plane + row];
                        const uint8_t* up = here - w;
                        const uint8_t* down = here + w;
                        uint8_t* out = &next[static_cast<std::size_t>(p) * plane + row];
                        std::size_t x = 1;
                        // The two loads from this row overlap and together cover x - 1 to x + 8,
                        // the full neighbourhood of eight samples. The bound x + 9 <= w keeps the
                        // last of them inside the row.
                        while (x + 1 < w) {
                            // Most of a plane is empty: eight samples whose
                            // neighbourhood is all zero stay zero.
                            if (x + 9 <= w && (load8(here + x - 1) | load8(here + x + 1) | load8(up + x) |
                                               load8(down + x)) == 0) {
                                // The zeros have to be written: after a swap, next holds the
                                // values of an earlier pass. The totals need no change, as these
                                // samples add nothing.
                                std::memset(out + x, 0, 8);
                                x += 8;
                                continue;
                            }
                            // At most eight samples are done one by one before the quick test is
                            // tried again. The last column is left out because it has no right
                            // neighbour.
                            const std::size_t end = std::min(x + 8, w - 1);
                            for (; x < end; ++x) {
                                const uint32_t fifth =
                                    (uint32_t(here[x]) + here[x - 1] + here[x + 1] + up[x] + down[x]) / 5;
                                out[x] = static_cast<uint8_t>(fifth);
                                totals[x] += fifth;
                            }
                        }
                    }
                    for (std::size_t x = 1; x + 1 < w; ++x) {
                        const uint32_t total = totals[x];
                        // Each plane rounds its fifth down, so a fully covered sample ends
                        // slightly below 255 and layer 0 would shine through. Lower totals are
                        // taken as a real share of layer 0. A total of 252 adds 3 to the first
                        // plane that is not zero, which cannot overflow because that plane is part
                        // of the total.
                        if (total < 244 || total > 254) continue;
                        for (int32_t p = 0; p < planes; ++p) {
                            uint8_t& v = next[static_cast<std::size_t>(p) * plane + row + x];
                            if (v != 0) {
                                v = static_cast<uint8_t>(v + (255 - total));
                                break;
                            }
                        }
                    }
                }
                // The outer samples are never written, so both buffers keep them.
                layerWeights.swap(next);
            }
        }
        // Every patch finds the layers that show in it.
        for (TerrainPatch* patch : patches) {
            std::vector<uint32_t>& used = patchRecords[static_cast<std::size_t>(patch->recordIndex())].usedLayers;
            used.clear();
            if (layerCount <= 1) {
                used.push_back(0);
                continue;
            }
            // Layer 0 is listed when some sample is not filled to 255 by the planes. If layers 2
            // and 3 cover the whole patch, the list is {2, 3} and layer 2 takes the part of U0.
            bool base = false;
            std::vector<uint8_t> any(static_cast<std::size_t>(planes), 0);
            // The far edge is included, 17 samples each way, because the patch shares those
            // samples with its neighbours.
            for (int32_t y = patch->sampleY; y <= patch->sampleY + kBlockSamples; ++y)
                for (int32_t x = patch->sampleX; x <= patch->sampleX + kBlockSamples; ++x) {
                    uint32_t sum = 0;
                    for (int32_t p = 0; p < planes; ++p) {
                        const uint8_t w = at(p, x, y);
                        sum += w;
                        if (w) any[static_cast<std::size_t>(p)] = 1;
                    }
                    if (sum != 255) base = true;
                }
            // The list must stay ascending with 0 in front: buildBlendTextures() subtracts 1 from
            // each entry after the first to find its plane.
            if (base) used.push_back(0);
            for (int32_t p = 0; p < planes; ++p)
                if (any[static_cast<std::size_t>(p)]) used.push_back(static_cast<uint32_t>(p + 1));
        }
    }
    // A separate loop on purpose of order: building overwrites a patch's weights with blend
    // values, and the scan above also reads edge samples that belong to the neighbours. Each patch
    // must be scanned before the first one is built.
    if (layerCount >= 2)
        for (TerrainPatch* patch : patches) patch->buildBlendTextures(alreadyNormalised);
}

void Terrain::bindLayerTexture(int32_t layer) {
    // Works on the active unit, and the caller must have selected the texture matrix. Coordinates
    // count in blocks, so the scales below say how often a texture repeats per block.
    glCalls.loadIdentity();
    if (layer < 0) {
        glCalls.bindTexture(GL_TEXTURE_2D, overview.texture);
        // An overview spanning 512 samples gives 16 / 512, so 32 blocks cover it once. The lower
        // limit of 1 avoids dividing by zero when the overview has no size.
        glCalls.scalef(16.0f / static_cast<float>(std::max(1, overview.texelsX * overview.samplesPerTexelX)),
                       16.0f / static_cast<float>(std::max(1, overview.texelsY * overview.samplesPerTexelY)), 1.0f);
        return;
    }
    const std::size_t l = static_cast<std::size_t>(layer);
    // A layer without a loaded entry binds texture 0, and one without a repeat value repeats once
    // per block.
    glCalls.bindTexture(GL_TEXTURE_2D, l < layerTextures.size() ? layerTextures[l].texture : 0);
    const float r = l < layerRepeat.size() ? layerRepeat[l] : 1.0f;
    glCalls.scalef(r, r, 1.0f);
}

bool Terrain::bindCloudShadows(int32_t unit) {
    // Returns before touching any GL state, so a caller can fall back to switching the unit off.
    // On success the unit is left active, and the caller's next environment call applies to it.
    if (!cloudShadows) return false;
    glCalls.activeTexture(GL_TEXTURE0 + static_cast<unsigned>(unit));
    glCalls.enable(GL_TEXTURE_2D);
    glCalls.bindTexture(GL_TEXTURE_2D, cloudShadows->textureId);
    glCalls.loadIdentity();
    // GL applies the later call to the coordinates first: they are scaled, then shifted. The drift
    // therefore counts in cloud texture widths, whatever the scale.
    glCalls.translatef(cloudShadows->drift.u, cloudShadows->drift.v, 0.0f);
    glCalls.scalef(cloudShadows->scale, cloudShadows->scale, 1.0f);
    return true;
}

// ---------------------------------------------------------------- CloudShadowLayer

CloudShadowLayer::CloudShadowLayer(const std::string& imageName, float scale_, float tileSize, float darkness)
    : scale(scale_) {
    drift.init(true, tileSize > 0.0f ? tileSize : 1.0f);
    Image image(imageName, 0);
    if (!image.pixels || image.width <= 0 || image.height <= 0) return;
    const std::size_t count = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    std::vector<uint8_t> texels(count);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(image.pixels);
    for (std::size_t i = 0; i < count; ++i) {
        // Takes the first of each pixel's four bytes and inverts it, since the texture multiplies
        // the ground: a byte of 200 at a darkness of 0.5 gives 155. A darkness above 1 can go
        // below zero, hence the clamp.
        const float v = 255.0f - static_cast<float>(bytes[4 * i]) * darkness;
        texels[i] = static_cast<uint8_t>(std::clamp(static_cast<int32_t>(v), 0, 255));
    }
    // Repeats because the drift carries the coordinates beyond the image. Luminance leaves alpha
    // at 1, so modulating with it does not disturb a blend mask.
    textureId = makeByteTexture(GL_REPEAT, GL_LUMINANCE8, GL_LUMINANCE, image.width, image.height, texels.data());
}

CloudShadowLayer::~CloudShadowLayer() {
    if (textureId != 0) glCalls.deleteTextures(1, &textureId);
}

// ---------------------------------------------------------------- TerrainPatch

void TerrainPatch::buildBlendTextures(bool alreadyNormalised) {
    // Released before the early return below, so a patch that has dropped to one layer keeps no
    // old textures.
    releaseBlendTextures();
    Terrain& t = terrain;
    const std::vector<uint32_t>& used = t.patchRecords[static_cast<std::size_t>(recordIndex())].usedLayers;
    const int32_t n = static_cast<int32_t>(used.size());
    if (n < 2 || t.layerCount < 2) return;
    const std::size_t plane = static_cast<std::size_t>(t.sampleCount);
    auto weight = [&](int32_t k, int32_t x, int32_t y) -> uint8_t& {
        // Used layer Uk (k >= 1) is never layer 0: the list is ascending.
        return t.layerWeights[static_cast<std::size_t>(used[static_cast<std::size_t>(k)] - 1) * plane +
                              static_cast<std::size_t>(y * t.samplesX + x)];
    };
    if (!alreadyNormalised) {
        uint8_t w[Terrain::kMaxLayers], v[Terrain::kMaxLayers];
        for (int32_t j = 0; j < 16; ++j)
            for (int32_t i = 0; i < 16; ++i) {
                // All weights of the sample are read before any is written back, because each
                // blend value depends on the other layers.
                for (int32_t k = 1; k < n; ++k) w[k - 1] = weight(k, sampleX + i, sampleY + j);
                terrainBlendValues(w, n, t.textureUnits, v);
                // From here on the planes hold blend values worked out for this number of texture
                // units. Only samples 0 to 15 are converted; the far edge belongs to the next
                // patch.
                for (int32_t k = 1; k < n; ++k) weight(k, sampleX + i, sampleY + j) = v[k - 1];
            }
    }
    for (int32_t k = 1; k < n; ++k) {
        std::array<uint8_t, 256> px{};
        for (int32_t j = 0; j < 16; ++j)
            for (int32_t i = 0; i < 16; ++i) px[static_cast<std::size_t>(j * 16 + i)] = weight(k, sampleX + i, sampleY + j);
        // Texture k - 1 belongs to used layer Uk, the offset drawPasses() relies on when it binds
        // blends.
        blendPixels.push_back(px);
        const bool alpha = terrainBlendIsAlpha(k, n, t.textureUnits);
        // Clamped so that linear filtering at the border does not mix in texels from the opposite
        // side of the block.
        blendTextures.push_back(makeByteTexture(GL_CLAMP_TO_EDGE, alpha ? GL_ALPHA8 : GL_LUMINANCE8,
                                                alpha ? GL_ALPHA : GL_LUMINANCE, 16, 16, blendPixels.back().data()));
    }
}

void TerrainPatch::releaseBlendTextures() {
    if (!blendTextures.empty())
        glCalls.deleteTextures(static_cast<int>(blendTextures.size()), blendTextures.data());
    blendTextures.clear();
    blendPixels.clear();
}

namespace {

void unitOn(int32_t u) {
    glCalls.activeTexture(GL_TEXTURE0 + static_cast<unsigned>(u));
    glCalls.enable(GL_TEXTURE_2D);
}

// Leaves the last unit it switched off active, so callers select unit 0 again before drawing.
void unitsOff(int32_t from, int32_t units) {
    for (int32_t u = from; u < units; ++u) {
        glCalls.activeTexture(GL_TEXTURE0 + static_cast<unsigned>(u));
        glCalls.disable(GL_TEXTURE_2D);
    }
}

void envMode(int mode) { glCalls.texEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, mode); }

// A source of 0 leaves that argument unset, for modes that take fewer than three.
void combine(int rgb, int src0, int src1, int src2) {
    envMode(GL_COMBINE);
    glCalls.texEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, rgb);
    glCalls.texEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, src0);
    glCalls.texEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    if (src1) {
        glCalls.texEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, src1);
        glCalls.texEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
    }
    if (src2) {
        glCalls.texEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB, src2);
        // The third operand defaults to source alpha in GL. The mixing factors are luminance
        // textures, so their colour has to be read instead.
        glCalls.texEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_COLOR);
    }
    // Alpha comes from this unit's own texture and replaces what earlier units produced, so the
    // last combining unit decides the alpha used for blending.
    glCalls.texEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
    glCalls.texEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
    glCalls.texEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
}

}  // namespace

void TerrainPatch::render() {
    // Lets Terrain::draw() lay the decals of this patch later in the frame.
    drawn = 1;
    drawPasses();
    ShadowMap* shadow = viewState.shadowMap;
    // The shadow is a second, blended draw of the same mesh over the finished layers, skipped for
    // patches out of range or while the map is not ready.
    if (!beyondShadowRange && shadow && shadow->state == ShadowMapState::Ready) {
        shadow->beginProjectedShadow();
        // The patch's vertices are in samples (the modelview scales them by
        // the spacing), and so are the coordinates generated from them: the
        // selected texture matrix scales them to metres before the light's.
        glCalls.scalef(terrain.spacing, terrain.spacing, 1.0f);
        glCalls.enable(GL_BLEND);
        unitsOff(1, terrain.textureUnits);
        glCalls.activeTexture(GL_TEXTURE0);
        drawMesh();
        glCalls.disable(GL_BLEND);
        shadow->endProjectedShadow();
    }
}

void TerrainPatch::drawCloudPass() {
    Terrain& t = terrain;
    glCalls.disable(GL_LIGHTING);
    t.bindCloudShadows(0);
    envMode(GL_REPLACE);
    // Multiplies what is already in the frame buffer by the cloud texture, so it has to follow all
    // layer passes. A texel of 155 keeps about 61 percent of the ground's colour.
    glCalls.blendFunc(GL_ZERO, GL_SRC_COLOR);
    glCalls.enable(GL_BLEND);
    unitsOff(1, t.textureUnits);
    glCalls.activeTexture(GL_TEXTURE0);
    drawMesh();
    glCalls.disable(GL_BLEND);
    // The layer passes that merely enable blending count on this function being current, so it is
    // put back here.
    glCalls.blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (t.drawLightingOn) glCalls.enable(GL_LIGHTING);
}

void TerrainPatch::drawPasses() {
    Terrain& t = terrain;
    const int32_t units = t.textureUnits;
    const std::vector<uint32_t>& used = t.patchRecords[static_cast<std::size_t>(recordIndex())].usedLayers;
    const int32_t n = static_cast<int32_t>(used.size());
    const bool overviewBase = overviewTextured != 0;
    // -1 makes bindLayerTexture() choose the overview in place of a layer.
    const int32_t base = overviewBase ? -1 : (n > 0 ? static_cast<int32_t>(used[0]) : 0);
    auto layerOf = [&](int32_t k) { return static_cast<int32_t>(used[static_cast<std::size_t>(k)]); };
    auto bindBlend = [&](int32_t k) {
        glCalls.bindTexture(GL_TEXTURE_2D,
                            k < static_cast<int32_t>(blendTextures.size()) ? blendTextures[static_cast<std::size_t>(k)] : 0);
        glCalls.loadIdentity();
        // Moves the block's own coordinates into 0 to 1, the range its clamped blend texture
        // covers.
        if (blockX != 0 || blockY != 0)
            glCalls.translatef(-static_cast<float>(blockX), -static_cast<float>(blockY), 0.0f);
    };
    const bool clouds = t.cloudShadows != nullptr;

    if (units < 4) {
        unitOn(0);
        t.bindLayerTexture(base);
        envMode(GL_MODULATE);
        unitsOff(1, units);
        glCalls.activeTexture(GL_TEXTURE0);
        drawMesh();
        // A patch textured by the overview gets that single pass and no layers on top.
        const int32_t layers = overviewBase ? 1 : n;
        for (int32_t k = 1; k < layers; ++k) {
            // One unit cannot hold layer and mask together, so each layer takes two draws with
            // destination alpha between them. For a mask of 0.25 the first scales colour and alpha
            // by 0.75; the second adds 1 - 0.75 = 0.25 of the layer. With an opaque layer this
            // brings alpha back to 1 for the next one, so the frame buffer must store alpha.
            if (units == 1) {
                bindBlend(k - 1);
                envMode(GL_REPLACE);
                glCalls.blendFunc(GL_ZERO, GL_ONE_MINUS_SRC_ALPHA);
                glCalls.enable(GL_BLEND);
                drawMesh();
                glCalls.disable(GL_BLEND);
                t.bindLayerTexture(layerOf(k));
                envMode(GL_MODULATE);
                glCalls.blendFunc(GL_ONE_MINUS_DST_ALPHA, GL_ONE);
                glCalls.enable(GL_BLEND);
                drawMesh();
                glCalls.disable(GL_BLEND);
            } else {
                unitOn(0);
                t.bindLayerTexture(layerOf(k));
                envMode(GL_MODULATE);
                unitOn(1);
                bindBlend(k - 1);
                // Unit 1 passes the lit layer's colour through and supplies the blend texture as
                // alpha, for the usual source alpha blend.
                envMode(GL_COMBINE);
                glCalls.texEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_REPLACE);
                glCalls.texEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_PREVIOUS);
                glCalls.texEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
                glCalls.texEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
                glCalls.texEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
                glCalls.texEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
                glCalls.enable(GL_BLEND);
                unitsOff(2, units);
                glCalls.activeTexture(GL_TEXTURE0);
                drawMesh();
                glCalls.disable(GL_BLEND);
            }
        }
        // The cloud pass restores the blend function itself; without clouds, the single-unit path
        // has to undo its own changes.
        if (clouds)
            drawCloudPass();
        else if (units == 1 && layers >= 2)
            glCalls.blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        return;
    }

    // Four units.
    if (overviewBase || n <= 1) {
        unitOn(0);
        t.bindLayerTexture(base);
        envMode(GL_MODULATE);
        if (clouds && t.bindCloudShadows(1)) {
            envMode(GL_MODULATE);
            unitsOff(2, units);
        } else {
            unitsOff(1, units);
        }
        glCalls.activeTexture(GL_TEXTURE0);
        drawMesh();
        return;
    }
    // Mixes this layer over the previous unit's result. The factor is the texture bound on
    // factorUnit, a later unit, so that unit must be set up before the mesh is drawn.
    auto layerUnit = [&](int32_t u, int32_t layer, int32_t factorUnit) {
        unitOn(u);
        t.bindLayerTexture(layer);
        combine(GL_INTERPOLATE, GL_TEXTURE, GL_PREVIOUS, GL_TEXTURE0 + factorUnit);
    };
    // Multiplies the finished mix by the lit vertex colour. Unit 0 replaces instead of modulating
    // in these passes, so lighting enters once. The blend texture bound here serves unit 1 as its
    // factor and does not colour this unit.
    auto shadeUnit = [&](int32_t u, int32_t blend) {
        unitOn(u);
        if (blend >= 0) bindBlend(blend);
        combine(GL_MODULATE, GL_PRIMARY_COLOR, GL_PREVIOUS, 0);
    };
    auto maskUnit = [&](int32_t u, int32_t blend) {
        unitOn(u);
        bindBlend(blend);
        combine(GL_REPLACE, GL_PREVIOUS, 0, 0);
    };
    // The divisor differs from 1 only for four layers or more, so the returns for two and three
    // layers below never leave a changed density behind.
    const float fogDivisor = glStateCache.fogEnabled ? terrainFogDivisor(n, units, clouds) : 1.0f;
    if (fogDivisor != 1.0f) glCalls.fogf(GL_FOG_DENSITY, glStateCache.fogDensity / fogDivisor);
    // Pass 1: U0 and U1 mixed by the first blend texture, lit by the shade unit.
    unitOn(0);
    t.bindLayerTexture(base);
    envMode(GL_REPLACE);
    layerUnit(1, layerOf(1), 2);
    shadeUnit(2, 0);
    // With up to three layers a unit is free and the clouds go into each pass. With more, the pair
    // passes fill all four units, and the clouds follow as a pass of their own.
    if (n <= 3 && clouds && t.bindCloudShadows(3)) {
        envMode(GL_MODULATE);
        unitsOff(4, units);
    } else {
        unitsOff(3, units);
    }
    glCalls.activeTexture(GL_TEXTURE0);
    drawMesh();
    if (n == 3) {
        unitOn(0);
        t.bindLayerTexture(layerOf(2));
        envMode(GL_MODULATE);
        int32_t next = 1;
        if (clouds && t.bindCloudShadows(1)) {
            envMode(GL_MODULATE);
            next = 2;
        }
        // The mask comes after the clouds, so its alpha is the one that reaches the blend.
        maskUnit(next, 1);
        unitsOff(next + 1, units);
        glCalls.enable(GL_BLEND);
        glCalls.activeTexture(GL_TEXTURE0);
        drawMesh();
        glCalls.disable(GL_BLEND);
        return;
    }
    if (n <= 3) return;
    // Further layers in pairs, each pair folded into one blended pass.
    int32_t k = 2;
    // For n = 5 this draws U2 and U3 together and leaves U4 to the step below; for n = 4 nothing
    // is left over.
    for (; k + 1 < n; k += 2) {
        unitOn(0);
        t.bindLayerTexture(layerOf(k));
        envMode(GL_REPLACE);
        layerUnit(1, layerOf(k + 1), 2);
        // Blend k - 1 mixes the two layers within the pair, and blend k on the next unit is the
        // pair's share over the ground so far, matching the order terrainBlendValues() writes.
        shadeUnit(2, k - 1);
        maskUnit(3, k);
        glCalls.enable(GL_BLEND);
        unitsOff(4, units);
        glCalls.activeTexture(GL_TEXTURE0);
        drawMesh();
        glCalls.disable(GL_BLEND);
    }
    if (k < n) {
        unitOn(0);
        t.bindLayerTexture(layerOf(n - 1));
        envMode(GL_MODULATE);
        maskUnit(1, n - 2);
        unitsOff(2, units);
        glCalls.enable(GL_BLEND);
        glCalls.activeTexture(GL_TEXTURE0);
        drawMesh();
        glCalls.disable(GL_BLEND);
    }
    // Drawn last so that it darkens the complete mix; an earlier cloud pass would be partly
    // covered by later layers.
    if (clouds) drawCloudPass();
    if (fogDivisor != 1.0f) glCalls.fogf(GL_FOG_DENSITY, glStateCache.fogDensity);
}
