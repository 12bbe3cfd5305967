#include "scenario/campaign_script.h"

#include "core/data_text_parser.h"

Campaign* currentCampaign = nullptr;

Campaign::Campaign() { currentCampaign = this; }

Campaign::~Campaign() {
    if (currentCampaign == this) currentCampaign = nullptr;
}

int32_t parseCampaignScript(Campaign& campaign, const char* text, uint32_t length, int32_t* outLine) {
    currentCampaign = &campaign;
    const int32_t result = parseDataText(text, length, kStartCampaignScript);
    if (outLine) *outLine = scannerLineNumber();
    return result;
}
