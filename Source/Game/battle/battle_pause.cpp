// The pause of a battle between two people: a request shown to both players,
// agreed or refused, then in force until either ends it.
#include <string>

#include "battle/battle.h"
#include "battle/phase_table.h"
#include "journal/battle_environment.h"

namespace {

constexpr uint16_t kMessageResumeAfterPause = 52;
constexpr uint32_t kNetworkPlayMode = 4;
// The questions of the confirmation dialog that accept modes 1, 2 and 3.
constexpr uint32_t kFirstPauseQuestion = 48;

bool isNetworkHost(const BattleEnvironment& env) {
    return env.hasHostConnection() && env.playMode() == kNetworkPlayMode;
}

}  // namespace

void Battle::showPauseRequestStatus(bool ownRequest) {
    resumePending = 0;
    awaitingPeer = ownRequest ? 1 : 0;
    BattleEnvironment& env = battleEnv();
    if (ownRequest && isNetworkHost(env) && env.storedPlayMode() == 6 && phaseRow().kind == 2) {
        // In continuous play the joining copy accepts the host's request at
        // once and pauses at the time of the host's last batch: the host holds
        // its clock from the question on, as for the minute's question, or it
        // would run on for the answer's travel time where the other copy stood.
        flushJournalBeforePause();
        setPaused(false);
    }
    if (!battleScreenHooks.showPauseStatus || !gameScreen) return;
    battleScreenHooks.showPauseStatus(gameScreen,
                                      ownRequest ? "Waiting for your opponent to respond"
                                                 : "Opponent Requests Pause - press SPACE to respond, DELETE to refuse",
                                      !ownRequest);
}

void Battle::acceptPauseRequest() {
    BattleEnvironment& env = battleEnv();
    if (isNetworkHost(env)) {
        setPaused(false);
    } else if (env.hasClientConnection() && env.playMode() == kNetworkPlayMode && env.storedPlayMode() == 6) {
        // In continuous play the host's clock already stands when its question
        // or its confirmation comes, at the time of the batch it sent just
        // before: this copy pauses at that time too, not at its own frame's.
        pauseState.hostPauseTime = lastBatchTime;
        pauseState.hostPauseKnown = 1;
    }
    pauseState.waitingWindowOpen = 1;
    appliedPauseMode = pauseMode;
}

void Battle::resumeAfterPause(bool notify) {
    if (handshakeState[0] == kHandshakePause || handshakeState[1] == kHandshakePause) return;
    BattleEnvironment& env = battleEnv();
    resumePending = 1;
    pauseMode = appliedPauseMode = kPauseNone;
    pauseState.waitingWindowOpen = 0;
    pauseState.hostPauseKnown = 0;
    if (notify) env.sendNetMessage(kMessageResumeAfterPause, nullptr, true);
    if (isNetworkHost(env)) setPaused(true);
}

void Battle::forceResumeAfterPause(bool notify) {
    handshakeState[0] = handshakeState[1] = 0;
    resumeAfterPause(notify);
}

void Battle::showPauseModeDialog() {
    if (pauseMode < kPausePlayable || pauseMode > kPauseLocked) return;
    if (battleScreenHooks.askPauseQuestion) battleScreenHooks.askPauseQuestion(kFirstPauseQuestion + pauseMode - 1);
}
