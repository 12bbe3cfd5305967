#include "facade_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "structures/buildings/model_buildings.h"

namespace datagen {
namespace {

// An outside wall picture spans 4 m of wall and one storey (2.5 m) of height;
// a roof picture 2 m by 2 m; the floor 2 m by 2 m. The house's mesh maps them so.
constexpr int kWallSize = 128;
constexpr float kWallPxPerMetreY = kWallSize / 2.5f;

// A fixed value in [0, 1) for a pair of whole numbers (the splitmix finaliser),
// so every build draws the same blocks, bricks and tiles.
float hash01(uint32_t a, uint32_t b) {
    uint64_t z = (uint64_t(a) << 32 | b) + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return float(z >> 40) / float(1u << 24);
}

Rgba shade(Rgba c, float f) {
    auto s = [f](uint8_t v) { return uint8_t(std::clamp(int(std::lround(float(v) * f)), 0, 255)); };
    return rgb(s(c.r), s(c.g), s(c.b), c.a);
}

// The colours of one facade style.
struct Style {
    Rgba wall, mortar, plinth, trim, door, frame, glass, inside, railing;
};
// Stone, brick, plaster.
const Style kStyles[kFacadeStyles] = {
    {rgb(158, 150, 134), rgb(196, 190, 176), rgb(104, 100, 94), rgb(206, 198, 178), rgb(52, 74, 54),
     rgb(222, 218, 206), rgb(54, 70, 86), rgb(214, 204, 180), rgb(70, 70, 72)},
    {rgb(150, 70, 50), rgb(196, 186, 168), rgb(74, 66, 70), rgb(214, 204, 184), rgb(86, 50, 34),
     rgb(236, 232, 222), rgb(50, 64, 80), rgb(200, 190, 170), rgb(40, 40, 44)},
    {rgb(222, 204, 160), rgb(210, 192, 150), rgb(128, 122, 112), rgb(240, 234, 220), rgb(60, 82, 110),
     rgb(118, 84, 56), rgb(58, 72, 84), rgb(226, 220, 206), rgb(110, 80, 54)},
};

// Ashlar: courses of dressed blocks of varied length, pale joints.
void stoneCourses(Canvas& c, const Style& s, int y0, int y1, uint32_t seed) {
    c.fillRect(0, y0, c.width(), y1, s.mortar);
    const int course = 21;  // about 0.41 m
    for (int row = 0, y = y1; y > y0; ++row, y -= course) {
        const int top = std::max(y0, y - course);
        int x = int(hash01(seed, uint32_t(row)) * 24.0f) - 24;
        for (int k = 0; x < c.width(); ++k) {
            const int len = 18 + int(hash01(seed + 1, uint32_t(row * 64 + k)) * 16.0f);
            const float tone = 0.88f + 0.2f * hash01(seed + 2, uint32_t(row * 64 + k));
            const Rgba block = shade(s.wall, tone);
            for (int dx = 0; dx < len - 2; ++dx) {
                const int px = ((x + dx) % c.width() + c.width()) % c.width();
                c.fillRect(px, top + 1, px + 1, y - 1, block);
            }
            x += len;
        }
    }
    c.grain(0, y0, c.width(), y1, 9, seed);
}

// Stretcher bond: 4 px courses (3 brick, 1 mortar), bricks 8 px long, each
// course shifted by half a brick.
void brickCourses(Canvas& c, const Style& s, int y0, int y1, uint32_t seed) {
    c.fillRect(0, y0, c.width(), y1, s.mortar);
    for (int row = 0, y = y1; y > y0; ++row, y -= 4) {
        const int top = std::max(y0, y - 3);
        for (int k = 0; k < c.width() / 8; ++k) {
            const int x = k * 8 + (row % 2) * 4;
            const float tone = 0.82f + 0.3f * hash01(seed, uint32_t(row * 32 + k));
            const Rgba brick = shade(s.wall, tone);
            for (int dx = 0; dx < 7; ++dx) {
                const int px = (x + dx) % c.width();
                c.fillRect(px, top, px + 1, y, brick);
            }
        }
    }
    c.grain(0, y0, c.width(), y1, 7, seed);
}

// Smooth render with broad mottling and faint weather streaks.
void plasterCoat(Canvas& c, const Style& s, int y0, int y1, uint32_t seed) {
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < c.width(); ++x) {
            const float n = tileableNoise(float(x), float(y), c.width(), 4, seed);
            const float streak = 0.04f * std::sin(float(x) * 0.49f + 3.0f * hash01(seed, uint32_t(x / 9)));
            c.set(x, y, shade(s.wall, 0.9f + 0.16f * n + streak));
        }
    c.grain(0, y0, c.width(), y1, 5, seed);
}

void wallSurface(Canvas& c, int style, int y0, int y1, uint32_t seed) {
    const Style& s = kStyles[style];
    if (style == 0) stoneCourses(c, s, y0, y1, seed);
    else if (style == 1) brickCourses(c, s, y0, y1, seed);
    else plasterCoat(c, s, y0, y1, seed);
}

// A band across the wall in the trim colour with a shadow line under it.
void band(Canvas& c, Rgba colour, int y0, int y1, uint32_t seed) {
    c.fillRect(0, y0, c.width(), y1, colour);
    c.fillRect(0, y0, c.width(), y0 + 1, shade(colour, 1.12f));
    c.fillRect(0, y1 - 1, c.width(), y1, shade(colour, 0.72f));
    c.grain(0, y0, c.width(), y1, 6, seed);
}

enum class Storey { Single, Bottom, Middle, Top };

Canvas exteriorWall(int style, Storey storey) {
    const Style& s = kStyles[style];
    Canvas c(kWallSize, kWallSize);
    const uint32_t seed = 101u + uint32_t(style) * 17u;
    wallSurface(c, style, 0, kWallSize, seed);
    const int plinth = kWallSize - int(0.55f * kWallPxPerMetreY);
    const int cornice = int(0.28f * kWallPxPerMetreY);
    if (storey == Storey::Single || storey == Storey::Bottom) {
        c.fillRect(0, plinth, kWallSize, kWallSize, s.plinth);
        c.grain(0, plinth, kWallSize, kWallSize, 12, seed + 5);
        c.fillRect(0, plinth, kWallSize, plinth + 2, shade(s.trim, 0.9f));
    }
    if (storey == Storey::Single || storey == Storey::Top) band(c, s.trim, 0, cornice, seed + 6);
    // The floor line between storeys.
    if (storey == Storey::Middle || storey == Storey::Top)
        band(c, shade(s.trim, 0.95f), kWallSize - int(0.12f * kWallPxPerMetreY), kWallSize, seed + 7);
    return c;
}

Canvas interiorWall(int style) {
    const Style& s = kStyles[style];
    Canvas c(64, 64, s.inside);
    // A faint stripe of wallpaper and a darker dado.
    for (int x = 0; x < 64; x += 8) c.fillRect(x, 0, x + 2, 40, shade(s.inside, 0.94f));
    c.fillRect(0, 40, 64, 64, shade(s.inside, 0.8f));
    c.fillRect(0, 40, 64, 42, shade(s.inside, 0.65f));
    c.grain(0, 0, 64, 64, 4, 300u + uint32_t(style));
    return c;
}

Canvas trim(int style) {
    Canvas c(64, 64, kStyles[style].trim);
    c.grain(0, 0, 64, 64, 8, 400u + uint32_t(style));
    return c;
}

// A panelled door filling the picture, in its frame.
Canvas door(int style) {
    const Style& s = kStyles[style];
    Canvas c(64, 128, s.frame);
    c.fillRect(5, 5, 59, 128, s.door);
    for (int col = 0; col < 2; ++col)
        for (int row = 0; row < 3; ++row) {
            const int x0 = 11 + col * 23, y0 = 12 + row * 38, x1 = x0 + 19, y1 = y0 + (row == 0 ? 26 : 32);
            c.fillRect(x0, y0, x1, y1, shade(s.door, 0.78f));
            c.fillRect(x0 + 2, y0 + 2, x1 - 2, y1 - 2, shade(s.door, 1.08f));
        }
    c.fillCircle(50.0f, 70.0f, 2.6f, rgb(196, 170, 96));
    c.grain(5, 5, 59, 128, 6, 500u + uint32_t(style));
    return c;
}

// Glazed panes in a frame: cols x rows panes, the glass darkening downwards
// with the sky's light on it; upstairs with a curtain drawn behind.
Canvas glazing(int style, int width, int height, int cols, int rows, bool curtains) {
    const Style& s = kStyles[style];
    Canvas c(width, height, s.frame);
    const int border = 5, bar = 2;
    const int innerW = width - 2 * border, innerH = height - 2 * border;
    for (int col = 0; col < cols; ++col)
        for (int row = 0; row < rows; ++row) {
            const int x0 = border + col * innerW / cols + (col ? bar / 2 : 0);
            const int x1 = border + (col + 1) * innerW / cols - (col + 1 < cols ? bar / 2 : 0);
            const int y0 = border + row * innerH / rows + (row ? bar / 2 : 0);
            const int y1 = border + (row + 1) * innerH / rows - (row + 1 < rows ? bar / 2 : 0);
            c.verticalGradient(x0, y0, x1, y1, shade(s.glass, 1.55f), shade(s.glass, 0.8f));
            // A streak of reflected light across the pane.
            for (int k = 0; k < (x1 - x0) / 2; ++k) c.set(x0 + k + 2, y0 + (x1 - x0) / 2 - k, shade(s.glass, 1.9f));
            if (curtains) {
                c.fillRect(x0, y0, x0 + (x1 - x0) / 3, y1, rgb(196, 180, 150));
                c.fillRect(x1 - (x1 - x0) / 3, y0, x1, y1, rgb(196, 180, 150));
            }
        }
    // The sill under it.
    c.fillRect(0, height - 4, width, height, shade(s.trim, 0.85f));
    return c;
}

// A balustrade: rails top and bottom, turned balusters with the dark of the
// balcony behind them.
Canvas balustrade(int style) {
    const Style& s = kStyles[style];
    Canvas c(128, 64, shade(s.inside, 0.35f));
    c.fillRect(0, 0, 128, 8, s.railing);
    c.fillRect(0, 56, 128, 64, s.railing);
    for (int x = 4; x < 128; x += 12) {
        c.fillRect(x, 8, x + 5, 56, shade(s.railing, 1.15f));
        c.fillRect(x - 1, 26, x + 6, 36, shade(s.railing, 1.25f));
    }
    c.grain(0, 0, 128, 64, 5, 600u + uint32_t(style));
    return c;
}

Canvas floorBoards() {
    Canvas c(128, 128);
    const Rgba wood = rgb(132, 96, 62);
    for (int k = 0; k < 8; ++k) {
        const int x0 = k * 16;
        const int joint = int(hash01(700, uint32_t(k)) * 128.0f);
        for (int y = 0; y < 128; ++y) {
            const bool inJoint = ((y - joint + 128) % 128) < 1;
            const float tone = (0.86f + 0.2f * hash01(701, uint32_t(k * 2 + (y >= joint)))) *
                               (0.94f + 0.06f * std::sin(float(y) * 0.3f + float(k)));
            c.fillRect(x0, y, x0 + 15, y + 1, inJoint ? shade(wood, 0.5f) : shade(wood, tone));
            c.set(x0 + 15, y, shade(wood, 0.45f));
        }
    }
    c.grain(0, 0, 128, 128, 6, 702);
    return c;
}

Canvas ceilingPlaster() {
    Canvas c(64, 64, rgb(214, 208, 196));
    c.grain(0, 0, 64, 64, 5, 800);
    return c;
}

// Roof coverings by texture group: slates, plain tiles, pantiles and stone
// slabs in courses 0.25 m high (16 px of the 2 m picture).
struct RoofCover {
    Rgba colour;
    int unitWidth;  // pixels per slate or tile
    bool pantile;
};
const RoofCover kRoofCovers[kRoofGroups] = {
    {rgb(84, 92, 104), 20, false},  {rgb(156, 70, 48), 12, false}, {rgb(122, 78, 56), 12, false},
    {rgb(62, 64, 72), 22, false},   {rgb(184, 96, 54), 16, true},  {rgb(112, 116, 104), 26, false},
    {rgb(136, 62, 50), 14, false},
};

Canvas roofCover(int group, bool damaged) {
    const RoofCover& r = kRoofCovers[group];
    Canvas c(128, 128, shade(r.colour, 0.5f));
    for (int row = 0; row < 8; ++row) {
        const int y0 = row * 16;
        for (int k = 0; k * r.unitWidth < 128 + r.unitWidth; ++k) {
            const int x0 = k * r.unitWidth - (row % 2) * r.unitWidth / 2;
            const float tone = 0.85f + 0.25f * hash01(900u + uint32_t(group), uint32_t(row * 32 + k));
            for (int y = y0; y < y0 + 15; ++y) {
                // Each tile darkens towards its top, where the course above covers it.
                const float lap = 0.78f + 0.22f * float(y - y0) / 15.0f;
                for (int dx = 0; dx < r.unitWidth - 1; ++dx) {
                    const float wave = r.pantile ? 0.85f + 0.3f * std::sin(3.14159f * float(dx) / float(r.unitWidth)) : 1.0f;
                    const int px = ((x0 + dx) % 128 + 128) % 128;
                    c.set(px, y, shade(r.colour, tone * lap * wave));
                }
            }
        }
    }
    c.grain(0, 0, 128, 128, 8, 950u + uint32_t(group));
    if (damaged) {
        // Tiles gone: the battens and the dark of the attic show through.
        for (int h = 0; h < 5; ++h) {
            const float cx = 14.0f + 100.0f * hash01(990, uint32_t(h * 2)), cy = 14.0f + 100.0f * hash01(990, uint32_t(h * 2 + 1));
            const float rad = 9.0f + 10.0f * hash01(991, uint32_t(h));
            c.fillPolygon({{cx - rad, cy - rad * 0.4f}, {cx + rad * 0.2f, cy - rad}, {cx + rad, cy - rad * 0.1f},
                           {cx + rad * 0.5f, cy + rad}, {cx - rad * 0.7f, cy + rad * 0.6f}},
                          rgb(28, 22, 18));
            for (int b = int(cy - rad); b < int(cy + rad); b += 8) c.line(cx - rad, float(b), cx + rad, float(b), 2.0f, rgb(110, 82, 56));
        }
    }
    return c;
}

// Boards standing side by side, each of its own tone, dark gaps between them
// and the grain running up them; a rail across at mid height.
Canvas boards(Rgba colour, uint32_t seed) {
    Canvas c(kWallSize, kWallSize, shade(colour, 0.45f));
    const int width = 11;
    for (int k = 0; k * width < kWallSize; ++k) {
        const float tone = 0.8f + 0.3f * hash01(seed, uint32_t(k));
        for (int x = k * width; x < k * width + width - 1 && x < kWallSize; ++x)
            for (int y = 0; y < kWallSize; ++y) {
                const float grain = 0.06f * std::sin(float(y) * 0.7f + 5.0f * hash01(seed + 1, uint32_t(x)));
                c.set(x, y, shade(colour, tone + grain));
            }
    }
    c.fillRect(0, kWallSize / 2 - 3, kWallSize, kWallSize / 2 + 3, shade(colour, 0.7f));
    c.grain(0, 0, kWallSize, kWallSize, 8, seed + 2);
    return c;
}

// The whole picture turned towards a tint (a second coat of paint, a weathered stone).
Canvas tinted(Canvas c, float r, float g, float b) {
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x) {
            const Rgba p = c.at(x, y);
            c.set(x, y, rgb(std::min(255, int(float(p.r) * r)), std::min(255, int(float(p.g) * g)),
                            std::min(255, int(float(p.b) * b)), p.a));
        }
    return c;
}

Canvas modelWall(BuildingModelKind kind, int variant) {
    const uint32_t seed = 700u + uint32_t(kind) * 13u + uint32_t(variant);
    Canvas c(kWallSize, kWallSize);
    switch (kind) {
        case BuildingModelKind::Barn: c = boards(variant == 1 ? rgb(142, 44, 34) : rgb(96, 70, 48), seed); break;
        case BuildingModelKind::Shed: c = boards(variant == 1 ? rgb(128, 116, 98) : rgb(88, 96, 80), seed); break;
        case BuildingModelKind::Church: wallSurface(c, 0, 0, kWallSize, seed); break;
        case BuildingModelKind::Workshop: wallSurface(c, 1, 0, kWallSize, seed); break;
        default: wallSurface(c, 2, 0, kWallSize, seed); break;
    }
    if (variant == 1) return c;
    return kind == BuildingModelKind::Farmhouse ? tinted(c, 1.0f, 0.93f, 0.86f) : tinted(c, 0.9f, 0.9f, 0.92f);
}

// The roof covering of a kind: slate for the church, tiles for the others.
Canvas modelRoof(BuildingModelKind kind, int variant) {
    const int groups[size_t(BuildingModelKind::Count)][2] = {{1, 4}, {2, 6}, {0, 3}, {5, 2}, {6, 1}};
    return roofCover(groups[size_t(kind)][variant == 1 ? 0 : 1], false);
}

}  // namespace

std::vector<NamedPicture> buildingModelPictures() {
    std::vector<NamedPicture> out;
    for (int32_t id : catalogueModelIds()) {
        if (buildingTextureOwner(id) != id) continue;  // it wears its base model's pictures
        const BuildingModelKind kind = buildingModelKindOf(id);
        for (int variant = 1; variant <= kBuildingModelVariants; ++variant) {
            out.push_back({modelTextureName(buildingWallTexture(id), variant), modelWall(kind, variant), false});
            out.push_back({modelTextureName(buildingRoofTexture(id), variant), modelRoof(kind, variant), false});
        }
    }
    return out;
}

std::vector<NamedPicture> facadePictures() {
    std::vector<NamedPicture> out;
    for (int style = 0; style < kFacadeStyles; ++style) {
        const std::string n = std::to_string(style + 1), f = "facade" + n + "-";
        out.push_back({f + "exterior-single", exteriorWall(style, Storey::Single), false});
        out.push_back({f + "exterior-bottom", exteriorWall(style, Storey::Bottom), false});
        out.push_back({f + "exterior-middle", exteriorWall(style, Storey::Middle), false});
        out.push_back({f + "exterior-top", exteriorWall(style, Storey::Top), false});
        out.push_back({f + "interior", interiorWall(style), false});
        out.push_back({f + "detail", trim(style), false});
        out.push_back({"door " + n, door(style), false});
        out.push_back({"window " + n, glazing(style, 64, 64, 2, 2, false), false});
        out.push_back({"window " + n + "u", glazing(style, 64, 64, 2, 2, true), false});
        out.push_back({"longwindow " + n, glazing(style, 64, 128, 2, 4, false), false});
        out.push_back({"longwindow " + n + "u", glazing(style, 64, 128, 2, 4, true), false});
        out.push_back({"balcony" + n, balustrade(style), false});
    }
    out.push_back({"floor", floorBoards(), false});
    out.push_back({"ceiling", ceilingPlaster(), false});
    for (int g = 0; g < kRoofGroups; ++g) {
        out.push_back({"roof" + std::to_string(g + 1), roofCover(g, false), false});
        out.push_back({"roof" + std::to_string(g + 1) + "-damage", roofCover(g, true), false});
    }
    return out;
}

}  // namespace datagen
