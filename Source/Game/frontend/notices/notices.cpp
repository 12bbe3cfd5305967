/*
 * Builds the notice windows: the shared base constructor makes an outer fill, an inner panel and
 * the OK button, and the derived constructors then put their texts on that panel. The static
 * functions at the end open a window without keeping a pointer to it, and the window leaves when
 * its own command handler calls close(). Only a module notice can do more: when fatal, it also
 * runs the callback held in a static member.
 */
#include "frontend/notices/notices.h"

#include "frontend/common/screen_parts.h"
#include "frontend/front_end_host.h"
#include "scenario/content_modules.h"
#include "ui/image_button.h"
#include "ui/text_widgets.h"

void (*ModuleNotice::endProgram)() = nullptr;

// The inner panel is 5 units smaller on each side, so the outer fill shows as a rim around it. The
// derived constructors add their texts to inner, which is ready by then because the base
// constructor runs first.
NoticeWindow::NoticeWindow(int w, int h) : Widget(nullptr, -1, -1, w, h, false, true, true) {
    setFillBackground(true);
    setBackgroundColor(0.7f, 0.0f, 0.2f);
    inner = new Widget(this, 5, 5, w - 10, h - 10, false, true, false);
    inner->setFillBackground(true);
    inner->setBackgroundColor(0.3f, 0.0f, 0.1f);
    addScreenButton(inner, ButtonKind::LargeOrange, w / 2 - 60, 10, kOk, frontEndText("confirmations", 2), true);
}

MessageBox::MessageBox() : NoticeWindow(520, 180) {
    new TextBlock(inner, 40, 140, 440, 100, 0, frontEndText("confirmations", 15), frontEndFont(28), nullptr);
}

bool MessageBox::handleCommand(int command) {
    if (command != kOk) return false;
    close();
    return true;
}

LoadFailureNotice::LoadFailureNotice(const std::string& reason) : NoticeWindow(520, 180) {
    // The reason names the file and what was wrong with it: shown, never interpreted.
    new TextBlock(inner, 40, 140, 440, 100, 0, printableText(reason), frontEndFont(28), nullptr);
}

bool LoadFailureNotice::handleCommand(int command) {
    if (command != kOk) return false;
    close();
    return true;
}

IncompatibleVersionsNotice::IncompatibleVersionsNotice(const std::string& own, const std::string& peer)
    : NoticeWindow(520, 280) {
    static const float kWhite[3] = {1.0f, 1.0f, 1.0f};
    // Heights grow upward: this block hangs from 240 down to 130, which leaves the space below it
    // for the two version columns at 110 and 90.
    new TextBlock(inner, 40, 240, 440, 110, 0, frontEndText("incompatible versions", 0), frontEndFont(28), nullptr);
    addScreenLabel(inner, 40, 110, 440, 20, frontEndText("incompatible versions", 1), -1, 28);
    addScreenLabel(inner, 60, 90, 440, 20, printableText(own), -1, 0, kWhite);
    addScreenLabel(inner, 275, 110, 205, 20, frontEndText("incompatible versions", 2), -1, 28);
    // The peer's text came over the network: shown, never interpreted.
    addScreenLabel(inner, 295, 90, 185, 20, printableText(peer), -1, 0, kWhite);
}

bool IncompatibleVersionsNotice::handleCommand(int command) {
    if (command != kOk) return false;
    close();
    return true;
}

ModuleNotice::ModuleNotice(const ModuleRequirements& requirements) : NoticeWindow(520, 180) {
    std::string text;
    moduleWarningText(requirements.firstMissing(), text);
    build(text);
}

ModuleNotice::ModuleNotice(int32_t moduleIndex) : NoticeWindow(520, 180), fatal(1) {
    build(frontEndText("module warning", 3) + ": " + moduleDisplayName(moduleIndex) + " " +
          frontEndText("module warning", 4));
}

void ModuleNotice::build(const std::string& text) {
    new TextBlock(inner, 40, 140, 440, 100, 0, text, frontEndFont(28), nullptr);
}

// Whatever command arrives closes this notice, unlike the others, which react to kOk alone. The
// fatal flag is read after close(), so close() must leave the object usable until this handler
// returns. With no callback set, a fatal notice just closes.
bool ModuleNotice::handleCommand(int) {
    close();
    if (fatal && endProgram) endProgram();
    return true;
}

void Notices::showMessageBox() { new MessageBox(); }
void Notices::showLoadFailure(const std::string& reason) { new LoadFailureNotice(reason); }

void Notices::showVersionMismatch(const std::string& own, const std::string& peer) {
    new IncompatibleVersionsNotice(own, peer);
}

void Notices::showModuleMismatch(const ModuleRequirements& requirements) {
    // A peer whose modules are all installed here raises nothing.
    if (requirements.firstMissing() == 0) return;
    new ModuleNotice(requirements);
}

void Notices::showModuleWarning(int32_t moduleIndex) { new ModuleNotice(moduleIndex); }
