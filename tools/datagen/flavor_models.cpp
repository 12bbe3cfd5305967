/*
 * Builds the flavor objects out of simple solids in code and writes each as an .mdr model, along
 * with the textures they wear. writeFlavorModels walks types and variants; for each pair
 * flavorProp fills a Prop, which gathers geometry under texture names, and each texture's mesh
 * then becomes one node of the model. The small helpers ahead of flavorProp place the solids in
 * the object's own axes. flavorModelVariantCount drives both the name list and the writer, so the
 * two agree on which models exist.
 */
#include "flavor_models.h"

#include <cmath>
#include <map>
#include <memory>

#include "map/build/flavor_types.h"
#include "mesh_parts.h"

namespace datagen {

namespace fs = std::filesystem;

namespace {

constexpr float kPi = 3.14159265f;

// One texture to write: its name, its base colour in 0..255 and the variation and stripe numbers
// handed on to writeTexture.
struct Paint {
    const char* name;
    int r, g, b, variation, stripe;
};
// The names double as the keys flavorProp uses on a Prop. A key without a row here still compiles,
// but gives a model whose texture is not written, so add the row first.
const Paint kPaints[] = {
    {"flavor wood", 128, 94, 58, 12, 3},   {"flavor dark wood", 78, 56, 36, 10, 4},
    {"flavor metal", 112, 116, 118, 8, 0}, {"flavor rust", 120, 70, 40, 16, 0},
    {"flavor stone", 150, 146, 136, 14, 0}, {"flavor concrete", 176, 172, 164, 8, 0},
    {"flavor straw", 206, 176, 96, 20, 2}, {"flavor leaves", 70, 112, 48, 24, 0},
    {"flavor cloth", 168, 150, 112, 10, 0}, {"flavor sand", 190, 168, 120, 12, 5},
    {"flavor water", 60, 96, 120, 8, 0},   {"flavor red", 176, 40, 36, 6, 0},
    {"flavor blue", 40, 70, 150, 6, 0},    {"flavor yellow", 214, 180, 40, 6, 0},
    {"flavor white", 226, 224, 216, 4, 0}, {"flavor black", 34, 34, 36, 4, 0},
    {"flavor grapes", 72, 40, 84, 14, 0},
};

// A model under construction: one mesh per texture.
struct Prop {
    // Sorted by texture name, so the names decide which mesh becomes the root, not the order of
    // drawing: a bench draws wood first, yet "flavor metal" becomes its body.
    std::map<std::string, MeshParts> parts;
    // Adds an empty mesh on first use. A reference handed out stays valid while further textures
    // are added, as std::map does not move its elements.
    MeshParts& operator[](const std::string& texture) { return parts[texture]; }
};

// Makes a turn about one axis followed by a move. Elements 9 to 11 are the translation and are set
// last, so whatever a rotation setter leaves there is replaced. An angle of 0 about 'z' serves as
// a plain move.
Matrix4x3 turnedAt(char axis, float angle, float x, float y, float z) {
    Matrix4x3 m;
    if (axis == 'x') m.setRotationX(angle);
    if (axis == 'y') m.setRotationY(angle);
    if (axis == 'z') m.setRotationZ(angle);
    m.m[9] = x;
    m.m[10] = y;
    m.m[11] = z;
    return m;
}

// A square beam of the half width from a to b.
void beam(MeshParts& m, const Vec3& a, const Vec3& b, float h) {
    Vec3 u = b - a;
    const float len = std::sqrt(u.dot(u));
    // Coincident ends give no direction, and dividing by the zero length would spoil every corner,
    // so nothing is drawn.
    if (len <= 0.0f) return;
    u = u * (1.0f / len);
    // The helper axis must not run nearly parallel to the beam, or the cross product shrinks
    // towards zero and cannot be scaled to unit length. Beams within about 26 degrees of vertical
    // therefore take x in place of z; an upright post gets n1 = (0, 1, 0).
    Vec3 n1 = std::fabs(u.z) < 0.9f ? u.cross(Vec3(0, 0, 1)) : u.cross(Vec3(1, 0, 0));
    n1 = n1 * (1.0f / std::sqrt(n1.dot(n1)));
    // Already of unit length, since n1 and u are perpendicular unit vectors.
    const Vec3 n2 = n1.cross(u);
    Vec3 c[8];
    for (int k = 0; k < 8; ++k) {
        const Vec3& base = k < 4 ? a : b;
        // Bit 0 of k picks the side along n1, bit 1 the side along n2, and k of 4 or more the end
        // b. Corner 5 is thus b + n1 * h - n2 * h.
        const float s1 = (k & 1) ? h : -h, s2 = (k & 2) ? h : -h;
        c[k] = base + n1 * s1 + n2 * s2;
    }
    // The corners of each face go round its rim, counter-clockwise seen from outside, which is why
    // 3 comes before 2. Index order would make the quad cross itself, and the reverse order would
    // turn the face inwards.
    m.quad(c[0], c[1], c[3], c[2]);
    m.quad(c[4], c[6], c[7], c[5]);
    m.quad(c[0], c[4], c[5], c[1]);
    m.quad(c[2], c[3], c[7], c[6]);
    m.quad(c[0], c[2], c[6], c[4]);
    m.quad(c[1], c[5], c[7], c[3]);
}

// An upright solid of revolution standing at (x, y).
void upright(MeshParts& m, float x, float y, const std::vector<std::pair<float, float>>& profile, int segments = 10) {
    // The profile lists (radius, height) pairs from the bottom round the outside; starting and
    // ending at radius 0 closes the solid on its axis.
    m.lathe(profile, segments, turnedAt('z', 0.0f, x, y, 0.0f));
}
// z0 is the base, not the middle. Posts pass -0.1 with a height of h + 0.1, which sinks the foot
// into the ground and still ends the top at h.
void cylinder(MeshParts& m, float x, float y, float z0, float radius, float height, int segments = 10) {
    m.lathe({{0.0f, 0.0f}, {radius, 0.0f}, {radius, height}, {0.0f, height}}, segments, turnedAt('z', 0.0f, x, y, z0));
}
// A wheel of the radius turning about the x axis, centred at (x, y, radius).
void wheel(MeshParts& m, float x, float y, float radius, float thickness) {
    // The lathe's axis is z, so a quarter turn about y lays it along x. Starting half a thickness
    // to the side centres the wheel: with x 0.8 and thickness 0.1 it spans 0.75 to 0.85.
    m.lathe({{0.0f, 0.0f}, {radius, 0.0f}, {radius, thickness}, {0.0f, thickness}}, 12,
            turnedAt('y', kPi / 2, x - thickness / 2, y, radius));
}
// A log lying along y from y0 to y1 at height z (its axis).
void lyingLog(MeshParts& m, float x, float y0, float y1, float z, float radius) {
    // A quarter turn back about x swings the lathe's axis from z to y, so the profile's height
    // becomes the log's length, counted from y0.
    m.lathe({{0.0f, 0.0f}, {radius, 0.0f}, {radius, y1 - y0}, {0.0f, y1 - y0}}, 9, turnedAt('x', -kPi / 2, x, y0, z));
}
// A rounded lump (sack, bush, rock) of the radius and height at (x, y, z).
void lump(MeshParts& m, float x, float y, float z, float radius, float height, int segments = 8) {
    // z is the underside. The lump is widest at 45 percent of its height and narrows both ways to
    // a point on the axis.
    m.lathe({{0.0f, 0.0f}, {radius * 0.85f, height * 0.1f}, {radius, height * 0.45f}, {radius * 0.7f, height * 0.85f},
             {0.0f, height}},
            segments, turnedAt('z', 0.0f, x, y, z));
}
// The position is the centre and the last three values are half sizes, so a box stands on the
// ground when z equals hz: the crate has 0.3 for both and is 0.6 high.
void box(MeshParts& m, float x, float y, float z, float hx, float hy, float hz) { m.box(Vec3(x, y, z), Vec3(hx, hy, hz)); }

// A sign on a pole: the pole to height h, a board of the paint at its top.
void signPost(Prop& p, float h, const char* board, float boardWidth, float boardHeight) {
    cylinder(p["flavor metal"], 0, 0, -0.1f, 0.04f, h + 0.1f, 6);
    // The centre lies half a board below h, which sets the board's upper edge level with the top
    // of the pole.
    box(p[board], 0, 0, h - boardHeight * 0.5f, boardWidth * 0.5f, 0.03f, boardHeight * 0.5f);
}

// A sandbag wall along y of the length, the bags staggered in three courses.
void sandbagWall(MeshParts& m, float x, float length, int courses) {
    // Odd courses start 0.25 further on, half the 0.5 spacing, so their bags cover the joints
    // below. Each course rises by 0.28, a bag's full height, and loses 0.03 of half width, giving
    // 0.28, 0.25 and 0.22. A wall of length 2 has bags at -0.7, -0.2 and 0.3 in its even courses
    // and at -0.45, 0.05 and 0.55 in the odd one.
    for (int c = 0; c < courses; ++c)
        for (float y = -length * 0.5f + 0.3f + (c % 2) * 0.25f; y <= length * 0.5f - 0.25f; y += 0.5f)
            box(m, x, y, 0.15f + 0.28f * float(c), 0.28f - 0.03f * float(c), 0.24f, 0.14f);
}

// Chooses the shape by the type's name in the flavor table, so renaming a row there silently sends
// it to the plain box at the end. Some shapes scale with the row's width, depth or height while
// others use fixed sizes, and those do not follow a change in the table. The variant counts from
// 0.
void flavorProp(uint32_t type, int variant, Prop& p) {
    const FlavorObjectType& row = flavorTypeRow(type);
    const std::string name = row.name;
    const float w = float(row.width), d = float(row.depth), h = row.height;
    if (name == "aircon") {
        box(p["flavor metal"], 0, 0, 0.25f, 0.4f, 0.25f, 0.25f);
        cylinder(p["flavor black"], 0, -0.26f, 0.25f, 0.18f, 0.02f);
    } else if (name == "atm") {
        box(p["flavor blue"], 0, 0, 0.4f, 0.3f, 0.25f, 0.4f);
        // The screen reaches from -0.28 to -0.24 in y and so stands out from the cabinet's face at
        // -0.25. Surfaces in the same plane would flicker against each other.
        box(p["flavor black"], 0, -0.26f, 0.55f, 0.2f, 0.02f, 0.12f);
    } else if (name == "barrel" || name == "drum") {
        const char* t = variant == 1 ? "flavor rust" : name == "drum" ? "flavor blue" : "flavor wood";
        upright(p[t], 0, 0, {{0.0f, 0.0f}, {0.27f, 0.0f}, {0.31f, 0.4f}, {0.27f, 0.8f}, {0.0f, 0.8f}});
        // The hoops must be wider than the staves where they sit: at z 0.15 the body's radius is
        // 0.27 + 0.04 * 0.15 / 0.4 = 0.285, so a hoop of 0.3 shows.
        for (float z : {0.15f, 0.65f}) cylinder(p["flavor metal"], 0, 0, z, 0.3f, 0.04f);
    } else if (name == "barrier") {
        // Four segments make a tapering block with a square section; the eighth of a turn
        // exchanges the places of its corners and flats.
        p["flavor concrete"].lathe({{0.0f, 0.0f}, {0.45f, 0.0f}, {0.2f, 0.8f}, {0.12f, 1.5f}, {0.0f, 1.5f}}, 4,
                                   turnedAt('z', kPi / 4, 0, 0, 0));
        box(p["flavor concrete"], 0, 0, 0.6f, 0.95f, 0.2f, 0.6f);
    } else if (name == "bench") {
        box(p["flavor wood"], 0, 0, 0.45f, 0.95f, 0.22f, 0.03f);
        box(p["flavor wood"], 0, 0.2f, 0.75f, 0.95f, 0.03f, 0.15f);
        for (float x : {-0.8f, 0.8f}) box(p["flavor metal"], x, 0, 0.22f, 0.03f, 0.2f, 0.22f);
    } else if (name == "bin") {
        upright(p["flavor metal"], 0, 0, {{0.0f, 0.0f}, {0.22f, 0.0f}, {0.25f, 0.65f}, {0.0f, 0.7f}});
    } else if (name == "cart" || name == "wagon" || name == "handcart") {
        // bedY is half the bed's length, and the bed sits 0.3 back to leave room for the shafts. A
        // wagon of depth 4 has bedY 1.4 and a bed from -1.7 to 1.1.
        const float bedZ = name == "handcart" ? 0.45f : 0.95f, bedY = d * 0.5f * (name == "handcart" ? 0.6f : 0.7f);
        const float r = name == "handcart" ? 0.4f : 0.75f;
        box(p["flavor wood"], 0, -0.3f, bedZ, w * 0.42f, bedY, 0.06f);
        if (name == "wagon")
            for (float x : {-w * 0.42f, w * 0.42f}) box(p["flavor dark wood"], x, -0.3f, bedZ + 0.35f, 0.04f, bedY, 0.3f);
        for (float x : {-w * 0.47f, w * 0.47f}) wheel(p["flavor dark wood"], x, -0.3f, r, 0.1f);
        // The shafts start at the bed's front edge, bedY - 0.3, and run to the end of the depth,
        // sinking by 0.2 and closing in from 0.3 to 0.18 on either side.
        for (float x : {-0.3f, 0.3f}) beam(p["flavor wood"], Vec3(x, bedY - 0.3f, bedZ), Vec3(x * 0.6f, d * 0.5f, bedZ - 0.2f), 0.04f);
        if (name == "cart") lump(p["flavor straw"], 0, -0.3f, bedZ, 0.7f, 0.8f);
    } else if (name == "crate") {
        box(p["flavor wood"], 0, 0, 0.3f, 0.3f, 0.3f, 0.3f);
    } else if (name == "farm" || name == "farmb") {
        // Steps of 1.3 radians spread the five plants almost evenly round a circle, as 5 * 1.3 is
        // just over a full turn. Their heights go 0.30, 0.36, 0.42, 0.30, 0.36.
        for (int k = 0; k < 5; ++k)
            lump(p[name == "farm" ? "flavor yellow" : "flavor leaves"], 0.2f * std::cos(float(k) * 1.3f),
                 0.2f * std::sin(float(k) * 1.3f), 0.0f, 0.16f, 0.3f + 0.06f * float(k % 3));
        box(p["flavor wood"], 0, 0, 0.08f, 0.4f, 0.4f, 0.08f);
    } else if (name == "fountain" || name == "fountain large") {
        const float r = w * 0.48f;
        // The profile climbs the outside, crosses a rim 0.08 wide and drops back to 0.1, which
        // leaves a hollow basin.
        upright(p["flavor stone"], 0, 0, {{0.0f, 0.0f}, {r, 0.0f}, {r, 0.4f}, {r - 0.08f, 0.4f}, {r - 0.08f, 0.1f}, {0.0f, 0.1f}}, 14);
        // The water meets the basin's inner wall and fills it from 0.1 to 0.32, short of the rim
        // at 0.4.
        cylinder(p["flavor water"], 0, 0, 0.1f, r - 0.08f, 0.22f, 14);
        cylinder(p["flavor stone"], 0, 0, 0.3f, 0.1f * w, h - 0.3f, 8);
        cylinder(p["flavor stone"], 0, 0, h - 0.1f, 0.22f * w, 0.1f, 10);
    } else if (name == "garden") {
        for (float y : {-0.95f, 0.95f}) box(p["flavor dark wood"], 0, y, 0.1f, 1.45f, 0.05f, 0.1f);
        for (float x : {-1.45f, 1.45f}) box(p["flavor dark wood"], x, 0, 0.1f, 0.05f, 0.95f, 0.1f);
        for (int k = 0; k < 6; ++k) lump(p["flavor leaves"], -1.0f + 0.4f * float(k), (k % 2) ? 0.4f : -0.4f, 0.0f, 0.3f, h);
    } else if (name == "gravestone" || name == "milestone") {
        // Lowering the centre and raising the half height by the same 0.05 keeps the top at h and
        // puts the foot 0.1 into the ground.
        box(p["flavor stone"], 0, 0, h * 0.5f - 0.05f, 0.22f, 0.08f, h * 0.5f + 0.05f);
    } else if (name == "haystack" && variant == 1) {
        // Square bales stacked in a low pyramid.
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3 - c; ++k)
                box(p["flavor straw"], -0.6f + 0.6f * float(k) + 0.3f * float(c), 0, 0.22f + 0.42f * float(c), 0.29f, 0.9f, 0.21f);
    } else if (name == "haystack") {
        // The shoulder is fixed at 1.1 and only the tip follows h, so a height below 1.1 would
        // fold the top inwards.
        upright(p["flavor straw"], 0, 0, {{0.0f, 0.0f}, {0.95f, 0.0f}, {0.9f, 0.6f}, {0.5f, 1.1f}, {0.0f, h}}, 12);
    } else if (name == "junk") {
        box(p["flavor rust"], -0.4f, -0.3f, 0.25f, 0.45f, 0.3f, 0.25f);
        box(p["flavor wood"], 0.45f, 0.4f, 0.2f, 0.35f, 0.3f, 0.2f);
        beam(p["flavor metal"], Vec3(-0.8f, 0.6f, 0.1f), Vec3(0.6f, -0.7f, 0.7f), 0.05f);
        lump(p["flavor black"], 0.5f, -0.5f, 0.0f, 0.35f, 0.3f);
    } else if (name == "log") {
        lyingLog(p["flavor dark wood"], 0, -1.4f, 1.4f, 0.3f, 0.3f);
    } else if (name == "manhole") {
        cylinder(p["flavor metal"], 0, 0, -0.02f, 0.35f, 0.05f, 12);
    } else if (name == "monument") {
        box(p["flavor stone"], 0, 0, 0.2f, 0.45f, 0.45f, 0.2f);
        cylinder(p["flavor stone"], 0, 0, 0.4f, 0.18f, 1.4f, 8);
        lump(p["flavor metal"], 0, 0, 1.8f, 0.2f, 0.35f);
    } else if (name == "pallet") {
        // The limit is a little over 0.8 because adding 0.4f repeatedly can drift past it and lose
        // the fifth plank.
        for (float y = -0.8f; y <= 0.81f; y += 0.4f) box(p["flavor wood"], 0, y, 0.12f, 0.9f, 0.08f, 0.03f);
        box(p["flavor cloth"], 0, 0, 0.45f, 0.7f, 0.7f, 0.3f);
    } else if (name == "plant") {
        upright(p["flavor concrete"], 0, 0, {{0.0f, 0.0f}, {0.15f, 0.0f}, {0.22f, 0.3f}, {0.0f, 0.3f}});
        lump(p["flavor leaves"], 0, 0, 0.25f, 0.28f, 0.45f);
    } else if (name == "pole") {
        cylinder(p["flavor dark wood"], 0, 0, -0.1f, 0.08f, h + 0.1f, 6);
    } else if (name == "pond") {
        upright(p["flavor stone"], 0, 0, {{0.0f, 0.0f}, {0.95f, 0.0f}, {0.95f, 0.1f}, {0.0f, 0.1f}}, 14);
        cylinder(p["flavor water"], 0, 0, 0.1f, 0.85f, 0.02f, 14);
        for (int k = 0; k < 3; ++k) lump(p["flavor leaves"], 0.7f * std::cos(float(k) * 2.1f), 0.7f * std::sin(float(k) * 2.1f), 0.0f, 0.2f, 0.6f);
    } else if (name == "poster") {
        box(p["flavor dark wood"], 0, 0.03f, 0.4f, 0.35f, 0.03f, 0.4f);
        box(p["flavor white"], 0, -0.01f, 0.45f, 0.28f, 0.01f, 0.3f);
    } else if (name == "roadsign" || name == "roadsignb" || name == "roadsignc" || name == "streetsign") {
        const char* board = name == "roadsign" ? "flavor red" : name == "roadsignb" ? "flavor blue" : name == "roadsignc" ? "flavor yellow" : "flavor white";
        signPost(p, h, board, name == "streetsign" ? 0.8f : 0.5f, name == "streetsign" ? 0.2f : 0.45f);
    } else if (name == "roadside" || name == "roadsideb") {
        box(p[name == "roadside" ? "flavor white" : "flavor concrete"], 0, 0, h * 0.5f - 0.05f, 0.1f, 0.1f, h * 0.5f + 0.05f);
        box(p["flavor black"], 0, -0.1f, h - 0.12f, 0.1f, 0.01f, 0.06f);
    } else if (name == "rock") {
        lump(p["flavor stone"], 0, 0, -0.05f, 0.48f, h + 0.05f, 6);
    } else if (name == "sack") {
        lump(p["flavor cloth"], 0, 0, 0.0f, 0.3f, h, 7);
    } else if (name == "shed") {
        box(p["flavor wood"], 0, 0, 0.55f, 0.9f, 0.9f, 0.6f);
        beam(p["flavor dark wood"], Vec3(-0.95f, 0, 1.25f), Vec3(0.95f, 0, 1.25f), 0.1f);
        // The two roof slabs begin at 1.15, exactly where the walls end, and overlap by 0.04 in
        // the middle under the ridge beam.
        box(p["flavor dark wood"], 0, -0.48f, 1.2f, 0.98f, 0.5f, 0.05f);
        box(p["flavor dark wood"], 0, 0.48f, 1.2f, 0.98f, 0.5f, 0.05f);
    } else if (name == "shelter") {
        for (float x : {-1.85f, 1.85f})
            for (float y : {-0.85f, 0.85f}) cylinder(p["flavor dark wood"], x, y, -0.1f, 0.07f, h, 6);
        box(p["flavor straw"], 0, 0, h, 2.0f, 1.0f, 0.08f);
    } else if (name == "stove") {
        box(p["flavor black"], 0, 0, 0.3f, 0.3f, 0.25f, 0.3f);
        cylinder(p["flavor black"], 0.15f, 0.1f, 0.6f, 0.06f, 0.2f, 6);
    } else if (name == "streetlamp" || name == "streetlight" || name == "streetlightb" || name == "telephonepole") {
        const bool wooden = name == "telephonepole";
        cylinder(p[wooden ? "flavor dark wood" : "flavor black"], 0, 0, -0.1f, wooden ? 0.12f : 0.06f, h + 0.1f, 8);
        if (wooden) {
            box(p["flavor dark wood"], 0, 0, h - 0.2f, 0.6f, 0.05f, 0.05f);
        } else if (name == "streetlamp") {
            // The solid is placed at ground level, so this profile carries heights from the
            // ground; starting at h - 0.1 lets the lantern enclose the top of the pole.
            upright(p["flavor yellow"], 0, 0, {{0.0f, h - 0.1f}, {0.15f, h}, {0.1f, h + 0.25f}, {0.0f, h + 0.3f}}, 6);
        } else {
            // streetlight and streetlightb are mirror images: the arm and its lamp go to +0.6 or
            // -0.6 in x.
            beam(p["flavor black"], Vec3(0, 0, h - 0.05f), Vec3(name == "streetlight" ? 0.6f : -0.6f, 0, h + 0.1f), 0.03f);
            box(p["flavor yellow"], name == "streetlight" ? 0.6f : -0.6f, 0, h + 0.05f, 0.15f, 0.08f, 0.05f);
        }
    } else if (name == "stump") {
        upright(p["flavor dark wood"], 0, 0, {{0.0f, 0.0f}, {0.42f, 0.0f}, {0.32f, 0.15f}, {0.3f, h}, {0.0f, h}}, 9);
        // The pale cut face stands 0.01 above the trunk, and its radius of 0.27 within 0.3 leaves
        // a ring of bark.
        cylinder(p["flavor wood"], 0, 0, h - 0.01f, 0.27f, 0.02f, 9);
    } else if (name == "tire") {
        // The profile returns to its first point and never touches the axis, which closes the ring
        // and keeps the hole open.
        p["flavor black"].lathe({{0.22f, 0.0f}, {0.42f, 0.0f}, {0.42f, 0.25f}, {0.22f, 0.25f}, {0.22f, 0.0f}}, 12,
                                turnedAt('z', 0.0f, 0, 0, 0));
    } else if (name == "trafficlight") {
        // From -0.1 this length ends at h - 0.7, the underside of the lamp box.
        cylinder(p["flavor black"], 0, 0, -0.1f, 0.06f, h - 0.6f, 8);
        box(p["flavor black"], 0, 0, h - 0.35f, 0.14f, 0.12f, 0.35f);
        const char* lights[3] = {"flavor red", "flavor yellow", "flavor leaves"};
        // Red is on top and each next light 0.22 lower. The green one borrows the leaves texture,
        // as the palette has no plain green.
        for (int k = 0; k < 3; ++k) box(p[lights[k]], 0, -0.13f, h - 0.13f - 0.22f * float(k), 0.08f, 0.01f, 0.08f);
    } else if (name == "vehicle") {
        box(p["flavor rust"], 0, 0, 0.45f, 0.85f, 1.4f, 0.3f);
        box(p["flavor rust"], 0, -0.2f, 0.9f, 0.75f, 0.7f, 0.18f);
        for (float x : {-0.85f, 0.85f})
            for (float y : {-0.9f, 0.9f}) wheel(p["flavor black"], x, y, 0.3f, 0.18f);
    } else if (name == "wood-pile") {
        // Courses of 3, 2 and 1 logs. Each shifts by 0.12, about half the 0.25 spacing, to lie
        // over the gaps, and rises by 0.21, just under a log's diameter of 0.22, so the courses
        // touch.
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3 - c; ++k)
                lyingLog(p["flavor wood"], -0.25f + 0.25f * float(k) + 0.12f * float(c), -0.45f, 0.45f, 0.12f + 0.21f * float(c), 0.11f);
    } else if (name == "sandbags-left" || name == "sandbags-right") {
        sandbagWall(p["flavor sand"], name == "sandbags-left" ? -0.1f : 0.1f, d, 3);
    } else if (name == "wire-4-" || name == "wire-566-") {
        const float half = w * 0.5f - 0.2f;
        // Five posts: for a width of 4, half is 1.8 and they stand at -1.8, -0.9, 0, 0.9 and 1.8.
        // The slack of 0.01 keeps the last one despite rounding. The width must exceed 0.4, or the
        // step is no longer positive.
        for (float x = -half; x <= half + 0.01f; x += half / 2.0f) beam(p["flavor dark wood"], Vec3(x, 0, -0.1f), Vec3(x, 0, 1.2f), 0.04f);
        for (float z : {0.3f, 0.7f, 1.1f}) beam(p["flavor metal"], Vec3(-half, 0, z), Vec3(half, 0, z), 0.012f);
        for (float x = -half; x < half; x += 0.5f) beam(p["flavor metal"], Vec3(x, -0.3f, 0.0f), Vec3(x + 0.5f, 0.3f, 1.1f), 0.012f);
    } else if (name == "foxhole") {
        cylinder(p["flavor black"], 0, 0, 0.0f, 0.55f, 0.02f, 10);
        for (float y : {-0.55f, 0.55f}) box(p["flavor sand"], 0, y, 0.15f, 0.95f, 0.2f, 0.15f);
    } else if (name == "hedgehog") {
        for (int k = 0; k < 3; ++k) {
            // A beam reaches both ways from the centre, so three of them 60 degrees apart give six
            // even spokes. Each climbs from 0.1 to h, and all cross at the height (0.1 + h) / 2.
            const float a = float(k) * kPi / 3.0f;
            const Vec3 u(std::cos(a), std::sin(a), 0.0f);
            beam(p["flavor rust"], u * -1.3f + Vec3(0, 0, 0.1f), u * 1.3f + Vec3(0, 0, h), 0.07f);
        }
    } else if (name == "grapevine") {
        // Posts at both ends carrying two wires and the vines trained along them.
        const float half = d * 0.5f - 0.1f;
        for (float y : {-half, half}) beam(p["flavor dark wood"], Vec3(0, y, -0.1f), Vec3(0, y, h + 0.15f), 0.04f);
        for (float z : {0.35f, h}) beam(p["flavor metal"], Vec3(0, -half, z), Vec3(0, half, z), 0.01f);
        // Must stay at 2 or more, because the spacing divides by bushes - 1.
        const int bushes = 7 + variant;
        for (int k = 0; k < bushes; ++k) {
            // Spaces the bushes evenly, keeping 0.4 clear of either post. With depth 4, half is
            // 1.9 and seven bushes run from -1.5 to 1.5 in steps of 0.5.
            const float y = -half + 0.4f + (2.0f * half - 0.8f) * float(k) / float(bushes - 1);
            // The remainder less one gives -1, 0 or 1, so the bushes weave about the wire; adding
            // the variant shifts the pattern from model to model.
            lump(p["flavor leaves"], 0.04f * float((k + variant) % 3 - 1), y, 0.15f, 0.28f + 0.03f * float(variant), h - 0.1f, 6);
            if ((k + variant) % 2 == 0) lump(p["flavor grapes"], 0.2f, y, 0.3f, 0.06f, 0.14f, 5);
        }
    } else {
        // A name without a shape of its own gets a wooden box over 0.8 of its width and depth, so
        // a new table row still yields a model.
        box(p["flavor wood"], 0, 0, h * 0.5f, w * 0.4f, d * 0.4f, h * 0.5f);
    }
}

}  // namespace

// Keep this in step with flavorProp: a higher count without a shape that depends on the variant
// writes the same model under several names.
int flavorModelVariantCount(unsigned type) {
    if (type == kGrapevineType) return 3;
    const std::string name = flavorTypeName(type);
    return name == "barrel" || name == "haystack" ? 2 : 1;
}

// Uses the same nested walk as writeFlavorModels, so names come in the order the files are
// written.
std::vector<std::string> flavorModelNames() {
    std::vector<std::string> names;
    for (uint32_t t = 0; t < kFlavorTypeCount; ++t)
        for (int v = 0; v < flavorModelVariantCount(t); ++v) names.push_back(flavorModelName(t, v));
    return names;
}

std::vector<std::string> flavorTextureNames() {
    std::vector<std::string> names;
    for (const Paint& p : kPaints) names.push_back(p.name);
    return names;
}

// Stops at the first failed write and returns false, leaving the files already written in place.
// Creating the folder also makes missing parents and accepts an existing one, but throws on an
// error.
bool writeFlavorModels(const fs::path& folder) {
    fs::create_directories(folder);
    for (const Paint& p : kPaints)
        if (!writeTexture(folder, p.name, p.r, p.g, p.b, p.variation, p.stripe)) return false;
    for (uint32_t t = 0; t < kFlavorTypeCount; ++t)
        for (int v = 0; v < flavorModelVariantCount(t); ++v) {
            Prop prop;
            flavorProp(t, v, prop);
            // The first texture's mesh is the root; the others hang from it.
            std::vector<std::unique_ptr<MeshNode>> nodes;
            for (const auto& [texture, parts] : prop.parts) {
                if (parts.vertexCount() == 0) continue;
                // Counts the nodes made, not the map's entries, so skipping an empty mesh leaves
                // no hole in body, part1, part2.
                const std::string nodeName = nodes.empty() ? "body" : "part" + std::to_string(nodes.size());
                nodes.push_back(meshNode(nodeName, nodes.empty() ? "" : "body", texture, parts));
            }
            // The list only borrows the nodes; the vector of unique_ptr owns them and must live
            // until writeNodes returns.
            std::vector<const ModelNode*> list;
            for (const auto& n : nodes) list.push_back(n.get());
            if (!writeNodes(folder / (flavorModelName(t, v) + ".mdr"), list)) return false;
        }
    return true;
}

}  // namespace datagen
