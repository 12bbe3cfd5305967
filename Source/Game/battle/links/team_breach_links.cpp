// A team's breach of an obstacle across its way (an order of kind 12): how long
// its best man needs to open it, what he opens it with, and the charge the
// battle sets once the time is up. Charges and kits are the men's own kit, so
// the team asks them here.
#include <vector>

#include "battle/battle.h"
#include "battle/links/soldier_team_links.h"
#include "soldiers/soldier.h"
#include "units/squad/squad.h"
#include "units/team/equipment_counts.h"
#include "units/team/team.h"
#include "units/team/team_stress.h"

namespace {

constexpr uint32_t kBreachWithCharge = 1, kBreachWithKit = 2;
// Surrendering and surrendered men do no work.
constexpr int32_t kSurrendering = 90, kSurrendered = 93;

// The first man in action, in the team's order, who carries one of the kind
// gives it up.
void useBreachingItem(Team& team, uint32_t kind) {
    for (Soldier* s : team.soldiers) {
        if (!s || !s->isInAction()) continue;
        int32_t& carried = kind == kBreachWithCharge ? s->gear.count : s->gear.counter;
        if (carried <= 0) continue;
        --carried;
        return;
    }
}

}  // namespace

uint32_t LinkedTeamWorld::clearingTime(Team& team, uint32_t consumeKind, bool* hasCharges, bool* hasKits) {
    uint32_t counts[kEquipmentWords] = {};
    team.countEquipment(counts, false);
    const bool charges = counts[kEquipmentDemolitionCharge] > 0, kits = counts[kEquipmentBreachingKit] > 0;
    if (hasCharges) *hasCharges = charges;
    if (hasKits) *hasKits = kits;
    if (!charges && !kits) return 0;
    std::vector<BreachWorker> workers;
    for (const Soldier* s : team.soldiers) {
        if (!s) continue;
        const SoldierFacts f = soldierFactsOf(*s);
        if (!f.inAction || f.state == kSurrendering || f.state == kSurrendered) continue;
        workers.push_back({f.level, f.engineer});
    }
    const uint32_t seconds = breachSeconds(workers, team.pressureLevel());
    if (consumeKind == kBreachWithCharge || consumeKind == kBreachWithKit) useBreachingItem(team, consumeKind);
    return seconds;
}

uint32_t LinkedTeamWorld::breachAlongWaypoints(Team& team, bool hasCharges, bool hasKits) {
    return battleInstance ? battleInstance->breachAlongWaypoints(team, hasCharges, hasKits) : 0;
}

uint32_t LinkedTeamWorld::squadBreachAlongWaypoints(Squad& squad, bool hasCharges, bool hasKits) {
    return battleInstance ? battleInstance->breachAlongWaypoints(squad, hasCharges, hasKits) : 0;
}
