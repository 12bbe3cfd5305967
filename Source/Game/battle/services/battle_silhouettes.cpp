// The silhouette pictures of the forces' vehicles, pieces and aircraft: each
// loaded once under its force's variant tag, so that a nation may draw its own,
// and shared by the forces of one side group.
#include <string>
#include <vector>

#include "battle/battle.h"
#include "battle/view/battle_view.h"
#include "core/io/resource_manager.h"
#include "core/io/resource_name.h"
#include "engine/images/image.h"

Image* Battle::silhouetteIcon(uint32_t forceRow, const std::string& name) {
    // The name comes from table rows and saved games: one that could step out
    // of the game's resources names no picture.
    if (name.empty()) return nullptr;
    const std::string resource = resourceNameFrom("silhouette ", name);
    if (resource.empty()) return nullptr;
    const uint32_t group = battleViewHost.forceSideGroup ? battleViewHost.forceSideGroup(forceRow) : 0;
    std::unique_ptr<Image>& slot = silhouetteIcons[{group, name}];
    if (!slot) {
        ResourceManager* resources = ResourceManager::current();
        const char* tag = battleViewHost.forceVariantTag ? battleViewHost.forceVariantTag(forceRow) : nullptr;
        if (resources) {
            std::vector<std::string> tags;
            if (tag && *tag) tags.emplace_back(tag);
            resources->pushVariantLevelWith(tags);
        }
        slot = std::make_unique<Image>(resource, 1);
        if (resources) resources->popVariantLevel();
    }
    return slot->loaded ? slot.get() : nullptr;
}
