/*
 * Runs the list from which a game file is picked. The constructor turns a list mode into a filter,
 * folders and buttons; listLoadGameFolder then fills entries and applySortChoice orders them. The
 * cursor's page and row name the selected entry, and whatever moves it calls showDetails to bring
 * the details panel and the OK button into line. Deletion takes two commands: kDelete opens a
 * question, and its yes returns through forwardLoadScreenConfirmation as kDeleteConfirmed. The
 * entries own their preview pictures; the panel only borrows the selected one.
 */
#include "frontend/load_game/load_game_screen.h"

#include <algorithm>
#include <cmath>

#include "engine/images/font.h"
#include "engine/images/image.h"
#include "battleview/panels/battle_dialogs.h"
#include "engine/render/render_state.h"
#include "frontend/common/screen_parts.h"
#include "frontend/front_end_host.h"
#include "scenario/content_modules.h"
#include "scenario/game_files.h"
#include "scenario/mission_data.h"
#include "ui/framed_popup.h"
#include "ui/image_button.h"
#include "ui/text_widgets.h"

// Indexed by battle type, so the order is fixed: setType builds an image name from it.
const char* const battleTypeNames[7] = {"red assault",  "red attack",  "red probe",   "meeting",
                                        "blue probe",   "blue attack", "blue assault"};

BattleTypeIcon::BattleTypeIcon(Widget* parent, int x, int y) : Widget(parent, x, y, 31, 30, false, true, false) {}

void BattleTypeIcon::setType(int32_t battleType) {
    // A type outside 0..6 keeps the picture already set. Type 3 gives "battle meeting".
    if (battleType < 0 || battleType > 6) return;
    setBackground(std::string("battle ") + battleTypeNames[battleType]);
}

namespace {

constexpr const char* kLoadScreenKey = "load game screen";
// The list area and its rows (pixels in the screen).
constexpr int kListLeft = 167, kListRight = 497, kListBottom = 234, kListTop = 546;
// Shared by draw and mouseEvent, but the offsets 531, 242, 243 and 250 in them are separate
// numbers: a new row height or list position needs all of them adjusted together.
constexpr int kRowHeight = 15;

// An empty path stands for no host, an index outside 0..7, or a folder the host does not have. The
// upper bound also catches kNoSecondFolder.
FilePath userFolderAt(int32_t index) {
    if (!frontEndHost || index < 0 || index >= kNoSecondFolder) return FilePath();
    const auto& folders = frontEndHost->gameFiles().userFolders;
    return static_cast<size_t>(index) < folders.size() ? folders[static_cast<size_t>(index)] : FilePath();
}

std::string lastComponentOf(const FilePath& folder) {
    std::string name;
    fileNameOfPath(folder.path, name, true);
    return name;
}

const std::string& loadText(int32_t n) { return frontEndText(kLoadScreenKey, n); }

// The one load-game screen open (the game shows at most one at a time): the
// delete question answers it after the screen has handed its question away.
LoadGameScreen* openLoadGameScreen = nullptr;

}  // namespace

// Takes the delete confirmation only. False means the command is another one or no screen is open,
// so the caller can still offer it elsewhere.
bool forwardLoadScreenConfirmation(int32_t command) {
    if (command != LoadGameScreen::kDeleteConfirmed || !openLoadGameScreen) return false;
    openLoadGameScreen->sendCommand(command);
    return true;
}

LoadGameScreen::LoadGameScreen(Widget* parent, uint32_t listMode, int32_t battleTypeA, int32_t battleTypeB)
    : Widget(parent, -1, -1, 1024, 768, false, true, true), mode(loadListMode(listMode)) {
    setBackground("load game screen background");
    // The filter has to be complete before the first folder is listed, because listFolders hands
    // it to the reading of each file.
    filter.fileKindA = mode.fileKindA;
    filter.fileKindB = mode.fileKindB;
    filter.battleTypeA = battleTypeA;
    filter.battleTypeB = battleTypeB;
    filter.campaignSavesOnly = mode.campaignSavesOnly;
    selectorRing = std::make_unique<Image>("load game screen selector ring");
    openLoadGameScreen = this;

    // Sort choices, with the remembered one.
    const std::vector<SortChoice>& choices = sortChoices(mode.sortTable);
    // A mode without a sort table gets no selector. sortChosen is then false and the entries stay
    // in the order of listing: folder after folder, by path within each.
    if (!choices.empty()) {
        auto* menu = new FramedPopupMenu(3, 190, false);
        for (const SortChoice& choice : choices)
            new FramedPopupMenuItem(menu, loadText(choice.text), kSortChosen, true, false);
        sortSelector = new FramedPopupSelector(menu, this, 170, 183, 0, false);
        if (frontEndHost) {
            const uint16_t remembered = frontEndHost->rememberedSortChoice(
                mode.sortTable == SortTableKind::SavedGames ? SortMemory::SavedGames : SortMemory::Scenarios);
            // The stored number may not fit this table, so one past its end is ignored; 0 likewise
            // leaves the selector as it was built.
            if (remembered != 0 && remembered < choices.size()) sortSelector->select(remembered, false);
        }
    }

    titleLabel = addScreenLabel(this, 213, 563, 600, 18, loadText(mode.titleText), -1, 28);

    // The folders of the mode.
    folders.push_back(userFolderAt(mode.folderA));
    if (mode.folderB != kNoSecondFolder) folders.push_back(userFolderAt(mode.folderB));
    if (mode.listsShippedScenarios && frontEndHost) {
        const FilePath shipped = frontEndHost->shippedScenarioFolder();
        if (!shipped.path.empty()) folders.push_back(shipped);
    }
    if (mode.folderB != kNoSecondFolder) {
        auto* menu = new FramedPopupMenu(3, 260, false);
        const std::string both = lastComponentOf(folders[0]) + " " + frontEndText("hotkeys key left", 2) + " " +
                                 lastComponentOf(folders[1]);
        // Item 0 stands for all folders together and item n for folders[n - 1]. chooseFolder
        // relies on this order, so an item added in front would shift its choice.
        new FramedPopupMenuItem(menu, printableText(both), kFolderChosen, true, false);
        for (const FilePath& folder : folders) new FramedPopupMenuItem(menu, printableText(folder.path), kFolderChosen, true, false);
        folderSelector = new FramedPopupSelector(menu, this, 170, 159, 0, false);
    } else {
        // Without a folder selector the list is filled here; with one, chooseFolder does it at the
        // end of the constructor.
        listFolders(folders);
    }

    pageUpButton = addScreenButton(this, ButtonKind::Medium, 370, 184, kPageUp, loadText(1));
    pageDownButton = addScreenButton(this, ButtonKind::Medium, 450, 184, kPageDown, loadText(2));
    if (mode.offersDeletion) {
        // Exists only in modes that offer deletion. Elsewhere it stays null, which also switches
        // off the marking column in mouseEvent and the marks in draw.
        deleteMark = std::make_unique<Image>("delete save game");
        deleteButton = addScreenButton(this, ButtonKind::Medium, 530, 184, kDelete, frontEndText("landmark screen", 2));
    }
    addScreenButton(this, ButtonKind::Medium, 650, 184, mode.cancelCommand, frontEndText("confirmations", 3));
    okButton = addScreenButton(this, ButtonKind::Medium, 740, 184, kTake, frontEndText("confirmations", 19), true);
    if (frontEndHost) frontEndHost->addModuleIcons(this);
    if (deleteMark) deleteMarkX = 519.0f - 2.0f * static_cast<float>(deleteMark->width);

    entryTitleLabel = addScreenLabel(this, 528, 355, 285, 20, "", -1, 16);
    previewPanel = new Widget(this, 528, 387, 170, 170, false, true, false);
    previewPanel->setPassEventsToParent(true);
    timeLabel = addScreenLabel(this, 708, 525, 122, 15, "", -1, 16);
    lengthLabel = addScreenLabel(this, 708, 509, 122, 15, "", -1, 16);
    weatherLabel = addScreenLabel(this, 708, 493, 122, 15, "", -1, 16);
    sizeLabel = addScreenLabel(this, 708, 477, 122, 15, "", -1, 16);
    battleTypeLabel = addScreenLabel(this, 708, 461, 122, 15, "", -1, 16);
    environmentLabel = addScreenLabel(this, 708, 445, 122, 15, "", -1, 16);

    // These calls come last because showDetails writes into the labels and the preview panel
    // without checking them for null. chooseFolder already sorts; the second call serves modes
    // that have no folder selector.
    if (folderSelector) chooseFolder();
    if (sortSelector) applySortChoice(false);
    updatePageButtons();
    showDetails();
}

LoadGameScreen::~LoadGameScreen() {
    // Cleared only if it still points here, so closing an older screen does not unregister a newer
    // one.
    if (openLoadGameScreen == this) openLoadGameScreen = nullptr;
    // The preview picture belongs to the entry, not to the panel.
    if (previewPanel) previewPanel->setSharedBackgroundImage(nullptr);
    if (frontEndHost) frontEndHost->loadGameScreenClosed(this);
}

// ---- Listing and sorting ----

void LoadGameScreen::listFolders(const std::vector<FilePath>& which) {
    // Appends to entries, so a caller that wants a fresh list clears it first, as chooseFolder
    // does.
    for (const FilePath& folder : which) listLoadGameFolder(folder, filter, entries);
}

// Covers both a missing selector and a choice outside the table, which lets applySortChoice index
// the table without a check of its own.
bool LoadGameScreen::sortChosen() const {
    return sortSelector && sortSelector->current >= 0 &&
           static_cast<size_t>(sortSelector->current) < sortChoices(mode.sortTable).size();
}

// The choice is stored only when the player makes it (kSortChosen); sorting after a listing passes
// false. The cursor keeps its page and row, so another entry may be selected afterwards.
void LoadGameScreen::applySortChoice(bool remember) {
    if (!sortChosen()) return;
    sortEntries(entries, sortChoices(mode.sortTable)[static_cast<size_t>(sortSelector->current)]);
    if (remember && frontEndHost)
        frontEndHost->rememberedSortChoice(mode.sortTable == SortTableKind::SavedGames ? SortMemory::SavedGames
                                                                                      : SortMemory::Scenarios) =
            static_cast<uint16_t>(sortSelector->current);
}

// Rebuilds the list from the files on disk. Marks are dropped too, since they are paths that the
// new list may not contain.
void LoadGameScreen::chooseFolder() {
    entries.clear();
    marked.clear();
    const int32_t choice = folderSelector ? folderSelector->current : 0;
    // Choice 0, or one past the folders, lists them all; choice 2 lists folders[1] alone.
    if (choice <= 0 || static_cast<size_t>(choice) > folders.size())
        listFolders(folders);
    else
        listFolders({folders[static_cast<size_t>(choice - 1)]});
    applySortChoice(false);
    cursor = ListCursor();
}

// ---- Selection ----

LoadGameEntry* LoadGameScreen::entryAt(int32_t index) const {
    // The null result is what callers use to detect an empty row, an empty list or the end of the
    // list. The entry stays owned by entries and is gone once the list is cleared or the file
    // deleted.
    if (index < 0 || index >= entryCount()) return nullptr;
    return entries[static_cast<size_t>(index)].get();
}

// Leaves out untouched when nothing is selected.
bool LoadGameScreen::selectedPath(FilePath& out) const {
    const LoadGameEntry* entry = selectedEntry();
    if (!entry) return false;
    out = entry->path;
    return true;
}

const LoadGameEntry* LoadGameScreen::selectedEntry() const { return entryAt(cursor.index()); }

void LoadGameScreen::moveSelection(int32_t key) {
    if (key == 31)
        cursor.moveDown(entryCount());
    else if (key == 30)
        cursor.moveUp(entryCount());
    else
        return;
    markDirty();
    showDetails();
    updatePageButtons();
}

// Moves one row per call whatever the size of delta; positive goes up, through the same path as
// the arrow keys.
void LoadGameScreen::scrollWheel(int32_t delta) {
    if (delta > 0) moveSelection(30);
    if (delta < 0) moveSelection(31);
}

void LoadGameScreen::updatePageButtons() {
    if (pageUpButton) pageUpButton->setEnabled(cursor.page > 0);
    // With 20 entries the first page is the last one and the button is off; the 21st entry turns
    // it on.
    if (pageDownButton) pageDownButton->setEnabled(cursor.hasNextPage(entryCount()));
}

// ---- Details ----

void LoadGameScreen::setDescription(const std::string& text) {
    // The text block is replaced rather than changed, so the earlier one must be closed or the two
    // would overlap.
    if (description) description->close();
    description = new TextBlock(this, 540, 360, 265, 43, 0, printableText(text), frontEndFont(3), nullptr);
    description->setPassEventsToParent(true);
}

void LoadGameScreen::showDetails() {
    // Disabled first and enabled again only at the end, so an empty list leaves nothing to
    // confirm.
    if (okButton) okButton->setEnabled(false);
    if (entries.empty()) return;
    // The list may have become shorter since the cursor was set. Clamping a list that is not empty
    // guarantees that selectedEntry is not null on the next line.
    cursor.clampTo(entryCount());
    const LoadGameEntry& entry = *selectedEntry();
    const ScenarioHeader& h = entry.header;
    if (!mode.reducedDetails) {
        lengthLabel->setText(frontEndText("editor_mission_data_game_length", gameLengthTextIndex(h.gameLength)));
        std::string weather = frontEndText("weather", h.weather) + ", ";
        // The header stores an index into temperatureTable, not degrees. A row of 68 Fahrenheit
        // shows as 20; an index outside the table leaves the number out.
        if (h.temperature >= 0 && static_cast<size_t>(h.temperature) < temperatureTable.size())
            weather += std::to_string(
                celsiusFromFahrenheit(temperatureTable[static_cast<size_t>(h.temperature)].degreesFahrenheit));
        // The literal is split because a hex escape takes in every hex digit that follows: in one
        // piece, the C would be read as part of the character code.
        weather += "\xB0" "C";
        weatherLabel->setText(weather);
        environmentLabel->setText(frontEndText("battle environment", h.battleEnvironment));
        timeLabel->setText(timeOfDayText(h.timeOfDay));
        // A negative type is raised to 0 before the cast, which would otherwise turn -1 into
        // 4294967295.
        battleTypeLabel->setText(frontEndHost ? frontEndHost->forceName("battle type", static_cast<uint32_t>(std::max(0, h.battleType)))
                                              : frontEndText("battle type", h.battleType));
    }
    // Size, title, description and preview are shown in every mode, reduced details or not.
    sizeLabel->setText(frontEndText("scenario size", h.scenarioSize));
    entryTitleLabel->setText(entryTitle(entry));
    setDescription(h.description);
    previewPanel->setSharedBackgroundImage(h.previewImage.get());

    if (moduleWarning) moduleWarning->close();
    // Reset so that the next call does not close the same block a second time when this entry
    // needs no warning.
    moduleWarning = nullptr;
    if (entry.missingModule != 0) {
        std::string warning;
        moduleWarningText(entry.missingModule, warning);
        moduleWarning = new TextBlock(this, 588, 462, 170, 170, 4, warning, frontEndFont(20), nullptr);
        moduleWarning->setFillBackground(true);
        moduleWarning->alpha = 0.8f;
    }
    for (Widget* light : moduleLights) light->close();
    moduleLights.clear();
    int32_t k = 0;
    for (int32_t module = 1; module <= 6; ++module) {
        const ContentModule& row = contentModuleTable[static_cast<size_t>(module)];
        if (!isModuleInstalled(module) || (row.kind != kModuleAddOn && row.kind != kModuleContentPack)) continue;
        // Counted before the status test, so a module keeps its column whether or not the file
        // uses it: the first installed one is at x 175, the second at 295, even if the first shows
        // no light.
        ++k;
        const int32_t status = entry.modules.status(module);
        if (status == 0) continue;
        auto* light = new Widget(this, 120 * k + 55, 97, 20, 20, false, true, false);
        light->setBackground(status == 2 ? "module light" : "module hollow light");
        light->setPassEventsToParent(true);
        moduleLights.push_back(light);
    }
    if (okButton) okButton->setEnabled(entry.missingModule == 0);
}

// ---- Input ----

void LoadGameScreen::mouseEvent(int code, int mx, int my, int) {
    // Reset before the bounds test, so that a pointer outside the list leaves no hover mark at the
    // next draw.
    hoverY = -1.0f;
    if (mx < kListLeft || mx > kListRight || my < kListBottom || my > kListTop) return;
    // Rows count down from the top while y grows upward. At y 531, 289 / 15 truncates to 19 and
    // gives row 0; at y 546 the result is -1, which the clamp below lifts to 0.
    int32_t row = 19 - static_cast<int32_t>(std::trunc((my - 242) / double(kRowHeight)));
    row = std::clamp(row, 0, cursor.lastUsableRow(entryCount()));
    hoverRow = row;
    const int32_t index = cursor.page * kLoadListPageRows + row;
    if (code == kMouseLeftDown) {
        const float markWidth = deleteMark ? static_cast<float>(deleteMark->width) : 0.0f;
        if (deleteMark && mx >= deleteMarkX && mx <= deleteMarkX + markWidth) {
            if (const LoadGameEntry* entry = entryAt(index)) {
                // Toggles the mark: erase returns 0 when the path was not marked, and only then is
                // it inserted. The selection does not move.
                if (!marked.erase(entry->path.path)) marked.insert(entry->path.path);
            }
        } else {
            cursor.row = row;
        }
        showDetails();
    }
    if (entryAt(index)) hoverY = static_cast<float>(my - 8);
    markDirty();
}

bool LoadGameScreen::handleCommand(int command) {
    // kTake and the mode's cancel command have no case here and return false. Commands that break
    // out of the switch share the refresh below it.
    switch (command) {
        case kPageUp: cursor.pageUp(); break;
        case kPageDown: cursor.pageDown(entryCount()); break;
        case kSortChosen: applySortChoice(true); break;
        case kFolderChosen:
            if (!folderSelector) return true;
            chooseFolder();
            break;
        case kDelete: askToDelete(); break;
        case kDeleteConfirmed: deleteMarked(); break;
        default: return false;
    }
    markDirty();
    updatePageButtons();
    showDetails();
    return true;
}

// ---- Deletion ----

void LoadGameScreen::askToDelete() {
    if (marked.empty() && !entries.empty()) marked.insert(selectedEntry()->path.path);
    if (!mode.offersDeletion || marked.empty()) return;
    // The battle's own yes-or-no question asks; its "yes" comes back through
    // the confirmation hook, which the game may already fill for its other
    // questions (it then passes this one on to forwardLoadScreenConfirmation).
    if (!battleDialogHost.forwardConfirmation)
        battleDialogHost.forwardConfirmation = [](int32_t command) { forwardLoadScreenConfirmation(command); };
    new BattleConfirmationDialog(kDeleteConfirmed);
}

void LoadGameScreen::deleteMarked() {
    if (!mode.offersDeletion) return;
    lastRemoveFailure.clear();
    std::vector<std::unique_ptr<LoadGameEntry>> kept;
    // In the test below the mark must come before removeFile: the short circuit keeps unmarked
    // files from being removed. Kept entries move over in order, so no new sort is needed.
    for (auto& entry : entries) {
        // Only files this list found in its own folders are removed; one that
        // cannot be removed stays listed.
        if (marked.count(entry->path.path) && removeFile(entry->path)) continue;
        // Only the first file that could not be removed is named.
        if (marked.count(entry->path.path) && lastRemoveFailure.empty()) fileNameOfPath(entry->path.path, lastRemoveFailure, true);
        kept.push_back(std::move(entry));
    }
    entries = std::move(kept);
    cursor.clampTo(entryCount());
    marked.clear();
    if (!lastRemoveFailure.empty())
        setDescription(frontEndText("load game screen", 17) + " " + lastRemoveFailure);
}

// ---- Drawing ----

void LoadGameScreen::draw() {
    Widget::draw();
    announceScreenOnce(announced, "load game");
    Font* normal = frontEndFont(16);
    Font* grey = frontEndFont(18);
    const int32_t first = cursor.page * kLoadListPageRows;
    for (int32_t row = 0; row < kLoadListPageRows; ++row) {
        const LoadGameEntry* entry = entryAt(first + row);
        if (!entry) break;
        // Row 0 is drawn at y 531 and row 19 at 246, matching the rows that mouseEvent computes.
        const int y = 531 - kRowHeight * row;
        if (deleteMark && marked.count(entry->path.path))
            deleteMark->draw(static_cast<int>(deleteMarkX), y - deleteMark->height / 2 + 4, 1.0f);
        // The same condition that disables the OK button in showDetails turns the name grey.
        Font* font = entry->missingModule != 0 ? grey : normal;
        if (!font) continue;
        std::string name;
        fileNameOfPath(entry->path.path, name, false);
        // Converted before truncation, so that the width is measured on the text actually drawn.
        name = printableText(name);
        font->truncateToWidth(name, 260, false);
        font->drawText(181, y, name, -1, nullptr, 1.0f);
    }
    if (selectorRing) selectorRing->draw(170, kRowHeight * (19 - cursor.row) + 243, 1.0f);
    // hoverY only tells whether to draw; the position comes from hoverRow, so the mark snaps to
    // the row. For row 0 both this and the mark in the loop sit at 535 less half the picture's
    // height.
    if (deleteMark && hoverY > -1.0f)
        deleteMark->draw(static_cast<int>(deleteMarkX), kRowHeight * (19 - hoverRow) - deleteMark->height / 2 + 250, 1.0f);
    static const float kGrey[3] = {0.5f, 0.5f, 0.5f};
    fillRect(503, 250, 1, 283, kGrey, 1.0f);
}
