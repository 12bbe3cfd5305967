#pragma once
// The texture cache: one OpenGL texture per resolved image name, shared by
// every holder and counted by use. It lives beside the resource manager (one
// per manager, TextureCache::of) and reads the images through it. This header
// also holds the decisions the cache takes, as pure functions, and the seams
// tests replace.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/io/resource_manager.h"

struct GraphicsCaps;

// A cached texture.
struct TextureEntry {
    uint32_t textureId = 0;
    uint32_t alphaMode = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint32_t uses = 0;
};

class TextureCache final : public ResourceCache {
public:
    explicit TextureCache(ResourceManager& resources) : resources(resources) {}

    // The cache kept beside this manager.
    static TextureCache& of(ResourceManager& resources) { return resources.cache<TextureCache>(); }

    // The texture of the image `name` (resolved through the variant tags),
    // counted as one more use: loaded, reduced and uploaded on first use.
    uint32_t loadTexture(const std::string& name, uint32_t mipMode, uint32_t wrapS, uint32_t wrapT,
                         uint32_t& outAlphaMode, uint16_t& outWidth, uint16_t& outHeight, float anisotropy);
    void addTextureRef(uint32_t textureId);
    void releaseTexture(uint32_t textureId);
    // Deletes every texture no holder uses.
    void purgeUnusedTextures();

    // When set, loads apply the application handler's texture reduction;
    // callers clear it around loads that must keep full detail.
    uint8_t applyTextureReduction = 1;
    // The cached textures by resolved name.
    std::map<std::string, TextureEntry> textures;

private:
    // The entry holding a texture: through the index of names by texture,
    // checked against the map (which tests may fill by hand), else found by
    // walking the map. Null for a texture the cache does not hold.
    TextureEntry* entryOfTexture(uint32_t textureId);

    ResourceManager& resources;
    // Which name holds each texture the cache made, so that counting a use of
    // one (thousands at a battle's start and end) does not walk every entry.
    std::unordered_map<uint32_t, std::string> nameOfTexture;
};

// OpenGL internal formats the cache chooses among.
constexpr uint32_t kFormatRgba8 = 0x8058;              // GL_RGBA8
constexpr uint32_t kFormatCompressedRgba = 0x84EE;     // GL_COMPRESSED_RGBA
constexpr uint32_t kFormatDxt1 = 0x83F1;               // GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
constexpr uint32_t kFormatDxt5 = 0x83F3;               // GL_COMPRESSED_RGBA_S3TC_DXT5_EXT

// How a texture is stored: halvings before the upload and the internal format.
struct TextureStorage {
    int32_t reduction = 0;
    uint32_t internalFormat = kFormatRgba8;
};

// Halvings (integer division by 2) that bring max(width, height) down to at
// most maxTextureSize; 0 when the limit is unknown (0 or below).
int32_t levelsToFit(int32_t width, int32_t height, int32_t maxTextureSize);

// The reduction and format of a texture named `name` (as asked, before variant
// resolution) whose size, as the decision sees it, is width x height.
// reductionSetting is the handler's texture reduction; applyReduction the
// resource manager's switch. Never stores a texture above the size limit.
TextureStorage decideTextureStorage(const GraphicsCaps& caps, const std::string& name, int32_t width,
                                    int32_t height, uint32_t alphaMode, int32_t levels,
                                    int32_t reductionSetting, bool applyReduction);

// Whether companion normal and specular maps are looked up for a texture of this name.
bool takesCompanionMaps(const std::string& name);

// Size after `reduction` halvings, each side not below 1.
void reducedSize(int32_t& width, int32_t& height, int32_t reduction);

// One texture creation as the cache asks for it.
struct TextureUpload {
    int32_t reduction = 0;
    int32_t wrapS = 0;  // wrap codes as createTexture2D takes them (1 mirrored, 2 clamp, else repeat)
    int32_t wrapT = 0;
    uint32_t internalFormat = kFormatRgba8;
    int32_t width = 0;  // in: the image's size; out: the uploaded level 0
    int32_t height = 0;
    uint32_t* pixels = nullptr;                      // level 0 (may be halved in place)
    const std::vector<const void*>* levels = nullptr;  // prepared levels, largest first, or null
    bool buildMipmaps = false;
    float anisotropy = 0.0f;
    uint32_t textureId = 0;  // out
};

// Seams of the cache; a null entry uses the program's own (the global
// graphicsCaps, the application handler's reduction, createTexture2D and
// glDeleteTextures).
struct TextureCacheHooks {
    const GraphicsCaps* caps = nullptr;
    int32_t (*textureReduction)() = nullptr;
    void (*upload)(TextureUpload& request) = nullptr;
    void (*deleteTexture)(uint32_t textureId) = nullptr;
};
extern TextureCacheHooks textureCacheHooks;

// The companion maps the bump-mapping effect uses: which colour textures have
// them, and the normal and specular map of each. Records whose textures a purge
// deleted are dropped with them.
struct TextureCompanions {
    std::set<uint32_t> bumpMapped;
    std::map<uint32_t, uint32_t> normalMaps;    // colour texture id -> normal map id
    std::map<uint32_t, uint32_t> specularMaps;  // colour texture id -> specular map id
    void forgetTexture(uint32_t textureId);
    void clear();
};
extern TextureCompanions textureCompanions;
