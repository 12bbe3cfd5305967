/*
 * Checks 4x3 matrix setters, products, inverses, axis normalization, byte streaming and OpenGL
 * conversion, then a small LU solver. Matrices act on row vectors, so a product applies its first
 * factor first, and a default-constructed matrix serves as the identity the results are compared
 * with. Computed values are compared within a tolerance, while copies, streams and normalized
 * floats are compared byte for byte. Random cases come from fixed seeds, so a failing index can be
 * reproduced with the same generator.
 */
#include "core/math/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/io/stream.h"
#include "core/math_expect.h"

namespace {
// Compares all twelve floats, translation included, and names the failing index. The tolerance is
// absolute, so it has to suit the size of the entries.
void expectMatrixNear(const Matrix4x3& a, const Matrix4x3& b, float tol) {
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(a.m[i], b.m[i], tol) << "element " << i;
}
}  // namespace

TEST(Matrix4x3Setters, AxisRotationsAreCounterClockwise) {
    struct Case {
        int axis;
        Vec3 in, out;
    } cases[] = {
        {0, Vec3(0, 1, 0), Vec3(0, 0, 1)},
        {1, Vec3(0, 0, 1), Vec3(1, 0, 0)},
        {2, Vec3(1, 0, 0), Vec3(0, 1, 0)},
    };
    // A positive quarter turn follows the cycle x to y to z to x: about x it takes y to z, about y
    // it takes z to x, about z it takes x to y. A swapped sign in a setter would give the negated
    // output vector.
    for (const Case& c : cases) {
        Matrix4x3 m;
        if (c.axis == 0) m.setRotationX(kPi / 2);
        if (c.axis == 1) m.setRotationY(kPi / 2);
        if (c.axis == 2) m.setRotationZ(kPi / 2);
        EXPECT_TRUE(vecNear(m.transformPoint(c.in), c.out, 1e-6f)) << "axis " << c.axis;
    }
    Matrix4x3 t;
    t.setTranslation(1, 2, 3);
    EXPECT_EQ(t.transformPoint(Vec3(1, 1, 1)), Vec3(2, 3, 4));
    // Directions ignore the translation, so the same input that moves to (2, 3, 4) as a point
    // comes back unchanged here.
    EXPECT_EQ(t.transformDirection(Vec3(1, 1, 1)), Vec3(1, 1, 1));
    // The setter replaces the whole matrix. Had the translation (1, 2, 3) survived, the point
    // would land on (3, 5, 7) instead of (2, 3, 4).
    t.setScale(2, 3, 4);
    EXPECT_EQ(t.transformPoint(Vec3(1, 1, 1)), Vec3(2, 3, 4));
}

TEST(Matrix4x3Multiply, AFollowedByBAndRigidInverse) {
    std::srand(21);
    for (int i = 0; i < 50; ++i) {
        Matrix4x3 a, b, ab;
        a.setRotationTranslation(randomRotation(), randomVec(-10, 10));
        b.setRotationTranslation(randomRotation(), randomVec(-10, 10));
        Matrix4x3::multiply(ab, a, b);
        const Vec3 p = randomVec(-5, 5);
        // Transforming by the product must equal transforming by a and then by b. With the factors
        // swapped, random rotations and translations would not agree.
        EXPECT_TRUE(vecNear(ab.transformPoint(p), b.transformPoint(a.transformPoint(p)), 1e-4f));

        Matrix4x3 inv, id, expected;
        Matrix4x3::rigidInverse(inv, a);
        // A rotation plus translation has a rigid inverse, so multiplying a by it must give the
        // identity, including a translation of zero. The matrix named expected is left as
        // constructed.
        Matrix4x3::multiply(id, a, inv);
        expectMatrixNear(id, expected, 1e-5f);
    }
}

TEST(Matrix4x3Inverse, GeneralInverseAndSingularMatrices) {
    Matrix4x3 rot, scale, trans, tmp, m;
    rot.setRotation(Quaternion::fromAxisAngle(Vec3(0.6f, 0, 0.8f), 0.9f));
    scale.setScale(2, 0.5f, 3);
    trans.setTranslation(4, -5, 6);
    // Scale, then rotation, then translation gives a matrix that is not rigid, with determinant 2
    // * 0.5 * 3 = 3. Inverting it therefore needs the general inverse.
    Matrix4x3::multiply(tmp, scale, rot);
    Matrix4x3::multiply(m, tmp, trans);
    Matrix4x3 inv, id;
    ASSERT_TRUE(Matrix4x3::inverse(inv, m));
    Matrix4x3::multiply(id, m, inv);
    expectMatrixNear(id, Matrix4x3(), 1e-5f);

    struct Case {
        const char* name;
        Matrix4x3 m;
    } singular[] = {{"zero row", {}}, {"flat", {}}};
    // Each case starts as the identity and loses one dimension: here the second row becomes zero,
    // and in the next case z is scaled by 0. Both determinants are exactly 0.
    singular[0].m.m[3] = singular[0].m.m[4] = singular[0].m.m[5] = 0;
    singular[1].m.setScale(1, 1, 0);
    for (const Case& c : singular) {
        Matrix4x3 out;
        // The recognizable translation makes a partial write visible: on failure the output must
        // keep all its bytes, so a caller can go on using its old matrix.
        out.setTranslation(7, 7, 7);
        const Matrix4x3 before = out;
        EXPECT_FALSE(Matrix4x3::inverse(out, c.m)) << c.name;
        EXPECT_EQ(std::memcmp(out.m, before.m, sizeof out.m), 0) << c.name << ": output untouched";
    }
}

TEST(Matrix4x3NormalizeAxes, ZeroMatrixAndScaledRotation) {
    Matrix4x3 z;
    std::memset(z.m, 0, sizeof z.m);
    z.normalizeAxes();
    const float r = 0.57735026f;
    // Columns are normalized first: each zero column becomes (1, 0, 0), which fills the first row
    // with ones. The row pass then divides (1, 1, 1) by sqrt(3), giving 0.57735 three times, and
    // replaces the two remaining zero rows by (1, 0, 0).
    const float expected[9] = {r, r, r, 1, 0, 0, 1, 0, 0};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(z.m[i], expected[i], 1e-6f) << i;

    Matrix4x3 rot, sc, m;
    rot.setRotationZ(0.4f);
    sc.setScale(3, 3, 3);
    // A uniform scale of 3 makes each column 3 long, so normalizing must give the plain rotation
    // back.
    Matrix4x3::multiply(m, rot, sc);
    m.normalizeAxes();
    expectMatrixNear(m, rot, 1e-6f);
}

// One axis made unit: its entries at m[first], m[first + step] and
// m[first + 2 * step]; (1, 0, 0) for an axis without length.
void normalizeAxis(float* m, int first, int step) {
    // These are references into the matrix, so the division below works in place. The length is
    // taken once, before any of the three entries changes.
    float& a = m[first];
    float& b = m[first + step];
    float& c = m[first + 2 * step];
    const float l = std::sqrt(a * a + b * b + c * c);
    // A NaN length compares false and takes the fallback, just as a zero length does. An infinite
    // entry gives an infinite length, so it becomes NaN by inf / inf while finite entries on that
    // axis become 0.
    if (l > 0.0f) {
        a /= l, b /= l, c /= l;
    } else {
        a = 1.0f, b = 0.0f, c = 0.0f;
    }
}

// Columns, then rows, one axis after another: the floats the normalized
// matrix must hold exactly, whatever way the axes are worked together.
void normalizeOneAxisAtATime(float* m) {
    // The order matters because the row pass works on the columns' results. Rows are normalized
    // last, so a skewed matrix can end with columns that are no longer unit length.
    for (int c = 0; c < 3; ++c) normalizeAxis(m, c, 3);
    for (int r = 0; r < 3; ++r) normalizeAxis(m, 3 * r, 1);
}

TEST(Matrix4x3NormalizeAxes, TheFloatsOfOneAxisAtATime) {
    uint32_t state = 12345;
    auto next = [&] {
        // A linear congruential step that wraps modulo 2^32. The fixed start gives the same 2000
        // matrices on each run, independently of std::rand.
        state = state * 1664525u + 1013904223u;
        // Only the top 24 bits are used, which a float holds exactly. Dividing by 2^24 gives [0,
        // 1), which is then stretched to [-4, 4).
        return float(state >> 8) / float(1u << 24) * 8.0f - 4.0f;
    };
    const float nan = std::nanf(""), inf = INFINITY;
    for (int k = 0; k < 2000; ++k) {
        Matrix4x3 a;
        for (float& x : a.m) x = next();
        // Zero columns and rows, tiny and huge entries, NaN and infinity.
        if (k % 7 == 1) a.m[0] = a.m[3] = a.m[6] = 0.0f;
        // Negative zeros matter because the comparison is by bytes, where -0 and 0 differ.
        if (k % 7 == 2) a.m[3] = a.m[4] = a.m[5] = -0.0f;
        if (k % 7 == 3) a.m[k % 9] *= 1e-30f;
        if (k % 7 == 4) a.m[k % 9] *= 1e30f;
        // The moduli 7, 11 and 13 overlap, so special values also meet: at k = 16 the second row
        // is -0 and m[7] is NaN.
        if (k % 11 == 5) a.m[k % 9] = nan;
        if (k % 13 == 6) a.m[k % 9] = -inf;
        float expected[12];
        // The copy must be taken before the matrix is normalized in place. It holds all twelve
        // floats, so the comparison also shows that the translation stays untouched.
        std::memcpy(expected, a.m, sizeof expected);
        normalizeOneAxisAtATime(expected);
        a.normalizeAxes();
        // A byte comparison also works for NaN entries, which would never compare equal as floats.
        EXPECT_EQ(std::memcmp(a.m, expected, sizeof expected), 0) << "case " << k;
    }
}

TEST(Matrix4x3Stream, FortyEightRawBytes) {
    Matrix4x3 m;
    // These values, -1.25 to 4.25 in steps of 0.5, are exact in binary and all different, so a
    // swapped element would show.
    for (int i = 0; i < 12; ++i) m.m[i] = 0.5f * i - 1.25f;
    MemoryStream s(64);
    m.write(s);
    ASSERT_EQ(s.size(), 48u);
    float first;
    std::memcpy(&first, s.data(), 4);
    // The first four bytes are m[0], so the elements are written from the start of the array
    // without a header.
    EXPECT_EQ(first, -1.25f);
    s.rewind();
    Matrix4x3 r;
    ASSERT_TRUE(r.read(s));
    EXPECT_EQ(std::memcmp(r.m, m.m, sizeof m.m), 0);
}

TEST(Matrix4x3Gl, FrameCacheStartsZeroWithoutReadingOpenGL) {
    // Stamp and counter both start at 0: no OpenGL read happens (no context here).
    ASSERT_EQ(drawnFrameCounter, 0u);
    Matrix4x3 m;
    m.readGlModelviewCached();
    // A default matrix is not all zeros, so this shows that the cached matrix really was copied
    // over it.
    for (float v : m.m) EXPECT_EQ(v, 0.0f);
    float g[16];
    Matrix4x3 t;
    t.setTranslation(1, 2, 3);
    t.toGl(g);
    // The OpenGL array has 16 floats: the translation begins at g[12], and the fourth column,
    // missing from a 4x3 matrix, is filled with 0, 0, 0, 1.
    EXPECT_EQ(g[12], 1.0f);
    EXPECT_EQ(g[15], 1.0f);
    EXPECT_EQ(g[3], 0.0f);
    Matrix4x3 back;
    back.fromGl(g);
    EXPECT_EQ(std::memcmp(back.m, t.m, sizeof t.m), 0);
}

TEST(LuDecompose, SolvesAndRejectsDegenerateInput) {
    float a[9] = {2, 1, 1, 1, 3, 2, 1, 0, 0};
    int32_t perm[3];
    // The factors replace the contents of a, and perm belongs to them, so the substitution must
    // receive both unchanged. It then overwrites b with the solution.
    ASSERT_TRUE(luDecompose(3, a, perm));
    float b[3] = {4, 5, 6};
    luSubstitute(3, a, perm, b);
    // 2x + y + z = 4, x + 3y + 2z = 5, x = 6
    EXPECT_NEAR(b[0], 6.0f, 1e-4f);
    // Substituting back checks the solution against the original equations, since a no longer
    // holds them. The exact answer is x = 6, y = 15, z = -23: 12 + 15 - 23 = 4.
    EXPECT_NEAR(2 * b[0] + b[1] + b[2], 4.0f, 1e-4f);
    EXPECT_NEAR(b[0] + 3 * b[1] + 2 * b[2], 5.0f, 1e-4f);

    float zeroRow[4] = {1, 2, 0, 0};
    EXPECT_FALSE(luDecompose(2, zeroRow, perm));
    float dependent[4] = {1, 2, 2, 4};  // rank 1: exactly zero last pivot
    EXPECT_FALSE(luDecompose(2, dependent, perm));
    float big[1] = {1};
    // The buffer holds one float, so a size of 100 has to be refused before any element is read. A
    // size of 0 is refused as well.
    EXPECT_FALSE(luDecompose(100, big, perm));
    EXPECT_FALSE(luDecompose(0, big, perm));

    // A tiny pivot is replaced as a divisor, so the solve stays finite.
    float nearSingular[9] = {1e-9f, 1, 0, 1, 1e-9f, 0, 0, 0, 1};
    ASSERT_TRUE(luDecompose(3, nearSingular, perm));
    float rhs[3] = {-1, -1, -1};
    luSubstitute(3, nearSingular, perm, rhs);
    // Only finiteness is checked here, not the solved values.
    for (float v : rhs) EXPECT_TRUE(std::isfinite(v));
}
