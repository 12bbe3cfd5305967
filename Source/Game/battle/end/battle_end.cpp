// The end of a battle: when it is over (time, agreement, concession), ending
// it, the casualty counts and the turn scores, who put whom out of action (the
// results block and the statistics a unit earned), and the ratios the
// end-of-battle screen and the computer player read.
#include <algorithm>

#include "battle/battle.h"
#include "battle/combat/battle_combat_worlds.h"
#include "battle/end/battle_statistics.h"
#include "battle/end/casualty_counts.h"
#include "battle/end/end_of_battle.h"
#include "battle/phase_table.h"
#include "core/io/stream.h"
#include "journal/battle_environment.h"
#include "map/map_random.h"
#include "soldiers/combat/soldier_hits.h"
#include "soldiers/soldier.h"
#include "soldiers/states/soldier_states.h"
#include "ui/widget.h"
#include "units/tables/unit_condition.h"
#include "units/team/team.h"
#include "vehicles/vehicle.h"

EndOfBattleHooks endOfBattleHooks;

// ---- When the battle is over ----

bool Battle::isEndAgreed() const {
    if (battleEnv().editorOpen()) return false;
    if (gameClock().leftWithExtraSec <= 0) return true;
    return handshakeState[0] == 2 || handshakeState[1] == 2 || (handshakeState[0] == 1 && handshakeState[1] == 1);
}

bool Battle::isBattleOver() const { return battleEnded != 0 || isEndAgreed(); }

namespace {

bool endIsClientOfNetworkGame(const BattleEnvironment& env) { return env.hasClientConnection() && env.playMode() == 4; }

}  // namespace

void Battle::checkEndAgreed() {
    const BattleEnvironment& env = battleEnv();
    const uint32_t mode = env.playMode();
    if (mode == 0 || mode == 3 || mode == 4 || env.editorOpen()) return;
    if (isEndAgreed()) endBattle();
}

void Battle::agreeToEnd() {
    BattleEnvironment& env = battleEnv();
    if (endIsClientOfNetworkGame(env)) {
        env.sendNetMessage(kMessageAgreeToEnd, nullptr, true);
        return;
    }
    const uint32_t local = env.localSide() & 1u;
    handshakeState[local] = 3u * phaseRow().handshakeBase + 1u;
    if (env.playMode() < 2) handshakeState[1 - local] = 1;
    checkEndAgreed();
}

void Battle::withdrawFromEnd() {
    BattleEnvironment& env = battleEnv();
    if (endIsClientOfNetworkGame(env)) {
        env.sendNetMessage(kMessageWithdrawFromEnd, nullptr, true);
        return;
    }
    handshakeState[env.localSide() & 1u] = 0;
}

void Battle::concede(uint32_t side) {
    if (side > 1) return;
    BattleEnvironment& env = battleEnv();
    const bool local = side == env.localSide();
    if (local && endIsClientOfNetworkGame(env)) {
        env.sendNetMessage(kMessageConcede, nullptr, true);
        return;
    }
    // The player at the controls concedes through the dialog, which in a
    // turn-file orders row takes effect at the opponent's next orders phase;
    // the computer gives up at once.
    handshakeState[side] = local ? 3u * phaseRow().handshakeBase + 2u : 2u;
    checkEndAgreed();
}

// ---- Ending it ----

void Battle::endBattle(Stream* results) {
    if (battleEnded) return;
    BattleEnvironment& env = battleEnv();
    if (!results) {
        // A joining player waits for the host's decision and results.
        if (endIsClientOfNetworkGame(env)) return;
        // Whoever is giving himself up when the battle ends has surrendered.
        for (Soldier* s : std::vector<Soldier*>(primarySoldiers)) {
            if (!s->isInAction() || isRoutedOrSurrendered(*s)) continue;
            if (s->state != kStateSurrendered && s->state != kStateSurrendering) continue;
            if (combatWorlds) putOutOfAction(*s, OutOfActionCause::Surrender, nullptr, combatWorlds->hits);
        }
    }
    battleEnded = 1;
    if (phaseRow().replayKind == 1) playJournalUntil(turnEnd, true);
    env.setInteractionMode(0);
    closeSupportPanel();
    env.setGameClockRunning(false);
    if (battleScreenHooks.markSoldiersForRefresh) battleScreenHooks.markSoldiersForRefresh();
    if (endOfBattleHooks.openWindow && screenRoot)
        endOfBattleWindow = endOfBattleHooks.openWindow(*this, screenRoot, results);
}

void Battle::closeEndWindow() {
    if (!phaseRow().windowEndsGame) {
        // A turn-file orders row: the results were seen here, and the turn
        // file takes the ended battle to the opponent.
        if (endOfBattleWindow) endOfBattleWindow->close();
        endOfBattleWindow = nullptr;
        endPhase(true);
        return;
    }
    if (endOfBattleHooks.leaveBattle) endOfBattleHooks.leaveBattle();
}

// ---- Casualties ----

namespace {

// Whether `container` includes `unit`: a unit includes itself, a squad also its teams.
bool endUnitIncludes(const Unit& container, const Unit* unit) {
    if (!unit) return false;
    if (unit == &container) return true;
    return container.isSquad && const_cast<Unit*>(unit)->squadOrSelf() == &container;
}

bool endSoldierBelongsTo(const Unit& container, const Soldier& s) {
    return endUnitIncludes(container, s.team) || endUnitIncludes(container, s.unit());
}

bool endVehicleCameFromBattle(const Vehicle& v) {
    return v.creationState == uint32_t(CreationState::Immobilised) ||
           v.creationState == uint32_t(CreationState::Ready);
}

bool endVehicleLost(const Vehicle& v) { return v.condition >= 2 && endVehicleCameFromBattle(v); }

// A vehicle its crew left behind is put down to whoever put the crew out:
// the vehicle credits itself from the soldiers taken out of the fight.
void inheritKillersOfAbandonedVehicles(Battle& battle) {
    for (Vehicle* v : battle.primaryVehicles)
        if (v && v->type) v->creditKnockOut(battle.secondarySoldiers);
}

}  // namespace

void Battle::countCasualties(CasualtyCounts sides[2], bool exact) {
    sides[0] = sides[1] = CasualtyCounts();
    // Both machines of a network game hold the same lists, so they draw alike.
    MapRandom draws(uint32_t(primaryEntities.size() + primarySoldiers.size()));
    inheritKillersOfAbandonedVehicles(*this);
    auto countSoldier = [&](const Soldier* s) {
        if (s->tag.side > 1) return;
        CasualtyCounts& c = sides[s->tag.side];
        if (s->woundLevel == kWoundGrave)
            ++c.killed;
        else if (isRoutedOrSurrendered(*s))
            ++c.routedOrSurrendered;
        else if (s->woundLevel != kWoundSerious)
            ++c.unhurt;
        else if (!exact && s->active && draws.fraction() < 0.25f)
            ++c.killed;
        else
            ++c.badlyWounded;
    };
    for (const Soldier* s : primarySoldiers) countSoldier(s);
    for (const Soldier* s : secondarySoldiers) countSoldier(s);
    for (const Soldier* s : waitingSoldiers) countSoldier(s);
    auto countVehicle = [&](const Vehicle* v) {
        if (v->tag.side > 1 || !v->type || !endVehicleLost(*v)) return;
        CasualtyCounts& c = sides[v->tag.side];
        switch (vehicleLossClass(*v->type).counterClass) {
            case 2: ++c.vehiclesClass2; break;
            case 3: ++c.vehiclesClass3; break;
            case 4: ++c.vehiclesClass4; break;
            default: break;
        }
    };
    for (const Vehicle* v : primaryVehicles) countVehicle(v);
    for (const Vehicle* v : secondaryVehicles) countVehicle(v);
}

void Battle::scoreComputedTurn() {
    CasualtyCounts before[2], after[2];
    countCasualties(before, true);
    const uint32_t row = phase;
    phase = kTurnFileComputationRow;
    computeTurn();
    phase = row;
    countCasualties(after, true);
    auto lostInTurn = [&](uint32_t side) {
        const uint32_t was = weightedLosses(before[side]), now = weightedLosses(after[side]);
        return now > was ? now - was : 0u;
    };
    const TurnPoints points = turnPointsFor(lostInTurn(0), lostInTurn(1));
    turnScore[0] += points.side[0];
    turnScore[1] += points.side[1];
}

// ---- Who put whom out of action ----

namespace {

struct ResultsEntry {
    uint16_t object;
    uint16_t killer;
};

void writeResultsSection(Stream& s, const std::vector<ResultsEntry>& entries) {
    const size_t n = std::min<size_t>(entries.size(), 65535);
    writeU16(s, uint16_t(n));
    for (size_t i = 0; i < n; ++i) {
        writeU16(s, entries[i].object);
        writeU16(s, entries[i].killer);
    }
}

// Reads a section, handing each entry that names an object to `apply`.
template <class Apply>
bool readResultsSection(Stream& s, Apply apply) {
    uint16_t n = 0;
    if (!readU16(s, n)) return false;
    for (uint32_t i = 0; i < n; ++i) {
        ResultsEntry e{};
        if (!readU16(s, e.object) || !readU16(s, e.killer)) return false;
        // A killer that cannot be a soldier's identifier names nobody.
        if (e.object != 0 && e.killer != 0 && e.killer <= kHighestWireId) apply(e);
    }
    return true;
}

}  // namespace

void Battle::writeResults(Stream& s) const {
    std::vector<ResultsEntry> soldiers, vehicles;
    auto addSoldier = [&](const Soldier* x) {
        const uint16_t killer = idToWire(x->tag.soldierId);
        if (killer != 0) soldiers.push_back({idToWire(x->SoldierIdHandle::id), killer});
    };
    for (const Soldier* x : primarySoldiers) addSoldier(x);
    for (const Soldier* x : secondarySoldiers) addSoldier(x);
    for (const Vehicle* v : primaryVehicles) {
        const uint16_t killer = idToWire(v->tag.soldierId);
        if (killer != 0) vehicles.push_back({v->wireId(), killer});
    }
    writeResultsSection(s, soldiers);
    writeResultsSection(s, vehicles);
    // Crew-served weapons and aircraft carry no killer of their own yet.
    writeResultsSection(s, {});
    writeResultsSection(s, {});
}

bool Battle::readResults(Stream& s) {
    const bool soldiersRead = readResultsSection(s, [](const ResultsEntry& e) {
        if (Soldier* x = soldierRegistry.find(idFromWire(e.object))) x->tag.soldierId = e.killer;
    });
    const bool vehiclesRead = soldiersRead && readResultsSection(s, [](const ResultsEntry& e) {
        if (Vehicle* v = vehicleRegistry.find(idFromWire(e.object))) v->tag.soldierId = e.killer;
    });
    auto none = [](const ResultsEntry&) {};
    return vehiclesRead && readResultsSection(s, none) && readResultsSection(s, none);
}

void Battle::tallyKillsByUnit(const Unit& unit, BattleStatistics& stats) const {
    const uint32_t enemy = 1 - (unit.tag.side & 1u);
    auto putDownToUnit = [&](uint32_t killerId) {
        const Soldier* killer = soldierRegistry.find(killerId);
        return killer && killer->team && endSoldierBelongsTo(unit, *killer);
    };
    for (const std::vector<Soldier*>* list : {&primarySoldiers, &secondarySoldiers})
        for (const Soldier* s : *list)
            if (s->tag.side == enemy && putDownToUnit(s->tag.soldierId)) stats.addSoldier(*s);
    for (const Vehicle* v : primaryVehicles)
        if (v->tag.side == enemy && v->condition >= 2 && putDownToUnit(v->tag.soldierId)) stats.addVehicle(*v);
}

// ---- Ratios ----

float Battle::casualtyRatio(uint32_t side, uint32_t viewer, bool altWeights) const {
    if (viewer == side) return 1.0f;
    const uint32_t soldierWeight = forceWeight(kSoldierWeightRow, altWeights);
    uint32_t total = 0, lost = 0;
    for (const std::vector<Soldier*>* list : {&primarySoldiers, &secondarySoldiers, &waitingSoldiers}) {
        for (const Soldier* s : *list) {
            if (s->tag.side != side) continue;
            total += soldierWeight;
            if (isRoutedOrSurrendered(*s) || s->woundLevel >= kWoundSerious) lost += soldierWeight;
        }
    }
    for (const std::vector<Vehicle*>* list : {&primaryVehicles, &waitingVehicles}) {
        for (const Vehicle* v : *list) {
            if (v->tag.side != side || !v->type) continue;
            const uint32_t w = forceWeight(vehicleLossClass(*v->type).weightClass, altWeights);
            total += w;
            if (endVehicleLost(*v))
                lost += w;
            else if (v->mobilityStatus() == 2 && v->creationState == uint32_t(CreationState::Ready))
                lost += w / 2;
        }
    }
    return total < 1 ? 0.0f : float(lost) / float(total);
}

float Battle::conditionAverage(uint32_t side, uint32_t viewer) const {
    if (viewer == side) return 0.0f;
    float sum = 0.0f;
    uint32_t count = 0;
    for (const Soldier* s : primarySoldiers) {
        if (s->tag.side != side || !s->isInAction() || !s->team) continue;
        const Team& team = *s->team;
        // The condition level's factor: 1.0 fresh down to 0 broken.
        const float levelFactor = unitConditionRow(team.conditionLevel()).valueB;
        const float fatigue = float(team.fatigueLevel()) / 5.0f;
        const float suppression = std::clamp(team.pressureLevel(), 0.0f, 100.0f) / 100.0f;
        sum += 0.4f * levelFactor + 0.3f * (1.0f - fatigue) + 0.2f * (1.0f - suppression) +
               (s->woundLevel == kWoundNone ? 0.1f : 0.0f);
        ++count;
    }
    return count ? sum / float(count) : 0.0f;
}

float Battle::supplyRatio(uint32_t side, uint32_t viewer) const {
    if (viewer == side) return 0.0f;
    // Soldiers and vehicles keep no record of what they were issued, so what
    // was spent cannot be told: the side counts as fully supplied.
    return 1.0f;
}
