// Shared pieces of the front-end screen tests: a host double that records what
// the screens ask of the application, game files written into a temporary
// folder, and the widget fixture of the toolkit tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/io/file_path.h"
#include "core/io/stream.h"
#include "frontend/front_end_host.h"
#include "scenario/game_files.h"
#include "scenario/scenario_header.h"
#include "support/temp_folder.h"
#include "ui/ui_test_support.h"

namespace fetest {

// A listener whose pending peer and addresses the test sets.
class ListenerDouble : public PeerListener {
public:
    bool listening = true;
    int32_t boundPort = 7023;
    std::vector<std::string> addressList{"192.168.1.2"};
    // Points at a flag that the test side owns. Left null, the listener never reports a peer.
    bool* peerWaiting = nullptr;
    bool isListening() const override { return listening; }
    int32_t port() const override { return boundPort; }
    const std::vector<std::string>& addresses() const override { return addressList; }
    // Consumes the flag, so setting it once yields exactly one peer: the first call returns true
    // and clears it, and the next returns false until the test sets it again.
    bool takePendingPeer() override {
        if (!peerWaiting || !*peerWaiting) return false;
        *peerWaiting = false;
        return true;
    }
};

// A connection whose state the test moves along.
class ConnectionDouble : public HostConnection {
public:
    // Both pointers are followed unchecked, so they must be set before the first poll() or
    // leave(). Pointing at outside values lets a test change the state and count the leaves while
    // a screen owns the connection.
    State* state = nullptr;
    int* leaves = nullptr;
    State poll() override { return *state; }
    void leave() override { ++*leaves; }
};

// Stands in for the application in the screen tests. Calls from a screen are answered from plain
// public fields that a test sets beforehand, and their effects land in counters, lists or the same
// fields, which the test reads afterwards. Some overrides do nothing because the tests need no
// effect from them.
class HostDouble : public FrontEndHost {
public:
    GameFiles files;
    FilePath shipped;
    // Slot 0 belongs to the saved games and slot 1 to the other kind, as rememberedSortChoice()
    // maps them.
    uint16_t sortChoice[2] = {0, 0};
    int framesDrawn = 0;
    bool cursorShown = true;
    // The pointers are kept for comparison only. A screen reports itself from its destructor, so
    // by the time a test looks, the object may be gone.
    std::vector<Widget*> closedLoadScreens;

    // Gives the folder numbers 0 to 7 an entry each, with an empty path until a fixture fills it.
    // The list modes use numbers up to 7, so fewer entries would put an index out of range.
    HostDouble() { files.userFolders.assign(8, FilePath()); }
    GameFiles& gameFiles() override { return files; }
    FilePath shippedScenarioFolder() override { return shipped; }
    // Hands out a reference, so what a screen writes through it is stored in sortChoice and
    // remembered for the next screen.
    uint16_t& rememberedSortChoice(SortMemory kind) override {
        return sortChoice[kind == SortMemory::SavedGames ? 0 : 1];
    }
    void drawFrameNow() override { ++framesDrawn; }
    void setCursorShown(bool shown) override { cursorShown = shown; }
    std::string forceBackgroundName(uint32_t side) override { return "background " + std::to_string(side); }
    std::string forceName(const std::string& key, uint32_t number) override {
        return key + " " + std::to_string(number);
    }
    void addModuleIcons(Widget*) override {}
    void loadGameScreenClosed(Widget* screen) override { closedLoadScreens.push_back(screen); }

    GameNames names;
    std::vector<std::string> savedNames;
    bool campaign = false;
    bool campaignSaved = true;
    int playerOptionsShown = 0;
    int abandoned = 0;
    GameNames currentGameNames() override { return names; }
    // Keeps the history of names and also updates the current one, so a following
    // currentGameNames() returns the name just saved.
    void setCurrentSavedName(const std::string& name) override {
        savedNames.push_back(name);
        names.savedName = name;
    }
    bool campaignRuns() override { return campaign; }
    void setCampaignSaved(bool saved) override { campaignSaved = saved; }
    void prepareBattleForSave() override {}
    float framesPerSecondOver(uint32_t) override { return 60.0f; }
    void resetFrameHistory(float) override {}
    void showPlayerOptionsScreen() override { ++playerOptionsShown; }
    int briefingsClosed = 0;
    void briefingClosed(uint32_t) override { ++briefingsClosed; }
    int resultsLeft = 0;
    void leaveBattleResults(Widget*) override { ++resultsLeft; }
    std::vector<uint32_t> gamesStarted;
    int32_t forceRow = 0;
    std::string storedPassword[2];
    int confirmed = 0, cancelled = 0;
    bool sound = true;
    void startChosenGame(uint32_t playMode) override { gamesStarted.push_back(playMode); }
    int32_t forceRowOfSide(uint32_t) override { return forceRow; }
    // The mask maps whatever side number arrives onto the two slots: sides 0 and 1 keep their own,
    // and 2 would share slot 0.
    bool sideHasPassword(uint32_t side) override { return !storedPassword[side & 1].empty(); }
    // The first password typed for a side is stored and accepted, and later ones must equal it.
    // With "alpha" stored for side 0, "beta" is refused there, while side 1 still accepts its own
    // first password.
    bool verifyOrSetPassword(const std::string& typed, uint32_t side) override {
        std::string& stored = storedPassword[side & 1];
        if (stored.empty()) {
            stored = typed;
            return true;
        }
        return stored == typed;
    }
    void identityConfirmed() override { ++confirmed; }
    void identityCancelled() override { ++cancelled; }
    bool soundOn() override { return sound; }
    void setSoundOn(bool on) override { sound = on; }
    void stopMusic() override {}

    // Network.
    bool listenerWorks = true;
    std::vector<std::string> listenerAddresses{"192.168.1.2"};
    bool peerWaiting = false;
    HostConnection::State connectionState = HostConnection::State::Connecting;
    int connectionLeaves = 0;
    std::vector<std::pair<uint32_t, uint16_t>> connectionsMade;
    JoinAddress join;
    // A listener is returned even when listenerWorks is false; the failure shows only through
    // isListening(). The flag and addresses are copied here, so later changes to them miss this
    // listener, while peerWaiting is shared by pointer and can be set at any time.
    std::unique_ptr<PeerListener> listenForPeer() override {
        auto listener = std::make_unique<ListenerDouble>();
        listener->listening = listenerWorks;
        listener->addressList = listenerAddresses;
        listener->peerWaiting = &peerWaiting;
        return listener;
    }
    // Records the target, then ties the new connection to this host's state and leave counter. All
    // connections share these two fields, and the host must outlive them.
    std::unique_ptr<HostConnection> connectToHost(uint32_t address, uint16_t port) override {
        connectionsMade.emplace_back(address, port);
        auto connection = std::make_unique<ConnectionDouble>();
        connection->state = &connectionState;
        connection->leaves = &connectionLeaves;
        return connection;
    }
    JoinAddress rememberedJoin() override { return join; }
    void rememberJoin(const JoinAddress& j) override { join = j; }

    // Options.
    int32_t camera = 0;
    int textReloads = 0;
    OptionChoices choices;
    int applied = 0;
    int32_t screenW = 1440, screenH = 900;
    bool multisampleExtension = true;
    bool ati = false;
    OptionChoices optionChoices() override { return choices; }
    // Stores the choices as well as counting, so a screen opened afterwards reads back through
    // optionChoices() what was applied.
    void applyOptionChoices(const OptionChoices& c) override {
        choices = c;
        ++applied;
    }
    void screenSize(int32_t& w, int32_t& h) override {
        w = screenW;
        h = screenH;
    }
    bool hasMultisampleExtension() override { return multisampleExtension; }
    bool atiGraphics() override { return ati; }
    int32_t cameraConfiguration() override { return camera; }
    void setCameraConfiguration(int32_t configuration) override { camera = configuration; }
    void reloadTextTables() override { ++textReloads; }
    void abandonGame() override { ++abandoned; }
};

// Installs a host double for one test.
class HostedUiFixture : public uitest::UiFixture {
protected:
    // The base fixture is set up first, and the host is installed before the test body runs, so a
    // screen created there finds it.
    void SetUp() override {
        UiFixture::SetUp();
        frontEndHost = &host;
    }
    // The reverse order matters: the host stays installed during the base teardown, so a screen
    // destroyed there can still call it. Clearing the pointer last keeps it from outliving the
    // host member.
    void TearDown() override {
        UiFixture::TearDown();
        frontEndHost = nullptr;
    }
    HostDouble host;
};

// The bytes of a game file up to and with its scenario header.
struct GameFileRecipe {
    // The defaults describe a scenario of the current data version without campaign data. A test
    // changes only the fields its case is about.
    uint32_t kind = kFileScenario;
    int32_t version = kCurrentDataVersion;
    uint8_t campaignFlag = 0;
    ModuleRequirements modules;
    // Header fields.
    std::string title;
    std::string description;
    int32_t battleType = 5;
    int32_t scenarioSize = 2;
    int32_t gameLength = 30;
    // Minutes since midnight: 660 / 60 = 11, thus eleven in the morning.
    int32_t timeOfDay = 660;
};

// Copies only the fields of the recipe; the rest of the header keeps the values a new
// ScenarioHeader has. Kept apart from gameFileBytes() so that a test can also measure the header
// alone.
inline void writeRecipeHeader(const GameFileRecipe& recipe, Stream& out) {
    ScenarioHeader header;
    header.title = recipe.title;
    header.description = recipe.description;
    header.battleType = recipe.battleType;
    header.scenarioSize = recipe.scenarioSize;
    header.gameLength = recipe.gameLength;
    header.timeOfDay = recipe.timeOfDay;
    header.write(out);
}

// Writes the parts in the order the reader expects them: signature, format, kind, version, module
// requirements, campaign flag, both sides' settings, then the header preceded by its length. The
// header comes last, so cutting bytes off the end always damages the header first.
inline std::vector<uint8_t> gameFileBytes(const GameFileRecipe& recipe) {
    MemoryStream s(1024);
    GameFiles::writeFileSignature(s);
    writeU8(s, kGameFileFormat);
    writeU8(s, static_cast<uint8_t>(recipe.kind));
    writeU16(s, static_cast<uint16_t>(recipe.version));
    writeU8(s, 0);
    recipe.modules.write(s);
    writeU8(s, recipe.campaignFlag);
    s.writeZeros(7);
    SideSettings().write(s);
    SideSettings().write(s);
    // The length stands in front of the header, so the header goes into a stream of its own first
    // to learn its size.
    MemoryStream header(256);
    writeRecipeHeader(recipe, header);
    writeU32(s, header.size());
    s.write(header.data(), header.size());
    return std::vector<uint8_t>(s.data(), s.data() + s.size());
}

// Returns true only if everything reached the file. The file is closed even after a short write,
// and a failing close counts as failure because buffered bytes may be written only then.
inline bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // An empty vector may have a null data pointer, so the write is skipped; opening with "wb" has
    // already made the empty file.
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace fetest
