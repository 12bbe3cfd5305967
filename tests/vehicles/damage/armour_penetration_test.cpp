// The armour test: faces and corners of the hull box, decals, plate figures,
// the ratio, hardness at start-up, and the estimates a firer makes.
#include <gtest/gtest.h>

#include <cmath>

#include "vehicles/damage/armour_estimates.h"
#include "vehicles/damage/armour_penetration.h"
#include "vehicles/damage/armour_tables.h"
#include "weapons/ammunition_table.h"
#include "weapons/penetration.h"
#include "weapons/projectile.h"

namespace {

// A hull box 6 m long, 2 m wide and 2 m high about the origin.
BoxFaceInput hullBoxInput(const Vec3& point, const Vec3& direction, uint32_t row) {
    // The bounds go in pairs for x, y and z. The front is at x = 3, the left side at y = 1 and the
    // roof at z = 2. The direction is the way the round flies, so a shot at the front points
    // towards negative x.
    BoxFaceInput in;
    in.box = AlignedBox(-3.0f, 3.0f, -1.0f, 1.0f, 0.0f, 2.0f);
    in.point = point;
    in.direction = direction;
    in.armourModelRow = row;
    in.locationKind = 1;
    return in;
}

// Positions are judged as fractions of the box. Across the front, y = 0.7 lies at (0.7 + 1) / 2 =
// 0.85, beyond 0.76, and is a corner, while y = 0.4 lies at 0.70 and is still front. Along a side,
// x = 2 is 1 / 6 = 0.17 back from the front, inside the 0.45, and x = -1 is 0.67 back, outside it.
// Rear, roof and floor have no corners, however near the edge.
TEST(ArmourBoxFaces, RowElevenTurnsPointsNearTheFrontEdgesIntoCorners) {
    struct Case {
        Vec3 point, direction;
        uint32_t face;
    };
    // Corner fractions 0.45, 0.24, 0.76, 0.45: the 24 % of the front next to
    // each side and the front 45 % of each side belong to the corners.
    const Case cases[] = {
        {{3.0f, 0.0f, 1.0f}, {-1, 0, 0}, kFaceFront},
        {{3.0f, 0.7f, 1.0f}, {-1, 0, 0}, kFaceFrontLeftCorner},
        {{3.0f, -0.7f, 1.0f}, {-1, 0, 0}, kFaceFrontRightCorner},
        {{3.0f, 0.4f, 1.0f}, {-1, 0, 0}, kFaceFront},
        {{2.0f, 1.0f, 1.0f}, {0, -1, 0}, kFaceFrontLeftCorner},
        {{2.0f, -1.0f, 1.0f}, {0, 1, 0}, kFaceFrontRightCorner},
        {{-1.0f, 1.0f, 1.0f}, {0, -1, 0}, kFaceLeft},
        {{-1.0f, -1.0f, 1.0f}, {0, 1, 0}, kFaceRight},
        {{-3.0f, 0.9f, 1.0f}, {1, 0, 0}, kFaceRear},
        {{2.5f, 0.9f, 2.0f}, {0, 0, -1}, kFaceTop},
        {{2.5f, -0.9f, 0.0f}, {0, 0, 1}, kFaceBottom},
    };
    for (const Case& c : cases) {
        // Adds the point to any failure message, since the cases share the same checks.
        SCOPED_TRACE(::testing::Message() << c.point.x << " " << c.point.y << " " << c.point.z);
        const BoxFaceResult r = findBoxFace(hullBoxInput(c.point, c.direction, 11));
        ASSERT_TRUE(r.found);
        EXPECT_EQ(r.face, c.face);
    }
}

// Sub-faces number the parts of one face, and 0 means that the face is not split.
TEST(ArmourBoxFaces, ShapeOneSplitsTheFrontAtItsBandButNotTheSides) {
    // Row 11 has shape 1 with band 0.5: the upper half of the front is sub-face 2.
    EXPECT_EQ(findBoxFace(hullBoxInput({3.0f, 0.0f, 1.5f}, {-1, 0, 0}, 11)).subFace, 2u);
    // Height 0.5 is 0.25 of the box, below the band at 0.5, and gives 1. The next check takes
    // height 1.5, above the band, on the side and still expects 0.
    EXPECT_EQ(findBoxFace(hullBoxInput({3.0f, 0.0f, 0.5f}, {-1, 0, 0}, 11)).subFace, 1u);
    EXPECT_EQ(findBoxFace(hullBoxInput({-1.0f, 1.0f, 1.5f}, {0, -1, 0}, 11)).subFace, 0u);
    // The roof splits into its front and rear halves.
    EXPECT_EQ(findBoxFace(hullBoxInput({1.0f, 0.0f, 2.0f}, {0, 0, -1}, 20)).subFace, 3u);
    // The middle of the roof is x = 0, so x = 1 belongs to the front half and x = -1 to the rear
    // half.
    EXPECT_EQ(findBoxFace(hullBoxInput({-1.0f, 0.0f, 2.0f}, {0, 0, -1}, 20)).subFace, 4u);
}

// Puts the same hit to findBoxFace twice with only the group flag changed, so the difference in
// the decal answer comes from that flag.
TEST(ArmourBoxFaces, DecalsAtSevenTenthsOfTheFrontOnlyForTheTanksGroup) {
    // A point inside the box at f = 0.7 along the front's axis (a sloped glacis).
    BoxFaceInput in = hullBoxInput({-3.0f + 0.7f * 6.0f, 0.0f, 1.95f}, {-1, 0, -0.05f}, 4);
    in.box = AlignedBox(-3.0f, 3.0f, -1.0f, 1.0f, 0.0f, 2.0f);
    // Measured from the rear the point is at (1.2 + 3) / 6 = 0.7 of the length. It lies inside the
    // box and not on its surface, and the front must still be the face found.
    in.point = {1.2f, 0.0f, 1.0f};
    in.direction = {-1.0f, 0.0f, 0.0f};
    in.tankContactGroup = true;
    BoxFaceResult tank = findBoxFace(in);
    ASSERT_EQ(tank.face, kFaceFront);
    EXPECT_TRUE(tank.decals);
    in.tankContactGroup = false;
    EXPECT_FALSE(findBoxFace(in).decals);
}

// The round comes down steeply onto the roof, so the plain answer is the top. With the ricochet
// flag set and no turret on the type, neither roof nor floor may be returned.
TEST(ArmourBoxFaces, ARicochetOnTheRoofOfATurretlessHullTakesASideFromTheStretchedBox) {
    BoxFaceInput in = hullBoxInput({0.0f, 0.5f, 2.0f}, {0.0f, -0.2f, -1.0f}, 20);
    in.ricocheted = true;
    in.typeHasTurret = false;
    const BoxFaceResult r = findBoxFace(in);
    EXPECT_NE(r.face, kFaceTop);
    EXPECT_NE(r.face, kFaceBottom);
    // The height is taken within finalBox, the box as the search left it. In the box passed in,
    // the roof point would be at 2 / 2 = 1.0, so a value near 0.5 shows that the stretching was
    // applied.
    const float h = (r.p.z - r.finalBox.minZ) / (r.finalBox.maxZ - r.finalBox.minZ);
    EXPECT_NEAR(h, 0.5f, 0.01f);
    // Without the ricochet it stays the roof.
    in.ricocheted = false;
    EXPECT_EQ(findBoxFace(in).face, kFaceTop);
}

// The point is on the edge shared by front and left, and the direction is the same for both axes.
// Enlarging the box never separates the two planes, so without a limit the search would not end.
TEST(ArmourBoxFaces, AnEdgeOnTheDiagonalEndsItsEnlargementsAtTheLimit) {
    // Straight down the diagonal of a vertical edge: two planes stay equally near.
    const BoxFaceResult r = findBoxFace(hullBoxInput({3.0f, 1.0f, 1.0f}, {-1, -1, 0}, 4));
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.enlargements, kMaxBoxEnlargements);
    // Both faces are equally near, so either one is a right answer and callers should not depend
    // on which it is.
    EXPECT_TRUE(r.face == kFaceFront || r.face == kFaceLeft);
}

// The two layers count as the mean of their plain sum and a power-law sum. For 50 and 30 mm that
// is (80 + 66.3) / 2, about 73.2 mm, and the 1.22 of material 11 raises it to about 89.3.
TEST(ArmourFigures, ASecondLayerCombinesAndACombinedMaterialCountsMore) {
    ArmourPlate p;
    p.material = 11;
    p.thicknessMm = 50.0f;
    EXPECT_FLOAT_EQ(combinedThickness(p), 50.0f);  // no second layer: the material's byte is left alone
    p.secondThicknessMm = 30.0f;
    const float expected = (80.0f + std::pow(std::pow(50.0f, 1.4f) + std::pow(30.0f, 1.4f), 0.714f)) / 2.0f * 1.22f;
    EXPECT_NEAR(combinedThickness(p), expected, 1e-3f);
    p.material = 10;
    // Material 10 goes through the same combination without the 1.22.
    EXPECT_NEAR(combinedThickness(p), expected / 1.22f, 1e-3f);
}

// The ratio is passed in and not worked out from the other two figures, so both conditions can be
// tried apart. The ratio may be exactly 1.15, but the difference must stay below 20: 19 is near,
// 20 is not, even at a ratio of 1.1.
TEST(ArmourFigures, NearOnlyWithinFifteenPercentAndTwentyMillimetres) {
    EXPECT_TRUE(isNearPenetration(1.15f, 115.0f, 100.0f));
    EXPECT_FALSE(isNearPenetration(1.151f, 100.0f, 99.0f));
    EXPECT_FALSE(isNearPenetration(1.1f, 220.0f, 200.0f));
    EXPECT_TRUE(isNearPenetration(1.0f, 219.0f, 200.0f));
}

// Hardness falls as thickness grows, from 330 at 16 and 30 mm to 320 at 50 and 285 at 51. The
// change of material holds for a middle range: 30 and 50 mm become 11, while 16 and 51 mm stay 10.
TEST(ArmourFigures, NationClassThreeHardensAndTurnsMaterialTenIntoEleven) {
    struct Case {
        float mm;
        uint32_t material, hardness;
    };
    for (const Case& c : {Case{16, 10, 330}, Case{30, 11, 330}, Case{50, 11, 320}, Case{51, 10, 285}}) {
        // prepareArmourPlate rewrites the plate in place, so every case needs a fresh one of
        // material 10.
        ArmourPlate p;
        p.material = 10;
        p.thicknessMm = c.mm;
        prepareArmourPlate(p, 3);
        EXPECT_EQ(p.material, c.material) << c.mm;
        // The hardness is kept in the plate's value field.
        EXPECT_EQ(p.value, c.hardness) << c.mm;
    }
    ArmourPlate soft;
    soft.material = 1;  // an impact surface above 1.0
    soft.thicknessMm = 10.0f;
    prepareArmourPlate(soft, 3);
    EXPECT_EQ(soft.value, 250u);
}

TEST(ArmourFigures, EveryShippedPlateHasItsHardnessAfterStartUp) {
    const VehicleType& tank = vehicleTypeRow(1);
    ASSERT_GT(tank.plates[0].thicknessMm, 0.0f);
    for (const ArmourPlate& p : tank.plates) {
        // A location kind of 0 ends the list of plates in use. Plates without thickness before
        // that point are passed over, as no hardness is asked of them.
        if (p.locationKind == 0) break;
        if (p.thicknessMm > 0.0f) {
            EXPECT_GT(p.value, 0u);
        }
    }
}

// Sets up a kinetic round striking the front at 800 m/s, fired from 500 m ahead, and a hit record
// that points to it.
class ArmourRatio : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed seed makes the random part of the armour test the same on every run.
        seedVehicleDamageRandom(7);
        round.ammunitionType = 20;
        round.ammo = &ammunitionTableRow(20);
        round.velocity = Vec3(-800.0f, 0.0f, 0.0f);
        round.WorldObject::position = Vec3(3.0f, 0.0f, 1.0f);
        round.launchPoint = Vec3(503.0f, 0.0f, 1.0f);
        hit.projectile = &round;
    }
    Projectile round;
    VehicleHitRecord hit;
};

// With nothing to divide by, the ratio is a fixed 1000 and the test succeeds. The recorded
// penetration stays 0, so it cannot be used to work the ratio out again.
TEST_F(ArmourRatio, APlateOfNoThicknessAlwaysGivesAThousand) {
    PlateContext ctx;
    ctx.plate = defaultPlate();
    float ratio = 0.0f;
    EXPECT_TRUE(armourPenetrationTest(ctx, hit, false, &ratio, nullptr));
    EXPECT_FLOAT_EQ(ratio, 1000.0f);
    EXPECT_FLOAT_EQ(hit.lastPenetration, 0.0f);
}

TEST_F(ArmourRatio, AKineticRoundThatJustPiercesKeepsNoSpeed) {
    // penetrationRatio reads the penetration from the hit record, so it has to be set first. It
    // also slows the round that the record points to: at 80 against 80 nothing is left over and
    // the speed falls to 0.
    hit.lastPenetration = 80.0f;
    EXPECT_FLOAT_EQ(penetrationRatio(false, false, hit, 80.0f, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(round.velocity.length(), 0.0f);
}

TEST_F(ArmourRatio, AKineticRoundSlowsByWhatThePlateTook) {
    hit.lastPenetration = 160.0f;
    EXPECT_FLOAT_EQ(penetrationRatio(false, false, hit, 80.0f, 0.0f), 2.0f);
    // Of 160 mm the plate used 80, which leaves 0.5. Raised to 0.438 that is about 0.74, so the
    // round goes on at roughly 590 m/s.
    EXPECT_NEAR(round.velocity.length(), 800.0f * std::pow(0.5f, 0.438f), 0.05f);
}

TEST_F(ArmourRatio, AShapedChargeThatJustPiercesKeepsAlmostNoFactor) {
    // A copy is changed, so the shared ammunition table keeps its row.
    AmmunitionRow heat = *round.ammo;
    uint32_t shapedKind = 0;
    // Looks the kind up by its penetrator type instead of fixing its number. Kind 0 stands for not
    // found, and if several kinds match, the last one is used.
    for (uint32_t k = 0; k < kProjectileKinds; ++k)
        if (projectileKindTable[k].penetratorType == 3) shapedKind = k;
    ASSERT_NE(shapedKind, 0u);
    heat.projectileKind = shapedKind;
    round.ammo = &heat;
    hit.lastPenetration = 101.0f;
    const float r = penetrationRatio(false, false, hit, 100.0f, 0.0f);
    EXPECT_GT(r, 1.0f);
    // Against 100 mm a penetration of 101 leaves about one hundredth, which is why the bound is
    // 0.011. A shaped charge carries this loss in the hit record's factor.
    EXPECT_LT(hit.penetrationFactor, 0.011f);
    EXPECT_FLOAT_EQ(round.velocity.length(), 800.0f);  // the jet, not the round, loses
}

// Fires 200 rounds at each thickness and compares counts, because single results vary at random.
// The bounds leave room for a few odd results: over 190 through 40 mm, under 10 through 140 mm.
TEST_F(ArmourRatio, ThickerArmourIsPiercedLessOften) {
    int thin = 0, thick = 0;
    for (int i = 0; i < 200; ++i) {
        for (float mm : {40.0f, 140.0f}) {
            VehicleHitRecord h;
            h.projectile = &round;
            // A round that pierces is slowed, so its speed is restored each time. Otherwise later
            // shots would be weaker and both counts would drop.
            round.velocity = Vec3(-800.0f, 0.0f, 0.0f);
            PlateContext ctx;
            ctx.plate.material = 10;
            ctx.plate.thicknessMm = mm;
            ctx.plate.value = 260;
            if (armourPenetrationTest(ctx, h, false, nullptr, nullptr)) (mm < 100.0f ? thin : thick)++;
        }
    }
    EXPECT_GT(thin, 190);
    EXPECT_LT(thick, 10);
}

// The fourth argument picks hull (1) or turret (2). The turret estimate reports false for this
// type, and the figures for the whole type must then equal the hull's in both estimates.
TEST(ArmourEstimates, WithoutATurretTheHullFiguresStandAlone) {
    ArmourEstimate hl, hs, tl, ts;
    // The halftrack pattern has no turret.
    const uint32_t halftrack = 49;
    EXPECT_FALSE(armourEstimate(nullptr, halftrack, 1, 2, Vec3(100, 0, 0), false, tl, ts, 57.0f));
    EXPECT_TRUE(armourEstimate(nullptr, halftrack, 1, 1, Vec3(100, 0, 0), false, hl, hs, 57.0f));
    ArmourEstimate l, s;
    EXPECT_TRUE(vehicleTypeArmourEstimate(halftrack, 1, Vec3(100, 0, 0), l, s, false, 57.0f));
    EXPECT_FLOAT_EQ(l.armourMm, hl.armourMm);
    EXPECT_FLOAT_EQ(s.armourMm, hs.armourMm);
}

// The vector tells where the fire comes from: positive x is ahead, and negative and positive y are
// the two sides. The comparisons use the second of the two estimates returned.
TEST(ArmourEstimates, TheTankIsThickerInFrontThanAtTheSide) {
    ArmourEstimate fl, fs, sl, ss;
    ASSERT_TRUE(vehicleTypeArmourEstimate(1, 1, Vec3(100, 0, 0), fl, fs, false, 57.0f));
    ASSERT_TRUE(vehicleTypeArmourEstimate(1, 1, Vec3(0, -100, 0), sl, ss, false, 57.0f));
    EXPECT_GT(fs.armourMm, ss.armourMm);
    // Either side is a side.
    ArmourEstimate ol, os;
    ASSERT_TRUE(vehicleTypeArmourEstimate(1, 1, Vec3(0, 100, 0), ol, os, false, 57.0f));
    EXPECT_FLOAT_EQ(os.armourMm, ss.armourMm);
}

// The uncapped figure can pass 1, so a caller that needs a probability has to ask for the cap
// through the second flag.
TEST(ArmourEstimates, KillChanceIsCappedOnlyWhenAsked) {
    EXPECT_GT(impactKillChance(true, false, false, 1e6f, 4.0f), 1.0f);
    EXPECT_FLOAT_EQ(impactKillChance(true, true, false, 1e6f, 4.0f), 1.0f);
    EXPECT_NEAR(impactKillChance(false, false, true, 1e6f, 30.0f), 0.64f, 1e-3f);
}

// The chance depends on the first figure over the second. Just below 0.8 it is 0, at 0.8 it jumps
// straight to 0.4, and from 8 on it stays at 1.01, so a strong enough blast is certain.
TEST(ArmourEstimates, BlastCrewChanceRunsFromFourTenthsToOnePointOhOne) {
    EXPECT_FLOAT_EQ(blastCrewChance(0.79f * 30.0f, 30.0f), 0.0f);
    EXPECT_FLOAT_EQ(blastCrewChance(0.8f * 30.0f, 30.0f), 0.4f);
    EXPECT_NEAR(blastCrewChance(8.0f * 30.0f, 30.0f), 1.01f, 1e-5f);
    EXPECT_NEAR(blastCrewChance(80.0f * 30.0f, 30.0f), 1.01f, 1e-5f);
}

// Spot checks with literal figures, so a changed table entry has to be changed here too. The shape
// of model 11 is also what the sub-face case above depends on.
TEST(ArmourTables, FaceTablesReadAsGiven) {
    EXPECT_EQ(exitFaceOf(1), 6u);
    EXPECT_EQ(exitFaceOf(3), 5u);
    EXPECT_EQ(exitFaceOf(7), 8u);
    EXPECT_EQ(exitFaceOf(9), 0u);
    EXPECT_EQ(faceAfterTurn(3, 1), 6u);
    EXPECT_FLOAT_EQ(faceAdjacency(1, 2), 0.8f);
    EXPECT_FLOAT_EQ(faceAdjacency(4, 2), 0.2f);
    EXPECT_FLOAT_EQ(faceAdjacency(7, 3), 0.5f);
    EXPECT_FLOAT_EQ(faceAdjacency(6, 1), 0.0f);
    EXPECT_FLOAT_EQ(faceAdjacency(0, 6), 1.0f);
    EXPECT_EQ(armourModel(11).shape, 1u);
    EXPECT_FLOAT_EQ(armourModel(66).topBand, 0.522f);
    EXPECT_EQ(reactiveArmour(6).tandem, 650);
}

}  // namespace

namespace {

// Two current points give three entries. The gun's point at 3 m comes after the rest point at 1 m
// and is entered an extra time for it, marked 1, ahead of its own entry marked 0. The hull point,
// the same in both poses, is entered once.
TEST(MountPoses, APointOfTheTurnedGunFurtherAlongIsEnteredOnceForEachRestPointBeforeIt) {
    // The rest pose's gun lies at 1 m; turned, the gun is met at 3 m and the hull at 5 m in both.
    const std::vector<PosedHit> rest = {{0.1f, {1, 0, 0}}, {0.5f, {5, 0, 0}}};
    const std::vector<PosedHit> current = {{0.3f, {3, 0, 0}}, {0.5f, {5, 0, 0}}};
    const auto kept = mergeMountPoses(rest, current, 0.2f);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0], (std::pair<size_t, uint8_t>{0, 1}));
    EXPECT_EQ(kept[1], (std::pair<size_t, uint8_t>{0, 0}));
    EXPECT_EQ(kept[2], (std::pair<size_t, uint8_t>{1, 0}));
}

// The rest list runs out after the shared point at 2 m, and the merge has to go on through what
// remains of the current list.
TEST(MountPoses, CurrentPointsBeyondTheRestListAreKept) {
    // Turned, the gun adds a point the rest pose does not have at all.
    const std::vector<PosedHit> rest = {{0.2f, {2, 0, 0}}};
    const std::vector<PosedHit> current = {{0.2f, {2, 0, 0}}, {0.6f, {6, 0, 1}}};
    const auto kept = mergeMountPoses(rest, current, 0.2f);
    ASSERT_EQ(kept.size(), 2u);
    // The index refers to the current list, as the rest list has no entry 1.
    EXPECT_EQ(kept[1].first, 1u);
}

}  // namespace
