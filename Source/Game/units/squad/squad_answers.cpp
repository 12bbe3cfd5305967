// The squad's answers to the unit questions, each combined from its teams'
// answers (any, all, sum, largest, averages weighted by the members in
// action), and the requests it hands on to its teams.
#include <algorithm>
#include <cmath>
#include <limits>

#include "units/squad/squad.h"
#include "units/tables/squad_types.h"
#include "units/tables/team_types.h"
#include "units/unit_environment.h"

namespace {
// Answers questions about the squad by asking its teams and combining the results, holding no
// state of its own. Sums, largest values and any-or-all tests run over the list directly, while
// averages weight each team by its members so that a nearly empty team hardly counts. Requests
// such as ammunition, items or fatigue go the other way, either to one chosen team or to all.
// leaderSoldier and ridingVehicle also serve other methods here, for turning the squad and for
// placing it.
constexpr int32_t kSquadAnswerSurrendering = 90, kSquadAnswerSurrendered = 93;
constexpr float kSquadTwoPi = 6.28318530717959f;
constexpr float kSquadLevelRounding = 0.49f;
constexpr float kSquadPressureCap = 100.0f;
constexpr uint32_t kSquadWidestVisionClass = 2;


// Sum of v_i x k_i over the teams with their counts; the integer part of
// (sum + 0.49) / K, or the last team's value when no one counts.
template <class Ask>
float squadLevelAverage(const std::vector<Team*>& teams, uint32_t* count, Ask ask) {
    // Without teams the level is 2 and the count 0.
    if (teams.empty()) {
        if (count) *count = 0;
        return 2.0f;
    }
    float sum = 0.0f, last = 2.0f;
    uint32_t k = 0;
    for (const Team* t : teams) {
        uint32_t n = 0;
        last = ask(*t, &n);
        sum += last * float(n);
        k += n;
    }
    if (count) *count = k;
    if (k == 0) return last;
    // The 0.49 is added to the sum, not the quotient, so it only absorbs small shortfalls: 20.9
    // over 7 members gives 21.39 / 7 = 3.05 and so 3, while 18 over 7 still gives 2.
    return std::trunc((sum + kSquadLevelRounding) / float(k));
}
}  // namespace

// Prefers the first team leader who is in action and not surrendering or surrendered. Failing
// that, it takes the last one in action, then the first leader found at all. The argument is
// ignored.
Soldier* Squad::leaderSoldier(bool) const {
    Soldier* lastInAction = nullptr;
    Soldier* firstAny = nullptr;
    for (const Team* t : teams) {
        Soldier* s = t ? t->leaderSoldier(false) : nullptr;
        if (!s) continue;
        if (!firstAny) firstAny = s;
        const UnitEnvironment& env = unitEnv();
        if (!env.soldierInAction(s)) continue;
        const int32_t state = env.soldierState(s);
        if (state != kSquadAnswerSurrendering && state != kSquadAnswerSurrendered) return s;
        lastInAction = s;
    }
    return lastInAction ? lastInAction : firstAny;
}

// Replaces what out held. part is reused for each team, so this relies on the team's call
// replacing its contents; otherwise soldiers of earlier teams would appear twice.
void Squad::collectMembers(std::vector<Soldier*>& out, bool all) const {
    out.clear();
    std::vector<Soldier*> part;
    for (const Team* t : teams) {
        if (!t) continue;
        t->collectMembers(part, all);
        out.insert(out.end(), part.begin(), part.end());
    }
}

// With all false only the members in action count; that number is the weight in the averages
// below.
uint32_t Squad::memberCount(bool all) const {
    uint32_t n = 0;
    for (const Team* t : teams) n += t ? t->memberCount(all) : 0;
    return n;
}

uint32_t Squad::unwoundedCount() const {
    uint32_t n = 0;
    for (const Team* t : teams) n += t ? t->unwoundedCount() : 0;
    return n;
}

// Taken from the type table, so casualties and missing teams do not change it. Empty slots are
// skipped.
uint32_t Squad::nominalStrength() const {
    uint32_t n = 0;
    for (uint32_t teamType : squadTypeRow(squadType).teamTypes)
        if (teamType != 0) n += teamTypeSoldierCount(teamType);
    return n;
}

// Weighted by members in action: 6 at x = 0 and 2 at x = 8 give x = 2. With nobody in action the
// first team's own centre is used, and without teams a default point.
void Squad::centroid(Vec3& out) const {
    out = Vec3();
    if (teams.empty()) return;
    Vec3 sum;
    uint32_t total = 0;
    for (const Team* t : teams) {
        if (!t) continue;
        Vec3 c;
        t->centroid(c);
        const uint32_t n = t->memberCount(false);
        sum = sum + c * float(n);
        total += n;
    }
    if (total > 0) out = sum * (1.0f / float(total));
    else if (teams[0]) teams[0]->centroid(out);
}

// Adds direction vectors instead of angles, because angles wrap: equal teams facing 350 and 10
// degrees give about 0, where a plain mean would say 180. The result lies from 0 up to, but not
// including, a full turn.
float Squad::facing() const {
    float x = 0.0f, y = 0.0f;
    for (const Team* t : teams) {
        if (!t) continue;
        const float n = float(t->memberCount(false));
        const float f = t->facing();
        x += n * std::cos(f);
        y += n * std::sin(f);
    }
    // Teams that face opposite ways cancel out: no direction is left.
    if (std::hypot(x, y) < 0.00001f || (x == 0.0f && y == 0.0f)) return 0.0f;
    float h = std::atan2(y, x);
    if (h < 0.0f) h += kSquadTwoPi;
    // Adding a full turn to a tiny negative angle can round to exactly a full turn, which is
    // folded back to 0.
    return h >= kSquadTwoPi ? 0.0f : h;
}

// Each team returns its level and, through n, how many members it rests on; that count is its
// weight.
float Squad::averageLevel(uint32_t* count) const {
    return squadLevelAverage(teams, count, [](const Team& t, uint32_t* n) { return t.averageLevel(n); });
}

float Squad::averageMotivation(uint32_t* count) const {
    return squadLevelAverage(teams, count, [](const Team& t, uint32_t* n) { return t.averageMotivation(n); });
}

float Squad::averageFitness(uint32_t* count) const {
    return squadLevelAverage(teams, count, [](const Team& t, uint32_t* n) { return t.averageFitness(n); });
}

// Unlike the levels above, this average is not rounded; it is 0 when nobody is in action.
float Squad::averageCarriedLoad() const {
    float sum = 0.0f;
    uint32_t k = 0;
    for (const Team* t : teams) {
        if (!t) continue;
        const uint32_t n = t->memberCount(false);
        sum += t->averageCarriedLoad() * float(n);
        k += n;
    }
    return k > 0 ? sum / float(k) : 0.0f;
}

// Sums in 64 bits so that the products cannot overflow, then drops the fraction: 5 for 4 members
// and 2 for 3 give 26 / 7 = 3. Both results are 0 when nobody is in action.
void Squad::stressCounts(uint32_t& a, uint32_t& b) const {
    a = b = 0;
    uint64_t sa = 0, sb = 0, total = 0;
    for (const Team* t : teams) {
        if (!t) continue;
        uint32_t ta = 0, tb = 0;
        t->stressCounts(ta, tb);
        const uint32_t n = t->memberCount(false);
        sa += uint64_t(ta) * n;
        sb += uint64_t(tb) * n;
        total += n;
    }
    if (total == 0) return;
    a = uint32_t(sa / total);
    b = uint32_t(sb / total);
}

// Each team proposes one soldier. A later one replaces the best so far only with at least the same
// role class and a strictly higher rank, so the earlier team keeps a tie. Starting at -1 lets a
// soldier of rank 0 be chosen.
Soldier* Squad::speakerSoldier(uint32_t commandMode, uint32_t fallback) const {
    Soldier* best = nullptr;
    uint32_t bestClass = 0;
    int64_t bestRank = -1;
    for (const Team* t : teams) {
        Soldier* s = t ? t->speakerSoldier(commandMode, fallback) : nullptr;
        if (!s) continue;
        const SoldierFacts f = unitEnv().soldierFacts(s);
        if (f.roleClass < bestClass) continue;
        if (int64_t(f.rank) > bestRank) {
            best = s;
            bestClass = f.roleClass;
            bestRank = f.rank;
        }
    }
    return best;
}

// One team that cannot enter is enough to refuse the cell; a squad without teams is not refused.
bool Squad::canEnterCell(uint32_t cell) const {
    return std::all_of(teams.begin(), teams.end(), [&](const Team* t) { return !t || t->canEnterCell(cell); });
}

// The squad turns on its leader's position. Positions are cleared for all teams before the first
// is placed, so none is placed while another still holds its old ones.
void Squad::faceHeading(float heading) {
    Vec3 p;
    if (Soldier* leader = leaderSoldier(true)) p = unitEnv().soldierFacts(leader).position;
    for (Team* t : teams)
        if (t) t->clearSoldierPositions();
    for (Team* t : teams)
        if (t) t->placeAtPoint(p, false, heading);
}

void Squad::placeAtPoint(const Vec3& point, bool replaceAll, float heading) {
    uint8_t mixed = 0;
    // ridingVehicle returns null both on foot and when the teams disagree, so mixed is tested too.
    // It has been filled by then, since the call on the left runs first.
    if (teamWorld().phaseAllowsDeployment() && (ridingVehicle(&mixed) || mixed)) leaveVehicleNow();
    // Loops over a copy, so a change to teams during placement does not disturb the loop.
    for (Team* t : std::vector<Team*>(teams))
        if (t) t->placeAtPoint(point, replaceAll, heading);
}

Soldier* Squad::firstVisibleMember(Unit* other) const {
    for (const Team* t : teams)
        if (Soldier* s = t ? t->firstVisibleMember(other) : nullptr) return s;
    return nullptr;
}

// On true lastSeen only has its time set to 0 and carries no sighting. On false it receives the
// most recent sighting of the teams, the earlier team's on equal times.
bool Squad::canSee(Combatant* c, Sighting* lastSeen) const {
    if (lastSeen) lastSeen->time = 0;
    Sighting newest;
    for (const Team* t : teams) {
        if (!t) continue;
        Sighting seen;
        if (t->canSee(c, &seen)) return true;
        if (seen.time > newest.time) newest = seen;
    }
    if (lastSeen) *lastSeen = newest;
    return false;
}

void Squad::statusFlags(uint8_t out[4]) const {
    out[0] = out[1] = out[2] = out[3] = 0;
    bool anyByte1 = false;
    for (const Team* t : teams) {
        if (!t) continue;
        uint8_t f[4] = {};
        t->statusFlags(f);
        out[0] |= f[0] ? 1 : 0;
        out[2] |= f[2] ? 1 : 0;
        out[3] |= f[3] ? 1 : 0;
        anyByte1 = anyByte1 || f[1] != 0;
    }
    // Flag 1 gives way to flag 0 of any team, so it can be settled only after the last team has
    // answered.
    out[1] = (anyByte1 && !out[0]) ? 1 : 0;
}

// The most tired team speaks for the squad; an average would hide it.
uint32_t Squad::fatigueLevel() const {
    uint32_t most = 0;
    for (const Team* t : teams) most = std::max(most, t ? t->fatigueLevel() : 0u);
    return most;
}

int32_t Squad::maxFatigue() const {
    int32_t most = 0;
    for (const Team* t : teams) most = std::max(most, t ? t->maxFatigue() : 0);
    return most;
}

// All three results start afresh; each team fills its own tally, which is then merged into the
// total.
void Squad::ammunition(AmmoTally& out, uint32_t& itemCount, uint32_t& grenadeCount) const {
    out.clear();
    itemCount = grenadeCount = 0;
    for (const Team* t : teams) {
        if (!t) continue;
        AmmoTally part;
        uint32_t items = 0, grenades = 0;
        t->ammunition(part, items, grenades);
        out.merge(part);
        itemCount += items;
        grenadeCount += grenades;
    }
}

uint32_t Squad::grenadeCount() const {
    uint32_t grenades = 0;
    for (const Team* t : teams) grenades += t ? t->grenadeCount() : 0;
    return grenades;
}

// Starts at the widest class, which is therefore also the answer of a squad without teams.
uint32_t Squad::minVisionClass() const {
    uint32_t least = kSquadWidestVisionClass;
    for (const Team* t : teams) least = std::min(least, t ? t->minVisionClass() : least);
    return least;
}

bool Squad::canAttackArea(float range) const {
    return std::any_of(teams.begin(), teams.end(), [&](const Team* t) { return t && t->canAttackArea(range); });
}

bool Squad::hasSpecialistRole() const {
    return std::any_of(teams.begin(), teams.end(), [](const Team* t) { return t && t->hasSpecialistRole(); });
}

bool Squad::hasSoldier(const Soldier* s) const {
    return std::any_of(teams.begin(), teams.end(), [&](const Team* t) { return t && t->hasSoldier(s); });
}

bool Squad::hasSpareCapacity() const {
    return std::any_of(teams.begin(), teams.end(), [](const Team* t) { return t && t->hasSpareCapacity(); });
}

float Squad::spareCapacity() const {
    float sum = 0.0f;
    for (const Team* t : teams) sum += t ? t->spareCapacity() : 0.0f;
    return sum;
}

// A squad without teams counts as idle.
bool Squad::isIdle() const {
    return std::all_of(teams.begin(), teams.end(), [](const Team* t) { return !t || t->isIdle(); });
}

// Weighted by members in action and capped at 100: 6 at 50 and 2 at 90 give 480 / 8 = 60. The
// divisor is at least 1, so teams without members in action give 0 rather than a division by zero.
float Squad::pressureLevel() const {
    float sum = 0.0f;
    uint32_t total = 0;
    for (const Team* t : teams) {
        if (!t) continue;
        const uint32_t n = t->memberCount(false);
        sum += t->pressureLevel() * float(n);
        total += n;
    }
    if (teams.empty()) return 0.0f;
    return std::min(sum / float(std::max(total, 1u)), kSquadPressureCap);
}

float Squad::cellCover() const {
    float sum = 0.0f;
    uint32_t total = 0;
    for (const Team* t : teams) {
        if (!t) continue;
        const uint32_t n = t->memberCount(false);
        sum += t->cellCover() * float(n);
        total += n;
    }
    return teams.empty() ? 0.0f : sum / float(std::max(total, 1u));
}

// Only the best soldier of each team is compared. Starting at minus infinity lets even a negative
// spare capacity win when nothing better exists.
Soldier* Squad::soldierWithMostSpareCapacity() const {
    Soldier* best = nullptr;
    float most = -std::numeric_limits<float>::infinity();
    for (const Team* t : teams) {
        Soldier* s = t ? t->soldierWithMostSpareCapacity() : nullptr;
        if (!s) continue;
        const float spare = unitEnv().soldierFacts(s).spareCapacityKg;
        if (spare > most) {
            most = spare;
            best = s;
        }
    }
    return best;
}

// The first team with members in action sets the answer, on foot included, and the others must
// match it. With one team aboard and another on foot the result is null and mixed is 1, which
// tells it from a squad wholly on foot.
Vehicle* Squad::ridingVehicle(uint8_t* mixed) const {
    if (mixed) *mixed = 0;
    const Team* first = nullptr;
    Vehicle* v = nullptr;
    for (const Team* t : teams) {
        // Teams without members in action have no say, so an emptied team cannot make the squad
        // look split.
        if (!t || t->memberCount(false) == 0) continue;
        uint8_t split = 0;
        Vehicle* rides = t->ridingVehicle(&split);
        if (!first) {
            first = t;
            v = rides;
            if (split) {
                if (mixed) *mixed = 1;
                return nullptr;
            }
            continue;
        }
        if (split || rides != v) {
            if (mixed) *mixed = 1;
            return nullptr;
        }
    }
    return v;
}

uint32_t Squad::bestVisionDevice() const {
    uint32_t best = 0;
    for (const Team* t : teams) best = std::max(best, t ? t->bestVisionDevice() : 0u);
    return best;
}

// Compares the average load per team, not the total. The earlier team wins a tie, and the result
// is null without teams.
Team* Squad::teamWithLeastLoad() const {
    Team* best = nullptr;
    float least = std::numeric_limits<float>::infinity();
    for (Team* t : teams) {
        if (!t) continue;
        const float load = t->averageCarriedLoad();
        if (load < least) {
            least = load;
            best = t;
        }
    }
    return best;
}

// The whole amount goes to a single team; without teams nothing is handed out.
void Squad::giveAmmunition(uint32_t type, int32_t rounds) {
    if (Team* t = teamWithLeastLoad()) t->giveAmmunition(type, rounds);
}

void Squad::stowItems(std::vector<Item*>& items) {
    if (Team* t = teamWithLeastLoad()) t->stowItems(items);
}

// Asks the teams in order, each only for what is still lacking: for 5 items, if the first team
// gives 3, the second is asked for 2. Items already in out do not count, and fewer than count may
// be found.
void Squad::takeItems(uint32_t count, std::vector<Item*>& out, bool grenades) {
    const size_t before = out.size();
    for (Team* t : teams) {
        const uint32_t taken = uint32_t(out.size() - before);
        if (taken >= count) return;
        if (t) t->takeItems(count - taken, out, grenades);
    }
}

// out is not cleared here; the teams add to one shared map.
void Squad::collectThreats(CombatantMap<Sighting>& out) const {
    for (const Team* t : teams)
        if (t) t->collectThreats(out);
}

// except is skipped when it is one of the teams, and passed on so that the teams can leave it out
// as well.
void Squad::shareContacts(Unit* except, const CombatantMap<Sighting>& in) {
    for (Team* t : teams)
        if (t && t != except) t->shareContacts(except, in);
}

void Squad::addFatigue(int32_t n) {
    for (Team* t : teams)
        if (t) t->addFatigue(n);
}

void Squad::resetIdleTimers() {
    for (Team* t : teams)
        if (t) t->resetIdleTimers();
}
