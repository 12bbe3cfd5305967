// Matrix4x3: an affine transform of twelve floats in row-vector form.
//
// m[0..2], m[3..5], m[6..8] are the rows of the 3x3 part (the images of the
// x, y and z axes), m[9..11] the translation. A point maps as p' = p*R + t.
// The same twelve floats, padded to 4x4 (0, 0, 0, 1 in the last column), are
// OpenGL's column-major matrix of the same transform.
#pragma once

#include <cstdint>

#include "core/math/quaternion.h"
#include "core/math/vec3.h"

class Stream;

struct Matrix4x3 {
    float m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

    void setIdentity() {
        m[0] = 1; m[1] = 0; m[2] = 0;
        m[3] = 0; m[4] = 1; m[5] = 0;
        m[6] = 0; m[7] = 0; m[8] = 1;
        m[9] = 0; m[10] = 0; m[11] = 0;
    }
    void setTranslation(float x, float y, float z) {
        setIdentity();
        m[9] = x;
        m[10] = y;
        m[11] = z;
    }
    void setTranslationFromVec3(const Vec3& t) { setTranslation(t.x, t.y, t.z); }
    void setScale(float sx, float sy, float sz) {
        setIdentity();
        m[0] = sx;
        m[4] = sy;
        m[8] = sz;
    }
    // Counter-clockwise about the axis: setRotationZ(t) takes (1,0,0) to (cos t, sin t, 0).
    void setRotationX(float angle);
    void setRotationY(float angle);
    void setRotationZ(float angle);

    // The matrix of q: a row vector times it equals the vector rotated by q.
    void setRotation(const Quaternion& q) {
        const float x2 = q.x + q.x, y2 = q.y + q.y, z2 = q.z + q.z;
        const float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
        const float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
        const float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
        m[0] = 1.0f - zz - yy;
        m[1] = xy - wz;
        m[2] = xz + wy;
        m[3] = wz + xy;
        m[4] = 1.0f - zz - xx;
        m[5] = yz - wx;
        m[6] = xz - wy;
        m[7] = wx + yz;
        m[8] = static_cast<float>(1.0 - static_cast<double>(xx) - static_cast<double>(yy));
        m[9] = 0;
        m[10] = 0;
        m[11] = 0;
    }
    void setRotationTranslation(const Quaternion& q, const Vec3& t) {
        setRotation(q);
        m[9] = t.x;
        m[10] = t.y;
        m[11] = t.z;
    }

    // out = a followed by b. out must be a different object from a and b.
    static void multiply(Matrix4x3& out, const Matrix4x3& a, const Matrix4x3& b) {
        const float* A = a.m;
        const float* B = b.m;
        float* o = out.m;
        o[0] = A[0] * B[0] + A[1] * B[3] + A[2] * B[6];
        o[1] = A[0] * B[1] + A[1] * B[4] + A[2] * B[7];
        o[2] = A[0] * B[2] + A[1] * B[5] + A[2] * B[8];
        o[3] = A[3] * B[0] + A[4] * B[3] + A[5] * B[6];
        o[4] = A[3] * B[1] + A[4] * B[4] + A[5] * B[7];
        o[5] = A[3] * B[2] + A[4] * B[5] + A[5] * B[8];
        o[6] = A[6] * B[0] + A[7] * B[3] + A[8] * B[6];
        o[7] = A[6] * B[1] + A[7] * B[4] + A[8] * B[7];
        o[8] = A[6] * B[2] + A[7] * B[5] + A[8] * B[8];
        o[9] = A[9] * B[0] + A[10] * B[3] + A[11] * B[6] + B[9];
        o[10] = A[9] * B[1] + A[10] * B[4] + A[11] * B[7] + B[10];
        o[11] = A[9] * B[2] + A[10] * B[5] + A[11] * B[8] + B[11];
    }
    Matrix4x3 operator*(const Matrix4x3& b) const {
        Matrix4x3 r;
        multiply(r, *this, b);
        return r;
    }

    // Inverse of a rotation plus translation (correct for an orthonormal 3x3 part).
    static void rigidInverse(Matrix4x3& out, const Matrix4x3& m);
    // General inverse; false (out unchanged) when m is singular.
    static bool inverse(Matrix4x3& out, const Matrix4x3& m);
    // Makes the columns, then the rows, of the 3x3 part unit length.
    void normalizeAxes();

    Vec3 transformPoint(const Vec3& p) const {
        return Vec3(p.x * m[0] + p.y * m[3] + p.z * m[6] + m[9],
                    p.x * m[1] + p.y * m[4] + p.z * m[7] + m[10],
                    p.x * m[2] + p.y * m[5] + p.z * m[8] + m[11]);
    }
    Vec3 transformDirection(const Vec3& d) const {
        return Vec3(d.x * m[0] + d.y * m[3] + d.z * m[6], d.x * m[1] + d.y * m[4] + d.z * m[7],
                    d.x * m[2] + d.y * m[5] + d.z * m[8]);
    }
    Vec3 translation() const { return Vec3(m[9], m[10], m[11]); }
    // The 4x4 column-major form OpenGL takes.
    void toGl(float out[16]) const {
        out[0] = m[0]; out[1] = m[1]; out[2] = m[2]; out[3] = 0;
        out[4] = m[3]; out[5] = m[4]; out[6] = m[5]; out[7] = 0;
        out[8] = m[6]; out[9] = m[7]; out[10] = m[8]; out[11] = 0;
        out[12] = m[9]; out[13] = m[10]; out[14] = m[11]; out[15] = 1;
    }
    // The inverse of toGl: takes entries 0-2, 4-6, 8-10, 12-14.
    void fromGl(const float in[16]) {
        static constexpr int kIndex[12] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14};
        for (int i = 0; i < 12; ++i) m[i] = in[kIndex[i]];
    }

    // 48 raw bytes, little-endian, in field order. A record cut short leaves
    // the matrix unchanged and gives false.
    [[nodiscard]] bool read(Stream& s);
    void write(Stream& s) const;

    // OpenGL bridge (needs a current context).
    void loadGl() const;      // glLoadMatrixf
    void multiplyGl() const;  // glMultMatrixf
    // From the last modelview read, re-read from OpenGL while modelviewRereadFlag is raised.
    void readGlModelview();
    // From the modelview read at most once per drawn frame (drawnFrameCounter).
    void readGlModelviewCached();
};

// Raised by the model-instance placement code while nodes with their own
// transforms are placed; readGlModelview re-reads OpenGL while it is set.
extern uint8_t modelviewRereadFlag;
// Counts drawn frames of the game screen; per-frame caches compare against it.
extern uint64_t drawnFrameCounter;

// Crout LU decomposition with implicit scaling and partial pivoting of the
// n x n row-major matrix a, in place; perm[j] receives the pivot row of step j.
// Tiny pivots are replaced by +-1e-5 as divisors. False for a zero row, an
// exactly zero diagonal element, or n outside [1, 99].
bool luDecompose(int32_t n, float* a, int32_t* perm);
// Solves with the factors of luDecompose: b is the right-hand side on entry and
// the solution on return.
void luSubstitute(int32_t n, const float* a, const int32_t* perm, float* b);

// out = a x b for column-major 4x4 matrices (OpenGL's layout); out aliases neither.
void multiplyMatrix4(float out[16], const float a[16], const float b[16]);
