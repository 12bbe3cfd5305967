// Game files: prologue checks by version and extension, side settings by
// version, the turn-file checksum, the body round trip, the safe save through a
// temporary file, and the password digest kept out of files given away.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "scenario/game_files.h"
#include "core/io/haval.h"
#include "core/io/stream.h"
#include "support/game_doubles.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The whole digest of a password, as the player block stores it.
std::string digestOf(const std::string& password) {
    std::string digest;
    havalPasswordDigest(password, digest);
    return digest;
}

// A game application whose battle can be told to exist and to fail its state.
class TestGame : public testsupport::GameFilesDouble {
public:
    bool battle = false;
    bool battleStateFails = false;
    std::string battleState = "battle-state-bytes";
    std::string readBack;

protected:
    bool battleExists() const override { return battle; }
    int32_t battlePhaseKind() const override { return battle ? 1 : -1; }
    bool writeBattleState(Stream& s) override {
        if (battleStateFails) return false;
        s.writeString(battleState);
        return true;
    }
    bool readBattleState(Stream& s, uint32_t) override { return s.readString(readBack); }
    void swapPlayers() override { localSide ^= 1u; }
    void sendSetupAsScenario() override { ++setupsSent; }

public:
    int setupsSent = 0;
};

class GameFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.made());
        game.userFolders.assign(6, FilePath(folder, true));
        GameFiles::fileVersion = kCurrentDataVersion;
        GameFiles::versionOverride = -1;
        game.passwordDigest[0] = digestOf("blue");
        game.passwordDigest[1] = digestOf("red");
        game.localSide = 1;
        game.setStoredPlayMode(2);
        game.setSkillLevel(5);
        game.turnState = 4;
    }

    std::string path(const std::string& name) const { return folder + "/" + name; }
    size_t fileCount() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }
    bool load(const std::string& name, MemoryStream& out, uint32_t& kind) {
        bool compressed = false;
        return game.loadGameFile(FilePath(path(name)), out, compressed, kind);
    }

    testsupport::TempFolder temp{"brov-gamefiles"};
    const std::string folder = temp.path();
    TestGame game;
};

// Offsets inside the prologue.
constexpr size_t kVersionOffset = 18;

TEST_F(GameFilesTest, SavedBattleRoundTripsItsPlayerBlockAndBattleState) {
    game.battle = true;
    for (bool compressed : {true, false}) {
        SCOPED_TRACE(compressed);
        FilePath written;
        ASSERT_TRUE(game.saveGameFile("first battle", kFileSavedBattle, 3, compressed, &written));
        EXPECT_EQ(written.path, path("first battle.bts"));

        TestGame reader;
        reader.setStoredPlayMode(0);
        MemoryStream file(16);
        bool bodyCompressed = !compressed;
        uint32_t kind = 99;
        ASSERT_TRUE(reader.loadGameFile(written, file, bodyCompressed, kind));
        EXPECT_EQ(kind, kFileSavedBattle);
        EXPECT_EQ(bodyCompressed, compressed);
        ASSERT_TRUE(reader.readScenarioBlocks(file));
        GameBodyInfo info;
        ASSERT_TRUE(reader.readGameBody(file, bodyCompressed, kind, false, 0, info));
        EXPECT_EQ(info.contentKind, 1);
        EXPECT_EQ(reader.readBack, "battle-state-bytes");
        EXPECT_EQ(reader.localSide, 1u);
        EXPECT_EQ(reader.storedPlayMode(), 2u);
        EXPECT_EQ(reader.skillLevel(), 5u);
        EXPECT_EQ(reader.passwordDigest[0], digestOf("blue"));
        EXPECT_EQ(reader.passwordDigest[1], digestOf("red"));
        if (compressed) {
            EXPECT_EQ(file.remaining(), 0u) << "the body and its trailer are read to the end";
        }
    }
}

TEST_F(GameFilesTest, PrologueIsCheckedByVersionAndExtension) {
    ASSERT_TRUE(game.saveGame("v", kFileSavedBattle, true));
    const auto original = readAll(path("v.bts"));
    struct Case {
        int version;
        const char* name;
        bool accepted;
    };
    for (const Case& c : {Case{kCurrentDataVersion + 1, "v.bts", false}, Case{kCurrentDataVersion, "v.bts", true},
                          Case{157, "v.bts", true}, Case{156, "v.bts", true}, Case{155, "v.bts", true},
                          Case{155, "v.btt", false}, Case{-1, "v.bts", true}, Case{0x7FFF, "v.bts", false},
                          Case{155, "v.bt", false}}) {
        SCOPED_TRACE(std::to_string(c.version) + " " + c.name);
        auto bytes = original;
        bytes[kVersionOffset] = static_cast<uint8_t>(c.version);
        bytes[kVersionOffset + 1] = static_cast<uint8_t>(c.version >> 8);
        writeAll(path(c.name), bytes);
        MemoryStream out(16);
        uint32_t kind = 0;
        // A negative version is an old file: it has no side records, so its body is
        // read at the wrong place, but the prologue itself passes.
        EXPECT_EQ(load(c.name, out, kind), c.accepted);
    }
    auto bad = original;
    bad[3] ^= 0x20;
    writeAll(path("sig.bts"), bad);
    MemoryStream out(16);
    uint32_t kind = 0;
    EXPECT_FALSE(load("sig.bts", out, kind)) << "wrong signature";
}

TEST_F(GameFilesTest, OneChangedByteMakesATurnFileDamaged) {
    game.writeTurnFile("turn");
    ASSERT_EQ(game.turnFileWritten, 1);
    EXPECT_EQ(game.turnState, 5u) << "state 4 is handed on as 5";
    EXPECT_EQ(game.localSide, 0u) << "without a battle the local side flips and stays flipped";
    ASSERT_TRUE(fs::exists(path("turn.ema")));
    EXPECT_FALSE(fs::exists(path("turn-TEMP.ema")));
    const auto original = readAll(path("turn.ema"));
    {
        MemoryStream out(16);
        uint32_t kind = 0;
        ASSERT_TRUE(load("turn.ema", out, kind));
        EXPECT_EQ(kind, kFileTurn);
        EXPECT_EQ(game.damagedTurnFileNotice, 0);
    }
    for (size_t at : {size_t{40}, original.size() / 2, original.size() - 5}) {
        SCOPED_TRACE(at);
        auto bytes = original;
        bytes[at] ^= 0x01;
        writeAll(path("bad.ema"), bytes);
        game.damagedTurnFileNotice = 0;
        MemoryStream out(16);
        uint32_t kind = 0;
        EXPECT_FALSE(load("bad.ema", out, kind));
        EXPECT_EQ(game.damagedTurnFileNotice, 1);
        EXPECT_FALSE(game.lastFileError.empty());
    }
}

// A prologue written by hand for old versions: signature, format, kind, version,
// body flag, module requirements, campaign flag and seven zeros.
std::vector<uint8_t> oldPrologue(uint8_t kind, uint16_t version) {
    std::vector<uint8_t> b(kGameFileSignature, kGameFileSignature + 16);
    b.insert(b.end(), {6, kind, static_cast<uint8_t>(version), static_cast<uint8_t>(version >> 8), 1});
    b.insert(b.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0});
    b.push_back(0);
    b.insert(b.end(), 7, 0);
    return b;
}

TEST_F(GameFilesTest, OldTurnFilesHaveNoChecksumAndOldFilesNoSideRecords) {
    auto v10 = oldPrologue(kFileTurn, 10);
    v10.insert(v10.end(), {9, 9, 9, 9, 9});  // no checksum at all
    writeAll(path("old.ema"), v10);
    MemoryStream out(16);
    uint32_t kind = 0;
    EXPECT_TRUE(load("old.ema", out, kind));
    EXPECT_EQ(game.damagedTurnFileNotice, 0);

    // Version 80: what follows the seven zeros is not a side record.
    auto v80 = oldPrologue(kFileScenario, 80);
    v80.insert(v80.end(), {1, 2, 3});
    MemoryStream s(16);
    s.write(v80.data(), static_cast<uint32_t>(v80.size()));
    s.seek(0, kSeekStart);
    game.sideSettings[0].present = game.sideSettings[1].present = 1;
    bool compressed = false;
    ASSERT_TRUE(game.readGameFileHeader(s, "btt", compressed, kind));
    EXPECT_EQ(game.sideSettings[0].present, 0);
    EXPECT_EQ(game.sideSettings[1].present, 0);
    EXPECT_EQ(s.remaining(), 3u);
    EXPECT_EQ(GameFiles::fileVersion, 80);
}

// A prologue rejected anywhere leaves the game's module requirements and side records as
// they were; only the version fields may have changed.
TEST_F(GameFilesTest, ARejectedPrologueChangesNothingButTheVersion) {
    // A version-155 scenario prologue that needs module 9 and whose side records are
    // present, followed by nothing: cut it at every length.
    auto full = oldPrologue(kFileScenario, kCurrentDataVersion);
    const size_t modulesAt = 21;
    const std::vector<uint8_t> modules = {0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 9, 0, 0};
    full.erase(full.begin() + modulesAt, full.begin() + modulesAt + 8);
    full.insert(full.begin() + modulesAt, modules.begin(), modules.end());
    const std::vector<uint8_t> side = {1, 1, 2, 3, 4, 5, 1, 7, 1, 10, 0, 0, 0, 20, 0, 0, 0, 30, 0, 0, 0};
    for (int i = 0; i < 2; ++i) full.insert(full.end(), side.begin(), side.end());
    {
        MemoryStream s(256);
        s.write(full.data(), static_cast<uint32_t>(full.size()));
        s.seek(0, kSeekStart);
        TestGame whole;
        bool compressed = false;
        uint32_t kind = 0;
        ASSERT_TRUE(whole.readGameFileHeader(s, "btt", compressed, kind));
        EXPECT_EQ(whole.moduleRequirements.required, (std::set<int32_t>{9}));
        EXPECT_EQ(whole.sideSettings[1].amounts[2], 30);
    }
    for (size_t cut = 0; cut < full.size(); ++cut) {
        SCOPED_TRACE(cut);
        MemoryStream s(256);
        s.write(full.data(), static_cast<uint32_t>(cut));
        s.seek(0, kSeekStart);
        TestGame g;
        g.moduleRequirements.required = {6};
        g.sideSettings[0].present = 1;
        g.sideSettings[0].amounts[0] = 77;
        bool compressed = false;
        uint32_t kind = 0;
        EXPECT_FALSE(g.readGameFileHeader(s, "btt", compressed, kind));
        EXPECT_EQ(g.moduleRequirements.required, (std::set<int32_t>{6}));
        EXPECT_EQ(g.sideSettings[0].present, 1);
        EXPECT_EQ(g.sideSettings[0].amounts[0], 77);
        EXPECT_EQ(g.sideSettings[1].present, 0);
    }
    GameFiles::fileVersion = GameFiles::headerVersion = kCurrentDataVersion;
}

TEST(SideSettings, ReadsEachVersionsLayout) {
    struct Case {
        int32_t version;
        std::vector<uint8_t> bytes;
        int32_t amounts[3];
        uint8_t firstFlag;
    };
    const std::vector<Case> cases = {
        // present, five values, u32 a, small value, second flag
        {90, {1, 1, 2, 3, 4, 0xFF, 0xE8, 0x03, 0, 0, 7, 1}, {1000, 200, 0}, 1},
        // The old amount is unsigned: 0x90000000 is 2415919104, its fifth 483183840 in
        // single precision (not -1879048192 and -375809632).
        {90, {1, 1, 2, 3, 4, 0xFF, 0, 0, 0, 0x90, 7, 1}, {int32_t(0x90000000u), 483183840, 0}, 1},
        // present, five values, first flag, small value, second flag, three amounts
        {155, {1, 1, 2, 3, 4, 0xFF, 0, 7, 1, 10, 0, 0, 0, 20, 0, 0, 0, 30, 0, 0, 0}, {10, 20, 30}, 0},
        // 91..102: no first flag in the file; it reads as 1
        {95, {1, 1, 2, 3, 4, 0xFF, 7, 1, 10, 0, 0, 0, 20, 0, 0, 0, 30, 0, 0, 0}, {10, 20, 30}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        MemoryStream s(64);
        s.write(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        s.seek(0, kSeekStart);
        SideSettings r;
        ASSERT_TRUE(r.read(s, c.version));
        EXPECT_EQ(s.remaining(), 0u);
        EXPECT_EQ(r.present, 1);
        EXPECT_EQ(r.values[4], -1);
        EXPECT_EQ(r.smallValue, 7);
        EXPECT_EQ(r.secondFlag, 1);
        EXPECT_EQ(r.firstFlag, c.firstFlag);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(r.amounts[i], c.amounts[i]) << i;

        // Cut short anywhere: a false result, never a read past the end.
        for (size_t cut = 0; cut < c.bytes.size(); ++cut) {
            MemoryStream t(64);
            t.write(c.bytes.data(), static_cast<uint32_t>(cut));
            t.seek(0, kSeekStart);
            SideSettings u;
            EXPECT_FALSE(u.read(t, c.version)) << cut;
        }
    }
    // The newest layout writes what it reads.
    SideSettings w;
    w.present = 1;
    w.values[0] = 1;
    w.values[2] = -3;
    w.firstFlag = 1;
    w.smallValue = -2;
    w.amounts[1] = 123456;
    MemoryStream s(64);
    w.write(s);
    s.seek(0, kSeekStart);
    SideSettings r;
    ASSERT_TRUE(r.read(s, kCurrentDataVersion));
    EXPECT_EQ(0, std::memcmp(&r, &w, sizeof r));
}

TEST(LegacyLevel, OldSkillLevelsMoveUp) {
    struct Case {
        int32_t version, level, expected;
    };
    for (const Case& c : {Case{24, 0, 1}, Case{24, 1, 3}, Case{24, 2, 4}, Case{25, 1, 1}, Case{87, 2, 3},
                          Case{88, 2, 2}}) {
        GameFiles::fileVersion = c.version;
        int32_t level = c.level;
        upgradeLegacyLevel(level);
        EXPECT_EQ(level, c.expected) << c.version << " " << c.level;
    }
    GameFiles::fileVersion = kCurrentDataVersion;
}

TEST_F(GameFilesTest, SaveReplacesTheOldFileOnlyWhenTheNewOneIsComplete) {
    writeAll(path("keep.bts"), {'o', 'l', 'd'});
    game.battle = true;
    game.battleStateFails = true;
    EXPECT_FALSE(game.saveGame("keep", kFileSavedBattle, true));
    EXPECT_FALSE(game.lastFileError.empty()) << "a failed save says so";
    EXPECT_EQ(readAll(path("keep.bts")), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(fileCount(), 1u) << "no temporary file is left behind";

    game.battleStateFails = false;
    ASSERT_TRUE(game.saveGame("keep", kFileSavedBattle, true));
    EXPECT_TRUE(game.lastFileError.empty());
    EXPECT_EQ(fileCount(), 1u);
    MemoryStream out(16);
    uint32_t kind = 0;
    EXPECT_TRUE(load("keep.bts", out, kind));

    // A target that cannot be replaced (a folder in the way) fails and leaves nothing.
    fs::create_directory(path("blocked.bts"));
    writeAll(path("blocked.bts/inside"), {1});
    EXPECT_FALSE(game.saveGame("blocked", kFileSavedBattle, true));
    EXPECT_TRUE(fs::is_directory(path("blocked.bts")));
    EXPECT_EQ(fileCount(), 2u);
}

TEST_F(GameFilesTest, SaveNamesCannotLeaveTheirFolder) {
    for (const char* name : {"../escape", "a/b", "/tmp/elsewhere"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(game.saveGame(name, kFileSavedBattle, true));
    }
    EXPECT_FALSE(fs::exists(fs::path(folder).parent_path() / "escape.bts"));
    EXPECT_EQ(fileCount(), 0u);
}

TEST_F(GameFilesTest, AFileGivenAwayCarriesOnlyTheReceiversPasswordDigest) {
    for (uint32_t kind : {uint32_t(kFileSavedBattle), uint32_t(kFileTurn)}) {
        SCOPED_TRACE(kind);
        FilePath written;
        ASSERT_TRUE(game.saveGameFile("given", kind, 3, true, &written));
        std::vector<uint8_t> bytes = readAll(written.path);
        if (kind == kFileTurn) {  // a checksum as writeTurnFile appends it
            MemoryStream t(16);
            t.write(bytes.data(), static_cast<uint32_t>(bytes.size()));
            uint32_t crc = t.crc32(0);
            for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(crc >> (8 * i)));
        }
        MemoryStream file(16), stripped(16);
        file.write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        ASSERT_TRUE(copyWithoutPasswordDigest(file, 1, stripped));
        std::string asText(reinterpret_cast<const char*>(stripped.data()), stripped.size());

        const std::string name = std::string("stripped.") + gameFileExtension(kind);
        writeAll(path(name), std::vector<uint8_t>(stripped.data(), stripped.data() + stripped.size()));
        TestGame reader;
        MemoryStream in(16);
        bool compressed = false;
        uint32_t readKind = 0;
        ASSERT_TRUE(reader.loadGameFile(FilePath(path(name)), in, compressed, readKind)) << "checksum redone";
        // The body is handed over as unpacked, not packed again at full
        // effort (seconds for a body that unpacks large); the flag says so.
        EXPECT_FALSE(compressed);
        EXPECT_EQ(stripped.data()[20], 0);
        ASSERT_TRUE(reader.readScenarioBlocks(in));
        GameBodyInfo info;
        reader.readGameBody(in, compressed, readKind, false, 0, info);
        EXPECT_EQ(info.hadPlayerBlock, 1);
        EXPECT_EQ(reader.passwordDigest[0], digestOf("blue"));
        EXPECT_EQ(reader.passwordDigest[1], "");
    }
}

// A body larger than the copy may carry is not unpacked to its end, whether
// the file holds it packed or not.
TEST_F(GameFilesTest, AFileGivenAwayIsRefusedWhenItsBodyIsLargerThanTheCopyCarries) {
    for (bool packed : {true, false}) {
        SCOPED_TRACE(packed);
        FilePath written;
        ASSERT_TRUE(game.saveGameFile("given", kFileSavedBattle, 3, packed, &written));
        std::vector<uint8_t> bytes = readAll(written.path);
        MemoryStream file(16), out(16);
        file.write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        EXPECT_FALSE(copyWithoutPasswordDigest(file, 1, out, 64));
        EXPECT_TRUE(copyWithoutPasswordDigest(file, 1, out));
    }
}

TEST_F(GameFilesTest, LoadGameReadsSetupDataOrTheFileByPlayMode) {
    game.battle = true;
    FilePath written;
    ASSERT_TRUE(game.saveGameFile("net", kFileSavedBattle, 3, true, &written));
    const auto bytes = readAll(written.path);
    struct Case {
        bool fromSetupData;
        uint32_t playMode;
        bool loaded;
    };
    // A saved battle as set-up data is read as "bts" only in continuous network
    // play, and there only with a connection; from its file it loads.
    for (const Case& c : {Case{true, 6, false}, Case{true, 0, false}, Case{false, 0, true}}) {
        SCOPED_TRACE(std::to_string(c.fromSetupData) + " " + std::to_string(c.playMode));
        TestGame reader;
        reader.setStoredPlayMode(c.playMode);
        if (c.fromSetupData) {
            reader.setupData = std::make_unique<MemoryStream>(16);
            reader.setupData->write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        } else {
            reader.filePath = written;
        }
        uint32_t kind = 99;
        EXPECT_EQ(reader.loadGame(51, kind), c.loaded);
        EXPECT_EQ(kind, kFileSavedBattle);
        EXPECT_EQ(reader.readBack, c.loaded ? "battle-state-bytes" : "");
    }
}

TEST_F(GameFilesTest, APlayerBlockNamingAThirdSideIsRefused) {
    game.localSide = 3;  // only two bits: a hostile file can hold 2 or 3
    ASSERT_TRUE(game.saveGame("side", kFileSavedBattle, false));
    TestGame reader;
    MemoryStream in(16);
    bool compressed = false;
    uint32_t kind = 0;
    ASSERT_TRUE(reader.loadGameFile(FilePath(path("side.bts")), in, compressed, kind));
    ASSERT_TRUE(reader.readScenarioBlocks(in));
    GameBodyInfo info;
    EXPECT_FALSE(reader.readGameBody(in, compressed, kind, false, 0, info));
    EXPECT_EQ(reader.localSide, 0u);
}

// The turn state an e-mail turn file hands on, and how the opponent's copy reads it:
// 7 arrives as 3 with the set-up read as built in memory (the purchased forces).
TEST_F(GameFilesTest, ATurnFileHandsOnTheNextTurnStateAndSevenArrivesAsThree) {
    struct Case {
        uint32_t current;
        bool sidePresent;  // the side that plays next still has to buy
        uint32_t written, read;
        uint8_t fromMemory;
    };
    const Case cases[] = {
        {0, false, 1, 1, 0}, {1, false, 2, 2, 0}, {2, false, 3, 3, 0}, {3, false, 3, 3, 0},
        {4, false, 5, 5, 0}, {5, false, 6, 6, 0}, {6, false, 7, 3, 1}, {6, true, 8, 8, 0},
        {7, false, 3, 3, 0}, {8, false, 7, 3, 1}, {9, false, 3, 3, 0}, {200, false, 3, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.current) + (c.sidePresent ? " present" : ""));
        TestGame writer;
        writer.userFolders.assign(6, FilePath(folder, true));
        writer.localSide = 1;  // flips to 0 before the state is chosen
        writer.setStoredPlayMode(3);
        writer.turnState = c.current;
        writer.sideSettings[0].present = c.sidePresent ? 1 : 0;
        writer.writeTurnFile("state");
        ASSERT_EQ(writer.turnFileWritten, 1);
        EXPECT_EQ(writer.turnState, c.written);

        TestGame reader;
        MemoryStream in(16);
        bool compressed = false;
        uint32_t kind = 0;
        ASSERT_TRUE(reader.loadGameFile(FilePath(path("state.ema")), in, compressed, kind));
        ASSERT_TRUE(reader.readScenarioBlocks(in));
        GameBodyInfo info;
        ASSERT_TRUE(reader.readGameBody(in, compressed, kind, false, 0, info));
        EXPECT_EQ(reader.turnState, c.read);
        EXPECT_EQ(info.fromMemory, c.fromMemory);
        EXPECT_EQ(reader.storedPlayMode(), 3u) << "a turn file is e-mail play";
        EXPECT_EQ(reader.localSide, 0u);
    }
}

// Below data version 57 the player block holds the skill level in two bits and a spare
// bit; the level then moves up to today's scale.
TEST_F(GameFilesTest, PlayerBlocksBeforeVersion57HoldTwoSkillBits) {
    struct Case {
        int32_t version;
        uint8_t packed;  // side (2 bits), play mode (3), skill (2 or 3), spare
        uint32_t side, mode, skill;
    };
    const Case cases[] = {
        {56, 0b01'010'10'1, 1, 2, 3},   // skill 2, spare bit set: 2 moves up to 3
        {56, 0b00'001'01'1, 0, 1, 1},   // skill 1 stays 1
        {57, 0b01'010'101, 1, 2, 6},    // three bits: 5, moved up to 6
        {88, 0b01'010'101, 1, 2, 5},    // the current scale
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        MemoryStream body(512);
        body.writeZeros(277);
        writeU8(body, 0);  // no further filler
        writeU8(body, 1);  // the player block
        writeU8(body, c.packed);
        body.writeString("blue");
        body.writeString("red");
        writeU8(body, 4);  // turn state
        writeU8(body, 2);  // no content
        writeU8(body, 0);  // no campaign
        body.writeZeros(200);
        body.seek(0, kSeekStart);
        GameFiles::fileVersion = GameFiles::headerVersion = c.version;
        TestGame reader;
        GameBodyInfo info;
        ASSERT_TRUE(reader.readGameBody(body, false, kFileSavedBattle, false, 0, info));
        EXPECT_EQ(reader.localSide, c.side);
        EXPECT_EQ(reader.storedPlayMode(), c.mode);
        EXPECT_EQ(reader.skillLevel(), c.skill);
        EXPECT_EQ(reader.passwordDigest[0], "blue");
        EXPECT_EQ(reader.passwordDigest[1], "red");
        EXPECT_EQ(info.contentKind, 2);
        EXPECT_EQ(body.tell(), 277u + 1 + 1 + 1 + 6 + 5 + 1 + 1 + 1);
    }
    GameFiles::fileVersion = GameFiles::headerVersion = kCurrentDataVersion;
}

// The prologue's fields at their offsets and the filler lengths, by the numbers of the
// layout rather than by a round trip.
TEST_F(GameFilesTest, PrologueOffsetsAndFillerLengthsAreThoseOfTheLayout) {
    game.moduleRequirements.required = {6};
    game.sideSettings[1].present = 1;
    ASSERT_TRUE(game.saveGameFile("layout", kFileSavedBattle, 3, true, nullptr));
    const auto b = readAll(path("layout.bts"));
    ASSERT_GT(b.size(), 60u);
    EXPECT_EQ(0, std::memcmp(b.data(), kGameFileSignature, 16));
    EXPECT_EQ(b[16], 6) << "format byte";
    EXPECT_EQ(b[17], kFileSavedBattle) << "kind";
    EXPECT_EQ(b[18], kCurrentDataVersion & 0xFF);
    EXPECT_EQ(b[19], kCurrentDataVersion >> 8) << "the data version, little-endian";
    EXPECT_EQ(b[20], 1) << "body flag";
    const std::vector<uint8_t> modules = {0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 6, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 21, b.begin() + 30), modules);
    EXPECT_EQ(b[30], 0) << "campaign flag";
    for (size_t i = 31; i < 38; ++i) EXPECT_EQ(b[i], 0) << "seven zeros at " << i;
    EXPECT_EQ(b[38], 0) << "side 0 absent";
    EXPECT_EQ(b[39], 1) << "side 1 present, 21 bytes";
    const size_t afterPrologue = 39 + 21;
    uint32_t headerLength = 0;
    std::memcpy(&headerLength, &b[afterPrologue], 4);
    EXPECT_EQ(headerLength, 0u) << "no scenario header yet";

    // Filler: 277 bytes, a count n below 94 and n bytes; the trailer block: 200 zeros
    // and 50 to 89 bytes.
    std::set<uint32_t> counts, tails;
    for (int i = 0; i < 300; ++i) {
        MemoryStream f(512);
        GameFiles::writeRandomFiller(f);
        ASSERT_GE(f.size(), 278u);
        const uint32_t n = f.data()[277];
        EXPECT_LT(n, 94u);
        EXPECT_EQ(f.size(), 278u + n);
        counts.insert(n);
        f.seek(0, kSeekStart);
        EXPECT_TRUE(GameFiles::skipRandomFiller(f));
        EXPECT_EQ(f.remaining(), 0u);

        MemoryStream t(512);
        GameFiles::writeFillerBlock(t);
        ASSERT_GE(t.size(), 250u);
        EXPECT_LE(t.size(), 289u);
        for (uint32_t k = 0; k < 200; ++k) ASSERT_EQ(t.data()[k], 0) << k;
        tails.insert(t.size() - 200);
    }
    EXPECT_GT(counts.size(), 30u) << "the count varies";
    EXPECT_GT(tails.size(), 15u);
}

// Set-up data whose side still has to buy: in network play only the local side counts
// and the host hands the set-up on as a scenario; in e-mail play the data is kept and
// loading goes on with a false result; elsewhere either side counts.
TEST_F(GameFilesTest, SetUpDataWithAPendingPurchaseIsRoutedByPlayMode) {
    struct Case {
        const char* what;
        uint32_t playMode, localSide, presentSide;
        bool loaded, sent, kept;
    };
    const Case cases[] = {
        {"network, the local side buys", 4, 1, 1, false, true, true},
        {"network, only the other side buys", 4, 1, 0, true, false, false},
        {"continuous network, the local side buys", 6, 0, 0, false, true, true},
        {"e-mail play", 3, 0, 1, false, false, true},
        {"local play, either side", 0, 0, 1, false, true, true},
        {"two players at one computer", 2, 1, 0, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestGame writer;
        writer.userFolders.assign(6, FilePath(folder, true));
        writer.sideSettings[c.presentSide].present = 1;
        FilePath written;
        ASSERT_TRUE(writer.saveGameFile("buy", kFileScenario, 3, true, &written));
        const auto bytes = readAll(written.path);

        TestGame reader;
        reader.setStoredPlayMode(c.playMode);
        reader.localSide = c.localSide;
        reader.setupData = std::make_unique<MemoryStream>(16);
        reader.setupData->write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        uint32_t kind = 99;
        EXPECT_EQ(reader.loadGame(51, kind), c.loaded);
        EXPECT_EQ(kind, kFileScenario);
        EXPECT_EQ(reader.setupsSent, c.sent ? 1 : 0);
        EXPECT_EQ(reader.setupData != nullptr, c.kept);
        if (c.kept && c.sent) {
            EXPECT_EQ(reader.setupData->tell(), 0u) << "rewound for the purchase";
        }
        EXPECT_EQ(reader.sideSettings[c.presentSide].present, 1);
    }
}

}  // namespace
