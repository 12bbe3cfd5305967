// What the battle, its journal and its job queue need of the game application
// and the core system above them: the clocks, the play mode and sides, the
// network connections and a few application services. The game application
// installs its implementation at start-up; the default answers as a program
// without clock, connection or screens would, which is how tests begin (they
// derive from it and answer what they need).
#pragma once

#include <cstdint>

class MemoryStream;

// The newest data version: what the program writes. From 157 on target
// references store 32-bit object ids. From 158 four journal records have
// their corrected layouts: the crater's diameter first; a tile's terrain,
// height and value before its position; smoke's size before its position; the
// moving puff bit-packed in 18 bytes. Journals of version 157 held the older
// order and are not read in it: no saved game of ours holds one. 160 changed
// no journal record (saved battles gained their field works), nor did 161
// (saved battles gained their off-map support and their smoke's motion), nor
// did 162 (saved battles gained their rubble piles), nor did 163 (saved battles
// gained their soldiers' details and their mission's objectives), nor did 164
// and 165 (saved battles gained their crews' steps and their vehicles' springs).
// 166 gave the flavor object's reveal record (type 104) the object's place
// among those standing at its point (saved battles also gained a network
// copy's pause time and set-up commit). 167 changed no journal record (saved
// battles gained what their crews' tasks were worth), nor did 168 (saved
// battles gained their mission's map edges), nor did 169 (saved battles gained
// their soldiers' last walks to a gunner's place), nor did 170 (saved battles
// gained the options of the player not at the controls), nor did 171 (saved
// battles gained their trenches without fortifications behind the trench flag),
// nor did 172 (saved battles gained their vehicles' threat reactions brought
// forward and the draws of the hits on vehicles), nor did 173 (saved battles
// gained their vehicles' fire spots).
constexpr uint32_t kNewestDataVersion = 173;

class BattleEnvironment {
public:
    virtual ~BattleEnvironment() = default;

    // ---- Clocks ----
    virtual uint32_t gameTime() const { return gameTimeMs; }
    // 0 is stored as 1.
    virtual void setGameTime(uint32_t ms) { gameTimeMs = ms ? ms : 1; }
    virtual uint32_t wallClock() const;
    virtual uint32_t frameDeltaMs() const { return 0; }
    // The game time added in this frame.
    virtual uint32_t gameDeltaMs() const { return 0; }
    // Sets it: the turn computation steps by 50 ms, a seek leaves 0.
    virtual void setGameDelta(uint32_t) {}
    virtual bool gameClockRunning() const { return clockRuns; }
    virtual void setGameClockRunning(bool runs) { clockRuns = runs; }
    // The frame rate over the last n frames, and the refill of the frame history.
    virtual float framesPerSecond(uint32_t) const { return 0.0f; }
    // The frame rate over the last ms milliseconds of wall clock.
    virtual float framesPerSecondOver(uint32_t) const { return 0.0f; }
    // The options' rendering setting (0..7) and the ground detail distance the
    // battle's adaptive detail sets from it; the plain graphics mode draws
    // shadows without narrowing them.
    virtual uint32_t renderingSetting() const { return 3; }
    virtual void setDetailDistance(float) {}
    virtual bool plainGraphicsMode() const { return false; }
    virtual void resetFrameHistory(float) {}
    // The program keeps running (clear while the application quits).
    virtual bool programRunning() const { return true; }

    // ---- Play mode, sides and the peer ----
    // The play mode as reported to the battle: 4 for network play with a
    // connection, 5 while the scenario editor is open.
    virtual uint32_t playMode() const { return 0; }
    // The options record's own play mode (6 is continuous network play).
    virtual uint32_t storedPlayMode() const { return playMode(); }
    virtual uint32_t localSide() const { return 0; }
    virtual void setLocalSide(uint32_t) {}
    virtual bool hasHostConnection() const { return false; }
    virtual bool hasClientConnection() const { return false; }
    virtual bool editorOpen() const { return false; }
    // The battle was set up by a force purchase or generated as a quick
    // battle: its forces were bought, not placed by a scenario's author, so
    // the computer spreads its own over its set-up zone.
    virtual bool purchaseBattle() const { return false; }
    // Sends a message to the peer; nothing without a connection.
    virtual void sendNetMessage(uint16_t, MemoryStream*, bool) {}
    // The lag allowance (ms) and the lag flag of the network clock control.
    virtual uint32_t lagAllowance() const { return 950; }
    virtual void setLagAllowance(uint32_t) {}
    virtual uint32_t lagFlag() const { return 0; }
    // The selected unit when it is the local side's and not out of action.
    virtual class Unit* selectedOwnLiveUnit() const { return nullptr; }
    virtual void setLagFlag(uint32_t) {}

    // ---- Data versions ----
    // The version of what is being read; readers gate fields on it.
    virtual uint32_t loadedDataVersion() const { return dataVersion; }
    virtual void setLoadedDataVersion(uint32_t v) { dataVersion = v; }

    // ---- Application services the battle calls ----
    // Clears the selection (both pointers and maps) and the selected waypoint.
    virtual void clearSelection() {}
    // The interaction mode of the battle screen (0 none).
    virtual void setInteractionMode(uint32_t) {}
    // The screen's size in pixels.
    virtual int screenWidth() const { return 1024; }
    virtual int screenHeight() const { return 768; }
    // The waypoint selected on screen (-1 none).
    virtual void setSelectedWaypoint(int32_t) {}
    virtual void requestResourceReload() {}
    virtual void playBattleMusic() {}
    virtual void stopMusic() {}
    virtual void showBriefing() {}
    virtual void showPlayerIdentityScreen() {}
    virtual void openTurnFileSaveScreen() {}
    // The difficulty row's flag copied by the battle at construction.
    virtual uint8_t difficultyFlag() const { return 0; }
    // The player's display switches the battle's view reads: shadows cast (on
    // when the sky has a light worth casting them), and bright nights (the
    // night never goes fully dark).
    virtual bool shadowsSwitch() const { return false; }
    virtual bool brightNightsSwitch() const { return false; }
    // Stops the battle's clock as the pause operations do (false) or lets it run.
    virtual void setPaused(bool clockRuns) { setGameClockRunning(clockRuns); }

protected:
    uint32_t gameTimeMs = 1;
    // Records are read in the newest layout until a loaded file says otherwise.
    uint32_t dataVersion = kNewestDataVersion;
    bool clockRuns = true;
};

// The installed environment; never null (a default one stands in).
BattleEnvironment& battleEnv();
// Installs an environment (null restores the default); the caller keeps it alive.
void installBattleEnvironment(BattleEnvironment* environment);
// The installed environment, null while the default stands in.
BattleEnvironment* installedBattleEnvironment();

// The lag allowance after a pause for lag: 1.9 times as long (double precision,
// truncated), held below a ceiling so that repeated pauses cannot overflow it.
constexpr uint32_t kLagAllowanceCeiling = 600000;
inline uint32_t grownLagAllowance(uint32_t allowance) {
    const double grown = double(allowance) * 1.9;
    return grown >= double(kLagAllowanceCeiling) ? kLagAllowanceCeiling : uint32_t(grown);
}
