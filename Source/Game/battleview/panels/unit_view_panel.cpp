/*
 * Draws the selected unit's or vehicle's state at fixed panel positions and turns mouse input into
 * tooltips and jumps to a headquarters. Each draw gathers a new snapshot into lastFacts and paints
 * from that alone, so nothing drawn is older than the current draw. Mouse events reach the drawing
 * through hoverCell, which a later draw matches against the snapshot's equipment cells. Clicks
 * don't use the snapshot: they ask the selected unit and its formation again and hand the result
 * to the HUD host. Y grows upward here, so upper rows have larger values.
 */
#include "battleview/panels/unit_view_panel.h"

#include <algorithm>
#include <string>

#include "battle/battle.h"
#include "battleview/hud/hud_overlay.h"
#include "engine/images/font.h"
#include "engine/images/image.h"
#include "ui/image_button.h"
#include "units/formation.h"
#include "units/unit.h"

namespace {

const float kUnitViewTooltipText[3] = {0.9f, 0.9f, 0.9f};
const char* const kBonusImages[5] = {"bonus -2", "bonus -1", "bonus 0", "bonus +1", "bonus +2"};
// The first index is the kind of link, the second is its state less one. State 0 has no picture.
const char* const kLinkImages[3][2] = {{"c&c visual distant", "c&c visual close"},
                                       {"c&c radio", "c&c voice"},
                                       {"c&c pda", "c&c fbcb2"}};

ImageButton* makeSupportButton(Widget* parent, int x, const char* image, int command) {
    ButtonStyle style;
    style.imageName = image;
    style.hasDim = 1;
    style.animated = 1;
    auto* button = new ImageButton(parent, x, 138, command, style);
    // The button stays disabled until setSupportButtons reports a state of 1 or more.
    button->setEnabled(false);
    return button;
}

// The phase counts from 0 but the pictures from 1: pulse 2 with phase 0 gives "attribute pulse red
// 1". Any pulse other than 2 takes the yellow set, so callers test for 0 first.
std::string pulseImage(int32_t pulse, int32_t phase) {
    return std::string(pulse == 2 ? "attribute pulse red " : "attribute pulse yellow ") + std::to_string(phase + 1);
}

}  // namespace

UnitViewPanel::UnitViewPanel(Widget* parent) : Widget(parent, 0, 0, kWidth, -1, true, true, false) {
    setBackground("unit view background", 1, true);
    // The portraits that exist are loaded with the panel; the others stay empty.
    for (uint32_t nation = 0; nation < uint32_t(kPortraitNations); ++nation)
        for (uint32_t branch = 1; branch < uint32_t(kPortraitBranches); ++branch)
            images.get(portraitImageName(nation, branch), true);
    artilleryButton = makeSupportButton(this, 310, "artillery support", 72);
    airButton = makeSupportButton(this, 357, "air support", 73);
}

UnitViewPanel::~UnitViewPanel() = default;

void UnitViewPanel::setSupportButtons(uint32_t artilleryState, uint32_t airState) {
    const uint32_t states[2] = {artilleryState, airState};
    ImageButton* buttons[2] = {artilleryButton, airButton};
    for (int i = 0; i < 2; ++i) {
        if (!buttons[i]) continue;
        // State 2 passes both tests, so an animated button is also enabled. State 0 disables it
        // and stops the animation.
        buttons[i]->setEnabled(states[i] >= 1);
        buttons[i]->setAnimation(states[i] == 2 ? 200 : 0);
    }
}

void UnitViewPanel::draw() {
    Widget::draw();
    // Without a battle this is false, so the end of battle opens no enemy facts.
    const bool endWindow = battleInstance && battleInstance->endOfBattleWindow;
    lastFacts = gatherUnitViewFacts(hudSelectedUnit(), hudSelectedVehicle(), hudLocalSide(), hudViewRights(), endWindow);
    if (lastFacts.anything) drawFacts(lastFacts, widgetNowMs());
}

void UnitViewPanel::drawFacts(const UnitViewFacts& f, uint32_t wallMs) {
    if (!f.portrait.empty()) drawHudImage(images.get(f.portrait, true), 12, 76);
    if (!f.rankImage.empty()) drawHudImage(images.get(f.rankImage, true), 249, 105);
    if (!f.branchImage.empty()) drawHudImage(images.get(f.branchImage, true), 249, 77);
    std::string a = f.titleA, b = f.titleB;
    if (Font* font = hudFont(kFontJv9BoldWhite)) {
        const int32_t room = 250;
        // Both titles share one line, a from the left edge and b from the right. If together they
        // exceed 250, each is first cut to 220. Widths of 230 and 100 become at most 220 and 100,
        // still too wide, so the loop below goes on trimming.
        if (hudTextWidth(kFontJv9BoldWhite, a) + hudTextWidth(kFontJv9BoldWhite, b) > room) {
            font->truncateToWidth(a, 220, false);
            font->truncateToWidth(b, 220, false);
        }
        // Takes one character from each title in turn, measuring again before b loses one. The
        // test for two empty strings ends the loop even if nothing fits.
        while (hudTextWidth(kFontJv9BoldWhite, a) + hudTextWidth(kFontJv9BoldWhite, b) > room && (!a.empty() || !b.empty())) {
            if (!a.empty()) a.pop_back();
            if (hudTextWidth(kFontJv9BoldWhite, a) + hudTextWidth(kFontJv9BoldWhite, b) > room && !b.empty()) b.pop_back();
        }
    }
    drawHudString(kFontJv9BoldWhite, 14, 135, a, -1);
    drawHudString(kFontJv9BoldWhite, 294, 135, b, 1);
    // With no unit selected directly, only the pictures, the titles and the vehicle's state are
    // drawn. The rest describes a unit.
    if (!f.unitSelected) {
        if (f.vehicleStatusText >= 0) {
            const std::string t = hudText("vehicle knocked out", f.vehicleStatusText);
            drawHudString(kFontJv9BoldRed, 166, 17, t, 0);
            drawHudString(kFontJv9BoldWhite, 165, 18, t, 0);
        }
        return;
    }
    // Picks one of three pulse pictures. A pulse of 0.5 gives 1.4997 and so phase 1, while 1.0
    // gives 2.9999 and so phase 2; a factor of 3 would reach 3 there and rely on the clamp.
    const int32_t phase = std::clamp(int32_t(hudClockPulse(wallMs, 720) * 2.9999f), 0, 2);
    if (f.shown) {
        if (f.hasLeader) {
            drawHudImage(images.get(kBonusImages[f.leaderBonus]), 65, 108);
            std::string name = f.leaderName;
            if (Font* font = hudFont(kFontJv7White)) font->truncateToWidth(name, 71, false);
            drawHudString(kFontJv7White, 85, 110, name, -1);
        }
        if (f.experience >= 0) {
            drawHudString(kFontJv7White, 85, 85, hudText("experience", f.experience), -1);
            drawHudImage(images.get("bonus 0"), 65, 83);
        }
        if (f.fatigue >= 0) {
            if (f.fatiguePulse) drawHudImage(images.get(pulseImage(f.fatiguePulse, phase)), 155, 106);
            drawHudString(kFontJv7White, 176, 110, hudText("fatigue", f.fatigue), -1);
            drawHudImage(images.get(kBonusImages[f.fatigueBonus]), 156, 108);
        }
        if (f.morale >= 0) {
            if (f.moralePulse) drawHudImage(images.get(pulseImage(f.moralePulse, phase)), 155, 81);
            drawHudString(kFontJv7White, 176, 85, hudText("morale", f.morale), -1);
            // The cap keeps a larger bonus index on the last picture, "bonus +2".
            drawHudImage(images.get(kBonusImages[std::min(f.moraleBonus, 4)]), 156, 83);
        }
        // Strength: men in action of the unit's full strength, and its losses.
        const std::string strength = std::to_string(f.membersInAction) + "/" + std::to_string(f.nominalStrength);
        drawHudString(kFontJv7White, 176, 62, hudText("strength", 0) + " " + strength, -1);
        if (f.casualties > 0)
            drawHudString(kFontJv7Red, 176, 50, hudText("strength", 1) + " " + std::to_string(f.casualties), -1);
        const int32_t linkX[3] = {118, 150, 182};
        // The range test keeps the second index at 0 or 1, and a link in state 0 leaves its place
        // empty.
        for (int i = 0; i < 3; ++i)
            if (f.links[i] >= 1 && f.links[i] <= 2) drawHudImage(images.get(kLinkImages[i][f.links[i] - 1]), linkX[i], 37);
        for (size_t line = 0; line < f.chain.size(); ++line) {
            const int32_t l = int32_t(line);
            drawHudImage(images.get(f.chain[line].good ? "coc good" : "coc bad"), 7, 53 - 14 * l);
            std::string name = f.chain[line].name;
            if (Font* font = hudFont(kFontJv7White)) font->truncateToWidth(name, 92, false);
            drawHudString(kFontJv7White, 21, 54 - 14 * l, name, -1);
        }
        const int32_t ammoY[4] = {53, 39, 25, 11};
        for (size_t i = 0; i < f.ammunition.size() && i < 4; ++i) {
            drawHudString(kFontJv7White, 217, ammoY[i], f.ammunition[i].name, -1);
            drawHudString(kFontJv7White, 301, ammoY[i], std::to_string(f.ammunition[i].count), 1);
        }
        std::string tooltip;
        int32_t tooltipY = 0, tooltipColumn = 0;
        for (size_t s = 0; s < f.equipment.size(); ++s) {
            // Cells fill two columns row by row from the top. Cell 3 is column 1, row 1, so its
            // picture goes to x 357, y 47.
            const int32_t column = int32_t(s) % 2, row = int32_t(s) / 2;
            const SpecialEquipmentRow& r = specialEquipmentTable[f.equipment[s].row];
            drawHudImage(images.get(std::string("special equipment ") + r.name), 308 + 49 * column, 86 - 39 * row);
            if (f.equipment[s].count > 1)
                drawHudString(kFontJv7White, 311 + 49 * column, 87 - 39 * row, std::to_string(f.equipment[s].count), -1);
            // The tooltip is only noted here and drawn after the loop, otherwise the pictures of
            // later cells could cover it.
            if (hoverCell == int32_t(s)) {
                tooltip = hudText("name", r.nameText);
                if (tooltip.empty()) tooltip = r.name;
                if (Font* font = hudFont(kFontJv7White)) font->truncateToWidth(tooltip, 94, false);
                tooltipY = 106 - 39 * row - hudFontHeight(kFontJv7White);
                tooltipColumn = column;
            }
        }
        if (!tooltip.empty()) {
            const int32_t tw = hudTextWidth(kFontJv7White, tooltip);
            // The left column's tooltip grows rightward from 310 and the right column's grows
            // leftward, which keeps it inside the panel. A text 60 wide in the right column gets a
            // box from 342 to 404, with the text ending at 403.
            const int32_t x = tooltipColumn == 0 ? 310 : 402 - tw;
            if (f.side == 0) drawHudRect(x, tooltipY, tw + 2, hudFontHeight(kFontJv7White), 0, 0, 1, 0.6f);
            else drawHudRect(x, tooltipY, tw + 2, hudFontHeight(kFontJv7White), 1, 0, 0, 0.5f);
            drawHudString(kFontJv7White, tooltipColumn == 0 ? 311 : 403, tooltipY, tooltip, tooltipColumn == 0 ? -1 : 1,
                          kUnitViewTooltipText);
        }
    }
    // This stands outside the test of shown, so suppression has its own condition and can appear
    // when the other facts are hidden.
    if (f.suppressionShown) {
        Image* meter = images.get("suppression meter");
        if (meter && f.suppression > 0.0f) {
            // Rounds up in nearly all cases, so slight suppression still shows a line. With a
            // meter 103 high, 0.251 gives 26.09 and so 26 rows, while full suppression gives
            // 100.99 and so 100, never more than the meter has.
            const int32_t h = int32_t(f.suppression * float(meter->height - 3) + 0.99f);
            meter->drawRegion(121, 12, 3, 3, meter->width - 3, h, 1.0f);
        }
        // The warning's right edge is placed at the meter's width plus 119. A meter that failed to
        // load counts as width 0.
        if (f.morale == 6)
            if (Image* warning = images.get("suppression meter warning"))
                drawHudImage(warning, (meter ? meter->width : 0) + 119 - warning->width, 9);
        if (f.pinned) {
            // The red text goes first, one pixel right and one lower, so it shows as an edge
            // behind the white.
            drawHudString(kFontJv9BoldRed, 166, 17, hudText("pinned", 0), 0);
            drawHudString(kFontJv9BoldWhite, 165, 18, hudText("pinned", 0), 0);
        }
    }
    if (f.vehicleStatusText >= 0) {
        const std::string t = hudText("vehicle knocked out", f.vehicleStatusText);
        // Drawn 8 higher than in the vehicle-only case, because "pinned" may occupy the lower
        // place.
        drawHudString(kFontJv9BoldRed, 166, 17 + 8, t, 0);
        drawHudString(kFontJv9BoldWhite, 165, 18 + 8, t, 0);
    }
}

void UnitViewPanel::mouseEvent(int code, int mx, int my, int) {
    // Cleared before anything else, so a mouse that leaves the panel or its cells also drops the
    // tooltip.
    hoverCell = -1;
    if (code == kMouseLeave) return;
    hoverCell = equipmentCellAt(mx, my);
    if (code != kMouseLeftDown) return;
    Unit* u = hudSelectedUnit();
    if (!u || !u->formation) return;
    // An enemy unit's chain of command can be followed only with the right to inspect enemy units.
    if (u->tag.side != hudLocalSide() && !hudViewRights().inspectEnemyUnits) return;
    Formation* f = u->formation;
    Unit* target = nullptr;
    const int32_t line = chainLineAt(mx, my);
    Unit* shown = displayUnitOf(u);
    const bool hq = shown && unitHeadsItsFormation(*shown);
    if (line >= 0) {
        int32_t k = hq ? line + 1 : line;
        Formation* reached = f;
        while (k-- > 0 && reached) reached = reached->parent;
        if (reached) target = reached->headquartersEntity();
    } else if (mx >= 114 && mx <= 212 && my >= 36 && my <= 66) {
        // This rectangle holds the command link pictures. It leads to the headquarters the unit
        // answers to: its own formation's, or the parent's if it heads the formation.
        Formation* of = hq ? f->parent : f;
        target = of ? of->headquartersEntity() : nullptr;
    }
    if (!target) return;
    // The headquarters may be a member of a squad, in which case squadOrSelf picks the squad. The
    // host's callback may be unset, and then the click does nothing.
    if (Unit* unit = target->squadOrSelf(); unit && hudHost.selectAndFollow) hudHost.selectAndFollow(unit);
}
