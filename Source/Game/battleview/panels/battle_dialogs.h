// The battle's small windows of questions and of its pause handshake: the
// pause-mode choice, the window shown while a network battle is paused, and
// the yes/no confirmations identified by a question code. Each closes itself
// first whenever a command reaches it and takes every command it is given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/widget.h"

// What the dialogs do to the battle and the game application.
struct BattleDialogHost {
    void (*showPauseRequestStatus)(bool waiting) = nullptr;
    void (*acceptPauseRequest)() = nullptr;
    void (*forceResumeAfterPause)(bool) = nullptr;
    void (*resumeAfterPause)(bool) = nullptr;
    void (*checkAgreedEnd)() = nullptr;
    void (*leaveBattle)() = nullptr;
    // The peer left: the battle goes and the main menu comes.
    void (*peerLeftQuit)() = nullptr;
    // Confirmations other screens asked (338 the load screen, 488 and 495 the editor, 52 back to the editor).
    void (*forwardConfirmation)(int32_t command) = nullptr;
    void (*restartTurnTimer)() = nullptr;
    void (*clearSelection)() = nullptr;
};
extern BattleDialogHost battleDialogHost;

// The question text ("confirmations" n, -1 none), the first button's command,
// the second's (0: one button) for a question code and the local side's
// handshake state.
// The question shown when the opponent has left a pause unanswered too long.
constexpr int32_t kPauseUnansweredQuestion = 381;

struct ConfirmationQuestion {
    int32_t text = -1;
    int32_t first = 0;
    int32_t second = 323;
};
ConfirmationQuestion confirmationQuestion(int32_t code, uint32_t playMode, uint32_t localHandshakeState);

// The message 50 payload: the command and the mode, u32 each, little-endian.
std::vector<uint8_t> pauseModePayload(uint32_t command, uint32_t mode);

// A pause mode as the question offers it (1 Playable, 2 Viewable, 3 Locked):
// its name and what it lets the players do. Other modes have neither.
struct PauseModeChoice {
    const char* label;
    const char* explanation;
};
PauseModeChoice pauseModeChoice(uint32_t mode);

class PauseModeDialog : public Widget {
public:
    PauseModeDialog();
    bool handleCommand(int command) override;
};

class InternetPlayWindow : public Widget {
public:
    explicit InternetPlayWindow(Widget* parent);
    bool handleCommand(int command) override;
    // The window's text: A + B + " " + C of the "internetplay" texts.
    static std::string bodyText(uint32_t pauseMode, uint32_t playMode);
};

class BattleConfirmationDialog : public Widget {
public:
    explicit BattleConfirmationDialog(int32_t questionCode);
    bool handleCommand(int command) override;
    ConfirmationQuestion question;
    std::string spare;  // always empty
};
