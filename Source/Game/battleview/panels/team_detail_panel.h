// The team detail panel: the right part of the soldier view. For the selected
// unit it shows the headquarters view of the formation it heads, the vehicle it
// owns, or its crew-served weapon: a header (silhouette and names), a block of
// detail statistics and, where the details may be shown, report tabs (units
// and formations of a headquarters, a vehicle's damage, a weapon's ammunition).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "battleview/hud/hud_host.h"
#include "battleview/panels/detail_reports.h"
#include "ui/widget.h"

class AmmoTally;
class Formation;
class TeamDetailPanel;
class Unit;
class Vehicle;
class Weapon;

// The switches between the soldiers and the headquarters view (mode 1 to it, 0 back).
class HeadquartersToggle : public Widget {
public:
    HeadquartersToggle(Widget* parent, TeamDetailPanel* panel, uint8_t mode, int x, int y);
    void draw() override;
    void mouseEvent(int code, int x, int y, int captureState) override;
    TeamDetailPanel* panel;
    uint8_t mode;
};

class DetailTabButton : public Widget {
public:
    DetailTabButton(TeamDetailPanel* panel, int32_t index);
    void draw() override {}
    void mouseEvent(int code, int x, int y, int captureState) override;
    TeamDetailPanel* panel;
    int32_t index;
};

class HeadquartersListArea : public Widget {
public:
    explicit HeadquartersListArea(TeamDetailPanel* panel);
    void draw() override {}
    void mouseEvent(int code, int x, int y, int captureState) override;
    TeamDetailPanel* panel;
};

// The list row under a point of the list area (rows of ten pixels), -1 none.
int32_t headquartersListRowAt(int32_t y);

// The tally's types with rounds, as report entries of the source (0 ready,
// 1 carried, 2 campaign reserve).
void appendAmmunitionEntries(AmmoTally& tally, uint32_t source, std::vector<AmmunitionReportEntry>& entries);

class TeamDetailPanel : public Widget {
public:
    // Made inside the soldier view panel; toggle B goes on that panel itself.
    explicit TeamDetailPanel(Widget* soldierView);
    void draw() override;

    // Each frame: what to show; false when there is nothing (the panel hides).
    bool update();
    void setHeadquartersView(bool on) { headquartersViewChosen = on; }
    void selectTab(int32_t index);
    void selectListedUnit(int32_t row);

    Unit* unit = nullptr;
    Vehicle* vehicle = nullptr;
    Weapon* weapon = nullptr;
    bool headsFormation = false;
    bool headquartersViewChosen = false;
    bool headquartersViewActive = false;
    int32_t vehicleTab = 0, headquartersTab = 0, weaponTab = 0;
    uint32_t listMode = 0;  // 0 none, 1 units, 2 formations
    uint32_t side = 0;
    HeadquartersToggle* toggles[3] = {};
    HeadquartersListArea* listArea = nullptr;
    HudImageCache images;
    // The rows of the last report drawn (the tests read them).
    std::vector<std::string> lastReportRows;
    // The levels of the last protection report, four faces per threat row.
    std::array<uint32_t, 16> lastProtection{};

private:
    void drawHeader(bool showDetails);
    void drawDetailStats(bool showDetails);
    void drawReportTabs();
    void drawUnitReport(Formation& f);
    void drawFormationReport(Formation& f);
    void drawWeaponAmmunitionReport();
    void drawVehicleAmmunitionReport();
    void drawAmmunitionRows(std::vector<AmmunitionReportEntry>& entries);
    void drawProtectionReport();
    void drawDamageReport();
};
