// The quick battle set-up screen: the kind, size and length of the battle, how
// the map is chosen, region and date, time of day, weather, ground and rarity,
// and for each side a nation (or group of nations), a force type, who buys the
// force and whether the buyer may look at the map. The choices live in the
// options' quick battle settings. The force types offered follow the nations'
// purchase categories at the chosen region and date, so a change of either
// builds the screen again.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "scenario/quick_battle_offers.h"
#include "ui/widget.h"

class FramedPopupSelector;
class TextLabel;

class QuickBattleScreen : public Widget {
public:
    explicit QuickBattleScreen(Widget* parent);

    bool handleCommand(int command) override;
    // Takes the entry chosen on the load-game screen as the battle's map.
    void useChosenMap(const void* entry);

    // Writes the selectors' current entries into the settings and builds `description`.
    void storeChoices();
    // Shows the force-type selector of the side's current nation entry, hides the others.
    void showForceTypes(uint32_t side);
    // Position of a force-type code in branchCodes[nation]; 0 when absent.
    int32_t branchCodeIndex(int32_t code, uint32_t nation) const;
    // The code of the side's chosen force-type entry for the nation entry.
    int32_t chosenBranchCode(uint32_t side, uint32_t nation) const;

    // One selector of the screen and the settings value it stands for.
    struct Choice {
        FramedPopupSelector* selector = nullptr;
        TextLabel* label = nullptr;
        uint32_t value = 0;
        const char* labelKey = nullptr;
        int32_t labelIndex = 0;
    };

    // The settings the screen shows and stores (the options' list, or the
    // screen's own without a host that keeps one).
    int32_t* settings = nullptr;
    QuickBattleDate date;
    // The nations' purchase categories at the date, as refreshed when the screen was built.
    ForceAvailability availability{};
    // The main selectors in the order of the description, and the side columns.
    std::vector<Choice> mainChoices;
    Choice regionChoice, yearChoice, monthChoice, mapChoice, mapSizeChoice, environmentChoice;
    std::array<FramedPopupSelector*, 2> nationSelectors{};
    std::array<std::array<FramedPopupSelector*, kNationEntryCount>, 2> forceTypeSelectors{};
    std::array<Choice, 2> qualityChoices, purchaseChoices, previewChoices;
    Choice adjustmentChoice;
    // Per nation entry the force-type codes offered, in selector order.
    std::array<std::vector<int32_t>, kNationEntryCount> branchCodes;
    // The settings as (label, value) texts, for the briefing.
    std::vector<std::pair<std::string, std::string>> description;

private:
    // A selector at the column's x and the current y (lowered by 40 afterwards)
    // with the items, each sending command, and the random (extra 1) or random
    // and the two force groups (extra 2) after them.
    FramedPopupSelector* addChoice(int column, int& y, const std::vector<std::string>& items, int extra, int command);
    Choice addMainChoice(int column, int& y, const char* labelKey, int32_t labelIndex,
                         const std::vector<std::string>& items, int extra, int command, uint32_t value);
    void buildSideColumn(uint32_t side, int y);
    void addDescription(const Choice& c, const std::string& tab);

    std::array<int32_t, kQuickBattleValueCount> ownSettings{};
};
