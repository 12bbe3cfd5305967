// The village's bridge asked about: segments through its deck meet it, one
// beside it, high over it or stopping short of it do not; the bridge under a
// point is kept per tenth of a metre until a bridge changes.
#include <gtest/gtest.h>

#include <cmath>

#include "battle/links/vehicle_village_drive.h"
#include "structures/bridge.h"

using namespace villagedrive;

namespace {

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
        Vec3 p = bridge->localToWorld(along, across);
        p.z = deck + up;
        return p;
    };
    struct Case {
        const char* what;
        Vec3 from, to;
        bool meets;
    };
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
        EXPECT_EQ(b.segmentHitsBridge(Line::fromPoints(c.to, c.from)), c.meets);
    }
}

// The bridge under a point is kept per tenth of a metre: two points 0.05 m
// apart in one tenth share an answer, misses near a bridge are kept too, a
// point far from every bridge is not kept at all, and a bridge's fall is
// seen at the next question.
TEST_F(VehicleVillageDrive, TheBridgeUnderAPointIsKeptPerTenthOfAMetreUntilABridgeChanges) {
    Battle& b = make(kStartPlaceholderRow);
    if (!startVillage(b)) GTEST_SKIP() << "no village map in the data";
    Bridge* bridge = villageBridge(b);
    ASSERT_NE(bridge, nullptr);
    Vec3 middle = bridge->localToWorld(0.5f * bridge->row().length, 0.5f * bridge->width());
    ASSERT_GT(middle.x, 1.0f);
    // x = n.04 and n.09 tenths: (int)(x / 0.1) is the same for both.
    const float tenth = std::floor(middle.x * 10.0f) / 10.0f;
    const Vec3 first(tenth + 0.04f, middle.y, bridge->deckLevel + 1.0f);
    const Vec3 second(tenth + 0.09f, middle.y, bridge->deckLevel + 1.0f);
    b.bridgeCache.clear();
    float deckA = -1.0f, deckB = -1.0f;
    EXPECT_EQ(b.bridgeAtPoint(first, &deckA), bridge);
    EXPECT_EQ(b.bridgeAtPoint(second, &deckB), bridge);
    EXPECT_EQ(b.bridgeCache.size(), 1u) << "one entry for both";
    EXPECT_FLOAT_EQ(deckA, deckB);
    EXPECT_NEAR(deckA, bridge->deckLevel, 0.5f);
    // A metre off the deck's side, still within the bridge's reach: no bridge
    // there, and the miss is kept.
    Vec3 beside = bridge->localToWorld(0.5f * bridge->row().length, bridge->width() + 1.0f);
    beside.z = bridge->deckLevel + 1.0f;
    EXPECT_EQ(b.bridgeAtPoint(beside, nullptr), nullptr);
    EXPECT_EQ(b.bridgeCache.size(), 2u);
    // Far from every bridge nothing is searched or kept.
    const Vec3 far(bridge->position.x + 2.0f * bridge->bounds.radius + 50.0f, middle.y, bridge->deckLevel);
    bool farFromAll = true;
    for (const Bridge* other : b.bridges) {
        const float dx = far.x - other->bounds.centre.x, dy = far.y - other->bounds.centre.y;
        farFromAll = farFromAll && dx * dx + dy * dy > other->bounds.radius * other->bounds.radius;
    }
    if (farFromAll) {
        EXPECT_EQ(b.bridgeAtPoint(far, nullptr), nullptr);
        EXPECT_EQ(b.bridgeCache.size(), 2u);
    }
    // The bridge falls (here as a replayed record sets it): the kept answer goes.
    bridge->destroyed = 1;
    EXPECT_EQ(b.bridgeAtPoint(second, nullptr), nullptr);
    bridge->destroyed = 0;
    EXPECT_EQ(b.bridgeAtPoint(second, nullptr), bridge);
}

TEST_F(VehicleVillageDrive, ABattleWithoutBridgesHasNoneInAnySegmentsWay) {
    Battle& b = make(kStartPlaceholderRow);
    EXPECT_FALSE(b.segmentHitsBridge(Line::fromPoints(Vec3(0, 0, -100), Vec3(1000, 1000, 100))));
}

}  // namespace
