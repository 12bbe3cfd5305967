/*
 * Builds a two-level menu from one widget class: in popup mode it holds the four group buttons,
 * otherwise it is the command list that a popup creates as its own child. placeAt copies the
 * command map, positions the widget and shows it. A group button sends 60 + group to
 * handleCommand, which rebuilds the buttons and fills a fresh list for that group. A button in the
 * list sends its plain command number, which closes both levels and goes on to the control panel.
 */
#include "battleview/commands/command_popup.h"

#include <algorithm>
#include <cstdio>

#include "battle/battle.h"
#include "battleview/commands/command_availability.h"
#include "battleview/commands/command_facts.h"
#include "battleview/control_panel.h"
#include "core/text/text_database.h"
#include "ui/image_button.h"
#include "ui/mouse_event.h"

namespace {

constexpr int kCommandGroupCount = 4;
// The picture of each group button.
constexpr int kGroupButtonImage[kCommandGroupCount] = {1, 3, 7, 8};
constexpr int kLabelFontSlot = 3, kDimLabelFontSlot = 4;

std::string popupTextOf(const char* key, int32_t index) {
    if (!activeTextDatabase) return std::string();
    return activeTextDatabase->lookup(key, index);
}

ButtonStyle commandButtonStyle(int imageNumber, const std::string& label) {
    ButtonStyle style;
    style.imageName = "command " + std::to_string(imageNumber);
    style.hasRollover = 1;
    style.hasDim = 1;
    style.label = label;
    // The label is centred this far right of the plate's middle: over the
    // plate beside the sign's well.
    style.labelX = 13;
    style.normalFont = kLabelFontSlot;
    style.disabledFont = kDimLabelFontSlot;
    return style;
}

}  // namespace

// The hot-key letter of a command: the first character of its key text unless
// the text is empty or starts with a tab or a blank.
int commandHotKey(int32_t command) {
    const std::string keys = popupTextOf("command keys direct", command - 1);
    if (keys.empty() || keys[0] == '\t' || keys[0] == ' ') return 0;
    // The cast keeps characters above 127 positive, so that such a key is not returned as a
    // negative code.
    return static_cast<unsigned char>(keys[0]);
}

CommandPanel::CommandPanel(Widget* parent, bool popupModeIn) : Widget(parent, 0, 0, 80, 80, false, true, false) {
    popupMode = popupModeIn ? 1 : 0;
    setVisible(false);
    if (popupMode) {
        width = kPopupWidth;
        height = kPopupHeight;
        buildGroupButtons();
    }
}

void CommandPanel::placeInside(int x, int y, int w, int h, int left, int bottom, int screenWidth, int screenHeight,
                               int& outX, int& outY) {
    // Coordinates grow upwards, and y is the wanted top edge while outY is the bottom one. A 160
    // by 340 popup wanted at (1000, 200) on a 1024 by 768 screen at the origin overhangs by 136,
    // so it goes to x 864, and 200 - 340 is raised to 0.
    const int right = left + screenWidth, top = bottom + screenHeight;
    outX = x;
    if (x + w > right) outX -= x + w - right;
    outY = std::max(y - h, bottom);
    if (y > top) outY -= y - top;
}

void CommandPanel::placeAt(int px, int py, const CommandMap& map) {
    // The map is copied, so later changes in the caller's map do not reach an open popup. The test
    // skips copying a map onto itself.
    if (&map != &commandMap) commandMap = map;
    if (popupMode) {
        int left = 0, bottom = 0, w = 1024, h = 768;
        if (battleInstance && battleInstance->gameScreen) {
            const Widget* screen = battleInstance->gameScreen;
            left = screen->x;
            bottom = screen->y;
            w = screen->width;
            h = screen->height;
        }
        int nx = 0, ny = 0;
        placeInside(px, py, width, height, left, bottom, w, h, nx, ny);
        moveTo(nx, ny);
    } else {
        moveTo(px, py);
    }
    setVisible(true);
    if (popupMode) {
        width = kPopupWidth;
        height = kPopupHeight;
        // The constructor built the group buttons against an empty map, which left them all
        // disabled. They are built again now that the map says which groups have commands.
        closeChildren();
        list = nullptr;
        shownGroup = -1;
        buildGroupButtons();
    }
}

void CommandPanel::buildGroupButtons() {
    // Rows hang from the top edge: at a height of 340 group 0 stands at y 306 and group 3 at 204.
    // A change of height therefore calls for new buttons.
    for (int g = 0; g < kCommandGroupCount; ++g) {
        ButtonStyle style = commandButtonStyle(kGroupButtonImage[g], popupTextOf("command group selectors long", g));
        auto* button = new LabelButton(0, this, 2, height - kRowHeight * (g + 1), kFirstGroupCommand + g, false, style);
        button->hoverFires = 1;
        auto it = commandMap.find(g);
        if (it == commandMap.end() || it->second.empty()) button->setEnabled(false);
        groupButtons[g] = button;
    }
}

void CommandPanel::fillCommands(int32_t group) {
    std::map<int32_t, int32_t>& commands = commandMap[group];
    int i = 0;
    for (const auto& [command, buttonState] : commands) {
        // Skipped entries do not advance i, so the rows stay without gaps. The map's order puts
        // the lowest command at the top.
        if (command < 1 || command > kPanelCommandCount) continue;
        ButtonStyle style =
            commandButtonStyle(panelCommandTable[command].imageNumber, popupTextOf("panelcommands", command - 1));
        auto* button = new LabelButton(commandHotKey(command), this, 2, height - kRowHeight - kRowHeight * i, command,
                                       false, style);
        // The recorded state is taken over, so a command selected on the control panel's page
        // looks selected here too.
        button->state = buttonState;
        button->markDirty();
        ++i;
    }
}

bool CommandPanel::handleCommand(int command) {
    if (!popupMode) {
        CommandPanel* popup = dynamic_cast<CommandPanel*>(parent);
        close();
        Battle* b = battleInstance;
        // The false flag asks for a forced press, judged by the button's own visible and enabled
        // flags, so the command works while its page is covered.
        if (battleTakesOrders(b))
            if (auto* panel = dynamic_cast<ControlPanel*>(b->controlPanel)) panel->runCommand(command, false);
        if (popup) popup->close();
        return true;
    }
    const int32_t group = command - kFirstGroupCommand;
    if (group < 0 || group >= kCommandGroupCount) return true;
    // The pointer moving over the shown group's button asks again: the list stays.
    if (list && group == shownGroup) return true;
    const int n = int(commandMap[group].size());
    width = kPopupWidth;
    // Eleven commands need 11 * 34 = 374, more than the popup's 340; eight or fewer keep it at
    // 340.
    height = int16_t(std::max(kPopupHeight, kRowHeight * n));
    closeChildren();
    list = nullptr;
    buildGroupButtons();
    // This has to follow buildGroupButtons, which has just replaced the pointers in groupButtons.
    groupButtons[group]->state = kButtonSelected;
    shownGroup = group;
    list = new CommandPanel(this, false);
    // The height is set before fillCommands, which measures its rows down from it.
    list->height = height;
    list->width = kListWidth;
    list->placeAt(kListWidth, 0, commandMap);
    list->fillCommands(group);
    return true;
}

void CommandPanel::mouseEvent(int code, int, int, int) {
    if (code != kMouseLeftOutside && code != kMouseRightOutside) return;
    // The list takes its popup along, so that no popup stays behind without the list it opened.
    if (!popupMode)
        if (auto* popup = dynamic_cast<CommandPanel*>(parent)) popup->close();
    close();
}

CommandPanel* CommandPanel::shownPopup() {
    Widget* root = Widget::root();
    if (!root) return nullptr;
    for (auto it = root->children.rbegin(); it != root->children.rend(); ++it) {
        auto* popup = dynamic_cast<CommandPanel*>(*it);
        if (popup && popup->popupMode && !popup->closed && popup->visible) return popup;
    }
    return nullptr;
}

std::vector<std::string> CommandPanel::describeButtons() const {
    std::vector<std::string> lines;
    char text[96];
    for (int g = 0; g < kCommandGroupCount; ++g) {
        const Button* b = groupButtons[g];
        if (!b) continue;
        std::snprintf(text, sizeof text, "popup group %d %d %d %s", g, b->x + b->width / 2, b->y + b->height / 2,
                      b->enabled ? "enabled" : "dim");
        lines.emplace_back(text);
    }
    if (!list || list->closed) return lines;
    for (const Widget* w : list->children) {
        const auto* b = dynamic_cast<const Button*>(w);
        if (!b || b->closed) continue;
        std::snprintf(text, sizeof text, "popup command %d %d %d", b->command, b->x + b->width / 2,
                      b->y + b->height / 2);
        lines.emplace_back(text);
    }
    return lines;
}
