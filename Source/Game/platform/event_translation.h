// Turns SDL's key, text, mouse, wheel, focus and quit events into the shell's
// key tables and mouse flags (app/shell_state.h). Pure apart from those tables
// and its own small state, so it can be driven by hand-made events in tests.
//
// Characters come from SDL's text events, so they are the ones the keyboard
// layout makes (Shift, AltGr, dead keys). Keys that make no character (arrows,
// function keys, Delete, Backspace, Return, Tab, Escape, the keypad) and keys
// pressed with Option (Alt) or Control keep their key codes; the text SDL may
// send for such a key is dropped, so no press arrives twice.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

// What the caller has to do after an event was translated.
enum class ShellAction {
    None,
    Quit,        // the window manager asked to close: the game receives Option-Q
    Activate,    // the window gained the keyboard focus
    Deactivate,  // the window lost it
};

// The key code of an SDL key (-1 for none): characters below 255 (shifted as
// Shift and Caps Lock make them on a US layout), 8 Backspace, 127 Delete, 28..31
// the arrows, 256..267 F1..F12, the keypad "+" as 61. `numpad` tells a keypad
// key. Used for the presses taken as key codes (see above); typed characters
// come from the text events.
int32_t keyCodeForSdlKey(SDL_Keycode sym, uint16_t mod, bool& numpad);

// The game's 8-bit codes of UTF-8 text: code points in the printable Latin-1
// range (32..126, 160..255) are their own code; others, and malformed bytes,
// are dropped.
std::vector<int32_t> gameCodesForText(const char* utf8);

class EventTranslator {
public:
    // Updates the shell tables for one event. Option is Alt, Command is the
    // Super (GUI) key.
    ShellAction translate(const SDL_Event& event);

    // The Option flag for this cycle: held now, or held when a key went down since the
    // last cycle. The cycle samples the modifiers once, so a quick Option tap (down and
    // up within one cycle) would otherwise reach the game as a plain key.
    // A right Alt that acts as AltGr (it made a character of its own) is not Option.
    uint8_t optionForCycle(uint16_t currentMods) {
        if (!(currentMods & KMOD_RALT)) altGrHeld = false;
        uint16_t alt = currentMods & (altGrHeld ? KMOD_LALT : KMOD_ALT);
        bool option = alt != 0 || optionPressSeen;
        optionPressSeen = false;
        return option ? 1 : 0;
    }

    // Whether the event must wait for the next cycle. A cycle hands the game
    // its keys and clicks as flags, not in their order, so a key pressed just
    // before a click (arm the move order, then place it) would act after the
    // click when a slow frame lets both arrive within one cycle. A click waits
    // behind a key or another click, a key behind a click.
    bool waitsForNextCycle(const SDL_Event& event) const;
    // The cycle has run: what it took no longer holds anything back.
    void endCycle() {
        keyTaken = false;
        clickTaken = false;
    }

private:
    // What the text event that follows a key press is for.
    enum class TextFor : uint8_t {
        Nothing,  // no key press waits: text typed without one (an input method) is pressed once
        Key,      // the press makes a character: the text is its character
        Dropped,  // the press was taken as a key code: its text is dropped
    };
    void keyDown(const SDL_KeyboardEvent& key);
    void keyUp(const SDL_KeyboardEvent& key);
    void textInput(const SDL_TextInputEvent& text);
    // Presses `code` for the physical key `scancode` (held until the key goes up).
    void pressFor(SDL_Scancode scancode, int32_t code, bool repeat);
    // The code each physical key produced when it went down, so that its release
    // matches even when Shift changed in between.
    int16_t pressedCode[SDL_NUM_SCANCODES] = {};
    bool optionPressSeen = false;
    bool altGrHeld = false;
    // The key press the next text event belongs to.
    TextFor pendingText = TextFor::Nothing;
    SDL_Scancode pendingScancode = SDL_SCANCODE_UNKNOWN;
    bool pendingRepeat = false;
    uint16_t pendingMod = 0;
    int32_t pendingCode = -1;           // the key code taken for an Option (Alt) press
    bool pendingOptionWasSeen = false;  // the Option latch before that press
    // What this cycle has taken so far (see waitsForNextCycle).
    bool keyTaken = false;
    bool clickTaken = false;
};

// The quit request turned into a key: sets optionDown and dispatches "Q".
void processQuitKeyCombo();
