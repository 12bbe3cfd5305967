/*
 * Turns a finished battle into a scored message. The end states and both sides' casualties and
 * percentages are gathered first, then each side is scored against its mission's terrain,
 * force-group and parameter points, since a side's points depend partly on the enemy's figures.
 * Points gather in three check groups per side, which are then summed and compared to give the
 * outcome level. The remaining functions pack that message together with the battle's own block,
 * and unpack it in the same order.
 */
#include "frontend/results/battle_evaluation.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "battle/battle.h"
#include "battle/end/casualty_counts.h"
#include "battle/end/result_queries.h"
#include "core/io/codec.h"
#include "core/io/stream.h"
#include "frontend/front_end_host.h"
#include "scenario/mission_data.h"

// End state 2 marks a side that gave up. When both did, {2, 2}, the result is 2, the same as when
// neither did.
uint32_t surrenderedSide(const int32_t endStates[2]) {
    const bool first = endStates[0] == 2, second = endStates[1] == 2;
    if (first && !second) return 0;
    if (second && !first) return 1;
    return 2;
}

namespace {

// Indexes into SideResult::groups, which keeps terrain, units and parameters in this order.
constexpr uint32_t kEvaluationTerrainGroup = 0, kEvaluationUnitGroup = 1, kEvaluationParameterGroup = 2;

// An unnamed entry gets a general text and its position counted from 1, so index 0 ends in "1".
std::string evaluationEntryName(const std::string& name, uint32_t index) {
    if (!name.empty()) return name;
    return frontEndText("end game", 9) + " " + std::to_string(index + 1);
}

CasualtyTally tallyOfCounts(const CasualtyCounts& c) {
    CasualtyTally t;
    t.killed = c.killed;
    t.wounded = c.badlyWounded;
    t.captured = c.routedOrSurrendered;
    t.tanksLost = c.vehiclesClass2;
    t.armouredLost = c.vehiclesClass3;
    t.otherVehiclesLost = c.vehiclesClass4;
    t.aircraftLost = c.aircraftLost;
    t.unhurt = c.unhurt;
    return t;
}

// An exit objective without an area does not count as an exit zone.
bool sideHasExitZone(const MissionData& mission, uint32_t side) {
    for (const MissionObjective& o : mission.objectives[side])
        if (o.kind == kObjectiveExitZone && !o.area.empty()) return true;
    return false;
}

void addToCheckGroup(CheckGroup& group, uint32_t earned, uint32_t possible) {
    group.earned += earned;
    group.possible += possible;
}

// Steps 4 to 7 of the evaluation for one side.
void evaluateSide(Battle& battle, const MissionData& mission, uint32_t s, uint32_t surrendered,
                  const float percentLost[2], const float percentCondition[2], const float percentSupply[2],
                  SideResult& out) {
    for (uint32_t k = 0; k < 15; ++k) {
        const MissionObjective& o = mission.objectives[s][k];
        const ObjectiveView view{o.kind, &o.area, o.achieved != 0};
        const uint8_t state = uint8_t(objectiveStatus(battle, s, view, surrendered));
        out.terrain[k] = terrainCheck(o.points, state, evaluationEntryName(o.name, k));
        // Failed and partly achieved objectives still add their full points to the possible sum;
        // states above 2, such as not in play, add nothing. Negative points count as 0, as in
        // terrainCheck.
        if (state <= kCheckAchieved) {
            const uint32_t possible = uint32_t(std::max(o.points, 0));
            addToCheckGroup(out.groups[kEvaluationTerrainGroup], out.terrain[k].earned, possible);
        }
    }
    const uint32_t enemy = 1 - s;
    const bool exitZone = sideHasExitZone(mission, enemy);
    for (uint32_t k = 0; k < 7; ++k) {
        // The records come from the enemy's list and the status is asked for the enemy's groups,
        // so this side earns points by what became of the enemy's forces.
        const MissionNoteRecord& r = mission.unitObjectives[enemy][k];
        const uint32_t points = uint32_t(std::max(r.points, 0));
        float fraction = 0.0f;
        const int32_t kind = std::clamp(r.type, 0, 2);
        ResultEntry& e = out.units[k];
        e.state = uint8_t(forceGroupStatus(battle, enemy, k, kind, exitZone, surrendered, fraction));
        e.name = evaluationEntryName(r.name, k);
        // Fractions of a point are dropped: 25 points at a fraction of 0.5 earn 12.
        e.earned = uint32_t(std::trunc(float(points) * fraction));
        if (e.state != kCheckNotInPlay) addToCheckGroup(out.groups[kEvaluationUnitGroup], e.earned, points);
    }
    for (uint32_t row = 0; row < 6; ++row) {
        // Rows 0..2 judge the enemy's loss, condition and supply; rows 3..5 the side's own.
        const uint32_t judged = row < 3 ? enemy : s;
        // Row 4, for example, gives measure 1 and judges side s, so it looks at the side's own
        // condition.
        const uint32_t measure = row % 3;
        const float value = measure == 0   ? percentLost[judged]
                            : measure == 1 ? percentCondition[judged]
                                           : percentSupply[judged];
        const int32_t q = mission.parameterPoints[s][row];
        const bool achieved = parameterAchieved(int32_t(row), value, mission.parameterThreshold[s][row]);
        out.parameters[row] = parameterCheck(q, achieved, frontEndText("editor_parameters", int32_t(row)));
        // Only positive points are added; a negative value cast to unsigned would become a huge
        // possible score.
        if (q >= 1) addToCheckGroup(out.groups[kEvaluationParameterGroup], out.parameters[row].earned, uint32_t(q));
    }
    // Row 6: a bonus the side earns whatever happens.
    const int32_t bonus = mission.parameterPoints[s][6];
    // The bonus raises earned and possible alike, so it also lifts the group's ratio: 0 of 10 with
    // a bonus of 30 becomes 30 of 40.
    ResultEntry& b = out.parameters[6];
    b.name = frontEndText("editor_parameters", 6);
    b.state = bonus >= 1 ? kCheckAchieved : kCheckNotInPlay;
    b.earned = bonus >= 1 ? uint32_t(bonus) : 0;
    if (bonus >= 1) addToCheckGroup(out.groups[kEvaluationParameterGroup], b.earned, uint32_t(bonus));
}

}  // namespace

BattleResultMessage evaluateBattleResults(Battle& battle, const MissionData& mission) {
    BattleResultMessage m;
    // Capped at 2, the highest end state the message reader accepts.
    m.endStates[0] = int32_t(std::min<uint32_t>(battle.handshakeState[0], 2));
    m.endStates[1] = int32_t(std::min<uint32_t>(battle.handshakeState[1], 2));
    const uint32_t surrendered = surrenderedSide(m.endStates);
    CasualtyCounts counts[2];
    battle.countCasualties(counts, false);
    float lost[2], condition[2], supply[2];
    for (uint32_t s = 0; s < 2; ++s) {
        m.sides[s].casualties = tallyOfCounts(counts[s]);
        // Ratios become percentages to match the mission's thresholds, so 0.35 is compared as 35.
        lost[s] = battle.casualtyRatio(s, surrendered, false) * 100.0f;
        condition[s] = battle.conditionAverage(s, surrendered) * 100.0f;
        supply[s] = battle.supplyRatio(s, surrendered) * 100.0f;
    }
    // A separate loop, because each side's parameter rows need the other side's percentages
    // already filled in.
    for (uint32_t s = 0; s < 2; ++s) evaluateSide(battle, mission, s, surrendered, lost, condition, supply, m.sides[s]);
    // The totals are built here from the groups, so this must come before battleOutcomeLevel,
    // which reads them.
    for (SideResult& side : m.sides) side.finish();
    m.level = battleOutcomeLevel(m.sides[0], m.sides[1]);
    return m;
}

void writeBattleResultsWithBlock(const BattleResultMessage& message, const Battle& battle, Stream& payload) {
    MemoryStream body(16384);
    writeBattleResultBody(message, body);
    battle.writeResults(body);
    body.rewind();
    compressStream(payload, body);
}

bool readBattleResultsWithBlock(Stream& payload, BattleResultMessage& out, Battle& battle, int32_t dataVersion) {
    MemoryStream body(16384);
    if (!decompressStream(body, payload, kMaxBattleResultMessageBytes)) return false;
    body.rewind();
    BattleResultMessage m;
    // The battle is reached only after the message body has read correctly, and `out` is assigned
    // only when both parts succeed.
    if (!readBattleResultBody(body, m, dataVersion) || !battle.readResults(body)) return false;
    out = std::move(m);
    return true;
}

// Reads into a message that is thrown away and stops after the two sides' figures; the battle's
// own block is not examined.
bool battleResultsReadable(Stream& payload, int32_t dataVersion) {
    MemoryStream body(16384);
    if (!decompressStream(body, payload, kMaxBattleResultMessageBytes)) return false;
    body.rewind();
    BattleResultMessage m;
    return readBattleResultBody(body, m, dataVersion);
}
