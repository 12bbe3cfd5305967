#pragma once
// What the world objects ask of the model instance they are drawn with: pose
// its node tree from an animation state, then find a node's world frame. The
// model instances implement it.
#include <cstdint>
#include <string>

#include "core/math/vec3.h"

struct AnimationState;
struct Matrix4x3;

class PosedModel {
public:
    virtual ~PosedModel() = default;
    // Resets the instance's transform and poses its node tree; bone -1 is the
    // bone named like the model.
    virtual bool poseFromSkeleton(Matrix4x3* outTransform, const AnimationState* anim, uint32_t flags,
                                  uint32_t frame, int32_t bone, uint8_t blend, float weight) = 0;
    // World position and forward axis (x row) of a node found by exact name;
    // false when missing, and then, with fallBack, the identity frame.
    virtual bool findNodeFrame(const std::string& name, Vec3& outPosition, Vec3& outAxis, bool fallBack) = 0;
    virtual bool findNodePosition(const std::string& name, Vec3& outPosition, bool fallBack) = 0;
};
