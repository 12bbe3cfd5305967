// The translation of SDL events into the shell's key tables and mouse flags,
// and how the cycle's key loop then dispatches them.
#include "platform/event_translation.h"

#include "app/app_test_support.h"
#include "app/frame_step.h"

using apptest::CoreFixture;

namespace {

SDL_Event keyEvent(Uint32 type, SDL_Keycode sym, Uint16 mod = KMOD_NONE, bool repeat = false,
                   SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    e.key.keysym.scancode = scancode;
    e.key.repeat = repeat ? 1 : 0;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    return e;
}

SDL_Event buttonEvent(Uint32 type, Uint8 button, Uint8 clicks = 1) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.clicks = clicks;
    return e;
}

SDL_Event wheelEvent(float y) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = static_cast<Sint32>(y);
#if SDL_VERSION_ATLEAST(2, 0, 18)
    e.wheel.preciseY = y;
#endif
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    return e;
}

TEST(KeyCodes, SdlKeysMapToTheGamesCodes) {
    struct Row {
        SDL_Keycode sym;
        Uint16 mod;
        int code;
        bool numpad;
    } rows[] = {
        {SDLK_a, KMOD_NONE, 'a', false},
        {SDLK_a, KMOD_LSHIFT, 'A', false},
        {SDLK_a, KMOD_CAPS, 'A', false},
        {SDLK_a, KMOD_CAPS | KMOD_LSHIFT, 'a', false},
        {SDLK_1, KMOD_RSHIFT, '!', false},
        {SDLK_EQUALS, KMOD_NONE, '=', false},
        {SDLK_EQUALS, KMOD_LSHIFT, '+', false},  // the main keyboard's "+" is 43
        {SDLK_KP_PLUS, KMOD_NONE, '=', true},    // the keypad's "+" is 61
        {SDLK_KP_7, KMOD_NONE, '7', true},
        {SDLK_KP_ENTER, KMOD_NONE, 13, true},
        {SDLK_RETURN, KMOD_NONE, 13, false},
        {SDLK_ESCAPE, KMOD_NONE, 27, false},
        {SDLK_TAB, KMOD_NONE, 9, false},
        {SDLK_SPACE, KMOD_LALT, ' ', false},
        {SDLK_BACKSPACE, KMOD_NONE, 8, false},
        {SDLK_DELETE, KMOD_NONE, 127, false},
        {SDLK_LEFT, KMOD_NONE, 28, false},
        {SDLK_RIGHT, KMOD_NONE, 29, false},
        {SDLK_UP, KMOD_NONE, 30, false},
        {SDLK_DOWN, KMOD_NONE, 31, false},
        {SDLK_F1, KMOD_NONE, 256, false},
        {SDLK_F12, KMOD_NONE, 267, false},
        {SDLK_F13, KMOD_NONE, -1, false},
        {SDLK_LSHIFT, KMOD_NONE, -1, false},
        {SDLK_HOME, KMOD_NONE, -1, false},
        {0x00e9, KMOD_NONE, 0xe9, false},  // a Latin-1 letter of the layout
        {0x20ac, KMOD_NONE, -1, false},    // the euro sign is beyond the table
    };
    for (const Row& row : rows) {
        bool numpad = !row.numpad;
        EXPECT_EQ(keyCodeForSdlKey(row.sym, row.mod, numpad), row.code) << SDL_GetKeyName(row.sym);
        if (row.code >= 0) {
            EXPECT_EQ(numpad, row.numpad) << SDL_GetKeyName(row.sym);
        }
    }
}

class TranslationTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetShellState();
        keyUpsAccepted = 1;
        SDL_SetModState(KMOD_NONE);
    }
    void TearDown() override {
        SDL_SetModState(KMOD_NONE);
        resetShellState();
    }
    EventTranslator translator;
};

TEST_F(TranslationTest, KeyDownSetsPressedRepeatAndNumpad) {
    translator.translate(keyEvent(SDL_KEYDOWN, SDLK_KP_PLUS, KMOD_NONE, true));
    EXPECT_EQ(keyStateTable[keyPressed]['='], 1);
    EXPECT_EQ(keyStateTable[keyRepeat]['='], 1);
    EXPECT_EQ(keyStateTable[keyNumpad]['='], 1);
    translator.translate(keyEvent(SDL_KEYDOWN, SDLK_LEFT));
    EXPECT_EQ(keyStateTable[keyPressed][kKeyLeft], 1);
    EXPECT_EQ(keyStateTable[keyNumpad][kKeyLeft], 0);
}

TEST_F(TranslationTest, CommandKeysAreIgnored) {
    translator.translate(keyEvent(SDL_KEYDOWN, SDLK_q, KMOD_LGUI));
    translator.translate(keyEvent(SDL_KEYDOWN, SDLK_F5, KMOD_RGUI));
    for (int row = 0; row < 4; ++row)
        for (int code = 0; code < kKeyCodeCount; ++code) ASSERT_EQ(keyStateTable[row][code], 0);
}

TEST_F(TranslationTest, ControlBackspaceAlsoPressesForwardDelete) {
    translator.translate(keyEvent(SDL_KEYDOWN, SDLK_BACKSPACE, KMOD_LCTRL));
    EXPECT_EQ(keyStateTable[keyPressed][8], 1);
    EXPECT_EQ(keyStateTable[keyPressed][127], 1);
    translator.translate(keyEvent(SDL_KEYUP, SDLK_BACKSPACE, KMOD_LCTRL));
    EXPECT_EQ(keyStateTable[keyPressed][8], 0);
    EXPECT_EQ(keyStateTable[keyPressed][127], 0);
}

TEST_F(TranslationTest, KeyUpsFollowTheKeyKind) {
    for (SDL_Keycode sym : {SDLK_F3, SDLK_DELETE, SDLK_BACKSPACE, SDLK_UP, SDLK_x})
        translator.translate(keyEvent(SDL_KEYDOWN, sym));
    for (SDL_Keycode sym : {SDLK_F3, SDLK_DELETE, SDLK_BACKSPACE, SDLK_UP, SDLK_x})
        translator.translate(keyEvent(SDL_KEYUP, sym));
    // Function keys and the delete keys are released at once ...
    EXPECT_EQ(keyStateTable[keyPressed][kKeyF1 + 2], 0);
    EXPECT_EQ(keyStateTable[keyPressed][kKeyForwardDelete], 0);
    EXPECT_EQ(keyStateTable[keyPressed][kKeyBackspace], 0);
    // ... arrows and characters stay pressed and are marked released.
    EXPECT_EQ(keyStateTable[keyPressed][kKeyUp], 1);
    EXPECT_EQ(keyStateTable[keyReleased][kKeyUp], 1);
    EXPECT_EQ(keyStateTable[keyPressed]['x'], 1);
    EXPECT_EQ(keyStateTable[keyReleased]['x'], 1);
}

TEST_F(TranslationTest, KeyUpsAreIgnoredWhileTheCycleRuns) {
    translator.translate(keyEvent(SDL_KEYDOWN, SDLK_F3));
    keyUpsAccepted = 0;
    translator.translate(keyEvent(SDL_KEYUP, SDLK_F3));
    EXPECT_EQ(keyStateTable[keyPressed][kKeyF1 + 2], 1);
}

TEST_F(TranslationTest, ReleaseMatchesThePressEvenWhenShiftChanged) {
    translator.translate(keyEvent(SDL_KEYDOWN, SDLK_a, KMOD_LSHIFT, false, SDL_SCANCODE_A));
    translator.translate(keyEvent(SDL_KEYUP, SDLK_a, KMOD_NONE, false, SDL_SCANCODE_A));
    EXPECT_EQ(keyStateTable[keyReleased]['A'], 1);
    EXPECT_EQ(keyStateTable[keyReleased]['a'], 0);
}

TEST_F(TranslationTest, MouseButtonsSetTheirFlags) {
    translator.translate(buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1));
    EXPECT_EQ(leftClickFlag, 1);
    // The second press of a double click drops the pending left click.
    translator.translate(buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 2));
    EXPECT_EQ(leftClickFlag, 0);
    EXPECT_EQ(doubleClickFlag, 1);
    translator.translate(buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 3));
    EXPECT_EQ(leftClickFlag, 1) << "a triple click is a plain click";
    translator.translate(buttonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT));
    EXPECT_EQ(leftUpFlag, 1);
    translator.translate(buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT));
    translator.translate(buttonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT));
    EXPECT_EQ(rightDownFlag, 1);
    EXPECT_EQ(rightUpFlag, 1);
}

TEST_F(TranslationTest, SuperClickIsARightPressAndRelease) {
    SDL_SetModState(KMOD_LGUI);
    translator.translate(buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT));
    SDL_SetModState(KMOD_NONE);
    translator.translate(buttonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT));
    EXPECT_EQ(rightDownFlag, 1);
    EXPECT_EQ(rightUpFlag, 1);
    EXPECT_EQ(leftClickFlag, 0);
    EXPECT_EQ(leftUpFlag, 0);
    EXPECT_EQ(commandClickFlag, 1);
}

TEST_F(TranslationTest, WheelReplacesItsAmount) {
    translator.translate(wheelEvent(3));
    translator.translate(wheelEvent(-1));
    EXPECT_EQ(wheelDelta, -2);
    SDL_Event flipped = wheelEvent(2);
    flipped.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    translator.translate(flipped);
    EXPECT_EQ(wheelDelta, -4);
}

TEST_F(TranslationTest, WindowEventsBecomeActions) {
    SDL_Event e{};
    e.type = SDL_QUIT;
    EXPECT_EQ(translator.translate(e), ShellAction::Quit);
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    EXPECT_EQ(translator.translate(e), ShellAction::Activate);
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    EXPECT_EQ(translator.translate(e), ShellAction::Deactivate);
    e.window.event = SDL_WINDOWEVENT_CLOSE;  // the quit event that follows does the work
    EXPECT_EQ(translator.translate(e), ShellAction::None);
}

// ---- Through the cycle's key loop ----

class KeyLoopTest : public CoreFixture {
protected:
    // One cycle's worth of events, then the key loop as the cycle runs it.
    void cycle(std::initializer_list<SDL_Event> events) {
        keyUpsAccepted = 1;
        for (const SDL_Event& e : events) translator.translate(e);
        keyUpsAccepted = 0;
        runKeyLoop();
        keyUpsAccepted = 1;
    }
    EventTranslator translator;
};

TEST_F(KeyLoopTest, PressAndReleaseInOneCycle) {
    // Function and delete keys released within the cycle are never dispatched ...
    cycle({keyEvent(SDL_KEYDOWN, SDLK_F2), keyEvent(SDL_KEYUP, SDLK_F2), keyEvent(SDL_KEYDOWN, SDLK_BACKSPACE),
           keyEvent(SDL_KEYUP, SDLK_BACKSPACE)});
    EXPECT_TRUE(handler->calls.empty());
    // ... arrows and characters are dispatched once.
    cycle({keyEvent(SDL_KEYDOWN, SDLK_DOWN), keyEvent(SDL_KEYUP, SDLK_DOWN), keyEvent(SDL_KEYDOWN, SDLK_KP_PLUS),
           keyEvent(SDL_KEYUP, SDLK_KP_PLUS)});
    cycle({});
    EXPECT_EQ(handler->calls, (std::vector<std::string>{"key 31", "key 61 numpad"}));
}

TEST_F(KeyLoopTest, AQuickOptionTapStillArrivesAsAnOptionKey) {
    // Alt and Q go down and up between two samples of the modifiers.
    translator.translate(keyEvent(SDL_KEYDOWN, SDLK_q, KMOD_LALT));
    translator.translate(keyEvent(SDL_KEYUP, SDLK_q, KMOD_LALT));
    optionDown = translator.optionForCycle(KMOD_NONE);
    keyUpsAccepted = 0;
    runKeyLoop();
    EXPECT_EQ(handler->calls, std::vector<std::string>{"option 81"});
    // The latch lasts one cycle only.
    EXPECT_EQ(translator.optionForCycle(KMOD_NONE), 0);
    EXPECT_EQ(translator.optionForCycle(KMOD_RALT), 1);
}

TEST_F(KeyLoopTest, QuitRequestArrivesAsOptionQ) {
    processQuitKeyCombo();
    EXPECT_EQ(handler->calls, std::vector<std::string>{"option 81"});
    EXPECT_EQ(optionDown, 1);
}

}  // namespace
