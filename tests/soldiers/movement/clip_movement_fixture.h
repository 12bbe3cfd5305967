// The movement tests' battlefield with the default data's clips: the soldiers'
// animation sets are resolved from the build's data folder, every man's from
// one set row when the test names it. Skips without the data.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "core/io/file_path.h"
#include "core/io/resource_manager.h"
#include "engine/animation/animation_clip.h"
#include "soldiers/animation/animation_sets.h"
#include "soldiers/movement/movement_fixture.h"

namespace movetest {

class ClipWorld : public MovementWorld {
public:
    AnimationSet* resolveAnimationSet(uint32_t row) override {
        return ::resolveAnimationSet(cache, forcedRow >= 0 ? uint32_t(forcedRow) : row);
    }
    AnimationSetCache cache;
    int64_t forcedRow = -1;  // the set every man carries; -1 for his weapon's
};

class ClipMovementTest : public MovementTest {
protected:
    void SetUp() override {
        MovementTest::SetUp();
        installAnimationClipHooks();
        resources = std::make_unique<ResourceManager>();
        resources->scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
        if (!resources->hasAnimation("kar98k-idle-stand")) GTEST_SKIP() << "make the game data first";
        installSoldierWorld(&clipWorld);
    }
    void TearDown() override {
        MovementTest::TearDown();
        resources.reset();
    }
    ClipWorld clipWorld;
    std::unique_ptr<ResourceManager> resources;
};

}  // namespace movetest
