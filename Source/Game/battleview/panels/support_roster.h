// The support roster: the window above the HUD strip from which the player
// picks the support assets for the support panel, five cards to a page. It
// opens by growing from the strip; a click selects an entry (with Shift it
// adds or removes one more), and every change is copied into the panel, which
// starts its request sequence again.
#pragma once

#include <cstdint>
#include <vector>

#include <string>

#include "battleview/hud/hud_host.h"
#include "battleview/panels/support_asset_card.h"
#include "ui/button.h"
#include "ui/widget.h"

class SupportAsset;
class SupportPanel;
class TextLabel;

// A roster entry's button: an outline pulsing while pointed at or pressed,
// a thicker one while its entry is selected.
class RosterItemButton : public Button {
public:
    RosterItemButton(Widget* parent, int x, int y, int command);
    void draw() override;
};

struct RosterEntry {
    SupportAsset* asset = nullptr;
    bool selected = false;
};

// The last page (0 first) of n entries at five a page.
int32_t rosterLastPage(size_t entries);
// The entries on the page: five, or what the last page holds.
int32_t rosterEntriesOnPage(size_t entries, int32_t page);

class SupportRoster : public Widget {
public:
    static constexpr int32_t kPerPage = 5;
    static constexpr int32_t kFullHeight = 108;
    static constexpr uint32_t kOpeningMs = 300;
    static constexpr int32_t kPreviousPage = 76, kNextPage = 77, kFirstItem = 78;

    // The assets of the player's side the panel's mode can use, in order.
    SupportRoster(Widget* parent, const std::vector<SupportAsset*>& assets, bool aircraftRoster, SupportPanel* panel);
    void onTimer() override;
    void draw() override;
    bool handleCommand(int command) override;
    // Arrows and item buttons for the page.
    void refresh();
    // The selected entries, the fastest to answer first, then the others in order.
    std::vector<SupportAsset*> orderedSelection() const;

    // Shift held with a click adds or removes an entry (null: never held).
    static bool (*shiftHeld)();

    uint32_t openState = 0;  // 0 opening, 1 opened, 2 settled
    uint32_t openStart = 0;
    int32_t page = 0;
    bool aircraftRoster = false;
    std::vector<RosterEntry> entries;
    RosterItemButton* items[kPerPage] = {};
    Widget* leftArrow = nullptr;
    Widget* rightArrow = nullptr;
    Widget* cancelButton = nullptr;
    SupportPanel* panel = nullptr;
    HudImageCache images;

    TextLabel* title = nullptr;
    // The cards of the page as last drawn (the tests read them).
    std::vector<AssetCardContent> lastCards;

private:
    void selectionChanged();
    const char* itemBackgroundOf(const SupportAsset& asset) const;
    // Neither on a mission nor firing, and the caller may call it.
    bool isFreeForNewMission(const SupportAsset& asset) const;
};

// The roster's title: its kind of support and, but for spotting aircraft,
// the hint that Shift adds assets.
std::string rosterTitle(bool aircraftRoster, uint32_t panelMode);
// The button of a roster picture, or a plain face when the data has none.
Widget* makeRosterButton(Widget* parent, int32_t x, int32_t y, int32_t command, const char* picture,
                         HudImageCache& images);

// The narrow strip that stands over the support panel while the player picks
// a target on the map: the call's title and a button that cancels it.
class SupportTabWindow : public Widget {
public:
    static constexpr int32_t kWidth = 372, kHeight = 19;
    explicit SupportTabWindow(Widget* root);
    Widget* cancelButton = nullptr;
    TextLabel* title = nullptr;
    HudImageCache images;
};

// The assets of the side a roster offers: the batteries (artillery and naval,
// mode 0) or the aircraft (modes 1 and 2); the battle's own lists.
std::vector<SupportAsset*> rosterAssetsOfSide(uint32_t side, bool aircraft);
