// The frame step: the order of its calls, the mouse-button latch, the wheel,
// the key dispatch and the quit frame.
#include <GL/glew.h>

#include <fstream>

#include <unistd.h>

#include "app/display_size.h"
#include "app/frame_step.h"
#include "app_test_support.h"
#include "audio/sound_system.h"
#include "ui/text_widgets.h"

using apptest::CoreFixture;
using apptest::RecordingWidget;

namespace {

// Tests that draw real frames build on this fixture, since frameStep needs an OpenGL context. The
// key dispatch tests further down use CoreFixture directly and so also run without a display.
class FrameStepTest : public CoreFixture {
protected:
    void SetUp() override {
        CoreFixture::SetUp();
        // GTEST_SKIP returns from SetUp and keeps the test body from running, so a machine without
        // a display reports a skip and not a failure.
        if (!requireGl()) GTEST_SKIP() << "no display for an OpenGL context";
        // Every expected mouse string below ends in "100 667" because of this position: 768 - 1 -
        // 100 = 667. Changing either coordinate means changing those strings too.
        mouseX = 100;
        mouseY = 100;  // event y = 768 - 1 - 100
    }
    // The handler's mouse calls of one frame step, the move included.
    std::vector<std::string> stepMouse() {
        // Clearing first limits the result to this one step, so calls left from an earlier step
        // cannot satisfy an expectation.
        handler->calls.clear();
        frameStep();
        return handler->only("mouse");
    }
};

// One transition of the latch: with the button state at before, raising flag must leave the state
// at after and send the handler the given event code. The flag is held by pointer so that one loop
// can drive all five flag variables.
struct LatchRow {
    uint8_t* flag;
    const char* flagName;
    int before;
    int after;
    int event;  // -1: none
};

// Five flags times four starting states make twenty rows. As the rows show, state 0 is nothing
// held, 1 a left press, 2 a double click and 3 a right press. A press from 0 and the release
// matching the held button send an event; a left click in state 2 or a double click in state 1
// changes the state silently, and the remaining rows change nothing.
TEST_F(FrameStepTest, ButtonLatchFollowsEveryRowOfItsTable) {
    const LatchRow rows[] = {
        {&leftClickFlag, "leftClick", 0, 1, 2},   {&leftClickFlag, "leftClick", 2, 1, -1},
        {&leftClickFlag, "leftClick", 1, 1, -1},  {&leftClickFlag, "leftClick", 3, 3, -1},
        {&leftUpFlag, "leftUp", 1, 0, 4},         {&leftUpFlag, "leftUp", 2, 0, 4},
        {&leftUpFlag, "leftUp", 0, 0, -1},        {&leftUpFlag, "leftUp", 3, 3, -1},
        {&doubleClickFlag, "double", 0, 2, 3},    {&doubleClickFlag, "double", 1, 2, -1},
        {&doubleClickFlag, "double", 2, 2, -1},   {&doubleClickFlag, "double", 3, 3, -1},
        {&rightDownFlag, "rightDown", 0, 3, 5},   {&rightDownFlag, "rightDown", 1, 1, -1},
        {&rightDownFlag, "rightDown", 2, 2, -1},  {&rightDownFlag, "rightDown", 3, 3, -1},
        {&rightUpFlag, "rightUp", 3, 0, 6},       {&rightUpFlag, "rightUp", 0, 0, -1},
        {&rightUpFlag, "rightUp", 1, 1, -1},      {&rightUpFlag, "rightUp", 2, 2, -1},
    };
    for (const LatchRow& row : rows) {
        SCOPED_TRACE(std::string(row.flagName) + " from state " + std::to_string(row.before));
        // The state is forced for each row, so no row depends on what the one before it left
        // behind.
        mouseButtonState = row.before;
        *row.flag = 1;
        std::vector<std::string> mouse = stepMouse();
        // Event 0 is the move, which an active frame sends first even though the mouse has not
        // moved. A row with event -1 must therefore give exactly this one call.
        std::vector<std::string> expected = {"mouse 0 100 667"};
        if (row.event >= 0) expected.push_back("mouse " + std::to_string(row.event) + " 100 667");
        EXPECT_EQ(mouse, expected);
        EXPECT_EQ(mouseButtonState, row.after);
        EXPECT_EQ(*row.flag, 0) << "the flag is cleared once looked at";
    }
}

// Both flags are up before a single step. The press must be looked at before the release: taken
// the other way round, the release would find state 0 and be dropped, and the state would stay at
// 1.
TEST_F(FrameStepTest, PressAndReleaseInOneCycleGiveDownThenUpAfterTheMove) {
    leftClickFlag = 1;
    leftUpFlag = 1;
    EXPECT_EQ(stepMouse(), (std::vector<std::string>{"mouse 0 100 667", "mouse 2 100 667", "mouse 4 100 667"}));
    EXPECT_EQ(mouseButtonState, 0);
}

TEST_F(FrameStepTest, DoubleClickGivesDownUpDoubleUp) {
    std::vector<std::string> buttons;
    auto frame = [&](uint8_t& flag) {
        flag = 1;
        // The event code is the single character at index 6, just after "mouse ": "mouse 2 100
        // 667" gives "2". The moves are left out so that only button events are compared.
        for (const std::string& call : stepMouse())
            if (call != "mouse 0 100 667") buttons.push_back(call.substr(6, 1));
    };
    frame(leftClickFlag);
    frame(leftUpFlag);
    // The second press of a double click arrives as the double-click flag alone.
    frame(doubleClickFlag);
    frame(leftUpFlag);
    EXPECT_EQ(buttons, (std::vector<std::string>{"2", "4", "3", "4"}));
}

// The right press finds state 1 and is dropped, not kept for later. Its release then also finds
// state 1, not 3, so the handler never gets a right release without its press, and the left button
// still counts as held.
TEST_F(FrameStepTest, RightPressWhileLeftIsHeldIsIgnoredWithItsRelease) {
    leftClickFlag = 1;
    stepMouse();
    rightDownFlag = 1;
    EXPECT_EQ(stepMouse(), std::vector<std::string>{"mouse 0 100 667"});
    rightUpFlag = 1;
    EXPECT_EQ(stepMouse(), std::vector<std::string>{"mouse 0 100 667"});
    EXPECT_EQ(mouseButtonState, 1);
}

TEST_F(FrameStepTest, CallOrderOfOneFrame) {
    wheelDelta = -4;
    handler->calls.clear();
    frameStep();
    EXPECT_EQ(handler->calls, (std::vector<std::string>{"update", "mouse 0 100 667", "wheel -4", "beforeDraw",
                                                        "beginDraw", "afterDraw"}));
    // The delta is used up by the frame that reports it; left standing, the same movement would be
    // sent again on the next frame.
    EXPECT_EQ(wheelDelta, 0);
    handler->calls.clear();
    frameStep();
    EXPECT_TRUE(handler->only("wheel").empty()) << "no wheel call without movement";
}

// The immediate frame of the start-up draws the tree and nothing else: the clocks stand,
// no widget timer fires and the handler sees only the drawing hook.
class TimedWidget : public Widget {
public:
    explicit TimedWidget(Widget* parent) : Widget(parent, 0, 0, 10, 10, false, true, false) { setTimer(-1); }
    void onTimer() override { ++fired; }
    int fired = 0;
};

TEST_F(FrameStepTest, DrawFrameNowDrawsWithoutClockTimersOrHandlerSteps) {
    auto* timed = new TimedWidget(nullptr);
    frameStep();  // the widget's first tick
    const int firedBefore = timed->fired;
    const uint32_t now = core->nowMs, gameTime = core->gameTimeMs;
    shiftDown = 1;
    handler->calls.clear();
    // Twenty milliseconds pass, so a clock update inside drawFrameNow would show as a changed
    // nowMs; without the wait the comparison could pass by chance.
    usleep(20000);
    drawFrameNow();
    EXPECT_EQ(handler->calls, std::vector<std::string>{"beginDraw"});
    EXPECT_EQ(core->nowMs, now);
    EXPECT_EQ(core->gameTimeMs, gameTime);
    EXPECT_EQ(timed->fired, firedBefore);
    EXPECT_EQ(core->shiftDown, 1) << "the modifiers are taken";
    shiftDown = 0;
    delete timed;
}

// An inactive frame still runs the handler's update, beforeDraw and afterDraw, but leaves out the
// mouse move and beginDraw. The sound system is paused and its update count stands still until the
// application is active again.
TEST_F(FrameStepTest, InactiveFrameDrawsNothingAndRoutesNoMove) {
    uint32_t updates = core->soundSystem->updateCount();
    setApplicationActive(false);
    shiftDown = 1;
    handler->calls.clear();
    frameStep();
    EXPECT_EQ(handler->calls, (std::vector<std::string>{"update", "beforeDraw", "afterDraw"}));
    EXPECT_EQ(core->shiftDown, 0) << "modifiers read 0 while inactive";
    EXPECT_EQ(core->soundSystem->updateCount(), updates);
    EXPECT_TRUE(core->soundSystem->isPaused());
    setApplicationActive(true);
    EXPECT_FALSE(core->soundSystem->isPaused());
}

TEST_F(FrameStepTest, QuitFrameSkipsDrawAndSoundButRunsKeysThenShutsDown) {
    apptest::TempUserFolder folder;
    std::filesystem::create_directories(folder.userFolder());  // the start-up makes it
    int handlerDeleted = 0;
    handler->deletedFlag = &handlerDeleted;
    // The handler asks for the stop from inside its update, so the rest of that same cycle shows
    // what a quitting frame still does.
    handler->stopInUpdate = true;
    keyStateTable[keyPressed]['x'] = 1;
    uint32_t updates = core->soundSystem->updateCount();

    // The cycle in which the stop is asked for still returns true; only the following one shuts
    // down and returns false. The key call comes after the mouse move, and 120 is the code of 'x'.
    EXPECT_TRUE(runCycleSteps());
    EXPECT_EQ(handler->calls, (std::vector<std::string>{"update", "mouse 0 100 667", "key 120"}));
    EXPECT_EQ(core->soundSystem->updateCount(), updates);
    EXPECT_EQ(keyUpsAccepted, 1);

    // The next cycle writes the display size and shuts down, handler first.
    EXPECT_FALSE(runCycleSteps());
    // After the shutdown the handler and the core system are gone, so from here on only the
    // globals and the written file may be checked, not handler or core.
    EXPECT_EQ(handlerDeleted, 1);
    EXPECT_EQ(appHandler, nullptr);
    EXPECT_EQ(coreSystem, nullptr);
    std::ifstream file(folder.userFolder() + "/display size.txt");
    std::string line;
    std::getline(file, line);
    EXPECT_EQ(line, "1024 768 0");
}

TEST_F(FrameStepTest, EmptyHandlerRunsFrames) {
    delete appHandler;
    // The returned pointer is not kept, so the new handler has to install itself as the current
    // one. The plain base class is used to show that its default hooks carry a frame with a click,
    // a wheel movement and a key.
    new AppHandler();
    leftClickFlag = 1;
    wheelDelta = 3;
    frameStep();
    keyStateTable[keyPressed]['a'] = 1;
    runKeyLoop();
    EXPECT_TRUE(isRunning());
}

TEST_F(FrameStepTest, GraphicsMemoryExhaustedEndsTheProcessWithMinusOne) {
    // The threadsafe style runs the test binary again for the child process instead of continuing
    // in a bare fork, so the child sets up its own OpenGL context.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // An exit status keeps only its low eight bits, so -1 is seen as 255. The query is replaced in
    // the child process alone, which is why the parent sets its own below.
    EXPECT_EXIT(
        {
            frameErrorQuery = [] { return static_cast<uint32_t>(GL_OUT_OF_MEMORY); };
            frameStep();
        },
        ::testing::ExitedWithCode(255), "");
    // Any other error is no reason to stop.
    frameErrorQuery = [] { return static_cast<uint32_t>(GL_INVALID_ENUM); };
    frameStep();
    // The query is a global hook; the real glGetError is put back so that later tests do not go on
    // seeing an invented error.
    frameErrorQuery = [] { return static_cast<uint32_t>(glGetError()); };
    EXPECT_TRUE(isRunning());
}

// ---- Key dispatch (no drawing involved) ----

class KeyDispatchTest : public CoreFixture {};

// With Option down a key goes to the option call and skips the other routes. Letters are raised to
// upper case, so 'q' (113) and 'Q' both arrive as 81, while '1', Return and F1 pass unchanged as
// 49, 13 and 256.
TEST_F(KeyDispatchTest, OptionKeysGoToTheHandlerUpperCased) {
    Widget* base = new Widget(nullptr, 0, 0, 1024, 768, false, true, false);
    auto* button = new RecordingWidget(base, 10, 10, 50, 20);
    core->pushDefaultButton(button);
    optionDown = 1;
    const int keys[] = {'q', 'Q', '1', kKeyReturn, kKeyF1};
    for (int key : keys) dispatchKey(key, false, false);
    EXPECT_EQ(handler->calls,
              (std::vector<std::string>{"option 81", "option 81", "option 49", "option 13", "option 256"}));
    EXPECT_TRUE(button->events.empty()) << "Return with Option does not press the default button";
}

TEST_F(KeyDispatchTest, ReturnPressesTheNewestDefaultButtonStillOnScreen) {
    Widget* base = new Widget(nullptr, 0, 0, 1024, 768, false, true, false);
    auto* older = new RecordingWidget(base, 10, 10, 50, 20);
    Widget* dialog = new Widget(nullptr, 100, 100, 200, 100, false, true, false);
    auto* newer = new RecordingWidget(dialog, 10, 10, 50, 20);
    core->pushDefaultButton(older);
    core->pushDefaultButton(newer);

    dispatchKey(kKeyReturn, false, false);
    EXPECT_EQ(newer->events, std::vector<std::string>{"4 1 1 1"});

    // The dialog goes; its button is skipped and dropped.
    delete dialog;
    // The deleted dialog took the newer button with it, so Return has to fall back to the older
    // one, and the list shrinks from two entries to one.
    dispatchKey(kKeyReturn, false, false);
    EXPECT_EQ(older->events, std::vector<std::string>{"4 1 1 1"});
    EXPECT_EQ(core->defaultButtons.size(), 1u);
    EXPECT_TRUE(handler->only("key").empty());

    core->removeDefaultButton(older);
    // With no default button left, Return is an ordinary key and reaches the handler as 13.
    dispatchKey(kKeyReturn, false, false);
    EXPECT_EQ(handler->only("key"), std::vector<std::string>{"key 13"});
}

TEST_F(KeyDispatchTest, FocusedTextFieldTakesTypingAndTabMovesTheFocus) {
    Widget* base = new Widget(nullptr, 0, 0, 1024, 768, false, true, false);
    auto* first = new TextField(base, 10, 10, 200, 20, "", 10, nullptr, nullptr, nullptr);
    auto* second = new TextField(base, 10, 40, 200, 20, "", 10, nullptr, nullptr, nullptr);
    ASSERT_EQ(core->focusedTextField(), first);

    // The casts give the braced list a single element type, without which the loop would not
    // compile. The backspace removes the 'b', so a, b, backspace, c leaves "ac".
    for (int key : {int('a'), int('b'), kKeyBackspace, int('c')}) dispatchKey(key, false, false);
    EXPECT_EQ(first->text, "ac");

    dispatchKey(kKeyTab, false, false);
    EXPECT_EQ(core->focusedTextField(), second);
    dispatchKey('z', false, false);
    EXPECT_EQ(second->text, "z");

    // Keys below 32 other than 8 and 9, and forward delete, reach the handler.
    dispatchKey(kKeyUp, false, false);
    dispatchKey(kKeyForwardDelete, false, false);
    dispatchKey(27, false, false);
    EXPECT_EQ(handler->calls, (std::vector<std::string>{"key 30", "key 127", "key 27"}));
}

TEST_F(KeyDispatchTest, HeldKeyIsDispatchedOnceUnlessTheHandlerClearsKeyConsumed) {
    keyStateTable[keyPressed]['w'] = 1;
    keyStateTable[keyRepeat]['w'] = 1;
    runKeyLoop();
    // The second pass must add nothing: unless the handler clears keyConsumed, one dispatch uses
    // up the press.
    runKeyLoop();
    EXPECT_EQ(handler->calls, std::vector<std::string>{"key 119 repeat"});

    handler->calls.clear();
    handler->clearKeyConsumed = true;
    keyStateTable[keyPressed]['w'] = 1;
    runKeyLoop();
    runKeyLoop();
    EXPECT_EQ(handler->calls.size(), 2u) << "held keys repeat every cycle until released";
    // The release does not cancel the pending press. The next pass dispatches the key a third time
    // and then clears both entries, so the pass after it finds nothing.
    keyStateTable[keyReleased]['w'] = 1;
    runKeyLoop();
    runKeyLoop();
    EXPECT_EQ(handler->calls.size(), 3u) << "a released key is dispatched once more";
    EXPECT_EQ(keyStateTable[keyPressed]['w'], 0);
    EXPECT_EQ(keyStateTable[keyReleased]['w'], 0);
}

TEST_F(KeyDispatchTest, NumpadFlagTravelsWithTheKeyAndIsClearedWithIt) {
    keyStateTable[keyPressed]['='] = 1;
    keyStateTable[keyNumpad]['='] = 1;
    runKeyLoop();
    EXPECT_EQ(handler->calls, std::vector<std::string>{"key 61 numpad"});
    // Left set, the flag would make a later '=' from the main keyboard look like a numpad key.
    EXPECT_EQ(keyStateTable[keyNumpad]['='], 0);
}

}  // namespace
