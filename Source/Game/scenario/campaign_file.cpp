#include "scenario/campaign_file.h"

// The campaign file's layout comes with the campaign subsystem; until then no
// file yields a campaign.
Campaign* readCampaignFile(Stream&) { return nullptr; }
