/*
 * Answers the front-end screens by forwarding their calls to the game application, its options
 * record and the network session, and to globals such as coreSystem and battleInstance. Option
 * values leave as a copy through optionChoices and return through applyOptionChoices, which fills
 * the record before applying it. Game names and force rows are read afresh from the stored
 * scenario header. For network play two adapter classes wrap a listening socket and an outgoing
 * connection, and pass a connection to the session once it is made. Calls that use the core system
 * or the battle test the pointer first.
 */
#include "app/screens/front_end_link.h"

#include "app/frame_step.h"
#include "app/core_system.h"
#include "app/display_size.h"
#include "app/shell_state.h"
#include "engine/render/graphics_caps.h"
#include "audio/sound_system.h"
#include "app/game_app.h"
#include "battle/battle.h"
#include "net/net_messages.h"
#include "scenario/quick_battle_offers.h"
#include "net/socket.h"
#include "editor/scenario_editor.h"
#include "scenario/campaign_script.h"
#include "scenario/game_files.h"
#include "scenario/scenario_header.h"
#include "frontend/load_game/load_game_screen.h"

GameFiles& GameFrontEndLink::gameFiles() { return app.files; }

FilePath GameFrontEndLink::shippedScenarioFolder() {
    // The scenarios the data build ships lie in the data folder's "maps".
    FilePath folder;
    resolveDataPath(FilePath("Data/maps", true), folder);
    folder.isFolder = 1;
    return folder;
}

// The result refers into the options record, so a screen that assigns to it changes the setting
// directly. A kind other than SavedGames shares setting30.
uint16_t& GameFrontEndLink::rememberedSortChoice(SortMemory kind) {
    return kind == SortMemory::SavedGames ? app.options.setting29 : app.options.setting30;
}

// The leading :: picks the global function; without it the method would call itself without end.
void GameFrontEndLink::drawFrameNow() { ::drawFrameNow(); }

void GameFrontEndLink::setCursorShown(bool shown) { app.cursorShown = shown ? 1 : 0; }

std::string GameFrontEndLink::forceBackgroundName(uint32_t side) {
    std::string name;
    app.forceBackgroundImage(side, name);
    return name;
}

std::string GameFrontEndLink::forceName(const std::string& key, uint32_t number) {
    return app.forceName(key, number, false);
}

void GameFrontEndLink::addModuleIcons(Widget* screen) { app.showModuleIcons(screen); }

// The pointer is cleared only when it still names the closing screen, so the late closing of an
// older screen cannot wipe out the entry for a newer one.
void GameFrontEndLink::loadGameScreenClosed(Widget* screen) {
    if (static_cast<Widget*>(app.loadGameScreen) == screen) app.loadGameScreen = nullptr;
}

namespace {

// The scenario header of the game being played, as the game files keep it.
bool currentScenarioHeader(GameApp& app, ScenarioHeader& header) {
    // False covers three cases: no block, an empty block, and a header that does not read as Ok.
    MemoryStream* block = app.files.scenarioHeaderBlock.get();
    if (!block || block->size() == 0) return false;
    // Reading works on a copy, so the stream kept by the game files keeps its own position and
    // contents. The rewind is needed because writing leaves the copy at its end.
    MemoryStream copy(block->size());
    copy.write(block->data(), block->size());
    copy.rewind();
    return header.read(copy, GameFiles::headerVersion, app.readAsCurrentVersion != 0, false) == HeaderReadResult::Ok;
}

}  // namespace

FrontEndHost::GameNames GameFrontEndLink::currentGameNames() {
    GameNames names;
    ScenarioHeader header;
    // Without a readable header the names go back as constructed, and present is not set.
    if (!currentScenarioHeader(app, header)) return names;
    names.present = true;
    names.title = header.title;
    names.battleType = header.battleType;
    // A name set by setCurrentSavedName wins; until there is one, the header's extraText is used.
    names.savedName = savedName.empty() ? header.extraText : savedName;
    return names;
}

void GameFrontEndLink::setCurrentSavedName(const std::string& name) { savedName = name; }

bool GameFrontEndLink::campaignRuns() { return currentCampaign != nullptr; }

void GameFrontEndLink::setCampaignSaved(bool saved) { campaignSaved = saved; }

void GameFrontEndLink::prepareBattleForSave() {
    // The battle writes its state as it stands; its sight cache is rebuilt
    // when the saved game is read back.
}

float GameFrontEndLink::framesPerSecondOver(uint32_t ms) { return coreSystem ? coreSystem->framesPerSecondOver(ms) : 0.0f; }

void GameFrontEndLink::resetFrameHistory(float framesPerSecond) {
    // A rate of zero or below is ignored and leaves the history as it was.
    if (coreSystem && framesPerSecond > 0.0f) coreSystem->resetFrameHistory(framesPerSecond);
}

void GameFrontEndLink::showPlayerOptionsScreen() { app.showPlayerOptionsScreen(); }

void GameFrontEndLink::abandonGame() {
    delete scenarioEditor;
    app.deleteBattle();
    // Cleared here so that the next game does not show the name this one was saved under.
    savedName.clear();
    app.showMainMenu();
}

// The screens read the options' list with the quick battle's own indices.
static_assert(kQuickBattleChoiceCount == kQuickBattleValueCount);
int32_t* GameFrontEndLink::quickBattleSettings() { return app.options.quickBattleChoices; }

// The day does not change a monthly schedule; the first of the month stands for it.
const ForceAvailability& GameFrontEndLink::refreshForceAvailability(bool quickBattleRules, int32_t year, int32_t month,
                                                                    uint32_t region, bool includeKind8) {
    // The region comes last in this call, after includeKind8, unlike in the method's own
    // parameters.
    app.updateForceAvailability(quickBattleRules, year, month, 1, includeKind8, region);
    return app.forceAvailability;
}

void GameFrontEndLink::reopenQuickBattleScreen(Widget* parent) { app.openQuickBattleScreen(parent); }

MemoryStream* GameFrontEndLink::startGeneratedScenario() {
    app.prepareSetupData();
    return app.files.setupData.get();
}

void GameFrontEndLink::startChosenGame(uint32_t playMode) {
    if (playMode == 4 || playMode == 6)
        app.showNetworkHostScreen();
    else
        app.showBlankScreen();
}

// Gives 0 when no header can be read, which a caller cannot tell from a real row 0.
int32_t GameFrontEndLink::forceRowOfSide(uint32_t side) {
    ScenarioHeader header;
    if (!currentScenarioHeader(app, header)) return 0;
    // Side 2 stands for the local side. The mask keeps the index at 0 or 1: with localSide 1, side
    // 2 gives row entry 1, and so does side 1.
    return header.forceRow[(side == 2 ? app.files.localSide : side) & 1u];
}

bool GameFrontEndLink::sideHasPassword(uint32_t side) { return app.sideHasPassword(side); }

bool GameFrontEndLink::verifyOrSetPassword(const std::string& typed, uint32_t side) {
    return app.checkSidePassword(typed, side);
}

// The game clock starts only once the player is confirmed, and only if there is a battle for it to
// run.
void GameFrontEndLink::identityConfirmed() {
    if (battleInstance && coreSystem) coreSystem->gameClockRunning = 1;
}

void GameFrontEndLink::identityCancelled() {
    delete scenarioEditor;
    // In play mode 3 the battle is dropped before the test below, so that cancelling leads to the
    // main menu. In other modes a running battle stays and command 41 is dispatched instead.
    const bool mail = app.storedPlayMode() == 3;
    if (mail) app.deleteBattle();
    if (battleInstance) {
        // The control panel asks whether to leave the battle.
        app.dispatchCommand(41);
        return;
    }
    app.showMainMenu();
}

// Asks the running sound system, not the options record; without a sound system the answer is
// false.
bool GameFrontEndLink::soundOn() { return coreSystem && coreSystem->soundSystem && coreSystem->soundSystem->soundOn; }

void GameFrontEndLink::setSoundOn(bool on) {
    if (coreSystem && coreSystem->soundSystem) coreSystem->soundSystem->setSoundOn(on);
}

void GameFrontEndLink::stopMusic() { app.stopMusic(); }

// ---- Network ----

namespace {

// Owns the listening socket for as long as a screen waits for a peer. Accepted connections are not
// kept here: each goes straight to the session.
class SessionPeerListener final : public PeerListener {
public:
    explicit SessionPeerListener(NetSession& session) : session(session) {
        uint32_t bound = 0;
        listener = new TcpListener(&addressList, TcpListener::kDefaultPort, &bound);
        // A listener that could not start reports port -1, so the number in bound counts only
        // while it is listening.
        boundPort = listener->isListening() ? int32_t(bound) : -1;
    }
    ~SessionPeerListener() override { releaseListener(listener); }
    bool isListening() const override { return listener && listener->isListening(); }
    int32_t port() const override { return boundPort; }
    const std::vector<std::string>& addresses() const override { return addressList; }
    bool takePendingPeer() override {
        if (!listener) return false;
        // A null result means there is no connection to take yet, so the screen can call this
        // again and again while it waits.
        TcpConnection* peer = listener->accept();
        if (!peer) return false;
        session.peerAccepted(peer);
        return true;
    }

private:
    NetSession& session;
    TcpListener* listener = nullptr;
    std::vector<std::string> addressList;
    int32_t boundPort = -1;
};

// Owns the outgoing connection until poll finds it made; from then on the session owns it and
// handedOver keeps this object from releasing it.
class SessionHostConnection final : public HostConnection {
public:
    SessionHostConnection(NetSession& session, uint32_t address, uint16_t port) : session(session) {
        bool failed = false;
        connection = new TcpConnection(address, port, &failed);
        // poll reads a null connection as Failed, so it relies on releaseConnection clearing the
        // pointer.
        if (failed) releaseConnection(connection);
    }
    ~SessionHostConnection() override {
        if (!handedOver) releaseConnection(connection);
    }
    State poll() override {
        // Tested first so that later polls do not hand the same connection to the session twice.
        if (handedOver) return State::Connected;
        if (!connection) return State::Failed;
        if (!connection->connect()) return State::Connecting;
        // The session keeps the connection from here on.
        handedOver = true;
        // handedOver is already set at this point, so the destructor will not release what the
        // session now holds.
        session.connectedToHost(connection);
        return State::Connected;
    }
    void leave() override {
        if (handedOver) {
            // The session may have moved on to another connection since the handover. Only if it
            // still uses this one is the leave message sent, and that must come before the
            // connections are released.
            if (session.clientConnection == connection) {
                session.sendNetMessage(kNetLeave, nullptr, true);
                session.releaseConnections();
            }
            connection = nullptr;
            return;
        }
        // Not yet handed over, so the attempt is simply given up; no leave message goes out.
        releaseConnection(connection);
    }

private:
    NetSession& session;
    TcpConnection* connection = nullptr;
    bool handedOver = false;
};

}  // namespace

std::unique_ptr<PeerListener> GameFrontEndLink::listenForPeer() {
    return std::make_unique<SessionPeerListener>(app.session);
}

std::unique_ptr<HostConnection> GameFrontEndLink::connectToHost(uint32_t address, uint16_t port) {
    return std::make_unique<SessionHostConnection>(app.session, address, port);
}

JoinAddress GameFrontEndLink::rememberedJoin() {
    JoinAddress join;
    for (int i = 0; i < 4; ++i) join.parts[i] = app.options.joinAddress[i];
    join.port = app.options.joinPort;
    return join;
}

void GameFrontEndLink::rememberJoin(const JoinAddress& join) {
    for (int i = 0; i < 4; ++i) app.options.joinAddress[i] = join.parts[i];
    app.options.joinPort = join.port;
}

// ---- Options ----

// The camera configuration (0 standard, 1 RTS, 2 FPS) is kept in the options
// record's byte after the join port's neighbours.
int32_t GameFrontEndLink::cameraConfiguration() { return app.options.setting35; }

void GameFrontEndLink::setCameraConfiguration(int32_t configuration) {
    // A value outside 0 to 2 is stored as 0: 2 stays 2, while 3 or -1 becomes 0.
    app.options.setting35 = configuration >= 0 && configuration <= 2 ? configuration : 0;
}

void GameFrontEndLink::reloadTextTables() { app.loadTextTables(); }

OptionChoices GameFrontEndLink::optionChoices() {
    const OptionsRecord& o = app.options;
    OptionChoices c;
    // Sound comes from the running system, so a switch made through setSoundOn shows here even
    // though it did not touch the record.
    c.soundOn = soundOn();
    c.musicOff = o.setting34;
    c.verticalSync = o.verticalSync;
    c.renderingSetting = o.detailLevel;
    c.graphicsQuality = o.graphicsQuality;
    c.multisample = o.multisample;
    c.languageCode = o.languageCode;
    c.atiPickingMode = o.setting17;
    c.displayWidth = displayWidth;
    c.displayHeight = displayHeight;
    c.reducedTreeDetail = o.reducedTreeDetail;
    c.bumpMappingOff = o.bumpMappingOff;
    // Must follow the two assignments of the current size, which would otherwise overwrite what
    // this call puts there.
    displaySizeForNextStart(c.displayWidth, c.displayHeight);
    return c;
}

void GameFrontEndLink::applyOptionChoices(const OptionChoices& c) {
    OptionsRecord& o = app.options;
    o.soundOn = c.soundOn;
    o.setting34 = c.musicOff;
    o.detailLevel = c.renderingSetting;
    o.graphicsQuality = c.graphicsQuality;
    o.multisample = c.multisample;
    o.verticalSync = c.verticalSync;
    o.reducedTreeDetail = c.reducedTreeDetail;
    o.bumpMappingOff = c.bumpMappingOff;
    // Compared before the new code is stored; afterwards the two would always match and the texts
    // and fonts would never be reloaded.
    const bool languageChanged = o.languageCode != c.languageCode;
    o.languageCode = c.languageCode;
    if (languageChanged) {
        app.loadTextTables();
        app.loadFonts();
    }
    // Switching the music off silences it at once; switching it back on starts nothing here.
    if (o.setting34) app.stopMusic();
    setDisplaySizeForNextStart(c.displayWidth, c.displayHeight);
    // On other graphics hardware the stored picking mode is kept, whatever the choices carry.
    if (atiGraphics()) o.setting17 = c.atiPickingMode;
    // Comes last because it acts on the record filled in above.
    app.applyOptions();
}

void GameFrontEndLink::screenSize(int32_t& width, int32_t& height) {
    width = displayWidth;
    height = displayHeight;
}

bool GameFrontEndLink::hasMultisampleExtension() { return graphicsCaps.hasMultisample; }

bool GameFrontEndLink::atiGraphics() { return graphicsCaps.glVendor == 2; }

void GameFrontEndLink::briefingClosed(uint32_t) {
    if (coreSystem) coreSystem->resetFrameHistory(25.0f);
    if (battleInstance && battleInstance->gameScreen) battleInstance->gameScreen->setVisible(true);
}

void GameFrontEndLink::leaveBattleResults(Widget* resultsWindow) {
    // The battle knows its way on: the next phase of a turn-file game, or the
    // main menu (through the end-of-battle link).
    if (battleInstance && battleInstance->endOfBattleWindow == resultsWindow) {
        // The battle closes its own window here; deleting the battle as well, as below, would cut
        // off a next phase.
        battleInstance->closeEndWindow();
        return;
    }
    if (resultsWindow) resultsWindow->close();
    app.deleteBattle();
    app.stopMusic();
    app.showMainMenu();
}
