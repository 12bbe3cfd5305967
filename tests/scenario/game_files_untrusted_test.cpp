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
#include "support/game_doubles.h"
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

// A scenario of the given data version whose player block stores these two
// password digests as they stand (the writer itself never stores a cut one in
// a file of today's layout).
std::unique_ptr<MemoryStream> scenarioWithDigests(int32_t version, const std::string& first,
                                                  const std::string& second) {
    BareGame writer;
    auto owned = std::make_unique<MemoryStream>(1 << 12);
    MemoryStream& file = *owned;
    writer.writeGameFileHeader(file, kFileScenario, false);
    // The prologue's version field, little-endian, after the signature and two bytes.
    file.data()[18] = static_cast<uint8_t>(version);
    file.data()[19] = static_cast<uint8_t>(version >> 8);
    writeU32(file, 0);  // scenario header block
    writeU32(file, 0);  // briefing block
    GameFiles::writeRandomFiller(file);
    writeU8(file, 1);  // a player block: side 0, mode 0, skill 0
    file.writeBits(0, 2);
    file.writeBits(0, 3);
    file.writeBits(0, 3);
    file.flushBits(1);
    file.writeString(first);
    file.writeString(second);
    writeU8(file, 0);  // turn state
    writeU8(file, 2);  // no content
    writeU8(file, 0);  // the spare byte of version 154 on
    writeU8(file, 0);  // no campaign follows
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
class LargeGame : public testsupport::GameFilesDouble {
public:
    uint32_t stateBytes = 16;
    bool zeroState = false;  // zeros are quicker to make than random bytes

protected:
    bool battleExists() const override { return true; }
    int32_t battlePhaseKind() const override { return 1; }
    bool writeBattleState(Stream& s) override {
        if (!zeroState) {
            s.writeRandomBytes(stateBytes);
            return true;
        }
        const std::vector<uint8_t> zeros(1u << 20, 0);
        for (uint32_t left = stateBytes; left > 0;) {
            const uint32_t n = std::min<uint32_t>(left, uint32_t(zeros.size()));
            s.write(zeros.data(), n);
            left -= n;
        }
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

// Names that would make a hidden file, a name that looks blank or like a
// command-line option, a path, or a name with line breaks and control bytes
// are refused with their reason, for saved games and turn files alike; before,
// all but the first five were written.
TEST_F(UserFolderTest, SaveNamesThatAreNotPlainAreRefusedWithTheirReason) {
    struct Case {
        std::string name;
        const char* reason;
    };
    const std::vector<Case> refused = {
        {"", "empty"},
        {".", "begin with a dot"},
        {"..", "begin with a dot"},
        {".hidden", "begin with a dot"},
        {" blank", "begin with a blank"},
        {"-rf", "begin with a dash"},
        {"a/b", "hold \"/\""},
        {"\\share", "hold \"\\\""},
        {"a\\b", "hold \"\\\""},
        {"c:", "hold \":\""},
        {":x", "hold \":\""},
        {"two\nlines", "control characters"},
        {"tab\there", "control characters"},
        {std::string("bell\x07"), "control characters"},
        {std::string("del\x7f"), "control characters"},
        {std::string(kMaxSaveNameLength + 1, 'x'), "longer than"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(testing::PrintToString(c.name));
        EXPECT_FALSE(isSaveName(c.name));
        EXPECT_FALSE(game.saveGame(c.name, kFileSavedBattle, true));
        EXPECT_NE(game.lastFileError.find(c.reason), std::string::npos) << game.lastFileError;
        game.lastFileError.clear();
        game.writeTurnFile(c.name);
        EXPECT_EQ(game.turnFileWritten, 0);
        EXPECT_NE(game.lastFileError.find(c.reason), std::string::npos) << game.lastFileError;
    }
    EXPECT_TRUE(files().empty()) << "nothing was written";

    // A dot, a blank or a dash inside the name is part of it.
    for (const char* name : {"Hill 013", "a.b", "x.", "a-b", "1944"})
        EXPECT_TRUE(game.saveGame(name, kFileSavedBattle, true)) << name << ": " << game.lastFileError;
    EXPECT_TRUE(game.saveGame(std::string(kMaxSaveNameLength, 'y'), kFileSavedBattle, true));
    EXPECT_EQ(files().size(), 6u);
    game.writeTurnFile("turn 002");
    EXPECT_EQ(game.turnFileWritten, 1);
    EXPECT_TRUE(fs::exists(folder + "/turn 002.ema"));
}

// Every refused load names its reason: before, a bomb, a FIFO and a damaged
// opening left lastFileError empty.
TEST_F(UserFolderTest, EveryRefusedLoadNamesItsReason) {
    auto writeFile = [&](const std::string& name, MemoryStream& bytes) {
        std::unique_ptr<Stream> out = openFileTruncated(FilePath(folder + "/" + name), true);
        ASSERT_TRUE(out);
        MemoryStream copy(bytes, 0);
        out->appendRest(copy);
    };
    auto bomb = scenarioWithPaddedBody(kMaxGameBodyBytes + (8u << 20));
    writeFile("bomb.btt", *bomb);
    auto good = scenarioWithPaddedBody(16);
    MemoryStream cut(64);
    cut.write(good->data(), 30);
    writeFile("cut.btt", cut);
    MemoryStream format(*good, 0);
    format.data()[16] = 5;
    writeFile("format.btt", format);
    MemoryStream signature(*good, 0);
    signature.data()[0] = 'X';
    writeFile("signature.btt", signature);
    writeFile("kind.bts", *good);
    MemoryStream newer(*good, 0);
    newer.data()[18] = static_cast<uint8_t>(kCurrentDataVersion + 1);
    writeFile("newer.btt", newer);
    const std::string fifo = folder + "/fifo.bts";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    struct Case {
        const char* name;
        std::string reason;
    };
    const std::string bombReason = "unpacks to more than " + std::to_string(kMaxGameBodyBytes >> 20) + " MiB";
    for (const Case& c : {Case{"bomb.btt", bombReason},
                          Case{"fifo.bts", "not a regular file"},
                          Case{"cut.btt", "ends inside its opening"},
                          Case{"format.btt", "another format"},
                          Case{"signature.btt", "wrong signature"},
                          Case{"kind.bts", "does not match its extension"},
                          Case{"newer.btt", "newer version"},
                          Case{"missing.btt", "does not exist"}}) {
        SCOPED_TRACE(c.name);
        BareGame reader;
        reader.filePath = FilePath(folder + "/" + c.name);
        uint32_t kind = 0;
        bool loaded = true;
        // Only the pipe could hold the reader up; the others are read through
        // (the bomb up to the unpacking limit, which takes its time on a slow
        // machine) and judged by their result alone.
        if (std::string(c.name) == "fifo.bts")
            EXPECT_TRUE(returnsPromptly([&] { loaded = reader.loadGame(0, kind); }, fifo));
        else
            loaded = reader.loadGame(0, kind);
        EXPECT_FALSE(loaded);
        EXPECT_NE(reader.lastFileError.find(c.reason), std::string::npos) << '"' << reader.lastFileError << '"';
        EXPECT_NE(reader.lastFileError.find(c.name), std::string::npos) << "names the file";
    }

    // The same game handed over by the host names its reason too.
    BareGame client;
    client.setupData = std::make_unique<MemoryStream>(*bomb, 0);
    uint32_t kind = 0;
    EXPECT_FALSE(client.loadGame(0, kind));
    EXPECT_NE(client.lastFileError.find("unpacks to more than"), std::string::npos) << client.lastFileError;

    // A success leaves no reason behind.
    BareGame reader;
    reader.lastFileError = "an old reason";
    reader.setupData = std::make_unique<MemoryStream>(*good, 0);
    EXPECT_TRUE(reader.loadGame(0, kind));
    EXPECT_EQ(reader.lastFileError, "");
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

// A battle whose state is larger than a load unpacks is not saved: the save
// fails with its reason and leaves no file, where it used to write a file that
// could never be loaded again. A smaller one saves as before.
TEST_F(UserFolderTest, ASaveLargerThanALoadAcceptsIsRefused) {
    game.stateBytes = kMaxGameBodyBytes + 1;
    game.zeroState = true;
    EXPECT_FALSE(game.saveGameFile("huge", kFileSavedBattle, 3, true, nullptr));
    EXPECT_NE(game.lastFileError.find("larger than a saved game may be"), std::string::npos)
        << '"' << game.lastFileError << '"';
    EXPECT_TRUE(files().empty()) << "no file is left";

    game.stateBytes = 1u << 20;
    EXPECT_TRUE(game.saveGameFile("fits", kFileSavedBattle, 3, true, nullptr)) << game.lastFileError;
    EXPECT_EQ(files().size(), 1u);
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
        auto file = scenarioWithDigests(c.version, c.digest, "");
        BareGame reader;
        bool compressed = false;
        uint32_t kind = 0;
        ASSERT_TRUE(reader.readGameFileHeader(*file, "btt", compressed, kind));
        EXPECT_EQ(GameFiles::fileVersion, c.version);
        ASSERT_TRUE(reader.readScenarioBlocks(*file));
        GameBodyInfo info;
        reader.readGameBody(*file, compressed, kind, false, 0, info);
        ASSERT_EQ(info.hadPlayerBlock, 1);
        EXPECT_EQ(reader.passwordDigest[0], c.digest);
        EXPECT_TRUE(reader.passwordOpens("pw1", 0));
        EXPECT_EQ(reader.passwordOpens(c.intruder, 0), c.intruderOpens);

        // Saved again, a whole digest stays; a cut one may not enter today's
        // layout, so that side chooses its password anew.
        reader.userFolders = game.userFolders;
        FilePath written;
        ASSERT_TRUE(reader.saveGameFile("again", kFileScenario, 3, false, &written));
        BareGame again;
        again.filePath = written;
        ASSERT_TRUE(again.loadGame(0, kind)) << again.lastFileError;
        EXPECT_EQ(again.passwordDigest[0], c.version >= kWholeDigestVersion ? c.digest : std::string());
    }
}

// A cut digest text in a file of the whole-digest layout: "#0#" (the text of a
// fingerprint whose first byte is 0) opened to 54 of 10,000 random guesses. Now
// such a file is refused with its reason, and the cut comparison is left to the
// files from before.
TEST_F(UserFolderTest, ACutDigestOpensOnlyInAFileFromBeforeWholeDigests) {
    struct Case {
        int32_t version;
        bool loads;
        int guessesThatOpen;  // -1: some
    };
    for (const Case& c : {Case{kCurrentDataVersion, false, 0}, Case{kWholeDigestVersion, false, 0},
                          Case{kWholeDigestVersion - 1, true, -1}}) {
        SCOPED_TRACE(c.version);
        BareGame reader;
        reader.setupData = scenarioWithDigests(c.version, kHavalEmptyDigestText, "");
        uint32_t kind = 0;
        EXPECT_EQ(reader.loadGame(0, kind), c.loads);
        if (!c.loads) {
            EXPECT_NE(reader.lastFileError.find("password"), std::string::npos) << reader.lastFileError;
            // Were the digest kept by some other way, it would still open to nothing.
            reader.passwordDigest[0] = kHavalEmptyDigestText;
            reader.passwordDigestVersion = c.version;
        }
        int opened = 0;
        for (int i = 0; i < 10000; ++i)
            if (reader.passwordOpens("guess " + std::to_string(i), 0)) ++opened;
        if (c.guessesThatOpen >= 0)
            EXPECT_EQ(opened, c.guessesThatOpen);
        else
            EXPECT_GT(opened, 0) << "an old file's cut digest is compared as before";
    }
}

}  // namespace
