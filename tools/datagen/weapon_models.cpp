/*
 * Builds box-and-lathe models of the weapons, rounds and grenades named by the game's tables,
 * writes each to an .mdr file, and paints the tracer beams in memory. writeWeaponModels drives the
 * writing: textures first, then weapons, rounds and grenades, stopping at the first failure. A
 * weapon passes through two stages: shapeFor picks geometry from the hold style and parts of the
 * name, and writeWeaponModel turns that geometry into named nodes and frames. Throughout, +y is
 * forward and +z is up, and a box is given by its centre and half sizes. tracerPictures stands
 * apart and returns its pictures without writing them.
 */
#include "weapon_models.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "mesh_parts.h"
#include "weapons/items/grenade.h"
#include "weapons/projectile.h"
#include "weapons/tables/weapon_table.h"

namespace fs = std::filesystem;

namespace datagen {

namespace {

constexpr float kWeaponPi = 3.14159265f;

// A lathe along +y (the weapon's forward axis) from y0, its profile (radius, length).
void tubeAlongY(MeshParts& m, float x, float y0, float z, const std::vector<std::pair<float, float>>& profile,
                int segments = 8) {
    // The lathe turns its profile about +z, so a quarter turn about x lays the length along +y.
    // Elements 9 to 11 of the matrix are the offset that puts the profile's start at (x, y0, z).
    Matrix4x3 axis;
    axis.setRotationX(-kWeaponPi / 2);
    axis.m[9] = x;
    axis.m[10] = y0;
    axis.m[11] = z;
    m.lathe(profile, segments, axis);
}

// A closed cylinder: the profile starts and ends at radius 0, which gives it a flat cap at both
// ends. It runs from y0 to y0 + length, so a barrel's muzzle is at that sum.
void tube(MeshParts& m, float y0, float length, float radius, float z) {
    tubeAlongY(m, 0.0f, y0, z, {{0.0f, 0.0f}, {radius, 0.0f}, {radius, length}, {0.0f, length}});
}

// A disc wheel about the x axis.
void wheel(MeshParts& m, float x, float y, float z, float radius, float width) {
    Matrix4x3 axle;
    axle.setRotationY(kWeaponPi / 2);
    // The lathe runs from 0 to width along x after the turn, so starting half a width back centres
    // the wheel on x: at 0.95 with width 0.15 it spans 0.875 to 1.025.
    axle.m[9] = x - width / 2;
    axle.m[10] = y;
    axle.m[11] = z;
    m.lathe({{0.0f, 0.0f}, {radius, 0.0f}, {radius, width}, {0.0f, width}}, 10, axle);
}

// The parts a model is made of before it becomes nodes.
struct WeaponShape {
    // Geometry alone does not produce a node: writeWeaponModel goes by the with... flags below, so
    // a shape that fills a part must set its flag too. The exceptions are bipodUp and
    // deployedOnly, which go by hold style 3 and 4.
    MeshParts weapon, clip, bipod, bipodUp, base, deployedOnly, wheel1, wheel2, hatch;
    // Where the muzzle frame goes. It has to follow the barrel's end whenever a barrel's start or
    // length changes, as nothing derives it from the mesh.
    float muzzleY = 0.5f, muzzleZ = 0.0f;
    bool withClip = false, withBipod = false, withBase = false, withWheels = false, withHatch = false;
    bool withGunner = false;
    // Used for the weapon and base nodes; the other parts have fixed textures. Hold styles 1 to 3
    // keep this default.
    std::string texture = "weapon steel";
};

// Picks the geometry by hold style, then varies it by substrings of the model name. A renamed
// model can therefore change its barrel, size or texture without any error.
WeaponShape shapeFor(const std::string& name, uint32_t holdStyle) {
    WeaponShape s;
    auto has = [&name](const char* part) { return name.find(part) != std::string::npos; };
    switch (holdStyle) {
        case 1:  // pistols and revolvers
            s.weapon.box(Vec3(0, 0.0f, 0), Vec3(0.015f, 0.09f, 0.025f));
            s.weapon.box(Vec3(0, -0.07f, -0.05f), Vec3(0.014f, 0.02f, 0.05f));
            s.clip.box(Vec3(0, -0.07f, -0.09f), Vec3(0.012f, 0.015f, 0.02f));
            s.muzzleY = 0.1f;
            s.withClip = true;
            break;
        case 2:  // sub-machine guns
            s.weapon.box(Vec3(0, 0.0f, 0), Vec3(0.03f, 0.25f, 0.04f));
            // The barrel starts where the receiver box ends (centre 0 plus half length 0.25) and
            // runs 0.2 further, which gives the muzzle's 0.45.
            tube(s.weapon, 0.25f, 0.2f, 0.012f, 0.01f);
            s.weapon.box(Vec3(0, -0.35f, -0.02f), Vec3(0.02f, 0.12f, 0.04f));
            s.clip.box(Vec3(0, 0.05f, -0.12f), Vec3(0.015f, 0.02f, 0.09f));
            s.muzzleY = 0.45f;
            s.muzzleZ = 0.01f;
            s.withClip = true;
            break;
        case 3:  // light machine guns on a bipod
            s.weapon.box(Vec3(0, -0.1f, 0), Vec3(0.035f, 0.35f, 0.05f));
            tube(s.weapon, 0.25f, 0.45f, 0.015f, 0.01f);
            s.weapon.box(Vec3(0, -0.55f, -0.02f), Vec3(0.025f, 0.15f, 0.05f));
            s.clip.box(Vec3(0, 0.0f, 0.1f), Vec3(0.02f, 0.06f, 0.06f));
            s.bipod.box(Vec3(-0.08f, 0.55f, -0.17f), Vec3(0.008f, 0.008f, 0.17f));
            s.bipod.box(Vec3(0.08f, 0.55f, -0.17f), Vec3(0.008f, 0.008f, 0.17f));
            // The folded legs lie along the barrel, long in y, while the open ones above hang down
            // in z from the barrel to 0.34 below the origin.
            s.bipodUp.box(Vec3(-0.02f, 0.4f, -0.03f), Vec3(0.008f, 0.16f, 0.008f));
            s.bipodUp.box(Vec3(0.02f, 0.4f, -0.03f), Vec3(0.008f, 0.16f, 0.008f));
            s.muzzleY = 0.7f;
            s.muzzleZ = 0.01f;
            s.withClip = s.withBipod = true;
            break;
        case 4:  // machine guns on a tripod, served by a crew
            s.weapon.box(Vec3(0, 0.0f, 0.45f), Vec3(0.05f, 0.4f, 0.07f));
            tube(s.weapon, 0.4f, 0.5f, has("vickers") || has("m1917a1") ? 0.045f : 0.018f, 0.46f);
            s.clip.box(Vec3(0.12f, -0.05f, 0.42f), Vec3(0.06f, 0.1f, 0.07f));
            for (int leg = 0; leg < 3; ++leg) {
                // Legs stand at 90, 210 and 330 degrees, so one points straight ahead and two
                // spread to the rear.
                const float a = float(leg) * 2.0f * kWeaponPi / 3.0f + kWeaponPi / 2.0f;
                s.base.box(Vec3(0.3f * std::cos(a), 0.3f * std::sin(a), 0.2f), Vec3(0.02f, 0.02f, 0.2f));
            }
            s.deployedOnly.box(Vec3(0.35f, -0.3f, 0.1f), Vec3(0.08f, 0.15f, 0.1f));  // the ammunition box
            s.muzzleY = 0.9f;
            s.muzzleZ = 0.46f;
            s.withClip = s.withBase = s.withGunner = true;
            s.texture = "weapon olive";
            break;
        case 5:  // shoulder launchers
            tube(s.weapon, -0.7f, 1.4f, has("panzerschreck") || has("bazooka") ? 0.045f : 0.03f, 0.0f);
            s.weapon.box(Vec3(0, -0.1f, -0.07f), Vec3(0.015f, 0.05f, 0.06f));
            // The warhead sits in front of the tube, from 0.7 to 0.9, while the muzzle stays at
            // the tube's mouth at 0.7.
            if (has("pf")) tubeAlongY(s.weapon, 0.0f, 0.7f, 0.0f, {{0.0f, 0.0f}, {0.07f, 0.0f}, {0.05f, 0.2f}, {0.0f, 0.2f}});
            s.hatch.box(Vec3(0, 0.2f, 0.06f), Vec3(0.03f, 0.005f, 0.03f));
            s.muzzleY = 0.7f;
            s.withHatch = true;
            s.texture = "weapon olive";
            break;
        case 6: {  // mortars: the tube at 70 degrees (their rest elevation) on its base plate and bipod
            constexpr float kMortarRestElevation = 1.2217305f;
            // The lathe turns about +z: the tube leans forward from upright.
            Matrix4x3 tilt;
            // Rotation is measured from upright, so a 70 degree elevation is a 20 degree lean
            // towards +y.
            tilt.setRotationX(-(kWeaponPi / 2 - kMortarRestElevation));
            tilt.m[9] = 0.0f;
            tilt.m[10] = 0.0f;
            tilt.m[11] = 0.05f;
            const float length = has("2inch") || has("brixia") || has("m2 mortar") || has("grw36") ? 0.55f : 1.1f;
            s.weapon.lathe({{0.0f, 0.0f}, {0.045f, 0.0f}, {0.04f, length}, {0.0f, length}}, 8, tilt);
            s.base.box(Vec3(0, -0.05f, 0.02f), Vec3(0.22f, 0.22f, 0.02f));
            // The bipod's legs reach from the ground up to the middle of the tube, ahead of it.
            s.bipod.box(Vec3(-0.15f, length * 0.3f, length * 0.28f), Vec3(0.01f, 0.01f, length * 0.28f));
            s.bipod.box(Vec3(0.15f, length * 0.3f, length * 0.28f), Vec3(0.01f, 0.01f, length * 0.28f));
            // The muzzle is the tube's far end, worked out from its foot at height 0.05. A 1.1
            // tube gives about y 0.38 and z 1.08. The same elevation must be used here and in the
            // tilt, or the frame leaves the tube.
            s.muzzleY = length * std::cos(kMortarRestElevation);
            s.muzzleZ = 0.05f + length * std::sin(kMortarRestElevation);
            s.withBase = s.withBipod = s.withGunner = true;
            s.texture = "weapon olive";
            break;
        }
        case 7: {  // guns and anti-aircraft pieces on carriages
            // The bigger pieces get a longer, thicker barrel, mounted higher. The carriage,
            // shield, trails and wheels keep one size, with only the cradle and shield moving up
            // with z.
            const bool big = has("pak43") || has("flak36") || has("17pdr") || has("90-53") || has("howitzer") ||
                             has("sig33") || has("76mm");
            const float barrel = big ? 4.5f : 2.5f, z = big ? 1.2f : 0.9f;
            tube(s.weapon, 0.0f, barrel, big ? 0.07f : 0.045f, z);
            s.weapon.box(Vec3(0, -0.3f, z), Vec3(0.18f, 0.45f, 0.18f));  // breech and cradle
            s.base.box(Vec3(0, 0.1f, z - 0.25f), Vec3(0.35f, 0.25f, 0.12f));
            s.base.box(Vec3(0, 0.4f, z + 0.25f), Vec3(0.9f, 0.02f, 0.45f));  // shield
            s.base.box(Vec3(-0.5f, -1.5f, 0.25f), Vec3(0.06f, 1.3f, 0.06f));  // trails
            s.base.box(Vec3(0.5f, -1.5f, 0.25f), Vec3(0.06f, 1.3f, 0.06f));
            // Centre height equals the radius, so the wheels just touch the ground at z 0.
            wheel(s.wheel1, -0.95f, 0.0f, 0.5f, 0.5f, 0.15f);
            wheel(s.wheel2, 0.95f, 0.0f, 0.5f, 0.5f, 0.15f);
            s.muzzleY = barrel;
            s.muzzleZ = z;
            s.withBase = s.withWheels = s.withGunner = true;
            s.texture = has("flak") || has("pak") || has("sig") || has("leig") || has("infantry-gun") ? "weapon field grey"
                                                                                                   : "weapon olive";
            break;
        }
        // Any hold style without a case of its own, 0 included, also lands here.
        default:  // rifles and carbines
            s.weapon.box(Vec3(0, -0.15f, -0.01f), Vec3(0.025f, 0.4f, 0.035f));
            tube(s.weapon, 0.25f, has("carbine") ? 0.25f : 0.45f, 0.011f, 0.015f);
            s.clip.box(Vec3(0, 0.0f, -0.06f), Vec3(0.012f, 0.03f, 0.03f));
            if (has("scope") || has("zf4") || has("m1903a4")) s.weapon.box(Vec3(0, 0.0f, 0.06f), Vec3(0.012f, 0.12f, 0.012f));
            // Must agree with the barrel above: it starts at 0.25 and is 0.25 long for a carbine,
            // 0.45 otherwise.
            s.muzzleY = has("carbine") ? 0.5f : 0.7f;
            s.muzzleZ = 0.015f;
            s.withClip = true;
            s.texture = "weapon wood";
            break;
    }
    return s;
}

// Turns the shape into nodes linked by parent names. The wheels and "deployedonly" name "base" as
// parent, so the hold styles that use them must also set withBase.
bool writeWeaponModel(const fs::path& folder, const std::string& name, uint32_t holdStyle) {
    WeaponShape s = shapeFor(name, holdStyle);
    std::vector<std::unique_ptr<MeshNode>> nodes;
    std::string weaponParent;
    if (s.withBase) {
        nodes.push_back(meshNode("base", "", s.texture, s.base));
        // Without a base the weapon keeps an empty parent name and is itself the root.
        weaponParent = "base";
    }
    auto weapon = meshNode("weapon", weaponParent, s.texture, s.weapon);
    // Frames go on before the node is moved into the list, because the local pointer is empty
    // afterwards.
    weapon->frames.push_back({"muzzle", translation(0, s.muzzleY, s.muzzleZ)});
    // The gunner stands behind the weapon's origin, further back for carriage guns, whose breech
    // box reaches to y -0.75.
    if (s.withGunner) weapon->frames.push_back({"gunner", translation(0, holdStyle == 7 ? -1.4f : -0.9f, 0)});
    nodes.push_back(std::move(weapon));
    if (s.withClip) nodes.push_back(meshNode("clip", "weapon", "weapon steel", s.clip));
    if (s.withBipod) {
        nodes.push_back(meshNode("bipod", "weapon", "weapon steel", s.bipod));
        if (holdStyle == 3) nodes.push_back(meshNode("bipod up", "weapon", "weapon steel", s.bipodUp));
    }
    if (holdStyle == 4) nodes.push_back(meshNode("deployedonly", "base", "weapon olive", s.deployedOnly));
    if (s.withWheels) {
        nodes.push_back(meshNode("wheel", "base", "weapon steel", s.wheel1));
        nodes.push_back(meshNode("wheel2", "base", "weapon steel", s.wheel2));
    }
    if (s.withHatch) nodes.push_back(meshNode("hatch", "weapon", "weapon steel", s.hatch));
    // Plain pointers for the writer; the nodes vector keeps ownership and must outlive the call.
    std::vector<const ModelNode*> list;
    for (const auto& n : nodes) list.push_back(n.get());
    return writeNodes(folder / (name + ".mdr"), list);
}

bool writeRoundModel(const fs::path& folder, const std::string& name) {
    auto has = [&name](const char* part) { return name.find(part) != std::string::npos; };
    MeshParts body, fins;
    float r = 0.035f, length = 0.3f;
    // These tests are not exclusive: each match overwrites the one before, so their order sets the
    // priority. A name holding both "88" and "rocket" ends with radius 0.045 and length 0.5.
    if (has("55")) r = 0.028f, length = 0.25f;
    if (has("88")) r = 0.044f, length = 0.4f;
    if (has("rocket") || has("missile")) r = 0.045f, length = 0.5f;
    if (has("pf")) r = 0.06f, length = 0.5f;
    if (has("gren") || has("2inch")) r = 0.025f, length = 0.2f;
    if (has("stielgranate")) r = 0.08f, length = 0.8f;
    tubeAlongY(body, 0.0f, 0.0f, 0.0f,
               {{0.0f, 0.0f}, {r * 0.8f, 0.0f}, {r, length * 0.3f}, {r, length * 0.7f}, {0.0f, length}});
    std::vector<std::unique_ptr<MeshNode>> nodes;
    nodes.push_back(meshNode("round", "", "round brass", body));
    if (has("stielgranate") || has("rocket") || has("mortarround") || has("missile")) {
        for (int f = 0; f < 4; ++f) {
            // Four fins a quarter turn apart, set at 1.2 radii around the y axis. The cosine and
            // sine terms make each plate 0.014 in half size outwards and 0.004 across, and its
            // length straddles the round's tail, from y -0.08 to 0.02.
            const float a = float(f) * kWeaponPi / 2.0f;
            fins.box(Vec3(r * 1.2f * std::cos(a), -0.03f, r * 1.2f * std::sin(a)), Vec3(0.004f + 0.01f * std::fabs(std::cos(a)), 0.05f, 0.004f + 0.01f * std::fabs(std::sin(a))));
        }
        nodes.push_back(meshNode("fin", "round", "weapon steel", fins));
    }
    std::vector<const ModelNode*> list;
    for (const auto& n : nodes) list.push_back(n.get());
    return writeNodes(folder / (name + ".mdr"), list);
}

bool writeGrenadeModel(const fs::path& folder, const std::string& name) {
    MeshParts body;
    std::string texture = "weapon olive";
    if (name == "demo charge") {
        body.box(Vec3(0, 0, 0.05f), Vec3(0.12f, 0.08f, 0.05f));
        texture = "weapon field grey";
    } else if (name == "grenade-m24") {
        // The handle ends at -0.2 + 0.28 = 0.08, exactly where the head begins.
        tubeAlongY(body, 0.0f, -0.2f, 0.0f, {{0.0f, 0.0f}, {0.013f, 0.0f}, {0.013f, 0.28f}, {0.0f, 0.28f}});
        tubeAlongY(body, 0.0f, 0.08f, 0.0f, {{0.0f, 0.0f}, {0.03f, 0.0f}, {0.03f, 0.07f}, {0.0f, 0.07f}});
        texture = "weapon field grey";
    } else {
        // Egg and can shapes: the smoke cans are taller.
        const bool can = name == "grenade-anm8" || name == "no80-grenade" || name == "grenade-n39" || name == "breda35f";
        const float r = can ? 0.03f : 0.028f, h = can ? 0.14f : 0.09f;
        // Starting at minus half the height centres the body on the origin: a can spans -0.07 to
        // 0.07.
        tubeAlongY(body, 0.0f, -h / 2, 0.0f,
                   {{0.0f, 0.0f}, {r * 0.7f, 0.0f}, {r, h * 0.3f}, {r, h * 0.7f}, {r * 0.5f, h}, {0.0f, h}});
        if (name.find("breda") != std::string::npos) texture = "weapon red";
    }
    auto node = meshNode("grenade", "", texture, body);
    return writeNodes(folder / (name + ".mdr"), {node.get()});
}

}  // namespace

std::vector<std::string> weaponModelNames() {
    std::vector<std::string> names;
    // Row 0 is left out here and in the round names. Rows with an empty name are skipped, but
    // names shared by several rows are kept as duplicates.
    for (uint32_t row = 1; row < kWeaponModelRows; ++row)
        if (weaponModel(row).modelName[0]) names.push_back(weaponModel(row).modelName);
    return names;
}

std::vector<std::string> roundModelNames() {
    std::vector<std::string> names;
    for (uint32_t row = 1; row < kRoundModelRows; ++row) names.push_back(roundModelName(row));
    return names;
}

// The leading :: selects the game's table; without it the name would mean this function.
std::vector<std::string> grenadeModelNames() { return {::grenadeModelNames.begin(), ::grenadeModelNames.end()}; }

bool writeWeaponModels(const fs::path& folder) {
    // Throws a filesystem error if the folder cannot be made, unlike the later steps, which report
    // failure by returning false.
    fs::create_directories(folder);
    // The names here must match the texture names given to the mesh nodes above. A failure leaves
    // the files already written in place.
    if (!(writeTexture(folder, "weapon steel", 58, 60, 64, 6, 0) && writeTexture(folder, "weapon wood", 112, 76, 44, 10, 3) &&
          writeTexture(folder, "weapon olive", 84, 90, 58, 6, 0) &&
          writeTexture(folder, "weapon field grey", 92, 96, 90, 6, 0) &&
          writeTexture(folder, "weapon red", 150, 40, 34, 6, 0) && writeTexture(folder, "round brass", 180, 140, 70, 8, 0)))
        return false;
    // Goes through the table itself rather than weaponModelNames, because the hold style is needed
    // too. Rows sharing a model name write to the same path, each with its own hold style.
    for (uint32_t row = 1; row < kWeaponModelRows; ++row) {
        const WeaponModel& m = weaponModel(row);
        if (m.modelName[0] && !writeWeaponModel(folder, m.modelName, m.holdStyle)) return false;
    }
    for (const std::string& name : roundModelNames())
        if (!writeRoundModel(folder, name)) return false;
    for (const std::string& name : grenadeModelNames())
        if (!writeGrenadeModel(folder, name)) return false;
    return true;
}

std::vector<NamedPicture> tracerPictures() {
    // The glow of a tracer along a 64 x 16 beam: a white-hot core in the
    // colour of the nation's tracer composition.
    auto beamIn = [](int r, int g, int b) {
        Canvas c(64, 16, rgb(0, 0, 0, 0));
        for (int y = 0; y < 16; ++y) {
            // Distance of the row's centre from the beam's middle line, 0.0625 for rows 7 and 8
            // and 0.9375 for the outermost, so the beam is symmetric.
            const float d = std::fabs(float(y) + 0.5f - 8.0f) / 8.0f;
            // Subtracting 0.04 cuts off the curve's long tail: the two outer rows on each side
            // become fully transparent, while the middle rows keep an alpha of 239.
            const float a = std::clamp(std::exp(-d * d * 6.0f) - 0.04f, 0.0f, 1.0f);
            const float core = std::exp(-d * d * 30.0f);
            // Moves a channel towards 255 by the core's strength. The core falls off faster than
            // the alpha, so the tint shows around it: in the middle rows, at about 0.89, a channel
            // of 80 becomes 236.
            auto mix = [core](int v) { return int(std::lround(float(v) + (255.0f - float(v)) * core)); };
            for (int x = 0; x < 64; ++x) c.set(x, y, rgb(mix(r), mix(g), mix(b), int(std::lround(a * 255))));
        }
        return c;
    };
    std::vector<NamedPicture> pictures;
    // Index 13 lies just past the nations 0 to 12 of the loop and has a colour of its own.
    pictures.push_back({tracerTextureName(13), beamIn(255, 170, 80), true});
    for (uint32_t nation = 0; nation < 13; ++nation) {
        // Axis tracers burn greener and whiter, the Allies' red.
        const bool axis = nation >= 9;
        pictures.push_back({tracerTextureName(nation), axis ? beamIn(200, 255, 170) : beamIn(255, 90, 60), true});
    }
    return pictures;
}

}  // namespace datagen
