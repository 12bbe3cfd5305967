#include "control_panel_pictures.h"

#include <string>

#include "screen_pictures.h"

namespace datagen {

namespace {

const Rgba kPanelBrass = rgb(209, 160, 80);
const Rgba kPanelBrassLight = rgb(240, 200, 104);
const Rgba kPanelDimRim = rgb(110, 106, 96);

enum class Face { Normal, Rollover, Down, Dim };

struct FaceLook {
    const char* suffix;
    Face face;
    Rgba ink;
};
constexpr int kFaceCount = 4;
const FaceLook kFaces[kFaceCount] = {
    {"", Face::Normal, rgb(236, 214, 150)},
    {" rollover", Face::Rollover, rgb(255, 236, 170)},
    {" down", Face::Down, rgb(255, 220, 120)},
    {" dim", Face::Dim, rgb(120, 116, 106)},
};

// The plate of a sign button in the HUD's olive, or in the given colours.
Canvas plate(int w, int h, Face face, ButtonColours normal, ButtonColours bright) {
    switch (face) {
        case Face::Rollover: return styledButton(w, h, bright.top, bright.bottom, kPanelBrassLight, false);
        case Face::Down: return styledButton(w, h, normal.top, normal.bottom, kPanelBrassLight, true);
        case Face::Dim: return styledButton(w, h, rgb(62, 62, 58), rgb(38, 38, 36), kPanelDimRim, false);
        case Face::Normal: break;
    }
    return styledButton(w, h, normal.top, normal.bottom, kPanelBrass, false);
}

const ButtonColours kOlive = {rgb(72, 84, 54), rgb(30, 36, 22)};
const ButtonColours kOliveBright = {rgb(98, 114, 72), rgb(44, 52, 30)};

// The signs, drawn into a w x h plate; one unit is a pixel. The pressed face
// moves the sign a pixel right and down, as the label of a pressed button moves.
enum class Sign { Pause, Halt, Evade, Rewind, RewindFull, FastForward, Play, Go, Selector };

void drawSign(Canvas& c, Sign sign, Rgba ink, int shift) {
    const float w = float(c.width()), h = float(c.height());
    const float cx = w / 2 + float(shift), cy = h / 2 + float(shift);
    switch (sign) {
        case Sign::Pause:  // two bars: wait until told
            c.fillRect(int(cx - 5), int(cy - 5), int(cx - 2), int(cy + 5), ink);
            c.fillRect(int(cx + 2), int(cy - 5), int(cx + 5), int(cy + 5), ink);
            break;
        case Sign::Halt:  // a square: stop where you are
            c.fillRect(int(cx - 5), int(cy - 5), int(cx + 5), int(cy + 5), ink);
            break;
        case Sign::Evade:  // a bent arrow turning away
            c.line(cx - 6, cy + 4, cx, cy + 4, 2.2f, ink);
            c.line(cx, cy + 4, cx + 3, cy - 2, 2.2f, ink);
            c.fillPolygon({{cx - 1, cy - 2}, {cx + 7, cy - 2}, {cx + 3, cy - 7}}, ink);
            break;
        case Sign::Rewind:  // two triangles pointing left
            for (float dx : {-8.0f, 0.0f}) c.fillPolygon({{cx + dx + 8, cy - 7}, {cx + dx, cy}, {cx + dx + 8, cy + 7}}, ink);
            break;
        case Sign::RewindFull:  // a bar and a triangle pointing left: back to the turn's start
            c.fillRect(int(cx - 9), int(cy - 7), int(cx - 6), int(cy + 7), ink);
            c.fillPolygon({{cx + 6, cy - 7}, {cx - 5, cy}, {cx + 6, cy + 7}}, ink);
            break;
        case Sign::FastForward:  // two triangles pointing right
            for (float dx : {-8.0f, 0.0f}) c.fillPolygon({{cx + dx, cy - 7}, {cx + dx + 8, cy}, {cx + dx, cy + 7}}, ink);
            break;
        case Sign::Play:  // one triangle pointing right
            c.fillPolygon({{cx - 5, cy - 8}, {cx + 7, cy}, {cx - 5, cy + 8}}, ink);
            break;
        case Sign::Go:  // a broad arrow: end the phase
            c.fillRect(int(cx - 13), int(cy - 4), int(cx + 2), int(cy + 4), ink);
            c.fillPolygon({{cx + 1, cy - 10}, {cx + 14, cy}, {cx + 1, cy + 10}}, ink);
            break;
        case Sign::Selector:  // the selector's label is drawn by the game; a small lamp at the top
            c.fillCircle(cx, 4.0f + float(shift), 1.6f, ink);
            break;
    }
}

void addSignButton(std::vector<NamedPicture>& out, const std::string& name, int w, int h, Sign sign,
                   ButtonColours normal = kOlive, ButtonColours bright = kOliveBright) {
    for (const FaceLook& f : kFaces) {
        Canvas c = plate(w, h, f.face, normal, bright);
        drawSign(c, sign, f.ink, f.face == Face::Down ? 1 : 0);
        out.push_back({name + f.suffix, std::move(c), true});
    }
}

// A recessed well; x and y from the lower-left corner, as the panel places its widgets.
void well(Canvas& c, int x, int y, int w, int h, Rgba fill) {
    const int top = c.height() - y - h;
    c.roundedRect(float(x), float(top), float(x + w), float(top + h), 4, fill);
    c.roundedFrame(float(x), float(top), float(x + w), float(top + h), 4, 1, rgb(120, 96, 56, 170));
}

// The panel: the HUD's olive plate under a brass rim, with wells under the
// command pages, the caption, the quick orders, the replay buttons, the go
// button and the clock. The network form carries a red stripe along its top,
// so a player sees at a glance that the other side is a person.
Canvas panelBackground(bool network) {
    const int w = kControlPanelWidth, h = kControlPanelHeight;
    Canvas c(w, h, rgb(20, 24, 16));
    c.verticalGradient(0, 0, w, h, rgb(50, 58, 40), rgb(18, 22, 14));
    c.grain(0, 0, w, h, 3, network ? 31u : 29u);
    c.roundedFrame(1, 1, float(w - 1), float(h - 1), 5, 2, kPanelBrass);
    well(c, 5, 28, 241, 107, rgb(10, 12, 8, 200));     // command pages and the high-level area
    well(c, 20, 132, 80, 24, rgb(10, 12, 8, 150));     // pause, halt, evade
    well(c, 120, 131, 108, 24, rgb(10, 12, 8, 150));   // command-group selectors
    well(c, 246, 78, 70, 70, rgb(10, 12, 8, 170));  // replay buttons
    well(c, 264, 40, 52, 38, rgb(10, 12, 8, 170));  // go
    well(c, 252, 4, 64, 26, rgb(0, 0, 0, 220));        // the clock
    c.fillRect(250, h - 33, 316, h - 32, rgb(209, 160, 80, 110));
    if (network) c.fillRect(8, 3, w - 8, 5, rgb(170, 40, 30, 220));
    return c;
}

}  // namespace

std::vector<NamedPicture> controlPanelPictures() {
    std::vector<NamedPicture> out;
    out.push_back({"control panel background rt", panelBackground(false), false});
    out.push_back({"control panel background tb", panelBackground(true), false});
    const ButtonColours orange = {rgb(176, 104, 36), rgb(96, 50, 16)};
    const ButtonColours orangeBright = {rgb(210, 132, 52), rgb(120, 64, 22)};
    addButtonStyle(out, "medium orange button", 100, 20, orange, orangeBright);
    addButtonStyle(out, "small orange button", 76, 23, orange, orangeBright);
    addSignButton(out, "command group selector", 22, 20, Sign::Selector);
    addSignButton(out, "pause", 22, 20, Sign::Pause);
    addSignButton(out, "halt", 22, 20, Sign::Halt, {rgb(150, 50, 36), rgb(70, 20, 14)},
                  {rgb(184, 70, 50), rgb(96, 30, 20)});
    addSignButton(out, "evade", 22, 20, Sign::Evade);
    const ButtonColours green = {rgb(70, 120, 50), rgb(26, 56, 20)};
    const ButtonColours greenBright = {rgb(100, 160, 70), rgb(40, 80, 30)};
    addSignButton(out, "go button", 48, 34, Sign::Go, green, greenBright);
    // The blinking face lights the whole plate.
    addSignButton(out, "go button blink", 48, 34, Sign::Go, {rgb(150, 220, 90), rgb(60, 130, 40)},
                  {rgb(180, 240, 120), rgb(80, 150, 50)});
    addSignButton(out, "rewind button", 36, 30, Sign::Rewind);
    addSignButton(out, "rewind full button", 36, 30, Sign::RewindFull);
    addSignButton(out, "fast forward button", 28, 30, Sign::FastForward);
    addSignButton(out, "play button", 28, 30, Sign::Play);
    addSignButton(out, "play button active", 28, 30, Sign::Play, green, greenBright);
    addSignButton(out, "play button when paused", 28, 30, Sign::Pause, {rgb(160, 120, 40), rgb(80, 56, 18)},
                  {rgb(196, 150, 56), rgb(100, 72, 24)});
    return out;
}

}  // namespace datagen
