#include "platform/game_view.h"

#include <GL/glew.h>
#include <SDL.h>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>

#include "app/display_size.h"
#include "app/frame_step.h"
#include "app/shell_state.h"
#include "app/startup.h"
#include "app/view_hooks.h"
#include "platform/event_translation.h"
#include "platform/idle_draw_pacer.h"

namespace {

SDL_Window* window = nullptr;
SDL_GLContext context = nullptr;
bool isInitialized = false;
bool isReadyForCycle = false;
std::string errorText;
std::string resourcesFolder;
EventTranslator translator;

// The surface of the display size when it differs from the window's.
GLuint surfaceFramebuffer = 0;
GLuint surfaceColour = 0;
GLuint surfaceDepth = 0;
int32_t drawableWidth = 0, drawableHeight = 0;

// The executable's own folder holds "Data", in the build tree and when installed.
std::string executableFolder() {
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return std::string(".");
    buffer[n] = '\0';
    std::string path(buffer);
    size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The pixel formats: list A asks for 2 samples; list B has none.
void setPixelFormat(bool multisample) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, multisample ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, multisample ? 2 : 0);
}

// LeakSanitizer names a leak by the library it lies in, which it can do only while that
// library is loaded; the OpenGL driver is unloaded when the context goes, before the
// leak check at exit. In the sanitizer build the driver therefore stays loaded, so that
// the driver's own leaks are told apart from ours (scripts/lsan-suppressions.txt).
void keepGlDriverLoaded() {
#if defined(__SANITIZE_ADDRESS__)
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const std::string name = info->dlpi_name ? info->dlpi_name : "";
            if (name.size() > 7 && name.compare(name.size() - 7, 7, "_dri.so") == 0)
                dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
#endif
}

bool createWindowAndContext(const GameViewOptions& options, const SDL_Rect& frame) {
    Uint32 flags = SDL_WINDOW_OPENGL | (options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
    int w = frame.w, h = frame.h, x = frame.x, y = frame.y;
    if (options.fullscreen) {
        flags |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_FULLSCREEN_DESKTOP;
    } else {
        w = options.width > 0 ? options.width : 1024;
        h = options.height > 0 ? options.height : 768;
        x = y = SDL_WINDOWPOS_CENTERED;
    }
    window = SDL_CreateWindow("Brov", x, y, w, h, flags);
    if (!window) return false;
    context = SDL_GL_CreateContext(window);
    if (!context) {
        SDL_DestroyWindow(window);
        window = nullptr;
        return false;
    }
    keepGlDriverLoaded();
    // Typed characters come from text events (what the keyboard layout makes).
    SDL_StartTextInput();
    return true;
}

void destroyWindowAndContext() {
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    context = nullptr;
    window = nullptr;
}

void deleteSurface() {
    if (surfaceFramebuffer) glDeleteFramebuffersEXT(1, &surfaceFramebuffer);
    if (surfaceColour) glDeleteRenderbuffersEXT(1, &surfaceColour);
    if (surfaceDepth) glDeleteRenderbuffersEXT(1, &surfaceDepth);
    surfaceFramebuffer = surfaceColour = surfaceDepth = 0;
}

// Renders displayWidth x displayHeight and lets flushBuffer scale the picture
// to the window: an off-screen surface when the sizes differ.
void fixSurfaceSize() {
    SDL_GL_GetDrawableSize(window, &drawableWidth, &drawableHeight);
    if (displayWidth == drawableWidth && displayHeight == drawableHeight) return;
    if (!GLEW_EXT_framebuffer_object || !GLEW_EXT_framebuffer_blit) {
        std::printf("Cannot render at %dx%d: no framebuffer objects; using the window size\n", displayWidth,
                    displayHeight);
        displayWidth = drawableWidth;
        displayHeight = drawableHeight;
        return;
    }
    glGenFramebuffersEXT(1, &surfaceFramebuffer);
    glGenRenderbuffersEXT(1, &surfaceColour);
    glGenRenderbuffersEXT(1, &surfaceDepth);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, surfaceFramebuffer);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, surfaceColour);
    glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_RGBA8, displayWidth, displayHeight);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, surfaceColour);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, surfaceDepth);
    glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, displayWidth, displayHeight);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, surfaceDepth);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
    GLenum status = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE_EXT) {
        std::printf("Cannot render at %dx%d: framebuffer incomplete; using the window size\n", displayWidth,
                    displayHeight);
        deleteSurface();
        displayWidth = drawableWidth;
        displayHeight = drawableHeight;
    }
    while (glGetError() != GL_NO_ERROR) {
    }
}

// The engine start inside the new context.
void initialize() {
    if (isInitialized) return;
    for (int code = 0; code < kKeyCodeCount; ++code) keyStateTable[keyPressed][code] = 0;
    resourcesFolder = executableFolder();
    bundlePath = resourcesFolder.c_str();
    SDL_GetWindowSize(window, &viewWidth, &viewHeight);
    displayWidth = viewWidth;
    displayHeight = viewHeight;
    readDisplaySize();
    fitDisplaySize(viewWidth, viewHeight);
    mouseScaleX = viewWidth > 0 ? static_cast<float>(displayWidth) / static_cast<float>(viewWidth) : 1.0f;
    mouseScaleY = viewHeight > 0 ? static_cast<float>(displayHeight) / static_cast<float>(viewHeight) : 1.0f;
    fixSurfaceSize();
    probeGraphicsAndCreateGame();
    isInitialized = true;
}

void handleEvent(const SDL_Event& event) {
    switch (translator.translate(event)) {
        case ShellAction::Quit:
            // Never closes directly: the game receives Option-Q and ends itself.
            processQuitKeyCombo();
            break;
        case ShellAction::Activate:
            // The game draws its own cursor while the window has the focus.
            SDL_ShowCursor(SDL_DISABLE);
            if (isInitialized) setApplicationActive(true);
            break;
        case ShellAction::Deactivate:
            SDL_ShowCursor(SDL_ENABLE);
            if (isInitialized) setApplicationActive(false);
            break;
        case ShellAction::None:
            break;
    }
}

// Whether an event was handled since the last cycle (for the idle cap).
bool eventsHandledSinceCycle = false;

// Handles the queued events in their order up to one that must wait for the
// next cycle; true when such an event was left first in the queue.
bool takeEventsForThisCycle() {
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
        if (translator.waitsForNextCycle(event)) return true;
        if (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1) break;
        handleEvent(event);
        eventsHandledSinceCycle = true;
    }
    return false;
}

// Input this cycle: an event handled since the last one, or a key or mouse
// button still held (a held key scrolls the camera every cycle).
CycleInput inputOfThisCycle() {
    if (eventsHandledSinceCycle || mouseButtonState != 0) return CycleInput::Arrived;
    for (int code = 0; code < kKeyCodeCount; ++code)
        if (keyStateTable[keyPressed][code]) return CycleInput::Arrived;
    return CycleInput::None;
}

}  // namespace

bool openGameView(const GameViewOptions& options) {
    errorText.clear();
    viewHooks.present = flushBuffer;
    viewHooks.setSwapInterval = setSwapInterval;
    viewHooks.bindScreenFramebuffer = bindScreenFramebuffer;
    // Interrupt and terminate signals keep their usual meaning; only the window
    // manager's close request becomes the game's quit key.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0) {
        errorText = SDL_GetError();
        return false;
    }
    SDL_Rect frame{0, 0, 0, 0};
    if (SDL_GetDisplayBounds(0, &frame) != 0) frame = SDL_Rect{0, 0, 0, 0};

    bool created = false;
    if (readMultisamplePreference()) {
        setPixelFormat(true);
        if (createWindowAndContext(options, frame)) {
            int doubleBuffered = 0;
            SDL_GL_GetAttribute(SDL_GL_DOUBLEBUFFER, &doubleBuffered);
            if (readMultisamplePreference() && doubleBuffered != 0)
                created = true;
            else
                destroyWindowAndContext();
        }
    }
    if (!created) {
        setPixelFormat(false);
        created = createWindowAndContext(options, frame);
    }
    if (!created) {
        errorText = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER);
        return false;
    }
    SDL_GL_MakeCurrent(window, context);
    glewExperimental = GL_TRUE;
    GLenum glewStatus = glewInit();
    if (glewStatus != GLEW_OK)
        std::printf("GLEW: %s\n", reinterpret_cast<const char*>(glewGetErrorString(glewStatus)));
    while (glGetError() != GL_NO_ERROR) {
    }
    if (!options.hidden) SDL_RaiseWindow(window);
    initialize();
    return true;
}

bool runCycle(FrameDrawing drawing) {
    if (!window) return false;
    if (!isInitialized) initialize();
    SDL_GL_MakeCurrent(window, context);

    int wx = 0, wy = 0;
    SDL_GetMouseState(&wx, &wy);
    // The window reports y from the top; the rule below counts from the bottom.
    float fromBottom = static_cast<float>(viewHeight - wy);
    mouseX = static_cast<int32_t>(std::max(0.0f, static_cast<float>(wx)) * mouseScaleX);
    mouseY = static_cast<int32_t>((static_cast<float>(viewHeight) - std::max(0.0f, fromBottom)) * mouseScaleY);

    SDL_Keymod mods = SDL_GetModState();
    optionDown = translator.optionForCycle(mods);
    shiftDown = (mods & KMOD_SHIFT) ? 1 : 0;
    controlDown = (mods & KMOD_CTRL) ? 1 : 0;

    if (!runCycleSteps(drawing)) return false;
    if (drawing == FrameDrawing::Draw) flushBuffer();
    return true;
}

int runGameView(const GameViewRun& run) {
    const Uint64 frequency = SDL_GetPerformanceFrequency();
    const Uint64 period = frequency / 65;
    bool announceFirstFrame = run.announceFirstFrame;
    IdleDrawPacer pacer(run.idleFramesPerSecond);
    bool eventHeldForNextCycle = false;
    Uint64 next = SDL_GetPerformanceCounter() + period;
    for (;;) {
        Uint64 now = SDL_GetPerformanceCounter();
        int waitMs = now >= next ? 0 : static_cast<int>((next - now) * 1000 / frequency);
        // An event held for the next cycle stays first in the queue, so the
        // rest of this one is slept rather than spent waking on it.
        if (eventHeldForNextCycle) {
            if (waitMs > 0) SDL_Delay(static_cast<Uint32>(waitMs));
        } else if (SDL_WaitEventTimeout(nullptr, waitMs)) {
            eventHeldForNextCycle = takeEventsForThisCycle();
        }
        now = SDL_GetPerformanceCounter();
        if (now < next) continue;
        isReadyForCycle = true;
        const FrameDrawing drawing = pacer.cycle(SDL_GetTicks64(), inputOfThisCycle());
        eventsHandledSinceCycle = false;
        if (!runCycle(drawing)) break;
        if (drawing == FrameDrawing::Draw) pacer.frameEnded(SDL_GetTicks64());
        translator.endCycle();
        eventHeldForNextCycle = false;
        if (announceFirstFrame) {
            announceFirstFrame = false;
            std::printf("first frame shown\n");
            std::fflush(stdout);
        }
        next += period;
        // After a stall, start afresh instead of running a burst of late cycles.
        if (now > next + period) next = now + period;
    }
    return 0;
}

void closeGameView() {
    if (context && window) {
        SDL_GL_MakeCurrent(window, context);
        deleteSurface();
    }
    destroyWindowAndContext();
    isInitialized = false;
    isReadyForCycle = false;
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER);
    viewHooks = ViewHooks{};
    // Also closes what SDL opened on its own, such as its D-Bus connection.
    SDL_Quit();
}

void flushBuffer() {
    if (!window) return;
    if (surfaceFramebuffer) {
        GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
        if (scissor) glDisable(GL_SCISSOR_TEST);
        glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, surfaceFramebuffer);
        glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, 0);
        glBlitFramebufferEXT(0, 0, displayWidth, displayHeight, 0, 0, drawableWidth, drawableHeight,
                             GL_COLOR_BUFFER_BIT, GL_LINEAR);
        SDL_GL_SwapWindow(window);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, surfaceFramebuffer);
        if (scissor) glEnable(GL_SCISSOR_TEST);
    } else {
        SDL_GL_SwapWindow(window);
    }
}

void setSwapInterval(bool on) {
    if (window) SDL_GL_SetSwapInterval(on ? 1 : 0);
}

uint32_t screenFramebuffer() { return surfaceFramebuffer; }

void bindScreenFramebuffer() {
    if (window) glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, surfaceFramebuffer);
}

bool gameViewIsOpen() { return window != nullptr; }

std::string lastGameViewError() { return errorText; }
