/*
 * Screen constructors that hand fixed placement and flags to their base.
 */
#include "frontend/front_end_screens.h"

FrontEndScreen::FrontEndScreen(Widget* parent) : Widget(parent, 0, 0, -1, -1, false, true, true) {}

BriefingScreen::BriefingScreen(bool, uint32_t s) : FrontEndScreen(nullptr), side(s) {}
