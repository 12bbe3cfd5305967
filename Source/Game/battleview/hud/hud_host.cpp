/*
 * Puts defaults between the HUD and the application's callbacks, and wraps the drawing of text,
 * rectangles and images. A callback that is not set reads as null, side 0 or no rights, so the
 * panels need not test for it. Missing texts, fonts and pictures turn into an empty string, a null
 * pointer or an estimated size. The image cache keeps its entries for its whole life, failures
 * included.
 */
#include "battleview/hud/hud_host.h"

#include <GL/glew.h>

#include "core/io/resource_manager.h"
#include "core/text/text_database.h"
#include "engine/images/font.h"
#include "engine/images/image.h"
#include "engine/render/render_state.h"
#include "ui/widget.h"

HudHost hudHost;

Unit* hudSelectedUnit() { return hudHost.selectedUnit ? hudHost.selectedUnit() : nullptr; }
Vehicle* hudSelectedVehicle() { return hudHost.selectedVehicle ? hudHost.selectedVehicle() : nullptr; }
uint32_t hudLocalSide() { return hudHost.localSide ? hudHost.localSide() : 0; }
HudViewRights hudViewRights() { return hudHost.viewRights ? hudHost.viewRights() : HudViewRights{}; }

std::string hudText(const char* key, int32_t index) {
    if (!activeTextDatabase || index < 0) return {};
    const std::string& text = activeTextDatabase->lookup(key, index);
    // The placeholder is recognised by address or by equal characters; both give an empty string,
    // which the drawing helpers skip.
    if (&text == &activeTextDatabase->missingText() || text == activeTextDatabase->missingText()) return {};
    return text;
}

Font* hudFont(int32_t slot) { return uiHooks.font ? uiHooks.font(slot) : nullptr; }

struct HudImageCache::Entry {
    std::string name;
    std::unique_ptr<Image> image;  // null: missing
};

HudImageCache::HudImageCache() = default;
HudImageCache::~HudImageCache() = default;

Image* HudImageCache::get(const std::string& name, bool optional) {
    for (const auto& e : entries)
        if (e->name == name) return e->image.get();
    // Reached once for each new name, found or not, because an entry is stored below in either
    // case.
    ++lookups;
    auto entry = std::make_unique<Entry>();
    entry->name = name;
    const ResourceManager* resources = ResourceManager::current();
    const bool present = !optional || (resources && resources->hasBitmap(name));
    if (present) {
        auto image = std::make_unique<Image>(name, 1);
        if (image->loaded) entry->image = std::move(image);
    }
    // Stored even with a null image, so the next request ends in the loop above. The returned
    // pointer survives growth of the vector, since the vector moves only the owning pointers.
    entries.push_back(std::move(entry));
    return entries.back()->image.get();
}

bool HudImageCache::isMissing(const std::string& name) const {
    for (const auto& e : entries)
        if (e->name == name) return !e->image;
    return false;
}

size_t HudImageCache::loadedCount() const {
    size_t n = 0;
    for (const auto& e : entries) n += e->image ? 1 : 0;
    return n;
}

void drawHudRect(int32_t x, int32_t y, int32_t w, int32_t h, float r, float g, float b, float alpha) {
    if (w <= 0 || h <= 0) return;
    const float rgb[3] = {r, g, b};
    setTexture2D(false);
    fillRect(x, y, w, h, rgb, alpha);
    setTexture2D(true);
}

void drawHudImage(Image* image, int32_t x, int32_t y, float alpha) {
    if (image) image->draw(x, y, alpha);
}

int32_t drawHudString(int32_t slot, int32_t x, int32_t y, const std::string& text, int32_t align, const float* rgb,
                      float alpha) {
    Font* font = hudFont(slot);
    if (!font || text.empty()) return 0;
    font->drawText(x, y, text, align, rgb, alpha);
    return int32_t(font->textWidth(text));
}

int32_t hudTextWidth(int32_t slot, const std::string& text) {
    Font* font = hudFont(slot);
    // Without a font a width of 6 pixels per byte is assumed, so 5 bytes count as 30 pixels and
    // layouts still get a usable size.
    return font ? int32_t(font->textWidth(text)) : int32_t(text.size()) * 6;
}

int32_t hudFontHeight(int32_t slot) {
    Font* font = hudFont(slot);
    return font ? font->lineHeight() : 12;
}
