/*
 * Holds the state the whole application shares and drives each frame: clocks, keys, the widget
 * tree, drawing and lens flares. The constructor publishes the object through globals that other
 * code reaches it by, and the destructor withdraws them last. In each frame tick() advances the
 * clock and empties the flare list, so flare sources have to be added after it and before
 * drawLensFlares(). Going inactive stops drawing, widget timers and modifier keys, but not the
 * clock.
 */
#include "app/core_system.h"

#include <GL/glew.h>
#include <sys/time.h>

#include <cstdlib>
#include <cstring>

#include "app/app_handler.h"
#include "app/shell_state.h"
#include "audio/sound_system.h"
#include "core/io/codec.h"
#include "core/time/periodic_timer.h"
#include "core/time/clock.h"
#include "core/math/random.h"
#include "core/text/text_database.h"
#include "core/math/vec3.h"
#include "engine/effects/bump_map_effect.h"
#include "engine/effects/fire_effect.h"
#include "engine/images/image.h"
#include "engine/render/render_state.h"
#include "map/scene_passes.h"
#include "ui/widget.h"


CoreSystem* coreSystem = nullptr;
Widget* capturedWidget = nullptr;
Widget* hoverWidget = nullptr;

namespace {
uint32_t driverError() { return glGetError(); }
}  // namespace

// Replaceable source of seeds; the constructor draws from it three times, so a substitute has to
// be in place before the object is built.
uint32_t (*coreSeedSource)() = timeMixedSeed;
uint32_t (*frameErrorQuery)() = driverError;

namespace {
const char* const kLensFlareNames[4] = {"lensflare ring", "lensflare pinpoint", "lensflare medium",
                                        "lensflare even"};
}  // namespace

CoreSystem::CoreSystem() {
    // Step 1 is the field initialisers; step 2 the embedded objects.
    capturedWidget = nullptr;
    hoverWidget = nullptr;
    coreSystem = this;
    // The view state only borrows these members, which is why the destructor takes the pointers
    // back.
    viewState.lights = &lightState;
    viewState.shadowMap = &shadowMapper;
    renderHost = this;
    uiHost = this;
    coreClock = CoreClock{};
    coreClock.driven = true;
    screenWidth = displayWidth;
    screenHeight = displayHeight;

    // The network generator starts from its fixed state, then takes two
    // clock-mixed seeds.
    mwcLow = 521288629u;
    mwcHigh = 362436069u;
    {
        // Two statements fix the order in which the seeds are drawn; as call arguments their order
        // would be unspecified.
        uint32_t a = coreSeedSource();
        uint32_t b = coreSeedSource();
        seedMwcRandom(a, b);
    }

    for (auto& ref : lensFlareTextures) ref = new TextureRef();
    initFlareRays(flareRays);

    setLanguage(0);
    soundSystem = new SoundSystem();

    resourceManager.scanDataFolder();

    // Gives stepClock() below a recent start, so the first step measures almost nothing instead of
    // the time since nowMs's initial value.
    nowMs = monotonicMs();
    buildLzDecodeTable();
    stepClock();

    rootWidget = new Widget(nullptr, 0, 0, screenWidth, screenHeight, false, true, true);

    std::srand(coreSeedSource());

    uint32_t now = nowMs;
    // Fills the history backwards from slot 100 with stamps 28 ms apart, so the frame rate reads
    // about 35.7 before real frames exist. The count may not exceed 101, or the index would fall
    // below 0. The stamp left by stepClock() above is overwritten.
    for (int k = 0; k < kFrameStampCount; ++k) frameStamps[100 - k] = now - 28u * static_cast<uint32_t>(k);
    frameStampIndex = 100;
}

CoreSystem::~CoreSystem() {
    // Clears the pointer only while it still refers to this object's own lights; one that was
    // redirected is left alone.
    if (viewState.lights == &lightState) viewState.lights = nullptr;
    if (viewState.shadowMap == &shadowMapper) viewState.shadowMap = nullptr;
    lensFlareSources.clear();
    // The widgets leave the focus ring and the default buttons as they go, so
    // the tree goes while this object is still published.
    delete rootWidget;
    rootWidget = nullptr;
    capturedWidget = nullptr;
    hoverWidget = nullptr;
    for (auto& ref : lensFlareTextures) {
        delete ref;
        ref = nullptr;
    }
    // The effects' programs and textures belong to the context and the
    // resource manager that go with this system: they go first, whether or
    // not a battle was torn down before (a game quit mid-battle leaves its
    // fire effect behind).
    bumpMapEffect.reset();
    fireEffect.reset();
    // The shadow map's targets outlive the battle screens, not the context.
    shadowMapper.reset();
    delete soundSystem;
    soundSystem = nullptr;
    delete textDatabase;
    textDatabase = nullptr;
    textFields.clear();
    defaultButtons.clear();
    focusedField = nullptr;
    // If another instance has been published since, its pointers and clock stay as they are.
    if (coreSystem == this) {
        coreSystem = nullptr;
        renderHost = nullptr;
        uiHost = nullptr;
        coreClock = CoreClock{};
    }
}

// ---- Render host and toolkit host ----

void CoreSystem::leaveScene() {
    lightState.apply(false, 0, false);
    renderCamera = nullptr;
}

int32_t CoreSystem::textureReduction() const { return appHandler ? appHandler->textureReduction() : 0; }

bool CoreSystem::multisampleEnabled() const { return appHandler && appHandler->isMultisampleEnabled(); }

void CoreSystem::unhandledCommand(int32_t command) {
    if (appHandler) appHandler->handleCommand(command);
}

// ---- Clock ----

void CoreSystem::stepClock() {
    // The unsigned difference stays right even when the millisecond count wraps.
    uint32_t prev = nowMs;
    nowMs = monotonicMs();
    uint32_t delta = nowMs - prev;
    // A long stall counts as one second at most: after 5000 ms the game time moves on by 1000,
    // while nowMs takes the full jump.
    frameDeltaMs = delta < 1000u ? delta : 1000u;
    if (gameClockRunning) {
        gameTimeMs += frameDeltaMs;
        gameDeltaMs = frameDeltaMs;
    } else {
        gameDeltaMs = 0;
    }
    // Moves on before storing, so frameStampIndex is the newest stamp, as both frame rate methods
    // expect.
    frameStampIndex = (frameStampIndex + 1) % kFrameStampCount;
    frameStamps[frameStampIndex] = nowMs;
}

void CoreSystem::tick() {
    stepClock();
    socketSet.flush();
    lensFlareTarget = nullptr;
    lensFlareSources.clear();
}

// Zero is stored as 1, because a time of 0 is not used; see ContactPoint.
void CoreSystem::setGameTime(uint32_t ms) { gameTimeMs = ms == 0 ? 1 : ms; }

void CoreSystem::setGameDelta(uint32_t ms) {
    gameDeltaMs = ms;
    // Moves the last step back by the same amount, so the next stepClock() measures at least ms:
    // with 40 here and a step 10 ms later, the delta is 50.
    nowMs = monotonicMs() - ms;
}

// Rewrites the history as if frames had come at a steady rate; 30 fps gives stamps 33 ms apart.
// The rate must be above zero, and one above 1000 truncates the period to 0.
void CoreSystem::resetFrameHistory(float fps) {
    uint32_t period = static_cast<uint32_t>(1000.0f / fps);
    uint32_t now = monotonicMs();
    for (int k = 0; k < kFrameStampCount; ++k) frameStamps[100 - k] = now - period * static_cast<uint32_t>(k);
    frameStampIndex = 100;
}

// Averages over the last n intervals, with n held to 1..100: 25 frames spanning 700 ms give about
// 35.7.
float CoreSystem::framesPerSecond(uint32_t frames) const {
    uint32_t n = frames == 0 ? 1 : (frames > 100 ? 100 : frames);
    uint32_t newest = frameStampIndex;
    // Adding the count before subtracting n keeps the unsigned index from dropping below zero when
    // the ring has wrapped.
    uint32_t span = frameStamps[newest] - frameStamps[(newest + kFrameStampCount - n) % kFrameStampCount];
    // A span of 0 (several steps within one millisecond) would divide by zero.
    if (span == 0) span = 1;
    return static_cast<float>(n) * 1000.0f / static_cast<float>(span);
}

// Walks back from the newest stamp until the span covers ms. With stamps 28 ms apart and ms 500 it
// stops at k = 18, a span of 504, giving about 35.7. A history too short for ms falls back to the
// average over 100 frames.
float CoreSystem::framesPerSecondOver(uint32_t ms) const {
    uint32_t newest = frameStampIndex;
    for (uint32_t k = 1; k <= 100; ++k) {
        uint32_t span = frameStamps[newest] - frameStamps[(newest + kFrameStampCount - k) % kFrameStampCount];
        if (span >= ms && span > 0) return static_cast<float>(k) / (static_cast<float>(span) * 0.001f);
    }
    return framesPerSecond(100);
}

// ---- State ----

void CoreSystem::setActive(bool active) {
    if (active) {
        inactive = 0;
        // Nothing was drawn while inactive, so the whole tree is marked for redrawing.
        if (rootWidget) rootWidget->markDirty();
    } else {
        inactive = 1;
    }
}

void CoreSystem::setModifiers(bool shift, bool control, bool option) {
    // While inactive every modifier reads as up, whatever the caller passes.
    if (inactive) {
        shiftDown = controlDown = optionDown = 0;
        return;
    }
    shiftDown = shift ? 1 : 0;
    controlDown = control ? 1 : 0;
    optionDown = option ? 1 : 0;
}

bool CoreSystem::isKeyDown(int32_t character) const {
    // Letters are looked up in lower case, so 'A' (65) becomes 97. The range check follows the
    // folding and guards the table index.
    if (character >= 'A' && character <= 'Z') character += 32;
    if (character < 0 || character >= kKeyCodeCount) return false;
    return keyStateTable[keyPressed][character] != 0;
}

void CoreSystem::setLanguage(int16_t languageCode) {
    // Replaces the whole database, so a pointer to the old one is dead after this call.
    delete textDatabase;
    textDatabase = new TextDatabase();
    textDatabase->setLanguage(static_cast<uint16_t>(languageCode));
}

// ---- Window stack ----

Widget* CoreSystem::topWindow() const {
    // A single child does not count as a window on top; the answer is null until the root has at
    // least two.
    if (!rootWidget || rootWidget->children.size() < 2) return nullptr;
    return rootWidget->children.back();
}

void CoreSystem::closeAllWindows() {
    if (rootWidget) rootWidget->closeChildren();
}

void CoreSystem::tickWidgets() {
    if (!inactive && rootWidget) rootWidget->tickTimers();
}

void CoreSystem::deleteClosedWidgets() {
    if (!widgetClosed) return;
    // Cleared before the sweep, so a close flagged during the sweep is kept for the next call.
    widgetClosed = 0;
    if (rootWidget) rootWidget->deleteClosedChildren();
}

// ---- Drawing ----

void exitOnGraphicsMemoryExhausted() {
    // The text is looked up (cut to 254 characters) but not shown: nothing can
    // be drawn any more.
    if (coreSystem && coreSystem->textDatabase) {
        std::string text = coreSystem->textDatabase->lookup("system error", 0);
        if (text.size() > 254) text.resize(254);
    }
    // Ends the process at once, without running destructors or exit handlers.
    std::_Exit(-1);
}

// False means the system is inactive and nothing was drawn.
bool CoreSystem::renderFrame(int32_t x, int32_t y) {
    if (inactive) return false;
    inRender = 1;
    if (appHandler) appHandler->beginDraw();
    if (rootWidget) rootWidget->drawTree(true);
    // Drawn after the tree so that the cursor lies on top of every widget.
    drawCursor(x, y);
    // Undo what the scene may leave behind.
    setDepthWrite(true);
    glDisable(GL_POLYGON_OFFSET_FILL);
    inRender = 0;
    if (frameErrorQuery() == GL_OUT_OF_MEMORY) exitOnGraphicsMemoryExhausted();
    return true;
}

void CoreSystem::drawCursor(int32_t x, int32_t y) {
    if (!appHandler) return;
    int32_t hotX = 0, hotY = 0, index = 0;
    Image* image = appHandler->cursorImageIndexed(hotX, hotY, index);
    if (!image) return;
    if (rootWidget) rootWidget->begin2D();
    // Shifts the image so its hot spot lands on the pointer: a pointer at 200, 150 with hot spot
    // 4, 2 draws at 196, 148.
    image->draw(x - hotX, y - hotY, 1.0f);
}

// ---- Lens flares ----

void CoreSystem::setLensFlareTarget(Widget* view) { lensFlareTarget = view; }

void CoreSystem::addLensFlareSource(const Vec3& position) {
    int sx = 0, sy = 0;
    float depth = 0.0f;
    projectToScreen(true, sx, sy, depth, position.x, position.y, position.z);
    // The list is flat, with two entries per source, x then y; both must be pushed together to
    // keep the pairs aligned.
    lensFlareSources.push_back(sx);
    lensFlareSources.push_back(sy);
}

bool CoreSystem::lensFlaresPending() const {
    // The target has to be in the widget tree still, as it may have left since it was set.
    return lensFlareTarget && !lensFlareSources.empty() && rootWidget && rootWidget->contains(lensFlareTarget);
}

void CoreSystem::drawLensFlares() {
    if (!lensFlaresPending()) return;
    uint32_t textures[4] = {};
    // A missing texture reference is passed on as 0.
    for (int i = 0; i < 4; ++i) textures[i] = lensFlareTextures[i] ? lensFlareTextures[i]->texture : 0;
    drawLensFlare(lensFlareTarget, lensFlareCentreX, lensFlareCentreY, lensFlareSources, textures);
}

void CoreSystem::loadLensFlareTextures(bool load) {
    for (int i = 0; i < 4; ++i) {
        if (!lensFlareTextures[i]) continue;
        if (load)
            lensFlareTextures[i]->load(kLensFlareNames[i]);
        else
            lensFlareTextures[i]->release();
    }
}

// ---- Images ----

void CoreSystem::pickImageVariant(std::string& name) {
    // Counts the numbered variants from 2 upwards and stops at the first gap: with "name 2" and
    // "name 4" present, only the first is found.
    int count = 0;
    while (resourceManager.hasBitmap(name + " " + std::to_string(count + 2))) ++count;
    int n = count + 1;
    // Dividing by 2 to the 31st keeps the quotient below 1 where RAND_MAX is 2147483647, so r runs
    // from 0 to n - 1.
    int r = static_cast<int>(static_cast<double>(std::rand()) / 2147483648.0 * n);
    // The first choice is "name 1" if that bitmap exists, otherwise the bare name stays; r = 1
    // picks "name 2", and so on.
    if (r == 0) {
        std::string first = name + " 1";
        if (resourceManager.hasBitmap(first)) name = first;
    } else {
        name += " " + std::to_string(r + 1);
    }
}
