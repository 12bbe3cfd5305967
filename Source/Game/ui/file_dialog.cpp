/*
 * The dialog runs on numbered commands: its buttons and list rows send them, and
 * FileDialog::handleCommand acts on them. A row's command carries its position on the page, which
 * FileListView combines with the page number to find the entry. Clicking a folder refills the list
 * and moves the dialog along, while choosing a file stores it and sends okCommand to the owner. In
 * save mode OK first validates the typed name, and an existing target opens a confirmation window
 * that forwards its commands back to the dialog. Vertical positions grow upwards, so the title has
 * a large y and the first row sits at the top of the list.
 */
#include "ui/file_dialog.h"

#include <algorithm>
#include <array>

#include "core/text/text_database.h"
#include "core/text/text_database.h"
#include "engine/images/font.h"
#include "engine/images/image.h"
#include "ui/image_button.h"
#include "ui/text_widgets.h"

namespace {
constexpr int kDialogWidth = 824;
constexpr int kDialogHeight = 618;
constexpr int kRowHeight = 17;
const float kBlack[3] = {0.0f, 0.0f, 0.0f};
const float kWhite[3] = {1.0f, 1.0f, 1.0f};
const float kRed[3] = {1.0f, 0.0f, 0.0f};
const float kGreyed[3] = {0.7f, 0.7f, 0.7f};

std::string uiText(const char* key, int number) {
    // Without a text database the labels stay empty and the dialog still works.
    if (activeTextDatabase) return activeTextDatabase->lookup(key, number);
    return std::string();
}

ImageButton* makeButton(Widget* parent, int x, int y, int command, const char* imageName) {
    ButtonStyle style;
    style.imageName = imageName;
    return new ImageButton(parent, x, y, command, style);
}
}  // namespace

// ---- FileDialog -----------------------------------------------------------------

FileDialog::FileDialog(Widget* ownerIn, bool saveModeIn, int okCommandIn, int cancelCommandIn,
                       const std::string& title, const FilePath* rootFolder,
                       const FilePath* folderIn, const std::vector<std::string>* types)
    : Widget(nullptr, (widgetScreenWidth() - kDialogWidth) / 2, (widgetScreenHeight() - kDialogHeight) / 2,
             kDialogWidth, kDialogHeight, false, true, false) {
    owner = ownerIn;
    saveMode = saveModeIn ? 1 : 0;
    okCommand = okCommandIn;
    cancelCommand = cancelCommandIn;
    setBackground("file dialog window", 1, true);

    folder = FilePath(std::string(), true);
    // A path to a file stands for the folder holding it. If the folder cannot be created or used,
    // the dialog stays at the empty path set above.
    if (folderIn) {
        FilePath wanted = *folderIn;
        if (!wanted.isFolder) wanted.toParent();
        wanted.isFolder = 1;
        if (createFolder(wanted)) folder = wanted;
    }
    // The parent button stops once the folder path is no longer than this. With root "data" (4)
    // and folder "data/old" (8) one step up is allowed, then no more. Without a root, the starting
    // folder is the limit.
    rootLength = int32_t(rootFolder ? rootFolder->path.size() : folder.path.size());
    if (saveMode && types && !types->empty()) {
        useExtension = 1;
        const std::string& first = types->front();
        // At most three characters are copied, so the fourth stays NUL and ends the string.
        for (size_t i = 0; i < 3 && i < first.size(); ++i) extension[i] = first[i];
    }

    new TextLabel(this, 12, 580, 818, 31, title, -1, uiFont(28), nullptr, 0, true);
    makeButton(this, 17, 546, kFileParentFolder, "file folder button");
    new TextLabel(this, 57, 553, 107, 15, uiText("filedialog", saveMode ? 1 : 2), -1, uiFont(0), kWhite,
                  0, true);
    folderLabel = new TextLabel(this, 174, 554, 484, 15, folder.path, -1, uiFont(0), kBlack, 0, true);
    if (!saveMode) makeButton(this, 751, 546, kFileCancel, "file cancel button");
    // Save mode passes no filter, so files of every type are listed.
    list = new FileListView(this, 24, 82, 741, 432, saveMode, saveMode ? nullptr : types);
    list->setFolder(folder);
    makeButton(this, 765, 298, kFilePageUp, "file triangle up button");
    makeButton(this, 765, 82, kFilePageDown, "file triangle down button");
    if (saveMode) {
        new TextLabel(this, 21, 28, 123, 15, uiText("filedialog", 0), -1, uiFont(28), nullptr, 0, true);
        auto* nameBack = new Widget(this, 142, 12, 519, 40, false, true, true);
        nameBack->setBackground("file save name", 1, false);
        nameField = new TextField(this, 154, 25, 493, 15, std::string(), 75, uiFont(0), kBlack, nullptr);
        makeButton(this, 682, 18, kFileOk, "file ok button")->makeDefault();
        makeButton(this, 751, 18, kFileCancel, "file cancel button");
    }
}

FileDialog::~FileDialog() {
    // A confirmation still open is a window of its own; it must not call back
    // into a dialog that is gone.
    Widget* root = Widget::root();
    // The pointer is looked up in the widget tree before it is used, because the window may
    // already have gone. While the root is being destroyed the tree is left alone.
    if (confirm && root && !root->destroying && root->contains(confirm)) {
        confirm->dialog = nullptr;
        confirm->close();
    }
}

// For open mode: the path is stored just before okCommand is sent, so the owner can fetch it while
// handling that command. In save mode only folders are stored here, and the result comes from
// saveTarget.
void FileDialog::selectedPath(FilePath& out) const { out = selected; }

bool FileDialog::saveTarget(FilePath& out) const {
    // The output is overwritten even when the call then fails, so callers must check the result
    // before using it.
    out = folder;
    out.isFolder = 0;
    const std::string name = nameField ? nameField->text : std::string();
    // A typed name never leaves the folder shown.
    if (!out.appendFileName(name)) return false;
    if (useExtension) setExtension(out.path, extension);
    return true;
}

// True means that OK may be sent at once. An empty or unusable name returns false and leaves the
// dialog open; an existing target also returns false, and okCommand then waits for the overwrite
// command.
bool FileDialog::validateSave() {
    if (!nameField || nameField->text.empty()) return false;
    FilePath target;
    if (!saveTarget(target)) return false;
    bool isFolder = false;
    if (!fileExists(target, &isFolder)) return true;
    // The mode for a folder offers no overwrite button, so a folder can never be confirmed as the
    // target.
    confirm = new FileConfirmDialog(isFolder ? 1 : 0, this);
    return false;
}

// With no owner the dialog sends the command through itself.
void FileDialog::sendOk() { (owner ? owner : this)->sendCommand(okCommand); }

void FileDialog::sendCancel() { (owner ? owner : this)->sendCommand(cancelCommand); }

void FileDialog::showFolder() {
    if (folderLabel) folderLabel->setText(folder.path);
}

bool FileDialog::handleCommand(int command) {
    switch (command) {
        case kFileParentFolder:
            // At the root the command is still consumed, but nothing moves.
            if (int(folder.path.size()) > rootLength) {
                folder.toParent();
                list->setFolder(folder);
                showFolder();
            }
            return true;
        case kFileOk:
            if (validateSave()) sendOk();
            return true;
        case kFileCancel:
            sendCancel();
            return true;
        case kFilePageUp:
            // showPage clamps the number, so going back from page 0 does nothing.
            list->showPage(list->page - 1, false);
            return true;
        case kFilePageDown:
            list->showPage(list->page + 1, false);
            return true;
        case kFileConfirmClose:
        case kFileConfirmOverwrite:
            // The window is closed and forgotten before OK goes out, because the owner may respond
            // by closing this dialog, whose destructor looks at confirm.
            if (confirm) confirm->close();
            confirm = nullptr;
            if (command == kFileConfirmOverwrite) sendOk();
            return true;
        default:
            break;
    }
    // The dialog's list shows 50 rows a page, so it uses 388 to 437 of this range. A list with
    // more than 100 rows a page would send commands that are not recognised here.
    if (command >= kFileFirstEntry && command <= kFileLastEntry) {
        FilePath path;
        // For a folder the list has already been refilled when this returns false. The branch
        // below only brings the dialog's own folder and label into line with it.
        const bool chosenFile = list->entryClicked(command - kFileFirstEntry, path);
        if (chosenFile) {
            selected = path;
            sendOk();
        } else if (path.isFolder) {
            selected = path;
            folder = path;
            showFolder();
        }
        return true;
    }
    return false;
}

// ---- FileListView ---------------------------------------------------------------

FileListView::FileListView(Widget* parentIn, int px, int py, int w, int h, bool saveModeIn,
                           const std::vector<std::string>* typesIn)
    : Widget(parentIn, px, py, w, h, false, true, true) {
    saveMode = saveModeIn ? 1 : 0;
    // A height of 432 gives 25 rows, or 50 entries in two columns. The minimum of 1 keeps the
    // later divisions by rows and perPage valid.
    rows = std::max(1, h / kRowHeight);
    perPage = 2 * rows;
    if (typesIn) types = *typesIn;
    setFillBackground(true);
    setBackgroundColor(1.0f, 1.0f, 1.0f);
}

void FileListView::setFolder(const FilePath& path) {
    std::vector<std::array<char, 3>> filter;
    for (const std::string& t : types) {
        // Codes are exactly three characters: "jpeg" becomes "jpe", and a shorter type is padded
        // with zeros.
        std::array<char, 3> code = {0, 0, 0};
        for (size_t i = 0; i < 3 && i < t.size(); ++i) code[i] = t[i];
        filter.push_back(code);
    }
    // Names keep their case: the file system is case-sensitive here, so a
    // lower-cased name would no longer open.
    listFolder(path, entries, filter.empty() ? nullptr : &filter, false);
    // Rounds up: 101 entries at 50 a page give 150 / 50 = 3 pages. An empty folder still counts as
    // one page, so the clamp in showPage has a valid upper end.
    pageCount = std::max(1, int((entries.size() + size_t(perPage) - 1) / size_t(perPage)));
    // Forced, because page 0 may already be showing entries of the previous folder.
    showPage(0, true);
}

void FileListView::showPage(int newPage, bool force) {
    newPage = newPage < 0 ? 0 : std::min(newPage, pageCount - 1);
    if (!force && newPage == page) return;
    page = newPage;
    // The old rows must go first, as the new ones reuse the same positions and commands.
    closeChildren();
    const size_t first = size_t(page) * size_t(perPage);
    for (int k = 0; k < perPage && first + size_t(k) < entries.size(); ++k) {
        const FilePath& entry = entries[first + size_t(k)];
        // Columns fill from top to bottom, left first. With height 432 and 25 rows, k = 0 gives y
        // = 425 + 7 - 17 = 415, k = 24 gives 7, and k = 25 starts the right column at 415 again.
        const int bx = (k / rows) * (width / 2);
        const int by = (rows - k % rows) * kRowHeight + (height % rows) - kRowHeight;
        auto* button = new FileEntryButton(this, bx, by, width / 2, kRowHeight, kFileFirstEntry + k, entry);
        // Files remain visible as a guide to names in use, but only folders can be clicked.
        if (saveMode && !entry.isFolder) button->setEnabled(false);
    }
    markDirty();
}

// True only for a file picked in open mode. False covers a position without an entry, a file in
// save mode and a folder, so the caller tells a folder by the isFolder flag of the output.
bool FileListView::entryClicked(int position, FilePath& out) {
    if (position < 0 || position >= perPage) return false;
    const size_t index = size_t(page) * size_t(perPage) + size_t(position);
    if (index >= entries.size()) return false;
    // Copied out first, since setFolder refills the entries.
    out = entries[index];
    if (out.isFolder) {
        const FilePath target = out;
        setFolder(target);
        return false;
    }
    return !saveMode;
}

// ---- FileEntryButton ------------------------------------------------------------

std::string shortenFileName(const std::string& nameIn, int buttonWidth,
                            int (*textWidth)(void* ctx, const std::string& s), void* ctx) {
    std::string name = nameIn;
    // The 20 pixels are the left offset at which FileEntryButton::draw places the text.
    if (name.size() < 8 || textWidth(ctx, name) <= buttonWidth - 20) return name;
    // Room for the ellipsis is set aside beforehand so that the result still fits. With characters
    // 10 wide and a button of 120, "abcdefghijkl" has 90 left, loses g, f and h, and ends as
    // "abcd", the ellipsis and "eijkl".
    const int room = buttonWidth - 20 - textWidth(ctx, std::string(1, char(kEllipsisChar)));
    while (name.size() >= 8 && textWidth(ctx, name) > room) name.erase(name.size() / 2, 1);
    name.insert(name.size() / 2, 1, char(kEllipsisChar));
    return name;
}

FileEntryButton::FileEntryButton(Widget* parentIn, int px, int py, int w, int h, int commandIn,
                                 const FilePath& entry)
    : Button(parentIn, px, py, w, h, commandIn, true, true) {
    fileNameOfPath(entry.path, name, true);
    if (entry.isFolder) folderIcon = new Image("file folder icon");
    font = uiFont(0);
    if (font) {
        // The lambda captures nothing, so it converts to the plain function pointer needed, and
        // the font travels as the context.
        auto measure = [](void* ctx, const std::string& s) {
            return int(static_cast<Font*>(ctx)->textWidth(s));
        };
        name = shortenFileName(name, width, measure, font);
    }
}

// The button owns its icon; for a file the pointer is null and the delete does nothing.
FileEntryButton::~FileEntryButton() { delete folderIcon; }

void FileEntryButton::draw() {
    Button::draw();
    if (folderIcon) folderIcon->draw(1, 1, 1.0f);
    if (!font) return;
    // Any state other than normal wins over the greyed colour.
    const float* colour = state != kButtonNormal ? kRed : (isInteractive() ? kBlack : kGreyed);
    font->drawText(20, 0, name, -1, colour, 1.0f);
}

// ---- FileConfirmDialog ----------------------------------------------------------

FileConfirmDialog::FileConfirmDialog(int mode, FileDialog* dialogIn)
    : Widget(nullptr, -1, -1, 400, 150, false, true, true), dialog(dialogIn) {
    setFillBackground(true);
    setBackgroundColor(1.0f, 0.9f, 0.7f);
    auto* bottomStrip = new Widget(this, 0, 0, width, 2, false, true, true);
    bottomStrip->setFillBackground(true);
    bottomStrip->setBackgroundColor(0.3f, 0.3f, 0.2f);
    auto* rightStrip = new Widget(this, width - 3, 0, 2, height, false, true, true);
    rightStrip->setFillBackground(true);
    rightStrip->setBackgroundColor(0.2f, 0.2f, 0.1f);
    // The mode doubles as the number of the message text.
    new TextLabel(this, 0, height - 40, width, 15, uiText("editorwarnings", mode), 0, uiFont(1), kBlack,
                  0, true);
    if (mode == 0) {
        makeButton(this, width / 2 - 96, 20, kFileConfirmOverwrite, "file ok button");
        // Cancel is the default, so Return does not overwrite a file.
        makeButton(this, width / 2 + 32, 20, kFileConfirmClose, "file cancel button")->makeDefault();
    } else {
        makeButton(this, (width - 64) / 2, 20, kFileConfirmClose, "file ok button")->makeDefault();
    }
}

bool FileConfirmDialog::handleCommand(int command) {
    // The dialog closes this window itself and may be gone after the call, so nothing follows it.
    if (dialog) return dialog->handleCommand(command);
    // Cut loose from a dialog that is gone: its buttons only close it.
    if (command == kFileConfirmClose || command == kFileConfirmOverwrite) {
        close();
        return true;
    }
    return false;
}
