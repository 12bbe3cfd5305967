/*
 * Turns raw figures into small ratings, report texts and ordered rows. The functions keep no state
 * between calls, but the ratings rest on the order of their threshold tables, as the first step
 * that matches decides.
 */
#include "battleview/panels/detail_reports.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

uint32_t conditionLevelOfDamage(float d) {
    if (d >= 1.0f) return 0;
    // Damage 0.5 gives 0.499 * 3 / 0.95 + 1 = 2.58, so level 2; damage up to about 0.049 keeps
    // level 4. The clamp lifts values just below 1.0, which compute to 0, to level 1, so that 0
    // stays reserved for destroyed.
    const int32_t level = int32_t((0.999f - d) * 3.0f / 0.95f + 1.0f);
    return uint32_t(std::clamp(level, 1, 4));
}

const char* conditionImageName(uint32_t level) {
    static const char* const names[5] = {"def poor", "def bad", "def average", "def good", "def excellent"};
    return names[std::min(level, 4u)];
}

// A speed equal to a step belongs to the higher rating: 10.3 fails the first two tests and rates
// 2.
int32_t speedRating(float s) {
    const float steps[5] = {7.2f, 10.3f, 14.1f, 17.4f, 22.4f};
    for (int32_t i = 0; i < 5; ++i)
        if (s < steps[i]) return i;
    return 5;
}

int32_t powerRating(float q) {
    const float steps[5] = {10.1f, 13.5f, 16.5f, 18.5f, 22.0f};
    for (int32_t i = 0; i < 5; ++i)
        if (q < steps[i]) return i;
    return 5;
}

// Less pressure is better, so the steps fall and the test is reversed: 17 first meets the third
// step and rates 2.
int32_t groundPressureRating(float g) {
    const float steps[5] = {50.0f, 30.0f, 17.0f, 12.0f, 9.0f};
    for (int32_t i = 0; i < 5; ++i)
        if (g >= steps[i]) return i;
    return 5;
}

int32_t turningRating(float turnRadius, float steering) {
    // Steering of 0 or less has no usable root to divide by, so it becomes a huge radius and rates
    // 0. Radius 20 with steering 4 gives 10, which rates 4.
    const float r = steering > 0.0f ? turnRadius / std::sqrt(steering) : 1e9f;
    const float steps[5] = {17.5f, 15.0f, 12.5f, 10.5f, 8.5f};
    for (int32_t i = 0; i < 5; ++i)
        if (r > steps[i]) return i;
    return 5;
}

int32_t weaponWeightRating(float kg, bool portable) {
    if (portable) return kg < 15.0f ? 5 : kg < 40.0f ? 4 : 3;
    return kg < 600.0f ? 2 : kg < 2500.0f ? 1 : 0;
}

int32_t strengthRating(int32_t inAction, int32_t strength) {
    if (strength <= 0) return 0;
    // Adding 0.5 rounds to the nearest step: 30 of 40 gives 4.25, so 4. More men than the strength
    // still rate 5.
    return std::clamp(int32_t(float(inAction) / float(strength) * 5.0f + 0.5f), 0, 5);
}

std::string reportRoundsText(int32_t rounds, const std::string& thousandsText) {
    if (rounds <= 999) return std::to_string(rounds);
    return ">" + std::to_string(rounds / 1000) + thousandsText;
}

std::optional<std::string> weaponRangeText(float a, float b, const std::string& label, const std::string& unit) {
    auto metres = [](float v) { return std::to_string(int32_t(std::lround(v))); };
    std::string figure;
    // A maximum of exactly 4000 is still printed; beyond it, a minimum of 65 reads as 65, the unit
    // and a plus sign.
    if (a > 0.0f && b <= 4000.0f) figure = metres(a) + "-" + metres(b) + unit;
    else if (a > 0.0f) figure = metres(a) + unit + "+";
    else if (b <= 4000.0f) figure = metres(b) + unit;
    else return std::nullopt;
    return label + ":" + figure;
}

std::string detailTimeText(int32_t seconds, const std::string& secondsText, const std::string& minutesText) {
    if (seconds <= 59) return std::to_string(seconds) + " " + secondsText;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", double(seconds) / 60.0);
    return std::string(text) + " " + minutesText;
}

void sortAmmunitionReport(std::vector<AmmunitionReportEntry>& entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const AmmunitionReportEntry& a, const AmmunitionReportEntry& b) {
        if (a.source != b.source) return a.source < b.source;
        if (a.calibre != b.calibre) return a.calibre > b.calibre;
        if (a.projectileKind != b.projectileKind) return a.projectileKind < b.projectileKind;
        return a.type < b.type;
    });
    if (entries.size() > kReportRows) entries.resize(kReportRows);
}

void sortDamageReport(std::vector<DamageReportEntry>& entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const DamageReportEntry& a, const DamageReportEntry& b) {
        if (a.level != b.level) return a.level < b.level;
        if (a.systemCode != b.systemCode) return a.systemCode < b.systemCode;
        return a.name < b.name;
    });
    if (entries.size() > kReportRows) entries.resize(kReportRows);
}

const ProtectionThreat protectionThreats[kProtectionThreats] = {
    {500.0f, 120.0f},  // guided missiles
    {200.0f, 105.0f},  // large shells
    {50.0f, 30.0f},    // small shells
    {12.0f, 7.62f},    // bullets
};

uint32_t protectionLevel(float armourMm, float penetrationMm) {
    // The negated tests also turn NaN away. Armour of 30 against 50 gives 0.6 * 4 = 2.4, so level
    // 2.
    if (!(armourMm > 0.0f) || !(penetrationMm > 0.0f)) return 0;
    const float ratio = armourMm / penetrationMm;
    if (ratio >= 1.0f) return 4;
    return uint32_t(std::clamp(int32_t(ratio * 4.0f), 0, 3));
}
