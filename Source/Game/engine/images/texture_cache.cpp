/*
 * Turns image names into shared OpenGL textures. A load resolves the name to a key; a hit in the
 * map adds a use and returns the stored entry, while a miss reads the image, decides its storage,
 * uploads it and records the entry together with any companion maps already cached. Uses are
 * counted up and down by texture id, but a count of 0 deletes nothing by itself: the texture stays
 * reusable until the next purge. The hooks and the companion tables are globals, so they are
 * shared by every cache.
 */
#include "engine/images/texture_cache.h"

#include <GL/glew.h>

#include <algorithm>
#include <memory>

#include "engine/effects/bump_map_effect.h"
#include "engine/render/graphics_caps.h"
#include "core/io/resource_manager.h"
#include "engine/images/image.h"
#include "engine/render/render_host.h"
#include "engine/render/render_state.h"

TextureCacheHooks textureCacheHooks;
TextureCompanions textureCompanions;

namespace {

bool contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

const GraphicsCaps& cacheCaps() { return textureCacheHooks.caps ? *textureCacheHooks.caps : graphicsCaps; }

// Without a hook and without a render host the reduction is 0, so loads still work before a host
// exists.
int32_t handlerReduction() {
    if (textureCacheHooks.textureReduction) return textureCacheHooks.textureReduction();
    return renderHost ? renderHost->textureReduction() : 0;
}

void uploadTexture(TextureUpload& r) {
    if (textureCacheHooks.upload) {
        textureCacheHooks.upload(r);
        return;
    }
    // The id and size go through locals and are copied back, because the request also carries the
    // results: loadTexture reads textureId, width and height from it afterwards. An upload hook
    // has to fill in those fields itself.
    unsigned id = 0;
    int w = r.width;
    int h = r.height;
    // GL_BGRA with the REV type reads each pixel as one 32-bit value 0xAARRGGBB, whatever the
    // machine's byte order.
    createTexture2D(id, r.reduction, r.wrapS, r.wrapT, int(r.internalFormat), w, h, GL_BGRA,
                    GL_UNSIGNED_INT_8_8_8_8_REV, r.pixels, r.levels, r.buildMipmaps, r.anisotropy);
    r.textureId = id;
    r.width = w;
    r.height = h;
}

void deleteTexture(uint32_t id) {
    if (textureCacheHooks.deleteTexture) {
        textureCacheHooks.deleteTexture(id);
        return;
    }
    GLuint name = id;
    glCalls.deleteTextures(1, &name);
}

}  // namespace

// ---------------------------------------------------------------------------
// Decisions

int32_t levelsToFit(int32_t width, int32_t height, int32_t maxTextureSize) {
    if (maxTextureSize <= 0) return 0;
    int32_t side = std::max(width, height);
    int32_t levels = 0;
    // With a limit of 2048, a side of 5000 goes to 2500 and then 1250, which gives 2. A side equal
    // to the limit gives 0.
    while (side > maxTextureSize) {
        side /= 2;
        ++levels;
    }
    return levels;
}

TextureStorage decideTextureStorage(const GraphicsCaps& caps, const std::string& name, int32_t width,
                                    int32_t height, uint32_t alphaMode, int32_t levels,
                                    int32_t reductionSetting, bool applyReduction) {
    // The rules below run in order and later ones overwrite earlier ones, so moving a block
    // changes the result. Only the maximum at the end holds whatever came before.
    const int32_t r = reductionSetting;
    TextureStorage s;
    s.reduction = std::max(levels, applyReduction ? r : 0);
    if (!caps.hasTextureCompression) {
        s.internalFormat = kFormatRgba8;
    } else if (!caps.hasS3tc) {
        s.internalFormat = kFormatCompressedRgba;
    } else {
        if (caps.isAtiX1x00)
            s.internalFormat = kFormatCompressedRgba;
        else
            s.internalFormat = alphaMode != 0 ? kFormatDxt5 : kFormatDxt1;
        // Replaces the reduction chosen above with at least one halving, without consulting
        // applyReduction: a setting of 0 gives 1, a setting of 3 stays 3.
        if (width > 512 || height > 512) s.reduction = r > 0 ? r : 1;
        // One short side is enough: a 1024 x 64 picture is stored uncompressed, yet keeps the
        // halving given by the line above.
        if (width < 128 || height < 128) s.internalFormat = kFormatRgba8;
        // Interiors are halved at least once whatever their size, and at least twice when the name
        // also contains "building". That word has no effect without "interior".
        if (contains(name, "interior")) {
            s.reduction = r > 0 ? r : 1;
            if (contains(name, "building")) s.reduction = r > 1 ? r : 2;
        } else if (contains(name, "forest floor") || contains(name, "steel") || contains(name, "hull") ||
                   contains(name, "turret") || contains(name, "uniform")) {
            // Goes back to the first value, undoing the halving forced on large pictures: a 1024 x
            // 1024 hull with a setting of 0 and no levels keeps its full size.
            s.reduction = std::max(levels, applyReduction ? r : 0);
        }
        if (contains(name, "_normal map") || contains(name, "_specular map") || contains(name, "gradient")) {
            s.internalFormat = kFormatRgba8;
            s.reduction = 0;
        }
    }
    // Repeated outside the branches so that normal and specular maps stay uncompressed and
    // unreduced on cards without S3TC too. Names with "gradient" get this treatment only in the
    // S3TC branch.
    if (contains(name, "_normal map") || contains(name, "_specular map")) {
        s.internalFormat = kFormatRgba8;
        s.reduction = 0;
    }
    // A texture above the driver's limit would be refused and stay empty.
    s.reduction = std::max(s.reduction, levels);
    return s;
}

// Words match anywhere in the name and case counts, so "street" is caught by "tree". A new word
// here affects every name that contains it.
bool takesCompanionMaps(const std::string& name) {
    static const char* const kPlain[] = {"hedge", "bocage", "leaves", "tree",    "bush",  "boccage",
                                         "interior", "road", "ground", "highway", "forest"};
    for (const char* word : kPlain)
        if (contains(name, word)) return false;
    return true;
}

void reducedSize(int32_t& width, int32_t& height, int32_t reduction) {
    // Stops early once both sides are 1. For example, 256 x 64 halved 7 times ends at 2 x 1.
    for (int32_t i = 0; i < reduction && (width > 1 || height > 1); ++i) {
        if (width > 1) width /= 2;
        if (height > 1) height /= 2;
    }
}

void TextureCompanions::forgetTexture(uint32_t id) {
    bumpMapped.erase(id);
    normalMaps.erase(id);
    specularMaps.erase(id);
    // The texture may also serve as a map for others, and several colour textures can share one
    // map, so both tables are walked to the end.
    for (auto* table : {&normalMaps, &specularMaps}) {
        for (auto it = table->begin(); it != table->end();) {
            if (it->second == id) {
                // Copied first, because erasing the record destroys its key.
                uint32_t colour = it->first;
                it = table->erase(it);
                // A colour texture stays bump mapped while it has either map. With normal map 8
                // and specular map 9, forgetting 8 keeps it in the set and forgetting 9 as well
                // removes it.
                if (!normalMaps.count(colour) && !specularMaps.count(colour)) bumpMapped.erase(colour);
            } else {
                ++it;
            }
        }
    }
}

void TextureCompanions::clear() {
    bumpMapped.clear();
    normalMaps.clear();
    specularMaps.clear();
}

// ---------------------------------------------------------------------------
// The cache

uint32_t TextureCache::loadTexture(const std::string& name, uint32_t mipMode, uint32_t wrapS,
                                      uint32_t wrapT, uint32_t& outAlphaMode, uint16_t& outWidth,
                                      uint16_t& outHeight, float anisotropy) {
    std::string key;
    // The resolved name alone is the key. Wrap modes, mipmap mode and anisotropy are not part of
    // it, so a hit returns the texture as its first load made it.
    resources.resolveName(name + ".bmp", key, true);
    auto cached = textures.find(key);
    if (cached != textures.end()) {
        TextureEntry& e = cached->second;
        // Each successful load counts as a use and needs its own releaseTexture, or the purge will
        // keep the texture.
        ++e.uses;
        outAlphaMode = e.alphaMode;
        outWidth = e.width;
        outHeight = e.height;
        return e.textureId;
    }

    Image image(name, 0);
    // A picture with a side of 0 has no pixels to reduce or upload: it becomes
    // the placeholder like any picture that cannot be read.
    if (image.width <= 0 || image.height <= 0) image.makePlaceholder();
    const uint32_t alphaMode = image.alphaMode;
    const GraphicsCaps& caps = cacheCaps();
    const int32_t levels = levelsToFit(image.width, image.height, caps.maxTextureSize);

    // Prepared mipmap levels: "<key> mip1", "<key> mip2", ... each half the size of
    // the one before. A level of the wrong size (a missing file gives the 2 x 2
    // placeholder) would leave the texture incomplete: then the levels are dropped
    // and the driver generates them instead.
    int32_t workWidth = image.width;
    int32_t workHeight = image.height;
    std::vector<std::unique_ptr<Image>> levelImages;
    std::vector<const void*> levelList;
    bool useLevels = mipMode == 2;
    if (useLevels) {
        // The list only borrows pixel pointers, so image and levelImages must both live until
        // uploadTexture returns.
        levelList.push_back(image.pixels);
        int32_t w = workWidth;
        int32_t h = workHeight;
        for (int n = 1;; ++n) {
            // A side that reaches 1 stays there while the other goes on: 256 x 64 needs eight
            // levels, 128 x 32 down to 4 x 1, 2 x 1 and 1 x 1.
            if (w >= 2) w /= 2;
            if (h >= 2) h /= 2;
            auto level = std::make_unique<Image>(key + " mip" + std::to_string(n), 0);
            if (level->width != w || level->height != h || !level->pixels) {
                useLevels = false;
                break;
            }
            levelList.push_back(level->pixels);
            // Moving the pointer leaves the Image where it is, so the pixel address stored just
            // before stays valid as the vector grows.
            levelImages.push_back(std::move(level));
            if (w <= 1 && h <= 1) break;
        }
        if (useLevels) {
            // The loop ends at 1 x 1, and that is the size decideTextureStorage then sees: with
            // S3TC the small-side rule picks RGBA8 and the rule for sides above 512 does not
            // apply.
            workWidth = w;
            workHeight = h;
        } else {
            levelImages.clear();
            levelList.clear();
        }
    }

    TextureStorage storage =
        decideTextureStorage(caps, name, workWidth, workHeight, alphaMode, levels, handlerReduction(),
                             applyTextureReduction != 0);

    TextureUpload upload;
    upload.reduction = storage.reduction;
    upload.wrapS = int32_t(wrapS);
    upload.wrapT = int32_t(wrapT);
    upload.internalFormat = storage.internalFormat;
    upload.width = image.width;
    upload.height = image.height;
    upload.pixels = image.pixels;
    upload.levels = useLevels ? &levelList : nullptr;
    // Mode 1 always has the mipmaps generated, mode 2 only when the prepared chain was dropped,
    // and other modes get none.
    upload.buildMipmaps = mipMode == 1 || (mipMode == 2 && !useLevels);
    upload.anisotropy = anisotropy;
    uploadTexture(upload);

    TextureEntry entry;
    entry.textureId = upload.textureId;
    // The per-pixel lighting of models comes with the first texture: from then
    // on the companions loaded below have an effect to feed.
    if (entry.textureId != 0) ensureBumpMapEffect();
    entry.alphaMode = alphaMode;
    // The entry keeps sides in 16 bits; without the clamp 65536 would wrap to 0.
    entry.width = uint16_t(std::clamp(upload.width, 0, 65535));
    entry.height = uint16_t(std::clamp(upload.height, 0, 65535));
    entry.uses = 1;
    // Stored even when the upload gave id 0, so asking again for the name returns 0 without
    // another attempt. The index below skips 0, which is not a texture of its own.
    textures[key] = entry;
    if (entry.textureId != 0) nameOfTexture[entry.textureId] = key;
    outAlphaMode = entry.alphaMode;
    outWidth = entry.width;
    outHeight = entry.height;

    if (takesCompanionMaps(name) && entry.textureId != 0) {
        // Companions are only looked up here, so a map must already be in the cache when its
        // colour texture is first loaded; a later hit does not look again. The link adds no use to
        // the map.
        std::string mapKey;
        resources.resolveName(name + "_normal map" + ".bmp", mapKey, true);
        auto normal = textures.find(mapKey);
        if (normal != textures.end()) {
            textureCompanions.bumpMapped.insert(entry.textureId);
            textureCompanions.normalMaps[entry.textureId] = normal->second.textureId;
        }
        resources.resolveName(name + "_specular map" + ".bmp", mapKey, true);
        auto specular = textures.find(mapKey);
        if (specular != textures.end()) {
            textureCompanions.bumpMapped.insert(entry.textureId);
            textureCompanions.specularMaps[entry.textureId] = specular->second.textureId;
        }
    }
    return entry.textureId;
}

TextureEntry* TextureCache::entryOfTexture(uint32_t textureId) {
    if (auto named = nameOfTexture.find(textureId); named != nameOfTexture.end()) {
        auto it = textures.find(named->second);
        if (it != textures.end() && it->second.textureId == textureId) return &it->second;
    }
    // Covers entries put into the map without the index. The pointer returned stays valid while
    // other entries are added or removed, until its own is erased.
    for (auto& [key, entry] : textures)
        if (entry.textureId == textureId) return &entry;
    return nullptr;
}

void TextureCache::addTextureRef(uint32_t textureId) {
    if (textureId == 0) return;
    if (TextureEntry* entry = entryOfTexture(textureId)) ++entry->uses;
}

void TextureCache::releaseTexture(uint32_t textureId) {
    if (textureId == 0) return;
    // The count is unsigned: going below 0 would wrap to a huge value and the purge would never
    // free the texture.
    if (TextureEntry* entry = entryOfTexture(textureId); entry && entry->uses > 0) --entry->uses;
}

void TextureCache::purgeUnusedTextures() {
    for (auto it = textures.begin(); it != textures.end();) {
        if (it->second.uses == 0) {
            const uint32_t id = it->second.textureId;
            if (id != 0) {
                deleteTexture(id);
                // OpenGL may give a deleted id to a new texture, which would otherwise inherit the
                // old companion records.
                textureCompanions.forgetTexture(id);
                // Drops the index record only if it names this entry, and must run before the
                // erase below destroys the key it compares with.
                if (auto named = nameOfTexture.find(id); named != nameOfTexture.end() && named->second == it->first)
                    nameOfTexture.erase(named);
            }
            it = textures.erase(it);
        } else {
            ++it;
        }
    }
}
