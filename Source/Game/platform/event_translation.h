// Turns SDL's key, mouse, wheel, focus and quit events into the shell's key
// tables and mouse flags (app/shell_state.h). Pure apart from those tables and
// its own small state, so it can be driven by hand-made events in tests.
#pragma once

#include <SDL.h>

#include <cstdint>

// What the caller has to do after an event was translated.
enum class ShellAction {
    None,
    Quit,        // the window manager asked to close: the game receives Option-Q
    Activate,    // the window gained the keyboard focus
    Deactivate,  // the window lost it
};

// The key code of an SDL key (-1 for none): characters below 255 (shifted as
// Shift and Caps Lock make them), 8 Backspace, 127 Delete, 28..31 the arrows,
// 256..267 F1..F12, the keypad "+" as 61. `numpad` tells a keypad key.
int32_t keyCodeForSdlKey(SDL_Keycode sym, uint16_t mod, bool& numpad);

class EventTranslator {
public:
    // Updates the shell tables for one event. Option is Alt, Command is the
    // Super (GUI) key.
    ShellAction translate(const SDL_Event& event);

    // The Option flag for this cycle: held now, or held when a key went down since the
    // last cycle. The cycle samples the modifiers once, so a quick Option tap (down and
    // up within one cycle) would otherwise reach the game as a plain key.
    uint8_t optionForCycle(uint16_t currentMods) {
        bool option = (currentMods & KMOD_ALT) != 0 || optionPressSeen;
        optionPressSeen = false;
        return option ? 1 : 0;
    }

private:
    void keyDown(const SDL_KeyboardEvent& key);
    void keyUp(const SDL_KeyboardEvent& key);
    // The code each physical key produced when it went down, so that its release
    // matches even when Shift changed in between.
    int16_t pressedCode[SDL_NUM_SCANCODES] = {};
    bool optionPressSeen = false;
};

// The quit request turned into a key: sets optionDown and dispatches "Q".
void processQuitKeyCombo();
