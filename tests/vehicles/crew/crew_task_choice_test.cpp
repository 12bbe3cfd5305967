// The crew's task choice on a medium tank, headless: the hatch modes a seat
// takes riding opened up and closed down, what a loader does with nothing to
// load, the bearing a gunner without a target turns to for a threat, the
// vetoes of a location another crewman holds, and ties.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <string>

#include "crew_test_fixture.h"
#include "soldiers/soldier.h"
#include "units/orders/waypoint.h"
#include "units/unit.h"
#include "vehicles/crew/crew_tasks.h"
#include "weapons/weapon/weapon.h"

namespace {

using namespace crewtest;

constexpr float kPi = 3.14159265f;
constexpr float kDeg = kPi / 180.0f;

using CrewTaskChoice = CrewFixture;

// ---------------------------------------------------------------- hatch modes

struct HatchCase {
    const char* name;
    uint32_t seatKind;
    bool closedSet;      // the crewman's unit does not ride opened up (under fire)
    int32_t from;
    bool facingOff;      // he looks away from the mode's default facing
    bool taken;          // the choice takes a task
    CrewTaskKind kind;
    int32_t toMode;
};

class CrewHatchChoice : public CrewTaskChoice, public ::testing::WithParamInterface<HatchCase> {};

TEST_P(CrewHatchChoice, TakesTheModeItsSeatWeighsBest) {
    const HatchCase& c = GetParam();
    world.execution = false;  // hatch modes alone
    custom.crew[v->stations[kCommander].position].seatKind = c.seatKind;
    CrewStation& s = c.closedSet ? man(kCommander) : v->stations[kCommander];
    ASSERT_EQ(v->stationRestricted(s), c.closedSet);
    s.setMode(c.from);
    s.facing = s.modeSeat(c.from).heading + (c.facingOff ? 0.5f : 0.0f);
    const CrewTaskInputs in;
    std::vector<CrewTask> list;
    collectCrewTasks(*v, s, in, list);
    for (const CrewTask& t : list) EXPECT_EQ(t.kind, CrewTaskKind::HatchChange) << "outside a fire phase";
    uint32_t delay = 0, state = 0;
    ASSERT_EQ(chooseCrewTask(*v, false, s, in, list, delay, state), c.taken);
    if (!c.taken) return;
    EXPECT_EQ(s.task.kind, uint32_t(c.kind));
    if (c.kind == CrewTaskKind::HatchChange) {
        EXPECT_EQ(state, crewstate::kHatchChange);
        EXPECT_EQ(s.task.targetMode, c.toMode);
    } else {
        EXPECT_FLOAT_EQ(s.facingGoal, s.modeSeat(c.from).heading);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Seats, CrewHatchChoice,
    ::testing::Values(
        // Row 6 riding opened up: 0.14, 0.18, 0.14 for modes 0, 1, 2.
        HatchCase{"commander_heads_out", 6, false, 0, false, true, CrewTaskKind::HatchChange, 1},
        HatchCase{"head_out_stays_at_0_17_over_0_14", 6, false, 1, false, false, CrewTaskKind::HatchChange, 1},
        HatchCase{"staying_he_turns_to_the_default_facing", 6, false, 1, true, true, CrewTaskKind::Face, 1},
        HatchCase{"from_standing_out_down_to_head_out", 6, false, 2, false, true, CrewTaskKind::HatchChange, 1},
        // Row 7 (0.18 standing out): from inside he first heads out.
        HatchCase{"two_modes_up_through_the_middle", 7, false, 0, false, true, CrewTaskKind::HatchChange, 1},
        // Under fire the closed set (0, 0, 0.18) takes him inside.
        HatchCase{"commander_under_fire_buttons_up", 6, true, 1, false, true, CrewTaskKind::HatchChange, 0},
        HatchCase{"standing_out_under_fire_down_one_mode", 6, true, 2, false, true, CrewTaskKind::HatchChange, 1},
        HatchCase{"buttoned_up_he_stays", 6, true, 0, false, false, CrewTaskKind::HatchChange, 0},
        // A driver's seat (row 12) heads out in either set.
        HatchCase{"driver_heads_out_even_under_fire", 12, true, 0, false, true, CrewTaskKind::HatchChange, 1}),
    [](const ::testing::TestParamInfo<HatchCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- the loader

struct LoaderCase {
    const char* name;
    bool execution;
    bool gunEmpty;
    bool racksHold;
    bool reloads;
};

class CrewLoaderChoice : public CrewTaskChoice, public ::testing::WithParamInterface<LoaderCase> {};

TEST_P(CrewLoaderChoice, ReloadsOnlyWhatNeedsAndHasALoad) {
    const LoaderCase& c = GetParam();
    world.execution = c.execution;
    ASSERT_NE(v->components[kMainGun].object, nullptr) << "the pool mounts the gun";
    man(kGunner);
    CrewStation& loader = man(kLoader);
    if (c.gunEmpty) gun().roundsLoaded = 0;
    else if (gun().roundsLoaded == 0) gun().loadAmmunition(gun().defaultAmmunitionType(), 1);
    if (!c.racksHold)
        for (AmmoTally* tally : {&v->stowedAmmo, &v->carriedAmmo}) {
            std::set<uint32_t> types;
            gun().collectAmmunitionTypes(types);
            for (uint32_t t : types) tally->take(t, tally->count(t));
        }
    const CrewTaskInputs in;
    std::vector<CrewTask> list;
    collectCrewTasks(*v, loader, in, list);
    const auto reload = std::find_if(list.begin(), list.end(),
                                     [](const CrewTask& t) { return t.kind == CrewTaskKind::Reload; });
    ASSERT_EQ(reload != list.end(), c.reloads);
    uint32_t delay = 0, state = 0;
    const bool taken = chooseCrewTask(*v, false, loader, in, list, delay, state);
    if (c.reloads) {
        EXPECT_FLOAT_EQ(reload->score, kLoaderReloadScore);
        ASSERT_TRUE(taken);
        EXPECT_EQ(loader.task.kind, uint32_t(CrewTaskKind::Reload));
        EXPECT_EQ(state, crewstate::kReloading);
        EXPECT_EQ(loader.transition.periodMs, vehicleReloadTimeMs(reloadInputsOf(*v, kMainGun, &loader)));
    } else if (taken) {
        // With nothing to load he heads in or out (the loader's seat is row 10).
        EXPECT_EQ(loader.task.kind, uint32_t(CrewTaskKind::HatchChange));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Loads, CrewLoaderChoice,
    ::testing::Values(LoaderCase{"empty_gun_full_racks", true, true, true, true},
                      LoaderCase{"loaded_gun", true, false, true, false},
                      LoaderCase{"empty_racks", true, true, false, false},
                      LoaderCase{"outside_a_fire_phase", false, true, true, false}),
    [](const ::testing::TestParamInfo<LoaderCase>& i) { return std::string(i.param.name); });

// A crewman who is no loader reloads at 0.7502857, below a loader's 0.91.
TEST_F(CrewTaskChoice, ANonLoaderReloadsAtALowerScore) {
    custom.components[kMainGun].loaderKey = custom.components[kMainGun].operatorKey;
    CrewStation& gunner = man(kGunner);
    gun().roundsLoaded = 0;
    std::vector<CrewTask> list;
    collectCrewTasks(*v, gunner, CrewTaskInputs(), list);
    const auto reload = std::find_if(list.begin(), list.end(),
                                     [](const CrewTask& t) { return t.kind == CrewTaskKind::Reload; });
    ASSERT_NE(reload, list.end());
    EXPECT_FLOAT_EQ(reload->score, kOtherReloadScore);
    EXPECT_EQ(reload->crewKey, 1u);
}

// ---------------------------------------------------------------- a threat

struct ThreatCase {
    int32_t level;
    float score;  // 0.1683 f + 0.1717, f = (1 - 0.5 x 72 / 180) x the level's factor
};

class CrewThreatTraverse : public CrewTaskChoice, public ::testing::WithParamInterface<ThreatCase> {};

// The gunner has nothing to fire at; the crew knows of a threat 90 degrees
// off the hull's heading. His turret turns to the scan bearing within 20
// degrees of it nearest its rest direction: 5 steps of 14.4 degrees, 72
// degrees, 18 degrees short of the threat.
TEST_P(CrewThreatTraverse, TheGunnerWithoutATargetFacesTheThreat) {
    for (VehicleComponentState& c : v->components)
        if (c.object) c.object->roundsLoaded = 0;
    v->stowedAmmo = AmmoTally();
    v->carriedAmmo = AmmoTally();
    CrewStation& gunner = man(kGunner);
    CrewTaskInputs in;
    VehicleThreat threat;
    threat.bearing = wholeTurnHeading(v->heading() + 90.0f * kDeg);
    threat.level = GetParam().level;
    in.threats.push_back(threat);
    std::vector<CrewTask> list;
    collectCrewTasks(*v, gunner, in, list);
    const auto traverse = std::find_if(list.begin(), list.end(),
                                       [](const CrewTask& t) { return t.kind == CrewTaskKind::Traverse; });
    ASSERT_NE(traverse, list.end());
    EXPECT_EQ(traverse->location, kTurret);
    EXPECT_NEAR(traverse->angle, 5.0f * 14.4f * kDeg, 1e-4f);
    EXPECT_NEAR(traverse->score, GetParam().score, 1e-4f);
    uint32_t delay = 0, state = 0;
    ASSERT_TRUE(chooseCrewTask(*v, false, gunner, in, list, delay, state));
    EXPECT_EQ(gunner.task.kind, uint32_t(CrewTaskKind::Traverse));
    EXPECT_EQ(state, crewstate::kTraverse);
    EXPECT_EQ(v->locations[size_t(kTurret)].station, int32_t(kGunner));
    EXPECT_GT(v->locations[size_t(kTurret)].traverseLeft, 0.0f) << "it turns toward the threat";
}

INSTANTIATE_TEST_SUITE_P(Levels, CrewThreatTraverse,
                         ::testing::Values(ThreatCase{3, 0.1683f * 0.8f + 0.1717f},
                                           ThreatCase{2, 0.1683f * 0.8f * 0.667f + 0.1717f},
                                           ThreatCase{1, 0.1683f * 0.8f * 0.333f + 0.1717f}));

// Without threats a turret at rest has nothing better to do: its own bearing
// holds the stay bonus and the scan yields no candidate.
TEST_F(CrewTaskChoice, ATurretAtRestWithoutThreatsStays) {
    CrewStation& gunner = man(kGunner);
    std::vector<CrewTask> list;
    addTraverseTask(*v, gunner, kTurret, CrewTaskInputs(), list);
    EXPECT_TRUE(list.empty());
}

// A location's score is worked out once for a crewman's decision; the next
// crewman's decision, even at the same game time, sees the gunner who took
// the turret over in between.
TEST_F(CrewTaskChoice, ALocationsScoreIsKeptForOneDecisionOnly) {
    CrewStation& gunner = man(kGunner);
    CrewStation& commander = man(kCommander);
    const CrewTaskInputs first = gatherCrewTaskInputs(*v, gunner);
    const float before = locationTaskScore(*v, kTurret, first);
    EXPECT_FLOAT_EQ(before, 0.34f) << "at its rest direction without threats";
    gunner.hasTask = 1;
    gunner.task = StationTask();
    gunner.task.kind = uint32_t(CrewTaskKind::WeaponFire);
    gunner.task.valueB = uint8_t(kTurret);
    gunner.task.score = 0.85f;
    v->locations[size_t(kTurret)].station = int32_t(kGunner);
    EXPECT_FLOAT_EQ(locationTaskScore(*v, kTurret, first), before) << "kept for the rest of the first decision";
    const CrewTaskInputs second = gatherCrewTaskInputs(*v, commander);
    EXPECT_FLOAT_EQ(locationTaskScore(*v, kTurret, second), 0.85f) << "the same game time, the next crewman";
    EXPECT_FLOAT_EQ(locationTaskScore(*v, kTurret, CrewTaskInputs()), 0.85f) << "inputs of no decision keep nothing";
}

// A traverse must beat what the location already does: a candidate equal
// to its current score is refused, one just above is taken.
TEST_F(CrewTaskChoice, ATraverseEqualToTheLocationsScoreIsRefused) {
    CrewStation& gunner = man(kGunner);
    const CrewTaskInputs in;
    const float current = locationTaskScore(*v, kTurret, in);
    EXPECT_FLOAT_EQ(current, 0.34f) << "at its rest direction without threats";
    CrewTask t;
    t.kind = CrewTaskKind::Traverse;
    t.location = kTurret;
    struct Case {
        float score;
        bool starts;
    };
    for (const Case& c : {Case{current, false}, Case{std::nextafter(current, 1.0f), true}, Case{0.2f, false}}) {
        t.score = c.score;
        EXPECT_EQ(canStartCrewTask(*v, t, gunner, in), c.starts) << c.score;
    }
}

// ---------------------------------------------------------------- conflicts

struct ConflictCase {
    const char* name;
    int32_t location;
    float holderScore;
    uint32_t holderState;
    float traverseLeft;  // the holder's location still to turn (radians)
    float swing;         // the candidate's traverse off the location's current angle
    bool conflicts;
};

class CrewConflicts : public CrewTaskChoice, public ::testing::WithParamInterface<ConflictCase> {};

TEST_P(CrewConflicts, AHeldLocationIsTakenOnlyWithBetterWork) {
    const ConflictCase& c = GetParam();
    CrewStation& holder = man(kCommander);
    CrewStation& asker = man(kGunner);
    holder.hasTask = 1;
    holder.task = StationTask();
    holder.task.kind = uint32_t(CrewTaskKind::Traverse);
    holder.task.valueB = uint8_t(c.location);
    holder.task.score = c.holderScore;
    holder.crewState = c.holderState;
    v->locations[size_t(c.location)].traverseLeft = c.traverseLeft;
    CrewTask t;
    t.kind = CrewTaskKind::Traverse;
    t.location = c.location;
    t.score = 0.5f;
    const float current = v->locations[size_t(c.location)].traverse -
                          custom.locations[size_t(c.location)].arcCentre * kDeg;
    t.angle = wrappedTurn(current + c.swing);
    EXPECT_EQ(crewTaskConflicts(*v, t, asker), c.conflicts);
    // An idle holder never stands in the way.
    holder.hasTask = 0;
    EXPECT_FALSE(crewTaskConflicts(*v, t, asker));
}

INSTANTIATE_TEST_SUITE_P(
    Holders, CrewConflicts,
    ::testing::Values(
        ConflictCase{"weaker_holder_gives_way", kTurret, 0.4f, 53, 0.3f, 0.5f, false},
        ConflictCase{"turning_turret_can_still_take_its_bearing", kTurret, 0.6f, 53, 0.3f, 0.5f, false},
        ConflictCase{"nearly_laid_turret_is_kept", kTurret, 0.6f, 53, 0.05f, 0.5f, true},
        ConflictCase{"firing_holder_presses", kTurret, 0.506f, 62, 0.3f, 0.5f, true},
        ConflictCase{"firing_holder_within_the_margin_does_not", kTurret, 0.504f, 62, 0.3f, 0.5f, false},
        ConflictCase{"mount_swung_past_its_arc", kBowMount, 0.6f, 53, 0.1f, 40.0f * kDeg, true},
        ConflictCase{"mount_swung_within_its_arc", kBowMount, 0.6f, 53, 0.1f, 5.0f * kDeg, false}),
    [](const ::testing::TestParamInfo<ConflictCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- ties and vetoes

// Equal scores: the candidate made first wins (hatch modes come first).
TEST_F(CrewTaskChoice, TheFirstOfEqualCandidatesWins) {
    CrewStation& loader = man(kLoader);
    gun().roundsLoaded = 0;
    std::vector<CrewTask> list(2);
    list[0].kind = CrewTaskKind::HatchChange;
    list[0].hatchMode = 1;
    list[0].score = 0.5f;
    list[1].kind = CrewTaskKind::Reload;
    list[1].component = kMainGun;
    list[1].hatchMode = 0;
    list[1].score = 0.5f;
    uint32_t delay = 0, state = 0;
    ASSERT_TRUE(chooseCrewTask(*v, false, loader, CrewTaskInputs(), list, delay, state));
    EXPECT_EQ(loader.task.kind, uint32_t(CrewTaskKind::HatchChange));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].kind, CrewTaskKind::Reload) << "the later one stays unchosen";
}

// A task that needs a mode the seat gives no weight is dropped, and the next
// one is taken; with fireOnly nothing but a shot is.
TEST_F(CrewTaskChoice, AModeTheSeatMayNotTakeIsVetoed) {
    CrewStation& gunner = man(kGunner);  // seat kind 1: no weight for standing out
    gun().roundsLoaded = 0;
    std::vector<CrewTask> list(2);
    list[0].kind = CrewTaskKind::Reload;
    list[0].component = kMainGun;
    list[0].hatchMode = 2;
    list[0].score = 0.9f;
    list[1].kind = CrewTaskKind::HatchChange;
    list[1].hatchMode = 1;
    list[1].score = 0.1f;
    std::vector<CrewTask> fireOnly = list;
    uint32_t delay = 0, state = 0;
    ASSERT_TRUE(chooseCrewTask(*v, false, gunner, CrewTaskInputs(), list, delay, state));
    EXPECT_EQ(gunner.task.kind, uint32_t(CrewTaskKind::HatchChange));
    EXPECT_EQ(gunner.task.targetMode, 1);
    gunner.setMode(0);
    EXPECT_FALSE(chooseCrewTask(*v, true, gunner, CrewTaskInputs(), fireOnly, delay, state));
}

// ---------------------------------------------------------------- orders

// The unit that owns the vehicle, with the order under test.
class OwningUnit : public MemberlessUnit {
public:
    OwningUnit() : MemberlessUnit(1, 0, 0, 0, false, 0, "", FormationTag::kNoFormation, FormationTag::kNoFormation) {}
};

// A smoke order: the commander's discharger task scores 1.0 above all else
// and fires a salvo.
TEST_F(CrewTaskChoice, ASmokeOrderFiresTheDischargersFirst) {
    OwningUnit owner;
    v->ownerUnit = &owner;
    CrewStation& commander = man(kCommander);
    const CrewTaskInputs in;
    std::vector<CrewTask> list;
    collectCrewTasks(*v, commander, in, list);
    EXPECT_TRUE(std::none_of(list.begin(), list.end(),
                             [](const CrewTask& t) { return t.kind == CrewTaskKind::Dischargers; }))
        << "no order, no smoke";
    owner.command.kind = kCommandSmoke;
    owner.command.angle = -1.0f;
    collectCrewTasks(*v, commander, in, list);
    const auto smoke = std::find_if(list.begin(), list.end(),
                                    [](const CrewTask& t) { return t.kind == CrewTaskKind::Dischargers; });
    ASSERT_NE(smoke, list.end());
    EXPECT_FLOAT_EQ(smoke->score, kDischargerScore);
    const uint32_t before = v->components[size_t(smoke->component)].charges;
    uint32_t delay = 0, state = 0;
    ASSERT_TRUE(chooseCrewTask(*v, false, commander, in, list, delay, state));
    EXPECT_EQ(commander.task.kind, uint32_t(CrewTaskKind::Dischargers));
    EXPECT_LT(v->components[size_t(smoke->component)].charges, before) << "a salvo left";
    v->ownerUnit = nullptr;
}

// Covering an arc, the gunner's turret scores bearings within the arc only,
// none of them reaching 0.34 off its centre: the turret is sent to the arc's
// centre at 0.34.
TEST_F(CrewTaskChoice, CoveringAnArcTheTurretTurnsToItsCentre) {
    OwningUnit owner;
    v->ownerUnit = &owner;
    owner.command.kind = kCommandArc;
    owner.command.arc.centreBearing = wholeTurnHeading(v->heading() + 60.0f * kDeg);
    owner.command.arc.halfWidth = 30.0f * kDeg;
    CrewStation& gunner = man(kGunner);
    const CrewTaskInputs in = gatherCrewTaskInputs(*v, gunner);
    ASSERT_TRUE(in.hasArc);
    std::vector<CrewTask> list;
    addTraverseTask(*v, gunner, kTurret, in, list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_FLOAT_EQ(list[0].score, kCoveredArcScore);
    EXPECT_NEAR(list[0].angle, 60.0f * kDeg, 1e-4f);
    // On the arc's centre the same candidate is no better than where the
    // turret points (0.34 there), so it is not taken (a decision of its own:
    // the turret stands elsewhere now).
    v->locations[size_t(kTurret)].traverse = 60.0f * kDeg;
    const CrewTaskInputs onCentre = gatherCrewTaskInputs(*v, gunner);
    list.clear();
    addTraverseTask(*v, gunner, kTurret, onCentre, list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_FLOAT_EQ(list[0].score, kCoveredArcScore);
    EXPECT_FALSE(canStartCrewTask(*v, list[0], gunner, onCentre));
    v->ownerUnit = nullptr;
}

// A type whose location names itself (or one after it) as its parent does
// not send the walk up the tree round for ever.
TEST_F(CrewTaskChoice, ALocationNamingItselfAsParentEndsTheWalk) {
    custom.locations[size_t(kTurret)].parent = {uint32_t(LocationKind::Turret), 0};
    custom.locations[3].parent = {uint32_t(LocationKind::Weapon), 1};  // the weapon after it
    EXPECT_EQ(parentLocation(*v, kTurret), -1);
    EXPECT_EQ(parentLocation(*v, 3), -1);
    EXPECT_EQ(locationForBearing(*v, 3, -1, 1.0f), -1);
    EXPECT_EQ(locationForBearing(*v, kTurret, -1, 1.0f), -1) << "a turret without a parent takes no bearing";
}

}  // namespace
