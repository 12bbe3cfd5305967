// What the battle gives the computer player: the units of its sides, squads
// for their teams, and what it tells about a unit's vehicle: who controls it
// (its owner, and its crew for the owner) and whether it can still move. A
// group moves a unit aboard a vehicle only when the unit controls it;
// answering "nobody controls it" left every crewed tank of the computer's sides
// standing where it was set up, as leaving squads out left their riflemen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "../../vehicles/vehicle_test_support.h"
#include "battle/ai/ai_group.h"
#include "battle/ai/ai_objectives.h"
#include "battle/ai/ai_player.h"
#include "battle/ai/battle_ai_world.h"
#include "battle/battle_test_support.h"
#include "battle/combat/battle_combat_worlds.h"
#include "map/cells/map_cell.h"
#include "units/fire/fire_decision.h"
#include "soldiers/figure/figure_tables.h"
#include "soldiers/soldier.h"
#include "units/squad/squad.h"
#include "units/tables/squad_types.h"
#include "units/tables/team_types.h"
#include "units/team/team.h"
#include "map/terrain/terrain_types.h"
#include "units/unit.h"
#include "vehicles/types/vehicle_type.h"
#include "weapons/support/support_asset.h"

namespace {

class BattleAiVehicles : public battletest::BattleFixture {};

class BattleAiUnits : public battletest::WithRiflemanTables<battletest::BattleFixture> {
protected:
    void SetUp() override {
        WithRiflemanTables::SetUp();
        std::vector<SquadTypeRow> squads(2);
        squads[1].teamTypes[0] = squads[1].teamTypes[1] = battletest::kRiflemanTeamRow;  // two rifle teams
        installSquadTypeTable(squads);
    }
    void TearDown() override {
        WithRiflemanTables::TearDown();  // the battle goes first
        installSquadTypeTable({});
    }
    // A battle against the computer with one red rifle team in it.
    Team* battleWithRedTeam() {
        env.mode = env.stored = 1;
        Battle& b = make(1);
        return b.forceMaker->makeTeam(1.0f, battletest::kRiflemanTeamRow, 3, battletest::rifleTeamSpec(1));
    }
};

TEST_F(BattleAiUnits, ASquadJoinsItsGroupForItsTeamsAndALoneTeamForItself) {
    env.mode = env.stored = 1;
    env.side = 0;
    Battle& b = make(1);
    Unit* squad = b.forceMaker->makeSquad(1.0f, 1, 2, battletest::rifleTeamSpec(1));
    Team* lone = b.forceMaker->makeTeam(1.0f, battletest::kRiflemanTeamRow, 3, battletest::rifleTeamSpec(1));
    Team* ours = b.forceMaker->makeTeam(1.0f, battletest::kRiflemanTeamRow, 4, battletest::rifleTeamSpec(0));
    ASSERT_TRUE(squad && lone && ours);
    ASSERT_EQ(b.forceMaker->squadTeams(*squad).size(), 2u);
    AiPlayer& player = b.ensureComputerPlayer();
    enterComputerUnits(b, player);
    AiGroup* g = player.existingGroup(1, 0);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->members.size(), 2u) << "the squad once, and the lone team";
    EXPECT_NE(g->findMember(squad), nullptr) << "the squad moves its riflemen";
    EXPECT_NE(g->findMember(lone), nullptr);
    for (Team* t : b.forceMaker->squadTeams(*squad)) EXPECT_EQ(g->findMember(t), nullptr) << "a team goes with its squad";
    EXPECT_EQ(player.existingGroup(0, 0), nullptr) << "the player's own side is his";
    // The squad's teams are what it bounds with.
    BattleAiWorld world(b, player);
    EXPECT_EQ(world.subunitCount(*squad), 2u);
    EXPECT_EQ(world.subunitCount(*lone), 1u);
}

// The battle's best team of a computer side comes from its groups' spotter
// ranking; the player's own side and a game between people have none.
TEST_F(BattleAiUnits, TheBestTeamOfAComputerSideIsTheFirstOfItsGroupsRanking) {
    Team* red = battleWithRedTeam();
    ASSERT_NE(red, nullptr);
    Battle& b = *battle;
    env.side = 0;
    Team* blue = b.forceMaker->makeTeam(1.0f, battletest::kRiflemanTeamRow, 4, battletest::rifleTeamSpec(0));
    ASSERT_NE(blue, nullptr);
    EXPECT_EQ(b.bestComputerTeam(1), nullptr) << "no computer player yet";
    AiPlayer& player = b.ensureComputerPlayer();
    EXPECT_EQ(b.bestComputerTeam(1), nullptr) << "no group yet";
    enterComputerUnits(b, player);
    EXPECT_EQ(b.bestComputerTeam(1), red);
    EXPECT_EQ(b.bestComputerTeam(0), nullptr) << "the player's own side";
    enterComputerUnits(b, player, true);
    EXPECT_EQ(b.bestComputerTeam(0), nullptr) << "the player's own side, even with groups";
    env.mode = 2;
    EXPECT_EQ(b.bestComputerTeam(1), nullptr) << "a game between people";
    env.mode = 1;
    for (Soldier* s : red->soldiers) s->timeOutOfAction = 5000;
    EXPECT_EQ(b.bestComputerTeam(1), nullptr) << "a team that cannot act is not ranked";
}

// A computer side's men fire as their group's plan posture lets them: the
// settled factor once their unit has arrived, the moving one while it is still
// sent somewhere, hold fire at 5.5. The threshold never reached the fire
// decision, which then let every computer soldier fire at the rule's floor
// (1.99, or 0.1 at a man he had made out) whatever his plan said.
TEST_F(BattleAiUnits, AComputerSoldierFiresAsHisGroupsPostureLetsHim) {
    Team* red = battleWithRedTeam();
    ASSERT_TRUE(red && !red->soldiers.empty());
    Battle& b = *battle;
    BattleFireWorld fire(b);
    FireQuery q;
    q.shooter = red->soldiers[0];
    auto threshold = [&] { return fire.shooterFacts(q).computerFireThreshold; };
    ASSERT_TRUE(fire.shooterFacts(q).computerControlled);
    EXPECT_FLOAT_EQ(threshold(), 1.6f) << "without plans: the default step's posture 1, settled";

    AiPlayer& player = b.ensureComputerPlayer();
    AiPlan hold, open;
    hold.posture = 13;
    open.posture = 2;
    player.queues.push(1, 0, hold);
    player.queues.push(1, 0, open);
    EXPECT_FLOAT_EQ(threshold(), 5.5f) << "the first step queued for his group";
    EXPECT_EQ(player.existingGroup(1, 0), nullptr) << "asking makes no group";

    enterComputerUnits(b, player);
    AiGroup* g = player.existingGroup(1, 0);
    ASSERT_NE(g, nullptr);
    AiGroupMember* member = g->findMember(red);
    ASSERT_NE(member, nullptr);
    EXPECT_FLOAT_EQ(threshold(), 5.5f) << "holding fire";
    g->step.posture = 2;
    EXPECT_FLOAT_EQ(threshold(), 2.2f) << "arrived: the settled factor";
    MapCell somewhere;
    member->destination = &somewhere;
    EXPECT_FLOAT_EQ(threshold(), 1.8f) << "still sent somewhere: the moving factor";
}

// A team's piece as the team keeps it: the asset others call fire from.
class AiTestPieceLink : public TeamSupportLink {
public:
    void write(Stream&) const override {}
    void writeSync(Stream&) const override {}
    bool readSync(Stream&) override { return true; }
    SupportAsset* asset() override { return &piece; }
    SupportAsset piece;
};

// The fire support weighs a side's mortars and guns that its teams serve, not
// only its batteries and aircraft: a side whose only support is its own mortar
// must have that mortar among its sources.
TEST_F(BattleAiUnits, ATeamsOwnPieceIsASourceOfItsSideAndOfNoOther) {
    env.mode = env.stored = 1;
    Battle& b = make(1);
    Team* mortar = b.forceMaker->makeTeam(1.0f, battletest::kRiflemanTeamRow, 3, battletest::rifleTeamSpec(1));
    Team* rifles = b.forceMaker->makeTeam(1.0f, battletest::kRiflemanTeamRow, 4, battletest::rifleTeamSpec(1));
    ASSERT_TRUE(mortar && rifles);
    auto link = std::make_unique<AiTestPieceLink>();
    SupportAsset* piece = &link->piece;
    mortar->supportAsset = std::move(link);
    BattleAiWorld world(b, b.ensureComputerPlayer());
    std::vector<SupportAsset*> red, blue;
    world.collectSupportSources(1, red);
    world.collectSupportSources(0, blue);
    ASSERT_EQ(red.size(), 1u) << "the piece, and nothing for the team without one";
    EXPECT_EQ(red[0], piece);
    EXPECT_TRUE(blue.empty()) << "the other side cannot call it";
}

// A piece that must be set up before it fires: the seconds its crew needs.
class AiTestPackedPiece : public SupportAsset {
public:
    uint32_t ownerSide() const override { return 1; }
    bool isReadyToFire() const override { return setUp == 0; }
    uint32_t setupTime() const override { return setUp; }
    uint32_t setUp = 0;
};

// The delay of a mission on a packed piece counts the time to set it up, on
// top of the crew's planning and the response; a piece set up adds nothing.
TEST_F(BattleAiUnits, APackedPiecesMissionWaitsForItsSetUp) {
    env.mode = env.stored = 1;
    Battle& b = make(1);
    Team* spotter = b.forceMaker->makeTeam(1.0f, battletest::kRiflemanTeamRow, 3, battletest::rifleTeamSpec(1));
    ASSERT_NE(spotter, nullptr);
    BattleAiWorld world(b, b.ensureComputerPlayer());
    AiTestPackedPiece piece;
    const Vec3 at(200.0f, 200.0f, 0.0f);
    const float setUpAlready = world.supportDelay(piece, spotter, at);
    for (uint32_t seconds : {1u, 50u, 400u}) {
        piece.setUp = seconds;
        EXPECT_FLOAT_EQ(world.supportDelay(piece, spotter, at), setUpAlready + float(seconds)) << seconds << " s";
    }
}

// A piece with rounds that any linked team reaches: only whether it is set up
// decides whether a team may call it.
class AiTestReachablePiece : public AiTestPackedPiece {
public:
    uint32_t supportLevel() const override { return 0; }
    float stockFraction(uint32_t slot) const override { return slot == 0 ? 0.5f : 0.0f; }
};

// The computer calls fire only through a spotter the source answers "ready"
// (request status 0), and a packed piece answers "not ready": its fire support
// never calls a mission on a piece that is not set up (the asset would end it
// at its first check), whatever its set-up time would add to the delay.
TEST_F(BattleAiUnits, APackedPieceCannotBeCalledUponUntilItIsSetUp) {
    Team* spotter = battleWithRedTeam();
    ASSERT_NE(spotter, nullptr);
    BattleAiWorld world(*battle, battle->ensureComputerPlayer());
    AiTestReachablePiece piece;
    piece.setUp = 50;
    EXPECT_FALSE(world.canRequest(piece, *spotter)) << "packed";
    piece.setUp = 0;
    EXPECT_TRUE(world.canRequest(piece, *spotter)) << "set up";
}

// A unit is engaged by the share of its men in action that have a target:
// the group's arc posture ends, and its arrival counts less, by it.
TEST_F(BattleAiUnits, AUnitIsEngagedByTheShareOfItsMenInActionWithATarget) {
    env.mode = env.stored = 1;
    Battle& b = make(1);
    Team* team = b.forceMaker->makeTeam(1.0f, battletest::kRiflemanTeamRow, 3, battletest::rifleTeamSpec(1));
    ASSERT_TRUE(team && team->soldiers.size() >= 3);
    BattleAiWorld world(b, b.ensureComputerPlayer());
    const float n = float(team->soldiers.size());
    struct Case {
        const char* name;
        uint32_t firstKind, secondKind;
        bool firstDown;
        float share;
    } const cases[] = {
        {"none aims", kTargetNoneWanted, kTargetNoneWanted, false, 0.0f},
        {"free choice is no target", kTargetNothing, kTargetNoneWanted, false, 0.0f},
        {"one at a soldier", kTargetSoldier, kTargetNoneWanted, false, 1.0f / n},
        {"two, at a soldier and a cell", kTargetSoldier, kTargetCell, false, 2.0f / n},
        {"the aiming man is down", kTargetSoldier, kTargetCell, true, 1.0f / (n - 1.0f)},
    };
    for (const Case& c : cases) {
        for (Soldier* s : team->soldiers) {
            s->target = TargetRef{kTargetNoneWanted};
            s->timeOutOfAction = 0;
        }
        team->soldiers[0]->target.kind = c.firstKind;
        team->soldiers[1]->target.kind = c.secondKind;
        if (c.firstDown) team->soldiers[0]->timeOutOfAction = 1;
        EXPECT_FLOAT_EQ(world.engagedShare(*team), c.share) << c.name;
    }
    for (Soldier* s : team->soldiers) s->timeOutOfAction = 1;
    EXPECT_EQ(world.engagedShare(*team), 0.0f) << "no one in action: 0, not a number";
}

MemberlessUnit aiVehicleUnit() {
    return MemberlessUnit(1, 0, 0, 0, false, 0, "", FormationTag::kNoFormation, FormationTag::kNoFormation);
}

TEST_F(BattleAiVehicles, TheOwnerAndTheCrewControlTheVehicleAndAStrangerDoesNot) {
    Battle& b = make(1);
    BattleAiWorld world(b, b.ensureComputerPlayer());
    // The battle takes the vehicle into its lists and deletes it with itself.
    Vehicle* tank = vehicle_test::makeVehicle(vehicle_test::kMediumTankRow).release();
    ASSERT_NE(tank, nullptr);
    MemberlessUnit owner = aiVehicleUnit(), crew = aiVehicleUnit(), stranger = aiVehicleUnit();
    tank->ownerUnit = &owner;
    tank->crewUnit = &crew;
    struct Case {
        const Unit* unit;
        bool ownerOnly;
        bool controls;
    } const cases[] = {
        {&owner, false, true}, {&owner, true, true},     {&crew, false, true},
        {&crew, true, false},  {&stranger, false, false}, {nullptr, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(world.controls(tank, c.unit, c.ownerOnly), c.controls)
            << (c.unit == &owner ? "owner" : c.unit == &crew ? "crew" : "other") << " ownerOnly " << c.ownerOnly;
    EXPECT_FALSE(world.controls(nullptr, &owner, false)) << "no vehicle, no control";
    // A crew that owns its vehicle, as a tank's does.
    tank->crewUnit = &owner;
    EXPECT_TRUE(world.controls(tank, &owner, true));
    tank->ownerUnit = tank->crewUnit = nullptr;  // the units go before the battle
}

TEST_F(BattleAiVehicles, AnImmobilisedVehicleIsReportedSo) {
    Battle& b = make(1);
    BattleAiWorld world(b, b.ensureComputerPlayer());
    Vehicle* tank = vehicle_test::makeVehicle(vehicle_test::kMediumTankRow).release();
    ASSERT_NE(tank, nullptr);
    EXPECT_LT(world.mobilityStatus(tank), 2) << "a sound tank can move";
    tank->speedFactor = 0.0f;
    EXPECT_EQ(world.mobilityStatus(tank), 2) << "a tank that cannot drive is immobilised";
}


// The mission names each side's map edge by the compass ("directions": north
// first, then clockwise); a group sends its men toward the edge its enemy holds,
// laid on the map's angles (east along +x, north along +y). Every unit leaned
// east while the battle gave no edge at all.
TEST_F(BattleAiVehicles, EachSideLeansTowardTheEdgeItsEnemyHolds) {
    Battle& b = make(1);
    BattleAiWorld world(b, b.ensureComputerPlayer());
    struct Case {
        int32_t code;
        const char* compass;
        float x, y;  // the unit direction toward that edge on the map
    };
    const float d = 0.70710678f;
    const Case cases[] = {
        {0, "north", 0, 1},  {1, "north-east", d, d},  {2, "east", 1, 0},  {3, "south-east", d, -d},
        {4, "south", 0, -1}, {5, "south-west", -d, -d}, {6, "west", -1, 0}, {7, "north-west", -d, d},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.compass);
        b.mission.sideDirection[1] = c.code;  // red's edge: where blue looks
        b.mission.sideDirection[0] = (c.code + 4) % 8;
        const float blue = float(world.opponentEdgeDirection(0)) * 0.785398163f;
        const float red = float(world.opponentEdgeDirection(1)) * 0.785398163f;
        EXPECT_NEAR(std::cos(blue), c.x, 1e-5f);
        EXPECT_NEAR(std::sin(blue), c.y, 1e-5f);
        EXPECT_NEAR(std::cos(red), -c.x, 1e-5f) << "red looks the other way";
        EXPECT_NEAR(std::sin(red), -c.y, 1e-5f);
    }
}

// A squad whose teams split stands for nothing: its teams that now stand alone
// take its place in the group. Answering "none" dropped them from the group.
TEST_F(BattleAiUnits, ASplitSquadsTeamsStandForItAndNoOthers) {
    env.mode = env.stored = 1;
    Battle& b = make(1);
    Unit* squad = b.forceMaker->makeSquad(1.0f, 1, 2, battletest::rifleTeamSpec(1));
    Unit* other = b.forceMaker->makeSquad(1.0f, 1, 3, battletest::rifleTeamSpec(1));
    Team* lone = b.forceMaker->makeTeam(1.0f, battletest::kRiflemanTeamRow, 4, battletest::rifleTeamSpec(1));
    ASSERT_TRUE(squad && other && lone);
    const std::vector<Team*> teams = b.forceMaker->squadTeams(*squad);
    ASSERT_EQ(teams.size(), 2u);
    BattleAiWorld world(b, b.ensureComputerPlayer());
    std::vector<Unit*> out;
    world.collectDetachedTeams(*squad, out);
    EXPECT_TRUE(out.empty()) << "the teams are still the squad's";
    teams[0]->leaveSquad(1, false);  // a squad keeps no single team: both go
    ASSERT_EQ(world.subunitCount(*squad), 0u);
    world.collectDetachedTeams(*squad, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], teams[0]);
    EXPECT_EQ(out[1], teams[1]);
    out.clear();
    world.collectDetachedTeams(*other, out);
    EXPECT_TRUE(out.empty()) << "another squad's teams and a lone team are not its";
}

// A vehicle unit keeps to ground no costlier than the middle of open and rough
// ground for its class; with a limit of 0 no cell but a building's or a
// bridge's was ever good enough, and every vehicle took its fallback.
TEST_F(BattleAiUnits, AUnitsCostLimitIsTheMiddleOfOpenAndRoughGroundForItsClass) {
    Team* team = battleWithRedTeam();
    ASSERT_NE(team, nullptr);
    BattleAiWorld world(*battle, battle->ensureComputerPlayer());
    const uint32_t c = world.mobilityClass(*team);
    const int32_t open = terrainTypeTable[2].baseCost[c], rough = terrainTypeTable[8].baseCost[c];
    EXPECT_EQ(world.vehicleCostLimit(*team), (open + rough) / 2);
    EXPECT_GE(world.vehicleCostLimit(*team), std::min(open, rough)) << "open ground is within the limit";
}

// The first vehicle system with category 15 (a special-move tool: a flail, a
// dozer blade); 0 when the system table has none.
uint32_t aiToolSystemCode() {
    for (uint32_t code = 1; code < kVehicleSystemRows; ++code)
        if (vehicleSystemRow(code).category == 15) return code;
    return 0;
}

// A vehicle with a working special-move tool moves by its tool's kind (14):
// the battle answers whether the tool works. It answered "no tool" for every
// vehicle, so no flail ever flailed its way forward for the computer.
TEST_F(BattleAiVehicles, AVehicleHasItsSpecialMoveToolWhileTheToolWorks) {
    const uint32_t code = aiToolSystemCode();
    ASSERT_NE(code, 0u) << "the system table holds a tool of category 15";
    Battle& b = make(1);
    BattleAiWorld world(b, b.ensureComputerPlayer());
    Vehicle* tank = vehicle_test::makeVehicle(vehicle_test::kMediumTankRow).release();  // the battle deletes it
    ASSERT_NE(tank, nullptr);
    EXPECT_FALSE(world.hasSystemCategory15(tank)) << "a tank without the tool";
    EXPECT_FALSE(world.hasSystemCategory15(nullptr));
    // The same tank type with a tool fitted, for this test only.
    VehicleType& type = mutableVehicleTypeTable()[vehicle_test::kMediumTankRow];
    const VehicleType kept = type;
    const uint32_t tool = componentCount(type);
    ASSERT_LT(tool + 1, type.components.size());
    type.components[tool] = ComponentRecord{};
    type.components[tool].systemCode = code;
    type.components[tool].location = type.components[0].location;
    Vehicle* dozer = vehicle_test::makeVehicle(vehicle_test::kMediumTankRow).release();
    if (dozer && tool < dozer->components.size()) {
        EXPECT_TRUE(world.hasSystemCategory15(dozer));
        dozer->components[tool].damage = 1.0f;
        EXPECT_FALSE(world.hasSystemCategory15(dozer)) << "the tool destroyed";
        dozer->components[tool].damage = 0.0f;
        dozer->condition = 2;
        EXPECT_FALSE(world.hasSystemCategory15(dozer)) << "the vehicle past a condition of 1";
        dozer->condition = 0;
    } else {
        ADD_FAILURE() << "the tank with a tool was not made with its component";
    }
    type = kept;
}

// The mission's objectives as the game keeps them: kind and done flag by side
// and index.
class FakeAiObjectives : public AiObjectiveSource {
public:
    int32_t kind[2][15] = {};
    bool done[2][15] = {};
    bool objectiveState(uint32_t side, uint32_t index, int32_t& k, bool& d) const override {
        if (side > 1 || index >= 15) return false;
        k = kind[side][index];
        d = done[side][index];
        return true;
    }
};

// A plan's step that waits on one of its side's objectives stays held while the
// objective is of a kind a step waits for and not yet done. The battle used to
// answer "never held", so every such step went on at once.
TEST_F(BattleAiVehicles, AStepWaitsOnItsSidesObjectiveUntilItIsDone) {
    struct Case {
        const char* what;
        int32_t kind;
        bool done;
        uint32_t side;
        int32_t index;
        bool holds;
    };
    const Case cases[] = {
        {"a trigger objective not yet done", 5, false, 1, 3, true},
        {"a later trigger kind", 9, false, 1, 3, true},
        {"done", 5, true, 1, 3, false},
        {"an exit zone never holds", 4, false, 1, 3, false},
        {"an occupy objective never holds", 0, false, 1, 3, false},
        {"the first slot", 6, false, 0, 0, true},
        {"the last slot", 6, false, 0, 14, true},
        {"past the table", 6, false, 0, 15, false},
        {"a negative index", 6, false, 0, -1, false},
    };
    Battle& b = make(1);
    AiPlayer& player = b.ensureComputerPlayer();
    BattleAiWorld world(b, player);
    EXPECT_FALSE(world.objectiveHolds(1, 3)) << "without the game's objectives nothing holds";
    // Whether the forces were bought is the game's word too.
    EXPECT_FALSE(world.purchaseBattle());
    env.purchase = true;
    EXPECT_TRUE(world.purchaseBattle());
    env.purchase = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeAiObjectives objectives;
        const uint32_t slot = uint32_t(std::clamp(c.index, 0, 14));
        objectives.kind[c.side][slot] = c.kind;
        objectives.done[c.side][slot] = c.done;
        b.aiObjectives = &objectives;
        EXPECT_EQ(world.objectiveHolds(c.side, c.index), c.holds);
        EXPECT_FALSE(world.objectiveHolds(1 - c.side, c.index)) << "the other side's table is its own";
        // The group's step reads its own side's objective.
        AiGroup group(world, c.side, 0);
        group.step.waitsForTrigger = 1;
        group.step.trigger.isObjective = 1;
        group.step.trigger.index = c.index;
        EXPECT_EQ(group.isHeldByTrigger(), c.holds);
        b.aiObjectives = nullptr;
    }
}

}  // namespace
