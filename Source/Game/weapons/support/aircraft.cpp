/*
 * Flies a support aircraft's mission as a state machine driven by firePhase and fireTimer. A
 * pending mission is copied in and waits out its delay; seekTarget() then finds the point and
 * heading and has chooseLoad() place the aircraft for its run, attackRun() releases the rounds,
 * and decideNextPass() either ends the mission or sets the timer for another seekTarget(). Ground
 * fire can cut into this cycle, forcing an early decision or taking the aircraft out of action.
 * Random choices draw on the battle's generator, so the number and order of draws affect what
 * follows. The unit's state and make-up are also written to and read from streams here.
 */
#include "weapons/support/aircraft.h"

#include <algorithm>
#include <cmath>

#include "core/census/census.h"
#include "core/math/random.h"
#include "weapons/ballistics/range_table.h"
#include "weapons/support/support_ammunition.h"
#include "weapons/support/support_world.h"

namespace {

constexpr uint32_t kAircraftSyncPeriodMs = 15000;
// Time between choosing a run in seekTarget() and its first attackRun().
constexpr uint32_t kAttackRunLeadMs = 13000;
constexpr uint32_t kDamagedTurnMs = 10000;
constexpr uint32_t kShotDownLabelDelayMs = 7000;
// The falling wreck of an aircraft.
constexpr uint32_t kWreckAmmunitionRow = 549;

// Scales by 2^31, so a raw 1073741824 gives 0.5. Each call uses up one number of the battle's
// sequence.
float aircraftDraw() { return float(double(battleRand()) / 2147483648.0); }

// Kinds 3 to 5 are map cells. seekTarget() ends the mission for other kinds.
bool isCellTargetKind(uint32_t kind) { return kind >= 3 && kind <= 5; }

}  // namespace

// Starts with full loads from the type's row and the crew level capped at 5. The random timer
// phase keeps aircraft created together from posting their state in step.
Aircraft::Aircraft(uint32_t type, uint32_t ownerSide, uint32_t forceRow_, uint32_t crewLevel_) : typeRow(type) {
    side = ownerSide;
    forceRow = forceRow_;
    crew = std::min<uint32_t>(crewLevel_, 5);
    const AircraftTypeRow& row = aircraftTypeRow(typeRow);
    for (size_t i = 0; i < rounds.size(); ++i) rounds[i] = int32_t(row.loads[i].rounds);
    syncTimer.setPeriodRandomPhase(kAircraftSyncPeriodMs);
    issueId();
}

bool Aircraft::allLoadsEmpty() const {
    const AircraftTypeRow& row = aircraftTypeRow(typeRow);
    // Slots without a support row are skipped, so a round count left in an unused slot doesn't
    // make the aircraft look armed.
    for (size_t i = 0; i < rounds.size(); ++i)
        if (row.loads[i].supportRow != 0 && rounds[i] > 0) return false;
    return true;
}

void Aircraft::writeUnitState(Stream& s) const {
    writeState(s);
    // Counts travel as 16 bits, so they are clamped first; a plain cast would turn 65536 into 0.
    for (const int32_t left : rounds) writeU16(s, uint16_t(std::clamp(left, 0, 65535)));
}

SupportStateResult Aircraft::readUnitState(Stream& s) {
    // Counts are collected in a local array and handed over through commit, so a short or refused
    // stream leaves rounds as they were. A count above the type's full load is refused: with a
    // load of 4, a 5 gives BadMission.
    return readSharedThenOwn(s, [this](Stream& own, OwnStateCommit& commit) {
        const AircraftTypeRow& row = aircraftTypeRow(typeRow);
        std::array<int32_t, 5> left{};
        for (size_t i = 0; i < left.size(); ++i) {
            uint16_t value = 0;
            if (!readU16(own, value)) return SupportStateResult::Truncated;
            if (value > row.loads[i].rounds) return SupportStateResult::BadMission;
            left[i] = value;
        }
        commit = [this, left] { rounds = left; };
        return SupportStateResult::Ok;
    });
}

// The order and widths here must match readOwnMakeUp() exactly. The round counts are not part of
// it; writeUnitState() carries those.
void Aircraft::writeOwnMakeUp(Stream& s) const {
    writeU32(s, typeRow);
    writeI32(s, passes);
    writeValue(s, attackPoint);
    writeF32(s, heading);
    writeI32(s, currentLoad);
    writeI32(s, runRounds);
    writeValue(s, position);
    writeValue(s, velocity);
    writeU32(s, shotDownTime);
    writeValue(s, labelPoint);
    writeU32(s, shooterSoldierId);
    for (const float f : fractions_) writeF32(s, f);
}

// Reads everything into locals and checks it before assigning the first member, so a failure
// leaves the aircraft unchanged. The row and load checks matter most, because both are later used
// as table and array indices; a load of -1 is valid and means none is chosen.
SupportStateResult Aircraft::readOwnMakeUp(Stream& s) {
    uint32_t row = 0, downAt = 0, shooter = 0;
    int32_t passCount = 0, load = 0, inRun = 0;
    Vec3 attack, at, moving, label;
    float runHeading = 0.0f;
    std::array<float, 5> fractions{};
    if (!readU32(s, row) || !readI32(s, passCount) || !readValue(s, attack) || !readF32(s, runHeading) ||
        !readI32(s, load) || !readI32(s, inRun) || !readValue(s, at) || !readValue(s, moving) ||
        !readU32(s, downAt) || !readValue(s, label) || !readU32(s, shooter))
        return SupportStateResult::Truncated;
    for (float& f : fractions)
        if (!readF32(s, f)) return SupportStateResult::Truncated;
    const auto finite = [](const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
    bool sound = row < kAircraftTypeRows && passCount >= 0 && load >= -1 && load < int32_t(rounds.size()) &&
                 inRun >= 0 && std::isfinite(runHeading) && finite(attack) && finite(at) && finite(moving) &&
                 finite(label);
    // A load's share of a round still to come is a fraction.
    for (const float f : fractions) sound = sound && f >= 0.0f && f < 1.0f;
    if (!sound) return SupportStateResult::BadMission;
    typeRow = row;
    passes = passCount;
    attackPoint = attack;
    heading = runHeading;
    currentLoad = load;
    runRounds = inRun;
    position = at;
    velocity = moving;
    shotDownTime = downAt;
    labelPoint = label;
    shooterSoldierId = shooter;
    fractions_ = fractions;
    return SupportStateResult::Ok;
}

// Slot 0 answers for the whole aircraft: 1 while a usable load has rounds, otherwise 0. The other
// slots report 0.
float Aircraft::stockFraction(uint32_t slot) const { return slot == 0 && !allLoadsEmpty() ? 1.0f : 0.0f; }

uint32_t Aircraft::responseSecondsFor(uint32_t, uint32_t) const {
    return airframeRow(aircraftTypeRow(typeRow).airframe).baseResponse;
}

void Aircraft::endMission(bool notify, uint32_t delayMs) {
    SupportAsset::endMission(notify, delayMs);
    // Clears the run after the shared part has ended the mission, so a later mission can't resume
    // an old load.
    currentLoad = -1;
    runRounds = 0;
}

void Aircraft::update(uint32_t deltaMs) {
    SupportWorld& world = supportWorld();
    if (!world.inExecutionPhase()) return;
    const uint32_t now = world.now();
    // A timer with period 0 counts as unset, here and for fireTimer below. An aircraft out of
    // action doesn't take up a pending mission.
    if (firePhase != kPhaseOutOfAction && pending && startTimer.enabled && startTimer.periodMs != 0 &&
        startTimer.isDueAt(now))
        startPendingMission();
    if (fireTimer.enabled && fireTimer.periodMs != 0 && fireTimer.isDueAt(now)) {
        // Phases 1, 8 and 13 look for the target, 5, 7 and 11 decide on another pass, and 6 is the
        // run itself. In other phases a due timer does nothing.
        switch (firePhase) {
            case 1:
            case 8:
            case 13: seekTarget(); break;
            case 5:
            case 7:
            case 11: decideNextPass(); break;
            case 6: attackRun(deltaMs); break;
            default: break;
        }
    }
    postStateWhenDue();
}

void Aircraft::startPendingMission() {
    SupportWorld& world = supportWorld();
    pending = false;
    if (pendingMission.isCancellation()) {
        if (requester) world.speak(requester, kCueAbortingFixedWing, 0, forceRow);
        endMission(false, 0);
        return;
    }
    requester = pendingMission.requester;
    engagedTarget = pendingMission.target;
    engagedShape = pendingMission.shape;
    engagedRadius = pendingMission.radius;
    engagedLineEnd = pendingMission.lineEndCell;
    firePhase = kPhaseAdjustOrdered;
    rateSetting = pendingMission.kind;
    passes = 0;
    currentLoad = -1;
    fractions_ = {};
    // The wait is in seconds. A pre-planned mission takes 20 plus a random whole number up to 20,
    // so a draw of 0.5 gives 30; others use the shared estimate.
    double wait = pendingMission.prePlanned ? 20.0 + std::trunc(aircraftDraw() * 20.0f)
                                            : double(estimateDelay(true, 2, requester, nullptr));
    // With a wait of 30 s, a start timer of 10 s and a delay of 5 minutes this compares 30 with
    // 300 - 10 - 30 and takes 260 s.
    if (pendingMission.delayMinutes > 0)
        wait = std::max(wait, 60.0 * pendingMission.delayMinutes - std::trunc(startTimer.periodMs / 1000.0) - wait);
    // At least 1 ms, because update() treats a period of 0 as no timer.
    setTimer(fireTimer, uint32_t(std::max(1.0, wait * 1000.0)));
    // Tried at once so that a target that can't be located ends the mission now, not after the
    // whole wait. It comes last so that endMission() acts on the finished set-up.
    if (!locateTarget(attackPoint, true, false)) endMission(false, 0);
}

void Aircraft::seekTarget() {
    SupportWorld& world = supportWorld();
    // The point is located afresh for each pass, so attackPoint follows what locateTarget()
    // reports now.
    if (!isCellTargetKind(engagedTarget.kind) || !locateTarget(attackPoint, true, false)) {
        endMission(true, 0);
        return;
    }
    float runHeading = 0.0f;
    // The second argument grows with the crew: level 2 gives 20.
    if (!world.findAttackHeading(attackPoint, 3 * crewLevel() + 14, runHeading)) {
        endMission(true, 0);
        return;
    }
    heading = runHeading;
    ++passes;
    census::note(CensusCount::AircraftPasses, ownerSide());
    // Set before chooseLoad(), which may end the mission. The test below relies on endMission()
    // having moved the phase away from 6, so that no run is timed for a mission that is over.
    firePhase = 6;
    chooseLoad();
    if (firePhase == 6) setTimer(fireTimer, kAttackRunLeadMs);
}

// Scores the loads that still have rounds, takes the best, then works out where the run starts and
// how fast it flies. With no load left or no firing solution the mission ends.
void Aircraft::chooseLoad() {
    const AircraftTypeRow& row = aircraftTypeRow(typeRow);
    int32_t best = -1;
    int64_t bestScore = INT64_MIN;
    bool gunSeen = false;
    for (size_t i = 0; i < rounds.size(); ++i) {
        const SupportAmmunitionRow& s = supportAmmunitionRow(row.loads[i].supportRow);
        if (row.loads[i].supportRow == 0 || rounds[i] <= 0) continue;
        if (s.kind == SupportWeaponKind::Gun) {
            // Only the first gun with rounds competes. An empty gun was skipped above without
            // setting the flag, so the next one can take its place.
            if (gunSeen) continue;
            gunSeen = true;
        }
        // A map cell without a target object: rated as a sheltered target.
        const int64_t r = s.shelterRating;
        const int64_t fits = (s.classCode != 3 && rateSetting == 1) ? 1 : 0;
        const int64_t kindFit = 2 * std::min<int64_t>(0, int64_t(s.classCode) - int64_t(rateSetting));
        // One rating point is worth 1000 and the random part at most 1667, so chance can overturn
        // a lead of one point but not of two. For example, class 1 at rate setting 3 has a kindFit
        // of -4.
        const int64_t score = (fits + kindFit + r) * 1000 + int64_t(aircraftDraw() * 1667.0f);
        if (score > bestScore) {
            bestScore = score;
            best = int32_t(i);
        }
    }
    if (best < 0) {
        endMission(true, 0);
        return;
    }
    const uint32_t supportRow = row.loads[size_t(best)].supportRow;
    const SupportAmmunitionRow& s = supportAmmunitionRow(supportRow);
    // The run starts out along its heading at the weapon's release height.
    const float c = std::cos(heading), sn = std::sin(heading);
    // Heading points from the target out to the start, which is why the velocity below negates
    // both components. With heading 0, a run-in of 1000 and a release height of 300, the run
    // starts at x + 1000, z + 300 and flies towards lower x.
    position = {attackPoint.x + c * s.runIn, attackPoint.y + sn * s.runIn, attackPoint.z + s.releaseHeight};
    // Rounds leave along the flight line, so it is tilted to the elevation at
    // which they fall onto the point from the run-in distance and height: a
    // bomb let go along the straight line to the point falls far short of it.
    if (!supportRangeTable(supportRow)) precomputeSupportRangeTables(true);
    const RangeTable* table = supportRangeTable(supportRow);
    float elevation = 0.0f;
    if (!table || !table->lookup(&elevation, nullptr, nullptr, nullptr, s.runIn, attackPoint.z - position.z)) {
        endMission(true, 0);
        return;
    }
    currentLoad = best;
    // The pass is capped by what is left in the slot.
    runRounds = std::min<int32_t>(rounds[size_t(best)], int32_t(s.roundsPerPass));
    // Per millisecond, to match attackRun(), which multiplies by deltaMs. The added 0.1 keeps a
    // row speed of 0 from giving a zero velocity.
    const float speed = (airframeRow(row.airframe).speed + 0.1f) / 1000.0f;
    const float level = std::cos(elevation) * speed;
    velocity = {-c * level, -sn * level, std::sin(elevation) * speed};
    // A long burst starts further out so that it ends before the point, not past it.
    if (s.roundsPerPass >= 2 && s.rate >= 2) {
        // Steps back by 0.3 of the burst's length: 100 rounds at 600 a minute last 10 s, so the
        // start moves 3000 ms of flight further out.
        const float backMs = 300.0f * (60.0f * float(s.roundsPerPass) / float(s.rate));
        position = {position.x - velocity.x * backMs, position.y - velocity.y * backMs, position.z - velocity.z * backMs};
    }
}

// Releases what falls due in this update. While rounds remain it returns without touching phase or
// timer; afterwards phase 7 leads to decideNextPass().
void Aircraft::attackRun(uint32_t deltaMs) {
    SupportWorld& world = supportWorld();
    if (currentLoad < 0) {
        firePhase = 7;
        setTimer(fireTimer, 5000);
        return;
    }
    const size_t load = size_t(currentLoad);
    const SupportAmmunitionRow& s = supportAmmunitionRow(aircraftTypeRow(typeRow).loads[load].supportRow);
    int32_t n = 1;
    if (s.rate >= 2) {
        // Rate is per minute, and the part of a round not yet due is carried over. At 600 a minute
        // and 16 ms per update each call adds 0.16, so the seventh reaches 1.12, fires one and
        // keeps 0.12. Slower weapons, with a rate below 2, release one round per call.
        fractions_[load] += float(s.rate) * float(deltaMs) / 60000.0f;
        n = int32_t(fractions_[load]);
        fractions_[load] -= float(n);
        n = std::min(n, runRounds);
    }
    n = std::min(n, rounds[load]);
    const float speed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z);
    const Vec3 dir = speed > 0.0f ? Vec3{velocity.x / speed, velocity.y / speed, velocity.z / speed} : Vec3{0, 0, -1};
    for (int32_t k = 0; k < n; ++k) {
        // The update's flight is split evenly between its rounds, so three rounds in 30 ms leave
        // 10 ms apart along the path instead of from one spot.
        position = {position.x + velocity.x * float(deltaMs) / float(n), position.y + velocity.y * float(deltaMs) / float(n),
                    position.z + velocity.z * float(deltaMs) / float(n)};
        world.releaseAircraftRound(s.ammunition, position, {dir.x * s.speed, dir.y * s.speed, dir.z * s.speed},
                                   s.dispersion, requester, forceRow);
    }
    rounds[load] -= n;
    runRounds -= n;
    if (runRounds > 0 && rounds[load] > 0) return;
    firePhase = 7;
    setTimer(fireTimer, s.kind == SupportWeaponKind::Bomb ? 13000 : 8000);
}

void Aircraft::decideNextPass() {
    SupportWorld& world = supportWorld();
    if (allLoadsEmpty()) {
        endMission(true, 0);
        // Set after endMission() so that it stays 9, a phase in which update() takes no fire
        // action.
        firePhase = 9;
        return;
    }
    const AirTargetKind target = isCellTargetKind(engagedTarget.kind)
                                     ? (engagedShape == TargetShape::Point ? AirTargetKind::Point : AirTargetKind::AreaOrLine)
                                     : AirTargetKind::UnitOrVehicle;
    // Passes are counted when they begin, in seekTarget(). The 9999 set by crippling ground fire
    // ends the mission here.
    if (passes >= int32_t(passesAllowed(target, rateSetting))) {
        endMission(true, 0);
        return;
    }
    // A map cell may be left early: more readily without anyone to call the next pass.
    if (aircraftDraw() < (requester ? 0.1f : 0.3f)) {
        endMission(true, 0);
        return;
    }
    firePhase = 8;
    // Turnaround is in seconds, scaled by chance and difficulty, less 23 s and at least 20 s. With
    // both factors at 1, a turnaround of 90 gives 67 s, while 40 would give 17 and is raised to
    // 20.
    const double turn = double(battleRandomFactor(0.3f)) * airframeRow(aircraftTypeRow(typeRow).airframe).turnaround *
                        1000.0 * double(world.difficultyDelay());
    setTimer(fireTimer, uint32_t(std::max(20000.0, std::trunc(turn) - 23000.0)));
}

GroundFireOutcome Aircraft::takeGroundFire(float weaponHitChance, uint32_t turretFlag, const Vec3& origin,
                                           uint32_t shooter) {
    // Outside these phases the aircraft can't be hit, and no random number is drawn.
    if (firePhase != 6 && firePhase != 7 && firePhase != 11 && firePhase != 13) return GroundFireOutcome::Miss;
    const float hit = aircraftDraw();
    const float p = groundFireHitChance(weaponHitChance, turretFlag);
    if (!(p > hit)) return GroundFireOutcome::Miss;
    // Both draws are made before the outcome is known, so a hit uses three numbers in all whatever
    // comes of it, and a miss one.
    const float crashDraw = aircraftDraw();
    const float passesDraw = aircraftDraw();
    const GroundFireOutcome outcome = groundFireOutcome(p, turretFlag, hit, crashDraw, passesDraw);
    SupportWorld& world = supportWorld();
    if (outcome == GroundFireOutcome::ShotDown) {
        // The wreck is released where the aircraft is now, falling straight down.
        world.releaseAircraftRound(kWreckAmmunitionRow, position, {0.0f, 0.0f, -50.0f}, 0.0872665f, nullptr, forceRow);
        endMission(false, 0);
        pending = false;
        // Set after endMission() so that it is the phase that remains; it stops update() from
        // starting missions. Clearing pending drops the one already waiting.
        firePhase = kPhaseOutOfAction;
        shotDownTime = world.now() + kShotDownLabelDelayMs;
        labelPoint = origin;
        // The first recorded shooter keeps the credit.
        if (shooterSoldierId == 0) shooterSoldierId = shooter;
        return outcome;
    }
    // Leaves the run at once, even with rounds still due in it; decideNextPass() is reached when
    // the timer runs out.
    firePhase = 11;
    setTimer(fireTimer, kDamagedTurnMs);
    if (outcome == GroundFireOutcome::DamagedNoMorePasses) passes = 9999;
    return outcome;
}
