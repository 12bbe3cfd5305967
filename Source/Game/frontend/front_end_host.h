// What the screens outside a battle need from the game application above them:
// its game files (user folders, saving), the remembered list choices, drawing a
// frame at once during long work, the mouse cursor, and a few naming services.
// The game application installs one host for its lifetime; without a host (tools,
// most tests) the screens still build and answer with plain defaults.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/io/file_path.h"
#include "scenario/forces/force_availability.h"

class GameFiles;
class MemoryStream;
class Font;
class Widget;

// A listening socket of the network host screen.
class PeerListener {
public:
    virtual ~PeerListener() = default;
    virtual bool isListening() const = 0;
    virtual int32_t port() const = 0;
    // The machine's IPv4 addresses in dotted form.
    virtual const std::vector<std::string>& addresses() const = 0;
    // A waiting peer is accepted and handed to the game session: true.
    virtual bool takePendingPeer() = 0;
};

// A connection to a host that the join side waits for.
class HostConnection {
public:
    enum class State : uint8_t { Failed, Connecting, Connected };
    virtual ~HostConnection() = default;
    // Polls the connection; once it stands it is handed to the game session.
    virtual State poll() = 0;
    // The player cancels: a standing connection tells the host that this side
    // leaves; one still connecting is released.
    virtual void leave() = 0;
};

// The last address joined (kept with the options); port 0: none.
struct JoinAddress {
    uint8_t parts[4] = {0, 0, 0, 0};
    uint16_t port = 0;
};

// The settings the options screen shows and stores.
struct OptionChoices {
    bool soundOn = true;
    bool musicOff = false;
    bool verticalSync = false;
    int32_t renderingSetting = 3;  // row 0..7
    int32_t graphicsQuality = 3;   // 0..6
    bool multisample = false;
    uint16_t languageCode = 0x4500;
    int32_t atiPickingMode = 2;    // 1 on, 2 off
    int32_t displayWidth = 0;      // 0 x 0: the screen's own size
    int32_t displayHeight = 0;
    // The message-toggles dialog's two switches.
    bool reducedTreeDetail = false;
    bool bumpMappingOff = false;
};

// The remembered sort choice of a list kind.
enum class SortMemory : uint8_t { SavedGames, Scenarios };

class FrontEndHost {
public:
    virtual ~FrontEndHost() = default;

    // The current game's files; their userFolders are indexed 0..7.
    virtual GameFiles& gameFiles() = 0;
    // The folder of the scenarios shipped with the game (a folder path; empty
    // when there is none).
    virtual FilePath shippedScenarioFolder() = 0;
    // The remembered sort choice of a list kind (kept in the preferences).
    virtual uint16_t& rememberedSortChoice(SortMemory kind) = 0;
    // Draws one complete frame at once (used while a long load blocks the loop).
    virtual void drawFrameNow() = 0;
    virtual void setCursorShown(bool shown) = 0;
    // The side-specific background image name, with a variant chosen.
    virtual std::string forceBackgroundName(uint32_t side) = 0;
    // A text with the nation placeholders replaced by the force names.
    virtual std::string forceName(const std::string& key, uint32_t number) = 0;
    // Adds the module icon strip along the bottom of a screen.
    virtual void addModuleIcons(Widget* screen) = 0;
    // The open load-game screen is going.
    virtual void loadGameScreenClosed(Widget* screen) = 0;

    // ---- The game being played ----
    struct GameNames {
        bool present = false;   // a scenario or campaign is loaded
        std::string savedName;  // the name it was last saved under
        std::string title;
        int32_t battleType = 3;
    };
    virtual GameNames currentGameNames() = 0;
    virtual void setCurrentSavedName(const std::string& name) = 0;
    virtual bool campaignRuns() = 0;
    virtual void setCampaignSaved(bool saved) = 0;
    // Readies the battle's state to be written (its sight cache rebuilt).
    virtual void prepareBattleForSave() = 0;
    // Frame timing around a long write, so that the time spent writing does
    // not count as a slow frame.
    virtual float framesPerSecondOver(uint32_t ms) = 0;
    virtual void resetFrameHistory(float framesPerSecond) = 0;

    // ---- Players ----
    // After the player-options screen: the host screen for network modes, else
    // the start of the chosen game.
    virtual void startChosenGame(uint32_t playMode) = 0;
    // The force row of a side (2: the local side) for the identity screen.
    virtual int32_t forceRowOfSide(uint32_t side) = 0;
    virtual bool sideHasPassword(uint32_t side) = 0;
    // Stores the password when the side has none, else compares: true on a match.
    virtual bool verifyOrSetPassword(const std::string& typed, uint32_t side) = 0;
    // The identity was confirmed: the game goes on.
    virtual void identityConfirmed() = 0;
    // The identity screen was cancelled: the game is left.
    virtual void identityCancelled() = 0;
    virtual bool soundOn() = 0;
    virtual void setSoundOn(bool on) = 0;
    virtual void stopMusic() = 0;

    // ---- Network ----
    virtual std::unique_ptr<PeerListener> listenForPeer() = 0;
    virtual std::unique_ptr<HostConnection> connectToHost(uint32_t address, uint16_t port) = 0;
    virtual JoinAddress rememberedJoin() = 0;
    virtual void rememberJoin(const JoinAddress& join) = 0;

    // ---- Options ----
    virtual OptionChoices optionChoices() = 0;
    // Stores the choices and applies what applies at once (sound, music,
    // rendering, language); the display size and the buffer choices take
    // effect at the next start.
    virtual void applyOptionChoices(const OptionChoices& choices) = 0;
    // The size of the screen the program runs on.
    virtual void screenSize(int32_t& width, int32_t& height) = 0;
    virtual bool hasMultisampleExtension() = 0;
    // The OpenGL vendor is ATI (the picking-mode row is shown).
    virtual bool atiGraphics() = 0;
    virtual int32_t cameraConfiguration() = 0;
    virtual void setCameraConfiguration(int32_t configuration) = 0;
    // Reloads the text tables (strings and hot keys, the user's file first).
    virtual void reloadTextTables() = 0;

    // ---- Screen flow ----
    // The end-of-battle window goes on: to the next phase or the main menu.
    virtual void leaveBattleResults(Widget* resultsWindow) = 0;
    // The briefing closed: the battle's game screen shows again.
    virtual void briefingClosed(uint32_t mode) = 0;
    virtual void showPlayerOptionsScreen() = 0;
    // The editor and the battle are deleted and the main menu shown.
    virtual void abandonGame() = 0;

    // ---- Quick battle ----
    // The quick battle's settings, kept with the options (kQuickBattleValueCount
    // values); null when the host keeps none.
    virtual int32_t* quickBattleSettings() { return nullptr; }
    // Refreshes which purchase categories each nation offers at the date and
    // region and answers the result (the plain computation by default).
    virtual const ForceAvailability& refreshForceAvailability(bool quickBattleRules, int32_t year, int32_t month,
                                                              uint32_t region, bool includeKind8);
    // Builds the quick battle screen again over the parent of the one closing.
    virtual void reopenQuickBattleScreen(Widget* /*parent*/) {}
    // Starts the set-up data of a battle generated in memory (the quick battle's
    // scenario) and answers the stream it is written into; null without a game.
    // Such a battle counts as one whose forces were bought: the computer places
    // its own over its set-up zone.
    virtual MemoryStream* startGeneratedScenario() { return nullptr; }
};

// The installed host, or null.
extern FrontEndHost* frontEndHost;

// Text n of a text-database key ("" without a database).
const std::string& frontEndText(const char* key, int32_t number);
// The number of texts under a key (0 without a database).
int32_t frontEndTextCount(const char* key);
// The application's font in a slot (null when none).
Font* frontEndFont(int slot);
// A text made safe to draw: control bytes (below 32 and 127) shown as "?".
std::string printableText(const std::string& text);

// For the end-to-end tests that drive the game from outside: with
// BROV_ANNOUNCE_FRAMES set, "screen shown: <name>" goes to the standard output
// the first time a screen draws (once per screen object).
void announceScreen(const char* name);
// The same once per flag: sets it and announces when it was clear.
void announceScreenOnce(bool& announced, const char* name);
