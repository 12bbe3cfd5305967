// The contact markers: one per square of ground, keeping the first object's
// side and nation, the latest sighting and the most telling class; made for
// the enemies the player's side has word of and does not see, not for those
// it never saw nor those it sees now; fading with the report's age. And the
// rules of the fires' night lights.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "battle_test_support.h"
#include "battle/view/battle_view_contacts.h"
#include "battle/contact_markers.h"
#include "battle/fog/fog_of_war.h"
#include "support/test_soldier.h"
#include "support/test_team.h"
#include "units/tables/contact_classes.h"
#include "units/team/team.h"

using namespace battletest;

namespace {

// Checks the markers left where enemies were last seen, from the set that stores them to the
// collecting of them from a battle, and then the arithmetic of the night lights. A team's
// sightings are the input: collecting turns the reports that qualify into marks, the set merges
// those falling in one 8 m square, and the marker's age gives its opacity. The battle tests put
// their own teams and soldiers into the battle's lists and take them out again before teardown.
// The night light tests call plain functions and need no battle.
constexpr uint32_t kBattleRow = 5;  // a battle row without the all-shown switch

TEST(ContactMarkerSet, PointsOffTheMapOrNotNumbersAreIgnored) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The map is 400 by 300, so swapped axes would show: x of 399.9 is taken while y of 300 is
    // not. The near edges belong to the map, the far ones do not.
    struct Case {
        Vec3 point;
        bool taken;
    } cases[] = {
        {Vec3(0, 0, 0), true},           {Vec3(399.9f, 299.9f, 0), true}, {Vec3(-0.01f, 5, 0), false},
        {Vec3(5, -0.01f, 0), false},     {Vec3(400, 5, 0), false},        {Vec3(5, 300, 0), false},
        {Vec3(nan, 5, 0), false},        {Vec3(5, nan, 0), false},
    };
    for (const Case& c : cases) {
        ContactMarkerSet set;
        set.setExtent(400, 300);
        EXPECT_EQ(set.mark(c.point, 1, 1000, 0, 41), c.taken) << c.point.x << ", " << c.point.y;
        EXPECT_EQ(set.size(), c.taken ? 1u : 0u);
    }
    // Squares are held to a million either way, since 1e30 divided by 8 fits no 32-bit integer.
    EXPECT_EQ(ContactMarkerSet::squareOf(Vec3(1e30f, -1e30f, 0)), std::make_pair(1000000, -1000000));
    // Not a number gives square 0, and -0.5 gives -1: squares round down, not towards zero.
    EXPECT_EQ(ContactMarkerSet::squareOf(Vec3(nan, -0.5f, 0)), std::make_pair(0, -1));
    ContactMarkerSet unsized;
    EXPECT_FALSE(unsized.mark(Vec3(1, 1, 0), 1, 1000, 0, 41)) << "no map, no markers";
}

TEST(ContactMarkerSet, OneMarkerPerSquareKeepsTheFirstSideAndNationTheLatestTimeAndTheHighestClass) {
    ContactMarkerSet set;
    set.setExtent(400, 400);
    // 17 / 8 and 9 / 8 round down to square (2, 1), which spans x from 16 to 24 and y from 8 to
    // 16, with its centre at (20, 12).
    ASSERT_TRUE(set.mark(Vec3(17, 9, 0), 1, 50000, 3, 44));
    ASSERT_TRUE(set.mark(Vec3(23.9f, 15.9f, 0), 0, 40000, 7, 45));  // the same 8 m square
    // The times come as 50000, 40000, 60000 and the classes as 44, 45, 41, so neither the first
    // nor the last mark supplies both results.
    ASSERT_TRUE(set.mark(Vec3(20, 12, 0), 1, 60000, 9, 41));
    ASSERT_EQ(set.size(), 1u);
    const ContactMarker* m = set.at(Vec3(16, 8, 0));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->side, 1u);
    EXPECT_EQ(m->force, 3u);
    EXPECT_EQ(m->time, 60000u);
    EXPECT_EQ(m->fogClass, 45u);
    EXPECT_EQ(m->centre(), Vec3(20, 12, 0));
    // The next square is a marker of its own; the set runs by rows, then columns.
    ASSERT_TRUE(set.mark(Vec3(3, 9, 0), 1, 1000, 3, 40));
    ASSERT_TRUE(set.mark(Vec3(3, 1, 0), 1, 1000, 3, 40));
    std::vector<std::pair<int32_t, int32_t>> order;
    // The square marked first, (2, 1), comes out last: the order is that of the squares, not of
    // the marking.
    for (const auto& [key, marker] : set) order.push_back({marker.squareX, marker.squareY});
    EXPECT_EQ(order, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {0, 1}, {2, 1}}));
}

TEST(ContactMarkerAlpha, AMarkerFadesWithItsAgeToAFloorOfOneFifth) {
    struct Case {
        uint32_t ageMs;
        float alpha;
    } cases[] = {{0, 1.0f}, {20000, 1.0f}, {150000, 0.5497f}, {300000, 0.2747f}, {400000, 0.2f}, {4000000, 0.2f}};
    // Opacity stays full up to 20 seconds, is about 0.55 at two and a half minutes, and no longer
    // falls between the last two ages, though one is ten times the other.
    for (const Case& c : cases) EXPECT_NEAR(contactMarkerAlpha(c.ageMs), c.alpha, 0.001f) << c.ageMs;
}

TEST(ContactMarkerClasses, TheFogClassOfAKindCodeFollowsTheTable) {
    struct Case {
        uint32_t code, fogClass;
    } cases[] = {{0, 41}, {1, 41}, {5, 42}, {6, 45}, {9, 45}, {10, 43}, {8, 44}, {24, 40}, {45, 45}, {999, 40}};
    // Several codes can share a class: 6, 9 and 45 all give 45.
    for (const Case& c : cases) EXPECT_EQ(contactFogClassOf(c.code), c.fogClass) << c.code;
}

class ContactMarkersInBattle : public BattleFixture {
protected:
    void SetUp() override {
        BattleFixture::SetUp();
        // The viewer is shared state, so it is reset here and again in TearDown to keep one test's
        // view out of the next.
        fogViewer() = FogViewer{};
        Battle& b = make(kBattleRow);
        b.primaryTeams = {teams[0].get(), teams[1].get(), teams[2].get()};
        b.primarySoldiers = {blue.get(), red.get(), redToo.get()};
        markers.setExtent(800, 800);
    }
    void TearDown() override {
        fogViewer() = FogViewer{};
        // The test owns its soldiers and teams: the battle's lists let them go.
        battle->primarySoldiers.clear();
        battle->primaryTeams.clear();
        battle->primaryEntities.clear();
        battle->secondaryEntities.clear();
        // The teams hold pointers to the fixture's soldiers too, so these are let go along with
        // the battle's lists.
        for (auto& t : teams) t->soldiers.clear();
        BattleFixture::TearDown();
    }
    // Declared before the teams because members are initialised in order and the teams are built
    // from these soldiers. Destruction runs the other way, teams first.
    std::unique_ptr<Soldier> blue = makeTestSoldier(0, 0), red = makeTestSoldier(1, 0), redToo = makeTestSoldier(1, 1);
    std::unique_ptr<Team> teams[3] = {makeOneSoldierTeam(0, *blue), makeOneSoldierTeam(1, *red),
                                      makeOneSoldierTeam(1, *redToo)};
    ContactMarkerSet markers;
};

TEST_F(ContactMarkersInBattle, AnEnemyTheSideSpottedAndNoLongerSeesIsMarkedWhereItWasLastSeen) {
    env.setGameTime(90000);
    // The point is the centre of square (12, 25): 12 * 8 + 4 = 100 and 25 * 8 + 4 = 204.
    teams[0]->sightings[red.get()] = Sighting{Vec3(100, 204, 0), 60000};
    collectContactMarkers(*battle, markers);
    ASSERT_EQ(markers.size(), 1u) << "the team never spotted leaves no marker";
    const ContactMarker* m = markers.at(Vec3(100, 204, 0));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->side, 1u);
    EXPECT_EQ(m->time, 60000u);
    EXPECT_EQ(m->fogClass, contactFogClassOf(teams[1]->kindCode()));
    EXPECT_EQ(markers.at(Vec3(300, 300, 0)), nullptr);
    // The report is 30 seconds old, past the 20 seconds of full opacity, so it has just begun to
    // fade.
    EXPECT_NEAR(contactMarkerAlpha(reportAge(m->time, 90000)), 0.958f, 0.001f);

    // Seen now, it is drawn itself and needs no marker.
    markers.clear();
    // The old sighting stays in place, so this shows that a present contact outweighs it.
    teams[0]->contacts.insert(red.get());
    collectContactMarkers(*battle, markers);
    EXPECT_TRUE(markers.empty());
}

TEST_F(ContactMarkersInBattle, TheSidesOwnTheConcealedAndTheIdentifiedFallenAreNotMarked) {
    teams[0]->sightings[red.get()] = Sighting{Vec3(100, 100, 0), 60000};
    teams[1]->sightings[blue.get()] = Sighting{Vec3(200, 200, 0), 60000};  // the enemy's word of ours
    // Red has been sighted, so concealment alone keeps him from being marked.
    red->concealment = 1;
    collectContactMarkers(*battle, markers);
    EXPECT_TRUE(markers.empty()) << "still concealed, and our own man is no contact";

    red->concealment = 0;
    red->timeOutOfAction = 5000;
    red->sightingLevel = 2;
    collectContactMarkers(*battle, markers);
    EXPECT_TRUE(markers.empty()) << "a fallen man made out for what he was";
    // The level is the one thing changed since the last collecting, so it alone decides that the
    // fallen man is marked.
    red->sightingLevel = 1;
    collectContactMarkers(*battle, markers);
    EXPECT_EQ(markers.size(), 1u) << "a fallen man only glimpsed stays a contact";
}

TEST_F(ContactMarkersInBattle, TwoEnemiesLastSeenInOneSquareShareAMarkerOfTheLaterSighting) {
    // Both points fall in square (5, 5), which spans 40 to 48 on each axis.
    teams[0]->sightings[red.get()] = Sighting{Vec3(41, 41, 0), 30000};
    teams[0]->sightings[redToo.get()] = Sighting{Vec3(46, 44, 0), 70000};
    collectContactMarkers(*battle, markers);
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_EQ(markers.at(Vec3(41, 41, 0))->time, 70000u);
}

TEST(NightLights, TheNightFactorRisesAsTheLightFails) {
    struct Case {
        float ambient, night;
    } cases[] = {{1.0f, 0.0f}, {0.6f, 0.5f}, {0.2f, 1.0f}, {0.05f, 1.0f}, {1.5f, 0.0f}};
    // The cases fit (1 - ambient) / 0.8 held between 0 and 1: 0.6 gives 0.4 / 0.8 = 0.5, and 1.5
    // would go below zero.
    for (const Case& c : cases) EXPECT_NEAR(nightFactor(c.ambient), c.night, 1e-5f) << c.ambient;
}

TEST(NightLights, ABurningVehicleLightsByItsFireAndFlickersOnlyNearTheCamera) {
    EXPECT_FLOAT_EQ(burningVehicleLightIntensity(1.0f, 1.0f, 200.0f, 0.3f, 0.9f), 60.0f);
    EXPECT_FLOAT_EQ(burningVehicleLightIntensity(0.0f, 0.5f, 200.0f, 0.3f, 0.9f), 15.0f);
    // Near: 0.44 (1 + 0.28 r - 0.14) + 0.56 f.
    EXPECT_NEAR(burningVehicleLightIntensity(1.0f, 1.0f, 20.0f, 0.5f, 1.0f), 60.0f * (0.44f * 1.0f + 0.56f), 1e-3f);
    // With r at 0 the first part is 1 - 0.14 = 0.86, and 0.56 * 0.9 = 0.504, giving about 52.9. In
    // the check above, r at 0.5 cancels the 0.14 and leaves the full 60.
    EXPECT_NEAR(burningVehicleLightIntensity(1.0f, 1.0f, 20.0f, 0.0f, 0.9f), 60.0f * (0.44f * 0.86f + 0.504f),
                1e-3f);
}

TEST(NightLights, TheBrightestNearestLightsTakeTheFreeLightsInOrder) {
    std::vector<NightLightCandidate> c = {{Vec3(), 5, nightLightScore(5, 95)},
                                          {Vec3(), 60, nightLightScore(60, 395)},
                                          {Vec3(), 10, nightLightScore(10, 15)},
                                          {Vec3(), 60, nightLightScore(60, 395)}};
    keepBestNightLights(c, 2);
    // The light of 10 at distance 15 outscores those of 60 at 395, and of those two equals one is
    // kept.
    ASSERT_EQ(c.size(), 2u);
    EXPECT_FLOAT_EQ(c[0].intensity, 10.0f);
    EXPECT_FLOAT_EQ(c[1].intensity, 60.0f);
    keepBestNightLights(c, 0);
    EXPECT_TRUE(c.empty());
    std::vector<NightLightCandidate> none = {{Vec3(), 1, 1}};
    // A negative allowance must act as zero; taken as an unsigned size it would be huge and keep
    // the light.
    keepBestNightLights(none, -3);
    EXPECT_TRUE(none.empty()) << "no free light, no fire's light";
}

TEST(NightLights, AFiresLightIsWarmAndSaturatesAtFullWhite) {
    float rgb[3];
    nightLightColour(2.0f, rgb);
    EXPECT_NEAR(rgb[0], 0.34f, 1e-5f);
    EXPECT_NEAR(rgb[1], 0.34f * 220.0f / 255.0f, 1e-5f);
    EXPECT_NEAR(rgb[2], 0.34f * 163.0f / 255.0f, 1e-5f);
    // At 0.17 per unit, 60 would give 10.2 and is held to 1. The limit comes before the tint: blue
    // stays at 163 / 255, where limiting it afterwards would have made it 1 as well.
    nightLightColour(60.0f, rgb);
    EXPECT_FLOAT_EQ(rgb[0], 1.0f);
    EXPECT_NEAR(rgb[2], 163.0f / 255.0f, 1e-5f);
}

}  // namespace
