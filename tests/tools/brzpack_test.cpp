#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/resource_manager.h"
#include "support/data_folder_fixture.h"

extern char** environ;

namespace {

const std::string kPacker = std::string(BROV_BINARY_DIR) + "/tools/brzpack";

// Runs the packer without a shell; returns its exit status (-1 when it did not run).
int runPacker(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::string program = kPacker;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

class Brzpack : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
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
    EXPECT_EQ(rm.directorySize(), 3u);
    EXPECT_EQ(readResource(rm, "one.bmp"), "1");
    EXPECT_EQ(readResource(rm, "two.bmp"), "22");
    EXPECT_EQ(readResource(rm, "Three.txt"), "333");
}

TEST_F(Brzpack, RefusesWhatTheGameCouldNotRead) {
    writeFile("src/a/same.txt", "a");
    writeFile("src/b/same.txt", "b");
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
        EXPECT_FALSE(std::filesystem::exists(path("Data/x.brz"))) << c.what;
        EXPECT_FALSE(std::filesystem::exists(path("Data/x.brz.partial"))) << c.what;
    }
}

}  // namespace
