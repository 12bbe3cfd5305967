// Cost per call of the hot vector, rotation and shape operations.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "core/math/geometry.h"
#include "core/math/matrix.h"
#include "core/math/quaternion.h"
#include "core/math/shape.h"

namespace {

// Must stay a power of two, because the loops wrap their index with & (kCount - 1): after 255
// comes 256 & 255 = 0.
constexpr int kCount = 256;  // inputs cycled through so nothing folds to a constant

// Scales by 2^31, which suits a RAND_MAX of 2^31 - 1. A draw of 2^30 gives the middle of the
// range, so rnd(-10, 10) returns 0. The largest draws round up to 2^31 as floats, so hi itself can
// come out.
float rnd(float lo, float hi) { return lo + (hi - lo) * (static_cast<float>(std::rand()) / 2147483648.0f); }
// The language leaves the order of the three draws open, so the same seed may give different
// components under another compiler.
Vec3 rndVec(float lo, float hi) { return Vec3(rnd(lo, hi), rnd(lo, hi), rnd(lo, hi)); }
// Normalized, since the benchmarks use the result as a rotation.
Quaternion rndQuat() {
    Quaternion q(rnd(-1, 1), rnd(-1, 1), rnd(-1, 1), rnd(-1, 1));
    q.normalize();
    return q;
}

// A hot loop over a vertex array: every point scaled and moved into a second
// array, as a model's or the terrain's vertices are each frame. Per point the
// work is small, so with the large array the figure follows the bytes moved,
// that is the size of Vec3.
void BM_Vec3ArrayWalk(benchmark::State& state) {
    // Each benchmark seeds the generator itself, so its inputs do not depend on which others ran
    // before it.
    std::srand(9);
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<Vec3> points(n);
    std::vector<Vec3> moved(n);
    for (Vec3& p : points) p = rndVec(-100, 100);
    const Vec3 offset(0.25f, -0.5f, 0.125f);
    for (auto _ : state) {
        for (std::size_t k = 0; k < n; ++k) moved[k] = points[k] * 1.5f + offset;
        benchmark::DoNotOptimize(moved.data());
        // Makes the compiler treat the writes to moved as seen, so it cannot drop the loop that
        // makes them.
        benchmark::ClobberMemory();
    }
    // Items are points, so the rates of the two array sizes compare directly.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Vec3ArrayWalk)->Arg(1 << 12)->Arg(1 << 20);

void BM_QuaternionMultiply(benchmark::State& state) {
    std::srand(1);
    std::vector<Quaternion> qs(kCount);
    for (auto& q : qs) q = rndQuat();
    Quaternion acc;
    int i = 0;
    for (auto _ : state) {
        // Each quaternion is multiplied by its neighbour, and the last by the first.
        Quaternion::multiply(acc, qs[i], qs[(i + 1) & (kCount - 1)]);
        benchmark::DoNotOptimize(acc);
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_QuaternionMultiply);

void BM_RotateVector(benchmark::State& state) {
    std::srand(2);
    std::vector<Quaternion> qs(kCount);
    std::vector<Vec3> vs(kCount);
    for (int k = 0; k < kCount; ++k) {
        qs[k] = rndQuat();
        vs[k] = rndVec(-10, 10);
    }
    int i = 0;
    for (auto _ : state) {
        // Works on a copy because the rotation changes the vector in place; otherwise the inputs
        // would be turned again on each round and drift with rounding.
        Vec3 v = vs[i];
        v.rotateByQuaternion(qs[i]);
        benchmark::DoNotOptimize(v);
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_RotateVector);

void BM_Matrix4x3Multiply(benchmark::State& state) {
    std::srand(3);
    std::vector<Matrix4x3> ms(kCount);
    for (auto& m : ms) m.setRotationTranslation(rndQuat(), rndVec(-10, 10));
    Matrix4x3 out;
    int i = 0;
    for (auto _ : state) {
        Matrix4x3::multiply(out, ms[i], ms[(i + 1) & (kCount - 1)]);
        benchmark::DoNotOptimize(out);
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_Matrix4x3Multiply);

void BM_SegmentTriangle(benchmark::State& state) {
    std::srand(4);
    std::vector<Line> segs(kCount);
    // The second argument is the displacement, not the end point. Starts lie at z 1 to 5 and drop
    // by 3 to 7, so some segments cross the triangle's heights near zero and others, such as 5 - 3
    // = 2, stop above it.
    for (auto& s : segs) s = Line(rndVec(-2, 2) + Vec3(0, 0, 3), rndVec(-2, 2) - Vec3(0, 0, 5));
    const Vec3 a(-1, -1, 0), b(2, -1, 0.2f), c(0, 2, -0.1f);
    int i = 0;
    for (auto _ : state) {
        Vec3 out;
        benchmark::DoNotOptimize(intersectSegmentTriangle(segs[i], a, b, c, out));
        benchmark::DoNotOptimize(out);
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_SegmentTriangle);

void BM_SegmentBox(benchmark::State& state) {
    std::srand(5);
    std::vector<Line> segs(kCount);
    // Starts and displacements reach well beyond the small box, which gives a mix of hits, misses
    // and starts inside it.
    for (auto& s : segs) s = Line(rndVec(-4, 4), rndVec(-6, 6));
    const AlignedBox box(-1, 1, -0.5f, 0.5f, 0, 2);
    int i = 0;
    for (auto _ : state) {
        Vec3 out;
        benchmark::DoNotOptimize(box.intersectSegment(segs[i], out));
        benchmark::DoNotOptimize(out);
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_SegmentBox);

void BM_SegmentOrientedBox(benchmark::State& state) {
    std::srand(6);
    std::vector<Line> segs(kCount);
    for (auto& s : segs) s = Line(rndVec(-4, 4), rndVec(-6, 6));
    OrientedBox box;
    const Quaternion q = rndQuat();
    // The three axes are turned by the same unit quaternion, so they stay perpendicular and of
    // length one, up to rounding.
    box.set(Vec3(0.2f, 0, 1), Vec3(1, 0, 0).rotatedBy(q), Vec3(0, 1, 0).rotatedBy(q), Vec3(0, 0, 1).rotatedBy(q), 2,
            1, 2);
    int i = 0;
    for (auto _ : state) {
        Vec3 out;
        benchmark::DoNotOptimize(box.intersectSegment(segs[i], out));
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_SegmentOrientedBox);

// The shape-pair test for shapes seen only as Shape: a mix of all seven types
// tested against each other in random pairs through shapesIntersect.
void BM_ShapePairDispatch(benchmark::State& state) {
    std::srand(7);
    std::vector<std::unique_ptr<Shape>> shapes;
    for (int k = 0; k < 64; ++k) {
        // Drawn for every shape, though the plane does not use it.
        const Vec3 c = rndVec(-3, 3);
        // With 64 shapes over seven kinds, points come up ten times and each other kind nine
        // times.
        switch (k % 7) {
            case 0: shapes.push_back(std::make_unique<PointShape>(c)); break;
            case 1: shapes.push_back(std::make_unique<Line>(c, rndVec(-2, 2))); break;
            case 2: {
                auto p = std::make_unique<Plane>();
                p->setFromNormal(rndVec(-1, 1), rnd(-2, 2));
                shapes.push_back(std::move(p));
                break;
            }
            case 3: shapes.push_back(std::make_unique<Sphere>(c, rnd(0.2f, 2))); break;
            case 4: shapes.push_back(std::make_unique<Capsule>(c, rndVec(-2, 2), rnd(0.2f, 1))); break;
            case 5: shapes.push_back(std::make_unique<AlignedBox>(c.x - 1, c.x + 1, c.y - 0.5f, c.y + 0.5f, c.z, c.z + 2)); break;
            default: {
                auto o = std::make_unique<OrientedBox>();
                const Quaternion q = rndQuat();
                o->set(c, Vec3(1, 0, 0).rotatedBy(q), Vec3(0, 1, 0).rotatedBy(q), Vec3(0, 0, 1).rotatedBy(q), 2, 1, 1.5f);
                shapes.push_back(std::move(o));
                break;
            }
        }
    }
    // Pairs are drawn before the loop to keep rand() out of the time. Both orders of two kinds can
    // occur, and a shape may meet itself.
    std::vector<std::pair<int, int>> pairs(kCount);
    for (auto& p : pairs) p = {std::rand() % 64, std::rand() % 64};
    int i = 0;
    for (auto _ : state) {
        const auto [x, y] = pairs[i];
        // Both arguments are passed as Shape references, so finding their actual kinds is part of
        // the cost.
        benchmark::DoNotOptimize(shapesIntersect(*shapes[x], *shapes[y]));
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_ShapePairDispatch);

void BM_CapsuleBox(benchmark::State& state) {
    std::srand(8);
    std::vector<Capsule> caps(kCount);
    // The radius is at least 0.1, so no capsule shrinks to a bare segment.
    for (auto& c : caps) c = Capsule(rndVec(-4, 4), rndVec(-3, 3), rnd(0.1f, 1));
    const AlignedBox box(-1, 1, -0.5f, 0.5f, 0, 2);
    int i = 0;
    for (auto _ : state) {
        // Both types are known at compile time here, so unlike the pair test above this measures
        // the capsule and box test without finding the kinds first.
        benchmark::DoNotOptimize(intersects(caps[i], box));
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_CapsuleBox);

}  // namespace
