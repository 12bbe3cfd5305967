/*
 * Writes small map blocks to memory and loads them back as map build input. The checks cover the
 * evening of odd windows, the shift of records to window coordinates, the choice of filler kind
 * and the refusal of a bad window. The tests share one elevation grid, so heights set in one carry
 * over to the next.
 */
#include <gtest/gtest.h>

#include "core/io/stream.h"
#include "map/build/map_block_loader.h"

namespace {

ElevationGrid& writerGrid() {
    static ElevationGrid* grid = new ElevationGrid();
    return *grid;
}

MemoryStream blockBytes(const MapBlock& b) {
    MemoryStream s(1 << 16);
    writeMapBlock(s, b, writerGrid());
    s.seek(0, kSeekStart);
    return MemoryStream(s, 0);
}

}  // namespace

TEST(MapBlockLoader, OddWindowIsFilledAndRecordsAreMadeRelative) {
    MapBlock b;
    b.x = 100;
    b.y = 40;
    b.width = 15;
    b.height = 16;
    b.squares.resize(15 * 16);
    for (MapSquare& q : b.squares) q.kind = 8;
    MapRandom rng(1);
    // Records use different units: buildings count two per square, bridges whole squares, flavour
    // objects 8 m per square. The window's origin (100, 40) is thus (200, 80), (100, 40) and (800,
    // 320).
    b.buildings.emplace_back(210, 90, 0, false, 1, 1, rng);
    b.bridges.push_back(BridgeRecord{1, 105, 45, 0, false});
    b.flavorObjects.push_back(FlavorObjectRecord{2, 0, 830, 350, 0, false});
    // Heights are in tenths of a metre, so 350 loads as 35 m.
    writerGrid().setHeight(101, 41, 350);
    MemoryStream s = blockBytes(b);

    MapBuildInput in;
    ASSERT_EQ(loadMapBlock(s, kMapDataVersion, 77, in), MapBlockError::None);
    EXPECT_EQ(in.blocksX, 8);  // 15 squares raised to 16: 128 m
    EXPECT_EQ(in.blocksY, 8);
    ASSERT_EQ(in.squares.size(), 256u);
    EXPECT_EQ(in.squares[15].kind, in.fillerKind);  // the sixteenth column
    EXPECT_EQ(in.squares[14].kind, 8u);
    EXPECT_EQ(in.squares[255].x, 15);
    EXPECT_EQ(in.squares[255].y, 15);
    ASSERT_EQ(in.buildings.size(), 1u);
    EXPECT_EQ(in.buildings[0].x, 10);  // 210 - 200 building units
    EXPECT_EQ(in.buildings[0].y, 10);  // 90 - 80
    EXPECT_EQ(in.bridges[0].x, 5);
    EXPECT_EQ(in.bridges[0].y, 5);
    EXPECT_EQ(in.flavorObjects[0].x, 30);  // 830 - 800 m
    EXPECT_EQ(in.flavorObjects[0].y, 30);  // 350 - 320 m
    ASSERT_NE(in.elevation.heights, nullptr);
    // The height at the centre of window square (1, 1) is its elevation.
    EXPECT_NEAR(in.elevation.heights->at(12, 12), 35.0f, 0.5f);

    // The same block loads the same way every time.
    s.seek(0, kSeekStart);
    MapBuildInput again;
    ASSERT_EQ(loadMapBlock(s, kMapDataVersion, 77, again), MapBlockError::None);
    EXPECT_EQ(again.fillerKind, in.fillerKind);
    // The grid outlives this test, so 350 would otherwise reach later blocks covering this square.
    writerGrid().setHeight(101, 41, 200);
}

TEST(MapBlockLoader, FillerKinds) {
    struct Case {
        int32_t draw;
        uint32_t kind;
    };
    // Pairs hold the first and last draw of each band, which catches a boundary off by one.
    for (const Case c : {Case{0, 9u}, Case{74, 9u}, Case{75, 13u}, Case{84, 13u}, Case{85, 0u}, Case{93, 0u},
                         Case{94, 4u}, Case{99, 4u}})
        EXPECT_EQ(fillerSquareKind(c.draw), c.kind) << c.draw;
}

TEST(MapBlockLoader, BadBlocksBuildNothing) {
    MapBlock b;
    b.x = 998;
    b.width = 3;  // 4 once even: past the grid
    b.height = 2;
    // Matches the unrounded 3 x 2 window, leaving its position as the fault.
    b.squares.resize(6);
    MemoryStream s = blockBytes(b);
    MapBuildInput in;
    EXPECT_EQ(loadMapBlock(s, kMapDataVersion, 1, in), MapBlockError::BadWindow);
    EXPECT_TRUE(in.squares.empty());
}
