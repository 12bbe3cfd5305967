// Choosing ammunition for a shot and rating rounds: availability, range and
// kind filters, the close-range and warhead weights, ties, the firing
// position's weight and the per-round figures of the ratings.
#include <gtest/gtest.h>

#include <set>

#include "units/id_registry.h"
#include "units/team/team.h"
#include "weapons/ammunition/ammunition_choice.h"
#include "weapons/ammunition_table.h"
#include "weapons/blast/blast_pressure.h"
#include "weapons/weapon/firing_world.h"

using namespace firingtest;

namespace {

// Rows of the game's table the cases use.
constexpr uint32_t kChoiceBallA = 3;      // rifle ball, kind 0
constexpr uint32_t kChoiceBallB = 10;     // another ball rated the same in the open
constexpr uint32_t kChoiceHighExplosive = 22;  // 75 mm shell, kind 1 (fragmenting), 0.67 kg filler
constexpr uint32_t kChoiceBlast = 543;          // 90 mm bomblet, kind 4 (blast), 0.5 kg filler
constexpr uint32_t kChoiceRocket = 30;    // rocket warhead (class 6), kind 8
constexpr uint32_t kChoiceSmoke = 50;     // kind 28: a special-effect round
constexpr uint32_t kChoiceFlame = 60;     // kind 34
constexpr uint32_t kChoiceCarrier = 435;  // 14 submunitions of type 543

// A weapon whose answers are plain public fields, so that a case can set its round types, range
// limits and position code directly. The defaults reach from 0 to 2000 m with position code 0,
// which keeps the filters and the position weight out of tests that do not set them.
class ChoiceWeapon : public KnobWeapon {
public:
    ChoiceWeapon() : KnobWeapon(80, 5) {}
    // Adds to the caller's set and does not clear it first, so types already collected there stay.
    void collectAmmunitionTypes(std::set<uint32_t>& out) const override { out.insert(types.begin(), types.end()); }
    float minimumRange(uint32_t) const override { return minRange; }
    float maximumRange(uint32_t) const override { return maxRange; }
    // No table, so the rating cannot look up a striking speed; the time-of-flight test relies on
    // this and sets the speed itself.
    const RangeTable* rangeTable(uint32_t) const override { return nullptr; }
    uint32_t firingPositionCode() const override { return positionCode; }
    std::set<uint32_t> types;
    float minRange = 0.0f, maxRange = 2000.0f;
    uint32_t positionCode = 0;
};

// Answers the questions about the surroundings from three fields and ignores which team, place or
// position is asked about. That is why one default-built team is enough for the whole fixture:
// what it carries is whatever teamTypes lists.
struct ChoiceTestWorld : AmmunitionChoiceWorld {
    std::set<uint32_t> teamTypes;
    bool building = false;
    uint32_t environment = 0;
    bool teamHasAmmunition(const Team&, uint32_t type) const override { return teamTypes.count(type) != 0; }
    bool buildingAt(const Vec3&) const override { return building; }
    uint32_t environmentCode(uint32_t) const override { return environment; }
};

class AmmunitionChoiceTest : public ::testing::Test {
protected:
    // The registries are emptied before the weapon is built, and TearDown destroys the weapon
    // before emptying them again, so no weapon of this fixture is alive while they are cleared.
    // The global world pointer refers to a member of the fixture and has to be reset before the
    // fixture goes.
    void SetUp() override {
        clearAllIdRegistries();
        ammunitionChoiceWorld = &world;
        weapon = std::make_unique<ChoiceWeapon>();
    }
    void TearDown() override {
        weapon.reset();
        ammunitionChoiceWorld = nullptr;
        clearAllIdRegistries();
    }
    AmmunitionSources withTeam() const { return AmmunitionSources{&team, nullptr}; }
    // No team here, so a round is available in these cases because it is loaded. The pointer is
    // the address of an int: it can be compared with null, but reading through it would be
    // undefined.
    AmmunitionSources withVehicle() const { return AmmunitionSources{nullptr, vehicle}; }
    ChoiceTestWorld world;
    Team team;
    int vehicleStandIn = 0;
    const Vehicle* vehicle = reinterpret_cast<const Vehicle*>(&vehicleStandIn);  // compared, never used
    std::unique_ptr<ChoiceWeapon> weapon;
};

// Works on a copy, so the shared table keeps its row. Everything except the warhead class stays as
// in the rocket's row, its projectile kind included.
AmmunitionRow choiceRowWithWarhead(uint32_t warhead) {
    AmmunitionRow r = ammunitionTableRow(kChoiceRocket);
    r.warhead = warhead;
    return r;
}

}  // namespace

TEST_F(AmmunitionChoiceTest, AnEmptyWeaponWithoutSuppliesHasNothingToFire) {
    weapon->types = {kChoiceBallA};
    weapon->loadedType = kChoiceBallA;
    // The type is still named as loaded, but with no rounds left it must not count as available;
    // the empty sources offer no other supply.
    weapon->roundsLoaded = 0;
    EXPECT_FALSE(chooseAmmunition(*weapon, {}, false, 100.0f));
    const ShotEvaluation none = evaluateShot(*weapon, Vec3(100, 0, 0), {}, false, false, 100.0f);
    EXPECT_FALSE(none.found);
    EXPECT_EQ(none.type, 0u);  // never 551, which would read as the loaded type
    // A value of -1 goes with found being false, which keeps it apart from a usable round that
    // rates 0, as some firing positions give.
    EXPECT_EQ(none.value, -1.0f);
    EXPECT_EQ(pickAmmunitionForRange(*weapon, {}, 0, 100.0f), 0u);
}

TEST_F(AmmunitionChoiceTest, AvailabilityKindAndRangeDecide) {
    struct Case {
        const char* what;
        uint32_t type;
        bool loaded, teamHas, specialEffect;
        float range;
        bool usable;
    };
    const Case cases[] = {
        {"loaded", kChoiceBallA, true, false, false, 100.0f, true},
        {"the team carries it", kChoiceBallA, false, true, false, 100.0f, true},
        {"below the minimum range though loaded", kChoiceBallA, true, false, false, 20.0f, false},
        {"beyond the maximum range", kChoiceBallA, true, false, false, 900.0f, false},
        {"smoke asked for smoke", kChoiceSmoke, true, false, true, 100.0f, true},
        {"smoke not asked for", kChoiceSmoke, true, false, false, 100.0f, false},
        {"a ball asked for smoke", kChoiceBallA, true, false, true, 100.0f, false},
    };
    for (const Case& c : cases) {
        weapon->types = {c.type};
        // The window is 50 to 800 m, so 100 m lies inside it, 20 m falls short and 900 m is too
        // far.
        weapon->minRange = 50.0f;
        weapon->maxRange = 800.0f;
        weapon->loadedType = c.loaded ? c.type : 0;
        weapon->roundsLoaded = c.loaded ? 5 : 0;
        // The set is replaced for each case, so what the team carried in the previous case cannot
        // make this one usable.
        world.teamTypes = c.teamHas ? std::set<uint32_t>{c.type} : std::set<uint32_t>{};
        EXPECT_EQ(chooseAmmunition(*weapon, withTeam(), c.specialEffect, c.range), c.usable) << c.what;
        // The yes-or-no choice and the full evaluation have to agree on whether the round can be
        // used, whatever value the evaluation gives it.
        EXPECT_EQ(evaluateShot(*weapon, Vec3(), withTeam(), c.specialEffect, false, c.range).found, c.usable)
            << c.what;
    }
}

TEST_F(AmmunitionChoiceTest, AnExplosiveRoundRatesAFifthWithinTwentyFiveMetresOfASoldier) {
    struct Case {
        // The two figures give the undiminished value as effectOpen * (fillerKg + 0.2): 0.8 * 0.7
        // = 0.56 for the blast round and 0.9 * 0.87 = 0.783 for the shell.
        uint32_t type;
        float effectOpen, fillerKg;  // of the round's kind and row
    };
    for (const Case& c : {Case{kChoiceBlast, 0.8f, 0.5f}, Case{kChoiceHighExplosive, 0.9f, 0.67f}}) {
        weapon->types = {c.type};
        weapon->loadedType = c.type;
        // Loaded rounds make the type available in all three calls, two of which have neither team
        // nor vehicle.
        weapon->roundsLoaded = 3;
        const float fromVehicle = evaluateShot(*weapon, Vec3(), withVehicle(), false, false, 20.0f).value;
        const float fromSoldier = evaluateShot(*weapon, Vec3(), {}, false, false, 20.0f).value;
        // The limit itself is outside the reduced zone. For the blast round a soldier gets 0.112
        // at 20 m but the full 0.56 at exactly 25 m, while a vehicle gets 0.56 already at 20 m.
        const float farther = evaluateShot(*weapon, Vec3(), {}, false, false, 25.0f).value;
        EXPECT_NEAR(fromVehicle, c.effectOpen * (c.fillerKg + 0.2f), 1e-5f) << c.type;
        EXPECT_NEAR(fromSoldier, fromVehicle * 0.2f, 1e-5f) << c.type;
        EXPECT_NEAR(farther, fromVehicle, 1e-5f) << c.type;
    }
}

TEST_F(AmmunitionChoiceTest, EqualValuesKeepTheLowerType) {
    // Listing the higher type first makes no difference, because a std::set is ordered by value.
    // Both rounds rate 0.2 here, so the tie rule alone settles the answer.
    weapon->types = {kChoiceBallB, kChoiceBallA};
    world.teamTypes = {kChoiceBallA, kChoiceBallB};
    const ShotEvaluation best = evaluateShot(*weapon, Vec3(), withTeam(), false, false, 100.0f);
    EXPECT_TRUE(best.found);
    EXPECT_EQ(best.type, kChoiceBallA);
    EXPECT_NEAR(best.value, 0.2f, 1e-6f);
}

TEST_F(AmmunitionChoiceTest, TheWarheadPreferenceWeighsTheOtherKindDown) {
    weapon->types = {kChoiceRocket};
    world.teamTypes = {kChoiceRocket};
    const float asked = evaluateShot(*weapon, Vec3(), withTeam(), false, false, 100.0f).value;
    // Only the fifth argument changes between the two calls. With it set, this rocket keeps a
    // tenth of its value but is still found, so the preference weighs rounds and does not filter
    // them.
    const float notAsked = evaluateShot(*weapon, Vec3(), withTeam(), false, true, 100.0f).value;
    EXPECT_GT(asked, 0.0f);
    EXPECT_NEAR(notAsked, asked * 0.1f, 1e-6f);
}

TEST_F(AmmunitionChoiceTest, TheFiringPositionWeighsExplosiveAndArmourRounds) {
    weapon->types = {kChoiceBlast};
    world.teamTypes = {kChoiceBlast};
    // The value in the open with code 0 is 0.56; code 1 halves it to 0.28 and code 2 leaves 0.056.
    const float plain = 0.8f * (0.5f + 0.2f);
    struct Case {
        uint32_t code;
        bool inBuilding, fromVehicle;
        // The sign carries the meaning: -0.01 stands for a value of 0.01 whatever the plain value
        // is, and -0.0 for a value of 0. Negative zero compares equal to zero, so the check below
        // must use <= and not <.
        float factor;  // of the plain value; < 0: the absolute value -factor
    };
    const Case cases[] = {
        {0, false, false, 1.0f}, {1, false, false, 0.5f}, {2, false, false, 0.1f},
        {3, false, false, -0.0f}, {3, false, true, -0.01f}, {4, false, false, -0.0f},
        {4, true, false, 0.5f},  {1, true, false, 1.0f},
    };
    for (const Case& c : cases) {
        weapon->positionCode = c.code;
        world.building = c.inBuilding;
        AmmunitionSources sources = withTeam();
        // The vehicle is added to the team and does not replace it, so the round stays available
        // through the team and only the firing position's weight can differ.
        if (c.fromVehicle) sources.vehicle = vehicle;
        const ShotEvaluation e = evaluateShot(*weapon, Vec3(), sources, false, false, 100.0f);
        ASSERT_TRUE(e.found);
        if (c.inBuilding) {
            // In a building the value carries the wall-piercing bonus; compare with code 0.
            weapon->positionCode = 0;
            // Measured with the same sources and still in the building, so the bonus is in both
            // values and cancels. Code 4 then gives half of the base and code 1 all of it.
            // Overwriting the position code does no harm, as the next case sets it again.
            const float base = evaluateShot(*weapon, Vec3(), sources, false, false, 100.0f).value;
            EXPECT_NEAR(e.value, base * c.factor, 1e-5f) << c.code;
        } else if (c.factor <= 0.0f && (c.code == 3 || c.code == 4)) {
            // Codes 3 and 4 in the open replace the value instead of scaling it. Code 3 gives 0
            // without a vehicle and 0.01 with one.
            EXPECT_NEAR(e.value, -c.factor, 1e-6f) << c.code << c.fromVehicle;
        } else {
            EXPECT_NEAR(e.value, plain * c.factor, 1e-5f) << c.code;
        }
    }
}

// A fragmenting shell is no blast or armour round: the firing position leaves
// its value alone.
TEST_F(AmmunitionChoiceTest, TheFiringPositionLeavesAFragmentingShellAlone) {
    weapon->types = {kChoiceHighExplosive};
    world.teamTypes = {kChoiceHighExplosive};
    for (uint32_t code : {0u, 1u, 2u, 3u, 4u}) {
        weapon->positionCode = code;
        const ShotEvaluation e = evaluateShot(*weapon, Vec3(), withTeam(), false, false, 100.0f);
        ASSERT_TRUE(e.found);
        // All five codes must give 0.9 * 0.87 = 0.783, including 3 and 4, which bring the blast
        // round down to 0 in the same situation.
        EXPECT_NEAR(e.value, 0.9f * (0.67f + 0.2f), 1e-5f) << code;
    }
}

TEST_F(AmmunitionChoiceTest, RoundValuesByKind) {
    for (bool building : {false, true})
        EXPECT_EQ(ammunitionTargetValue(ammunitionTableRow(kChoiceFlame), building, false, 50.0f), 10.0f);
    const AmmunitionRow& smoke = ammunitionTableRow(kChoiceSmoke);
    // The filler is weighted by 0.9 before the 0.2 is added: 0.9 * 0.13 + 0.2 = 0.317, and 0.03 of
    // that is about 0.0095.
    EXPECT_NEAR(ammunitionTargetValue(smoke, false, false, 100.0f), 0.03f * (0.9f * 0.13f + 0.2f), 1e-6f);
    // A launched warhead counts half its filler.
    const AmmunitionRow& rocket = ammunitionTableRow(kChoiceRocket);
    EXPECT_NEAR(ammunitionTargetValue(rocket, false, true, 100.0f), 0.56f * (0.23f + 0.2f) * 0.5f * 0.4f, 1e-6f);
}

TEST_F(AmmunitionChoiceTest, RocketSalvoWarheadsRateByEnvironment) {
    struct Case {
        uint32_t environment;
        float value;
    };
    const AmmunitionRow salvo = choiceRowWithWarhead(28);  // class 13
    // Codes 0 and 5 give the full 20, code 2 gives 0.67 of it and code 3 gives 0.33. The
    // comparison is exact, so the results must be these very float values.
    for (const Case& c : {Case{0, 20.0f}, Case{2, 13.4f}, Case{3, 6.6f}, Case{5, 20.0f}})
        EXPECT_EQ(roundEffectAtRange(salvo, *weapon, c.environment, 300.0f), c.value) << c.environment;
}

TEST_F(AmmunitionChoiceTest, AreaEffectFallsWithTimeOfFlight) {
    const AmmunitionRow& shell = ammunitionTableRow(kChoiceHighExplosive);
    weapon->speed = 400.0f;  // no table: the muzzle velocity stands for the striking speed
    const float near = roundEffectAtRange(shell, *weapon, 0, 40.0f);    // 0.1 s
    const float far = roundEffectAtRange(shell, *weapon, 0, 1200.0f);   // 3 s: 0.4 of the start
    EXPECT_GT(near, far);
    // Dividing the two cancels the shell's own effect and leaves just the weights for flight time:
    // 0.988 after 0.1 s and 0.4 after 3 s, a ratio of about 0.405.
    EXPECT_NEAR(far / near, 0.4f / (1.0f - 0.03f * 0.4f), 1e-4f);
}

TEST_F(AmmunitionChoiceTest, PickForRangeTakesTheBestAreaRound) {
    weapon->types = {kChoiceBallA, kChoiceHighExplosive, kChoiceSmoke};
    world.teamTypes = weapon->types;
    EXPECT_EQ(pickAmmunitionForRange(*weapon, withTeam(), 0, 300.0f), kChoiceHighExplosive);
    world.teamTypes = {kChoiceSmoke};
    // The team does carry smoke, so 0 here means that nothing suitable was found, not that
    // supplies ran out.
    EXPECT_EQ(pickAmmunitionForRange(*weapon, withTeam(), 0, 300.0f), 0u);  // smoke is never picked
}

TEST_F(AmmunitionChoiceTest, BlastAndFragmentFigures) {
    const AmmunitionRow& carrier = ammunitionTableRow(kChoiceCarrier);
    // In a carrier's row motorStartMs holds the type number of its submunition, so it serves as a
    // row index here.
    const AmmunitionRow& bomblet = ammunitionTableRow(carrier.motorStartMs);
    // The 14 bomblets count at half weight, which makes the carrier worth 7 times one bomblet. Its
    // blast radius instead comes from all 14 fillers taken as a single charge.
    EXPECT_NEAR(fragmentValue(carrier), 14.0f * 0.5f * fragmentValue(bomblet), 1e-5f);
    if (bomblet.fillerKg > 0.0f)
        EXPECT_NEAR(blastRadius(carrier), blastDistanceForPressure(14.0f * bomblet.fillerKg, 8.0f), 1e-4f);
    EXPECT_EQ(blastRadius(ammunitionTableRow(kChoiceBallA)), 0.0f);
    EXPECT_EQ(fragmentValue(ammunitionTableRow(kChoiceBallA)), 0.0f);
    AmmunitionRow massless = ammunitionTableRow(kChoiceHighExplosive);
    massless.massKg = 0.0f;
    EXPECT_EQ(fragmentValue(massless), 0.0f);  // no division by a zero mass
    AmmunitionRow smokeShell = ammunitionTableRow(kChoiceHighExplosive);
    smokeShell.projectileKind = 7;
    // With projectile kind 7 the filler counts 1.33 times, so 0.67 kg acts as about 0.89 kg when
    // the distance for a pressure of 8 is worked out.
    EXPECT_NEAR(blastRadius(smokeShell), blastDistanceForPressure(0.67f * 1.33f, 8.0f), 1e-4f);
}

TEST_F(AmmunitionChoiceTest, GuidedWarheadsRateFullyAgainstArmour) {
    for (uint32_t warhead : {25u, 27u, 32u}) EXPECT_EQ(armourValue(choiceRowWithWarhead(warhead), false, 100.0f), 1.0f);
    EXPECT_EQ(armourValue(ammunitionTableRow(kChoiceBallA), false, 10.0f), 0.0f);
}

TEST_F(AmmunitionChoiceTest, SupportValueCapsTheDistanceOfRockets) {
    // 1200 m: x = 3, but a rocket warhead counts x = 2.
    EXPECT_NEAR(supportValue(kChoiceRocket, 1200.0f, 3.0f, 2.5f), 1.1f * (0.5f + 1.0f), 1e-5f);
    // The shell gets 1.1 * 0.2 = 0.22 at this distance, against 1.65 for the rocket in the same
    // call.
    EXPECT_NEAR(supportValue(kChoiceHighExplosive, 1200.0f, 3.0f, 2.5f), 1.1f * (0.0f + 0.2f), 1e-5f);
}
