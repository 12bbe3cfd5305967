// A battle stand-in for the effects: it owns what they hand over, records the
// journal records and lights they post, answers the wind, light, ground and
// sides the test sets, and draws from a seeded generator.
#pragma once

#include <memory>
#include <vector>

#include "engine/effects/effect_host.h"
#include "engine/effects/muzzle_flash.h"
#include "engine/effects/particles.h"

namespace enginetest {

class TestEffectHost : public EffectHost {
public:
    std::vector<std::unique_ptr<GrowingPuff>> puffs;
    std::vector<std::unique_ptr<FireSprite>> fires;
    std::vector<std::unique_ptr<PuffSprite>> flashes;
    std::vector<PuffRecord> records;
    std::vector<std::pair<Vec3, float>> lights;
    float windStrength = 0.0f, downX = 1.0f, downY = 0.0f;
    float ambient = 1.0f;
    float ground = 0.0f;
    bool buildingBelow = false;
    bool recording = true;
    uint32_t visibleSide = 2, local = 0;
    uint32_t state = 12345;
    uint32_t mode = 0;
    // Draws handed out first, in order, before the generator's.
    std::vector<float> scripted;

    const FrameList* sheet(uint32_t) const override { return nullptr; }
    void adoptPuff(std::unique_ptr<GrowingPuff> p) override { puffs.push_back(std::move(p)); }
    void adoptFire(std::unique_ptr<FireSprite> f) override { fires.push_back(std::move(f)); }
    void adoptFlash(std::unique_ptr<PuffSprite> f) override { flashes.push_back(std::move(f)); }
    float ambientLightFactor() const override { return ambient; }
    uint32_t compareSideVisibility(const GameEntity* owner) const override { return owner ? visibleSide : 2; }
    uint32_t localSide() const override { return local; }
    bool journalRecords() const override { return recording; }
    void postPuffRecord(const PuffRecord& r) override { records.push_back(r); }
    void wind(float& s, float& dx, float& dy) const override {
        s = windStrength;
        dx = downX;
        dy = downY;
    }
    bool supportsFire(const Vec3&) const override { return buildingBelow; }
    float groundHeightAt(float, float) const override { return ground; }
    void addLight(const Vec3& p, float strength) override { lights.emplace_back(p, strength); }
    uint32_t playMode() const override { return mode; }
    float random01() override {
        if (!scripted.empty()) {
            const float v = scripted.front();
            scripted.erase(scripted.begin());
            return v;
        }
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return float(state >> 8) * (1.0f / 16777216.0f);
    }
};

}  // namespace enginetest
