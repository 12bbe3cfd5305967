// Fortification cells: the private copy of the cell's tiles, wire and trench
// joining, and stamping into the map when the deployment ends.
#include "field_works_fixture.h"

using namespace fieldtest;

namespace {

using FortificationCells = FieldWorksTest;

// The edge classes of every slot, flattened for comparison.
std::vector<uint8_t> edgeClassesOf(const Fortification& f) {
    std::vector<uint8_t> out;
    for (const auto& column : f.slots)
        for (const FortificationSlot& s : column) out.insert(out.end(), s.edgeClass.begin(), s.edgeClass.end());
    return out;
}

}  // namespace

TEST_F(FortificationCells, WireRunsTowardItsNeighbour) {
    Fortification& a = host.fortify(kFortWire, 0, Vec3(20, 20, 0), 2.0f + 16.0f * 6.0f);
    EXPECT_EQ(a.wireEnds[0], 2u);
    EXPECT_EQ(a.wireEnds[1], 6u);
    Fortification& b = host.fortify(kFortWire, 0, Vec3(28, 20, 0), 2.0f + 16.0f * 6.0f);
    // Joining the newcomer re-joins the wire beside it: both now run east-west.
    connectFortification(nullptr);
    EXPECT_EQ(a.wireEnds[0], 0u);
    EXPECT_EQ(a.wireEnds[1], 4u);
    EXPECT_EQ(b.wireEnds[0], 4u);
    EXPECT_EQ(b.wireEnds[1], 0u);
    // Wire of the other side is not joined.
    Fortification& c = host.fortify(kFortWire, 1, Vec3(20, 28, 0), 2.0f + 16.0f * 6.0f);
    connectFortification(nullptr);
    EXPECT_EQ(c.wireEnds[0], 2u);
    EXPECT_EQ(c.wireEnds[1], 6u);
}

TEST_F(FortificationCells, TrenchesSideBySideBothLieStraight) {
    Fortification& lone = host.fortify(kFortTrench, 0, Vec3(44, 44, 0));
    ASSERT_NE(lone.trench, nullptr);
    EXPECT_EQ(lone.trench->variant, 0u);
    EXPECT_EQ(lone.trench->quarterTurns, 0u);
    Fortification& west = host.fortify(kFortTrench, 0, Vec3(12, 20, 0));
    Fortification& east = host.fortify(kFortTrench, 0, Vec3(20, 20, 0));
    for (const Fortification* f : {&west, &east}) {
        EXPECT_EQ(f->trench->variant, 0u);
        EXPECT_EQ(f->trench->quarterTurns, 0u);
    }
    // A third one north of the eastern one turns the eastern into a corner or a tee.
    host.fortify(kFortTrench, 0, Vec3(20, 28, 0));
    const TrenchShape& shape = trenchShapeTable[east.trench->variant];
    bool north = false, west2 = false;
    for (uint32_t e : shape.ends)
        if (e < 8) {
            north |= ((e + 2 * east.trench->quarterTurns) & 7u) == 2u;
            west2 |= ((e + 2 * east.trench->quarterTurns) & 7u) == 4u;
        }
    EXPECT_TRUE(north);
    EXPECT_TRUE(west2);
    // The trench sits at its square's 3.5 m point, on its settled height.
    EXPECT_FLOAT_EQ(lone.trench->position.x, 43.5f);
    EXPECT_FLOAT_EQ(lone.trench->position.y, 43.5f);
}

TEST_F(FortificationCells, FoxholesChangeNoOtherSlotsEdgesAndSandbagsRaiseThemNearby) {
    Fortification& fox = host.fortify(kFortFoxholes, 0, Vec3(20, 20, 0));
    Fortification plainCopy(kFortTargetMarker, FieldWorkTag(), Vec3(20, 20, 0), 0.0f);
    plainCopy.recordCellTiles();
    const std::vector<uint8_t> before = edgeClassesOf(plainCopy);
    EXPECT_EQ(edgeClassesOf(fox), before);
    uint32_t marked = 0;
    for (const auto& column : fox.slots)
        for (const FortificationSlot& s : column)
            if (s.obstacleClass == 5) {
                ++marked;
                EXPECT_EQ(s.groundClass, 15u);
            }
    EXPECT_GT(marked, 0u);
    host.fortificationList.erase(std::find(host.fortificationList.begin(), host.fortificationList.end(), &plainCopy));

    Fortification& bags = host.fortify(kFortSandbags, 0, Vec3(44, 44, 0), 0.0f);
    uint32_t raised = 0;
    for (const auto& column : bags.slots)
        for (const FortificationSlot& s : column)
            for (uint8_t e : s.edgeClass) raised += e == 13 ? 1u : 0u;
    EXPECT_GT(raised, 0u);
    // The pieces' tiles are walls of terrain 44 in the copy, and the cover
    // queries find the copy through the cell.
    const FortificationSlot* slot = nullptr;
    for (int32_t x = 40; x < 48 && !slot; ++x)
        for (int32_t y = 40; y < 48; ++y) {
            const FortificationSlot* s = fortificationSlotAt(cellOf(44, 44), x, y);
            ASSERT_NE(s, nullptr);
            if (s->obstacleClass == 3) {
                slot = s;
                break;
            }
        }
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->terrain, uint32_t(kTerrainCliff));
}

TEST_F(FortificationCells, AMarkerAloneOffersNoSlots) {
    host.fortify(kFortTargetMarker, 0, Vec3(20, 20, 0));
    EXPECT_EQ(fortificationSlotAt(cellOf(20, 20), 18, 18), nullptr);
}

TEST_F(FortificationCells, WireAcrossTheMiddleSplitsTheCellWhenStamped) {
    Fortification& across = host.fortify(kFortWire, 0, Vec3(20, 20, 0), 2.0f + 16.0f * 6.0f);
    Fortification& stub = host.fortify(kFortWire, 0, Vec3(44, 44, 0), 0.0f);  // both ends east
    ASSERT_EQ(stub.wireEnds[0], 0u);
    ASSERT_EQ(stub.wireEnds[1], 0u);
    std::set<uint32_t> changed;
    const uint32_t cells = map->cellGrid.size();
    across.stampOnMap(changed);
    EXPECT_EQ(map->cellGrid.size(), cells + 1);
    EXPECT_EQ(changed.size(), 2u);
    EXPECT_GE(cellOf(20, 20).alternate, 0);
    stub.stampOnMap(changed);
    EXPECT_EQ(map->cellGrid.size(), cells + 1);
    EXPECT_LT(cellOf(44, 44).alternate, 0);
    // The wire pieces became flavor objects of the wire types.
    uint32_t wire = 0;
    for (const auto& f : host.flavorObjects) wire += (f->type == 50 || f->type == 51) ? 1u : 0u;
    EXPECT_EQ(wire, 4u);
}

TEST_F(FortificationCells, StampingLeavesSandbagsHedgehogsTrenchesAndMarkersOnTheMap) {
    Fortification& bags = host.fortify(kFortSandbags, 1, Vec3(12, 12, 0), 0.0f);
    Fortification& hogs = host.fortify(kFortHedgehogs, 1, Vec3(44, 12, 0));
    Fortification& trench = host.fortify(kFortTrench, 1, Vec3(12, 44, 0));
    Fortification& marker = host.fortify(kFortTargetMarker, 1, Vec3(44, 44, 0));
    std::set<uint32_t> changed;
    for (Fortification* f : {&bags, &hogs, &trench, &marker}) f->stampOnMap(changed);
    uint32_t bagPieces = 0, hogPieces = 0;
    for (const auto& f : host.flavorObjects) {
        bagPieces += (f->type == 48 || f->type == 49) ? 1u : 0u;
        hogPieces += f->type == 53 ? 1u : 0u;
        EXPECT_EQ(f->side, 1u);
        EXPECT_EQ(f->revealedAt, -1);  // hidden from the other side
    }
    EXPECT_EQ(bagPieces, 2u);
    EXPECT_GE(hogPieces, 1u);
    EXPECT_EQ(cellOf(12, 12).terrain, 16u);
    EXPECT_EQ(cellOf(12, 44).terrain, 9u);
    EXPECT_TRUE(changed.count(cellOf(44, 12).number));
    ASSERT_EQ(host.targetReferences.size(), 1u);
    EXPECT_EQ(host.targetReferences[0].first, 1u);
    EXPECT_EQ(map->terrainAt(12, 44), 9u);  // the trench's floor runs through its square
    // Hedgehogs stop vehicles where they stand and let infantry through.
    uint32_t hogTiles = 0;
    for (int32_t x = 40; x < 48; ++x)
        for (int32_t y = 8; y < 16; ++y) {
            const MapTile& t = map->tile(x, y);
            if (t.obstacleClass() != 6) continue;
            ++hogTiles;
            EXPECT_GE(tileMovementCost(t, 3), kBlocking);
            EXPECT_LT(tileMovementCost(t, 0), kImpassable);
        }
    EXPECT_GT(hogTiles, 0u);
}
