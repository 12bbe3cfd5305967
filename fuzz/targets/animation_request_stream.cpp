// Reads a stream of soldier animation requests from arbitrary bytes (the first
// byte picks the data version) until one fails. Every request read is written
// in the newest form, which must read back to a request that writes the same
// bytes again, with every index inside its table.
#include <cstddef>
#include <cstdint>

#include "core/io/stream.h"
#include "soldiers/animation/animation_request.h"
#include "soldiers/animation/animation_sets.h"
#include "stream_bytes.h"

namespace {

void checkRequestIndexes(const AnimationRequest& r) {
    if (r.category >= kAnimCategoryCount || r.posture() > 2 || r.fadeMs() > AnimationRequest::kMaxFadeMs)
        __builtin_trap();
    switch (r.category) {
        case kAnimWalk:
            if (r.movementKind() >= kLocomotionCount || r.arrivalPose() >= kPoseCount) __builtin_trap();
            break;
        case kAnimPoseMotion:
        case kAnimPoseMoveTo:
        case kAnimStationPose:
            if (r.words[0] >= kPoseCount) __builtin_trap();
            break;
        case kAnimAim:
            if (r.words[1] >= kAimActionCount || r.words[2] >= kHeavyAimActionCount ||
                r.words[4] > AnimationRequest::kMaxBlendMs)
                __builtin_trap();
            break;
        case kAnimAction:
            if (r.words[0] >= kActionCount) __builtin_trap();
            break;
        case kAnimHeavyAction:
            if (r.words[0] >= kHeavyActionCount) __builtin_trap();
            break;
        default: break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    static constexpr uint32_t kVersions[4] = {91, 92, 93, AnimationRequest::kWideMoveToVersion};
    const uint32_t version = kVersions[data[0] & 3];
    MemoryStream s(static_cast<uint32_t>(size));
    s.write(data + 1, static_cast<uint32_t>(size - 1));
    s.rewind();
    for (int i = 0; i < 4096; ++i) {
        AnimationRequest r;
        if (r.read(s, version, nullptr) != AnimationReadResult::Ok) break;
        checkRequestIndexes(r);
        MemoryStream out(16);
        r.write(out, nullptr);
        if (out.size() != packedAnimationRequestSize(r.category)) __builtin_trap();
        out.rewind();
        AnimationRequest back;
        if (back.read(out, AnimationRequest::kWideMoveToVersion, nullptr) != AnimationReadResult::Ok) __builtin_trap();
        checkRequestIndexes(back);
        MemoryStream again(16);
        back.write(again, nullptr);
        if (!holdsBytes(again, out.data(), out.size())) __builtin_trap();
    }
    return 0;
}
