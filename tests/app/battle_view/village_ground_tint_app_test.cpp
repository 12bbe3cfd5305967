// The ground's tint in the game's own daylight frame: the village set-up seen
// from about 150 m over one of the local side's set-up zones, drawn with the
// zones tinted and again with the tint taken off. The zone's ground takes its
// colour and keeps the level of the channel the colour leaves alone.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/village_app_game.h"
#include "map/battle_map.h"
#include "map/sky/sky_box.h"
#include "support/gl_test_context.h"

namespace ground_tint_test {

constexpr int kWidth = 800, kHeight = 500;
// How the tint changed the frame, pixel by pixel: the pixels whose given
// channel fell below 0.85 of its untinted level (ground too dark to compare
// left out), the median of that fall and the mean ratio of another channel there.
struct TintChange {
    size_t changed = 0;
    double medianRatio = 1.0;
    double otherRatio = 1.0;
};

TintChange tintChange(const std::vector<uint32_t>& tinted, const std::vector<uint32_t>& plain, int channel,
                      int other) {
    auto level = [](uint32_t p, int c) { return double((p >> (16 - 8 * c)) & 255); };
    std::vector<double> ratios;
    double otherSum = 0;
    for (size_t i = 0; i < plain.size(); ++i) {
        const double before = level(plain[i], channel);
        if (before < 20.0) continue;
        const double r = level(tinted[i], channel) / before;
        if (r >= 0.85) continue;
        ratios.push_back(r);
        otherSum += level(tinted[i], other) / std::max(level(plain[i], other), 1.0);
    }
    TintChange out;
    out.changed = ratios.size();
    if (ratios.empty()) return out;
    std::nth_element(ratios.begin(), ratios.begin() + ptrdiff_t(ratios.size() / 2), ratios.end());
    out.medianRatio = ratios[ratios.size() / 2];
    out.otherRatio = otherSum / double(ratios.size());
    return out;
}

class VillageGroundTint : public apptest::VillageAppGame {
protected:
    void SetUp() override {
        makeGame(kWidth, kHeight, "brov village ground tint");
        if (IsSkipped()) return;
        battle = startVillageBattle();
    }
    // The zone square of the local side whose 5 x 5 block of squares around
    // it lies most in the side's zones, with the zone's key.
    std::pair<std::pair<int32_t, int32_t>, int32_t> innermostZoneSquare() const {
        const int32_t first = 3 * int32_t(gameApp->files.localSide) + 1;
        std::pair<std::pair<int32_t, int32_t>, int32_t> best{{-1, -1}, 0};
        int bestCount = -1;
        for (int32_t key = first; key < first + 3; ++key) {
            auto it = battle->map->zones.find(key);
            if (it == battle->map->zones.end()) continue;
            const auto& cells = it->second.cells;
            for (const auto& [x, y] : cells) {
                int count = 0;
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx) count += cells.count({x + dx, y + dy}) ? 1 : 0;
                if (count > bestCount) {
                    bestCount = count;
                    best = {{x, y}, key};
                }
            }
        }
        return best;
    }
    Battle* battle = nullptr;
};

TEST_F(VillageGroundTint, TheLocalSidesSetUpZoneTakesItsColourInDaylight) {
    ASSERT_NE(battle, nullptr) << gameApp->files.lastFileError;
    ASSERT_NE(battle->map, nullptr);
    frameStep();
    ASSERT_NE(battle->sky, nullptr);
    if (battle->sky->sunPosition.z <= 0.0f) GTEST_SKIP() << "the village's hour has the sun down";
    const auto [square, key] = innermostZoneSquare();
    ASSERT_GE(key, 1) << "the local side has no set-up zone";

    // From about 150 m, south of the square and above it.
    const float cx = 8.0f * float(square.first) + 4.0f, cy = 8.0f * float(square.second) + 4.0f;
    const Vec3 target(cx, cy, battle->map->groundHeightAt(cx, cy));
    const Vec3 eye = target + Vec3(0.0f, -90.0f, 120.0f);
    battle->placeMainCamera(eye, (target - eye).normalizedClamped());
    frameStep();
    frameStep();
    const std::vector<uint32_t> tinted = apptest::writeAppShot("village_set_up_zone_tinted.bmp", kWidth, kHeight);

    battle->map->resetShading();
    ASSERT_TRUE(coreSystem->renderFrame(0, 0));
    const std::vector<uint32_t> plain = apptest::writeAppShot("village_set_up_zone_untinted.bmp", kWidth, kHeight);

    // The zone's colour multiplies the whole lit ground: a good part of the
    // frame falls by the multiplier of the zone's darkest channel (0.568 ..
    // 0.759 for the six keys), and a channel the zone leaves at 1 keeps its level.
    static constexpr float kZoneTints[6][3] = {{0.568f, 0.706f, 1.0f}, {0.706f, 0.823f, 1.0f},
                                               {0.588f, 0.839f, 1.0f}, {1.0f, 0.667f, 0.667f},
                                               {1.0f, 0.759f, 0.875f}, {1.0f, 0.749f, 0.682f}};
    const float* tint = kZoneTints[key - 1];
    const int darkest = int(std::min_element(tint, tint + 3) - tint);
    const int untouched = int(std::max_element(tint, tint + 3) - tint);
    const TintChange change = tintChange(tinted, plain, darkest, untouched);
    EXPECT_GT(change.changed, plain.size() / 20) << "zone key " << key << ": too little of the ground took its colour";
    EXPECT_NEAR(change.medianRatio, tint[darkest], 0.1) << "zone key " << key << ", channel " << darkest;
    EXPECT_NEAR(change.otherRatio, 1.0, 0.08) << "zone key " << key << ", channel " << untouched;
}

}  // namespace ground_tint_test
