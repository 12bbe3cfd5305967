#include "app/battle_view/game_battle_announce.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/battle_view/game_selection_world.h"
#include "app/game_app.h"
#include "battle/battle.h"
#include "battle/phase_table.h"
#include "battleview/control_panel.h"
#include "battleview/game_screen.h"
#include "battleview/markers/unit_markers.h"
#include "frontend/front_end_host.h"
#include "ui/button.h"
#include "units/team/team.h"

namespace {

struct BattleAnnounceState {
    const Battle* battle = nullptr;
    uint32_t phase = ~0u;
    bool markersShown = false;
    const ForceMember* selection = nullptr;
    size_t selectionWaypoints = 0;
};

bool battleAnnouncing() {
    static const bool on = [] {
        const char* flag = std::getenv("BROV_ANNOUNCE_FRAMES");
        return flag && *flag;
    }();
    return on;
}

// A team's number: its place in the battle's list of teams in play.
int32_t announcedTeamNumber(const Battle& b, const ForceMember* m) {
    for (size_t i = 0; i < b.primaryTeams.size(); ++i)
        if (static_cast<const ForceMember*>(b.primaryTeams[i]) == m) return int32_t(i);
    return -1;
}

void announceLine(const std::string& line) { announceScreen(line.c_str()); }

}  // namespace

void announceBattleView(GameApp& app) {
    static BattleAnnounceState state;
    Battle* b = battleInstance;
    if (!battleAnnouncing() || !b) return;
    if (state.battle != b) state = BattleAnnounceState{b};
    char text[160];
    if (b->phase != state.phase) {
        state.phase = b->phase;
        state.markersShown = false;
        const PhaseRow& row = b->phaseRow();
        std::snprintf(text, sizeof text, "battle phase %u stage %u", b->phase,
                      uint32_t(orderStageOfPhase(row.placement, row.group)));
        announceLine(text);
        for (size_t i = 0; i < b->primaryTeams.size(); ++i) {
            Team* t = b->primaryTeams[i];
            if (!t || t->tag.side != app.files.localSide || t->soldiers.empty()) continue;
            Vec3 c;
            t->centroid(c);
            std::snprintf(text, sizeof text, "battle team %zu at %.1f %.1f", i, double(c.x), double(c.y));
            announceLine(text);
        }
        if (auto* panel = dynamic_cast<ControlPanel*>(b->controlPanel); panel && panel->goButton) {
            const Widget& go = *panel->goButton;
            std::snprintf(text, sizeof text, "battle go button %d %d", go.x + go.width / 2, go.y + go.height / 2);
            announceLine(text);
        }
    }
    auto* screen = dynamic_cast<GameScreen*>(b->gameScreen);
    if (!state.markersShown && screen && screen->unitMarkers && !screen->unitMarkers->screenPoints.empty()) {
        state.markersShown = true;
        for (const UnitMarkerLayer::ScreenPoint& p : screen->unitMarkers->screenPoints) {
            if (p.member->tag.side != app.files.localSide) continue;
            const int32_t n = announcedTeamNumber(*b, p.member);
            if (n < 0) continue;
            std::snprintf(text, sizeof text, "battle marker team %d screen %d %d", n, int(p.sx) + screen->x,
                          int(p.sy) + screen->y);
            announceLine(text);
        }
    }
    if (app.selectionSet.selection != state.selection) {
        state.selection = app.selectionSet.selection;
        state.selectionWaypoints = 0;
        announceLine(!state.selection                                      ? "battle selected none"
                     : state.selection->memberKind == ForceMemberKind::Unit ? "battle selected unit"
                                                                            : "battle selected object");
    }
    Unit* selected = app.selectionSet.selection ? app.selectionSet.selection->asUnit() : nullptr;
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
}
