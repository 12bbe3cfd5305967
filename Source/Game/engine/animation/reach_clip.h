// Reach chains: a short chain of bones copied from a playing clip and bent, by
// cyclic adjustment from the end bone back to the first, until the end bone
// reaches a target frame. Played as an overlay channel over the primary clip.
#pragma once

#include <cstdint>

#include "core/math/matrix.h"
#include "engine/animation/animation_clip.h"

class ReachClip : public AnimationClip {
public:
    // Copies the chain from rootBone down to endBone out of `source`, keeps
    // the bones from firstBone on, and solves for `target`. Without tracks for
    // rootBone and endBone the clip stays empty.
    ReachClip(const AnimationClip& source, uint32_t rootBone, uint32_t firstBone, uint32_t endBone,
              const Matrix4x3& baseFrame, const Matrix4x3& target, float tolerance, float angleTolerance);

    // Re-keys the chain from the source's own samples at clipTimeMs and solves again.
    void update(uint32_t clipTimeMs, const Matrix4x3& target, float tolerance, float angleTolerance);
    // Returns the iterations used.
    int solve(const Matrix4x3& target, float tolerance, float angleTolerance);
    // Where the end bone lies now: baseFrame followed by its pose.
    Matrix4x3 endFrame() const;

    Matrix4x3 chainBase;
    Matrix4x3 baseFrame;

private:
    void accumulatePoses();
    void relink();
};
