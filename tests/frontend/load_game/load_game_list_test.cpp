// The load-game list's model: which files are listed, in which order, the page
// and row cursor, and the texts of the details panel.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "frontend/load_game/load_game_list.h"
#include "frontend/front_end_test_support.h"

namespace {

using fetest::GameFileRecipe;
using fetest::gameFileBytes;
using fetest::writeBytes;

// Runs the entry reader over bytes in memory, without a file. The extra byte of room keeps the
// requested stream size above zero for an empty input.
ListedFileResult readBytes(const std::vector<uint8_t>& bytes, const LoadListFilter& filter, LoadGameEntry& entry) {
    MemoryStream s(static_cast<uint32_t>(bytes.size() + 1));
    if (!bytes.empty()) s.write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // Writing leaves the position at the end; without going back, the reader would find nothing to
    // read.
    s.rewind();
    return readLoadGameEntry(s, filter, entry);
}

// Sets the file kinds only. The battle type and campaign restrictions stay at their defaults,
// which admit the plain scenario in the cases below.
LoadListFilter filterOf(int32_t kindA, int32_t kindB = kNoSecondKind) {
    LoadListFilter f;
    f.fileKindA = kindA;
    f.fileKindB = kindB;
    return f;
}

// Starts from one valid scenario and changes a single property per variant, so each result can be
// traced to that property. The table then pairs each variant with a filter and the exact reason
// expected for leaving it out.
TEST(LoadGameList, WhichFilesAreListed) {
    GameFileRecipe scenario;
    scenario.title = "Village";
    scenario.battleType = 2;
    GameFileRecipe saved = scenario;
    saved.kind = kFileSavedBattle;
    GameFileRecipe newer = scenario;
    // One above the current version is the smallest step that counts as written by a newer
    // program.
    newer.version = kCurrentDataVersion + 1;
    GameFileRecipe campaignSave = saved;
    campaignSave.campaignFlag = 1;

    std::vector<uint8_t> wrongSignature = gameFileBytes(scenario);
    // XOR with a nonzero value changes the byte whatever it held before.
    wrongSignature[3] ^= 0x55;
    std::vector<uint8_t> otherFormat = gameFileBytes(scenario);
    // Byte 16 is the format byte, the first one after the signature.
    otherFormat[16] = 5;
    std::vector<uint8_t> longHeader = gameFileBytes(scenario);
    // The header's length says more than the file holds.
    const size_t lengthAt = longHeader.size() - 4 - [&] {
        // Writes the same header alone to learn its size. The file ends with the header and its
        // four length bytes stand right before it: with a file of 200 bytes and a header of 80,
        // the length would start at 200 - 4 - 80 = 116.
        MemoryStream h(256);
        fetest::writeRecipeHeader(scenario, h);
        return h.size();
    }();
    // Changes the last of the four length bytes. With the low byte stored first this is the
    // highest one, so the length becomes at least 0x7F000000, far beyond the few bytes that
    // follow.
    longHeader[lengthAt + 3] = 0x7F;

    LoadListFilter savedList = filterOf(kFileSavedBattle, kFileTurn);
    LoadListFilter campaignList = filterOf(kFileSavedBattle);
    campaignList.campaignSavesOnly = true;
    LoadListFilter attackList = filterOf(kFileScenario);
    // Either of the two types is enough: the scenario has type 2, so it matches the second and is
    // listed.
    attackList.battleTypeA = 4;
    attackList.battleTypeB = 2;
    LoadListFilter meetingList = filterOf(kFileScenario);
    // The same type in both fields admits just that one, so the scenario of type 2 is refused.
    meetingList.battleTypeA = 3;
    meetingList.battleTypeB = 3;

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        LoadListFilter filter;
        ListedFileResult expected;
    } cases[] = {
        {"a scenario", gameFileBytes(scenario), filterOf(kFileScenario), ListedFileResult::Listed},
        {"an empty file", {}, filterOf(kFileScenario), ListedFileResult::NotAGameFile},
        {"a foreign file", std::vector<uint8_t>(300, 'x'), filterOf(kFileScenario), ListedFileResult::NotAGameFile},
        {"a wrong signature", wrongSignature, filterOf(kFileScenario), ListedFileResult::NotAGameFile},
        {"another format byte", otherFormat, filterOf(kFileScenario), ListedFileResult::NotAGameFile},
        {"a saved game in the scenario list", gameFileBytes(saved), filterOf(kFileScenario),
         ListedFileResult::OtherKind},
        {"a saved game in the saved-game list", gameFileBytes(saved), savedList, ListedFileResult::Listed},
        {"a newer program's file", gameFileBytes(newer), filterOf(kFileScenario), ListedFileResult::NotAGameFile},
        {"a header longer than the file", longHeader, filterOf(kFileScenario), ListedFileResult::Damaged},
        {"a save without campaign in the campaign's list", gameFileBytes(saved), campaignList,
         ListedFileResult::NoCampaignData},
        {"a save with campaign in the campaign's list", gameFileBytes(campaignSave), campaignList,
         ListedFileResult::Listed},
        {"an admitted battle type", gameFileBytes(scenario), attackList, ListedFileResult::Listed},
        {"a battle type not admitted", gameFileBytes(scenario), meetingList, ListedFileResult::OtherBattleType},
    };
    for (const Case& c : cases) {
        // A fresh entry for each case, so nothing read from an earlier file can affect the result.
        LoadGameEntry entry;
        EXPECT_EQ(readBytes(c.bytes, c.filter, entry), c.expected) << c.what;
    }
    // The table checks only the result codes; this last read checks that a listed entry is also
    // filled in.
    LoadGameEntry entry;
    ASSERT_EQ(readBytes(gameFileBytes(scenario), filterOf(kFileScenario), entry), ListedFileResult::Listed);
    EXPECT_EQ(entry.header.title, "Village");
    EXPECT_EQ(entry.dataVersion, kCurrentDataVersion);
    EXPECT_EQ(entry.missingModule, 0);
}

// Every cut of a valid file is refused without reading past its end.
TEST(LoadGameList, EveryTruncationIsLeftOut) {
    GameFileRecipe scenario;
    scenario.title = "Cut";
    scenario.description = "A description long enough to be cut in the middle.";
    const std::vector<uint8_t> whole = gameFileBytes(scenario);
    // Goes from no bytes at all to one byte short of the whole file. The refusal may differ with
    // the place of the cut, so the test asks only that the file is not listed.
    for (size_t n = 0; n < whole.size(); ++n) {
        LoadGameEntry entry;
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_NE(readBytes(cut, filterOf(kFileScenario), entry), ListedFileResult::Listed) << n << " bytes";
    }
}

// Mixes three files that belong in the list with others that must be passed over: empty, foreign
// and cut contents, another extension, a folder and a pipe. The listing has to skip each of them
// and go on.
TEST(LoadGameList, AFolderListsItsReadableGameFilesInNameOrder) {
    testsupport::TempFolder folder("brov-load-list");
    ASSERT_TRUE(folder.made());
    GameFileRecipe titled;
    titled.title = "Bridge at Dawn";
    GameFileRecipe untitled;
    ASSERT_TRUE(writeBytes(folder / "b bridge.btt", gameFileBytes(titled)));
    ASSERT_TRUE(writeBytes(folder / "A untitled.btt", gameFileBytes(untitled)));
    ASSERT_TRUE(writeBytes(folder / "empty.btt", {}));
    ASSERT_TRUE(writeBytes(folder / "garbage.btt", std::vector<uint8_t>(100, 0xFF)));
    std::vector<uint8_t> cut = gameFileBytes(titled);
    // The last three bytes belong to the header, so its stated length now exceeds what is left.
    cut.resize(cut.size() - 3);
    ASSERT_TRUE(writeBytes(folder / "cut.btt", cut));
    // The contents are valid; only the extension keeps this file out.
    ASSERT_TRUE(writeBytes(folder / "notes.txt", gameFileBytes(titled)));
    ASSERT_TRUE(writeBytes(folder / "line\nbreak.btt", gameFileBytes(titled)));
    // A folder can carry the extension too, so the name alone must not decide.
    std::filesystem::create_directory(folder / "sub.btt");
    // A pipe named like a game file would block a reader that opened it.
    ASSERT_EQ(mkfifo((folder / "pipe.btt").c_str(), 0600), 0);

    std::vector<std::unique_ptr<LoadGameEntry>> entries;
    listLoadGameFolder(FilePath(folder.path(), true), filterOf(kFileScenario), entries);
    // Stops the test on a wrong count, since the lines below index up to entry 2.
    ASSERT_EQ(entries.size(), 3u);
    std::string name;
    // With true as the last argument the name keeps its extension, with false it is dropped, as
    // the expected names show.
    fileNameOfPath(entries[0]->path.path, name, true);
    EXPECT_EQ(name, "A untitled.btt");
    EXPECT_EQ(entries[0]->header.title, "A untitled") << "an empty title takes the file name";
    EXPECT_EQ(entries[1]->header.title, "Bridge at Dawn");
    EXPECT_GT(entries[1]->modified, 0);
    // The name is taken from the path unchanged, line break included; only printableText()
    // replaces that character for drawing.
    fileNameOfPath(entries[2]->path.path, name, false);
    EXPECT_EQ(name, "line\nbreak");
    EXPECT_EQ(entryTitle(*entries[2]), "Bridge at Dawn");
    EXPECT_EQ(printableText(name), "line?break") << "a control character is drawn as ?";
}

// The scenarios the game ships, as the Load Scenario screen reads them from
// the data's maps folder: each listed with its header; the river crossing a
// large winter battle, the fortified line a dawn assault in the mist. Sorted
// by size, the village keeps its row ahead of the larger scenarios.
TEST(LoadGameList, TheShippedScenariosAreListedWithTheirHeaders) {
    // Reads the data from the build tree. A build without it skips the test instead of failing it.
    const std::filesystem::path maps = std::filesystem::path(BROV_BINARY_DIR) / "Data" / "maps";
    if (!std::filesystem::exists(maps / "river crossing.btt")) GTEST_SKIP() << "the default data is not built";
    // Comes before the listing because the loop below expects that no shipped scenario lacks a
    // module.
    initContentModules();
    std::vector<std::unique_ptr<LoadGameEntry>> entries;
    listLoadGameFolder(FilePath(maps.string(), true), filterOf(kFileScenario), entries);
    // These point at entries that the list owns, so they hold only as long as the list keeps those
    // entries. They stay null if the file is not found, which the assertions below check before
    // using them.
    const LoadGameEntry* crossing = nullptr;
    const LoadGameEntry* line = nullptr;
    for (const auto& e : entries) {
        std::string name;
        fileNameOfPath(e->path.path, name, false);
        EXPECT_EQ(e->missingModule, 0) << name;
        if (name == "river crossing") crossing = e.get();
        if (name == "fortified line") line = e.get();
    }
    // A lower bound, so that further scenarios can be shipped without changing the test.
    ASSERT_GE(entries.size(), 4u);
    ASSERT_NE(crossing, nullptr);
    EXPECT_EQ(crossing->header.title, "River crossing");
    EXPECT_EQ(crossing->header.scenarioSize, 3);
    EXPECT_EQ(crossing->header.region, 1);
    EXPECT_EQ(crossing->header.year, 1945);
    EXPECT_EQ(crossing->header.month, 1);
    EXPECT_EQ(crossing->header.weather, 14);
    EXPECT_EQ(crossing->header.gameLength, 45);
    EXPECT_FALSE(crossing->header.description.empty());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->header.title, "The fortified line");
    EXPECT_EQ(line->header.scenarioSize, 3);
    // 390 minutes after midnight is 6 * 60 + 30, half past six in the morning.
    EXPECT_EQ(line->header.timeOfDay, 390);
    EXPECT_EQ(line->header.weather, 2);
    EXPECT_FALSE(line->header.description.empty());
    // Choice 0 of the scenarios sorts by size with the smallest first, as the SortChoices test
    // shows.
    sortEntries(entries, sortChoices(SortTableKind::Scenarios)[0]);
    std::vector<std::string> order;
    for (const auto& e : entries) {
        std::string name;
        fileNameOfPath(e->path.path, name, false);
        order.push_back(name);
    }
    // A name that is not found gives the position past the end. A missing village would therefore
    // fail both comparisons, and the other two names are known to be present from the assertions
    // above.
    const auto at = [&](const char* name) { return std::find(order.begin(), order.end(), name) - order.begin(); };
    EXPECT_LT(at("village farmland"), at("river crossing"));
    EXPECT_LT(at("village farmland"), at("fortified line"));
}

// Checks what each menu command opens: the kinds and folders listed, the sort table, the details,
// whether files can be deleted, and the command sent on cancel. The last row shows the fallback:
// the unknown command 999 is treated as 325.
TEST(LoadGameList, ListModes) {
    struct Case {
        uint32_t command;
        uint32_t mode;
        // The folder numbers are indexes into the user folders of GameFiles; saved battles, for
        // example, come from folder 3 and turns from folder 4.
        int32_t title, kindA, kindB, folderA, folderB;
        SortTableKind sort;
        bool reduced, deletion, campaignOnly;
        int32_t cancel;
    } cases[] = {
        {325, 325, 0, kFileScenario, kNoSecondKind, 1, kNoSecondFolder, SortTableKind::Scenarios, false, false, false, 330},
        {326, 326, 4, kFileCampaign, kNoSecondKind, 6, kNoSecondFolder, SortTableKind::None, true, false, false, 330},
        {327, 327, 3, kFileSavedBattle, kFileTurn, 3, 4, SortTableKind::SavedGames, false, true, false, 330},
        {329, 329, 5, kFileSavedBattle, kNoSecondKind, 3, kNoSecondFolder, SortTableKind::None, true, true, true, 330},
        {348, 348, 6, kFileScenario, kNoSecondKind, 7, kNoSecondFolder, SortTableKind::None, false, false, false, 331},
        {999, 325, 0, kFileScenario, kNoSecondKind, 1, kNoSecondFolder, SortTableKind::Scenarios, false, false, false, 330},
    };
    for (const Case& c : cases) {
        const LoadListMode m = loadListMode(c.command);
        // Adds the command to every failure message below, which would otherwise not tell which
        // row failed.
        SCOPED_TRACE(c.command);
        EXPECT_EQ(m.command, c.mode);
        EXPECT_EQ(m.titleText, c.title);
        EXPECT_EQ(m.fileKindA, c.kindA);
        EXPECT_EQ(m.fileKindB, c.kindB);
        EXPECT_EQ(m.folderA, c.folderA);
        EXPECT_EQ(m.folderB, c.folderB);
        EXPECT_EQ(m.sortTable, c.sort);
        EXPECT_EQ(m.reducedDetails, c.reduced);
        EXPECT_EQ(m.offersDeletion, c.deletion);
        EXPECT_EQ(m.campaignSavesOnly, c.campaignOnly);
        EXPECT_EQ(m.cancelCommand, c.cancel);
    }
}

TEST(LoadGameList, SortChoices) {
    auto entryNamed = [](const std::string& name, int32_t size, int32_t length, int64_t modified) {
        auto e = std::make_unique<LoadGameEntry>();
        e->path = FilePath("/games/" + name + ".btt");
        e->header.scenarioSize = size;
        e->header.gameLength = length;
        e->modified = modified;
        return e;
    };
    // Builds the list anew for each call, always in the same starting order, so one sort cannot
    // influence the next. The result is the names joined with a space after each one, including
    // the last.
    auto namesAfter = [&](SortTableKind table, size_t choice) {
        std::vector<std::unique_ptr<LoadGameEntry>> list;
        // Size, length and time put the three entries in different orders: by size Ambush, hill2,
        // hill (0, 1, 2); by length hill2, hill, Ambush (30, 45, 90); by time Ambush, hill2, hill
        // (100, 200, 300).
        list.push_back(entryNamed("hill", 2, 45, 300));
        list.push_back(entryNamed("Ambush", 0, 90, 100));
        list.push_back(entryNamed("hill2", 1, 30, 200));
        sortEntries(list, sortChoices(table)[choice]);
        std::string out;
        for (auto& e : list) {
            std::string n;
            fileNameOfPath(e->path.path, n, false);
            out += n + " ";
        }
        return out;
    };
    EXPECT_EQ(sortChoices(SortTableKind::Scenarios).size(), 6u);
    EXPECT_EQ(sortChoices(SortTableKind::SavedGames).size(), 4u);
    EXPECT_TRUE(sortChoices(SortTableKind::None).empty());
    // The scenario choices come in pairs, rising then falling: size at 0 and 1, length at 2 and 3,
    // name at 4 and 5.
    EXPECT_EQ(namesAfter(SortTableKind::Scenarios, 0), "Ambush hill2 hill ");
    EXPECT_EQ(namesAfter(SortTableKind::Scenarios, 1), "hill hill2 Ambush ");
    EXPECT_EQ(namesAfter(SortTableKind::Scenarios, 2), "hill2 hill Ambush ");
    EXPECT_EQ(namesAfter(SortTableKind::Scenarios, 3), "Ambush hill hill2 ");
    EXPECT_EQ(namesAfter(SortTableKind::Scenarios, 4), "Ambush hill hill2 ") << "a prefix sorts first";
    EXPECT_EQ(namesAfter(SortTableKind::Scenarios, 5), "hill2 hill Ambush ");
    // For saved games choice 0 puts the newest first (300, 200, 100) and choice 1 the oldest
    // first.
    EXPECT_EQ(namesAfter(SortTableKind::SavedGames, 0), "hill hill2 Ambush ");
    EXPECT_EQ(namesAfter(SortTableKind::SavedGames, 1), "Ambush hill2 hill ");
    EXPECT_EQ(namesAfter(SortTableKind::SavedGames, 3), "hill2 hill Ambush ");
}

// The cursor is a page and a row with 20 rows to a page, so index() is page * 20 + row. The number
// of entries is passed to the moves that need a limit rather than kept in the cursor.
TEST(LoadGameList, CursorPagesAndRows) {
    {
        SCOPED_TRACE("an empty list");
        ListCursor c;
        // With no entries there is nothing to move to, and the index must neither rise nor go
        // below zero.
        c.moveDown(0);
        c.moveUp(0);
        EXPECT_EQ(c.index(), 0);
        EXPECT_FALSE(c.hasNextPage(0));
    }
    {
        SCOPED_TRACE("20 entries fill one page");
        ListCursor c;
        // More moves than entries: the cursor stops at row 19 and opens no empty second page.
        for (int i = 0; i < 25; ++i) c.moveDown(20);
        EXPECT_EQ(c.page, 0);
        EXPECT_EQ(c.row, 19);
    }
    {
        SCOPED_TRACE("21 entries");
        // The last row of the first page; one more step has to turn the page and start at its top.
        ListCursor c{0, 19};
        c.moveDown(21);
        EXPECT_EQ(c.page, 1);
        EXPECT_EQ(c.row, 0);
        c.moveDown(21);
        EXPECT_EQ(c.index(), 20) << "the last entry stays selected";
    }
    {
        SCOPED_TRACE("45 entries");
        // 45 entries make pages of 20, 20 and 5. Moving up from the top of page 2 lands on the
        // bottom row of page 1, index 39.
        ListCursor c{2, 0};
        c.moveUp(45);
        EXPECT_EQ(c.page, 1);
        EXPECT_EQ(c.row, 19);
        c.pageDown(45);
        EXPECT_EQ(c.page, 2);
        c.pageDown(45);
        EXPECT_EQ(c.page, 2);
        // The last page holds the indexes 40 to 44, thus the rows 0 to 4.
        EXPECT_EQ(c.lastUsableRow(45), 4);
        c.row = 4;
        c.moveDown(45);
        EXPECT_EQ(c.row, 4);
        // One call more than there are pages above, to show that it stops at page 0. The row was 4
        // before, so an index of 0 also shows that the row went back to the top.
        c.pageUp();
        c.pageUp();
        c.pageUp();
        EXPECT_EQ(c.index(), 0);
    }
    {
        SCOPED_TRACE("a selection past a shortened list");
        // Page 1, row 3 is index 23, while 23 entries end at index 22. The selection then returns
        // to the first entry, not to the nearest one left.
        ListCursor c{1, 3};
        c.clampTo(23);
        EXPECT_EQ(c.index(), 0);
    }
}

TEST(LoadGameList, DetailsTexts) {
    // Times are minutes since midnight, picked around the changes of the hour and of AM to PM: 779
    // is 12 * 60 + 59. Midnight is shown with hour 0, noon with hour 12.
    const std::pair<int32_t, const char*> times[] = {
        {0, "0:00AM"}, {720, "12:00PM"}, {810, "1:30PM"}, {779, "12:59PM"}, {780, "1:00PM"}, {719, "11:59AM"}};
    for (const auto& [t, text] : times) EXPECT_EQ(timeOfDayText(t), text) << t;
    // Each pair is a length in minutes and the index of its text. Lengths between two steps take
    // the lower one: 55 and 59 both give 9, and 60 gives 10. Lengths below the first step, such as
    // 0, take index 0.
    const std::pair<int32_t, int32_t> lengths[] = {{10, 0}, {12, 0}, {55, 9}, {59, 9},  {60, 10},
                                                   {110, 15}, {119, 15}, {120, 16}, {150, 17}, {0, 0}};
    for (const auto& [minutes, index] : lengths) EXPECT_EQ(gameLengthTextIndex(minutes), index) << minutes;
    EXPECT_EQ(celsiusFromFahrenheit(97), 36);
    // (17 - 32) * 5 / 9 is about -8.33, and the expected -8 shows that the result is not rounded
    // down to -9. For 97 the value is about 36.1, which gives 36.
    EXPECT_EQ(celsiusFromFahrenheit(17), -8);
    EXPECT_EQ(celsiusFromFahrenheit(32), 0);
}

}  // namespace
