/*
 * Builds the pause and confirmation windows of a battle and turns their buttons into battle
 * changes, network messages and calls to the application. A constructor lays out buttons with
 * command numbers, and handleCommand closes the window and then acts on the number it gets. The
 * windows share the battle's pauseMode and the two sides' handshakeState, where 3 is written when
 * a pause is chosen or accepted and 0 on resuming. In the pause choice and the resume window a
 * client sends its message and returns before the handshake is touched.
 */
#include "battleview/panels/battle_dialogs.h"

#include "battle/battle.h"
#include "journal/battle_environment.h"
#include "battle/phase_table.h"
#include "battleview/hud/hud_host.h"
#include "ui/image_button.h"
#include "ui/text_widgets.h"

BattleDialogHost battleDialogHost;

namespace {

constexpr int32_t kCancelCommand = 323;
// Network messages of the handshake.
constexpr uint16_t kMessagePauseRequestBase = 46, kMessageResume = 49, kMessagePauseMode = 50,
                   kMessagePauseAccepted = 51;

bool dialogIsClient() { return hudHost.isPauseClient && hudHost.isPauseClient(); }
// An unset hook yields 0, which dialogLocalGame counts as a local game; dialogIsClient likewise
// takes an unset hook as not being a client.
uint32_t dialogPlayMode() { return hudHost.playMode ? hudHost.playMode() : 0; }
bool dialogLocalGame() { return dialogPlayMode() <= 1; }
void dialogSend(uint16_t code, const std::vector<uint8_t>& payload = {}, bool urgent = true) {
    if (hudHost.sendNetMessage) hudHost.sendNetMessage(code, payload, urgent);
}

void styleDialog(Widget& w) {
    w.setFillBackground(true);
    w.setBackgroundColor(0.13f, 0.0f, 0.0f);
    w.alpha = 0.8f;
}

ImageButton* dialogButton(Widget* parent, int x, int y, int command, const std::string& label) {
    ButtonStyle style;
    style.imageName = "large orange button";
    style.hasRollover = 1;
    style.label = label;
    style.normalFont = kFontModern12;
    style.rolloverFont = kFontModern12;
    style.pressedFont = kFontModern12;
    return new ImageButton(parent, x, y, command, style);
}

void dialogText(Widget* parent, int x, int top, int w, int h, const std::string& text) {
    if (!text.empty()) new TextBlock(parent, x, top, w, h, 0, text, hudFont(kFontModern12), nullptr);
}

// Returns a reference so that callers can assign through it. Without a battle it refers to a
// static variable, so the assignment still has a valid target; the mask keeps the index at 0 or 1.
uint32_t& localHandshake() {
    static uint32_t none = 0;
    Battle* b = battleInstance;
    return b ? b->handshakeState[hudLocalSide() & 1] : none;
}
uint32_t& otherHandshake() {
    static uint32_t none = 0;
    Battle* b = battleInstance;
    return b ? b->handshakeState[(hudLocalSide() + 1) & 1] : none;
}

}  // namespace

// Shifting out the low byte first makes the result independent of the machine's byte order:
// command 48 with mode 1 gives 30 00 00 00 01 00 00 00 in hexadecimal.
std::vector<uint8_t> pauseModePayload(uint32_t command, uint32_t mode) {
    std::vector<uint8_t> out;
    for (uint32_t v : {command, mode})
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    return out;
}

// A code not listed keeps the defaults: no text, its own number on the first button, and 323 on
// the second, which does no more than close the dialog.
ConfirmationQuestion confirmationQuestion(int32_t code, uint32_t playMode, uint32_t localState) {
    ConfirmationQuestion q;
    q.first = code;
    switch (code) {
        case 41: q.text = 4; break;
        case 43:
            // State 1 or 4 turns the request into its opposite: the button then carries 53, which
            // withdraws from the end, where 43 would agree to it.
            if (localState == 1 || localState == 4) q.text = 11, q.first = 53;
            else q.text = playMode <= 1 ? 9 : 10;
            break;
        case 44: q.text = 8; break;
        case 48: q.text = 21, q.second = 51; break;
        case 49: q.text = 22, q.second = 51; break;
        case 50: q.text = 23, q.second = 51; break;
        case 52: q.text = 5; break;
        case 338: q.text = 20; break;
        case 380: q.text = 14, q.second = 0; break;
        // The opponent leaves a pause unanswered: yes leaves as command 41 does, no waits on.
        case kPauseUnansweredQuestion: q.text = 26, q.first = 41; break;
        case 488: q.text = 17; break;
        case 495: q.text = 18; break;
        default: break;
    }
    return q;
}

PauseModeChoice pauseModeChoice(uint32_t mode) {
    switch (mode) {
        case 1: return {"Playable", "Both players can do whatever they want, including issuing Commands"};
        case 2: return {"Viewable", "Players can look around, but can not access Commands"};
        case 3: return {"Locked", "Everything except chat is locked down"};
        // Empty strings and not null, because the dialog builds a std::string from both pointers.
        default: return {"", ""};
    }
}

PauseModeDialog::PauseModeDialog() : Widget(nullptr, -1, -1, 400, 214, true, true, false) {
    styleDialog(*this);
    // Commands 48..50 choose modes 1..3, listed from the top.
    for (uint32_t mode = 1; mode <= 3; ++mode) {
        const PauseModeChoice c = pauseModeChoice(mode);
        // y grows upwards: modes 1, 2 and 3 land at 160, 120 and 80, above the cancel button at
        // 20.
        const int y = 200 - 40 * int(mode);
        dialogButton(this, 20, y, 47 + int(mode), c.label);
        dialogText(this, 150, y + 30, 250, 40, c.explanation);
    }
    dialogButton(this, (width - 120) / 2, 20, kCancelCommand, "Cancel");
}

bool PauseModeDialog::handleCommand(int command) {
    close();
    if (command < 48 || command > 50) return true;
    const uint32_t mode = uint32_t(command - 47);
    Battle* b = battleInstance;
    // A client asks with message 46, 47 or 48 for mode 1, 2 or 3, so the number alone carries the
    // mode. It notes the mode now but leaves the handshake states alone.
    if (dialogIsClient()) {
        dialogSend(uint16_t(kMessagePauseRequestBase + mode - 1));
        if (battleDialogHost.showPauseRequestStatus) battleDialogHost.showPauseRequestStatus(true);
        if (b) b->pauseMode = mode;
        return true;
    }
    if (!b) return true;
    // The side that is not a client sets its own state at once. In play modes 0 and 1 it sets the
    // other side too, so both hold 3 without a reply.
    localHandshake() = 3;
    if (dialogLocalGame()) otherHandshake() = 3;
    b->pauseMode = mode;
    dialogSend(kMessagePauseMode, pauseModePayload(uint32_t(command), mode));
    if (battleDialogHost.showPauseRequestStatus) battleDialogHost.showPauseRequestStatus(true);
    return true;
}

// Pause modes 1 to 3 pick texts 2 to 4 as the middle part, and another value leaves it empty. Play
// mode 6 ignores the pause mode.
std::string InternetPlayWindow::bodyText(uint32_t pauseMode, uint32_t playMode) {
    if (playMode == 6) return " " + hudText("internetplay", 7) + ".  " + hudText("internetplay", 6) + ".";
    const std::string a = hudText("internetplay", 1) + " ";
    const std::string b = pauseMode >= 1 && pauseMode <= 3 ? hudText("internetplay", int32_t(pauseMode) + 1) : "";
    return a + b + " " + hudText("internetplay", 5) + ".  ";
}

InternetPlayWindow::InternetPlayWindow(Widget* parent) : Widget(nullptr, 0, 0, 160, 160, true, true, false) {
    styleDialog(*this);
    const int pw = parent ? parent->width : widgetScreenWidth();
    const int ph = parent ? parent->height : widgetScreenHeight();
    // The parent is used for measuring alone, since the base was given null. An 800 by 600 parent
    // puts the window at 555, 440; with neither parent nor battle it stays at 0, 0.
    if (parent || battleInstance) moveTo(pw - 85 - 160, ph - 160);
    dialogButton(this, 20, 20, 47, hudText("internetplay", 0));
    const uint32_t pauseMode = battleInstance ? battleInstance->pauseMode : 0;
    dialogText(this, 20, 140, 140, 120, bodyText(pauseMode, dialogPlayMode()));
}

bool InternetPlayWindow::handleCommand(int command) {
    close();
    Battle* b = battleInstance;
    if (command != 47 || !b) return true;
    // The client sends its wish to resume and changes nothing in the battle here; the steps below
    // belong to the other side.
    if (dialogIsClient()) {
        dialogSend(kMessageResume);
        return true;
    }
    localHandshake() = 0;
    if (battleDialogHost.resumeAfterPause) battleDialogHost.resumeAfterPause(true);
    // pauseMode is read after resumeAfterPause has run, so a change made by that callback counts
    // in this test.
    if (dialogPlayMode() == 6 && b->pauseMode == 0 && battleDialogHost.restartTurnTimer)
        battleDialogHost.restartTurnTimer();
    if (battleDialogHost.clearSelection) battleDialogHost.clearSelection();
    return true;
}

BattleConfirmationDialog::BattleConfirmationDialog(int32_t code) : Widget(nullptr, -1, -1, 360, 170, true, true, false) {
    styleDialog(*this);
    question = confirmationQuestion(code, dialogPlayMode(), localHandshake());
    if (question.text >= 0) dialogText(this, 32, 170 - 16, 296, 138, hudText("confirmations", question.text));
    if (question.second == 0) {
        ImageButton* ok = dialogButton(this, (width - 120) / 2, 20, question.first, hudText("confirmations", 2));
        ok->makeDefault();
        return;
    }
    // Splits the space left by two 120-wide buttons into three equal gaps: (360 - 240) / 3 = 40,
    // so they start at 40 and 200.
    const int g = (width - 240) / 3;
    dialogButton(this, g, 20, question.first, hudText("confirmations", 0));
    dialogButton(this, 2 * g + 120, 20, question.second, hudText("confirmations", 1));
}

bool BattleConfirmationDialog::handleCommand(int command) {
    close();
    Battle* b = battleInstance;
    const bool client = dialogIsClient();
    switch (command) {
        case 41:
            if (battleDialogHost.leaveBattle) battleDialogHost.leaveBattle();
            break;
        // Agreeing, conceding and withdrawing are the battle's own steps: they
        // tell the host from a joining player and end the battle once agreed.
        case 43:
            if (b) b->agreeToEnd();
            break;
        case 44:
            if (b) b->concede(battleEnv().localSide() & 1u);
            break;
        case 48:
        case 49:
        case 50: {
            const uint32_t mode = uint32_t(command - 47);
            // Accepting differs by role: a client sends message 50 with the mode before it updates
            // its state, while the other side sends message 51 after acceptPauseRequest has run.
            if (client) dialogSend(kMessagePauseMode, pauseModePayload(uint32_t(command), mode));
            if (b) b->pauseMode = mode;
            localHandshake() = 3;
            if (battleDialogHost.acceptPauseRequest) battleDialogHost.acceptPauseRequest();
            if (!client) dialogSend(kMessagePauseAccepted);
            break;
        }
        case 51:
            if (battleDialogHost.forceResumeAfterPause) battleDialogHost.forceResumeAfterPause(true);
            break;
        case 53:
            if (b) b->withdrawFromEnd();
            break;
        case 52:
        case 338:
        case 488:
        case 495:
            if (battleDialogHost.forwardConfirmation) battleDialogHost.forwardConfirmation(command);
            break;
        case 380:
            if (battleDialogHost.peerLeftQuit) battleDialogHost.peerLeftQuit();
            break;
        default: break;
    }
    return true;
}
