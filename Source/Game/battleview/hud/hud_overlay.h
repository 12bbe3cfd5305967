// The head-up display drawn over the battle's 3D picture as the last step of
// every frame: the drag box, compass, clock, interaction tips, chat lines,
// captions, timed texts, pointer texts, read-outs, waypoint notes, the unit box
// (the soldiers' states, or the tally at the battle's end), world labels and
// the screen flash. The rules that decide what is drawn are plain functions
// here, so that they can be checked without a picture.
#pragma once

#include "battle/battle_pause.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "battle/view/battle_view.h"
#include "battleview/hud/hud_host.h"

class BattleStatistics;
class GameScreen;
class Soldier;
class Unit;

// The two tips of an interaction mode (entries of "game screen ui tips", -1
// none) in their pulsing colour; nothing is drawn when shown is false.
struct UiTipLines {
    bool shown = false;
    int32_t first = -1, second = -1;
    float rgb[3] = {1, 1, 1};
    float boxAlpha = 0.2f;
};
// pulse: the wall clock's 0..1 triangle with a 1300 ms period.
UiTipLines uiTipsFor(uint32_t mode, bool relativeTimeLimits, bool firstPointNegative, float pulse);
// The 0..1 triangle of the wall clock with the period.
float hudClockPulse(uint32_t nowMs, uint32_t periodMs);

enum class StatusLineAction {
    None,
    CutOff,        // an answer came: the line ends now
    ForceResume,   // the request was refused (or nobody answered a refusal)
    AskPauseMode,  // the request stands: the pause-mode question opens
};
// One overlay pass of the status line's expiry rule.
// The battle's handshake says whether a request waits (resumePending clear),
// whose it is (awaitingPeer) and the answer given to it (pauseAnswer).
StatusLineAction stepStatusLine(bool statusExpired, PauseHandshake& handshake, uint32_t playMode);

// The battle clock as hours, minutes and seconds, two digits each.
std::string formatHudDuration(int32_t seconds, bool withHours);
// The seconds a range read-out still shows: relative limits show the stored time.
int32_t readoutSecondsLeft(uint32_t readoutTimeMs, uint32_t nowMs, bool relativeTimeLimits);
// The camera read-out: the elevation while its timer runs (only above 0), then
// the zoom while its own runs; zoomBelowText stands for a factor under 0.99.
std::string cameraReadoutText(bool elevationShown, float elevationDegrees, bool zoomShown, float zoomFactor,
                              const std::string& zoomBelowText);
// The flash's alpha: 0.36 x flash^0.4; below 0.004 the flash is spent (0).
float flashAlpha(float flash);

// One line per keyed counter of the statistics; the namer gives each entry's
// text (empty: left out).
struct TallyNamer {
    std::string (*vehicle)(int32_t typeId) = nullptr;
    std::string (*weapon)(int32_t weaponClass, int32_t id) = nullptr;
    std::string (*aircraft)(int32_t typeId) = nullptr;
};
// Appends "nn  text" lines; soldiersHitText and soldiersBrokenText name the
// first two counters. Returns the number of lines added.
size_t appendTallyLines(const BattleStatistics& stats, const TallyNamer& namer, const std::string& soldiersHitText,
                        const std::string& soldiersBrokenText, std::vector<std::string>& lines);
// The count right-aligned in two characters.
std::string tallyCountText(int32_t count);

// A soldier's line in the unit box.
struct SoldierStateLine {
    std::string text;
    bool highlighted = false;
};
// The state entry of "soldier state display" a soldier shows: 13 out of
// action, 12 wounded, 9 pinned down, 10 moving, 0 ready.
int32_t soldierStateDisplayIndex(const Soldier& soldier);
// The role's short name (entry of "name"), else the soldier's own name.
std::string soldierRoleName(const Soldier& soldier);
std::vector<SoldierStateLine> soldierStateLines(const Unit& unit, const Soldier* highlighted);

// The top caption: how to bring the end-of-battle window back while it is
// closed, else the phase's message.
std::string topCaptionText(bool endWindowExists, bool endWindowShown, int32_t phaseMessage);

// What the overlay draws besides the game screen's own fields.
struct WaypointNote {
    int32_t x = 0, y = 0;
    int32_t pauseSeconds = 0;  // 0 none, negative: no duration
    int32_t delaySeconds = 0;
    uint8_t flags = 0;         // bits 0..5: entries of "waypointtext"
};
// A note at (x, y): pause and delay in milliseconds become whole seconds
// rounded up, a negative pause one without a time.
WaypointNote makeWaypointNote(int32_t pauseMs, int32_t delayMs, uint8_t flags, int32_t x, int32_t y);
struct WorldLabel {
    int32_t x = 0, y = 0;
    std::string upper, lower;
};
struct HudOverlayState {
    DisplayTimer noticeTimer;  // ages on the game clock
    std::string noticeText;
    float readoutDistance = -1.0f;
    int32_t readoutX = 0, readoutY = 0;
    uint32_t readoutTimeMs = 0;
    std::vector<WaypointNote> waypointNotes;
    std::vector<WorldLabel> worldLabels;
    // Shift-Escape hides the pause captions.
    bool pauseCaptionHidden = false;
    DisplayTimer elevationReadout;
    DisplayTimer zoomReadout;
    // The compass's pictures.
    HudImageCache images;
    // The last pass's decisions, for the tests.
    StatusLineAction lastStatusAction = StatusLineAction::None;
    std::vector<SoldierStateLine> lastUnitBox;
    std::vector<std::string> lastTally;
};

// What the status-line rule asks of the battle.
struct HudPauseHost {
    void (*forceResumeAfterPause)(bool) = nullptr;
    void (*askPauseMode)(uint32_t pauseMode) = nullptr;
};
extern HudPauseHost hudPauseHost;

// The hovered soldier of the soldier view (highlighted in the unit box).
extern const Soldier* (*hudHoveredSoldier)();

// Time limits given now count from the next execution's start: in the
// set-up and orders phases, where the clock stands.
bool hudRelativeTimeLimits();

// Draws the whole overlay of the game screen (the 2D set-up is made).
void drawHudOverlay(GameScreen& screen, uint32_t wallMs);
