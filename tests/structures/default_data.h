// The default data the build made, read as the game reads it, for the
// structures' data and picture tests.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "core/io/file_path.h"
#include "core/io/resource_manager.h"

namespace structurestest {

// A resource manager over the build's Data folder; null when it is not built.
inline std::unique_ptr<ResourceManager> defaultData() {
    const std::string data = std::string(BROV_BINARY_DIR) + "/Data";
    if (!std::filesystem::exists(data)) return nullptr;
    auto resources = std::make_unique<ResourceManager>();
    resources->scanFolder(FilePath(data, true));
    return resources;
}

}  // namespace structurestest
