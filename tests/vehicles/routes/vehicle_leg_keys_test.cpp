// The keys a vehicle's fine leg starts and ends at, made to agree with the
// cells the leg joins: deck keys where a cell lies on a bridge, tile keys on
// the ground, and the deck key of the point a vehicle stands on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "map/cells/map_cell.h"
#include "vehicles/movement/vehicle_mobility.h"

namespace {

// One deck 16 m long and 3.6 m wide, its length along +y from (100, 200):
// deck-local (along, across) is world (100 + 1.8 - across, 200 + along).
class OneDeckWorld : public VehicleMoveWorld {
public:
    static constexpr uint32_t kIndex = 5;
    static constexpr float kLength = 16.0f, kWidth = 3.6f;

    VehicleBridgeFacts bridgeAt(const Vec3& p) const override {
        VehicleBridgeFacts f;
        if (p.x < 100.0f - 1.8f || p.x > 100.0f + 1.8f || p.y < 200.0f || p.y > 200.0f + kLength) return f;
        f.present = true;
        f.index = kIndex;
        f.loadClass = 2;
        f.deckLength = kLength;
        f.deckWidth = kWidth;
        return f;
    }
    bool bridgeLocal(uint32_t index, const Vec3& p, float& along, float& across) const override {
        if (index != kIndex) return false;
        along = std::clamp(p.y - 200.0f, 0.0f, kLength);
        across = std::clamp(100.0f + 1.8f - p.x, 0.0f, kWidth);
        return true;
    }
};

class VehicleLegKeys : public ::testing::Test {
protected:
    void SetUp() override { installVehicleMoveWorld(&world); }
    void TearDown() override { installVehicleMoveWorld(nullptr); }

    static MapCell groundCell(int32_t refX, int32_t refY) {
        MapCell c;
        c.refX = refX;
        c.refY = refY;
        return c;
    }
    static MapCell deckCell(int32_t refX, int32_t refY) {
        MapCell c = groundCell(refX, refY);
        c.terrain = 30;
        c.bridgeIndex = uint8_t(OneDeckWorld::kIndex + 1);
        return c;
    }
    static uint32_t deck(uint32_t x, uint32_t y) {
        return 0xC0000000u | (OneDeckWorld::kIndex << 20) | (x << 10) | y;
    }

    OneDeckWorld world;
};

TEST_F(VehicleLegKeys, ThePointAVehicleStandsOnIsItsDeckPositionOnABridgeElseItsTile) {
    struct Case {
        Vec3 at;
        uint32_t key;
    };
    const Case cases[] = {
        {Vec3(100.2f, 207.6f, 3.0f), deck(8, 2)},    // mid-deck, rounded to the nearest metre
        {Vec3(101.7f, 200.1f, 3.0f), deck(0, 0)},    // the start corner
        {Vec3(98.3f, 215.9f, 3.0f), deck(16, 3)},    // the far corner: the end line, the last whole metre across
        {Vec3(100.0f, 190.4f, 0.0f), tileKey(100, 190)},  // on the bank
        {Vec3(-3.0f, 4.6f, 0.0f), tileKey(0, 5)},         // off the map's corner: never a negative tile
    };
    for (const Case& c : cases)
        EXPECT_EQ(vehicleRouteNodeAt(c.at), c.key) << c.at.x << ", " << c.at.y;
}

TEST_F(VehicleLegKeys, AStartKeyAgreesWithTheCellTheLegStartsIn) {
    const MapCell bank = groundCell(100, 188), onDeck = deckCell(12, 2);
    const Vec3 onTheDeck(100.0f, 210.2f, 3.0f), offTheEnd(100.4f, 197.0f, 0.0f), abeam(110.0f, 205.0f, 0.0f);
    struct Case {
        const char* what;
        uint32_t node;
        const MapCell& cell;
        Vec3 start;
        uint32_t key;
    };
    const Case cases[] = {
        {"a tile in a ground cell stays", tileKey(100, 197), bank, offTheEnd, tileKey(100, 197)},
        {"a deck key in a deck cell stays", deck(10, 2), onDeck, onTheDeck, deck(10, 2)},
        {"a building's key becomes the start's tile", 0x80001234u, bank, offTheEnd, tileKey(100, 197)},
        {"a deck key in a ground cell becomes the tile", deck(10, 2), bank, onTheDeck, tileKey(100, 210)},
        // The start lies before the deck's start end: its deck key is the end
        // line, never a wrapped or negative position.
        {"a tile in a deck cell becomes the deck's end", tileKey(100, 197), onDeck, offTheEnd, deck(0, 1)},
        // Far off the deck's side: clamped onto its edge, across 0.
        {"a point abeam the deck clamps onto its edge", tileKey(110, 205), onDeck, abeam, deck(5, 0)},
        {"a building's key in a deck cell becomes a deck key", 0x80001234u, onDeck, onTheDeck, deck(10, 2)},
    };
    for (const Case& c : cases) EXPECT_EQ(legStartKey(c.node, c.cell, c.start), c.key) << c.what;
}

TEST_F(VehicleLegKeys, AGoalKeyAgreesWithTheCellTheLegEndsIn) {
    const MapCell bank = groundCell(100, 188), onDeck = deckCell(12, 2);
    struct Case {
        const char* what;
        uint32_t node;
        const MapCell& cell;
        uint32_t key;
    };
    const Case cases[] = {
        {"a tile on the ground stays", tileKey(101, 187), bank, tileKey(101, 187)},
        {"a deck key on the deck stays", deck(12, 2), onDeck, deck(12, 2)},
        {"a deck key on a ground cell becomes its reference tile", deck(12, 2), bank, tileKey(100, 188)},
        {"a building's key becomes the reference tile", 0x80004321u, bank, tileKey(100, 188)},
        {"a tile on a deck cell becomes the deck's start end, 2 m across", tileKey(100, 212), onDeck, deck(0, 2)},
    };
    for (const Case& c : cases) EXPECT_EQ(legGoalKey(c.node, c.cell), c.key) << c.what;
}

// Without a battle's bridges no point is on a deck and no cell's bridge is
// found: the keys stay on the ground.
TEST(VehicleLegKeysWithoutBridges, EveryPointIsATile) {
    installVehicleMoveWorld(nullptr);
    EXPECT_EQ(vehicleRouteNodeAt(Vec3(100.2f, 207.6f, 3.0f)), tileKey(100, 208));
    VehicleMoveWorld& world = vehicleMoveWorld();
    MapCell c;
    c.bridgeIndex = 1;
    uint32_t bridgeKey = 0, tile = 0;
    EXPECT_FALSE(world.bridgeRouteKeysAt(false, c, bridgeKey, tile));
    EXPECT_EQ(world.findBridgeRoute(DeckRouteAsk{}), RouteResult::NoRoute);
    EXPECT_EQ(world.continueBridgeRoute(nullptr, nullptr), RouteResult::NoRoute);
}

}  // namespace
