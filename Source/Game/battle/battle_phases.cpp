// The phase machine: entering and leaving the rows of the phase table.
#include <cstdlib>

#include "battle/battle.h"
#include "battle/ai/ai_player.h"
#include "battle/ai/battle_ai_field_works.h"
#include "battle/ai/battle_ai_world.h"
#include "battle/battle_sound.h"
#include "battle/fog/fog_of_war.h"
#include "battle/links/field_works_battle_host.h"
#include "battle/phase_table.h"
#include "engine/effects/sprite.h"
#include "journal/battle_environment.h"
#include "ui/widget.h"

const PhaseRow& Battle::phaseRow() const { return phaseTable[phase < kPhaseCount ? phase : kStartPlaceholderRow]; }

bool Battle::setSavedPhase(uint32_t row) {
    // A damaged file may name any row; only the table's rows are accepted.
    if (row >= kPhaseCount) return false;
    phase = row;
    return true;
}

uint32_t Battle::chooseStartRow() const {
    BattleEnvironment& env = battleEnv();
    const uint32_t mode = env.playMode();
    const uint32_t intelSide = intelligenceSide;
    const bool intelIsLocal = intelSide == env.localSide();
    if (mode == 4) {
        if (env.hasHostConnection()) return intelIsLocal ? 41 : 40;
        return intelIsLocal ? 45 : 44;
    }
    if (intelSide == 0 || (intelSide == 2 && env.localSide() == 1)) {
        switch (mode) {
            case 1: return 8;
            case 2: return 20;
            case 3: return 33;
            default: return 3;
        }
    }
    switch (mode) {
        case 1: return 6;
        case 2: return 13;
        case 3: return 27;
        default: return 1;
    }
}

void Battle::rerandomizeTimers() {
    const uint32_t now = battleEnv().gameTime();
    for (PeriodicTimer* t : periodicTimerList) {
        t->startMs = now - uint32_t(random.fraction() * float(t->periodMs));
        t->dueMs = t->startMs + t->scaledPeriod();
    }
}

void Battle::runPendingReinforcementCheck() {
    if (!reinforcementCheckPending) return;
    reinforcementCheckPending = 0;
    checkReinforcements();
}

void Battle::enterPhase(bool resumed) {
    BattleEnvironment& env = battleEnv();
    const PhaseRow& row = phaseRow();
    if (battleScreenHooks.phaseControls && controlPanel)
        battleScreenHooks.phaseControls(controlPanel, row.endButton != 0, row.replayKind == 1);
    env.setGameClockRunning(row.clockRuns != 0);
    if (!row.clockRuns && battleScreenHooks.markSoldiersForRefresh) battleScreenHooks.markSoldiersForRefresh();

    const uint32_t mode = env.playMode();
    if (resumed) {
        env.stopMusic();
        if (row.entryStep == 12) postStateRecords();
        if (row.replayKind == 1) replayTo(turnStart);
        if (mode < 2 || (row.placement == 0 && row.kind == 0)) {
            if (row.briefing) env.showBriefing();
            return;
        }
        env.setGameClockRunning(false);
        if (battleScreenHooks.markSoldiersForRefresh) battleScreenHooks.markSoldiersForRefresh();
        if (row.briefing) env.showBriefing();
        if (env.storedPlayMode() != 6) env.showPlayerIdentityScreen();
        return;
    }

    const bool swap = (row.side == 0 || row.side == 1) && uint32_t(row.side) != env.localSide();
    if (row.kind == 2 && discardSetupZones()) redrawRequested = 1;
    if (swap) {
        followedUnit = nullptr;
        env.clearSelection();
        if (mode >= 2) swapHotSeatSides();
    }
    identityScreenAsked = false;
    const uint32_t rowBefore = phase;
    entryStep(row.entryStep);
    if (phase != rowBefore) return;  // the entry step ended the row itself
    if (swap && mode <= 1) {
        // The row belongs to the computer's side.
        endPhase(true);
        return;
    }
    if (row.briefing) env.showBriefing();
    if (identityScreenAsked) env.showPlayerIdentityScreen();
}

void Battle::entryStep(int32_t step) {
    BattleEnvironment& env = battleEnv();
    switch (step) {
        case 1: if (intelligenceSide == 0) intelligenceReveal(); break;
        case 2:
            if (intelligenceSide == 0) intelligenceReveal();
            identityScreenAsked = true;
            break;
        case 3: if (intelligenceSide == 1) intelligenceReveal(); break;
        case 4:
            if (intelligenceSide == 1) intelligenceReveal();
            identityScreenAsked = true;
            break;
        case 5: beginOrdersPhase(true); break;
        case 6:
            computeTurn();
            endPhase(true);
            break;
        case 7:
            env.setSelectedWaypoint(-1);
            clearReplayEffects();
            replayTo(turnStart);
            break;
        case 8:
        case 9: identityScreenAsked = true; break;
        case 10:
            reinforcementCheckPending = 1;
            identityScreenAsked = true;
            break;
        case 13: beginOrdersPhase(false); break;
        case 14:
            env.setGameTime(0);
            replayedUpTo = 0;
            break;
        default: break;  // 0, 11, 12 and unknown steps do nothing
    }
}

void Battle::endPhase(bool force) {
    BattleEnvironment& env = battleEnv();
    const PhaseRow& row = phaseRow();
    if (row.endButton == 2 && !force) {
        // A continuous row: the player's command pauses and resumes.
        if (!row.pauseToggle) return;
        const bool runs = !env.gameClockRunning();
        env.setGameClockRunning(runs);
        if (!runs && battleScreenHooks.markSoldiersForRefresh) battleScreenHooks.markSoldiersForRefresh();
        return;
    }
    env.setLoadedDataVersion(kNewestDataVersion);
    const float fps = env.framesPerSecond(8);
    const int32_t action = row.exitAction;
    exitAction(action);
    // Leaving the set-up for the battle puts the set-up's works into the map.
    // Every such row's exit does, except the joining player's last wait (row
    // 48) when it set up after the host (row 47's exit only sends its state):
    // its map would lack what the host's has.
    if (row.kind == 1 && phaseTable[row.next].kind == 2 && !deploymentCommitted) exitAction(2);
    if (row.kind == 1 || row.group == 2) prepareComputerPlayer();
    phase = uint32_t(row.next);
    if (action >= 4 && action <= 7) {
        // The turn file is saved with the next row, which the opponent's loading enters.
        env.openTurnFileSaveScreen();
    } else {
        enterPhase(false);
    }
    env.resetFrameHistory(fps);
}

void Battle::exitAction(int32_t action) {
    BattleEnvironment& env = battleEnv();
    const uint32_t local = env.localSide();
    switch (action) {
        case 1: deploymentReset(); break;
        case 2:
            commitDeployment();
            redrawRequested = 1;
            resetSightCache(true);
            deploymentReset();
            break;
        case 3:
            env.setGameClockRunning(false);
            if (battleScreenHooks.markSoldiersForRefresh) battleScreenHooks.markSoldiersForRefresh();
            if (controlPanel) controlPanel->handleCommand(68);
            break;
        case 4:
            env.setGameTime(0);
            rerandomizeTimers();
            if (intelligenceSide != 2 && intelligenceSide != local) intelligenceReveal();
            break;
        case 5:
            commitDeployment();
            discardSetupZones();
            redrawRequested = 1;
            env.setGameTime(0);
            rerandomizeTimers();
            scoreComputedTurn();
            break;
        case 7: scoreComputedTurn(); break;
        // The host's end of its set-up (rows 40 and 43) carries its state
        // whoever holds the intelligence: an end without it (message 9) would
        // leave the joining copy with the host's units where the scenario put
        // them, not where the host's player set them up.
        case 8:
        case 9: sendStateSync(); break;
        case 10:
            sendStateSync();
            commitDeployment();
            redrawRequested = 1;
            resetSightCache(true);
            deploymentReset();
            break;
        case 11: intelligenceReveal(); break;
        default: break;  // 0, 6 and unknown actions do nothing here
    }
}

void Battle::deploymentReset() {
    battleEnv().setGameTime(0);
    rerandomizeTimers();
    restartComputerPlayer();
    // The smoke and dust of the deployment go with it.
    for (PuffSprite* p : obscurants) delete p;
    obscurants.clear();
}

// ---- Operations of other parts of the battle, reached from the phases ----
// Each is the battle's own step that its subsystem fills; here they keep the
// state the phase machine itself relies on.

void Battle::beginOrdersPhase(bool clearJournal) {
    // A replay the player cut short with go is played out first: the orders,
    // and the end of the battle by time, start from the turn's end, not from
    // where the replay stood.
    if (turnEnd > turnStart) replayTo(turnEnd);
    // The replay set each man's and team's place from its records: the lists
    // follow them.
    repairOrganisationLinks();
    if (clearJournal) {
        EventJournal::clearCurrent();
        replayStream.clear();
    }
    // In the turn modes a battle ends as an orders phase begins: by time, by a
    // concession or by agreement.
    if (isEndAgreed()) {
        endBattle();
        return;
    }
    // What was agreed or conceded in a turn-file orders row holds from now on.
    for (uint32_t& state : handshakeState)
        if (state == 4 || state == 5) state -= 3;
}

void Battle::postStateRecords() {}
void Battle::commitDeployment() {
    stampBattleFortifications(*this);
    // The works just dug changed the ground under whatever stands on them.
    resettleObjectsNear(nullptr, 0.0f);
    deploymentCommitted = true;
}
void Battle::intelligenceReveal() { revealIntelligence(*this, intelligenceSide, mission.intelligencePercent); }
void Battle::restartComputerPlayer() {}
bool Battle::discardSetupZones() {
    if (!map || map->zones.empty()) return false;
    map->zones.clear();
    return true;
}

