/*
 * Holds the installed host pointer and the text, font and announcement helpers that screens share.
 * Text lookups fall back to an empty string or a zero count while activeTextDatabase is null.
 */
#include "frontend/front_end_host.h"

#include <cstdio>
#include <cstdlib>

#include "core/text/text_database.h"
#include "ui/widget.h"

FrontEndHost* frontEndHost = nullptr;

const ForceAvailability& FrontEndHost::refreshForceAvailability(bool quickBattleRules, int32_t year, int32_t month,
                                                                 uint32_t region, bool includeKind8) {
    // Static because the result is returned by reference; the next call overwrites what an earlier
    // caller still refers to.
    static ForceAvailability last{};
    last = updateForceAvailability(quickBattleRules, year, month, 1, includeKind8, region);
    return last;
}

const std::string& frontEndText(const char* key, int32_t number) {
    static const std::string none;
    return activeTextDatabase ? activeTextDatabase->lookup(key, number) : none;
}

int32_t frontEndTextCount(const char* key) { return activeTextDatabase ? activeTextDatabase->variantCount(key) : 0; }

Font* frontEndFont(int slot) { return uiFont(slot); }

std::string printableText(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        // Where char is signed, bytes from 128 up would compare as below 32 and turn into "?"
        // without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127) c = '?';
    }
    return out;
}

void announceScreen(const char* name) {
    // The environment is read once, on the first call; an empty value counts as unset.
    static const bool announcing = [] {
        const char* flag = std::getenv("BROV_ANNOUNCE_FRAMES");
        return flag && *flag;
    }();
    if (!announcing) return;
    std::printf("screen shown: %s\n", name);
    std::fflush(stdout);
}

void announceScreenOnce(bool& announced, const char* name) {
    if (announced) return;
    announced = true;
    announceScreen(name);
}
