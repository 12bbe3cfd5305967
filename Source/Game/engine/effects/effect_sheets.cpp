/*
 * Keeps the fixed table that says how each sprite sheet is loaded and fills a caller's frame lists
 * from it, one list per sheet index. It also defines the pointer to the running battle's effect
 * host, null until a battle installs itself.
 */
#include <array>

#include "core/io/resource_manager.h"
#include "engine/effects/effect_host.h"
#include "engine/images/texture_cache.h"

namespace {

// A row's position is its sheet index, so rows must stay in EffectSheet's order: MuzzleStar0 = 5
// is the sixth row.
const std::array<EffectSheetSpec, kEffectSheetCount> kSheets = {{
    {"explosiona", 25, 0, true},
    {"flame", 39, 0, false},
    {"muzzle flash blast00", 1, 0, true},
    {"muzzle flash blast01", 1, 0, true},
    {"muzzle flash blast02", 1, 0, true},
    {"muzzle flash star00", 1, 0, true},
    {"muzzle flash star01", 1, 0, true},
    {"muzzle flash star02", 1, 0, true},
    {"muzzle fire", 5, 1, true},
    {"rocket flame", 1, 0, true},
    {"smoke black", 1, 1, false},
    {"smoke gray", 1, 1, false},
    {"smoke white", 1, 1, true},
    {"smoke dust", 1, 1, true},
}};

}  // namespace

EffectHost* effectHost = nullptr;

// An index of 14 or more falls back to row 0, so the reference is valid for every input.
const EffectSheetSpec& effectSheetSpec(uint32_t index) { return kSheets[index < kEffectSheetCount ? index : 0]; }

void loadEffectSheets(std::vector<FrameList>& sheets, bool editorPreview) {
    sheets.resize(kEffectSheetCount);
    // The order the sheets are asked for: what every screen needs first.
    static const uint32_t order[] = {1, 10, 11, 0, 9, 8, 12, 13, 5, 6, 7, 2, 3, 4};
    ResourceManager* resources = ResourceManager::current();
    for (uint32_t i : order) {
        const EffectSheetSpec& spec = kSheets[i];
        if (spec.skippedInPreview && editorPreview) continue;
        // The muzzle flashes are small and brief: they keep full detail.
        const bool fullDetail = (i >= 2 && i <= 7) && resources;
        const uint8_t saved = resources ? TextureCache::of(*resources).applyTextureReduction : 0;
        // The reduction setting is shared by the whole texture cache, so it is put back after each
        // load.
        if (fullDetail) TextureCache::of(*resources).applyTextureReduction = 0;
        loadFrameList(sheets[i], spec.baseName, spec.frames, spec.mipMode);
        if (fullDetail) TextureCache::of(*resources).applyTextureReduction = saved;
    }
}
