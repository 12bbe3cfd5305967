// A unit's link to its headquarters: sight and voice by distance, radio by
// gear, the same vehicle, and a unit without a formation.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "core/time/periodic_timer.h"
#include "units/formation.h"
#include "units/id_registry.h"
#include "units/unit.h"
#include "units/unit_environment.h"

namespace {

// Places a unit and its headquarters at chosen distances and checks the link that updateSituation
// leaves in the unit's situation. Soldiers are one-byte tokens whose addresses serve as keys:
// place() stores position and vehicle under a unit's token, and the environment gives them back by
// soldier pointer. The refresh depends on a 4000 ms timer that reads the shared clock linkNow. A
// test therefore changes positions or flags first and then calls refresh(), which moves the clock
// to the due time.
struct SoldierToken {
    char byte = 0;
};
// The pointer is an identity to look up and compare. It must not be dereferenced, because a single
// byte lies behind it and not a Soldier.
Soldier* soldierOf(SoldierToken& t) { return reinterpret_cast<Soldier*>(&t); }

class LinkEnv : public UnitEnvironment {
public:
    std::map<const Soldier*, SoldierFacts> soldiers;
    int32_t phase = 1;
    int32_t phaseKind() const override { return phase; }
    bool fogOfWar() const override { return false; }
    SoldierFacts soldierFacts(const Soldier* s) const override {
        auto it = soldiers.find(s);
        // A soldier that was not placed gets default facts; the lookup adds no entry to the map.
        return it == soldiers.end() ? SoldierFacts{} : it->second;
    }
};

// A unit of one soldier, who leads and speaks for it.
class LinkUnit : public MemberlessUnit {
public:
    explicit LinkUnit(uint8_t formationA) : MemberlessUnit(0, 0, 1, 1, false, 0, "", formationA, 1) {}
    SoldierToken token;
    uint8_t flags[4] = {};
    // The method is const but must return the same address that place() uses as its key, hence the
    // const_cast.
    Soldier* leaderSoldier(bool) const override { return soldierOf(const_cast<SoldierToken&>(token)); }
    Soldier* speakerSoldier(uint32_t, uint32_t) const override { return leaderSoldier(true); }
    void statusFlags(uint8_t out[4]) const override {
        for (int i = 0; i < 4; ++i) out[i] = flags[i];
    }
};

// The clock lambda captures nothing, so the time has to live outside the fixture. SetUp puts it
// back to 1000 for each test.
uint32_t linkNow = 0;

class UnitSituationTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearAllIdRegistries();
        installUnitEnvironment(&env);
        linkNow = 1000;
        periodicTimerClock = [] { return linkNow; };
        hq.active = 1;
        unit.active = 1;
        // The units were made before the test's clock ran: their refresh is due now.
        unit.timer4000.setPeriodDueNow(4000);
        formation.headquartersUnit = &hq;
        unit.formation = &formation;
        hq.formation = &formation;
        place(hq, Vec3(100.0f, 100.0f, 0.0f));
        place(unit, Vec3(130.0f, 100.0f, 0.0f));
    }
    // The environment is a member of the fixture, so the global pointer to it must be withdrawn
    // before the fixture is destroyed.
    void TearDown() override {
        installUnitEnvironment(nullptr);
        periodicTimerClock = nullptr;
        clearAllIdRegistries();
    }
    void place(LinkUnit& u, const Vec3& at, Vehicle* riding = nullptr) {
        SoldierFacts& f = env.soldiers[soldierOf(u.token)];
        f.position = at;
        f.vehicle = riding;
    }
    // Lets the 4000 ms timer come due and refreshes.
    void refresh() {
        // Taking the larger value keeps the clock from running backwards when the due time has
        // already passed.
        linkNow = std::max(linkNow, unit.timer4000.dueMs);
        unit.updateSituation();
    }

    LinkEnv env;
    Formation formation;
    LinkUnit hq{0};
    LinkUnit unit{1};
};

TEST_F(UnitSituationTest, TheHeadquartersLinkIsLostOutOfRangeAndRegainedInRange) {
    struct Step {
        float distance;
        uint32_t a, b;
    };
    // Without radios only sight (near within 100 m) and voice (within 50 m) link.
    const Step steps[] = {{30.0f, 2, 2}, {75.0f, 2, 0}, {160.0f, 1, 0}, {30.0f, 2, 2}, {49.0f, 2, 2}, {51.0f, 2, 0}};
    // The steps run in order on the same unit, so the 30 m step after 160 m shows a lost link
    // coming back. 49 m and 51 m lie on either side of the voice limit: b falls from 2 to 0 while
    // a stays at 2.
    for (const Step& s : steps) {
        place(unit, Vec3(100.0f + s.distance, 100.0f, 0.0f));
        refresh();
        EXPECT_EQ(unit.situation.a, s.a) << s.distance << " m";
        EXPECT_EQ(unit.situation.b, s.b) << s.distance << " m";
        EXPECT_EQ(unit.situation.e, 0u);
    }
}

TEST_F(UnitSituationTest, HoldingFireSilencesTheVoiceBeyondTwentyMetresAndRadioTakesOver) {
    place(unit, Vec3(130.0f, 100.0f, 0.0f));
    unit.holdFireFlag = 1;
    refresh();
    EXPECT_EQ(unit.situation.b, 0u) << "30 m apart, one holding fire, no radio";
    // The radio flag is set on both units before the link returns, and it returns as level 1,
    // below the 2 that voice gives.
    unit.flags[0] = hq.flags[0] = 1;
    refresh();
    EXPECT_EQ(unit.situation.b, 1u) << "outside the turn a radio pair with a chance always links";
    // Now 15 m apart with the radios and the hold-fire flag still set: the voice's 2 wins over the
    // radio's 1.
    place(unit, Vec3(115.0f, 100.0f, 0.0f));
    refresh();
    EXPECT_EQ(unit.situation.b, 2u) << "on foot within 20 m the voice carries anyway";
}

TEST_F(UnitSituationTest, TheSameVehicleLinksAtAnyDistance) {
    char vehicleToken = 0;
    Vehicle* v = reinterpret_cast<Vehicle*>(&vehicleToken);
    place(hq, Vec3(0.0f, 0.0f, 0.0f), v);
    // About 1273 m apart, far beyond the ranges of sight and voice, so the shared vehicle pointer
    // alone must make the link.
    place(unit, Vec3(900.0f, 900.0f, 0.0f), v);
    refresh();
    EXPECT_EQ(unit.situation.a, 2u);
    EXPECT_EQ(unit.situation.b, 2u);
}

TEST_F(UnitSituationTest, AUnitWithoutAFormationHasNoLinkAfterEveryRefresh) {
    unit.formation = nullptr;
    // Values other than zero go in first, so the zeros below prove that the refresh clears them.
    // The later rounds show that the link does not come back.
    unit.situation.a = unit.situation.b = unit.situation.c = 2;
    unit.situation.e = 1;
    for (int i = 0; i < 3; ++i) {
        refresh();
        EXPECT_EQ(unit.situation.a, 0u);
        EXPECT_EQ(unit.situation.b, 0u);
        EXPECT_EQ(unit.situation.c, 0u);
        EXPECT_EQ(unit.situation.e, 0u);
    }
}

TEST_F(UnitSituationTest, TheRefreshWaitsForItsTimer) {
    place(unit, Vec3(130.0f, 100.0f, 0.0f));
    refresh();
    ASSERT_EQ(unit.situation.b, 2u);
    place(unit, Vec3(400.0f, 100.0f, 0.0f));
    // Only 100 ms of the 4000 have passed, so the move to 300 m must stay unnoticed until
    // refresh() brings the clock to the due time.
    linkNow += 100;
    unit.updateSituation();
    EXPECT_EQ(unit.situation.b, 2u) << "not yet due";
    refresh();
    EXPECT_EQ(unit.situation.b, 0u);
}

}  // namespace
