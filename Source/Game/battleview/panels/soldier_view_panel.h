// The soldier view panel: the middle of the battle's bottom strip. It shows
// the selected unit's soldiers in three columns (one per team of a squad, or a
// team's men in groups of seven): each row the picture of the weapon he
// carries, green while unhurt and yellow once wounded, a casualty mark, and
// his role's short name; pointing at a row names the weapon. The soldier
// pointed at is published for the game screen's unit box.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "battleview/hud/hud_host.h"
#include "ui/widget.h"

class Soldier;
class SoldierViewPanel;
class TeamDetailPanel;
class Unit;
class Weapon;

// The soldiers a column shows: a squad's team of that index, else the unit's
// own soldiers after the first 7 x index that are in the fight and shown, up to
// seven; soldiers not shown to the viewer are left out.
std::vector<Soldier*> soldierColumnMembers(Unit& unit, uint32_t index, bool (*shown)(Soldier&));
// The row under a point of a column (rows of 20 pixels from y 128), -1 none.
int32_t soldierColumnRowAt(int32_t y);
// The picture of a weapon at a wound level: its model name and " green" (fit)
// or " yellow"; "weapon slot blank" without a weapon.
std::string weaponImageName(const Weapon* weapon, bool fit);

class SoldierColumn : public Widget {
public:
    SoldierColumn(uint32_t index, SoldierViewPanel* panel, int x);
    void draw() override;
    void mouseEvent(int code, int x, int y, int captureState) override;

    SoldierViewPanel* panel;
    uint32_t index;
    int32_t hoveredRow = -1;
    Soldier* hoveredSoldier = nullptr;
    // The soldiers drawn by the last draw, top row first.
    std::vector<Soldier*> lastDrawn;
};

class SoldierViewPanel : public Widget {
public:
    static constexpr int kX = 409, kWidth = 295;
    explicit SoldierViewPanel(Widget* parent);
    ~SoldierViewPanel() override;
    void onTimer() override;

    SoldierColumn* columns[3] = {nullptr, nullptr, nullptr};
    // Covers columns 1 and 2 while it has something to show.
    TeamDetailPanel* detailPanel = nullptr;
    Soldier* hoveredSoldier = nullptr;
    HudImageCache images;
    // Whether a soldier is shown to the viewer (null: every soldier is).
    static bool (*soldierShown)(Soldier&);
};
