/*
 * Runs an off-map battery from its set-up through its volleys to the end of its mission, and saves
 * and restores its state. The adjusting and effect volleys both go through one routine, which
 * checks the fire load, picks the ammunition, plans the fall of the rounds, hands them to the
 * support world and takes them from the stock. Its return value, the rounds fired, tells the
 * callers whether anything left the tubes. The load rises with each volley and decays in the
 * update, which holds back the rate of fire.
 */
#include "weapons/support/artillery_battery.h"

#include <algorithm>
#include <cmath>

#include "core/census/census.h"
#include "core/math/random.h"
#include "weapons/ammunition_table.h"
#include "weapons/penetration.h"
#include "weapons/support/fire_mission_request.h"
#include "weapons/support/mission_census.h"
#include "weapons/support/support_world.h"

namespace {

// Most stock rows a state record may carry (five basic-load rows and room to spare).
constexpr uint8_t kMostBatteryStockRows = 16;
constexpr uint32_t kBatterySyncPeriodMs = 15000;
// Most pieces a battery of the table fields and the longest flight it draws,
// with room to spare: bounds on what a saved battery may claim.
constexpr uint32_t kMostBatteryPieces = 64;
constexpr uint32_t kLongestFlightSeconds = 3600;
constexpr uint32_t kLowestEchelon = 8, kHighestEchelon = 14;

}  // namespace

ArtilleryBattery::ArtilleryBattery(const BatterySetup& setup) {
    const BatteryRow& row = batteryRow(setup.batteryRow);
    side = setup.side;
    forceRow = setup.force;
    crew = std::min<uint32_t>(setup.crewLevel, 5);
    // The piece row has to be settled first, since the stock and the flight time below are looked
    // up through it. A battery row without a piece falls back to piece row 1.
    pieceRow_ = row.pieceRow ? row.pieceRow : 1;
    echelon_ = setup.useEchelon ? row.echelon : 8;
    pieces_ = piecesAtStrength(row.pieceCount, setup.strength);
    stock_ = basicLoad(artilleryPieceRow(pieceRow_), pieces_, setup.supplyLevel);
    SupportWorld& world = supportWorld();
    const uint32_t base = pieceClassRow(artilleryPieceRow(pieceRow_).pieceClass).flightTime;
    const uint32_t drawn = uint32_t(float(base) * battleRandomFactor(0.3f));
    // A base of 40 s with a drawn factor of 1.1 gives 44 s, and a difficulty delay of 4 doubles
    // that to 88 s. Less than 10 s is raised to 10.
    flightSeconds_ = std::max<uint32_t>(10, uint32_t(float(drawn) * std::sqrt(world.difficultyDelay())));
    // The random phase keeps batteries made together from posting their state at the same moment.
    syncTimer.setPeriodRandomPhase(kBatterySyncPeriodMs);
    issueId();
}

uint32_t ArtilleryBattery::supportLevel() const {
    return supportLevelFor(supportWorld().artilleryClass(forceRow), echelon_);
}

uint32_t ArtilleryBattery::responseSecondsFor(uint32_t /*linkLevel*/, uint32_t mode) const {
    return batteryResponseSeconds(supportWorld().artilleryClass(forceRow), echelon_, mode);
}

float ArtilleryBattery::stockFraction(uint32_t slot) const { return stockFractionOf(stock_, slot); }

float ArtilleryBattery::dispersionFor(bool adjusted) const {
    float d = pieceClassRow(artilleryPieceRow(pieceRow_).pieceClass).dispersion;
    const uint32_t quality = supportWorld().artilleryQuality(forceRow);
    // Quality 2 adds 20 to the table's dispersion; 0 or anything above 3 adds nothing.
    if (adjusted && quality >= 1 && quality <= 3) d += 10.0f * float(quality);
    return d;
}

void ArtilleryBattery::update(uint32_t deltaMs) {
    // Outside the execution phase the whole battery stands still, its fire load included.
    if (!supportWorld().inExecutionPhase()) return;
    // The mission steps before the load decays, so a volley fired now is measured against the load
    // left by the previous update.
    stepMission();
    load_ = loadDecay(artilleryPieceRow(pieceRow_), load_, deltaMs);
    postStateWhenDue();
}

uint32_t ArtilleryBattery::fireVolley(uint32_t& firstDelayMs) {
    firstDelayMs = 0;
    SupportWorld& world = supportWorld();
    const ArtilleryPieceRow& piece = artilleryPieceRow(pieceRow_);
    const bool adjusting = firePhase == kPhaseAdjusting;
    // In spite of its name this member holds the number of pieces that fire: it is multiplied by
    // the tubes below and handed on as the firing pieces.
    const uint32_t firing = roundsPerVolley;
    const float x = volleyLoad(piece, pieces_, firing, adjusting);
    // A load of 0.9 and a volley worth 0.2 would pass the limit, so the battery tries again in
    // half a second. Nothing is spent and the mission goes on.
    if (load_ + x > 1.0f) {
        setTimer(fireTimer, 500);
        return 0;
    }
    load_ += x;
    const uint32_t ammunition = chooseAmmunition(true, false);
    const AmmunitionRow* row = ammunitionRow(ammunition);
    if (ammunition == 0 || !row) {
        endMission(true, 0);
        return 0;
    }
    const uint32_t tubes = std::max<uint32_t>(1, piece.tubes);
    const uint32_t wanted = adjusting ? 1u : tubes * firing;
    // Three firing pieces of four tubes want 12 rounds, but with 7 left in stock only 7 are fired.
    // While adjusting a single round is wanted.
    const uint32_t rounds = std::min<uint32_t>(wanted, uint32_t(std::max(0, stockOf(stock_, ammunition))));
    if (rounds == 0) {
        endMission(true, 0);
        return 0;
    }
    // The launch data is kept until another ammunition row is fired. It also depends on the piece,
    // so a change of piece row has to reset launchRow_, as readOwnMakeUp does.
    if (launchRow_ != ammunition) {
        // For projectile kind 37 the motorStartMs field is read as the ammunition row of the
        // submunition, not as a time.
        const AmmunitionRow* submunition = row->projectileKind == 37 ? ammunitionRow(row->motorStartMs) : nullptr;
        launch_ = computeLaunchData(*row, pieceClassRow(piece.pieceClass).elevation, submunition);
        launchRow_ = ammunition;
    }
    VolleyPlan plan;
    plan.targetPoint = targetPoint;
    plan.errorLevel = errorLevel;
    plan.errorCos = errorCos;
    plan.errorSin = errorSin;
    plan.octant = world.artilleryOctant(side);
    plan.dispersion = dispersionFor(true);
    plan.rounds = rounds;
    plan.firingPieces = firing;
    plan.tubes = tubes;
    plan.rippleMs = isSalvoPieceRow(pieceRow_) ? piece.rippleMs : 0;
    plan.adjusting = adjusting;
    plan.waitingForFirstRound = waitingForFirstRound;
    plan.rateSetting = rateSetting;
    plan.intervalMs = roundInterval(kOwnRateSetting);
    plan.flightSeconds = flightSeconds_;
    plan.now = world.now();
    plan.shape.shape = uint32_t(engagedShape);
    plan.shape.radius = engagedRadius;
    plan.shape.tubes = tubes;
    plan.shape.nearEnd = targetPoint;
    // Both ends start at the target point, so a line whose far end cannot be located is planned
    // with no length.
    plan.shape.farEnd = targetPoint;
    if (engagedShape == TargetShape::Line) {
        TargetRef end;
        end.kind = kTargetCell;
        end.target = engagedLineEnd;
        Vec3 far;
        if (world.locate(end, requester, true, far)) plan.shape.farEnd = far;
    }
    BattleSupportDraws battleDraws;
    planVolley(plan, ammunition, launch_, draws ? *draws : battleDraws, volley_);
    aimPoint = volley_.aimPoint;
    uint32_t firstArrival = UINT32_MAX;
    for (const VolleyRound& r : volley_.rounds) {
        world.scheduleRound(r, requester, volley_.aimPoint);
        // Stock is taken round by round as the plan is scheduled, so it follows the rounds
        // planned.
        spendRound(stock_, ammunition);
        firstArrival = std::min(firstArrival, r.dueTime);
        if (r.burstHeight > 0.0f) census::note(CensusCount::AirBursts, ownerSide());
    }
    noteMissionVolley(*this, ownerSide(), adjusting, uint32_t(volley_.rounds.size()), firstArrival);
    firstDelayMs = volley_.firstDelayMs;
    const uint32_t next = adjusting ? stepInterval(nullptr, kOwnRateSetting) : roundInterval(kOwnRateSetting);
    // The interval is kept at 1 ms or more; secondsToComplete takes a timer period of zero to mean
    // that no timer runs.
    setTimer(fireTimer, std::max<uint32_t>(1, next));
    lastVolleyTimeMs = world.now();
    return rounds;
}

void ArtilleryBattery::fireAdjustingVolley() {
    uint32_t firstDelay = 0;
    if (fireVolley(firstDelay) > 0) adjust(firstDelay);
}

void ArtilleryBattery::fireEffectVolley() {
    uint32_t firstDelay = 0;
    const uint32_t fired = fireVolley(firstDelay);
    // Zero means either that the load made the battery wait or that fireVolley has already ended
    // the mission, so the count must stay as it is.
    if (fired == 0) return;
    waitingForFirstRound = false;
    roundsLeft -= int32_t(fired);
    if (roundsLeft <= 0) {
        // The draw is made even when the delay turns out to be 0, so both cases use up one battle
        // random number.
        const float r = float(double(battleRand()) / 2147483648.0);
        // The end is reported after the last volley's first round is due: a first delay of 20000
        // ms and a draw of 0.5 give 25000 ms.
        endMission(true, firstDelay == 0 ? 0 : firstDelay + uint32_t(r * 4000.0f) + 3000);
    }
}

void ArtilleryBattery::endMission(bool notify, uint32_t delayMs) {
    // The cue is spoken before the shared part ends the mission, while the requester is still at
    // hand.
    if (notify && requester) supportWorld().speak(requester, kCueEndOfMission, delayMs, forceRow);
    SupportAsset::endMission(notify, delayMs);
}

uint32_t ArtilleryBattery::secondsToComplete() const {
    if (firePhase != kPhaseEffect) return 0;
    const ArtilleryPieceRow& piece = artilleryPieceRow(pieceRow_);
    CompletionInputs in;
    in.roundsLeft = uint32_t(std::max(0, roundsLeft));
    in.tubes = std::max<uint32_t>(1, piece.tubes);
    in.firingPieces = roundsPerVolley;
    in.rateSetting = rateSetting;
    in.intervalMs = roundInterval(kOwnRateSetting);
    in.load = load_;
    const uint32_t now = supportWorld().now();
    // An overdue timer counts as 0 instead of wrapping below zero, and -1 stands for no timer at
    // all.
    in.timerRemainingMs = fireTimer.periodMs != 0 ? int32_t(fireTimer.dueMs > now ? fireTimer.dueMs - now : 0) : -1;
    return ::secondsToComplete(piece, in);
}

// The order and widths here must match readUnitState. Counts are clamped to their fields, so 70000
// rounds left are sent as 65535, and the stock goes out by ammunition id, not by table row.
void ArtilleryBattery::writeUnitState(Stream& s) const {
    writeState(s);
    writeU8(s, uint8_t(std::clamp(adjustingRoundsLeft, 0, 255)));
    writeU8(s, uint8_t(std::min<uint32_t>(roundsPerVolley, 255)));
    writeU8(s, uint8_t(fuse));
    writeU16(s, uint16_t(std::clamp(roundsLeft, 0, 65535)));
    writeF32(s, load_);
    const uint8_t count = uint8_t(std::min<size_t>(stock_.size(), kMostBatteryStockRows));
    writeU8(s, count);
    for (uint8_t i = 0; i < count; ++i) {
        writeU16(s, uint16_t(ammunitionIdByIndex(stock_[i].row)));
        writeI32(s, stock_[i].rounds);
    }
}

void ArtilleryBattery::writeOwnMakeUp(Stream& s) const {
    writeU32(s, pieceRow_);
    writeU32(s, echelon_);
    writeU32(s, pieces_);
    writeU32(s, flightSeconds_);
}

SupportStateResult ArtilleryBattery::readOwnMakeUp(Stream& s) {
    uint32_t row = 0, echelon = 0, pieces = 0, flight = 0;
    // All four values are read into locals and checked before any is stored, so a refused record
    // leaves the make-up as it was.
    if (!readU32(s, row) || !readU32(s, echelon) || !readU32(s, pieces) || !readU32(s, flight))
        return SupportStateResult::Truncated;
    if (row == 0 || row >= kArtilleryPieceRows || echelon < kLowestEchelon || echelon > kHighestEchelon ||
        pieces > kMostBatteryPieces || flight == 0 || flight > kLongestFlightSeconds)
        return SupportStateResult::BadMission;
    pieceRow_ = row;
    echelon_ = echelon;
    pieces_ = pieces;
    flightSeconds_ = flight;
    // The launch data is worked out again for the first row fired.
    launchRow_ = 0;
    return SupportStateResult::Ok;
}

SupportStateResult ArtilleryBattery::readUnitState(Stream& s) {
    // The reader fills only locals and leaves the changes to the commit step, so a record refused
    // halfway alters none of the battery's own members. The number of firing pieces is checked
    // against pieces_, which must therefore already be right.
    return readSharedThenOwn(s, [this](Stream& own, OwnStateCommit& commit) {
        uint8_t adjustingLeft = 0, firing = 0, fuseByte = 0, count = 0;
        uint16_t left = 0;
        float load = 0.0f;
        if (!readU8(own, adjustingLeft) || !readU8(own, firing) || !readU8(own, fuseByte) || !readU16(own, left) ||
            !readF32(own, load) || !readU8(own, count))
            return SupportStateResult::Truncated;
        // The finite test is needed because a NaN load would pass both range comparisons.
        if (!std::isfinite(load) || load < 0.0f || load > 1.0f || count > kMostBatteryStockRows || firing > pieces_ ||
            fuseByte > kHighestFuse)
            return SupportStateResult::BadMission;
        SupportStock stock;
        for (uint8_t i = 0; i < count; ++i) {
            uint16_t id = 0;
            int32_t rounds = 0;
            if (!readU16(own, id) || !readI32(own, rounds)) return SupportStateResult::Truncated;
            // An id this copy has no round for names nothing it could fire.
            const uint32_t row = ammunitionIndexById(id);
            // Turning the row back into an id catches an unknown id that the lookup answered with
            // some other row.
            if (rounds < 0 || id == 0 || ammunitionIdByIndex(row) != id)
                return SupportStateResult::BadMission;
            stock.push_back({row, rounds});
        }
        commit = [this, adjustingLeft, firing, fuseByte, left, load, stock = std::move(stock)]() mutable {
            adjustingRoundsLeft = adjustingLeft;
            // A record may carry 0 firing pieces, but the battery keeps at least 1.
            roundsPerVolley = std::max<uint32_t>(1, firing);
            fuse = fuseByte;
            roundsLeft = left;
            load_ = load;
            stock_ = std::move(stock);
        };
        return SupportStateResult::Ok;
    });
}
