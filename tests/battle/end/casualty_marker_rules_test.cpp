// The casualty marker's rules: its picture and size by cause, its height over
// a soldier on foot and riding, and its fade at the boundaries of its life.
#include "battle/end/casualty_marker_rules.h"

#include <gtest/gtest.h>

namespace {

TEST(CasualtyMarkerRules, TheFadeAtTheBoundariesOfItsLife) {
    struct Case {
        uint32_t age;
        float scale;
        float fade;
        bool expired;
    };
    const Case cases[] = {
        {0, 1, 0, false},         {1600, 1, 0, false},     {2700, 1, 0.5f, false},  {3800, 1, 1, false},
        {6800, 1, 1, false},      {7900, 1, 0.5f, false},  {9000, 1, 0, false},     {9001, 1, 0, true},
        // A rout marker stays five times as long: out between 34 s and 45 s.
        {34000, 5, 1, false},     {39500, 5, 0.5f, false}, {45000, 5, 0, false},    {45005, 5, 0, true},
        // The fade-in does not stretch with the cause.
        {2700, 5, 0.5f, false},
        // A clock set back before the marker was made: a huge age expires it.
        {uint32_t(-500), 1, 0, true},
    };
    for (const Case& c : cases) {
        const CasualtyMarkerFade f = casualtyMarkerFade(c.age, c.scale);
        EXPECT_NEAR(f.fade, c.fade, 1e-5f) << c.age << " at scale " << c.scale;
        EXPECT_EQ(f.expired, c.expired) << c.age << " at scale " << c.scale;
    }
}

TEST(CasualtyMarkerRules, PictureSizeAndHeightByCause) {
    EXPECT_EQ(casualtyMarkerTexture(0), "goaway casualty");
    EXPECT_EQ(casualtyMarkerTexture(2), "goaway surrender");
    EXPECT_EQ(casualtyMarkerTexture(31), "goaway casualty") << "a damaged record's cause";
    EXPECT_FLOAT_EQ(casualtyMarkerRow(3).timeScale, 4.0f);
    // On foot on the ground: half the marker's size, plus the row's offset.
    EXPECT_NEAR(casualtyMarkerHeight(0, 12.0f, 12.0f, false), 0.6f, 1e-5f);
    EXPECT_NEAR(casualtyMarkerHeight(1, 12.0f, 12.0f, false), 1.8f, 1e-5f);
    // Riding a vehicle: 2.5 m higher.
    const float riding = casualtyMarkerHeight(1, 12.0f, 12.0f, true);
    EXPECT_NEAR(riding - casualtyMarkerHeight(1, 12.0f, 12.0f, false), 2.5f, 1e-5f);
}

}  // namespace
