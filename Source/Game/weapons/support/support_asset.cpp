/*
 * Keeps one support asset's fire mission moving from a call, through ranging, to fire for effect
 * and its end. assignMission stores the call in pendingMission and arms startTimer; when
 * stepMission finds that timer due, it copies the call into the engaged fields and arms fireTimer,
 * which then drives firePhase. The delay, ranging and ammunition methods feed those steps from the
 * world, the piece tables and the stock. Subclasses supply the piece, the volleys and the stock,
 * so much of the flow runs through virtual calls. The last part writes and reads the same state,
 * for replication and for saved battles.
 */
#include "weapons/support/support_asset.h"

#include <algorithm>
#include <cmath>

#include "core/census/census.h"
#include "core/math/random.h"
#include "units/unit.h"
#include "units/unit_environment.h"
#include "weapons/ammunition_table.h"
#include "weapons/penetration.h"
#include "weapons/support/fire_mission_request.h"
#include "weapons/support/mission_census.h"
#include "weapons/support/support_world.h"
#include "weapons/support/volley.h"

namespace {

// Scales by 2^31, so a draw of 1073741824 gives 0.5.
float supportDraw() { return float(double(battleRand()) / 2147483648.0); }

// How quickly crews of each level work out a fire plan; level 2 is the norm.
constexpr float kCrewPlanSpeed[6] = {0.6f, 0.8f, 1.0f, 1.1f, 1.2f, 1.3f};

// Null for a row without an ammunition entry or with a kind beyond the table; chooseAmmunition
// skips such stock.
const ProjectileKind* projectileKindOfRow(uint32_t row) {
    const AmmunitionRow* a = ammunitionRow(row);
    if (!a || a->projectileKind >= kProjectileKinds) return nullptr;
    return &projectileKindTable[a->projectileKind];
}

bool isSmokeKind(const ProjectileKind& k) { return k.penetratorType == 7 || k.penetratorType == 8; }

// A missing unit and one holding kNoId both become 0, so the stream has a single value for "no
// requester".
uint64_t unitIdOf(const Unit* unit) {
    if (!unit) return 0;
    const uint64_t id = unit->UnitIdHandle::id;
    return id == kNoId ? 0 : id;
}

}  // namespace

SupportAsset::SupportAsset() {
    pendingMission.clear();
    // Kind 11 stands for no target: locateTarget and hasQueuedMission accept kinds below 8, and
    // dropReferencesTo uses the same value to clear one.
    engagedTarget.kind = 11;
}

SupportAsset::~SupportAsset() = default;

// periodMs keeps the delay as asked while dueMs is scaled by the timer's rate: 3000 ms at rate 2
// falls due after 1500 ms. stepMission ignores a timer whose period is 0, so callers pass at least
// 1.
void SupportAsset::setTimer(PeriodicTimer& timer, uint32_t delayMs) {
    const uint32_t now = supportWorld().now();
    timer.enabled = 1;
    timer.periodMs = delayMs;
    timer.startMs = now;
    timer.dueMs = now + (timer.rate == 1.0f ? delayMs : uint32_t(float(delayMs) / timer.rate + 0.0001f));
}

// ---- Missions ----

void SupportAsset::assignMission(const FireMission& mission, bool /*notifyPeer*/, uint32_t extraDelayMs) {
    SupportWorld& world = supportWorld();
    const uint32_t now = world.now();
    // A running engagement is left alone here and goes on until startTimer is due. A second call
    // before then replaces the first, since there is one pending slot.
    pendingMission = mission;
    pending = true;
    // Decided here, whatever the caller put in the mission. The first 500 ms count as planning
    // even if the execution phase has begun.
    pendingMission.prePlanned = now <= 500 || !world.inExecutionPhase();
    const bool cancelling = pendingMission.isCancellation();
    // Before the battle runs there is no delay to play out, so a cancellation ends the mission at
    // once and arms no timer.
    if (cancelling && pendingMission.prePlanned) {
        endMission(false, 0);
        pending = false;
        return;
    }
    if (!cancelling) {
        // A call is an order, made once: no replay calls it again.
        census::noteOutsideRecording(CensusCount::FireMissionsCalled, ownerSide(), isAircraft() ? "aircraft" : "battery");
        noteMissionCalled(*this, now);
    }
    // The requester of a planned mission gets the acknowledgement here, 2.5 to 3 seconds after
    // extraDelayMs. For a live one stepMission speaks when the call is taken up, so it isn't heard
    // twice.
    const bool liveOrders = world.inExecutionPhase() && now > 500;
    if (!liveOrders && pendingMission.requester)
        world.speak(pendingMission.requester, kCueRequestReceived, extraDelayMs + 2500 + uint32_t(500.0f * supportDraw()),
                    force());
    // The least delay is 1 ms because a zero period would keep the mission pending for good.
    // Planned missions get this value, as responseTime answers 0 for them.
    uint32_t d = 1;
    if (pendingMission.requester)
        d = std::max<uint32_t>(1, responseTime(pendingMission.requester, 2, cancelling, isEngaged(), true) * 1000);
    setTimer(startTimer, d);
}

// Seconds before a call is taken up. Mode 2 goes by the pending mission's own prePlanned flag,
// mode 1 by whether the battle is running now; both answer 0 for planned fire.
uint32_t SupportAsset::responseTime(const Unit* unit, uint32_t mode, bool cancelling, bool engaged, bool randomise) const {
    SupportWorld& world = supportWorld();
    if (mode == 2 && pendingMission.prePlanned) return 0;
    if (mode == 1 && (world.now() < 501 || !world.inExecutionPhase())) return 0;
    const SupportLink link = world.linkOf(unit, isAircraft());
    ResponseInputs in;
    in.quality = world.communicationQuality(unit, *this);
    in.linkLevel = link.level;
    // The weaker of the two crews, the one on the link and the asset's own, sets the pace.
    in.crewLevel = std::min(link.crewLevel, crewLevel());
    in.linkRow = link.row;
    in.assetSeconds = responseSecondsFor(link.level, mode);
    in.difficultyDelay = world.difficultyDelay();
    in.delayClass = world.supportDelayClass(ownerSide());
    in.offMap = isOffMap();
    in.cancelling = cancelling;
    in.engaged = engaged;
    // The real call in assignMission is randomised; estimatedResponse asks for the plain factor 1,
    // so that its figure holds steady between queries.
    in.randomFactor = randomise ? battleRandomFactor(0.2f) : 1.0f;
    return responseSeconds(in);
}

// Seconds to work out the fire plan, counted after the response time. With flight time 30, crew
// level 1 and difficulty 1.5, 30 / 0.8 truncates to 37, then 55.5 truncates to 55, before the
// random, link and shift factors. Planned fire answers 1 rather than 0.
uint32_t SupportAsset::estimateDelay(bool randomise, uint32_t mode, const Unit* requesterUnit, const Vec3* point) const {
    SupportWorld& world = supportWorld();
    if (mode == 2 && pendingMission.prePlanned) return 1;
    if (mode == 1 && (world.now() < 501 || !world.inExecutionPhase())) return 1;
    const ArtilleryPieceRow& piece = artilleryPieceRow(pieceRow());
    double t = double(pieceClassRow(piece.pieceClass).flightTime) * kCrewPlanSpeed[2] /
               kCrewPlanSpeed[std::min<uint32_t>(crewLevel(), 5)];
    // Applied before truncation, so a plan of 37.5 seconds drops to 3.75 and then counts as 3.
    if (point && world.nearTargetReference(ownerSide(), *point)) t *= 0.1;
    double s = std::trunc(std::trunc(t) * double(world.difficultyDelay()));
    if (randomise) s *= double(battleRandomFactor(0.2f));
    const Unit* asking = requesterUnit ? requesterUnit : requester;
    s *= double(linkLevelFactor(world.linkOf(asking, isAircraft()).row));
    if (point && isEngaged()) {
        // A shift of fire from the engagement's own target costs a share of the delay.
        const float dx = point->x - targetPoint.x, dy = point->y - targetPoint.y;
        s *= double(shiftOfFireFactor(std::sqrt(dx * dx + dy * dy)));
    }
    return uint32_t(std::max(0.0, s));
}

// Each call does one thing at most: it takes up a due pending mission and returns, or it advances
// the engaged mission by one phase step. An asset that is out of action does neither, so its
// pending call stays where it is.
void SupportAsset::stepMission() {
    SupportWorld& world = supportWorld();
    if (firePhase == kPhaseOutOfAction || (!pending && !isEngaged())) return;
    const uint32_t now = world.now();
    if (pending && startTimer.enabled && startTimer.periodMs != 0 && startTimer.isDueAt(now)) {
        pending = false;
        if (pendingMission.isCancellation()) {
            // The cue goes to the requester of the mission being stopped, so it has to be spoken
            // before endMission clears that pointer.
            if (requester) world.speak(requester, kCueCheckFire, 0, force());
            endMission(false, 0);
            return;
        }
        // Both are saved first because firePhase changes below, while the choice of branch and cue
        // depends on how things stood before.
        const bool wasEngaged = isEngaged();
        const uint32_t oldPhase = firePhase;
        Vec3 pendingPoint;
        // The new target is located while targetPoint still holds the old one; estimateDelay
        // measures the shift of fire between the two.
        const bool located = world.locate(pendingMission.target, pendingMission.requester, true, pendingPoint);
        double delay = estimateDelay(true, 2, pendingMission.requester, located ? &pendingPoint : nullptr);
        uint32_t sooner = 0;
        if (oldPhase == kPhaseEffect || (oldPhase == kPhaseAdjusting && pieceCount() <= 2)) {
            const ArtilleryPieceRow& piece = artilleryPieceRow(pieceRow());
            // A piece that has just fired can't fire again before its rate allows. At a maximum
            // rate of 6 a minute the gap is 10000 ms, so with the last volley 4000 ms ago the new
            // mission waits at least 6000 ms.
            const uint32_t next = lastVolleyTimeMs + uint32_t(piece.maxRate > 0.0f ? 60000.0f / piece.maxRate : 60000.0f);
            sooner = next > now ? next - now : 0;
        }
        requester = pendingMission.requester;
        engagedTarget = pendingMission.target;
        engagedShape = pendingMission.shape;
        engagedRadius = pendingMission.radius;
        engagedLineEnd = pendingMission.lineEndCell;
        // Kept between 1 and the pieces the asset has; readSavedExtras refuses a saved value
        // outside that range.
        roundsPerVolley = std::max<uint32_t>(1, std::min(pieceCount(), pendingMission.pieces));
        rateSetting = pendingMission.kind;
        fuse = pendingMission.fuse;
        waitingForFirstRound = true;
        pickErrorDirection();
        // A mission that replaces a running one doesn't refill roundsLeft: it fires what the
        // engagement still has. The rounds are counted afresh just when the asset was idle.
        if (wasEngaged) {
            if (oldPhase == kPhaseAdjustOrdered || oldPhase == kPhaseEffectOrdered) {
                // The first mission's wait hasn't run out yet, so the change can lengthen what is
                // left of it but not shorten it. The phase stays as ordered.
                const uint32_t left = fireTimer.dueMs > now ? fireTimer.dueMs - now : 0;
                delay = std::max(delay, double(left) / 1000.0);
            } else {
                // A mission caught while ranging has to range again on the new target; one already
                // past that goes back to effect through kPhaseResuming.
                firePhase = oldPhase == kPhaseAdjusting ? kPhaseAdjustOrdered : kPhaseResuming;
            }
        } else {
            uint64_t rounds = pendingMission.rounds;
            const uint32_t tubes = std::max<uint32_t>(1, artilleryPieceRow(pieceRow()).tubes);
            // Salvo pieces empty all their tubes, so the count is rounded up to whole salvoes: 20
            // rounds from 6 tubes become 24.
            if (isSalvoPieceRow(pieceRow())) rounds = (rounds + tubes - 1) / tubes * tubes;
            // Multiplied in 64 bits and capped, so a huge request can't wrap to a negative count.
            // 6 rounds with 4 pieces firing give 24.
            roundsLeft = int32_t(std::min<uint64_t>(INT32_MAX, rounds * roundsPerVolley));
            capRoundsByStock();
            if (pendingMission.delayMinutes > 0) {
                const double wanted = 60.0 * pendingMission.delayMinutes - delay - startTimer.periodMs / 1000.0 -
                                      double(flightSeconds());
                delay = std::max(delay, wanted);
            }
            // Planned fire skips ranging and goes straight to effect.
            firePhase = pendingMission.prePlanned ? kPhaseEffectOrdered : kPhaseAdjustOrdered;
        }
        // The longest of three waits wins: the planned delay, the gap the piece's rate demands,
        // and 1 ms, without which the timer would count as unset.
        setTimer(fireTimer, uint32_t(std::max({1.0, 1000.0 * delay, double(sooner)})));
        // This must follow the changes to engagedTarget and firePhase, since locateTarget picks
        // the engaged or the pending target by isEngaged(). A target that can't be found ends the
        // mission before any round is fired.
        if (!locateTarget(aimPoint, true, true)) {
            endMission(false, 0);
            return;
        }
        if (!pendingMission.prePlanned && requester && roundsLeft > 0) {
            if (!wasEngaged) world.speak(requester, kCueRequestReceived, 0, force());
            else world.speak(requester, kCueAdjustFire, 1000, force());
        }
        return;
    }
    if (!isEngaged() || !fireTimer.enabled || fireTimer.periodMs == 0 || !fireTimer.isDueAt(now)) return;
    // The switch itself doesn't rearm fireTimer; it changes the phase or hands over to a volley
    // method.
    switch (firePhase) {
        case kPhaseAdjustOrdered:
            firePhase = kPhaseAdjusting;
            // The result can be ignored: when the target isn't found, locateTarget writes
            // aimPoint, so targetPoint falls back to the last exact position.
            locateTarget(targetPoint, false, true);
            // Sets errorLevel and adjustingRoundsLeft for this mission, so it has to come before
            // the test below. A good enough link and crew may need no ranging at all, and the
            // phase then moves on to effect at once.
            planRounds(requester, true, false, nullptr);
            refreshTarget();
            if (adjustingRoundsLeft <= 0) {
                firePhase = kPhaseEffect;
                if (requester) world.speak(requester, kCueRogerFireForEffect, 0, force());
            }
            break;
        case kPhaseEffectOrdered:
            // Without ranging there is no error to work off, and values left by an earlier mission
            // must not carry over.
            errorLevel = 0;
            adjustingRoundsLeft = 0;
            firePhase = kPhaseEffect;
            locateTarget(targetPoint, false, true);
            break;
        case kPhaseAdjusting:
            if (adjustingRoundsLeft > 0) {
                fireAdjustingVolley();
            } else {
                firePhase = kPhaseEffect;
                if (requester) world.speak(requester, kCueRogerFireForEffect, 2750, force());
            }
            break;
        case kPhaseEffect: fireEffectVolley(); break;
        case kPhaseResuming:
            // The new mission inherits the old one's rounds; if they are spent, there is nothing
            // to resume.
            if (roundsLeft <= 0) {
                endMission(true, 0);
            } else {
                firePhase = kPhaseEffect;
                locateTarget(targetPoint, false, true);
            }
            break;
        default: break;
    }
}

// Works out how many ranging rounds the mission needs. With randomise false it is a pure estimate:
// it draws no random numbers and leaves the mission's counters alone. Without a requester it
// assumes link level 0 and the asset's own crew.
int32_t SupportAsset::planRounds(const Unit* requesterUnit, bool randomise, bool adjustingOnly, const Vec3* point) {
    SupportWorld& world = supportWorld();
    SupportLink link;
    if (requesterUnit) link = world.linkOf(requesterUnit, isAircraft());
    else link = {0, crewLevel(), 0};
    const ArtilleryPieceRow& piece = artilleryPieceRow(pieceRow());
    const PieceClassRow& cls = pieceClassRow(piece.pieceClass);
    AdjustingInputs in;
    in.forceAdjustBase = world.adjustmentBase(force());
    in.linkLevel = link.level;
    in.linkFactor = linkLevelFactor(link.row);
    in.crewLevel = std::min(link.crewLevel, crewLevel());
    in.lowCount = cls.adjustLow;
    in.highCount = cls.adjustHigh;
    in.offMap = isOffMap();
    in.adjustingOnly = adjustingOnly;
    in.randomise = randomise;
    if (randomise) {
        // The order of these three draws decides which random number each one gets, so swapping
        // them changes how the same random sequence plays out.
        in.draw1 = supportDraw();
        in.crewFactor = battleRandomFactor(0.3f);
        in.draw2 = supportDraw();
    }
    in.nearReferencePoint = point && world.nearTargetReference(ownerSide(), *point);
    in.rateSetting = rateSetting;
    in.pieceClass = piece.pieceClass;
    const int32_t rounds = adjustingRounds(in);
    if (randomise) {
        // Both counters start equal, but adjust lowers them separately.
        errorLevel = rounds;
        adjustingRoundsLeft = rounds;
    }
    return rounds;
}

void SupportAsset::adjust(uint32_t roundTime) {
    SupportWorld& world = supportWorld();
    const SupportLink link = world.linkOf(requester, isAircraft());
    // A requester that is gone, or can no longer call the asset, can't correct the fire, so the
    // mission ends here with its remaining rounds unfired.
    if (!requester || requestStatus(link.level, requester) != RequestStatus::Ready) {
        endMission(true, 0);
        return;
    }
    Vec3 seen;
    bool observed = locateTarget(seen, false, false) && world.observes(requester, aimPoint);
    bool counts = observed;
    if (!observed) {
        // An unseen round still has a 30% chance of counting as observed. Failing that, another
        // 30% (21% overall) uses up a ranging round without improving the aim, and the remaining
        // 49% changes nothing.
        if (supportDraw() < 0.3f) {
            observed = counts = true;
        } else if (supportDraw() < 0.3f) {
            counts = true;
        }
    }
    if (counts) --adjustingRoundsLeft;
    // The error shrinks only on observed rounds. Starting from 3 and 3, one observed and two
    // merely counted rounds end the ranging with errorLevel at 2, and the mission goes to effect
    // with that error.
    if (observed) {
        --errorLevel;
        refreshTarget();
    }
    if (adjustingRoundsLeft <= 0)
        world.speak(requester, kCueFireForEffectOver, roundTime + 4500 + uint32_t(1500.0f * supportDraw()), force());
}

// Draws an angle over the full circle and keeps it as a cosine and sine pair. The direction holds
// until the next pick, and stepMission picks anew for each mission it takes up.
void SupportAsset::pickErrorDirection() {
    const double angle = 6.283185307179586 * double(supportDraw());
    errorCos = float(std::cos(angle));
    errorSin = float(std::sin(angle));
}

uint32_t SupportAsset::roundInterval(uint32_t setting) const {
    // kOwnRateSetting asks for the current mission's own rate; other values let a caller query a
    // rate without changing the mission.
    return roundIntervalMs(artilleryPieceRow(pieceRow()), setting == kOwnRateSetting ? rateSetting : setting);
}

uint32_t SupportAsset::stepInterval(const Unit* requesterUnit, uint32_t setting) const {
    SupportWorld& world = supportWorld();
    StepInputs in;
    in.flightSeconds = flightSeconds();
    in.pieceRow = pieceRow();
    in.pieceCount = pieceCount();
    in.roundIntervalMs = roundInterval(setting);
    const SupportLink link = requesterUnit ? world.linkOf(requesterUnit, isAircraft()) : SupportLink{};
    // Steps without a requester run as if the link were the best, level 4.
    in.requesterHasTopLink = !requesterUnit || link.level == 4;
    in.difficultyDelay = world.difficultyDelay();
    in.crewLevel = std::min(link.crewLevel, crewLevel());
    return stepIntervalMs(in);
}

// Answers the ammunition row to fire, or 0 when nothing in stock suits. The order of preference
// depends on the mission's rate setting, its fuse and whether the asset is ranging.
uint32_t SupportAsset::chooseAmmunition(bool adjusting, bool preferLimited) const {
    const SupportStock* rows = stock();
    if (!rows) return 0;
    SupportStock sorted = *rows;
    // Sorting a copy by row makes the choice independent of the order in which the stock is
    // listed: on equal scores the lowest row wins, because a later one has to score strictly
    // higher.
    std::sort(sorted.begin(), sorted.end(), [](const StockEntry& a, const StockEntry& b) { return a.row < b.row; });
    auto best = [&](auto&& score) {
        uint32_t chosen = 0;
        // Starting from 0 means a round that scores 0 is never chosen, however many there are.
        float top = 0.0f;
        for (const StockEntry& e : sorted) {
            const ProjectileKind* k = projectileKindOfRow(e.row);
            if (!k || e.rounds <= 0) continue;
            const float v = score(*k, e);
            if (v > top) {
                top = v;
                chosen = e.row;
            }
        }
        return chosen;
    };
    auto mostSmoke = [&] {
        return best([](const ProjectileKind& k, const StockEntry& e) { return isSmokeKind(k) ? float(e.rounds) : 0.0f; });
    };
    // Settings 5 and 4 demand a special round and have no fallback: without it the answer is 0,
    // not an ordinary shell.
    if (rateSetting == 5)
        return best([](const ProjectileKind& k, const StockEntry&) { return k.penetratorType == 12 ? 1.0f : 0.0f; });
    if (rateSetting == 4) return mostSmoke();
    const bool adjustingNow = adjusting && firePhase == kPhaseAdjusting;
    if (!adjustingNow && !preferLimited) {
        // For effect, the fuse selects which effect column ranks the rounds; fuses other than 1
        // and 2 use column 0.
        const size_t column = fuse == 1 ? 1 : fuse == 2 ? 2 : 0;
        return best([column](const ProjectileKind& k, const StockEntry&) { return k.supportEffects[column]; });
    }
    // While ranging, or when limited rounds are preferred, the first row whose effect is exactly 1
    // is taken, then the most plentiful smoke, then the best effect left.
    for (const StockEntry& e : sorted) {
        const ProjectileKind* k = projectileKindOfRow(e.row);
        if (k && e.rounds > 0 && k->supportEffects[0] == 1.0f) return e.row;
    }
    if (const uint32_t smoke = mostSmoke()) return smoke;
    return best([](const ProjectileKind& k, const StockEntry&) { return k.supportEffects[0]; });
}

void SupportAsset::capRoundsByStock() {
    const SupportStock* rows = stock();
    if (!rows) return;
    // Counts the round that will be fired for effect, so rateSetting and fuse must already hold
    // the new mission's values. An asset without a stock list keeps its full count.
    const uint32_t row = chooseAmmunition(false, false);
    roundsLeft = std::min(roundsLeft, stockOf(*rows, row));
}

RequestStatus SupportAsset::requestStatus(uint32_t linkLevel, const Unit* unit) const {
    StatusInputs in;
    in.destroyed = isDestroyed();
    in.anyStock = hasRoundsLeft();
    in.supportLevel = unit ? supportLevel() : 1;
    in.linkLevel = linkLevel;
    in.canCommunicate = canCommunicateWith(unit);
    in.readyToFire = isReadyToFire();
    // The :: is needed: without it the name would find this method instead of the free function
    // that takes the inputs.
    return ::requestStatus(in);
}

// With live false, being intact and on the unit's side is enough; live also demands that the link
// and the asset are ready at this moment.
bool SupportAsset::canServe(const Unit* unit, bool live) const {
    if (!unit || isDestroyed() || unit->tag.side != ownerSide()) return false;
    if (!live) return true;
    return requestStatus(supportWorld().linkOf(unit, isAircraft()).level, unit) == RequestStatus::Ready;
}

// Adds up response, planning and setup without random factors. With 30, 45 and 20 seconds the
// first round leaves after 95; a flight of 25 makes it 120 until impact, which is the answer
// unless untilFire is set.
uint32_t estimatedResponse(const SupportAsset& asset, const Unit* requester, uint32_t mode, bool revising,
                           const Vec3* point, bool untilFire) {
    uint32_t t = asset.responseTime(requester, mode, false, revising, false) +
                 asset.preparationTime(mode, requester, point) + asset.setupTime();
    if (!untilFire) t += asset.flightSeconds();
    return t;
}

// ---- Queries ----

Unit* SupportAsset::missionOwner() const {
    // While a mission is being fired its requester owns the asset, even if another call is already
    // pending.
    if (isEngaged()) return requester;
    return pending ? pendingMission.requester : nullptr;
}

// Looks at the engaged mission alone: a call still waiting in pendingMission doesn't count.
bool SupportAsset::hasQueuedMission(bool ignorePhase4) const {
    if (firePhase == kPhaseIdle || firePhase == kPhaseOutOfAction) return false;
    if (ignorePhase4 && firePhase == kPhaseEffect) return false;
    return engagedTarget.kind < 8;
}

bool SupportAsset::hasRoundsLeft() const {
    for (uint32_t slot = 0; slot < 5; ++slot)
        if (stockFraction(slot) > 0.0f) return true;
    return false;
}

void SupportAsset::endMission(bool /*notify*/, uint32_t /*delayMs*/) {
    // A waiting cancellation has nothing left to cancel and is dropped, but a waiting fire mission
    // survives and starts when startTimer is due. The old target and timers keep their values; the
    // idle phase is what stops them from being used.
    if (pending && pendingMission.isCancellation()) pending = false;
    firePhase = kPhaseIdle;
    requester = nullptr;
    engagedShape = TargetShape::Point;
}

bool SupportAsset::locateTarget(Vec3& out, bool exact, bool /*allowAdjust*/) {
    const bool engaged = isEngaged();
    const TargetRef& target = engaged ? engagedTarget : pendingMission.target;
    const Unit* asking = engaged ? requester : pendingMission.requester;
    // Callers pass aimPoint itself as out, so the search writes to a local first and a failure
    // leaves aimPoint as it was.
    Vec3 found;
    if (target.kind < 8 && supportWorld().locate(target, asking, exact, found)) {
        out = found;
        return true;
    }
    out = aimPoint;
    return false;
}

// Targets hold a unit's address as an integer, so this has to run before the unit is destroyed, or
// the address would dangle.
void SupportAsset::dropReferencesTo(Unit* unit) {
    if (!unit) return;
    if (pendingMission.requester == unit) pendingMission.requester = nullptr;
    const bool pendingOnUnit = pendingMission.target.kind == kTargetUnit && pendingMission.target.target == uintptr_t(unit);
    const bool engagedOnUnit = engagedTarget.kind == kTargetUnit && engagedTarget.target == uintptr_t(unit);
    // A squad broken up into its teams is still there to shoot at: its first
    // team takes its place as the target.
    if (Unit* heir = (pendingOnUnit || engagedOnUnit) ? unitEnv().teamWithParent(unit) : nullptr) {
        // The mission carries on against the heir with its phase and rounds untouched; just the
        // references to the old unit go.
        if (pendingOnUnit) pendingMission.target.target = uintptr_t(heir);
        if (engagedOnUnit) engagedTarget.target = uintptr_t(heir);
        if (requester == unit) requester = nullptr;
        return;
    }
    if (pendingOnUnit) {
        pendingMission.target.kind = 11;
        pending = false;
    }
    if (engagedOnUnit) {
        engagedTarget.kind = 11;
        pending = false;
        endMission(false, 0);
    }
    if (requester == unit) requester = nullptr;
}

// ---- Replicated state ----

void SupportAsset::writeState(Stream& s) const {
    writeU32(s, uint32_t(unitIdOf(requester)));
    writeU8(s, pending ? 1 : 0);
    pendingMission.write(s, kFireMissionWireVersion);
    // Two values share a byte, phase in the high four bits and rate setting in the low four: phase
    // 3 with setting 5 is written as 53. Neither may exceed 15.
    writeU8(s, uint8_t(((firePhase & 15u) << 4) | (rateSetting & 15u)));
    writeValue(s, aimPoint);
    writeShapedTarget(s, engagedTarget, engagedShape, engagedRadius, engagedLineEnd, kFireMissionWireVersion);
}

// Everything is read into locals and checked before the first member is set, so a refused stream
// leaves the asset unchanged. The fields must be read in the order writeState writes them.
SupportStateResult SupportAsset::readState(Stream& s) {
    uint32_t requesterId = 0;
    uint8_t pendingByte = 0, phases = 0;
    FireMission mission;
    Vec3 aim;
    TargetRef target;
    TargetShape shape = TargetShape::Point;
    float radius = 0.0f;
    uint32_t lineEnd = 0;
    if (!readU32(s, requesterId) || !readU8(s, pendingByte)) return SupportStateResult::Truncated;
    const FireMissionReadResult m = mission.read(s, kFireMissionWireVersion);
    if (m == FireMissionReadResult::Truncated) return SupportStateResult::Truncated;
    if (m != FireMissionReadResult::Ok) return SupportStateResult::BadMission;
    if (!readU8(s, phases) || !readValue(s, aim)) return SupportStateResult::Truncated;
    const FireMissionReadResult t = readShapedTarget(s, target, shape, radius, lineEnd, kFireMissionWireVersion);
    if (t == FireMissionReadResult::Truncated) return SupportStateResult::Truncated;
    if (t != FireMissionReadResult::Ok) return SupportStateResult::BadMission;
    const uint32_t phase = phases >> 4;
    if (phase > kHighestFirePhase) return SupportStateResult::BadPhase;
    // A NaN or infinite aim point would spread into every distance worked out from it.
    if (!std::isfinite(aim.x) || !std::isfinite(aim.y) || !std::isfinite(aim.z)) return SupportStateResult::BadMission;
    // The kinds and fuses a mission request may carry; the rate setting is the
    // engaged mission's kind.
    if (mission.kind > kHighestMissionKind || mission.fuse > kHighestFuse || mission.lengthClass > kHighestLengthClass ||
        (phases & 15u) > kHighestMissionKind)
        return SupportStateResult::BadMission;

    SupportWorld& world = supportWorld();
    requester = world.unitById(requesterId);
    pending = pendingByte != 0;
    // Pointers don't travel in the stream; the units are looked up again by id on this side,
    // before the mission is stored.
    mission.requester = world.unitById(mission.requesterId);
    world.resolveTarget(mission.target);
    pendingMission = mission;
    firePhase = phase;
    rateSetting = phases & 15u;
    aimPoint = aim;
    world.resolveTarget(target);
    engagedTarget = target;
    engagedShape = shape;
    engagedRadius = radius;
    engagedLineEnd = lineEnd;
    return SupportStateResult::Ok;
}

// ---- Saved battles ----

void SupportAsset::writeSavedExtras(Stream& s) const {
    // Adds the counters, error and volley data that writeState leaves out. readSavedExtras must
    // read them in this same order.
    writeU8(s, waitingForFirstRound ? 1 : 0);
    writeU32(s, fuse);
    writeI32(s, adjustingRoundsLeft);
    writeI32(s, roundsLeft);
    writeI32(s, errorLevel);
    writeF32(s, errorCos);
    writeF32(s, errorSin);
    writeValue(s, targetPoint);
    writeU32(s, lastVolleyTimeMs);
    writeU32(s, roundsPerVolley);
}

SupportStateResult SupportAsset::readSavedExtras(Stream& s) {
    uint8_t waiting = 0;
    uint32_t fuseRead = 0, lastVolley = 0, firing = 0;
    int32_t adjustingLeft = 0, left = 0, error = 0;
    float cosine = 1.0f, sine = 0.0f;
    Vec3 point;
    if (!readU8(s, waiting) || !readU32(s, fuseRead) || !readI32(s, adjustingLeft) || !readI32(s, left) ||
        !readI32(s, error) || !readF32(s, cosine) || !readF32(s, sine) || !readValue(s, point) ||
        !readU32(s, lastVolley) || !readU32(s, firing))
        return SupportStateResult::Truncated;
    const bool finite = std::isfinite(cosine) && std::isfinite(sine) && std::isfinite(point.x) &&
                        std::isfinite(point.y) && std::isfinite(point.z);
    // The volley size is tested against this asset's pieces, so the asset must be set up before
    // its extras are read. An asset reporting no pieces may still hold 1, the least stepMission
    // ever sets.
    if (!finite || waiting > 1 || fuseRead > kHighestFuse || firing == 0 || firing > std::max(1u, pieceCount()))
        return SupportStateResult::BadMission;
    waitingForFirstRound = waiting != 0;
    fuse = fuseRead;
    adjustingRoundsLeft = adjustingLeft;
    roundsLeft = left;
    errorLevel = error;
    errorCos = cosine;
    errorSin = sine;
    targetPoint = point;
    lastVolleyTimeMs = lastVolley;
    roundsPerVolley = firing;
    return SupportStateResult::Ok;
}

// 80 rounds count as a full stock: 20 give 0.25, 120 give 1, and a negative count gives 0. The
// first entry whose kind matches the slot decides alone; later ones aren't added.
float stockFractionOf(const SupportStock& stock, uint32_t slot) {
    for (const StockEntry& e : stock) {
        const AmmunitionRow* a = ammunitionRow(e.row);
        if (!a || a->projectileKind >= kProjectileKinds) continue;
        if (projectileKindTable[a->projectileKind].supportCode == int32_t(slot))
            return std::min(1.0f, float(std::max(0, e.rounds)) / 80.0f);
    }
    return 0.0f;
}

uint64_t issueSupportId(SupportAsset* asset) {
    uint64_t id = supportRegistry.issueId();
    while (supportRegistry.find(id) != nullptr) id = supportRegistry.issueId();
    // Added once the id is known to be free, so no asset already in the registry loses its entry.
    supportRegistry.add(id, asset);
    return id;
}
