// The game start sequence: the phase row each start command loads with, the
// way back to the main menu when nothing can be built, the first screens of a
// new e-mail game, the client's one request for the reinforcement times, and a
// campaign battle chosen by hand, which is loaded only to be inspected.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/core_system.h"
#include "app/game_app.h"
#include "support/game_doubles.h"
#include "support/temp_folder.h"
#include "net/loopback_pair.h"
#include "app/start_sequence.h"
#include "battle/ai/ai_player.h"
#include "battle/ai/battle_ai_world.h"
#include "battle/battle.h"
#include "scenario/mission_data.h"
#include "journal/battle_environment.h"
#include "core/io/stream.h"
#include "editor/scenario_editor.h"
#include "frontend/front_end_host.h"
#include "frontend/front_end_screens.h"
#include "scenario/campaign_script.h"

namespace {

namespace fs = std::filesystem;

// Writes the game files the tests load: a saved battle carries a short battle
// state; a scenario of an e-mail game carries its set-up blocks unread.
class FileWriter : public testsupport::GameFilesDouble {
public:
    bool battle = false;

protected:
    bool battleExists() const override { return battle; }
    int32_t battlePhaseKind() const override { return battle ? 1 : -1; }
    bool writeBattleState(Stream& s) override {
        s.writeString("state");
        return true;
    }
};

// Tears the current battle down and frees it.
void discardBattle() {
    if (Battle* b = battleInstance) {
        b->destroy();
        delete b;
        battleInstance = nullptr;
    }
}

// The game application with the battle's own reader in place: reading a battle
// state builds a Battle and remembers the phase row the loader asked for.
class TestApp : public GameApp {
public:
    TestApp() : GameApp(GameApp::FieldsOnly{}) {}
    std::vector<uint32_t> phases;
    using GameApp::readMissionData;

protected:
    bool readBattleState(Stream& s, uint32_t firstPhase) override {
        phases.push_back(firstPhase);
        discardBattle();
        new Battle(firstPhase);
        std::string state;
        return s.readString(state) && state == "state";
    }
};

// The newest layout of a scenario header with the given side byte.
std::vector<uint8_t> headerBytes(uint8_t side) {
    MemoryStream s(256);
    writeU8(s, 3);
    writeU8(s, 5);
    writeU8(s, 1);
    writeU8(s, 2);
    s.writeString("title");
    s.writeString("description");
    writeU32(s, 0);  // no preview image
    s.writeString("");
    writeU8(s, 1);
    writeU32(s, 1);
    s.writeString("keyword");
    writeU8(s, 5);      // month
    writeU16(s, 1944);  // year
    writeU8(s, 0);      // region
    writeU8(s, 6);      // day
    writeU16(s, 360);   // time of day
    writeU16(s, 30);    // game length
    writeU8(s, 1);      // weather
    writeU8(s, 2);      // temperature
    writeU8(s, 3);      // ground condition
    writeU8(s, side);
    writeU16(s, 800);
    writeU16(s, 800);
    writeU8(s, 1);
    writeU8(s, 2);
    return std::vector<uint8_t>(s.data(), s.data() + s.size());
}

std::vector<uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

using apptest::findShown;

// The receiving end of a connection: collects the codes of complete messages.
class Peer : public testsupport::SessionDouble {
public:
    std::vector<uint16_t> codes;
    // Polls until `count` messages arrived, then a little longer for any more.
    void collect(size_t count) {
        loopback::waitFor([&] {
            poll();
            return codes.size() >= count;
        }, 400);
        for (int i = 0; i < 20; ++i) {
            usleep(500);
            poll();
        }
    }
    size_t count(uint16_t code) const { return size_t(std::count(codes.begin(), codes.end(), code)); }

private:
    void poll() {
        while (uint16_t code = receiveNetMessage()) codes.push_back(code);
    }
};

class StartSequenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!apptest::sharedGlContext()) GTEST_SKIP() << "no OpenGL context";
        ASSERT_TRUE(data.made());
        resetShellState();
        displayWidth = 1024;
        displayHeight = 768;
        GameFiles::fileVersion = kCurrentDataVersion;
        GameFiles::versionOverride = -1;
        new CoreSystem();
        app = new TestApp();
        writer.userFolders.assign(6, FilePath(folder, true));
    }
    void TearDown() override {
        if (!app) return;
        discardBattle();
        delete appHandler;
        delete currentCampaign;
        delete heldCampaign;
        heldCampaign = nullptr;
        delete scenarioEditor;
        delete coreSystem;
        resetShellState();
        GameFiles::versionOverride = -1;
    }

    // A saved battle played in `mode` by `side`.
    FilePath savedBattle(uint32_t mode, uint32_t side = 0) {
        writer.battle = true;
        writer.setStoredPlayMode(mode);
        writer.localSide = side;
        FilePath path;
        EXPECT_TRUE(writer.saveGameFile("battle " + std::to_string(mode), kFileSavedBattle, 3, false, &path));
        return path;
    }
    // A scenario of an e-mail game whose header names `headerSide`; the player
    // block makes `side` the local side.
    FilePath emailScenario(uint8_t headerSide, uint32_t side, bool purchasePending) {
        writer.battle = false;
        writer.setStoredPlayMode(3);
        writer.localSide = side;
        writer.turnState = 0;
        writer.sideSettings[side].present = purchasePending ? 1 : 0;
        const std::vector<uint8_t> header = headerBytes(headerSide);
        writer.scenarioHeaderBlock = std::make_unique<MemoryStream>(uint32_t(header.size()));
        writer.scenarioHeaderBlock->write(header.data(), uint32_t(header.size()));
        auto prepared = std::make_unique<MemoryStream>(64);
        for (int i = 0; i < 4; ++i) {
            MemoryStream block(8);
            writeU32(block, uint32_t(i));
            prepared->writeSubStream(block);
        }
        writer.preparedState = std::move(prepared);
        FilePath path;
        EXPECT_TRUE(writer.saveGameFile("email", kFileScenario, 3, false, &path));
        writer.preparedState.reset();
        writer.sideSettings[side] = SideSettings();
        return path;
    }
    // Runs one start from the state the frame hook leaves.
    void start(uint32_t command) {
        app->session.startCommand = command;
        app->session.startState = 5;
        app->advanceGameStart();
    }
    bool mainMenuShown() { return findShown<SplashScreen>(Widget::root()) != nullptr; }

    testsupport::TempDataFolder data{"brov-startseq"};  // resources and user folders
    const std::string folder = data.path();
    FileWriter writer;
    TestApp* app = nullptr;
};

TEST(ScenarioHeaderSide, IsReadAfterTheGroundConditionByTheLayoutOfEachVersion) {
    const std::vector<uint8_t> newest = headerBytes(1);
    // The oldest layouts: no keyword marker below 127, a single u16 for the date below 46.
    MemoryStream old(64);
    writeU32(old, 0);
    old.writeString("t");
    old.writeString("d");
    writeU32(old, 3);  // a preview image of three bytes
    writeU8(old, 9);
    writeU8(old, 9);
    writeU8(old, 9);
    old.writeString("");
    writeU16(old, 2);  // the date
    writeU8(old, 6);
    writeU16(old, 360);
    writeU16(old, 30);
    writeU8(old, 1);
    writeU8(old, 2);
    writeU8(old, 3);
    writeU8(old, 1);  // the side
    writeU16(old, 400);  // the map size
    writeU16(old, 400);
    writeU8(old, 0);  // the force ids
    writeU8(old, 9);
    const std::vector<uint8_t> oldest(old.data(), old.data() + old.size());

    struct Case {
        const std::vector<uint8_t>* bytes;
        uint32_t cut;  // bytes left off the end
        int32_t version;
        bool currentLayout;
        bool ok;
        uint8_t side;
    };
    for (const Case& c : {Case{&newest, 0, 155, false, true, 1}, Case{&newest, 0, 100, true, true, 1},
                          Case{&oldest, 0, 45, false, true, 1}, Case{&newest, 10, 155, false, false, 0},
                          Case{&oldest, 1, 45, false, false, 0}, Case{&newest, uint32_t(newest.size()), 155, false, false, 0}}) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " cut " << c.cut);
        uint8_t side = 7;
        EXPECT_EQ(scenarioHeaderSide(c.bytes->data(), uint32_t(c.bytes->size() - c.cut), c.version, c.currentLayout, side),
                  c.ok);
        if (c.ok) {
            EXPECT_EQ(side, c.side);
        }
    }
    // A keyword count far beyond the block stops at its end.
    std::vector<uint8_t> huge = newest;
    huge[4 + 7 + 13 + 4 + 2 + 1 + 0] = 0xFF;  // the count's low byte
    huge[4 + 7 + 13 + 4 + 2 + 1 + 3] = 0x7F;  // and its high byte
    uint8_t side = 0;
    EXPECT_FALSE(scenarioHeaderSide(huge.data(), uint32_t(huge.size()), 155, false, side));
}

TEST_F(StartSequenceTest, EachStartCommandLoadsASavedBattleInItsFirstPhaseRowAndStartsIt) {
    const FilePath path = savedBattle(0);
    struct Case {
        uint32_t command, row;
    };
    for (const Case& c : {Case{325, 51}, Case{326, 51}, Case{327, 5}, Case{328, 51}}) {
        SCOPED_TRACE(c.command);
        discardBattle();
        app->phases.clear();
        app->files.filePath = path;
        GameFiles::fileVersion = GameFiles::versionOverride = 100;
        start(c.command);
        EXPECT_EQ(app->phases, std::vector<uint32_t>{c.row});
        ASSERT_NE(battleInstance, nullptr);
        // Loading ended: the screen is built and the placeholder row gave way to
        // the first deployment row of continuous play.
        EXPECT_NE(battleInstance->gameScreen, nullptr);
        EXPECT_EQ(battleInstance->phase, c.row == 51 ? 1u : c.row);
        EXPECT_EQ(app->session.startState, 6u);
        EXPECT_EQ(app->progressScreen, nullptr) << "the progress screen is closed";
        EXPECT_EQ(app->progressPanel, nullptr);
        EXPECT_EQ(GameFiles::fileVersion, kCurrentDataVersion);
        EXPECT_EQ(GameFiles::versionOverride, kCurrentDataVersion);
        EXPECT_EQ(app->readAsCurrentVersion, 0u);
    }
}

TEST_F(StartSequenceTest, AStartCommandOutsideTheGamesReturnsToTheMainMenuWithoutLoading) {
    const FilePath path = savedBattle(0);
    for (uint32_t command : {0u, 324u, 330u}) {
        SCOPED_TRACE(command);
        app->files.filePath = path;
        start(command);
        EXPECT_TRUE(app->phases.empty());
        EXPECT_EQ(battleInstance, nullptr);
        EXPECT_EQ(app->session.startState, 0u);
        EXPECT_EQ(app->progressScreen, nullptr);
        EXPECT_TRUE(mainMenuShown());
    }
}

TEST_F(StartSequenceTest, AFailedLoadReturnsToTheMainMenuAndTellsAnyPeerOnce) {
    struct Case {
        const char* name;
        uint32_t mode;
        int connection;  // 0 none, 1 this side hosts, 2 this side joined
        size_t leaves;
    };
    for (const Case& c : {Case{"alone", 0, 0, 0}, Case{"host", 4, 1, 1}, Case{"client", 6, 2, 1},
                          Case{"connected, not network play", 2, 2, 0}}) {
        SCOPED_TRACE(c.name);
        loopback::Pair pair;
        ASSERT_TRUE(pair.ok());
        Peer peer;
        app->session.releaseConnections();
        if (c.connection == 1) {
            app->session.hostConnection = pair.host;
            peer.clientConnection = pair.client;
        } else {
            app->session.clientConnection = pair.client;
            peer.hostConnection = pair.host;
        }
        if (c.connection == 0) app->session.releaseConnections();
        app->setStoredPlayMode(c.mode);
        app->files.filePath = FilePath(folder + "/missing.bts");
        discardBattle();
        new Battle(51);  // left from before: it goes too
        start(326);
        EXPECT_EQ(battleInstance, nullptr);
        EXPECT_EQ(app->session.startState, 0u);
        EXPECT_EQ(app->progressScreen, nullptr);
        EXPECT_TRUE(mainMenuShown());
        EXPECT_EQ(findShown<NetworkHostScreen>(Widget::root()), nullptr);
        if (c.connection) {
            // A battle built in network play tells the peer so (message 17).
            const size_t built = c.leaves;
            peer.collect(c.leaves + built);
            EXPECT_EQ(peer.count(kNetLeave), c.leaves);
            EXPECT_EQ(peer.count(kNetBattleBuilt), built);
            EXPECT_EQ(peer.codes.size(), c.leaves + built);
        }
        app->session.releaseConnections();
    }
}

TEST_F(StartSequenceTest, ASavedContinuousNetworkBattleWithoutAConnectionIsOfferedForHosting) {
    app->files.filePath = savedBattle(6);
    app->session.receiver.pendingMessageCode = 9;
    start(326);
    EXPECT_EQ(battleInstance, nullptr);
    EXPECT_EQ(app->session.startState, 0u);
    EXPECT_NE(findShown<NetworkHostScreen>(Widget::root()), nullptr);
    EXPECT_EQ(app->session.receiver.pendingMessageCode, 0u);
}

TEST_F(StartSequenceTest, ANewEmailGameOpensTheFirstScreenOfTheSideThatPlays) {
    struct Case {
        const char* name;
        uint8_t headerSide;
        uint32_t localSide;
        bool fromMemory;
        bool purchasePending;
        bool saveScreen;
        uint32_t turnState;
    };
    for (const Case& c : {Case{"header names the local side", 1, 1, false, false, true, 0},
                          Case{"header names the other side", 0, 1, false, false, false, 1},
                          Case{"from memory, nothing to buy", 0, 0, true, false, true, 4},
                          Case{"from memory, purchase pending", 1, 1, true, true, false, 5}}) {
        SCOPED_TRACE(c.name);
        const FilePath path = emailScenario(c.headerSide, c.localSide, c.purchasePending);
        app->closeAllWindows();
        app->setStoredPlayMode(3);
        app->files.passwordDigest[c.localSide].clear();
        if (c.fromMemory) {
            const std::vector<uint8_t> bytes = readAll(path.path);
            app->files.setupData = std::make_unique<MemoryStream>(uint32_t(bytes.size()));
            app->files.setupData->write(bytes.data(), uint32_t(bytes.size()));
            app->files.setupFromMemory = 1;
        } else {
            app->files.filePath = path;
            app->files.setupFromMemory = 0;
        }
        start(325);
        EXPECT_EQ(app->files.localSide, c.localSide);
        EXPECT_EQ(app->session.startState, 7u);
        EXPECT_EQ(app->files.turnState, c.turnState);
        EXPECT_EQ(app->progressScreen, nullptr);
        EXPECT_EQ(battleInstance, nullptr);
        auto* save = findShown<SaveGameScreen>(Widget::root());
        auto* identity = findShown<PlayerIdentityScreen>(Widget::root());
        EXPECT_EQ(save != nullptr, c.saveScreen);
        EXPECT_EQ(identity != nullptr, !c.saveScreen);
        if (identity) {
            EXPECT_TRUE(identity->setting) << "the side has no password yet";
        }
        app->files.setupData.reset();
    }
}

// A battle whose set-up was built in memory (a force purchase, a generated
// battle) tells the battle its forces were bought, so that the computer spreads
// its own over its zone; the main menu ends that with the set-up data.
TEST_F(StartSequenceTest, ASetUpBuiltInMemoryIsABoughtBattleUntilTheMainMenu) {
    struct Route {
        const char* name;
        std::function<void()> start;
    };
    const Route routes[] = {
        {"force purchase", [&] { app->prepareSetupData(); }},
        {"quick battle",
         [&] {
             // The quick battle writes its scenario into the stream the game starts for it.
             ASSERT_NE(frontEndHost, nullptr);
             MemoryStream* stream = frontEndHost->startGeneratedScenario();
             ASSERT_NE(stream, nullptr);
             EXPECT_EQ(stream, app->files.setupData.get());
             EXPECT_EQ(stream->size(), 0u);
         }},
    };
    for (const Route& r : routes) {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(app->purchaseBattle());
        EXPECT_FALSE(battleEnv().purchaseBattle());
        r.start();
        EXPECT_TRUE(app->purchaseBattle());
        EXPECT_TRUE(battleEnv().purchaseBattle()) << "the battle asks the game";
        app->showMainMenu();
        EXPECT_FALSE(app->purchaseBattle());
        EXPECT_FALSE(battleEnv().purchaseBattle());
    }
}

// The mission's side exchange trades the sides' zones on every map; in a battle
// of bought forces each side's computer also takes the plan made for the zone
// it now holds. The network set-up carries the same setting.
TEST_F(StartSequenceTest, TheMissionsSideExchangeTradesTheComputersPlansOnlyInABoughtBattle) {
    for (bool bought : {false, true}) {
        SCOPED_TRACE(bought ? "bought" : "the author's");
        discardBattle();
        Battle* b = new Battle(1);
        app->files.setupFromMemory = bought ? 1 : 0;
        AiPlanData plans;
        AiPlan step;
        step.reset();
        AiPlanSet blue, red;
        blue.groups = {{step, step}};
        red.groups = {{step, step}, {step, step}, {step, step}};
        plans.sets[0].push_back(blue);
        plans.sets[1].push_back(red);
        MemoryStream block(256);
        writeAiPlanData(block, plans);
        block.rewind();
        ASSERT_TRUE(loadComputerPlans(*b, block, 0, 0));
        MemoryStream mission(4096);
        MissionData().write(mission, 1);
        mission.rewind();
        ASSERT_TRUE(app->readMissionData(mission, 0.0f, 0.0f));
        EXPECT_EQ(app->exchangeSides, 1);
        uint32_t sideZeroGroups = 0;
        b->computerPlayer->queues.forEach([&](uint32_t side, uint32_t, const auto&) { sideZeroGroups += side == 0; });
        EXPECT_EQ(sideZeroGroups, bought ? 3u : 1u);
    }
    app->files.setupFromMemory = 0;
    app->setSideSwapSetting(0);
    EXPECT_EQ(app->exchangeSides, 0);
    EXPECT_EQ(app->sideSwapSetting(), 0);
}

TEST_F(StartSequenceTest, ANetworkClientAsksForTheReinforcementTimesOncePerStartAndTheHostNever) {
    for (bool client : {true, false}) {
        SCOPED_TRACE(client ? "client" : "host");
        loopback::Pair pair;
        ASSERT_TRUE(pair.ok());
        Peer peer;
        app->session.releaseConnections();
        if (client) {
            app->session.clientConnection = pair.client;
            peer.hostConnection = pair.host;
        } else {
            app->session.hostConnection = pair.host;
            peer.clientConnection = pair.client;
        }
        app->files.filePath = savedBattle(4, client ? 1 : 0);
        for (int round = 1; round <= 2; ++round) {
            discardBattle();
            start(326);
            ASSERT_NE(battleInstance, nullptr);
            EXPECT_EQ(app->session.startState, 6u);
            peer.collect(client ? size_t(round) : peer.codes.size() + 1);
            EXPECT_EQ(peer.count(kNetAskReinforcementTimes), client ? size_t(round) : 0u);
        }
        app->session.releaseConnections();
    }
}

TEST_F(StartSequenceTest, ACampaignBattleChosenByHandIsInspectedAndTheCampaignGoesOn) {
    Campaign* running = new Campaign();
    app->files.filePath = savedBattle(0);
    app->session.startCommand = 329;
    app->resumeCampaignStart();
    EXPECT_EQ(app->phases, std::vector<uint32_t>{5});
    EXPECT_EQ(battleInstance, nullptr) << "the loaded battle is discarded";
    EXPECT_EQ(currentCampaign, running);
    EXPECT_EQ(heldCampaign, nullptr);
    EXPECT_EQ(app->progressScreen, nullptr);
    EXPECT_NE(findShown<PlayerOptionsScreen>(Widget::root()), nullptr);
}

TEST_F(StartSequenceTest, ACampaignBattleThatCannotBeLoadedEndsAtTheMainMenuAndTheNextStartWorks) {
    new Campaign();
    app->files.filePath = FilePath(folder + "/missing.btt");
    app->session.startCommand = 329;
    app->resumeCampaignStart();
    EXPECT_EQ(heldCampaign, nullptr);
    EXPECT_EQ(currentCampaign, nullptr) << "the main menu ends the campaign";
    EXPECT_EQ(battleInstance, nullptr);
    EXPECT_EQ(app->session.startState, 0u);
    EXPECT_TRUE(mainMenuShown());

    app->files.filePath = savedBattle(0);
    start(327);
    EXPECT_NE(battleInstance, nullptr);
    EXPECT_EQ(app->session.startState, 6u);
    EXPECT_EQ(currentCampaign, nullptr);
}

TEST_F(StartSequenceTest, ChoosingACampaignBattleWithoutACampaignStartsNothing) {
    app->files.filePath = savedBattle(0);
    app->session.startCommand = 329;
    app->resumeCampaignStart();
    EXPECT_TRUE(app->phases.empty());
    EXPECT_EQ(battleInstance, nullptr);
    EXPECT_TRUE(mainMenuShown());
}

TEST_F(StartSequenceTest, ATurnFileContinuesWithTheIdentityOfThePlayerWhoseTurnItIs) {
    struct Case {
        const char* name;
        uint32_t writerTurnState;  // the writer steps it on
        bool purchase;
        uint32_t turnState, startState;
        bool editor;
    };
    for (const Case& c : {Case{"orders to give", 0, false, 1, 7, false},
                          Case{"a force still to buy", 6, true, 8, 1, true}}) {
        SCOPED_TRACE(c.name);
        writer.battle = false;
        writer.localSide = 0;
        writer.turnState = c.writerTurnState;
        writer.sideSettings[1].present = c.purchase ? 1 : 0;
        writer.writeTurnFile("turn");
        ASSERT_EQ(writer.turnFileWritten, 1u);
        writer.sideSettings[1] = SideSettings();
        app->closeAllWindows();
        app->setStoredPlayMode(0);
        app->files.filePath = FilePath(folder + "/turn.ema");
        start(326);
        EXPECT_EQ(app->storedPlayMode(), 3u);
        EXPECT_EQ(app->files.localSide, 1u);
        EXPECT_EQ(app->files.turnState, c.turnState);
        EXPECT_EQ(app->session.startState, c.startState);
        EXPECT_EQ(app->progressScreen, nullptr);
        EXPECT_EQ(app->readAsCurrentVersion, 0u);
        EXPECT_NE(findShown<PlayerIdentityScreen>(Widget::root()), nullptr);
        EXPECT_EQ(scenarioEditor != nullptr, c.editor) << "the purchase of the local side opens under it";
        delete scenarioEditor;
    }
}

TEST_F(StartSequenceTest, APendingPurchaseOpensTheForcePurchaseOfItsSide) {
    struct Case {
        uint32_t mode, localSide, presentSide, side;
    };
    // Two players at one computer buy for the local side; against the computer
    // the side that still has to buy.
    for (const Case& c : {Case{2, 1, 0, 1}, Case{0, 1, 0, 0}, Case{0, 0, 1, 1}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " side " << c.presentSide);
        app->setStoredPlayMode(c.mode);
        app->files.localSide = c.localSide;
        app->files.sideSettings[c.presentSide].present = 1;
        app->files.setupData = std::make_unique<MemoryStream>(16);  // no game file: the load fails
        start(328);
        ASSERT_NE(scenarioEditor, nullptr);
        EXPECT_EQ(scenarioEditor->purchaseSide, &app->files.sideSettings[c.side]) << "the purchase of side " << c.side;
        EXPECT_EQ(scenarioEditor->purchaseFile, nullptr) << "only an own purchase gets the file";
        EXPECT_EQ(app->session.startState, 1u);
        EXPECT_EQ(app->progressScreen, nullptr);
        delete scenarioEditor;
        app->files.sideSettings[c.presentSide] = SideSettings();
        EXPECT_EQ(app->openForcePurchase(false), c.mode == 2 ? c.localSide : 1u) << "none present: side 1";
        delete scenarioEditor;
    }
}

}  // namespace
