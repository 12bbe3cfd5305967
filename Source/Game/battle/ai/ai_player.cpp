#include "battle/ai/ai_player.h"

#include "battle/ai/ai_support.h"
#include "battle/ai/ai_tables.h"
#include "battle/ai/ai_task.h"
#include "units/unit_environment.h"

namespace {

// Every order the computer gives goes to the unit itself, never to a waypoint
// the player has selected on screen: the selection is set aside meanwhile.
class AiSelectedWaypointAside {
public:
    AiSelectedWaypointAside() : saved(unitEnv().selectedWaypointIndex()) { unitEnv().setSelectedWaypointIndex(-1); }
    ~AiSelectedWaypointAside() { unitEnv().setSelectedWaypointIndex(saved); }
    AiSelectedWaypointAside(const AiSelectedWaypointAside&) = delete;
    AiSelectedWaypointAside& operator=(const AiSelectedWaypointAside&) = delete;

private:
    int32_t saved;
};

}  // namespace

AiPlayer::~AiPlayer() {
    // The groups' searches leave the timer queue before the world goes.
    groups.clear();
}

AiGroup& AiPlayer::groupFor(uint32_t side, uint32_t number) {
    auto& slot = groups[{side, number}];
    if (!slot) slot = std::make_unique<AiGroup>(*world, side, number);
    return *slot;
}

AiGroup* AiPlayer::existingGroup(uint32_t side, uint32_t number) {
    auto it = groups.find({side, number});
    return it == groups.end() ? nullptr : it->second.get();
}

void AiPlayer::tick() {
    AiSelectedWaypointAside aside;
    for (auto& [key, group] : groups) aiPlayerTick(*group);
}

void AiPlayer::prepare() {
    prepared = true;
    AiSelectedWaypointAside aside;
    for (auto& [key, group] : groups) group->start();
    // The works are laid out once; the battle may remove them later, so the
    // groups keep no hold on them.
    for (auto& [key, group] : groups) group->forceObjects.clear();
    fieldWorks.clear();
    if (!world) return;
    // Only a side the computer plays fires its planned orders.
    for (AiOrderList& list : orderLists) {
        bool computerSide = false;
        for (const auto& [key, group] : groups) computerSide |= key.first == uint32_t(list.side);
        if (computerSide && !list.orders.empty()) carryOutAiOrderList(*world, list);
    }
}

void AiPlayer::forgetUnit(const Unit* unit) {
    for (auto& [key, group] : groups) group->forgetUnit(unit);
}

bool AiPlayer::wantsToEndBattle(uint32_t side) const {
    if (!world || side > 1) return false;
    return aiConcedes(world->keptShare(side), world->keptShare(1 - side));
}
