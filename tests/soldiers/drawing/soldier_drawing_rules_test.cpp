// What a soldier shows besides his figure: a slung second weapon, what his
// hands hold, and where a click on him goes.
#include <gtest/gtest.h>

#include "core/time/periodic_timer.h"
#include "soldiers/drawing/soldier_drawing.h"
#include "soldiers/soldier.h"
#include "units/squad/squad.h"
#include "units/team/team.h"
#include "units/unit_environment.h"

namespace {

// The baseline for the slung weapon cases: a second weapon at the nearest of six mesh levels, with
// nothing that hides it. Fields not set here keep their defaults.
SlungWeaponFacts slungOnFoot() {
    SlungWeaponFacts f;
    f.exists = true;
    f.meshLevel = 0;
    f.meshLevelCount = 6;
    f.state = 1;
    return f;
}

TEST(SoldierDrawingRules, SlungWeaponShowsOnlyNearAndWhereItCanBeSeen) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; each edits the
        // baseline it is handed.
        void (*change)(SlungWeaponFacts&);
        bool shown;
    };
    // Most cases change one fact, so a wrong answer points at one rule. With six levels the weapon
    // shows up to level 3, but in the alternate pass only up to level 1. The riding cases build on
    // each other: riding hides it, a sheltering station brings it back, his own squad's vehicle
    // hides it again, and state 82 or a dismounting team shows it once more.
    const Case cases[] = {
        {"on foot, near", [](SlungWeaponFacts&) {}, true},
        {"no second weapon", [](SlungWeaponFacts& f) { f.exists = false; }, false},
        {"level 3 of 6", [](SlungWeaponFacts& f) { f.meshLevel = 3; }, true},
        {"level 4 of 6", [](SlungWeaponFacts& f) { f.meshLevel = 4; }, false},
        {"a one-level mesh at any level", [](SlungWeaponFacts& f) { f.meshLevelCount = 1; }, true},
        {"alternate pass level 1", [](SlungWeaponFacts& f) { f.alternatePass = true; f.meshLevel = 1; }, true},
        {"alternate pass level 2", [](SlungWeaponFacts& f) { f.alternatePass = true; f.meshLevel = 2; }, false},
        {"set up or mounted", [](SlungWeaponFacts& f) { f.deployedOrMounted = true; }, false},
        {"hands hold a variant small arm", [](SlungWeaponFacts& f) { f.handsHoldVariantSmallArm = true; }, false},
        {"surrendering", [](SlungWeaponFacts& f) { f.state = 90; }, false},
        {"surrendered", [](SlungWeaponFacts& f) { f.state = 93; }, false},
        {"riding in the open", [](SlungWeaponFacts& f) { f.riding = true; }, false},
        {"riding sheltered in another's vehicle", [](SlungWeaponFacts& f) { f.riding = f.stationShelters = true; }, true},
        {"riding sheltered in his squad's vehicle",
         [](SlungWeaponFacts& f) { f.riding = f.stationShelters = f.vehicleIsHisSquads = true; }, false},
        {"getting out of his squad's vehicle",
         [](SlungWeaponFacts& f) { f.riding = f.stationShelters = f.vehicleIsHisSquads = true; f.state = 82; }, true},
        {"his team dismounting",
         [](SlungWeaponFacts& f) { f.riding = f.stationShelters = f.vehicleIsHisSquads = f.dismounting = true; }, true},
    };
    for (const Case& c : cases) {
        // A fresh baseline for each case keeps one change from leaking into the next.
        SlungWeaponFacts f = slungOnFoot();
        c.change(f);
        EXPECT_EQ(slungWeaponShown(f), c.shown) << c.name;
    }
}

// The arguments are whether he holds an item, his state, whether the team has a crew weapon, and
// whether he has binoculars. Each call takes away what won before, so the order of precedence
// shows: at state 46 the crew weapon beats binoculars, while at state 1 it is passed over even
// though the team has one.
TEST(SoldierDrawingRules, HandsShowTheItemThenTheCrewWeaponThenBinoculars) {
    EXPECT_EQ(handHeldShown(true, 46, true, true), HandHeld::Item);
    EXPECT_EQ(handHeldShown(false, 46, true, true), HandHeld::CrewWeapon);
    EXPECT_EQ(handHeldShown(false, 95, true, false), HandHeld::CrewWeapon);
    EXPECT_EQ(handHeldShown(false, 46, false, true), HandHeld::Binoculars);  // the team has no crew weapon
    EXPECT_EQ(handHeldShown(false, 1, true, true), HandHeld::Binoculars);
    EXPECT_EQ(handHeldShown(false, 1, true, false), HandHeld::Nothing);
}

// A soldier's draw looks for his team's crew weapon only at a crew post
// (states 46 and 95) with empty hands: anywhere else what the team has must
// not change what his hands show.
TEST(SoldierDrawingRules, OnlyACrewPostWithEmptyHandsAsksForTheTeamsCrewWeapon) {
    // The range runs past both ends of the states named in these tests, including a negative one.
    // Of its 528 combinations, the four at a crew post with empty hands are left out, since there
    // the team's weapon may matter.
    for (int32_t state = -1; state <= 130; ++state)
        for (const bool held : {false, true})
            for (const bool binoculars : {false, true}) {
                const bool atCrewPost = !held && (state == 46 || state == 95);
                if (atCrewPost) continue;
                // The function is compared with itself, with only the crew weapon flag flipped, so
                // no expected item has to be listed per state.
                EXPECT_EQ(handHeldShown(held, state, true, binoculars), handHeldShown(held, state, false, binoculars))
                    << "state " << state << (held ? ", holding an item" : "") << (binoculars ? ", binoculars" : "");
            }
}

// Stands in for the game's reaction to a click by noting the unit that was reported, in order. It
// owns none of the units.
class ClickRecordingEnvironment : public UnitEnvironment {
public:
    void unitClicked(Unit& u) override { clicked.push_back(&u); }
    std::vector<Unit*> clicked;
};

// Follows one soldier through three situations: without a team no click is reported, with a team
// the team gets it, and once the team has a parent squad the squad gets it instead. The count
// rising from 1 to 2 shows that the team is not reported as well.
TEST(SoldierDrawingRules, AClickOnASoldierIsAClickOnHisTeamOrItsSquad) {
    clearAllIdRegistries();
    ClickRecordingEnvironment env;
    // The environment is a local object installed by address, so it must be uninstalled before the
    // test returns.
    installUnitEnvironment(&env);
    {
        // The inner block destroys the soldier, team and squad while the environment is still
        // installed and before the registries are cleared.
        auto soldier = Soldier::create(1, 3, 1, SoldierUnitData{}, nullptr);
        soldier->onPicked();
        EXPECT_TRUE(env.clicked.empty());
        Team team;
        soldier->team = &team;
        soldier->onPicked();
        // Stops the test if nothing was recorded, since back() on an empty vector is undefined.
        ASSERT_EQ(env.clicked.size(), 1u);
        EXPECT_EQ(env.clicked.back(), static_cast<Unit*>(&team));
        Squad squad;
        team.parentSquad = &squad;
        soldier->onPicked();
        ASSERT_EQ(env.clicked.size(), 2u);
        EXPECT_EQ(env.clicked.back(), static_cast<Unit*>(&squad));
        // Locals are destroyed in reverse order, squad, then team, then soldier. Cutting the links
        // first leaves no survivor pointing at a destroyed unit.
        team.parentSquad = nullptr;
        soldier->team = nullptr;
    }
    installUnitEnvironment(nullptr);
    clearAllIdRegistries();
}

}  // namespace
