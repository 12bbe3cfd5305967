// Models: loading the generated soldier and a tree (cold: read and parse;
// warm: the cache's lookup), skinning the soldier in a moving pose, posing and
// skinning 200 soldiers, and a segment tested against 500 placed models with
// bounding-sphere rejection before the triangles.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/io/resource_manager.h"
#include "engine/models/model_cache.h"
#include "engine/models/model_instance.h"
#include "engine/world/view_state.h"

namespace {

uint32_t benchTime = 1000;
uint32_t nowMs() { return benchTime; }
uint32_t zeroMs() { return 0; }

struct Data {
    ResourceManager resources;
    Data() {
        engineClock = {nowMs, zeroMs, nowMs, zeroMs};
        resources.scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
    }
};
Data& data() {
    static Data d;
    return d;
}

// Every bone turned a little about its own pivot, changing with game time.
class SwayPose : public SkinAnimator {
public:
    bool hasChannels() const override { return true; }
    void computePose(uint32_t now, const SkinnedMeshInstance& inst, std::vector<BonePose>& pose) override {
        const SkinnedMeshNode* n = inst.current();
        pose.resize(n->bones.size());
        for (size_t i = 0; i < n->bones.size(); ++i) {
            const SkinBone& b = n->bones[i];
            pose[i].boneId = b.id;
            pose[i].matrix.setRotationX(0.05f * std::sin(float(now) * 0.001f + float(i)));
            pose[i].matrix.m[9] = b.pivot.x;
            pose[i].matrix.m[10] = b.pivot.y;
            pose[i].matrix.m[11] = b.pivot.z;
        }
    }
    bool firstClip(uint32_t&, uint32_t&) const override { return false; }
};

void BM_LoadSoldierCold(benchmark::State& state) {
    ModelCache& rm = ModelCache::of(data().resources);
    for (auto _ : state) {
        rm.clear();
        benchmark::DoNotOptimize(rm.loadSkinnedModel("soldier", nullptr, false));
    }
}
BENCHMARK(BM_LoadSoldierCold)->Unit(benchmark::kMicrosecond);

void BM_LoadSoldierWarm(benchmark::State& state) {
    ModelCache& rm = ModelCache::of(data().resources);
    rm.loadSkinnedModel("soldier", nullptr, false);
    for (auto _ : state) benchmark::DoNotOptimize(rm.loadSkinnedModel("soldier", nullptr, false));
}
BENCHMARK(BM_LoadSoldierWarm);

void BM_LoadTreeCold(benchmark::State& state) {
    ModelCache& rm = ModelCache::of(data().resources);
    for (auto _ : state) {
        rm.clear();
        benchmark::DoNotOptimize(rm.loadModel("tree1", false));
    }
}
BENCHMARK(BM_LoadTreeCold)->Unit(benchmark::kMicrosecond);

void BM_LoadTreeWarm(benchmark::State& state) {
    ModelCache& rm = ModelCache::of(data().resources);
    rm.loadModel("tree1", false);
    for (auto _ : state) benchmark::DoNotOptimize(rm.loadModel("tree1", false));
}
BENCHMARK(BM_LoadTreeWarm);

std::unique_ptr<SkinnedMeshInstance> soldier() {
    auto s = std::make_unique<SkinnedMeshInstance>();
    s->loadSkinned("soldier", nullptr);
    s->animator = std::make_unique<SwayPose>();
    return s;
}

// One soldier's vertices and normals per frame (the pose is computed once).
void BM_SkinSoldier(benchmark::State& state) {
    data();
    auto s = soldier();
    s->refreshPose();
    for (auto _ : state) {
        s->current()->skin(*s, false);
        benchmark::DoNotOptimize(skinnedPositions.data());
    }
    state.counters["vertices"] = double(s->current()->skinVertexCount());
}
BENCHMARK(BM_SkinSoldier)->Unit(benchmark::kMicrosecond);

// 200 soldiers posed and skinned, one frame per iteration.
void BM_PoseAndSkin200Soldiers(benchmark::State& state) {
    data();
    std::vector<std::unique_ptr<SkinnedMeshInstance>> all;
    for (int i = 0; i < 200; ++i) all.push_back(soldier());
    for (auto _ : state) {
        benchTime += 50;
        for (auto& s : all) s->updateSkin(false);
        benchmark::DoNotOptimize(skinnedPositions.data());
    }
}
BENCHMARK(BM_PoseAndSkin200Soldiers)->Unit(benchmark::kMillisecond);

// A 300 m segment over a field of 500 trees and vehicles.
void BM_LineTest500Instances(benchmark::State& state) {
    data();
    struct Placed {
        std::unique_ptr<MeshInstance> model;
        Vec3 at;
        float radius;
    };
    std::vector<Placed> field;
    for (int i = 0; i < 500; ++i) {
        Placed p;
        p.model = std::make_unique<MeshInstance>();
        p.model->loadModel(i % 5 == 0 ? "testvehicle" : "tree" + std::to_string(1 + i % 8), false);
        p.at = Vec3(float(i % 25) * 12.0f, float(i / 25) * 12.0f, 0.0f);
        Matrix4x3 m;
        m.setTranslation(p.at.x, p.at.y, p.at.z);
        p.model->applyTransform(m);
        p.radius = 12.0f;
        field.push_back(std::move(p));
    }
    const Line segment(Vec3(-5, 61, 1.5f), Vec3(310, 40, 0.5f));
    std::vector<ModelHit> hits, all;
    for (auto _ : state) {
        all.clear();
        for (Placed& p : field) {
            // The owner's bounding sphere first, as the battle's object list does.
            if (segment.segmentDistanceSquared(p.at) > p.radius * p.radius) continue;
            if (p.model->intersectLine(segment, hits, true, false, true)) all.insert(all.end(), hits.begin(), hits.end());
        }
        benchmark::DoNotOptimize(all.data());
    }
    state.counters["hits"] = double(all.size());
}
BENCHMARK(BM_LineTest500Instances)->Unit(benchmark::kMicrosecond);

}  // namespace
