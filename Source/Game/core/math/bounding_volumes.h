// Volumes around point sets: bounding spheres, capsules and oriented boxes
// along the principal axes, and the four volumes of a model node with the
// choice of the one that wraps it most tightly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/math/shape.h"

class Stream;

// The volumes of one model node.
struct BoundingVolumes {
    // Size of the stream form.
    static constexpr uint32_t kStreamSize = 177;

    int32_t kind = 0;  // which volume fits best: 0 sphere, 1 capsule, 2 oriented box
    Sphere sphere;
    Capsule capsule;
    OrientedBox box;
    AlignedBox bounds;

    // Fits all four volumes and chooses the kind. An empty list zeroes the
    // sphere radius, the capsule radius and core direction and resets the box.
    void fit(const Vec3* points, std::size_t count);
    void fit(const std::vector<Vec3>& points) { fit(points.data(), points.size()); }

    // The 177-byte stream form (kind byte, then little-endian floats).
    // read returns false when the stream ends before the record does.
    bool read(Stream& s);
    void write(Stream& s) const;
};

// Principal axes of a point set and the extents of the points along them,
// largest extent first. The frame's handedness is not fixed. An empty list
// gives the world axes and zero ranges.
void principalAxes(const Vec3* points, std::size_t count, Vec3& a0, Vec3& a1, Vec3& a2, float& min0,
                   float& max0, float& min1, float& max1, float& min2, float& max2);
inline void principalAxes(const std::vector<Vec3>& points, Vec3& a0, Vec3& a1, Vec3& a2,
                          float& min0, float& max0, float& min1, float& max1, float& min2,
                          float& max2) {
    principalAxes(points.data(), points.size(), a0, a1, a2, min0, max0, min1, max1, min2, max2);
}

// One step of inverse iteration: the unit eigenvector of the symmetric matrix
// C for the eigenvalue lambda; false when the solve fails.
bool eigenvectorFor(float lambda, float cxx, float cxy, float cxz, float cyy, float cyz, float czz,
                    Vec3& out);
