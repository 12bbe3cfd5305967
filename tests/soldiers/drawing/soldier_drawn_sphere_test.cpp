// The sphere a soldier is culled by holds his figure in every clip the
// weapon animation sets play, and what he carries at his weapon node.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "core/io/file_path.h"
#include "core/io/resource_manager.h"
#include "engine/animation/animation_clip.h"
#include "engine/animation/skinned_figure.h"
#include "engine/engine_test_clock.h"
#include "soldiers/animation/animation_sets.h"
#include "soldiers/drawing/soldier_drawing.h"

namespace {

// The longest thing drawn at his weapon node, grip to far end (a machine gun
// held at its grip reaches about 0.9 m forward and 0.4 m back).
constexpr float kLongestHeldReach = 1.0f;
// The ground tilt turns the figure about his feet with the slope; on ground
// as steep as 1 in 3 that moves any point by at most 0.9 m x 0.33 against
// the centre.
constexpr float kTiltAllowance = 0.3f;

// Every clip of every weapon animation set, once each.
std::vector<const AnimationClipRef*> everySoldierClip(AnimationSetCache& cache) {
    std::set<const AnimationClip*> seen;
    std::vector<const AnimationClipRef*> out;
    auto add = [&](const AnimationClipRef* ref) {
        if (ref && ref->clip && !ref->clip->tracks.empty() && seen.insert(ref->clip).second) out.push_back(ref);
    };
    for (uint32_t row = 0; row < kWeaponAnimationSetCount; ++row) {
        AnimationSet* set = resolveAnimationSet(cache, row);
        if (!set) continue;
        for (uint32_t p = 0; p < 3; ++p) {
            for (const AnimationClipRef& slot : set->turnSet(0, p)->slots) add(&slot);
            for (uint32_t a = 0; a < kAimActionCount; ++a)
                for (const AnimationClipRef& slot : set->aimSet(a, p)->slots) add(&slot);
            for (uint32_t h = 0; h < kHeavyAimActionCount; ++h)
                for (const AnimationClipRef& slot : set->heavyAimSet(h, p)->slots) add(&slot);
            for (uint32_t a = 0; a < kActionCount; ++a) add(&set->actionEntry(a, p)->base);
            for (uint32_t h = 0; h < kHeavyActionCount; ++h) add(&set->heavyActionEntry(h, p)->base);
        }
        for (uint32_t kind = 0; kind < kLocomotionCount; ++kind)
            for (const AnimationClipRef& slot : set->locomotionSet(kind)->slots) add(&slot);
        for (uint32_t pose = 0; pose < kPoseCount; ++pose) add(set->pose(pose));
    }
    return out;
}

TEST(SoldierDrawnSphere, HoldsTheFigureAndItsWeaponInEveryClip) {
    if (!std::filesystem::exists(BROV_BINARY_DIR "/Data/harrowmere v110.brz")) GTEST_SKIP() << "no default data";
    installAnimationClipHooks();
    ResourceManager resources;
    resources.scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
    enginetest::TestClock clock;
    SkinnedFigure figure(nullptr, "soldier");
    ASSERT_NE(figure.mesh.current(), nullptr);
    AnimationSetCache cache;
    const std::vector<const AnimationClipRef*> clips = everySoldierClip(cache);
    ASSERT_GT(clips.size(), 20u);
    const Sphere sphere = soldierDrawnSphere(Vec3(0, 0, 0));
    float figureReach = 0.0f, heldReach = 0.0f;
    size_t widest = 0;
    for (size_t c = 0; c < clips.size(); ++c) {
        const AnimationClipRef* ref = clips[c];
        for (uint32_t lod = 0; lod < figure.mesh.lods.size(); ++lod) {
            figure.mesh.setLodClamped(int32_t(lod));
            figure.skeleton().primary.channels.clear();
            figure.skeleton().overlay.channels.clear();
            clock.advance(1000);
            figure.skeleton().primary.play(*ref, 0, clock.gameTime);
            const uint32_t length = std::max<uint32_t>(ref->clip->lengthMs, 1);
            for (uint32_t k = 0; k <= 8; ++k) {
                clock.advance(k == 0 ? 0 : std::max<uint32_t>(length / 8, 1));
                figure.mesh.lastPoseMs = 0;
                figure.skeleton().lastPoseMs = 0;
                const SkinnedMeshInstance::DrawnSkin& skin = figure.mesh.skinForDraw(true);
                const uint32_t vertices = figure.mesh.current()->skinVertexCount();
                for (uint32_t v = 0; v < vertices; ++v) {
                    const Vec3 p(skin.positions[v * 3], skin.positions[v * 3 + 1], skin.positions[v * 3 + 2]);
                    const float r = (p - sphere.centre).length();
                    if (r > figureReach) figureReach = r, widest = c;
                }
                Matrix4x3 m;
                if (figure.mesh.accumulateNodeTransform("weapon", m))
                    heldReach = std::max(heldReach, (m.translation() - sphere.centre).length() + kLongestHeldReach);
            }
        }
    }
    RecordProperty("figure_reach_m", std::to_string(figureReach));
    RecordProperty("held_reach_m", std::to_string(heldReach));
    EXPECT_LE(figureReach + kTiltAllowance, sphere.radius) << "clip " << widest;
    EXPECT_LE(heldReach + kTiltAllowance, sphere.radius);
    std::printf("figure reach %.3f m (clip %zu), held reach %.3f m, %zu clips\n", figureReach, widest, heldReach,
                clips.size());
}

}  // namespace
