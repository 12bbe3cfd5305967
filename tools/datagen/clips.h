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
// The clips of the weapon animation sets that every set's fallback chains end
// at: every group of the fallback set, the unarmed set's own actions and poses,
// the bolt-action and hand-mortar actions and the heavy weapon set's aims and
// actions.
std::vector<NamedClip> weaponSetClips();

// Writes every clip as "<name>.ani" into the folder.
bool writeSoldierClips(const std::filesystem::path& folder);

}  // namespace datagen
