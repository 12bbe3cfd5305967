/*
 * Collects a campaign script into a Campaign, which acts as the parser's sink. The mission setters
 * change the mission added last, so addMission() has to come before them. makeCurrent() moves the
 * current campaign and the sink together.
 */
#include "scenario/campaign_script.h"

#include "core/text/data_text_parser.h"

Campaign* currentCampaign = nullptr;

namespace {
void makeCurrent(Campaign* campaign) {
    currentCampaign = campaign;
    setCampaignScriptSink(campaign);
}
}  // namespace

Campaign::Campaign() { makeCurrent(this); }

Campaign::~Campaign() {
    // Destroying an older campaign leaves a newer current one in place.
    if (currentCampaign == this) makeCurrent(nullptr);
    if (campaignScriptSink() == this) setCampaignScriptSink(nullptr);
}

void Campaign::setEndText(uint32_t side, bool victory, std::string text) {
    if (side > 1) return;
    (victory ? victoryText : defeatText)[side] = std::move(text);
}

void Campaign::addMission(std::string name) {
    missions.emplace_back();
    missions.back().name = std::move(name);
}

void Campaign::setMissionWinThreshold(int32_t outcome) {
    // Before the first addMission() there is no mission, and the value is dropped.
    if (CampaignMission* m = lastMission()) m->winThreshold = outcome;
}

void Campaign::setMissionWinBranch(std::string branch) {
    if (CampaignMission* m = lastMission()) m->winBranch = std::move(branch);
}

void Campaign::setMissionLossBranch(std::string branch) {
    if (CampaignMission* m = lastMission()) m->lossBranch = std::move(branch);
}

void Campaign::setMissionSupply(uint32_t side, uint32_t item, int32_t percent) {
    // Keeps both indices inside supplyPercent[2][4].
    if (side > 1 || item > 3) return;
    if (CampaignMission* m = lastMission()) m->supplyPercent[side][item] = percent;
}

int32_t parseCampaignScript(Campaign& campaign, const char* text, uint32_t length, int32_t* outLine) {
    // The campaign stays current after the parse, even when it fails.
    makeCurrent(&campaign);
    const int32_t result = parseDataText(text, length, kStartCampaignScript);
    if (outLine) *outLine = scannerLineNumber();
    return result;
}
