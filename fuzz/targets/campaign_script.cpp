// Campaign scripts are outside input: any bytes parse or fail cleanly.
#include <cstddef>
#include <cstdint>

#include "scenario/campaign_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    Campaign campaign;
    int32_t line = 0;
    parseCampaignScript(campaign, reinterpret_cast<const char*>(data), uint32_t(size), &line);
    if (line < 1) __builtin_trap();
    return 0;
}
