/*
 * Opens a window of asset cards in a short timed growth, turns clicks into a selection and hands
 * that selection to the support panel. The selected flags live in the entries, so a choice
 * survives turning the page, while the five item buttons are reused for the page in view and set
 * again by refresh(). A click reaches handleCommand, which changes the flags; selectionChanged
 * then gives the ordered list to the panel and refreshes the buttons. The panel also supplies the
 * caller and the mode by which assets are judged, and may be null.
 */
#include "battleview/panels/support_roster.h"

#include <GL/glew.h>

#include <algorithm>

#include "battle/battle.h"
#include "battle/phase_table.h"
#include "battleview/panels/support_panel.h"
#include "core/time/clock.h"
#include "engine/render/render_state.h"
#include "ui/image_button.h"
#include "ui/text_widgets.h"
#include "units/team/team.h"
#include "weapons/support/aircraft.h"
#include "weapons/support/support_asset.h"
#include "weapons/support/support_unit.h"

bool (*SupportRoster::shiftHeld)() = nullptr;

namespace {

const float kTitleWhite[3] = {1.0f, 1.0f, 1.0f};

// The label is 15 wider than its text, and its dark fill keeps the white letters readable over the
// window's picture.
TextLabel* makeTitle(Widget* parent, int32_t x, int32_t y, const std::string& text) {
    Font* font = hudFont(kFontJv9BoldWhite);
    auto* label = new TextLabel(parent, x, y, hudTextWidth(kFontJv9BoldWhite, text) + 15, 15, text, -1, font,
                                kTitleWhite, 0, false);
    label->setFillBackground(true);
    label->setBackgroundColor(0.1f, 0.1f, 0.08f);
    return label;
}

// Texturing is off while the lines are drawn; width, colour and texturing are set again afterwards
// because later drawing shares this state. The half-pixel inset puts the line on the centres of
// the outermost pixels: a width of 108 runs from 0.5 to 107.5.
void outline(int32_t w, int32_t h, float lineWidth, float r, float g, float b) {
    setTexture2D(false);
    glLineWidth(lineWidth);
    glCalls.color4f(r, g, b, 1.0f);
    glCalls.begin(GL_LINE_LOOP);
    glCalls.vertex2f(0.5f, 0.5f);
    glCalls.vertex2f(float(w) - 0.5f, 0.5f);
    glCalls.vertex2f(float(w) - 0.5f, float(h) - 0.5f);
    glCalls.vertex2f(0.5f, float(h) - 0.5f);
    glCalls.end();
    glLineWidth(1.0f);
    glCalls.color4f(1.0f, 1.0f, 1.0f, 1.0f);
    setTexture2D(true);
}

}  // namespace

// Zero is handled apart because n is unsigned and n - 1 would wrap. Otherwise 5 entries give page
// 0, 6 give 1 and 11 give 2.
int32_t rosterLastPage(size_t n) { return n == 0 ? 0 : int32_t((n - 1) / SupportRoster::kPerPage); }

// Of 12 entries, page 2 holds 12 - 10 = 2; page 3 would give -3, which the clamp turns into 0.
int32_t rosterEntriesOnPage(size_t n, int32_t page) {
    const int32_t left = int32_t(n) - page * SupportRoster::kPerPage;
    return std::clamp(left, 0, SupportRoster::kPerPage);
}

// Null entries and those of the other side are skipped, and without a battle the list is empty.
std::vector<SupportAsset*> rosterAssetsOfSide(uint32_t side, bool aircraft) {
    std::vector<SupportAsset*> out;
    const Battle* b = battleInstance;
    if (!b) return out;
    if (aircraft) {
        for (Aircraft* a : b->primaryAircraft)
            if (a && a->ownerSide() == side) out.push_back(a);
        return out;
    }
    // The side's teams that serve a mortar or gun of their own first, then
    // the batteries.
    for (Team* t : b->primaryTeams)
        if (t && t->tag.side == side && t->supportAsset)
            if (SupportAsset* a = t->supportAsset->asset()) out.push_back(a);
    for (SupportUnit* u : b->primaryBatteries)
        if (u && u->ownerSide() == side) out.push_back(u);
    return out;
}

RosterItemButton::RosterItemButton(Widget* parent, int x, int y, int command)
    : Button(parent, x, y, 108, 100, command, false, true) {}

void RosterItemButton::draw() {
    if (state == kButtonRollover || state == kButtonPressed) {
        outline(width, height, 1.0f, 0.8f, 0.4f * clockPulse(750, 1.0f), 0.0f);
    } else if (state == kButtonSelected) {
        outline(width, height, 3.0f, clockPulse(1100, 1.0f), 1.0f, 0.0f);
    }
}

// Entries start unselected and the item buttons disabled; they stay so until onTimer ends the
// opening and calls refresh. The items are 108 wide at steps of 110, so the fifth spans 467 to 575
// and ends just short of the right arrow at 577.
SupportRoster::SupportRoster(Widget* parent, const std::vector<SupportAsset*>& assets, bool aircraft,
                             SupportPanel* supportPanel)
    : Widget(parent, (widgetScreenWidth() - 1024) / 2 + 105, 155, 599, kFullHeight, false, true, false),
      aircraftRoster(aircraft), panel(supportPanel) {
    setFillBackground(true);
    setBackgroundColor(0.14f, 0.13f, 0.1f);
    for (SupportAsset* a : assets) entries.push_back({a, false});
    openStart = widgetNowMs();
    // The buttons and the title are placed in the full window (a widget is
    // kept inside its parent when made); the window then starts one pixel high.
    cancelButton = makeRosterButton(this, 6, 87, kSupportClose, "roster cancel", images);
    leftArrow = makeRosterButton(this, 6, 8, kPreviousPage, "roster left arrow", images);
    rightArrow = makeRosterButton(this, 577, 8, kNextPage, "roster right arrow", images);
    for (Widget* w : {cancelButton, leftArrow, rightArrow}) w->setVisible(false);
    title = makeTitle(this, 40, kFullHeight - 20, rosterTitle(aircraft, panel ? panel->mode : 0));
    title->setVisible(false);
    for (int32_t i = 0; i < kPerPage; ++i) {
        items[i] = new RosterItemButton(this, 27 + 110 * i, 3, kFirstItem + i);
        items[i]->setEnabled(false);
    }
    height = 1;
    setTimer(-1);
}

// Runs the opening: state 0 grows the window, state 1 lasts for one further call that redraws it
// at full height, and state 2 ends the work with setTimer(0).
void SupportRoster::onTimer() {
    const uint32_t now = widgetNowMs();
    if (openState == 0) {
        const uint32_t elapsed = now - openStart;
        if (elapsed > kOpeningMs - 1) {
            openState = 1;
            openStart = now;
            height = kFullHeight;
            cancelButton->setVisible(true);
            title->setVisible(true);
            refresh();
        } else {
            // Height follows elapsed time: 150 ms give 150 * 108 / 300 = 54. The first two
            // milliseconds round down to 0, hence the floor of 1.
            height = std::max(1, int32_t(elapsed * uint32_t(kFullHeight) / kOpeningMs));
        }
        markDirty();
        return;
    }
    if (openState == 1) {
        markDirty();
        openState = 2;
        setTimer(0);
    }
}

// Brings the arrows and item buttons in line with page and entries. The page is clamped first,
// since handleCommand may have moved it past either end and the entry indices below depend on it.
void SupportRoster::refresh() {
    const int32_t last = rosterLastPage(entries.size());
    page = std::clamp(page, 0, last);
    leftArrow->setVisible(page >= 1);
    rightArrow->setVisible(page < last);
    const Team* req = panel ? panel->requester() : nullptr;
    // Spotting aircraft count as live in whatever phase the battle is; other modes need a phase
    // row of kind 2.
    const bool live = (battleInstance && battleInstance->phaseRow().kind == 2) || (panel && panel->mode == 2);
    const bool holdsSelection = panel && !panel->selection.empty();
    for (int32_t i = 0; i < kPerPage; ++i) {
        const size_t e = size_t(page * kPerPage + i);
        RosterItemButton* b = items[i];
        if (i >= rosterEntriesOnPage(entries.size(), page)) {
            b->setEnabled(false);
            b->state = kButtonNormal;
            continue;
        }
        // An asset working for another chain stays pickable (its card says
        // whose it is); any other must be able to answer the caller.
        const SupportAsset& asset = *entries[e].asset;
        // The exception for another chain's assets holds only while the panel's selection is
        // empty. Once something is selected, each entry on the page must pass canServe to stay
        // enabled.
        const bool own = holdsSelection || !supportOwnerIsForeign(asset.missionOwner(), req);
        b->setEnabled(!own || asset.canServe(req, live));
        b->state = entries[e].selected ? kButtonSelected : kButtonNormal;
    }
    markDirty();
}

// The index entries.size() stands for "none found yet". On equal times the earlier entry wins:
// responses of 300, 200 and 200 for entries 0, 1 and 2 give the order 1, 0, 2.
std::vector<SupportAsset*> SupportRoster::orderedSelection() const {
    std::vector<SupportAsset*> out;
    const Team* req = panel ? panel->requester() : nullptr;
    size_t fastest = entries.size();
    uint32_t best = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].selected) continue;
        const SupportAsset& a = *entries[i].asset;
        const uint32_t t = estimatedResponse(a, req, 0, false, nullptr, false);
        if (fastest == entries.size() || t < best) {
            fastest = i;
            best = t;
        }
    }
    if (fastest == entries.size()) return out;
    out.push_back(entries[fastest].asset);
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].selected && i != fastest) out.push_back(entries[i].asset);
    return out;
}

// The panel must take the new selection before refresh runs, because refresh reads
// panel->selection to decide which buttons are enabled.
void SupportRoster::selectionChanged() {
    if (!panel) return;
    panel->setSelection(orderedSelection());
    refresh();
}

// Returns false for codes outside the arrows and the five items, so the close command is not
// handled here.
bool SupportRoster::handleCommand(int code) {
    if (code == kPreviousPage || code == kNextPage) {
        // The page may step to -1 or past the last one here; refresh clamps it back.
        page += code == kPreviousPage ? -1 : 1;
        refresh();
        return true;
    }
    if (code < kFirstItem || code >= kFirstItem + kPerPage) return false;
    const int32_t k = code - kFirstItem;
    const size_t e = size_t(page * kPerPage + k);
    // A slot with no entry behind it still counts as handled, but changes nothing.
    if (e >= entries.size()) return true;
    const bool shift = shiftHeld && shiftHeld();
    // Counted before the flags are cleared, because the toggle rule below depends on how many were
    // selected when the click came.
    const int32_t before = int32_t(std::count_if(entries.begin(), entries.end(), [](const RosterEntry& r) { return r.selected; }));
    if (!shift)
        for (size_t i = 0; i < entries.size(); ++i)
            if (i != e) entries[i].selected = false;
    // A second asset joins only when both are free for a new mission.
    if (shift && before > 0 && !entries[e].selected) {
        // Checking the front of the selection is enough, since others join only after this same
        // test. A refused click leaves the flags alone, and refresh sets the buttons from them
        // again.
        const std::vector<SupportAsset*> chosen = orderedSelection();
        if (!isFreeForNewMission(*entries[e].asset) || (!chosen.empty() && !isFreeForNewMission(*chosen.front()))) {
            refresh();
            return true;
        }
    }
    // With none or one selected a click toggles, so a plain click on the sole selected entry
    // clears it. With two or more, a plain click leaves the clicked entry selected alone, even if
    // it was selected before, and a Shift click toggles it.
    if (before < 2) entries[e].selected = !entries[e].selected;
    else if (shift) entries[e].selected = !entries[e].selected;
    else entries[e].selected = true;
    selectionChanged();
    return true;
}

// Without a requester the link level is 0, and requestStatus decides with that and a null caller.
bool SupportRoster::isFreeForNewMission(const SupportAsset& asset) const {
    if (asset.isOnMission() || asset.firePhase != kPhaseIdle) return false;
    Team* req = panel ? panel->requester() : nullptr;
    const uint32_t link = req ? req->bestLinkLevel(aircraftRoster, nullptr, nullptr, false) : 0;
    return asset.requestStatus(link, req) == RequestStatus::Ready;
}

// Aircraft and naval assets are told apart first, so the side decides the picture for the
// remaining assets alone.
const char* SupportRoster::itemBackgroundOf(const SupportAsset& asset) const {
    if (asset.isAircraft()) return "sup roster item background air";
    if (asset.isNaval()) return "sup roster item background naval";
    return asset.ownerSide() == 1 ? "sup roster item background redforce" : "sup roster item background blueforce";
}

void SupportRoster::draw() {
    Widget::draw();
    // The source offset is the picture's height less the window's present height, so it shrinks as
    // the window grows and more of the picture comes into view.
    if (Image* bg = images.get("sup roster background", true)) bg->drawRegion(0, 0, 0, bg->height - height, width, height, 1.0f);
    lastCards.clear();
    // Cards wait until the window has its full height; lastCards is already cleared, so it stays
    // empty during the opening.
    if (openState == 0) return;
    Team* req = panel ? panel->requester() : nullptr;
    const uint32_t link = req ? req->bestLinkLevel(aircraftRoster, nullptr, nullptr, false) : 0;
    const bool execution = battleInstance && battleInstance->phaseRow().kind == 2;
    const bool spotting = panel && panel->mode == 2;
    const int32_t shown = rosterEntriesOnPage(entries.size(), page);
    for (int32_t i = 0; i < shown; ++i) {
        const SupportAsset& asset = *entries[size_t(page * kPerPage + i)].asset;
        lastCards.push_back(assetCardContent(asset, req, link, false, execution || spotting));
        // Each card lies one pixel inside its item button, which starts at 27 + 110 * i and 3,
        // leaving the button's outline room around it.
        drawAssetCard(28 + 110 * i, 4, images.get(itemBackgroundOf(asset), true), assetSilhouette(asset, images),
                      lastCards.back(), images);
    }
}

std::string rosterTitle(bool aircraftRoster, uint32_t panelMode) {
    std::string text = hudText("support", aircraftRoster ? 1 : 0);
    if (panelMode != 2) text += "   " + hudText("support", 34);
    return text;
}

// Either kind of button carries the same command, so a missing picture changes the look and not
// the behaviour.
Widget* makeRosterButton(Widget* parent, int32_t x, int32_t y, int32_t command, const char* picture,
                         HudImageCache& images) {
    if (images.get(picture, true)) {
        ButtonStyle style;
        style.imageName = picture;
        return new ImageButton(parent, x, y, command, style);
    }
    auto* plain = new Button(parent, x, y, 18, 18, command, false, true);
    plain->setFillBackground(true);
    plain->setBackgroundColor(0.5f, 0.45f, 0.3f);
    return plain;
}

// Unlike the roster it stands at full size from the start, and its cancel button sends the same
// close command as the roster's.
SupportTabWindow::SupportTabWindow(Widget* root)
    : Widget(root, (widgetScreenWidth() - 1024) / 2 + 304 + 17, 155, kWidth, kHeight, false, true, false) {
    if (Image* bg = images.get("sup tab background", true)) setSharedBackgroundImage(bg, true);
    else {
        setFillBackground(true);
        setBackgroundColor(0.14f, 0.13f, 0.1f);
    }
    cancelButton = makeRosterButton(this, 5, 2, kSupportClose, "roster cancel", images);
    title = makeTitle(this, 46, 1, hudText("support", 17));
}
