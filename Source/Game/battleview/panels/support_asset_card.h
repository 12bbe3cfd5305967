// The card of a support asset, drawn for the first selected asset on the
// support panel and for every entry of the support roster: its picture, how
// quickly it answers, the six pips of its rounds, its names, what it is doing
// now (the mission line) and why it cannot be called (the state line).
#pragma once

#include <cstdint>
#include <string>

#include "battleview/hud/hud_host.h"

class Image;
class SupportAsset;
class Team;
class Unit;

// The asset's request states as the card shows them.
enum AssetCardState : int32_t {
    kCardAvailable = 0,
    kCardOutOfRounds = 2,
    kCardBusy = 3,
    kCardOtherMission = 7,  // the caller already has another asset's mission
};

// A delay as the panel shows it: 46 s or more in whole minutes
// ((s + 30) / 60), less as "<1"; unitText follows after a blank when not empty.
// minutes receives the minutes shown.
std::string formatSupportDelay(int32_t seconds, const std::string& unitText, int32_t& minutes);
// The mission owner works for another chain than the requester's.
bool supportOwnerIsForeign(const Unit* owner, const Team* requester);
// The caller owns the mission of another asset of the battle than this one.
bool ownsOtherSupportMission(const Team* requester, const SupportAsset& asset);
// The delay picture of an asset's delay class: 8 excellent, 9 good, 10 and
// 11 average, 12 bad, any other poor.
const char* delayPictureOf(uint32_t delayClass);
// Filled pips of six for a share of rounds left; -1 (no pips) below 0.
int32_t filledPipsOf(float fraction);

// What the card shows, worked out before anything is drawn.
struct AssetCardContent {
    int32_t state = kCardAvailable;
    const char* delayPicture = nullptr;  // none for the states that do not show it
    int32_t filledPips = -1;             // -1: no pips
    std::string tubes;                   // the piece count, above one only
    std::string name, secondLine, calibre, type;
    bool onMap = false;
    // "support" text of the mission line (-1 none), its font slot, and the
    // whole line as drawn.
    int32_t missionText = -1;
    int32_t missionFont = kFontJv9BoldWhite;
    std::string missionLine;
    int32_t stateText = -1;  // "support" text of the state line, -1 none
};

// executionOrSpotting: the battle is in an execution phase, or the panel
// calls spotting aircraft (then a caller with another mission is refused).
AssetCardContent assetCardContent(const SupportAsset& asset, const Team* requester, uint32_t linkLevel,
                                  bool several, bool executionOrSpotting);

// The asset's silhouette: the battle's picture for its force while a battle
// runs, else the plain picture from the cache; null without one.
Image* assetSilhouette(const SupportAsset& asset, HudImageCache& images);

// Draws the card with its lower-left corner at (x, y).
void drawAssetCard(int32_t x, int32_t y, Image* background, Image* icon, const AssetCardContent& card,
                   HudImageCache& images);
