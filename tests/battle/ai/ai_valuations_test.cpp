// How the battle weighs a computer side's units for its movement: how well a
// unit can still move (its fatigue, condition and the fire on it), whether a
// unit of the second wave is free to go, the rank that sends the long-ranging
// teams first and keeps a team firing for support back, how hard it is
// pressed, a leader hiding from an enemy that has not found him, a fixed
// anti-aircraft mount, and the charges and kits of a close assault. Each
// answer was a fixed default before: every unit fresh, free, unranked,
// unpressed and without assault gear.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "battle/ai/ai_player.h"
#include "battle/ai/battle_ai_world.h"
#include "battle/battle_test_support.h"
#include "soldiers/soldier.h"
#include "units/squad/squad.h"
#include "units/tables/squad_types.h"
#include "units/team/equipment_counts.h"
#include "units/team/team.h"
#include "weapons/support/support_asset.h"
#include "weapons/weapon/launcher.h"
#include "weapons/weapon/small_arms.h"

namespace {

class AiValuations : public battletest::WithRiflemanTables<battletest::BattleFixture> {
protected:
    void SetUp() override {
        WithRiflemanTables::SetUp();
        installSquadTypeTable(battletest::riflemanSquadTypes());
        env.mode = env.stored = 1;
    }
    void TearDown() override {
        WithRiflemanTables::TearDown();
        installSquadTypeTable({});
    }
    // A squad of two rifle teams, and its teams.
    Unit* rifleSquad(Battle& b, std::vector<Team*>& teams) {
        Unit* squad = b.forceMaker->makeSquad(1.0f, battletest::kRiflemanSquadRow, 2, battletest::rifleTeamSpec(1));
        if (squad) teams = b.forceMaker->squadTeams(*squad);
        return squad;
    }
    Team* rifleTeam(Battle& b, uint32_t number) {
        Team* t = b.forceMaker->makeTeam(1.0f, battletest::kRiflemanTeamRow, number, battletest::rifleTeamSpec(1));
        if (t) {
            for (Soldier* s : t->soldiers) s->target = TargetRef{kTargetNoneWanted};
        }
        return t;
    }
};

void aim(Team& t, uint32_t men) {
    for (uint32_t i = 0; i < t.soldiers.size(); ++i)
        t.soldiers[i]->target = TargetRef{i < men ? kTargetCell : kTargetNoneWanted};
}

// A team's mobility: 1 fresh; fatigue takes 8% a level, a shaken condition
// its table's share, pressure half a percent a point.
TEST_F(AiValuations, AUnitsEffectivenessIsItsFatigueConditionAndPressure) {
    Battle& b = make(1);
    Team* t = rifleTeam(b, 3);
    ASSERT_TRUE(t && t->soldiers.size() == battletest::kRiflemanTeamSize);
    BattleAiWorld world(b, b.ensureComputerPlayer());
    struct Case {
        const char* name;
        int32_t fatigue;
        uint32_t condition;
        float pressure;
        float effectiveness;
    } const cases[] = {
        {"fresh", 0, 0, 0.0f, 1.0f},
        {"worn out, in good heart", 6000000, 0, 0.0f, 0.6f},
        {"shaken", 0, 3, 0.0f, 0.65f},
        {"under fire", 0, 0, 40.0f, 0.8f},
        {"broken", 0, 5, 0.0f, 0.0f},
        {"tired, wavering and pinned", 1800000, 1, 60.0f, 0.84f * 0.95f * 0.7f},
    };
    for (const Case& c : cases) {
        for (Soldier* s : t->soldiers) s->fatigue = c.fatigue;
        t->ownConditionLevel = c.condition;
        t->pressureEvents.events.clear();
        if (c.pressure > 0.0f) t->pressureEvents.events = {{c.pressure, 0}};
        EXPECT_NEAR(world.effectiveness(*t), c.effectiveness, 1e-5f) << c.name;
        EXPECT_FLOAT_EQ(world.suppression(*t), c.pressure) << c.name;
    }
}

// The second wave goes only with men free of firing and in good heart; a
// squad goes when every team of it may.
TEST_F(AiValuations, ASecondWaveUnitAdvancesOnlyWhenNotBusyFiringAndInGoodHeart) {
    Battle& b = make(1);
    std::vector<Team*> teams;
    Unit* squad = rifleSquad(b, teams);
    ASSERT_TRUE(squad && teams.size() == 2u);
    for (Team* t : teams) aim(*t, 0);
    BattleAiWorld world(b, b.ensureComputerPlayer());
    struct Case {
        const char* name;
        uint32_t aimingInFirst, condition;
        bool teamReady, squadReady;
    } const cases[] = {
        {"nobody fires", 0, 0, true, true},
        {"one man of four fires", 1, 0, true, true},
        {"two of four fire", 2, 0, false, false},
        {"shaken though idle", 0, 3, false, false},
        {"wavering and idle", 0, 2, true, true},
    };
    for (const Case& c : cases) {
        aim(*teams[0], c.aimingInFirst);
        squad->ownConditionLevel = c.condition;  // a team in a squad shares its squad's
        EXPECT_EQ(world.readyToAdvance(*teams[0]), c.teamReady) << c.name;
        EXPECT_TRUE(world.readyToAdvance(*teams[1]) == (c.condition <= 2)) << c.name;
        EXPECT_EQ(world.readyToAdvance(*squad), c.squadReady) << c.name;
    }
}

// The rank: a fresh idle team moves ahead of one that fires (the firing one
// keeps its fire going), and the other way round when the step turns the
// fire terms; a small lone team hangs back and bounds half again as short; a
// team whose piece is on a support mission never leads.
TEST_F(AiValuations, TheMoveRankFavoursFreeTeamsAndKeepsSupportFireBack) {
    Battle& b = make(1);
    Team* t = rifleTeam(b, 3);
    ASSERT_TRUE(t && t->soldiers.size() == 4u);
    BattleAiWorld world(b, b.ensureComputerPlayer());
    struct Case {
        const char* name;
        uint32_t aiming, down;
        bool modeTwo;
        float priority;
        bool weighted;
    } const cases[] = {
        {"fresh and idle", 0, 0, false, 75.0f, false},
        {"idle, fire terms turned", 0, 0, true, 75.0f, false},
        {"all firing", 4, 0, false, 75.0f - 150.0f, false},
        {"all firing, turned", 4, 0, true, 75.0f + 150.0f, false},
        {"three left, idle", 0, 1, false, 75.0f - 75.0f, true},
        {"three left, turned", 0, 1, true, 75.0f + 75.0f, true},
    };
    for (const Case& c : cases) {
        aim(*t, c.aiming);
        const size_t n = t->soldiers.size();
        for (size_t i = 0; i < n; ++i) t->soldiers[i]->timeOutOfAction = i + c.down >= n ? 1 : 0;
        bool weighted = !c.weighted;
        EXPECT_FLOAT_EQ(world.movePriority(*t, c.modeTwo, weighted), c.priority) << c.name;
        EXPECT_EQ(weighted, c.weighted) << c.name;
    }
    for (Soldier* s : t->soldiers) s->timeOutOfAction = 0;

    // A piece of the team's with a mission under way.
    struct Piece : TeamSupportLink {
        void write(Stream&) const override {}
        void writeSync(Stream&) const override {}
        bool readSync(Stream&) override { return true; }
        SupportAsset* asset() override { return &piece; }
        SupportAsset piece;
    };
    auto link = std::make_unique<Piece>();
    SupportAsset& piece = link->piece;
    t->supportAsset = std::move(link);
    bool weighted = false;
    EXPECT_FLOAT_EQ(world.movePriority(*t, false, weighted), 75.0f) << "a piece with nothing to do";
    piece.pending = true;
    piece.pendingMission.target.kind = kTargetCell;
    EXPECT_FLOAT_EQ(world.movePriority(*t, false, weighted), -9999.0f) << "its mission keeps it where it is";
    piece.firePhase = kPhaseOutOfAction;
    EXPECT_FLOAT_EQ(world.movePriority(*t, false, weighted), 75.0f) << "a piece out of action holds nobody";
    t->supportAsset.reset();
}

// The fire on a squad is its teams' averaged by their men in action.
TEST_F(AiValuations, ASquadIsPressedByItsTeamsFire) {
    Battle& b = make(1);
    std::vector<Team*> teams;
    Unit* squad = rifleSquad(b, teams);
    ASSERT_TRUE(squad && teams.size() == 2u);
    BattleAiWorld world(b, b.ensureComputerPlayer());
    EXPECT_EQ(world.suppression(*squad), 0.0f);
    teams[0]->pressureEvents.events = {{60.0f, 0}};
    EXPECT_FLOAT_EQ(world.suppression(*teams[0]), 60.0f);
    EXPECT_FLOAT_EQ(world.suppression(*squad), squad->pressureLevel());
    EXPECT_GT(world.suppression(*squad), 0.0f);
    teams[0]->pressureEvents.events = {{300.0f, 0}};
    EXPECT_LE(world.suppression(*teams[0]), 100.0f) << "a percentage";
}

// A leader who slips away when found keeps his men to the quieter pace
// while the enemy has not made him out.
TEST_F(AiValuations, AHidingLeaderNotYetMadeOutSlowsHisUnit) {
    Battle& b = make(1);
    Team* t = rifleTeam(b, 3);
    ASSERT_NE(t, nullptr);
    Soldier* leader = t->leaderSoldier();
    ASSERT_NE(leader, nullptr);
    BattleAiWorld world(b, b.ensureComputerPlayer());
    struct Case {
        uint32_t concealment, sighting;
        bool hides;
    } const cases[] = {
        {0, 0, false}, {1, 0, false}, {2, 0, true}, {2, 1, true}, {2, 2, false},
    };
    for (const Case& c : cases) {
        leader->concealment = c.concealment;
        leader->sightingLevel = c.sighting;
        EXPECT_EQ(world.leaderHidesUnseen(*t), c.hides) << "concealment " << c.concealment << " sighting " << c.sighting;
    }
}

// A team at a piece: what its heavy weapon is decides.
class PieceTeam : public Team {
public:
    const void* heavyWeapon() const override { return piece; }
    const Weapon* piece = nullptr;
};

TEST_F(AiValuations, OnlyAFixedAntiAircraftMountHoldsItsCrewInPlace) {
    Battle& b = make(1);
    BattleAiWorld world(b, b.ensureComputerPlayer());
    // The battle takes the team into its lists and deletes it with itself.
    PieceTeam& team = *new PieceTeam;
    EXPECT_FALSE(world.mansImmovableWeapon(team)) << "no piece";
    std::unique_ptr<SmallArms> machineGun = SmallArms::ofRow(6, 0, 0, nullptr);
    std::unique_ptr<SmallArms> quadMount = SmallArms::ofRow(8, 0, 0, nullptr);
    ASSERT_TRUE(machineGun && quadMount);
    ASSERT_FALSE(machineGun->isAntiAircraft());
    ASSERT_TRUE(quadMount->isAntiAircraft());
    team.piece = machineGun.get();
    EXPECT_FALSE(world.mansImmovableWeapon(team)) << "a tripod gun goes with its crew";
    team.piece = quadMount.get();
    EXPECT_TRUE(world.mansImmovableWeapon(team)) << "the quadruple mount stays";
    team.piece = nullptr;
}

// A close assault needs demolition charges or breaching kits on a man in
// action; radios, binoculars and a fallen man's charges do not count, and a
// squad carries what any of its teams carries.
TEST_F(AiValuations, ACloseAssaultNeedsChargesOrBreachingKitsOnAManInAction) {
    Battle& b = make(1);
    std::vector<Team*> teams;
    Unit* squad = rifleSquad(b, teams);
    ASSERT_TRUE(squad && teams.size() == 2u);
    Team* alone = rifleTeam(b, 3);
    ASSERT_TRUE(alone && alone->soldiers.size() >= 2u);
    BattleAiWorld world(b, b.ensureComputerPlayer());
    struct Case {
        const char* name;
        int32_t charges, kits;
        uint32_t gearFlags;
        uint8_t binoculars;
        bool carrierDown;
        bool carries;
    } const cases[] = {
        {"nothing special", 0, 0, 0, 0, false, false},
        {"a radio and binoculars", 0, 0, 0x0101u, 1, false, false},
        {"two demolition charges", 2, 0, 0, 0, false, true},
        {"one breaching kit", 0, 1, 0, 0, false, true},
        {"both", 1, 1, 0, 0, false, true},
        {"the carrier has fallen", 3, 1, 0, 0, true, false},
    };
    auto reset = [](Team& t) {
        for (Soldier* s : t.soldiers) {
            s->gear = SoldierGear{};
            s->timeOutOfAction = 0;
        }
    };
    for (const Case& c : cases) {
        for (Team* t : {teams[0], teams[1], alone}) reset(*t);
        Soldier& carrier = *alone->soldiers[1];
        carrier.gear.count = c.charges;
        carrier.gear.counter = c.kits;
        carrier.gear.gearFlags = c.gearFlags;
        carrier.gear.equipmentFlags[0] = c.binoculars;
        carrier.timeOutOfAction = c.carrierDown ? 1 : 0;
        EXPECT_EQ(world.carriesAssaultItems(*alone), c.carries) << c.name;
        uint32_t counts[kEquipmentWords] = {};
        alone->countEquipment(counts, true);
        EXPECT_EQ(counts[kEquipmentRadio], c.gearFlags && !c.carrierDown ? 1u : 0u) << c.name;
        EXPECT_EQ(counts[kEquipmentBinoculars], c.binoculars && !c.carrierDown ? 1u : 0u) << c.name;

        // The same man in the squad's second team.
        const SoldierGear gear = carrier.gear;
        reset(*alone);
        teams[1]->soldiers.back()->gear = gear;
        teams[1]->soldiers.back()->timeOutOfAction = c.carrierDown ? 1 : 0;
        EXPECT_EQ(world.carriesAssaultItems(*squad), c.carries) << "squad: " << c.name;
        EXPECT_FALSE(world.carriesAssaultItems(*teams[0])) << "the other team: " << c.name;
    }
    for (Team* t : {teams[0], teams[1], alone}) reset(*t);

    // A bazooka is counted under its own row (word 5), and is no assault gear.
    Soldier& gunner = *alone->soldiers[0];
    Weapon* kept = gunner.secondaryWeapon;
    auto bazooka = std::make_unique<Launcher>(1, nullptr, 0);
    gunner.secondaryWeapon = bazooka.get();
    uint32_t counts[kEquipmentWords] = {};
    alone->countEquipment(counts, true);
    EXPECT_EQ(counts[5], 1u);
    EXPECT_FALSE(world.carriesAssaultItems(*alone));
    gunner.secondaryWeapon = kept;
}

}  // namespace
