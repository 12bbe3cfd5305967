#include "platform/event_translation.h"

#include "app/frame_step.h"
#include "app/shell_state.h"

namespace {

// The US layout's shifted characters of the unshifted ones.
char shiftedCharacter(int32_t c) {
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 32);
    switch (c) {
        case '1': return '!';
        case '2': return '@';
        case '3': return '#';
        case '4': return '$';
        case '5': return '%';
        case '6': return '^';
        case '7': return '&';
        case '8': return '*';
        case '9': return '(';
        case '0': return ')';
        case '-': return '_';
        case '=': return '+';
        case '[': return '{';
        case ']': return '}';
        case '\\': return '|';
        case ';': return ':';
        case '\'': return '"';
        case ',': return '<';
        case '.': return '>';
        case '/': return '?';
        case '`': return '~';
        default: return static_cast<char>(c);
    }
}

bool isSpecialKey(int32_t code) {
    return (code >= kKeyLeft && code <= kKeyDown) || code >= kKeyF1 || code == kKeyForwardDelete;
}

}  // namespace

int32_t keyCodeForSdlKey(SDL_Keycode sym, uint16_t mod, bool& numpad) {
    numpad = false;
    switch (sym) {
        case SDLK_BACKSPACE: return kKeyBackspace;
        case SDLK_DELETE: return kKeyForwardDelete;
        case SDLK_LEFT: return kKeyLeft;
        case SDLK_RIGHT: return kKeyRight;
        case SDLK_UP: return kKeyUp;
        case SDLK_DOWN: return kKeyDown;
        default: break;
    }
    if (sym >= SDLK_F1 && sym <= SDLK_F12) return kKeyF1 + (sym - SDLK_F1);

    numpad = true;
    switch (sym) {
        case SDLK_KP_PLUS: return '=';  // the keypad "+" counts as "="
        case SDLK_KP_MINUS: return '-';
        case SDLK_KP_MULTIPLY: return '*';
        case SDLK_KP_DIVIDE: return '/';
        case SDLK_KP_PERIOD: return '.';
        case SDLK_KP_EQUALS: return '=';
        case SDLK_KP_ENTER: return kKeyReturn;
        case SDLK_KP_0: return '0';
        default: break;
    }
    if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9) return '1' + (sym - SDLK_KP_1);
    numpad = false;

    if (sym < 0 || sym >= 255) return -1;
    int32_t c = sym;
    bool shift = (mod & KMOD_SHIFT) != 0;
    bool caps = (mod & KMOD_CAPS) != 0;
    if (c >= 'a' && c <= 'z') {
        if (shift != caps) c -= 32;
    } else if (shift) {
        c = static_cast<unsigned char>(shiftedCharacter(c));
    }
    return c;
}

void EventTranslator::keyDown(const SDL_KeyboardEvent& key) {
    // Keys pressed with Command (Super) are the window system's, not the game's.
    if (key.keysym.mod & KMOD_GUI) return;
    bool numpad = false;
    int32_t code = keyCodeForSdlKey(key.keysym.sym, key.keysym.mod, numpad);
    if (code < 0 || code >= kKeyCodeCount) return;
    if (key.keysym.mod & KMOD_ALT) optionPressSeen = true;
    uint8_t repeat = key.repeat ? 1 : 0;
    if (key.keysym.scancode > SDL_SCANCODE_UNKNOWN && key.keysym.scancode < SDL_NUM_SCANCODES)
        pressedCode[key.keysym.scancode] = static_cast<int16_t>(code + 1);

    if (isSpecialKey(code) || code == kKeyBackspace) {
        keyStateTable[keyPressed][code] = 1;
        keyStateTable[keyRepeat][code] = repeat;
        if (code == kKeyBackspace && (key.keysym.mod & KMOD_CTRL)) {
            keyStateTable[keyPressed][kKeyForwardDelete] = 1;
            keyStateTable[keyRepeat][kKeyForwardDelete] = repeat;
        }
        return;
    }
    keyStateTable[keyNumpad][code] = numpad ? 1 : 0;
    keyStateTable[keyPressed][code] = 1;
    keyStateTable[keyRepeat][code] = repeat;
}

void EventTranslator::keyUp(const SDL_KeyboardEvent& key) {
    if (!keyUpsAccepted) return;
    bool numpad = false;
    int32_t code = -1;
    if (key.keysym.scancode > SDL_SCANCODE_UNKNOWN && key.keysym.scancode < SDL_NUM_SCANCODES &&
        pressedCode[key.keysym.scancode] > 0) {
        code = pressedCode[key.keysym.scancode] - 1;
        pressedCode[key.keysym.scancode] = 0;
    } else {
        code = keyCodeForSdlKey(key.keysym.sym, key.keysym.mod, numpad);
    }
    if (code < 0 || code >= kKeyCodeCount) return;
    uint8_t repeat = key.repeat ? 1 : 0;

    if (code == kKeyBackspace) {
        keyStateTable[keyPressed][kKeyBackspace] = 0;
        keyStateTable[keyRepeat][kKeyBackspace] = repeat;
        if (key.keysym.mod & KMOD_CTRL) {
            keyStateTable[keyPressed][kKeyForwardDelete] = 0;
            keyStateTable[keyRepeat][kKeyForwardDelete] = repeat;
        }
        return;
    }
    if (code >= kKeyF1 || code == kKeyForwardDelete) {
        keyStateTable[keyPressed][code] = 0;
        keyStateTable[keyRepeat][code] = repeat;
        return;
    }
    // Arrows and characters: dispatched once more by the next cycle, then cleared.
    keyStateTable[keyRepeat][code] = repeat;
    keyStateTable[keyReleased][code] = 1;
}

ShellAction EventTranslator::translate(const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN:
            keyDown(event.key);
            return ShellAction::None;
        case SDL_KEYUP:
            keyUp(event.key);
            return ShellAction::None;
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.which == SDL_TOUCH_MOUSEID) return ShellAction::None;
            if (event.button.button == SDL_BUTTON_LEFT) {
                if (SDL_GetModState() & KMOD_GUI) {
                    // A Command-click is a right press.
                    rightDownFlag = 1;
                    commandClickFlag = 1;
                } else {
                    commandClickFlag = 0;
                    if (event.button.clicks == 2) {
                        leftClickFlag = 0;
                        doubleClickFlag = 1;
                    } else {
                        leftClickFlag = 1;
                    }
                }
            } else if (event.button.button == SDL_BUTTON_RIGHT) {
                rightDownFlag = 1;
            }
            return ShellAction::None;
        case SDL_MOUSEBUTTONUP:
            if (event.button.which == SDL_TOUCH_MOUSEID) return ShellAction::None;
            if (event.button.button == SDL_BUTTON_LEFT) {
                if (commandClickFlag)
                    rightUpFlag = 1;
                else
                    leftUpFlag = 1;
            } else if (event.button.button == SDL_BUTTON_RIGHT) {
                rightUpFlag = 1;
            }
            return ShellAction::None;
        case SDL_MOUSEWHEEL: {
#if SDL_VERSION_ATLEAST(2, 0, 18)
            float dy = event.wheel.preciseY;
#else
            float dy = static_cast<float>(event.wheel.y);
#endif
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) dy = -dy;
            // Replaces, never adds: only the last scroll of a cycle counts.
            wheelDelta = static_cast<int32_t>(2.0f * dy);
            return ShellAction::None;
        }
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) return ShellAction::Activate;
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) return ShellAction::Deactivate;
            return ShellAction::None;
        case SDL_QUIT:
            return ShellAction::Quit;
        default:
            return ShellAction::None;
    }
}

void processQuitKeyCombo() {
    optionDown = 1;
    dispatchKey('Q', false, false);
}
