// Vehicles and a bridge deck on a small open map: a point is moved onto the
// deck near its cell's centre, a hull placed on the deck stands there level,
// the level of a vehicle's first waypoint (deck or ground below) decides
// whether it has arrived, and a move that leaves the deck's level is taken back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "drive_map_fixture.h"

namespace {

// A deck 16 m long and 3.6 m wide whose length runs north from (32, 20) to
// (32, 36), its centre line on x = 32; two cells, centred 4 m and 12 m along.
constexpr float kDeckX = 32.0f, kDeckY0 = 20.0f, kDeckLength = 16.0f, kDeckWidth = 3.6f;

bool overTestDeck(const Vec3& p) {
    return std::fabs(p.x - kDeckX) <= 0.5f * kDeckWidth && p.y >= kDeckY0 && p.y <= kDeckY0 + kDeckLength;
}

struct TestDeck : CellBridge {
    float level = 4.0f;
    bool fallen = false;
    void cellPosition(const MapCell& cell, Vec3& out) const override {
        out = Vec3(kDeckX - 0.5f * kDeckWidth + float(cell.refY), kDeckY0 + float(cell.refX), level);
    }
    float coverValue() const override { return 0.2f; }
    float width() const override { return kDeckWidth; }
    bool deckHeightAt(Vec3& p, bool force) const override {
        if (fallen || !overTestDeck(p)) return false;
        // A deck well above the ground is not under a point nearer the ground.
        if (!force && level >= 1.5f && std::fabs(p.z) < std::fabs(p.z - level)) return false;
        p.z = level;
        return true;
    }
};

struct DeckTestHost : MapHost {
    TestDeck deck;
    void mapRegistered(BattleMap&) override {}
    void loadProgressStep() override {}
    void resetSightCache() override {}
    const CellBridge* bridgeAt(uint32_t i) const override { return i == 0 ? &deck : nullptr; }
    bool bridgeDeckAt(const Vec3& p, float& height) const override {
        Vec3 q = p;
        if (!deck.deckHeightAt(q, false)) return false;
        height = q.z;
        return true;
    }
};

// The battle's side of the deck: its cells, its facts and its coordinates.
struct DeckTestWorld : VehicleMoveWorld {
    const TestDeck* deck = nullptr;
    const BattleMap* map = nullptr;
    uint32_t firstCell = 0;
    const MapCell* bridgeCellAt(const Vec3& p) const override {
        Vec3 q = p;
        if (!deck->deckHeightAt(q, false) || std::fabs(q.z - p.z) >= 1.0f) return nullptr;
        return &map->cellGrid[firstCell + (p.y - kDeckY0 < 0.5f * kDeckLength ? 0u : 1u)];
    }
    VehicleBridgeFacts bridgeAt(const Vec3& p) const override {
        VehicleBridgeFacts f;
        Vec3 q = p;
        if (!deck->deckHeightAt(q, true)) return f;
        f.present = true;
        f.index = 0;
        f.loadClass = 2;
        f.deckLength = kDeckLength;
        f.deckWidth = kDeckWidth;
        f.deckHeight = q.z;
        return f;
    }
    bool bridgeLocal(uint32_t index, const Vec3& p, float& along, float& across) const override {
        if (index != 0) return false;
        along = std::clamp(p.y - kDeckY0, 0.0f, kDeckLength);
        across = std::clamp(p.x - (kDeckX - 0.5f * kDeckWidth), 0.0f, kDeckWidth);
        return true;
    }
};

class VehicleOnDeck : public drive_map::DriveMapTest {
protected:
    void SetUp() override {
        DriveMapTest::SetUp();
        finishMap();
        // The deck's two cells follow the ground's.
        world.firstCell = map->cellGrid.size();
        for (uint32_t i = 0; i < 2; ++i) {
            MapCell c;
            c.number = world.firstCell + i;
            c.refX = int32_t(4 + 8 * i);
            c.refY = 2;  // across: 1.8 m rounded
            c.terrain = 30;
            c.bridgeIndex = 1;
            map->cellGrid.cells.push_back(c);
        }
        world.deck = &host.deck;
        world.map = map.get();
        setMapHost(&host);
        makeTank(&world);
    }
    void TearDown() override {
        DriveMapTest::TearDown();
        setMapHost(nullptr);
    }
    Vec3 deckCellCentre(uint32_t i) const {
        Vec3 c;
        map->cellGrid[world.firstCell + i].position(*map, c);
        return c;
    }

    DeckTestHost host;
    DeckTestWorld world;
};

TEST_F(VehicleOnDeck, APointIsMovedOntoTheDeckNearItsCellsCentre) {
    const Vec3 c0 = deckCellCentre(0), c1 = deckCellCentre(1);
    ASSERT_FLOAT_EQ(c0.x, 32.2f);
    ASSERT_FLOAT_EQ(c0.y, 24.0f);
    struct Case {
        std::string what;
        Vec3 point;
        float share;
        bool moved;
        Vec3 expected;
    };
    const Case cases[] = {
        // The offset from the centre keeps its direction and gets the share of the width as its length.
        {"off the centre", c0 + Vec3(0.3f, 0.4f, 0.0f), 0.25f, true, c0 + Vec3(0.54f, 0.72f, 0.0f)},
        {"far along the deck", c1 + Vec3(0.0f, 3.0f, 0.0f), 0.2f, true, c1 + Vec3(0.0f, 0.72f, 0.0f)},
        {"on the centre: along x", c1, 0.25f, true, c1 + Vec3(0.9f, 0.0f, 0.0f)},
        {"on the ground beside the deck", Vec3(40.0f, 24.0f, 0.0f), 0.25f, false, Vec3(40.0f, 24.0f, 0.0f)},
        {"on the ground under the deck", Vec3(32.0f, 24.0f, 0.0f), 0.25f, false, Vec3(32.0f, 24.0f, 0.0f)},
    };
    for (const Case& k : cases) {
        Vec3 p = k.point;
        EXPECT_EQ(projectOntoBridgeDeck(p, k.share), k.moved) << k.what;
        EXPECT_NEAR(p.x, k.expected.x, 1e-4f) << k.what;
        EXPECT_NEAR(p.y, k.expected.y, 1e-4f) << k.what;
        EXPECT_NEAR(p.z, k.expected.z, 1e-4f) << k.what;
    }
    // A fallen deck has no height: the point stays where it was.
    host.deck.fallen = true;
    Vec3 p = c0 + Vec3(0.3f, 0.4f, 0.0f);
    EXPECT_FALSE(projectOntoBridgeDeck(p, 0.25f));
    EXPECT_FLOAT_EQ(p.x, c0.x + 0.3f);
    EXPECT_FLOAT_EQ(p.y, c0.y + 0.4f);
}

TEST_F(VehicleOnDeck, AHullPlacedOnTheDeckStandsLevelNearItsCellsCentre) {
    const Vec3 c1 = deckCellCentre(1);
    tank->placeAt(Vec3(31.0f, 35.0f, 4.0f), false, 1.5707964f);
    const Vec3 p = tank->WorldObject::position;
    EXPECT_FLOAT_EQ(p.z, 4.0f) << "on the deck";
    EXPECT_NEAR(std::hypot(p.x - c1.x, p.y - c1.y), 0.25f * kDeckWidth, 1e-4f);
    EXPECT_TRUE(overTestDeck(p));
    EXPECT_EQ(tank->tilt.pitch, 0.0f);
    EXPECT_EQ(tank->tilt.roll, 0.0f);

    // Beside the deck the point is kept as it was, on the ground.
    tank->placeAt(Vec3(44.0f, 35.0f, 9.0f), false, 1.5707964f);
    EXPECT_FLOAT_EQ(tank->WorldObject::position.x, 44.0f);
    EXPECT_FLOAT_EQ(tank->WorldObject::position.y, 35.0f);
    EXPECT_NEAR(tank->WorldObject::position.z, 0.0f, 1e-4f);
}

TEST_F(VehicleOnDeck, TheFirstWaypointsLevelIsTheDeckOfItsCellOrTheGround) {
    const uint32_t deckCell = world.firstCell, groundCell = map->cellAt(Vec3(44.0f, 24.0f, 0.0f)).number;
    const Vec3 onDeck(32.0f, 24.0f, 4.0f), underDeck(32.0f, 24.0f, 0.0f), field(44.0f, 24.0f, 0.0f);
    struct Case {
        std::string what;
        bool hasOwner;
        int32_t cell;  // -1: no waypoint; -2: a vehicle to board
        Vec3 at;
        bool level;
    };
    const Case cases[] = {
        {"no owner", false, int32_t(deckCell), underDeck, true},
        {"no waypoint", true, -1, underDeck, true},
        {"a vehicle to board", true, -2, underDeck, true},
        {"deck cell, on the deck", true, int32_t(deckCell), onDeck, true},
        {"deck cell, under the deck", true, int32_t(deckCell), underDeck, false},
        {"deck cell, in a field", true, int32_t(deckCell), field, false},
        {"ground cell, in a field", true, int32_t(groundCell), field, true},
        {"ground cell, under the deck", true, int32_t(groundCell), underDeck, true},
        {"ground cell, on the deck", true, int32_t(groundCell), onDeck, false},
    };
    for (const Case& k : cases) {
        tank->ownerUnit = k.hasOwner ? &owner : nullptr;
        owner.waypoints.clear();
        if (k.cell >= 0) owner.waypoints.push_back(Waypoint::toCell(3, uint32_t(k.cell)));
        if (k.cell == -2) {
            Waypoint w;
            w.isCell = 0;
            owner.waypoints.push_back(w);
        }
        tank->WorldObject::position = k.at;
        EXPECT_EQ(tank->isOnWaypointLevel(), k.level) << k.what;
    }
}

// A waypoint on the deck 1 m away is reached from the deck, not from the
// ground under it.
TEST_F(VehicleOnDeck, AVehicleUnderTheDeckHasNotReachedAWaypointOnIt) {
    Waypoint w = Waypoint::toCell(3, world.firstCell);
    w.hasPoint = 1;
    w.pointX = 32.0f;
    w.pointY = 25.0f;
    for (const bool above : {false, true}) {
        owner.waypoints.assign(1, w);
        tank->route.clear();
        tank->WorldObject::velocity = Vec3();
        tank->WorldObject::position = Vec3(32.0f, 24.0f, above ? 4.0f : 0.0f);
        tank->updateBounds();
        tank->driveStep(nullptr, 50);
        EXPECT_EQ(owner.waypoints.empty(), above) << (above ? "on the deck" : "under the deck");
    }
}

// Driven off the side of a high deck, the hull drops to the ground: it is put
// back on the deck near where it started, stopped, its path dropped.
TEST_F(VehicleOnDeck, AHullThatFallsOffTheDecksSideIsPutBackOnItStopped) {
    owner.waypoints.clear();
    tank->placeAt(Vec3(32.0f, 28.0f, 4.0f), false, 0.0f);
    ASSERT_FLOAT_EQ(tank->WorldObject::position.z, 4.0f);
    tank->route = {Vec3(40.0f, tank->WorldObject::position.y, 0.0f)};
    tank->WorldObject::velocity = Vec3(2.0f, 0.0f, 0.0f);
    bool putBack = false;
    for (int32_t i = 0; i < 100 && !putBack; ++i) {
        const Vec3 before = tank->WorldObject::position;
        tank->driveStep(driver, 50);
        const Vec3 p = tank->WorldObject::position;
        ASSERT_TRUE(overTestDeck(p)) << "step " << i << " left it at " << p.x << "," << p.y << "," << p.z;
        ASSERT_FLOAT_EQ(p.z, 4.0f) << "step " << i;
        if (tank->route.empty()) {
            putBack = true;
            Vec3 expected = before;
            ASSERT_TRUE(projectOntoBridgeDeck(expected, 0.2f));
            EXPECT_NEAR(p.x, expected.x, 1e-4f);
            EXPECT_NEAR(p.y, expected.y, 1e-4f);
            EXPECT_EQ(tank->WorldObject::velocity.length(), 0.0f);
            EXPECT_TRUE(tank->routeCells.empty());
        }
    }
    EXPECT_TRUE(putBack) << "the drive reached the deck's side";
}

// Rolling off the deck's end onto the bank is no fall: the hull drives on.
TEST_F(VehicleOnDeck, AHullLeavingTheDeckOverItsEndDrivesOn) {
    host.deck.level = 0.4f;
    owner.waypoints.clear();
    tank->placeAt(Vec3(32.0f, 33.0f, 0.4f), false, 1.5707964f);
    tank->route = {Vec3(tank->WorldObject::position.x, 50.0f, 0.0f)};
    tank->WorldObject::velocity = Vec3(0.0f, 3.0f, 0.0f);
    for (int32_t i = 0; i < 80 && tank->WorldObject::position.y < 40.0f; ++i) tank->driveStep(driver, 50);
    EXPECT_GT(tank->WorldObject::position.y, 40.0f) << "it drove off the deck onto the bank";
    EXPECT_NEAR(tank->WorldObject::position.z, 0.0f, 0.05f);
}

// A low deck that a hull meets from the side, at ground level, does not lift
// it: it stays on the ground and drives on under the deck's side.
TEST_F(VehicleOnDeck, AHullMeetingALowDeckFromTheSideStaysOnTheGround) {
    host.deck.level = 1.2f;
    owner.waypoints.clear();
    tank->placeAt(Vec3(24.0f, 28.0f, 0.0f), false, 0.0f);
    tank->route = {Vec3(45.0f, 28.0f, 0.0f)};
    tank->WorldObject::velocity = Vec3(3.0f, 0.0f, 0.0f);
    bool wentUnder = false;
    for (int32_t i = 0; i < 200 && tank->WorldObject::position.x < 36.0f; ++i) {
        tank->driveStep(driver, 50);
        const Vec3 p = tank->WorldObject::position;
        ASSERT_LT(p.z, 0.5f) << "step " << i << " lifted it at " << p.x;
        wentUnder = wentUnder || overTestDeck(p);
    }
    EXPECT_TRUE(wentUnder);
    EXPECT_GT(tank->WorldObject::position.x, 36.0f);
}

// Over ground its class cannot cross, a deck spanning it carries the hull.
TEST_F(VehicleOnDeck, AHullOverImpassableGroundUnderADeckIsLiftedOntoIt) {
    for (int32_t y = 18; y <= 38; ++y)
        for (int32_t x = 28; x <= 36; ++x) map->setTerrain(x, y, kTerrainTallWall);
    map->markObstacleProximity();
    owner.waypoints.clear();
    tank->placeAt(Vec3(32.0f, 26.0f, 4.0f), false, 1.5707964f);
    tank->WorldObject::position.z = 0.0f;  // as if it had sunk under the deck
    tank->route = {Vec3(tank->WorldObject::position.x, 34.0f, 0.0f)};
    tank->WorldObject::velocity = Vec3(0.0f, 2.0f, 0.0f);
    tank->driveStep(driver, 50);
    EXPECT_FLOAT_EQ(tank->WorldObject::position.z, 4.0f);
}

}  // namespace
