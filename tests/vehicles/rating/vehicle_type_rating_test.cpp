// The fighting value of a vehicle type: the weighted sum of its weapons, the
// kill chance of the threat spectrum through its plates, its mobility and the
// class code of weakly armed types; then whole rows of the table, shipped and
// planted, rated end to end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "vehicles/gunnery/vehicle_dischargers.h"
#include "vehicles/rating/vehicle_type_rating.h"
#include "vehicles/types/vehicle_type.h"
#include "vehicles/vehicle.h"
#include "weapons/ballistics/range_table.h"
#include "weapons/grenades/grenade_throw.h"

namespace {

struct SumCase {
    std::vector<float> values;
    float expected;
};
class WeightedSumTest : public ::testing::TestWithParam<SumCase> {};

// The values are ranked from the largest down and divided by 1, 3, 5 in turn: three guns of 2 give
// 2 + 2/3 + 2/5, about 3.07. The order in which they are listed makes no difference, and an empty
// list gives 0.
TEST_P(WeightedSumTest, HeaviestFirstEachLaterOneWorthLess) {
    EXPECT_NEAR(weightedFirepowerSum(GetParam().values), GetParam().expected, 1e-5f);
}
INSTANTIATE_TEST_SUITE_P(Values, WeightedSumTest,
                         ::testing::Values(SumCase{{}, 0.0f}, SumCase{{5.0f}, 5.0f},
                                           // Two guns of 3 and 1 against armour: 3 + 1/3, in either order.
                                           SumCase{{3.0f, 1.0f}, 3.0f + 1.0f / 3.0f},
                                           SumCase{{1.0f, 3.0f}, 3.0f + 1.0f / 3.0f},
                                           SumCase{{2.0f, 2.0f, 2.0f}, 2.0f + 2.0f / 3.0f + 2.0f / 5.0f},
                                           SumCase{{0.0f, 4.0f, 1.0f}, 4.0f + 1.0f / 3.0f}));

struct KillCase {
    float penetration, armour, expected;
};
class ThreatKillChanceTest : public ::testing::TestWithParam<KillCase> {};

// What counts is penetration divided by armour: up to 0.8 the chance is 0, from 2 on it is 1, and
// between them it follows a curve, such as 100 / 80 = 1.25 giving 0.566. Armour of 0 or less gives
// a certain kill instead of a division by it.
TEST_P(ThreatKillChanceTest, RisesFromNoneAtFourFifthsToCertainAtTwiceTheArmour) {
    EXPECT_NEAR(threatKillChance(GetParam().penetration, GetParam().armour), GetParam().expected, 1e-5f);
}
INSTANTIATE_TEST_SUITE_P(Ratios, ThreatKillChanceTest,
                         ::testing::Values(KillCase{160.0f, 80.0f, 1.0f},   // exactly twice: certain
                                           KillCase{159.6f, 80.0f, 1.0f},   // 1.995: held at 1
                                           KillCase{64.0f, 80.0f, 0.0f},    // exactly 0.8: none
                                           KillCase{10.0f, 100.0f, 0.0f},
                                           KillCase{500.0f, 80.0f, 1.0f},
                                           KillCase{100.0f, 80.0f, 0.5662193f},  // ratio 1.25
                                           KillCase{5.0f, 0.0f, 1.0f},      // no armour: ratio 100
                                           KillCase{5.0f, -3.0f, 1.0f}));

// The curve would pass 1 just short of twice the armour (1.0008 at 1.995
// times): held at 1, the chance never falls as the penetration grows.
TEST(ThreatKillChance, StaysAChanceAndNeverFallsAsThePenetrationGrows) {
    float last = 0.0f;
    // The sweep starts below the threshold of 64 (0.8 times 80) and ends beyond 160, twice the
    // armour. Steps of 0.25 land on 159.75, a ratio of about 1.997, inside the short stretch where
    // the curve has to be held at 1. A quarter is exact in binary, so no rounding error builds up
    // over the loop.
    for (float p = 60.0f; p <= 170.0f; p += 0.25f) {
        const float k = threatKillChance(p, 80.0f);
        EXPECT_GE(k, last) << p;
        EXPECT_GE(k, 0.0f) << p;
        EXPECT_LE(k, 1.0f) << p;
        last = k;
    }
}

// Gives both plates of each direction the same thickness. At 30 t and 2.6 m the weight and height
// factors are 1, as the factor cases below show, so the figure then depends on the armour alone.
ProtectionInputs uniformArmour(float mm) {
    ProtectionInputs in;
    for (auto& d : in.armour) d[0] = d[1] = mm;
    in.weightTonnes = 30.0f;
    in.visibleHeight = 2.6f;
    return in;
}

TEST(ProtectionFigure, ArmourNoThreatPiercesCountsOneAndNoArmourNothing) {
    EXPECT_NEAR(protectionFigure(uniformArmour(1000.0f)), 1.0f, 1e-5f);
    EXPECT_NEAR(protectionFigure(uniformArmour(0.0f)), 0.0f, 1e-6f);
    // The lighter spectrum of the running gear's row 1 spares more of middling armour.
    ProtectionInputs light = uniformArmour(60.0f);
    // Only the spectrum differs between the two sides of the comparison. 60 mm is thin enough for
    // threats to pierce and thick enough to stop some; at 0 or 1000 mm both rows could give the
    // same figure.
    light.spectrumRow = 1;
    EXPECT_GT(protectionFigure(light), protectionFigure(uniformArmour(60.0f)));
}

// The weight belongs to the plate's place in the pair: place 0 counts 0.4 and place 1 counts 0.6.
// With 1000 mm in place 0 and nothing in place 1 the figure is 0.4 x 1 + 0.6 x 0 = 0.4; with the
// two exchanged it is 0.6.
TEST(ProtectionFigure, TheThinnerPlateOfADirectionWeighsMoreThanTheThicker) {
    ProtectionInputs thickFirst = uniformArmour(0.0f), thinFirst = uniformArmour(0.0f);
    for (size_t d = 0; d < 5; ++d) thickFirst.armour[d][0] = thinFirst.armour[d][1] = 1000.0f;
    EXPECT_NEAR(protectionFigure(thickFirst), 0.4f, 1e-5f);
    EXPECT_NEAR(protectionFigure(thinFirst), 0.6f, 1e-5f);
}

struct FactorCase {
    const char* what;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*change)(ProtectionInputs&);
    float factor;
};
class ProtectionFactorTest : public ::testing::TestWithParam<FactorCase> {};

// Armour of 1000 mm has a figure of 1 before the change, so the figure after it is the factor
// itself.
TEST_P(ProtectionFactorTest, ScalesTheFigure) {
    ProtectionInputs in = uniformArmour(1000.0f);
    GetParam().change(in);
    EXPECT_NEAR(protectionFigure(in), GetParam().factor, 1e-4f) << GetParam().what;
}
// Half the height gives about 1.27. A weight of 1 t is raised to 4 t and gives about 0.78, and one
// of 900 t is lowered to 300 t and gives about 1.33; without those limits the weight factor would
// run on beyond these values.
INSTANTIATE_TEST_SUITE_P(
    Factors, ProtectionFactorTest,
    ::testing::Values(FactorCase{"diesel", [](ProtectionInputs& in) { in.hitCode = 0; }, 1.05f},
                      FactorCase{"high octane", [](ProtectionInputs& in) { in.hitCode = 2; }, 0.9f},
                      FactorCase{"vulnerable", [](ProtectionInputs& in) { in.vulnerability = 32.0f; }, 0.5f},
                      // A row without a vulnerability or a height is rated as a plain one, never by a division by 0.
                      FactorCase{"no vulnerability", [](ProtectionInputs& in) { in.vulnerability = 0.0f; }, 1.0f},
                      FactorCase{"no height", [](ProtectionInputs& in) { in.visibleHeight = 0.0f; }, 1.0f},
                      FactorCase{"half the height", [](ProtectionInputs& in) { in.visibleHeight = 1.3f; },
                                 std::pow(2.0f, 0.35f)},
                      FactorCase{"light", [](ProtectionInputs& in) { in.weightTonnes = 1.0f; },
                                 std::pow(4.0f / 30.0f, 0.125f)},  // held at 4 t
                      FactorCase{"heavy", [](ProtectionInputs& in) { in.weightTonnes = 900.0f; },
                                 std::pow(10.0f, 0.125f)}));  // held at 300 t

// Less ground pressure, the fourth argument, helps: taking it from 13.7 to 0 raises the figure
// from 3.157 to 3.546. The last argument scales the whole result, so 0.8 gives about 2.526. A
// first argument of 0 or less gives exactly 0, whatever the others are.
TEST(MobilityFigure, AMediumTankAndTheLimits) {
    EXPECT_NEAR(mobilityFigure(10.7f, 400.0f, 30.3f, 13.7f, 1.0f), 3.157036f, 1e-4f);
    EXPECT_NEAR(mobilityFigure(10.7f, 400.0f, 30.3f, 0.0f, 1.0f), 3.545552f, 1e-4f);
    EXPECT_NEAR(mobilityFigure(10.7f, 400.0f, 30.3f, 13.7f, 0.8f), 0.8f * 3.157036f, 1e-4f);
    EXPECT_EQ(mobilityFigure(0.0f, 400.0f, 30.3f, 13.7f, 1.0f), 0.0f);  // a static type
    EXPECT_EQ(mobilityFigure(-1.0f, 400.0f, 30.3f, 13.7f, 1.0f), 0.0f);
    // Rows without weight or with a negative pressure still give a number.
    EXPECT_TRUE(std::isfinite(mobilityFigure(10.0f, 100.0f, 0.0f, -5.0f, 1.0f)));
    EXPECT_GT(mobilityFigure(10.7f, 600.0f, 30.3f, 13.7f, 1.0f), mobilityFigure(10.7f, 400.0f, 30.3f, 13.7f, 1.0f));
}

struct ClassCodeCase {
    bool weapon;
    uint32_t targetClass;
    float antiArmour, antiPersonnel;
    uint32_t expected;
};
class ClassCodeTest : public ::testing::TestWithParam<ClassCodeCase> {};

// Without a weapon the code is 100. With one, class 2 gives 5 however strong the figures; class 4
// gives 15 when either figure is low, as with 0.1 and 1.0; class 3 gives 25 only when both are
// low, so 0.1 and 0.5 stay at 100. Class 6 stays at 100 even with both figures at 0.
TEST_P(ClassCodeTest, MarksWeaklyArmedTypesOfTheirTargetClass) {
    const ClassCodeCase& c = GetParam();
    EXPECT_EQ(vehicleTypeClassCode(c.weapon, c.targetClass, c.antiArmour, c.antiPersonnel), c.expected);
}
INSTANTIATE_TEST_SUITE_P(Cases, ClassCodeTest,
                         ::testing::Values(ClassCodeCase{false, 4, 0.0f, 0.0f, 100},
                                           ClassCodeCase{false, 2, 0.0f, 0.0f, 100},
                                           ClassCodeCase{true, 4, 0.1f, 1.0f, 15},
                                           ClassCodeCase{true, 4, 1.0f, 0.3f, 15},
                                           ClassCodeCase{true, 4, 0.125f, 0.36f, 100},
                                           ClassCodeCase{true, 3, 0.1f, 0.1f, 25},
                                           ClassCodeCase{true, 3, 0.1f, 0.5f, 100},
                                           ClassCodeCase{true, 3, 0.5f, 0.1f, 100},
                                           ClassCodeCase{true, 2, 9.0f, 9.0f, 5},
                                           ClassCodeCase{true, 6, 0.0f, 0.0f, 100}));

// A class outside the table, such as 3, gets the same factor of 1 as class 0 and so changes
// nothing.
TEST(SightClassFactor, ByClassAndOneOutside) {
    EXPECT_EQ(sightClassFactor(0), 1.0f);
    EXPECT_EQ(sightClassFactor(1), 0.85f);
    EXPECT_EQ(sightClassFactor(2), 0.55f);
    EXPECT_EQ(sightClassFactor(3), 1.0f);
}

// ---- Whole rows ----

struct Rating {
    // The starting values are ones the tests never expect, so a figure that rateVehicleType left
    // unwritten would show up in the checks.
    float antiArmour = -7.0f, antiPersonnel = -7.0f, protection = -7.0f, mobility = -7.0f;
    uint32_t classCode = 7;
};
// The tests give only the row, so they all rate for the same month and year and their results can
// be compared.
Rating rate(uint32_t row, uint32_t month = 6, uint32_t year = 1944) {
    Rating r;
    rateVehicleType(row, month, year, &r.antiArmour, &r.antiPersonnel, &r.protection, &r.mobility, &r.classCode);
    return r;
}

constexpr uint32_t kMediumTankRow = 1;
constexpr uint32_t kTruckRow = 85;
constexpr uint32_t kHalftrackRow = 49;
constexpr uint32_t kBunkerRow = 246;
// A row the test rebuilds from the medium tank and puts back afterwards.
constexpr uint32_t kPlantedRow = 3;
constexpr uint32_t kRadioCode = 89, kSecondRadioCode = 90, kDischargerCode = 95;

// The range tables are computed once for the whole suite and reset after it. The tests write into
// the shared type table, so the planted row is saved before each one and put back afterwards;
// otherwise one test's changes would reach the next.
class VehicleTypeRatingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { precomputeRangeTablesAt(true, 0); }
    static void TearDownTestSuite() { resetWeaponRangeTables(); }
    void SetUp() override { kept = vehicleTypeRow(kPlantedRow); }
    void TearDown() override { mutableVehicleTypeTable()[kPlantedRow] = kept; }

    // The medium tank's row with only the given components of its own (by
    // index), each as often as asked.
    VehicleType& plant(const std::vector<size_t>& components) {
        // This is the live table entry, and it is also what the caller gets back: edits made
        // through the returned reference count at the next rate(kPlantedRow). Calling plant again
        // starts afresh from the medium tank and drops such edits.
        VehicleType& t = mutableVehicleTypeTable()[kPlantedRow];
        t = vehicleTypeRow(kMediumTankRow);
        // The copied row brings the medium tank's number with it, so the planted one has to be set
        // again.
        t.row = kPlantedRow;
        // The components are copied by value before the list is cleared, since the chosen ones are
        // then taken from the copy. They are packed from index 0, which is why the tests find a
        // planted gun at components[0], and an index given twice yields two guns.
        const auto own = t.components;
        t.components = {};
        for (size_t i = 0; i < components.size(); ++i) t.components[i] = own[components[i]];
        return t;
    }
    // Finds the first component of category 1 that sits at weapon location 0. The index refers to
    // the medium tank's own list, which is what plant expects.
    static size_t mainGunIndex() {
        const VehicleType& t = vehicleTypeRow(kMediumTankRow);
        for (size_t i = 0; i < kMaxComponents; ++i)
            if (vehicleSystemRow(t.components[i].systemCode).category == 1 &&
                t.components[i].location.kind == uint32_t(LocationKind::Weapon) && t.components[i].location.number == 0)
                return i;
        return 0;
    }
    // Takes the first slot whose system code is 0 and clears it fully before setting the code, so
    // nothing of an earlier component remains. If no slot is free, the type stays as it was.
    static void addSystem(VehicleType& t, uint32_t code) {
        for (ComponentRecord& c : t.components)
            if (c.systemCode == 0) {
                c = ComponentRecord{};
                c.systemCode = code;
                return;
            }
    }

    VehicleType kept;
};

TEST_F(VehicleTypeRatingTest, ShippedRowsRateAsTheirKindsFight) {
    const Rating tank = rate(kMediumTankRow), truck = rate(kTruckRow), halftrack = rate(kHalftrackRow),
                 bunker = rate(kBunkerRow);
    // The figures are printed for a reader to compare; the checks below test mostly signs and
    // order, so retuned table rows need not break them.
    std::printf("medium tank: armour %.3f men %.3f protection %.2f mobility %.3f class %u\n", tank.antiArmour,
                tank.antiPersonnel, tank.protection, tank.mobility, tank.classCode);
    std::printf("truck:       armour %.3f men %.3f protection %.2f mobility %.3f class %u\n", truck.antiArmour,
                truck.antiPersonnel, truck.protection, truck.mobility, truck.classCode);
    std::printf("halftrack:   armour %.3f men %.3f protection %.2f mobility %.3f class %u\n", halftrack.antiArmour,
                halftrack.antiPersonnel, halftrack.protection, halftrack.mobility, halftrack.classCode);
    std::printf("bunker:      armour %.3f men %.3f protection %.2f mobility %.3f class %u\n", bunker.antiArmour,
                bunker.antiPersonnel, bunker.protection, bunker.mobility, bunker.classCode);
    EXPECT_GT(tank.antiArmour, 0.0f);
    EXPECT_GT(tank.antiPersonnel, 0.0f);
    EXPECT_GT(tank.protection, truck.protection);
    EXPECT_GT(tank.mobility, 0.0f);
    EXPECT_EQ(truck.antiArmour, 0.0f) << "an unarmed truck";
    EXPECT_EQ(truck.classCode, 100u);
    EXPECT_GE(truck.protection, 1.0f);
    EXPECT_GT(halftrack.antiPersonnel, 0.0f) << "its machine gun";
    EXPECT_GT(halftrack.protection, truck.protection);
    EXPECT_LT(halftrack.protection, tank.protection);
    EXPECT_EQ(bunker.mobility, 0.0f) << "a static type";
    // The same row rates the same every time.
    const Rating again = rate(kMediumTankRow);
    // Compared exactly, not within a tolerance: a rating must carry nothing over into the next
    // one.
    EXPECT_EQ(again.antiArmour, tank.antiArmour);
    EXPECT_EQ(again.protection, tank.protection);
}

TEST_F(VehicleTypeRatingTest, ASecondGunAddsAThirdOfItsValue) {
    const size_t gun = mainGunIndex();
    plant({gun});
    const Rating one = rate(kPlantedRow);
    plant({gun, gun});
    const Rating two = rate(kPlantedRow);
    ASSERT_GT(one.antiArmour, 0.0f);
    // Two equal guns are worth v + v/3, by the same rule as the weighted sum. Protection and
    // mobility are compared exactly because a further gun must not touch them.
    EXPECT_NEAR(two.antiArmour, one.antiArmour * 4.0f / 3.0f, 1e-5f);
    EXPECT_NEAR(two.antiPersonnel, one.antiPersonnel * 4.0f / 3.0f, 1e-5f);
    EXPECT_EQ(two.protection, one.protection);
    EXPECT_EQ(two.mobility, one.mobility);
}

TEST_F(VehicleTypeRatingTest, AGunServedFromAMarkedStationOfAnArmouredHullLosesMost) {
    const size_t gun = mainGunIndex();
    VehicleType& t = plant({gun});
    // The loss applies to an armoured type, so the hull plate and the target class are checked
    // first; if the table row changed, the test would stop here and not fail later with a
    // misleading figure.
    ASSERT_EQ(t.plates[0].locationKind, uint32_t(LocationKind::Hull));
    ASSERT_GE(t.targetClass, 4u);
    t.components[0].operatorMode = 0;
    const Rating unmarked = rate(kPlantedRow);
    t.components[0].operatorMode = 3;
    const Rating marked = rate(kPlantedRow);
    // Operator mode 3 leaves 0.4 of the value against armour and 0.3 of that against men: a gun
    // worth 2 in both would keep 0.8 and 0.6.
    EXPECT_NEAR(marked.antiArmour, unmarked.antiArmour * 0.4f, 1e-5f);
    EXPECT_NEAR(marked.antiPersonnel, unmarked.antiPersonnel * 0.3f, 1e-5f);
    // A soft type keeps its gun's value whatever the station.
    t.targetClass = 2;
    EXPECT_NEAR(rate(kPlantedRow).antiArmour, unmarked.antiArmour, 1e-5f);
}

TEST_F(VehicleTypeRatingTest, ASlowTurretCostsItsGunsAFewPercent) {
    const size_t gun = mainGunIndex();
    VehicleType& t = plant({gun});
    // Mode 0 keeps the loss for a marked station out of the comparison, so only the turret makes a
    // difference.
    t.components[0].operatorMode = 0;
    ASSERT_EQ(t.locations[1].kind, uint32_t(LocationKind::Turret));
    t.locations[1].traverseRate = 24.0f;
    const Rating quick = rate(kPlantedRow);
    t.locations[1].traverseRate = 12.0f;
    const Rating half = rate(kPlantedRow);
    t.locations[1].kind = uint32_t(LocationKind::Mount);  // no turret at all
    const Rating none = rate(kPlantedRow);
    // The loss grows as the traverse rate falls from 24. At 12 it is 2.5% against armour and 5%
    // against men; with no turret it is twice that, 5% and 10%.
    EXPECT_NEAR(half.antiArmour, quick.antiArmour * 0.975f, 1e-5f);
    EXPECT_NEAR(half.antiPersonnel, quick.antiPersonnel * 0.95f, 1e-5f);
    EXPECT_NEAR(none.antiArmour, quick.antiArmour * 0.95f, 1e-5f);
    EXPECT_NEAR(none.antiPersonnel, quick.antiPersonnel * 0.9f, 1e-5f);
}

TEST_F(VehicleTypeRatingTest, ATypeWithoutWeaponsHasOnlyItsSetsAgainstMen) {
    VehicleType& t = plant({});
    const Rating bare = rate(kPlantedRow);
    EXPECT_EQ(bare.antiArmour, 0.0f);
    EXPECT_EQ(bare.antiPersonnel, 0.0f);
    EXPECT_EQ(bare.classCode, 100u);
    addSystem(t, kRadioCode);
    // The first set is worth 0.3 against men and the second adds only 0.03. Both go into the live
    // row, so the second rating counts them together.
    EXPECT_NEAR(rate(kPlantedRow).antiPersonnel, 0.3f, 1e-6f);
    addSystem(t, kSecondRadioCode);
    const Rating sets = rate(kPlantedRow);
    EXPECT_NEAR(sets.antiPersonnel, 0.33f, 1e-6f);
    EXPECT_EQ(sets.antiArmour, 0.0f);
    EXPECT_EQ(sets.classCode, 100u) << "no weapon: never marked, whatever the target class";
}

TEST_F(VehicleTypeRatingTest, ASoftTypeWithAGunIsMarkedAndWithoutOneIsNot) {
    // Built on the truck, not through plant, because the test needs a type of target class 2.
    // TearDown puts the row back all the same.
    VehicleType& t = mutableVehicleTypeTable()[kPlantedRow];
    t = vehicleTypeRow(kTruckRow);
    t.row = kPlantedRow;
    ASSERT_EQ(t.targetClass, 2u);
    EXPECT_EQ(rate(kPlantedRow).classCode, 100u);
    // The halftrack's machine gun and its rounds on the truck.
    const VehicleType& halftrack = vehicleTypeRow(kHalftrackRow);
    for (const ComponentRecord& c : halftrack.components)
        if (vehicleSystemRow(c.systemCode).category == 1) {
            // componentCount(t) is the place just after the truck's own components, so none of
            // them is overwritten. Only the first weapon found is taken.
            t.components[componentCount(t)] = c;
            break;
        }
    t.rack = halftrack.rack;
    const Rating armed = rate(kPlantedRow);
    EXPECT_GT(armed.antiPersonnel, 0.0f);
    EXPECT_EQ(armed.classCode, 5u);
}

TEST_F(VehicleTypeRatingTest, DischargersRaiseTheProtectionByTheirRating) {
    VehicleType& t = plant({});
    const Rating without = rate(kPlantedRow);
    addSystem(t, kDischargerCode);
    const Rating with = rate(kPlantedRow);
    const ChargeStoreFacts store = chargeStoreFacts(0);
    // The expected factor is worked out from the same store and launch speed, those of row 0, so
    // the test still holds if their values are changed.
    const float discharger = rateDischargerRow(store.storeKey, smokeDischargerRow(0).launchSpeed,
                                               float(store.multiplier), float(store.count));
    // Both must exceed 1: with a factor of 1, or with nothing above 1 to multiply, the comparison
    // below would hold even if the dischargers were ignored.
    ASSERT_GT(discharger, 1.0f);
    ASSERT_GT(without.protection, 1.0f);
    // Only the part above 1 is multiplied: a protection of 3 with a factor of 1.2 would become 1 +
    // 2 x 1.2 = 3.4.
    EXPECT_NEAR(with.protection - 1.0f, (without.protection - 1.0f) * discharger, 1e-4f);
}

TEST_F(VehicleTypeRatingTest, ThinnerArmourProtectsLessAndAStandingTypeDoesNotMove) {
    VehicleType& t = plant({});
    const Rating armoured = rate(kPlantedRow);
    // All plates go down to a quarter of their thickness. The rating falls but stays at 1 or more,
    // unlike protectionFigure, which reaches 0 without armour.
    for (ArmourPlate& p : t.plates) p.thicknessMm *= 0.25f;
    const Rating thin = rate(kPlantedRow);
    EXPECT_LT(thin.protection, armoured.protection);
    EXPECT_GE(thin.protection, 1.0f);
    t.maxSpeed = 0.0f;
    EXPECT_EQ(rate(kPlantedRow).mobility, 0.0f);
}

}  // namespace
