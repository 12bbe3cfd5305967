// The battle's field works as the computer player's force objects: a computer
// side's fortifications, minefields and IEDs enter the groups their formation
// tags name while the forces are deployed, with the kinds and the obstacle
// nature the groups lay them out by. The battle entered none, so no group ever
// placed a work and every fortification answered "no kind".
#include <gtest/gtest.h>

#include <vector>

#include "battle/ai/ai_player.h"
#include "battle/ai/battle_ai_field_works.h"
#include "battle/ai/battle_ai_world.h"
#include "battle/battle_test_support.h"
#include "battle/forces/battle_force_maker.h"
#include "battle/phase_table.h"
#include "map/battle_map.h"
#include "map/terrain/terrain_types.h"
#include "structures/fieldworks/fortification.h"
#include "structures/fieldworks/minefield.h"

namespace {

using namespace battletest;

// The first set-up row: forces are deployed in it.
uint32_t deploymentRow() {
    for (uint32_t row = 0; row < kPhaseCount; ++row)
        if (phaseTable[row].placement == 1 && phaseTable[row].kind == 1) return row;
    return kPhaseCount;
}

class BattleAiFieldWorks : public BattleFixture {
protected:
    Battle& makeWithMap(uint32_t row) {
        env.mode = env.stored = 1;
        env.side = 0;
        Battle& b = make(row);
        auto* map = new BattleMap(4, 4, nullptr);  // the battle takes it
        for (int32_t cy = 0; cy < map->cellRows; ++cy)
            for (int32_t cx = 0; cx < map->cellsPerRow; ++cx) map->fillSquare(cx, cy, kTerrainDirt);
        map->cellGrid.createSquareCells();
        return b;
    }
    static FieldWorkTag tagOf(uint32_t side, uint32_t group) {
        FieldWorkTag tag;
        tag.side = side;
        tag.formationB = group;
        return tag;
    }
};

TEST_F(BattleAiFieldWorks, AComputerSidesWorksJoinTheirGroupsWhileTheForcesDeploy) {
    const uint32_t row = deploymentRow();
    ASSERT_LT(row, kPhaseCount);
    Battle& b = makeWithMap(row);
    Fortification* foxholes = b.forceMaker->makeFortification(kFortFoxholes, tagOf(1, 2), Vec3(21, 19, 0), 0.0f);
    Fortification* wire = b.forceMaker->makeFortification(kFortWire, tagOf(1, 2), Vec3(37, 19, 0), 0.0f);
    Minefield* mines = b.forceMaker->makeMinefield(1, tagOf(1, 255), 40.0f, 40.0f);
    Fortification* ours = b.forceMaker->makeFortification(kFortSandbags, tagOf(0, 2), Vec3(21, 40, 0), 0.0f);
    ASSERT_TRUE(foxholes && wire && mines && ours);
    AiPlayer& player = b.ensureComputerPlayer();
    enterComputerFieldWorks(b, player);
    AiGroup* works = player.existingGroup(1, 2);
    ASSERT_NE(works, nullptr);
    ASSERT_EQ(works->forceObjects.size(), 2u) << "the foxholes and the wire";
    AiGroup* unnumbered = player.existingGroup(1, 0);
    ASSERT_NE(unnumbered, nullptr) << "a work without a group number joins group 0";
    ASSERT_EQ(unnumbered->forceObjects.size(), 1u);
    EXPECT_EQ(player.existingGroup(0, 2), nullptr) << "the player's own works are his";

    BattleAiWorld world(b, player);
    struct Case {
        const char* what;
        ForceMember* object;
        int32_t fortificationKind;
        bool obstacle;
        uint32_t kindCode;
    } cases[] = {
        {"foxholes", works->forceObjects[0], int32_t(kFortFoxholes), false, 4},
        {"wire", works->forceObjects[1], int32_t(kFortWire), true, 4},
        {"mines", unnumbered->forceObjects[0], -1, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(world.fortificationKind(*c.object), c.fortificationKind);
        EXPECT_EQ(c.object->isObstacleKind(), c.obstacle);
        EXPECT_EQ(c.object->kindCode(), c.kindCode);
    }
    Vec3 at;
    works->forceObjects[0]->position(at, false);
    EXPECT_FLOAT_EQ(at.x, foxholes->position.x);
    EXPECT_FLOAT_EQ(at.y, foxholes->position.y);
}

TEST_F(BattleAiFieldWorks, OutsideTheDeploymentNoWorkJoins) {
    Battle& b = makeWithMap(kContinuousRow);
    ASSERT_NE(b.forceMaker->makeFortification(kFortFoxholes, tagOf(1, 2), Vec3(21, 19, 0), 0.0f), nullptr);
    AiPlayer& player = b.ensureComputerPlayer();
    enterComputerFieldWorks(b, player);
    EXPECT_EQ(player.existingGroup(1, 2), nullptr);
}

// Works of one kind line up across the enemy's line by the kind's factor:
// wire, hedgehogs and trenches fully, foxholes a little, sandbags hardly, and
// target reference markers keep apart.
TEST(BattleAiFieldWorkKinds, EachKindLinesUpByItsOwnFactor) {
    struct Case {
        int32_t kind;
        float factor;
    } cases[] = {{int32_t(kFortWire), 1.0f},     {int32_t(kFortSandbags), 0.1f}, {int32_t(kFortFoxholes), 0.3f},
                 {int32_t(kFortHedgehogs), 1.0f}, {int32_t(kFortTrench), 1.0f},   {int32_t(kFortTargetMarker), -5.0f},
                 {-1, 0.0f},                       {99, 0.0f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(aiFortificationLineFactor(c.kind), c.factor) << c.kind;
}

}  // namespace
