// Drawing a bridge with the data's model of its row, or once destroyed the
// row's "-dest" form; without the model in the data, its deck on piers at both
// ends with a parapet each side, a destroyed one as its two halves broken at
// the middle and hanging down into the gap.
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "core/io/resource_manager.h"
#include "engine/images/texture_cache.h"
#include "engine/models/model_cache.h"
#include "engine/models/model_instance.h"
#include "structures/bridge.h"
#include "structures/rubble_draw.h"

namespace {

constexpr float kDeckThickness = 0.6f;
constexpr float kPierDepth = 6.0f;
// How far a broken half swings down about its end pier.
constexpr float kBrokenHalfDrop = 0.5f;

Matrix4x3 deckFrame(float yaw, const Vec3& at, float pitch) {
    Matrix4x3 turn, tilt;
    turn.setRotationZ(yaw);
    tilt.setRotationY(pitch);
    Matrix4x3 m = tilt * turn;
    m.m[9] = at.x;
    m.m[10] = at.y;
    m.m[11] = at.z;
    return m;
}

// The bridge models of the data, one instance per name shared by the bridges
// of that row, kept beside the resource manager whose caches hold their nodes
// and textures.
class BridgeModels final : public ResourceCache {
public:
    explicit BridgeModels(ResourceManager& r) : resources(r) {
        // The caches the instances hold from are made first, so that they go last.
        TextureCache::of(r);
        ModelCache::of(r);
    }
    // Null when the data has no model of the name.
    MeshInstance* model(const std::string& name) {
        auto it = models.find(name);
        if (it == models.end()) {
            std::unique_ptr<MeshInstance> m;
            if (resources.hasModel(name)) {
                m = std::make_unique<MeshInstance>();
                m->loadModel(name, true);
                int32_t group = -2;
                m->reskinRecursive(group, 1, 1);
            }
            it = models.emplace(name, std::move(m)).first;
        }
        return it->second.get();
    }

private:
    ResourceManager& resources;
    std::map<std::string, std::unique_ptr<MeshInstance>> models;
};

MeshInstance* bridgeModel(const std::string& name) {
    ResourceManager* resources = ResourceManager::current();
    return resources ? resources->cache<BridgeModels>().model(name) : nullptr;
}

// The bridge's model set on its deck's spot and heading, or none without one in the data.
MeshInstance* placedBridgeModel(const Bridge& bridge) {
    MeshInstance* model = bridgeModel(bridge.modelName());
    if (!model) return nullptr;
    Matrix4x3 place;
    place.setRotationZ(bridge.yaw);
    place.m[9] = bridge.position.x;
    place.m[10] = bridge.position.y;
    place.m[11] = bridge.deckLevel;
    model->transform = place;
    model->hasTransform = 1;
    return model;
}

}  // namespace

std::string Bridge::modelName() const {
    const std::string name = row().name;
    return destroyed && !indestructible() ? name + "-dest" : name;
}

bool Bridge::isHitBySegment(const Line& segment) const {
    if (segment.segmentDistanceSquared(bounds.centre) > bounds.radius * bounds.radius) return false;
    if (MeshInstance* model = placedBridgeModel(*this)) {
        std::vector<ModelHit> hits;
        return model->intersectLine(segment, hits, true, true, true);
    }
    if (destroyed) return false;
    // The deck's own frame: x along the deck from its centre, y across it.
    const float c = std::cos(yaw), s = std::sin(yaw);
    auto local = [&](const Vec3& p) {
        const float dx = p.x - position.x, dy = p.y - position.y;
        return Vec3(c * dx + s * dy, -s * dx + c * dy, p.z);
    };
    const float halfLength = 0.5f * row().length, halfWidth = 0.5f * row().width;
    const AlignedBox deck(-halfLength, halfLength, -halfWidth, halfWidth, deckLevel - kDeckThickness, deckLevel + 1.05f);
    Vec3 at;
    return deck.intersectSegment(Line::fromPoints(local(segment.origin), local(segment.end())), at);
}

void Bridge::draw(float alpha) {
    if (!(alpha > 0.0f)) return;
    if (MeshInstance* model = placedBridgeModel(*this)) {
        model->draw(Vec3(position.x, position.y, deckLevel), 1.0f);
        return;
    }
    const float length = row().length, width = row().width, z = deckLevel;
    const ShadeColour deck{132, 120, 104}, pier{118, 112, 106}, rail{96, 88, 80};
    std::vector<BuildingVertex> mesh;
    const float c = std::cos(yaw), s = std::sin(yaw);
    auto along = [&](float x) { return Vec3(position.x + c * x, position.y + s * x, z); };
    for (float end : {-0.5f * length, 0.5f * length}) {
        Matrix4x3 m = deckFrame(yaw, along(end) - Vec3(0, 0, 0.5f * kPierDepth), 0.0f);
        appendShadedBlock(mesh, m, Vec3(1.0f, 0.5f * width + 0.3f, 0.5f * kPierDepth), pier);
    }
    auto span = [&](const Vec3& centre, float halfLength, float pitch) {
        const Matrix4x3 m = deckFrame(yaw, centre, pitch);
        appendShadedBlock(mesh, m, Vec3(halfLength, 0.5f * width, 0.5f * kDeckThickness), deck);
        for (float side : {-0.5f * width, 0.5f * width}) {
            Matrix4x3 r = m;
            const Vec3 off = m.transformPoint(Vec3(0.0f, side, 0.55f)) - m.transformPoint(Vec3());
            r.m[9] += off.x;
            r.m[10] += off.y;
            r.m[11] += off.z;
            appendShadedBlock(mesh, r, Vec3(halfLength, 0.12f, 0.5f), rail);
        }
    };
    if (!destroyed) {
        span(Vec3(position.x, position.y, z - 0.5f * kDeckThickness), 0.5f * length, 0.0f);
    } else {
        // Each half hangs from its pier, its broken end down in the gap.
        const float half = 0.25f * length * 0.9f;
        for (float sign : {-1.0f, 1.0f}) {
            const float pivot = sign * 0.5f * length;
            const float a = kBrokenHalfDrop;
            const float cx = pivot - sign * half * std::cos(a);
            Vec3 centre = along(cx);
            centre.z = z - 0.5f * kDeckThickness - half * std::sin(a);
            span(centre, half, -sign * a);
        }
    }
    drawShadedTriangles(mesh);
}
