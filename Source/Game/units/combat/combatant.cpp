/*
 * Decides whether a combatant stays concealed, and gives it an identity for sorting and targeting.
 * Once an observer's range is recorded, updateConcealment() waits for the timer, adds up a score
 * in concealmentTotal() and either forgets the range or breaks concealment. Facts about terrain,
 * mission and unit come through a replaceable ConcealmentWorld. The stream constructor and write()
 * must agree on the record's layout.
 */
#include "units/combat/combatant.h"

#include "core/io/stream.h"
#include "map/sight/target_ref.h"
#include "units/unit_environment.h"

namespace {
ConcealmentWorld defaultConcealmentWorld;
ConcealmentWorld* installedConcealmentWorld = nullptr;

uint32_t targetKindOfCombatant(CombatantKind kind) {
    switch (kind) {
    case CombatantKind::Soldier: return kTargetSoldier;
    case CombatantKind::Vehicle: return kTargetVehicle;
    case CombatantKind::DeployedWeapon: return kTargetCrewWeapon;
    }
    return kTargetNoneWanted;
}
}  // namespace

// Null brings back the default world. The pointer is only borrowed, so the installed object must
// outlive its use.
void installConcealmentWorld(ConcealmentWorld* world) { installedConcealmentWorld = world; }
ConcealmentWorld& concealmentWorld() {
    return installedConcealmentWorld ? *installedConcealmentWorld : defaultConcealmentWorld;
}

// Each band includes its lower bound: 100 gives 3, while 99 gives 2. Anything below 10 counts as
// too close.
int32_t concealmentRangeTerm(float r) {
    if (r >= 500.0f) return 5;
    if (r >= 250.0f) return 4;
    if (r >= 100.0f) return 3;
    if (r >= 75.0f) return 2;
    if (r >= 50.0f) return 1;
    if (r >= 30.0f) return 0;
    if (r >= 20.0f) return -1;
    if (r >= 10.0f) return -2;
    return kObserverTooClose;
}

Combatant::Combatant(CombatantKind k, uint32_t concealmentValue, int8_t group)
    : concealment(concealmentValue), groupNumber(group), kind(k) {
    restartConcealmentTimer();
}

Combatant::Combatant(CombatantKind k, Stream& s, uint32_t dataVersion) : kind(k) {
    // Older data has no record for deployed weapons, so nothing is read and the fields keep their
    // defaults.
    if (!(k == CombatantKind::DeployedWeapon && dataVersion <= kLastVersionWithoutWeaponRecord)) {
        if (!s.loadBits(1)) {
            recordComplete = false;
        } else {
            concealment = s.readBits(2);
            sightingLevel = s.readBits(3);
            const uint32_t group = s.readBits(3);
            groupNumber = int8_t(group);
            // Failure is reported only through recordComplete, which the caller has to check. The
            // range follows only for a concealed combatant, as in write().
            recordComplete = readU32(s, startingLoad);
            if (recordComplete && concealment != 0) recordComplete = readF32(s, nearestObserverRange);
        }
    }
    restartConcealmentTimer();
}

// The three fields take 2 + 3 + 3 = 8 bits. A change to width or order here must be repeated in
// the stream constructor.
void Combatant::write(Stream& s) const {
    s.writeBits(concealment, 2);
    s.writeBits(sightingLevel, 3);
    s.writeBits(uint32_t(groupNumber) & 7u, 3);
    s.flushBits();
    writeU32(s, startingLoad);
    if (concealment != 0) writeF32(s, nearestObserverRange);
}

void Combatant::restartConcealmentTimer() {
    concealmentTimer.enabled = 1;
    concealmentTimer.periodMs = kConcealmentPeriodMs;
    // Moving the start back by a random share of the period spreads the tests of combatants
    // created together. A draw of 0.25 leaves three quarters of an unscaled period. The timer is
    // not saved, so loading draws anew.
    concealmentTimer.startMs = periodicTimerNow() - uint32_t(unitUniformDraw() * double(kConcealmentPeriodMs));
    concealmentTimer.dueMs = concealmentTimer.startMs + concealmentTimer.scaledPeriod();
}

int32_t Combatant::concealmentTotal() const {
    Unit* u = unit();
    if (!u) return kObserverTooClose;
    const ConcealmentWorld& world = concealmentWorld();
    int32_t score = world.unitAverageLevel(u) + world.missionConcealmentSetting() + speedClassCode();
    if (concealment == 2) score += 2;
    // A combatant that is no vehicle itself still counts as one when its unit has a vehicle.
    const Vehicle* vehicle = isVehicle() ? asVehicle() : world.unitVehicle(u);
    if (!vehicle) score += 2;
    const int32_t rangeTerm = concealmentRangeTerm(nearestObserverRange);
    // Too close replaces the sum instead of adding to it. Otherwise a base of 6 with concealment
    // 2, no vehicle and range 120 gives 6 + 2 + 2 + 3 = 13 before cover.
    score = rangeTerm == kObserverTooClose ? kObserverTooClose : score + rangeTerm;
    return score + world.coverTerm(position(), vehicle != nullptr, vehicle == nullptr && isSheltered());
}

void Combatant::updateConcealment() {
    if (concealment == 0 || nearestObserverRange == kNoObserverRange) return;
    if (!concealmentTimer.enabled || concealmentTimer.periodMs == 0) return;
    // The signed difference stays right when the millisecond counter wraps: due at 0xFFFFFFF0 and
    // now at 0x10 gives 32, which is overdue.
    if (int32_t(periodicTimerNow() - concealmentTimer.dueMs) < 0) return;
    // Outside this phase the timer simply stays due, so the test happens at the first update
    // within it.
    if (unitEnv().phaseKind() != 2) return;
    if (!unit()) {
        breakConcealment(true);
        return;
    }
    // The score must exceed 12, so 13 holds and 12 fails. Forgetting the range stops further tests
    // until a new one is recorded.
    if (concealmentTotal() > 12) {
        nearestObserverRange = kNoObserverRange;
        concealmentTimer.rearmKeepingPhase();
    } else {
        breakConcealment(true);
    }
}

// Kind and id come before the address, so the order depends on memory layout only for null
// pointers or equal ids. Two different objects never compare as equal.
bool CombatantOrder::operator()(const Combatant* a, const Combatant* b) const {
    if (!a || !b) return a < b;
    if (a->kind != b->kind) return a->kind < b->kind;
    const uint64_t ia = a->contactOrderId(), ib = b->contactOrderId();
    if (ia != ib) return ia < ib;
    return a < b;
}

void Combatant::makeTargetRef(TargetRef& out) const {
    const uint32_t refKind = targetKindOfCombatant(kind);
    if (refKind == kTargetNoneWanted) {
        // The target field is left untouched here, so readers must check the kind first.
        out.kind = kTargetNoneWanted;
        return;
    }
    out.kind = refKind;
    switch (kind) {
    // The address is taken from the derived type, not from this, since the two can differ.
    // References are comparable only when made the same way.
    case CombatantKind::Soldier: out.target = reinterpret_cast<uintptr_t>(asSoldier()); break;
    case CombatantKind::Vehicle: out.target = reinterpret_cast<uintptr_t>(asVehicle()); break;
    case CombatantKind::DeployedWeapon: out.target = reinterpret_cast<uintptr_t>(asDeployedWeapon()); break;
    }
}

bool Combatant::matchesTargetRef(const TargetRef& ref) const {
    TargetRef own;
    makeTargetRef(own);
    // Two references of the "none" kind must not match, as their targets mean nothing.
    return own.kind != kTargetNoneWanted && ref.kind == own.kind && ref.target == own.target;
}
