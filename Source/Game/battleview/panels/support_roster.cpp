#include "battleview/panels/support_roster.h"

#include <GL/glew.h>

#include <algorithm>

#include "battle/battle.h"
#include "battleview/panels/support_panel.h"
#include "core/time/clock.h"
#include "engine/render/render_state.h"
#include "units/team/team.h"
#include "weapons/support/aircraft.h"
#include "weapons/support/support_asset.h"
#include "weapons/support/support_unit.h"

bool (*SupportRoster::shiftHeld)() = nullptr;

namespace {

const float kCardWhite[3] = {1.0f, 1.0f, 1.0f};
const float kCardBlack[3] = {0.0f, 0.0f, 0.0f};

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

int32_t rosterLastPage(size_t n) { return n == 0 ? 0 : int32_t((n - 1) / SupportRoster::kPerPage); }

int32_t rosterEntriesOnPage(size_t n, int32_t page) {
    const int32_t left = int32_t(n) - page * SupportRoster::kPerPage;
    return std::clamp(left, 0, SupportRoster::kPerPage);
}

std::vector<SupportAsset*> rosterAssetsOfSide(uint32_t side, bool aircraft) {
    std::vector<SupportAsset*> out;
    const Battle* b = battleInstance;
    if (!b) return out;
    if (aircraft) {
        for (Aircraft* a : b->primaryAircraft)
            if (a && a->ownerSide() == side) out.push_back(a);
        return out;
    }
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

SupportRoster::SupportRoster(Widget* parent, const std::vector<SupportAsset*>& assets, bool aircraft,
                             SupportPanel* supportPanel)
    : Widget(parent, (widgetScreenWidth() - 1024) / 2 + 105, 155, 599, kFullHeight, false, true, false),
      aircraftRoster(aircraft), panel(supportPanel) {
    setFillBackground(true);
    setBackgroundColor(0.14f, 0.13f, 0.1f);
    for (SupportAsset* a : assets) entries.push_back({a, false});
    openStart = widgetNowMs();
    height = 1;
    cancelButton = new Button(this, 6, 87, 18, 18, kSupportClose, false, true);
    leftArrow = new Button(this, 6, 8, 18, 18, kPreviousPage, false, true);
    rightArrow = new Button(this, 577, 8, 18, 18, kNextPage, false, true);
    for (Widget* w : {cancelButton, leftArrow, rightArrow}) {
        w->setFillBackground(true);
        w->setBackgroundColor(0.5f, 0.45f, 0.3f);
        w->setVisible(false);
    }
    for (int32_t i = 0; i < kPerPage; ++i) {
        items[i] = new RosterItemButton(this, 27 + 110 * i, 3, kFirstItem + i);
        items[i]->setEnabled(false);
    }
    setTimer(-1);
}

void SupportRoster::onTimer() {
    const uint32_t now = widgetNowMs();
    if (openState == 0) {
        const uint32_t elapsed = now - openStart;
        if (elapsed > kOpeningMs - 1) {
            openState = 1;
            openStart = now;
            height = kFullHeight;
            cancelButton->setVisible(true);
            refresh();
        } else {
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

void SupportRoster::refresh() {
    const int32_t last = rosterLastPage(entries.size());
    page = std::clamp(page, 0, last);
    leftArrow->setVisible(page >= 1);
    rightArrow->setVisible(page < last);
    for (int32_t i = 0; i < kPerPage; ++i) {
        const size_t e = size_t(page * kPerPage + i);
        RosterItemButton* b = items[i];
        if (i >= rosterEntriesOnPage(entries.size(), page)) {
            b->setEnabled(false);
            b->state = kButtonNormal;
            continue;
        }
        b->setEnabled(true);
        b->state = entries[e].selected ? kButtonSelected : kButtonNormal;
    }
    markDirty();
}

std::vector<SupportAsset*> SupportRoster::orderedSelection() const {
    std::vector<SupportAsset*> out;
    const Team* req = panel ? panel->requester() : nullptr;
    size_t fastest = entries.size();
    uint32_t best = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].selected) continue;
        const SupportAsset& a = *entries[i].asset;
        const uint32_t t = a.responseTime(req, 0, false, false, false) + a.flightSeconds();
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

void SupportRoster::selectionChanged() {
    if (!panel) return;
    panel->setSelection(orderedSelection());
    refresh();
}

bool SupportRoster::handleCommand(int code) {
    if (code == kPreviousPage || code == kNextPage) {
        page += code == kPreviousPage ? -1 : 1;
        refresh();
        return true;
    }
    if (code < kFirstItem || code >= kFirstItem + kPerPage) return false;
    const int32_t k = code - kFirstItem;
    const size_t e = size_t(page * kPerPage + k);
    if (e >= entries.size()) return true;
    const bool shift = shiftHeld && shiftHeld();
    const int32_t before = int32_t(std::count_if(entries.begin(), entries.end(), [](const RosterEntry& r) { return r.selected; }));
    if (!shift)
        for (size_t i = 0; i < entries.size(); ++i)
            if (i != e) entries[i].selected = false;
    // A second asset joins only when both are free for a new mission.
    if (shift && before > 0 && !entries[e].selected) {
        const auto busy = [](const SupportAsset& a) { return a.isEngaged() || a.hasQueuedMission(false); };
        const std::vector<SupportAsset*> chosen = orderedSelection();
        if (busy(*entries[e].asset) || (!chosen.empty() && busy(*chosen.front()))) {
            refresh();
            return true;
        }
    }
    if (before < 2) entries[e].selected = !entries[e].selected;
    else if (shift) entries[e].selected = !entries[e].selected;
    else entries[e].selected = true;
    selectionChanged();
    return true;
}

void SupportRoster::drawCard(int32_t x, int32_t y, const SupportAsset& asset, bool selected) {
    const char* background = asset.isAircraft() ? "sup roster item background air"
                             : asset.ownerSide() == 1 ? "sup roster item background redforce"
                                                      : "sup roster item background blueforce";
    if (Image* image = images.get(background, true)) drawHudImage(image, x, y);
    else drawHudRect(x, y, 106, 98, 0.25f, 0.27f, 0.3f, selected ? 1.0f : 0.8f);
    if (asset.pieceCount() > 1) drawHudString(kFontJv7Black, x + 7, y + 37, std::to_string(asset.pieceCount()), -1, kCardBlack);
    // Six pips of the rounds left.
    const float f = asset.stockFraction(1) > 0.0f ? asset.stockFraction(1) : asset.hasRoundsLeft() ? 1.0f : 0.0f;
    const float steps[6] = {1.0f / 12.0f, 0.25f, 5.0f / 12.0f, 7.0f / 12.0f, 0.75f, 11.0f / 12.0f};
    for (int32_t k = 0; k < 6; ++k) {
        const bool full = f >= steps[k];
        if (Image* pip = images.get(full ? "dot 3" : "dot 2", true)) drawHudImage(pip, x + 59 + 7 * k, y + 37);
        else drawHudRect(x + 59 + 7 * k, y + 37, 5, 5, full ? 0.2f : 0.1f, full ? 0.9f : 0.3f, 0.2f, 1.0f);
    }
    const std::string name = hudText("support", asset.isAircraft() ? 1 : 0);
    drawHudString(kFontJv7Black, x + 8, y + 25, name, -1, kCardBlack);
    drawHudString(kFontJv7White, x + 7, y + 26, name, -1, kCardWhite);
}

void SupportRoster::draw() {
    Widget::draw();
    if (Image* bg = images.get("sup roster background", true)) bg->drawRegion(0, 0, 0, bg->height - height, width, height, 1.0f);
    if (openState == 0) return;
    const int32_t shown = rosterEntriesOnPage(entries.size(), page);
    for (int32_t i = 0; i < shown; ++i) {
        const RosterEntry& e = entries[size_t(page * kPerPage + i)];
        drawCard(28 + 110 * i, 4, *e.asset, e.selected);
    }
}
