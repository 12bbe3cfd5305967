// The game application: the one application handler. It owns the options, the
// fonts and cursors, the screen flow outside a battle (main menu and front-end
// screens), the command dispatch of every button, popup item and hot key, the
// selection and interaction mode. It holds the game files and the network
// session as members and answers each through its host interface.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_handler.h"
#include "app/game_battle_environment.h"
#include "audio/sound.h"
#include "core/io/file_path.h"
#include "net/net_session.h"
#include "app/options.h"
#include "app/pick_result.h"
#include "battleview/orders/pointer_checks.h"
#include "battleview/selection/follow_camera.h"
#include "battleview/selection/selection_set.h"
#include "scenario/content_modules.h"
#include "scenario/forces/force_availability.h"
#include "ui/widget.h"

class Font;
class FrontEndHost;
class Image;
class ForceMember;
class FlavorObject;
class LoadGameScreen;
class QuickBattleScreen;
class LoadProgressScreen;
class MissionData;
class MemoryStream;
class Stream;
class TextDatabase;
class Unit;
class Vehicle;
class Building;

constexpr int kFontSlotCount = 36;
constexpr int kCursorCount = 11;
constexpr int kUserFolderCount = 8;
constexpr int kNationNameCount = 16;

// Names of the soldier-name tables' nations, in table order.
extern const char* const soldierNameNations[kNationNameCount];

// One row of the skill-level table.
struct DifficultyRow {
    uint32_t level;
    uint8_t flag4, flag5, flag6, flag7, flag8, flag9, flag10, flag11, flag12, flag13, flag14, flag15;
    float factor16;
    float factor20;
    uint32_t delay24;
    float responseFactor;
    float fireFactors[3];
    uint8_t flag44, flag45, flag46;
};
extern const DifficultyRow difficultyTable[6];

// {code, waypoint order kind, 1} for codes 0..34.
struct CommandOrderRow {
    uint32_t code, orderKind, one;
};
extern const CommandOrderRow commandOrderTable[35];
// Area-target variant for codes 13..19.
extern const uint32_t targetVariantTable[7];

// A data archive the content needs, and the module that needs it (0 always).
struct DataFileRow {
    char name[64];
    uint32_t module;
};
constexpr int kDataFileCount = 19;
extern const DataFileRow dataFileTable[kDataFileCount];

// The commands of the main menu's buttons, top to bottom.
extern const uint32_t mainMenuCommands[8];

// The start of the missing-archive notice.
extern const char* const kMissingDataFilesText;

// Cursor images and hot spots (pixels from the image's top left).
struct CursorRow {
    const char* image;
    int32_t hotX, hotY;
};
extern const CursorRow cursorHotSpotTable[kCursorCount];

// One row of the graphics-quality table.
struct GraphicsQualityRow {
    int32_t level;
    float anisotropy;
    int32_t dropMode1, dropOther, count1, maxTextureSize, count2;
};
extern const GraphicsQualityRow graphicsQualityTable[7];

// The main menu's background: a plain widget redrawn every frame.
class SplashScreen : public Widget {
public:
    SplashScreen(Widget* parent, int x, int y);
    void onTimer() override;
};

// The arc record of the two-click orders.
using ArcOrder = ArcClick;

// "<entry index> <entry state>" of the "toggle messages" texts: the feedback of an
// Option key (state 0 "off", 1 "on", or the stepped setting's own word).
std::string toggleMessageText(const TextDatabase& texts, uint32_t index, uint32_t state);

class GameApp : public AppHandler, public GameFileHost, public NetSessionHost {
public:
    GameApp();
    ~GameApp() override;

    // A game application with its fields set and published, but without the
    // start-up (tables, folders, fonts, main menu): for harnesses that drive
    // single operations.
    struct FieldsOnly {};
    explicit GameApp(FieldsOnly);

    // ---- Start-up ----
    // For the default-data check: when set, each text database made by
    // loadTextTables records the texts asked for and not found.
    static bool recordMissingTexts;
    void startUp();
    void loadPreferences();
    void savePreferences();
    static bool preferencesPath(FilePath& out);
    void loadTextTables();
    int32_t selectLanguageColumn();
    void createUserFolders();
    void registerBoneNames();
    void loadFonts();
    void loadCursors();
    void resolveCatalogueInheritance();
    // Applies the options after the options screen changed them.
    void applyOptions();

    // ---- AppHandler ----
    void beginDraw() override;
    Image* cursorImage(int32_t& hotX, int32_t& hotY) override;
    Image* cursorImageIndexed(int32_t& hotX, int32_t& hotY, int32_t& index) override;
    bool mouseEvent(int32_t code, int32_t x, int32_t y) override;
    void screenEdge(int32_t edge, int32_t position) override;
    void handleCommand(int32_t command) override;
    void update(uint32_t gameDeltaMs) override;
    void beforeDraw(bool inactive, int32_t x, int32_t y) override;
    void afterDraw(bool inactive, int32_t x, int32_t y) override;
    bool isInputAllowed() override;
    int32_t textureReduction() override;
    float textureAnisotropy() override;
    bool isMultisampleEnabled() override;
    void setActive(bool active) override;
    bool keyPressed(int32_t key, bool numpad, bool repeat) override;
    void optionKeyPressed(int32_t key, bool repeat) override;
    void scrollWheel(int32_t delta) override;

    void requestResourceReload() { textureReloadRequest = 1; }
    // Shows entry `index` of the "toggle messages" texts and the state word (entry
    // `state`) as the game screen's brief text; only in a battle.
    void showToggleMessage(uint32_t index, uint32_t state);

    // ---- Command dispatch ----
    void dispatchCommand(uint32_t code);
    void cancelInteraction(bool remember);
    // A framed popup menu closed: popupMenu no longer points at it (it is
    // deleted with the next frame's closed widgets), and while a battle
    // exists the interaction that opened it ends (mode 0).
    void popupClosed(Widget* menu);
    Unit* selectedOwnLiveUnit();
    void takeOffer(uint32_t code);

    // ---- Orders on the selection (their work needs units and a battle) ----
    void chooseMovement(uint32_t code);
    void clearCommands();
    void toggleSecondFlag();
    void cyclePause();
    void toggleNoTarget();
    void dismountSelection(bool all);
    void toggleVehicleFlag();
    void cancelTargets();
    void offerEquipment();
    void combineSquad();
    void splitSquad(uint32_t code);
    void balanceSquad();
    void removeLastWaypoints();
    void orderIntoStorey(uint32_t code);
    bool extendTargetOfSelection();
    bool canBoardPicked(Unit* unit, void* vehicle);
    void moveOrDeployAtPick();
    void deployAtPick();
    void appendMoveAtPick();
    void areaTargetAtPick(void* target);
    void arcAtPick();
    void faceAtPick();
    void dragSelectedWaypoint();
    // The camera control starts dragging the selected waypoint (mode 11).
    void beginWaypointDrag();
    void placeHeldObject();
    void openObjectMenu();
    // The command popup at the last mouse position, when a command is enabled.
    void openCommandPopup();
    // A click on a building by the interaction mode; the popup of its storeys
    // for a movement into it.
    void buildingClicked(Building* building);
    void openStoreyPopup(Building* building);
    // The drag box (mode 7): begun by the camera control, its corner tracked
    // with each pick, and its own units and vehicles selected on release.
    void beginDragBox();
    void trackDragBox(int32_t x, int32_t y);
    void finishDragBox();
    // The previous or next of the player's units by identifier becomes the
    // selection, and the camera turns to it when it is out of view.
    void cycleSelection(bool previous);
    void selectAndFrameUnit(Unit* unit);
    // Tab: following stops, or the selected own unit is followed.
    void toggleFollow();
    void objectClicked(Unit* unit);
    // A click on a vehicle, or on a unit aboard it (clickedUnit, may be null).
    void vehicleClicked(Unit* clickedUnit, Vehicle* vehicle);
    // The picked enemy unit or vehicle becomes the selection's target.
    void targetPickedEnemy(Unit* unit, Vehicle* vehicle);
    void select(ForceMember* member);
    // The movement check of the pointer: 0 not allowed, 1 move, 2 board;
    // with setCursor the cursor shows it.
    uint32_t evaluateMovePick(bool setCursor);
    // The selection may fire at the picked point or object.
    bool canTargetWithSelection(bool apply);
    // The facing check of the pointer (on the pick's second point).
    bool evaluateFacePick(bool setCursor);
    // The member may be placed at the point in the set-up: true in the set-up
    // stage, else inside the member's own non-zero set-up zone while it has no waypoints.
    bool isWithinOwnZone(ForceMember* member, const Vec3& point);
    // Shifts the selection's group by the offset between the cell centres
    // under the point and under the object.
    void moveSelectionTo(ForceMember* object, const Vec3& point);
    bool isPointOrderMode() const { return (interactionMode >= 1 && interactionMode <= 6) || interactionMode == 11; }
    // The per-frame upkeep of the selection: inactive group members leave, a
    // selected unit that can no longer take orders ends the mode and is deselected.
    void selectionUpkeep();
    // What the fog of war reads of the player at the controls: the skill
    // level's switches, the selected unit, the drag box and the group; set
    // every frame while a battle exists, its defaults again without one.
    void refreshFogViewer();
    void onPick(const PickResult& pick);
    void onPointerMove();
    void onEmptyClick();
    void resumeCampaignStart();
    void advanceGameStart();
    // Closes the load-progress screen when it is open; with finish it first
    // shows the progress as complete.
    void closeProgressScreen(bool finish);
    // Opens the force purchase of the side that still has to buy its force
    // (the local side when forced) and answers that side.
    uint32_t openForcePurchase(bool forced);
    uint32_t selectedWaypointCount();

    // ---- Main menu and screen flow ----
    void showMainMenu() override;
    void showBlankScreen();
    // Closes every window of the window stack and forgets the screens, panels
    // and popup that were on them.
    void closeAllWindows();
    void resetRootPanel(bool withPanel);
    Widget* createBlankRootPanel();
    void showLoadGameScreen(uint32_t listMode, bool reset, int32_t a, int32_t b);
    void showQuickBattleScreen();
    void showChooseForceScreen(uint32_t firstSideGroup, uint32_t secondSideGroup, uint32_t battleType);
    void showPlayerOptionsScreen();
    void showNetworkJoinScreen();
    // The play mode the program runs in (see playModeFor).
    uint32_t playMode() const;
    static uint32_t playModeFor(uint32_t storedMode, bool connected, bool editorOpen);
    static uint32_t fileKindOfPath(const FilePath& path);
    // The notice of archives an installed module needs and that were not read
    // ("" when none is missing).
    static std::string missingDataFilesMessage();

    // ---- Services ----
    const DifficultyRow& difficultyRow();
    void showLoadProgress(Widget* parent, uint32_t side);
    void proceedToForceChoice(bool skipChoice, bool quickBattle, uint32_t groupA, uint32_t groupB,
                              uint32_t battleType);
    // Starts set-up data built in memory: a force purchase or a generated
    // battle, whose forces are placed when the game is read.
    void prepareSetupData();
    // The battle was set up by a force purchase or generated as a quick battle.
    // It is the set-up-from-memory mark the set-up data carries: set with them,
    // sent with them in the network set-up and cleared with them by the main menu.
    bool purchaseBattle() const { return files.setupFromMemory != 0; }
    // Sets which purchase categories each nation offers at the date and region
    // (forceAvailability), as the purchase screens show them: with quickBattleRules
    // the quick battle's force types count, without includeKind8 the air lists
    // offer nothing. Every word is cleared first, so a category no list opens at
    // the date reads 0.
    void updateForceAvailability(bool quickBattleRules, int32_t year, int32_t month, int32_t day, bool includeKind8,
                                 uint32_t region = 0);
    // The availability word of a nation's purchase category (1..9); 0 outside the table.
    uint32_t forceCategoryAvailability(uint32_t nation, uint32_t category) const;
    // The scenario's side exchange: the two sides' set-up zones trade places
    // and, in a battle of bought forces, so do the computer's plans. The
    // mission read for a battle sets it from its stored byte; the quick-battle
    // set-up sets it and writes it with the mission it makes; the network
    // set-up carries it to the other player.
    uint8_t exchangeSides = 0;
    uint8_t sideSwapSetting() const override { return exchangeSides; }
    void setSideSwapSetting(uint8_t value) override { exchangeSides = value; }
    void showNetworkHostScreen();
    void showPlayerIdentityScreen(const uint32_t* side, void* force);
    void openQuickBattleScreen(Widget* parent);
    void showBriefing(bool flag);
    bool sideHasPassword(uint32_t side) const;
    bool checkSidePassword(const std::string& typed, uint32_t side);
    void playMusic(uint32_t cue, bool looping, bool restart, float gain);
    void stopMusic();
    void showModuleIcons(Widget* parent);
    std::string forceName(const std::string& key, uint32_t number, bool defaultOnly);
    // The placeholder substitution of forceName: placeholder i ("!!!", "@@@",
    // "###", "$$$", "%%%", "^^^") becomes replacement(i).
    static std::string replaceForcePlaceholders(std::string text,
                                                const std::function<std::string(int)>& replacement);
    void forceBackgroundImage(uint32_t side, std::string& name);

    // ---- Variant tags ----
    void setMapVariantTags(uint32_t region, uint32_t minuteOfDay, uint32_t month, uint32_t year,
                           uint32_t groundCondition);
    void addScenarioVariantTags();
    void addNationTag(int32_t nation);
    void addForceResourceTags(int32_t nation);
    // The same with the mission's ground condition and date given.
    void addForceResourceTagsFor(int32_t nation, uint32_t groundCondition, uint32_t year, uint32_t month);

    // ---- GameFileHost answers ----
    uint32_t storedPlayMode() const override { return uint32_t(options.playMode); }
    void setStoredPlayMode(uint32_t mode) override { options.playMode = int32_t(mode); }
    uint32_t skillLevel() const override { return uint32_t(options.skillLevel); }
    void setSkillLevel(uint32_t level) override { options.skillLevel = int32_t(level); }
    bool hasConnection() const override { return session.hasConnection(); }
    bool isHost() const override { return session.isHost(); }
    void sendSetupAsScenario() override { session.sendSetupAsScenario(); }
    void sendSetupAsSavedBattle() override { session.sendSetupAsSavedBattle(); }

    // ---- Fields ----
    OptionsRecord options;
    // The game files of the current game, and the network session that works on
    // them; each asks this application through its host interface.
    GameFiles files{*this};
    NetSession session{files, *this};
    // Results messages from the host refused because they did not read.
    uint32_t refusedResultMessages = 0;
    Font* fonts[kFontSlotCount] = {};
    Image* cursorImages[kCursorCount] = {};
    Widget* basePanel = nullptr;
    Widget* rootPanel = nullptr;
    uint8_t languageReversesWords = 0;
    int32_t moduleWarningCount = 0;

    uint32_t interactionMode = 0;
    uint32_t rememberedMode = 0;
    Widget* popupMenu = nullptr;
    uint32_t targetVariant = 0;
    ArcOrder arcOrder;
    // The selected object, the one before it and the group (selectionSet.selection,
    // .previousSelection, .group, .dragBaseGroup).
    SelectionSet selectionSet;
    int32_t selectedWaypointIndex = -1;
    // The movement command (1..11) the control panel chose last; below 1 none.
    int32_t movementCode = 0;
    // The waypoint a drag or a storey entry replaces; -1 none.
    int32_t editedWaypoint = -1;
    // The drag box's corners in screen pixels; the first x below 0 until tracked.
    int32_t dragBoxStart[2] = {-1, -1};
    int32_t dragBoxEnd[2] = {-1, -1};
    // The camera that follows a unit (Tab).
    FollowCamera followCamera;
    // The building whose storey popup is open (null none).
    Building* storeyBuilding = nullptr;
    // The last point a waypoint drag applied.
    float dragPoint[3] = {0.0f, 0.0f, 0.0f};
    PickResult lastPick;
    uint8_t releasePending = 0;
    uint8_t groupCleared = 0;
    FlavorObject* heldObject = nullptr;
    uint32_t cursorIndex = 0;
    uint8_t cursorShown = 1;
    uint8_t textureReloadRequest = 0;
    LoadGameScreen* loadGameScreen = nullptr;
    QuickBattleScreen* quickBattleScreen = nullptr;
    LoadProgressScreen* progressScreen = nullptr;
    Widget* progressPanel = nullptr;
    std::unique_ptr<Sound> musicSound;
    // Per force row and purchase category the availability word the last
    // refresh set (0 not on offer).
    ForceAvailability forceAvailability{};
    uint8_t readAsCurrentVersion = 0;
    // The texture mode of the texture loads (0 off, 1, 2): 0 while the sky and icon
    // textures load, else 1.
    int32_t textureMode = 1;
    // The blur effect's state switched by Option-M.
    uint8_t blurEffectOn = 0;
    // The battle's view of this application, installed while the application exists.
    std::unique_ptr<GameBattleEnvironment> battleEnvironment;
    // The front-end screens' view of this application, installed likewise.
    std::unique_ptr<FrontEndHost> frontEndLink;
    // The mission of the battle being set up or played (null outside one).
    std::unique_ptr<MissionData> battleMission;
    // The mission's objectives as the battle's ground tint shows them, and as the
    // computer player's waiting steps read them.
    std::unique_ptr<class MissionObjectiveTint> objectiveTint;
    std::unique_ptr<class MissionObjectiveTriggers> objectiveTriggers;
    // What the battle's mission timer asks of the mission, and where replayed
    // objective records go; made with each battle, gone with it.
    std::unique_ptr<class MissionInBattle> missionUpkeep;
    // Reads one side's roster of the forces block into the battle; installed by
    // the forces' reader. Without it the rosters are passed over and the sides
    // start empty.
    std::function<bool(Stream& block, uint32_t side, bool placePurchased)> rosterReader;
    // Makes a side's entities from its roster once read; installed likewise.
    std::function<void(uint32_t side, bool fromMemory)> sideEntityMaker;

protected:
    bool battleExists() const override;
    // A turn file is written from the other player's side: the battle swaps
    // the players' sides, cameras and options around the write.
    void swapPlayers() override;
    bool editorOpen() const override;
    bool campaignExists() const override;
    bool battleHasGameScreen() const override;
    void deleteBattle() override;
    // The host's results message on a joining player: the battle ends with them
    // (screens/end_of_battle_link.cpp).
    void endBattleWithResults(MemoryStream& payload) override;
    // A new battle at the row, in place of any earlier one.
    bool createBattle(uint32_t firstPhase) override;
    void seedBattle(uint32_t seed) override;
    // ---- The scenario's set-up blocks into the new battle (setup/game_app_setup.cpp) ----
    // The map block is kept until the mission it is built under is read; dx and
    // dy answer the window's first square, by which objectives are shifted.
    bool readMapBlock(Stream& block, float& dx, float& dy) override;
    bool readPlanBlock(Stream& block, float dx, float dy) override;
    // Reads the mission, then builds the battle's ground, sky and weather under it.
    bool readMissionData(Stream& block, float dx, float dy) override;
    bool readRoster(Stream& block, uint32_t side, bool placePurchased) override;
    void createSideEntities(uint32_t side, bool fromMemory) override;
    bool readRemainingSetup(Stream& stream) override;
    // The battle part of a saved game: written from the running battle, read
    // into a new one (a refused section leaves its reason in files.lastFileError).
    int32_t battlePhaseKind() const override;
    bool writeBattleState(Stream& s) override;
    bool readBattleState(Stream& s, uint32_t firstPhase) override;
    // "the turn file" or "the saved battle": what a refused battle state came in.
    const char* savedStateNoun() const;
    void leaveAfterPeerLeft() override;
    // The battle's network messages: the other copy's state sync, the host's
    // journal batches and reinforcement times, and the phase ends and turn
    // restarts the host signals (main_menu.cpp).
    void receiveStateSync(MemoryStream* payload) override;
    void receiveJournalBatch(MemoryStream& payload, bool compressed) override;
    void receiveReinforcementTimes(MemoryStream& payload) override;
    void sendReinforcementTimes() override;
    void endPhase(uint32_t force) override;
    void restartTurnTimer() override;
    // The client's orders: the side of the unit a message names, and the order
    // applied to it when that unit is the other player's.
    int32_t orderTargetSide(uint16_t code, uint16_t identifier) const override;
    void applyRemoteOrder(uint16_t code, MemoryStream& payload) override;
    // The peer's pause and end-of-battle answers go to the battle's own handshake.
    PauseHandshake* pauseHandshake() override;
    void acceptPauseRequest() override;
    void showPauseRequestStatus(uint32_t ownRequest) override;
    void pauseAnswerOverdue() override;
    void resumeAfterPause(bool notify) override;
    void forceResumeAfterPause(bool notify) override;

private:
    friend class GameFrontEndLink;
    friend class EndOfBattleLink;
    // The map block read and not yet built, its data version and the seed of
    // the scenario's draws.
    std::unique_ptr<MemoryStream> pendingMapBlock;
    int32_t pendingMapVersion = 0;
    uint32_t setupSeed = 0;
    // Builds the kept map block into the battle under the mission.
    bool buildBattleGround(const MissionData& mission, bool swapSides);
    void initFields();
    void pickObjectCommand();
    void pickGroundCommand();
    void pickMenuCommand();
    // The picked object is a building.
    bool pickedIsBuilding() const;
    // Forwards the click to the picked object.
    void pickedObjectClicked();
    // The order stage of the current phase: 0 live, 1 orders, 2 set-up.
    uint32_t orderStage() const;
    void openScreenRoot();
};

// The game application (the same object as appHandler), or null.
extern GameApp* gameApp;

// Allocates and constructs the game application (the shell's handler factory).
AppHandler* createGameApp();

// Where the start-up and the shutdown of the game application find the user's
// folders: a folder text of the "directories" entry joined to the user folder,
// refused ("" returned) when it is empty, climbs out with "..", or is an
// absolute path outside the user folder.
std::string userSubfolder(const std::string& userFolder, const std::string& text);
// Makes the folder and any missing parents below `within` with mkdir(2).
bool makeFoldersWithin(const std::string& within, const std::string& folder);
