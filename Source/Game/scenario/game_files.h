// Game files: the one layout of every scenario, saved battle, e-mail turn file
// and campaign. This holds the layout's own parts (signature, prologue, kind
// table, side purchase settings, random filler, player block, body framing and
// compression, trailer, turn-file checksum), the safe save through a temporary
// file and a rename, and the loader that walks a game file's blocks.
//
// What lies inside the blocks belongs to the subsystems that own the data: the
// battle state, the campaign, the map, the plans, the mission data and the
// rosters are read and written through the GameFileHost the files are made
// with, which the game application implements. The header block's bytes are
// kept as read and written back as they are.
#pragma once

#include "scenario/content_modules.h"
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/io/file_path.h"
#include "core/io/stream.h"

// The newest data version; every writer writes it. From kWholeDigestVersion on
// the player block's password digests are whole (64 hexadecimal digits); older
// files hold the digest text cut at its first zero byte, which is still read and
// compared, for those files only. From 157 on target references store 32-bit
// object ids; from 158 four journal records have their corrected layouts; from
// 159 the saved battle keeps its forces, its computer player, every generator
// of its draws and the mission's intelligence share; from 160 it keeps its field
// works, its crew-served pieces and its flavor objects' headings; from 161 its
// batteries and aircraft, its smoke's motion and the units that called the
// rounds still due; from 162 the rubble piles of its fallen buildings, the
// computer groups' route searches under way, the vehicles' last hits and the
// concealment timers; from 165 the vehicles' sway and recoil springs and their
// crews' waits whole; from 166 a network copy's pause time of the host's and
// whether its set-up's works are in the map; from 167 what its crews' tasks
// were worth; from 168 each side's map edge of the mission; from 169 its
// soldiers' times of their last walk to a gunner's place; from 170, with a
// player on each side, the options of the player not at the controls; from 171
// its trenches without fortifications in their own place after the flag; from
// 172 the time each vehicle's next threat reaction was brought forward to and
// the state of the generator hits on vehicles draw from; from 173 each
// vehicle's fire spots.
constexpr int32_t kCurrentDataVersion = 173;
constexpr int32_t kWholeDigestVersion = 156;
// The format byte of the prologue.
constexpr uint8_t kGameFileFormat = 6;
// Largest game file the loader accepts (the whole file is read into memory).
constexpr uint32_t kMaxGameFileBytes = 256u << 20;
// Largest decompressed body the loader accepts (and the saver writes): a battle's
// state grows with its map, about 24 MiB for a 1 km square and 91 MiB for 2 km,
// and decoding stops here, so a small hostile file cannot grow without end.
constexpr uint32_t kMaxGameBodyBytes = 128u << 20;

// File kinds of the prologue's kind byte.
enum GameFileKind : uint32_t {
    kFileScenario = 0,       // "btt"
    kFileSetupBattle = 1,    // "btb": saved during the set-up phase
    kFileSavedBattle = 2,    // "bts"
    kFileTurn = 3,           // "ema": e-mail turn file
    kFileCampaign = 4,       // "cam"
    kFilePreferences = 5,    // "pfc" (extension only)
    kFileText = 6,           // "txt" (extension only)
    kFileXml = 7,            // "xml" (extension only)
};

struct GameFileKindRow {
    uint32_t kind;
    char extension[8];  // zero-padded
};
extern const GameFileKindRow gameFileKindTable[8];
// The extension of a kind ("" for a kind outside the table).
const char* gameFileExtension(uint32_t kind);

// The 16 bytes that open every game file.
extern const uint8_t kGameFileSignature[16];

// Longest name the save screen lets the player type.
constexpr size_t kMaxSaveNameLength = 125;
// Why a name the player typed cannot name a saved game or a turn file ("" when
// it can): it must be a plain file name of at most kMaxSaveNameLength bytes that
// begins with neither ".", " " nor "-" (a hidden file, a name that looks blank,
// one a command line takes for an option) and holds no "/", "\", ":" nor
// control character (a newline included).
std::string saveNameFault(const std::string& name);
bool isSaveName(const std::string& name);

// The purchase settings of a side in a generated battle. A present record means
// that the side still has to buy its force.
struct SideSettings {
    uint8_t present = 0;
    int32_t values[5] = {};  // side, force row and three selections (one byte each in the file)
    uint8_t firstFlag = 0;
    int32_t amounts[3] = {};
    int32_t smallValue = 0;  // one byte in the file
    uint8_t secondFlag = 0;

    void write(Stream& stream) const;
    // Reads by GameFiles::fileVersion. False when the stream ends inside the record.
    bool read(Stream& stream);
    bool read(Stream& stream, int32_t dataVersion);
};

// Raises a skill level stored by an older program to today's scale (by
// GameFiles::fileVersion): at version 24 or below +1 and another +1 from 2 up;
// at versions 25 to 87 +1 from 2 up.
void upgradeLegacyLevel(int32_t& level);

// A prologue as read, without touching the program's state.
struct GameFilePrologue {
    uint32_t kind = 0;
    int32_t version = 0;
    bool bodyCompressed = false;
    ModuleRequirements modules;
    uint8_t campaignFlag = 0;
    SideSettings sideSettings[2];
    // How far a failed read got: the kind byte and the version are known.
    bool kindRead = false;
    bool versionRead = false;
    // Why the read failed (null after a success).
    const char* fault = nullptr;
};

// Reads a prologue; false on a wrong signature or format byte, an unknown kind, a kind
// whose extension is not `extension` (when given), a version above the newest, or a
// stream that ends inside it.
bool parseGameFilePrologue(Stream& stream, GameFilePrologue& out, int32_t expectedFormat = -1,
                           const char* extension = nullptr);

// Copies a whole game file (from its start) into `out` with the password digest
// of `side` emptied, so a file handed to the other player never carries it. False
// when the file cannot be parsed or its body unpacks to more than maxBody
// bytes. The body is copied unpacked (the prologue's flag cleared): packing it
// again cost seconds for a large one.
bool copyWithoutPasswordDigest(Stream& file, uint32_t side, MemoryStream& out,
                               uint32_t maxBody = kMaxGameBodyBytes);

// What the loader learnt from a body.
struct GameBodyInfo {
    uint8_t contentKind = 2;
    uint8_t fromMemory = 0;
    uint8_t hadPlayerBlock = 0;
    uint8_t campaignFollows = 0;
};

// What the game files ask of the program around them: the stored play mode and
// skill level, the battle, the campaign and the editor, the connection, and the
// readers and writers of the blocks that other subsystems own. Every answer
// defaults to "absent" (the play mode and skill level are kept here).
class GameFileHost {
public:
    GameFileHost() = default;
    GameFileHost(const GameFileHost&) = delete;
    GameFileHost& operator=(const GameFileHost&) = delete;
    virtual ~GameFileHost() = default;

    // ---- Fields kept by the options record ----
    virtual uint32_t storedPlayMode() const { return playModeValue; }
    virtual void setStoredPlayMode(uint32_t mode) { playModeValue = mode; }
    virtual uint32_t skillLevel() const { return skillLevelValue; }
    virtual void setSkillLevel(uint32_t level) { skillLevelValue = level; }
    bool isNetworkPlay() const { return storedPlayMode() == 4 || storedPlayMode() == 6; }

    // ---- The battle, the campaign, the editor and the connection ----
    virtual bool battleExists() const { return false; }
    // Phase kind of the battle's current phase (0 set-up, 1 orders, 2 execution).
    virtual int32_t battlePhaseKind() const { return -1; }
    virtual bool writeBattleState(Stream&) { return false; }
    virtual bool readBattleState(Stream&, uint32_t /*firstPhase*/) { return false; }
    virtual void swapPlayers() {}
    virtual bool campaignExists() const { return false; }
    virtual bool writeCampaign(Stream&) { return false; }
    virtual bool readCampaign(Stream&) { return false; }
    // The next campaign battle's file (false: no campaign runs).
    virtual bool campaignBattleFile(MemoryStream&) { return false; }
    virtual bool editorOpen() const { return false; }
    virtual bool hasConnection() const { return false; }
    virtual bool isHost() const { return false; }
    virtual void sendSetupAsScenario() {}
    virtual void sendSetupAsSavedBattle() {}

    // ---- Set-up blocks (each stream holds exactly its block) ----
    virtual bool createBattle(uint32_t /*firstPhase*/) { return false; }
    // Seeds the new battle's generators from the scenario's map.
    virtual void seedBattle(uint32_t /*seed*/) {}
    virtual bool readMapBlock(Stream&, float& /*dx*/, float& /*dy*/) { return false; }
    virtual bool readPlanBlock(Stream&, float /*dx*/, float /*dy*/) { return false; }
    virtual bool readMissionData(Stream&, float /*dx*/, float /*dy*/) { return false; }
    virtual bool readRoster(Stream&, uint32_t /*side*/, bool /*placePurchased*/) { return false; }
    virtual void createSideEntities(uint32_t /*side*/, bool /*fromMemory*/) {}
    virtual bool readRemainingSetup(Stream&) { return false; }

private:
    uint32_t playModeValue = 0;
    uint32_t skillLevelValue = 0;
};

class GameFiles {
public:
    // Files with nothing around them (a writer of data, a reader in a test).
    GameFiles();
    explicit GameFiles(GameFileHost& host);
    GameFiles(const GameFiles&) = delete;
    GameFiles& operator=(const GameFiles&) = delete;
    ~GameFiles();

    GameFileHost& host() const { return *host_; }

    // ---- The data versions every reader consults (one set per program) ----
    static int32_t fileVersion;      // data version of the file being read
    static int32_t headerVersion;    // the prologue's version as read
    static int32_t versionOverride;  // -1 none; the newest while a battle is built from memory

    // ---- State of the current game ----
    ModuleRequirements moduleRequirements;
    std::unique_ptr<MemoryStream> scenarioHeaderBlock;  // the header block's bytes
    std::unique_ptr<MemoryStream> briefingBlock;        // kept as read, written back as is
    int32_t briefingVersion = 0;
    std::unique_ptr<MemoryStream> preparedState;        // set-up blocks of an e-mail game kept unread
    std::unique_ptr<MemoryStream> setupData;            // a whole game file to start the next game from
    uint8_t setupFromMemory = 0;
    SideSettings sideSettings[2];
    std::string passwordDigest[2];
    // The data version of the file the digests came from: below
    // kWholeDigestVersion a digest may be the old cut text.
    int32_t passwordDigestVersion = kCurrentDataVersion;
    // Whether a typed password opens the side with this stored digest.
    bool passwordOpens(const std::string& typed, uint32_t side) const;
    uint32_t turnState = 0;
    uint32_t localSide = 0;
    FilePath filePath;
    // The user folders by number (3 saved games, 5 turn files, ...).
    std::vector<FilePath> userFolders;
    uint8_t turnFileWritten = 0;
    uint8_t damagedTurnFileNotice = 0;
    uint8_t createSideOneFirst = 0;
    // Why the last save or load failed (empty after a success), for the notice.
    std::string lastFileError;
    // The kind of the file whose body is being read, so that a block reader's
    // notice names it as the player knows it (a turn file is no saved battle).
    uint32_t bodyKind = 0;

    // ---- Prologue ----
    static void writeFileSignature(Stream& stream);
    static bool checkFileSignature(Stream& stream);
    void writeGameFileHeader(Stream& stream, uint32_t kind, bool bodyCompressed);
    // Reads and checks the prologue; expectedFormat below 0 means 6.
    bool readGameFileHeader(Stream& stream, const char extension[3], bool& bodyCompressed,
                            uint32_t& kind, int32_t expectedFormat = -1);

    // ---- Filler and player block ----
    static void writeRandomFiller(Stream& stream);  // 277 bytes, then u8 n and n bytes
    static void writeFillerBlock(Stream& stream);   // 200 zeros, then 50..89 random bytes
    static bool skipRandomFiller(Stream& stream);
    void writePlayerBlock(Stream& stream, bool turnFile);

    // ---- Saving ----
    // Writes the file through a temporary beside its target and renames it into
    // place: the old file stays whole unless the new one is complete. The name is
    // a plain file name (no folders). False (with lastFileError) on any failure.
    bool saveGameFile(const std::string& name, uint32_t kind, uint32_t folder, bool bodyCompressed,
                      FilePath* finalPath);
    bool saveGame(const std::string& name, uint32_t kind, bool bodyCompressed) {
        return saveGameFile(name, kind, 3, bodyCompressed, nullptr);
    }
    // An e-mail turn file for the opponent; the result is left in turnFileWritten.
    void writeTurnFile(const std::string& name);

    // ---- Loading ----
    // Reads a whole file into out and checks prologue and (turn files) checksum.
    bool loadGameFile(const FilePath& path, MemoryStream& out, bool& bodyCompressed, uint32_t& kind);
    // The header and briefing blocks.
    bool readScenarioBlocks(Stream& stream);
    // From the body flag on: body, player block, content, trailer. `file` is
    // positioned at the body; the campaign (when one follows) is read from it.
    bool readGameBody(Stream& file, bool bodyCompressed, uint32_t kind, bool fromSetupData,
                      uint32_t firstPhase, GameBodyInfo& info);
    // Builds the game from the current source (campaign, setupData or filePath).
    // False when the game is not built: refused (lastFileError says why), or held
    // back on purpose (a purchase to make first; lastFileError stays empty).
    bool loadGame(uint32_t firstPhase, uint32_t& kind);
    // The four set-up blocks into the new battle.
    bool readScenarioSetup(Stream& stream, bool fromMemory);
    // Reads the player block after its leading 1.
    bool readPlayerBlock(Stream& body, uint32_t kind, bool fromSetupData, GameBodyInfo& info);

private:
    // Writes the kept header bytes (an empty block when none are kept).
    bool writeScenarioHeader(Stream& stream);
    // Keeps the header block of `length` bytes.
    bool readScenarioHeader(Stream& stream, uint32_t length);

    enum class LoadOutcome : uint8_t { kLoaded, kHeldBack, kRefused };
    LoadOutcome loadGameFromSource(uint32_t firstPhase, uint32_t& kind, std::string& source);
    // Keeps the first reason a load stops for and answers false.
    bool refuseLoad(const std::string& reason);
    // The buffer a game's body is written into or unpacked into: the one kept
    // from the last save or load (emptied, at least `capacity` bytes), or a new
    // one. A battle's body is tens of MiB, and a new buffer that size costs the
    // faulting-in of every page again at each save and load.
    std::unique_ptr<MemoryStream> takeBodyBuffer(uint32_t capacity);
    // Kept for the next save or load, unless it has grown beyond what is worth holding.
    void keepBodyBuffer(std::unique_ptr<MemoryStream> body);

    // With no host given, the files keep one of their own that answers "absent".
    std::unique_ptr<GameFileHost> ownHost_;
    GameFileHost* host_;
    std::string loadFault;
    std::unique_ptr<MemoryStream> keptBody;
};

