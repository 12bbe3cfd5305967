#include "app/battle_view/game_support_announce.h"

#include <cstdio>
#include <string>
#include <vector>

#include "battle/battle.h"
#include "battleview/panels/support_panel.h"
#include "battleview/panels/support_roster.h"
#include "battleview/panels/unit_view_panel.h"
#include "frontend/front_end_host.h"
#include "journal/battle_environment.h"
#include "map/battle_map.h"
#include "ui/image_button.h"
#include "weapons/support/support_unit.h"

namespace {

struct SupportAnnounceState {
    const Battle* battle = nullptr;
    std::string artilleryButton;
    std::vector<std::string> panel;   // the panel's lines as last told; empty while closed
    std::vector<std::string> roster;  // the roster's items as last told
    std::string response;
    std::vector<std::string> assets;  // per battery of the battle
    uint32_t landingsTold = 0, explosionsTold = 0;
};

// The centre of a widget on the screen.
std::string centreOf(const Widget& w) { return std::to_string(w.x + w.width / 2) + " " + std::to_string(w.y + w.height / 2); }

// Tells the lines that differ from those told last (all of them when any differs).
void tellChanged(std::vector<std::string>& told, std::vector<std::string> now) {
    if (now == told) return;
    for (const std::string& line : now) announceScreen(line.c_str());
    told = std::move(now);
}

std::vector<std::string> panelLines(const SupportPanel* panel) {
    std::vector<std::string> lines;
    if (!panel || !panel->isShown()) {
        lines.push_back("battle support panel closed");
        return lines;
    }
    lines.push_back("battle support panel shown mode " + std::to_string(panel->mode) + " step " +
                    std::to_string(panel->step) + " assets " + std::to_string(panel->selection.size()) +
                    " picking target " + std::to_string(panel->awaitingTarget ? 1 : 0));
    // The column's buttons from the top: their commands and screen points.
    size_t slot = 0;
    for (const Widget* child : panel->children) {
        const auto* button = dynamic_cast<const SupportButton*>(child);
        if (!button || !button->isShown() || slot >= panel->buttonCodes.size()) continue;
        lines.push_back("battle support button " + std::to_string(slot) + " command " +
                        std::to_string(button->command) + " at " + centreOf(*button) + " " + button->label);
        ++slot;
    }
    return lines;
}

std::vector<std::string> rosterLines(const Battle& b) {
    std::vector<std::string> lines;
    const auto* roster = dynamic_cast<const SupportRoster*>(b.supportRosterWindow);
    // Told once the window has grown to its height and its items take clicks.
    if (!roster || !roster->isShown() || roster->openState == 0) return lines;
    const int32_t onPage = rosterEntriesOnPage(roster->entries.size(), roster->page);
    for (int32_t i = 0; i < onPage; ++i) {
        const RosterItemButton* item = roster->items[i];
        const SupportAsset* asset = roster->entries[size_t(roster->page * SupportRoster::kPerPage + i)].asset;
        lines.push_back("battle support roster item " + std::to_string(i) + " at " + centreOf(*item) + " enabled " +
                        std::to_string(item->isInteractive() ? 1 : 0) + " " + (asset ? asset->displayName() : ""));
    }
    if (lines.empty()) lines.push_back("battle support roster empty");
    return lines;
}

// An asset's mission as the test can follow it: whether one waits, its fire
// phase, the target's ground point, and when the first rounds are due.
std::string assetLine(const Battle& b, size_t n, const SupportAsset& a) {
    Vec3 target;
    bool targeted = false;
    const TargetRef& ref = a.pending ? a.pendingMission.target : a.engagedTarget;
    if (b.map && ref.kind < 8) {
        ref.aimPoint(*b.map, target, false, false, false, nullptr, 0);
        targeted = true;
    }
    const uint32_t due = a.pending ? a.startTimer.dueMs + 1000u * a.flightSeconds() : 0;
    char text[200];
    std::snprintf(text, sizeof text, "battle support asset %zu side %u pending %d phase %u target %s%.1f %.1f due %u",
                  n, a.ownerSide(), a.pending ? 1 : 0, a.firePhase, targeted ? "" : "none ", double(target.x),
                  double(target.y), due);
    return text;
}

}  // namespace

void announceSupportView(Battle& b, uint32_t localSide) {
    static SupportAnnounceState state;
    if (state.battle != &b) {
        state = SupportAnnounceState{};
        state.battle = &b;
    }
    char text[200];
    if (const auto* unitView = dynamic_cast<const UnitViewPanel*>(b.unitViewPanel); unitView && unitView->artilleryButton) {
        const Widget& button = *unitView->artilleryButton;
        const std::string line = "battle artillery button " + centreOf(button) + " enabled " +
                                 std::to_string(button.isInteractive() ? 1 : 0);
        if (line != state.artilleryButton) {
            announceScreen(line.c_str());
            state.artilleryButton = line;
        }
    }
    SupportPanel* panel = dynamic_cast<SupportPanel*>(b.supportPanel);
    tellChanged(state.panel, panelLines(panel));
    tellChanged(state.roster, rosterLines(b));
    // The response the panel expects for the mission being made (its last summary row).
    const std::string response = panel && panel->isShown() && panel->lastSummary.size() > 6 ? panel->lastSummary[6] : "";
    if (response != state.response) {
        state.response = response;
        if (!response.empty()) announceScreen(("battle support response " + response).c_str());
    }
    // Numbered as the roster lists them: the teams' own pieces, then the batteries.
    std::vector<std::string> assets;
    const std::vector<SupportAsset*> ours = rosterAssetsOfSide(localSide, false);
    for (size_t i = 0; i < ours.size(); ++i) assets.push_back(assetLine(b, i, *ours[i]));
    if (assets != state.assets) {
        for (size_t i = 0; i < assets.size(); ++i)
            if (i >= state.assets.size() || assets[i] != state.assets[i]) announceScreen(assets[i].c_str());
        state.assets = std::move(assets);
    }
    for (const ShownBlast& landed : b.supportLandings.since(state.landingsTold)) {
        std::snprintf(text, sizeof text, "battle support landed %.1f %.1f at %u phase %u", double(landed.at.x),
                      double(landed.at.y), landed.timeMs, b.phase);
        announceScreen(text);
    }
    state.landingsTold = b.supportLandings.total();
    for (const ShownBlast& blast : b.explosionsShown.since(state.explosionsTold)) {
        std::snprintf(text, sizeof text, "battle explosion %.1f %.1f at %u charge %.2f phase %u", double(blast.at.x),
                      double(blast.at.y), blast.timeMs, double(blast.chargeKg), b.phase);
        announceScreen(text);
    }
    state.explosionsTold = b.explosionsShown.total();
}
