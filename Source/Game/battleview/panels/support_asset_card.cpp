/*
 * Works out what a support asset's card says, then draws it. assetCardContent reads the asset and
 * its caller into a plain AssetCardContent, taking the request state first because the delay
 * picture, pips and state line depend on it. drawAssetCard then paints from that record without
 * going back to the asset. Texts travel as numbers into the "support" group, with -1 for no line.
 * The ownership tests and the delay wording also serve the support panel, so a change to them
 * shows in its buttons and its summary as well.
 */
#include "battleview/panels/support_asset_card.h"

#include "battle/battle.h"
#include "engine/images/font.h"
#include "units/squad/squad.h"
#include "units/team/team.h"
#include "weapons/support/aircraft.h"
#include "weapons/support/support_asset.h"
#include "weapons/support/support_unit.h"

namespace {

const float kCardWhite[3] = {1.0f, 1.0f, 1.0f};
const float kCardBlack[3] = {0.0f, 0.0f, 0.0f};
const float kCardGreen[3] = {0.0f, 1.0f, 0.0f};
const float kCardRed[3] = {1.0f, 0.0f, 0.0f};
const float kCardGrey[3] = {0.33f, 0.33f, 0.33f};
constexpr int32_t kNameWidth = 90;

// Gives the tint that goes with a font slot, so that missionLineOf has to choose only the font.
// Slots other than the red and green ones named here come out white.
const float* colourOf(int32_t font) {
    switch (font) {
        case kFontJv9BoldRed: return kCardRed;
        case kFontJv9BoldGreen: return kCardGreen;
        default: return kCardWhite;
    }
}

// The mission line: what the asset is doing for its caller now.
void missionLineOf(const SupportAsset& asset, bool foreign, AssetCardContent& card) {
    // The order of the tests decides the text. A pending cancel wins over any other pending
    // mission, and both win over a foreign owner, so a fresh order shows before the phase has
    // changed. The phases are looked at only when none of these apply.
    const uint32_t phase = asset.firePhase;
    const bool onMission = asset.isOnMission();
    const int32_t plain = onMission ? kFontJv9BoldWhite : kFontJv9BoldGreen;
    card.missionFont = plain;
    if (asset.pending && asset.pendingMission.kind == kCancelMissionKind) {
        card.missionText = 16;
        card.missionFont = kFontJv9BoldRed;
    } else if (asset.pending || phase == kPhaseResuming) {
        card.missionText = 25;
        card.missionFont = kFontJv9BoldWhite;
    } else if (foreign) {
        card.missionText = 11;
        card.missionFont = kFontJv9BoldRed;
    } else if (phase == kPhaseIdle) {
        card.missionText = 12;
    } else if (phase == kPhaseAdjustOrdered || phase == kPhaseEffectOrdered) {
        card.missionText = 13;
    } else if (phase == kPhaseAdjusting) {
        card.missionText = 14;
    } else if (phase == 5) {
        card.missionText = 21;
    } else if (phase == 6 || phase == 7) {
        card.missionText = 18;
    } else if (phase == 8) {
        card.missionText = 19;
    } else if (phase == 9) {
        card.missionText = 20;
    } else if (phase == 11) {
        card.missionText = 31;
    } else {
        // Firing for effect (or past the named phases): with the time it has left.
        card.missionText = 15;
        int32_t minutes = 0;
        card.missionLine = hudText("support", 15) + " " +
                           formatSupportDelay(int32_t(asset.secondsToNextEvent()), hudText("support", 10), minutes);
        // Leaves early because this line is already complete with its time; the shared lookup
        // below would replace it with the bare text.
        return;
    }
    card.missionLine = hudText("support", card.missionText);
}

// Text number for the state line. State 0 has no line for a single asset, but does have one when
// several are selected.
int32_t stateTextOf(int32_t state, bool several) {
    switch (state) {
        case 1: return 22;
        case 2: return 23;
        case 3: return 24;
        case 4: return 35;
        case 5: return 27;
        case 6: return 28;
        case 7: return 32;
        case 0: return several ? 33 : -1;
        default: return 33;
    }
}

// A name line: drawn in black, then in white a pixel up and to the left.
void drawShadowed(int32_t x, int32_t y, const std::string& text, int32_t align) {
    if (text.empty()) return;
    drawHudString(kFontJv7Black, x, y, text, align, kCardBlack);
    drawHudString(kFontJv7White, x - 1, y + 1, text, align, kCardWhite);
}

// The text cut with an ellipsis to the width.
std::string cutTo(const std::string& text, int32_t width) {
    Font* font = hudFont(kFontJv7White);
    std::string out = text;
    // The font shortens the string in place, hence the copy. Without a font, or with a width of
    // zero or less, the text comes back whole.
    if (font && width > 0) font->truncateToWidth(out, width, true);
    return out;
}

}  // namespace

// The limit of 46 keeps the rounding from giving 0 minutes: 45 s gives "<1", 46 s gives 76 / 60 =
// 1, 89 s still 1, and 90 s gives 120 / 60 = 2. Negative values also give "<1". minutes is set on
// both paths.
std::string formatSupportDelay(int32_t seconds, const std::string& unitText, int32_t& minutes) {
    std::string out;
    if (seconds >= 46) {
        minutes = (seconds + 30) / 60;
        out = std::to_string(minutes);
    } else {
        minutes = 0;
        out = "<1";
    }
    if (!unitText.empty()) out += " " + unitText;
    return out;
}

// Own chain means the requester himself, a team of his squad, or the squad itself. No owner counts
// as not foreign, so a true result guarantees a non-null owner; an owner without a requester
// counts as foreign.
bool supportOwnerIsForeign(const Unit* owner, const Team* requester) {
    if (!owner) return false;
    if (!requester) return true;
    if (owner == requester) return false;
    const Squad* squad = requester->parentSquad;
    if (!squad) return true;
    for (Team* t : squad->teams)
        if (t == owner) return false;
    return owner != static_cast<const Unit*>(squad);
}

bool ownsOtherSupportMission(const Team* requester, const SupportAsset& asset) {
    const Battle* b = battleInstance;
    if (!requester || !b) return false;
    // Tolerates empty entries in the battle's lists and leaves out the asset being asked about,
    // whose own mission must not count against it.
    const auto owns = [&](const SupportAsset* other) {
        return other && other != &asset && other->missionOwner() == requester;
    };
    for (SupportUnit* u : b->primaryBatteries)
        if (owns(u)) return true;
    for (Aircraft* a : b->primaryAircraft)
        if (owns(a)) return true;
    return false;
}

const char* delayPictureOf(uint32_t delayClass) {
    switch (delayClass) {
        case 8: return "delay excellent";
        case 9: return "delay good";
        case 10:
        case 11: return "delay average";
        case 12: return "delay bad";
        default: return "delay poor";
    }
}

// Rounds the share to the nearest sixth, since the steps lie halfway between sixths: 0.5 passes
// 1/12, 1/4 and 5/12 but not 7/12, giving 3 pips. The negated test also sends a NaN to -1.
int32_t filledPipsOf(float f) {
    if (!(f >= 0.0f)) return -1;
    const float steps[6] = {1.0f / 12.0f, 0.25f, 5.0f / 12.0f, 7.0f / 12.0f, 0.75f, 11.0f / 12.0f};
    int32_t n = 0;
    for (float s : steps)
        if (f >= s) ++n;
    return n;
}

AssetCardContent assetCardContent(const SupportAsset& asset, const Team* requester, uint32_t linkLevel, bool several,
                                  bool executionOrSpotting) {
    AssetCardContent card;
    const int32_t status = int32_t(asset.requestStatus(linkLevel, requester));
    const Unit* owner = asset.missionOwner();
    const bool foreign = supportOwnerIsForeign(owner, requester);
    card.state = status;
    // A free asset is shown as refused when the caller already holds another one's mission. Only
    // card.state changes; status keeps the asset's own answer for the mission line test below.
    if (status == kCardAvailable && !foreign && requester && owner != requester && executionOrSpotting &&
        ownsOtherSupportMission(requester, asset))
        card.state = kCardOtherMission;
    const int32_t s = card.state;
    if (s == 0 || s == 5 || s == 6 || s == 7) card.delayPicture = delayPictureOf(asset.delayClass());
    if (s == 0 || s == 1 || s == 4 || s == 6 || s == 7) card.filledPips = filledPipsOf(asset.ammunitionFraction());
    if (asset.pieceCount() > 1) card.tubes = std::to_string(asset.pieceCount());
    card.name = asset.displayName();
    card.secondLine = asset.shortName();
    card.calibre = asset.calibreText();
    card.type = asset.typeText();
    card.onMap = !asset.isOffMap();
    if (status != kCardBusy && (asset.firePhase != kPhaseIdle || asset.isOnMission()))
        missionLineOf(asset, foreign, card);
    card.stateText = stateTextOf(s, several);
    return card;
}

// An empty key means no picture at all, even when an icon name exists. During a battle the cache
// is not consulted.
Image* assetSilhouette(const SupportAsset& asset, HudImageCache& images) {
    const std::string key = asset.silhouetteKey();
    if (key.empty()) return nullptr;
    if (battleInstance) return battleInstance->silhouetteIcon(asset.force(), key);
    const std::string name = asset.iconName();
    return name.empty() ? nullptr : images.get(name, true);
}

void drawAssetCard(int32_t x, int32_t y, Image* background, Image* icon, const AssetCardContent& card,
                   HudImageCache& images) {
    drawHudImage(background, x, y);
    drawHudImage(icon, x + 4, y + 37);
    if (card.delayPicture) drawHudImage(images.get(card.delayPicture, true), x + 94, y + 71);
    // With 4 filled pips, k = 0 to 3 draw "dot 3" and k = 4 and 5 draw "dot 2", 7 pixels apart. A
    // count of -1 skips the loop.
    for (int32_t k = 0; card.filledPips >= 0 && k < 6; ++k)
        drawHudImage(images.get(k < card.filledPips ? "dot 3" : "dot 2", true), x + 59 + 7 * k, y + 37);
    if (!card.tubes.empty()) drawHudString(kFontJv7Black, x + 7, y + 37, card.tubes, -1, kCardBlack);
    drawShadowed(x + 101, y + 25, card.calibre, 1);
    drawShadowed(x + 101, y + 15, card.type, 1);
    // The left and right texts share 90 pixels: a calibre 30 pixels wide leaves 60 for the name.
    // The right text is kept whole and the left one is cut.
    drawShadowed(x + 8, y + 25, cutTo(card.name, kNameWidth - hudTextWidth(kFontJv7White, card.calibre)), -1);
    drawShadowed(x + 8, y + 15, cutTo(card.secondLine, kNameWidth - hudTextWidth(kFontJv7White, card.type)), -1);
    if (card.onMap) drawShadowed(x + 101, y + 35, hudText("support", 26), 1);
    if (!card.missionLine.empty())
        drawHudString(card.missionFont, x + 53, y + 3, card.missionLine, 0, colourOf(card.missionFont));
    if (card.stateText >= 0) {
        const std::string text = hudText("support", card.stateText);
        // The grey copy goes first, one pixel right and down, so that the red text lies over its
        // own shadow.
        drawHudString(kFontJv9BoldGrey, x + 54, y + 49, text, 0, kCardGrey);
        drawHudString(kFontJv9BoldRed, x + 53, y + 50, text, 0, kCardRed);
    }
}
