/*
 * Looks up a marker's row by cause and works out its texture name, fade and height from it. The
 * functions keep no state, so the same age and time scale give the same fade however often or
 * rarely they are called.
 */
#include "battle/end/casualty_marker_rules.h"
#include "core/io/resource_name.h"

namespace {

constexpr CasualtyMarkerRow kCasualtyMarkerRows[4] = {
    {"casualty", 1.0f, 1.2f, 0.0f},
    {"rout", 5.0f, 2.0f, 0.8f},
    {"surrender", 5.0f, 2.0f, 0.8f},
    {"exit", 4.0f, 2.0f, 0.8f},
};

// Each stage ends where the next begins (1600 + 2200 = 3800, 6800 + 2200 = 9000), so changing one
// time alone makes the fade jump.
constexpr uint32_t kMarkerHiddenUntilMs = 1600, kMarkerFadeInMs = 2200, kMarkerFullAfterMs = 3800;
constexpr uint32_t kMarkerStayScaledMs = 6800, kMarkerFadeOutMs = 2200, kMarkerGoneScaledMs = 9000;
constexpr float kMarkerRiderLift = 2.5f;

}  // namespace

const CasualtyMarkerRow& casualtyMarkerRow(uint32_t cause) { return kCasualtyMarkerRows[cause < 4 ? cause : 0]; }

std::string casualtyMarkerTexture(uint32_t cause) { return resourceNameFrom("goaway ", casualtyMarkerRow(cause).name); }

CasualtyMarkerFade casualtyMarkerFade(uint32_t ageMs, float timeScale) {
    CasualtyMarkerFade f;
    if (ageMs <= kMarkerHiddenUntilMs) return f;
    if (ageMs <= kMarkerFullAfterMs) {
        f.fade = float(ageMs - kMarkerHiddenUntilMs) / float(kMarkerFadeInMs);
        return f;
    }
    const float scale = timeScale > 0.0f ? timeScale : 1.0f;
    // Only the age past the fade-in is scaled: with a scale of 5 the fade-out starts at about 34 s
    // and ends at about 45 s.
    const double scaledAge = double(ageMs) / double(scale);
    // Capped first, because converting a value too large for the integer type is undefined.
    const uint32_t t = scaledAge >= 4294967295.0 ? 4294967295u : uint32_t(scaledAge);
    if (t <= kMarkerStayScaledMs) {
        f.fade = 1.0f;
    } else if (t <= kMarkerGoneScaledMs) {
        f.fade = 1.0f - float(t - kMarkerStayScaledMs) / float(kMarkerFadeOutMs);
    } else {
        f.expired = true;
    }
    return f;
}

float casualtyMarkerHeight(uint32_t cause, float soldierZ, float groundZ, bool riding) {
    const CasualtyMarkerRow& row = casualtyMarkerRow(cause);
    // For a rout at z 12 over ground at 10 this gives 12 + 0.8 + 1.0 - 10 = 3.8, or 6.3 when
    // riding.
    return soldierZ + row.heightOffset + row.size * 0.5f - groundZ + (riding ? kMarkerRiderLift : 0.0f);
}
