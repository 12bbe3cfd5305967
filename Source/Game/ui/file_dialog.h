#pragma once
// The program's own window for choosing a file to open or a name to save
// under: a fixed 824 x 618 window centred on the screen with a title, the
// current folder, a paged two-column list of the folder's entries, buttons for
// the parent folder and the pages, and in save mode a name field with OK and
// Cancel. An existing save name raises a FileConfirmDialog.

#include <cstdint>
#include <string>
#include <vector>

#include "core/io/file_path.h"
#include "ui/button.h"

class Font;
class Image;
class TextLabel;
class TextField;
class FileListView;
class FileConfirmDialog;

// Commands of the dialog.
enum FileDialogCommand : int32_t {
    kFileParentFolder = 381,
    kFileOk = 382,
    kFileCancel = 383,
    kFilePageUp = 384,
    kFilePageDown = 385,
    kFileConfirmClose = 386,
    kFileConfirmOverwrite = 387,
    kFileFirstEntry = 388,  // 388 + position on the page, up to 487
    kFileLastEntry = 487,
};

class FileDialog : public Widget {
public:
    // types: three-character extensions; the listing filter in open mode, the
    // first one the extension of the saved name in save mode.
    FileDialog(Widget* owner, bool saveMode, int okCommand, int cancelCommand,
               const std::string& title, const FilePath* rootFolder, const FilePath* folder,
               const std::vector<std::string>* types);

    ~FileDialog() override;
    bool handleCommand(int command) override;

    void selectedPath(FilePath& out) const;
    // folder + "/" + typed name (+ the extension). False when the typed name is
    // not a plain file name (empty, ".", "..", or holding "/").
    bool saveTarget(FilePath& out) const;
    bool validateSave();

    Widget* owner = nullptr;
    uint8_t saveMode = 0;
    int32_t rootLength = 0;
    int32_t okCommand = 0;
    int32_t cancelCommand = 0;
    uint8_t useExtension = 0;
    char extension[4] = {0, 0, 0, 0};  // three characters and a NUL
    FilePath folder;
    FilePath selected;
    FileListView* list = nullptr;
    TextLabel* folderLabel = nullptr;
    TextField* nameField = nullptr;
    FileConfirmDialog* confirm = nullptr;

private:
    void sendOk();
    void sendCancel();
    void showFolder();
};

class FileListView : public Widget {
public:
    FileListView(Widget* parent, int x, int y, int width, int height, bool saveMode,
                 const std::vector<std::string>* types);

    void setFolder(const FilePath& path);
    void showPage(int newPage, bool force);
    bool entryClicked(int position, FilePath& out);

    uint8_t saveMode = 0;
    int32_t perPage = 0;
    int32_t rows = 0;
    int32_t page = -1;
    int32_t pageCount = 1;
    std::vector<std::string> types;
    std::vector<FilePath> entries;
};

class FileEntryButton : public Button {
public:
    FileEntryButton(Widget* parent, int x, int y, int width, int height, int command,
                    const FilePath& entry);
    ~FileEntryButton() override;
    void draw() override;

    std::string name;
    Image* folderIcon = nullptr;
    Font* font = nullptr;
};

// Shortens a name for a button of the given width: the middle character is
// removed until the name is shorter than 8 characters or fits into
// width - 20 - the ellipsis width; then the ellipsis (character 133) goes into
// the middle. Names shorter than 8 characters or already fitting are kept.
std::string shortenFileName(const std::string& name, int buttonWidth,
                            int (*textWidth)(void* ctx, const std::string& s), void* ctx);

class FileConfirmDialog : public Widget {
public:
    // mode 0: a file of the name exists (overwrite or cancel); 1: a folder does.
    FileConfirmDialog(int mode, FileDialog* dialog);
    bool handleCommand(int command) override;

    FileDialog* dialog = nullptr;
};
