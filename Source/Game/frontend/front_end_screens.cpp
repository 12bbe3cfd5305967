#include "frontend/front_end_screens.h"

FrontEndScreen::FrontEndScreen(Widget* parent) : Widget(parent, 0, 0, -1, -1, false, true, true) {}

SaveGameScreen::SaveGameScreen(bool, bool) : FrontEndScreen(nullptr) {}
PlayerIdentityScreen::PlayerIdentityScreen(bool fresh, uint32_t s, void*)
    : FrontEndScreen(nullptr), newPassword(fresh), side(s) {}
BriefingScreen::BriefingScreen(bool, uint32_t s) : FrontEndScreen(nullptr), side(s) {}
void LoadProgressScreen::setCategory(uint32_t, uint32_t) {}
void LoadProgressScreen::step() {}
void Notices::showMessageBox() {}
void Notices::showVersionMismatch(const std::string&, const std::string&) {}
void Notices::showModuleMismatch(const ModuleRequirements&) {}
void Notices::showModuleWarning(int32_t) {}
