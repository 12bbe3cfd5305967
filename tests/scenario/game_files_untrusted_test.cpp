// Game files and user-folder entries made to hurt the loader and the saver: a
// compressed body that decompresses to far more than any game holds, save names
// that collapse into one another, a FIFO where a file should be, a file-size
// limit during a save, and password digests cut short.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "app/display_size.h"
#include "app/shell_state.h"
#include "scenario/game_files.h"
#include "core/io/codec.h"
#include "core/io/file_path.h"
#include "core/io/haval.h"
#include "core/io/stream.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

class BareGame : public GameFiles {
public:
    using GameFiles::readGameBody;
};

// A scenario whose body reads as complete, followed by `padding` zero bytes
// inside the compressed body (which is how a bomb hides in a small file).
std::unique_ptr<MemoryStream> scenarioWithPaddedBody(uint32_t padding) {
    BareGame writer;
    auto owned = std::make_unique<MemoryStream>(1 << 16);
    MemoryStream& file = *owned;
    writer.writeGameFileHeader(file, kFileScenario, true);
    writeU32(file, 0);  // scenario header block
    writeU32(file, 0);  // briefing block
    MemoryStream body(1 << 16);
    GameFiles::writeRandomFiller(body);
    writeU8(body, 0);  // no player block
    writeU8(body, 2);  // no content
    writeU8(body, 0);  // the spare byte of version 154 on
    writeU8(body, 0);  // no campaign follows
    body.writeZeros(padding);
    compressStream(file, body);
    file.seek(0, kSeekStart);
    return owned;
}

TEST(GameFileBomb, ABodyBeyondTheLimitIsRefusedWithoutDecodingIt) {
    // The same file with a body the loader accepts and one far beyond it.
    for (uint32_t padding : {1u << 20, kMaxGameBodyBytes + (8u << 20)}) {
        SCOPED_TRACE(padding);
        const bool accepted = padding < kMaxGameBodyBytes;
        auto owned = scenarioWithPaddedBody(padding);
        MemoryStream& file = *owned;
        if (!accepted) {
            EXPECT_LT(file.size(), 1u << 20) << "small on disk";
        }
        BareGame game;
        game.setupData = std::make_unique<MemoryStream>(file, 0);
        uint32_t kind = 99;
        EXPECT_EQ(game.loadGame(0, kind), accepted);
        EXPECT_EQ(kind, kFileScenario);

        // A file handed to the other player is decoded the same bounded way.
        MemoryStream out(16);
        file.seek(0, kSeekStart);
        EXPECT_EQ(copyWithoutPasswordDigest(file, 0, out), accepted);
    }
}


// A game with a battle whose state is as large as the test asks.
class LargeGame : public GameFiles {
public:
    uint32_t stateBytes = 16;

protected:
    bool battleExists() const override { return true; }
    int32_t battlePhaseKind() const override { return 1; }
    bool writeBattleState(Stream& s) override {
        s.writeRandomBytes(stateBytes);
        return true;
    }
};

class UserFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.made());
        game.userFolders.assign(6, FilePath(folder, true));
        GameFiles::fileVersion = kCurrentDataVersion;
        GameFiles::versionOverride = -1;
    }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Runs a call that must not block; a blocked one fails the test and is
    // released by opening the FIFO's other end.
    static bool returnsPromptly(const std::function<void()>& call, const std::string& fifo) {
        auto done = std::async(std::launch::async, call);
        if (done.wait_for(std::chrono::seconds(3)) == std::future_status::ready) return true;
        int other = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
        done.wait();
        if (other >= 0) ::close(other);
        return false;
    }

    testsupport::TempFolder temp{"brov-untrusted"};
    const std::string folder = temp.path();
    LargeGame game;
};

TEST_F(UserFolderTest, SaveNamesThatWouldCollapseAreRefused) {
    for (const char* name : {"", ".", "..", "...", "a/b"}) {
        EXPECT_FALSE(game.saveGame(name, kFileSavedBattle, true)) << '"' << name << '"';
        EXPECT_FALSE(game.lastFileError.empty()) << '"' << name << '"';
    }
    game.writeTurnFile("");
    EXPECT_EQ(game.turnFileWritten, 0);
    EXPECT_TRUE(files().empty()) << "nothing was written";

    // A leading dot is part of the name, never the start of an extension.
    for (const char* name : {".hidden", "hidden", ".a.b", "x."}) EXPECT_TRUE(game.saveGame(name, kFileSavedBattle, true));
    EXPECT_EQ(files(), (std::vector<std::string>{".a.bts", ".hidden.bts", "hidden.bts", "x.bts"}));
    game.writeTurnFile(".turn");
    EXPECT_EQ(game.turnFileWritten, 1);
    EXPECT_TRUE(fs::exists(folder + "/.turn.ema"));
}

TEST_F(UserFolderTest, AFifoInPlaceOfAFileIsNotOpened) {
    const std::string fifo = folder + "/display size.txt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    displayWidth = 640;
    EXPECT_TRUE(returnsPromptly([&] { readDisplaySizeFrom(fifo); }, fifo)) << "reading the display size";
    EXPECT_EQ(displayWidth, 640);
    EXPECT_TRUE(returnsPromptly([&] { EXPECT_FALSE(writeDisplaySizeTo(fifo)); }, fifo)) << "writing it";

    const std::string saved = folder + "/battle.bts";
    ASSERT_EQ(mkfifo(saved.c_str(), 0600), 0);
    EXPECT_TRUE(returnsPromptly([&] { EXPECT_EQ(openFile(FilePath(saved), false), nullptr); }, saved));
    EXPECT_TRUE(returnsPromptly([&] {
        MemoryStream out(16);
        bool compressed = false;
        uint32_t kind = 0;
        EXPECT_FALSE(game.loadGameFile(FilePath(saved), out, compressed, kind));
    }, saved));

    // A regular file still opens, and a folder in a file's place does not.
    ASSERT_TRUE(writeDisplaySizeTo(folder + "/size.txt"));
    fs::create_directory(folder + "/folder.bts");
    EXPECT_EQ(openFile(FilePath(folder + "/folder.bts"), false), nullptr);
}

// Under a file-size limit a save fails as on a full disk: the process lives on,
// the save reports failure and leaves no temporary file behind.
TEST_F(UserFolderTest, ASaveBeyondTheFileSizeLimitFailsCleanly) {
    game.stateBytes = 1u << 20;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ignoreFileSizeSignal();
        rlimit limit{64u << 10, 64u << 10};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
        const bool saved = game.saveGame("big", kFileSavedBattle, false);
        _exit(saved ? 1 : game.lastFileError.empty() ? 2 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the save claimed success, 2: without a reason";
    EXPECT_TRUE(files().empty()) << "no temporary file is left";
}

// The player block keeps whole digests from data version 156 on; a file from
// before keeps its cut digest text, read and compared as it always was.
TEST_F(UserFolderTest, PasswordDigestsSurviveTheFileWholeAndOldOnesReadAsBefore) {
    std::string whole;
    havalPasswordDigest("pw1", whole);
    std::string cut;
    havalDigest256("pw1", cut);
    struct Case {
        int32_t version;
        std::string digest;
        const char* intruder;  // a password of the same cut text
        bool intruderOpens;
    };
    for (const Case& c : {Case{kCurrentDataVersion, whole, "pw447", false}, Case{155, cut, "pw447", true}}) {
        SCOPED_TRACE(c.version);
        game.stateBytes = 16;
        GameFiles::fileVersion = kCurrentDataVersion;
        game.passwordDigest[0] = c.digest;
        game.passwordDigest[1] = "";
        FilePath written;
        ASSERT_TRUE(game.saveGameFile("pw", kFileScenario, 3, true, &written));
        MemoryStream file(16);
        {
            std::unique_ptr<Stream> in(openFile(written, false));
            ASSERT_TRUE(in);
            file.appendRest(*in);
        }
        // The prologue's version field, little-endian, after the signature and two bytes.
        file.data()[18] = static_cast<uint8_t>(c.version);
        file.data()[19] = static_cast<uint8_t>(c.version >> 8);
        file.seek(0, kSeekStart);
        BareGame reader;
        bool compressed = false;
        uint32_t kind = 0;
        ASSERT_TRUE(reader.readGameFileHeader(file, "btt", compressed, kind));
        EXPECT_EQ(GameFiles::fileVersion, c.version);
        ASSERT_TRUE(reader.readScenarioBlocks(file));
        GameBodyInfo info;
        reader.readGameBody(file, compressed, kind, false, 0, info);
        ASSERT_EQ(info.hadPlayerBlock, 1);
        EXPECT_EQ(reader.passwordDigest[0], c.digest);
        EXPECT_TRUE(passwordMatchesDigest("pw1", reader.passwordDigest[0]));
        EXPECT_EQ(passwordMatchesDigest(c.intruder, reader.passwordDigest[0]), c.intruderOpens);
    }
}

}  // namespace
