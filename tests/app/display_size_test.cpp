// "display size.txt": reading, writing and the size fallbacks of the start-up.
#include <fstream>

#include "app/display_size.h"
#include "app/options.h"
#include "app_test_support.h"

namespace {

// These tests pin how the stored display size moves between a small text file and the global
// width, height and extra value, and how an unusable size is replaced at start-up. The fixture
// gives each test its own temporary user folder and resets the shared globals before and after, so
// no size leaks into the next test. Reading and writing must also cope with a missing file or
// folder.
class DisplaySizeTest : public ::testing::Test {
protected:
    void SetUp() override { resetShellState(); }
    void TearDown() override { resetShellState(); }
    // Creates the folder first because an output stream makes no directories; without it the text
    // would be lost silently and the reader would find no file.
    void writeFile(const std::string& text) {
        std::filesystem::create_directories(folder.userFolder());
        std::ofstream(folder.userFolder() + "/display size.txt") << text;
    }
    apptest::TempUserFolder folder;
};

TEST_F(DisplaySizeTest, PathIsInTheUserFolderUnderXdgDataHome) {
    EXPECT_EQ(displaySizePath(), folder.root + "/data/Brov/display size.txt");
}

TEST_F(DisplaySizeTest, WriteThenReadCarriesAllThreeValues) {
    std::filesystem::create_directories(folder.userFolder());  // the start-up makes it
    displayWidth = 1280;
    displayHeight = 720;
    displayExtra = 7;
    writeDisplaySize();
    std::ifstream in(displaySizePath());
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "1280 720 7\n");

    // Clearing the globals proves that the values checked below come from the file.
    displayWidth = displayHeight = displayExtra = 0;
    readDisplaySize();
    EXPECT_EQ(displayWidth, 1280);
    EXPECT_EQ(displayHeight, 720);
    EXPECT_EQ(displayExtra, 7);
}

TEST_F(DisplaySizeTest, UnreadableValuesLeaveTheirGlobals) {
    // An expected -1 marks a global left untouched. Reading stops at the first bad value: "800 x
    // 5" sets the width, fails at x, and the 5 never reaches the extra value.
    struct Row {
        const char* text;
        int w, h, extra;
    } rows[] = {
        {"800 600 3\n", 800, 600, 3},  {"800 600\n", 800, 600, -1}, {"800 x 5\n", 800, -1, -1},
        {"", -1, -1, -1},              {"  640\n480\t2", 640, 480, 2},
    };
    for (const Row& row : rows) {
        displayWidth = displayHeight = displayExtra = -1;
        writeFile(row.text);
        readDisplaySize();
        EXPECT_EQ(displayWidth, row.w) << row.text;
        EXPECT_EQ(displayHeight, row.h) << row.text;
        EXPECT_EQ(displayExtra, row.extra) << row.text;
    }
    std::filesystem::remove(displaySizePath());
    displayWidth = 5;
    readDisplaySize();
    EXPECT_EQ(displayWidth, 5) << "a missing file changes nothing";
}

TEST_F(DisplaySizeTest, UnwritableFileIsSkippedSilently) {
    EXPECT_FALSE(writeDisplaySizeTo(folder.root + "/no such folder/display size.txt"));
    EXPECT_FALSE(writeDisplaySizeTo(""));
}

TEST(DisplaySizeFallback, StoredSizeMustFitTheView) {
    struct Row {
        int storedW, storedH;
        int w, h;
    } rows[] = {
        {1024, 768, 1024, 768},  // fits
        {0, 768, 1920, 1080},    // width 0 means the screen size
        {2560, 768, 1920, 1080}, // wider than the screen
        {1024, 1200, 1920, 1080},
        {1920, 1080, 1920, 1080},
        {-800, 600, 1920, 1080},  // a damaged file
        {800, 0, 1920, 1080},
    };
    // One bad dimension replaces both: 1024x1200 becomes 1920x1080, not 1024x1080. A size equal to
    // the screen still fits.
    for (const Row& row : rows) {
        displayWidth = row.storedW;
        displayHeight = row.storedH;
        fitDisplaySize(1920, 1080);
        EXPECT_EQ(displayWidth, row.w) << row.storedW << "x" << row.storedH;
        EXPECT_EQ(displayHeight, row.h) << row.storedW << "x" << row.storedH;
    }
    // This test has no fixture, so it must restore the globals itself.
    resetShellState();
}

// These run before the start-up makes the user folder; with a home that cannot be
// written they must neither fail nor make it.
TEST_F(DisplaySizeTest, NoReaderOrWriterMakesTheUserFolder) {
    const std::filesystem::path user = folder.userFolder();
    // Asserted first, since the closing checks prove nothing if the folder already exists.
    ASSERT_FALSE(std::filesystem::exists(user));
    EXPECT_EQ(displaySizePath(), user.string() + "/display size.txt");
    displayWidth = 5;
    readDisplaySize();
    EXPECT_EQ(displayWidth, 5);
    EXPECT_FALSE(readMultisamplePreference());
    writeDisplaySize();
    EXPECT_FALSE(std::filesystem::exists(user.parent_path())) << "the data folder was made";
    EXPECT_FALSE(std::filesystem::exists(user));
}

TEST_F(DisplaySizeTest, MultisamplePreferenceComesFromThePreferencesFile) {
    EXPECT_FALSE(readMultisamplePreference()) << "no file, no multisampling";
    FilePath path;
    ASSERT_TRUE(preferencesFilePath(path));
    EXPECT_EQ(path.path, folder.userFolder() + "/Preferences.pfc");
    // Saving true first means the false pass must overwrite it, so the missing-file default cannot
    // satisfy it.
    for (bool wanted : {true, false}) {
        OptionsRecord options;
        options.multisample = wanted;
        ASSERT_TRUE(savePreferencesFile(options, path));
        EXPECT_EQ(readMultisamplePreference(), wanted);
    }
}

}  // namespace
