/*
 * Shows the selected unit's crew-served weapon, its vehicle or the formation it heads, with a
 * title, a block of ratings and tabbed reports. update() picks the subject, sets the toggles and
 * returns whether the panel should be shown; draw() then works from the fields it left. Small
 * child widgets turn clicks into calls of selectTab, selectListedUnit and the headquarters toggle.
 * The two share listMode: update() clears it and the headquarters reports set it as they draw, so
 * a click on the list finds a unit only once a report has been drawn.
 */
#include "battleview/panels/team_detail_panel.h"

#include "battleview/panels/unit_view_facts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "battle/battle.h"
#include "battle/phase_table.h"
#include "core/text/text_database.h"
#include "engine/images/font.h"
#include "units/formation.h"
#include "units/supply/ammo_tally.h"
#include "units/unit.h"
#include "vehicles/damage/armour_estimates.h"
#include "vehicles/names/vehicle_names.h"
#include "vehicles/types/vehicle_type.h"
#include "vehicles/vehicle.h"
#include "weapons/ammunition/ammunition_queries.h"
#include "weapons/ammunition_table.h"
#include "weapons/weapon/weapon.h"

namespace {

const float kDetailLabelGreen[3] = {0.678f, 0.784f, 0.18f};
const float kCarriedGreen[3] = {0.514f, 0.749f, 0.098f};
const float kDetailGrey[3] = {0.33f, 0.33f, 0.33f};
const float kDetailRed[3] = {1.0f, 0.0f, 0.0f};
// These serve both as picture names and as the keys by which drawReportTabs chooses a report.
// Their order is not the tab order: a vehicle's tabs use entries 0, 2 and 1.
const char* const kTabIcons[5] = {"icon, ammo", "icon, defenses", "icon, damage", "icon, unit", "icon, formation"};

std::string detailVehicleName(const Vehicle& v) {
    std::string out;
    formatVehicleName(v.typeRow(), out, 0, 0, false, nullptr, false, v.tag.force, v.tag.branch);
    return out;
}

// Falls back from the unit's own name to its vehicle's, and then to a general word with the unit's
// number. The vehicle's name is used only when this unit is the vehicle's owner.
std::string detailUnitName(Unit& u) {
    if (u.hasName && !u.name.empty()) return u.name;
    if (Vehicle* v = u.vehicle; v && v->ownerUnit == &u) return detailVehicleName(*v);
    return hudText("name", 2461) + " " + std::to_string(u.number);
}

// The text comes by value because it is cut to the width in place. Without a font it goes on
// uncut.
void drawDetailLine(int32_t slot, int32_t x, int32_t y, std::string text, int32_t width, const float* rgb) {
    if (Font* font = hudFont(slot)) font->truncateToWidth(text, width, false);
    drawHudString(slot, x, y, text, -1, rgb);
}

// Labels are consecutive texts starting at first, going down 11 per row from 48: with first 5, row
// 2 shows text 7 at height 26.
void drawStatLabels(int32_t first, int32_t count) {
    for (int32_t row = 0; row < count; ++row)
        drawHudString(kFontJv7Lime, 4, 48 - 11 * row, hudText("detail stats", first + row), -1, kDetailLabelGreen);
}

// A negative unitText means the value has no unit or already contains it, as the time texts do.
void drawStatValue(int32_t row, std::string text, int32_t unitText) {
    if (unitText >= 0) text += " " + hudText("detail stats", unitText);
    drawHudString(kFontJv7Lime, 100, 48 - 11 * row, text, 1, kDetailLabelGreen);
}

}  // namespace

// Adds one entry for each type with rounds, walking the type range with both ends included. Source
// is 0 for ready, 1 for carried and 2 for reserve rounds, and later picks the row's colour. A type
// without a table row is still listed, with calibre and kind 0.
void appendAmmunitionEntries(AmmoTally& tally, uint32_t source, std::vector<AmmunitionReportEntry>& entries) {
    for (uint32_t type = AmmoTally::kFirstType; type <= AmmoTally::kLastType; ++type) {
        const int32_t rounds = tally.count(type);
        if (rounds <= 0) continue;
        const AmmunitionRow* row = ammunitionRow ? ammunitionRow(type) : nullptr;
        entries.push_back({type, rounds, source, row ? row->calibreMm : 0.0f, row ? row->projectileKind : 0});
    }
}

// Turns a height within the list area into a report row, row 0 on top. The area starts at 7 and
// the first report line at 87, so that line covers 80 to 89 here and gives 8 - 8 = 0; a height of
// 5 gives row 8. Heights from 90 up yield -1.
int32_t headquartersListRowAt(int32_t y) {
    const int32_t row = 8 - y / 10;
    return row >= 0 ? row : -1;
}

// The picture shows the present state and the click asks for the opposite: mode 1 wears the "off"
// icon and asks for the headquarters view, mode 0 wears the "on" icon and asks to leave it.
HeadquartersToggle::HeadquartersToggle(Widget* parent, TeamDetailPanel* p, uint8_t m, int x, int y)
    : Widget(parent, x, y, 17, 13, true, true, false), panel(p), mode(m) {
    setBackground(m ? "hq icon off" : "hq icon on", 1, true);
}

void HeadquartersToggle::draw() {
    Widget::draw();
    drawHudString(kFontJv9BoldWhite, width / 2 + 1, 1, hudText("headquarters", 0), 0);
}

void HeadquartersToggle::mouseEvent(int code, int, int, int) {
    if (code == kMouseLeftDown || code == kMouseDoubleClick) panel->setHeadquartersView(mode != 0);
}

DetailTabButton::DetailTabButton(TeamDetailPanel* p, int32_t i)
    : Widget(p, 107 + 26 * i, 114, 26, 26, true, true, false), panel(p), index(i) {}

// Passes on the index even for a tab without a report; selectTab decides whether it means
// anything.
void DetailTabButton::mouseEvent(int code, int, int, int) {
    if (code == kMouseLeftDown || code == kMouseDoubleClick) panel->selectTab(index);
}

HeadquartersListArea::HeadquartersListArea(TeamDetailPanel* p)
    : Widget(p, 112, 7, p->width - 112, 90, true, true, false), panel(p) {
    setVisible(false);
}

void HeadquartersListArea::mouseEvent(int code, int, int my, int) {
    if (code != kMouseLeftDown && code != kMouseDoubleClick) return;
    const int32_t row = headquartersListRowAt(my);
    if (row >= 0) panel->selectListedUnit(row);
}

TeamDetailPanel::TeamDetailPanel(Widget* soldierView) : Widget(soldierView, 98, 8, 189, 140, true, true, false) {
    toggles[0] = new HeadquartersToggle(this, this, 1, 6, 121);
    // This toggle belongs to the soldier view and not to the panel, so it can be seen while the
    // panel is hidden. For the same reason hiding the panel does not hide it, and update() has to
    // do so itself.
    toggles[1] = new HeadquartersToggle(soldierView, this, 1, soldierView->width - 25, 7);
    // Shares its place with toggles[0]; update() shows at most one of the two.
    toggles[2] = new HeadquartersToggle(this, this, 0, 6, 121);
    for (int32_t i = 0; i < 3; ++i) new DetailTabButton(this, i);
    listArea = new HeadquartersListArea(this);
    for (HeadquartersToggle* t : toggles) t->setVisible(false);
    setVisible(false);
}

// Starts from cleared fields on each call, so nothing of the previous selection lingers. The
// panel's own visibility is not changed here but reported by the return value.
bool TeamDetailPanel::update() {
    listMode = 0;
    weapon = nullptr;
    vehicle = nullptr;
    headsFormation = false;
    unit = hudSelectedUnit();
    if (unit) {
        side = unit->tag.side;
        setSharedBackgroundImage(images.get(side ? "team detail background red" : "team detail background blue"), true);
        Formation* f = unit->formation;
        headsFormation = unitHeadsItsFormation(*unit) && f && !f->isSupportFormation();
        // The unit must be the vehicle's owner; a link to a vehicle that names another owner does
        // not count. A weapon is looked for only when no vehicle was found, so the two are not set
        // together.
        if (unit->vehicle && unit->vehicle->ownerUnit == unit) vehicle = unit->vehicle;
        if (!vehicle)
            if (Team* t = unit->asTeam()) t->holder(weapon);
    }
    headquartersViewActive = false;
    // With nothing to show, the toggle on the soldier view and the list area are hidden before
    // leaving. The other two toggles are children of the panel.
    if (!weapon && !vehicle && !headsFormation) {
        toggles[1]->setVisible(false);
        listArea->setVisible(false);
        return false;
    }
    // Details of the other side open up with the end-of-battle window or the right to inspect
    // enemy units.
    const bool revealed = (battleInstance && battleInstance->endOfBattleWindow) || hudViewRights().inspectEnemyUnits;
    const bool own = unit && unit->tag.side == hudLocalSide();
    for (HeadquartersToggle* t : toggles) t->setVisible(false);
    bool showPanel = true;
    if (headsFormation && (revealed || own)) {
        // The player's choice of the headquarters view is kept apart from whether it is active
        // now, so it can outlast the selection of units that head no formation.
        if (headquartersViewChosen) {
            toggles[2]->setVisible(true);
            headquartersViewActive = true;
        } else if (vehicle || weapon) {
            toggles[0]->setVisible(true);
        } else {
            // A squad that heads a formation keeps its soldiers until the toggle is used.
            toggles[1]->setVisible(true);
            showPanel = false;
        }
    } else if (!vehicle && !weapon) {
        // Reached by a formation head of the other side that may not be inspected and has neither
        // vehicle nor weapon; units with no subject at all have left above.
        showPanel = false;
    }
    listArea->setVisible(showPanel && headquartersViewActive && (revealed || own));
    return showPanel;
}

// The headquarters and vehicle views remember their tabs separately. The headquarters view has two
// tabs and ignores index 2, and a weapon has a single report, so its tab never changes here.
void TeamDetailPanel::selectTab(int32_t index) {
    if (headquartersViewActive) {
        if (index < 2) headquartersTab = index;
    } else if (vehicle) {
        vehicleTab = std::clamp(index, 0, 2);
    }
}

// Resolves a row by the report drawn last. A row beyond the list, or one whose subordinate
// headquarters is not active, selects nothing.
void TeamDetailPanel::selectListedUnit(int32_t row) {
    Formation* f = unit ? unit->formation : nullptr;
    if (!f || row < 0) return;
    Unit* target = nullptr;
    if (listMode == 2 && size_t(row) < f->children.size()) {
        Unit* head = f->children[size_t(row)]->headquartersEntity();
        if (head && head->isActive()) target = head->squadOrSelf();
    } else if (listMode == 1 && size_t(row) + 1 < f->members.size()) {
        // Row 0 takes members[1], because the unit report leaves out the formation's head. This
        // rests on the head standing first among the members.
        target = f->members[size_t(row) + 1];
    }
    if (target && hudHost.selectAndFollow) hudHost.selectAndFollow(target);
}

// Header and stats are drawn even for an enemy whose details are closed; the reports are not. The
// test matches the one in update(), so the list area and the reports open under the same
// conditions.
void TeamDetailPanel::draw() {
    Widget::draw();
    lastReportRows.clear();
    const bool showDetails = (unit && unit->tag.side == hudLocalSide()) || hudViewRights().inspectEnemyUnits ||
                             (battleInstance && battleInstance->endOfBattleWindow);
    drawHeader(showDetails);
    drawDetailStats(showDetails);
    if (showDetails) drawReportTabs();
}

void TeamDetailPanel::drawHeader(bool) {
    const std::string sideName = side ? "red" : "blue";
    std::string title;
    if (headquartersViewActive && unit && unit->formation) {
        drawHudImage(images.get("silhouette hq " + sideName), 4, 60);
        title = unit->formation->name.value_or(std::string()) + " " + hudText("headquarters", 0);
    } else if (vehicle) {
        drawHudImage(images.get("silhouette vehicle hq " + sideName), 4, 60);
        title = detailVehicleName(*vehicle);
    } else if (weapon) {
        weapon->modelName(title);
    }
    // The title moves right to 26 when a toggle stands at its left, since the toggle covers 6 to
    // 23.
    drawDetailLine(kFontJv9BoldWhite, headquartersViewActive || toggles[0]->visible ? 26 : 4, 124, title, 100, nullptr);
}

// Draws one of three blocks, tried in the same order as the header: formation, vehicle, weapon.
// Only the formation block depends on showDetails.
void TeamDetailPanel::drawDetailStats(bool showDetails) {
    if (headquartersViewActive) {
        if (!showDetails || !unit || !unit->formation) return;
        Formation& f = *unit->formation;
        // Strength is rated by the men counted now in all member units against the formation's
        // strength figure.
        int32_t inAction = 0;
        for (Unit* u : f.members)
            if (u) inAction += int32_t(formationQueries().memberCount(*u));
        drawStatLabels(0, 1);
        drawHudImage(images.get("rating " + std::to_string(strengthRating(inAction, f.strength))), 79, 48);
        return;
    }
    if (vehicle) {
        // Mobility status 3 leaves the block empty, and the damage report stops at the same
        // status.
        if (vehicle->mobilityStatus() == 3) return;
        const VehicleType& type = vehicleTypeRow(vehicle->typeRow());
        drawStatLabels(5, 5);
        char weight[32];
        std::snprintf(weight, sizeof weight, "%.1f", double(type.weight));
        drawStatValue(0, weight, 13);
        // Power is rated per unit of weight, with 0 when the weight is not positive, and the
        // turning speed is raised to at least 0.01 so that it cannot reach the rating as zero.
        const int32_t ratings[3] = {speedRating(type.maxSpeed),
                                    powerRating(type.weight > 0 ? type.power / type.weight : 0.0f),
                                    turningRating(type.turningRadius, std::max(type.turningSpeed, 0.01f))};
        // Ratings go beside labels 1, 2 and 4, at heights 37, 26 and 4. Row 0 holds the weight as
        // a number, and row 3 has a label without a rating.
        const int32_t rows[3] = {1, 2, 4};
        for (int32_t i = 0; i < 3; ++i)
            drawHudImage(images.get("rating " + std::to_string(ratings[i])), 79, 48 - 11 * rows[i]);
        return;
    }
    if (!weapon) return;
    const float kg = weapon->weight(true);
    // A crew-served weapon of 100 kg or less is carried by its men.
    const bool portable = kg <= 100.0f;
    drawHudImage(images.get("rating " + std::to_string(weaponWeightRating(kg, portable))), 79, 48);
    if (portable) return;
    // Division by 1000 drops the fraction, so a time below 1000 counts as 0. When both come out as
    // 0 the two time rows are left out; when just one does, both are still drawn.
    const int32_t t1 = int32_t(weapon->setupTime(nullptr) / 1000), t2 = int32_t(weapon->packUpTime() / 1000);
    if (t1 <= 0 && t2 <= 0) {
        drawStatLabels(10, 1);
        return;
    }
    drawStatLabels(10, 3);
    drawStatValue(1, detailTimeText(t1, hudText("detail stats", 14), hudText("detail stats", 15)), -1);
    drawStatValue(2, detailTimeText(t2, hudText("detail stats", 14), hudText("detail stats", 15)), -1);
}

// The three tab faces are drawn whatever the subject is; a tab without a report simply has no
// icon. The icon of the front tab then selects the report, so rearranging the tabs means changing
// only the icon assignments here and nothing in the choice below.
void TeamDetailPanel::drawReportTabs() {
    const char* icons[3] = {nullptr, nullptr, nullptr};
    int32_t tab = 0;
    if (headquartersViewActive) {
        tab = headquartersTab;
        icons[0] = kTabIcons[3];
        icons[1] = kTabIcons[4];
    } else if (vehicle) {
        tab = vehicleTab;
        icons[0] = kTabIcons[0];
        icons[1] = kTabIcons[2];
        icons[2] = kTabIcons[1];
    } else {
        tab = weaponTab;
        icons[0] = kTabIcons[0];
    }
    const int32_t xs[3] = {106, 134, 162};
    for (int32_t n = 0; n < 3; ++n) {
        const std::string face = "tab " + std::to_string(n + 1) + (n == tab ? " front" : " back");
        drawHudImage(images.get(face), xs[n], 116);
        if (icons[n]) drawHudImage(images.get(icons[n]), xs[n] + 3, 119);
    }
    // The clamp keeps a stored tab inside the icon array, and a tab without an icon draws no
    // report.
    const char* chosen = icons[std::clamp(tab, 0, 2)];
    if (!chosen) return;
    // Held as a string so that the comparisons below look at the text and not at pointer values.
    // The ammunition icon serves vehicles and weapons alike, which is why the vehicle is tested
    // first.
    const std::string icon = chosen;
    Formation* f = unit ? unit->formation : nullptr;
    if (icon == kTabIcons[3] && f) drawUnitReport(*f);
    else if (icon == kTabIcons[4] && f) drawFormationReport(*f);
    else if (icon == kTabIcons[0] && vehicle) drawVehicleAmmunitionReport();
    else if (icon == kTabIcons[0]) drawWeaponAmmunitionReport();
    else if (icon == kTabIcons[1]) drawProtectionReport();
    else if (icon == kTabIcons[2]) drawDamageReport();
}

// Lists the members other than the selected unit and the headquarters, each with a mark for
// whether it can call support. The marks borrow the best and worst protection pictures.
void TeamDetailPanel::drawUnitReport(Formation& f) {
    drawHudString(kFontJv9BoldWhite, 146, 102, hudText("reports", 3), 0);
    int32_t y = 87;
    size_t positions = 0;
    for (Unit* u : f.members) {
        // Counts places in the member list and not lines drawn, so a skipped headquarters uses up
        // one of the kReportRows places.
        if (positions++ >= kReportRows) break;
        if (!u || u == unit || u == f.headquartersUnit || u == f.headquartersEntity()) continue;
        const std::string name = detailUnitName(*u);
        drawDetailLine(kFontJv7White, 112, y, name, 66, nullptr);
        drawHudImage(images.get(u->canCallSupport() ? "def excellent" : "def poor"), 178, y);
        lastReportRows.push_back(name);
        y -= 10;
    }
    listMode = 1;
}

void TeamDetailPanel::drawFormationReport(Formation& f) {
    drawHudString(kFontJv9BoldWhite, 146, 102, hudText("reports", 4), 0);
    int32_t y = 87;
    for (size_t i = 0; i < f.children.size() && i < kReportRows; ++i, y -= 10) {
        // A missing child keeps an empty line, so row numbers stay equal to the indices that
        // selectListedUnit uses in children.
        const std::string name = f.children[i] ? f.children[i]->name.value_or(std::string()) : std::string();
        drawDetailLine(kFontJv7White, 112, y, name, 73, nullptr);
        lastReportRows.push_back(name);
    }
    listMode = 2;
}

void TeamDetailPanel::drawWeaponAmmunitionReport() {
    drawHudString(kFontJv9BoldWhite, 146, 102, hudText("reports", 0), 0);
    Team* team = unit ? unit->asTeam() : nullptr;
    if (!team || !weapon) return;
    AmmoTally tally;
    team->gatherAmmoFor(false, true, false, false, weapon, tally);
    std::vector<AmmunitionReportEntry> entries;
    // A weapon's rounds all go in as source 0 and therefore appear in the ready colour.
    appendAmmunitionEntries(tally, 0, entries);
    drawAmmunitionRows(entries);
}

void TeamDetailPanel::drawVehicleAmmunitionReport() {
    drawHudString(kFontJv9BoldWhite, 146, 102, hudText("reports", 0), 0);
    if (!vehicle) return;
    // Ready: the racks, and the rounds in the guns unless a turn is being
    // replayed and has not reached its end (the guns show the turn's end then).
    AmmoTally ready = vehicle->stowedAmmo;
    const Battle* b = battleInstance;
    const bool replaying = b && b->phaseRow().replayKind == 1 && !b->isTurnOver();
    // The rounds in the guns are gathered in a tally of their own and merged into the local one,
    // so the same type in rack and gun makes a single row: 20 stowed and 1 loaded read as 21.
    // Components without an object, rounds or a valid type are passed over.
    if (!replaying) {
        AmmoTally loaded;
        for (const VehicleComponentState& c : vehicle->components)
            if (c.object && c.object->roundsLoaded > 0 && AmmoTally::isValidType(c.object->loadedType))
                loaded.add(c.object->loadedType, c.object->roundsLoaded);
        ready.merge(loaded);
    }
    AmmoTally carried = vehicle->carriedAmmo;
    std::vector<AmmunitionReportEntry> entries;
    appendAmmunitionEntries(ready, 0, entries);
    appendAmmunitionEntries(carried, 1, entries);
    // Reserve rounds are listed only while a campaign runs; a hook that is not set counts as no
    // campaign.
    if (hudHost.campaignRunning && hudHost.campaignRunning()) {
        AmmoTally reserve = vehicle->reserveAmmo;
        appendAmmunitionEntries(reserve, 2, entries);
    }
    drawAmmunitionRows(entries);
}

// Sorts the caller's entries in place, then draws one line for each. An empty list gives a single
// grey text, recorded in lastReportRows like any other row.
void TeamDetailPanel::drawAmmunitionRows(std::vector<AmmunitionReportEntry>& entries) {
    sortAmmunitionReport(entries);
    if (entries.empty()) {
        drawHudString(kFontJv7Grey, 112, 87, hudText("vehicle knocked out", 4), -1, kDetailGrey);
        lastReportRows.push_back(hudText("vehicle knocked out", 4));
        return;
    }
    int32_t y = 87;
    for (const AmmunitionReportEntry& e : entries) {
        std::string name;
        // Tries up to three forms of the name and keeps the first narrower than 63. If none fits,
        // the third stays, though too wide. Without a table row or text database the name is
        // empty, but the rounds are still drawn.
        if (const AmmunitionRow* row = ammunitionRow ? ammunitionRow(e.type) : nullptr; row && activeTextDatabase)
            for (uint32_t form = 0; form < 3; ++form) {
                name.clear();
                describeAmmunition(*row, form, *activeTextDatabase, name);
                if (hudTextWidth(kFontJv7White, name) < 63) break;
            }
        // Carried and reserve rounds share one colour; only source 0 differs.
        const float* colour = e.source == 0 ? kDetailLabelGreen : kCarriedGreen;
        drawHudString(kFontJv7Lime, 112, y, name, -1, colour);
        drawHudString(kFontJv7Lime, 185, y, reportRoundsText(e.rounds, hudText("reports", 5)), 1, colour);
        lastReportRows.push_back(name);
        y -= 10;
    }
}

// Draws a grid with a line for each threat and a column for each face, lines going down from 84 by
// 10. The levels are also stored line by line: with four faces, threat 2 from the side is at 2 * 4
// + 1 = 9.
void TeamDetailPanel::drawProtectionReport() {
    drawHudString(kFontJv9BoldWhite, 146, 102, hudText("reports", 1), 0);
    if (!vehicle) return;
    drawHudImage(images.get("def icons"), 150, 94);
    static const char* const kThreatIcons[kProtectionThreats] = {"ammo, atm", "ammo, large shell", "ammo, small shell",
                                                                 "ammo, bullet"};
    // The faces as threats from ahead, the side, behind and above (the
    // type's own bearing: ahead along x).
    const Vec3 faces[kProtectionFaces] = {Vec3(100.0f, 0.0f, 0.0f), Vec3(0.0f, 100.0f, 0.0f),
                                          Vec3(-100.0f, 0.0f, 0.0f), Vec3(100.0f, 0.0f, 0.0f)};
    const int32_t columns[kProtectionFaces] = {151, 160, 169, 178};
    lastProtection = {};
    for (int32_t t = 0; t < kProtectionThreats; ++t) {
        const int32_t y = 84 - 10 * t;
        drawHudImage(images.get(kThreatIcons[t]), 111, y);
        for (int32_t f = 0; f < kProtectionFaces; ++f) {
            ArmourEstimate largest, smallest;
            // The fourth face has the same direction as the first, so the f == 3 argument alone
            // marks it as a threat from above.
            const bool armoured = vehicleTypeArmourEstimate(vehicle->typeRow(), 0, faces[f], largest, smallest, f == 3,
                                                            protectionThreats[t].calibreMm);
            // The smaller of the two estimates is used, so the level shows the weaker protection;
            // with no estimate the armour counts as 0.
            const uint32_t level =
                protectionLevel(armoured ? smallest.armourMm : 0.0f, protectionThreats[t].penetrationMm);
            lastProtection[size_t(t * kProtectionFaces + f)] = level;
            drawHudImage(images.get(conditionImageName(level)), columns[f], y);
        }
    }
    // A working smoke discharger mount.
    const VehicleType& type = vehicleTypeRow(vehicle->typeRow());
    // The type's components and the vehicle's are matched by index, so the loop stops at the
    // shorter list. A system code of 0 ends the type's list early, and one working mount is enough
    // for the icon.
    for (size_t i = 0; i < type.components.size() && i < vehicle->components.size(); ++i) {
        if (type.components[i].systemCode == 0) break;
        if (vehicleSystemRow(type.components[i].systemCode).category == 5 && vehicle->components[i].damage < 1.0f) {
            drawHudImage(images.get("special smoke"), 162, 25);
            lastReportRows.push_back("special smoke");
            break;
        }
    }
}

// At mobility status 3, or with no vehicle, only the heading is drawn.
void TeamDetailPanel::drawDamageReport() {
    drawHudString(kFontJv9BoldWhite, 146, 102, hudText("reports", 2), 0);
    if (!vehicle || vehicle->mobilityStatus() == 3) return;
    std::vector<DamageReportEntry> entries;
    std::string mobility = hudText("system names", 0);
    if (mobility.empty()) mobility = hudText("detail stats", 6);
    // The speed factor is turned into damage before it is graded: a vehicle at 0.75 of its speed
    // counts as 0.25 damaged.
    entries.push_back({mobility, 9999, conditionLevelOfDamage(1.0f - vehicle->speedFactor), false});
    sortDamageReport(entries);
    int32_t y = 87;
    for (const DamageReportEntry& e : entries) {
        // Level 0 takes precedence over greyed, so an entry with both is drawn in red; the font on
        // the next line is chosen in the same order.
        const float* colour = e.level == 0 ? kDetailRed : e.greyed ? kDetailGrey : nullptr;
        drawDetailLine(e.level == 0 ? kFontJv7Red : e.greyed ? kFontJv7Grey : kFontJv7White, 112, y, e.name, 65, colour);
        drawHudImage(images.get(conditionImageName(e.level)), 178, y);
        lastReportRows.push_back(e.name);
        y -= 10;
    }
}
