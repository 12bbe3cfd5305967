// The core system: the one engine object everything reaches through the global
// `coreSystem`. It owns the clock and the frame timing, the game clock, the
// active and running state, the modifier keys, the root widget whose children
// form the window stack, the resource manager, the socket set, the text
// database, the sound system, the light state and the lens-flare queue; it draws
// a frame, routes mouse events, keeps the text-field focus ring and the default
// buttons, and offers the file and folder services.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/time/clock.h"
#include "core/io/file_path.h"
#include "engine/render/light_state.h"
#include "engine/render/shadow_map.h"
#include "engine/render/render_host.h"
#include "engine/world/view_state.h"
#include "ui/ui_host.h"

#include "core/io/resource_manager.h"
#include "core/io/stream.h"
#include "core/text/text_database.h"
#include "net/socket.h"

class Camera;
class SoundSystem;
class Stream;
class TextDatabase;
class TextureRef;
class Widget;
class Vec3;

// Number of entries of the frame-stamp ring.
constexpr int kFrameStampCount = 101;

// The core system is the engine's render host and the widget toolkit's host.
class CoreSystem final : public RenderHost, public UiHost {
public:
    // Builds everything in dependency order and publishes itself in `coreSystem`.
    // The display size (displayWidth, displayHeight) must be set beforehand.
    CoreSystem();
    ~CoreSystem();
    CoreSystem(const CoreSystem&) = delete;
    CoreSystem& operator=(const CoreSystem&) = delete;

    // ---- Clock ----
    // One frame's clock step: wall clock, frame delta (at most 1000 ms), game
    // time while the game clock runs, the frame-stamp ring; then the socket set
    // sends its queued output and the lens-flare queue is emptied.
    void tick();
    // The clock part of tick alone (the battle uses it while it computes a turn).
    void stepClock();
    // 0 is stored as 1.
    void setGameTime(uint32_t ms);
    // Sets the game delta and moves nowMs back, so that the next clock step's
    // frame delta includes that time.
    void setGameDelta(uint32_t ms);
    // Refills the frame-stamp ring as if the program had run at that rate.
    void resetFrameHistory(float framesPerSecond);
    // Rate over the last n frames (n taken as 1..100).
    float framesPerSecond(uint32_t frames) const;
    // Rate over the shortest run of recent frames spanning at least ms.
    float framesPerSecondOver(uint32_t ms) const override;

    // ---- State ----
    void setActive(bool active);
    // Stores the modifiers; all zero while inactive.
    void setModifiers(bool shift, bool control, bool option);
    // Whether the key of the (lower-cased) character is held.
    bool isKeyDown(int32_t character) const;
    // A new, empty text database for the language code; the caller reloads the
    // text tables.
    void setLanguage(int16_t languageCode);

    // ---- Window stack ----
    // The last child of the root when it has at least two children, else null.
    Widget* topWindow() const;
    void closeAllWindows();
    void tickWidgets();
    void deleteClosedWidgets();

    // ---- Drawing ----
    // Draws one frame (the handler's hook, the widget tree, the cursor); false
    // while inactive. Ends the process when graphics memory ran out.
    bool renderFrame(int32_t x, int32_t y);
    void drawCursor(int32_t x, int32_t y);

    // ---- Lens flares ----
    // Stores the view the flares are drawn over this frame.
    void setLensFlareTarget(Widget* view);
    // Projects a world point to the screen and queues it as a flare source.
    void addLensFlareSource(const Vec3& position) override;
    void setSunScreenPosition(int32_t x, int32_t y) override {
        sunScreenPosition[0] = lensFlareCentreX = x;
        sunScreenPosition[1] = lensFlareCentreY = y;
    }
    // Whether the flares of this frame would be drawn (target set, in the tree,
    // sources queued).
    bool lensFlaresPending() const;
    void drawLensFlares();
    void loadLensFlareTextures(bool load) override;

    // ---- Images ----
    // Picks one of the numbered variants "name 1", "name 2", ... at random.
    void pickImageVariant(std::string& name);

    // ---- Input routing, focus ring and default buttons ----
    void routeMouseEvent(int32_t code, int32_t x, int32_t y);
    void addTextField(Widget* field) override;
    void removeTextField(Widget* field) override;
    void focusNextTextField();
    Widget* focusedTextField() override;
    void setFocusedTextField(Widget* field) override;
    void pushDefaultButton(Widget* button) override;
    void removeDefaultButton(Widget* button) override;
    Widget* defaultButton();

    // ---- The rest of the render host and the toolkit host ----
    int32_t renderWidth() const override { return screenWidth; }
    int32_t renderHeight() const override { return screenHeight; }
    bool drawingFrame() const override { return inRender != 0; }
    LightState* sceneLights() override { return &lightState; }
    void leaveScene() override;
    // The application handler's settings (0 and false without a handler).
    int32_t textureReduction() const override;
    bool multisampleEnabled() const override;
    void noteWidgetClosed() override { widgetClosed = 1; }
    // Goes to the application handler.
    void unhandledCommand(int32_t command) override;

    // ---- Files and folders (the free functions of core/file_path.h) ----
    std::unique_ptr<Stream> openFileStream(const FilePath& path, bool write, bool truncate, bool deleteOnClose) {
        return ::openFileStream(path, write, truncate, deleteOnClose);
    }
    std::unique_ptr<Stream> openFileTruncated(const FilePath& path, bool write) {
        return ::openFileTruncated(path, write);
    }
    std::unique_ptr<Stream> openFile(const FilePath& path, bool write) { return ::openFile(path, write); }
    std::unique_ptr<Stream> makeTempFile(bool write, bool deleteOnClose, FilePath* resultPath) {
        return ::makeTempFile(write, deleteOnClose, resultPath);
    }
    bool fileExists(const FilePath& path, bool* outIsFolder = nullptr) { return ::fileExists(path, outIsFolder); }
    bool removeFile(const FilePath& path) { return ::removeFile(path); }
    uint64_t fileSize(const FilePath& path) { return ::fileSize(path); }
    int64_t fileModificationTime(const FilePath& path) { return ::fileModificationTime(path); }
    bool renameFile(const FilePath& from, const FilePath& to, bool replace) { return ::renameFile(from, to, replace); }
    bool renameInFolder(const FilePath& path, const std::string& newName, bool replace) {
        return ::renameInFolder(path, newName, replace);
    }
    void listFolder(const FilePath& folder, std::vector<FilePath>& out,
                    const std::vector<std::array<char, 3>>* extensions, bool lowerCaseNames) {
        ::listFolder(folder, out, extensions, lowerCaseNames);
    }
    bool createFolder(const FilePath& path) { return ::createFolder(path); }

    // ---- Fields ----
    int32_t screenWidth = 0, screenHeight = 0;  // rendering size in pixels
    // The clock fields live in the core clock (core/clock.h), where the lower
    // floors read them; these are their names here.
    uint32_t& nowMs = coreClock.nowMs;  // monotonic clock at the last clock step
    uint32_t& frameDeltaMs = coreClock.frameDeltaMs;  // time of the last frame, at most 1000
    uint32_t& gameTimeMs = coreClock.gameTimeMs;  // game clock
    uint32_t& gameDeltaMs = coreClock.gameDeltaMs;  // game time added by the last clock step
    uint32_t frameStampIndex = 0;  // newest entry of frameStamps
    uint8_t& gameClockRunning = coreClock.gameClockRunning;
    uint8_t inactive = 0;   // the application is not frontmost
    uint8_t running = 1;    // 0 ends the program after the frame
    uint8_t inRender = 0;   // set while renderFrame draws
    uint8_t widgetClosed = 0;
    uint8_t shiftDown = 0, controlDown = 0, optionDown = 0;
    // The engine's view state holds the two camera pointers.
    Camera*& appliedCamera = viewState.appliedCamera;  // the camera whose matrices OpenGL holds
    Camera*& renderCamera = viewState.appliedCamera;   // the name the 3D passes use
    Camera*& camera = viewState.camera;                // the camera in use
    Widget* rootWidget = nullptr;
    std::vector<Widget*> defaultButtons;  // newest last
    Widget* focusedField = nullptr;       // the focus of the text-field ring
    std::vector<Widget*> textFields;      // the focus ring
    ResourceManager resourceManager;
    SocketSet socketSet;
    TextDatabase*& textDatabase = activeTextDatabase;  // owned
    SoundSystem* soundSystem = nullptr;
    LightState lightState;
    // The scene's cast shadows; its targets are made when a battle can use them.
    ShadowMap shadowMapper;
    Widget* lensFlareTarget = nullptr;
    std::vector<int32_t> lensFlareSources;  // x and y of each source
    int32_t lensFlareCentreX = 0, lensFlareCentreY = 0;
    // The Sun's window position, renewed each frame the sky is drawn.
    int32_t sunScreenPosition[2] = {};
    uint32_t frameStamps[kFrameStampCount] = {};
    TextureRef* lensFlareTextures[4] = {};
};

extern CoreSystem* coreSystem;

// Mouse routing state: the widget that keeps the mouse from a left press to the
// left release, and the widget that took the last move event.
extern Widget* capturedWidget;
extern Widget* hoverWidget;

// Where the core system takes its random seeds (timeMixedSeed) and how a frame
// asks OpenGL for its error (glGetError); tests replace them.
extern uint32_t (*coreSeedSource)();
extern uint32_t (*frameErrorQuery)();


// What renderFrame does when OpenGL reports GL_OUT_OF_MEMORY after a frame:
// the text of "system error" is looked up, and the process ends with status -1.
[[noreturn]] void exitOnGraphicsMemoryExhausted();
