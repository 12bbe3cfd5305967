/*
 * Shows the soldiers of the selected unit in three columns and reports which one the mouse is
 * over. A column's mouseEvent stores the row, its next draw turns that row into a soldier while
 * listing the members, and the panel's onTimer takes the first one found. The panel also hides the
 * second and third columns while the detail panel's update returns true.
 */
#include "battleview/panels/soldier_view_panel.h"

#include "battleview/panels/team_detail_panel.h"

#include "battle/battle.h"
#include "battle/fog/fog_of_war.h"
#include "engine/images/image.h"
#include "soldiers/soldier.h"
#include "soldiers/tables/soldier_tables.h"
#include "units/unit.h"
#include "weapons/weapon/weapon.h"

// Without a battle there is no viewing side to test, so the soldier counts as shown.
bool (*SoldierViewPanel::soldierShown)(Soldier&) = [](Soldier& s) {
    return !battleInstance || isVisibleToViewingSide(*battleInstance, s);
};

namespace {

constexpr int32_t kSoldierRowHeight = 20, kSoldierTopRow = 128, kSoldiersPerColumn = 7;
const float kSoldierLabelWhite[3] = {1.0f, 1.0f, 1.0f};
const float kSoldierLabelBlack[3] = {0.0f, 0.0f, 0.0f};

// The role's short name, else its long one.
std::string soldierShortRole(const Soldier& s) {
    const SoldierRoleRow& row = soldierRoleRow(s.roleAt(s.vehicle()));
    std::string name = row.textIdB ? hudText("name", int32_t(row.textIdB)) : std::string();
    if (name.empty() && row.textIdA) name = hudText("name", int32_t(row.textIdA));
    return name;
}

Weapon* carriedWeapon(const Soldier& s) { return s.primaryWeapon ? s.primaryWeapon : s.thirdWeapon; }

}  // namespace

std::vector<Soldier*> soldierColumnMembers(Unit& unit, uint32_t index, bool (*shown)(Soldier&)) {
    std::vector<Soldier*> out;
    // A squad gives one subunit per column with no limit on the number here; draw stops at the
    // lower edge instead. Other units are one member list cut into runs of seven.
    if (Squad* q = unit.asSquad()) {
        Team* t = q->subunit(index);
        if (!t) return out;
        for (Soldier* s : t->soldiers)
            if (s && (!shown || shown(*s))) out.push_back(s);
        return out;
    }
    std::vector<Soldier*> members;
    unit.collectMembers(members, true);
    if (index == 0) {
        for (Soldier* s : members)
            if (s && (!shown || shown(*s)) && int32_t(out.size()) < kSoldiersPerColumn) out.push_back(s);
        return out;
    }
    // Later columns start after the first 7 x index soldiers still in the fight.
    uint32_t skipped = 0;
    for (Soldier* s : members) {
        if (!s || (shown && !shown(*s))) continue;
        // Column 1 passes over 7 soldiers and column 2 over 14; those at wound level 2 or more
        // neither count towards that nor get listed.
        if (s->woundLevel >= 2) continue;
        if (skipped < kSoldiersPerColumn * index) {
            ++skipped;
            continue;
        }
        if (int32_t(out.size()) < kSoldiersPerColumn) out.push_back(s);
    }
    return out;
}

int32_t soldierColumnRowAt(int32_t y) {
    // Without this test y = 8 would give row 7, one past the last. y 129 to 148 gives row 0, and 9
    // to 28 gives row 6.
    if (y <= 8) return -1;
    return (148 - y) / kSoldierRowHeight;
}

std::string weaponImageName(const Weapon* w, bool fit) {
    if (!w) return "weapon slot blank";
    std::string name;
    if (!w->modelName(name) || name.empty()) return "weapon slot blank";
    return name + (fit ? " green" : " yellow");
}

SoldierColumn::SoldierColumn(uint32_t i, SoldierViewPanel* p, int x)
    : Widget(p, x, 0, 91, -1, true, true, false), panel(p), index(i) {}

void SoldierColumn::mouseEvent(int code, int, int my, int) {
    const int32_t row = code == kMouseLeave ? -1 : soldierColumnRowAt(my);
    // Moves within a row cause no redraw; the -1 on leaving matches no drawn row.
    if (row != hoveredRow) markDirty();
    hoveredRow = row;
}

void SoldierColumn::draw() {
    Widget::draw();
    // Cleared before the early returns, so that a deselected or withheld unit leaves no old
    // soldier behind.
    hoveredSoldier = nullptr;
    lastDrawn.clear();
    Unit* unit = hudSelectedUnit();
    if (!unit) return;
    const HudViewRights rights = hudViewRights();
    const bool endWindow = battleInstance && battleInstance->endOfBattleWindow;
    // The other side's soldiers are listed only with the end-of-battle window or one of the two
    // viewing rights.
    if (unit->tag.side != hudLocalSide() && !endWindow && !rights.inspectEnemyUnits && !rights.revealEnemySoldiers)
        return;
    lastDrawn = soldierColumnMembers(*unit, index, SoldierViewPanel::soldierShown);
    int32_t y = kSoldierTopRow, row = 0;
    for (Soldier* s : lastDrawn) {
        // Rows start at 128 and step down by 20, so the seventh lies at 8 and an eighth would be
        // at -12.
        if (y < 0) break;
        Weapon* w = carriedWeapon(*s);
        Image* image = panel->images.get(weaponImageName(w, s->woundLevel == 0), true);
        if (!image) image = panel->images.get("weapon slot blank");
        drawHudImage(image, 0, y);
        const int32_t half = image ? image->width / 2 : 45;
        if (s->woundLevel >= 2) {
            // The black copies go first, as the red one must cover their middle to leave an
            // outline.
            const std::string mark = hudText("soldier state display", 13);
            drawHudString(kFontJv9BoldBlack, half, y + 5, mark, 0);
            drawHudString(kFontJv9BoldBlack, half - 1, y + 4, mark, 0);
            drawHudString(kFontJv9BoldBlack, half + 1, y + 4, mark, 0);
            drawHudString(kFontJv9BoldRed, half, y + 4, mark, 0);
        }
        // An unarmed soldier has no weapon name to show, so he keeps his role label and does not
        // become hoveredSoldier.
        if (w && row == hoveredRow) {
            std::string name;
            w->modelName(name);
            const int32_t tw = hudTextWidth(kFontJv7White, name);
            if (s->tag.side == 1) drawHudRect(0, y, tw + 2, hudFontHeight(kFontJv7White), 1, 0, 0, 0.5f);
            else drawHudRect(0, y, tw + 2, hudFontHeight(kFontJv7White), 0, 0, 1, 0.6f);
            drawHudString(kFontJv7White, 1, y, name, -1, kSoldierLabelWhite);
            hoveredSoldier = s;
        } else {
            const std::string role = soldierShortRole(*s);
            drawHudString(kFontJv7Black, 90, y, role, 1, kSoldierLabelBlack);
            drawHudString(kFontJv7Black, 91, y + 1, role, 1, kSoldierLabelBlack);
            drawHudString(kFontJv7Black, 92, y, role, 1, kSoldierLabelBlack);
            drawHudString(kFontJv7White, 91, y, role, 1, kSoldierLabelWhite);
        }
        y -= kSoldierRowHeight;
        ++row;
    }
}

SoldierViewPanel::SoldierViewPanel(Widget* parent) : Widget(parent, kX, 0, kWidth, -1, true, true, false) {
    setTimer(-1);
    // Steps of 95 leave a gap of 4 between columns 91 wide.
    const int xs[3] = {6, 101, 196};
    for (uint32_t i = 0; i < 3; ++i) columns[i] = new SoldierColumn(i, this, xs[i]);
    detailPanel = new TeamDetailPanel(this);
    setBackground("soldier view background", 1, true);
}

SoldierViewPanel::~SoldierViewPanel() = default;

void SoldierViewPanel::onTimer() {
    // The update runs first because its result shows the detail panel and hides two columns, or
    // the reverse; the first column is left as it is.
    const bool details = detailPanel && detailPanel->update();
    if (detailPanel) detailPanel->setVisible(details);
    columns[1]->setVisible(!details);
    columns[2]->setVisible(!details);
    hoveredSoldier = nullptr;
    for (SoldierColumn* c : columns)
        if (c && c->hoveredSoldier) {
            hoveredSoldier = c->hoveredSoldier;
            break;
        }
}
