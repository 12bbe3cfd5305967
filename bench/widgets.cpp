// Widget toolkit costs: routing a mouse event through a tree of 500 widgets, and
// drawing a screen of 200 widgets with the real driver (Mesa under Xvfb; the
// drawing benchmarks report an error without a display).
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <string>

#include "app/app_handler.h"
#include "app/core_system.h"
#include "engine/render/graphics_caps.h"
#include "app/shell_state.h"
#include "engine/images/font.h"
#include "engine/images/image.h"
#include "engine/render/render_state.h"
#include "support/block_font.h"
#include "support/gl_test_context.h"
#include "ui/button.h"
#include "ui/text_widgets.h"

namespace {

using gltest::blockFont;

// Puts the shell's global state in place for one benchmark run and takes it down at the end, the
// handler before the core system it was created after. Because everything goes through globals,
// two Scenes must not be alive at once.
struct Scene {
    Scene() {
        resetShellState();
        displayWidth = 1024;
        displayHeight = 768;
        // The results of both new expressions are dropped: the code below and the destructor reach
        // the objects through the globals coreSystem and appHandler.
        new CoreSystem();
        new AppHandler();
        coreSystem->nowMs = 100000;
        base = new Widget(nullptr, 0, 0, -1, -1, false, true, true);
    }
    ~Scene() {
        delete appHandler;
        delete coreSystem;
        resetShellState();
    }
    Widget* base = nullptr;
};

// 25 panels of 20 buttons: 500 widgets in the top window, plus the panels.
void BM_RouteMouseThrough500Widgets(benchmark::State& state) {
    Scene scene;
    // The 25 panels tile this window exactly, five columns of 200 by five rows of 150. Panel 7,
    // for example, is column 2, row 1, at (400, 150).
    auto* window = new Widget(nullptr, 0, 0, 1000, 750, false, true, true);
    for (int p = 0; p < 25; ++p) {
        auto* panel = new Widget(window, (p % 5) * 200, (p / 5) * 150, 200, 150, false, true, false);
        // Four columns by five rows fill the panel with 2 units between neighbours: button 13 sits
        // at (50, 90) and is 48 by 28.
        for (int b = 0; b < 20; ++b)
            new Button(panel, (b % 4) * 50, (b / 4) * 30, 48, 28, 1000 + b, false, false);
    }
    int i = 0;
    for (auto _ : state) {
        // Both steps share no factor with their range, so x and y each visit every value, and the
        // pair repeats after 3000 events. Successive y values differ by 53 or, on wrapping, by
        // 697, more than a button's height, so two events in a row never fall on the same button.
        const int x = (i * 37) % 1000, y = (i * 53) % 750;
        coreSystem->routeMouseEvent(kMouseMove, x, y);
        ++i;
    }
    // 500 buttons and 25 panels; the window and the scene's base are left out.
    state.counters["widgets"] = 525;
}
BENCHMARK(BM_RouteMouseThrough500Widgets);

// Builds 200 widgets: filled panels, labels, buttons and text fields.
void buildScreen(Widget* base, bool withText = true) {
    const float white[3] = {1, 1, 1};
    // Each panel brings itself, three labels, four buttons and two fields, so 20 panels make the
    // 200 widgets that the benchmarks report. Change a count here and their counters must follow.
    for (int p = 0; p < 20; ++p) {
        auto* panel = new Widget(base, (p % 5) * 200, (p / 5) * 190, 195, 185, false, true, false);
        panel->setFillBackground(true);
        // Red cycles through 0, 0.1 and 0.2 while alpha alternates between 1.0 and 0.8, so
        // neighbouring panels in creation order never share a colour.
        panel->setBackgroundColor(0.1f * float(p % 3), 0.2f, 0.3f);
        panel->alpha = p % 2 ? 0.8f : 1.0f;
        for (int k = 0; k < 3; ++k) {
            if (withText) {
                new TextLabel(panel, 5, 160 - 20 * k, 180, 15, "label " + std::to_string(k), -1, blockFont(),
                              white, 0, true);
            } else {
                // A filled plain widget takes the label's exact rectangle, keeping the widget
                // count at 200 without text.
                auto* plain = new Widget(panel, 5, 160 - 20 * k, 180, 15, false, true, false);
                plain->setFillBackground(true);
            }
        }
        for (int k = 0; k < 4; ++k) {
            auto* b = new Button(panel, 5 + 45 * k, 60, 40, 20, 1, false, false);
            b->setFillBackground(true);
            b->setBackgroundColor(0.5f, 0.5f, 0.5f);
        }
        if (withText) {
            new TextField(panel, 5, 30, 180, 20, "text", 20, blockFont(), nullptr, nullptr);
            new TextField(panel, 5, 5, 180, 20, "more", 20, blockFont(), nullptr, nullptr);
        } else {
            new Widget(panel, 5, 30, 180, 20, false, true, false);
            new Widget(panel, 5, 5, 180, 20, false, true, false);
        }
    }
}

// The argument picks the variant: 0 draws with text, 1 does the same and waits for the driver, 2
// draws without text and does not wait.
void BM_DrawScreenOf200Widgets(benchmark::State& state) {
    if (!gltest::glContextAvailable()) {
        state.SkipWithError("no display");
        return;
    }
    probeGraphicsCaps(graphicsCaps);
    Scene scene;
    buildScreen(scene.base, state.range(0) != 2);
    const bool finish = state.range(0) == 1;
    for (auto _ : state) {
        scene.base->drawTree(true);  // the frame's forced draw of the tree
        // glFinish returns only when all earlier commands are complete, so the rasterising counts
        // in this iteration. Without it the driver may still be working when the timing ends.
        if (finish) glFinish();
    }
    state.counters["widgets"] = 200;
    state.SetLabel(state.range(0) == 2 ? "without text, CPU submit"
                   : finish         ? "submit and rasterise (glFinish)"
                                    : "CPU submit only");
}
BENCHMARK(BM_DrawScreenOf200Widgets)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// How many OpenGL calls one draw of the 200-widget screen sends through the
// state helpers' table (state changes deduplicated by the cache).
void BM_GlCallsPerScreen(benchmark::State& state) {
    if (!gltest::glContextAvailable()) {
        state.SkipWithError("no display");
        return;
    }
    probeGraphicsCaps(graphicsCaps);
    Scene scene;
    buildScreen(scene.base);
    // Both are static so that the lambdas below can use them without a capture.
    static long calls = 0;
    static GlCalls forward;
    // Taken afresh on each run, which relies on the restore after the loop: were the counting
    // table still installed, forward would hold the counting lambdas and each would call itself
    // without end.
    forward = glCalls;
    GlCalls counting = glCalls;
    // Only the six entries replaced here are counted; the rest of the copied table still forwards
    // directly and adds nothing to the figure.
    counting.enable = [](unsigned c) { ++calls; forward.enable(c); };
    counting.disable = [](unsigned c) { ++calls; forward.disable(c); };
    counting.depthMask = [](unsigned char on) { ++calls; forward.depthMask(on); };
    counting.cullFace = [](unsigned f) { ++calls; forward.cullFace(f); };
    counting.viewport = [](int x, int y, int w, int h) { ++calls; forward.viewport(x, y, w, h); };
    counting.blendFunc = [](unsigned s, unsigned d) { ++calls; forward.blendFunc(s, d); };
    glCalls = counting;
    long frames = 0;
    // Zeroed after the screen is built, so neither an earlier run nor the set-up enters the
    // average.
    calls = 0;
    for (auto _ : state) {
        scene.base->drawTree(true);
        ++frames;
    }
    glCalls = forward;
    state.counters["stateCallsPerFrame"] = frames ? double(calls) / double(frames) : 0.0;
}
BENCHMARK(BM_GlCallsPerScreen)->Unit(benchmark::kMicrosecond);

// The toolkit's own share: the text-free screen drawn with every call of the
// state helpers' table going nowhere (no driver needed).
void BM_DrawScreenToolkitOnly(benchmark::State& state) {
    // Entries not overridden below keep the driver's function, so a new table entry that drawing
    // uses needs its own empty version here.
    GlCalls nothing = glDriverCalls;
    nothing.enable = nothing.disable = [](unsigned) {};
    nothing.enableClientState = nothing.disableClientState = [](unsigned) {};
    // Queries need an answer too: every capability reads as disabled, and getIntegerv leaves the
    // caller's variable as it was.
    nothing.isEnabled = [](unsigned) -> unsigned char { return 0; };
    nothing.getIntegerv = [](unsigned, int*) {};
    nothing.depthMask = [](unsigned char) {};
    nothing.cullFace = nothing.activeTexture = nothing.shadeModel = nothing.matrixMode = nothing.begin =
        [](unsigned) {};
    nothing.viewport = [](int, int, int, int) {};
    nothing.recti = [](int, int, int, int) {};
    nothing.loadIdentity = nothing.end = nothing.pushMatrix = nothing.popMatrix = [] {};
    nothing.ortho = [](double, double, double, double, double, double) {};
    nothing.translatef = nothing.scalef = [](float, float, float) {};
    nothing.color4f = nothing.blendColor = [](float, float, float, float) {};
    nothing.blendFunc = [](unsigned, unsigned) {};
    nothing.lightModelfv = [](unsigned, const float*) {};
    const GlCalls saved = glCalls;
    glCalls = nothing;
    {
        // The inner block makes the Scene's destructor run while the empty table is still
        // installed; the real one returns only afterwards.
        Scene scene;
        buildScreen(scene.base, false);
        for (auto _ : state) scene.base->drawTree(true);
    }
    glCalls = saved;
    state.counters["widgets"] = 200;
}
BENCHMARK(BM_DrawScreenToolkitOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
