// The water's pictures, written as TGA: the ripple normal map, the distortion
// ("dudv") map and the foam blob. The two maps tile seamlessly.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "canvas.h"

namespace datagen {

struct WaterPicture {
    std::string fileName;  // full file name, ".tga" included
    Canvas picture;
    bool withAlpha;
    bool runLength;
};

std::vector<WaterPicture> waterPictures();
bool writeWaterPictures(const std::filesystem::path& folder);

}  // namespace datagen
