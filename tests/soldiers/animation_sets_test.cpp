// Weapon animation sets: clip names, fallback chains, variants, and every set
// resolved against the game's data without a missing clip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>

#include "core/io/file_path.h"
#include "core/io/resource_manager.h"
#include "core/io/stream.h"
#include "soldiers/animation/animation_sets.h"
#include "support/temp_folder.h"

namespace {

TEST(AnimationSetNames, Composition) {
    // A clip name is the set's prefix, the action and the posture, joined by hyphens. A variant
    // letter such as the one in "reload-a" is part of the action, and kNoPostureSuffix leaves the
    // last part out.
    EXPECT_EQ(clipName(17, "reload-a", 2), "mg42-reload-a-prone");
    EXPECT_EQ(clipName(9, "turn", 1), "rifle-turn-kneel");
    EXPECT_EQ(clipName(0, "run", kNoPostureSuffix), "unarmed-run");
    // The ancestors set the order of fallback for row 9: its own name, then row 12 (kar98k) and
    // row 1 (ussoldierm4), which stands twice and is also tried twice. The kar98k clips close the
    // chain, standing and then kneeling.
    EXPECT_EQ(animationSetAncestors(9), (std::array<uint32_t, 3>{12, 1, 1}));
    EXPECT_EQ(actionNameChain(9, 0, 0),
              (std::vector<std::string>{"rifle-idle-stand", "kar98k-idle-stand", "ussoldierm4-idle-stand",
                                        "ussoldierm4-idle-stand", "kar98k-idle-stand", "kar98k-idle-kneel"}));
    // Both chains are asked for prone and end in another posture: turning falls back to standing,
    // aiming to kneeling.
    EXPECT_EQ(turnNameChain(0, 2).back(), "kar98k-turn-stand");
    EXPECT_EQ(aimNameChain(0, 0, 2).back(), "kar98k-aim-kneel");
    // Sets without fire clips aim with "aim" for single and automatic fire too.
    for (uint32_t row : {0u, 4u, 5u, 11u, 13u, 29u, 31u}) EXPECT_EQ(aimActionPlayed(row, 2), 0u) << row;
    // Row 17 keeps the action it was asked for, unlike the rows above, which play action 0.
    EXPECT_EQ(aimActionPlayed(17, 2), 2u);
    EXPECT_EQ(weaponAnimationSetRefireDelay(4), 2000u);
    EXPECT_EQ(weaponAnimationSetReloadStages(7), 1u);
    EXPECT_EQ(weaponAnimationSetTable[17].heavyAimLimits[3], 5.0f);
    EXPECT_EQ(weaponAnimationSetTable[31].aimLimits[3], 40.0f);
}

// A data folder holding a few one-key clips.
class AnimationSetFolder : public ::testing::Test {
protected:
    // Declared before the resources, so the folder is destroyed after them.
    testsupport::TempDataFolder folder;
    std::unique_ptr<ResourceManager> resources;

    // Writes the smallest clip that still counts as real: one bone with one position key and one
    // rotation key. A clip without tracks would look like the placeholder for a missing one. A
    // failed ASSERT here leaves only this helper, not the test that called it.
    void writeClip(const std::string& name) {
        AniFile file;
        file.lengthMs = 500;
        AniTrack track;
        track.bone = "bip01";
        track.positionKeys.push_back(PositionKey{0, Vec3(0, 0, 1)});
        track.rotationKeys.push_back(RotationKey{});
        file.tracks.push_back(track);
        MemoryStream bytes(256);
        ASSERT_TRUE(writeAniFile(bytes, file));
        std::ofstream out(folder.path() + "/Data/" + name + ".ani", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    // Call this after the clips are written, since the scan finds what is in the folder at that
    // moment. The clip hooks go in first.
    void scan() {
        installAnimationClipHooks();
        resources = std::make_unique<ResourceManager>();
        resources->scanFolder(FilePath(folder.path() + "/Data", true));
    }
};

TEST_F(AnimationSetFolder, NumberedVariantsAndSeededPicks) {
    ASSERT_TRUE(folder.made());
    for (const char* n : {"rifle-idle-stand", "rifle-idle-stand 2", "rifle-idle-stand 3", "kar98k-idle-kneel",
                          "kar98k-idle-kneel 2"})
        writeClip(n);
    scan();
    AnimationSetCache cache;
    AnimationSet* set = resolveAnimationSet(cache, 9);
    // The second request must return the set already in the cache, not a new one.
    EXPECT_EQ(resolveAnimationSet(cache, 9), set);
    // The two numbered clips are the variants; the plain clip is held apart as the base, which
    // makes three to pick from.
    EXPECT_EQ(set->actionEntry(0, 0)->variants.size(), 2u);
    // Found by falling back: no variants, even where numbered ones exist.
    EXPECT_NE(set->actionEntry(0, 1)->base.clip, nullptr);
    // There is no rifle clip for kneeling, so the base is the kar98k one. Its "kar98k-idle-kneel
    // 2" is left out, as variants are gathered only for the set's own name.
    EXPECT_TRUE(set->actionEntry(0, 1)->variants.empty());
    std::set<AnimationClipRef*> seen;
    // The same seed must give the same clip on each call, while sixty different seeds are enough
    // to reach all three.
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        AnimationClipRef* a = set->pickActionClip(0, 0, seed);
        EXPECT_EQ(set->pickActionClip(0, 0, seed), a);
        seen.insert(a);
    }
    EXPECT_EQ(seen.size(), 3u);
    // A seeded pick leaves the system generator's sequence where it was.
    std::srand(77);
    // Notes the first number after seeding with 77, then seeds again and picks in between. If the
    // pick drew from rand(), the next number would be a different one.
    const int expectedNext = std::rand();
    std::srand(77);
    set->pickActionClip(0, 0, 5);
    EXPECT_EQ(std::rand(), expectedNext);
    // A set that is already built refuses to be built again.
    EXPECT_FALSE(set->build(9));
}

TEST(AnimationSetData, EverySetResolvesWithoutAMissingClip) {
    installAnimationClipHooks();
    ResourceManager resources;
    // Reads the clips from the build folder, so the game data has to be made before this test can
    // run.
    resources.scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
    ASSERT_TRUE(resources.hasAnimation("kar98k-idle-stand")) << "make the game data first";
    AnimationSetCache cache;
    for (uint32_t row = 0; row < kWeaponAnimationSetCount; ++row) {
        AnimationSet* set = resolveAnimationSet(cache, row);
        // A chain that found nothing leaves a placeholder: a clip without tracks.
        const auto real = [](const AnimationClipRef& ref) { return ref.clip && !ref.clip->tracks.empty(); };
        // Turns, aims and actions have clips for each of the three postures, so they are checked
        // inside this loop. Locomotion and poses are looked up without a posture and follow after
        // it.
        for (uint32_t p = 0; p < 3; ++p) {
            for (const AnimationClipRef& slot : set->turnSet(0, p)->slots) EXPECT_TRUE(real(slot)) << row << " turn";
            for (uint32_t a = 0; a < kAimActionCount; ++a)
                for (const AnimationClipRef& slot : set->aimSet(a, p)->slots) EXPECT_TRUE(real(slot)) << row << " aim";
            for (uint32_t h = 0; h < kHeavyAimActionCount; ++h)
                for (const AnimationClipRef& slot : set->heavyAimSet(h, p)->slots)
                    EXPECT_TRUE(real(slot)) << row << " heavy aim";
            for (uint32_t a = 0; a < kActionCount; ++a)
                EXPECT_FALSE(set->actionEntry(a, p)->base.clip == nullptr ||
                             set->actionEntry(a, p)->base.clip->tracks.empty())
                    << row << " " << actionAnimationTable[a].name << " " << p;
            for (uint32_t h = 0; h < kHeavyActionCount; ++h)
                EXPECT_TRUE(real(set->heavyActionEntry(h, p)->base)) << row << " heavy action";
        }
        for (uint32_t kind = 0; kind < kLocomotionCount; ++kind)
            for (const AnimationClipRef& slot : set->locomotionSet(kind)->slots)
                EXPECT_TRUE(real(slot)) << row << " " << locomotionAnimationTable[kind];
        for (uint32_t pose = 0; pose < kPoseCount; ++pose)
            EXPECT_FALSE(set->pose(pose)->clip == nullptr || set->pose(pose)->clip->tracks.empty())
                << row << " " << poseAnimationTable[pose].name;
    }
}

}  // namespace
