#include "battleview/commands/command_pages.h"

#include <string>

#include "battleview/commands/command_popup.h"
#include "core/text/text_database.h"
#include "ui/button.h"
#include "ui/image_button.h"
#include "units/unit.h"

namespace {

// The command buttons' label fonts: normal, under the pointer or pressed, unavailable.
constexpr int kCommandFont = 12, kCommandRolloverFont = 13, kCommandDimFont = 4;
// The commands whose buttons toggle a flag of the selected unit, in the
// order of the action page's toggle entries.
constexpr int32_t kToggleCommands[3] = {20, 22, 25};

// A panel command's button: its picture with all four faces, its name, and
// the fonts that follow the face.
ButtonStyle commandStyle(int32_t command) {
    ButtonStyle style;
    style.imageName = "command " + std::to_string(panelCommandTable[command].imageNumber);
    style.hasRollover = 1;
    style.hasDim = 1;
    style.label = activeTextDatabase ? activeTextDatabase->lookup("panelcommands", command - 1) : std::string();
    style.normalFont = kCommandFont;
    style.rolloverFont = kCommandRolloverFont;
    style.pressedFont = kCommandRolloverFont;
    style.disabledFont = kCommandDimFont;
    // The name stands beside the sign at the picture's left end.
    style.labelX = 13;
    return style;
}

int32_t toggleSlot(int32_t command) {
    for (int32_t i = 0; i < 3; ++i)
        if (kToggleCommands[i] == command) return i;
    return -1;
}

}  // namespace

bool commandToggleOn(int32_t command, const Unit* unit) {
    if (!unit) return false;
    const bool orders = !unit->waypoints.empty();
    switch (command) {
        case 22: return orders ? unit->waypoints.back().holdFire != 0 : unit->holdFireFlag != 0;
        case 20: return orders ? unit->waypoints.back().deployWeapon != 0 : unit->ownDeployWeapon != 0;
        case 25: return unit->vehicleFlag() != 0;
        default: return false;
    }
}

// ---- CommandPage -------------------------------------------------------------------

CommandPage::CommandPage(Widget* parentIn, uint32_t groupIn)
    : Widget(parentIn, 0, 0, kWidth, kHeight, false, true, false), group(groupIn) {}

CommandPage::~CommandPage() = default;

void CommandPage::buildButtons() {
    const int32_t first = commandGroupStarts[group] + 1, last = commandGroupStarts[group + 1];
    int32_t slot = 0;
    for (int32_t c = first; c <= last; ++c, ++slot) {
        // On the first page commands 10 and 11 stand where 9 and 6 stand:
        // which of each pair is shown follows the selection.
        const int32_t p = group == 0 && slot == 9 ? 8 : group == 0 && slot == 10 ? 5 : slot;
        const int32_t column = p % 3, row = p / 3;
        const int32_t bx = 80 * column + (c % 3 == 1 ? 0 : 1), by = kHeight - 33 - 34 * row;
        buttons.push_back(makeButton(c, bx, by));
    }
}

Button* CommandPage::buttonFor(int32_t command) const {
    for (Button* b : buttons)
        if (b->command == command) return b;
    return nullptr;
}

void CommandPage::setCommandState(CommandState s, int32_t command) {
    Button* b = buttonFor(command);
    if (!b) return;
    b->setVisible(s != CommandState::Hidden);
    b->setEnabled(s == CommandState::Enabled);
}

void CommandPage::pressCommand(int32_t command, bool flag) {
    if (Button* b = buttonFor(command)) b->press(!flag);
}

int32_t CommandPage::commandState(int32_t command) const {
    const Button* b = buttonFor(command);
    return b ? b->state : 0;
}

// ---- RadioCommandPage --------------------------------------------------------------

RadioCommandPage::RadioCommandPage(Widget* parentIn, uint32_t groupIn)
    : CommandPage(parentIn, groupIn), radioGroup(std::make_unique<ButtonGroup>(false)) {
    buildButtons();
}

RadioCommandPage::~RadioCommandPage() = default;

Button* RadioCommandPage::makeButton(int32_t c, int bx, int by) {
    return new LabelRadioButton(commandHotKey(c), radioGroup.get(), false, this, bx, by, c, false, commandStyle(c));
}

void RadioCommandPage::showAndSelect(int32_t command) {
    setVisible(true);
    radioGroup->selectCommand(command, false);
}

void RadioCommandPage::clearSelection() { radioGroup->selectIndex(-1, false); }

// ---- ActionCommandPage -------------------------------------------------------------

ActionCommandPage::ActionCommandPage(Widget* parentIn, uint32_t groupIn) : CommandPage(parentIn, groupIn) {
    buildButtons();
}

Button* ActionCommandPage::makeButton(int32_t c, int bx, int by) {
    const int32_t slot = toggleSlot(c);
    if (slot < 0) {
        Button* b = new LabelButton(commandHotKey(c), this, bx, by, c, false, commandStyle(c));
        plainButtons.push_back(b);
        return b;
    }
    Button* b = new LabelToggleButton(commandHotKey(c), this, bx, by, c, false, commandStyle(c));
    toggles[slot] = b;
    return b;
}

void ActionCommandPage::showAndSelect(int32_t) {
    setVisible(true);
    refreshToggles();
}

void ActionCommandPage::clearSelection() { refreshToggles(); }

void ActionCommandPage::refreshToggles() {
    const Unit* unit = selectedUnit ? selectedUnit() : nullptr;
    for (Button* t : toggles) {
        // A toggle under the pointer or held down keeps its face.
        if (!t || (t->state != kButtonNormal && t->state != kButtonSelected)) continue;
        const int32_t next = commandToggleOn(t->command, unit) ? kButtonSelected : kButtonNormal;
        if (next == t->state) continue;
        t->state = next;
        t->markDirty();
    }
}
