// Test doubles that put the game files or the network session together with
// the host interfaces they ask, in one object: a test overrides the host's
// operations it wants to answer and reaches the files' and the session's
// fields directly. The game application holds them as separate members.
#pragma once

#include "net/net_session.h"
#include "scenario/game_files.h"

namespace testsupport {

class GameFilesDouble : public GameFileHost, public GameFiles {
public:
    GameFilesDouble() : GameFiles(static_cast<GameFileHost&>(*this)) {}
};

// The files ask the session about the connection, as the game application
// answers them; the main menu resets the session.
class SessionDouble : public GameFileHost, public NetSessionHost, public GameFiles, public NetSession {
public:
    SessionDouble()
        : GameFiles(static_cast<GameFileHost&>(*this)),
          NetSession(static_cast<GameFiles&>(*this), static_cast<NetSessionHost&>(*this)) {}

    bool hasConnection() const override { return NetSession::hasConnection(); }
    bool isHost() const override { return NetSession::isHost(); }
    void sendSetupAsScenario() override { NetSession::sendSetupAsScenario(); }
    void sendSetupAsSavedBattle() override { NetSession::sendSetupAsSavedBattle(); }
    bool battleExists() const override { return false; }
    int32_t battlePhaseKind() const override { return -1; }
    bool editorOpen() const override { return false; }
    void showMainMenu() override { resetSessionState(); }
    // How often the player was told that the peer leaves a pause unanswered.
    uint32_t pauseOverdueTold = 0;
    void pauseAnswerOverdue() override { ++pauseOverdueTold; }
};

}  // namespace testsupport
