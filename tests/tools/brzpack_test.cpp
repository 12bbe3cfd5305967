/*
 * Runs the brzpack program as a separate process on files written into a test data folder, then
 * checks the archive by loading it through the game's own ResourceManager. A packed member is
 * looked up by its bare file name, whatever folder it came from. That is why two inputs with one
 * name must be refused. The first argument is the archive to write and the rest are input files or
 * folders.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/io/resource_manager.h"
#include "support/data_folder_fixture.h"
#include "support/run_program.h"

namespace {

const std::string kPacker = std::string(BROV_BINARY_DIR) + "/tools/brzpack";

int runPacker(const std::vector<std::string>& args) { return testsupport::runProgram(kPacker, args); }

class Brzpack : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        // A skip raised in SetUp keeps the test body from running, so a build without the tool
        // reports skipped tests, not failed ones.
        if (!std::filesystem::exists(kPacker)) GTEST_SKIP() << "brzpack is not built";
    }
    std::string path(const std::string& relative) const { return root + "/" + relative; }
};

TEST_F(Brzpack, PackedFilesReadBackThroughTheResourceManager) {
    writeFile("src/tree.mdr", "MODEL");
    writeFile("src/deep/strings.txt", "title\n<E>Brov\n");
    writeFile("src/empty.wav", "");
    ASSERT_EQ(runPacker({path("Data/base.brz"), path("src/tree.mdr"), path("src/deep/strings.txt"),
                         path("src/empty.wav")}),
              0);
    ResourceManager rm;
    rm.scanDataFolder();
    EXPECT_TRUE(rm.isArchiveLoaded("base"));
    // The zero-length empty.wav counts as an entry too, which makes three.
    EXPECT_EQ(rm.directorySize(), 3u);
    EXPECT_EQ(readResource(rm, "tree.mdr"), "MODEL");
    EXPECT_EQ(readResource(rm, "strings.txt"), "title\n<E>Brov\n");
    EXPECT_EQ(readResource(rm, "empty.wav"), "");
}

TEST_F(Brzpack, PacksAWholeFolderByBareNames) {
    writeFile("src/a/one.bmp", "1");
    writeFile("src/b/c/two.bmp", "22");
    writeFile("src/Three.txt", "333");
    ASSERT_EQ(runPacker({path("Data/art.brz"), path("src")}), 0);
    ResourceManager rm;
    rm.scanDataFolder();
    // Three files at different depths give three entries; the folders a, b and b/c add none.
    EXPECT_EQ(rm.directorySize(), 3u);
    EXPECT_EQ(readResource(rm, "one.bmp"), "1");
    EXPECT_EQ(readResource(rm, "two.bmp"), "22");
    EXPECT_EQ(readResource(rm, "Three.txt"), "333");
}

TEST_F(Brzpack, RefusesWhatTheGameCouldNotRead) {
    writeFile("src/a/same.txt", "a");
    writeFile("src/b/same.txt", "b");
    // Status 2 means too few arguments, 1 an input that can't be packed.
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {"no arguments", {}, 2},
        {"no inputs", {path("Data/x.brz")}, 2},
        {"two members of one name", {path("Data/x.brz"), path("src")}, 1},
        {"a missing input", {path("Data/x.brz"), path("src/nothing.txt")}, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(runPacker(c.args), c.status) << c.what;
        // All cases share one output path, so a file left by one would also fail those after it.
        EXPECT_FALSE(std::filesystem::exists(path("Data/x.brz"))) << c.what;
        EXPECT_FALSE(std::filesystem::exists(path("Data/x.brz.partial"))) << c.what;
    }
}

}  // namespace
