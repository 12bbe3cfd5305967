// The translation of SDL events into the shell's key tables and mouse flags,
// and how the cycle's key loop then dispatches them.
#include "platform/event_translation.h"

#include <string>
#include <vector>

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

SDL_Event textEvent(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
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
    for (SDL_Keycode sym : {SDLK_F3, SDLK_DELETE, SDLK_BACKSPACE, SDLK_UP})
        translator.translate(keyEvent(SDL_KEYDOWN, sym));
    translator.translate(keyEvent(SDL_KEYDOWN, SDLK_x, KMOD_NONE, false, SDL_SCANCODE_X));
    translator.translate(textEvent("x"));
    for (SDL_Keycode sym : {SDLK_F3, SDLK_DELETE, SDLK_BACKSPACE, SDLK_UP})
        translator.translate(keyEvent(SDL_KEYUP, sym));
    translator.translate(keyEvent(SDL_KEYUP, SDLK_x, KMOD_NONE, false, SDL_SCANCODE_X));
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
    translator.translate(textEvent("A"));
    EXPECT_EQ(keyStateTable[keyPressed]['A'], 1);
    EXPECT_EQ(keyStateTable[keyReleased]['A'], 0) << "held until the key goes up";
    translator.translate(keyEvent(SDL_KEYUP, SDLK_a, KMOD_NONE, false, SDL_SCANCODE_A));
    EXPECT_EQ(keyStateTable[keyReleased]['A'], 1);
    EXPECT_EQ(keyStateTable[keyReleased]['a'], 0);
}

TEST_F(TranslationTest, AHeldKeyWhoseCharacterChangesLetsTheOldOneGo) {
    translator.translate(keyEvent(SDL_KEYDOWN, SDLK_a, KMOD_NONE, false, SDL_SCANCODE_A));
    translator.translate(textEvent("a"));
    translator.translate(keyEvent(SDL_KEYDOWN, SDLK_a, KMOD_LSHIFT, true, SDL_SCANCODE_A));
    translator.translate(textEvent("A"));
    EXPECT_EQ(keyStateTable[keyReleased]['a'], 1);
    EXPECT_EQ(keyStateTable[keyPressed]['A'], 1);
    EXPECT_EQ(keyStateTable[keyRepeat]['A'], 1);
    translator.translate(keyEvent(SDL_KEYUP, SDLK_a, KMOD_LSHIFT, false, SDL_SCANCODE_A));
    EXPECT_EQ(keyStateTable[keyReleased]['A'], 1);
}

TEST(TextCodes, Utf8TextBecomesTheGamesEightBitCodes) {
    struct Row {
        const char* text;
        std::vector<int32_t> codes;
    } rows[] = {
        {"a", {'a'}},
        {"\xc3\xa9", {0xE9}},                    // é
        {"\xc3\x9f\xc3\xbf", {0xDF, 0xFF}},     // ß ÿ
        {"\xc2\xa0", {0xA0}},                    // no-break space
        {"\xe2\x82\xac", {}},                    // € is beyond Latin-1
        {"\xd0\xb9x", {'x'}},                    // й dropped, x kept
        {"\xc2\x85", {}},                        // a C1 control
        {"\x7f", {}},                             // DEL is no character
        {"\xc3", {}},                             // cut short
        {"\xc3x", {'x'}},                         // cut short, then a character
        {"\xc1\xa9", {}},                        // overlong
        {"\xe0\x81\xa9", {}},                    // overlong in three bytes
        {"\xf0\x9f\x98\x80!", {'!'}},           // outside the basic plane
        {"\x80\xbfz", {'z'}},                    // stray continuation bytes
    };
    for (const Row& row : rows) EXPECT_EQ(gameCodesForText(row.text), row.codes) << row.text;
    EXPECT_TRUE(gameCodesForText(nullptr).empty());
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

// A slow frame can let a key and a click arrive within one cycle; the game
// reads them as flags, not in order, so the later of a key and a click, or a
// second click, waits for the next cycle. Releases, text and motion never wait.
TEST_F(TranslationTest, TheLaterOfAKeyAndAClickWaitsForTheNextCycle) {
    struct Case {
        const char* what;
        std::vector<SDL_Event> taken;  // handled earlier in the cycle
        SDL_Event next;
        bool waits;
    };
    const SDL_Event keyDown = keyEvent(SDL_KEYDOWN, SDLK_g);
    const SDL_Event click = buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
    const SDL_Event rightClick = buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT);
    const Case cases[] = {
        {"a click, nothing before", {}, click, false},
        {"a key, nothing before", {}, keyDown, false},
        {"a click after a key and its text", {keyDown, textEvent("g"), keyEvent(SDL_KEYUP, SDLK_g)}, click, true},
        {"a right click after a key", {keyDown}, rightClick, true},
        {"a key after a click", {click, buttonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT)}, keyDown, true},
        {"a second click", {click, buttonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT)}, click, true},
        {"a second key", {keyDown, keyEvent(SDL_KEYUP, SDLK_g)}, keyEvent(SDL_KEYDOWN, SDLK_h), false},
        {"a key's release after a click", {keyDown, click}, keyEvent(SDL_KEYUP, SDLK_g), false},
        {"a button's release after a key", {click, keyDown}, buttonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT), false},
        {"the wheel after a key", {keyDown}, wheelEvent(1.0f), false},
    };
    for (const Case& c : cases) {
        EventTranslator fresh;
        for (const SDL_Event& e : c.taken) fresh.translate(e);
        EXPECT_EQ(fresh.waitsForNextCycle(c.next), c.waits) << c.what;
        // Once the cycle has run, nothing it took holds the event back.
        fresh.endCycle();
        EXPECT_FALSE(fresh.waitsForNextCycle(c.next)) << c.what << ", next cycle";
    }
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

// One key press as SDL delivers it: the key, then the text it makes (none for
// a dead key or a key that makes no character), then its release.
struct Press {
    SDL_Keycode sym;      // the layout's key without modifiers
    SDL_Scancode scancode;
    Uint16 mod;
    const char* text;     // null: SDL sends no text
};

struct LayoutCase {
    const char* what;
    std::vector<Press> presses;       // all in one cycle
    Uint16 heldMods;                  // modifiers still held when the cycle samples them
    std::vector<std::string> calls;   // what the game receives
};

TEST_F(KeyLoopTest, TypedCharactersAreTheOnesTheLayoutMakes) {
    const SDL_Keycode kAGrave = 0xE0, kEAcute = 0xE9, kSharpS = 0xDF;
    const LayoutCase cases[] = {
        // US
        {"US a", {{SDLK_a, SDL_SCANCODE_A, KMOD_NONE, "a"}}, KMOD_NONE, {"key 97"}},
        {"US Shift+a", {{SDLK_a, SDL_SCANCODE_A, KMOD_LSHIFT, "A"}}, KMOD_NONE, {"key 65"}},
        {"US Shift+1", {{SDLK_1, SDL_SCANCODE_1, KMOD_LSHIFT, "!"}}, KMOD_NONE, {"key 33"}},
        {"US space", {{SDLK_SPACE, SDL_SCANCODE_SPACE, KMOD_NONE, " "}}, KMOD_NONE, {"key 32"}},
        // French AZERTY: the digit row makes symbols, Shift makes the digits.
        {"FR Shift+&", {{SDLK_AMPERSAND, SDL_SCANCODE_1, KMOD_LSHIFT, "1"}}, KMOD_NONE, {"key 49"}},
        {"FR &", {{SDLK_AMPERSAND, SDL_SCANCODE_1, KMOD_NONE, "&"}}, KMOD_NONE, {"key 38"}},
        {"FR e acute", {{kEAcute, SDL_SCANCODE_2, KMOD_NONE, "\xc3\xa9"}}, KMOD_NONE, {"key 233"}},
        {"FR AltGr+a grave", {{kAGrave, SDL_SCANCODE_0, KMOD_RALT, "@"}}, KMOD_RALT, {"key 64"}},
        {"FR dead circumflex, then e",
         {{SDLK_CARET, SDL_SCANCODE_LEFTBRACKET, KMOD_NONE, nullptr}, {SDLK_e, SDL_SCANCODE_E, KMOD_NONE, "\xc3\xaa"}},
         KMOD_NONE,
         {"key 234"}},
        // German QWERTZ
        {"DE Shift+7", {{SDLK_7, SDL_SCANCODE_7, KMOD_LSHIFT, "/"}}, KMOD_NONE, {"key 47"}},
        {"DE Shift+sharp s", {{kSharpS, SDL_SCANCODE_MINUS, KMOD_LSHIFT, "?"}}, KMOD_NONE, {"key 63"}},
        {"DE y (the QWERTY z key)", {{SDLK_y, SDL_SCANCODE_Z, KMOD_NONE, "y"}}, KMOD_NONE, {"key 121"}},
        {"DE AltGr+q", {{SDLK_q, SDL_SCANCODE_Q, KMOD_RALT, "@"}}, KMOD_RALT, {"key 64"}},
        {"DE AltGr+7", {{SDLK_7, SDL_SCANCODE_7, KMOD_RALT, "{"}}, KMOD_NONE, {"key 123"}},
        {"DE AltGr+e: the euro sign has no code", {{SDLK_e, SDL_SCANCODE_E, KMOD_RALT, "\xe2\x82\xac"}},
         KMOD_RALT, {}},
        // Keys that make no character, and Option and Control combinations, keep
        // their key codes; the text SDL may send with them is not a second press.
        {"Return", {{SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE, nullptr}}, KMOD_NONE, {"key 13"}},
        {"keypad 7", {{SDLK_KP_7, SDL_SCANCODE_KP_7, KMOD_NONE, "7"}}, KMOD_NONE, {"key 55 numpad"}},
        {"keypad +", {{SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, KMOD_NONE, "+"}}, KMOD_NONE, {"key 61 numpad"}},
        {"left Alt+q", {{SDLK_q, SDL_SCANCODE_Q, KMOD_LALT, "q"}}, KMOD_LALT, {"option 81"}},
        {"US right Alt+q is Option", {{SDLK_q, SDL_SCANCODE_Q, KMOD_RALT, "q"}}, KMOD_RALT, {"option 81"}},
        {"Control+a", {{SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL, nullptr}}, KMOD_LCTRL, {"key 97"}},
        {"Command+a", {{SDLK_a, SDL_SCANCODE_A, KMOD_LGUI, "a"}}, KMOD_LGUI, {}},
        {"F5", {{SDLK_F5, SDL_SCANCODE_F5, KMOD_NONE, nullptr}, {SDLK_F5, SDL_SCANCODE_F5, KMOD_NONE, nullptr}},
         KMOD_NONE, {}},  // released within the cycle: never dispatched, as before
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        resetShellState();
        handler->calls.clear();
        EventTranslator typing;
        keyUpsAccepted = 1;
        for (const Press& p : c.presses) {
            typing.translate(keyEvent(SDL_KEYDOWN, p.sym, p.mod, false, p.scancode));
            if (p.text) typing.translate(textEvent(p.text));
            typing.translate(keyEvent(SDL_KEYUP, p.sym, p.mod, false, p.scancode));
        }
        optionDown = typing.optionForCycle(c.heldMods);
        keyUpsAccepted = 0;
        runKeyLoop();
        EXPECT_EQ(handler->calls, c.calls);
        // Nothing is left pressed for a later cycle.
        handler->calls.clear();
        optionDown = typing.optionForCycle(KMOD_NONE);
        runKeyLoop();
        EXPECT_TRUE(handler->calls.empty());
    }
}

TEST_F(KeyLoopTest, TextWithoutAKeyPressIsTypedOnce) {
    // An input method commits text of its own: each character once.
    cycle({textEvent("ok")});
    EXPECT_EQ(handler->calls, (std::vector<std::string>{"key 107", "key 111"}));
    handler->calls.clear();
    cycle({});
    EXPECT_TRUE(handler->calls.empty());
}

TEST_F(KeyLoopTest, QuitRequestArrivesAsOptionQ) {
    processQuitKeyCombo();
    EXPECT_EQ(handler->calls, std::vector<std::string>{"option 81"});
    EXPECT_EQ(optionDown, 1);
}

}  // namespace
