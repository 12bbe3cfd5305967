// Flavor objects on the battle map: the scenario's records placed by the map's
// construction through the battle (refusals, overlaps, the tiles they take over,
// vineyard rows), the battle's tile lookup, flattening, leaning with the ground,
// the same vines on every load, and vehicles running them over.
#include "battle_test_support.h"

#include <cstdlib>
#include <set>
#include <utility>

#include "battle/fog/battle_sight_line.h"
#include "map/build/flavor_types.h"
#include "engine/models/model_instance.h"
#include "map/build/map_block_loader.h"
#include "map/terrain/terrain_types.h"
#include "structures/flavor_object.h"
#include "vehicles/movement/vehicle_mobility.h"
#include "vehicles/vehicle.h"

using namespace battletest;

namespace {

constexpr uint32_t kBarrel = 2, kCart = 6, kCrate = 7, kHaystack = 16, kLog = 18, kSandbagsLeft = 48,
                   kFoxhole = 52;
constexpr uint32_t kGrass = 8, kGrapesNS = 46, kGrapesEW = 47;

FlavorObjectRecord record(uint32_t type, int32_t x, int32_t y, int32_t rotation = 0, int32_t variant = 0) {
    FlavorObjectRecord r;
    r.type = int32_t(type);
    r.x = x;
    r.y = y;
    r.rotation = rotation;
    r.modelVariant = variant;
    return r;
}

// n x n grass squares (8n metres a side) with the records; heights from the
// function of the sample (flat when none).
MapBuildInput squaresWith(int32_t n, std::vector<FlavorObjectRecord> records, float (*height)(int32_t, int32_t) = nullptr) {
    MapBuildInput in;
    in.blocksX = in.blocksY = n / 2;
    in.squares.resize(std::size_t(n) * std::size_t(n));
    for (MapSquare& q : in.squares) q.kind = kGrass;
    in.flavorObjects = std::move(records);
    if (height) {
        in.elevation.heights = std::make_unique<FloatGrid>(8 * n + 1, 8 * n + 1, true);
        for (int32_t y = 0; y <= 8 * n; ++y)
            for (int32_t x = 0; x <= 8 * n; ++x) in.elevation.heights->ref(x, y) = height(x, y);
    }
    return in;
}

class FlavorObjects : public BattleFixture {
protected:
    void SetUp() override {
        BattleFixture::SetUp();
        make(0);
    }
    // The map built from the input registers itself with the battle, which owns it.
    BattleMap& build(MapBuildInput in, uint32_t seed = 1) {
        MapBuildConditions c;
        c.mapSeed = seed;
        new BattleMap(std::move(in), c);
        return *battle->map;
    }
    std::vector<FlavorObject*> standing() const {
        std::vector<FlavorObject*> out;
        for (FlavorObject* f : battle->flavorObjects)
            if (!f->removed && !f->isFlattened()) out.push_back(f);
        return out;
    }
};

}  // namespace

TEST(FlavorTypes, TheTableAndItsGroups) {
    EXPECT_STREQ(flavorTypeName(0), "aircon");
    EXPECT_STREQ(flavorTypeName(kHaystack), "haystack");
    EXPECT_STREQ(flavorTypeName(kGrapevineType), "grapevine");
    for (uint32_t t = 0; t < kFlavorTypeCount; ++t) {
        EXPECT_EQ(flavorObjectTable[t].row, int32_t(t));
        EXPECT_EQ(flavorTypeOfMapCode(flavorMapCode(t)), t);
        EXPECT_EQ(flavorObjectTable[t].fieldWork, isFlavorFieldWork(t) ? 1 : 0) << t;
    }
    // Disabled decorations are never placed; field works and vines always are.
    for (uint32_t t : {0u, 1u, 3u, kCart, 10u, 22u, 23u, 27u, 28u, 29u, 31u, 38u, 39u, 44u, 45u, 46u})
        EXPECT_FALSE(isFlavorTypeAvailable(t)) << t;
    for (uint32_t t : {kBarrel, kCrate, kHaystack, kLog, 47u, kSandbagsLeft, kFoxhole, kGrapevineType})
        EXPECT_TRUE(isFlavorTypeAvailable(t)) << t;
    EXPECT_FALSE(isFlavorTypeAvailable(kFlavorTypeCount));
    EXPECT_EQ(flavorModelName(kGrapevineType, 2), "grapevine3");
    EXPECT_EQ(flavorModelName(12, 0), "fountain large1");
}

TEST(FlavorTypes, FootprintsTurnWithTheObject) {
    using Tiles = std::set<std::pair<int32_t, int32_t>>;
    Tiles t;
    flavorObjectFootprintTiles(kBarrel, Vec3(10, 20, 0), t, 0.0f);
    EXPECT_EQ(t, (Tiles{{10, 20}}));
    // A 2 x 6 cart: two columns from its tile, three rows behind it and two ahead.
    flavorObjectFootprintTiles(kCart, Vec3(10, 20, 0), t, 0.0f);
    ASSERT_EQ(t.size(), 12u);
    EXPECT_EQ(*t.begin(), std::make_pair(10, 18));
    EXPECT_EQ(*t.rbegin(), std::make_pair(11, 23));
    // Turned a quarter: the long side lies along x.
    flavorObjectFootprintTiles(kCart, Vec3(10, 20, 0), t, 1.5707964f);
    ASSERT_EQ(t.size(), 12u);
    EXPECT_EQ(*t.begin(), std::make_pair(7, 20));
    EXPECT_EQ(*t.rbegin(), std::make_pair(12, 21));
    // A grapevine row runs eight tiles.
    flavorObjectFootprintTiles(kGrapevineType, Vec3(9, 9, 0), t, 0.0f);
    EXPECT_EQ(t.size(), 8u);
}

TEST(FlavorTypes, OldFilesStoreOtherCodes) {
    struct Case {
        int32_t version;
        uint8_t code;
        uint32_t type;
    };
    for (const Case& c : {Case{54, 24, kSandbagsLeft}, Case{54, 36, kBarrel}, Case{93, 37, kBarrel},
                          Case{130, 36, kHaystack}, Case{130, 99, 1}}) {
        MemoryStream s(16);
        const uint8_t bytes[8] = {0, 0, c.code, 0, 5, 0, 6, 0};
        s.write(bytes, 8);
        s.rewind();
        FlavorObjectRecord r;
        ASSERT_TRUE(r.read(s, c.version));
        EXPECT_EQ(uint32_t(r.type), c.type) << c.version << " " << int(c.code);
    }
}

TEST_F(FlavorObjects, RecordsOutsideTheMapAlreadyPlacedOrOfUnavailableTypesMakeNothing) {
    BattleMap& map = build(squaresWith(4, {record(kBarrel, 40, 5), record(kBarrel, -3, 5), record(kCart, 10, 10),
                                           record(kBarrel, 5, 5)}));
    ASSERT_EQ(map.flavorRecords.size(), 4u);
    EXPECT_FALSE(map.flavorRecords[0].placed);  // 40 m lies past the 32 m map
    EXPECT_FALSE(map.flavorRecords[1].placed);
    EXPECT_FALSE(map.flavorRecords[2].placed);  // carts are not placed
    ASSERT_TRUE(map.flavorRecords[3].placed);
    ASSERT_EQ(battle->flavorObjects.size(), 1u);
    EXPECT_EQ(map.flavorRecords[3].object, battle->flavorObjects[0]);
    EXPECT_EQ(FlavorObject::counters.made, 1u);

    using P = BattleMap::FlavorPlacement;
    PlacedFlavorRecord& again = map.flavorRecords[3];
    EXPECT_EQ(map.placeFlavorObject(again, 2, false, false), P::AlreadyPlaced);
    PlacedFlavorRecord cart{record(kCart, 10, 10)};
    EXPECT_EQ(map.placeFlavorObject(cart, 2, false, false), P::Unavailable);
    PlacedFlavorRecord far{record(kBarrel, 5, 5)};
    EXPECT_EQ(map.placeFlavorObject(far, 2, false, false, 32.0f, 3.0f), P::Outside);
    EXPECT_EQ(map.placeFlavorObject(far, 2, false, false, 3.0f, 31.5f), P::Placed);
    EXPECT_EQ(battle->flavorObjects.size(), 2u);
}

TEST_F(FlavorObjects, TheLaterOfTwoOnTheSameTilesFlattensTheEarlierUnlessItIsFieldWorks) {
    // A haystack (2 x 2) under a crate, and sandbags under a log.
    BattleMap& map = build(squaresWith(4, {record(kHaystack, 6, 6), record(kCrate, 6, 6), record(kSandbagsLeft, 20, 20),
                                           record(kLog, 20, 20)}));
    ASSERT_EQ(battle->flavorObjects.size(), 4u);
    FlavorObject* hay = battle->flavorObjects[0];
    FlavorObject* crate = battle->flavorObjects[1];
    EXPECT_EQ(hay->flattenedAt, 0);
    EXPECT_TRUE(hay->flattenApplied);
    EXPECT_TRUE(hay->isFlattened());
    EXPECT_FALSE(hay->drawIfVisible(9999.0f, 1.0f));
    EXPECT_EQ(FlavorObject::counters.flattened, 1u);
    // The haystack's other tiles are cleared to plain ground; the crate's tile is the crate's.
    EXPECT_EQ(map.tile(7, 7).obstacleClass(), 0u);
    EXPECT_EQ(map.terrainAt(7, 7), 20u);
    EXPECT_EQ(map.tile(6, 6).obstacleClass(), crate->obstacleClass());
    EXPECT_EQ(standing(), (std::vector<FlavorObject*>{crate, battle->flavorObjects[2], battle->flavorObjects[3]}));

    // With failOnOverlap the newcomer gives way instead.
    PlacedFlavorRecord barrel{record(kBarrel, 6, 6)};
    EXPECT_EQ(map.placeFlavorObject(barrel, 2, false, true), BattleMap::FlavorPlacement::Rejected);
    EXPECT_TRUE(static_cast<FlavorObject*>(barrel.object)->removed);
    EXPECT_FALSE(crate->isFlattened());
}

TEST_F(FlavorObjects, TilesUnderAnObjectTakeItsObstacleClassTerrainAndEdges) {
    BattleMap& map = build(squaresWith(4, {record(kHaystack, 10, 10), record(kFoxhole, 25, 25), record(kBarrel, 4, 26)}));
    ASSERT_EQ(battle->flavorObjects.size(), 3u);
    // The haystack lays straw-free dirt (20) with its class under its 2 x 2 tiles.
    for (const auto& [x, y] : {std::pair{10, 10}, {11, 10}, {10, 11}, {11, 11}}) {
        EXPECT_EQ(map.tile(x, y).obstacleClass(), 2u) << x << "," << y;
        EXPECT_EQ(map.terrainAt(x, y), 20u);
        EXPECT_NE(map.tile(x, y).proximity(), 0u);
    }
    EXPECT_EQ(map.tile(12, 10).obstacleClass(), 0u);
    EXPECT_EQ(map.terrainAt(12, 10), terrainOfSquareKind(kGrass, 0));
    // The foxhole's tiles carry its edge class on all eight edges.
    for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(map.edgeClass(25, 25, k), 15u) << k;
    EXPECT_EQ(map.tile(25, 25).obstacleClass(), 5u);
    // A barrel spreads class 8 into the edges around it.
    bool spread = false;
    for (uint32_t k = 0; k < 8; ++k) spread = spread || map.edgeClass(5, 26, k) == 8u;
    EXPECT_TRUE(spread);

    // The battle finds an object by a tile it covers, not by a tile beside it.
    EXPECT_EQ(battle->flavorObjectAtTile(Vec3(10.2f, 10.9f, 0), nullptr), battle->flavorObjects[0]);
    EXPECT_EQ(battle->flavorObjectAtTile(Vec3(10.2f, 10.9f, 0), battle->flavorObjects[0]), nullptr);
    EXPECT_EQ(battle->flavorObjectAtTile(Vec3(12, 12, 0), nullptr), nullptr);
    EXPECT_EQ(battle->flavorObjectAtTile(Vec3(4, 26, 0), nullptr), battle->flavorObjects[2]);
}

TEST_F(FlavorObjects, BuildingGroundKeepsItsTiles) {
    MapBuildInput in = squaresWith(4, {});
    BattleMap& map = build(std::move(in));
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 3; ++x) map.setTerrain(x, y, kTerrainBuildingGround);
    PlacedFlavorRecord hay{record(kHaystack, 1, 1)};
    ASSERT_EQ(map.placeFlavorObject(hay, 2, false, false), BattleMap::FlavorPlacement::Placed);
    EXPECT_EQ(map.terrainAt(1, 1), uint32_t(kTerrainBuildingGround));
    EXPECT_EQ(map.tile(1, 1).obstacleClass(), 0u);
}

TEST_F(FlavorObjects, AVineyardSquareGetsThreeRowsWhateverItsOverlayPiece) {
    MapBuildInput in = squaresWith(4, {});
    in.squares[0].kind = kGrapesNS;
    in.squares[0].overlayPiece = 1;  // a dirt road across it
    in.squares[4 * 2 + 1].kind = kGrapesEW;
    BattleMap& map = build(std::move(in));
    ASSERT_EQ(battle->flavorObjects.size(), 6u);
    const int32_t expected[6][3] = {{1, 1, 0}, {4, 1, 0}, {7, 1, 0}, {9, 17, 1}, {9, 20, 1}, {9, 23, 1}};
    for (int k = 0; k < 6; ++k) {
        const FlavorObject& f = *battle->flavorObjects[size_t(k)];
        EXPECT_EQ(f.type, kGrapevineType);
        EXPECT_FLOAT_EQ(f.position.x, float(expected[k][0])) << k;
        EXPECT_FLOAT_EQ(f.position.y, float(expected[k][1])) << k;
        EXPECT_NEAR(f.heading, expected[k][2] * 1.5707964f, 1e-5f) << k;
        EXPECT_FALSE(f.isFlattened()) << k;
    }
    EXPECT_TRUE(map.flavorRecords.empty());
    EXPECT_EQ(map.tile(4, 3).obstacleClass(), 7u);
}

TEST_F(FlavorObjects, ADestroyedRecordLiesFlatFromTheStart) {
    FlavorObjectRecord r = record(kBarrel, 5, 5);
    r.flag = true;
    build(squaresWith(4, {r}));
    ASSERT_EQ(battle->flavorObjects.size(), 1u);
    const FlavorObject& f = *battle->flavorObjects[0];
    EXPECT_EQ(f.flattenedAt, 0);
    EXPECT_TRUE(f.flattenApplied);
    EXPECT_FALSE(battle->flavorObjects[0]->drawIfVisible(9999.0f, 1.0f));
    FlavorObjectRecord out;
    EXPECT_FALSE(f.toMapRecord(out, 0, 0));
}

TEST_F(FlavorObjects, ALongObjectLeansWithTheSlopeAndASmallOneStaysUpright) {
    // The ground rises 0.25 m a metre toward +y.
    BattleMap& map = build(squaresWith(4, {record(kLog, 10, 12), record(kBarrel, 20, 12)},
                                       [](int32_t, int32_t y) { return 0.25f * float(y); }));
    ASSERT_EQ(battle->flavorObjects.size(), 2u);
    const FlavorObject& log = *battle->flavorObjects[0];
    const FlavorObject& barrel = *battle->flavorObjects[1];
    // The log's long axis (y) points up the slope.
    const Vec3 along = Vec3(0, 1, 0).rotatedBy(log.orientation);
    EXPECT_NEAR(std::atan2(along.z, along.y), std::atan(0.25f), 0.03f);
    EXPECT_LE(log.position.z, map.groundHeightAt(log.position.x, log.position.y) + 1e-4f);
    EXPECT_EQ(barrel.orientation, Quaternion::fromEulerAngles(0.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(barrel.position.z, map.groundHeightAt(20, 12));
    FlavorObjectRecord out;
    ASSERT_TRUE(barrel.toMapRecord(out, 3.0f, 0.0f));
    EXPECT_EQ(out.x, 23);
    EXPECT_EQ(out.y, 12);
}

// With the data set's models the vines take several variants, the same ones on
// every load whatever the process's own generator did in between.
class FlavorObjectsWithData : public BattleWithDataFixture {
protected:
    std::vector<int32_t> vineVariants(uint32_t seed, unsigned systemSeed) {
        make(0);
        std::srand(systemSeed);
        MapBuildInput in = squaresWith(8, {});
        for (std::size_t i = 0; i < in.squares.size(); i += 3) in.squares[i].kind = i % 2 ? kGrapesNS : kGrapesEW;
        MapBuildConditions c;
        c.mapSeed = seed;
        new BattleMap(std::move(in), c);
        std::vector<int32_t> out;
        for (FlavorObject* f : battle->flavorObjects) out.push_back(f->variant);
        return out;
    }
};

TEST_F(FlavorObjectsWithData, VinesGrowTheSameVariantsOnEveryLoad) {
    ASSERT_EQ(countFlavorModelVariants(kGrapevineType), 3);
    const std::vector<int32_t> first = vineVariants(9, 1);
    const std::vector<int32_t> second = vineVariants(9, 12345);
    ASSERT_EQ(first.size(), 3u * 22u);
    EXPECT_EQ(first, second);
    std::set<int32_t> seen(first.begin(), first.end());
    EXPECT_EQ(seen, (std::set<int32_t>{0, 1, 2}));
    // Every vine has its model.
    for (FlavorObject* f : battle->flavorObjects) {
        ASSERT_TRUE(f->model);
        EXPECT_NE(f->model->base(), nullptr);
    }
    EXPECT_TRUE(resources->missingNames().empty());
}

// In the execution phase a flattening is dated by the game clock: the object
// stands until its time comes, then the battle's update clears its tiles.
TEST_F(FlavorObjects, AFlatteningPutOffInTheExecutionPhaseComesWhenDue) {
    make(kContinuousRow);
    BattleMap& map = build(squaresWith(4, {record(kHaystack, 10, 10)}));
    ASSERT_EQ(battle->flavorObjects.size(), 1u);
    FlavorObject& hay = *battle->flavorObjects[0];
    env.setGameTime(1000);
    battle->update(16);
    hay.flattenAfter(750);
    EXPECT_EQ(hay.flattenedAt, 1750);
    for (uint32_t now : {1200u, 1749u}) {
        env.setGameTime(now);
        battle->update(16);
        EXPECT_FALSE(hay.isFlattened()) << now;
        EXPECT_EQ(map.tile(10, 10).obstacleClass(), 2u) << now;
        EXPECT_EQ(battle->flavorObjectsPending, 1) << now;
    }
    env.setGameTime(1750);
    battle->update(16);
    EXPECT_TRUE(hay.isFlattened());
    EXPECT_TRUE(hay.flattenApplied);
    EXPECT_EQ(map.tile(10, 10).obstacleClass(), 0u);
    EXPECT_EQ(battle->flavorObjectsPending, 0);
    EXPECT_EQ(battle->flavorObjectAtTile(Vec3(10, 10, 0), nullptr), nullptr);
}

// A haystack stops sight through its straw, not above it or beside it; a
// flattened one stops nothing. A barrel never blocks sight.
TEST_F(FlavorObjectsWithData, SightLinesStopAtSightBlockingObjects) {
    make(0);
    MapBuildConditions c;
    new BattleMap(squaresWith(4, {record(kHaystack, 10, 10), record(kBarrel, 20, 20)}), c);
    ASSERT_EQ(battle->flavorObjects.size(), 2u);
    ASSERT_EQ(battle->pointFlavorObjects, (std::vector<FlavorObject*>{battle->flavorObjects[0]}));
    const float z = battle->map->groundHeightAt(10, 10);
    struct Case {
        Vec3 from, to;
        bool blocked;
    };
    for (const Case& k : {Case{Vec3(4, 10, z + 0.7f), Vec3(16, 10.3f, z + 0.7f), true},
                          Case{Vec3(10, 4, z + 0.4f), Vec3(10.2f, 16, z + 0.5f), true},
                          Case{Vec3(4, 10, z + 4.0f), Vec3(16, 10, z + 4.0f), false},
                          Case{Vec3(4, 14, z + 0.6f), Vec3(16, 14, z + 0.6f), false},
                          Case{Vec3(4, 10, z + 0.6f), Vec3(7, 10, z + 0.6f), false},
                          Case{Vec3(14, 20, z + 0.4f), Vec3(26, 20, z + 0.4f), false}}) {
        EXPECT_EQ(battle->isPointInFlavorObject(Line::fromPoints(k.from, k.to)), k.blocked)
            << k.from.x << "," << k.from.y << "," << k.from.z;
    }
    battle->flavorObjects[0]->flattenAfter(0);
    EXPECT_FALSE(battle->isPointInFlavorObject(Line::fromPoints(Vec3(4, 10, z + 0.7f), Vec3(16, 10.3f, z + 0.7f))));
}

// The sight lines' own test passes over objects off the segment's box before
// the exact one: it answers as the battle's test does for every line near a
// haystack, also lines that only graze its bounding ball, short lines ending
// beside it and a line along one axis.
TEST_F(FlavorObjectsWithData, TheSightLinesTestAnswersAsTheBattlesTest) {
    make(0);
    MapBuildConditions c;
    new BattleMap(squaresWith(4, {record(kHaystack, 10, 10), record(kHaystack, 30, 12), record(kBarrel, 20, 20)}), c);
    ASSERT_EQ(battle->pointFlavorObjects.size(), 2u);
    const float z = battle->map->groundHeightAt(10, 10);
    int blocked = 0, clear = 0;
    auto compare = [&](const Vec3& from, const Vec3& to) {
        const Line line = Line::fromPoints(from, to);
        const bool exact = battle->isPointInFlavorObject(line);
        ASSERT_EQ(battleLineMeetsSightBlockingObject(*battle, line), exact)
            << from.x << "," << from.y << "," << from.z << " to " << to.x << "," << to.y << "," << to.z;
        (exact ? blocked : clear) += 1;
    };
    for (float y = 6.0f; y <= 14.0f; y += 0.25f)
        for (float h = -0.5f; h <= 4.0f; h += 0.25f) {
            compare(Vec3(4, y, z + h), Vec3(16, y + 0.3f, z + h));
            compare(Vec3(4, y, z + h), Vec3(36, 10, z + 0.5f));
            compare(Vec3(10, y, z + 6.0f), Vec3(10.2f, y, z + h));  // from above, ending beside or in it
            compare(Vec3(4, y, z + h), Vec3(8.5f, y, z + h));        // ending short of it
        }
    EXPECT_GT(blocked, 0);
    EXPECT_GT(clear, 0);
    battle->flavorObjects[0]->flattenAfter(0);
    compare(Vec3(4, 10, z + 0.7f), Vec3(16, 10.3f, z + 0.7f));
}

// The flavor objects' clock belongs to the battle: a battle that ran its
// execution phase leaves nothing behind for the next one's map.
TEST_F(FlavorObjects, ANewBattleStartsTheClockAgain) {
    make(kContinuousRow);
    env.setGameTime(5000);
    battle->update(16);
    EXPECT_TRUE(FlavorObject::clock.executing);
    make(0);
    BattleMap& map = build(squaresWith(4, {record(kHaystack, 6, 6), record(kCrate, 6, 6)}));
    ASSERT_EQ(battle->flavorObjects.size(), 2u);
    EXPECT_EQ(battle->flavorObjects[0]->flattenedAt, 0);
    EXPECT_EQ(map.tile(7, 7).obstacleClass(), 0u);
    EXPECT_EQ(FlavorObject::counters.made, 2u);
}

// A vehicle that drives onto a decoration's tiles runs over the one nearest
// it: in the execution phase it goes flat 750 ms later; a heavy one (obstacle
// class 3, a shelter) costs the vehicle speed factor by its class's toughness,
// a light one (a barrel, class 2) costs nothing.
TEST_F(FlavorObjects, AVehicleRunsOverTheNearestDecorationAndAHeavyOneSlowsIt) {
    constexpr uint32_t kShelter = 35;
    make(kContinuousRow);
    BattleMap& map = build(squaresWith(4, {record(kShelter, 10, 10), record(kBarrel, 24, 10)}));
    ASSERT_EQ(battle->flavorObjects.size(), 2u);
    FlavorObject& shelter = *battle->flavorObjects[0];
    FlavorObject& barrel = *battle->flavorObjects[1];
    ASSERT_EQ(shelter.obstacleClass(), 3u);
    env.setGameTime(2000);
    battle->update(16);
    VehicleRosterEntry entry;
    entry.identity.side = 1;
    // The battle lists the vehicle as it is made, and deletes it with itself.
    Vehicle* tank = new Vehicle(1, 0, 0, 3, 0, entry, nullptr, false);
    tank->speedFactor = 1.0f;

    vehicleMoveWorld().runOverFlavorObject(*tank, shelter.position + Vec3(0.4f, 0.3f, 0.0f));
    EXPECT_EQ(shelter.flattenedAt, 2750);
    EXPECT_LT(tank->speedFactor, 1.0f);
    EXPECT_GT(tank->speedFactor, 1.0f - 0.25f / vehicleMobilityRow(tank->type->mobilityClass).obstacleToughness);
    EXPECT_EQ(barrel.flattenedAt, -1) << "only the nearest";
    env.setGameTime(2750);
    battle->update(16);
    EXPECT_TRUE(shelter.isFlattened());
    EXPECT_EQ(map.tile(10, 10).obstacleClass(), 0u);

    const float factor = tank->speedFactor;
    vehicleMoveWorld().runOverFlavorObject(*tank, barrel.position);
    EXPECT_EQ(barrel.flattenedAt, 3500);
    EXPECT_EQ(tank->speedFactor, factor) << "a barrel is no obstacle to a tank";
    vehicleMoveWorld().runOverFlavorObject(*tank, Vec3(60.0f, 60.0f, 0.0f));
    EXPECT_EQ(tank->speedFactor, factor) << "nothing within 10 m";
}
