/*
 * Draws the pictures of the battle's HUD from simple shapes and writes out its texts. Small
 * functions each build and return one finished canvas, choosing colours and shapes by an index;
 * hudPictures pairs these canvases with names made from the tables at the top, so the position of
 * an entry in a table decides both its name and its drawing. The support buttons, cards and panel
 * are appended by helpers that take the output list. hudTexts is separate and turns a table of
 * keys and texts into one string. The drawing functions share constants but no changing state, so
 * their order matters only for the order of the list.
 */
#include "hud_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>

#include "weapons/tables/mortar_table.h"
#include "weapons/tables/weapon_table.h"

namespace datagen {

namespace {

const Rgba kHudBrass = rgb(209, 160, 80);
const Rgba kHudBrassLight = rgb(240, 200, 104);
// Partly transparent, so the plate's gradient and grain still show faintly through a well.
const Rgba kHudWell = rgb(10, 12, 8, 200);
// The starting colour of the canvases whose shapes stand free. In this file those are the pictures
// listed with true as their last value, and the ones that start opaque are listed with false.
const Rgba kHudClear = rgb(0, 0, 0, 0);

// The position is the nation number that hudNationColour and hudHelmetShape test, so a new nation
// needs a colour and perhaps a helmet rule, and the loop in hudPictures has to grow.
const char* const kHudNations[13] = {"usa", "british", "canadian", "new zealand", "polish", "french", "brazilian",
                                     "south african", "indian", "german", "ss", "luftwaffe", "italian"};
// Entry 0 is empty and hudPictures starts at 1. The numbers are tested directly elsewhere: 4 gives
// the tank crew's cap, and branchEmblem picks its sign by them.
const char* const kHudBranches[10] = {"", "infantry", "mech infantry", "armored infantry", "armor",
                                      "airborne infantry", "special forces", "artillery", "air", "fortification"};
// Entries 2 to 4 must stay together, as rankInsignia gives that range the pale ink.
const char* const kHudRankPrefixes[6] = {"usa", "british", "german", "german ss", "german lw", "italian"};
// The position is the row specialEquipment draws: 7 to 10 are the tubes with a head, 11 to 13
// share the rocket shape and 14 is the rifle grenade. Moving an entry gives it another drawing.
const char* const kHudEquipment[15] = {"radio", "demo charge", "breach kit", "binoculars", "bazooka",
                                       "piat", "panzerschreck", "panzerfaust 30k", "panzerfaust 30",
                                       "panzerfaust 60", "panzerfaust 100", "bazooka rocket", "piat projectile",
                                       "panzerschreck rocket", "rifle grenade at"};

// Uniform colours by nation (the portraits' coats and the emblems' shields).
Rgba hudNationColour(int nation) {
    static const Rgba colours[13] = {rgb(104, 96, 58),  rgb(138, 118, 78), rgb(128, 112, 74), rgb(120, 110, 76),
                                     rgb(112, 104, 70), rgb(96, 96, 70),   rgb(100, 110, 72), rgb(150, 126, 84),
                                     rgb(146, 122, 80), rgb(92, 100, 88),  rgb(66, 70, 64),   rgb(86, 98, 120),
                                     rgb(118, 122, 92)};
    // A number outside the table takes the nearest end, so 13 or more gets the last colour and a
    // negative one the first.
    return colours[std::clamp(nation, 0, 12)];
}

// Helmet shapes: 0 round, 1 wide brim, 2 flared at the neck, 3 a cap.
int hudHelmetShape(int nation, int branch) {
    // Tested before the nation, so a tank crew of any nation gets the cap.
    if (branch == 4) return 3;  // tank crews wear caps
    if (nation >= 9 && nation <= 11) return 2;
    // The and binds tighter than the or, so this reads as 1 to 4, or 7, or 8. What is left, 0, 5,
    // 6 and 12, gets the round helmet.
    if (nation >= 1 && nation <= 4 || nation == 7 || nation == 8) return 1;
    return 0;
}

// A panel of the strip: the olive gradient with its grain under a brass rim.
Canvas hudPlate(int w, int h, uint32_t seed) {
    Canvas c(w, h, rgb(20, 24, 16));
    c.verticalGradient(0, 0, w, h, rgb(48, 56, 38), rgb(18, 22, 14));
    c.grain(0, 0, w, h, 3, seed);
    // Drawn after the grain, which would otherwise speckle the brass rim as well.
    c.roundedFrame(1, 1, float(w - 1), float(h - 1), 5, 2, kHudBrass);
    return c;
}

// A dark well: x, y are from the lower-left corner, as the panels place things.
void hudWell(Canvas& c, int x, int y, int w, int h) {
    // The canvas counts its rows from the top, the callers from the bottom. On the 164 px high
    // unit view a well at y = 74 with height 58 starts at row 164 - 74 - 58 = 32 and ends at row
    // 90.
    const int top = c.height() - y - h;
    c.roundedRect(float(x), float(top), float(x + w), float(top + h), 3, kHudWell);
    c.roundedFrame(float(x), float(top), float(x + w), float(top + h), 3, 1, rgb(120, 96, 56, 160));
}

Canvas unitViewBackground() {
    Canvas c = hudPlate(409, 164, 11);
    // Two pixels wider and higher than the 50 by 56 picture that portrait draws, which leaves a
    // rim of one pixel around it.
    hudWell(c, 10, 74, 52, 58);     // portrait
    // High enough for two 40 by 24 pictures one above the other, the size that rankInsignia and
    // branchEmblem share.
    hudWell(c, 246, 74, 46, 58);    // insignia and emblem
    hudWell(c, 62, 78, 88, 46);     // leader and experience
    hudWell(c, 152, 78, 90, 46);    // fatigue and morale
    hudWell(c, 4, 6, 110, 66);      // chain of command
    hudWell(c, 116, 6, 96, 66);     // links and suppression
    hudWell(c, 214, 6, 90, 66);     // ammunition
    // Reaches up to 132 from the bottom, like the portrait and insignia wells, so the tops of the
    // three line up.
    hudWell(c, 306, 6, 98, 126);    // equipment
    // fillRect counts from the top, unlike hudWell, so the height above the bottom is subtracted
    // by hand: 150 from the bottom becomes row 14.
    c.fillRect(8, 164 - 150, 300, 164 - 149, rgb(209, 160, 80, 120));  // under the titles
    return c;
}

Canvas soldierViewBackground() {
    Canvas c = hudPlate(295, 164, 12);
    // The steps of 95 equal the width of a well, so the three columns touch: 4 to 99, 99 to 194
    // and 194 to 289.
    for (int x : {6, 101, 196}) hudWell(c, x - 2, 4, 95, 150);
    return c;
}

Canvas compassBackground() {
    Canvas c(82, 82, kHudClear);
    c.fillCircle(41, 41, 40, rgb(24, 28, 20, 220));
    c.ring(41, 41, 38, 3, kHudBrass);
    c.ring(41, 41, 30, 1, rgb(209, 160, 80, 120));
    for (int i = 0; i < 16; ++i) {
        // The step is a sixteenth of a full turn, 22.5 degrees. Ticks 0, 4, 8 and 12 fall on the
        // four main directions and start farther in, at 28 instead of 32, so they come out twice
        // as long, 8 px against 4.
        const float a = float(i) * 0.39269908f, r0 = i % 4 == 0 ? 28.0f : 32.0f;
        c.line(41 + r0 * std::cos(a), 41 + r0 * std::sin(a), 41 + 36 * std::cos(a), 41 + 36 * std::sin(a), 1.5f,
               kHudBrassLight);
    }
    return c;
}

Canvas compassArrows() {
    Canvas c(52, 52, kHudClear);
    // North up (the canvas's top), red; south white.
    c.fillPolygon({{26, 2}, {32, 26}, {20, 26}}, rgb(230, 30, 30));
    // The mirror image of the red half, sharing its base at row 26. Both tips are 24 px from the
    // centre of the 52 px square, so the needle stays within the picture however it is turned
    // about that point.
    c.fillPolygon({{26, 50}, {32, 26}, {20, 26}}, rgb(235, 235, 225));
    // Comes last to cover the line where the two halves meet.
    c.fillCircle(26, 26, 3, kHudBrass);
    return c;
}

Canvas portrait(int nation, int branch) {
    const int w = 50, h = 56;
    Canvas c(w, h, rgb(30, 34, 26));
    // The picture is painted from back to front: sky, coat, neck, face, helmet, collar patches and
    // frame. A later shape hides the edges of an earlier one, so the steps cannot be swapped
    // freely.
    c.verticalGradient(0, 0, w, h, rgb(120, 130, 140), rgb(60, 66, 70));
    const Rgba coat = hudNationColour(nation);
    const Rgba skin = rgb(206, 164, 130);
    // Shoulders, collar, neck, face.
    c.fillPolygon({{4, 56}, {8, 40}, {18, 36}, {32, 36}, {42, 40}, {46, 56}}, coat);
    // Slightly darker than the face. It overlaps the coat below, and the face drawn next covers
    // its upper end.
    c.fillRect(21, 30, 29, 38, mix(skin, rgb(0, 0, 0), 0.15f));
    c.fillCircle(25, 24, 9.5f, skin);
    c.fillCircle(21.5f, 24, 1.2f, rgb(40, 30, 24));
    c.fillCircle(28.5f, 24, 1.2f, rgb(40, 30, 24));
    c.line(22, 29, 28, 29, 1.0f, rgb(120, 70, 60));
    // The helmet is the coat's colour darkened by a quarter, so a new nation needs no separate
    // helmet colour.
    const Rgba helmet = mix(coat, rgb(0, 0, 0), 0.25f);
    switch (hudHelmetShape(nation, branch)) {
        // Ends at row 22, just above the eyes, which reach up to about 22.8.
        case 0: c.fillPolygon({{14, 22}, {16, 12}, {25, 8}, {34, 12}, {36, 22}}, helmet); break;
        case 1:
            c.fillPolygon({{17, 18}, {19, 11}, {25, 9}, {31, 11}, {33, 18}}, helmet);
            c.fillRect(10, 17, 40, 20, helmet);
            break;
        case 2:
            // The outline is concave: it comes down to row 26 on both sides of the head, while its
            // inner edge at row 20 leaves the face open from x = 17 to 33.
            c.fillPolygon({{15, 22}, {16, 12}, {25, 8}, {34, 12}, {35, 22}, {37, 26}, {33, 26}, {33, 20}, {17, 20},
                           {17, 26}, {13, 26}},
                          helmet);
            break;
        default:
            // The cap is the same black for every nation; only the coat below still shows whose
            // crew it is.
            c.fillPolygon({{15, 18}, {17, 12}, {33, 11}, {36, 16}}, rgb(40, 40, 40));
            c.fillRect(14, 17, 36, 19, rgb(30, 30, 30));
            break;
    }
    // The branch's colour on the collar: a patch of its own hue.
    static const Rgba branchColours[10] = {rgb(0, 0, 0), rgb(40, 90, 200), rgb(60, 160, 200), rgb(40, 160, 90),
                                           rgb(220, 200, 60), rgb(200, 200, 220), rgb(60, 60, 60), rgb(200, 40, 40),
                                           rgb(120, 180, 230), rgb(150, 110, 60)};
    // The same patch on both sides of the collar. The clamp keeps a branch beyond the table from
    // reading past its end.
    c.fillRect(9, 44, 17, 50, branchColours[std::clamp(branch, 0, 9)]);
    c.fillRect(33, 44, 41, 50, branchColours[std::clamp(branch, 0, 9)]);
    c.roundedFrame(0, 0, float(w), float(h), 2, 2, kHudBrass);
    return c;
}

Canvas rankInsignia(int prefix, int rank) {
    Canvas c(40, 24, kHudClear);
    c.roundedRect(0, 0, 40, 24, 3, rgb(30, 30, 26, 230));
    // Prefixes 2 to 4, the three whose names begin with "german", get pale grey ink and the others
    // brass.
    const Rgba ink = prefix >= 2 && prefix <= 4 ? rgb(210, 210, 200) : kHudBrassLight;
    if (rank <= 5) {  // enlisted: chevrons
        // Rank 0 is drawn like rank 1, with one chevron, so that the plate is not left empty.
        for (int k = 0; k < std::max(1, rank); ++k) {
            const float y = 6.0f + 4.0f * float(k);
            c.line(8, y, 20, y + 6, 2.0f, ink);
            c.line(20, y + 6, 32, y, 2.0f, ink);
        }
    } else if (rank <= 11) {  // officers: pips or bars
        // Ranks 6 to 11 give one to six pips, 5 px apart. Rank 8 has three, at x = 7, 12 and 17.
        for (int k = 0; k < rank - 5; ++k) c.fillCircle(7.0f + 5.0f * float(k), 12, 2.0f, ink);
    } else {  // senior officers: stars
        // The count starts again at rank 12 with one star. Rank 17 has six, the last centred at x
        // = 32, which still fits the 40 px plate.
        for (int k = 0; k < rank - 11; ++k) {
            const float cx = 7.0f + 5.0f * float(k);
            // The corners are listed by skipping every second point of the star, so a single line
            // crossing itself traces it.
            c.fillPolygon({{cx, 8}, {cx + 2, 14}, {cx - 2.5f, 10.5f}, {cx + 2.5f, 10.5f}, {cx - 2, 14}}, ink);
        }
    }
    return c;
}

Canvas branchEmblem(int nation, int branch) {
    Canvas c(40, 24, kHudClear);
    // The nation's coat colour is darkened by 40 percent so that the light brass sign stands out
    // on it.
    c.roundedRect(0, 0, 40, 24, 3, mix(hudNationColour(nation), rgb(0, 0, 0), 0.4f));
    c.roundedFrame(0, 0, 40, 24, 3, 1, kHudBrass);
    const Rgba ink = kHudBrassLight;
    switch (branch) {
        case 1:  // crossed rifles
        case 5:
            c.line(10, 18, 30, 6, 2, ink);
            c.line(10, 6, 30, 18, 2, ink);
            // The airborne sign is the infantry's with a ring around the crossing.
            if (branch == 5) c.ring(20, 12, 6, 1.5f, ink);
            break;
        case 2:
        case 3:  // a wheel or a track under the rifles
            // The rifles end at row 14 here and not at 18, which leaves the lower part of the
            // shield to the wheel or track.
            c.line(10, 14, 30, 6, 1.5f, ink);
            c.line(10, 6, 30, 14, 1.5f, ink);
            if (branch == 2) c.ring(20, 18, 3.5f, 1.5f, ink);
            else c.roundedFrame(10, 15, 30, 21, 3, 1.5f, ink);
            break;
        case 4: c.roundedFrame(7, 7, 33, 17, 5, 2, ink); break;                      // a track
        case 6: c.fillPolygon({{20, 3}, {25, 12}, {20, 21}, {15, 12}}, ink); break;  // a dagger's blade
        case 7:                                                                    // crossed guns
            c.line(8, 18, 32, 8, 2.5f, ink);
            c.fillCircle(12, 17, 3, ink);
            break;
        case 8:  // wings
            c.line(6, 10, 20, 14, 2, ink);
            c.line(34, 10, 20, 14, 2, ink);
            c.fillCircle(20, 13, 2.5f, ink);
            break;
        // Reached by branch 9, fortification, and by a number without a case of its own.
        default: c.fillRect(12, 8, 28, 16, ink); break;  // a bunker
    }
    return c;
}

Canvas attributePulse(bool red, int frame) {
    Canvas c(20, 20, kHudClear);
    // Frames 0 to 2 give an opacity of 90, 145 and 200. Frame 3 would just reach 255, the highest
    // value a byte holds, so a longer pulse needs a smaller step.
    const int a = 90 + 55 * frame;
    c.radialGradient(10, 10, 10, red ? rgb(255, 40, 20, a) : rgb(255, 220, 40, a), rgb(0, 0, 0, 0), true);
    return c;
}

Canvas bonusMark(int bonus) {
    Canvas c(16, 14, kHudClear);
    // Zero is handled apart, since the loop below would draw nothing and leave an empty picture.
    if (bonus == 0) {
        c.fillRect(3, 6, 13, 8, rgb(200, 200, 190));
        return c;
    }
    const Rgba ink = bonus > 0 ? rgb(80, 220, 80) : rgb(230, 60, 40);
    for (int k = 0; k < std::abs(bonus); ++k) {
        // Up arrows stack upward from the bottom and down arrows downward from the top. For +2 the
        // tips are at rows 8 and 3, for -2 the bases are at rows 2 and 7. The picture has room for
        // two; a third would leave the 14 px canvas.
        const float y = bonus > 0 ? 8.0f - 5.0f * float(k) : 2.0f + 5.0f * float(k);
        if (bonus > 0) c.fillPolygon({{8, y}, {14, y + 5}, {2, y + 5}}, ink);
        else c.fillPolygon({{2, y}, {14, y}, {8, y + 5}}, ink);
    }
    return c;
}

Canvas linkIcon(int kind, bool good) {
    Canvas c(28, 20, kHudClear);
    c.roundedRect(0, 0, 28, 20, 3, rgb(20, 22, 16, 200));
    // The colour alone tells a good link from a poor one; the sign depends on the kind. The kinds
    // follow the rows of the links table in hudPictures.
    const Rgba ink = good ? rgb(120, 230, 120) : rgb(230, 200, 90);
    switch (kind) {
        case 0:  // an eye
            c.ring(14, 10, 3, 1.5f, ink);
            c.line(5, 10, 14, 4, 1.3f, ink);
            c.line(14, 4, 23, 10, 1.3f, ink);
            c.line(5, 10, 14, 16, 1.3f, ink);
            c.line(14, 16, 23, 10, 1.3f, ink);
            break;
        case 1:  // a radio mast
            c.line(14, 17, 14, 4, 1.5f, ink);
            // The ring is centred on the mast's top at row 4 with radius 5, so its upper edge is
            // cut off by the canvas.
            c.ring(14, 4, 5, 1.2f, ink);
            break;
        default:  // a screen
            c.roundedFrame(6, 4, 22, 16, 2, 1.5f, ink);
            c.fillRect(9, 7, 19, 9, ink);
            break;
    }
    return c;
}

Canvas specialEquipment(int row) {
    Canvas c(46, 36, kHudClear);
    c.roundedRect(0, 0, 46, 36, 4, rgb(26, 30, 22, 220));
    c.roundedFrame(0, 0, 46, 36, 4, 1, rgb(209, 160, 80, 160));
    const Rgba metal = rgb(150, 150, 140), wood = rgb(140, 100, 60), olive = rgb(110, 120, 70);
    switch (row) {
        // Commas join the two drawing calls into one statement here, so the case keeps to one line
        // with a single break.
        case 0: c.roundedRect(14, 10, 32, 30, 2, olive), c.line(28, 10, 34, 2, 1.5f, metal); break;
        case 1: c.roundedRect(10, 14, 36, 24, 2, rgb(170, 150, 90)), c.line(36, 19, 42, 12, 1, rgb(220, 60, 40)); break;
        case 2: c.roundedRect(8, 12, 38, 28, 3, olive), c.fillRect(12, 18, 34, 20, metal); break;
        case 3: c.fillCircle(15, 20, 7, rgb(40, 40, 40)), c.fillCircle(31, 20, 7, rgb(40, 40, 40)); break;
        case 11:
        case 12:
        // Three projectiles share this drawing and differ only in the name hudPictures gives them.
        case 13: c.fillPolygon({{8, 18}, {30, 14}, {38, 18}, {30, 22}}, olive); break;
        case 14: c.line(6, 22, 30, 16, 2.5f, wood), c.fillCircle(34, 15, 4, olive); break;
        default:  // a tube
            // Rows 4 to 10 end up here. The first three are bare metal tubes; 7 to 10 are olive
            // and get a round head on the end.
            c.line(4, 22, 42, 14, 4.0f, row >= 7 && row <= 10 ? olive : metal);
            if (row >= 7 && row <= 10) c.fillCircle(40, 14, 5, rgb(90, 100, 60));
            break;
    }
    return c;
}

void addSupportButton(std::vector<NamedPicture>& out, const std::string& name, bool air) {
    auto face = [&](Rgba top, Rgba bottom, Rgba rim, Rgba ink) {
        Canvas c(44, 24, kHudClear);
        // The rim is a full plate. The body laid over it, 2 px smaller on every side, leaves it
        // showing as a border.
        c.roundedRect(0, 0, 44, 24, 4, rim);
        c.roundedRect(2, 2, 42, 22, 3, bottom);
        // The gradient covers only the upper half and ends in the body's own colour, so no edge
        // shows where it stops at row 12.
        c.verticalGradient(3, 3, 41, 12, top, bottom);
        if (air) c.fillPolygon({{8, 12}, {36, 10}, {36, 14}}, ink), c.line(22, 5, 22, 19, 2.5f, ink);
        else c.line(8, 18, 34, 6, 3.0f, ink), c.fillCircle(12, 17, 4, ink);
        return c;
    };
    out.push_back({name, face(rgb(90, 100, 62), rgb(40, 46, 28), kHudBrass, rgb(236, 214, 150)), true});
    // The same two colours swapped: dark above and light below makes the button look pressed in.
    out.push_back({name + " down", face(rgb(40, 46, 28), rgb(90, 100, 62), kHudBrassLight, rgb(255, 230, 160)), true});
    // Grey in body, rim and ink alike, so the state can be told apart without reading the sign.
    out.push_back({name + " dim", face(rgb(60, 60, 56), rgb(36, 36, 34), rgb(110, 106, 96), rgb(120, 116, 106)), true});
    // Three steps that grow brighter: the upper colour goes from 130, 130, 62 at step 1 to 210,
    // 190, 62 at step 3. Red gains 40 a step, so a fifth step would pass 255.
    for (int f = 1; f <= 3; ++f)
        out.push_back({name + " " + std::to_string(f),
                       face(rgb(90 + 40 * f, 100 + 30 * f, 62), rgb(40, 46, 28), kHudBrassLight, rgb(255, 240, 180)),
                       true});
}

Canvas conditionDot(int level) {
    static const Rgba colours[5] = {rgb(200, 30, 20), rgb(230, 120, 30), rgb(230, 210, 50), rgb(140, 210, 60),
                                    rgb(60, 200, 80)};
    Canvas c(8, 8, kHudClear);
    // From red at 0 to green at 4, with values outside held at the ends. hudPictures uses this one
    // scale for the chain of command, the "def" and "delay" levels and the numbered dots.
    c.fillCircle(4, 4, 3.6f, colours[std::clamp(level, 0, 4)]);
    return c;
}

Canvas ratingBar(int digit) {
    Canvas c(20, 8, kHudClear);
    for (int k = 0; k < 5; ++k)
        c.fillRect(1 + 4 * k, 1, 4 + 4 * k, 7, k < digit ? rgb(173, 200, 46) : rgb(60, 64, 50));
    return c;
}

Canvas detailBackground(bool red) {
    Canvas c(189, 140, rgb(20, 24, 16));
    c.verticalGradient(0, 0, 189, 140, red ? rgb(70, 34, 28) : rgb(30, 40, 64), rgb(14, 16, 12));
    // Different seeds keep the two sides' backgrounds from carrying the same grain.
    c.grain(0, 0, 189, 140, 3, red ? 21 : 22);
    c.roundedFrame(1, 1, 188, 139, 4, 1.5f, kHudBrass);
    return c;
}

Canvas silhouette(bool vehicle, bool red) {
    Canvas c(90, 40, kHudClear);
    const Rgba ink = red ? rgb(220, 90, 80) : rgb(110, 150, 230);
    // A vehicle headquarters is a hull with turret and gun, the other a flag on a pole. The colour
    // depends on the side alone.
    if (vehicle) {
        c.roundedRect(8, 18, 82, 32, 4, ink);
        c.roundedRect(28, 10, 58, 19, 3, ink);
        c.line(58, 14, 84, 12, 2.5f, ink);
    } else {
        c.line(45, 4, 45, 36, 2, ink);
        c.fillPolygon({{45, 4}, {70, 10}, {45, 16}}, ink);
    }
    return c;
}

// The support cards' silhouettes: one per artillery piece and per airframe,
// drawn by kind (mortar, gun, self-propelled gun, rocket launcher, warship,
// aircraft) with small differences by name so that neighbours differ.
enum class SupportSilhouette { Mortar, Gun, SelfPropelled, Rockets, Ship, Aircraft };

Canvas supportSilhouette(SupportSilhouette kind, const std::string& name) {
    uint32_t hash = 2166136261u;
    // The 32-bit FNV-1a hash of the name. std::hash may differ between libraries, while this gives
    // the same picture everywhere. The cast keeps characters above 127 from being sign-extended
    // where char is signed.
    for (char ch : name) hash = (hash ^ uint8_t(ch)) * 16777619u;
    // A whole number from 0 to 8. The shapes below scale it so that the varied part stays on the
    // 90 by 40 canvas.
    const float vary = float(hash % 9);
    Canvas c(90, 40, kHudClear);
    const Rgba ink = rgb(214, 206, 170);
    switch (kind) {
        case SupportSilhouette::Mortar:
            c.fillRect(30, 33, 60, 36, ink);                    // baseplate
            // The muzzle moves between x = 58 and 66, which changes the slant of the tube.
            c.line(40, 34, 58 + vary, 6, 4.0f, ink);            // tube
            c.line(52, 22, 60, 34, 1.5f, ink);                  // bipod
            c.line(52, 22, 46, 34, 1.5f, ink);
            break;
        case SupportSilhouette::Gun:
            // The muzzle's height runs from row 14 up to row 10, so guns differ in elevation.
            c.line(30, 22, 84, 14 - vary * 0.5f, 3.0f, ink);    // barrel
            c.fillPolygon({{26, 12}, {40, 12}, {42, 28}, {24, 28}}, ink);  // shield
            c.ring(34, 30, 6.5f, 2.5f, ink);                    // wheel
            c.line(30, 26, 6, 35, 2.5f, ink);                   // trail
            break;
        case SupportSilhouette::SelfPropelled:
            c.roundedRect(6, 20, 70, 32, 3, ink);               // hull
            c.fillPolygon({{22, 20}, {26, 10}, {54, 10}, {58, 20}}, ink);  // open fighting compartment
            // The muzzle lies between row 8 and about row 11, a smaller spread than a towed gun's.
            c.line(54, 14, 84, 8 + vary * 0.4f, 3.0f, ink);     // gun
            // Road wheels 12 px apart, from x = 14 to 62, under a hull that spans 6 to 70.
            for (int k = 0; k < 5; ++k) c.fillCircle(14.0f + 12.0f * k, 34, 3.5f, ink);
            break;
        case SupportSilhouette::Rockets:
            for (int k = 0; k < 3; ++k) c.line(24, 26 - 4.0f * k, 66, 12 - 4.0f * k, 3.0f, ink);  // tubes
            c.line(34, 26, 40, 36, 2.0f, ink);
            c.ring(46, 31, 5.5f, 2.0f, ink);                    // carriage wheel
            c.line(40, 28, 10, 36, 2.0f, ink);
            break;
        case SupportSilhouette::Ship:
            c.fillPolygon({{2, 26}, {88, 26}, {80, 34}, {10, 34}}, ink);  // hull
            c.fillRect(30, 16, 56, 26, ink);                    // superstructure
            // The cut to a whole number leaves five heights for the top, rows 6 to 10.
            c.fillRect(40, 6 + int(vary * 0.5f), 44, 16, ink);  // mast and funnel
            c.fillRect(18, 20, 28, 26, ink);                    // turret
            c.line(18, 22, 6, 20, 2.0f, ink);
            c.fillRect(60, 20, 70, 26, ink);
            c.line(70, 22, 82, 20, 2.0f, ink);
            break;
        case SupportSilhouette::Aircraft:
            c.fillPolygon({{6, 20}, {14, 16}, {70, 17}, {84, 20}, {70, 23}, {14, 24}}, ink);  // fuselage
            c.fillPolygon({{30, 20}, {44, 20}, {52, 36}, {44, 36}}, ink);                     // wing
            // Both upper corners move together, so the fin changes in height and keeps its width
            // at the top.
            c.fillPolygon({{70, 18}, {76, 8 + vary * 0.3f}, {80, 8 + vary * 0.3f}, {78, 19}}, ink);  // fin
            c.line(6, 12, 6, 28, 1.5f, ink);                    // propeller
            c.fillPolygon({{40, 16}, {44, 12}, {52, 12}, {54, 16}}, ink);  // canopy
            break;
    }
    return c;
}

void addSupportSilhouettes(std::vector<NamedPicture>& out) {
    struct Named {
        const char* name;
        SupportSilhouette kind;
    };
    using S = SupportSilhouette;
    // The name serves twice, in the picture's name and as the source of its variation, so renaming
    // a piece also alters its silhouette slightly. The kind is set by hand and not worked out from
    // the name.
    static const Named kPieces[] = {
        {"m2 mortar", S::Mortar}, {"m1 mortar", S::Mortar}, {"m2 mortar 4.2in", S::Mortar},
        {"m1a1 pack 75mm", S::Gun}, {"m3-t30hmc", S::SelfPropelled}, {"m2a1 howitzer 105mm", S::Gun},
        {"m7-late", S::SelfPropelled}, {"m1 howitzer 155mm", S::Gun}, {"m1 gun 155mm", S::Gun},
        {"m1 howitzer 8in", S::Gun}, {"m1 gun 8in", S::Gun}, {"m1 howitzer 240mm", S::Gun},
        {"t27 xylophone", S::Rockets}, {"t27e2 xylophone", S::Rockets}, {"t34 calliope", S::Rockets},
        {"destroyer", S::Ship}, {"light cruiser", S::Ship}, {"sb mortar 4.2in", S::Mortar}, {"25 pdr", S::Gun},
        {"sexton-ii", S::SelfPropelled}, {"aa 3.7in", S::Gun}, {"m1 gun 4.5in", S::Gun}, {"5.5in gun", S::Gun},
        {"7.2in mki howitzer", S::Gun}, {"heavy cruiser", S::Ship}, {"battleship", S::Ship},
        {"grw-34", S::Mortar}, {"grw-42", S::Mortar}, {"sgrw42", S::Mortar}, {"leig-18", S::Gun},
        {"infantry-gun-37", S::Gun}, {"fk38", S::Gun}, {"lg-40", S::Gun}, {"flak36", S::Gun}, {"lefh18", S::Gun},
        {"wespe", S::SelfPropelled}, {"sk18", S::Gun}, {"sig33", S::Gun}, {"grille-h", S::SelfPropelled},
        {"sfh18", S::Gun}, {"hummel", S::SelfPropelled}, {"k18", S::Gun}, {"mrs18", S::Gun},
        {"nebelwerfer", S::Rockets}, {"m35-81mm", S::Mortar}, {"breda47-32", S::Gun}, {"cannon65-17", S::Gun},
        {"obice da 75-18", S::Gun}, {"cannone da 75-27", S::Gun}, {"cannone da 90-53", S::Gun},
        {"obice da 100-17", S::Gun}, {"cannone da 105-28", S::Gun}, {"obice da 149-13", S::Gun},
        {"cannone da 149-35", S::Gun},
    };
    // These need no kind in the table, as the loop below draws each of them as Aircraft.
    static const char* const kAirframes[] = {"a-20g", "a-36", "p-40", "kittyhawk mkiii", "p-47", "p-51b", "p-51d",
                                             "spitfire mkvb", "spitfire mkvc", "spitfire mkviii", "spitfire ix",
                                             "bf109", "fw190a6", "fw190a8", "fw190d9", "fw190f8", "fw190g3",
                                             "fw190g3r1"};
    // The prefix is made a std::string first, because two character pointers cannot be added.
    for (const Named& p : kPieces)
        out.push_back({std::string("silhouette ") + p.name, supportSilhouette(p.kind, p.name), true});
    for (const char* a : kAirframes)
        out.push_back({std::string("silhouette ") + a, supportSilhouette(S::Aircraft, a), true});
}

// The support panel, its buttons and the roster with its item cards.
void addSupportPanelPictures(std::vector<NamedPicture>& out) {
    Canvas panel = hudPlate(400, 164, 31);
    // This well ends at x = 178 and the next begins at 286, which leaves 108 px between them, a
    // little more than the 103 px of "sup button".
    hudWell(panel, 6, 4, 172, 136);    // the mission summary
    hudWell(panel, 286, 4, 110, 136);  // the asset card and its rounds
    // The canvas is moved into the list to spare a copy of its pixels, so it must not be drawn on
    // after this line. The same holds for the other moved canvases below.
    out.push_back({"sup panel background", std::move(panel), false});
    Canvas button(103, 21, kHudClear);
    button.verticalGradient(1, 1, 102, 20, rgb(92, 82, 52), rgb(46, 40, 26));
    button.roundedFrame(0, 0, 103, 21, 3, 1, kHudBrass);
    out.push_back({"sup button", std::move(button), true});
    out.push_back({"sup roster background", hudPlate(599, 108, 32), false});
    const char* const items[4] = {"blueforce", "redforce", "naval", "air"};
    // In the order of items above. The patches further down take their colours from here too, so
    // changing one recolours the item card and its patch together.
    const Rgba tops[4] = {rgb(52, 72, 120), rgb(120, 52, 44), rgb(40, 84, 96), rgb(84, 96, 120)};
    for (int k = 0; k < 4; ++k) {
        Canvas item(106, 98, rgb(20, 24, 16));
        item.verticalGradient(0, 0, 106, 98, tops[k], rgb(18, 20, 16));
        item.roundedFrame(0, 0, 106, 98, 3, 1, kHudBrass);
        out.push_back({std::string("sup roster item background ") + items[k], std::move(item), false});
    }
    // The tint behind the panel's asset card: air, naval, or the blue side's.
    const char* const patches[3] = {"air", "naval", "blueforce"};
    // Listed in the order of patches, which differs from that of items: air is entry 3, naval
    // entry 2 and blueforce entry 0.
    const Rgba tints[3] = {tops[3], tops[2], tops[0]};
    for (int k = 0; k < 3; ++k) {
        Canvas patch(106, 68, kHudClear);
        // Opacity falls from 150 at the top to 60 at the bottom, so the panel shows through more
        // and more toward the lower edge.
        patch.verticalGradient(0, 0, 106, 68, rgb(tints[k].r, tints[k].g, tints[k].b, 150), rgb(18, 20, 16, 60));
        out.push_back({std::string("sup panel background ") + patches[k] + " patch", std::move(patch), true});
    }
    // The strip over the panel while a target is picked, and the roster's buttons.
    Canvas tab = hudPlate(372, 19, 33);
    out.push_back({"sup tab background", std::move(tab), false});
    Canvas cancel(18, 18, kHudClear);
    cancel.roundedRect(0, 0, 18, 18, 3, rgb(110, 40, 30));
    cancel.roundedFrame(0, 0, 18, 18, 3, 1, kHudBrass);
    cancel.line(5, 5, 13, 13, 2.0f, kHudBrassLight);
    cancel.line(13, 5, 5, 13, 2.0f, kHudBrassLight);
    out.push_back({"roster cancel", std::move(cancel), true});
    // The two arrows are mirror images on the same 18 px button; x = 6 and 14 on the right one
    // become 12 and 4 on the left.
    for (int right = 0; right < 2; ++right) {
        Canvas arrow(18, 18, kHudClear);
        arrow.roundedRect(0, 0, 18, 18, 3, rgb(70, 62, 40));
        arrow.roundedFrame(0, 0, 18, 18, 3, 1, kHudBrass);
        if (right) arrow.fillPolygon({{6, 4}, {14, 9}, {6, 14}}, kHudBrassLight);
        else arrow.fillPolygon({{12, 4}, {4, 9}, {12, 14}}, kHudBrassLight);
        out.push_back({right ? "roster right arrow" : "roster left arrow", std::move(arrow), true});
    }
}

Canvas smallIcon(int kind) {
    Canvas c(20, 20, kHudClear);
    const Rgba ink = kHudBrassLight;
    // The kinds follow the icons table in hudPictures: ammo, defenses, damage and unit are 0 to 3,
    // and formation falls to the default. Kind 1, the shield, also serves as "special smoke".
    switch (kind) {
        case 0: for (int k = 0; k < 3; ++k) c.roundedRect(4.0f + 4.0f * k, 5, 6.5f + 4.0f * k, 16, 1, ink); break;
        case 1: c.fillPolygon({{10, 2}, {17, 5}, {15, 15}, {10, 18}, {5, 15}, {3, 5}}, ink); break;
        case 2: c.fillPolygon({{3, 17}, {8, 3}, {10, 10}, {13, 5}, {17, 17}}, ink); break;
        // Three figures 5 px apart, each a round head over a block for the body.
        case 3: for (float dx : {-5.0f, 0.0f, 5.0f}) c.fillCircle(10 + dx, 8, 2.2f, ink), c.fillRect(int(8 + dx), 11, int(12 + dx), 17, ink); break;
        default: c.fillRect(8, 2, 12, 8, ink), c.fillRect(2, 12, 8, 18, ink), c.fillRect(12, 12, 18, 18, ink), c.line(10, 8, 5, 12, 1, ink), c.line(10, 8, 15, 12, 1, ink); break;
    }
    return c;
}

Canvas tabFace(bool front) {
    Canvas c(26, 26, kHudClear);
    // The plate is 28 high on a canvas of 26, so its lower edge and rounded corners fall outside
    // and the tab stays open at the bottom.
    c.roundedRect(0, 0, 26, 28, 4, front ? rgb(70, 80, 52) : rgb(34, 38, 26));
    c.roundedFrame(0, 0, 26, 28, 4, 1, front ? kHudBrassLight : rgb(120, 96, 56));
    return c;
}

Canvas threatIcon(int kind) {
    Canvas c(36, 8, kHudClear);
    const Rgba ink = rgb(200, 190, 150);
    // The bar gets shorter from kind to kind, in the order of the threats table: 30 for the
    // missile, then 24, 16 and 8 for the bullet.
    const float len = kind == 0 ? 30.0f : kind == 1 ? 24.0f : kind == 2 ? 16.0f : 8.0f;
    c.roundedRect(2, 2, 2 + len, 6, 2, ink);
    return c;
}

// A weapon's slot in the soldier view: its outline on a plate, green for an
// unhurt man and yellow for a wounded one; the length and shape vary with the
// name so that different weapons look different.
Canvas weaponSlot(const std::string& name, bool fit) {
    uint32_t hash = 2166136261u;
    // The same name hash as in supportSilhouette, so a weapon keeps its outline from one run to
    // the next.
    for (char ch : name) hash = (hash ^ uint8_t(ch)) * 16777619u;
    Canvas c(91, 20, kHudClear);
    // Fitness changes only the two colours. The outline depends on the name alone, so the green
    // and yellow pictures of one weapon match in shape.
    const Rgba plate = fit ? rgb(40, 70, 34, 200) : rgb(90, 80, 24, 200);
    const Rgba ink = fit ? rgb(150, 230, 120) : rgb(240, 220, 90);
    c.roundedRect(1, 2, 62, 18, 2, plate);
    // From 30 to 53 px, so the barrel ends at x = 57 at the latest, inside the plate that ends at
    // 62.
    const float length = 30.0f + float(hash % 24);
    c.line(4, 9, 4 + length, 9, 2.5f, ink);                      // barrel and body
    // Stock, grip and magazine are placed as shares of the length so they move along with it. At a
    // length of 50 the stock reaches x = 23, the grip starts at 22 and the magazine at 30.
    c.fillRect(6, 9, 6 + int(length * 0.35f), 13, ink);          // stock
    c.fillRect(int(length * 0.45f), 10, int(length * 0.45f) + 3, 15, ink);  // grip
    // The lowest bit of the hash decides, so roughly half of the names get a magazine.
    if (hash & 1) c.fillRect(int(length * 0.6f), 10, int(length * 0.6f) + 3, 16, ink);  // magazine
    return c;
}

}  // namespace

std::vector<NamedPicture> hudPictures() {
    std::vector<NamedPicture> out;
    out.push_back({"compass background", compassBackground(), true});
    out.push_back({"compass arrows", compassArrows(), true});
    out.push_back({"unit view background", unitViewBackground(), false});
    out.push_back({"soldier view background", soldierViewBackground(), false});
    for (int n = 0; n < 13; ++n)
        for (int b = 1; b < 10; ++b) {
            out.push_back({std::string("portrait ") + kHudNations[n] + " " + kHudBranches[b], portrait(n, b), false});
            out.push_back({std::string(kHudNations[n]) + " " + kHudBranches[b], branchEmblem(n, b), true});
        }
    for (int p = 0; p < 6; ++p)
        for (int r = 0; r <= 17; ++r) {
            char name[48];
            // Two digits with a leading zero, as in "usa rank 03". The longest name is 17
            // characters, well within the buffer, and snprintf would cut a longer one off rather
            // than run past the end.
            std::snprintf(name, sizeof name, "%s rank %02d", kHudRankPrefixes[p], r);
            out.push_back({name, rankInsignia(p, r), true});
        }
    for (int f = 1; f <= 3; ++f) {
        // The names count from 1, attributePulse from 0.
        out.push_back({"attribute pulse yellow " + std::to_string(f), attributePulse(false, f - 1), true});
        out.push_back({"attribute pulse red " + std::to_string(f), attributePulse(true, f - 1), true});
    }
    const char* const bonusNames[5] = {"bonus -2", "bonus -1", "bonus 0", "bonus +1", "bonus +2"};
    // Entry 2 is the zero mark, so subtracting 2 turns the position into the bonus: 0 gives -2 and
    // 4 gives +2.
    for (int b = 0; b < 5; ++b) out.push_back({bonusNames[b], bonusMark(b - 2), true});
    out.push_back({"coc good", conditionDot(4), true});
    out.push_back({"coc bad", conditionDot(0), true});
    // The second name of a pair is the good link and is drawn in green. The rows are the kinds of
    // linkIcon.
    const char* const links[3][2] = {{"c&c visual distant", "c&c visual close"}, {"c&c radio", "c&c voice"},
                                     {"c&c pda", "c&c fbcb2"}};
    for (int k = 0; k < 3; ++k)
        for (int g = 0; g < 2; ++g) out.push_back({links[k][g], linkIcon(k, g == 1), true});
    Canvas meter(92, 22, kHudClear);
    // One-pixel rows from red at the top to yellow at the bottom. Dividing by 21, one less than
    // the height, makes the last row reach the full yellow.
    for (int y = 0; y < 22; ++y) meter.fillRect(0, y, 92, y + 1, mix(rgb(230, 40, 20), rgb(240, 220, 60), float(y) / 21.0f));
    out.push_back({"suppression meter", std::move(meter), true});
    Canvas warning(18, 18, kHudClear);
    warning.fillPolygon({{9, 1}, {17, 16}, {1, 16}}, rgb(240, 200, 40));
    // With the shorter block below, this forms an exclamation mark on the triangle.
    warning.fillRect(8, 6, 10, 12, rgb(20, 20, 20));
    warning.fillRect(8, 13, 10, 15, rgb(20, 20, 20));
    out.push_back({"suppression meter warning", std::move(warning), true});
    // The limit has to match the size of kHudEquipment.
    for (int row = 0; row < 15; ++row)
        out.push_back({std::string("special equipment ") + kHudEquipment[row], specialEquipment(row), true});
    addSupportButton(out, "artillery support", false);
    addSupportButton(out, "air support", true);
    // The detail panel and the battle's shared HUD images.
    for (int red = 0; red < 2; ++red) {
        const std::string side = red ? "red" : "blue";
        out.push_back({"team detail background " + side, detailBackground(red), false});
        out.push_back({"silhouette hq " + side, silhouette(false, red), true});
        out.push_back({"silhouette vehicle hq " + side, silhouette(true, red), true});
    }
    addSupportSilhouettes(out);
    const char* const icons[5] = {"icon, ammo", "icon, defenses", "icon, damage", "icon, unit", "icon, formation"};
    for (int i = 0; i < 5; ++i) out.push_back({icons[i], smallIcon(i), true});
    for (int t = 1; t <= 3; ++t) {
        out.push_back({"tab " + std::to_string(t) + " back", tabFace(false), true});
        out.push_back({"tab " + std::to_string(t) + " front", tabFace(true), true});
    }
    Canvas defIcons(40, 8, kHudClear);
    // Four equal blocks in one picture, 6 px wide and 9 px apart, beginning at x = 1, 10, 19 and
    // 28.
    for (int k = 0; k < 4; ++k) defIcons.fillRect(1 + 9 * k, 2, 7 + 9 * k, 6, kHudBrassLight);
    out.push_back({"def icons", std::move(defIcons), true});
    const char* const threats[4] = {"ammo, atm", "ammo, large shell", "ammo, small shell", "ammo, bullet"};
    for (int k = 0; k < 4; ++k) out.push_back({threats[k], threatIcon(k), true});
    out.push_back({"special smoke", smallIcon(1), true});
    addSupportPanelPictures(out);
    for (int on = 0; on < 2; ++on) {
        Canvas hq(17, 13, kHudClear);
        hq.roundedRect(0, 0, 17, 13, 2, on ? rgb(200, 160, 60) : rgb(60, 64, 48));
        hq.roundedFrame(0, 0, 17, 13, 2, 1, kHudBrass);
        out.push_back({on ? "hq icon on" : "hq icon off", std::move(hq), true});
    }
    const char* const levels[5] = {"poor", "bad", "average", "good", "excellent"};
    for (int l = 0; l < 5; ++l) {
        // Levels 0 to 4 run from poor to excellent and from red to green, so for "delay" too green
        // means the better end. The same dot is stored under three names.
        out.push_back({std::string("def ") + levels[l], conditionDot(l), true});
        out.push_back({std::string("delay ") + levels[l], conditionDot(l), true});
        out.push_back({"dot " + std::to_string(l), conditionDot(l), true});
    }
    // Runs to 5 inclusive, since six pictures are needed for none to five lit boxes.
    for (int d = 0; d <= 5; ++d) out.push_back({"rating " + std::to_string(d), ratingBar(d), true});
    // The same canvas size as weaponSlot, so an empty slot can take the place of a filled one
    // without shifting.
    Canvas slot(91, 20, kHudClear);
    slot.roundedFrame(1, 2, 60, 18, 2, 1, rgb(120, 110, 80, 160));
    out.push_back({"weapon slot blank", std::move(slot), true});
    // A set, because several rows may name the same model and a weapon may stand in both tables;
    // each name is then drawn once. It also sorts the names, so their order does not depend on the
    // tables' rows.
    std::set<std::string> weaponModels;
    for (uint32_t row = 1; row < kWeaponModelRows; ++row)
        if (const char* name = weaponModel(row).modelName; name && *name) weaponModels.insert(name);
    for (uint32_t row = 1; row < kMortarRows; ++row)
        if (const char* name = mortarTableRow(row).modelName; name && *name) weaponModels.insert(name);
    for (const std::string& name : weaponModels) {
        out.push_back({name + " green", weaponSlot(name, true), true});
        out.push_back({name + " yellow", weaponSlot(name, false), true});
    }
    return out;
}

std::string hudTexts() {
    struct KeyTexts {
        const char* key;
        // Readers find a text by its position under the key, so the order is part of the meaning.
        // New texts belong at the end, and a text no longer needed is left empty rather than
        // removed.
        std::vector<const char*> texts;
    };
    static const KeyTexts kTexts[] = {
        {"experience", {"Conscript", "Green", "Regular", "Veteran", "Crack", "Elite"}},
        {"fatigue", {"Rested", "Ready", "Tiring", "Tired", "Weary", "Exhausted"}},
        {"morale", {"Fresh", "Steady", "Shaken", "Nervous", "Panicked", "Broken", "Cut off"}},
        {"strength", {"Men", "Lost"}},
        {"pinned", {"PINNED"}},
        {"headquarters", {"HQ", "Headquarters"}},
        {"metric units", {"m", "mm"}},
        {"soldier state display",
         {"Ready", "Firing", "Reloading", "Spotting", "Hiding", "Crawling", "Riding", "Bailing out", "Panicking",
          "Pinned down", "Moving", "Grenades", "Wounded", "Casualty", "Surrendered", "Routed", "Resting",
          "Manning"}},
        {"game screen ui tips",
         {"Click on the map to move there", "Click on the map to set the path; time limits count from the next turn",
          "Click a target or a point to fire at", "Click the first point of the line", "Click the second point",
          "Click the way to face", "Click the point to cover", "Right-click or Escape to stop",
          "Escape to stop", "Drag the waypoint"}},
        {"gamescreenplayermessages",
         // The phase rows name their line by index: 1 the editor's preview,
         // 9 every set-up, 10 every orders phase, 11 every replay; 18 to 20
         // the network start: waiting, setting up, the start; 15 answers
         // Escape where the phase does not pause.
         {"PAUSE", "Preview of the scenario", "Following", "Following and turning", "Distance", "Wide",
          "Range", "Range", "Turn being computed", "Set up your forces", "Give your orders", "Watching the replay",
          "End of turn - press Go", "Waiting for the other player", "Press the pause key to go on",
          "The battle cannot be paused now", "Pause",
          "", "Waiting for the other player", "Set up your forces", "The battle begins",
          "Waiting for the other player to catch up"}},
        // Beside the pointer while an order waits for its point: the eleven
        // movements in the commands' order, then the other point orders; the
        // last row names a unit's start delay in its waypoint note.
        {"mousetext",
         {"Move here", "Move fast here", "Assault here", "Crawl here", "Hunt here", "Sneak here", "Advance here",
          "Move quickly here", "Withdraw here", "Reverse here", "Shoot and scoot here", "Fire here",
          "Some weapons reach", "Out of reach", "Fire mission along a line", "Fire mission over an area",
          "Fire mission at a point", "Cover this arc", "Cover this arc against armour", "Face this way",
          "Drop the waypoint here", "Board this vehicle", "Enter this building", "Set up here", "Delay"}},
        // A waypoint's notes: facing on arrival, its weapon set up on
        // arrival, holding fire, (unused), boarding a vehicle, getting out.
        {"waypointtext", {"Face", "Set up weapon", "Hold fire", "", "Board", "Get out"}},
        {"internetplay",
         {"Resume", "Paused.", "Orders allowed.", "Look only.", "Locked.", "Resume when ready", "Paused",
          "Waiting"}},
        {"conditions line items", {"Conditions", "Weather", "Temperature", "Ground", "Wind", "from"}},
        {"temperature", {"Freezing", "Cold", "Cool", "Mild", "Warm", "Hot"}},
        {"windstrength", {"Calm", "Light breeze", "Breeze", "Strong breeze", "Gale"}},
        {"directions", {"north", "north-east", "east", "south-east", "south", "south-west", "west", "north-west"}},
        {"hotkeys window title", {"Keys of the battle"}},
        // The key card's right half: fixed camera keys, the mouse, and the
        // Alt keys that switch the display options (the game's own keys, so
        // they are named here and not in the hot-key file).
        {"hotkeys key right",
         {"Left / Right arrow", "Up / Down arrow", "1 - 9", "Mouse wheel", "Shift + wheel", "Ctrl + wheel",
          "Left drag", "Right drag", "Shift + left drag", "Drag a waypoint", "Alt+S", "Alt+M", "Alt+B", "Alt+C",
          "Alt+E", "Alt+H", "Alt+I", "Alt+J", "Alt+K", "Alt+L", "Alt+P", "Alt+R", "Alt+T", "Alt+W", "Alt+Z"}},
        {"hotkeys action right",
         {"Turn the camera", "Tilt the camera", "Camera heights", "Raise or lower the camera",
          "Raise, keeping the view", "Tilt the camera", "Move the camera", "Look around", "Select units in a box",
          "Move the waypoint", "Sound", "Blur", "Casualty markers", "Camera shake", "Edge scrolling", "Hit texts",
          "Floating icons", "Unit labels", "Smooth camera", "Lighting effects", "Movement paths", "Bump mapping",
          "Texture detail", "Terrain caching", "Shadows"}},
        {"vehicle knocked out",
         {"KNOCKED OUT", "ABANDONED", "DESTROYED", "Mobile", "Immobile", "Immobilised", "Damaged", "", "",
          ""}},
        {"detail stats",
         {"Strength", "Experience", "Fatigue", "Suppression", "Casualties", "Weight", "Speed", "Power", "Ground",
          "Turning", "Set-up", "Set up", "Pack up", "t", "s", "min"}},
        {"reports", {"Ammunition", "Protection", "Damage", "Units", "Formations", "k"}},
        // The support panel: the roster's titles, the summary's title and
        // rows, the time unit, the asset card's mission lines.
        {"support",
         {"Artillery and naval support", "Air support", "Fire mission", "Target", "Tubes", "Fire", "Length",
          "Observation", "Delay", "Response", "min", "Other caller", "Planned", "Ordered", "Adjusting", "Effect",
          "Cancelling", "Call for fire", "Attacking", "Coming round", "Out of rounds", "Searching", "No link",
          "No rounds", "Out of action", "Pending", "On map", "No contact", "Not ready", "", "planned", "Leaving",
          "Other call", "Several", "Shift-click adds", "Too far up"}},
        // The asset card's kind of piece, by the piece's class, and what an
        // airframe is for (two texts for each purpose).
        {"support kinds",
         {"Light gun", "Field gun", "Heavy gun", "Warship", "Infantry gun", "Howitzer", "Heavy inf. gun",
          "Light mortar", "Mortar", "Heavy mortar", "Rocket launcher", "Rockets"}},
        {"aircraft purpose", {"Fighter-bomber", "Ground attack", "Light bomber", "Level bombing"}},
        {"support 1", {"Revise", "Cancel mission", "Go to caller"}},
        {"support 2", {"Point", "Area", "Line", "Vehicle", "Unit", "Spot", "area", "line"}},
        {"support 3", {"1 tube", "2 tubes", "3 tubes", "4 tubes", "6 tubes", "8 tubes"}},
        {"support 4",
         {"Now", "Effect", "Adjust", "Harass", "Smoke", "Smoke", "Cancel", "Barrier", "Spot", "", "Stop"}},
        {"support 5", {"Endless", "Long", "Medium", "Short", "Brief"}},
        {"support 6", {"Plain", "Observed", "Blind"}},
        {"support 7", {"None", "5 min", "10 min", "15 min"}},
        {"support 8", {"Send", "Close"}},
        {"support message", {"Pick the target", "Click a point", "on the map", "Click the second", "point"}},
    };
    std::string out = "\n// The battle HUD's texts.\n";
    // A key takes one line, its texts follow on a line each behind their marker, and a blank line
    // closes the block. "strength" thus gives four lines: the key, Men, Lost and the blank one. A
    // text must not contain a line break, which would split it in two.
    for (const KeyTexts& k : kTexts) {
        out += k.key;
        out += "\n";
        // An empty text still writes its marker, which holds its place so that the texts after it
        // keep their numbers.
        for (const char* t : k.texts) out += std::string("<E>") + t + "\n";
        out += "\n";
    }
    return out;
}

}  // namespace datagen
