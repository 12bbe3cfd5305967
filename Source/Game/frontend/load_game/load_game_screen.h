// The load-game screen: the list from which the player picks a scenario, a
// campaign, a saved game or e-mail turn, a saved game of the running campaign,
// or a map for a quick battle. It pages through the entries twenty at a time,
// sorts them, shows the selected file's details, deletes marked saved games,
// and hands the selection to whoever opened it (command 332).
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "frontend/load_game/load_game_list.h"
#include "ui/widget.h"

class FramedPopupSelector;
class Image;
class ImageButton;
class TextBlock;
class TextLabel;

// The small picture of a battle type (31 x 30).
class BattleTypeIcon : public Widget {
public:
    BattleTypeIcon(Widget* parent, int x, int y);
    void setType(int32_t battleType);
};
// Image names of battle types 0..6 follow "battle ".
extern const char* const battleTypeNames[7];

// The delete question's "yes" (command 338) reaches the open load-game screen
// through here: true when a screen took it.
bool forwardLoadScreenConfirmation(int32_t command);

class LoadGameScreen : public Widget {
public:
    // Commands of the screen's own buttons and selectors.
    static constexpr int kPageUp = 333, kPageDown = 334, kSortChosen = 335, kFolderChosen = 336,
                         kDelete = 337, kDeleteConfirmed = 338, kTake = 332;

    LoadGameScreen(Widget* parent, uint32_t listMode, int32_t battleTypeA, int32_t battleTypeB);
    ~LoadGameScreen() override;

    void draw() override;
    void mouseEvent(int code, int x, int y, int captureState) override;
    bool handleCommand(int command) override;

    // The selected entry's path; false when the list is empty.
    bool selectedPath(FilePath& out) const;
    // The selected entry, or null when the list is empty.
    const LoadGameEntry* selectedEntry() const;
    int32_t selectedIndex() const { return cursor.index(); }
    // Key 30 moves up, 31 down; other keys do nothing.
    void moveSelection(int32_t key);
    void scrollWheel(int32_t delta);
    void updatePageButtons();
    void showDetails();
    void setDescription(const std::string& text);

    int32_t entryCount() const { return static_cast<int32_t>(entries.size()); }
    const std::vector<std::unique_ptr<LoadGameEntry>>& listed() const { return entries; }

    LoadListMode mode;
    LoadListFilter filter;
    std::vector<FilePath> folders;  // the folders the folder selector offers
    std::vector<std::unique_ptr<LoadGameEntry>> entries;
    ListCursor cursor;
    std::unique_ptr<Image> selectorRing;
    std::unique_ptr<Image> deleteMark;
    float deleteMarkX = 0.0f;
    int32_t hoverRow = 0;
    float hoverY = -1.0f;
    std::set<std::string> marked;  // paths of the files marked for deletion
    // A file that could not be removed stays listed; its name is shown here.
    std::string lastRemoveFailure;

    TextLabel* titleLabel = nullptr;
    TextLabel* entryTitleLabel = nullptr;
    TextLabel* timeLabel = nullptr;
    TextLabel* lengthLabel = nullptr;
    TextLabel* weatherLabel = nullptr;
    TextLabel* sizeLabel = nullptr;
    TextLabel* battleTypeLabel = nullptr;
    TextLabel* environmentLabel = nullptr;
    Widget* previewPanel = nullptr;
    TextBlock* description = nullptr;
    TextBlock* moduleWarning = nullptr;
    std::vector<Widget*> moduleLights;
    FramedPopupSelector* sortSelector = nullptr;
    FramedPopupSelector* folderSelector = nullptr;
    ImageButton* pageUpButton = nullptr;
    ImageButton* pageDownButton = nullptr;
    ImageButton* okButton = nullptr;
    ImageButton* deleteButton = nullptr;

private:
    void listFolders(const std::vector<FilePath>& which);
    void applySortChoice(bool remember);
    void chooseFolder();
    void askToDelete();
    void deleteMarked();
    bool sortChosen() const;
    LoadGameEntry* entryAt(int32_t index) const;
    bool announced = false;
};
