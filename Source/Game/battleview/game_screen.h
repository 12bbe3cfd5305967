// The game screen: the widget that shows the battle, the 3D view of the
// battlefield drawn through the battle's scene passes with the head-up display
// over it (compass, timed texts, chat lines), and the pointer turned into a
// pick of what lies under it, handed to the game application.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "battle/view/battle_view.h"
#include "battleview/hud/hud_overlay.h"
#include "core/math/vec3.h"
#include "ui/widget.h"

class Battle;
class Marker3D;
class ForceMember;
class OrderOverlayLayer;
class Stream;
class Unit;
class UnitMarkerLayer;
class UnitPathOverlay;
struct UnitMarkerView;
class WorldObject;

// What the game screen hands the game application for each mouse event.
struct MousePick {
    int32_t code = 0;  // the mouse event code
    int32_t x = 0, y = 0;
    uint8_t shift = 0, control = 0;
    uint8_t onMap = 0;       // the point lies on the map
    uint8_t pointFound = 0;  // a point was found
    Vec3 point;
    WorldObject* object = nullptr;
};

// What the game screen asks of the game application.
struct GameScreenHost {
    void (*handleBattleMouse)(const MousePick& pick) = nullptr;
    bool (*shiftHeld)() = nullptr;
    bool (*controlHeld)() = nullptr;
    // Makes the widget the frame's lens-flare target (null: none).
    void (*setLensFlareTarget)(Widget* view) = nullptr;
    // Plays a music cue at a gain (the chat and notice cue 8).
    void (*playMusicCue)(int32_t cue, float gain) = nullptr;
    // The next click on the map gives an order at a point: the pointer's moves
    // are picked too (for the cursor and a dragged waypoint).
    bool (*pointOrderMode)() = nullptr;
    // The selected unit whose path is drawn (null: none) and its selected waypoint (-1 none).
    Unit* (*pathUnit)(int32_t* selectedWaypoint) = nullptr;
    // How the player looks at the markers this frame; false: no markers.
    bool (*markerView)(UnitMarkerView& out) = nullptr;
    // While a target is being chosen: the point under the pointer on the map.
    bool (*targetPointer)(Vec3& out) = nullptr;
};
extern GameScreenHost gameScreenHost;

// One force member the strip along the top edge shows: its marker point (raised
// over the member), where its icon sits across the screen and how big it is.
struct ForceStripEntry {
    ForceMember* member = nullptr;
    Vec3 point;             // x, y and the raised height of its marker
    int32_t screenX = 0;
    int32_t size = 16;      // icon size in pixels
    float ownHeight = 0.0f; // the member's own height before raising
};

struct PlayerMessage {
    uint8_t fromPeer = 0;
    uint32_t arrivedMs = 0;
    std::string text;
};

class GameScreen : public Widget {
public:
    static constexpr uint32_t kBriefTextMs = 1500;
    static constexpr uint32_t kStatusTextMs = 30000;
    static constexpr int32_t kNoMouseText = 26;
    static constexpr size_t kMaxPlayerMessages = 20;
    static constexpr uint32_t kPlayerMessageLifeMs = 45000;

    GameScreen(Widget* parent, int x, int y, int width, int height);
    ~GameScreen() override;

    void draw() override;
    void drawScenePass(int pass) override;
    void applyFog(bool reduced) override;
    void mouseEvent(int code, int x, int y, int captureState) override;

    // Key feedback: shows the text for 1500 ms.
    void showBriefText(const std::string& text);
    // The brief text while its timer runs, else empty.
    std::string visibleBriefText(uint32_t nowMs) const;
    void showStatusLine(const std::string& text);
    void resetMouseTexts();
    // A chat text read from the stream, cut into lines at the front of the messages.
    void addPlayerMessage(bool fromPeer, Stream& stream);
    void addPlayerMessageText(bool fromPeer, const std::string& text, uint32_t nowMs);
    // A blast's flash: the strongest event on view wins.
    void addFlash(const Vec3& point, float intensity, float radius);

    DisplayTimer briefTimer;
    DisplayTimer statusTimer;
    std::string briefText;
    std::string statusText;
    int32_t mouseTextIndex = kNoMouseText;
    int32_t secondMouseTextIndex = kNoMouseText;
    float hoverDistance = -1.0f;
    float flash = 0.0f;
    int32_t pointerX = 0, pointerY = 0;
    // The compass's turn (degrees): the view's heading.
    float compassDegrees = 0.0f;
    std::deque<PlayerMessage> playerMessages;
    // The head-up display's own state: notice, read-outs, notes, labels and
    // the pause request the status line carries.
    HudOverlayState hud;
    // The status line of a pause request: it waits for the opponent's answer.
    void showPauseRequestStatus(const std::string& text, bool askedByUs);
    // Frames drawn (the end-to-end test and the benchmarks read it).
    uint32_t framesDrawn = 0;

    // The members on view along the top edge (rebuilt every frame).
    std::vector<ForceStripEntry> forceStrip;
    // Rebuilds the strip from the members on view and the battle camera.
    void buildForceStrip();

    // The drawn path of the selected unit's waypoints (rebuilt every frame).
    std::unique_ptr<UnitPathOverlay> pathOverlay;
    // The selected unit's target lines, facing lines and arcs (rebuilt every frame).
    std::unique_ptr<OrderOverlayLayer> orderOverlays;
    // The order lines of the path's unit in the last frame (its command's and
    // its waypoints' targets and facings), without the sight preview.
    size_t orderLinesDrawn = 0;
    // The markers over the members on view (rebuilt every frame).
    std::unique_ptr<UnitMarkerLayer> unitMarkers;

private:
    // What a click on a marker picks: a team's leader, or the marker itself.
    WorldObject* clickObjectOfMarker(Marker3D* marker);
    void drawOverlay();
    // The selected unit's path over the scene, after the scene's see-through objects.
    void drawOrderPaths();
    // The markers over the members the player's side sees.
    void drawUnitMarkers();
    void drawHud();
};

// A chat text cut into lines: a rest under 31 characters is one line; else the
// line ends after the last blank or hyphen at positions 29 down to 1, or after
// 30 characters when there is none; later lines start with a blank.
std::vector<std::string> splitChatLines(const std::string& text);
// The force strip's icon size (pixels) at d metres: 16 to 30 m, falling to 4 at 800 m.
int32_t forceStripIconSize(float distance);
// How far over the member its marker point floats: h0 (a vehicle's height,
// at least 2.8 m; 1.5 m for others; vehicleHeight <= 0 means no vehicle) near
// the camera, rising to 18 m at a zoomed distance of 300 m and beyond.
float forceStripRise(float vehicleHeight, float zoomedDistance);
// An icon's centre kept inside the strip: not below size / 2, below w - size / 2.
int32_t clampForceStripX(int32_t x, int32_t size, int32_t width);
// The entry whose icon is nearest to x (the first of equals) when closer than
// 16 pixels; -1 when none.
int32_t forceStripEntryAt(const std::vector<ForceStripEntry>& strip, int32_t x);
// The members the strip shows: the units of the soldiers on view (a squad's
// team stands under its squad, which gives its orders) and the vehicles on view
// as their crewing unit or themselves; each once, in the battle's list order.
std::vector<ForceMember*> collectForceStripMembers(Battle& battle);
// A flash of the intensity whose nearest point is d metres from the camera.
float flashStrengthAt(float intensity, float distance);
// A line of the HUD's text in the application's font slot, centred on x
// (nothing without the font).
void drawHudText(int32_t x, int32_t y, const std::string& text, int32_t fontSlot, const float* rgb);
// The remaining battle time as minutes:seconds, hours:minutes:seconds from an hour on.
std::string formatBattleClock(int32_t seconds);
