/*
 * Computes the timing, adjustment, load and stock figures of fire support from plain inputs.
 * Nothing is kept between calls and chance comes in through the input draws, so equal inputs give
 * equal answers; only spendRound changes what it is given. Link quality feeds the base delay and
 * that feeds responseSeconds, while roundIntervalMs supplies the interval that the step and
 * completion estimates take. loadDecay, volleyLoad and secondsToComplete share loadDenominator, so
 * a change there moves all three. Many steps truncate on the way, so reordering the arithmetic
 * changes results.
 */
#include "weapons/support/fire_timing.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr double kFireShapeTwoPi = 6.283185307179586;

// Seconds a crew of each soldier level takes to react to a new order.
constexpr std::array<uint32_t, 6> kLevelReactionSeconds = {45, 30, 20, 15, 12, 10};
// How many adjusting rounds a crew of each level adds or saves.
constexpr std::array<float, 6> kLevelAdjustOffset = {2.0f, 1.0f, 0.0f, -0.1f, -0.2f, -0.3f};

// Levels above 5 use the last table entry instead of reading past it.
size_t levelIndex(uint32_t level) { return std::min<size_t>(level, 5); }

double oneRoundEvery(float roundsPerMinute) { return roundsPerMinute > 0.0f ? 60000.0 / roundsPerMinute : 60000.0; }

}  // namespace

// Code 0 gives 100, 11 gives 93 and 45 gives 73; from 50 on the result stays at 70.
uint32_t communicationQuality(uint32_t distanceCode) {
    const int32_t q = int32_t(100.0 - 0.6 * double(distanceCode));
    return uint32_t(std::clamp(q, 70, 100));
}

// The third flag outranks the fourth, and either of the first two improves the code: third alone
// gives 4, but 0 together with the first.
uint32_t linkDistanceCode(bool first, bool second, bool third, bool fourth) {
    if (first || second) return third ? 0 : fourth ? 7 : 11;
    return third ? 4 : fourth ? 45 : 50;
}

uint32_t communicationBaseSeconds(uint32_t quality, uint32_t linkLevel) {
    const double q = double(quality);
    // A quartic in nested form that falls as quality rises: quality 100 gives 16 seconds, quality
    // 70 gives 97.
    int64_t b = int64_t((((1.8707e-5 * q - 0.0038079) * q + 0.239577) * q - 7.42493) * q + 300.0);
    // Link level 3 adds 60 seconds and level 0 adds 150; level 4 adds none.
    if (linkLevel < 4) b += 30 * int64_t(4 - linkLevel) + 30;
    return uint32_t(std::max<int64_t>(0, b));
}

uint32_t responseSeconds(const ResponseInputs& in) {
    const double b = double(communicationBaseSeconds(in.quality, in.linkLevel));
    // Each crew level takes off a tenth, so level 5 halves the communication delay.
    const double t = std::trunc(b * (1.0 - 0.1 * double(levelIndex(in.crewLevel))));
    const double f = std::trunc(t * double(linkLevelFactor(in.linkRow)));
    double s = std::trunc((double(in.assetSeconds) + f) * double(in.difficultyDelay));
    // These flat delays come after the difficulty factor, so it does not scale them, but the
    // cancelling and engaged cuts below do shorten them.
    if (in.delayClass == 3) s += in.offMap ? 900.0 : 300.0;
    else if (in.delayClass == 2) s += 300.0;
    // Cancelling wins over engaged: 300 seconds become 30 for a cancellation, or 120 for an asset
    // already engaged.
    if (in.cancelling) s = std::trunc(0.1 * s);
    else if (in.engaged) s = std::trunc(0.4 * s);
    s = std::trunc(s * double(in.randomFactor));
    return uint32_t(std::max(0.0, s));
}

// With a maximum of 4 and a sustained 2 rounds a minute, settings 0 and 1 give 15000 ms, 3 to 5
// give 45000, and 7 gives 67500.
uint32_t roundIntervalMs(const ArtilleryPieceRow& piece, uint32_t rateSetting) {
    const double atMax = oneRoundEvery(piece.maxRate);
    const double sustained = oneRoundEvery(piece.sustainedRate);
    switch (rateSetting) {
        case 0:
        case 1: return uint32_t(atMax);
        case 3:
        case 4:
        // Three times the fastest interval, but never quicker than the sustained rate allows.
        case 5: return uint32_t(std::max(3.0 * double(uint32_t(atMax)), sustained));
        case 7: {
            const double i = double(roundIntervalMs(piece, 3));
            // The three branches nearly meet at 30 seconds: 9999 gives 29997 and 20001 gives
            // 30001.
            if (i <= 9999.0) return uint32_t(3.0 * i);
            if (i < 20001.0) return 30000;
            return uint32_t(1.5 * i);
        }
        case 8: return 30000;
        // The rates are blended, not the intervals: 4 and 2 rounds a minute mix to 2.4, about 25
        // seconds. Settings 2, 6, 9 and kOwnRateSetting land here.
        default: return uint32_t(oneRoundEvery(0.8f * piece.sustainedRate + 0.2f * piece.maxRate));
    }
}

uint32_t levelReactionSeconds(uint32_t crewLevel) { return kLevelReactionSeconds[levelIndex(crewLevel)]; }

// A step lasts at least the flight time, then link and reaction delays are added. With 20 s of
// flight, 30000 ms shared by 6 pieces (5000), no top link, crew level 2 and difficulty 1, it is
// 20000 + 5000 + 20000 = 45000 ms.
uint32_t stepIntervalMs(const StepInputs& in) {
    double f = 1000.0 * double(in.flightSeconds);
    if (in.pieceRow != 0 && !isSalvoPieceRow(in.pieceRow))
        f = std::max(f, double(in.roundIntervalMs) / double(std::max<uint32_t>(1, in.pieceCount)));
    if (!in.requesterHasTopLink) f += 5000.0 * double(in.difficultyDelay);
    f += double(in.difficultyDelay) * 1000.0 * double(levelReactionSeconds(in.crewLevel));
    return uint32_t(f);
}

// Rises in a straight line from 0.3 at no shift, through 0.65 at 100 m, to the full delay at 200
// m.
float shiftOfFireFactor(float distance) { return distance < 200.0f ? 0.3f + 0.7f * distance / 200.0f : 1.0f; }

// p places the count between lowCount and highCount. Counts 1 and 3 with p 0.2 give n = 1.4; off
// map at crew level 2, link factor 1 and no randomising, (1.4 + 0 + 1) + 0.5 truncates to 2.
int32_t adjustingRounds(const AdjustingInputs& in) {
    float p = in.forceAdjustBase + (in.linkLevel != 4 ? 0.35f : 0.0f);
    if (in.randomise) p += 0.6f * in.draw1 - 0.3f;
    p = std::clamp(p, 0.0f, 1.0f);
    float n = in.adjustingOnly ? float(in.lowCount) : float(in.lowCount) + p * float(int32_t(in.highCount) - int32_t(in.lowCount));
    if (!in.offMap) n -= 0.5f;
    float a = kLevelAdjustOffset[levelIndex(in.crewLevel)];
    float b = 1.0f;
    if (in.randomise) {
        a *= in.crewFactor;
        // Gives 0, 1 or 2 for draws below 1, in place of the fixed 1.
        b = std::trunc(3.0f * in.draw2);
    } else if (in.adjustingOnly) {
        a /= 1.3f;
    }
    int32_t rounds = std::max(0, int32_t((n + a + b) * in.linkFactor + 0.5f));
    if (in.nearReferencePoint) rounds = 0;
    // These settings and classes override all the arithmetic above and fire no adjusting rounds.
    if (in.rateSetting == 0 || in.rateSetting == 5 || in.pieceClass == 10 || in.pieceClass == 11) rounds = 0;
    return rounds;
}

// Level 1 gives 29 m and level 2 about 70 m. Level 0 gives -2.5, so test for a level above 0
// before using it as a distance.
float aimErrorDistance(int32_t errorLevel) {
    const float l = float(errorLevel);
    return (4.8f * l + 26.7f) * l - 2.5f;
}

void offsetInTarget(const ShapeOffsetInputs& in, uint32_t roundIndex, uint32_t roundCount, const float draws[3],
                    float& dx, float& dy) {
    // Shapes other than line and area keep this zero offset.
    dx = dy = 0.0f;
    if (in.shape == 88) {
        const uint32_t tubes = std::max<uint32_t>(1, in.tubes);
        const float n = float(std::max<uint32_t>(1, roundCount));
        // Each group of `tubes` rounds shares a step along the line. With one tube, round index 2
        // of 4 and a draw of 0.5 land at 2.5 / 4 = 0.625 of the way from the near end.
        const float t = std::clamp((draws[0] + float(roundIndex / tubes)) / n, 0.0f, 1.0f);
        dx = t * (in.farEnd.x - in.nearEnd.x);
        dy = t * (in.farEnd.y - in.nearEnd.y);
    } else if (in.shape == 87) {
        const double angle = kFireShapeTwoPi * double(draws[0]);
        // The larger of two uniform draws is likelier to be high in proportion to the radius,
        // which spreads rounds evenly over the disc instead of crowding the centre.
        const float r = in.radius * std::max(draws[1], draws[2]);
        dx = float(std::cos(angle)) * r;
        dy = float(std::sin(angle)) * r;
    }
}

double loadDenominator(const ArtilleryPieceRow& piece) {
    if (!(piece.maxRate > 0.0f)) return 1.0;
    const double a = piece.maxRateMinutes, b = piece.maxRate, c = piece.sustainedRate;
    // a * b volleys are fired, and c a minute is shed over the a - 1/b minutes between the first
    // and the last. For a = 2, b = 4, c = 2 that is 8 - 3.5 = 4.5.
    return std::max(1e-3, (1.0 / b - a) * c + a * b);
}

float loadDecay(const ArtilleryPieceRow& piece, float load, uint32_t deltaMs) {
    // A volley of the whole battery adds 0.999 / denominator, and a minute sheds sustainedRate
    // times as much, so firing at the sustained rate holds the load level.
    const double shed = double(deltaMs) * (0.999 / loadDenominator(piece)) * double(piece.sustainedRate) / 60000.0;
    return float(std::max(0.0, double(load) - shed));
}

float volleyLoad(const ArtilleryPieceRow& piece, uint32_t pieces, uint32_t firingPieces, bool adjusting) {
    double x = (0.999 / loadDenominator(piece)) / double(std::max<uint32_t>(1, pieces));
    if (adjusting) x /= double(std::max<uint32_t>(1, piece.tubes));
    else x *= double(firingPieces);
    return float(x);
}

uint32_t secondsToComplete(const ArtilleryPieceRow& piece, const CompletionInputs& in) {
    const double perVolley = double(std::max<uint32_t>(1, in.tubes * in.firingPieces));
    // Adding 0.99 rounds a part volley up: 13 rounds at 6 a volley make 3, while 12 stay at 2.
    const int64_t volleys = int64_t(double(in.roundsLeft) / perVolley + 0.99);
    if (volleys < 1) return 0;
    // At least 1, because the interval divides below.
    const int64_t I = std::max<int64_t>(1, in.intervalMs);
    const int64_t S = piece.sustainedRate > 0.0f ? int64_t(60000.0 / double(piece.sustainedRate)) : I;
    const double a = piece.maxRateMinutes, b = piece.maxRate, c = piece.sustainedRate;
    const double D = loadDenominator(piece);
    int64_t total = 0;
    const bool burst = in.rateSetting <= 2 || in.rateSetting == 9;
    if (burst && in.rateSetting != 2 && in.rateSetting != 9) {
        // Settings 0 and 1: the maximum rate for its minutes.
        const double t = std::trunc(a);
        // n is how many gaps the remaining load allows at the fast interval. With 2 minutes, load
        // 0.5 and 15000 ms, n is 4; 7 volleys have 6 gaps, so 4 run at 15000 and 2 at the
        // sustained 30000, 120000 ms in all.
        const int64_t n = int64_t(std::trunc(t * (1.0 - double(in.load)) * 60000.0)) / I;
        total = volleys - 1 <= n ? I * (volleys - 1) : n * I + std::max(I, S) * (volleys - 1 - n);
    } else if (burst) {
        // Settings 2 and 9: a fifth of the spare rate. Without any spare rate
        // (launchers whose sustained rate is their maximum) every volley follows
        // at the interval.
        const double spare = 0.2 * (b - c) * 0.999 / D;
        if (!(spare > 0.0)) {
            total = I * (volleys - 1);
        } else {
            // The cap keeps a tiny spare rate from overflowing the integer conversion below.
            const double t = std::trunc(std::min(1e9, 1.0 / spare));
            const int64_t n = int64_t(std::trunc(t * (1.0 - double(in.load)) * 60000.0)) / I;
            total = volleys - 1 <= n ? I * (volleys - 1) : n * I + std::max(I, S) * (volleys - 1 - n);
        }
    } else {
        total = (volleys - 1) * std::max(I, S);
    }
    const int64_t R = in.timerRemainingMs >= 0 ? in.timerRemainingMs : 1;
    return uint32_t(std::min<int64_t>(UINT32_MAX, (total + R) / 1000));
}

uint32_t piecesAtStrength(uint32_t count, float strength) { return uint32_t(float(count) * strength + 0.5f); }

SupportStock basicLoad(const ArtilleryPieceRow& piece, uint32_t pieces, uint32_t supplyLevel) {
    // Level 0 gives a fifth of the full load and level 4 or more all of it: 30 rounds for each of
    // 6 pieces at level 2 make 108.
    const float supply = 0.2f * float(std::min<uint32_t>(supplyLevel, 4) + 1);
    SupportStock stock;
    for (const BasicLoadEntry& e : piece.basicLoad) {
        const int32_t rounds = int32_t(float(e.roundsPerPiece) * float(pieces) * supply + 0.5f);
        if (e.ammunitionRow == 0 || rounds < 1) continue;
        // Entries of the same ammunition are merged, so each row occurs once and stockOf can stop
        // at its first match.
        auto it = std::find_if(stock.begin(), stock.end(), [&](const StockEntry& s) { return s.row == e.ammunitionRow; });
        if (it == stock.end()) stock.push_back({e.ammunitionRow, rounds});
        else it->rounds += rounds;
    }
    return stock;
}

int32_t stockOf(const SupportStock& stock, uint32_t row) {
    for (const StockEntry& e : stock)
        if (e.row == row) return e.rounds;
    return 0;
}

void spendRound(SupportStock& stock, uint32_t firedRow) {
    int32_t largest = 0;
    // The largest count must be fixed before any row is reduced. Counts 10, 10 and 4 become 9, 9
    // and 3 when the third row is fired.
    for (const StockEntry& e : stock) largest = std::max(largest, e.rounds);
    for (StockEntry& e : stock)
        if ((e.row == firedRow || e.rounds == largest) && e.rounds > 0) --e.rounds;
}

uint32_t echelonFromFile(uint32_t dataVersion, uint32_t stored) {
    if (dataVersion <= 53) return 8;
    // Data versions 54 to 71 number the echelons from 5 up one lower, so a stored 5 becomes 6.
    if (dataVersion <= 71 && stored >= 5) ++stored;
    // Lookups clamp into 8..14; the stored figure is kept as the file gives it.
    return stored;
}

// The order sets which reason is reported: a destroyed asset without stock reads as Destroyed, and
// readiness counts only once the link suffices.
RequestStatus requestStatus(const StatusInputs& in) {
    if (in.destroyed) return RequestStatus::Destroyed;
    if (!in.anyStock) return RequestStatus::NoAmmunition;
    if (in.supportLevel <= in.linkLevel) {
        if (!in.canCommunicate) return RequestStatus::NoCommunication;
        return in.readyToFire ? RequestStatus::Ready : RequestStatus::NotReady;
    }
    return in.supportLevel == 5 ? RequestStatus::BeyondLink : RequestStatus::LinkTooLow;
}
