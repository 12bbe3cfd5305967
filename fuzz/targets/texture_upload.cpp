// A picture file on arbitrary bytes taken the whole way to a texture: decoded
// by the texture cache, stored by its decisions (reduction for size, name and
// setting; format), halved in place by the texture creation and handed to
// OpenGL. The OpenGL table is replaced by one that reads every byte the upload
// says it holds, so a size that does not match its pixels is caught.
//
// Input: byte 0 picks the mipmap mode (low 2 bits), compression and S3TC
// (bits 2 and 3), the reduction setting (bits 4 and 5) and driver mipmap
// generation (bit 6); byte 1 the texture's name; byte 2 the driver's size
// limit; the rest is the picture file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/render/graphics_caps.h"
#include "core/io/resource_manager.h"
#include "engine/images/texture_cache.h"
#include "engine/render/render_state.h"
#include "texture_sink.h"

namespace {

const char* const kNames[] = {"field",         "interior wall",   "interior building wall", "tank hull",
                              "wall_normal map", "fire_gradient", "forest floor",           "sign"};
constexpr int32_t kLimits[] = {0, 1, 64, 256, 512, 2048};

GraphicsCaps fuzzCaps;
int32_t fuzzReduction = 0;
volatile uint32_t sink = 0;

void readEveryByte(unsigned, int level, int, int w, int h, int, unsigned, unsigned, const void* pixels) {
    if (w < 0 || h < 0 || level < 0) __builtin_trap();
    if (!pixels) return;
    const auto* bytes = static_cast<const uint8_t*>(pixels);
    uint32_t sum = 0;
    for (size_t i = 0, n = size_t(w) * size_t(h) * 4; i < n; ++i) sum += bytes[i];
    sink = sink + sum;
}


struct Setup {
    std::filesystem::path folder;
    ResourceManager resources;
    TextureCache& cache = TextureCache::of(resources);
    Setup() {
        folder = std::filesystem::temp_directory_path() / ("brov_fuzz_texture_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        fuzzsupport::installTextureSink(readEveryByte);
        graphicsCaps.glVendor = 0;  // no drawing to make the driver take the texture
        textureCacheHooks.caps = &fuzzCaps;
        textureCacheHooks.textureReduction = [] { return fuzzReduction; };
        textureCacheHooks.deleteTexture = [](uint32_t) {};
    }
    ~Setup() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > (8u << 20)) return 0;
    static Setup setup;
    const uint8_t flags = data[0];
    const std::string name = kNames[data[1] % (sizeof kNames / sizeof kNames[0])];
    fuzzCaps = GraphicsCaps();
    fuzzCaps.hasTextureCompression = (flags & 4) != 0;
    fuzzCaps.hasS3tc = (flags & 8) != 0;
    fuzzCaps.maxTextureSize = kLimits[data[2] % (sizeof kLimits / sizeof kLimits[0])];
    graphicsCaps.hasGenerateMipmap = (flags & 64) != 0;
    fuzzReduction = (flags >> 4) & 3;

    const std::filesystem::path file = setup.folder / (name + ".bmp");
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) return 0;
    const bool written = std::fwrite(data + 3, 1, size - 3, f) == size - 3;
    if (std::fclose(f) != 0 || !written) return 0;
    setup.resources.rescanFolder(FilePath(setup.folder.string(), true), true);

    uint32_t alphaMode = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    const uint32_t id = setup.cache.loadTexture(name, flags & 3, 2, 2, alphaMode, width, height, 0.0f);
    if (id == 0 || width == 0 || height == 0) __builtin_trap();  // never an empty texture
    setup.cache.releaseTexture(id);
    setup.cache.purgeUnusedTextures();
    std::filesystem::remove(file);
    return 0;
}
