// The rules every support asset shares to turn a fire mission into times and
// rounds: response time, round and step intervals, estimates, adjusting
// rounds, the aim error, where each round falls inside the target, a
// battery's fire load and spending, and the status of a request. They are
// plain functions of the figures the asset supplies, so that the panel's
// estimates, the asset's own timing and the tests read one rule.
#pragma once

#include <cstdint>
#include <vector>

#include "core/math/vec3.h"
#include "weapons/support/support_tables.h"

// ---- Response ----

// The communication quality 70..100 from a distance code (0 near .. 50 no headquarters).
uint32_t communicationQuality(uint32_t distanceCode);
// The distance code from the headquarters' four link flags.
uint32_t linkDistanceCode(bool first, bool second, bool third, bool fourth);

struct ResponseInputs {
    uint32_t quality = 100;     // 70..100
    uint32_t linkLevel = 4;     // 0..4, 4 the best
    uint32_t crewLevel = 0;     // already capped at the asset's crew level
    uint32_t linkRow = 0;       // row of the link level table
    uint32_t assetSeconds = 0;  // the asset's own response seconds
    float difficultyDelay = 1.0f;
    uint32_t delayClass = 0;    // the battle's support delay class for the side, 0..3
    bool offMap = true;
    bool cancelling = false;
    bool engaged = false;
    float randomFactor = 1.0f;  // 1 unless randomised
};
// The seconds before the base of the communication delay is crew- and link-scaled.
uint32_t communicationBaseSeconds(uint32_t quality, uint32_t linkLevel);
uint32_t responseSeconds(const ResponseInputs& in);

// ---- Intervals ----

// Rate settings: 10 stands for the engagement's own.
constexpr uint32_t kOwnRateSetting = 10;
// ms between rounds of one tube at a rate setting; a piece row without rates
// (row 0) answers one round a minute rather than dividing by nothing.
uint32_t roundIntervalMs(const ArtilleryPieceRow& piece, uint32_t rateSetting);

struct StepInputs {
    uint32_t flightSeconds = 0;
    uint32_t pieceRow = 0;
    uint32_t pieceCount = 1;
    uint32_t roundIntervalMs = 0;
    bool requesterHasTopLink = false;  // link level 4, or no requester
    float difficultyDelay = 1.0f;
    uint32_t crewLevel = 0;  // the smaller of the link's and the asset's
};
// Reaction seconds of the soldier levels 0..5.
uint32_t levelReactionSeconds(uint32_t crewLevel);
uint32_t stepIntervalMs(const StepInputs& in);

// The share of the full delay a shift of fire by `distance` metres costs.
float shiftOfFireFactor(float distance);

// ---- Adjustment ----

struct AdjustingInputs {
    float forceAdjustBase = 0.0f;  // 0, 0.2 .. 0.9 by the force's class
    uint32_t linkLevel = 0;
    float linkFactor = 1.0f;
    uint32_t crewLevel = 0;
    uint32_t lowCount = 0, highCount = 0;  // the piece class's adjustment counts
    bool offMap = true;
    bool adjustingOnly = false;
    bool randomise = false;
    float draw1 = 0, draw2 = 0;     // the p spread and the trunc(3 draw) term
    float crewFactor = 1.0f;        // randomFactor(0.3) when randomised
    bool nearReferencePoint = false;
    uint32_t rateSetting = 0;
    uint32_t pieceClass = 0;
};
int32_t adjustingRounds(const AdjustingInputs& in);
// The distance the adjusting fire is still off at an error level.
float aimErrorDistance(int32_t errorLevel);

// ---- Place of a round inside the target ----

struct ShapeOffsetInputs {
    uint32_t shape = 86;   // 86 point, 87 area, 88 line
    float radius = 0;
    Vec3 nearEnd, farEnd;  // a line's ends
    uint32_t tubes = 1;
};
// draws: three uniform values in [0, 1) (a line reads the first only).
void offsetInTarget(const ShapeOffsetInputs& in, uint32_t roundIndex, uint32_t roundCount, const float draws[3],
                    float& dx, float& dy);

// ---- A battery's fire load ----

// The load units of one tube-minute: (1/b - a) c + a b for minutes at the
// maximum rate a, maximum rate b and sustained rate c; never below a small
// positive figure, so that a row without rates cannot divide by zero.
double loadDenominator(const ArtilleryPieceRow& piece);
// The load shed over deltaMs.
float loadDecay(const ArtilleryPieceRow& piece, float load, uint32_t deltaMs);
// The load a volley adds: single rounds while adjusting, every tube of the
// firing pieces otherwise.
float volleyLoad(const ArtilleryPieceRow& piece, uint32_t pieces, uint32_t firingPieces, bool adjusting);

struct CompletionInputs {
    uint32_t roundsLeft = 0;
    uint32_t tubes = 1, firingPieces = 1;
    uint32_t rateSetting = 0;
    uint32_t intervalMs = 0;    // roundInterval of the engagement
    float load = 0;
    int32_t timerRemainingMs = -1;  // -1: the timer has no period
};
uint32_t secondsToComplete(const ArtilleryPieceRow& piece, const CompletionInputs& in);

// ---- Stock ----

struct StockEntry {
    uint32_t row = 0;
    int32_t rounds = 0;
};
using SupportStock = std::vector<StockEntry>;
// The battery's starting pieces from the row's count and the roster strength.
uint32_t piecesAtStrength(uint32_t count, float strength);
// The basic load of a piece row for pieces at a supply level 0..4.
SupportStock basicLoad(const ArtilleryPieceRow& piece, uint32_t pieces, uint32_t supplyLevel);
int32_t stockOf(const SupportStock& stock, uint32_t row);
// One round of the fired row, and one of every row holding the largest count
// (the fired row once only).
void spendRound(SupportStock& stock, uint32_t firedRow);

// ---- Files ----

// A battery's echelon as stored by a data version.
uint32_t echelonFromFile(uint32_t dataVersion, uint32_t stored);

// ---- Status ----

enum class RequestStatus : uint8_t {
    Ready = 0, LinkTooLow = 1, NoAmmunition = 2, Destroyed = 3, BeyondLink = 4, NoCommunication = 5, NotReady = 6
};
struct StatusInputs {
    bool destroyed = false;
    bool anyStock = true;
    uint32_t supportLevel = 1;
    uint32_t linkLevel = 4;
    bool canCommunicate = true;
    bool readyToFire = true;
};
RequestStatus requestStatus(const StatusInputs& in);
