// What the battle's head-up display and its panels ask of the game
// application above them: the selection, the viewer's side and what the
// difficulty lets him see of the enemy, the interaction mode, the network and
// the jump to a unit. The game application fills it while a battle view is
// installed; every entry may stay null (tests, tools), which reads as nothing
// selected, side 0 and nothing revealed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Font;
class Image;
class Unit;
class Vehicle;

// What the difficulty shows of the other side.
struct HudViewRights {
    bool inspectEnemyUnits = false;
    bool revealEnemyUnitBox = false;
    bool revealEnemySoldiers = false;
    bool revealEnemySuppression = false;
    bool revealEnemyVehicleState = false;
};

struct HudHost {
    Unit* (*selectedUnit)() = nullptr;
    Vehicle* (*selectedVehicle)() = nullptr;
    uint32_t (*localSide)() = nullptr;
    HudViewRights (*viewRights)() = nullptr;
    uint32_t (*interactionMode)() = nullptr;
    // The first point of a two-point order; negative while none is placed.
    float (*firstPointValue)() = nullptr;
    // The drag box's corners (x0, y0, x1, y1) in game-screen pixels.
    bool (*dragBox)(int32_t out[4]) = nullptr;
    // The unit becomes the selection and the camera follows it.
    void (*selectAndFollow)(Unit* unit) = nullptr;
    // 0 not following, 1 following, 2 following and turning with the unit.
    uint32_t (*followState)() = nullptr;
    uint32_t (*playMode)() = nullptr;
    // A network client in an execution phase: pause requests go to the host.
    bool (*isPauseClient)() = nullptr;
    void (*sendNetMessage)(uint16_t code, const std::vector<uint8_t>& payload, bool urgent) = nullptr;
    bool (*worldLabelsShown)() = nullptr;
    // The scenario editor exists (its codes show on the unit view).
    bool (*editorOpen)() = nullptr;
    // A campaign is running (a vehicle's reserve rounds are reported).
    bool (*campaignRunning)() = nullptr;
};
extern HudHost hudHost;

// The host's answers with their defaults.
Unit* hudSelectedUnit();
Vehicle* hudSelectedVehicle();
uint32_t hudLocalSide();
HudViewRights hudViewRights();

// A text of the active text database; empty when there is none or the key is
// missing (a missing key's blanks are never drawn).
std::string hudText(const char* key, int32_t index);
// The application's font in that slot (null without one).
Font* hudFont(int32_t slot);

// The font slots the HUD draws with.
enum HudFontSlot : int32_t {
    kFontMonaco12 = 0,
    kFontJv7White = 3,
    kFontJv7Grey = 4,
    kFontJv7Black = 5,
    kFontJv7Lime = 14,
    kFontJv7Red = 15,
    kFontJv9BoldWhite = 16,
    kFontJv9BoldBlack = 17,
    kFontJv9BoldGrey = 18,
    kFontJv9BoldGreen = 19,
    kFontJv9BoldRed = 20,
    kFontTrajan18White = 26,
    kFontModern12 = 28,
    kFontModernBig = 31,
};

// Images loaded by name once, kept for the owner's life; a name whose bitmap
// is not in the data is remembered as missing and not looked for again.
class HudImageCache {
public:
    HudImageCache();
    ~HudImageCache();
    HudImageCache(const HudImageCache&) = delete;
    HudImageCache& operator=(const HudImageCache&) = delete;
    // Null when the data has no such bitmap. An optional name is first asked
    // of the data's index, so that its absence is no miss.
    Image* get(const std::string& name, bool optional = false);
    bool isMissing(const std::string& name) const;
    size_t loadedCount() const;
    // How many times the data was asked for a name (the test of load-once).
    uint32_t lookups = 0;

private:
    struct Entry;
    std::vector<std::unique_ptr<Entry>> entries;
};

// Draws a filled rectangle in the 2D set-up at the colour and alpha (blended).
void drawHudRect(int32_t x, int32_t y, int32_t w, int32_t h, float r, float g, float b, float alpha);
// Draws an image at (x, y) when it exists.
void drawHudImage(Image* image, int32_t x, int32_t y, float alpha = 1.0f);
// Draws text in the slot's font: align -1 left, 0 centred, 1 right; nothing
// for an empty text or a missing font. Returns the text's width.
int32_t drawHudString(int32_t slot, int32_t x, int32_t y, const std::string& text, int32_t align,
                      const float* rgb = nullptr, float alpha = 1.0f);
int32_t hudTextWidth(int32_t slot, const std::string& text);
int32_t hudFontHeight(int32_t slot);
