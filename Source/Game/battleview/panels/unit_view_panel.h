// The unit view panel: the left part of the battle's bottom strip. For the
// selected unit or vehicle it shows who it is (portrait, insignia, emblem,
// names) and how it stands: leader, experience, fatigue, morale with warning
// pulses, strength, command links and the chain of command, ammunition and
// special equipment, suppression and "pinned", and a vehicle's state. It
// carries the artillery and air support buttons, and a click on the chain of
// command or the portrait jumps to a headquarters.
#pragma once

#include <cstdint>

#include "battleview/hud/hud_host.h"
#include "battleview/panels/unit_view_facts.h"
#include "ui/widget.h"

class ImageButton;

class UnitViewPanel : public Widget {
public:
    static constexpr int kWidth = 409;
    explicit UnitViewPanel(Widget* parent);
    ~UnitViewPanel() override;

    void draw() override;
    void mouseEvent(int code, int x, int y, int captureState) override;

    // Each frame: a state of 1 or more enables a button, 2 animates it.
    void setSupportButtons(uint32_t artilleryState, uint32_t airState);

    // What the last draw showed (the tests read it).
    UnitViewFacts lastFacts;
    int32_t hoverCell = -1;
    ImageButton* artilleryButton = nullptr;
    ImageButton* airButton = nullptr;
    HudImageCache images;

private:
    void drawFacts(const UnitViewFacts& f, uint32_t wallMs);
};
