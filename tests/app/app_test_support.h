// Shared pieces of the shell and frame-step tests: a recording handler, a core
// system fixture, a temporary user folder and a hidden OpenGL context.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/app_handler.h"
#include "app/core_system.h"
#include "core/time/periodic_timer.h"
#include "app/shell_state.h"
#include "support/gl_test_context.h"
#include "ui/widget.h"
#include "support/temp_folder.h"

namespace apptest {

// Records every call the frame step makes, in order, as short texts.
class RecordingHandler : public AppHandler {
public:
    std::vector<std::string> calls;
    bool useMouse = false;          // answer of mouseEvent
    bool stopInUpdate = false;      // clears the running flag in update
    bool clearKeyConsumed = false;  // clears keyConsumed in keyPressed
    int* deletedFlag = nullptr;

    ~RecordingHandler() override {
        if (deletedFlag) *deletedFlag = 1;
    }
    void beginDraw() override { calls.push_back("beginDraw"); }
    bool mouseEvent(int32_t code, int32_t x, int32_t y) override {
        calls.push_back("mouse " + std::to_string(code) + " " + std::to_string(x) + " " + std::to_string(y));
        return useMouse;
    }
    void screenEdge(int32_t edge, int32_t position) override {
        calls.push_back("edge " + std::to_string(edge) + " " + std::to_string(position));
    }
    void handleCommand(int32_t command) override { calls.push_back("command " + std::to_string(command)); }
    void update(uint32_t) override {
        calls.push_back("update");
        if (stopInUpdate && coreSystem) coreSystem->running = 0;
    }
    void beforeDraw(bool, int32_t, int32_t) override { calls.push_back("beforeDraw"); }
    void afterDraw(bool, int32_t, int32_t) override { calls.push_back("afterDraw"); }
    void setActive(bool active) override { calls.push_back(active ? "active" : "inactive"); }
    bool keyPressed(int32_t key, bool numpad, bool repeat) override {
        calls.push_back("key " + std::to_string(key) + (numpad ? " numpad" : "") + (repeat ? " repeat" : ""));
        if (clearKeyConsumed) keyConsumed = 0;
        return true;
    }
    void optionKeyPressed(int32_t key, bool) override { calls.push_back("option " + std::to_string(key)); }
    void scrollWheel(int32_t delta) override { calls.push_back("wheel " + std::to_string(delta)); }

    // The calls whose text starts with the prefix.
    std::vector<std::string> only(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& c : calls)
            if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
        return out;
    }
};

// A widget that records the mouse events it receives.
class RecordingWidget : public Widget {
public:
    RecordingWidget(Widget* parent, int x, int y, int w, int h) : Widget(parent, x, y, w, h, false, true, false) {}
    std::vector<std::string> events;
    void mouseEvent(int code, int mx, int my, int captureState) override {
        events.push_back(std::to_string(code) + " " + std::to_string(mx) + " " + std::to_string(my) + " " +
                         std::to_string(captureState));
    }
};

// A temporary folder used as HOME and XDG_DATA_HOME for one test.
class TempUserFolder {
public:
    TempUserFolder() {
        saveEnv("HOME", oldHome, hadHome);
        saveEnv("XDG_DATA_HOME", oldXdg, hadXdg);
        setenv("HOME", root.c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    }
    ~TempUserFolder() {
        restoreEnv("HOME", oldHome, hadHome);
        restoreEnv("XDG_DATA_HOME", oldXdg, hadXdg);
    }
    std::string userFolder() const { return root + "/data/Brov"; }
    testsupport::TempFolder temp{"brov-app-test"};
    const std::string root = temp.path();

private:
    static void saveEnv(const char* name, std::string& value, bool& had) {
        const char* v = getenv(name);
        had = v != nullptr;
        if (v) value = v;
    }
    static void restoreEnv(const char* name, const std::string& value, bool had) {
        if (had)
            setenv(name, value.c_str(), 1);
        else
            unsetenv(name);
    }
    std::string oldHome, oldXdg;
    bool hadHome = false, hadXdg = false;
};

// The program's hidden window with an OpenGL context (a small one: the frame
// step tests read no pixels); null when no display is available.
inline SDL_GLContext sharedGlContext() { return gltest::glTestContext(64, 64).context; }

// A core system of 1024 x 768 with a recording handler; the shell tables start
// clear. Drawing needs an OpenGL context: tests that run frame steps call
// requireGl() first.
class CoreFixture : public ::testing::Test {
protected:
    void SetUp() override {
        resetShellState();
        displayWidth = 1024;
        displayHeight = 768;
        core = new CoreSystem();
        handler = new RecordingHandler();
    }
    void TearDown() override {
        delete appHandler;
        delete coreSystem;
        resetShellState();
    }
    bool requireGl() { return sharedGlContext() != nullptr; }

    CoreSystem* core = nullptr;
    RecordingHandler* handler = nullptr;
};

// The widget of type T shown anywhere in the tree below `w`.
template <class T>
T* findShown(Widget* w) {
    if (!w || !w->isShown()) return nullptr;
    if (auto* t = dynamic_cast<T*>(w)) return t;
    for (Widget* child : w->children)
        if (T* t = findShown<T>(child)) return t;
    return nullptr;
}

}  // namespace apptest
