// The village's bridge asked about: segments through its deck meet it, one
// beside it, high over it or stopping short of it do not.
#include <gtest/gtest.h>

#include <cmath>

#include "battle/links/vehicle_village_drive.h"
#include "structures/bridge.h"

using namespace villagedrive;

namespace {

// Takes the first bridge in the battle's list that is neither null nor destroyed. Null means no
// such bridge is left, so the caller has to check before using the result.
Bridge* villageBridge(Battle& b) {
    for (Bridge* bridge : b.bridges)
        if (bridge && !bridge->destroyed) return bridge;
    return nullptr;
}

TEST_F(VehicleVillageDrive, ASegmentThroughTheDeckMeetsTheBridgeOneBesideOrAboveItDoesNot) {
    Battle& b = make(kStartPlaceholderRow);
    if (!startVillage(b)) GTEST_SKIP() << "no village map in the data";
    Bridge* bridge = villageBridge(b);
    ASSERT_NE(bridge, nullptr);
    const float length = bridge->row().length, width = bridge->width(), deck = bridge->deckLevel;
    // Deck-local points lifted to a height over the deck level.
    auto at = [&](float along, float across, float up) {
        // The height that localToWorld gives is overwritten, so `up` counts from deckLevel alone:
        // 4 is above the deck, -3 below it.
        Vec3 p = bridge->localToWorld(along, across);
        p.z = deck + up;
        return p;
    };
    struct Case {
        const char* what;
        Vec3 from, to;
        bool meets;
    };
    // The first line drops from 4 above the deck to 3 below it, so it has to cross. The last one
    // points straight down at the deck but ends 20 above it, so a test that extended the segment
    // into an endless line would wrongly report a hit.
    const Case cases[] = {
        {"down through the middle of the deck", at(0.5f * length, 0.5f * width, 4.0f),
         at(0.5f * length + 1.0f, 0.5f * width, -3.0f), true},
        {"the same line beside the bridge", at(0.5f * length, width + 15.0f, 4.0f),
         at(0.5f * length + 1.0f, width + 15.0f, -3.0f), false},
        {"along the bridge high above it", at(-5.0f, 0.5f * width, 40.0f), at(length + 5.0f, 0.5f * width, 40.0f),
         false},
        {"stopping short over the deck", at(0.5f * length, 0.5f * width, 30.0f),
         at(0.5f * length, 0.5f * width, 20.0f), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(b.segmentHitsBridge(Line::fromPoints(c.from, c.to)), c.meets);
        // Swapping the ends must not change the answer.
        EXPECT_EQ(b.segmentHitsBridge(Line::fromPoints(c.to, c.from)), c.meets);
    }
}

TEST_F(VehicleVillageDrive, ABattleWithoutBridgesHasNoneInAnySegmentsWay) {
    Battle& b = make(kStartPlaceholderRow);
    // startVillage is not called here, so this covers the query on a battle with no village
    // loaded.
    EXPECT_FALSE(b.segmentHitsBridge(Line::fromPoints(Vec3(0, 0, -100), Vec3(1000, 1000, 100))));
}

}  // namespace
