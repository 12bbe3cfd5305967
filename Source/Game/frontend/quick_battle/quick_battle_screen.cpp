/*
 * Builds the quick battle setup from the stored settings, which hold the selected index of each
 * choice. The order of building matters: the region limits the years, region and year limit the
 * months, and the resulting date decides which force types each nation offers in the two side
 * columns. Some commands only show, hide or disable selectors, while a change of region, year or
 * month stores everything and has the host open the screen anew. storeChoices writes the indices
 * back and rebuilds a list of label and text pairs describing the choices.
 */
#include "frontend/quick_battle/quick_battle_screen.h"

#include <algorithm>

#include "frontend/common/screen_parts.h"
#include "frontend/front_end_host.h"
#include "scenario/content_modules.h"
#include "scenario/forces/dated_schedule.h"
#include "scenario/mission_data.h"
#include "scenario/mission_tables.h"
#include "ui/framed_popup.h"
#include "ui/text_widgets.h"

namespace {

constexpr int kScreenWidth = 1024, kScreenHeight = 768;
// Column 0 serves the left main choices and, lower down, side 0; column 1 serves side 1; column 2
// serves the right main choices. buildSideColumn relies on this and passes the side as the column.
constexpr int kColumnX[3] = {254, 600, 754};
constexpr int kLeftLabelX = 54, kRightLabelX = 554;
constexpr int kRowStep = 40;
constexpr int kMenuWidth = 150;

enum Command : int {
    kCancel = 339,
    kStart = 340,
    // The two nation commands must stay consecutive, because handleCommand gets the side by
    // subtracting kNationSide0: 342 - 341 = 1.
    kNationSide0 = 341,
    kNationSide1 = 342,
    kForceTypeSide0 = 343,
    kForceTypeSide1 = 344,
    kDateChanged = 345,
    kMapChoiceChanged = 346,
    kPurchaseChanged = 347,
};

// Keeps the order of the texts, so a selector's index is also the index of its text.
std::vector<std::string> keyTexts(const char* key) {
    std::vector<std::string> out;
    const int32_t n = frontEndTextCount(key);
    for (int32_t i = 0; i < n; ++i) out.push_back(frontEndText(key, i));
    return out;
}

// A force group's entry: its text with the force names put in.
std::string groupName(int32_t textIndex) {
    return frontEndHost ? frontEndHost->forceName("quick battle screen", uint32_t(textIndex))
                        : frontEndText("quick battle screen", textIndex);
}

// A nation entry's name: the nation's text, or its table name when the texts lack it.
std::string nationName(uint32_t row) {
    const std::string& text = frontEndText("quick battle nations", int32_t(row));
    return text.empty() ? std::string(forceTable[row].nation) : text;
}

std::string forceTypeName(int32_t code) {
    // The two special codes are tested first, as they have texts of their own; the other codes
    // count from 1 and their texts from 0, so code 3 takes text 2.
    if (code == kForceTypeAll) return frontEndText("quick battle screen", 9);
    if (code == kForceTypeRandom) return frontEndText("quick battle screen", 1);
    return frontEndText("quick battle force types", code - 1);
}

std::string currentText(const FramedPopupSelector* s) {
    // Without a valid selection the text is empty, which also keeps a negative index from reaching
    // faces.
    if (!s || s->current < 0 || size_t(s->current) >= s->faces.size()) return {};
    const char* label = s->faces[size_t(s->current)]->label();
    return label ? label : "";
}

}  // namespace

QuickBattleScreen::QuickBattleScreen(Widget* parent)
    : Widget(parent, -1, -1, kScreenWidth, kScreenHeight, false, true, true) {
    settings = frontEndHost ? frontEndHost->quickBattleSettings() : nullptr;
    // Without a host the screen works on its own block, so the code below can use settings without
    // testing it.
    if (!settings) settings = ownSettings.data();
    setBackground("quick battle screen background");
    announceScreen("quick battle");
    const int h = height;
    addScreenLabel(this, 0, h - 145, width, 30, frontEndText("quick battle screen", 0), 0, 27);

    // The region comes first: it bounds the years and months.
    settings[qbvalue::kRegion] = std::clamp(settings[qbvalue::kRegion], 0, 1);

    // These are the running heights of the two columns. addMainChoice takes them by reference and
    // lowers them by one row: with a screen height of 768 the first row is at 584 and the second
    // at 544.
    int left = h - 184, right = h - 184;
    mainChoices.push_back(addMainChoice(0, left, "editor mission description", 0, keyTexts("quick battle type"), 1, 0,
                                       qbvalue::kBattleType));
    mainChoices.push_back(addMainChoice(0, left, "editor mission description", 3, keyTexts("scenario size"), 1, 0,
                                        qbvalue::kScenarioSize));
    mainChoices.push_back(addMainChoice(0, left, "editor_mission_data_categories", 0, keyTexts("qb game length"), 0,
                                        0, qbvalue::kGameLength));
    mapChoice = addMainChoice(0, left, "editor mission description", 9, keyTexts("unit purchase method"), 0,
                              kMapChoiceChanged, qbvalue::kMapChoice);
    // The list gets a copy of the Choice, but both point to the same selector, so storeChoices
    // reads through the list what handleCommand reads through the member.
    mainChoices.push_back(mapChoice);
    mapSizeChoice = addMainChoice(0, left, "editor mission description", 7, keyTexts("scenario size"), 1, 0,
                                  qbvalue::kMapSize);
    mainChoices.push_back(mapSizeChoice);
    environmentChoice = addMainChoice(0, left, "editor mission description", 1, keyTexts("battle environment"), 1, 0,
                                      qbvalue::kEnvironment);
    mainChoices.push_back(environmentChoice);
    regionChoice = addMainChoice(0, left, "editor_mission_data_categories", 2, keyTexts("region"), 0, kDateChanged,
                                 qbvalue::kRegion);
    mainChoices.push_back(regionChoice);
    for (uint32_t r = 0; r < regionTable.size(); ++r)
        if (!isRegionAvailable(r)) regionChoice.selector->setItemEnabled(int(r), false, true);

    int32_t earliest = 0, latest = 0;
    installedDateRange(&earliest, &latest);
    std::vector<std::string> years;
    // The year is stored as an index from the earliest installed year, not as the year itself:
    // with 1943 as the earliest, index 2 means 1945.
    for (int32_t y = earliest; y <= latest; ++y) years.push_back(std::to_string(y));
    yearChoice = addMainChoice(2, right, "editor_mission_data_categories", 3, years, 0, kDateChanged,
                               qbvalue::kYearIndex);
    mainChoices.push_back(yearChoice);
    // The region as its selector holds it (one whose content is missing has given way).
    const RegionRow& region = regionTable[size_t(std::clamp(regionChoice.selector->current, 0, 1))];
    // Years outside the region's span are barred but stay in the list, so that an index means the
    // same year for both regions.
    for (int32_t y = earliest; y <= latest; ++y)
        if (y < region.startYear || y > region.endYear)
            yearChoice.selector->setItemEnabled(int(y - earliest), false, true);
    monthChoice = addMainChoice(2, right, "editor_mission_data_categories", 4, keyTexts("months"), 0, kDateChanged,
                                qbvalue::kMonth);
    mainChoices.push_back(monthChoice);
    // The year is read from the selector and not from the settings, because barring years may have
    // moved the selection.
    const int32_t year = earliest + yearChoice.selector->current;
    for (int32_t m = 0; m < 12; ++m) {
        // Only the first and last year of the region cut off months, and months count from 0: a
        // region starting at month 5 bars months 0 to 4 in its first year, and none in the years
        // between.
        const bool early = year == region.startYear && m < region.startMonth;
        const bool late = year == region.endYear && m > region.endMonth;
        if (early || late) monthChoice.selector->setItemEnabled(int(m), false, true);
    }
    mainChoices.push_back(addMainChoice(2, right, "editor mission description", 2, keyTexts("general time of day"), 1,
                                        0, qbvalue::kTimeOfDay));
    Choice weather = addMainChoice(2, right, "editor_mission_data_categories", 8, keyTexts("weather"), 1, 0,
                                   qbvalue::kWeather);
    // The last face is the random entry added by addChoice, which is no weather index and stays
    // enabled, so the loop stops one short.
    for (size_t i = 0; i + 1 < weather.selector->faces.size(); ++i)
        if (!isWeatherAvailable(int32_t(i))) weather.selector->setItemEnabled(int(i), false, true);
    mainChoices.push_back(weather);
    Choice ground = addMainChoice(2, right, "editor_mission_data_categories", 12, keyTexts("groundcondition"), 1, 0,
                                  qbvalue::kGroundCondition);
    for (size_t i = 0; i + 1 < ground.selector->faces.size(); ++i)
        if (!isGroundConditionAvailable(int32_t(i))) ground.selector->setItemEnabled(int(i), false, true);
    mainChoices.push_back(ground);
    mainChoices.push_back(addMainChoice(2, right, "editor mission description", 8, keyTexts("rarity"), 0, 0,
                                        qbvalue::kRarity));

    // The date as the selectors hold it (a disabled stored entry has moved to an
    // enabled one), and the nations' categories at that date.
    settings[qbvalue::kRegion] = regionChoice.selector->current;
    settings[qbvalue::kYearIndex] = yearChoice.selector->current;
    settings[qbvalue::kMonth] = monthChoice.selector->current;
    date = quickBattleDate(settings);
    if (frontEndHost)
        availability = frontEndHost->refreshForceAvailability(true, date.year, date.month, date.region, true);
    else
        availability = updateForceAvailability(true, date.year, date.month, 1, true, date.region);

    const int sideTop = h - 484;
    addScreenLabel(this, 304, sideTop, 200, 24, frontEndText("quick battle screen", 10), -1, 28);
    addScreenLabel(this, 650, sideTop, 200, 24, frontEndText("quick battle screen", 11), -1, 28);
    // These texts label the side rows from the top: nation, force type, purchase method, map
    // preview and force adjustment. The order and the row step must match the layout in
    // buildSideColumn.
    static constexpr int32_t kRowLabels[] = {2, 15, 13, 14, 6};
    for (size_t i = 0; i < std::size(kRowLabels); ++i)
        addScreenLabel(this, kLeftLabelX, h - 517 - int(i) * kRowStep - 4, 200, 24,
                       frontEndText("quick battle screen", kRowLabels[i]), -1, 28);
    // The force types must be worked out before the side columns are built, since these name their
    // items from them and bar nations whose list is empty.
    for (uint32_t e = 0; e < kNationEntryCount; ++e) branchCodes[e] = quickBattleForceTypes(availability, e);
    buildSideColumn(0, h - 517);
    buildSideColumn(1, h - 517);

    addScreenButton(this, ButtonKind::Medium, 385, 55, kCancel, frontEndText("confirmations", 3));
    addScreenButton(this, ButtonKind::Medium, 562, 55, kStart, frontEndText("confirmations", 2), true);
    // Running these commands once brings the visible and enabled states in line with the
    // selections just loaded. kDateChanged is left out, as it would close the screen and ask for a
    // new one.
    for (int command : {kNationSide0, kNationSide1, kMapChoiceChanged, kPurchaseChanged}) handleCommand(command);
}

// Adds a selector at height y and moves y down one row for the next. An extra of 1 appends the
// random entry to the items, and 2 appends the random entry and two force groups, so the given
// items keep their indices from 0.
FramedPopupSelector* QuickBattleScreen::addChoice(int column, int& y, const std::vector<std::string>& items, int extra,
                                                  int command) {
    auto* menu = new FramedPopupMenu(3, kMenuWidth, false);
    for (const std::string& item : items) new FramedPopupMenuItem(menu, item, command, true, false);
    if (extra == 1 || extra == 2) new FramedPopupMenuItem(menu, frontEndText("quick battle screen", 1), command, true, false);
    if (extra == 2) {
        new FramedPopupMenuItem(menu, groupName(7), command, true, false);
        new FramedPopupMenuItem(menu, groupName(8), command, true, false);
    }
    auto* selector = new FramedPopupSelector(menu, this, kColumnX[column], y, 0, false);
    y -= kRowStep;
    return selector;
}

QuickBattleScreen::Choice QuickBattleScreen::addMainChoice(int column, int& y, const char* labelKey,
                                                           int32_t labelIndex, const std::vector<std::string>& items,
                                                           int extra, int command, uint32_t value) {
    Choice c;
    c.value = value;
    c.labelKey = labelKey;
    c.labelIndex = labelIndex;
    // The label is placed before addChoice runs, because addChoice lowers y to the next row.
    c.label = addScreenLabel(this, column == 0 ? kLeftLabelX : kRightLabelX, y - 4, 200, 24,
                             frontEndText(labelKey, labelIndex), -1, 28);
    c.selector = addChoice(column, y, items, extra, command);
    c.selector->select(settings[value], false);
    return c;
}

// Adds one side's selectors downwards from y. For y = 251 the nation is at 251, the force type at
// 211, the purchase method at 171 and the preview at 131; side 0 also gets the force adjustment at
// 91, which is one setting for the whole battle.
void QuickBattleScreen::buildSideColumn(uint32_t side, int y) {
    // The nation selector's items: the force rows, the random entry, the two groups.
    std::vector<std::string> names;
    for (uint32_t r = 0; r < kForceRowCount; ++r) names.push_back(nationName(r));
    // A copy takes the step down, so that y still marks the top row for the positions below.
    int row = y;
    auto* nations = addChoice(int(side), row, names, 2, int(side == 0 ? kNationSide0 : kNationSide1));
    nationSelectors[side] = nations;
    nations->select(settings[qbvalue::kNation + side], false);
    for (uint32_t e = 0; e < kNationEntryCount; ++e) {
        // Entries after the force rows are the random one and the groups, which belong to no
        // single module, so only their list of force types can bar them.
        const bool installed = e >= kForceRowCount || isModuleCodeInstalled(uint8_t(forceModuleCode(e)));
        if (!installed || branchCodes[e].empty()) nations->setItemEnabled(int(e), false, true);
    }
    for (uint32_t e = 0; e < kNationEntryCount; ++e) {
        std::vector<std::string> types;
        for (int32_t code : branchCodes[e]) types.push_back(forceTypeName(code));
        // The height is set afresh for each nation entry, so all these selectors lie on one row.
        // They start hidden, and showForceTypes brings out the one for the chosen nation.
        int typeRow = y - kRowStep;
        auto* s = addChoice(int(side), typeRow, types, 0, int(side == 0 ? kForceTypeSide0 : kForceTypeSide1));
        s->select(settings[qbvalue::forceType(side, e)], false);
        s->setVisible(false);
        forceTypeSelectors[side][e] = s;
    }
    int lower = y - 2 * kRowStep;
    Choice quality;
    quality.value = qbvalue::kEquipmentQuality + side;
    // The quality selector is hidden and held at item 5 whatever the settings say. It lowers only
    // this copy, so the purchase selector takes the same row and no gap is left.
    int hiddenRow = lower;
    quality.selector = addChoice(int(side), hiddenRow, keyTexts("equipmentquality plus typical"), 0, 0);
    quality.selector->select(5, false);
    quality.selector->setVisible(false);
    qualityChoices[side] = quality;
    Choice purchase;
    purchase.value = qbvalue::kPurchaseMethod + side;
    purchase.selector = addChoice(int(side), lower, keyTexts("unit purchase method"), 0, kPurchaseChanged);
    purchase.selector->select(settings[purchase.value], false);
    purchaseChoices[side] = purchase;
    Choice preview;
    preview.value = qbvalue::kMapPreview + side;
    preview.selector = addChoice(int(side), lower, keyTexts("map preview"), 0, 0);
    preview.selector->select(settings[preview.value], false);
    previewChoices[side] = preview;
    if (side == 0) {
        adjustmentChoice.value = qbvalue::kForceAdjustment;
        adjustmentChoice.selector = addChoice(0, lower, keyTexts("qb force adjustment"), 0, 0);
        adjustmentChoice.selector->select(settings[qbvalue::kForceAdjustment], false);
    }
}

// Shows the force type selector of the side's chosen nation entry and hides the others. The hidden
// ones keep their selections, so going back to a nation brings its former force type back.
void QuickBattleScreen::showForceTypes(uint32_t side) {
    if (side > 1 || !nationSelectors[side]) return;
    const int32_t entry = nationSelectors[side]->current;
    for (uint32_t e = 0; e < kNationEntryCount; ++e)
        if (forceTypeSelectors[side][e]) forceTypeSelectors[side][e]->setVisible(int32_t(e) == entry);
}

// Gives a code's position in the nation's list: with codes {3, 7}, code 7 gives 1. A code not in
// the list gives 0, the same as the first entry, so the result alone does not tell whether it was
// found.
int32_t QuickBattleScreen::branchCodeIndex(int32_t code, uint32_t nation) const {
    if (nation >= kNationEntryCount) return 0;
    const auto& codes = branchCodes[nation];
    const auto it = std::find(codes.begin(), codes.end(), code);
    return it == codes.end() ? 0 : int32_t(it - codes.begin());
}

// Goes the other way from branchCodeIndex: it turns the selected position into the code. An
// invalid side, nation or selection gives 0.
int32_t QuickBattleScreen::chosenBranchCode(uint32_t side, uint32_t nation) const {
    if (side > 1 || nation >= kNationEntryCount || !forceTypeSelectors[side][nation]) return 0;
    const auto& codes = branchCodes[nation];
    const int32_t i = forceTypeSelectors[side][nation]->current;
    return i >= 0 && size_t(i) < codes.size() ? codes[size_t(i)] : 0;
}

void QuickBattleScreen::addDescription(const Choice& c, const std::string& tab) {
    // Hidden or disabled choices do not count for the battle's description, so the map size is
    // left out while the map choice hides it, and a barred preview is left out too.
    if (!c.selector || !c.selector->visible || !c.selector->enabled) return;
    const std::string label = c.labelKey ? frontEndText(c.labelKey, c.labelIndex) : std::string();
    description.emplace_back(tab + label, currentText(c.selector));
}

void QuickBattleScreen::storeChoices() {
    // Hidden and disabled selectors are stored as well, so their selections are still there when
    // the screen is built again.
    for (const Choice& c : mainChoices) settings[c.value] = c.selector->current;
    for (uint32_t side = 0; side < 2; ++side) {
        settings[qbvalue::kNation + side] = nationSelectors[side]->current;
        for (uint32_t e = 0; e < kNationEntryCount; ++e)
            settings[qbvalue::forceType(side, e)] = forceTypeSelectors[side][e]->current;
        settings[qualityChoices[side].value] = qualityChoices[side].selector->current;
        settings[purchaseChoices[side].value] = purchaseChoices[side].selector->current;
        settings[previewChoices[side].value] = previewChoices[side].selector->current;
    }
    settings[qbvalue::kForceAdjustment] = adjustmentChoice.selector->current;
    settings[qbvalue::kFifthValue] = 2;
    settings[qbvalue::kFifthValue + 1] = 2;

    description.clear();
    for (const Choice& c : mainChoices) addDescription(c, "");
    for (uint32_t side = 0; side < 2; ++side) {
        // This pair is the side's heading, with a blank in place of a value; the side's own
        // entries follow with a tab before their labels.
        description.emplace_back(frontEndText("quick battle screen", side == 0 ? 10 : 11), " ");
        const std::string tab = "\t";
        // The side selectors were added without label keys, so temporary Choices supply them for
        // the description and leave the members unchanged.
        Choice nation{nationSelectors[side], nullptr, 0, "quick battle screen", 2};
        addDescription(nation, tab);
        // The max and the remainder keep the index inside the array even if the nation selector
        // holds a negative one.
        Choice type{forceTypeSelectors[side][size_t(std::max(nationSelectors[side]->current, 0)) % kNationEntryCount],
                    nullptr, 0, "quick battle screen", 15};
        addDescription(type, tab);
        Choice quality = qualityChoices[side];
        quality.labelKey = "quick battle screen";
        quality.labelIndex = 5;
        addDescription(quality, tab);
        Choice purchase = purchaseChoices[side];
        purchase.labelKey = "quick battle screen";
        purchase.labelIndex = 13;
        addDescription(purchase, tab);
        Choice preview = previewChoices[side];
        preview.labelKey = "quick battle screen";
        preview.labelIndex = 14;
        addDescription(preview, tab);
        // Only side 0 has the adjustment selector, so it is described once.
        if (side == 0) {
            Choice adjustment = adjustmentChoice;
            adjustment.labelKey = "quick battle screen";
            adjustment.labelIndex = 6;
            addDescription(adjustment, tab);
        }
    }
}

bool QuickBattleScreen::handleCommand(int command) {
    switch (command) {
        case kCancel:
            close();
            if (frontEndHost) frontEndHost->abandonGame();
            return true;
        case kStart:
            // The map choice and the assembly of the battle come with the
            // quick battle generator; until then the choices are kept.
            storeChoices();
            return true;
        case kNationSide0:
        case kNationSide1:
            showForceTypes(uint32_t(command - kNationSide0));
            return true;
        case kForceTypeSide0:
        case kForceTypeSide1: return true;
        case kDateChanged: {
            // The force types offered depend on the date: the screen is built again.
            Widget* over = parent;
            // The parent is noted before closing because the new screen is opened over it. The
            // choices are stored before the reopening, so that the new screen can start from them
            // and offer the force types of the new date.
            close();
            storeChoices();
            if (frontEndHost) frontEndHost->reopenQuickBattleScreen(over);
            return true;
        }
        case kMapChoiceChanged: {
            // Item 1 is the automatic map choice, the only one for which a map size and an
            // environment are asked; otherwise both selectors disappear along with their labels.
            const bool automatic = mapChoice.selector->current == 1;
            for (const Choice* c : {&mapSizeChoice, &environmentChoice}) {
                c->selector->setVisible(automatic);
                c->label->setVisible(automatic);
            }
            return true;
        }
        case kPurchaseChanged:
            // A side's preview can be chosen only with purchase method 0. Both sides are gone
            // through because their purchase selectors send the same command.
            for (uint32_t side = 0; side < 2; ++side)
                previewChoices[side].selector->setEnabled(purchaseChoices[side].selector->current == 0);
            return true;
        default: return false;
    }
}

// The map choice and the assembly of the battle come with the quick battle generator.
void QuickBattleScreen::useChosenMap(const void*) {}
