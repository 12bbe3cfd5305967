// A team and its squad: entering a squad, and the squad services the default
// world answers from the real squad (the squad lives on this floor, so a team
// in a squad works without a battle).
#include <algorithm>
#include <cmath>
#include <memory>

#include "core/io/stream.h"
#include "core/math/random.h"
#include "core/time/periodic_timer.h"
#include "units/squad/squad.h"
#include "units/squad/squad_states.h"
#include "units/team/team.h"
#include "units/id_registry.h"
#include "units/orders/order_kinds.h"
#include "units/team/team_states.h"
#include "units/unit_environment.h"

struct TeamWorldStore {
    std::vector<std::unique_ptr<Team>> teams;
};

TeamWorld::TeamWorld() : store(std::make_unique<TeamWorldStore>()) {}

// The destructor pops the teams one at a time because a vector's own destruction promises no order
// among its elements. The store itself still exists while each team's destructor runs.
TeamWorld::~TeamWorld() {
    // Newest first, as the battle tears down its teams.
    while (!store->teams.empty()) store->teams.pop_back();
}

Team* TeamWorld::createTeam(uint32_t teamTypeRow, uint32_t number, const UnitSpec& spec, float strength) {
    store->teams.push_back(std::make_unique<Team>(teamTypeRow, number, spec, strength));
    return store->teams.back().get();
}

void TeamWorld::squadReleaseTeam(Squad* squad, Team* team) {
    if (squad) squad->releaseTeam(team);
}

int32_t TeamWorld::squadState(const Squad* squad) const { return squad ? squad->state : kSquadNone; }

// The list handed in is replaced, not added to, and a null squad leaves it empty. Null entries are
// skipped, so a position in the result need not match the position in the squad's own list.
void TeamWorld::squadTeams(const Squad* squad, std::vector<Team*>& out) const {
    out.clear();
    if (!squad) return;
    for (Team* t : squad->teams)
        if (t) out.push_back(t);
}

void TeamWorld::squadDropLastSecondTeam(Squad* squad) {
    if (squad) squad->dropLastSecondTeam();
}

void TeamWorld::squadCollectOccupiedSeats(Squad* squad, const Team* leftOut, std::set<int32_t>& out) const {
    out.clear();
    if (squad) squad->collectOccupiedSeats(out, leftOut);
}

// Moves the team into q, leaving its present squad first if it has one. A null squad, the squad it
// is already in and a squad of another side change nothing, so a caller that depends on the move
// must look at parentSquad afterwards. With silent set, q's team list is not touched here and the
// old squad's formation is not joined.
void Team::joinSquad(Squad* q, bool silent) {
    if (!q || q == parentSquad || q->tag.side != tag.side) return;
    leaveFormation();
    clearWaypoints();
    if (Squad* p = parentSquad) {
        // Timer 7 paces rejoinHomeSquad, so a team that has just left a squad waits out a full
        // period before it looks for its home squad again.
        timers[7].restart();
        // Cleared before the calls below, so that joining the formation and being released by the
        // old squad both find a team that stands on its own.
        parentSquad = nullptr;
        if (!silent && p->formation) joinFormation(p->formation, false, p, false);
        copyCommandState(*p);
        p->releaseTeam(this);
        postSquadRecord();
    }
    parentSquad = q;
    if (!silent) q->addTeam(this);
    // A team in a squad is listed in a formation through its squad only.
    leaveFormation();
    // Only the first squad joined becomes the home squad; later moves keep it, and rejoinHomeSquad
    // leads back to it.
    if (!homeSquad) homeSquad = q;
    postSquadRecord();
}

// The team's accumulator takes the scaled amount, the soldiers take n itself as shock. With a
// random factor of 1, n = 10 adds 16 to the accumulator and gives 10 to each soldier in action.
void Team::addFatigue(int32_t n) {
    stressAccumulator += int32_t(std::trunc(float(n) * battleRandomFactor(0.6f) * 1.6f));
    TeamWorld& world = teamWorld();
    for (Soldier* s : soldiers)
        if (unitEnv().soldierInAction(s)) world.addShock(s, n);
}

namespace {
// The stress and shock a member's fall brings on his team mates.
constexpr int32_t kTeamMemberFellShock = 140;
}  // namespace

// The loss is reported to the squad if there is one, and to the formation only for a team without
// a squad, so one fall is not reported along both ways. With a random factor of 1 the accumulator
// grows by 140 * 1.6 = 224, while the mates still in action take the plain 140.
void Team::onMemberFell(Soldier* fallen) {
    TeamWorld& world = teamWorld();
    if (parentSquad) parentSquad->onTeamCasualty(this);
    else if (formation) world.formationCasualty(formation, this);
    stressAccumulator += int32_t(std::trunc(float(kTeamMemberFellShock) * 1.6f * battleRandomFactor(0.6f)));
    for (Soldier* s : soldiers)
        if (s != fallen && unitEnv().soldierInAction(s)) world.addShock(s, kTeamMemberFellShock);
}

// ---- Periodic jobs and pressure ----

namespace {
constexpr uint32_t kTeamJobsExecutionPhase = 2;
constexpr uint32_t kTeamJobsNetworkMode = 4;
// The unit record types name no number for the copy of the pressure queue;
// 93 is the number this game gives it.
constexpr uint32_t kTeamPressureRecordType = 93;
constexpr uint32_t kTeamDefaultPressureWindowMs = 30000;
constexpr uint32_t kTeamCasualtyCue = 283;
// Pressure windows of the soldier levels 0..5, in ms.
constexpr uint32_t kTeamLevelPressureWindowMs[6] = {80000, 45000, 30000, 22000, 16000, 12000};
// By the speaking soldier's leadership -2..2.
constexpr float kTeamPressureWindowFactor[5] = {1.2f, 1.1f, 1.0f, 0.8f, 0.6f};
constexpr float kTeamNoSpeakerWindowFactor = 1.2f;
// Speed classes whose movement counts as pressure.
bool teamSpeedClassPresses(uint32_t speedClass) { return speedClass == 2 || speedClass == 3 || speedClass == 7; }
constexpr uint32_t kTeamAssaultSpeedClass = 3;
}  // namespace

// Averages the level windows of the members in action and scales the mean by the speaker's
// leadership. Levels 2 and 3 give 30000 + 22000 = 52000; a speaker with leadership 1 makes that
// 41600, and halving it for two members gives 20800 ms. With nobody in action the default is
// returned, which also keeps the division from meeting zero.
uint32_t Team::pressureWindowMs() const {
    uint64_t sum = 0;
    uint32_t n = 0;
    for (Soldier* s : soldiers) {
        const SoldierFacts f = unitEnv().soldierFacts(s);
        if (!f.inAction) continue;
        sum += kTeamLevelPressureWindowMs[std::min<uint32_t>(f.level, 5)];
        ++n;
    }
    if (n == 0) return kTeamDefaultPressureWindowMs;
    float factor = kTeamNoSpeakerWindowFactor;
    // The speaker is sought in the whole squad when the team belongs to one, so he need not be a
    // member of this team.
    if (Soldier* speaker = const_cast<Team*>(this)->squadOrSelf()->speakerSoldier(0, 1)) {
        const int32_t k = unitEnv().soldierFacts(speaker).leadership + 2;
        // Leadership outside -2..2 has no factor; it keeps the middle one.
        factor = (k >= 0 && k <= 4) ? kTeamPressureWindowFactor[k] : 1.0f;
    }
    return uint32_t(int64_t(float(sum) * factor) / int64_t(n));
}

// Records one pressure event and lets the unit react to it. With perMember the weight is shared
// among the members, so the same event weighs less on a larger team.
void Team::addPressure(bool perMember, float weight) {
    // Written as a negated comparison so that a weight that is not a number is turned away
    // together with zero and negative ones.
    if (!(weight > 0.0f)) return;
    const uint32_t n = perMember ? memberCount(false) : 1;
    if (n < 1) return;
    // Outside the execution phase events carry the time 0 in place of the clock; runPeriodicJobs
    // does the same for movement.
    const uint32_t t = unitEnv().phaseKind() == int32_t(kTeamJobsExecutionPhase) ? periodicTimerNow() : 0;
    const float w = weight / float(n);
    pressureEvents.push(w, t);
    Unit* squad = squadOrSelf();
    if (!squad->waypoints.empty() &&
        orderKindRow(squad->waypoints.front().kind).speedClass == kTeamAssaultSpeedClass) {
        const float level = std::min(pressureLevel(), 100.0f);
        // The higher the pressure already is, the less it takes to halt an assault: at level 0 an
        // event must weigh more than 9, at level 50 more than 4, and from just above 90 the
        // threshold is negative, so that whatever gets here halts it.
        if (w > (0.9f - level / 100.0f) * 10.0f) teamWorld().haltOnContact(*squad);
    }
    if (!hasOrders()) reactWithSound(kTeamCasualtyCue, true, float(n) * std::sqrt(w) * 0.015f);
}

// Two points a casualty, shared among the members: one casualty in a team counting five members
// gives an event of weight 0.4.
void Team::addCasualtyPressure(int32_t n) {
    if (n >= 1) addPressure(true, 2.0f * float(n));
}

// Sums the near-miss weights of the soldiers the fire passes and can see, then posts them as one
// event, so a burst past several men is a single entry in the queue. The sum is shared among all
// members counted, not only those it passed.
void Team::addFirePressure(const PassingFire& fire, float scale) {
    if (!fire.isNotFromSide(tag.side)) return;
    float sum = 0.0f;
    for (const Soldier* s : soldiers) {
        if (!s) continue;
        const float w = fire.nearMissWeight(*s);
        if (w > 0.0f && fire.seesSoldier(*s)) sum += w;
    }
    if (sum != 0.0f) addPressure(true, sum * scale);
}

void Team::postPressureRecord() const {
    UnitEnvironment& env = unitEnv();
    if (!env.journalRecording()) return;
    MemoryStream payload(16);
    pressureEvents.write(payload);
    env.postUnitRecord(kTeamPressureRecordType, *this, payload);
}

// Each job has its own timer and is independent of the others. Timers are rearmed keeping their
// phase, so a late update does not shift the later due times.
void Team::runPeriodicJobs() {
    const uint32_t now = periodicTimerNow();
    UnitEnvironment& env = unitEnv();
    if (timers[3].isDue()) {
        timers[3].rearmKeepingPhase();
        squadOrSelf()->commandAsTargetRef(target);
    }
    if (timers[2].isDue()) {
        timers[2].rearmKeepingPhase();
        squadOrSelf()->updateCondition();
    }
    if (timers[5].isDue()) {
        timers[5].rearmKeepingPhase();
        // In network mode the pressure record is left out here; the state record at the end of
        // this method is posted in that mode instead.
        if (env.playMode() != kTeamJobsNetworkMode) postPressureRecord();
    }
    if (timers[4].isDue()) {
        // The window is refreshed before expiring, because the members in action, their levels or
        // the speaker may have changed since the last run.
        pressureEvents.windowMs = pressureWindowMs();
        pressureEvents.expire(now);
        timers[4].rearmKeepingPhase();
        if (!waypoints.empty() && teamSpeedClassPresses(orderKindRow(waypoints.front().kind).speedClass))
            pressureEvents.noteMovement(env.phaseKind() == int32_t(kTeamJobsExecutionPhase) ? now : 0);
    }
    if (timers[7].isDue()) {
        timers[7].rearmKeepingPhase();
        rejoinHomeSquad();
    }
    if (env.playMode() == kTeamJobsNetworkMode && slowTimer.isDue()) {
        postStateRecord();
        slowTimer.rearmKeepingPhase();
    }
}

// Brings a split-off team back into its home squad. It must serve no weapon, belong to no squad,
// have no orders and be idle or taking station. If the home squad is active the team joins it
// directly; otherwise two split-off teams standing together bring it back to life.
void Team::rejoinHomeSquad() {
    if (servedWeapon || parentSquad || !homeSquad) return;
    if ((state != kTeamStateTakingStation && state != kTeamStateIdle) || hasOrders()) return;
    uint8_t split = 0;
    Vehicle* v = ridingVehicle(&split);
    // Members spread between a vehicle and elsewhere cannot be matched to one place, so the team
    // waits until they are together.
    if (split) return;
    TeamWorld& world = teamWorld();
    if (v && world.vehicleOwnerUnit(v) == this) return;
    Squad* home = homeSquad;
    const uint32_t here = cell();
    // Same cell and same vehicle. On foot v is null, so the other unit must be on foot as well; a
    // team beside a vehicle does not match one sitting in it.
    const auto standsWithUs = [&](Unit& u) { return u.cell() == here && u.vehicleAboard() == v; };
    if (home->active) {
        if (!standsWithUs(*home)) return;
        joinSquad(home, false);
    } else {
        // Another split-off team of the same squad waiting here.
        // The units are few and this runs every 16 s at most for a team
        // standing alone: a walk over the registered identifiers will do.
        Team* partner = nullptr;
        for (uint64_t id = 1; id < unitRegistry.peekNextId() && !partner; ++id) {
            Unit* u = unitRegistry.find(id);
            Team* t = u ? u->asTeam() : nullptr;
            if (t && t != this && t->homeSquad == home && !t->parentSquad && t->active && standsWithUs(*t))
                partner = t;
        }
        // Whichever of the two teams owns the vehicle they share, the squad is not formed again;
        // this team's own ownership was ruled out above.
        if (!partner || (v && world.vehicleOwnerUnit(v) == partner)) return;
        joinSquad(home, false);
        partner->joinSquad(home, false);
        // The squad was inactive, so its command state is taken from this team, or from the
        // partner when this team counts no members.
        home->copyCommandState(memberCount(false) > 0 ? static_cast<const Unit&>(*this) : *partner);
        partner->setStartDelay(0);
    }
    setStartDelay(0);
    // Membership is checked again because joinSquad can return without joining.
    if (parentSquad && parentSquad->active) parentSquad->regroupSoldiers();
}

void TeamWorld::runPeriodicJobs(Team& team) { team.runPeriodicJobs(); }

uint32_t TeamWorld::approachVehicle(Team& team, Vehicle* v, uint32_t& cell) { return team.approachVehicle(v, cell); }

uint32_t TeamWorld::squadApproachVehicle(Squad& squad, Vehicle* v, uint32_t& cell) {
    return squad.approachVehicle(v, cell);
}

bool TeamWorld::isPinnedDown(const Unit& u) const { return unitIsPinnedDown(u); }

bool TeamWorld::clearMinefieldStep(Team& team, int32_t nextState) { return team.clearMinefieldStep(nextState); }

bool TeamWorld::squadClearMinefieldStep(Squad& squad) { return squad.clearMinefieldStep(kSquadIdle); }

void TeamWorld::haltOnContact(Unit& u) { unitHaltOnContact(u); }
