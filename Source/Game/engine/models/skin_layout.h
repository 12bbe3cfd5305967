#pragma once
// A skinned node's vertices laid out for skinning in one straight pass: the
// bind positions as three arrays of coordinates, the per-vertex weights of
// the blending kinds as arrays too, and the vertices cut into spans of
// neighbours that share a weight kind and bones (and, for the joint kind,
// weights). The terms of a span are set once and its vertices go through
// them four at a time. Every vertex gets the arithmetic of moving it alone,
// in the same order, so the results are the same floats whichever way the
// pass runs.
#include <cstdint>
#include <vector>

#include "core/math/matrix.h"
#include "core/math/vec3.h"

struct VertexWeights;

enum class SkinSpanKind : uint8_t {
    OneBone,        // the first bone's matrix (weight kinds 0 and 4, and any other)
    TwoMatrices,    // two bone matrices blended by the vertex's weights (kind 1)
    ThreeMatrices,  // three (kind 2)
    JointRotation,  // two bones' rotations blended about the second's pivot (kind 3)
};

struct SkinSpan {
    uint32_t first = 0;
    uint32_t count = 0;
    SkinSpanKind kind = SkinSpanKind::OneBone;
    uint16_t bone[3] = {0, 0, 0};
    float weight[2] = {0.0f, 0.0f};  // JointRotation only: the weights the span shares
};

// The terms of a JointRotation span: the blended rotation, the pivot it turns
// about and the two bones' weighted images of the pivot.
struct JointTerms {
    Matrix4x3 rotation;
    Vec3 pivot, term0, term1;
};

class SkinLayout {
public:
    // Lays out weights[0 .. positions.size()) (weights holds at least as many).
    void build(const std::vector<Vec3>& positions, const std::vector<VertexWeights>& weights);
    // Whether it was built from these very arrays at their present size.
    // Defined where VertexWeights is complete: a vector of a type declared only by name
    // cannot be asked its size here.
    bool madeFrom(const std::vector<Vec3>& positions, const std::vector<VertexWeights>& weights) const;
    void clear() { *this = SkinLayout(); }

    const std::vector<SkinSpan>& spans() const { return spanList; }
    // Bone indices the spans use, each once: all of them, and those whose
    // rotation the joint spans take.
    const std::vector<uint16_t>& usedBones() const { return matrixBones; }
    const std::vector<uint16_t>& rotatedBones() const { return rotationBones; }

    // Each writes the span's vertices into out (three floats per vertex,
    // vertex first at out[first * 3]).
    void skinOneBone(const SkinSpan& s, const Matrix4x3& m, float* out) const;
    void skinTwoMatrices(const SkinSpan& s, const Matrix4x3& a, const Matrix4x3& b, float* out) const;
    void skinThreeMatrices(const SkinSpan& s, const Matrix4x3& a, const Matrix4x3& b, const Matrix4x3& c,
                           float* out) const;
    void skinJoint(const SkinSpan& s, const JointTerms& t, float* out) const;

private:
    std::vector<float> x, y, z;
    std::vector<float> w0, w1, w2;  // per vertex; filled for the blending kinds
    std::vector<SkinSpan> spanList;
    std::vector<uint16_t> matrixBones, rotationBones;
    const void* positionsKey = nullptr;
    const void* weightsKey = nullptr;
    size_t positionCount = 0, weightCount = 0;
    bool built = false;
};

// The unit vector along v with each coordinate kept within [-1, 1]; (1, 0, 0)
// for a vector without length.
Vec3 clampedUnit(const Vec3& v);
// The same of in[0 .. count) into out, four at a time.
void clampedUnits(const Vec3* in, size_t count, Vec3* out);
// The unit normal (p0 - p1) x (p1 - p2), clamped as above, of each of the
// `faces` triangles (three indices each) over positions (three floats per
// vertex); four faces at a time, each face's floats those of it alone.
void faceNormals(const float* positions, const uint16_t* triangles, uint32_t faces, Vec3* out);
