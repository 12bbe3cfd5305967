// The world part of a crew-served piece: set-up and packing, limbering,
// laying and turning, the abandonment check, recoil and the journal schedule.
#include <gtest/gtest.h>

#include <cmath>

#include "weapons/blast/explosion.h"
#include "weapons/crew_served/crew_served_test_support.h"
#include "weapons/weapon_random.h"

namespace {
using namespace crewtest;

// Builds pieces with chosen figures, gives them orders and steps them frame by frame, then reads
// back state, angles, place and the records they posted to the recording world. Weight decides how
// a piece starts: light ones packed, heavy ones deployed, and limbered if they belong to a
// formation and are not anti-aircraft guns. Orders such as setAimAngles or turnTo only set what is
// still to go; run lets the updates work it off. Where chance has a part, as with droop, tilt and
// flame, the tests check a range or a frequency instead of one value.
constexpr float kDegree = 0.017453292f;

class DeployedWeaponTest : public CrewServedFixture {};

TEST_F(DeployedWeaponTest, ALightGunStartsPackedAndDeploysOnceWithOneStateRecord) {
    PieceUnderTest gun({.weightKg = 40.0f});
    EXPECT_FALSE(gun.isDeployed());
    // Construction alone has already entered the piece in the packed list; deploying moves it to
    // the other one.
    ASSERT_EQ(world.second.size(), 1u);
    EXPECT_TRUE(world.first.empty());
    gun.deploy();
    EXPECT_TRUE(gun.isDeployed());
    EXPECT_EQ(world.first.size(), 1u);
    EXPECT_TRUE(world.second.empty());
    EXPECT_EQ(world.count("state"), 1u);
    // Deploying again changes nothing: no second state record, no second entry in the list.
    gun.deploy();
    EXPECT_EQ(world.count("state"), 1u);
    EXPECT_EQ(world.first.size(), 1u);
}

// The figures a piece is built with, and the state it must be in straight after construction,
// before any order or update.
struct WeightCase {
    float weightKg;
    int8_t formation;
    bool antiAircraft;
    bool deployed;
    DeployedWeaponState state;
};

class PieceWeightTest : public CrewServedFixture, public ::testing::WithParamInterface<WeightCase> {};

TEST_P(PieceWeightTest, WeightDecidesTheMapAndFormationPiecesStartLimbered) {
    const WeightCase c = GetParam();
    PieceFigures f;
    f.weightKg = c.weightKg;
    f.antiAircraft = c.antiAircraft;
    PieceUnderTest piece(f, c.formation);
    EXPECT_EQ(piece.isDeployed(), c.deployed);
    EXPECT_EQ(piece.state(), c.state);
}

// Being on the map and being limbered are separate things, so the limbered cases have deployed set
// as well. Formation 3 limbers a gun of 1500 kg, but not when it is an anti-aircraft gun.
INSTANTIATE_TEST_SUITE_P(
    Weights, PieceWeightTest,
    ::testing::Values(WeightCase{1500.0f, 0, false, true, DeployedWeaponState::Ready},
                      WeightCase{1500.0f, 3, false, true, DeployedWeaponState::Limbered},
                      WeightCase{1500.0f, 3, true, true, DeployedWeaponState::Ready},
                      // 100.9 kg truncates to 100: light, and below 101 kg it never limbers.
                      WeightCase{100.9f, 3, false, false, DeployedWeaponState::Ready},
                      WeightCase{101.0f, 3, false, true, DeployedWeaponState::Limbered}));

TEST_F(DeployedWeaponTest, AHeavyGunLimbersUnforcedAndLeavesTheMapOnlyWhenForced) {
    PieceUnderTest gun({.weightKg = 1500.0f}, 2);
    // With a formation number of 2 the gun starts limbered, so this first call unlimbers it.
    gun.deploy();
    EXPECT_EQ(gun.state(), DeployedWeaponState::Ready);
    gun.pack(false);
    EXPECT_EQ(gun.state(), DeployedWeaponState::Limbered);
    EXPECT_TRUE(gun.isDeployed());
    gun.pack(true);
    EXPECT_FALSE(gun.isDeployed());
    EXPECT_EQ(world.second.size(), 1u);
}

TEST_F(DeployedWeaponTest, LettingGoKeepsALimberedGunLimberedAndStopsLaying) {
    PieceUnderTest gun({.weightKg = 1500.0f}, 2);
    gun.setOwner(fakeSoldier());
    EXPECT_TRUE(gun.DeployedWeapon::detachFromOwner(false));
    EXPECT_EQ(gun.state(), DeployedWeaponState::Limbered);
    EXPECT_EQ(gun.DeployedWeapon::owner(), nullptr);

    // Formation 0 lets this gun start ready. Letting go while it is being laid drops the traverse
    // still to go and does not carry it on without a crew.
    PieceUnderTest laid({.weightKg = 1500.0f});
    laid.setAimAngles(0.2f, 0.1f);
    EXPECT_EQ(laid.state(), DeployedWeaponState::Laying);
    laid.DeployedWeapon::detachFromOwner(false);
    EXPECT_EQ(laid.state(), DeployedWeaponState::Ready);
    EXPECT_EQ(laid.traverseToGo, 0.0f);
}

TEST_F(DeployedWeaponTest, AKnockedOutPieceIsOutOfActionAndNeverATarget) {
    PieceUnderTest gun({.weightKg = 1500.0f});
    gun.setOwner(fakeSoldier());
    // The same question is asked before and after the knock-out, so the change in the answer can
    // only come from the knock-out.
    EXPECT_TRUE(gun.isTargetFor(1, false, 0));
    gun.knockOut(nullptr);
    EXPECT_FALSE(gun.isInAction());
    EXPECT_FALSE(gun.isTargetFor(1, false, 0));
    // The owner let go of it.
    EXPECT_EQ(gun.DeployedWeapon::owner(), nullptr);
}

TEST_F(DeployedWeaponTest, AimWithinHalfADegreeIsLaidAndClearsWhatWasLeft) {
    PieceUnderTest gun({.weightKg = 1500.0f});
    // A leftover traverse is planted here. If aimAt only reported the piece as laid and left this
    // alone, the barrel would swing away from the target again.
    gun.traverseToGo = 0.3f;
    // A point 100 m out and half a degree off the barrel's line, about 0.87 m to the side.
    const Vec3 nearlyAhead(100.0f * std::cos(0.5f * kDegree), 100.0f * std::sin(0.5f * kDegree), 0.0f);
    EXPECT_EQ(gun.aimAt(nearlyAhead), 0u);
    EXPECT_EQ(gun.traverseToGo, 0.0f);
}

TEST_F(DeployedWeaponTest, APointBehindTurnsThePieceThenItLaysAndRests) {
    // A heavy piece that cannot limber, with a fast carriage, so the whole turn fits into the time
    // run below.
    PieceUnderTest gun({.weightKg = 1500.0f, .carriageRate = 3.0f, .limbers = false});
    gun.setOwner(fakeSoldier());
    gun.traverse = 0.1f;
    // The point lies about 177 degrees round, far outside the 20 degrees the barrel can traverse,
    // so the carriage itself has to turn, by roughly 3.09 rad.
    EXPECT_EQ(gun.aimAt(Vec3(-100.0f, 5.0f, 0.0f)), 2u);
    EXPECT_EQ(gun.state(), DeployedWeaponState::Turning);
    // The barrel comes back to the carriage's axis while the piece turns.
    EXPECT_NEAR(gun.traverseToGo, -0.1f, 1e-6f);
    run(gun, 20000);
    EXPECT_EQ(gun.state(), DeployedWeaponState::Ready);
    EXPECT_NEAR(gun.traverse, 0.0f, 1e-5f);
    EXPECT_TRUE(gun.turnedInPlace);
}

TEST_F(DeployedWeaponTest, ALimberedGunAskedToAimBehindDoesNotTurn) {
    PieceUnderTest gun({.weightKg = 1500.0f}, 2);
    ASSERT_EQ(gun.state(), DeployedWeaponState::Limbered);
    // The answer is 2, as for a gun that starts turning, so the caller cannot tell from it that
    // nothing moves. State and turnToGo show that no turn was begun.
    EXPECT_EQ(gun.aimAt(Vec3(-100.0f, 0.0f, 0.0f)), 2u);
    EXPECT_EQ(gun.state(), DeployedWeaponState::Limbered);
    EXPECT_EQ(gun.turnToGo, 0.0f);
}

TEST_F(DeployedWeaponTest, LayingSpendsTheFirstFramesOnTraverseOnly) {
    PieceUnderTest gun({.weightKg = 1500.0f});
    // Both angles are ordered together but worked off one after the other. After 100 ms only the
    // traverse has moved; two more seconds see both finished.
    gun.setAimAngles(0.2f, 0.1f);
    run(gun, 100);
    EXPECT_GT(gun.traverse, 0.0f);
    EXPECT_EQ(gun.elevation, 0.0f);
    run(gun, 2000);
    EXPECT_EQ(gun.state(), DeployedWeaponState::Ready);
    EXPECT_NEAR(gun.elevation, 0.1f, 1e-5f);
}

TEST_F(DeployedWeaponTest, TurningRateHasAPlanningFloorAndATenthWithoutCrew) {
    const float slow = 0.01f;
    PieceUnderTest planned({.weightKg = 1500.0f, .carriageRate = slow});
    // In a planning phase a piece turns at no less than 1.0471976 rad, or 60 degrees, a second.
    // Half a second therefore covers 0.5236 rad, where the carriage rate of 0.01 alone would give
    // 0.005.
    world.planning = true;
    planned.turnTo(1.0f);
    run(planned, 500);
    EXPECT_NEAR(planned.heading(), 0.5f * 1.0471976f, 1e-3f);

    // The planning floor has to be off for this part, or it would hide the slower rate. Nobody
    // owns this piece, so it turns at 1.0 x 0.1 rad a second.
    world.planning = false;
    PieceUnderTest unserved({.weightKg = 1500.0f, .carriageRate = 1.0f});
    unserved.turnTo(1.0f);
    run(unserved, 1000);
    EXPECT_NEAR(unserved.heading(), 0.1f, 1e-3f);
}

TEST_F(DeployedWeaponTest, TheAbandonmentCheckSparesAPieceWhoseTeamStillFights) {
    PieceUnderTest gun({.weightKg = 1500.0f});
    // The run is long enough for the abandonment check to come round. The second run is just as
    // long, so the missing team is the only difference between them.
    run(gun, 6000, 100);
    EXPECT_EQ(gun.state(), DeployedWeaponState::Ready);
    world.hasTeam = false;
    run(gun, 6000, 100);
    EXPECT_EQ(gun.state(), DeployedWeaponState::Abandoned);
    // An abandoned barrel droops to between 40 and 60 per cent of the lowest elevation.
    EXPECT_LE(gun.elevation, -0.4f * 10.0f * kDegree + 1e-5f);
    EXPECT_GE(gun.elevation, -0.6f * 10.0f * kDegree - 1e-5f);
}

// The barrel is the number handed in, which may lie outside the springs; spring is the one that
// has to take the kick and applied the velocity it must then have, 0 for a kick that is ignored.
struct KickCase {
    int32_t barrel;
    float kick;
    uint32_t spring;
    float applied;
};

class RecoilKickTest : public CrewServedFixture, public ::testing::WithParamInterface<KickCase> {};

TEST_P(RecoilKickTest, KicksBelowTheThresholdAreIgnoredAndLargeOnesLimited) {
    const KickCase c = GetParam();
    PieceUnderTest gun({.weightKg = 1500.0f});
    gun.applyRecoilKick(c.barrel, c.kick);
    // The springs that were not meant must stay at exactly zero, so a kick that reached a
    // neighbour would fail here.
    for (uint32_t i = 0; i < DeployedWeapon::kRecoilSprings; ++i)
        EXPECT_EQ(gun.recoilSprings[i].velocity, i == c.spring ? c.applied : 0.0f) << i;
    // An ignored kick must not be posted either, since nothing has changed that the journal would
    // need.
    EXPECT_EQ(world.count("recoil"), c.applied != 0.0f ? 1u : 0u);
}

// A kick of -0.05 is too small and does nothing, and -50 is cut to -10. Barrel numbers outside the
// range still land on a spring: 7 on spring 3, -4 on spring 0.
INSTANTIATE_TEST_SUITE_P(Kicks, RecoilKickTest,
                         ::testing::Values(KickCase{0, -0.05f, 0, 0.0f}, KickCase{1, -50.0f, 1, -10.0f},
                                           KickCase{7, -2.0f, 3, -2.0f}, KickCase{-4, -2.0f, 0, -2.0f}));

TEST_F(DeployedWeaponTest, AKickDecaysWithinASecond) {
    PieceUnderTest gun({.weightKg = 1500.0f});
    gun.applyRecoilKick(0, -5.0f);
    // The kick gives the spring a velocity, not a displacement, so it takes some frames before the
    // value moves. It must be clearly out after 50 ms and back near zero 1.5 seconds later.
    run(gun, 50);
    EXPECT_LT(gun.recoilSprings[0].value, -0.01f);
    run(gun, 1500);
    EXPECT_NEAR(gun.recoilSprings[0].value, 0.0f, 0.01f);
}

TEST_F(DeployedWeaponTest, APackedPiecePostsOnlyPositions) {
    PieceUnderTest gun({.weightKg = 40.0f});
    // The aim is changed on purpose: a packed piece must keep its angles to itself.
    gun.setAimAngles(0.3f, 0.1f);
    run(gun, 100);
    gun.place() = Vec3(5.0f, 0.0f, 0.0f);
    run(gun, 100);
    // One position is posted at the start and one after the move. The total of two records proves
    // that nothing of another kind was posted.
    EXPECT_EQ(world.count("position"), 2u);
    EXPECT_EQ(world.posts.size(), 2u);
}

TEST_F(DeployedWeaponTest, ADeployedPiecePostsAnglesAtMostEveryTwentyMilliseconds) {
    PieceUnderTest gun({.weightKg = 1500.0f, .traverseRate = 1.0f});
    gun.setAimAngles(0.3f, 0.0f);
    // Frames of 5 ms are shorter than the posting interval, so the limit can show: 20 updates give
    // 100 / 20 = 5 postings.
    run(gun, 100, 5);
    // One posting at once, then one each 20 ms while the traverse moves.
    EXPECT_EQ(world.count("traverse"), 5u);
    // The owner does not change during the run, so the first posting is the only one.
    EXPECT_EQ(world.count("owner"), 1u);
}

TEST_F(DeployedWeaponTest, AKnockedOutGunDroopsTiltsAndSinks) {
    PieceUnderTest gun({.weightKg = 1500.0f});
    // Starting at a height of 1, the gun must end between 0.8 and 0.9, having sunk by 0.1 to 0.2.
    gun.place() = Vec3(0.0f, 0.0f, 1.0f);
    gun.knockOut(nullptr);
    EXPECT_LE(gun.elevation, -7.0f * kDegree + 1e-5f);
    EXPECT_GE(gun.elevation, -10.0f * kDegree - 1e-5f);
    EXPECT_GE(gun.place().z, 0.8f - 1e-5f);
    EXPECT_LE(gun.place().z, 0.9f + 1e-5f);
    // A rotation by an angle a has w = cos(a / 2), so the tilt is twice the arc cosine of w; for
    // 10 degrees w is about 0.9962. The absolute value treats q and -q as the same rotation, and
    // the minimum keeps a w rounded to just above 1 from giving a NaN.
    const float tilt = 2.0f * std::acos(std::min(1.0f, std::fabs(gun.orientation.w)));
    EXPECT_GE(tilt, 10.0f * kDegree - 1e-4f);
    EXPECT_LE(tilt, 15.0f * kDegree + 1e-4f);
}

struct BulkCase {
    bool moved, turned;
    float bulk;
};

class BulkTest : public CrewServedFixture, public ::testing::WithParamInterface<BulkCase> {};

TEST_P(BulkTest, AnEmplacedPieceIsSmallerThanItsWeight) {
    const BulkCase c = GetParam();
    PieceUnderTest gun({.weightKg = 1000.0f});
    gun.movedInPlay = c.moved;
    gun.turnedInPlace = c.turned;
    EXPECT_NEAR(gun.effectiveBulk(), c.bulk, 0.5f);
}

// For 1000 kg the untouched piece counts as 1000^0.75 = 177.83 and one that has only turned as
// 1000^0.85 = 354.81. Once it has been moved, its full weight counts.
INSTANTIATE_TEST_SUITE_P(Bulk, BulkTest,
                         ::testing::Values(BulkCase{false, false, 177.83f}, BulkCase{false, true, 354.81f},
                                           BulkCase{true, false, 1000.0f}));

struct FlameCase {
    float weightKg;
    float chance;
};

class FlameKnockOutTest : public CrewServedFixture, public ::testing::WithParamInterface<FlameCase> {};

TEST_P(FlameKnockOutTest, FlameKnocksOutLightPiecesMoreOften) {
    const FlameCase c = GetParam();
    // The fixed seed makes the count the same on each run, so this test does not fail by chance.
    seedWeaponRandom(11);
    PieceUnderTest piece({.weightKg = c.weightKg});
    constexpr int kTrials = 20000;
    int knocked = 0;
    for (int i = 0; i < kTrials; ++i) {
        // Built anew for each trial, because takeRoundStrike may write to the strike it is given.
        DeployedWeapon::RoundStrike flame{.penetratorType = 11};
        float speedFactor = 0.0f;
        // The flame passes on whether or not it knocks the piece out, so the effect has to be read
        // from the state.
        EXPECT_EQ(piece.takeRoundStrike(flame, speedFactor), DeployedWeapon::StrikeResult::Passed);
        if (piece.state() == DeployedWeaponState::KnockedOut) {
            ++knocked;
            // Back into action, or the first hit would be counted again in each trial after it.
            piece.setState(DeployedWeaponState::Ready);
        }
    }
    // For a chance of 0.0349 about 698 knock-outs in 20000 are expected. The standard deviation of
    // the share is about 0.0013, so the tolerance of 0.005 leaves room for nearly four of them.
    EXPECT_NEAR(double(knocked) / kTrials, c.chance, 0.005);
}

INSTANTIATE_TEST_SUITE_P(Flame, FlameKnockOutTest,
                         ::testing::Values(FlameCase{30.0f, 0.0349f}, FlameCase{8000.0f, 0.01f}));

TEST_F(DeployedWeaponTest, AShieldedGunTurnsWeakRoundsAndSlowsStrongOnes) {
    PieceUnderTest gun({.weightKg = 600.0f});
    float speedFactor = 0.0f;
    DeployedWeapon::RoundStrike weak{.massKg = 0.01f, .speed = 800.0f, .penetration = 6.0f};
    EXPECT_EQ(gun.takeRoundStrike(weak, speedFactor), DeployedWeapon::StrikeResult::Glanced);
    // A glancing round keeps its speed; only the stronger one below is slowed.
    EXPECT_EQ(weak.speed, 800.0f);
    DeployedWeapon::RoundStrike strong{.massKg = 0.01f, .speed = 800.0f, .penetration = 16.0f};
    EXPECT_EQ(gun.takeRoundStrike(strong, speedFactor), DeployedWeapon::StrikeResult::Absorbed);
    // The factor is about 0.61, so the round goes from 800 to roughly 490. The new speed is
    // written into the strike itself and the factor handed back beside it.
    EXPECT_NEAR(speedFactor, std::pow(0.5f, 0.70710677f), 1e-5f);
    EXPECT_NEAR(strong.speed, 800.0f * speedFactor, 1e-3f);
    // A high-explosive round of a light class bursts on the surface.
    DeployedWeapon::RoundStrike shell{.explosiveFiller = true, .penetrationClassValue = 1};
    EXPECT_EQ(gun.takeRoundStrike(shell, speedFactor), DeployedWeapon::StrikeResult::StoppedAtSurface);
}

TEST_F(DeployedWeaponTest, ABlastFromItsOwnSideOrTooWeakNeverHarmsIt) {
    PieceUnderTest gun({.weightKg = 30.0f});
    Explosion big;
    big.chargeMass = 1000.0f;
    big.position = Vec3(1.0f, 0.0f, 0.0f);
    // The same explosion is used again at the end, from side 2, and then puts the piece out of
    // action. That shows it was the side that spared it here and not too small a charge.
    gun.onBlast(big, gun.side(), nullptr);
    EXPECT_TRUE(gun.isInAction());
    Explosion far;
    far.chargeMass = 0.1f;
    far.position = Vec3(500.0f, 0.0f, 0.0f);
    gun.onBlast(far, 2, nullptr);
    EXPECT_TRUE(gun.isInAction());
    gun.onBlast(big, 2, nullptr);
    EXPECT_FALSE(gun.isInAction());
}

TEST_F(DeployedWeaponTest, AnExecutionPhaseGunFollowsItsGunnerAtWalkingPace) {
    // The owner is what makes the gun follow: its place is taken from the gunner's frame, which
    // the recording world answers from gunnerAt.
    PieceUnderTest gun({.weightKg = 1500.0f}, 2);
    gun.setOwner(fakeSoldier());
    world.gunnerAt = Vec3(30.0f, 0.0f, 0.0f);
    run(gun, 1000);
    // 1 m/s and no further; the wheels turn 2.6 rad per metre.
    EXPECT_NEAR(gun.place().x, 1.0f, 0.02f);
    // Only the last frame's turn is kept: at 1 m/s a 10 ms frame covers 0.01 m, which makes 0.026
    // rad.
    EXPECT_NEAR(gun.lastWheelTurn, 2.6f * 0.01f, 1e-4f);
    EXPECT_TRUE(gun.movedInPlay);

    world.planning = true;
    run(gun, 10);
    // In a planning phase it jumps to the gunner at once (he stands 1 m ahead of it).
    EXPECT_NEAR(gun.place().x, 31.0f, 1e-3f);
}

TEST_F(DeployedWeaponTest, ALimberedGunIsTowedBehindItsCrewsVehicleAndUnlimbersWhereItStands) {
    PieceUnderTest gun({.weightKg = 1500.0f}, 2);
    ASSERT_EQ(gun.state(), DeployedWeaponState::Limbered);
    gun.setOwner(fakeSoldier());
    auto* truck = reinterpret_cast<Vehicle*>(fakeSoldier());  // only compared, never entered
    world.towVehicle = truck;
    world.towed.position = Vec3(20.0f, 5.0f, 0.0f);
    world.towed.heading = 1.0f;
    world.towed.speed = 10.0f;
    // A single frame is enough, because a towed gun takes the trailer's pose as it stands and does
    // not move towards it.
    run(gun, 10);
    EXPECT_EQ(gun.place(), Vec3(20.0f, 5.0f, 0.0f));
    EXPECT_NEAR(gun.heading(), 1.0f, 1e-5f);
    // Towed wheels turn -0.0026 x speed x ms; the tow rides 0.7 model radii behind.
    EXPECT_NEAR(gun.lastWheelTurn, -0.0026f * 10.0f * 10.0f, 1e-5f);
    // With no model loaded the radius counts as 1, so the distance asked for is 0.7 itself.
    EXPECT_NEAR(world.askedTowDistance, 0.7f, 1e-5f);
    EXPECT_TRUE(gun.isInsideVehicle());

    // The crew gets down and the gun is unlimbered at their feet.
    world.towVehicle = nullptr;
    world.gunnerAt = Vec3(22.0f, 5.0f, 0.0f);
    gun.deploy();
    EXPECT_EQ(gun.state(), DeployedWeaponState::Ready);
    // Further updates must not limber the gun again now that its owner no longer rides in a
    // vehicle.
    run(gun, 100);
    EXPECT_EQ(gun.state(), DeployedWeaponState::Ready);
}

TEST_F(DeployedWeaponTest, SnowSinksAPiecePlacedByItsCrew) {
    PieceUnderTest gun({.weightKg = 1500.0f}, 2);
    gun.setOwner(fakeSoldier());
    // The planning phase puts the piece at its gunner within one frame. He stands at height 0, so
    // a cover 0.17 deep leaves the gun at -0.17.
    world.planning = true;
    world.coverDepth = 0.17f;
    run(gun, 10);
    EXPECT_NEAR(gun.place().z, -0.17f, 1e-5f);
}

}  // namespace
