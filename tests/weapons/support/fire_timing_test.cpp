// The shared timing and round rules of fire missions.
#include <gtest/gtest.h>

#include <cmath>

#include "weapons/support/fire_timing.h"

// Checks the rule functions of fire missions directly against worked numbers: times, rounds,
// offsets, barrel load, stock and request status. No battery, world or clock stands behind them;
// pieces come from the artillery table by row number. Many tests fill one input struct and then
// change a field at a time, so an expectation rests on the assignments above it and the statements
// cannot be reordered freely.
TEST(FireTiming, LinkLevelAddsToTheCommunicationBase) {
    const uint32_t top = communicationBaseSeconds(100, 4);
    EXPECT_EQ(top, 16u);
    EXPECT_EQ(communicationBaseSeconds(100, 3), top + 60);
    EXPECT_EQ(communicationBaseSeconds(100, 1), top + 120);
    EXPECT_EQ(communicationBaseSeconds(100, 0), top + 150);
}

// The four flags together pick a code, and a higher code costs quality down to a floor of 70. The
// codes are not a sum over the flags, so a new combination needs its own expectation.
TEST(FireTiming, CommunicationQualityFromTheHeadquartersFlags) {
    EXPECT_EQ(linkDistanceCode(true, false, true, false), 0u);
    EXPECT_EQ(linkDistanceCode(false, true, false, true), 7u);
    EXPECT_EQ(linkDistanceCode(true, true, false, false), 11u);
    EXPECT_EQ(linkDistanceCode(false, false, true, true), 4u);
    EXPECT_EQ(linkDistanceCode(false, false, false, true), 45u);
    EXPECT_EQ(linkDistanceCode(false, false, false, false), 50u);
    EXPECT_EQ(communicationQuality(0), 100u);
    EXPECT_EQ(communicationQuality(11), 93u);
    EXPECT_EQ(communicationQuality(50), 70u);
    EXPECT_EQ(communicationQuality(1000), 70u);
}

TEST(FireTiming, ResponseSecondsFollowTheirSteps) {
    ResponseInputs in;
    in.quality = 100;
    in.linkLevel = 1;  // 16 + 120 = 136
    in.crewLevel = 2;  // 136 * 0.8 = 108.8 -> 108
    in.linkRow = 1;    // 108 * 0.9 = 97.2 -> 97
    in.assetSeconds = 150;
    EXPECT_EQ(responseSeconds(in), 247u);
    in.difficultyDelay = 0.6f;  // trunc(247 * 0.6)
    EXPECT_EQ(responseSeconds(in), 148u);
    in.delayClass = 3;
    // The class delay joins after the difficulty factor: 148 + 900 = 1048, where scaling it as
    // well would give trunc(1147 * 0.6) = 688.
    EXPECT_EQ(responseSeconds(in), 148u + 900u);
    in.offMap = false;
    EXPECT_EQ(responseSeconds(in), 148u + 300u);
    in.delayClass = 2;
    in.offMap = true;
    EXPECT_EQ(responseSeconds(in), 448u);
    in.engaged = true;
    EXPECT_EQ(responseSeconds(in), uint32_t(0.4 * 448));
    in.cancelling = true;  // a cancellation takes a tenth, engaged or not
    // 448 / 10 = 44.8, cut to 44. If the engaged factor applied on top, the result would be 17.
    EXPECT_EQ(responseSeconds(in), 44u);
}

TEST(FireTiming, RoundIntervalsBySetting) {
    const ArtilleryPieceRow& mortar = artilleryPieceRow(1);  // 30 and 18 a minute
    EXPECT_EQ(roundIntervalMs(mortar, 0), 2000u);
    EXPECT_EQ(roundIntervalMs(mortar, 1), 2000u);
    EXPECT_EQ(roundIntervalMs(mortar, 3), 6000u);  // max(3 x 2000, 3333)
    EXPECT_EQ(roundIntervalMs(mortar, 7), 18000u);
    EXPECT_EQ(roundIntervalMs(mortar, 8), 30000u);
    // The two rates are blended before the interval is taken: 14.4 + 6 = 20.4 rounds a minute, so
    // 2941 ms. Averaging the intervals instead would give 3066.
    EXPECT_EQ(roundIntervalMs(mortar, 2), uint32_t(60000.0 / (0.8 * 18 + 0.2 * 30)));
    const ArtilleryPieceRow& howitzer = artilleryPieceRow(6);  // 6 and 3 a minute
    // Three times 10000 ms outlasts the 20000 of the slower rate. Setting 7 stretches this by 1.5,
    // but the mortar's 6000 threefold.
    EXPECT_EQ(roundIntervalMs(howitzer, 3), 30000u);
    EXPECT_EQ(roundIntervalMs(howitzer, 7), 45000u);  // a long interval: 1.5 i
    // The empty row has no rates: one round a minute, not a division by zero.
    EXPECT_EQ(roundIntervalMs(artilleryPieceRow(0), 0), 60000u);
}

// The longer of the flight time and the interval divided by the pieces is taken, then a reaction
// of 10 s with a top link or 15 s without. At first 20 s of flight beats 2000 / 3 ms.
TEST(FireTiming, StepIntervalAddsLinkAndReaction) {
    StepInputs in;
    in.flightSeconds = 20;
    in.pieceRow = 1;
    in.pieceCount = 3;
    in.roundIntervalMs = 2000;
    in.requesterHasTopLink = true;
    in.crewLevel = 5;
    EXPECT_EQ(stepIntervalMs(in), 20000u + 10000u);
    in.requesterHasTopLink = false;
    EXPECT_EQ(stepIntervalMs(in), 35000u);
    in.flightSeconds = 0;
    in.roundIntervalMs = 90000;  // the interval per piece rules when it is longer
    EXPECT_EQ(stepIntervalMs(in), 30000u + 15000u);
    in.pieceRow = 16;  // salvo rows ignore it
    EXPECT_EQ(stepIntervalMs(in), 15000u);
}

// The share climbs from 0.3 at 0 to 1.0 at 200 and is capped there; halfway it is 0.3 + 0.7 / 2 =
// 0.65.
TEST(FireTiming, ShiftOfFireCostsAShareOfTheDelay) {
    EXPECT_FLOAT_EQ(shiftOfFireFactor(100.0f), 0.65f);
    EXPECT_FLOAT_EQ(shiftOfFireFactor(0.0f), 0.3f);
    EXPECT_FLOAT_EQ(shiftOfFireFactor(200.0f), 1.0f);
    EXPECT_FLOAT_EQ(shiftOfFireFactor(5000.0f), 1.0f);
}

TEST(FireTiming, AdjustingRounds) {
    AdjustingInputs in;
    in.forceAdjustBase = 0.4f;
    in.linkLevel = 4;
    in.crewLevel = 2;
    in.lowCount = 1;
    in.highCount = 3;
    in.rateSetting = 2;
    in.pieceClass = 5;
    // n = 1 + 0.4 * 2 = 1.8; a = 0; b = 1: trunc(2.8 + 0.5) = 3.
    EXPECT_EQ(adjustingRounds(in), 3);
    in.linkLevel = 2;  // p + 0.35; link factor 0.85: trunc(3.5 * 0.85 + 0.5) = 3
    in.linkFactor = 0.85f;
    // p is now 0.75, so n = 1 + 0.75 * 2 = 2.5, and b = 1 makes 3.5. Without the link factor the
    // result would be 4.
    EXPECT_EQ(adjustingRounds(in), 3);
    in.crewLevel = 0;  // +2 for a green crew
    EXPECT_EQ(adjustingRounds(in), 5);
    in.nearReferencePoint = true;
    // The three zero cases are tried alone: each field is put back before the next one changes.
    EXPECT_EQ(adjustingRounds(in), 0);
    in.nearReferencePoint = false;
    in.rateSetting = 5;
    EXPECT_EQ(adjustingRounds(in), 0);
    in.rateSetting = 2;
    in.pieceClass = 10;  // rockets never adjust
    EXPECT_EQ(adjustingRounds(in), 0);
}

// The value is (4.8 n + 26.7) n - 2.5 and grows with the argument: -2.5 at 0, 29 at 1, 120.8 at 3.
TEST(FireTiming, AimErrorShrinksWithTheLevel) {
    EXPECT_FLOAT_EQ(aimErrorDistance(0), -2.5f);
    EXPECT_FLOAT_EQ(aimErrorDistance(1), 29.0f);
    EXPECT_FLOAT_EQ(aimErrorDistance(3), (4.8f * 3 + 26.7f) * 3 - 2.5f);
}

// The caller passes the random draws in, which makes the offsets repeatable. On a line, (draw +
// index) / pieces is the fraction of the way to the far end, here 0.375 of (100, 50).
TEST(FireTiming, OffsetsInsideTheShape) {
    ShapeOffsetInputs line;
    line.shape = 88;
    line.nearEnd = {0, 0, 0};
    line.farEnd = {100, 50, 0};
    line.tubes = 1;
    const float half[3] = {0.5f, 0, 0};
    float dx = 0, dy = 0;
    offsetInTarget(line, 1, 4, half, dx, dy);  // (0.5 + 1) / 4
    EXPECT_FLOAT_EQ(dx, 37.5f);
    EXPECT_FLOAT_EQ(dy, 18.75f);
    offsetInTarget(line, 9, 4, half, dx, dy);  // clamped at the far end
    EXPECT_FLOAT_EQ(dx, 100.0f);
    offsetInTarget(line, 3, 0, half, dx, dy);  // no pieces: no division by zero
    EXPECT_TRUE(std::isfinite(dx));

    ShapeOffsetInputs area;
    area.shape = 87;
    area.radius = 60;
    const float quarter[3] = {0.25f, 0.2f, 0.5f};
    offsetInTarget(area, 0, 3, quarter, dx, dy);
    // The first draw, 0.25, is a quarter turn, so x is zero but for float error and y is 0.5 * 60
    // = 30.
    EXPECT_NEAR(dx, 0.0f, 1e-4f);
    EXPECT_NEAR(dy, 30.0f, 1e-4f);

    ShapeOffsetInputs point;
    offsetInTarget(point, 0, 3, quarter, dx, dy);
    EXPECT_EQ(dx, 0.0f);
    // dy still held 30 from the area case, so this shows that a point target writes its outputs.
    EXPECT_EQ(dy, 0.0f);
}

// Each pass adds one volley's load and lets it decay over the 2000 ms to the next. The bounds of
// 1.8 and 2.4 minutes stand for 54 and 72 volleys.
TEST(FireTiming, MortarBatteryKeepsTheMaximumRateForAboutTwoMinutes) {
    const ArtilleryPieceRow& mortar = artilleryPieceRow(1);
    const uint32_t pieces = 3;
    float load = 0.0f;
    uint32_t volleys = 0;
    const uint32_t intervalMs = roundIntervalMs(mortar, 0);
    // Every piece fires at the maximum rate until a volley would pass full load.
    for (;;) {
        const float x = volleyLoad(mortar, pieces, pieces, false);
        if (load + x > 1.0f) break;
        load += x;
        ++volleys;
        load = loadDecay(mortar, load, intervalMs);
        // If the decay ever matched what a volley adds, the load would not reach the limit and the
        // loop would not end.
        ASSERT_LT(volleys, 1000u);
    }
    const float minutes = float(volleys) * float(intervalMs) / 60000.0f;
    EXPECT_GT(minutes, 1.8f);
    EXPECT_LT(minutes, 2.4f);
    // Afterwards the sustained rate holds the load level: 18 volleys shed what they add.
    const float perMinuteAdded = 18.0f * volleyLoad(mortar, pieces, pieces, false);
    const float perMinuteShed = load - loadDecay(mortar, load, 60000);
    EXPECT_NEAR(perMinuteAdded, perMinuteShed, 0.01f);
}

TEST(FireTiming, RocketBatteryWaitsAboutEightyFiveSecondsAfterASalvo) {
    const ArtilleryPieceRow& rockets = artilleryPieceRow(50);
    // One salvo must fit under full load and two must not; otherwise the wait counted below would
    // be endless or zero.
    float load = volleyLoad(rockets, 6, 6, false);
    EXPECT_LE(load, 1.0f);
    EXPECT_GT(load + volleyLoad(rockets, 6, 6, false), 1.0f);
    uint32_t seconds = 0;
    while (load + volleyLoad(rockets, 6, 6, false) > 1.0f) {
        load = loadDecay(rockets, load, 1000);
        ++seconds;
        ASSERT_LT(seconds, 1000u);
    }
    EXPECT_NEAR(double(seconds), 85.0, 3.0);
}

TEST(FireTiming, SecondsToCompleteGuardsLaunchersWithoutSpareRate) {
    // The rocket rows' maximum and sustained rates are equal: the formula's
    // 1 / (b - c) must not divide by zero; every volley follows at the interval.
    for (uint32_t row : {16u, 50u}) {
        const ArtilleryPieceRow& piece = artilleryPieceRow(row);
        CompletionInputs in;
        // Three full volleys. The timer is at 0, so what remains is the two gaps between them: 2 *
        // 85 s = 170 s.
        in.roundsLeft = piece.tubes * 6 * 3;
        in.tubes = piece.tubes;
        in.firingPieces = 6;
        in.rateSetting = 2;
        in.intervalMs = 85000;
        in.timerRemainingMs = 0;
        EXPECT_EQ(secondsToComplete(piece, in), 170u) << row;
        in.rateSetting = 9;
        EXPECT_EQ(secondsToComplete(piece, in), 170u) << row;
    }
}

TEST(FireTiming, SecondsToCompleteAtTheMaximumRate) {
    const ArtilleryPieceRow& mortar = artilleryPieceRow(1);
    CompletionInputs in;
    in.roundsLeft = 30;
    in.tubes = 1;
    in.firingPieces = 3;
    in.rateSetting = 0;
    in.intervalMs = 2000;
    in.timerRemainingMs = 500;
    // 10 volleys, all inside the two minutes: 9 intervals plus the timer.
    EXPECT_EQ(secondsToComplete(mortar, in), (9u * 2000u + 500u) / 1000u);
    in.rateSetting = 4;  // others at the slower of the interval and the sustained one
    // 6000 ms is slower than the sustained 60000 / 18 = 3333, so it rules: 54500 ms, cut to 54 s.
    in.intervalMs = 6000;
    EXPECT_EQ(secondsToComplete(mortar, in), (9u * 6000u + 500u) / 1000u);
    // With no volleys left, the count of gaps (volleys less one) must not wrap below zero.
    in.roundsLeft = 0;
    EXPECT_EQ(secondsToComplete(mortar, in), 0u);
}

// Stock goes by the piece: 45 rounds each at supply 4 and 9 each at supply 0. Half of three pieces
// is 1.5, which counts as 2 and so gives 90.
TEST(FireTiming, BasicLoadAtStrengthAndSupply) {
    const ArtilleryPieceRow& mortar = artilleryPieceRow(1);
    const uint32_t full = piecesAtStrength(3, 1.0f);
    EXPECT_EQ(full, 3u);
    EXPECT_EQ(stockOf(basicLoad(mortar, full, 4), 162), 135);
    const uint32_t half = piecesAtStrength(3, 0.5f);
    EXPECT_EQ(half, 2u);
    EXPECT_EQ(stockOf(basicLoad(mortar, half, 4), 162), 90);
    EXPECT_EQ(stockOf(basicLoad(mortar, full, 0), 162), 27);
    const SupportStock howitzers = basicLoad(artilleryPieceRow(6), 4, 4);
    EXPECT_EQ(stockOf(howitzers, 299), 140);
    EXPECT_EQ(stockOf(howitzers, 324), 40);
}

// A round costs one of the type fired and one of each type tied for the largest count, here 2 and
// 3. A fired type that is itself among the largest is charged once, hence 39 and not 38.
TEST(FireTiming, SpendingTakesFromTheLargestCountsToo) {
    struct Case {
        uint32_t fired;
        int32_t a, b, c;
    };
    for (const Case& c : {Case{1, 9, 39, 39}, Case{2, 10, 39, 39}, Case{3, 10, 39, 39}}) {
        SupportStock stock{{1, 10}, {2, 40}, {3, 40}};
        spendRound(stock, c.fired);
        EXPECT_EQ(stockOf(stock, 1), c.a) << c.fired;
        EXPECT_EQ(stockOf(stock, 2), c.b) << c.fired;
        EXPECT_EQ(stockOf(stock, 3), c.c) << c.fired;
    }
    SupportStock empty{{1, 0}};
    spendRound(empty, 1);
    EXPECT_EQ(stockOf(empty, 1), 0);
}

// The first argument decides how the second is read: a 6 becomes 7 at 60 but stays 6 at 72.
TEST(FireTiming, EchelonsOfOldFiles) {
    EXPECT_EQ(echelonFromFile(53, 12), 8u);
    EXPECT_EQ(echelonFromFile(60, 6), 7u);
    EXPECT_EQ(echelonFromFile(71, 4), 4u);
    EXPECT_EQ(echelonFromFile(72, 6), 6u);
}

// Weaker reasons stay set while stronger ones are added, so most steps also show which reason
// wins. A new status has to be given its place in this order.
TEST(FireTiming, RequestStatusOrder) {
    StatusInputs in;
    EXPECT_EQ(requestStatus(in), RequestStatus::Ready);
    in.readyToFire = false;
    EXPECT_EQ(requestStatus(in), RequestStatus::NotReady);
    in.canCommunicate = false;
    EXPECT_EQ(requestStatus(in), RequestStatus::NoCommunication);
    in.supportLevel = 5;
    EXPECT_EQ(requestStatus(in), RequestStatus::BeyondLink);
    in.supportLevel = 4;
    in.linkLevel = 3;
    EXPECT_EQ(requestStatus(in), RequestStatus::LinkTooLow);
    in.anyStock = false;
    EXPECT_EQ(requestStatus(in), RequestStatus::NoAmmunition);
    in.destroyed = true;
    EXPECT_EQ(requestStatus(in), RequestStatus::Destroyed);
}
