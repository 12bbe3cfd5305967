// Small solid-colour images written with the project's BMP writer into a
// temporary folder that the core system's resource manager then knows, so that
// widgets load them by name.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core_system.h"
#include "core/io/file_path.h"
#include "core/io/resource_manager.h"
#include "engine/images/image.h"
#include "support/temp_folder.h"

namespace uitest {

class TestImages {
public:
    // A w x h image of one colour (0xAARRGGBB; alpha 0xFF is opaque).
    void add(const std::string& name, int w, int h, uint32_t argb) {
        std::vector<uint32_t> pixels(size_t(w) * size_t(h), argb);
        writeBmpFile(folder + "/" + name + ".bmp", w, h, pixels.data(), (argb >> 24) != 0xFF);
    }
    // Makes the resource manager see every image added so far.
    void publish() {
        if (ResourceManager* rm = ResourceManager::current()) rm->scanFolder(FilePath(folder, true));
    }
    testsupport::TempFolder temp{"brov-ui-images"};
    const std::string folder = temp.path();
};

}  // namespace uitest
