// A team's supply requests that name a weapon, answered by the battle: a rifle
// team on the village counts, gathers and takes the rounds its members carry
// for a rifleman's rifle, by what the rifle itself takes; a type it does not
// take, and a man out of action, are left out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/battle_test_support.h"
#include "battle/links/soldier_team_links.h"
#include "map/battle_map.h"
#include "soldiers/soldier.h"
#include "units/supply/ammo_tally.h"
#include "units/team/team.h"
#include "weapons/weapon/weapon.h"

namespace {

class TeamSupplyLinksTest : public battletest::DefaultKitRiflemenFixture {
protected:
    // A rifle team of side 0 in the middle of the village; null without the data.
    Team* villageTeam() {
        Battle& b = make(kStartPlaceholderRow);
        if (!startVillage(b)) return nullptr;
        const Vec3 centre(float(b.map->tileRowLength) / 2.0f, float(b.map->tileRows) / 2.0f, 0.0f);
        return battletest::placeRifleTeam(b, battletest::rifleTeamSpec(0), 9, centre);
    }
    static Weapon* firstRifle(const Team& t) {
        for (Soldier* s : t.soldiers)
            if (s->soldierType == 1 && s->primaryWeapon) return s->primaryWeapon;
        return nullptr;
    }
};

// The kinds of request a team makes for a weapon.
enum class Ask { Count, GatherWithLoaded, Gather, TakeForWeapon, TakeOfType };

TEST_F(TeamSupplyLinksTest, ARequestNamingAWeaponCountsGathersAndTakesWhatTheWeaponTakes) {
    Team* team = villageTeam();
    if (!team) GTEST_SKIP() << "no village map in the data";
    ASSERT_EQ(team->soldiers.size(), battletest::kRiflemanTeamSize);
    Weapon* rifle = firstRifle(*team);
    ASSERT_NE(rifle, nullptr);
    const uint32_t own = rifle->defaultAmmunitionType();
    ASSERT_TRUE(AmmoTally::isValidType(own));
    uint32_t foreign = AmmoTally::kFirstType;
    while (foreign <= AmmoTally::kLastType && rifle->ammunitionIndex(foreign) >= 0) ++foreign;
    ASSERT_TRUE(AmmoTally::isValidType(foreign));
    const int32_t loaded = rifle->roundsLoaded;
    ASSERT_GT(loaded, 0) << "his rifle is issued loaded";

    struct Case {
        const char* what;
        Ask ask;
        bool lastManDown;  // the last member is out of action
        int32_t wanted;    // rounds asked of a take
        int32_t answer;    // rounds counted, gathered of the rifle's type, or taken
        uint32_t typeGiven;  // a take's answer
        int32_t foreignGathered;
        int32_t ownLeft;  // the rifle's rounds left with the members
    };
    // The members carry 10, 20, 30 and 40 of the rifle's rounds, in list
    // order, and 7 each of a type it does not take.
    const Case cases[] = {
        {"count", Ask::Count, false, 0, 100, 0, 0, 100},
        {"count, a man down", Ask::Count, true, 0, 60, 0, 0, 100},
        {"gather with the loaded rounds", Ask::GatherWithLoaded, false, 0, 100 + loaded, 0, 0, 100},
        {"gather", Ask::Gather, false, 0, 100, 0, 0, 100},
        {"gather, a man down", Ask::Gather, true, 0, 60, 0, 0, 100},
        {"take some, the first usable type", Ask::TakeForWeapon, false, 25, 25, own, 0, 75},
        {"take more than there is", Ask::TakeForWeapon, false, 500, 100, own, 0, 0},
        {"take, a man down", Ask::TakeForWeapon, true, 500, 60, own, 0, 40},
        {"take rounds of a type, no weapon", Ask::TakeOfType, false, 10, 10, foreign, 0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t n = 10;
        for (Soldier* s : team->soldiers) {
            s->ammunition.clear();
            s->ammunition.add(own, n);
            s->ammunition.add(foreign, 7);
            s->timeOutOfAction = 0;
            n += 10;
        }
        if (c.lastManDown) team->soldiers.back()->timeOutOfAction = 1;
        AmmoTally gathered;
        int32_t answer = 0;
        uint32_t typeGiven = 0;
        Vec3 at = rifle->owner->WorldObject::position;
        switch (c.ask) {
        case Ask::Count:
            answer = team->countRoundsFor(rifle);
            break;
        case Ask::GatherWithLoaded:
        case Ask::Gather:
            team->gatherAmmoFor(true, c.ask == Ask::GatherWithLoaded, false, false, rifle, gathered);
            answer = gathered.count(own);
            break;
        case Ask::TakeForWeapon:
        case Ask::TakeOfType:
            answer = c.wanted;
            typeGiven = team->takeAmmunitionFor(c.ask == Ask::TakeForWeapon ? AmmoTally::kFirstUsableType : foreign,
                                                c.ask == Ask::TakeForWeapon ? rifle : nullptr, &at, false,
                                                rifle->owner, answer);
            break;
        }
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(typeGiven, c.typeGiven);
        EXPECT_EQ(gathered.count(foreign), c.foreignGathered) << "a type the rifle does not take";
        int64_t ownLeft = 0;
        for (Soldier* s : team->soldiers) ownLeft += s->ammunition.count(own);
        EXPECT_EQ(ownLeft, c.ownLeft);
        EXPECT_EQ(rifle->roundsLoaded, loaded) << "a request never unloads the weapon";
    }
    for (Soldier* s : team->soldiers) s->timeOutOfAction = 0;
}

// A weapon nobody holds, on no mount and not set up has no place to search
// round: nothing is counted or gathered for it.
TEST_F(TeamSupplyLinksTest, AWeaponWithNoPlaceFindsNothing) {
    Team* team = villageTeam();
    if (!team) GTEST_SKIP() << "no village map in the data";
    Weapon* rifle = firstRifle(*team);
    ASSERT_NE(rifle, nullptr);
    for (Soldier* s : team->soldiers) s->ammunition.add(rifle->defaultAmmunitionType(), 5);
    ASSERT_GT(team->countRoundsFor(rifle), 0) << "in his hands it finds his mates' rounds";
    Soldier* holder = rifle->owner;
    rifle->owner = nullptr;
    EXPECT_EQ(team->countRoundsFor(rifle), 0);
    AmmoTally gathered;
    gathered.add(rifle->defaultAmmunitionType(), 3);
    team->gatherAmmoFor(true, true, false, false, rifle, gathered);
    EXPECT_TRUE(gathered.empty());
    rifle->owner = holder;
}

// What the team holds in all: the members' tallies and the rounds in their
// weapons, but not those of a gun on a vehicle's mount, which are the vehicle's.
TEST_F(TeamSupplyLinksTest, TheTeamsAmmunitionHoldsTheLoadedRoundsOfItsHandWeapons) {
    Team* team = villageTeam();
    if (!team) GTEST_SKIP() << "no village map in the data";
    Weapon* rifle = firstRifle(*team);
    ASSERT_NE(rifle, nullptr);
    const uint32_t own = rifle->defaultAmmunitionType();
    int64_t expected = 0;
    for (Soldier* s : team->soldiers) {
        expected += s->ammunition.count(own);
        for (const Weapon* w : {s->primaryWeapon, s->secondaryWeapon, s->thirdWeapon})
            if (w && w->loadedType == own) expected += w->roundsLoaded;
    }
    AmmoTally all;
    uint32_t items = 0, grenades = 0;
    team->ammunition(all, items, grenades);
    EXPECT_EQ(all.count(own), expected);
    ASSERT_GT(rifle->roundsLoaded, 0);
    // The same rifle on a tank's mount: its rounds leave the team's count.
    Vehicle* tank = makeForceVehicle(*battle, 1, 0);
    ASSERT_NE(tank, nullptr);
    rifle->vehicle = tank;
    team->ammunition(all, items, grenades);
    EXPECT_EQ(all.count(own), expected - rifle->roundsLoaded);
    rifle->vehicle = nullptr;
}

}  // namespace
