// The computer player of a battle: its groups, ordered by side and then group
// number (the order of every walk over them), and the per-group queues of plan
// steps. The battle owns it and steps it; the world answers its questions.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "battle/ai/ai_group.h"
#include "battle/ai/ai_plan.h"
#include "battle/ai/ai_world.h"

class AiPlayer {
public:
    // The world is made by the owner once the player exists (it answers plan
    // and group questions from here).
    AiPlayer() = default;
    AiPlayer(const AiPlayer&) = delete;
    AiPlayer& operator=(const AiPlayer&) = delete;
    ~AiPlayer();

    void setWorld(std::unique_ptr<AiWorld> w) { world = std::move(w); }
    AiWorld* worldPtr() { return world.get(); }

    // The group of the side and number, made (taking its first step) when missing.
    AiGroup& groupFor(uint32_t side, uint32_t number);
    AiGroup* existingGroup(uint32_t side, uint32_t number);
    // Every group's update, in map order.
    void tick();
    // Every group deploys (once) as the battle leaves its first orders or
    // set-up phase, and each computer side's planned support orders are handed
    // to its sources.
    void prepare();
    // The unit leaves every group (and every search for it).
    void forgetUnit(const Unit* unit);
    // The computer side's wish to give up.
    bool wantsToEndBattle(uint32_t side) const;

    AiPlanQueues queues;
    // The planned support orders of each side (the side whose sources fire them).
    AiOrderList orderLists[2] = {{0, {}}, {1, {}}};
    std::map<std::pair<uint32_t, uint32_t>, std::unique_ptr<AiGroup>> groups;
    // The battle's field works as the groups' force objects, from their entry
    // until the groups have deployed them.
    std::vector<std::unique_ptr<ForceMember>> fieldWorks;
    bool prepared = false;

private:
    std::unique_ptr<AiWorld> world;
};
