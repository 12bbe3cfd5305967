/*
 * Turns folders of game files into list entries and supplies the ordering, cursor movement and
 * detail texts for showing them. listLoadGameFolder opens each candidate and passes it to
 * readLoadGameEntry, which checks kind, version, campaign data and battle type; a file with a
 * verdict other than Listed is left out silently. loadListMode maps a command to the settings of a
 * list, and sortEntries reorders the entries by a choice from sortChoices. ListCursor works with a
 * page and a row, so movements that depend on the list's length take the entry count.
 */
#include "frontend/load_game/load_game_list.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "core/io/stream.h"
#include "frontend/front_end_host.h"
#include "scenario/game_files.h"

// The order of the checks decides which verdict a file gets when several apply. The entry is
// filled along the way, so it is complete only when the result is Listed.
ListedFileResult readLoadGameEntry(Stream& file, const LoadListFilter& filter, LoadGameEntry& entry) {
    GameFilePrologue prologue;
    if (!parseGameFilePrologue(file, prologue)) {
        // A prologue that fails to parse is still sorted by how far it got: a file of an unwanted
        // kind is OtherKind, not Damaged, and a version above the current one is NotAGameFile.
        if (!prologue.kindRead) return ListedFileResult::NotAGameFile;
        const auto kind = static_cast<int32_t>(prologue.kind);
        if (kind != filter.fileKindA && kind != filter.fileKindB) return ListedFileResult::OtherKind;
        return prologue.versionRead && prologue.version > kCurrentDataVersion ? ListedFileResult::NotAGameFile
                                                                              : ListedFileResult::Damaged;
    }
    const auto kind = static_cast<int32_t>(prologue.kind);
    if (kind != filter.fileKindA && kind != filter.fileKindB) return ListedFileResult::OtherKind;
    if (prologue.version < 0) return ListedFileResult::NotAGameFile;
    if (filter.campaignSavesOnly && prologue.campaignFlag == 0) return ListedFileResult::NoCampaignData;

    entry.dataVersion = prologue.version;
    entry.modules = prologue.modules;
    entry.missingModule = entry.modules.firstMissing();

    // The header block is read on its own, so that a header that reads less or
    // more than its length cannot move the list off the file's layout; its
    // length is bounded by the bytes the file holds and by a hard maximum.
    uint32_t length = 0;
    if (!readU32(file, length) || length > file.remaining() || length > kMaxListedHeaderBytes)
        return ListedFileResult::Damaged;
    MemoryStream block(length);
    if (file.copyToMemory(block, length) != length) return ListedFileResult::Damaged;
    block.rewind();
    if (entry.header.read(block, prologue.version, false, false) != HeaderReadResult::Ok)
        return ListedFileResult::Damaged;

    const int32_t type = entry.header.battleType;
    // kAnyBattleType in either slot switches the test off, so a filter on one type must put a
    // specific type in both.
    if (filter.battleTypeA != kAnyBattleType && filter.battleTypeB != kAnyBattleType && type != filter.battleTypeA &&
        type != filter.battleTypeB)
        return ListedFileResult::OtherBattleType;
    return ListedFileResult::Listed;
}

void listLoadGameFolder(const FilePath& folder, const LoadListFilter& filter,
                        std::vector<std::unique_ptr<LoadGameEntry>>& out) {
    if (folder.path.empty()) return;
    std::vector<std::array<char, 3>> extensions;
    for (int32_t kind : {filter.fileKindA, filter.fileKindB}) {
        // Kinds outside 0..7 contribute no extension; if neither kind is usable, the folder is not
        // read at all.
        if (kind < 0 || kind >= 8) continue;
        const char* ext = gameFileExtension(static_cast<uint32_t>(kind));
        extensions.push_back({ext[0], ext[1], ext[2]});
    }
    if (extensions.empty()) return;
    std::vector<FilePath> files;
    listFolder(folder, files, &extensions, false);
    // Entries are appended in this order, so it is the one that stands until sortEntries is
    // called.
    std::sort(files.begin(), files.end(), [](const FilePath& a, const FilePath& b) { return lessNoCase(a.path, b.path); });
    for (const FilePath& path : files) {
        if (path.isFolder) continue;
        // Only plain files are opened: a pipe or a device named like a game
        // file would block the list or never end.
        FilePath full;
        // The resolved path serves only the stat check; opening the file and the stored entry use
        // the path as listed.
        resolveDataPath(path, full);
        struct stat st {};
        if (stat(full.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        std::unique_ptr<Stream> file = openFile(path, false);
        if (!file) continue;
        auto entry = std::make_unique<LoadGameEntry>();
        if (readLoadGameEntry(*file, filter, *entry) != ListedFileResult::Listed) continue;
        entry->path = path;
        entry->modified = fileModificationTime(path);
        // An untitled file takes its file name as title.
        if (entry->header.title.empty()) fileNameOfPath(path.path, entry->header.title, false);
        out.push_back(std::move(entry));
    }
}

// ---- List modes ----

LoadListMode loadListMode(uint32_t command) {
    // Each case sets only what differs from the defaults of LoadListMode.
    LoadListMode m;
    switch (command) {
        case 326:
            m.command = 326;
            m.titleText = 4;
            m.fileKindA = kFileCampaign;
            m.folderA = 6;
            m.sortTable = SortTableKind::None;
            m.reducedDetails = true;
            break;
        case 327:
            m.command = 327;
            m.titleText = 3;
            m.fileKindA = kFileSavedBattle;
            m.fileKindB = kFileTurn;
            m.folderA = 3;
            m.folderB = 4;
            m.sortTable = SortTableKind::SavedGames;
            m.offersDeletion = true;
            break;
        case 329:
            m.command = 329;
            m.titleText = 5;
            m.fileKindA = kFileSavedBattle;
            m.folderA = 3;
            m.sortTable = SortTableKind::None;
            m.reducedDetails = true;
            m.offersDeletion = true;
            m.campaignSavesOnly = true;
            break;
        case 348:
            m.command = 348;
            m.titleText = 6;
            m.folderA = 7;
            m.sortTable = SortTableKind::None;
            m.listsShippedScenarios = true;
            m.cancelCommand = 331;
            break;
        default:
            m.listsShippedScenarios = true;
            break;
    }
    return m;
}

// ---- Sorting ----

namespace {

int32_t compareLowerNames(const LoadGameEntry& a, const LoadGameEntry& b) {
    std::string na, nb;
    fileNameOfPath(a.path.path, na, false);
    fileNameOfPath(b.path.path, nb, false);
    const size_t n = std::min(na.size(), nb.size());
    for (size_t i = 0; i < n; ++i) {
        const int ca = std::tolower(static_cast<unsigned char>(na[i]));
        const int cb = std::tolower(static_cast<unsigned char>(nb[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    // One name is the start of the other here, so the shorter goes first: "hill" before "hill2".
    if (na.size() == nb.size()) return 0;
    return na.size() < nb.size() ? -1 : 1;
}

bool sizeAscending(const LoadGameEntry& a, const LoadGameEntry& b) { return a.header.scenarioSize < b.header.scenarioSize; }
bool sizeDescending(const LoadGameEntry& a, const LoadGameEntry& b) { return a.header.scenarioSize > b.header.scenarioSize; }
bool lengthAscending(const LoadGameEntry& a, const LoadGameEntry& b) { return a.header.gameLength < b.header.gameLength; }
bool lengthDescending(const LoadGameEntry& a, const LoadGameEntry& b) { return a.header.gameLength > b.header.gameLength; }
bool nameDescending(const LoadGameEntry& a, const LoadGameEntry& b) { return compareLowerNames(a, b) > 0; }
bool newestFirst(const LoadGameEntry& a, const LoadGameEntry& b) { return a.modified > b.modified; }
bool oldestFirst(const LoadGameEntry& a, const LoadGameEntry& b) { return a.modified < b.modified; }

}  // namespace

bool fileNameLess(const LoadGameEntry& a, const LoadGameEntry& b) { return compareLowerNames(a, b) < 0; }

const std::vector<SortChoice>& sortChoices(SortTableKind kind) {
    // The tables are static, so the returned references stay valid; a kind without a table gets
    // the empty one.
    static const std::vector<SortChoice> scenarios = {{7, sizeAscending},    {8, sizeDescending},
                                                      {9, lengthAscending},  {10, lengthDescending},
                                                      {11, fileNameLess},    {12, nameDescending}};
    static const std::vector<SortChoice> savedGames = {
        {13, newestFirst}, {14, oldestFirst}, {15, fileNameLess}, {16, nameDescending}};
    static const std::vector<SortChoice> none;
    switch (kind) {
        case SortTableKind::Scenarios: return scenarios;
        case SortTableKind::SavedGames: return savedGames;
        default: return none;
    }
}

void sortEntries(std::vector<std::unique_ptr<LoadGameEntry>>& entries, const SortChoice& choice) {
    // std::sort needs a strict order, so less must be false for equal entries, and those may end
    // up in any order among themselves.
    std::sort(entries.begin(), entries.end(),
              [&choice](const std::unique_ptr<LoadGameEntry>& a, const std::unique_ptr<LoadGameEntry>& b) {
                  return choice.less(*a, *b);
              });
}

// ---- Page and row ----

int32_t ListCursor::lastUsableRow(int32_t count) const {
    if (count <= 0) return 0;
    const int32_t lastPage = (count - 1) / kLoadListPageRows;
    if (page < lastPage) return kLoadListPageRows - 1;
    // If a page held 10 rows, 23 entries would leave rest 3 on the last page, so row 2; with 20
    // entries rest is 0, meaning a full page, so row 9.
    const int32_t rest = count % kLoadListPageRows;
    return rest == 0 ? kLoadListPageRows - 1 : rest - 1;
}

// Only a full page's bottom row leads on to the next page; on the last entry nothing moves.
void ListCursor::moveDown(int32_t count) {
    if (row < lastUsableRow(count)) {
        ++row;
    } else if (row == kLoadListPageRows - 1 && hasNextPage(count)) {
        ++page;
        row = 0;
    }
}

void ListCursor::moveUp(int32_t count) {
    if (row > 0) {
        --row;
    } else if (page > 0) {
        // The page changes first because lastUsableRow reads it.
        --page;
        row = lastUsableRow(count);
    }
}

void ListCursor::pageUp() {
    page = std::max(page - 1, 0);
    row = 0;
}

void ListCursor::pageDown(int32_t count) {
    // The inner max keeps an empty list on page 0. On the last page the page stays, but the row
    // still returns to the top.
    page = std::min(std::max(count - 1, 0) / kLoadListPageRows, page + 1);
    row = 0;
}

void ListCursor::clampTo(int32_t count) {
    // A position past the end, as after the list shrinks, goes back to the first entry and not to
    // the nearest one.
    if (index() >= count) {
        page = 0;
        row = 0;
    }
}

// ---- Details texts ----

int32_t gameLengthTextIndex(int32_t minutes) {
    const double l = minutes;
    // The three ranges join without a gap: steps of 5 minutes give 0..9 (45 gives 7, under 15
    // gives 0), steps of 10 give 10..15 (60 gives 10), and steps of 30 go on from 16 (120 gives
    // 16, 150 gives 17).
    if (minutes <= 59) return std::max(0, static_cast<int32_t>(std::trunc(l / 5.0 - 2.0)));
    if (minutes <= 119) return static_cast<int32_t>(std::trunc(l / 10.0 + 4.0));
    return static_cast<int32_t>(std::trunc(l / 30.0 + 12.0));
}

int32_t celsiusFromFahrenheit(int32_t fahrenheit) {
    // Same as (F - 32) * 5 / 9, rounded to the nearest degree: 50 gives 10, and 0 gives -17.8 and
    // so -18.
    return static_cast<int32_t>(std::lround((fahrenheit * 5.0 - 160.0) / 9.0));
}

std::string timeOfDayText(int32_t minutes) {
    // A time from a damaged file still names a time of the day.
    const int32_t t = ((minutes % 1440) + 1440) % 1440;
    int32_t hour = t / 60;
    // 780 is 13:00, so the hour from noon on keeps its 12: 750 gives 12:30PM and 810 gives 1:30PM.
    if (t >= 780) hour -= 12;
    char text[16];
    std::snprintf(text, sizeof text, "%d:%02d%s", hour, t % 60, t < 720 ? "AM" : "PM");
    return text;
}

// Title and file name both pass through printableText, since either may hold control bytes.
std::string entryTitle(const LoadGameEntry& entry) {
    if (!entry.header.title.empty()) return printableText(entry.header.title);
    std::string name;
    fileNameOfPath(entry.path.path, name, false);
    return printableText(name);
}
