/*
 * Paints ground clutter pictures in code with four brushes: leaning blades, stemmed blossoms,
 * piled lumps and upright stalks. A table pairs each picture name with a small function that calls
 * one or two brushes with its own colours, counts and proportions. clutterPictures walks that
 * table and hands each entry its own canvas and its own seeded generator. The brushes grow their
 * shapes upward from the bottom row, where y is largest, and later strokes paint over earlier
 * ones, so the order of calls decides what stands in front.
 */
#include "clutter_pictures.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace datagen {
namespace {

// Heights, spreads and lump radii are fractions of this size, while line thicknesses, side margins
// and blossom radii are plain pixels and do not scale with it.
constexpr int kSize = 128;

// A small generator of our own, so that every picture is the same on every build.
struct Draws {
    // Every draw advances this state, so adding, removing or reordering a draw in a brush changes
    // everything painted after it in the same picture.
    uint32_t state;
    float next() {
        // Unsigned arithmetic wraps modulo 2^32, which the generator relies on.
        state = state * 1664525u + 1013904223u;
        // Drops the low 8 bits and divides the remaining 24 by 2^24. A float holds 24 bits
        // exactly, so the result runs from 0 to just below 1; a state of 0x80000000 gives 0.5.
        return float(state >> 8) * (1.0f / 16777216.0f);
    }
    float between(float a, float b) { return a + (b - a) * next(); }
};

// Scales the colour channels and leaves alpha alone. The clamp matters because factors go above 1:
// a channel of 226 at 1.15 comes to 259.9, which does not fit a byte and is held at 255.
Rgba shadeBy(Rgba c, float f) {
    auto ch = [f](uint8_t v) { return uint8_t(std::fmin(255.0f, std::fmax(0.0f, v * f))); };
    return Rgba{ch(c.r), ch(c.g), ch(c.b), c.a};
}

// Blades rising from the bottom edge, curving as they lean, darker at the foot.
void blades(Canvas& c, Draws& r, int count, Rgba foot, Rgba tip, float minHeight, float maxHeight, float lean,
            float thickness) {
    for (int i = 0; i < count; ++i) {
        const float x0 = r.between(6.0f, kSize - 6.0f);
        const float height = r.between(minHeight, maxHeight) * kSize;
        // Signed sideways travel of the tip, so blades lean both ways; a lean of 0.25 allows up to
        // 32 pixels either side.
        const float bend = r.between(-lean, lean) * kSize;
        const float shade = r.between(0.8f, 1.15f);
        // Each blade is a chain of eight short lines, since curve, colour and thickness all change
        // along its length.
        const int steps = 8;
        float px = x0, py = kSize - 1.0f;
        for (int s = 1; s <= steps; ++s) {
            const float t = float(s) / steps;
            // The sideways shift grows with t squared and the rise with t, so the blade leaves the
            // ground upright and bends more towards the tip: halfway up it has made only a quarter
            // of its bend.
            const float nx = x0 + bend * t * t, ny = kSize - 1.0f - height * t;
            // Tapers from 1.05 times the thickness on the first piece to 0.35 times on the last,
            // so 2.6 runs from about 2.7 down to 0.9 pixels.
            c.line(px, py, nx, ny, thickness * (1.15f - 0.8f * t), shadeBy(mix(foot, tip, t), shade));
            px = nx, py = ny;
        }
    }
}

// Round blossoms on thin stems.
void blossoms(Canvas& c, Draws& r, int count, Rgba petal, Rgba heart, float minHeight, float maxHeight,
              float radius) {
    const Rgba stem = rgb(62, 104, 40);
    for (int i = 0; i < count; ++i) {
        const float x = r.between(10.0f, kSize - 10.0f);
        const float top = kSize - 1.0f - r.between(minHeight, maxHeight) * kSize;
        // Only the head moves by the sway, in pixels; the foot of the stem stays at x.
        const float sway = r.between(-6.0f, 6.0f);
        c.line(x, kSize - 1.0f, x + sway, top, 2.2f, stem);
        // The head goes on after its own stem and covers the stem's end; the heart follows so that
        // the petals do not hide it.
        c.fillCircle(x + sway, top, radius, petal);
        c.fillCircle(x + sway, top, radius * 0.4f, heart);
    }
}

// Lumps piled from the bottom edge: stones, brush crowns, broken brick.
void lumps(Canvas& c, Draws& r, int count, Rgba dark, Rgba light, float minR, float maxR, float spread,
           float height) {
    for (int i = 0; i < count; ++i) {
        const float rad = r.between(minR, maxR) * kSize;
        const float x = kSize * 0.5f + r.between(-spread, spread) * kSize;
        // Even at a height draw of 0 the centre sits only 0.6 radii above the bottom row, so the
        // lowest lumps are cut by the edge and seem to rest on the ground.
        const float y = kSize - 1.0f - r.between(0.0f, height) * kSize - rad * 0.6f;
        c.fillCircle(x, y, rad, shadeBy(dark, r.between(0.85f, 1.1f)));
        // The lit patch is shifted up and to the left. Its offset is about 0.39 radii and its own
        // radius 0.55, together 0.94, so it stays inside the lump.
        c.fillCircle(x - rad * 0.25f, y - rad * 0.3f, rad * 0.55f, shadeBy(light, r.between(0.9f, 1.1f)));
    }
}

// Ears of grain on upright stalks.
void stalks(Canvas& c, Draws& r, int count, Rgba stalk, Rgba ear, float minHeight, float maxHeight) {
    for (int i = 0; i < count; ++i) {
        const float x = r.between(4.0f, kSize - 4.0f);
        const float height = r.between(minHeight, maxHeight) * kSize;
        const float lean = r.between(-5.0f, 5.0f);
        const float topX = x + lean, topY = kSize - 1.0f - height;
        c.line(x, kSize - 1.0f, topX, topY, 2.0f, shadeBy(stalk, r.between(0.85f, 1.1f)));
        // The ear starts at the stalk's top and hangs down about 15 pixels, drifting on in the
        // direction of the lean, so maxHeight still bounds the plant. An ear colour with zero
        // alpha means a bare stalk, and then no random draw is spent on it either.
        if (ear.a) c.line(topX, topY, topX + lean * 0.2f, topY + kSize * 0.12f, 4.5f, shadeBy(ear, r.between(0.85f, 1.1f)));
    }
}

// A picture's name and its painter. The painter is a plain function pointer, so the lambdas in the
// table cannot capture anything; all they need comes through the canvas and the generator.
struct Spec {
    const char* name;
    void (*draw)(Canvas&, Draws&);
};

const Rgba kGreen = rgb(70, 120, 44), kGreenTip = rgb(128, 170, 76);
const Rgba kYellow = rgb(150, 140, 60), kYellowTip = rgb(210, 192, 110);
const Rgba kBrown = rgb(110, 88, 52), kBrownTip = rgb(166, 140, 92);

// The position in this table feeds the seed in clutterPictures, so inserting or moving an entry
// changes the random layout of the pictures behind it. Append new entries to keep existing ones as
// they are.
const Spec kSpecs[] = {
    {"doodad grass", [](Canvas& c, Draws& r) { blades(c, r, 90, kGreen, kGreenTip, 0.45f, 0.95f, 0.12f, 2.6f); }},
    {"doodad grass yellow", [](Canvas& c, Draws& r) { blades(c, r, 90, kYellow, kYellowTip, 0.45f, 0.95f, 0.12f, 2.6f); }},
    {"doodad tall grass", [](Canvas& c, Draws& r) { blades(c, r, 70, kGreen, kGreenTip, 0.6f, 0.98f, 0.2f, 2.4f); }},
    {"doodad tall grass2", [](Canvas& c, Draws& r) {
         blades(c, r, 60, rgb(60, 104, 40), rgb(140, 176, 90), 0.55f, 0.98f, 0.25f, 2.4f);
     }},
    {"doodad tall grass brown", [](Canvas& c, Draws& r) { blades(c, r, 70, kBrown, kBrownTip, 0.6f, 0.98f, 0.2f, 2.4f); }},
    {"doodad tall grass yellow", [](Canvas& c, Draws& r) { blades(c, r, 70, kYellow, kYellowTip, 0.6f, 0.98f, 0.2f, 2.4f); }},
    {"doodad tall grass yellow2", [](Canvas& c, Draws& r) {
         blades(c, r, 60, rgb(140, 128, 64), rgb(220, 204, 130), 0.55f, 0.98f, 0.25f, 2.4f);
     }},
    {"doodad flower 1", [](Canvas& c, Draws& r) { blossoms(c, r, 1, rgb(236, 236, 240), rgb(240, 200, 40), 0.8f, 0.9f, 14.0f); }},
    {"doodad flower 2", [](Canvas& c, Draws& r) { blossoms(c, r, 1, rgb(150, 90, 200), rgb(250, 230, 90), 0.8f, 0.9f, 14.0f); }},
    {"doodad flower 3", [](Canvas& c, Draws& r) { blossoms(c, r, 1, rgb(240, 200, 40), rgb(140, 90, 30), 0.8f, 0.9f, 14.0f); }},
    {"doodad rock", [](Canvas& c, Draws& r) { lumps(c, r, 5, rgb(112, 108, 100), rgb(150, 146, 138), 0.16f, 0.3f, 0.2f, 0.2f); }},
    {"doodad brush", [](Canvas& c, Draws& r) {
         // The transparent ear colour leaves ten bare twigs, which the crown of lumps then partly
         // covers.
         stalks(c, r, 10, rgb(84, 64, 40), rgb(0, 0, 0, 0), 0.3f, 0.6f);
         lumps(c, r, 14, rgb(48, 84, 34), rgb(82, 122, 54), 0.1f, 0.2f, 0.32f, 0.6f);
     }},
    {"doodad brush2", [](Canvas& c, Draws& r) {
         stalks(c, r, 10, rgb(84, 64, 40), rgb(0, 0, 0, 0), 0.3f, 0.6f);
         lumps(c, r, 14, rgb(70, 84, 36), rgb(114, 126, 60), 0.1f, 0.2f, 0.32f, 0.6f);
     }},
    {"doodad grain", [](Canvas& c, Draws& r) { stalks(c, r, 60, rgb(170, 150, 70), rgb(212, 180, 90), 0.7f, 0.88f); }},
    {"doodad marsh grass", [](Canvas& c, Draws& r) {
         blades(c, r, 80, rgb(60, 90, 50), rgb(120, 140, 80), 0.6f, 0.98f, 0.15f, 2.4f);
     }},
    {"doodad marsh reeds", [](Canvas& c, Draws& r) { stalks(c, r, 24, rgb(96, 112, 56), rgb(90, 60, 34), 0.75f, 0.9f); }},
    {"doodad rubble", [](Canvas& c, Draws& r) {
         // The larger reddish lumps go down first, so the smaller grey ones lie on top of them.
         lumps(c, r, 12, rgb(130, 70, 50), rgb(170, 110, 86), 0.06f, 0.14f, 0.38f, 0.35f);
         lumps(c, r, 6, rgb(120, 116, 108), rgb(160, 156, 146), 0.05f, 0.1f, 0.38f, 0.3f);
     }},
    {"doodad poppies", [](Canvas& c, Draws& r) {
         // Blades come before blossoms, so the flower heads are not hidden behind the grass.
         blades(c, r, 50, kGreen, kGreenTip, 0.5f, 0.85f, 0.1f, 2.2f);
         blossoms(c, r, 10, rgb(210, 30, 30), rgb(30, 20, 20), 0.7f, 0.92f, 5.0f);
     }},
    {"doodad clover", [](Canvas& c, Draws& r) {
         blades(c, r, 60, kGreen, kGreenTip, 0.35f, 0.7f, 0.1f, 2.6f);
         // Tiny lumps of about 4 to 6 pixels radius serve as leaves scattered over the lower part
         // of the blades.
         lumps(c, r, 16, rgb(56, 110, 46), rgb(90, 150, 70), 0.03f, 0.05f, 0.4f, 0.25f);
     }},
    {"doodad flowers 1", [](Canvas& c, Draws& r) {
         blades(c, r, 50, kGreen, kGreenTip, 0.4f, 0.8f, 0.12f, 2.2f);
         blossoms(c, r, 12, rgb(240, 240, 244), rgb(240, 200, 40), 0.6f, 0.95f, 4.5f);
     }},
    {"doodad flowers 2", [](Canvas& c, Draws& r) {
         blades(c, r, 50, kGreen, kGreenTip, 0.4f, 0.8f, 0.12f, 2.2f);
         blossoms(c, r, 12, rgb(240, 210, 40), rgb(160, 100, 20), 0.6f, 0.95f, 4.5f);
     }},
    {"doodad flowers 3", [](Canvas& c, Draws& r) {
         blades(c, r, 50, kGreen, kGreenTip, 0.4f, 0.8f, 0.12f, 2.2f);
         blossoms(c, r, 12, rgb(120, 110, 220), rgb(240, 240, 120), 0.6f, 0.95f, 4.5f);
     }},
    {"doodad flowers 4", [](Canvas& c, Draws& r) {
         blades(c, r, 50, kGreen, kGreenTip, 0.4f, 0.8f, 0.12f, 2.2f);
         blossoms(c, r, 12, rgb(230, 120, 170), rgb(250, 230, 120), 0.6f, 0.95f, 4.5f);
     }},
    {"doodad tall grass weed 1", [](Canvas& c, Draws& r) {
         blades(c, r, 50, kGreen, kGreenTip, 0.5f, 0.98f, 0.22f, 2.4f);
         stalks(c, r, 6, rgb(90, 110, 50), rgb(150, 130, 80), 0.8f, 0.95f);
     }},
    {"doodad tall grass weed 2", [](Canvas& c, Draws& r) {
         blades(c, r, 50, rgb(80, 110, 46), rgb(150, 160, 80), 0.5f, 0.98f, 0.22f, 2.4f);
         stalks(c, r, 6, rgb(90, 110, 50), rgb(190, 190, 180), 0.8f, 0.95f);
     }},
    {"doodad tall grass weed 3", [](Canvas& c, Draws& r) {
         blades(c, r, 50, kYellow, kYellowTip, 0.5f, 0.98f, 0.22f, 2.4f);
         stalks(c, r, 6, rgb(120, 110, 60), rgb(130, 90, 60), 0.8f, 0.95f);
     }},
    {"doodad xtall grass 1", [](Canvas& c, Draws& r) { blades(c, r, 70, kGreen, kGreenTip, 0.7f, 0.99f, 0.25f, 2.2f); }},
    {"doodad xtall grass 2", [](Canvas& c, Draws& r) {
         blades(c, r, 70, rgb(64, 108, 50), rgb(150, 180, 96), 0.7f, 0.99f, 0.3f, 2.2f);
     }},
    {"doodad xtall grass yellow 1", [](Canvas& c, Draws& r) { blades(c, r, 70, kYellow, kYellowTip, 0.7f, 0.99f, 0.25f, 2.2f); }},
    {"doodad xtall grass yellow 2", [](Canvas& c, Draws& r) {
         blades(c, r, 70, rgb(150, 130, 70), rgb(226, 206, 140), 0.7f, 0.99f, 0.3f, 2.2f);
     }},
    {"doodad crop1 short", [](Canvas& c, Draws& r) { stalks(c, r, 50, rgb(90, 140, 50), rgb(120, 170, 70), 0.5f, 0.7f); }},
    {"doodad crop1 tall", [](Canvas& c, Draws& r) { stalks(c, r, 60, rgb(100, 150, 56), rgb(150, 180, 80), 0.75f, 0.9f); }},
    {"doodad crop2 short", [](Canvas& c, Draws& r) { stalks(c, r, 50, rgb(170, 150, 70), rgb(200, 170, 90), 0.5f, 0.7f); }},
    {"doodad crop2 tall", [](Canvas& c, Draws& r) { stalks(c, r, 60, rgb(180, 156, 72), rgb(220, 186, 96), 0.75f, 0.9f); }},
    {"doodad crop3 short", [](Canvas& c, Draws& r) {
         // Fewer and much thicker blades than the grasses use, to read as broad leaves.
         blades(c, r, 40, rgb(50, 110, 40), rgb(90, 150, 60), 0.4f, 0.7f, 0.3f, 4.0f);
     }},
    {"doodad crop3 tall", [](Canvas& c, Draws& r) {
         blades(c, r, 40, rgb(50, 110, 40), rgb(90, 150, 60), 0.6f, 0.95f, 0.3f, 4.5f);
         stalks(c, r, 8, rgb(60, 110, 40), rgb(220, 200, 120), 0.85f, 0.95f);
     }},
};

}  // namespace

std::vector<NamedPicture> clutterPictures() {
    std::vector<NamedPicture> out;
    // A fixed start value keeps the output the same from run to run.
    uint32_t seed = 0xC1u;
    for (const Spec& s : kSpecs) {
        Canvas c(kSize, kSize);
        // The seed moves on before use, so the first picture gets 0xC1 + 0x9E37 = 0x9EF8. With a
        // generator of its own, a picture is not disturbed by how many draws the one before it
        // made.
        Draws r{seed += 0x9E37u};
        s.draw(c, r);
        out.push_back({s.name, std::move(c), true});
    }
    return out;
}

}  // namespace datagen
