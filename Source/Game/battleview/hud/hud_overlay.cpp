/*
 * Draws the head-up display over the battle picture once per frame, from the drag box at the
 * bottom to the blast flash on top. The drawing functions read the GameScreen and its
 * HudOverlayState, while small value-returning helpers choose texts, colours, rounding and the
 * next step of a pause request. Waypoint notes and world labels are used up by each drawing and
 * have to be supplied again for the next one. Pixels count from the lower-left corner with y
 * upwards. Brief text, status line, chat and read-outs run on wall time; the notice and the battle
 * clock run on game time.
 */
#include "battleview/hud/hud_overlay.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "battle/battle.h"
#include "battle/end/battle_statistics.h"
#include "battle/phase_table.h"
#include "battleview/camera/camera_control.h"
#include "battleview/game_screen.h"
#include "battleview/hud/hud_host.h"
#include "core/time/clock.h"
#include "engine/images/image.h"
#include "engine/render/render_state.h"
#include "engine/world/camera.h"
#include "journal/battle_environment.h"
#include "soldiers/soldier.h"
#include "soldiers/tables/soldier_tables.h"
#include "units/unit.h"
#include "vehicles/names/vehicle_names.h"
#include "vehicles/types/vehicle_type.h"
#include "vehicles/vehicle.h"

HudPauseHost hudPauseHost;
const Soldier* (*hudHoveredSoldier)() = nullptr;

namespace {

const float kHudWhite[3] = {1.0f, 1.0f, 1.0f};
const float kHudRed[3] = {1.0f, 0.0f, 0.0f};
const float kHudGreen[3] = {0.0f, 1.0f, 0.0f};
const float kHudYellow[3] = {1.0f, 1.0f, 0.0f};
const float kStripBlue[3] = {0.25f, 0.45f, 1.0f};
const float kStripRed[3] = {0.95f, 0.2f, 0.15f};
const float kUnitBoxGreen[3] = {0.2f, 1.0f, 0.5f};
// Entries of "soldier state display" the soldier states use.
constexpr int32_t kStateReady = 0, kStatePinned = 9, kStateMoving = 10, kStateWounded = 12, kStateOutOfAction = 13;

// A text in a black box of alpha, centred on x.
void drawBoxedHudText(int32_t slot, int32_t x, int32_t y, const std::string& text, const float* rgb = kHudWhite,
                      float boxAlpha = 0.2f) {
    // An empty text must leave before the box is drawn, or a bare 4-pixel strip would show. For a
    // width of 50 at x = 100 the box spans 73 to 127, two pixels beyond the text on both sides.
    if (text.empty()) return;
    const int32_t tw = hudTextWidth(slot, text);
    drawHudRect(x - tw / 2 - 2, y - 2, tw + 4, hudFontHeight(slot) + 2, 0, 0, 0, boxAlpha);
    drawHudString(slot, x, y, text, 0, rgb);
}

std::string hudVehicleTallyName(int32_t typeId) {
    const uint32_t row = vehicleTypeRowOf(uint32_t(typeId));
    // An unknown type gives an empty name, and appendTallyLines leaves out rows without a name.
    if (row == 0) return {};
    std::string out;
    formatVehicleName(row, out, int32_t(VehicleNameKind::TypeOnly), 0, false, nullptr, false, 0, 0);
    return out;
}

// The drag box's outline, green and two pixels wide.
void drawHudDragBox() {
    int32_t box[4];
    // The corners start uninitialised, so they may be read only after dragBox has returned true;
    // the tests run left to right and stop before the call when a callback is not set.
    if (!hudHost.interactionMode || hudHost.interactionMode() != 7 || !hudHost.dragBox || !hudHost.dragBox(box))
        return;
    setTexture2D(false);
    glLineWidth(2.0f);
    glCalls.color4f(0.0f, 1.0f, 0.0f, 1.0f);
    glCalls.begin(GL_LINE_LOOP);
    glCalls.vertex2f(float(box[0]), float(box[1]));
    glCalls.vertex2f(float(box[2]), float(box[1]));
    glCalls.vertex2f(float(box[2]), float(box[3]));
    glCalls.vertex2f(float(box[0]), float(box[3]));
    glCalls.end();
    glLineWidth(1.0f);
    glCalls.color4f(1.0f, 1.0f, 1.0f, 1.0f);
    setTexture2D(true);
}

// The strip along the top edge: a faint band with a triangle in the side's
// colour over each member on view, the selected one outlined.
void drawHudForceStrip(const GameScreen& screen, int32_t w, int32_t h) {
    drawHudRect(0, h - 16, w, 16, 0.0f, 0.0f, 0.0f, 0.15f);
    // A selected unit takes precedence; the vehicle is asked for only when there is no unit.
    const ForceMember* selected = nullptr;
    if (hudHost.selectedUnit) selected = hudHost.selectedUnit();
    if (!selected && hudHost.selectedVehicle) selected = hudHost.selectedVehicle();
    setTexture2D(false);
    for (const ForceStripEntry& e : screen.forceStrip) {
        const float* rgb = e.member->tag.side == 0 ? kStripBlue : kStripRed;
        // The triangle hangs from the top edge with its tip down: size 16 reaches the band's lower
        // edge at h - 16, size 4 only h - 4.
        const float x = float(e.screenX), half = float(e.size) * 0.5f, top = float(h), bottom = float(h - e.size);
        glCalls.color4f(rgb[0], rgb[1], rgb[2], 1.0f);
        glCalls.begin(GL_TRIANGLES);
        glCalls.vertex2f(x - half, top);
        glCalls.vertex2f(x + half, top);
        glCalls.vertex2f(x, bottom);
        glCalls.end();
        if (e.member != selected) continue;
        // The outline is 16 pixels wide whatever the icon's size, so a distant selected member
        // still stands out. The next entry sets its own colour again, so this yellow does not
        // carry over.
        glCalls.color4f(1.0f, 0.9f, 0.1f, 1.0f);
        glCalls.begin(GL_LINE_LOOP);
        glCalls.vertex2f(x - 8.0f, float(h - 16));
        glCalls.vertex2f(x + 8.0f, float(h - 16));
        glCalls.vertex2f(x + 8.0f, top - 0.5f);
        glCalls.vertex2f(x - 8.0f, top - 0.5f);
        glCalls.end();
    }
    glCalls.color4f(1.0f, 1.0f, 1.0f, 1.0f);
    setTexture2D(true);
}

// The compass: the ring in the top-right corner, the arrows turned with the view.
void drawHudCompass(HudImageCache& images, const Camera& camera, int32_t w, int32_t h) {
    if (!camera.isPerspective()) return;
    const Vec3& f = camera.forward;
    // Used when the camera looks straight up or down and has no horizontal direction; the arrows
    // then stand turned by half a circle.
    float heading = -1.5707964f;
    if (f.x != 0.0f || f.y != 0.0f) {
        heading = std::atan2(f.y, f.x);
        if (heading < 0.0f) heading += 6.2831855f;
    }
    const float cx = float(w - 44), cy = float(h - 63);
    if (Image* ring = images.get("compass background")) ring->draw(int32_t(cx) - ring->width / 2, int32_t(cy) - ring->height / 2, 1.0f);
    Image* arrows = images.get("compass arrows");
    // The arrows' north points up when the view looks north (heading pi/2)
    // and turns against the view's turn.
    const float a = 1.5707964f - heading;
    if (!arrows) {
        // Without the pictures: a red needle toward north, turned the same way.
        const float north = 1.5707964f + a;
        // The needle's tip lies 24 pixels from the centre and its base is 10 pixels wide across
        // the centre. Texturing and colour are put back before the early return, as on the other
        // drawing paths.
        setTexture2D(false);
        glCalls.color4f(0.9f, 0.1f, 0.1f, 1.0f);
        glCalls.begin(GL_TRIANGLES);
        glCalls.vertex2f(cx + 24.0f * std::cos(north), cy + 24.0f * std::sin(north));
        glCalls.vertex2f(cx + 5.0f * std::cos(north + 1.5707964f), cy + 5.0f * std::sin(north + 1.5707964f));
        glCalls.vertex2f(cx + 5.0f * std::cos(north - 1.5707964f), cy + 5.0f * std::sin(north - 1.5707964f));
        glCalls.end();
        glCalls.color4f(1.0f, 1.0f, 1.0f, 1.0f);
        setTexture2D(true);
        return;
    }
    // The matrix is stored by columns: a rotation by a, then a shift to (cx, cy). The picture is
    // drawn around the origin so that it turns about its own middle. Looking east, heading is 0
    // and a is pi/2, so the picture's up direction (0, 1) becomes (-1, 0) and north points left.
    const float c = std::cos(a), s = std::sin(a);
    const float m[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, cx, cy, 0, 1};
    glCalls.pushMatrix();
    glCalls.multMatrixf(m);
    arrows->draw(-arrows->width / 2, -arrows->height / 2, 1.0f);
    glCalls.popMatrix();
}

void drawHudUiTips(int32_t w, int32_t h, uint32_t wallMs) {
    const Battle* b = battleInstance;
    if (!b || !hudHost.interactionMode) return;
    const bool relative = hudRelativeTimeLimits();
    // With no callback to ask, the first point counts as not placed yet.
    const bool firstNegative = !hudHost.firstPointValue || hudHost.firstPointValue() < 0.0f;
    const UiTipLines tips = uiTipsFor(hudHost.interactionMode(), relative, firstNegative, hudClockPulse(wallMs, 1300));
    if (!tips.shown) return;
    // A negative index means that this line has no tip.
    if (tips.first >= 0)
        drawBoxedHudText(kFontMonaco12, w / 2, h - 64, hudText("game screen ui tips", tips.first), tips.rgb, tips.boxAlpha);
    if (tips.second >= 0)
        drawBoxedHudText(kFontMonaco12, w / 2, h - 80, hudText("game screen ui tips", tips.second), tips.rgb, tips.boxAlpha);
}

void drawHudPlayerMessages(GameScreen& screen, int32_t h, uint32_t wallMs) {
    // The oldest message sits at the back, so trimming can stop at the first one still alive. The
    // unsigned difference of the times stays right when the millisecond counter wraps around.
    auto& messages = screen.playerMessages;
    while (!messages.empty() && wallMs - messages.back().arrivedMs > GameScreen::kPlayerMessageLifeMs) messages.pop_back();
    int32_t y = h - 32;
    for (const PlayerMessage& m : messages) {
        const int32_t tw = hudTextWidth(kFontMonaco12, m.text);
        drawHudRect(2, y, tw + 4, hudFontHeight(kFontMonaco12) + 2, 0, 0, 0, 0.7f);
        drawHudString(kFontMonaco12, 4, y + 2, m.text, -1, m.fromPeer ? kHudGreen : kHudYellow);
        y -= 15;
    }
}

void drawHudPauseCaptions(const HudOverlayState& hud, int32_t w, int32_t h) {
    const Battle* b = battleInstance;
    // Captions belong to a standing game clock only, and give way to the end-of-battle window.
    if (!b || b->endOfBattleWindow || battleEnv().gameClockRunning()) return;
    const PhaseRow& row = b->phaseRow();
    const int32_t y = int32_t(0.55f * float(h));
    // Phases with a pause toggle show either the turn-over text or, unless hidden, two smaller
    // lines. Other phases show a caption only to a pause client, under a lag guard and with no
    // pause mode applied.
    if (row.pauseToggle) {
        if (b->isTurnOver()) {
            drawHudString(kFontModernBig, w / 2, y, hudText("gamescreenplayermessages", 12), 0);
        } else if (!hud.pauseCaptionHidden) {
            drawHudString(kFontModern12, w / 2, h - 100, hudText("gamescreenplayermessages", 0), 0);
            drawHudString(kFontModern12, w / 2, h - 115, hudText("gamescreenplayermessages", 14), 0);
        }
    } else if (row.lagGuard && b->appliedPauseMode == 0 && hudHost.isPauseClient && hudHost.isPauseClient()) {
        drawHudString(kFontModernBig, w / 2, y, hudText("gamescreenplayermessages", 0), 0);
        drawHudString(kFontModernBig, w / 2, y - 44, hudText("gamescreenplayermessages", 21), 0);
    }
}

void drawHudPointerTexts(const GameScreen& screen) {
    // The first index governs the whole group: without it neither the distance nor the second text
    // is drawn.
    if (screen.mouseTextIndex == GameScreen::kNoMouseText) return;
    const int32_t px = screen.pointerX, py = screen.pointerY, fh = hudFontHeight(kFontMonaco12);
    // The pointer texts are entries 0..24; anything else shows nothing.
    auto mouseText = [](int32_t i) { return i >= 0 && i < 25 ? hudText("mousetext", i) : std::string(); };
    // The texts stack downwards below the pointer, one box height (fh + 2) apart. With a font
    // height of 12 they stand at py - 46, py - 60 and py - 74; the third keeps its place when the
    // distance is absent.
    drawBoxedHudText(kFontMonaco12, px, py - 46, mouseText(screen.mouseTextIndex));
    if (screen.hoverDistance >= 0.0f) {
        const std::string line = hudText("gamescreenplayermessages", 4) + " " +
                                 std::to_string(int32_t(screen.hoverDistance)) + hudText("metric units", 0);
        drawBoxedHudText(kFontMonaco12, px, py - 48 - fh, line);
    }
    if (screen.secondMouseTextIndex != GameScreen::kNoMouseText)
        drawBoxedHudText(kFontMonaco12, px, py - 50 - 2 * fh, mouseText(screen.secondMouseTextIndex));
}

void drawHudReadout(const HudOverlayState& hud) {
    // A negative distance switches the read-out off; a time of 0 below leaves the distance
    // standing alone.
    if (hud.readoutDistance < 0.0f) return;
    const std::string distance = std::to_string(int32_t(hud.readoutDistance)) + hudText("metric units", 0);
    drawBoxedHudText(kFontMonaco12, hud.readoutX, hud.readoutY + 6, distance);
    if (hud.readoutTimeMs == 0) return;
    const bool relative = hudRelativeTimeLimits();
    const int32_t seconds = readoutSecondsLeft(hud.readoutTimeMs, battleEnv().gameTime(), relative);
    drawBoxedHudText(kFontMonaco12, hud.readoutX, hud.readoutY + 4 - hudFontHeight(kFontMonaco12),
                     formatHudDuration(seconds, seconds >= 3600));
}

void drawHudWaypointNotes(HudOverlayState& hud) {
    for (const WaypointNote& note : hud.waypointNotes) {
        // The lambda holds y by reference and raises it by 15 after each line, so lines that do
        // not apply leave no gap and the note grows upwards from its point.
        int32_t y = note.y;
        auto line = [&](const std::string& text) {
            drawBoxedHudText(kFontMonaco12, note.x, y, text);
            y += 15;
        };
        // Zero means no pause, a positive value adds its duration, and a negative one shows the
        // pause text without a time.
        if (note.pauseSeconds != 0)
            line(hudText("gamescreenplayermessages", 16) +
                 (note.pauseSeconds > 0 ? " " + formatHudDuration(note.pauseSeconds, false) : std::string()));
        if (note.delaySeconds > 0) line(hudText("mousetext", 24) + " " + formatHudDuration(note.delaySeconds, false));
        for (int32_t i = 0; i < 6; ++i)
            if (note.flags & (1u << i)) line(hudText("waypointtext", i));
    }
    // Emptied after drawing, otherwise the notes of earlier frames would pile up.
    hud.waypointNotes.clear();
}

// A box of lines from the lower-left corner, 15 pixels a line.
void drawHudLineBox(const std::vector<std::string>& lines, const std::vector<const float*>& colours, float boxAlpha) {
    int32_t widest = 0;
    for (const std::string& l : lines) widest = std::max(widest, hudTextWidth(kFontMonaco12, l));
    if (widest == 0) return;
    const int32_t n = int32_t(lines.size());
    drawHudRect(0, 0, widest + 7, 15 * n + 5, 0, 0, 0, boxAlpha);
    // The first line goes to the top of the box and the last ends 4 pixels above the screen's
    // edge: three lines stand at 34, 19 and 4 in a box 50 high.
    int32_t y = 15 * n - 11;
    for (size_t i = 0; i < lines.size(); ++i, y -= 15) drawHudString(kFontMonaco12, 4, y, lines[i], -1, colours[i]);
}

void drawHudUnitBox(HudOverlayState& hud) {
    // Cleared before any early return, so a frame that draws no box leaves no old lines behind for
    // readers of the state.
    hud.lastUnitBox.clear();
    hud.lastTally.clear();
    Battle* b = battleInstance;
    Unit* unit = hudSelectedUnit();
    if (!b || !unit) return;
    const HudViewRights rights = hudViewRights();
    const bool endWindow = b->endOfBattleWindow != nullptr;
    // An enemy unit's box needs one of two rights, or the end-of-battle window, which opens the
    // tally for either side.
    if (unit->tag.side != hudLocalSide() && !rights.revealEnemyUnitBox && !rights.inspectEnemyUnits && !endWindow)
        return;
    std::vector<std::string> lines;
    std::vector<const float*> colours;
    // Once the end-of-battle window exists, even if it is not shown, the tally replaces the list
    // of soldiers.
    if (endWindow) {
        BattleStatistics stats;
        b->tallyKillsByUnit(*unit, stats);
        lines = {hudText("end game", 21), ""};
        // Only vehicles get a naming function here, so weapon and aircraft counts yield no lines.
        // When nothing at all was added, a single fallback line takes their place under the
        // heading.
        TallyNamer namer;
        namer.vehicle = hudVehicleTallyName;
        if (!appendTallyLines(stats, namer, hudText("end game", 19), hudText("end game", 20), lines))
            lines.push_back("    " + hudText("rarity", 3));
        hud.lastTally = lines;
        colours.assign(lines.size(), kUnitBoxGreen);
        drawHudLineBox(lines, colours, 0.2f * 1.7f);
        return;
    }
    const Soldier* hovered = hudHoveredSoldier ? hudHoveredSoldier() : nullptr;
    hud.lastUnitBox = soldierStateLines(*unit, hovered);
    for (const SoldierStateLine& l : hud.lastUnitBox) {
        lines.push_back(l.text);
        colours.push_back(l.highlighted ? kHudWhite : kUnitBoxGreen);
    }
    drawHudLineBox(lines, colours, 0.2f);
}

void drawHudFlash(GameScreen& screen) {
    // When the strength is too small to see, the stored value is set to exactly zero, which ends
    // the flash.
    const float a = flashAlpha(screen.flash);
    if (a <= 0.0f) {
        screen.flash = 0.0f;
        return;
    }
    setTexture2D(false);
    glCalls.enable(GL_BLEND);
    // Additive blending brightens what is already drawn instead of covering it. The usual blend
    // function is restored afterwards because it is shared GL state.
    glCalls.blendFunc(GL_SRC_ALPHA, GL_ONE);
    glCalls.color4f(1.0f, 1.0f, 1.0f, std::min(a, 1.0f));
    glCalls.recti(0, 0, screen.width, screen.height);
    glCalls.blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glCalls.color4f(1.0f, 1.0f, 1.0f, 1.0f);
    glCalls.disable(GL_BLEND);
    setTexture2D(true);
}

}  // namespace

// In these phase groups a time limit is a span counted from zero rather than a moment on the game
// clock; readoutSecondsLeft and the tip choice depend on it.
bool hudRelativeTimeLimits() {
    const Battle* b = battleInstance;
    return b && (b->phaseRow().group == 1 || b->phaseRow().group == 2);
}

// A triangle wave between 0 and 1. With a period of 1300 ms it gives 0 at 0, 0.5 at 325, 1 at 650
// and 0.5 again at 975. A zero period is caught first, as the remainder would divide by zero.
float hudClockPulse(uint32_t nowMs, uint32_t periodMs) {
    if (periodMs == 0) return 0.0f;
    const float t = float(nowMs % periodMs) / float(periodMs);
    return t < 0.5f ? 2.0f * t : 2.0f - 2.0f * t;
}

UiTipLines uiTipsFor(uint32_t mode, bool relative, bool firstPointNegative, float p) {
    UiTipLines tips;
    // With the pulse p running from 0 to 1, the dimmed colour channels swing from 0.6 to 1 and the
    // box's alpha from 0.11 to 0.2, so text and box brighten together.
    const float c = 0.4f * p + 0.6f;
    tips.boxAlpha = (0.45f * p + 0.55f) * 0.2f;
    auto colour = [&](float r, float g, float b) {
        tips.rgb[0] = r;
        tips.rgb[1] = g;
        tips.rgb[2] = b;
    };
    tips.shown = true;
    switch (mode) {
        case 1: colour(c, c, 1.0f), tips.first = relative ? 1 : 0, tips.second = relative ? 7 : 6; break;
        case 2:
        case 5: colour(1.0f, c, c), tips.first = 2, tips.second = 7; break;
        case 3:
        case 4:
            colour(1.0f, c, c);
            tips.first = firstPointNegative ? 3 : 4;
            tips.second = firstPointNegative ? 8 : -1;
            break;
        case 6: colour(c, 1.0f, c), tips.first = 5, tips.second = 7; break;
        case 11: colour(c, c, 1.0f), tips.first = 9; break;
        default: tips.shown = false; break;
    }
    return tips;
}

// Makes the end of the status line act once. resumePending is set on the first call that finds the
// line expired, and later calls then return None. If a line is running while the flag is set, the
// flag is cleared and CutOff tells the caller to end that line now.
StatusLineAction stepStatusLine(bool statusExpired, PauseHandshake& h, uint32_t playMode) {
    if (!statusExpired) {
        if (!h.resumePending) return StatusLineAction::None;
        h.resumePending = 0;
        return StatusLineAction::CutOff;
    }
    if (h.resumePending) return StatusLineAction::None;
    // Set before the answers are examined, so this expiry counts as handled even when the peer is
    // still awaited and nothing is done.
    h.resumePending = 1;
    if (h.awaitingPeer) return StatusLineAction::None;
    // Without an answer the game is made to resume; with one the pause mode is asked for, except
    // in play mode 6.
    if (!h.pauseAnswer) return StatusLineAction::ForceResume;
    return playMode == 6 ? StatusLineAction::None : StatusLineAction::AskPauseMode;
}

WaypointNote makeWaypointNote(int32_t pauseMs, int32_t delayMs, uint8_t flags, int32_t x, int32_t y) {
    // Rounds up to whole seconds: 1 ms and 1000 ms give 1, 1001 ms gives 2. Negative input becomes
    // -1, which drawHudWaypointNotes tells apart from 0. The 64-bit sum keeps the added 999 from
    // overflowing.
    const auto seconds = [](int32_t ms) { return ms >= 0 ? int32_t((int64_t(ms) + 999) / 1000) : -1; };
    WaypointNote note;
    note.x = x;
    note.y = y;
    note.pauseSeconds = seconds(pauseMs);
    note.delaySeconds = seconds(delayMs);
    note.flags = flags;
    return note;
}

std::string formatHudDuration(int32_t seconds, bool withHours) {
    // Negative times show as zero. 3725 seconds read 01:02:05 with hours and 62:05 without, since
    // the minutes are not cut at 60 in the short form.
    const int32_t s = std::max(0, seconds);
    char text[32];
    if (withHours)
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", s / 3600, (s / 60) % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%02d:%02d", s / 60, s % 60);
    return text;
}

int32_t readoutSecondsLeft(uint32_t readoutTimeMs, uint32_t nowMs, bool relative) {
    const uint32_t now = relative ? 0 : nowMs;
    // The comparison comes before the unsigned subtraction, which would wrap to a huge value once
    // the time has passed. Part seconds round up: 5000 at 3500 leaves 2.
    return now < readoutTimeMs ? int32_t((readoutTimeMs - now + 999) / 1000) : 0;
}

std::string cameraReadoutText(bool elevationShown, float elevationDegrees, bool zoomShown, float zoom,
                              const std::string& zoomBelowText) {
    char text[32];
    // The elevation has precedence over the zoom: while it is shown, an angle of zero or less
    // gives an empty text even if the zoom would be shown too.
    if (elevationShown) {
        if (elevationDegrees <= 0.0f) return {};
        // 176 is the degree sign in Latin-1, written as a single byte.
        std::snprintf(text, sizeof text, "%.0f%c", double(elevationDegrees), char(176));
        return text;
    }
    if (!zoomShown) return {};
    // From 0.99 upwards the factor prints as a number, 0.99 itself as 1.0X; below that the given
    // text stands in for it.
    if (zoom < 0.99f) return zoomBelowText;
    std::snprintf(text, sizeof text, "%.1fX", double(zoom));
    return text;
}

float flashAlpha(float flash) {
    if (flash <= 0.0f) return 0.0f;
    // The power flattens strong blasts: a flash of 1 gives 0.36, one of 32 gives 1.44. The result
    // may exceed 1, so drawHudFlash limits it. Values under 0.004 count as dark, which gives the
    // fading curve a definite end.
    const float a = 0.36f * std::pow(flash, 0.4f);
    return a >= 0.004f ? a : 0.0f;
}

std::string tallyCountText(int32_t count) {
    std::string n = std::to_string(count);
    // Pads to two places so that the names line up: 7 gets a leading blank, while 12 and 100 stay
    // as they are.
    return n.size() < 2 ? std::string(2 - n.size(), ' ') + n : n;
}

size_t appendTallyLines(const BattleStatistics& stats, const TallyNamer& namer, const std::string& hitText,
                        const std::string& brokenText, std::vector<std::string>& lines) {
    // The lines are appended to what the caller already has, and the return value counts only the
    // new ones, so a heading does not hide an empty tally.
    const size_t before = lines.size();
    auto add = [&](int32_t count, const std::string& text) { lines.push_back(tallyCountText(count) + "  " + text); };
    if (stats.soldiersHit > 0) add(int32_t(stats.soldiersHit), hitText);
    if (stats.soldiersBroken > 0) add(int32_t(stats.soldiersBroken), brokenText);
    for (const auto& [type, count] : stats.vehicles) {
        const std::string name = namer.vehicle ? namer.vehicle(type) : std::string();
        if (!name.empty()) add(count, name);
    }
    for (const auto& [key, count] : stats.weapons) {
        // Only weapon groups 0 to 2 are listed; the rest are dropped before a name is asked for.
        if (key.first < 0 || key.first > 2) continue;
        const std::string name = namer.weapon ? namer.weapon(key.first, key.second) : std::string();
        if (!name.empty()) add(count, name);
    }
    for (const auto& [type, count] : stats.aircraft) {
        const std::string name = namer.aircraft ? namer.aircraft(type) : std::string();
        if (!name.empty()) add(count, name);
    }
    return lines.size() - before;
}

int32_t soldierStateDisplayIndex(const Soldier& s) {
    // The order of the tests is the order of importance: a lightly wounded soldier who is also
    // pinned or moving shows as wounded. Pinned needs both posture 2 and remaining shock points.
    if (s.woundLevel >= 2 || !s.isInAction()) return kStateOutOfAction;
    if (s.woundLevel == 1) return kStateWounded;
    if (s.posture == 2 && s.shockPoints > 0) return kStatePinned;
    if (!s.moveQueue.empty()) return kStateMoving;
    return kStateReady;
}

std::string soldierRoleName(const Soldier& s) {
    const uint32_t role = s.roleAt(s.vehicle());
    const std::string name = hudText("name", int32_t(soldierRoleRow(role).textIdA));
    // Falls back to the soldier's own name when the text database has none for his role.
    return name.empty() ? s.name : name;
}

std::vector<SoldierStateLine> soldierStateLines(const Unit& unit, const Soldier* highlighted) {
    std::vector<Soldier*> members;
    unit.collectMembers(members, true);
    std::vector<SoldierStateLine> lines;
    for (const Soldier* s : members) {
        // Skipping null members also means that a null highlighted pointer marks nobody.
        if (!s) continue;
        SoldierStateLine line;
        line.text = soldierRoleName(*s) + ": " + hudText("soldier state display", soldierStateDisplayIndex(*s));
        line.highlighted = s == highlighted;
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string topCaptionText(bool endWindowExists, bool endWindowShown, int32_t phaseMessage) {
    // An end window that exists but is hidden overrides the phase's message; a negative message
    // index gives no caption.
    if (endWindowExists && !endWindowShown) return hudText("end game", 2);
    return phaseMessage >= 0 ? hudText("gamescreenplayermessages", phaseMessage) : std::string();
}

// Runs the whole overlay in a fixed order, later parts covering earlier ones. It also changes
// state: it drops old chat lines, advances the pause handshake and empties the per-frame lists, so
// it should run once per frame. Without a battle, the parts that depend on it are left out and the
// rest is still drawn.
void drawHudOverlay(GameScreen& screen, uint32_t wallMs) {
    Battle* b = battleInstance;
    HudOverlayState& hud = screen.hud;
    const int32_t w = screen.width, h = screen.height;
    drawHudDragBox();
    drawHudForceStrip(screen, w, h);
    if (b)
        if (Camera* camera = b->currentCamera()) drawHudCompass(hud.images, *camera, w, h);
    if (b && b->phaseRow().kind != 0)
        drawHudString(kFontJv7White, w - 33, h - 86, formatHudDuration(int32_t(battleEnv().gameTime() / 1000u), true), 1);
    // The tips stand at nearly the same height as the notice, so they wait until it has run out.
    if (hud.noticeTimer.expired(battleEnv().gameTime())) drawHudUiTips(w, h, wallMs);
    drawHudPlayerMessages(screen, h, wallMs);
    if (b) {
        const bool endShown = b->endOfBattleWindow && b->endOfBattleWindow->isShown();
        drawBoxedHudText(kFontModern12, w / 2, h - 31,
                         topCaptionText(b->endOfBattleWindow != nullptr, endShown, b->phaseRow().message));
    }
    if (!screen.briefTimer.expired(wallMs)) drawBoxedHudText(kFontModern12, w / 2, h - 48, screen.briefText);
    if (!hud.noticeTimer.expired(battleEnv().gameTime())) drawBoxedHudText(kFontModern12, w / 2, h - 68, hud.noticeText);
    // Taken before the switch, which may end the timer; the drawing below therefore asks the timer
    // again.
    const bool statusExpired = screen.statusTimer.expired(wallMs);
    hud.lastStatusAction = b ? stepStatusLine(statusExpired, b->pauseState, hudHost.playMode ? hudHost.playMode() : 0)
                             : StatusLineAction::None;
    switch (hud.lastStatusAction) {
        // Ending the timer now lets a following call see the line as expired with resumePending
        // clear, and so act on the pause request.
        case StatusLineAction::CutOff: screen.statusTimer.endMs = wallMs; break;
        case StatusLineAction::ForceResume:
            if (hudPauseHost.forceResumeAfterPause) hudPauseHost.forceResumeAfterPause(true);
            break;
        case StatusLineAction::AskPauseMode:
            if (hudPauseHost.askPauseMode && b) hudPauseHost.askPauseMode(b->pauseMode);
            break;
        case StatusLineAction::None: break;
    }
    if (!screen.statusTimer.expired(wallMs)) drawBoxedHudText(kFontTrajan18White, w / 2, h - 68, screen.statusText);
    drawHudPauseCaptions(hud, w, h);
    drawHudPointerTexts(screen);
    drawHudReadout(hud);
    drawHudWaypointNotes(hud);
    const uint32_t follow = hudHost.followState ? hudHost.followState() : 0;
    if (follow) drawHudString(kFontModernBig, w / 2, 0, hudText("gamescreenplayermessages", follow == 2 ? 3 : 2), 0);
    // A duration of 0 or 1 ms counts as no read-out, even if the timer has not expired.
    const std::string readout =
        cameraReadoutText(!hud.elevationReadout.expired(wallMs) && hud.elevationReadout.durationMs > 1,
                          b ? b->cameraElevationDegrees() : 0.0f,
                          !hud.zoomReadout.expired(wallMs) && hud.zoomReadout.durationMs > 1, cameraZoomFactor(),
                          hudText("gamescreenplayermessages", 5));
    drawHudString(kFontModernBig, w - 2, 0, readout, 1);
    drawHudUnitBox(hud);
    if (hudHost.worldLabelsShown && hudHost.worldLabelsShown())
        for (const WorldLabel& l : hud.worldLabels) {
            drawBoxedHudText(kFontMonaco12, l.x, l.y + 13, l.upper);
            drawBoxedHudText(kFontMonaco12, l.x, l.y, l.lower, kHudRed);
        }
    // Emptied even when labels are switched off, so that they do not collect until the next time
    // they are shown.
    hud.worldLabels.clear();
    // Comes last so that the flash brightens the display as well as the battlefield.
    drawHudFlash(screen);
}
