// A short check value of a planned drive path, shown beside a route benchmark's
// figures: a change that makes the searches quicker must leave it as it was.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/math/vec3.h"

namespace routebench {

// FNV-1a over the points' coordinates, folded to 16 bits so that the
// benchmark's six-digit counter shows it whole.
inline double routeCheck(const std::vector<Vec3>& points) {
    uint32_t h = 2166136261u;
    for (const Vec3& p : points) {
        const float xyz[3] = {p.x, p.y, p.z};
        unsigned char bytes[sizeof(xyz)];
        std::memcpy(bytes, xyz, sizeof(xyz));
        for (unsigned char b : bytes) h = (h ^ b) * 16777619u;
    }
    return double((h >> 16) ^ (h & 0xFFFFu));
}

}  // namespace routebench
