// A squad's soldiers are not bound to its shape: it breaks up into its teams,
// splits one team off with a chosen set of soldiers, sorts returning soldiers
// back into the teams they started in, and pools its ammunition before it
// changes shape.
#include <algorithm>
#include <cmath>
#include <map>

#include "core/io/stream.h"
#include "units/id_registry.h"
#include "units/squad/squad.h"
#include "units/unit_environment.h"

namespace {
constexpr uint16_t kSquadSplitMessage = 40;
constexpr uint16_t kSquadReorganiseMessage = 41;
constexpr int32_t kSquadLeaveReasonReleased = 1;
constexpr int32_t kSquadLeaveReasonBrokenUp = 2;
constexpr uint32_t kSquadTeamCapacity = 7;
// An exponent below one flattens the shares: a weapon reported with 30 loaded weighs 30^0.4, about
// 3.9, against 1 for a weapon with one, not 30 times as much.
constexpr float kSquadPoolExponent = 0.4f;
constexpr uint32_t kSquadSmallestSplit = 5;

// One way of splitting a team off. The factors scale A's share of the items and grenades against
// its share of the soldiers, so 1 is an even share and 2 is twice that.
struct SplitKindRow {
    uint32_t leavingTeam;  // index of A among the teams
    uint32_t otherTeam;    // index of B
    float itemFactor, grenadeFactor;
};

// Kinds 3, 4 and 5.
const SplitKindRow* splitKindRow(uint32_t kind) {
    // Kind 3 sends off the first team, kinds 4 and 5 the second. The indices are used on the teams
    // vector directly, so reorganise checks the larger of the two against its size first.
    static const SplitKindRow rows[3] = {{0, 1, 2.0f, 3.0f}, {1, 0, 3.0f, 2.0f}, {1, 0, 1.0f, 2.0f}};
    return (kind >= 3 && kind <= 5) ? &rows[kind - 3] : nullptr;
}

// Does nothing unless the environment forwards orders. The payload is the two-byte squad id,
// followed by one byte of kind; a negative kind leaves that byte out.
void sendSquadMessage(uint16_t code, const Squad& q, int32_t kind) {
    UnitEnvironment& env = unitEnv();
    if (!env.forwardsOrders()) return;
    MemoryStream payload(3);
    writeU16(payload, idToWire(q.id));
    if (kind >= 0) writeU8(payload, uint8_t(kind));
    env.sendOrderMessage(code, payload);
}

// Some member in action has a weapon that fires the type.
bool squadUnitCanUseAmmunition(const Unit& u, uint32_t type) {
    std::vector<Soldier*> members;
    u.collectMembers(members, false);
    int32_t loaded = 0;
    return std::any_of(members.begin(), members.end(),
                       [&](Soldier* s) { return teamWorld().soldierWeaponUsesAmmunition(s, type, loaded); });
}

// Hands every type the giver holds but cannot use, and the taker can, over.
void handUnusableAmmunition(Unit& giver, Unit& taker) {
    // Giver and taker may each be a team or a whole squad, so both are resolved here and the
    // matching calls are used below.
    Team* g = giver.asTeam();
    Team* t = taker.asTeam();
    Squad* gs = giver.asSquad();
    AmmoTally held;
    uint32_t items = 0, grenades = 0;
    if (g) g->ammunition(held, items, grenades);
    else if (gs) gs->ammunition(held, items, grenades);
    for (const auto& [type, rounds] : held.byType()) {
        if (rounds <= 0 || squadUnitCanUseAmmunition(giver, type) || !squadUnitCanUseAmmunition(taker, type)) continue;
        std::vector<Soldier*> members;
        giver.collectMembers(members, false);
        int32_t moved = 0;
        for (Soldier* s : members) {
            // The tally bounds the transfer: soldiers are asked in turn for what is still missing,
            // until the rounds counted beforehand have been moved.
            if (moved >= rounds) break;
            uint32_t taken = type;
            moved += teamWorld().soldierGiveRounds(s, taken, nullptr, rounds - moved);
        }
        if (moved <= 0) continue;
        // The taker is credited with the rounds that really came out of the giver's soldiers,
        // which may be fewer than the tally showed.
        if (t) t->giveAmmunition(type, moved);
        else if (Squad* ts = taker.asSquad()) ts->giveAmmunition(type, moved);
    }
}
}  // namespace

// Takes all ammunition from the members in action and deals it out again type by type: weighted
// shares for those whose weapon fires the type, then single rounds for the remainder, and what is
// still left to one keeper. With fewer than two members there is nobody to share with and nothing
// is touched.
void Squad::poolAmmunition() {
    std::vector<Soldier*> members;
    collectMembers(members, false);
    if (members.size() < 2) return;
    TeamWorld& world = teamWorld();
    AmmoTally pool;
    for (Soldier* s : members) world.soldierTakeAllAmmunition(s, pool);
    std::vector<std::pair<uint32_t, int32_t>> leftOver;
    // Goes through a std::map copy, so the types are dealt in ascending order whatever order the
    // rounds were collected in.
    for (const auto& [type, count] : std::map<uint32_t, int32_t>(pool.byType())) {
        int32_t c = count;
        std::vector<std::pair<Soldier*, float>> users;
        float total = 0.0f;
        for (Soldier* s : members) {
            int32_t loaded = 0;
            if (!world.soldierWeaponUsesAmmunition(s, type, loaded)) continue;
            // The floor of 1 gives a soldier with nothing loaded a weight too, so the total is
            // above zero as soon as one user exists and the division below is sound.
            const float weight = std::pow(float(std::max(loaded, 1)), kSquadPoolExponent);
            users.emplace_back(s, weight);
            total += weight;
        }
        if (total > 0.0f) {
            const float perWeight = float(c) / total;
            for (const auto& [s, weight] : users) {
                // Shares are cut to whole rounds. With 100 rounds and weights 3.9 and 1, the
                // shares are 79 and 20, and the round left over goes to the first user below. The
                // small addition keeps a share that is whole but for float rounding from losing a
                // round.
                const int32_t share = int32_t(weight * perWeight + 0.001f);
                if (share <= 0) continue;
                const int32_t given = std::min(share, c);
                world.soldierAddAmmunition(s, type, given);
                c -= given;
            }
            // Cutting the shares costs each user less than one round, so one pass of single rounds
            // is enough to deal the remainder.
            for (const auto& [s, weight] : users) {
                if (c <= 0) break;
                world.soldierAddAmmunition(s, type, 1);
                --c;
            }
        }
        if (c > 0) leftOver.emplace_back(type, c);
    }
    // Chosen after the shares are dealt, so that the spare capacity compared is what the soldiers
    // have left with their new loads.
    Soldier* keeper = soldierWithMostSpareCapacity();
    if (!keeper) return;
    for (const auto& [type, c] : leftOver) world.soldierAddAmmunition(keeper, type, c);
}

// Dissolves the squad into its teams and, on request, evens out the ammunition first and selects
// the former first team. A squad with fewer than two teams is left as it is and sends no message.
void Squad::splitIntoTeams(bool select, bool shareAmmunition) {
    if (teams.size() < 2) return;
    sendSquadMessage(kSquadSplitMessage, *this, -1);
    if (shareAmmunition) {
        poolAmmunition();
        // Pooling goes by soldier and may leave a team with rounds that none of its weapons fire.
        // Each ordered pair of teams is tried, so such rounds reach a team that can use them.
        for (Team* a : teams)
            for (Team* b : teams)
                if (a && b && a != b) handUnusableAmmunition(*a, *b);
    }
    TeamWorld& world = teamWorld();
    // The vehicle and its ownership must be read while the teams still belong to the squad,
    // because the loop below empties it.
    Vehicle* v = ridingVehicle(nullptr);
    const bool owned = v && world.vehicleOwnedBy(v, this);
    Team* first = teams.front();
    // Takes teams from the back, so the first one goes last. The size is compared after each
    // departure, and an entry that did not remove itself, or is null, is popped by hand; without
    // that the loop would not end.
    while (!teams.empty()) {
        const size_t before = teams.size();
        Team* last = teams.back();
        if (last) last->leaveSquad(kSquadLeaveReasonBrokenUp, false);
        if (teams.size() == before) teams.pop_back();  // a team that did not name the squad
    }
    if (owned && first && first->memberCount(true) > 0) world.vehicleSetOwner(v, first->leaderSoldier(true));
    if (select && first) unitEnv().selectUnit(first);
}

// Splits team A off with a chosen set of soldiers and returns it, or null when the kind is unknown
// or the squad is too small. The steps are: fix the number, pick the soldiers, exchange them
// between the teams, detach A, then balance ammunition, items and grenades between A and the rest.
Team* Squad::reorganise(uint32_t kind, bool select) {
    const SplitKindRow* row = splitKindRow(kind);
    if (!row) return nullptr;
    sendSquadMessage(kSquadReorganiseMessage, *this, int32_t(kind));
    const uint32_t n = memberCount(false);
    if (n < kSquadSmallestSplit || teams.size() <= std::max(row->leavingTeam, row->otherTeam)) return nullptr;
    poolAmmunition();
    Team* a = teams[row->leavingTeam];
    Team* b = teams[row->otherTeam];
    Team* c = teams.size() > 2 ? teams[2] : nullptr;
    if (!a || !b) return nullptr;
    const uint32_t teamCount = uint32_t(teams.size());
    // Kind 3 sends off a third, rounded up, of a squad with three or more teams, or half of a
    // smaller one: 10 soldiers in three teams give 4. The other kinds send off two.
    const uint32_t s = kind == 3 ? (teamCount >= 3 ? (n + 2) / 3 : n / 2) : 2;
    // The teams that stay hold seven soldiers each, and those beyond that must go with A. For 13
    // soldiers in two teams and a split of 2, the overflow is 13 - 2 - 14 + 7 = 4, so A takes 6
    // and 7 stay.
    const int32_t overflow = std::max<int32_t>(0, int32_t(n) - int32_t(s) - int32_t(kSquadTeamCapacity * teamCount) +
                                                      int32_t(kSquadTeamCapacity));
    const uint32_t total = s + uint32_t(overflow);

    std::vector<Soldier*> members;
    collectMembers(members, false);
    const UnitEnvironment& env = unitEnv();
    std::vector<Soldier*> picked;
    uint32_t toPick = total;
    // The leader of the new team is picked before the rest. Kind 3 takes the highest scorer; the
    // other kinds take the second highest, so the first stays with the squad, and they pick no
    // leader at all for a pair.
    if (kind == 3 || total > 2) {
        std::vector<std::pair<Soldier*, int32_t>> scored;
        for (Soldier* m : members) {
            const SoldierFacts f = env.soldierFacts(m);
            scored.emplace_back(m, int32_t(f.rank) + (f.roleClass != 0 ? 100 : 0));
        }
        std::stable_sort(scored.begin(), scored.end(), [](const auto& x, const auto& y) { return x.second > y.second; });
        const size_t leaderIndex = kind == 3 ? 0 : 1;
        if (leaderIndex < scored.size()) {
            picked.push_back(scored[leaderIndex].first);
            --toPick;
        }
    }
    {
        std::vector<std::pair<Soldier*, float>> scored;
        for (Soldier* m : members) {
            if (std::find(picked.begin(), picked.end(), m) != picked.end()) continue;
            const SoldierFacts f = env.soldierFacts(m);
            scored.emplace_back(m, teamWorld().soldierSplitScore(m, kind, a) - (f.roleClass != 0 ? 450.0f : 0.0f));
        }
        const auto byScore = [](const auto& x, const auto& y) { return x.second > y.second; };
        std::stable_sort(scored.begin(), scored.end(), byScore);
        // From the bottom up, the first soldier with a non-zero roleClass sinks by another 2000
        // before the second sort, so that one of them tends to stay behind even when many are
        // picked.
        for (auto it = scored.rbegin(); it != scored.rend(); ++it)
            if (env.soldierFacts(it->first).roleClass != 0) {
                it->second -= 2000.0f;
                break;
            }
        std::stable_sort(scored.begin(), scored.end(), byScore);
        for (size_t i = 0; i < scored.size() && toPick > 0; ++i, --toPick) picked.push_back(scored[i].first);
    }
    const auto isPicked = [&](Soldier* m) { return std::find(picked.begin(), picked.end(), m) != picked.end(); };
    TeamWorld& world = teamWorld();
    // A team that loses its last soldier leaves the squad: the picked soldiers
    // come into A before A's others go, and a team about to give up its last
    // soldier receives one of A's others first.
    std::vector<Soldier*> ofA, unwanted, incoming;
    // Members out of action are collected here as well. They cannot be among the picked, so they
    // count as unwanted and A does not take them along.
    a->collectMembers(ofA, true);
    for (Soldier* m : ofA)
        if (!env.soldierFacts(m).inAction || !isPicked(m)) unwanted.push_back(m);
    for (Team* from : {b, c}) {
        if (!from) continue;
        std::vector<Soldier*> ofTeam;
        from->collectMembers(ofTeam, false);
        for (Soldier* m : ofTeam)
            if (isPicked(m)) incoming.push_back(m);
    }
    size_t nextUnwanted = 0;
    for (Soldier* m : incoming) {
        Team* from = const_cast<Team*>(env.soldierFacts(m).team);
        if (from && from->memberCount(true) <= 1 && nextUnwanted < unwanted.size())
            world.joinTeam(unwanted[nextUnwanted++], from, false);
        world.joinTeam(m, a, false);
    }
    // The counts are read again for each soldier, so those remaining fill up the smaller of B and
    // C in turn; on a tie B gets the soldier.
    for (; nextUnwanted < unwanted.size(); ++nextUnwanted) {
        Team* to = (c && c->memberCount(true) < b->memberCount(true)) ? c : b;
        world.joinTeam(unwanted[nextUnwanted], to, false);
    }
    a->leaveSquad(int32_t(kind), false);
    // Read after A has left: with fewer than two teams remaining, the rest is team B itself, and
    // the exchanges below deal with it instead of the squad.
    Unit* r = teams.size() < 2 ? static_cast<Unit*>(b) : static_cast<Unit*>(this);
    handUnusableAmmunition(*r, *a);
    handUnusableAmmunition(*a, *r);
    AmmoTally scratch;
    uint32_t itemsR = 0, grenadesR = 0, itemsA = 0, grenadesA = 0;
    if (Squad* rs = r->asSquad()) rs->ammunition(scratch, itemsR, grenadesR);
    else if (Team* rt = r->asTeam()) rt->ammunition(scratch, itemsR, grenadesR);
    a->ammunition(scratch, itemsA, grenadesA);
    const auto moveItems = [&](uint32_t have, uint32_t other, float factor, bool grenades) {
        // A's target is its share of the soldiers times the factor, rounded. With 3 of 9 soldiers,
        // 6 items in all and factor 2, the target is 4; if A holds 1, it takes 3 from the rest,
        // and if it holds 5 it gives 1 back.
        const uint32_t target = uint32_t(factor * float(total) * float(have + other) / float(n) + 0.5f);
        std::vector<Item*> moving;
        if (have < target) {
            if (Squad* rs = r->asSquad()) rs->takeItems(target - have, moving, grenades);
            else if (Team* rt = r->asTeam()) rt->takeItems(target - have, moving, grenades);
            a->stowItems(moving);
        } else if (have > target) {
            a->takeItems(have - target, moving, grenades);
            if (Squad* rs = r->asSquad()) rs->stowItems(moving);
            else if (Team* rt = r->asTeam()) rt->stowItems(moving);
        }
    };
    moveItems(itemsA, itemsR, row->itemFactor, false);
    moveItems(grenadesA, grenadesR, row->grenadeFactor, true);
    if (select) unitEnv().selectUnit(a);
    return a;
}

// Sends soldiers back to the team they started in, in three passes: those whose present team can
// spare them, then strangers to the squad to even out the numbers, then those who were the last of
// their team.
void Squad::regroupSoldiers() {
    TeamWorld& world = teamWorld();
    const UnitEnvironment& env = unitEnv();
    // The soldiers are listed before anyone moves, because each join changes the teams being
    // walked.
    std::vector<Soldier*> attached, part;
    for (Team* t : teams) {
        if (!t) continue;
        t->collectAttachedSoldiers(part);
        attached.insert(attached.end(), part.begin(), part.end());
    }
    const auto teamOfSquad = [&](const Team* t) { return t && std::find(teams.begin(), teams.end(), t) != teams.end(); };
    std::vector<Soldier*> pending, strangers;
    for (Soldier* s : attached) {
        const SoldierFacts f = env.soldierFacts(s);
        Team* first = const_cast<Team*>(f.firstTeam);
        Team* current = const_cast<Team*>(f.team);
        if (!teamOfSquad(first)) {
            strangers.push_back(s);
            continue;
        }
        // A soldier who is alone in his team is put off, since his going would leave it empty. He
        // may move later, once somebody has joined it.
        if (current && current->memberCount(true) > 1) {
            if (first != current) world.joinTeam(s, first, false);
        } else {
            pending.push_back(s);
        }
    }
    for (Soldier* s : strangers) {
        Team* fewest = nullptr;
        for (Team* t : teams)
            if (t && (!fewest || t->memberCount(true) < fewest->memberCount(true))) fewest = t;
        Team* current = const_cast<Team*>(env.soldierFacts(s).team);
        // A difference of two is needed for the move to help: teams of 5 and 3 become 4 and 4,
        // while 4 and 3 would merely swap sizes.
        if (fewest && current && current->memberCount(true) >= fewest->memberCount(true) + 2)
            world.joinTeam(s, fewest, false);
    }
    // A join can raise a team to two and so free a soldier who was held back there, so the passes
    // repeat until one moves nobody. Each move shortens the list, which bounds the loop.
    for (bool moved = true; moved && !pending.empty();) {
        moved = false;
        for (auto it = pending.begin(); it != pending.end();) {
            const SoldierFacts f = env.soldierFacts(*it);
            Team* first = const_cast<Team*>(f.firstTeam);
            Team* current = const_cast<Team*>(f.team);
            if (current && first && current->memberCount(true) >= 2 && first->memberCount(true) < kSquadTeamCapacity) {
                world.joinTeam(*it, first, false);
                it = pending.erase(it);
                moved = true;
            } else {
                ++it;
            }
        }
    }
}
