#include "app/battle_view/game_battle_announce.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "app/battle_view/game_selection_world.h"
#include "app/battle_view/game_support_announce.h"
#include "app/core_system.h"
#include "app/game_app.h"
#include "battle/battle.h"
#include "battle/phase_table.h"
#include "battle/turns/state_fingerprint.h"
#include "battleview/commands/command_popup.h"
#include "battleview/control_panel.h"
#include "battleview/game_screen.h"
#include "battleview/markers/unit_markers.h"
#include "battleview/overlays/order_overlays.h"
#include "battleview/overlays/unit_path.h"
#include "frontend/front_end_host.h"
#include "engine/world/camera.h"
#include "journal/event_journal.h"
#include "map/battle_map.h"
#include "ui/button.h"
#include "soldiers/soldier.h"
#include "units/orders/waypoint.h"
#include "units/supply/ammo_tally.h"
#include "weapons/weapon/weapon.h"
#include "units/tables/contact_classes.h"
#include "units/squad/squad.h"
#include "units/team/team.h"

namespace {

struct BattleAnnounceState {
    const Battle* battle = nullptr;
    uint32_t phase = ~0u;
    bool markersShown = false;
    const ForceMember* selection = nullptr;
    size_t selectionWaypoints = 0;
    uint32_t selectionCommand = kCommandNone;
    Vec3 selectionAt;
    uint32_t pausedAt = ~0u;
    int32_t iconMode = -1;
    std::vector<std::string> popupButtons;  // of the command popup shown; empty none
    uint32_t pathLegs = 0;     // of the selection's drawn path
    size_t orderLines = 0;     // the selection's order lines drawn besides its path
    Vec3 movedFrom;            // where the selection stood when a phase without orders last told it
    uint32_t phaseOfMove = ~0u;
    bool cameraKnown = false;
    Vec3 cameraAt;
    float cameraHeading = 0.0f, cameraPitch = 0.0f, compass = 0.0f;
    bool replayButtonsShown = false;
    uint32_t replayClockMs = ~0u;
    bool replayClockRunning = false;
    uint32_t frames = 0;             // frames drawn with this battle shown
    uint32_t frameToldAtMs = 0;      // wall clock of the last frame line
};

// How often the frame line is told on a fast machine; a slow one tells every
// frame, so a test can count the frames drawn after its input.
constexpr uint32_t kFrameLineEveryMs = 250;

// A change of the view beyond the announcement's rounding: 5 cm, a tenth of a degree.
bool viewMoved(const BattleAnnounceState& s, const Vec3& at, float heading, float pitch, float compass) {
    const auto turned = [](float a, float b) {
        const float d = std::fabs(std::remainder(a - b, 360.0f));
        return d >= 0.1f;
    };
    return !s.cameraKnown || (at - s.cameraAt).length() >= 0.05f || turned(heading, s.cameraHeading) ||
           std::fabs(pitch - s.cameraPitch) >= 0.1f || turned(compass, s.compass);
}

bool battleAnnouncing() {
    static const bool on = [] {
        const char* flag = std::getenv("BROV_ANNOUNCE_FRAMES");
        return flag && *flag;
    }();
    return on;
}

// A squad's number: 100 past its place in the battle's list of squads in play.
constexpr int32_t kFirstSquadNumber = 100;

// A team's number: its place in the battle's list of teams in play; a squad's
// from kFirstSquadNumber.
int32_t announcedTeamNumber(const Battle& b, const ForceMember* m) {
    for (size_t i = 0; i < b.primaryTeams.size(); ++i)
        if (static_cast<const ForceMember*>(b.primaryTeams[i]) == m) return int32_t(i);
    for (size_t i = 0; i < b.primarySquads.size(); ++i)
        if (static_cast<const ForceMember*>(b.primarySquads[i]) == m) return kFirstSquadNumber + int32_t(i);
    return -1;
}

void announceLine(const std::string& line) { announceScreen(line.c_str()); }

// The rounds a team holds, spare and loaded, counting every man in it whether
// in action or not: a fall in it over a turn is rounds fired (or handed away),
// not a man lost.
int64_t roundsHeld(const Team& t) {
    int64_t rounds = 0;
    for (const Soldier* s : t.soldiers) {
        if (!s) continue;
        rounds += s->ammunition.total();
        for (const Weapon* w : {s->primaryWeapon, s->secondaryWeapon, s->thirdWeapon})
            if (w && w->roundsLoaded > 0) rounds += w->roundsLoaded;
    }
    return rounds;
}

}  // namespace

void announceBattleView(GameApp& app) {
    static BattleAnnounceState state;
    Battle* b = battleInstance;
    if (!battleAnnouncing() || !b) return;
    if (state.battle != b) {
        state = BattleAnnounceState{};
        state.battle = b;
    }
    char text[160];
    if (b->phase != state.phase) {
        state.phase = b->phase;
        state.markersShown = false;
        const PhaseRow& row = b->phaseRow();
        std::snprintf(text, sizeof text, "battle phase %u stage %u", b->phase,
                      uint32_t(orderStageOfPhase(row.placement, row.group)));
        announceLine(text);
        // The state as the phase begins: two copies of one network battle, or a
        // battle and its replay, must tell the same.
        announceLine("battle fingerprint " + battleStateFingerprint(*b).describe());
        auto announceUnit = [&](int32_t n, const Unit& u, int64_t rounds) {
            Vec3 c;
            u.centroid(c);
            std::snprintf(text, sizeof text, "battle team %d at %.1f %.1f rounds %lld orders %d class %s", n,
                          double(c.x), double(c.y), static_cast<long long>(rounds), u.canAct(true) ? 1 : 0,
                          contactClassRow(u.contactClass()).name);
            announceLine(text);
        };
        for (size_t i = 0; i < b->primaryTeams.size(); ++i) {
            Team* t = b->primaryTeams[i];
            if (!t || t->tag.side != app.files.localSide || t->soldiers.empty()) continue;
            announceUnit(int32_t(i), *t, roundsHeld(*t));
        }
        for (size_t i = 0; i < b->primarySquads.size(); ++i) {
            Squad* q = b->primarySquads[i];
            if (!q || q->tag.side != app.files.localSide || q->teams.empty()) continue;
            int64_t rounds = 0;
            for (const Team* t : q->teams)
                if (t) rounds += roundsHeld(*t);
            announceUnit(kFirstSquadNumber + int32_t(i), *q, rounds);
        }
        if (auto* panel = dynamic_cast<ControlPanel*>(b->controlPanel); panel && panel->goButton) {
            const Widget& go = *panel->goButton;
            std::snprintf(text, sizeof text, "battle go button %d %d", go.x + go.width / 2, go.y + go.height / 2);
            announceLine(text);
            // The button that opens the higher-level functions, and the save among them
            // (at their places in the panel and in its area).
            std::snprintf(text, sizeof text, "battle menu button %d %d", panel->x + 144 + 50, panel->y + 7 + 10);
            announceLine(text);
            if (const Widget* area = panel->highLevelArea) {
                std::snprintf(text, sizeof text, "battle save button %d %d", area->x + 38, area->y + 75 + 11);
                announceLine(text);
            }
        }
    }
    // A pause with the clock standing, once the records due by then are played
    // (a joining copy plays the host's last ones in the frame after the pause):
    // the state at the end of a network minute, which both copies must share.
    if (coreSystem && b->appliedPauseMode == 1 && !coreSystem->gameClockRunning &&
        (currentEventQueue.empty() || currentEventQueue.front()->time > coreSystem->gameTimeMs)) {
        if (state.pausedAt != coreSystem->gameTimeMs) {
            state.pausedAt = coreSystem->gameTimeMs;
            std::snprintf(text, sizeof text, "battle paused at %u ms fingerprint ", coreSystem->gameTimeMs);
            announceLine(text + battleStateFingerprint(*b).describe());
        }
    }
    auto* screen = dynamic_cast<GameScreen*>(b->gameScreen);
    if (!state.markersShown && screen && screen->unitMarkers && !screen->unitMarkers->screenPoints.empty()) {
        state.markersShown = true;
        for (const UnitMarkerLayer::ScreenPoint& p : screen->unitMarkers->screenPoints) {
            const int sx = int(p.sx) + screen->x, sy = int(p.sy) + screen->y;
            if (p.member->tag.side != app.files.localSide) {
                // An enemy the local side sees (only seen enemies have markers),
                // and where it stands on the map.
                Vec3 at;
                p.member->position(at, false);
                std::snprintf(text, sizeof text, "battle marker enemy %s screen %d %d at %.1f %.1f",
                              p.member->memberKind == ForceMemberKind::Unit ? "unit" : "object", sx, sy,
                              double(at.x), double(at.y));
                announceLine(text);
                continue;
            }
            const int32_t n = announcedTeamNumber(*b, p.member);
            if (n < 0) continue;
            // Whether the team takes orders of its own (a team that cannot act
            // is selected, but the move and fire keys pass it over).
            const Unit* unit = p.member->memberKind == ForceMemberKind::Unit ? const_cast<ForceMember*>(p.member)->asUnit() : nullptr;
            std::snprintf(text, sizeof text, "battle marker team %d screen %d %d orders %d class %s", n, sx, sy,
                          unit && unit->canAct(true) ? 1 : 0,
                          unit ? contactClassRow(unit->contactClass()).name : "none");
            announceLine(text);
        }
    }
    // The view: where the camera stands, how high over the ground, where it
    // looks, and the compass the game screen drew with it.
    if (const Camera* camera = b->currentCamera(); camera && screen) {
        const float heading = camera->heading() * 57.29578f;
        const float pitch = camera->forward.elevation() * 57.29578f;
        if (viewMoved(state, camera->position, heading, pitch, screen->compassDegrees)) {
            state.cameraKnown = true;
            state.cameraAt = camera->position;
            state.cameraHeading = heading;
            state.cameraPitch = pitch;
            state.compass = screen->compassDegrees;
            const float ground = b->map ? b->map->heightAt(camera->position.x, camera->position.y) : 0.0f;
            std::snprintf(text, sizeof text, "battle camera at %.2f %.2f height %.2f heading %.2f pitch %.2f compass %.2f",
                          double(camera->position.x), double(camera->position.y),
                          double(camera->position.z - ground), double(heading), double(pitch),
                          double(screen->compassDegrees));
            announceLine(text);
        }
    }
    // The replay's buttons as they are shown, and its clock while it plays or stands.
    auto* panel = dynamic_cast<ControlPanel*>(b->controlPanel);
    const bool replayShown = panel && panel->replayArea && panel->replayArea->isShown();
    if (replayShown != state.replayButtonsShown) {
        state.replayButtonsShown = replayShown;
        state.replayClockMs = ~0u;
        if (replayShown) {
            const Widget& area = *panel->replayArea;
            const auto centre = [&](int32_t command) {
                const Button* button = nullptr;
                for (const Widget* child : area.children)
                    if (const auto* bt = dynamic_cast<const Button*>(child); bt && bt->command == command) button = bt;
                return button ? std::make_pair(button->x + button->width / 2, button->y + button->height / 2)
                              : std::make_pair(-1, -1);
            };
            const auto start = centre(68), back = centre(69), ahead = centre(70), play = centre(71);
            std::snprintf(text, sizeof text,
                          "battle replay buttons start %d %d rewind %d %d forward %d %d play %d %d", start.first,
                          start.second, back.first, back.second, ahead.first, ahead.second, play.first, play.second);
            announceLine(text);
        }
    }
    if (replayShown && coreSystem &&
        (coreSystem->gameTimeMs / 1000 != state.replayClockMs / 1000 ||
         bool(coreSystem->gameClockRunning) != state.replayClockRunning)) {
        state.replayClockMs = coreSystem->gameTimeMs;
        state.replayClockRunning = coreSystem->gameClockRunning;
        std::snprintf(text, sizeof text, "battle replay clock %u running %d turn %u %u", state.replayClockMs,
                      int(state.replayClockRunning), b->turnStart, b->turnEnd);
        announceLine(text);
    }
    if (app.options.iconMode != state.iconMode) {
        state.iconMode = app.options.iconMode;
        std::snprintf(text, sizeof text, "battle icon mode %d", state.iconMode);
        announceLine(text);
    }
    // The command popup as it opens, as a group pointed fills its list, and as it closes.
    const CommandPanel* popup = CommandPanel::shownPopup();
    std::vector<std::string> popupButtons = popup ? popup->describeButtons() : std::vector<std::string>();
    if (popupButtons != state.popupButtons) {
        announceLine(popupButtons.empty() ? "battle popup closed" : "battle popup shown");
        for (const std::string& line : popupButtons) announceLine("battle " + line);
        state.popupButtons = std::move(popupButtons);
    }
    if (app.selectionSet.selection != state.selection) {
        state.selection = app.selectionSet.selection;
        state.markersShown = false;  // the camera may go to the new selection: where the markers are now
        state.selectionWaypoints = 0;
        state.phaseOfMove = ~0u;
        state.selectionCommand = kCommandNone;
        if (Unit* unit = app.selectionSet.selection ? app.selectionSet.selection->asUnit() : nullptr) {
            state.selectionCommand = unit->command.kind;
            unit->centroid(state.selectionAt);
        }
        announceLine(!state.selection                                      ? "battle selected none"
                     : state.selection->memberKind == ForceMemberKind::Unit ? "battle selected unit"
                                                                            : "battle selected object");
        if (state.selection) {
            std::snprintf(text, sizeof text, "battle picked team %d", announcedTeamNumber(*b, state.selection));
            announceLine(text);
        }
    }
    Unit* selected = app.selectionSet.selection ? app.selectionSet.selection->asUnit() : nullptr;
    if (selected && selected->command.kind != state.selectionCommand) {
        // A target, an arc or a facing given to the selected unit.
        state.selectionCommand = selected->command.kind;
        std::snprintf(text, sizeof text, "battle selected command %u", state.selectionCommand);
        announceLine(text);
    }
    if (selected && b->phaseRow().orders) {
        // Placed anew in a set-up (nothing else moves a unit while orders are taken).
        Vec3 c;
        selected->centroid(c);
        if ((c - state.selectionAt).length() > 0.5f) {
            state.selectionAt = c;
            std::snprintf(text, sizeof text, "battle selected placed at %.1f %.1f", double(c.x), double(c.y));
            announceLine(text);
        }
    }
    if (selected && screen && screen->pathOverlay) {
        // The selection's path and order lines as drawn, as they change: where
        // the path ends, and how many lines its orders draw.
        const uint32_t legs = screen->pathOverlay->legCount();
        if (legs != state.pathLegs || screen->orderLinesDrawn != state.orderLines) {
            state.pathLegs = legs;
            state.orderLines = screen->orderLinesDrawn;
            Vec3 end;
            if (legs) {
                const PathBeam& last = screen->pathOverlay->leg(legs - 1);
                end = last.position + last.axis;
            }
            std::snprintf(text, sizeof text, "battle overlay path legs %u ends at %.1f %.1f lines %zu", legs,
                          double(end.x), double(end.y), state.orderLines);
            announceLine(text);
        }
    }
    if (selected && !b->phaseRow().orders) {
        // Where the selection walks while a turn is computed or replayed.
        Vec3 c;
        selected->centroid(c);
        if (state.phaseOfMove != b->phase) {
            state.phaseOfMove = b->phase;
            state.movedFrom = c;
        } else if ((c - state.movedFrom).length() > 5.0f) {
            state.movedFrom = c;
            std::snprintf(text, sizeof text, "battle selected moved to %.1f %.1f in phase %u", double(c.x),
                          double(c.y), b->phase);
            announceLine(text);
        }
    }
    if (selected && selected->waypoints.size() != state.selectionWaypoints) {
        state.selectionWaypoints = selected->waypoints.size();
        std::snprintf(text, sizeof text, "battle selected waypoints %zu", state.selectionWaypoints);
        announceLine(text);
        // Where it stands as each waypoint is given or reached.
        Vec3 c;
        selected->centroid(c);
        std::snprintf(text, sizeof text, "battle selected at %.1f %.1f", double(c.x), double(c.y));
        announceLine(text);
    }
    announceSupportView(*b, app.files.localSide);
    // Last in the frame, so every line this frame told comes before it: a test
    // that sent input reads the view once two frame lines have followed it.
    ++state.frames;
    if (state.frames == 1 || coreClock.nowMs - state.frameToldAtMs >= kFrameLineEveryMs) {
        state.frameToldAtMs = coreClock.nowMs;
        std::snprintf(text, sizeof text, "battle frame %u", state.frames);
        announceLine(text);
    }
}
