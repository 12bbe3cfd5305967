#include "scenario/objectives/mission_in_battle.h"

#include "battle/battle.h"
#include "battle/combat/battle_combat_worlds.h"
#include "journal/battle_environment.h"
#include "journal/event_journal.h"
#include "scenario/mission_data.h"
#include "scenario/scenario_battle.h"
#include "soldiers/combat/soldier_hits.h"
#include "soldiers/soldier.h"
#include "units/id_registry.h"
#include "units/unit.h"
#include "vehicles/vehicle.h"

namespace {

constexpr int32_t kSurrenderingState = 90, kSurrenderedState = 93;
constexpr uint32_t kJudgementsPerExitSweep = 4;

class JudgedBattle final : public ObjectiveBattle {
public:
    // The men as they stood in the battle's list when judged: taking one out of
    // the fight may move him out of the list while the others are judged.
    explicit JudgedBattle(Battle& battle) : battle(battle), soldiers(battle.primarySoldiers) {}
    int32_t playMode() const override { return int32_t(battleEnv().playMode()); }
    uint32_t nowMs() const override { return battleEnv().gameTime(); }
    uint32_t turnStartMs() const override { return battle.turnStart; }
    bool phaseRecordsObjectives() const override { return EventJournal::mayPost(); }
    void postRecord(const ObjectiveRecord& r) override {
        auto* record = new ObjectiveStateRecord;
        record->time = r.timeMs;
        record->subjectId = r.entityId;
        record->flag = r.before;
        record->state = r.knowledge;
        record->index = r.index;
        EventJournal::post(record);
    }
    // The game screen's unit messages are not built yet: the player sees the
    // objective's tint change.
    void postUnitMessage(const ObjectiveSoldier&, uint32_t, uint32_t) override {}
    void requestRedraw() override { battle.redrawRequested = 1; }
    void removeSoldier(size_t soldierIndex) override {
        if (soldierIndex >= soldiers.size() || !battle.combatWorlds) return;
        if (Soldier* s = soldiers[soldierIndex]; s && s->isInAction())
            putOutOfAction(*s, OutOfActionCause::Exit, nullptr, battle.combatWorlds->hits);
    }

private:
    Battle& battle;
    const std::vector<Soldier*> soldiers;
};

}  // namespace

std::vector<ObjectiveSoldier> objectiveSoldiersOf(const Battle& battle) {
    const uint32_t local = battleEnv().localSide();
    std::vector<ObjectiveSoldier> out;
    out.reserve(battle.primarySoldiers.size());
    for (const Soldier* s : battle.primarySoldiers) {
        ObjectiveSoldier o;
        if (!s) {
            // Kept in its place so that the indexes stay those of the list.
            o.side = 2;
            o.outOfAction = true;
            out.push_back(o);
            continue;
        }
        o.id = s->id == kNoId ? 0 : idToWire(s->id);
        o.side = s->side();
        const Vec3 p = s->WorldObject::position;
        o.x = p.x;
        o.y = p.y;
        o.outOfAction = !s->isInAction() || s->state == kSurrenderingState || s->state == kSurrenderedState;
        if (const Vehicle* v = s->vehicle()) {
            o.inVehicle = true;
            o.inArmouredVehicle = v->type && v->isArmoured();
            o.vehicleX = v->WorldObject::position.x;
            o.vehicleY = v->WorldObject::position.y;
        }
        const Unit* unit = s->unit();
        o.unitCanAct = unit && unit->canCallSupport();
        o.local = o.side == local;
        out.push_back(o);
    }
    return out;
}

void MissionInBattle::updateObjectives(Battle& battle) {
    if (!mission) return;
    // Which judgement of four sweeps the exit areas follows from the timer's
    // due time, which the saved battle keeps: a battle loaded from a save
    // sweeps them at the same moments as the one that went on.
    const PeriodicTimer& timer = battle.missionTimer;
    const uint32_t judgement = timer.periodMs ? timer.dueMs / timer.periodMs : 0;
    objectiveEvaluationCount = int32_t(judgement % kJudgementsPerExitSweep);
    JudgedBattle judged(battle);
    evaluateObjectives(*mission, objectiveSoldiersOf(battle), judged);
}

void MissionInBattle::advanceWeather(Battle& battle, uint32_t now) {
    if (!mission) return;
    const int32_t before = mission->groundCondition;
    mission->updateGroundCondition(now);
    if (mission->groundCondition != before) applyGroundCondition(battle, *mission);
}

void MissionInBattle::setObjectiveState(uint32_t side, uint32_t index, uint32_t state, uint8_t flag, uint16_t soldierId,
                                        bool) {
    if (!mission) return;
    ObjectiveRecord r;
    r.side = side;
    r.index = uint8_t(index);
    r.knowledge = uint8_t(state);
    r.before = flag ? 0 : 1;
    r.entityId = soldierId;
    if (applyObjectiveRecord(*mission, r) && battleInstance) battleInstance->redrawRequested = 1;
}
