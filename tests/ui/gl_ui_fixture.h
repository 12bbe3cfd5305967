// The fixture of the widget tests that draw with the real OpenGL driver: a core
// system of 1024 x 768 over the shared test window, an application handler
// (the plain one unless a test makes its own), and the block font in every
// font slot. Skips without a display.
#pragma once

#include <gtest/gtest.h>

#include "app/app_handler.h"
#include "app/core_system.h"
#include "app/shell_state.h"
#include "engine/render/graphics_caps.h"
#include "support/block_font.h"
#include "support/gl_test_context.h"
#include "ui/widget.h"

namespace uitest {

class GlUiFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gltest::glContextAvailable()) GTEST_SKIP() << "no display";
        savedCaps = graphicsCaps;
        probeGraphicsCaps(graphicsCaps);
        resetShellState();
        displayWidth = 1024;
        displayHeight = 768;
        new CoreSystem();
        makeHandler();
        savedHooks = uiHooks;
        uiHooks.font = [](int) { return gltest::blockFont(); };
    }
    void TearDown() override {
        if (!coreSystem) return;
        uiHooks = savedHooks;
        delete appHandler;
        delete coreSystem;
        resetShellState();
        graphicsCaps = savedCaps;
    }
    // Creates the application handler (it installs itself).
    virtual void makeHandler() { new AppHandler(); }

    GraphicsCaps savedCaps;
    UiHooks savedHooks;
};

}  // namespace uitest
