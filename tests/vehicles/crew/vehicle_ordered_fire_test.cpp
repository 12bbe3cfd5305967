// Fire at the place the crew's orders name: the score's range and ends, and
// the candidate a medium tank's gunner gets under his owner's area fire
// command (taken, barred, and lost out of sight).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "crew_test_fixture.h"
#include "units/orders/waypoint.h"
#include "units/unit.h"
#include "vehicles/crew/crew_tasks.h"
#include "vehicles/gunnery/vehicle_gunnery_world.h"

namespace {

using namespace crewtest;

// The lowest score: a value just above 0 gives 0.9 of the scale.
constexpr float kLowestOrderedScore = 0.9f * kOrderedFireScale;

// A round's value going in and the score expected for it; the name becomes the suffix of the
// generated test.
struct ScoreCase {
    const char* name;
    float value;
    float score;
};

class OrderedFireScore : public ::testing::TestWithParam<ScoreCase> {};

// Checks the exact score and also its place among the task scores: ordered fire must stay below a
// non-loader's reload, however good the round is. The small slack absorbs float rounding at both
// ends.
TEST_P(OrderedFireScore, StaysBetweenItsEnds) {
    const ScoreCase& c = GetParam();
    const float score = orderedFireScore(c.value);
    EXPECT_NEAR(score, c.score, 2e-7f);
    EXPECT_GE(score, kLowestOrderedScore - 1e-7f);
    EXPECT_LE(score, 0.7428572f) << "never above 0.7428571";
    EXPECT_LT(score, kOtherReloadScore) << "below a non-loader's reload";
}

// The value counts as a share of 5, capped at 1, and lifts the factor from 0.9 towards 1.0. A
// value of 2.5 gives share 0.5, factor 0.95 and a score near 0.7057; 5 and 1000 both give the full
// 0.7428571.
INSTANTIATE_TEST_SUITE_P(
    Values, OrderedFireScore,
    ::testing::Values(ScoreCase{"just_above_nothing", 1e-6f, 0.66857144f},
                      ScoreCase{"one", 1.0f, (0.9f + 0.2f * 0.10000002f) * kOrderedFireScale},
                      ScoreCase{"half_way", 2.5f, (0.9f + 0.5f * 0.10000002f) * kOrderedFireScale},
                      ScoreCase{"at_the_cap", 5.0f, 0.7428571f},
                      ScoreCase{"far_past_the_cap", 1000.0f, 0.7428571f}),
    [](const ::testing::TestParamInfo<ScoreCase>& i) { return std::string(i.param.name); });

// Looser checks against the rounded ends, and one that the score still rises between them: values
// 1 and 2 give factors 0.92 and 0.94.
TEST(OrderedFireScoreEnds, RoundsToTheEndsItIsKnownBy) {
    EXPECT_NEAR(orderedFireScore(1e-6f), 0.669f, 0.0005f);
    EXPECT_NEAR(orderedFireScore(5.0f), 0.743f, 0.0005f);
    EXPECT_LT(orderedFireScore(1.0f), orderedFireScore(2.0f)) << "a better round scores more";
}

// The place 400 m ahead of the hull, seen or not.
struct PlaceWorld : VehicleGunneryWorld {
    Vec3 place;
    bool seen = true;
    // Answers for cell targets alone, so a target of another kind gets no point from this world
    // and cannot be mistaken for the ordered place.
    bool cellTargetPoint(const TargetRef& target, Vec3& out) const override {
        if (!TargetRef::isCellKind(target.kind)) return false;
        out = place;
        return true;
    }
    // One switch for every line of sight, whatever its end points, so a test can hide the place
    // without moving anything.
    bool lineOfSight(const Vec3&, const Vec3&) const override { return seen; }
};

// A unit without members that serves only to own the vehicle and carry a command, which keeps its
// order apart from that of the gunner's own unit.
class OrderingUnit : public MemberlessUnit {
public:
    OrderingUnit() : MemberlessUnit(1, 0, 0, 0, false, 0, "", FormationTag::kNoFormation, FormationTag::kNoFormation) {}
};

class CrewOrderedFire : public CrewFixture {
protected:
    // The base fixture must run first, as the place is worked out from the vehicle's position and
    // heading. Cell 77 is an arbitrary number that the test looks for again in the candidate's
    // target.
    void SetUp() override {
        CrewFixture::SetUp();
        installVehicleGunneryWorld(&places);
        const float h = v->heading();
        places.place = v->WorldObject::position + Vec3(400.0f * std::cos(h), 400.0f * std::sin(h), 0.0f);
        owner.command.kind = kCommandArea;
        owner.command.cell = 77;
        v->ownerUnit = &owner;
    }
    void TearDown() override {
        // The vehicle and the gunnery world setting both point at members of this fixture, so both
        // pointers are cleared before the base tears down.
        v->ownerUnit = nullptr;
        installVehicleGunneryWorld(nullptr);
        CrewFixture::TearDown();
    }
    // The gunner's fire candidates at a cell with his main gun (his machine
    // gun is offered one of its own); every such candidate of his scores
    // within the ends.
    std::vector<CrewTask> orderedCandidates(CrewStation& gunner) {
        std::vector<CrewTask> list;
        collectCrewTasks(*v, gunner, CrewTaskInputs(), list);
        // Filtering goes in two steps on purpose: first everything but fire at cells is dropped,
        // then the scores are checked, and only then are the other weapons removed. The machine
        // gun's candidate is thus held to the same ends although it is not returned.
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [](const CrewTask& t) {
                                      return t.kind != CrewTaskKind::WeaponFire || !TargetRef::isCellKind(t.target.kind);
                                  }),
                   list.end());
        for (const CrewTask& t : list) {
            EXPECT_GE(t.score, kLowestOrderedScore - 1e-7f);
            EXPECT_LE(t.score, 0.7428572f);
        }
        list.erase(std::remove_if(list.begin(), list.end(), [](const CrewTask& t) { return t.component != kMainGun; }),
                   list.end());
        return list;
    }
    PlaceWorld places;
    OrderingUnit owner;
};

// One main gun candidate is expected, with a round already chosen for it, aimed at the point the
// world gives for the commanded cell.
TEST_F(CrewOrderedFire, TheOwnersAreaCommandGivesTheGunnerAShotAtThePlace) {
    CrewStation& gunner = man(kGunner);
    const std::vector<CrewTask> list = orderedCandidates(gunner);
    ASSERT_EQ(list.size(), 1u);
    const CrewTask& t = list.front();
    EXPECT_EQ(t.component, kMainGun);
    EXPECT_EQ(t.target.kind, uint32_t(kTargetCell));
    EXPECT_EQ(t.target.target, 77u);
    EXPECT_NE(t.ammunition, 0u);
    EXPECT_GE(t.location, 0);
    EXPECT_GE(t.score, kLowestOrderedScore - 1e-7f);
    EXPECT_LE(t.score, 0.7428572f);
    EXPECT_EQ(t.aimPoint.x, places.place.x);
}

struct BarCase {
    const char* name;
    uint32_t ownKind;   // the command of the gunner's own unit
    uint8_t ownFlag;
    bool unseen;        // the place is out of sight
    bool offered;
};

// Adding the parameter interface to the fixture lets the plain tests and the table tests share the
// same set-up.
class CrewOrderedFireBars : public CrewOrderedFire, public ::testing::WithParamInterface<BarCase> {};

TEST_P(CrewOrderedFireBars, OfferedOnlyUnbarredAndInSight) {
    const BarCase& c = GetParam();
    // The gunner's station gets a member of a real team, because the bar is read from the command
    // of his own unit, while the place still comes from the vehicle owner's command.
    Team& crew = team();
    seatMember(crew, kGunner);
    crew.command.kind = c.ownKind;
    crew.command.flag = c.ownFlag;
    places.seen = !c.unseen;
    EXPECT_EQ(orderedCandidates(v->stations[kGunner]).size(), c.offered ? 1u : 0u);
}

// The flag bars him only on an area or an arc command; the same flag on a smoke command, or an
// area command without it, leaves the shot open. The last row has no bar at all, so sight alone
// decides it.
INSTANTIATE_TEST_SUITE_P(
    Orders, CrewOrderedFireBars,
    ::testing::Values(BarCase{"no_order_of_his_own", kCommandNone, 0, false, true},
                      BarCase{"his_area_order_without_the_flag", kCommandArea, 0, false, true},
                      BarCase{"armour_only_area_order_bars", kCommandArea, 1, false, false},
                      BarCase{"armour_only_arc_bars", kCommandArc, 1, false, false},
                      BarCase{"a_flagged_smoke_order_does_not_bar", kCommandSmoke, 1, false, true},
                      BarCase{"out_of_sight", kCommandNone, 0, true, false}),
    [](const ::testing::TestParamInfo<BarCase>& i) { return std::string(i.param.name); });

// The cell number is still 77 here, so it is the kind of the owner's command and not the cell that
// calls for fire.
TEST_F(CrewOrderedFire, NoAreaCommandNoCandidate) {
    owner.command.kind = kCommandFace;
    EXPECT_TRUE(orderedCandidates(man(kGunner)).empty());
}

}  // namespace
