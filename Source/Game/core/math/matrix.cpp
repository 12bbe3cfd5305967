/*
 * Builds and inverts affine transforms, cleans up their axes and carries them between the engine,
 * streams and OpenGL. The 3x3 part is held as rows, so the axis rotations fill in the images of
 * the two turning axes and inversion of a rigid transform is a transpose. General inversion pads
 * to 4x4 and goes through the LU pair, where decomposition must succeed before substitution runs.
 * Modelview reads go through two separate file-level caches, one governed by a flag and the other
 * by a frame counter.
 */
#include "core/math/matrix.h"

#include <GL/gl.h>

#include <bit>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "core/io/stream.h"

static_assert(std::endian::native == std::endian::little,
              "matrices are stored as raw little-endian floats");

uint8_t modelviewRereadFlag = 0;
uint64_t drawnFrameCounter = 0;

namespace {
float modelviewCache[16] = {};
float modelviewCacheForFrame[16] = {};
uint64_t modelviewCacheStamp = 0;
}  // namespace

void Matrix4x3::setRotationX(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    setIdentity();
    m[4] = c;
    m[5] = s;
    m[7] = -s;
    m[8] = c;
}

// The image of x is (cos, 0, -sin) and that of z is (sin, 0, cos), so the minus sign sits in the
// first row, unlike in the X and Z versions. A quarter turn takes z to x and x to -z.
void Matrix4x3::setRotationY(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    setIdentity();
    m[0] = c;
    m[2] = -s;
    m[6] = s;
    m[8] = c;
}

void Matrix4x3::setRotationZ(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    setIdentity();
    m[0] = c;
    m[1] = s;
    m[3] = -s;
    m[4] = c;
}

// For p' = p*R + t the inverse is p = p'*R^T - t*R^T. With a quarter turn about z and t = (5, 0,
// 0), the new translation is (0, 5, 0), which brings (5, 1, 0) back to (1, 0, 0). The result is
// built in r, so out may be the same object as in.
void Matrix4x3::rigidInverse(Matrix4x3& out, const Matrix4x3& in) {
    const float* a = in.m;
    float r[12];
    r[0] = a[0]; r[1] = a[3]; r[2] = a[6];
    r[3] = a[1]; r[4] = a[4]; r[5] = a[7];
    r[6] = a[2]; r[7] = a[5]; r[8] = a[8];
    const float tx = a[9], ty = a[10], tz = a[11];
    r[9] = -(tx * a[0] + ty * a[1] + tz * a[2]);
    r[10] = -(tx * a[3] + ty * a[4] + tz * a[5]);
    r[11] = -(tx * a[6] + ty * a[7] + tz * a[8]);
    std::memcpy(out.m, r, sizeof r);
}

bool Matrix4x3::inverse(Matrix4x3& out, const Matrix4x3& in) {
    const float* s = in.m;
    float a[16] = {s[0], s[1], s[2],  0.0f, s[3], s[4],  s[5],  0.0f,
                   s[6], s[7], s[8],  0.0f, s[9], s[10], s[11], 1.0f};
    int32_t perm[4];
    if (!luDecompose(4, a, perm)) return false;
    float inv[16];
    // Each pass solves for one unit vector, which gives column k of the inverse. The factors are
    // reused, so the decomposition runs once for all four.
    for (int k = 0; k < 4; ++k) {
        float col[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        col[k] = 1.0f;
        luSubstitute(4, a, perm, col);
        for (int r = 0; r < 4; ++r) inv[r * 4 + k] = col[r];
    }
    // The last column of an affine inverse is (0, 0, 0, 1) and is dropped. A scale of 2 with
    // translation 6 on an axis becomes scale 0.5 with translation -3.
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) out.m[r * 3 + c] = inv[r * 4 + c];
    }
    return true;
}

#if defined(__SSE2__)
namespace {
// Where mask is set a, else b.
inline __m128 selectLanes(__m128 mask, __m128 a, __m128 b) {
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}
}  // namespace

// The three columns side by side in the lanes, then (transposed) the three
// rows: each lane does the float operations of one axis alone, so the
// results are those of normalizing one axis after another.
void Matrix4x3::normalizeAxes() {
    // The fourth lane is padding: its length is zero, so it takes the fallback values, and the
    // final store leaves it out. The scalar version below must keep the same fallbacks and pass
    // order.
    __m128 r0 = _mm_setr_ps(m[0], m[1], m[2], 0.0f);
    __m128 r1 = _mm_setr_ps(m[3], m[4], m[5], 0.0f);
    __m128 r2 = _mm_setr_ps(m[6], m[7], m[8], 0.0f);
    __m128 r3 = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
    {
        const __m128 l = _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(r0, r0), _mm_mul_ps(r1, r1)), _mm_mul_ps(r2, r2)));
        // A zero-length lane divides by zero here, and the mask discards that result in favour of
        // (1, 0, 0). A NaN length also compares false and takes the fallback.
        const __m128 ok = _mm_cmpgt_ps(l, zero);
        r0 = selectLanes(ok, _mm_div_ps(r0, l), one);
        r1 = selectLanes(ok, _mm_div_ps(r1, l), zero);
        r2 = selectLanes(ok, _mm_div_ps(r2, l), zero);
    }
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);  // r0, r1, r2 now hold the columns: lane k is row k
    {
        const __m128 l = _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(r0, r0), _mm_mul_ps(r1, r1)), _mm_mul_ps(r2, r2)));
        const __m128 ok = _mm_cmpgt_ps(l, zero);
        r0 = selectLanes(ok, _mm_div_ps(r0, l), one);
        r1 = selectLanes(ok, _mm_div_ps(r1, l), zero);
        r2 = selectLanes(ok, _mm_div_ps(r2, l), zero);
    }
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    alignas(16) float out[12];
    _mm_store_ps(out, r0);
    _mm_store_ps(out + 4, r1);
    _mm_store_ps(out + 8, r2);
    m[0] = out[0]; m[1] = out[1]; m[2] = out[2];
    m[3] = out[4]; m[4] = out[5]; m[5] = out[6];
    m[6] = out[8]; m[7] = out[9]; m[8] = out[10];
}
#else
void Matrix4x3::normalizeAxes() {
    for (int c = 0; c < 3; ++c) {
        const float l = std::sqrt(m[c] * m[c] + m[3 + c] * m[3 + c] + m[6 + c] * m[6 + c]);
        if (l > 0.0f) {
            m[c] /= l;
            m[3 + c] /= l;
            m[6 + c] /= l;
        } else {
            m[c] = 1.0f;
            m[3 + c] = 0.0f;
            m[6 + c] = 0.0f;
        }
    }
    // Rows come last, so they end at unit length while the columns may lose theirs. An all-zero
    // 3x3 part first gets a top row of (1, 1, 1), which becomes about 0.577 each, and the other
    // two rows become (1, 0, 0).
    for (int r = 0; r < 3; ++r) {
        float* row = m + 3 * r;
        const float l = std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
        if (l > 0.0f) {
            row[0] /= l;
            row[1] /= l;
            row[2] /= l;
        } else {
            row[0] = 1.0f;
            row[1] = 0.0f;
            row[2] = 0.0f;
        }
    }
}
#endif

bool Matrix4x3::read(Stream& s) {
    float in[12];
    if (s.read(in, sizeof in) != sizeof in) return false;
    std::memcpy(m, in, sizeof m);
    return true;
}

void Matrix4x3::write(Stream& s) const { s.write(m, sizeof m); }

void Matrix4x3::loadGl() const {
    float g[16];
    toGl(g);
    glLoadMatrixf(g);
}

// OpenGL multiplies on the right, so this transform acts on vertices before the one already
// current.
void Matrix4x3::multiplyGl() const {
    float g[16];
    toGl(g);
    glMultMatrixf(g);
}

void Matrix4x3::readGlModelview() {
    if (modelviewRereadFlag) glGetFloatv(GL_MODELVIEW_MATRIX, modelviewCache);
    fromGl(modelviewCache);
}

void Matrix4x3::readGlModelviewCached() {
    // Modelview changes made later in the same frame are not seen, since the stamp moves only when
    // the counter differs.
    if (modelviewCacheStamp != drawnFrameCounter) {
        glGetFloatv(GL_MODELVIEW_MATRIX, modelviewCacheForFrame);
        modelviewCacheStamp = drawnFrameCounter;
    }
    fromGl(modelviewCacheForFrame);
}

// Factors by columns into a unit lower triangle, whose diagonal is not stored, and an upper one
// sharing the same array. Rows (1, 2) and (4, 4) have scales 0.5 and 0.25, so the second row wins
// the first pivot; the result is (4, 4), (0.25, 1) with perm {1, 1}. On false, a may already be
// partly overwritten.
bool luDecompose(int32_t n, float* a, int32_t* perm) {
    if (n < 1 || n >= 100) return false;
    float scale[100];
    for (int i = 0; i < n; ++i) {
        float big = 0.0f;
        for (int j = 0; j < n; ++j) {
            const float v = std::fabs(a[i * n + j]);
            if (v > big) big = v;
        }
        if (big == 0.0f) return false;
        scale[i] = 1.0f / big;
    }
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < j; ++i) {
            float sum = a[i * n + j];
            for (int k = 0; k < i; ++k) sum -= a[i * n + k] * a[k * n + j];
            a[i * n + j] = sum;
        }
        float big = 0.0f;
        int pivot = j;
        for (int i = j; i < n; ++i) {
            float sum = a[i * n + j];
            for (int k = 0; k < j; ++k) sum -= a[i * n + k] * a[k * n + j];
            a[i * n + j] = sum;
            const float v = scale[i] * std::fabs(sum);
            if (v >= big) {  // on equal values the later row wins
                big = v;
                pivot = i;
            }
        }
        if (pivot != j) {
            for (int k = 0; k < n; ++k) {
                const float t = a[pivot * n + k];
                a[pivot * n + k] = a[j * n + k];
                a[j * n + k] = t;
            }
            // The scale moves one way because row j is finished and its own scale is not read
            // again.
            scale[pivot] = scale[j];
        }
        perm[j] = pivot;
        if (j != n - 1) {
            float div = a[j * n + j];
            if (std::fabs(div) < 1e-5f) div = div < 0.0f ? -1e-5f : 1e-5f;
            for (int i = j + 1; i < n; ++i) a[i * n + j] /= div;
        }
    }
    for (int i = 0; i < n; ++i) {
        if (a[i * n + i] == 0.0f) return false;
    }
    return true;
}

void luSubstitute(int32_t n, const float* a, const int32_t* perm, float* b) {
    // perm is a sequence of swaps, not a finished ordering, so each must be applied in step with
    // the forward pass. With the factors above and b = (3, 8), the swap gives (8, 3), this pass
    // (8, 1) and the backward pass (1, 1).
    for (int i = 0; i < n; ++i) {
        const int p = perm[i];
        const float t = b[i];
        b[i] = b[p];
        b[p] = t;
        float sum = b[i];
        for (int k = 0; k < i; ++k) sum -= a[i * n + k] * b[k];
        b[i] = sum;
    }
    for (int i = n - 1; i >= 0; --i) {
        float sum = b[i];
        for (int k = i + 1; k < n; ++k) sum -= a[i * n + k] * b[k];
        b[i] = sum / a[i * n + i];
    }
}

// Applied to column vectors, the product performs b first and then a, the reverse of the order in
// Matrix4x3::multiply.
void multiplyMatrix4(float out[16], const float a[16], const float b[16]) {
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a[k * 4 + row] * b[col * 4 + k];
            out[col * 4 + row] = sum;
        }
}
