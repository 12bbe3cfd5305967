// The flames over a burning vehicle's fire spots. The spots themselves (where
// and how long they burn) belong to the vehicle and to the battle's state;
// the flames are only their picture, made and dropped by the view.
#include <algorithm>

#include "battle/view/battle_view.h"
#include "core/math/random.h"
#include "engine/effects/effect_host.h"
#include "vehicles/vehicle.h"

namespace {

// A flame about 0.6 m high, some wider and some slimmer, grown over 1.4 to 5 s.
constexpr float kFlameHeight = kFireSpotFlameHeight;
constexpr float kHeightSpread = 0.5f, kWidthSpread = 0.22f;
constexpr uint32_t kLeastGrowMs = 1400;
constexpr int32_t kGrowSpreadMs = 3600;
constexpr uint32_t kFlameFrameMs = 39 * 1000 / 24;

class FlameSprite : public AnimatedSprite {
public:
    explicit FlameSprite(const FrameList* sheet)
        : AnimatedSprite(SpriteFacing::TowardViewer, sheet, kFlameFrameMs, 0, true, nullptr, randomBelow(2) == 0,
                         false, 0.001f, 0.001f) {}
    // The flame's base stands on the spot.
    void place(const Vec3& base, float width, float height) {
        halfWidth = width * 0.5f;
        halfHeight = height * 0.5f;
        position = base + Vec3(0.0f, 0.0f, halfHeight);
        resetBounds();
        updateBounds();
    }
};

VehicleFlame makeFlame(const FrameList* sheet) {
    VehicleFlame f;
    f.sprite = std::make_unique<FlameSprite>(sheet);
    f.growMs = kLeastGrowMs + uint32_t(randomBelow(kGrowSpreadMs));
    f.height = kFlameHeight * randomFactor(kHeightSpread);
    f.width = f.height * randomFactor(kWidthSpread);
    return f;
}

}  // namespace

void showVehicleFlames(std::vector<VehicleFlames>& cache, const std::vector<Vehicle*>& vehicles, uint32_t now,
                       const FrameList* sheet, std::vector<AnimatedSprite*>& out) {
    std::vector<VehicleFlames> kept;
    for (const Vehicle* v : vehicles) {
        if (!v || !v->isBurning()) continue;
        auto old = std::find_if(cache.begin(), cache.end(), [v](const VehicleFlames& f) { return f.vehicle == v; });
        VehicleFlames flames;
        if (old != cache.end()) flames = std::move(*old);
        const uint32_t firstStart = v->fireSpots.front().start;
        if (flames.vehicle != v || flames.firstStart != firstStart || flames.flames.size() != v->fireSpots.size()) {
            flames.vehicle = v;
            flames.firstStart = firstStart;
            flames.flames.clear();
            for (size_t i = 0; i < v->fireSpots.size(); ++i) flames.flames.push_back(makeFlame(sheet));
        }
        for (size_t i = 0; i < v->fireSpots.size(); ++i) {
            const FireSpot& spot = v->fireSpots[i];
            if (!spot.burningAt(now)) continue;
            VehicleFlame& flame = flames.flames[i];
            const float grown = std::clamp(float(std::max<uint32_t>(now - spot.start, 1)) / float(flame.growMs),
                                           0.0f, 1.0f);
            const Vec3 base = v->fireSpotBase(spot);
            static_cast<FlameSprite&>(*flame.sprite).place(base, flame.width * grown, flame.height * grown);
            out.push_back(flame.sprite.get());
        }
        kept.push_back(std::move(flames));
    }
    cache = std::move(kept);
}
