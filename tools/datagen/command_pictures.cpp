/*
 * Paints the command buttons as every pairing of ten signs with four button faces. For each pair a
 * plate is painted first, with its rim, shaded body and a darkened well at the left, and the sign
 * is then drawn over the well in an ink chosen for that face. The signs use fixed pixel
 * coordinates that fit the well, so plate and signs have to be changed together.
 */
#include "command_pictures.h"

#include <cmath>
#include <string>

namespace datagen {

namespace {

const Rgba kCommandRim = rgb(209, 160, 80);
const Rgba kCommandRimBright = rgb(240, 200, 104);
const Rgba kCommandRimDim = rgb(110, 106, 96);

enum class CommandFace { Normal, Rollover, Down, Dim };

// The plate: rim, gradient body, a highlight line unless pressed.
Canvas commandPlate(CommandFace face) {
    // The signs are centred on y 16, which matches a well 24 high starting at 4, so a button
    // height other than 32 would leave them off centre.
    const int w = kCommandButtonWidth, h = kCommandButtonHeight;
    Rgba top = rgb(64, 74, 48), bottom = rgb(30, 36, 22), rim = kCommandRim;
    switch (face) {
        case CommandFace::Rollover: top = rgb(88, 102, 64), bottom = rgb(44, 52, 30), rim = kCommandRimBright; break;
        // Swapping the normal colours puts the dark end on top, which makes the plate look pressed
        // in.
        case CommandFace::Down: std::swap(top, bottom), rim = kCommandRimBright; break;
        case CommandFace::Dim: top = rgb(58, 58, 54), bottom = rgb(36, 36, 34), rim = kCommandRimDim; break;
        case CommandFace::Normal: break;
    }
    Canvas c(w, h, rgb(0, 0, 0, 0));
    // The rim colour fills the whole plate; the body laid over it two pixels further in leaves
    // just a border showing.
    c.roundedRect(0, 0, float(w), float(h), 5, rim);
    Canvas body(w, h, rgb(0, 0, 0, 0));
    body.verticalGradient(0, 0, w, h, top, bottom);
    // The gradient is a plain rectangle, so the mask's alpha supplies the rounded corners. Without
    // it the body would cover the rim at the corners.
    Canvas mask(w, h, rgb(0, 0, 0, 0));
    mask.roundedRect(2, 2, float(w - 2), float(h - 2), 3.5f, rgb(255, 255, 255));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Rgba p = body.at(x, y);
            p.a = mask.at(x, y).a;
            c.blend(x, y, p);
        }
    if (face != CommandFace::Down) c.fillRect(5, 3, w - 5, 4, rgb(255, 255, 255, 36));
    // The sign's well at the left end.
    c.roundedRect(4, 4, 26, float(h - 4), 3, rgb(0, 0, 0, 70));
    return c;
}

// Ten signs, one per picture number, inside the 22 x 24 well at (4, 4).
void drawCommandSign(Canvas& c, int number, Rgba ink) {
    // The centre of the well: 4 + 22 / 2 across and 4 + 24 / 2 down.
    const float cx = 15.0f, cy = 16.0f;
    switch (number) {
        case 0:  // a plain arrow: move
            c.line(7, cy, 21, cy, 2.5f, ink);
            // The head's base at x 17 overlaps the shaft, which ends at 21, so no gap can open
            // between them.
            c.fillPolygon({{17, cy - 5}, {24, cy}, {17, cy + 5}}, ink);
            break;
        case 1:  // double chevrons: fast
            for (float dx : {0.0f, 7.0f}) {
                c.line(8 + dx, cy - 6, 14 + dx, cy, 2.2f, ink);
                c.line(14 + dx, cy, 8 + dx, cy + 6, 2.2f, ink);
            }
            break;
        case 2:  // a crosshair: target
            c.ring(cx, cy, 7, 1.6f, ink);
            c.line(cx - 10, cy, cx + 10, cy, 1.4f, ink);
            c.line(cx, cy - 10, cx, cy + 10, 1.4f, ink);
            break;
        case 3:  // three men: the squad
            for (float dx : {-6.0f, 0.0f, 6.0f}) {
                c.fillCircle(cx + dx, cy - 4, 2.4f, ink);
                // Bodies are 4 pixels wide and stand 6 apart, which leaves 2 clear pixels between
                // neighbours.
                c.fillRect(int(cx + dx - 2), int(cy - 1), int(cx + dx + 2), int(cy + 7), ink);
            }
            break;
        case 4: {  // a sector from its apex: cover an arc
            // The apex lies at x 8 and the arc reaches x 23, inside the well. Ten steps of 0.14
            // radians span exactly -0.7 to 0.7, so a new half angle needs a new step too.
            const float ax = cx - 7, r = 15.0f, half = 0.7f;
            for (int i = 0; i < 10; ++i) {
                const float a0 = -half + 0.14f * float(i), a1 = a0 + 0.14f;
                c.line(ax + r * std::cos(a0), cy + r * std::sin(a0), ax + r * std::cos(a1), cy + r * std::sin(a1),
                       2.0f, ink);
            }
            for (float a : {-half, half}) c.line(ax, cy, ax + r * std::cos(a), cy + r * std::sin(a), 1.4f, ink);
            break;
        }
        case 5:  // a lightning stroke: assault
            c.fillPolygon({{17, 5}, {8, 18}, {14, 18}, {11, 28}, {22, 13}, {16, 13}}, ink);
            break;
        case 6:  // a puff: smoke
            c.fillCircle(cx - 4, cy + 3, 4.5f, ink);
            c.fillCircle(cx + 3, cy + 1, 5.5f, ink);
            c.fillCircle(cx, cy - 5, 4.0f, ink);
            break;
        case 7:  // a clock: pause and time
            c.ring(cx, cy, 8, 1.8f, ink);
            c.line(cx, cy, cx, cy - 6, 1.6f, ink);
            c.line(cx, cy, cx + 4, cy + 2, 1.6f, ink);
            break;
        case 8:  // an eye: face, hide, look
            c.ring(cx, cy, 3, 2.0f, ink);
            c.line(cx - 9, cy, cx - 3, cy - 5, 1.6f, ink);
            c.line(cx - 3, cy - 5, cx + 3, cy - 5, 1.6f, ink);
            c.line(cx + 3, cy - 5, cx + 9, cy, 1.6f, ink);
            c.line(cx - 9, cy, cx - 3, cy + 5, 1.6f, ink);
            c.line(cx - 3, cy + 5, cx + 3, cy + 5, 1.6f, ink);
            c.line(cx + 3, cy + 5, cx + 9, cy, 1.6f, ink);
            break;
        // Of the numbers the caller passes, only 9 lands here; any number without a case of its
        // own would get the same cross.
        default:  // a cross: everything else
            c.fillRect(int(cx - 2), int(cy - 8), int(cx + 2), int(cy + 8), ink);
            c.fillRect(int(cx - 8), int(cy - 2), int(cx + 8), int(cy + 2), ink);
            break;
    }
}

}  // namespace

std::vector<NamedPicture> commandButtonPictures() {
    std::vector<NamedPicture> out;
    // The suffixes bring their own leading space, because the name is joined without one: "command
    // 3 rollover".
    const struct {
        const char* suffix;
        CommandFace face;
        Rgba ink;
    } faces[] = {
        {"", CommandFace::Normal, rgb(236, 214, 150)},
        {" rollover", CommandFace::Rollover, rgb(255, 236, 170)},
        {" down", CommandFace::Down, rgb(255, 220, 120)},
        {" dim", CommandFace::Dim, rgb(120, 116, 106)},
    };
    // Gives 40 pictures, with the four faces of one number next to each other.
    for (int n = 0; n <= 9; ++n)
        for (const auto& f : faces) {
            Canvas c = commandPlate(f.face);
            drawCommandSign(c, n, f.ink);
            out.push_back({"command " + std::to_string(n) + f.suffix, std::move(c), true});
        }
    return out;
}

}  // namespace datagen
