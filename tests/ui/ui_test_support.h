// Shared pieces of the widget tests: a core system of 1024 x 768 with a handler
// that records commands and mouse events, OpenGL calls recorded instead of sent,
// and a measuring font of fixed 6 x 12 glyphs for every font slot.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_handler.h"
#include "app/core_system.h"
#include "engine/render/graphics_caps.h"
#include "app/shell_state.h"
#include "engine/images/font.h"
#include "support/gl_recorder.h"
#include "ui/widget.h"

namespace uitest {

class RecordingHandler : public AppHandler {
public:
    std::vector<int> commands;
    std::vector<std::string> mouse;
    bool useMouse = false;
    void handleCommand(int32_t command) override { commands.push_back(command); }
    bool mouseEvent(int32_t code, int32_t x, int32_t y) override {
        mouse.push_back(std::to_string(code) + " " + std::to_string(x) + " " + std::to_string(y));
        return useMouse;
    }
};

// A widget that records its mouse events ("code x y capture") and commands.
class RecordingWidget : public Widget {
public:
    RecordingWidget(Widget* parent, int x, int y, int w, int h, bool captures = false)
        : Widget(parent, x, y, w, h, false, true, false) {
        if (captures) setCapturesMouse();
    }
    std::vector<std::string> events;
    std::vector<int> commands;
    bool takeCommands = false;
    void mouseEvent(int code, int mx, int my, int captureState) override {
        events.push_back(std::to_string(code) + " " + std::to_string(mx) + " " + std::to_string(my) + " " +
                         std::to_string(captureState));
    }
    bool handleCommand(int command) override {
        commands.push_back(command);
        return takeCommands;
    }
};

// Glyphs 6 pixels wide, 12 high, for measuring without OpenGL.
inline Font* measuringFont() {
    static Font* font = [] {
        auto* f = new Font();
        FontMetrics m;
        m.cellHeight = 12;
        m.cellWidth = 6;
        for (auto& w : m.glyphWidths) w = 6;
        f->setMetrics(m);
        return f;
    }();
    return font;
}

class UiFixture : public ::testing::Test {
protected:
    void SetUp() override {
        savedCaps = graphicsCaps;
        resetShellState();
        displayWidth = 1024;
        displayHeight = 768;
        core = new CoreSystem();
        handler = new RecordingHandler();
        core->nowMs = 100000;
        savedHooks = uiHooks;
        uiHooks.font = [](int) { return measuringFont(); };
        root = core->rootWidget;
    }
    void TearDown() override {
        uiHooks = savedHooks;
        delete appHandler;
        delete coreSystem;
        resetShellState();
        graphicsCaps = savedCaps;
    }
    // Advances the wall clock the widgets see.
    void advance(uint32_t ms) { core->nowMs += ms; }
    // One mouse event through the core system's routing.
    void route(int code, int x, int y) { core->routeMouseEvent(code, x, y); }
    // A left click: press and release at the point.
    void click(int x, int y) {
        route(kMouseLeftDown, x, y);
        route(kMouseLeftUp, x, y);
    }

    gltest::GlRecorder gl;  // before the core system: its light state talks to OpenGL
    CoreSystem* core = nullptr;
    RecordingHandler* handler = nullptr;
    Widget* root = nullptr;
    UiHooks savedHooks;
    GraphicsCaps savedCaps;
};

}  // namespace uitest
