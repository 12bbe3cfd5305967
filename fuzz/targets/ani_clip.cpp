// Reads arbitrary bytes as a ".ani" clip, then follows what the game builds
// from one: the linked bone tree, root-motion removal, bone paths, key
// sampling at many times and a blended pose of the clip over itself. Bone
// names are folded onto a hundred ids first, since ids are handed out once per
// process and would otherwise run past the limit after a few hundred inputs.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/io/resource_manager.h"
#include "core/io/stream.h"
#include "engine/animation/animation_channels.h"
#include "engine/animation/animation_clip.h"

namespace {

std::string folded(const std::string& name) {
    if (name.empty()) return name;
    return "fz" + std::to_string(std::hash<std::string>()(name) % 100);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    static ResourceManager* bones = new ResourceManager();
    MemoryStream s(static_cast<uint32_t>(size) + 1);
    s.write(data, static_cast<uint32_t>(size));
    s.seek(0, kSeekStart);
    AniFile file;
    if (readAniFile(s, file) != AniReadResult::Ok) return 0;
    for (AniTrack& t : file.tracks) {
        t.bone = folded(t.bone);
        t.parent = folded(t.parent);
    }
    // The reader hands the same bytes back through the writer.
    MemoryStream again(static_cast<uint32_t>(size) + 1);
    if (!writeAniFile(again, file)) __builtin_trap();

    AnimationClip clip;
    if (!clip.build(file, *bones)) return 0;
    // Key index tables grow with the keys' time span, not their number: a
    // clip's tables stay within their budget whatever the keys' times.
    if (clip.indexBytes() > kClipIndexBudgetBytes) __builtin_trap();
    AnimationClip other;
    if (!other.build(file, *bones)) __builtin_trap();
    other.extractRootMotion(nullptr, bones, true, true, true, true, true);
    clip.assignBoneLevels(*bones);

    volatile float sink = 0.0f;
    for (const BoneTrack& t : clip.tracks) {
        sink = sink + static_cast<float>(clip.bonePath(static_cast<int32_t>(t.boneId)) & 0xff);
        const uint32_t last = t.positionKeys.back().timeMs;
        for (uint32_t k = 0; k <= 8; ++k) {
            const uint32_t at = last / 8 * k + k;
            sink = sink + t.samplePosition(at).x + t.sampleRotation(at).w;
        }
    }

    AnimationClipRef a, b;
    a.clip = &clip;
    a.loops = 1;
    b.clip = &other;
    AnimatedSkeleton sk;
    sk.primary.play(a, 0, 1000);
    sk.primary.setWeight(b, 100, 0.5f, 1000);
    sk.overlay.addSynced(b, 200, 1000);
    sk.updatePose(1050);
    sk.updatePose(1000 + clip.lengthMs / 2);
    if (sk.pose.size() > clip.tracks.size()) __builtin_trap();
    // The holders do not own these clips.
    sk.primary.clear();
    sk.overlay.clear();
    a.clip = nullptr;
    b.clip = nullptr;
    return 0;
}
