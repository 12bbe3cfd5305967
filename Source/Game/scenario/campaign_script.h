// The campaign as a campaign script describes it: the player's side, whether a
// second human may command the other side, the four closing texts, and the
// battles with their win thresholds, branches and refit percentages. The
// scenario editor makes a Campaign, parses a script into it, then validates it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/text/data_text_parser.h"

// Battle outcomes, from the player's side: the least one that counts as a win
// is a mission's win threshold.
enum CampaignOutcome : int32_t {
    kTotalDefeat = 0,
    kMajorDefeat = 1,
    kTacticalDefeat = 2,
    kMinorDefeat = 3,
    kDraw = 4,
    kMinorVictory = 5,
    kTacticalVictory = 6,
    kMajorVictory = 7,
    kTotalVictory = 8,
};

// Indices into CampaignMission::supplyPercent[side][...].
enum CampaignSupply : int32_t { kSupplyRefit = 0, kSupplyRepairVehicle = 1, kSupplyResupply = 2, kSupplyRest = 3 };

struct CampaignMission {
    std::string name;
    int32_t winThreshold = kMinorVictory;
    int32_t winNext = -1;   // resolved by validation
    int32_t winBound = 9;   // resolved by validation; 9 none
    int32_t lossNext = -1;
    int32_t lossBound = 9;
    int32_t supplyPercent[2][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}};  // [0 blue, 1 red][CampaignSupply]
    std::string winBranch;   // as written: empty, a mission name, or "_" and an outcome name
    std::string lossBranch;
};

// The campaign is the sink of the campaign-script parser's actions.
class Campaign final : public CampaignScriptSink {
public:
    // An empty campaign (no missions, blue, no human opponent), made current.
    Campaign();
    ~Campaign();
    Campaign(const Campaign&) = delete;
    Campaign& operator=(const Campaign&) = delete;

    uint32_t playerSide = 0;  // 0 blue, 1 red
    bool humanOpponentAllowed = false;
    std::string victoryText[2];  // [0 blue, 1 red]
    std::string defeatText[2];
    std::vector<CampaignMission> missions;  // in script order

    // The parser's actions.
    void setPlayerSide(uint32_t side) override { playerSide = side; }
    void setHumanOpponentAllowed(bool allowed) override { humanOpponentAllowed = allowed; }
    void setEndText(uint32_t side, bool victory, std::string text) override;
    void addMission(std::string name) override;
    void setMissionWinThreshold(int32_t outcome) override;
    void setMissionWinBranch(std::string branch) override;
    void setMissionLossBranch(std::string branch) override;
    void setMissionSupply(uint32_t side, uint32_t item, int32_t percent) override;

private:
    CampaignMission* lastMission() { return missions.empty() ? nullptr : &missions.back(); }
};

// The campaign that runs or is being made; null when none. It is also the
// campaign-script parser's sink.
extern Campaign* currentCampaign;

// Parses a campaign script into `campaign` (made current for the parse).
// 0 accepted, 1 syntax error; outLine receives the line at which the script
// ended or failed.
int32_t parseCampaignScript(Campaign& campaign, const char* text, uint32_t length, int32_t* outLine = nullptr);
