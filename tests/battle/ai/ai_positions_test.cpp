// Where the computer puts its units and obstacles: the cell a unit takes in an
// area (never one it cannot enter, away from cells its group already holds,
// best covered), the cells of mines and fortifications, and the group's start.
#include <gtest/gtest.h>

#include <set>

#include "ai_test_world.h"
#include "battle/ai/ai_group.h"
#include "units/force_member.h"

namespace {

using aitest::aiArea;
using aitest::AiTestUnit;
using aitest::AiTestWorld;

class AiPositionsTest : public ::testing::Test {
protected:
    AiTestWorld world{12};
};

TEST_F(AiPositionsTest, UnitsOfAGroupSpreadOverTheAreaAndNeverTakeAWaterCell) {
    world.water(10, 10, 11, 13);
    world.finish();
    AiPlan step;
    step.destination = aiArea(8, 10, 13, 13);
    world.queues.push(1, 0, step);
    AiGroup& g = world.group(1, 0);
    for (int i = 0; i < 4; ++i) g.addUnit(&world.addUnit(1, 0, 1 + i, 1));
    g.assignDestinations();
    std::set<const MapCell*> chosen;
    for (const auto& m : g.members) {
        ASSERT_NE(m.destination, nullptr);
        EXPECT_TRUE(m.destination->isPassable(*world.testMap, 0));
        EXPECT_FALSE(m.destination->cellX >= 10 && m.destination->cellX <= 11) << "not in the water";
        chosen.insert(m.destination);
    }
    EXPECT_EQ(chosen.size(), 4u) << "each its own cell";
    // An area of nothing but water gives no cell at all.
    EXPECT_EQ(g.pickMemberCell(aiArea(10, 10, 11, 13), *g.members[0].unit, nullptr), nullptr);
}

TEST_F(AiPositionsTest, AMemberClaimsTheCellItHoldsOrAimsAtAndStrictlyItsNeighbours) {
    world.finish();
    AiTestUnit& u = world.addUnit(0, 0, 5, 5);
    AiGroupMember m{&u, &world.cell(9, 9), nullptr};
    EXPECT_TRUE(m.claimsCell(world, world.cell(9, 9), false));
    EXPECT_TRUE(m.claimsCell(world, world.cell(5, 5), false));
    EXPECT_FALSE(m.claimsCell(world, world.cell(10, 9), false));
    EXPECT_TRUE(m.claimsCell(world, world.cell(10, 10), true));
    EXPECT_TRUE(m.claimsCell(world, world.cell(4, 6), true));
    EXPECT_FALSE(m.claimsCell(world, world.cell(7, 5), true));
    AiGroupMember none{nullptr, &world.cell(9, 9), nullptr};
    EXPECT_FALSE(none.claimsCell(world, world.cell(9, 9), true));
}

// A minefield or a fortification of the test: where it stands and where it may.
class AiTestWork : public ForceMember {
public:
    AiTestWork(bool obstacle, uint32_t kind, int32_t fortKind)
        : ForceMember(FormationTag{}, ForceMemberKind::Fortification), obstacle(obstacle), kind(kind),
          fortKind(fortKind) {}
    uint32_t kindCode() const override { return kind; }
    bool isSelected() const override { return false; }
    WorldObject* worldObject() const override { return nullptr; }
    void position(Vec3& out, bool) const override { out = at; }
    uint32_t cell() const override { return cellNumber; }
    void placeAt(const Vec3& p, bool) override {
        at = p;
        placed = true;
    }
    bool canPlaceAt(const Vec3&) const override { return true; }
    bool isObstacleKind() const override { return obstacle; }
    bool obstacle;
    uint32_t kind;
    int32_t fortKind;
    Vec3 at;
    uint32_t cellNumber = 0;
    bool placed = false;
};

class AiWorksWorld : public AiTestWorld {
public:
    AiWorksWorld() : AiTestWorld(12) {}
    int32_t fortificationKind(const ForceMember& f) const override {
        return static_cast<const AiTestWork&>(f).fortKind;
    }
    float fortificationLineFactor(int32_t kind) const override { return kind == 3 ? 1.0f : 0.1f; }
};

TEST(AiForceObjects, ObstaclesPreferCellsNearTheEnemyAndWorksOfAKindLineUpAcrossHisLine) {
    AiWorksWorld world;
    world.finish();
    AiGroup& g = world.group(1, 0);
    const CellSet area = aiArea(2, 2, 14, 14);
    // Wire with the enemy to the east: the cells nearer him are worth a little
    // more, so the choices lean east of the area's middle (column 8).
    AiTestWork wire(true, 4, 1);
    int32_t sumX = 0;
    for (int trial = 0; trial < 40; ++trial) {
        MapCell* c = g.pickForceObjectCell(area, Vec3(400.0f, 70.0f, 0.0f), {}, wire);
        ASSERT_NE(c, nullptr);
        sumX += c->cellX;
    }
    EXPECT_GT(float(sumX) / 40.0f, 9.0f) << "near the enemy";

    // A foxhole next to one already dug, enemy due east: beside it (north or
    // south), not in front of or behind it.
    AiTestWork first(false, 4, 3);
    first.at = Vec3(8 * 8 + 4, 8 * 8 + 4, 0);
    first.cellNumber = world.cellNumber(8, 8);
    const std::vector<ForceMember*> placed = {&first};
    int beside = 0, inLine = 0;
    for (int trial = 0; trial < 20; ++trial) {
        AiTestWork second(false, 4, 3);
        MapCell* s = g.pickForceObjectCell(aiArea(5, 5, 11, 11), Vec3(2000.0f, 68.0f, 0.0f), placed, second);
        ASSERT_NE(s, nullptr);
        EXPECT_FALSE(s->cellX == 8 && s->cellY == 8) << "never on the first";
        if (s->cellX == 8 && (s->cellY == 7 || s->cellY == 9)) ++beside;
        if (s->cellY == 8 && s->cellX != 8 && std::abs(int32_t(s->cellX) - 8) <= 3) ++inLine;
    }
    EXPECT_EQ(inLine, 0);
    EXPECT_GE(beside, 15) << "side by side across the enemy's line";
}

TEST_F(AiPositionsTest, StartDeploysUnitsIntoTheFirstStepAndInTurnModesOrdersTheFirstMoves) {
    world.finish();
    AiPlan deploy;
    deploy.destination = aiArea(2, 2, 5, 5);
    deploy.latestTime = 0;
    AiPlan advance;
    advance.destination = aiArea(18, 18, 20, 20);
    advance.speed = 4;
    world.queues.push(1, 0, deploy);
    world.queues.push(1, 0, advance);
    world.mode = 1;
    AiGroup& g = world.group(1, 0);
    AiTestUnit& a = world.addUnit(1, 0, 1, 1);
    AiTestUnit& b = world.addUnit(1, 0, 2, 1);
    g.addUnit(&a);
    g.addUnit(&b);
    g.start();
    EXPECT_EQ(g.replanStamp, 1u);
    for (const auto& m : g.members) EXPECT_NE(m.deployedCell, nullptr) << "placed in the first step's area";
    EXPECT_EQ(g.stepIndex, 1) << "the first move is ordered before the first turn";
    EXPECT_FALSE(world.of(a).waypoints.empty());
    EXPECT_FALSE(world.of(b).waypoints.empty());
    // A second start does nothing.
    world.of(a).waypoints.clear();
    g.start();
    EXPECT_TRUE(world.of(a).waypoints.empty());
}

}  // namespace
