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

// Keys whose code is not a character: the control codes (Backspace, Tab,
// Return, Escape, the arrows), Delete and the function keys.
bool makesNoCharacter(int32_t code) { return code >= 0 && (code < 32 || code == 127 || code >= 256); }

bool validScancode(SDL_Scancode scancode) {
    return scancode > SDL_SCANCODE_UNKNOWN && scancode < SDL_NUM_SCANCODES;
}

// The code points of UTF-8 text; a malformed byte is skipped.
std::vector<uint32_t> codePoints(const char* text) {
    std::vector<uint32_t> out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        const unsigned char lead = *p;
        int length = 0;
        uint32_t cp = 0;
        if (lead < 0x80) {
            length = 1;
            cp = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            cp = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            cp = lead & 0x07;
        } else {
            ++p;  // a continuation byte or a byte UTF-8 never uses
            continue;
        }
        int i = 1;
        for (; i < length && (p[i] & 0xC0) == 0x80; ++i) cp = cp << 6 | (p[i] & 0x3F);
        if (i < length) {
            p += i;  // cut short: the next sequence starts at the byte that broke it
            continue;
        }
        p += length;
        const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
        if (!overlong && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) out.push_back(cp);
    }
    return out;
}

bool isGameCharacter(uint32_t cp) { return (cp >= 32 && cp <= 126) || (cp >= 160 && cp <= 255); }

}  // namespace

std::vector<int32_t> gameCodesForText(const char* utf8) {
    std::vector<int32_t> codes;
    if (!utf8) return codes;
    for (uint32_t cp : codePoints(utf8))
        if (isGameCharacter(cp)) codes.push_back(int32_t(cp));
    return codes;
}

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
    // Whatever text follows belongs to this press; unless the press makes a
    // character, the key code stands for it and the text is dropped.
    pendingText = TextFor::Dropped;
    pendingScancode = key.keysym.scancode;
    pendingRepeat = key.repeat != 0;
    pendingCode = -1;
    pendingOptionWasSeen = optionPressSeen;
    pendingMod = key.keysym.mod;
    // Keys pressed with Command (Super) are the window system's, not the game's.
    if (key.keysym.mod & KMOD_GUI) return;
    bool numpad = false;
    int32_t code = keyCodeForSdlKey(key.keysym.sym, key.keysym.mod, numpad);
    if (!numpad && !makesNoCharacter(code) && !(key.keysym.mod & (KMOD_ALT | KMOD_CTRL))) {
        // A character: the text event that follows says which one the layout makes.
        pendingText = TextFor::Key;
        return;
    }
    if (code < 0 || code >= kKeyCodeCount) return;
    if (key.keysym.mod & KMOD_ALT) optionPressSeen = true;
    pendingCode = code;
    uint8_t repeat = key.repeat ? 1 : 0;
    if (validScancode(key.keysym.scancode)) pressedCode[key.keysym.scancode] = static_cast<int16_t>(code + 1);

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
    pendingText = TextFor::Nothing;
    if (!keyUpsAccepted) return;
    bool numpad = false;
    int32_t code = -1;
    if (validScancode(key.keysym.scancode) && pressedCode[key.keysym.scancode] > 0) {
        code = pressedCode[key.keysym.scancode] - 1;
        pressedCode[key.keysym.scancode] = 0;
    } else {
        code = keyCodeForSdlKey(key.keysym.sym, key.keysym.mod, numpad);
        // A character goes up through the code its press recorded; a key that
        // made none (a dead key) has nothing to release.
        if (!makesNoCharacter(code) && !(key.keysym.mod & (KMOD_ALT | KMOD_CTRL))) return;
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

void EventTranslator::pressFor(SDL_Scancode scancode, int32_t code, bool repeat) {
    if (validScancode(scancode)) {
        // Held until the key goes up. A repeat that makes another character
        // (Shift changed while the key was held) lets the old one go.
        const int32_t before = pressedCode[scancode] - 1;
        if (before >= 0 && before != code) keyStateTable[keyReleased][before] = 1;
        pressedCode[scancode] = static_cast<int16_t>(code + 1);
    } else {
        keyStateTable[keyReleased][code] = 1;  // no key to wait for: dispatched once
    }
    keyStateTable[keyNumpad][code] = 0;
    keyStateTable[keyPressed][code] = 1;
    keyStateTable[keyRepeat][code] = repeat ? 1 : 0;
}

void EventTranslator::textInput(const SDL_TextInputEvent& event) {
    const TextFor owner = pendingText;
    pendingText = TextFor::Nothing;
    const std::vector<uint32_t> text = codePoints(event.text);
    if (text.empty()) return;
    if (owner == TextFor::Dropped) {
        // Right Alt alone with a key that makes another character than the key's
        // own: the layout's AltGr, not Option. The character is typed; the
        // Option press taken for the key is withdrawn.
        const bool rightAltOnly = (pendingMod & KMOD_RALT) && !(pendingMod & (KMOD_LALT | KMOD_CTRL | KMOD_GUI));
        if (!rightAltOnly || pendingCode < 0 || text[0] == uint32_t(pendingCode)) return;
        keyStateTable[keyPressed][pendingCode] = 0;
        keyStateTable[keyRepeat][pendingCode] = 0;
        keyStateTable[keyNumpad][pendingCode] = 0;
        if (validScancode(pendingScancode)) pressedCode[pendingScancode] = 0;
        optionPressSeen = pendingOptionWasSeen;
        altGrHeld = true;
    }
    bool first = owner != TextFor::Nothing;
    for (uint32_t cp : text) {
        if (!isGameCharacter(cp)) {
            first = false;
            continue;
        }
        // The key's own character stays pressed while the key is held; any
        // further characters (an input method's) are pressed once.
        pressFor(first ? pendingScancode : SDL_SCANCODE_UNKNOWN, int32_t(cp), first && pendingRepeat);
        first = false;
    }
}

bool EventTranslator::waitsForNextCycle(const SDL_Event& event) const {
    switch (event.type) {
        case SDL_KEYDOWN:
            return clickTaken;
        case SDL_MOUSEBUTTONDOWN:
            return event.button.which != SDL_TOUCH_MOUSEID && (keyTaken || clickTaken);
        default:
            return false;
    }
}

ShellAction EventTranslator::translate(const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN:
            keyTaken = true;
            keyDown(event.key);
            return ShellAction::None;
        case SDL_KEYUP:
            keyUp(event.key);
            return ShellAction::None;
        case SDL_TEXTINPUT:
            textInput(event.text);
            return ShellAction::None;
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.which == SDL_TOUCH_MOUSEID) return ShellAction::None;
            clickTaken = true;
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
