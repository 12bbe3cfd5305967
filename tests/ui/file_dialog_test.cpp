// The file dialog over a real temporary folder: listing order and pages, entry
// placement, folders, open and save, the confirmation and unsafe save names.
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "app/frame_step.h"
#include "ui/file_dialog.h"
#include "ui/text_widgets.h"
#include "ui_test_support.h"
#include "support/temp_folder.h"

using uitest::RecordingWidget;
using uitest::UiFixture;

namespace {

namespace fs = std::filesystem;

class FileDialogTest : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        owner = new RecordingWidget(nullptr, 0, 0, 1024, 768);
        owner->takeCommands = true;
    }
    void TearDown() override {
        UiFixture::TearDown();
    }
    void touch(const std::string& name) { std::ofstream(folder + "/" + name) << "x"; }
    FileDialog* open(bool save, const std::vector<std::string>* types = nullptr) {
        FilePath rootPath(folder, true);
        return new FileDialog(owner, save, 900, 901, "Title", &rootPath, &rootPath, types);
    }
    // The shown entry button with the command, or null.
    FileEntryButton* entry(FileDialog* d, int position) {
        for (Widget* w : d->list->children)
            if (auto* b = dynamic_cast<FileEntryButton*>(w); b && !b->closed && b->command == 388 + position)
                return b;
        return nullptr;
    }
    testsupport::TempFolder temp{"brov-file-dialog"};
    const std::string folder = temp.path();
    RecordingWidget* owner = nullptr;
};

TEST_F(FileDialogTest, ListsInCaseInsensitiveOrderOnPages) {
    for (int i = 0; i < 49; ++i) touch("file" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".txt");
    touch("Alpha.txt");
    fs::create_directory(folder + "/beta");
    FileDialog* d = open(false);
    EXPECT_EQ(d->x, (1024 - 824) / 2);
    ASSERT_EQ(d->list->entries.size(), 51u);
    EXPECT_EQ(d->list->pageCount, 2);
    EXPECT_EQ(d->list->rows, 25);
    EXPECT_EQ(d->list->entries[0].path, folder + "/Alpha.txt");
    EXPECT_EQ(d->list->entries[1].path, folder + "/beta");
    EXPECT_EQ(d->list->entries[1].isFolder, 1);
    // Entry 0 at the top of the left column, entry 25 at the top of the right.
    FileEntryButton* first = entry(d, 0);
    FileEntryButton* right = entry(d, 25);
    ASSERT_TRUE(first && right);
    EXPECT_EQ(first->x, d->list->x);
    EXPECT_EQ(first->y + first->height, d->list->y + d->list->height);
    EXPECT_EQ(right->x, d->list->x + d->list->width / 2);
    EXPECT_EQ(right->y, first->y);
    EXPECT_EQ(entry(d, 24)->y, d->list->y + 7);
    EXPECT_EQ(first->folderIcon, nullptr);
    EXPECT_NE(entry(d, 1)->folderIcon, nullptr);  // folders show the folder icon
    // Paging: up on page 0 and down on the last page change nothing.
    d->sendCommand(kFilePageUp);
    EXPECT_EQ(d->list->page, 0);
    d->sendCommand(kFilePageDown);
    EXPECT_EQ(d->list->page, 1);
    ASSERT_NE(entry(d, 0), nullptr);
    EXPECT_EQ(entry(d, 1), nullptr);  // one entry on the second page
    d->sendCommand(kFilePageDown);
    EXPECT_EQ(d->list->page, 1);
    EXPECT_TRUE(owner->commands.empty());
}

TEST_F(FileDialogTest, OpenModeFiltersEntersFoldersAndChoosesFiles) {
    touch("keep.txt");
    touch("skip.dat");
    fs::create_directory(folder + "/sub");
    touch("sub/inner.TXT");
    const std::vector<std::string> types = {"txt"};
    FileDialog* d = open(false, &types);
    ASSERT_EQ(d->list->entries.size(), 2u);  // keep.txt and the folder
    d->sendCommand(kFileParentFolder);  // at the root folder: nothing
    EXPECT_EQ(d->folder.path, folder);
    // Enter the folder by clicking its entry.
    FileEntryButton* sub = entry(d, 1);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->name, "sub");
    click(sub->x + 5, sub->y + 5);
    EXPECT_EQ(d->folder.path, folder + "/sub");
    EXPECT_EQ(d->folderLabel->text, folder + "/sub");
    ASSERT_EQ(d->list->entries.size(), 1u);
    FileEntryButton* inner = entry(d, 0);
    ASSERT_NE(inner, nullptr);
    click(inner->x + 5, inner->y + 5);
    EXPECT_EQ(owner->commands, std::vector<int>{900});
    FilePath chosen;
    d->selectedPath(chosen);
    EXPECT_EQ(chosen.path, folder + "/sub/inner.TXT");
    d->sendCommand(kFileParentFolder);
    EXPECT_EQ(d->folder.path, folder);
    d->sendCommand(kFileCancel);
    EXPECT_EQ(owner->commands, (std::vector<int>{900, 901}));
}

TEST_F(FileDialogTest, SaveModeGreysFilesAndRefusesNamesThatLeaveTheFolder) {
    touch("old.sav");
    fs::create_directory(folder + "/games");
    const std::vector<std::string> types = {"sav"};
    FileDialog* d = open(true, &types);
    ASSERT_EQ(d->list->entries.size(), 2u);
    EXPECT_TRUE(entry(d, 0)->enabled);   // the folder
    EXPECT_FALSE(entry(d, 1)->enabled);  // a file: greyed, cannot be clicked
    click(entry(d, 1)->x + 5, entry(d, 1)->y + 5);
    EXPECT_TRUE(owner->commands.empty());
    for (const char* bad : {"", "..", ".", "../escape", "a/b", "/etc/passwd"}) {
        d->nameField->text = bad;
        d->sendCommand(kFileOk);
        EXPECT_TRUE(owner->commands.empty()) << bad;
        EXPECT_EQ(d->confirm, nullptr) << bad;
    }
    d->nameField->text = "new game";
    dispatchKey(13, false, false);  // Return presses the OK button
    EXPECT_EQ(owner->commands, std::vector<int>{900});
    FilePath target;
    ASSERT_TRUE(d->saveTarget(target));
    EXPECT_EQ(target.path, folder + "/new game.sav");
}

TEST_F(FileDialogTest, ExistingNamesAskFirst) {
    touch("old.sav");
    fs::create_directory(folder + "/games.sav");
    const std::vector<std::string> types = {"sav"};
    FileDialog* d = open(true, &types);
    d->nameField->text = "old";
    d->sendCommand(kFileOk);
    ASSERT_NE(d->confirm, nullptr);
    EXPECT_TRUE(d->confirm->isTopWindow());
    EXPECT_TRUE(owner->commands.empty());
    dispatchKey(13, false, false);  // Return: the confirmation's default is Cancel
    EXPECT_EQ(d->confirm, nullptr);
    EXPECT_TRUE(owner->commands.empty());
    core->deleteClosedWidgets();
    d->sendCommand(kFileOk);
    ASSERT_NE(d->confirm, nullptr);
    d->confirm->sendCommand(kFileConfirmOverwrite);  // the confirmation's OK
    EXPECT_EQ(owner->commands, std::vector<int>{900});
    core->deleteClosedWidgets();
    // A folder of that name: a single OK that only closes the confirmation.
    d->nameField->text = "games";
    d->sendCommand(kFileOk);
    ASSERT_NE(d->confirm, nullptr);
    FileConfirmDialog* c = d->confirm;
    int buttons = 0;
    for (Widget* w : c->children) buttons += dynamic_cast<Button*>(w) != nullptr;
    EXPECT_EQ(buttons, 1);
    dispatchKey(13, false, false);
    EXPECT_EQ(d->confirm, nullptr);
    EXPECT_EQ(owner->commands, std::vector<int>{900});
}

TEST_F(FileDialogTest, LongNamesAreShortenedInTheMiddle) {
    auto six = [](void*, const std::string& s) { return int(s.size()) * 6; };
    // A 100-pixel button leaves 80 pixels: 13 characters, less one for the ellipsis.
    const std::string shortened = shortenFileName("a very long file name.txt", 100, six, nullptr);
    EXPECT_EQ(shortened.size(), 13u);
    EXPECT_EQ(shortened.substr(0, 6), "a very");
    EXPECT_EQ(static_cast<unsigned char>(shortened[6]), 133);
    EXPECT_EQ(shortened.substr(7), "me.txt");
    EXPECT_EQ(shortenFileName("short.t", 10, six, nullptr), "short.t");  // under 8: never
    EXPECT_EQ(shortenFileName("fits-well.txt", 200, six, nullptr), "fits-well.txt");
}

}  // namespace
