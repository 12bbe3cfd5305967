/*
 * Runs a save from the typed name to the closed window. The constructor stops the game clock and
 * proposes a name; save() checks the name, writes the file and calls finish(), which hides the
 * window and marks it as closing. The timer then restarts the clock and closes it. A refused name
 * or a failed saved game keeps the window open with a warning, while a turn file that was not
 * written brings up the notice over it.
 */
#include "frontend/save/save_game_screen.h"

#include <algorithm>
#include <vector>

#include "core/time/clock.h"
#include "engine/images/font.h"
#include "engine/render/render_state.h"
#include "frontend/common/screen_parts.h"
#include "frontend/front_end_host.h"
#include "frontend/save/save_name.h"
#include "scenario/game_files.h"
#include "ui/text_widgets.h"

namespace {

constexpr const char* kSaveScreenKey = "save game screen";
// The saved-game folder of the user folders.
constexpr size_t kSavedGameFolder = 3;

// Without a host or a saved-game folder the list is empty, and proposeSaveName() then treats every
// number as free.
std::vector<std::string> savedGameNames() {
    std::vector<std::string> names;
    if (!frontEndHost) return names;
    const auto& folders = frontEndHost->gameFiles().userFolders;
    if (folders.size() <= kSavedGameFolder || folders[kSavedGameFolder].path.empty()) return names;
    std::vector<FilePath> files;
    listFolder(folders[kSavedGameFolder], files, nullptr, false);
    for (const FilePath& file : files) {
        if (file.isFolder) continue;
        std::string name;
        fileNameOfPath(file.path, name, false);
        names.push_back(name);
    }
    return names;
}

// The existence test comes first, so the phase is asked only of a battle that exists.
bool battleInSetUpPhase(GameFiles& files) { return files.host().battleExists() && files.host().battlePhaseKind() == 0; }

}  // namespace

SaveGameScreen::SaveGameScreen(bool turnFileIn, bool campaignIn)
    : Widget(nullptr, -1, -1, 420, 150, false, true, true), turnFile(turnFileIn), campaign(campaignIn) {
    const bool campaignSave = campaign && frontEndHost && frontEndHost->campaignRuns();
    // Cleared as the window opens and set again only after a save that succeeded, so cancelling
    // leaves the campaign marked as not saved.
    if (campaignSave) frontEndHost->setCampaignSaved(false);
    // Remembers whether it was this window that stopped the clock. One that was already stopped
    // must stay so after closing.
    if (coreClock.gameClockRunning) {
        coreClock.gameClockRunning = 0;
        clockWasRunning = 1;
    }
    // Makes onTimer() let one more pass go by before it closes the window and restarts the clock.
    closeDelay = clockWasRunning ? 1 : 0;
    setFillBackground(true);
    setBackgroundColor(0.1f, 0.1f, 0.25f);
    alpha = 0.8f;
    setTimer(-1);

    // A campaign save takes title 1. Otherwise an existing battle gives 3 in its set-up phase and
    // 1 later, and turn files or no battle keep 2.
    int32_t title = 2;
    if (campaignSave) {
        title = 1;
    } else if (frontEndHost && frontEndHost->gameFiles().host().battleExists() && !turnFile) {
        title = battleInSetUpPhase(frontEndHost->gameFiles()) ? 3 : 1;
    }
    addScreenLabel(this, 11, 110, 409, 18, frontEndText(kSaveScreenKey, title), -1, 28);
    const std::string prompt = frontEndText(kSaveScreenKey, 0);
    Font* promptFont = frontEndFont(28);
    // The name field starts after the measured prompt: a width of 100 puts it at 121 and makes it
    // 279 wide, ending 20 short of the window's edge. Without a font the width counts as 0.
    const int promptWidth = promptFont ? static_cast<int>(promptFont->textWidth(prompt)) : 0;
    addScreenLabel(this, 11, 70, std::max(promptWidth, 1), 18, prompt, -1, 28);
    static const float kGreen[3] = {0.0f, 1.0f, 0.0f};
    nameField = new TextField(this, promptWidth + 21, 71, std::max(420 - 41 - promptWidth, 20), 20, defaultFileName(),
                              static_cast<int>(kMaxSaveNameLength), frontEndFont(19), kGreen, nullptr);
    nameField->setFillBackground(true);
    warningLabel = addScreenLabel(this, 11, 50, 409, 18, frontEndText(kSaveScreenKey, 4), -1, 20);
    warningLabel->setVisible(false);
    // A turn-file save has no cancel button. Saving with an empty name still goes through
    // finish(), which then decides between leaving the game and showing the notice.
    if (!turnFile) addScreenButton(this, ButtonKind::Medium, 220, 20, kCancel, frontEndText("confirmations", 3));
    addScreenButton(this, ButtonKind::Medium, 320, 20, kSave, frontEndText("confirmations", 2), true);
}

// The last saved name is preferred to the title, so repeated saves continue its numbering.
std::string SaveGameScreen::defaultFileName() const {
    if (!frontEndHost) return std::string();
    const FrontEndHost::GameNames names = frontEndHost->currentGameNames();
    if (!names.present) return std::string();
    return proposeSaveName(names.savedName.empty() ? names.title : names.savedName, savedGameNames());
}

// An empty name is no fault here, because save() treats it as leaving without writing.
std::string SaveGameScreen::nameFault() const { return nameField->text.empty() ? std::string() : saveNameFault(nameField->text); }

void SaveGameScreen::warn(const std::string& why) {
    // Built from the base text each time, so an earlier reason does not linger.
    warningLabel->setText(why.empty() ? frontEndText(kSaveScreenKey, 4) : frontEndText(kSaveScreenKey, 4) + " (" + why + ")");
    warningLabel->setVisible(true);
}

bool SaveGameScreen::handleCommand(int command) {
    if (command == kSave) {
        save();
        return true;
    }
    if (command == kCancel) {
        finish();
        return true;
    }
    return false;
}

void SaveGameScreen::save() {
    // A name that is not a plain file name (a folder, a hidden file, control
    // characters) is refused before anything is written.
    if (const std::string fault = nameFault(); !fault.empty()) {
        warn(fault);
        return;
    }
    if (nameField->text.empty() || !frontEndHost) {
        finish();
        return;
    }
    const std::string name = nameField->text;
    FrontEndHost& host = *frontEndHost;
    GameFiles& files = host.gameFiles();
    host.setCurrentSavedName(name);
    // Taken before the write and put back after it, so the time spent saving does not count as
    // slow frames. The reset comes before the result is tested and so covers a failed save too.
    const float rate = host.framesPerSecondOver(500);
    bool saved = true;
    if (turnFile) {
        // Leaves saved true whatever happens; finish() reads turnFileWritten to learn the outcome.
        files.writeTurnFile(name);
    } else {
        host.prepareBattleForSave();
        // The battle's phase decides the kind of file: a set-up battle in phase kind 0, a saved
        // battle otherwise.
        saved = files.saveGame(name, battleInSetUpPhase(files) ? kFileSetupBattle : kFileSavedBattle, true);
    }
    host.resetFrameHistory(rate);
    if (!saved) {
        // The window stays for another name; the campaign is not marked saved.
        warn(files.lastFileError);
        return;
    }
    if (campaign && host.campaignRuns()) host.setCampaignSaved(true);
    finish();
}

// Reached after a save, on cancel and for an empty name. The window is only hidden and marked
// here; onTimer() does the closing. For a turn file, a written one ends the game on this machine,
// and otherwise the steps above are undone so that another name can be tried.
void SaveGameScreen::finish() {
    setVisible(false);
    closing = 1;
    if (!frontEndHost) return;
    if (campaign && frontEndHost->campaignRuns()) frontEndHost->showPlayerOptionsScreen();
    if (!turnFile) return;
    if (frontEndHost->gameFiles().turnFileWritten) {
        frontEndHost->abandonGame();
        return;
    }
    new TurnFileNotice(frontEndHost->currentGameNames().savedName);
    setVisible(true);
    // Without this the timer would close the window behind the notice and set the clock going.
    closing = 0;
}

void SaveGameScreen::onTimer() {
    if (!closing) return;
    // With a delay of 1 the first pass returns and the second closes; with 0 the first pass
    // closes.
    if (closeDelay-- > 0) return;
    if (clockWasRunning) coreClock.gameClockRunning = 1;
    close();
}

void SaveGameScreen::draw() {
    Widget::draw();
    announceScreenOnce(announced, "save game");
    static const float kBlack[3] = {0.0f, 0.0f, 0.0f};
    // The black frame, 5 wide, is drawn after the widget so that it lies over the background.
    fillRect(0, 0, width, 5, kBlack, 1.0f);
    fillRect(0, height - 5, width, 5, kBlack, 1.0f);
    fillRect(0, 0, 5, height, kBlack, 1.0f);
    fillRect(width - 5, 0, 5, height, kBlack, 1.0f);
}

// ---- The turn-file notice ----

TurnFileNotice::TurnFileNotice(const std::string& name) : Widget(nullptr, -1, -1, 440, 180, false, true, true) {
    setFillBackground(true);
    setBackgroundColor(0.6f, 0.1f, 0.1f);
    // The two text entries enclose the quoted name.
    const std::string text = frontEndText("confirmations", 24) + " '" + printableText(name) + "' " +
                             frontEndText("confirmations", 25);
    new TextBlock(this, 40, 148, 360, 100, 0, text, frontEndFont(28), nullptr);
    addScreenButton(this, ButtonKind::Medium, 95, 20, kTryAgain, frontEndText("confirmations", 0));
    addScreenButton(this, ButtonKind::Medium, 267, 20, kGiveUp, frontEndText("confirmations", 1));
}

bool TurnFileNotice::handleCommand(int command) {
    // Closing the notice is enough, since finish() has already made the save window visible again.
    // Giving up also abandons the game.
    if (command == kTryAgain) {
        close();
        return true;
    }
    if (command == kGiveUp) {
        close();
        if (frontEndHost) frontEndHost->abandonGame();
        return true;
    }
    return false;
}
