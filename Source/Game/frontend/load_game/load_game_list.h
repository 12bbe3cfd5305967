// The model behind the load-game screen: one entry per listed game file (read
// from its prologue and scenario header only), the list modes, the sort
// choices, the page-and-row cursor, and the texts of the details panel.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/io/file_path.h"
#include "scenario/content_modules.h"
#include "scenario/scenario_header.h"

class Stream;

// Rows of one page of the list.
constexpr int32_t kLoadListPageRows = 20;
// Kind, folder and battle-type values that mean "none" or "every".
constexpr int32_t kNoSecondKind = 9;
constexpr int32_t kNoSecondFolder = 8;
constexpr int32_t kAnyBattleType = 7;
// Largest scenario header the list reads (its preview picture included).
constexpr uint32_t kMaxListedHeaderBytes = 8u << 20;

// One listed game file.
struct LoadGameEntry {
    ScenarioHeader header;
    ModuleRequirements modules;
    int32_t missingModule = 0;  // first needed module not installed, 0 none
    int32_t dataVersion = 0;
    FilePath path;
    int64_t modified = 0;  // seconds
};

// What a list mode admits.
struct LoadListFilter {
    int32_t fileKindA = 0;
    int32_t fileKindB = kNoSecondKind;
    int32_t battleTypeA = kAnyBattleType;
    int32_t battleTypeB = kAnyBattleType;
    bool campaignSavesOnly = false;
};

// Why a file is not listed.
enum class ListedFileResult : uint8_t {
    Listed,
    NotAGameFile,     // signature, format byte, unknown kind or version
    OtherKind,        // a game file of a kind the list does not show
    Damaged,          // cut short or with values out of range
    NoCampaignData,   // a saved game without a campaign, in a campaign's list
    OtherBattleType,  // a scenario of a battle type the list does not admit
};

// Reads one file's prologue and header from the stream into entry (path and
// modification time are the caller's).
ListedFileResult readLoadGameEntry(Stream& file, const LoadListFilter& filter, LoadGameEntry& entry);

// Lists the files of one folder with the filter's extensions, in case-insensitive
// path order, appending the entries that pass to out. Subfolders and files that
// cannot be opened or read are left out.
void listLoadGameFolder(const FilePath& folder, const LoadListFilter& filter,
                        std::vector<std::unique_ptr<LoadGameEntry>>& out);

// ---- List modes ----

enum class SortTableKind : uint8_t { Scenarios = 0, SavedGames = 1, None = 2 };

struct LoadListMode {
    uint32_t command = 325;  // the mode itself (the command that opened the list)
    int32_t titleText = 0;   // "load game screen" text
    int32_t fileKindA = 0, fileKindB = kNoSecondKind;
    int32_t folderA = 1, folderB = kNoSecondFolder;
    SortTableKind sortTable = SortTableKind::Scenarios;
    bool reducedDetails = false;
    bool offersDeletion = false;
    bool campaignSavesOnly = false;
    bool listsShippedScenarios = false;
    int32_t cancelCommand = 330;
};

// The mode of a command; anything but 326, 327, 329 and 348 is 325.
LoadListMode loadListMode(uint32_t command);

// ---- Sorting ----

struct SortChoice {
    int32_t text;  // "load game screen" text
    bool (*less)(const LoadGameEntry& a, const LoadGameEntry& b);
};
// The choices of a table (empty for None).
const std::vector<SortChoice>& sortChoices(SortTableKind kind);
// Names compared as the file name without extension, lower-cased; a prefix first.
bool fileNameLess(const LoadGameEntry& a, const LoadGameEntry& b);
void sortEntries(std::vector<std::unique_ptr<LoadGameEntry>>& entries, const SortChoice& choice);

// ---- Page and row ----

struct ListCursor {
    int32_t page = 0;
    int32_t row = 0;

    int32_t index() const { return page * kLoadListPageRows + row; }
    // The last row of the current page that holds an entry (0 for an empty list).
    int32_t lastUsableRow(int32_t count) const;
    bool hasNextPage(int32_t count) const { return count > kLoadListPageRows * (page + 1); }
    void moveDown(int32_t count);
    void moveUp(int32_t count);
    void pageUp();
    void pageDown(int32_t count);
    // Back to the first entry when the selection lies beyond the list.
    void clampTo(int32_t count);
};

// ---- Details texts ----

// "editor_mission_data_game_length" text for a length in minutes.
int32_t gameLengthTextIndex(int32_t minutes);
// Whole degrees Celsius of a Fahrenheit value, rounded to the nearest.
int32_t celsiusFromFahrenheit(int32_t fahrenheit);
// "12:59PM" for 779 minutes.
std::string timeOfDayText(int32_t minutes);
// The title a list row and the details show: the header's, else the file name.
std::string entryTitle(const LoadGameEntry& entry);
