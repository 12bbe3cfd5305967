// The soldier figure's animation clips, made procedurally over the 58-bone
// skeleton: stand, walk, run and crawl with their slope and stride families,
// kneel, the four turns, the aiming fan and a reach.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engine/animation/animation_clip.h"

namespace datagen {

struct NamedClip {
    std::string name;  // resource name without ".ani"
    AniFile clip;
};

std::vector<NamedClip> soldierClips();

// Writes every clip as "<name>.ani" into the folder.
bool writeSoldierClips(const std::filesystem::path& folder);

}  // namespace datagen
