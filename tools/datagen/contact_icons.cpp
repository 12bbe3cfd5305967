/*
 * Draws one 32 by 32 picture for each distinct icon name over the contact classes, both sides and
 * both variants. contactIconPictures walks the class table, names each combination and hands the
 * new names to contactIcon, which paints rim, plate, symbol and, for flagged rows, a nation band,
 * each over the last. glyphOf reduces a row's name and group to a Glyph and drawGlyph turns that
 * into strokes, so a new symbol needs a change in both.
 */
#include "contact_icons.h"

#include <cmath>
#include <set>
#include <string>

#include "units/tables/contact_classes.h"

namespace datagen {

namespace {

// drawGlyph has one case for each of these and no default, so an enumerator added here without a
// case there gives a plate with no symbol.
enum class Glyph {
    Infantry,
    MachineGun,
    Grenadier,
    Mortar,
    AntiTank,
    Headquarters,
    Observer,
    Sniper,
    Bearer,
    Engineer,
    Recon,
    Flame,
    Gun,
    HeavyTank,
    Tank,
    LightTank,
    Armour,
    AntiAir,
    Wheeled,
    Truck,
    Mine,
    Charge,
    Works,
    Obstacle,
    Unknown,
};

// The name is tested before the group because it is the finer key: a row named "heavy tank" in
// group 2 gets HeavyTank, where testing the group first would give it Tank. Matches are exact, so
// a row renamed in the table drops to its group's symbol without an error.
Glyph glyphOf(const std::string& n, uint32_t group) {
    if (n == "mg" || n == "light_machinegun") return Glyph::MachineGun;
    if (n == "gl") return Glyph::Grenadier;
    if (n == "mortar") return Glyph::Mortar;
    if (n == "at") return Glyph::AntiTank;
    if (n == "hq") return Glyph::Headquarters;
    if (n == "fo") return Glyph::Observer;
    if (n == "sniper") return Glyph::Sniper;
    if (n == "ammo_bearer") return Glyph::Bearer;
    if (n == "engineer") return Glyph::Engineer;
    if (n == "recon") return Glyph::Recon;
    if (n == "flamethrower") return Glyph::Flame;
    if (n == "heavy tank" || n == "fow_heavy_tank") return Glyph::HeavyTank;
    if (n == "light tank" || n == "tankette" || n == "fow_light_tank") return Glyph::LightTank;
    if (n == "spaa") return Glyph::AntiAir;
    if (n == "armored_car" || n == "ltv") return Glyph::Wheeled;
    if (n == "mine") return Glyph::Mine;
    if (n == "ied" || n == "vbied") return Glyph::Charge;
    if (n == "obstacle") return Glyph::Obstacle;
    if (n == "contact") return Glyph::Unknown;
    // A name with no symbol of its own takes that of its group. Groups outside 1 to 5 go on to the
    // tests below.
    switch (group) {
        case 1: return Glyph::Gun;
        case 2: return Glyph::Tank;
        case 3: return Glyph::Armour;
        case 4: return Glyph::Truck;
        case 5: return Glyph::Works;
        default: break;
    }
    if (n == "fow_gun") return Glyph::Gun;
    if (n == "fow_truck") return Glyph::Truck;
    // Whatever matches neither by name nor by group still gets an icon, the plain cross.
    return Glyph::Infantry;
}

// Coordinates are pixels, with y growing downward. The symbol's box runs from 8 to 24 across and 8
// to 20 down, ending above the nation band's first row at 24. These numbers do not follow
// kContactIconSize: another size would move the plate and band but leave the symbol where it is.
void drawGlyph(Canvas& c, Glyph g, Rgba ink) {
    const float l = 8.0f, r = 24.0f, t = 8.0f, b = 20.0f, mx = 16.0f, my = 14.0f;
    const auto cross = [&] {
        c.line(l, t, r, b, 2.0f, ink);
        c.line(l, b, r, t, 2.0f, ink);
    };
    // A corner radius of half the height rounds the ends fully, like a track seen from the side.
    // Tank's hull runs from y 14 to 22, so its radius is 4.
    const auto hull = [&](float x0, float x1, float y0, float y1) {
        const float rad = (y1 - y0) * 0.5f;
        c.roundedFrame(x0, y0, x1, y1, rad, 2.0f, ink);
    };
    switch (g) {
        case Glyph::Infantry: cross(); break;
        case Glyph::MachineGun:
            cross();
            c.line(mx, t - 2.0f, mx, b + 2.0f, 2.0f, ink);
            break;
        case Glyph::Grenadier:
            cross();
            c.fillCircle(mx, b + 1.0f, 2.0f, ink);
            break;
        case Glyph::Mortar:
            // The ring's top lies at 16 - 3.5 = 12.5, which is where the shaft coming down from y
            // 7 ends, so the two join.
            c.ring(mx, my + 2.0f, 3.5f, 1.6f, ink);
            c.line(mx, t - 1.0f, mx, my - 1.5f, 2.0f, ink);
            c.line(mx - 3.0f, t + 2.0f, mx, t - 1.0f, 1.6f, ink);
            c.line(mx + 3.0f, t + 2.0f, mx, t - 1.0f, 1.6f, ink);
            break;
        case Glyph::AntiTank:
            c.line(l, b, mx, t, 2.0f, ink);
            c.line(mx, t, r, b, 2.0f, ink);
            break;
        case Glyph::Headquarters:
            c.line(l + 1.0f, t - 1.0f, l + 1.0f, b + 2.0f, 2.0f, ink);
            // fillRect takes whole pixels. The sums cast here come out whole; a fractional offset
            // would be cut off by the cast.
            c.fillRect(int(l + 2.0f), int(t - 1.0f), int(r - 1.0f), int(my), ink);
            break;
        case Glyph::Observer:
            c.fillPolygon({{mx, t - 1.0f}, {r, b}, {l, b}}, ink);
            break;
        case Glyph::Sniper:
            c.ring(mx, my, 5.0f, 1.6f, ink);
            c.line(mx, t - 2.0f, mx, b + 2.0f, 1.4f, ink);
            c.line(l, my, r, my, 1.4f, ink);
            break;
        case Glyph::Bearer:
            cross();
            c.fillRect(int(mx - 3), int(b - 1), int(mx + 3), int(b + 3), ink);
            break;
        case Glyph::Engineer:
            c.line(l, b, r, b, 2.0f, ink);
            c.line(l, b, l, t + 3.0f, 2.0f, ink);
            c.line(mx, b, mx, t + 3.0f, 2.0f, ink);
            c.line(r, b, r, t + 3.0f, 2.0f, ink);
            break;
        case Glyph::Recon: c.line(l, b, r, t, 2.0f, ink); break;
        case Glyph::Flame:
            // The third point, at y 17, sits above the two feet at y 20 and cuts a notch into the
            // flame's base.
            c.fillPolygon({{mx, t - 2.0f}, {mx + 5.0f, b}, {mx, b - 3.0f}, {mx - 5.0f, b}}, ink);
            break;
        case Glyph::Gun:
            c.fillCircle(mx, b - 1.0f, 3.0f, ink);
            c.line(mx, b - 1.0f, r + 1.0f, t, 2.0f, ink);
            c.line(l, b + 2.0f, mx, b - 1.0f, 1.6f, ink);
            break;
        case Glyph::HeavyTank:
            // Size tells the tanks apart: this hull is 20 wide and 10 high, Tank's is 16 by 8 and
            // LightTank's is 12 by 6.
            hull(l - 2.0f, r + 2.0f, my - 1.0f, b + 3.0f);
            c.fillRect(int(mx - 4), int(my - 5), int(mx + 4), int(my - 1), ink);
            c.line(mx + 4.0f, my - 3.0f, r + 3.0f, my - 3.0f, 2.0f, ink);
            break;
        case Glyph::Tank:
            hull(l, r, my, b + 2.0f);
            c.fillRect(int(mx - 3), int(my - 4), int(mx + 3), int(my), ink);
            c.line(mx + 3.0f, my - 2.0f, r + 2.0f, my - 2.0f, 1.8f, ink);
            break;
        case Glyph::LightTank:
            hull(l + 2.0f, r - 2.0f, my + 1.0f, b + 1.0f);
            c.line(mx, my + 1.0f, r, my - 2.0f, 1.6f, ink);
            break;
        case Glyph::Armour: hull(l, r, my - 2.0f, b + 2.0f); break;
        case Glyph::AntiAir:
            hull(l, r, my + 1.0f, b + 2.0f);
            c.line(mx, my + 1.0f, l + 2.0f, t - 2.0f, 1.6f, ink);
            c.line(mx, my + 1.0f, r - 2.0f, t - 2.0f, 1.6f, ink);
            break;
        case Glyph::Wheeled:
            c.roundedFrame(l, my - 2.0f, r, b, 2.0f, 2.0f, ink);
            c.fillCircle(l + 3.0f, b + 2.0f, 2.2f, ink);
            c.fillCircle(r - 3.0f, b + 2.0f, 2.2f, ink);
            c.line(mx, my - 2.0f, r + 1.0f, t, 1.6f, ink);
            break;
        case Glyph::Truck:
            c.fillRect(int(l), int(my - 3), int(mx + 3), int(b - 1), ink);
            c.fillRect(int(mx + 4), int(my), int(r), int(b - 1), ink);
            c.fillCircle(l + 3.0f, b + 1.5f, 2.2f, ink);
            c.fillCircle(r - 3.0f, b + 1.5f, 2.2f, ink);
            break;
        case Glyph::Mine:
            c.fillCircle(mx, my + 1.0f, 5.0f, ink);
            c.line(mx - 7.0f, my + 1.0f, mx + 7.0f, my + 1.0f, 1.4f, ink);
            break;
        case Glyph::Charge:
            for (int k = 0; k < 4; ++k) {
                // Steps of a quarter of pi. Each line is a full diameter, so four of them at 0,
                // 45, 90 and 135 degrees make a star of eight points.
                const float a = float(k) * 0.785398f;
                c.line(mx - 6.0f * std::cos(a), my - 6.0f * std::sin(a), mx + 6.0f * std::cos(a),
                       my + 6.0f * std::sin(a), 1.8f, ink);
            }
            break;
        case Glyph::Works:
            c.line(l, b, l, my, 2.0f, ink);
            c.line(l, my, r, my, 2.0f, ink);
            c.line(r, my, r, b, 2.0f, ink);
            break;
        case Glyph::Obstacle:
            c.line(l, b, l + 4.0f, t, 1.8f, ink);
            c.line(l + 4.0f, t, mx, b, 1.8f, ink);
            c.line(mx, b, r - 4.0f, t, 1.8f, ink);
            c.line(r - 4.0f, t, r, b, 1.8f, ink);
            break;
        case Glyph::Unknown:
            c.ring(mx, my - 1.0f, 4.0f, 2.0f, ink);
            c.fillCircle(mx, b + 2.0f, 1.6f, ink);
            break;
    }
}

// The nation's colours on a band along the plate's foot.
void drawNationBand(Canvas& c, const std::string& nation) {
    // The band covers y 24 to 28 and x 6 to 26, inside the plate, whose edge is at 29.
    const int y0 = kContactIconSize - 8, y1 = kContactIconSize - 4, x0 = 6, x1 = kContactIconSize - 6;
    if (nation == "german") {
        c.fillRect(x0, y0, x1, y1, rgb(24, 24, 24));
        c.fillRect(x0 + 9, y0, x0 + 11, y1, rgb(240, 240, 240));
    } else if (nation == "british") {
        c.fillRect(x0, y0, x1, y1, rgb(40, 60, 140));
        c.fillRect(x0 + 7, y0, x1 - 7, y1, rgb(200, 40, 40));
    } else if (nation == "italian") {
        // Whole division: 20 / 3 gives 6, so the stripes start at 6, 12 and 18. The last one runs
        // to x1 rather than for w pixels and takes up the remainder, which would otherwise stay
        // bare.
        const int w = (x1 - x0) / 3;
        c.fillRect(x0, y0, x0 + w, y1, rgb(30, 140, 60));
        c.fillRect(x0 + w, y0, x0 + 2 * w, y1, rgb(240, 240, 240));
        c.fillRect(x0 + 2 * w, y0, x1, y1, rgb(200, 40, 40));
    } else {
        // Every nation not named above shares this band, so a new one gets it until it has a
        // branch of its own.
        c.fillRect(x0, y0, x1, y1, rgb(84, 96, 52));
        c.fillCircle((x0 + x1) * 0.5f, (y0 + y1) * 0.5f, 1.6f, rgb(240, 240, 240));
    }
}

Canvas contactIcon(const ContactClassRow& row, uint32_t side, int variant, const std::string& nation) {
    const int n = kContactIconSize;
    Canvas c(n, n, rgb(0, 0, 0, 0));
    // Side 0 is blue and any other value is red.
    Rgba plate = side == 0 ? rgb(52, 104, 204) : rgb(196, 52, 44);
    Rgba rim = rgb(16, 16, 24, 230);
    if (variant == 2) {
        plate = mix(plate, rgb(255, 255, 255), 0.4f);
        rim = rgb(255, 236, 120);
    }
    // The rim is a full rounded plate, and the smaller one laid over it leaves 1.5 pixels showing
    // all round. Swapping the two would hide the coloured plate.
    c.roundedRect(1.5f, 1.5f, n - 1.5f, n - 1.5f, 4.0f, rim);
    c.roundedRect(3.0f, 3.0f, n - 3.0f, n - 3.0f, 3.0f, plate);
    drawGlyph(c, glyphOf(row.name, row.group), rgb(250, 250, 250));
    // Drawn last, so the band wins where a symbol reaches into it, as the Wheeled wheels do at y
    // 22 + 2.2.
    if (row.nationFlag) drawNationBand(c, nation);
    return c;
}

}  // namespace

std::vector<NamedPicture> contactIconPictures() {
    std::vector<NamedPicture> out;
    // Names made so far. Where two rows give the same name, the row earlier in the table supplies
    // the picture.
    std::set<std::string> made;
    std::string name;
    for (const ContactClassRow& row : contactClassTable)
        for (uint32_t side = 0; side < 2; ++side)
            for (int variant = 1; variant <= 2; ++variant)
                for (uint32_t k = 0; k < (row.nationFlag ? kIconNationCount : 1u); ++k) {
                    // A row without the flag makes a single pass with the first nation, which
                    // contactIcon then does not use for drawing. A flagged row makes a pass per
                    // nation.
                    contactIconNameForNation(row, side, kIconNations[k], variant, name);
                    if (!made.insert(name).second) continue;  // the two tank destroyer rows share icons
                    out.push_back({name, contactIcon(row, side, variant, kIconNations[k]), true});
                }
    return out;
}

}  // namespace datagen
