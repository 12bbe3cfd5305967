/*
 * Paints the panels, buttons, bars and marks of the front-end screens in code, from a small
 * palette of brass and near-black. Each painter builds a canvas from back to front and returns it
 * by value, sharing nothing with the others but the colour constants. frontEndScreenPictures calls
 * them and collects entries of a name, a canvas and an alpha flag, while addButtonStyle appends
 * its four faces straight to the same list. The names are the keys of the result, so a changed
 * name is a different picture.
 */
#include "screen_pictures.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace datagen {

namespace {

const Rgba kScreenNight = rgb(16, 19, 14);
const Rgba kScreenOlive = rgb(38, 44, 30);
const Rgba kScreenBrass = rgb(209, 160, 80);
const Rgba kScreenBrassLight = rgb(240, 200, 104);

// A dark map-table panel with a brass frame.
Canvas screenPanel(int w, int h, float seed) {
    Canvas c(w, h, kScreenNight);
    c.verticalGradient(0, 0, w, h, rgb(40, 46, 32), rgb(12, 14, 10));
    for (int y = 0; y < h; y += 48) c.fillRect(0, y, w, y + 1, rgb(200, 190, 140, 16));
    for (int x = 0; x < w; x += 48) c.fillRect(x, 0, x + 1, h, rgb(200, 190, 140, 16));
    c.radialGradient(w * 0.5f, h * 0.5f, float(std::max(w, h)), rgb(0, 0, 0, 0), rgb(0, 0, 0, 140), false);
    // The product is cut to a whole number, so 0.3 gives grain seed 30, and panels whose seeds
    // differ by less than 0.01 can end up with the same grain.
    c.grain(0, 0, w, h, 3, uint32_t(seed * 100));
    // Drawn last, so that neither the darkening nor the grain dulls the brass.
    c.roundedFrame(1, 1, float(w - 1), float(h - 1), 6, 3, kScreenBrass);
    return c;
}

// The list screen: the file list on the left, the details on the right. Rows
// are counted from the top of the picture.
Canvas loadGameBackground() {
    Canvas c = screenPanel(1024, 768, 0.3f);
    // The box edges below are heights above the bottom edge; subtracting them from H turns them
    // into rows. The list runs from row 768 - 552 = 216 to 768 - 228 = 540.
    const int H = 768;
    c.roundedRect(160, float(H - 552), 500, float(H - 228), 6, rgb(10, 12, 9, 220));      // list
    c.roundedFrame(160, float(H - 552), 500, float(H - 228), 6, 2, kScreenBrass);
    c.roundedRect(516, float(H - 570), 840, float(H - 340), 6, rgb(10, 12, 9, 200));     // details
    c.roundedFrame(516, float(H - 570), 840, float(H - 340), 6, 2, kScreenBrass);
    c.fillRect(200, H - 586, 824, H - 585, rgb(209, 160, 80, 160));                      // under the title
    return c;
}

Canvas selectorRing() {
    Canvas c(330, 15, rgb(0, 0, 0, 0));
    c.roundedFrame(0.5f, 0.5f, 329.5f, 14.5f, 4, 1.5f, kScreenBrassLight);
    c.roundedRect(2, 2, 328, 13, 3, rgb(240, 200, 104, 40));
    return c;
}

Canvas deleteMark() {
    Canvas c(12, 12, rgb(0, 0, 0, 0));
    // The strokes end 2 pixels from the edge, which leaves room for half their width of 2.5.
    c.line(2, 2, 10, 10, 2.5f, rgb(220, 50, 40));
    c.line(2, 10, 10, 2, 2.5f, rgb(220, 50, 40));
    return c;
}

Canvas progressBar(int w, int h, Rgba colour) {
    Canvas c(w, h, rgb(0, 0, 0, 0));
    // The top is the colour mixed a quarter of the way to white, the bottom 35% of the way to
    // black: red 180 runs from about 199 down to 117.
    c.verticalGradient(0, 0, w, h, mix(colour, rgb(255, 255, 255), 0.25f), mix(colour, rgb(0, 0, 0), 0.35f));
    return c;
}

// A piece of the popup frame; the brass line runs along its outer sides only
// (rows counted from the top of the picture).
struct PopupSides {
    // Callers fill this by position, so the order matters: {true, false, false, true} means top
    // and right.
    bool top, bottom, left, right;
};
Canvas popupPiece(PopupSides sides) {
    Canvas c(9, 9, rgb(44, 50, 36));
    // Each line is 2 of the 9 pixels thick. Where two meet in a corner they overlap in the same
    // colour, so the drawing order makes no difference.
    if (sides.top) c.fillRect(0, 0, 9, 2, kScreenBrass);
    if (sides.bottom) c.fillRect(0, 7, 9, 9, kScreenBrass);
    if (sides.left) c.fillRect(0, 0, 2, 9, kScreenBrass);
    if (sides.right) c.fillRect(7, 0, 9, 9, kScreenBrass);
    return c;
}

Canvas popupArrow(Rgba colour) {
    Canvas c(11, 8, rgb(0, 0, 0, 0));
    c.fillPolygon({{1, 1}, {10, 1}, {5.5f, 7}}, colour);
    return c;
}

}  // namespace

// A button face of one style: rim, gradient body, highlight.
Canvas styledButton(int w, int h, Rgba top, Rgba bottom, Rgba rim, bool pressed) {
    Canvas c(w, h, rgb(0, 0, 0, 0));
    // The rim colour fills the whole rounded shape first; the face laid over it is 2 pixels
    // smaller on each side, and what stays uncovered is the rim.
    c.roundedRect(0, 0, float(w), float(h), 5, rim);
    Canvas face(w, h, rgb(0, 0, 0, 0));
    face.verticalGradient(0, 0, w, h, pressed ? bottom : top, pressed ? top : bottom);
    // The gradient fills a plain rectangle, so the rounded outline of the face is drawn on a
    // canvas of its own and used as a stencil.
    Canvas mask(w, h, rgb(0, 0, 0, 0));
    mask.roundedRect(2, 2, float(w - 2), float(h - 2), 3.5f, rgb(255, 255, 255));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Rgba f = face.at(x, y);
            // The mask's alpha replaces the gradient's own, so any transparency in top or bottom
            // is lost. Where the mask is empty, the blend leaves the rim as it was.
            f.a = mask.at(x, y).a;
            c.blend(x, y, f);
        }
    // Row 3 is the second row inside the rim; the 5 pixels left out at each end keep the line off
    // the rounded corners.
    if (!pressed) c.fillRect(5, 3, w - 5, 4, rgb(255, 255, 255, 40));
    return c;
}

// The plain name is the resting face. The pressed face reuses the normal colours, which
// styledButton turns upside down, and borrows the light rim of the rollover face.
void addButtonStyle(std::vector<NamedPicture>& out, const std::string& name, int w, int h, ButtonColours normal,
                    ButtonColours bright) {
    out.push_back({name, styledButton(w, h, normal.top, normal.bottom, kScreenBrass, false), true});
    out.push_back({name + " rollover", styledButton(w, h, bright.top, bright.bottom, kScreenBrassLight, false), true});
    out.push_back({name + " down", styledButton(w, h, normal.top, normal.bottom, kScreenBrassLight, true), true});
    // The dim face ignores both colour pairs, so it is the same grey in every style.
    out.push_back({name + " dim", styledButton(w, h, rgb(62, 62, 58), rgb(38, 38, 36), rgb(110, 106, 96), false), true});
}

std::vector<NamedPicture> frontEndScreenPictures() {
    std::vector<NamedPicture> out;
    // Name and canvas are taken by value and moved on, so a freshly painted picture reaches the
    // list without a copy of its pixels.
    auto add = [&](std::string name, Canvas pic, bool alpha) { out.push_back({std::move(name), std::move(pic), alpha}); };

    // The three green styles share their colours and differ only in size; change them together to
    // keep them matching.
    addButtonStyle(out, "medium green button", 77, 24, {rgb(70, 96, 50), rgb(30, 46, 22)},
                   {rgb(96, 128, 68), rgb(44, 64, 32)});
    addButtonStyle(out, "small green button", 62, 20, {rgb(70, 96, 50), rgb(30, 46, 22)},
                   {rgb(96, 128, 68), rgb(44, 64, 32)});
    addButtonStyle(out, "large orange button", 120, 30, {rgb(176, 104, 36), rgb(96, 50, 16)},
                   {rgb(210, 132, 52), rgb(120, 64, 22)});
    addButtonStyle(out, "huge green button", 200, 36, {rgb(70, 96, 50), rgb(30, 46, 22)},
                   {rgb(96, 128, 68), rgb(44, 64, 32)});

    add("load game screen background", loadGameBackground(), false);
    add("load game screen selector ring", selectorRing(), true);
    add("delete save game", deleteMark(), true);
    add("main options screen background", screenPanel(1024, 768, 0.7f), false);
    add("network host screen background", screenPanel(592, 338, 1.1f), false);
    add("network join screen background", screenPanel(592, 338, 1.3f), false);
    add("network join connecting screen background", screenPanel(592, 338, 1.7f), false);
    add("action progress view background", screenPanel(411, 70, 2.1f), false);
    // The bar is 16 pixels narrower than the 411 pixel panel above, which leaves 8 on each side
    // when centred.
    add("action progress view bar", progressBar(395, 12, rgb(180, 40, 30)), false);
    add("black backer", Canvas(500, 160, rgb(0, 0, 0, 170)), true);
    add("load progress bar dim", progressBar(334, 36, rgb(60, 30, 26)), false);
    add("load progress screen red bar", progressBar(320, 26, rgb(190, 40, 28)), false);

    add("popup ur", popupPiece({true, false, false, true}), false);
    add("popup ul", popupPiece({true, false, true, false}), false);
    add("popup ll", popupPiece({false, true, true, false}), false);
    add("popup lr", popupPiece({false, true, false, true}), false);
    add("popup right", popupPiece({false, false, false, true}), false);
    add("popup top", popupPiece({true, false, false, false}), false);
    add("popup left", popupPiece({false, false, true, false}), false);
    add("popup bottom", popupPiece({false, true, false, false}), false);
    // All three pieces have the same height and the same translucent brass, so they can be set
    // side by side without a visible seam.
    add("popup highlight left", Canvas(4, 14, rgb(209, 160, 80, 120)), true);
    add("popup highlight", Canvas(8, 14, rgb(209, 160, 80, 120)), true);
    add("popup highlight right", Canvas(4, 14, rgb(209, 160, 80, 120)), true);
    add("popup arrow white", popupArrow(rgb(240, 236, 220)), true);
    add("popup arrow gray", popupArrow(rgb(120, 120, 112)), true);
    const Rgba markColours[3] = {rgb(210, 60, 40), rgb(230, 190, 60), rgb(110, 210, 90)};
    // State 0 is a red cross, 1 a yellow tick and 2 a green tick. The names count from 1, so the
    // cross is "victory check mark 1".
    for (int state = 0; state < 3; ++state) {
        Canvas mark(24, 24, rgb(0, 0, 0, 0));
        if (state == 0) {
            mark.line(5, 5, 19, 19, 3.5f, markColours[0]);
            mark.line(5, 19, 19, 5, 3.5f, markColours[0]);
        } else {
            // Both strokes of the tick share the point (10, 19), which closes the corner.
            mark.line(4, 13, 10, 19, 3.5f, markColours[state]);
            mark.line(10, 19, 20, 5, 3.5f, markColours[state]);
        }
        add("victory check mark " + std::to_string(state + 1), mark, true);
    }
    // The two triangles mirror each other about x = 12, the middle of the picture.
    for (int right = 0; right < 2; ++right) {
        Canvas arrow(24, 24, rgb(0, 0, 0, 0));
        if (right)
            arrow.fillPolygon({{4, 4}, {20, 12}, {4, 20}}, kScreenBrassLight);
        else
            arrow.fillPolygon({{20, 4}, {4, 12}, {20, 20}}, kScreenBrassLight);
        add(right ? "victory arrow right" : "victory arrow left", arrow, true);
    }
    // The lambda is called on the spot. Both lights use the same centre, radius and colour, so
    // swapping one for the other does not shift the lamp.
    add("module light", [] {
        Canvas c(20, 20, rgb(0, 0, 0, 0));
        c.fillCircle(10, 10, 7, rgb(120, 220, 110));
        return c;
    }(), true);
    add("module hollow light", [] {
        Canvas c(20, 20, rgb(0, 0, 0, 0));
        c.ring(10, 10, 7, 2, rgb(120, 220, 110));
        return c;
    }(), true);
    return out;
}

}  // namespace datagen
