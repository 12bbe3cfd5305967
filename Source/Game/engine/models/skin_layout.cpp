/*
 * Cuts a skinned model's vertices into runs that share their skinning terms, moves each run
 * through one of three kernels, and derives unit normals from vectors or triangles. build comes
 * first: it copies positions and blend weights into flat arrays and records the spans and bones in
 * use. A caller then hands a span and its matrices to the matching skin method, which wraps them
 * in a kernel for runSpan to apply. Each kernel is written once over a lane type, so the four-wide
 * loop and the scalar tail share one formula. The normal functions stand apart from the layout and
 * follow the same pattern of four at a time, then the rest singly.
 */
#include "engine/models/skin_layout.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "engine/models/model_node.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Lanes of four floats. Each lane runs exactly the float operations of one
// vertex moved alone: the vector instructions round as the scalar ones do.
#if defined(__SSE2__)
struct Lanes {
    __m128 v;
};
// These operators let one kernel expression compile for both float and Lanes, keeping the order of
// operations the same in each.
inline Lanes operator+(Lanes a, Lanes b) { return {_mm_add_ps(a.v, b.v)}; }
inline Lanes operator-(Lanes a, Lanes b) { return {_mm_sub_ps(a.v, b.v)}; }
inline Lanes operator*(Lanes a, Lanes b) { return {_mm_mul_ps(a.v, b.v)}; }
#endif

// Only declared here: a lane type works in the kernels once it has its own splat (one value in
// every lane) and load (consecutive floats, one per lane). For float both come down to a single
// value.
template <class F>
F splat(float f);
template <>
inline float splat<float>(float f) {
    return f;
}
template <class F>
F load(const float* p);
template <>
inline float load<float>(const float* p) {
    return *p;
}
#if defined(__SSE2__)
template <>
inline Lanes splat<Lanes>(float f) {
    return {_mm_set1_ps(f)};
}
template <>
inline Lanes load<Lanes>(const float* p) {
    // The unaligned load is needed because a span may start at any vertex, so xs + i need not fall
    // on a 16-byte boundary.
    return {_mm_loadu_ps(p)};
}
#endif

// Twelve matrix entries as lanes.
template <class F>
struct Entries {
    F m[12];
    explicit Entries(const Matrix4x3& a) {
        // Spreading the entries here costs one pass per matrix; the vertex loop then only reads
        // them.
        for (int i = 0; i < 12; ++i) m[i] = splat<F>(a.m[i]);
    }
};

// Matrix4x3::transformPoint, term for term.
template <class F>
inline void transformPoint(const Entries<F>& e, F x, F y, F z, F& ox, F& oy, F& oz) {
    const F* m = e.m;
    // Points are row vectors: entries 0 to 8 hold the rows and 9 to 11 the translation. Sums run
    // left to right, and regrouping them would change the rounding.
    ox = x * m[0] + y * m[3] + z * m[6] + m[9];
    oy = x * m[1] + y * m[4] + z * m[7] + m[10];
    oz = x * m[2] + y * m[5] + z * m[8] + m[11];
}

// Matrix4x3::transformDirection, term for term.
template <class F>
inline void transformDirection(const Entries<F>& e, F x, F y, F z, F& ox, F& oy, F& oz) {
    const F* m = e.m;
    ox = x * m[0] + y * m[3] + z * m[6];
    oy = x * m[1] + y * m[4] + z * m[7];
    oz = x * m[2] + y * m[5] + z * m[8];
}

// The span's vertices through the kernel, four at a time, then one at a time.
// The kernel is called as k(entriesOfItsLaneType, vertex, x, y, z, qx, qy, qz).
template <class Kernel>
void runSpan(const SkinSpan& s, const float* xs, const float* ys, const float* zs, float* out, const Kernel& k) {
    // Indices are absolute within the layout, not relative to the span, so the coordinates, the
    // weights and out are all addressed by the same i.
    uint32_t i = s.first;
    const uint32_t end = s.first + s.count;
#if defined(__SSE2__)
    // Only whole groups of four go through here. A span with first 5 and count 6 ends at 11:
    // vertices 5 to 8 go together, then 9 and 10 in the scalar loop.
    for (; i + 4 <= end; i += 4) {
        Lanes qx, qy, qz;
        k.template run<Lanes>(i, load<Lanes>(xs + i), load<Lanes>(ys + i), load<Lanes>(zs + i), qx, qy, qz);
        // Four (x, y, z) triples in a row: x0 y0 z0 x1 | y1 z1 x2 y2 | z2 x3 y3 z3.
        const __m128 xy01 = _mm_unpacklo_ps(qx.v, qy.v);                       // x0 y0 x1 y1
        const __m128 xy23 = _mm_unpackhi_ps(qx.v, qy.v);                       // x2 y2 x3 y3
        const __m128 z0x1 = _mm_shuffle_ps(qz.v, qx.v, _MM_SHUFFLE(1, 1, 0, 0));  // z0 z0 x1 x1
        const __m128 y1z1 = _mm_shuffle_ps(qy.v, qz.v, _MM_SHUFFLE(1, 1, 1, 1));  // y1 y1 z1 z1
        const __m128 z2z3 = _mm_shuffle_ps(qz.v, xy23, _MM_SHUFFLE(3, 2, 3, 2));  // z2 z3 x3 y3
        float* o = out + size_t(i) * 3;
        // The three stores cover exactly twelve floats, so nothing past the fourth vertex is
        // touched and a neighbouring span's output stays intact.
        _mm_storeu_ps(o, _mm_shuffle_ps(xy01, z0x1, _MM_SHUFFLE(2, 0, 1, 0)));
        _mm_storeu_ps(o + 4, _mm_shuffle_ps(y1z1, xy23, _MM_SHUFFLE(1, 0, 2, 0)));
        _mm_storeu_ps(o + 8, _mm_shuffle_ps(z2z3, z2z3, _MM_SHUFFLE(1, 3, 2, 0)));
    }
#endif
    for (; i < end; ++i) {
        float qx, qy, qz;
        k.template run<float>(i, xs[i], ys[i], zs[i], qx, qy, qz);
        float* o = out + size_t(i) * 3;
        o[0] = qx;
        o[1] = qy;
        o[2] = qz;
    }
}

// One matrix's image.
struct OneBoneKernel {
    Entries<float> m1;
#if defined(__SSE2__)
    Entries<Lanes> m4;
#endif
    explicit OneBoneKernel(const Matrix4x3& m)
        : m1(m)
#if defined(__SSE2__)
        , m4(m)
#endif
    {
    }
    template <class F>
    const Entries<F>& entries() const {
        // The branch must be chosen at compile time, since the two members have different types
        // and a function can return a reference to only one of them.
        if constexpr (std::is_same_v<F, float>) return m1;
#if defined(__SSE2__)
        else return m4;
#endif
    }
    template <class F>
    void run(uint32_t, F x, F y, F z, F& qx, F& qy, F& qz) const {
        transformPoint(entries<F>(), x, y, z, qx, qy, qz);
    }
};

// The matrices' images weighted by the vertex's weights and summed in order.
template <int N>
struct BlendKernel {
    Entries<float> m1[N];
#if defined(__SSE2__)
    Entries<Lanes> m4[N];
#endif
    // Whole-layout weight arrays, indexed by absolute vertex. The struct is filled by position in
    // braces, so the member order, including the conditional one, must match the initialisers in
    // skinTwoMatrices and skinThreeMatrices.
    const float* w[N];
    template <class F>
    const Entries<F>& entries(int k) const {
        if constexpr (std::is_same_v<F, float>) return m1[k];
#if defined(__SSE2__)
        else return m4[k];
#endif
    }
    template <class F>
    void run(uint32_t i, F x, F y, F z, F& qx, F& qy, F& qz) const {
        F ax, ay, az;
        transformPoint(entries<F>(0), x, y, z, ax, ay, az);
        // Weights are applied as given, with no normalising. Images at x 10 and 20 with weights
        // 0.25 and 0.75 give 2.5 + 15 = 17.5.
        const F a = load<F>(w[0] + i);
        qx = ax * a;
        qy = ay * a;
        qz = az * a;
        for (int k = 1; k < N; ++k) {
            transformPoint(entries<F>(k), x, y, z, ax, ay, az);
            const F b = load<F>(w[k] + i);
            qx = qx + ax * b;
            qy = qy + ay * b;
            qz = qz + az * b;
        }
    }
};

// The blended rotation about the pivot, then the two weighted pivot images.
struct JointKernel {
    Entries<float> r1;
#if defined(__SSE2__)
    Entries<Lanes> r4;
#endif
    float p[3], t0[3], t1[3];
    explicit JointKernel(const JointTerms& t)
        : r1(t.rotation)
#if defined(__SSE2__)
        , r4(t.rotation)
#endif
        , p{t.pivot.x, t.pivot.y, t.pivot.z},
          t0{t.term0.x, t.term0.y, t.term0.z},
          t1{t.term1.x, t.term1.y, t.term1.z} {
    }
    template <class F>
    void run(uint32_t, F x, F y, F z, F& qx, F& qy, F& qz) const {
        // The pivot is taken off before rotating, so a vertex lying on the pivot has a zero offset
        // and lands at t0 + t1 whatever the rotation is.
        F dx, dy, dz;
        if constexpr (std::is_same_v<F, float>)
            transformDirection(r1, x - p[0], y - p[1], z - p[2], dx, dy, dz);
#if defined(__SSE2__)
        else
            transformDirection(r4, x - splat<F>(p[0]), y - splat<F>(p[1]), z - splat<F>(p[2]), dx, dy, dz);
#endif
        qx = dx + splat<F>(t0[0]) + splat<F>(t1[0]);
        qy = dy + splat<F>(t0[1]) + splat<F>(t1[1]);
        qz = dz + splat<F>(t0[2]) + splat<F>(t1[2]);
    }
};

// Unlisted weight kinds fall back to the first bone alone, so each vertex gets a span.
SkinSpanKind spanKindOf(uint32_t weightKind) {
    switch (weightKind) {
        case 1: return SkinSpanKind::TwoMatrices;
        case 2: return SkinSpanKind::ThreeMatrices;
        case 3: return SkinSpanKind::JointRotation;
        default: return SkinSpanKind::OneBone;
    }
}

// Tells how many entries of a bone array count for a kind; continues and build both rely on it to
// leave the remaining entries unread.
int bonesOf(SkinSpanKind k) {
    switch (k) {
        case SkinSpanKind::TwoMatrices: return 2;
        case SkinSpanKind::ThreeMatrices: return 3;
        case SkinSpanKind::JointRotation: return 2;
        case SkinSpanKind::OneBone: break;
    }
    return 1;
}

// Differs from == in two ways: 0.0 and -0.0 are unequal, and a NaN equals another with the same
// bits, so repeated NaN weights do not split a span.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Whether vertex weights w continue span s.
bool continues(const SkinSpan& s, SkinSpanKind kind, const VertexWeights& w) {
    // Blending weights are not compared, because those kinds read them per vertex; only the joint
    // kind bakes its weights into the span's terms.
    if (s.kind != kind) return false;
    for (int k = 0; k < bonesOf(kind); ++k)
        if (s.bone[k] != w.bone[k]) return false;
    // Equal bits give the same terms; two zeros of other signs do not.
    return kind != SkinSpanKind::JointRotation || (sameBits(s.weight[0], w.weight[0]) && sameBits(s.weight[1], w.weight[1]));
}

// A linear search, but build calls it only when a span opens, not for each vertex.
void addOnce(std::vector<uint16_t>& list, uint16_t b) {
    if (std::find(list.begin(), list.end(), b) == list.end()) list.push_back(b);
}

}  // namespace

bool SkinLayout::madeFrom(const std::vector<Vec3>& positions, const std::vector<VertexWeights>& weights) const {
    // Compares addresses and sizes, not contents, so values edited in place still count as the
    // same arrays and need an explicit build. The built flag tells a layout made from empty
    // vectors apart from one never built.
    return built && positionsKey == positions.data() && weightsKey == weights.data() &&
           positionCount == positions.size() && weightCount == weights.size();
}

void SkinLayout::build(const std::vector<Vec3>& positions, const std::vector<VertexWeights>& weights) {
    clear();
    // Vertices lacking either a position or a weight entry are left out of the layout.
    const size_t n = std::min(positions.size(), weights.size());
    x.resize(n);
    y.resize(n);
    z.resize(n);
    // Full length even though the one-bone and joint kinds leave zeros here, so that a vertex
    // index works in these arrays as it does in x, y and z.
    w0.assign(n, 0.0f);
    w1.assign(n, 0.0f);
    w2.assign(n, 0.0f);
    for (size_t v = 0; v < n; ++v) {
        x[v] = positions[v].x;
        y[v] = positions[v].y;
        z[v] = positions[v].z;
        const VertexWeights& w = weights[v];
        const SkinSpanKind kind = spanKindOf(w.kind);
        if (kind == SkinSpanKind::TwoMatrices || kind == SkinSpanKind::ThreeMatrices) {
            w0[v] = w.weight[0];
            w1[v] = w.weight[1];
            w2[v] = w.weight[2];
        }
        // Only the latest span can grow, which keeps the vertices in their original order. Bones
        // 4, 4, 7, 4 of the one-bone kind make three spans: two vertices, one, and one.
        if (!spanList.empty() && continues(spanList.back(), kind, w)) {
            ++spanList.back().count;
            continue;
        }
        SkinSpan s;
        s.first = uint32_t(v);
        s.count = 1;
        s.kind = kind;
        // A vertex that continues a span has the same bones, so listing them when the span opens
        // misses none.
        for (int k = 0; k < bonesOf(kind); ++k) {
            s.bone[k] = w.bone[k];
            addOnce(matrixBones, w.bone[k]);
        }
        if (kind == SkinSpanKind::JointRotation) {
            s.weight[0] = w.weight[0];
            s.weight[1] = w.weight[1];
            addOnce(rotationBones, w.bone[0]);
            addOnce(rotationBones, w.bone[1]);
        }
        spanList.push_back(s);
    }
    // Sorting comes after the pass, leaving the bones in ascending order instead of order of first
    // use.
    std::sort(matrixBones.begin(), matrixBones.end());
    std::sort(rotationBones.begin(), rotationBones.end());
    positionsKey = positions.data();
    weightsKey = weights.data();
    // The full sizes are kept rather than n, since madeFrom compares them with the vectors' own
    // sizes.
    positionCount = positions.size();
    weightCount = weights.size();
    // Set last: if an allocation above throws, the cleared flag keeps madeFrom false for the
    // half-made layout.
    built = true;
}

// The span must come from this layout, and out must reach at least (first + count) * 3 floats. The
// span's kind is not checked here or in the other skin methods; choosing the right one is up to
// the caller.
void SkinLayout::skinOneBone(const SkinSpan& s, const Matrix4x3& m, float* out) const {
    runSpan(s, x.data(), y.data(), z.data(), out, OneBoneKernel(m));
}

// The first matrix is scaled by w0 and the second by w1, so they must be passed in the order of
// the vertex weights.
void SkinLayout::skinTwoMatrices(const SkinSpan& s, const Matrix4x3& a, const Matrix4x3& b, float* out) const {
    BlendKernel<2> k{{Entries<float>(a), Entries<float>(b)},
#if defined(__SSE2__)
                     {Entries<Lanes>(a), Entries<Lanes>(b)},
#endif
                     {w0.data(), w1.data()}};
    runSpan(s, x.data(), y.data(), z.data(), out, k);
}

void SkinLayout::skinThreeMatrices(const SkinSpan& s, const Matrix4x3& a, const Matrix4x3& b, const Matrix4x3& c,
                                   float* out) const {
    BlendKernel<3> k{{Entries<float>(a), Entries<float>(b), Entries<float>(c)},
#if defined(__SSE2__)
                     {Entries<Lanes>(a), Entries<Lanes>(b), Entries<Lanes>(c)},
#endif
                     {w0.data(), w1.data(), w2.data()}};
    runSpan(s, x.data(), y.data(), z.data(), out, k);
}

// No weights are read here: the rotation and both pivot terms must arrive already weighted.
void SkinLayout::skinJoint(const SkinSpan& s, const JointTerms& t, float* out) const {
    runSpan(s, x.data(), y.data(), z.data(), out, JointKernel(t));
}

// ---------------------------------------------------------------- normals

namespace {

#if defined(__SSE2__)
inline Lanes lanesSqrt(Lanes a) { return {_mm_sqrt_ps(a.v)}; }
inline Lanes lanesDiv(Lanes a, Lanes b) { return {_mm_div_ps(a.v, b.v)}; }
// Within [-1, 1] as std::clamp keeps it: a NaN stays NaN (the constant goes
// first, so that an unordered compare gives the coordinate back).
inline Lanes lanesClamp(Lanes a) {
    return {_mm_max_ps(_mm_set1_ps(-1.0f), _mm_min_ps(_mm_set1_ps(1.0f), a.v))};
}
// Where mask is set a, else b.
inline Lanes lanesSelect(__m128 mask, Lanes a, Lanes b) {
    return {_mm_or_ps(_mm_and_ps(mask, a.v), _mm_andnot_ps(mask, b.v))};
}

// clampedUnit of four vectors given by coordinates, into out[0..3].
inline void storeUnits(Lanes x, Lanes y, Lanes z, Vec3* out) {
    const Lanes len = lanesSqrt(x * x + y * y + z * z);
    // Lanes with zero or NaN length fail this compare and take (1, 0, 0). The division still runs
    // for them, but the mask discards its result.
    const __m128 hasLength = _mm_cmpgt_ps(len.v, _mm_setzero_ps());
    const Lanes ux = lanesSelect(hasLength, lanesClamp(lanesDiv(x, len)), splat<Lanes>(1.0f));
    const Lanes uy = lanesSelect(hasLength, lanesClamp(lanesDiv(y, len)), splat<Lanes>(0.0f));
    const Lanes uz = lanesSelect(hasLength, lanesClamp(lanesDiv(z, len)), splat<Lanes>(0.0f));
    alignas(16) float r[3][4];
    _mm_store_ps(r[0], ux.v);
    _mm_store_ps(r[1], uy.v);
    _mm_store_ps(r[2], uz.v);
    for (int k = 0; k < 4; ++k) out[k] = Vec3(r[0][k], r[1][k], r[2][k]);
}
#endif

}  // namespace

void clampedUnits(const Vec3* in, size_t count, Vec3* out) {
    size_t i = 0;
#if defined(__SSE2__)
    // All four inputs are read before any output is written, so in and out may be the same array.
    for (; i + 4 <= count; i += 4) {
        const Lanes x{_mm_setr_ps(in[i].x, in[i + 1].x, in[i + 2].x, in[i + 3].x)};
        const Lanes y{_mm_setr_ps(in[i].y, in[i + 1].y, in[i + 2].y, in[i + 3].y)};
        const Lanes z{_mm_setr_ps(in[i].z, in[i + 1].z, in[i + 2].z, in[i + 3].z)};
        storeUnits(x, y, z, out + i);
    }
#endif
    for (; i < count; ++i) out[i] = clampedUnit(in[i]);
}

Vec3 clampedUnit(const Vec3& v) {
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Written as a negated test so that a NaN length also takes the fallback; len <= 0 would let
    // it through. A vector such as (0, 3, 4) has length 5 and gives (0, 0.6, 0.8).
    if (!(len > 0.0f)) return Vec3(1, 0, 0);
    Vec3 n(v.x / len, v.y / len, v.z / len);
    n.x = std::clamp(n.x, -1.0f, 1.0f);
    n.y = std::clamp(n.y, -1.0f, 1.0f);
    n.z = std::clamp(n.z, -1.0f, 1.0f);
    return n;
}

void faceNormals(const float* p, const uint16_t* triangles, uint32_t faces, Vec3* out) {
    uint32_t f = 0;
#if defined(__SSE2__)
    for (; f + 4 <= faces; f += 4) {
        alignas(16) float c[9][4];  // p0 x y z, p1 x y z, p2 x y z of the four faces
        // Gathers the corners by coordinate: row corner * 3 + axis, column face. Each row then
        // loads as one lane value.
        for (int k = 0; k < 4; ++k) {
            const uint16_t* t = triangles + (f + uint32_t(k)) * 3;
            for (int corner = 0; corner < 3; ++corner) {
                const float* v = p + size_t(t[corner]) * 3;
                c[corner * 3][k] = v[0];
                c[corner * 3 + 1][k] = v[1];
                c[corner * 3 + 2][k] = v[2];
            }
        }
        Lanes q[9];
        for (int i = 0; i < 9; ++i) q[i] = {_mm_load_ps(c[i])};
        // a = p0 - p1, b = p1 - p2, then a x b as Vec3::cross has it.
        const Lanes ax = q[0] - q[3], ay = q[1] - q[4], az = q[2] - q[5];
        const Lanes bx = q[3] - q[6], by = q[4] - q[7], bz = q[5] - q[8];
        const Lanes nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
        storeUnits(nx, ny, nz, out + f);
    }
#endif
    for (; f < faces; ++f) {
        const uint16_t* t = triangles + f * 3;
        const Vec3 p0(p[t[0] * 3], p[t[0] * 3 + 1], p[t[0] * 3 + 2]);
        const Vec3 p1(p[t[1] * 3], p[t[1] * 3 + 1], p[t[1] * 3 + 2]);
        const Vec3 p2(p[t[2] * 3], p[t[2] * 3 + 1], p[t[2] * 3 + 2]);
        // Corner order sets the direction: (0,0,0), (1,0,0), (0,1,0) give edges (-1,0,0) and
        // (1,-1,0) and the normal (0,0,1); swapping two corners flips it. A triangle with
        // coinciding corners has a zero cross product and gets (1, 0, 0).
        out[f] = clampedUnit((p0 - p1).cross(p1 - p2));
    }
}
