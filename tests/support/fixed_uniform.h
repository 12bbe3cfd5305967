// A uniform source that always draws the same value: a test fixes the outcome of a
// random draw with it.
#pragma once

#include "core/math/uniform_source.h"

struct FixedUniform : UniformSource {
    float value;
    explicit FixedUniform(float v) : value(v) {}
    float next01() override { return value; }
};
