/*
 * Saves buildings to memory, loads them back and compares the two. Between the steps several tests
 * patch the bytes, to imitate an older version or a broken record. The patch offsets are counted
 * by hand from the end of the world-object part, where the index (2 bytes), the model id (2 bytes)
 * and the footprint type follow one another, so changing the order or size of saved fields means
 * recounting them. A refused record gives a null building, not a partly filled one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/io/read_checks.h"
#include "core/io/stream.h"
#include "structures/building.h"

namespace {

// Two storeys of wall kind 22 with one balcony upstairs on side 2 and one cracked wall on the
// ground storey, side 1. The single odd walls let a round trip show whether a value came back on
// the right storey and side.
BuildingPlacement savedHouse() {
    BuildingPlacement p;
    p.footprintType = 2;  // 12 m x 8 m
    p.x = 3;
    p.y = 7;
    p.storeyCount = 2;
    p.facade = 2;
    p.variant = 6;
    p.constructionType = 2;
    p.roofStyle = 1;
    p.walls.resize(2);
    for (auto& level : p.walls)
        for (WallSpec& w : level) w = WallSpec{22, 0, false, 22};
    p.walls[1][2].balcony = 4;
    p.walls[0][1].cracked = true;
    return p;
}

std::vector<uint8_t> bytesOf(MemoryStream& s) { return std::vector<uint8_t>(s.data(), s.data() + s.size()); }

std::unique_ptr<Building> loadBytes(const std::vector<uint8_t>& bytes, int32_t version) {
    // The spare byte keeps the capacity above zero when the record is empty, as in the first cut
    // of BrokenRecordsAreRefusedWhole.
    MemoryStream s(uint32_t(bytes.size() + 1));
    s.write(bytes.data(), uint32_t(bytes.size()));
    // Writing leaves the position at the end; load has to start from the first byte.
    s.seek(0, kSeekStart);
    return Building::load(s, version, 3);
}

// Where the building's own fields start: after its world-object part.
size_t worldObjectBytes(const Building& b) {
    // Measured instead of written as a number, so the offsets built on it follow the world-object
    // part when its size changes.
    MemoryStream s(256);
    static_cast<const WorldObject&>(b).save(s);
    return s.size();
}

}  // namespace

TEST(BuildingSave, RoundTripKeepsDamageWallsAndGrids) {
    Building b(4, savedHouse());
    b.setBaseHeight(3.25f);
    b.damageTotal = 123.0f;
    b.upperDamage = 45.0f;
    // These changes are made after construction, so they can reach the loaded building only
    // through the record.
    b.storeys[0].walls[3].kind = kWallKindBlownOut;
    b.storeys[0].walls[3].opened = 1;
    b.storeys[0].walls[0].openings[0].link = 77;
    b.storeys[1].debrisIds = {5, 9};
    MemoryStream s(4096);
    b.save(s);
    const std::vector<uint8_t> first = bytesOf(s);
    const std::unique_ptr<Building> r = loadBytes(first, kMapDataVersion);
    ASSERT_NE(r, nullptr);
    // The index comes out of the record, not from the last argument of load, which is 3.
    EXPECT_EQ(r->index, 4u);
    // -1 means no model id; savedHouse sets none.
    EXPECT_EQ(r->modelId, -1);
    EXPECT_EQ(r->facade, b.facade);
    EXPECT_EQ(r->variant, 6u);
    EXPECT_EQ(r->roofStyle, b.roofStyle);
    EXPECT_EQ(r->gridSizeX, b.gridSizeX);
    EXPECT_FLOAT_EQ(r->strength, b.strength);
    EXPECT_FLOAT_EQ(r->damageTotal, 123.0f);
    EXPECT_FLOAT_EQ(r->baseHeight(), 3.25f);
    EXPECT_EQ(r->stairsHigh, b.stairsHigh);
    ASSERT_EQ(r->storeys.size(), 2u);
    EXPECT_EQ(r->storeys[0].floorGrid.cells, b.storeys[0].floorGrid.cells);
    EXPECT_EQ(r->storeys[1].floorGrid.cells, b.storeys[1].floorGrid.cells);
    EXPECT_EQ(r->storeys[0].walls[3].kind, kWallKindBlownOut);
    // The test never sets this flag on b. It follows from the blown-out kind of wall 3.
    EXPECT_EQ(r->storeys[0].hasBlownWall, 1);
    EXPECT_EQ(r->storeys[0].walls[0].openings[0].link, 77);
    EXPECT_EQ(r->storeys[1].walls[2].balcony, 4u);
    EXPECT_EQ(r->storeys[1].walls[2].firingSpots, b.storeys[1].walls[2].firingSpots);
    EXPECT_EQ(r->storeys[0].walls[0].nearWindowSpots, b.storeys[0].walls[0].nearWindowSpots);
    // This is the wall placed as cracked, which gives it damage from the start; wall 0 below has
    // none.
    EXPECT_FLOAT_EQ(r->storeys[0].walls[1].damage, b.storeys[0].walls[1].damage);
    EXPECT_FLOAT_EQ(r->storeys[0].walls[0].damage, 0.0f);
    // The placement gave 22, but a loaded wall starts again from 1.
    EXPECT_EQ(r->storeys[0].walls[0].firstKind, 1u);  // not saved
    EXPECT_EQ(r->storeys[1].debrisIds, (std::vector<uint16_t>{5, 9}));
    // The grid transform survives: the same floor cell in the same place.
    const Vec3 p = b.gridTransform(4.0f, 5.0f, 1.0f), q = r->gridTransform(4.0f, 5.0f, 1.0f);
    EXPECT_NEAR(p.x, q.x, 1e-4f);
    EXPECT_NEAR(p.y, q.y, 1e-4f);
    EXPECT_NEAR(p.z, q.z, 1e-4f);
    // Written again, the same bytes.
    MemoryStream again(4096);
    // Comparing the bytes also covers saved fields that have no check of their own above.
    r->save(again);
    EXPECT_EQ(bytesOf(again), first);
}

TEST(BuildingSave, WallsWithoutDamageWriteNoDamage) {
    BuildingPlacement p = savedHouse();
    // A cracked wall carries damage of its own, so the flag has to go before the house can count
    // as undamaged.
    p.walls[0][1].cracked = false;
    const Building clean(0, p);
    Building cracked(0, p);
    cracked.storeys[1].walls[0].damage = 2.0f;
    MemoryStream a(4096), b(4096);
    clean.save(a);
    cracked.save(b);
    // One damaged wall costs one float. An undamaged wall stores no number, and whatever tells the
    // reader which case it has takes the same room in both records.
    EXPECT_EQ(b.size(), a.size() + 4);
}

TEST(BuildingSave, RubbleAndDiagonalBuildingsRoundTrip) {
    BuildingPlacement p = savedHouse();
    p.footprintType = 11;
    p.state = 4;
    const Building b(1, p);
    MemoryStream s(4096);
    b.save(s);
    const auto r = loadBytes(bytesOf(s), kMapDataVersion);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->isRubble());
    // Collapse leaves the wall kinds as they were placed.
    EXPECT_EQ(r->storeys[0].walls[0].kind, 22u);
    const Vec3 g = b.gridTransform(6.0f, 3.0f, 0.0f), h = r->gridTransform(6.0f, 3.0f, 0.0f);
    EXPECT_NEAR(g.x, h.x, 1e-3f);
    EXPECT_NEAR(g.y, h.y, 1e-3f);
    // A collapsed house is 2.5 m high however many storeys it was built with, here two.
    EXPECT_FLOAT_EQ(r->topHeight(), 2.5f);
}

TEST(BuildingSave, OlderVersionsOfTheModelIdAndRoofStyle) {
    BuildingPlacement p = savedHouse();
    p.modelId = 30;
    p.roofStyle = 9;
    const Building b(0, p);
    MemoryStream s(4096);
    b.save(s);
    const std::vector<uint8_t> bytes = bytesOf(s);
    // The model id begins here, low byte first; the footprint type follows two bytes later.
    const size_t at = worldObjectBytes(b) + 2;  // after the index
    // Version 58: the model id in one byte, 25 and above moved up by 2.
    std::vector<uint8_t> v58 = bytes;
    // Dropping the high byte leaves the one-byte form. The stored 30 is above 25, so it loads as
    // 32.
    v58.erase(v58.begin() + std::ptrdiff_t(at) + 1);
    v58[at] = 30;
    auto r = loadBytes(v58, 58);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->modelId, 32);
    // Version 52: no model id at all.
    std::vector<uint8_t> v52 = bytes;
    // Both id bytes go, so the footprint type directly follows the index.
    v52.erase(v52.begin() + std::ptrdiff_t(at), v52.begin() + std::ptrdiff_t(at) + 2);
    r = loadBytes(v52, 52);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->modelId, -1);
    // Before version 77 roof styles are renumbered.
    const size_t roof = at + 2 + 5;
    for (auto [stored, expected] : {std::pair<uint8_t, uint32_t>{9, 15}, {5, 0}}) {
        std::vector<uint8_t> old = bytes;
        old[roof] = stored;
        r = loadBytes(old, 76);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->roofStyle, expected);
    }
}

TEST(BuildingSave, BrokenRecordsAreRefusedWhole) {
    const Building b(0, savedHouse());
    MemoryStream s(4096);
    b.save(s);
    const std::vector<uint8_t> bytes = bytesOf(s);
    // Every cut short record fails.
    for (size_t n = 0; n < bytes.size(); n += 7)
        EXPECT_EQ(loadBytes(std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(n)), kMapDataVersion),
                  nullptr)
            << n;
    // Past the index and the model id, so offset 0 is the footprint type. The same name in the
    // version test above stands two bytes earlier.
    const size_t at = worldObjectBytes(b) + 4;
    struct Case {
        size_t offset;
        uint8_t value;
        const char* what;
    };
    // Each case spoils one byte of a good record. State 5 is the first beyond the collapsed state
    // 4, which loads. A width of 64 needs seven bits, while a node id has six for each cell
    // coordinate, so 63 is the most it can hold.
    const Case cases[] = {
        {at + 0, 16, "footprint type beyond the table"},
        {at + 4, 5, "state"},
        {at + 5, 29, "roof style"},
        {at + 8, 64, "grid too wide for the node ids"},
        {at + 12, 4, "construction type"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = bytes;
        bad[c.offset] = c.value;
        EXPECT_EQ(loadBytes(bad, kMapDataVersion), nullptr) << c.what;
    }
    // A storey count far beyond the bytes that follow.
    const size_t storeyCountAt = at + 13 + 4 + 20 + 4 + 48 + 48;
    std::vector<uint8_t> many = bytes;
    // Guards the hand-counted offset: if the layout shifts, the test stops here instead of
    // patching some other field.
    ASSERT_EQ(many[storeyCountAt], 2);
    // The highest byte of the four-byte count: 2 becomes 0x40000002, over a billion storeys, which
    // must be refused before anything is sized by it.
    many[storeyCountAt + 3] = 0x40;
    EXPECT_EQ(loadBytes(many, kMapDataVersion), nullptr);
    // No storeys at all: nothing to stand on.
    std::vector<uint8_t> none(bytes.begin(), bytes.begin() + std::ptrdiff_t(storeyCountAt) + 4);
    // The copy ends right after the count, and its other three bytes are zero already.
    none[storeyCountAt] = 0;
    EXPECT_EQ(loadBytes(none, kMapDataVersion), nullptr);
}

// A storey height that divides into no number of storeys, and a corner outside
// the world, are refused at the reader with their reason.
TEST(BuildingSave, OutOfRangeNumbersAreRefused) {
    const Building b(0, savedHouse());
    MemoryStream s(4096);
    b.save(s);
    const std::vector<uint8_t> bytes = bytesOf(s);
    const size_t at = worldObjectBytes(b) + 4;
    // The storey height is the last float of the 20-byte block that the storey count offset above
    // steps over whole. The corners are four points of three floats, 48 bytes.
    const size_t storeyHeightAt = at + 13 + 4 + 16, firstCornerAt = storeyHeightAt + 4 + 4;  // past the stairs
    struct Case {
        size_t offset;
        float value;
    };
    // The values pass different simple checks: 1e-30 is positive and finite but divides any height
    // into far too many storeys, and NAN makes every ordered comparison false. Offset 44 is the
    // last float of the fourth corner.
    const Case cases[] = {
        {storeyHeightAt, 0.0f},          {storeyHeightAt, INFINITY},     {storeyHeightAt, NAN},
        {storeyHeightAt, 1e-30f},        {storeyHeightAt, -2.5f},        {storeyHeightAt, 1e6f},
        {firstCornerAt, INFINITY},       {firstCornerAt + 4, 1e9f},      {firstCornerAt + 44, NAN},
    };
    // The untouched record must load first, or the refusals below would prove nothing about the
    // patched numbers.
    ASSERT_NE(loadBytes(bytes, kMapDataVersion), nullptr);
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = bytes;
        // Copied bytewise because the offset need not be aligned for a float.
        std::memcpy(bad.data() + c.offset, &c.value, 4);
        // Cleared for each case, so a reason left by the one before cannot satisfy the check
        // below.
        clearRecordRefusal();
        EXPECT_EQ(loadBytes(bad, kMapDataVersion), nullptr) << c.offset << " " << c.value;
        EXPECT_STRNE(lastRecordRefusal(), "") << c.offset;
    }
}

TEST(BuildingSave, WallSpecVersions) {
    MemoryStream s(16);
    // The fields are kind, balcony, cracked and first kind. All three versions below read these
    // same four bytes.
    writeWallSpec(s, WallSpec{19, 3, true, 7});
    EXPECT_EQ(s.size(), 4u);
    struct Case {
        int32_t version;
        bool cracked;
        uint32_t firstKind;
    };
    // Version 58 ignores both later fields, 61 takes the crack, and 62 takes the first kind too; a
    // field not taken gets its default, false or 1.
    const Case cases[] = {{58, false, 1}, {61, true, 1}, {62, true, 7}};
    for (const Case& c : cases) {
        s.seek(0, kSeekStart);
        WallSpec w;
        ASSERT_TRUE(readWallSpec(s, c.version, w));
        EXPECT_EQ(w.kind, 19u);
        EXPECT_EQ(w.balcony, 3u);
        EXPECT_EQ(w.cracked, c.cracked) << c.version;
        EXPECT_EQ(w.firstKind, c.firstKind) << c.version;
    }
    MemoryStream bad(16);
    // A kind of 70 fits the record but is no valid wall kind, so the reader reports failure.
    writeWallSpec(bad, WallSpec{70, 0, false, 1});
    bad.seek(0, kSeekStart);
    WallSpec w;
    EXPECT_FALSE(readWallSpec(bad, 62, w));
}
