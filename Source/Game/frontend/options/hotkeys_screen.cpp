/*
 * Shows the key bindings as pages of rows and lets the player rebind one by pressing its row. A
 * press records the row and opens the key prompt; the key arrives through two globals, and the
 * timer picks it up once the prompt has gone and changes the rows in memory. Done stores the
 * camera choice, writes the file if a key was bound and has the host reload its texts.
 * selectedIndex counts over the whole list, while pressedRow and hoverRow count within the page.
 */
#include "frontend/options/hotkeys_screen.h"

#include <algorithm>

#include "battleview/panels/info_windows.h"
#include "core/io/file_path.h"
#include "core/io/stream.h"
#include "core/text/text_database.h"
#include "engine/images/font.h"
#include "engine/images/image.h"
#include "frontend/common/screen_parts.h"
#include "frontend/front_end_host.h"
#include "ui/framed_popup.h"
#include "ui/image_button.h"
#include "ui/text_widgets.h"

uint8_t keyCaptureActive = 0;
int32_t capturedKey = 0;

// ---- The screen ----

HotkeysScreen::HotkeysScreen(Widget* parent) : Widget(parent, -1, -1, 1024, 768, false, true, true) {
    setBackground("main options screen background");
    addScreenLabel(this, 0, 620, width, 20, frontEndText("command bind screen", 0), 0, 28);
    addScreenLabel(this, 105, 101, 130, 24, "Camera Config", -1, 28);
    auto* menu = new FramedPopupMenu(3, 200, false);
    new FramedPopupMenuItem(menu, frontEndText("rarity", 1), kCameraChosen, true, false);
    new FramedPopupMenuItem(menu, "RTS", kCameraChosen, true, false);
    new FramedPopupMenuItem(menu, "FPS", kCameraChosen, true, false);
    cameraSelector = new FramedPopupSelector(menu, this, 235, 105, 0, false);
    if (frontEndHost) cameraSelector->select(frontEndHost->cameraConfiguration(), false);
    addScreenButton(this, ButtonKind::Medium, (width - 77) / 2, 105, kDone, frontEndText("confirmations", 2), true);
    previousButton = addScreenButton(this, ButtonKind::Small, 520, 225, kPreviousPage, frontEndText("load game screen", 1));
    nextButton = addScreenButton(this, ButtonKind::Small, 590, 225, kNextPage, frontEndText("load game screen", 2));
    faultLabel = addScreenLabel(this, 0, 150, width, 16, "", 0, 20);
    faultLabel->setVisible(false);
    selectionRing = std::make_unique<Image>("load game screen selector ring");
    if (activeTextDatabase) {
        rows = buildKeyRows(*activeTextDatabase);
        miscCardTexts = miscKeyCardTexts(*activeTextDatabase);
    }
    setTimer(500);
    // Drops a key left over from an earlier prompt, which the timer could otherwise bind to the
    // first row pressed here.
    capturedKey = 0;
    // The key prompt (the battle's own) waits on this screen's flags.
    keyCaptureState = KeyCaptureState{&keyCaptureActive, &capturedKey};
    updatePageButtons();
}

// The last page is (count - 1) / 23: 46 rows give 45 / 23 = 1, so page 1 is the last, and a 47th
// row opens page 2. An empty list gives -1 / 23, which truncates to 0, so both buttons are
// disabled on page 0.
void HotkeysScreen::updatePageButtons() {
    const int32_t count = static_cast<int32_t>(rows.size());
    previousButton->setEnabled(page > 0);
    nextButton->setEnabled((count - 1) / kKeyRowsPerPage > page);
}

void HotkeysScreen::draw() {
    Widget::draw();
    announceScreenOnce(announced, "command keys");
    Font* heading = frontEndFont(22);
    Font* entry = frontEndFont(21);
    const int32_t first = kKeyRowsPerPage * page;
    const int32_t end = std::min<int32_t>(static_cast<int32_t>(rows.size()), first + kKeyRowsPerPage);
    for (int32_t i = first; i < end; ++i) {
        const KeyBindingRow& row = rows[static_cast<size_t>(i)];
        const int y = 600 - 15 * (i - first);
        if (row.label.empty()) {
            if (!heading) continue;
            std::string text = printableText(row.groupName);
            heading->truncateToWidth(text, 260, false);
            heading->drawText(368, y, text, -1, nullptr, 1.0f);
            continue;
        }
        if (entry) {
            // From 384 the label may take 260 units, which ends exactly where the key column
            // starts at 644.
            std::string label = printableText(row.label);
            entry->truncateToWidth(label, 260, false);
            entry->drawText(384, y, label, -1, nullptr, 1.0f);
            std::string key(1, static_cast<char>(row.key >= 33 && row.key <= 126 ? row.key : ' '));
            entry->drawText(644, y, key, -1, nullptr, 1.0f);
        }
        const int32_t inPage = i - first;
        if (inPage == pressedRow || inPage == hoverRow) selectionRing->draw(376, y - 4, 1.0f);
    }
}

void HotkeysScreen::mouseEvent(int code, int mx, int my, int) {
    if (mx < 384 || mx >= 645 || my < 225 || my > 610) return;
    // Inverts the row positions of draw(), where row 0 is at the top and y grows upward: my = 604
    // gives 22 - 22 = 0 and my = 274 gives 22. Positions well below 274 give rows above 22, which
    // the range test for a press turns away.
    const int32_t row = 22 - (my - 274) / 15;
    if (code != kMouseLeftDown) {
        hoverRow = row;
        return;
    }
    pressedRow = row;
    // The second comparison is needed for an empty list, for which lastKeyRowOfPage still answers
    // 22.
    if (row >= 0 && row <= lastKeyRowOfPage(static_cast<int32_t>(rows.size()), page) &&
        kKeyRowsPerPage * page + row < static_cast<int32_t>(rows.size())) {
        selectedIndex = kKeyRowsPerPage * page + row;
        new KeyCaptureWindow();
        hoverRow = row;
    } else {
        selectedIndex = pressedRow = hoverRow = -1;
    }
    markDirty();
}

void HotkeysScreen::onTimer() {
    if (selectedIndex < 0) return;
    // The key is taken once the prompt has seen it and gone.
    if (capturedKey > 0 && !keyCaptureActive) {
        const int32_t key = boundKeyOfCapture(capturedKey);
        capturedKey = 0;
        // Arrows, function keys and control characters cannot stand in the
        // text table: such a key binds nothing.
        if (key >= 0) {
            bindKey(rows, static_cast<size_t>(selectedIndex), key);
            changed = 1;
        }
        countdown = 2;
        markDirty();
    }
    if (!keyCaptureActive) {
        // After a binding countdown is 2, so this tick lowers it to 1 and the row stays marked;
        // the next tick finds 1 and clears the selection. If the prompt ends without a key,
        // countdown is already below 2 and the mark goes at once.
        const int32_t before = countdown--;
        if (before < 2) {
            selectedIndex = pressedRow = -1;
            markDirty();
        }
    }
}

bool HotkeysScreen::writeHotkeyFile(std::string& fault) const {
    FilePath folder;
    if (!userFolderPath(folder)) {
        fault = "no user folder";
        return false;
    }
    const std::string text = hotkeyFileText(rows, miscCardTexts);
    const std::string target = folder.path + "/hotkeys.txt";
    const std::string temporary = target + ".new";
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f) {
        fault = "cannot write " + temporary;
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Buffered bytes may reach the disk only in fclose, so a failure there counts like a short
    // write.
    const bool closed = std::fclose(f) == 0;
    // The old file stays whole unless the new one is complete.
    if (!written || !closed || std::rename(temporary.c_str(), target.c_str()) != 0) {
        std::remove(temporary.c_str());
        fault = "cannot write " + target;
        return false;
    }
    return true;
}

bool HotkeysScreen::handleCommand(int command) {
    switch (command) {
        case kPreviousPage:
            page = std::max(page - 1, 0);
            // pressedRow is relative to the page, so keeping it would mark an unrelated row on the
            // new page.
            pressedRow = -1;
            break;
        case kNextPage:
            page = std::min(page + 1, (static_cast<int32_t>(rows.size()) - 1) / kKeyRowsPerPage);
            pressedRow = -1;
            break;
        case kDone: {
            // Stored before the file is written, so the camera choice stands even when the write
            // fails. In that case changed also stays set, and pressing Done again repeats the
            // attempt.
            if (frontEndHost) frontEndHost->setCameraConfiguration(cameraSelector->current);
            if (changed) {
                std::string fault;
                if (!writeHotkeyFile(fault)) {
                    // The changes would be lost without a word: the screen stays.
                    faultLabel->setText(printableText(fault));
                    faultLabel->setVisible(true);
                    return true;
                }
                if (frontEndHost) frontEndHost->reloadTextTables();
            }
            close();
            return true;
        }
        case kCameraChosen: break;
        default: return false;
    }
    markDirty();
    updatePageButtons();
    return true;
}
