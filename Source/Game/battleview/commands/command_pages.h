// The control panel's command pages: one per command group, each holding a
// button per command of its group. The movement and targeting groups are
// radio pages (the chosen command stays selected while the player carries it
// out); the other two are action pages, whose three on/off orders are toggle
// buttons showing the selected unit's flag and the rest plain buttons.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "battleview/commands/command_availability.h"
#include "ui/widget.h"

class Button;
class ButtonGroup;
class Unit;

// The last command number before each command group, then the last of all.
constexpr int32_t commandGroupStarts[5] = {0, 11, 19, 27, 33};

class CommandPage : public Widget {
public:
    static constexpr int32_t kWidth = 235, kHeight = 101;

    CommandPage(Widget* parent, uint32_t group);
    ~CommandPage() override;

    // Hidden: hide the command's button; Disabled: show it unusable; Enabled:
    // show it usable. A command not on the page: nothing.
    virtual void setCommandState(CommandState state, int32_t command);
    // Shows the page; a radio page selects the command's button without
    // sending it, an action page shows its toggles afresh.
    virtual void showAndSelect(int32_t command) = 0;
    virtual void clearSelection() = 0;
    // Presses the command's button, with force unless the flag is set.
    virtual void pressCommand(int32_t command, bool flag);
    // The command's button state (kButton*), 0 when the page has no such button.
    virtual int32_t commandState(int32_t command) const;

    Button* buttonFor(int32_t command) const;

    uint32_t group = 0;
    // The page's buttons in command order.
    std::vector<Button*> buttons;

protected:
    // Makes the buttons of the group, each by the page's own kind.
    void buildButtons();
    virtual Button* makeButton(int32_t command, int x, int y) = 0;
};

// Groups 0 and 1: every command a radio button of the page's group.
class RadioCommandPage : public CommandPage {
public:
    RadioCommandPage(Widget* parent, uint32_t group);
    ~RadioCommandPage() override;
    void showAndSelect(int32_t command) override;
    void clearSelection() override;

    std::unique_ptr<ButtonGroup> radioGroup;

private:
    Button* makeButton(int32_t command, int x, int y) override;
};

// Groups 2 and 3: commands 20, 22 and 25 toggle a flag of the selected unit,
// the others act once.
class ActionCommandPage : public CommandPage {
public:
    ActionCommandPage(Widget* parent, uint32_t group);
    void showAndSelect(int32_t command) override;
    void clearSelection() override;
    // Each toggle not under the pointer or pressed shows whether the selected
    // unit (of any side) has its flag: the last waypoint's when it has
    // waypoints, else the unit's own.
    void refreshToggles();

    // The toggles of commands 20, 22 and 25 (null when not on this page).
    Button* toggles[3] = {nullptr, nullptr, nullptr};
    std::vector<Button*> plainButtons;

    // The selected unit of any side, as the game application holds it (null:
    // none).
    static inline const Unit* (*selectedUnit)() = nullptr;

private:
    Button* makeButton(int32_t command, int x, int y) override;
};

// Whether the toggle of command 20, 22 or 25 shows selected for the unit
// (false for any other command or without a unit).
bool commandToggleOn(int32_t command, const Unit* unit);
