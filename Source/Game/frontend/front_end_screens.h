// Front-end screens opened by the game application. Each is a window under the
// given parent; only their construction exists so far.
#pragma once

#include <cstdint>
#include <string>

#include "ui/widget.h"

class ModuleRequirements;

// A full-size screen on its parent that draws nothing of its own yet.
class FrontEndScreen : public Widget {
public:
    explicit FrontEndScreen(Widget* parent);
};

class OptionsScreen : public FrontEndScreen {
public:
    explicit OptionsScreen(Widget* parent) : FrontEndScreen(parent) {}
};

class NetworkJoinScreen : public FrontEndScreen {
public:
    explicit NetworkJoinScreen(Widget* parent) : FrontEndScreen(parent) {}
};

class NetworkHostScreen : public FrontEndScreen {
public:
    explicit NetworkHostScreen(Widget* parent) : FrontEndScreen(parent) {}
};

class PlayerOptionsScreen : public FrontEndScreen {
public:
    PlayerOptionsScreen(Widget* parent, bool savedBattle, bool fromMemory)
        : FrontEndScreen(parent), savedBattle(savedBattle), fromMemory(fromMemory) {}
    bool savedBattle;
    bool fromMemory;
};

class SaveGameScreen : public FrontEndScreen {
public:
    SaveGameScreen(bool first, bool second);
};

class PlayerIdentityScreen : public FrontEndScreen {
public:
    PlayerIdentityScreen(bool newPassword, uint32_t side, void* force);
    bool newPassword;
    uint32_t side;
};

class BriefingScreen : public FrontEndScreen {
public:
    BriefingScreen(bool flag, uint32_t side);
    uint32_t side;
};

class LoadProgressScreen : public FrontEndScreen {
public:
    LoadProgressScreen(Widget* parent, uint32_t side) : FrontEndScreen(parent), side(side) {}
    void setCategory(uint32_t category, uint32_t steps);
    void step();
    uint32_t side;
};

// The notices of the main menu. They open their windows once the front-end
// screens exist; until then showing one has no effect (a window that drew
// nothing would only block the menu beneath it).
struct Notices {
    static void showMessageBox();
    static void showVersionMismatch(const std::string& own, const std::string& peer);
    static void showModuleMismatch(const ModuleRequirements& requirements);
    static void showModuleWarning(int32_t count);
};
