/*
 * Paints the menus' backgrounds, button faces, icons, light effects and mouse cursors with shapes
 * and per-pixel formulas, and returns them as a list of named pictures. interfacePictures puts the
 * list together: it calls a builder for each picture, which makes its own canvas, paints it from
 * back to front and hands it back. The builders share drawing helpers, colours and fonts but no
 * changing state. The cursor table supplies names and hot spots, and an entry's position in it
 * picks the drawing.
 */
#include "images.h"

#include <algorithm>
#include <cmath>

namespace datagen {

namespace {

// One palette for every screen: dark olive field colours with brass accents.
const Rgba kNight = rgb(16, 19, 14);
const Rgba kOliveDark = rgb(38, 44, 30);
const Rgba kOlive = rgb(78, 88, 56);
const Rgba kKhaki = rgb(182, 170, 126);
const Rgba kBrass = rgb(209, 160, 80);
const Rgba kBrassLight = rgb(240, 200, 104);
const Rgba kRed = rgb(150, 38, 28);
const Rgba kBlue = rgb(36, 66, 132);

// These strings are built during static initialisation, so interfacePictures must not be called
// from another file's static initialiser, where they may still be unbuilt.
const std::string kSerifBold = fontPath("DejaVuSerif-Bold.ttf");
const std::string kSans = fontPath("DejaVuSans.ttf");
const std::string kSansBold = fontPath("DejaVuSans-Bold.ttf");

// A smooth terrain-like height field for the map backdrops.
float terrainHeight(float x, float y, float seed) {
    // The amplitudes add up to 1.13, which bounds the height either way. The seed shifts only the
    // first three waves; the last is the same on every map.
    return 0.55f * std::sin(x * 0.011f + seed) * std::cos(y * 0.013f - seed * 0.7f) +
           0.30f * std::sin((x + y) * 0.021f + seed * 1.3f) +
           0.20f * std::cos(x * 0.034f - y * 0.017f + seed * 2.1f) +
           0.08f * std::sin(x * 0.071f + y * 0.063f);
}

// Contour lines of the height field over an area: a map laid on the table.
void contourMap(Canvas& c, int x0, int y0, int x1, int y1, float seed, Rgba line, float levels) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            float h = terrainHeight(float(x), float(y), seed) * levels;
            // Forward differences give the slope in levels per pixel. Dividing by it turns a
            // height difference into pixels, so lines stay equally thick on steep and gentle
            // ground.
            float gx = terrainHeight(float(x + 1), float(y), seed) * levels - h;
            float gy = terrainHeight(float(x), float(y + 1), seed) * levels - h;
            // The floor prevents a division by zero where the ground is flat.
            float width = std::max(std::hypot(gx, gy), 1e-4f);
            float d = std::fabs(h - std::round(h)) / width;  // pixels to the nearest contour
            // Every fifth level is a major line, below zero too, since -5 % 5 is also 0.
            bool major = int(std::lround(h)) % 5 == 0;
            // For example, height 2.98 with slopes 0.03 and 0.04 lies 0.02 / 0.05 = 0.4 pixels
            // from level 3, a minor line: cover is 0.3, blended at 0.165.
            float cover = std::clamp((major ? 1.2f : 0.7f) - d, 0.0f, 1.0f);
            if (cover > 0.0f) c.blend(x, y, line, cover * (major ? 1.0f : 0.55f));
        }
}

// Lines start on the left and top edges. The step must be above zero, or the loops never end.
void mapGrid(Canvas& c, int x0, int y0, int x1, int y1, int step, Rgba colour) {
    for (int x = x0; x < x1; x += step) c.fillRect(x, y0, x + 1, y1, colour);
    for (int y = y0; y < y1; y += step) c.fillRect(x0, y, x1, y + 1, colour);
}

// A five-pointed star centred at (cx, cy).
void star(Canvas& c, float cx, float cy, float r, Rgba colour) {
    std::vector<Point> pts;
    for (int i = 0; i < 10; ++i) {
        // Rows grow downwards, so minus a quarter turn puts the first tip straight up. Steps of 36
        // degrees then alternate between tips and notches.
        float a = -1.5707963f + i * 3.14159265f / 5.0f;
        float rr = i % 2 ? r * 0.4f : r;
        pts.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a)});
    }
    c.fillPolygon(pts, colour);
}

// A heraldic shield outline filled with a colour, rim in brass.
void shield(Canvas& c, float cx, float top, float w, float h, Rgba fill, Rgba rim) {
    // Runs clockwise from the top left, pulled in by inset. mid ignores the inset, so rim and
    // field start curving at the same height.
    auto outline = [&](float inset) {
        std::vector<Point> pts;
        float l = cx - w / 2 + inset, r = cx + w / 2 - inset, t = top + inset, mid = top + h * 0.55f;
        pts.push_back({l, t});
        pts.push_back({r, t});
        pts.push_back({r, mid});
        for (int i = 1; i <= 12; ++i) {  // curve down to the point
            float s = i / 12.0f;
            // x moves evenly to the centre while y follows a quarter sine, ending at (cx, top + h
            // - inset) when i is 12.
            pts.push_back({r - (r - cx) * s, mid + (top + h - inset - mid) * std::sin(s * 1.5707963f)});
        }
        // Mirrors the right side in reverse, from 11 because the bottom point is already listed.
        for (int i = 11; i >= 1; --i) {
            float s = i / 12.0f;
            pts.push_back({l + (cx - l) * s, mid + (top + h - inset - mid) * std::sin(s * 1.5707963f)});
        }
        pts.push_back({l, mid});
        return pts;
    };
    // The fill goes on second and leaves a band of rim showing: 6.6 pixels at the sides for a
    // width of 110.
    c.fillPolygon(outline(0), rim);
    c.fillPolygon(outline(w * 0.06f), fill);
}

// Layer order matters: vignette and grain go over the map but under the title, so the lettering is
// not darkened by them.
Canvas splashBackground(TextRenderer& text) {
    Canvas c(1024, 768, kNight);
    c.verticalGradient(0, 0, 1024, 768, rgb(30, 36, 25), rgb(10, 12, 9));
    contourMap(c, 0, 0, 1024, 768, 1.7f, rgb(120, 128, 86, 110), 6.0f);
    mapGrid(c, 0, 0, 1024, 768, 64, rgb(200, 190, 140, 18));
    c.radialGradient(512, 384, 720, rgb(0, 0, 0, 0), rgb(0, 0, 0, 170), false);  // vignette
    c.grain(0, 0, 1024, 768, 3, 11);

    // Title above the column of menu buttons.
    text.draw(c, kSerifBold, 112, "BROV", 512 + 4, 212 + 4, 0, rgb(0, 0, 0, 160));
    text.draw(c, kSerifBold, 112, "BROV", 512, 212, 0, kBrass);
    c.fillRect(352, 236, 672, 238, rgb(209, 160, 80, 200));
    text.draw(c, kSans, 18, "TACTICAL COMMAND", 512, 266, 0, kKhaki);

    // A quiet plate behind the eight buttons (rows 313 to 560 of the picture).
    c.roundedRect(356, 296, 668, 578, 10, rgb(8, 10, 7, 150));
    c.roundedFrame(356, 296, 668, 578, 10, 2, rgb(209, 160, 80, 90));
    return c;
}

// Buttons: a dark field plate with a brass rim; the states vary light and depth.
Canvas buttonFace(int w, int h, Rgba top, Rgba bottom, Rgba rim, bool pressed) {
    Canvas c(w, h, rgb(0, 0, 0, 0));
    c.roundedRect(0, 0, float(w), float(h), 6, rim);
    Canvas face(w, h, rgb(0, 0, 0, 0));
    face.verticalGradient(0, 0, w, h, pressed ? bottom : top, pressed ? top : bottom);
    // The gradient fills a plain rectangle, so the mask supplies the rounded corners. Its alpha
    // replaces that of the face, so any alpha in top or bottom is lost.
    Canvas mask(w, h, rgb(0, 0, 0, 0));
    mask.roundedRect(2, 2, float(w - 2), float(h - 2), 4.5f, rgb(255, 255, 255));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Rgba f = face.at(x, y);
            f.a = mask.at(x, y).a;
            c.blend(x, y, f);
        }
    // The last value depends only on the size, so all states of a 280 by 30 button pass the same
    // 8710.
    c.grain(2, 2, w - 2, h - 2, 2, uint32_t(w * 31 + h));
    if (!pressed) c.fillRect(6, 3, w - 6, 4, rgb(255, 255, 255, 40));  // top highlight
    return c;
}

// An emblem outside 0 to 2 gives the crates. The grain goes on before emblem and title, so it does
// not roughen them.
Canvas moduleIcon(TextRenderer& text, const std::string& title, Rgba field, int emblem) {
    Canvas c(101, 110, rgb(0, 0, 0, 0));
    c.roundedRect(0, 0, 101, 110, 8, kBrass);
    c.roundedRect(3, 3, 98, 107, 6, field);
    c.grain(3, 3, 98, 107, 3, uint32_t(emblem + 5));
    switch (emblem) {
        case 0: star(c, 50.5f, 44, 26, kBrassLight); break;
        case 1: {  // a gate: two towers and an arch
            c.fillRect(26, 26, 40, 66, kBrassLight);
            c.fillRect(61, 26, 75, 66, kBrassLight);
            c.fillRect(26, 30, 75, 40, kBrassLight);
            c.fillCircle(50.5f, 52, 11, field);
            c.fillRect(39, 52, 62, 66, field);
            break;
        }
        case 2: {  // a court: crossed swords over a ring
            c.ring(50.5f, 46, 22, 4, kBrassLight);
            c.line(32, 64, 69, 27, 4, kBrassLight);
            c.line(32, 27, 69, 64, 4, kBrassLight);
            break;
        }
        default: {  // a pack: three stacked crates
            c.fillRect(28, 48, 50, 68, kBrassLight);
            c.fillRect(52, 48, 74, 68, kBrassLight);
            c.fillRect(40, 26, 62, 46, kBrassLight);
            break;
        }
    }
    // The field is 95 pixels wide, so a limit of 89 leaves 3 on each side. Size 8 is the floor and
    // is used without checking the fit.
    int size = 12;  // long names step down until they fit inside the rim
    while (size > 8 && text.measure(kSansBold, size, title) > 89) --size;
    text.draw(c, kSansBold, size, title, 50, 94, 0, kBrassLight);
    return c;
}

Canvas forceButton(Rgba field) {
    Canvas c(200, 200, rgb(0, 0, 0, 0));
    c.roundedRect(0, 0, 200, 200, 12, kBrass);
    c.roundedRect(4, 4, 196, 196, 9, rgb(24, 28, 20));
    // The field's red component seeds the terrain: kRed gives 1.5 and kBlue 0.36, so their maps
    // differ.
    contourMap(c, 4, 4, 196, 196, field.r * 0.01f, rgb(120, 128, 86, 90), 5.0f);
    shield(c, 100, 28, 110, 130, field, kBrass);
    star(c, 100, 82, 30, rgb(235, 228, 200));
    return c;
}

Canvas forceChoiceBackground() {
    Canvas c(640, 405, kNight);
    c.verticalGradient(0, 0, 640, 405, rgb(40, 46, 32), rgb(14, 16, 12));
    contourMap(c, 0, 0, 640, 405, 4.2f, rgb(130, 136, 92, 100), 5.0f);
    mapGrid(c, 0, 0, 640, 405, 40, rgb(200, 190, 140, 20));
    c.roundedFrame(0, 0, 640, 405, 6, 3, kBrass);
    c.fillRect(20, 130, 620, 131, rgb(209, 160, 80, 120));
    return c;
}

Canvas forceBackground(Rgba tint, const std::string& tag) {
    Canvas c(1024, 768, kNight);
    c.verticalGradient(0, 0, 1024, 768, mix(kOliveDark, tint, 0.35f), rgb(8, 9, 7));
    // Only the tag's length shapes the terrain, so tags of equal length share it; four letters
    // give seed 3.6.
    contourMap(c, 0, 0, 1024, 768, float(tag.size()) * 0.9f, rgb(150, 150, 110, 80), 7.0f);
    mapGrid(c, 0, 0, 1024, 768, 64, rgb(220, 210, 160, 14));
    shield(c, 880, 40, 160, 190, mix(tint, kNight, 0.2f), rgb(209, 160, 80, 140));
    star(c, 880, 118, 44, rgb(235, 228, 200, 160));
    c.radialGradient(512, 384, 760, rgb(0, 0, 0, 0), rgb(0, 0, 0, 150), false);
    c.grain(0, 0, 1024, 768, 3, 29);
    return c;
}

// Lens flares are added to the scene: white light whose alpha falls off outward.
Canvas flare(int kind) {
    const int s = 128;
    Canvas c(s, s, rgb(0, 0, 0, 0));
    for (int y = 0; y < s; ++y)
        for (int x = 0; x < s; ++x) {
            // 0 at the centre, 1 where the circle touches the edges and about 1.41 in the corners.
            // The half pixel keeps the light symmetrical.
            float d = std::hypot(x + 0.5f - s / 2.0f, y + 0.5f - s / 2.0f) / (s / 2.0f);
            float a = 0.0f;
            switch (kind) {
                // Peaks about 50 pixels from the centre and rounds to zero by the edge, so no
                // square border shows.
                case 0: a = std::exp(-std::pow((d - 0.78f) / 0.07f, 2.0f)); break;      // ring
                // The terms add up to 1.25 at the centre, which the clamp below cuts to full
                // white.
                case 1: a = std::exp(-d * d * 40.0f) + 0.25f * std::exp(-d * d * 6.0f); break;  // pinpoint
                case 2: a = std::clamp(1.0f - d, 0.0f, 1.0f) * 0.8f; break;               // medium
                // The slope meets the plateau without a step: (1 - 0.9) * 4.5 = 0.45, then half
                // that at 0.95 and nothing from 1 on.
                default: a = d < 0.9f ? 0.45f : std::clamp((1.0f - d) * 4.5f, 0.0f, 0.45f); break;  // even
            }
            a = std::clamp(a, 0.0f, 1.0f);
            uint8_t v = uint8_t(std::lround(a * 255));
            // Colour and alpha carry the same value, so a fully transparent pixel is also black
            // and adds no light even if its alpha is ignored.
            c.set(x, y, rgb(v, v, v, v));
        }
    return c;
}

Canvas beam() {
    Canvas c(64, 16, rgb(0, 0, 0, 0));
    for (int y = 0; y < 16; ++y) {
        float d = std::fabs(y + 0.5f - 8.0f) / 8.0f;
        // Taking off 0.05 clears the outer rows instead of leaving a faint edge: rows 0 and 1 get
        // alpha 0, row 2 gets 11 and the middle rows 237.
        float a = std::clamp(std::exp(-d * d * 5.0f) - 0.05f, 0.0f, 1.0f);
        for (int x = 0; x < 64; ++x) c.set(x, y, rgb(255, 236, 190, int(std::lround(a * 255))));
    }
    return c;
}

// The classic pointer arrow: a black outline whose tip is the top left corner of the hot
// spot's pixel, filled inside with a colour.
void arrow(Canvas& c, float tx, float ty, Rgba fill) {
    std::vector<Point> shape = {{0, 0}, {0, 17}, {4.2f, 13.2f}, {7, 19.5f}, {9.6f, 18.4f}, {6.9f, 12.2f}, {12, 12.2f}};
    std::vector<Point> outer, inner;
    for (Point p : shape) outer.push_back({tx + p.x * 1.12f, ty + p.y * 1.12f});
    for (Point p : shape) inner.push_back({tx + 1.0f + p.x * 0.86f, ty + 2.2f + p.y * 0.86f});
    c.fillPolygon(outer, rgb(0, 0, 0));
    c.fillPolygon(inner, fill);
}

// index is the position in cursorSpecs, so the cases must follow that order. Marks beside the
// arrow are mostly drawn twice, wider in black and then in colour, to leave a dark outline.
Canvas cursor(int index, const CursorSpec& spec) {
    Canvas c(kCursorSize, kCursorSize, rgb(0, 0, 0, 0));
    // hotY counts rows from the bottom while canvas rows count from the top, so hotY 0 is the last
    // row.
    float tx = float(spec.hotX), ty = float(kCursorSize - 1 - spec.hotY);  // the hot spot, rows from the top
    switch (index) {
        case 0: arrow(c, tx, ty, rgb(245, 240, 225)); break;
        case 1: arrow(c, tx, ty, kBrassLight); break;
        case 2: {  // target: crosshair ring below the tip
            arrow(c, tx, ty, rgb(235, 70, 50));
            c.ring(22, ty + 16, 7, 3.2f, rgb(0, 0, 0));
            c.ring(22, ty + 16, 6, 1.6f, rgb(235, 70, 50));
            break;
        }
        case 3: case 4: case 5: {  // support: a shell, smoke puff or aircraft beside the arrow
            arrow(c, tx, ty, rgb(240, 200, 104));
            Rgba mark = index == 3 ? rgb(235, 70, 50) : index == 4 ? rgb(220, 220, 220) : rgb(110, 170, 235);
            if (index == 5) {
                c.line(15, ty + 17, 29, ty + 17, 4.5f, rgb(0, 0, 0));
                c.line(22, ty + 11, 22, ty + 23, 4.5f, rgb(0, 0, 0));
                c.line(16, ty + 17, 28, ty + 17, 2.5f, mark);
                c.line(22, ty + 12, 22, ty + 22, 2.5f, mark);
            } else {
                c.fillCircle(22, ty + 17, 6.5f, rgb(0, 0, 0));
                c.fillCircle(22, ty + 17, 5, mark);
            }
            break;
        }
        case 6: case 7: {  // move and mount: a chevron or a boarding step
            arrow(c, tx, ty, rgb(120, 220, 110));
            if (index == 6) {
                c.line(15, ty + 13, 22, ty + 19, 4.5f, rgb(0, 0, 0));
                c.line(22, ty + 19, 29, ty + 13, 4.5f, rgb(0, 0, 0));
                c.line(16, ty + 13, 22, ty + 18, 2.5f, rgb(120, 220, 110));
                c.line(22, ty + 18, 28, ty + 13, 2.5f, rgb(120, 220, 110));
            } else {
                c.fillRect(15, int(ty) + 13, 30, int(ty) + 24, rgb(0, 0, 0));
                c.fillRect(17, int(ty) + 15, 28, int(ty) + 22, rgb(120, 220, 110));
            }
            break;
        }
        case 8: {  // prohibited: a barred circle around the hot spot
            // No arrow here: the hot spot is the middle of the sign, and the half pixel centres it
            // there.
            c.ring(tx + 0.5f, ty + 0.5f, 11, 5, rgb(0, 0, 0));
            c.ring(tx + 0.5f, ty + 0.5f, 10, 3, rgb(220, 40, 30));
            c.line(tx - 6, ty - 6, tx + 7, ty + 7, 5, rgb(0, 0, 0));
            c.line(tx - 6, ty - 6, tx + 7, ty + 7, 3, rgb(220, 40, 30));
            break;
        }
        // Takes indexes 9 and 10, which therefore look the same, and any later entry without its
        // own case.
        default: {  // prohibited move or mount: the arrow with a small barred circle
            arrow(c, tx, ty, rgb(200, 200, 200));
            c.ring(22, ty + 17, 7, 3.5f, rgb(0, 0, 0));
            c.ring(22, ty + 17, 6, 2, rgb(220, 40, 30));
            c.line(18, ty + 13, 26, ty + 21, 2, rgb(220, 40, 30));
            break;
        }
    }
    return c;
}

}  // namespace

// Built on the first call and kept until the program ends, so callers may hold the reference.
// Inserting or moving an entry shifts the index that cursor switches on, so the cases there must
// change with it.
const std::vector<CursorSpec>& cursorSpecs() {
    static const std::vector<CursorSpec> specs = {
        {"cursor arrow 2d", 1, 20},        {"cursor arrow 3d", 1, 21},       {"cursor target", 1, 28},
        {"cursor support", 1, 29},         {"cursor support smoke", 1, 29},  {"cursor support air", 1, 29},
        {"cursor move", 1, 28},            {"cursor mount", 1, 28},          {"cursor prohibited", 16, 15},
        {"cursor prohibited move", 1, 28}, {"cursor prohibited mount", 1, 28},
    };
    return specs;
}

std::vector<NamedPicture> interfacePictures(TextRenderer& text, const std::vector<std::string>& forceTags) {
    std::vector<NamedPicture> out;
    auto add = [&](std::string name, Canvas pic, bool alpha) { out.push_back({std::move(name), std::move(pic), alpha}); };

    add("splash background", splashBackground(text), false);
    add("huge blank button", buttonFace(280, 30, rgb(70, 78, 50), rgb(34, 39, 26), kBrass, false), true);
    add("huge blank button rollover", buttonFace(280, 30, rgb(98, 108, 68), rgb(48, 54, 34), kBrassLight, false), true);
    add("huge blank button down", buttonFace(280, 30, rgb(60, 67, 43), rgb(22, 26, 17), kBrassLight, true), true);
    add("huge blank button dim", buttonFace(280, 30, rgb(62, 62, 58), rgb(38, 38, 36), rgb(110, 106, 96), false), true);

    add("force choice screen background", forceChoiceBackground(), false);
    add("force choice red button", forceButton(kRed), true);
    add("force choice blue button", forceButton(kBlue), true);

    add("module icon main game", moduleIcon(text, "BROV", kOlive, 0), true);
    add("module icon morrowgate", moduleIcon(text, "MORROWGATE", rgb(70, 60, 44), 1), true);
    add("module icon velcourt", moduleIcon(text, "VELCOURT", rgb(52, 58, 70), 2), true);
    add("module icon brindle", moduleIcon(text, "BRINDLE", rgb(76, 54, 40), 3), true);

    // Colours alternate by position, so three tags give blue, red, blue. A repeated tag adds a
    // second picture under the same name.
    for (size_t i = 0; i < forceTags.size(); ++i)
        add("force-specific background " + forceTags[i], forceBackground(i % 2 ? kRed : kBlue, forceTags[i]),
            false);

    // The order must match the kinds that flare switches on.
    const char* flares[] = {"ring", "pinpoint", "medium", "even"};
    for (int k = 0; k < 4; ++k) add(std::string("lensflare ") + flares[k], flare(k), true);
    add("beam", beam(), true);

    for (size_t i = 0; i < cursorSpecs().size(); ++i)
        add(cursorSpecs()[i].name, cursor(int(i), cursorSpecs()[i]), true);
    return out;
}

}  // namespace datagen
