#include "scenario_maps.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>

#include "core/io/codec.h"
#include "core/io/stream.h"
#include "map/build/flavor_types.h"
#include "map/map_random.h"
#include "map/build/overlay_catalogue.h"
#include "map/terrain/terrain_types.h"
#include "scenario/game_files.h"
#include "scenario/mission_data.h"
#include "scenario/scenario_header.h"
#include "scenario_forces.h"

namespace datagen {
namespace {

// Ground kinds (rows of the square kind table) and foliage codes the maps use.
enum Kind : uint32_t {
    kDirt = 0, kGrass = 8, kGrassYellow = 9, kGrassTall = 12, kForest = 17, kForestHeavy = 18, kMud = 19,
    kWater = 22, kFord = 24, kPavement = 26, kCobbles = 28, kGravel = 29, kDirtLot = 30, kPloughedNS = 38,
    kPloughedEW = 39, kCrop1 = 40, kCrop3 = 42, kCrop5 = 44, kGrapesNS = 46, kGrapesEW = 47,
};
// Overlay piece kinds the maps lay, and which wins a square two of them cross
// (the higher priority).
enum Overlay : uint32_t {
    kDirtRoad = 0, kGravelRoad = 1, kPavedRoad = 2, kStoneWall = 5, kRuralWall = 9, kHedge = 11, kStream = 20,
};
bool isRoad(uint32_t kind) { return kind <= 4; }
int32_t overlayPriority(uint32_t kind) {
    switch (kind) {
        case kStream: return 5;
        case kPavedRoad: return 4;
        case kGravelRoad: return 3;
        case kDirtRoad: return 2;
        case kStoneWall: case kRuralWall: return 1;
        default: return 0;
    }
}

// Foliage code of tree kind k at density d (1..3).
uint32_t foliage(uint32_t treeKind, uint32_t density) { return 4 * treeKind + density; }

// A map under construction: squares relative to the window, heights in metres.
struct Sketch {
    int32_t x0, y0, w, h;
    std::vector<MapSquare> squares;
    std::vector<float> metres;
    MapBlock* block;
    // Linear features by square: for each kind crossing it, the edges and corners
    // it leaves the square by; the kind of highest priority takes the square.
    // Squares in `open` take no piece (fords, gaps); the features around them
    // still point into them.
    std::map<std::pair<int32_t, int32_t>, std::map<uint32_t, uint8_t>> features;
    std::set<std::pair<int32_t, int32_t>> open;

    MapSquare& at(int32_t i, int32_t j) { return squares[size_t(j) * size_t(w) + size_t(i)]; }
    float& height(int32_t i, int32_t j) { return metres[size_t(j) * size_t(w) + size_t(i)]; }
    bool inside(int32_t i, int32_t j) const { return i >= 0 && j >= 0 && i < w && j < h; }
    // Every square for which the test holds (square centres in metres).
    void paint(const std::function<bool(float, float)>& test, const std::function<void(MapSquare&)>& apply) {
        for (int32_t j = 0; j < h; ++j)
            for (int32_t i = 0; i < w; ++i)
                if (test((float(i) + 0.5f) * 8.0f, (float(j) + 0.5f) * 8.0f)) apply(at(i, j));
    }
    void hill(float cx, float cy, float radius, float rise) {
        for (int32_t j = 0; j < h; ++j)
            for (int32_t i = 0; i < w; ++i) {
                const float dx = (float(i) + 0.5f) * 8.0f - cx, dy = (float(j) + 0.5f) * 8.0f - cy;
                const float d = std::sqrt(dx * dx + dy * dy) / radius;
                if (d < 1.0f) height(i, j) += rise * 0.5f * (1.0f + std::cos(d * 3.14159265f));
            }
    }
    // A band of squares within half a width of a polyline (metres).
    void band(const std::vector<std::pair<float, float>>& line, float width,
              const std::function<void(MapSquare&)>& apply) {
        paint([&](float px, float py) { return distanceToLine(line, px, py) <= width * 0.5f; }, apply);
    }
    // Lowers the ground toward the base level within `reach` metres of a
    // polyline: a watercourse runs in the bottom of its own valley, not over
    // the hills it passes, whose tops beyond the reach stay as they were.
    void valley(const std::vector<std::pair<float, float>>& line, float base, float floorHalf, float reach) {
        for (int32_t j = 0; j < h; ++j)
            for (int32_t i = 0; i < w; ++i) {
                const float d = distanceToLine(line, (float(i) + 0.5f) * 8.0f, (float(j) + 0.5f) * 8.0f);
                const float t = std::fmax(0.0f, std::fmin(1.0f, (d - floorHalf) / reach));
                float& m = height(i, j);
                if (m > base) m = base + (m - base) * t * t * (3.0f - 2.0f * t);
            }
    }
    static float distanceToLine(const std::vector<std::pair<float, float>>& line, float px, float py) {
        float best = 1e30f;
        for (size_t k = 0; k + 1 < line.size(); ++k) {
            const float ax = line[k].first, ay = line[k].second;
            const float bx = line[k + 1].first, by = line[k + 1].second;
            const float vx = bx - ax, vy = by - ay, len2 = vx * vx + vy * vy;
            float t = len2 > 0 ? ((px - ax) * vx + (py - ay) * vy) / len2 : 0.0f;
            t = std::fmax(0.0f, std::fmin(1.0f, t));
            const float qx = ax + t * vx - px, qy = ay + t * vy - py;
            best = std::fmin(best, std::sqrt(qx * qx + qy * qy));
        }
        return best;
    }
    // A linear feature along a polyline (metres): the squares it passes, stepping
    // to one of the eight neighbours each time, with an arm toward each neighbour
    // in the chain.
    void line(uint32_t kind, const std::vector<std::pair<float, float>>& points) {
        std::vector<std::pair<int32_t, int32_t>> chain;
        auto square = [](float m) { return int32_t(std::floor(m / 8.0f)); };
        for (size_t k = 0; k + 1 < points.size(); ++k) {
            int32_t x = square(points[k].first), y = square(points[k].second);
            const int32_t x1 = square(points[k + 1].first), y1 = square(points[k + 1].second);
            const int32_t dx = std::abs(x1 - x), dy = std::abs(y1 - y), sx = x1 > x ? 1 : -1, sy = y1 > y ? 1 : -1;
            int32_t err = dx - dy;
            if (chain.empty()) chain.push_back({x, y});
            while (x != x1 || y != y1) {
                const int32_t e2 = 2 * err;
                if (e2 > -dy) { err -= dy; x += sx; }
                if (e2 < dx) { err += dx; y += sy; }
                chain.push_back({x, y});
            }
        }
        for (size_t k = 0; k < chain.size(); ++k) {
            uint8_t arms = 0;
            for (size_t n : {k - 1, k + 1}) {
                if (n >= chain.size()) continue;  // k - 1 wraps past the start
                arms |= uint8_t(1u << octantOfVector(chain[n].first - chain[k].first, chain[n].second - chain[k].second));
            }
            // A feature that leaves the map runs on to the edge.
            for (size_t n : {size_t(0), chain.size() - 1}) {
                if (n != k || chain.size() < 2) continue;
                const auto& other = chain[n == 0 ? 1 : chain.size() - 2];
                const int32_t ox = chain[k].first - other.first, oy = chain[k].second - other.second;
                if (!inside(chain[k].first + ox, chain[k].second + oy)) arms |= uint8_t(1u << octantOfVector(ox, oy));
            }
            if (inside(chain[k].first, chain[k].second)) features[chain[k]][kind] |= arms;
        }
    }
    // A closed outline of barriers around a rectangle (metres).
    void enclose(uint32_t kind, float x0, float y0, float x1, float y1) {
        line(kind, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}});
    }
    // Turns the features into the squares' overlay pieces.
    void layPieces() {
        for (const auto& [at, kinds] : features) {
            if (open.count(at) != 0) continue;
            const uint32_t kind = winner(kinds);
            // Roads of different kinds meeting make a junction of the better road.
            uint8_t arms = kinds.at(kind);
            if (isRoad(kind))
                for (const auto& [other, otherArms] : kinds)
                    if (isRoad(other)) arms |= otherArms;
            const OverlayFit fit = fitOverlayPiece(kind, arms);
            MapSquare& q = this->at(at.first, at.second);
            q.overlayPiece = fit.piece;
            q.rotation = fit.rotation;
            q.mirrored = fit.mirrored;
        }
    }
    // The squares a feature of the kind won.
    std::vector<std::pair<int32_t, int32_t>> squaresOf(uint32_t kind) const {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const auto& [at, kinds] : features)
            if (winner(kinds) == kind) out.push_back(at);
        return out;
    }
    // The squares of a watercourse: those the feature of the kind won, and at
    // each diagonal step of its chain one of the two squares beside the step,
    // so that no two dry squares meet corner to corner across the water. The
    // added square is never in column `keepSingle`, where the water stays one
    // square wide (a bridge spans it there).
    std::set<std::pair<int32_t, int32_t>> waterCourse(uint32_t kind, int32_t keepSingle) const {
        const std::vector<std::pair<int32_t, int32_t>> won = squaresOf(kind);
        std::set<std::pair<int32_t, int32_t>> out(won.begin(), won.end());
        for (const auto& [i, j] : won)
            for (int32_t dj : {-1, 1}) {
                if (out.count({i + 1, j + dj}) == 0 || out.count({i + 1, j}) != 0 || out.count({i, j + dj}) != 0)
                    continue;
                const std::pair<int32_t, int32_t> fill = i + 1 == keepSingle ? std::pair{i, j + dj} : std::pair{i + 1, j};
                if (inside(fill.first, fill.second)) out.insert(fill);
            }
        return out;
    }
    static uint32_t winner(const std::map<uint32_t, uint8_t>& kinds) {
        uint32_t best = kinds.begin()->first;
        for (const auto& [kind, arms] : kinds)
            if (overlayPriority(kind) > overlayPriority(best)) best = kind;
        return best;
    }
    void building(int32_t squareX, int32_t squareY, int32_t rotation, int32_t footprint, uint32_t storeys,
                  MapRandom& rng) {
        // Building positions are absolute, in 4 m units.
        block->buildings.emplace_back(2 * (x0 + squareX), 2 * (y0 + squareY), rotation, false, footprint, storeys,
                                      rng);
        for (size_t k = 0; k + 1 < block->buildings.size(); ++k)
            block->buildings[k].joinPartyWalls(block->buildings.back());
    }
};

std::unique_ptr<ScenarioMap> startMap(const std::string& name, const std::string& title, int32_t x0, int32_t y0,
                                      int32_t w, int32_t h, Sketch& sketch, float baseMetres, uint32_t ground) {
    auto map = std::make_unique<ScenarioMap>();
    map->name = name;
    map->title = title;
    map->grid = std::make_unique<ElevationGrid>();
    map->block.x = x0;
    map->block.y = y0;
    map->block.width = w;
    map->block.height = h;
    sketch = Sketch{x0, y0, w, h, std::vector<MapSquare>(size_t(w) * size_t(h)), std::vector<float>(size_t(w) * size_t(h), baseMetres), &map->block, {}, {}};
    for (MapSquare& q : sketch.squares) q.kind = ground;
    return map;
}

// Pins every square at its sketched height and lets the relaxation job settle the
// grid as the editor's save would, then hands the squares to the block.
void finishMap(ScenarioMap& map, Sketch& sketch) {
    for (int32_t j = 0; j < sketch.h; ++j)
        for (int32_t i = 0; i < sketch.w; ++i) {
            const float m = std::fmax(5.0f, std::fmin(999.0f, sketch.height(i, j)));
            map.grid->setHeight(sketch.x0 + i, sketch.y0 + j, uint16_t(std::lround(m * 10.0f)));
            map.grid->setPin(sketch.x0 + i, sketch.y0 + j, true, false);
        }
    map.grid->start(ElevationRegion{sketch.x0, sketch.y0, sketch.w, sketch.h});
    map.grid->run(false);
    map.block.squares = std::move(sketch.squares);
    // The two sides look at the map's middle from high over its south and north
    // edges: heights are the sketch's, so a map on high ground is not seen from
    // below its own surface.
    const float W = float(sketch.w) * 8.0f, H = float(sketch.h) * 8.0f;
    float southTop = 0.0f, northTop = 0.0f;
    for (int32_t i = 0; i < sketch.w; ++i) {
        southTop = std::fmax(southTop, sketch.height(i, 0));
        northTop = std::fmax(northTop, sketch.height(i, sketch.h - 1));
    }
    const float middle = sketch.height(sketch.w / 2, sketch.h / 2);
    constexpr float kViewRise = 90.0f;
    const float views[12] = {W / 2, -40, southTop + kViewRise, W / 2, H / 2, middle,
                             W / 2, H + 40, northTop + kViewRise, W / 2, H / 2, middle};
    for (int k = 0; k < 12; ++k) map.block.cameraViews[k] = views[k];
}

// A flavor object of a type named by the table, at a tile of the window (metres
// from its corner), turned by so many of the type's steps.
struct Prop {
    const char* name;
    int32_t x, y, rotation, variant;
};
void addProps(ScenarioMap& map, std::initializer_list<Prop> props) {
    for (const Prop& p : props)
        for (uint32_t t = 0; t < kFlavorTypeCount; ++t)
            if (std::string(flavorTypeName(t)) == p.name)
                map.block.flavorObjects.push_back(FlavorObjectRecord{int32_t(t), p.variant, 8 * map.block.x + p.x,
                                                                     8 * map.block.y + p.y, p.rotation, false});
}

// A place name on a square of the sketch (square coordinates of the window).
struct PlaceName {
    const char* name;
    int32_t x, y;
};
void nameSquares(Sketch& s, std::initializer_list<PlaceName> names) {
    for (const PlaceName& n : names)
        if (s.inside(n.x, n.y)) s.at(n.x, n.y).label = n.name;
}

// 1 km x 1 km of rolling farmland around a village crossroads: two roads, fields,
// hedged orchard, a stream with a ford and a bridge, a few houses.
std::unique_ptr<ScenarioMap> villageFarmland() {
    Sketch s{};
    auto map = startMap("village farmland", "Village crossroads", 100, 100, 126, 126, s, 40.0f, kGrass);
    MapRandom rng(0x51A6E5u);
    s.hill(180, 760, 260, 22);
    s.hill(820, 240, 300, 18);
    s.hill(700, 850, 200, 12);
    // Fields in the four quarters.
    const uint32_t crops[4] = {kPloughedNS, kCrop1, kCrop3, kPloughedEW};
    for (int q = 0; q < 4; ++q) {
        const float fx = (q & 1) ? 560.0f : 80.0f, fy = (q & 2) ? 560.0f : 80.0f;
        s.paint([=](float x, float y) { return x > fx && x < fx + 330 && y > fy && y < fy + 330; },
                [&, q](MapSquare& m) { m.kind = crops[q]; });
    }
    // The orchard north-west of the crossroads.
    s.paint([](float x, float y) { return x > 330 && x < 450 && y > 560 && y < 680; },
            [&](MapSquare& m) {
                m.kind = kGrassTall;
                if (rng.below(3) == 0) m.treeDensity = foliage(uint32_t(rng.below(2)), 1);
            });
    // The roads: a paved road north to south, a gravel lane west to east meeting
    // it at the crossroads, a dirt track south from the lane to the fields.
    s.line(kPavedRoad, {{500, 0}, {500, 1000}});
    s.line(kGravelRoad, {{0, 500}, {1000, 500}});
    s.line(kDirtRoad, {{244, 500}, {244, 260}, {150, 120}, {150, 0}});
    // A stream from west to east south of the village, in a shallow valley of
    // its own: a bridge carries the paved road over it, the dirt track fords
    // it, and nothing else crosses. It runs straight across the road for a
    // stretch, so that the water keeps clear of the ground at the deck's ends. Its squares are water (a square's kind is
    // what makes it water and sets its depth), so they take no overlay piece:
    // the piece's fordable stream bed would lay a way across them.
    const std::vector<std::pair<float, float>> stream = {{0, 330}, {300, 300}, {470, 332}, {530, 332}, {1000, 310}};
    s.valley(stream, 40.0f, 12.0f, 60.0f);
    s.line(kStream, stream);
    constexpr int32_t kBridgeColumn = 62, kFordColumn = 30;
    for (const auto& [i, j] : s.waterCourse(kStream, kBridgeColumn)) {
        s.open.insert({i, j});
        s.at(i, j).kind = i == kFordColumn ? kFord : kWater;
        if (i == kFordColumn) s.at(i, j).label = "Miller's Ford";
        if (i == kBridgeColumn) {
            // Direction 4 lays the 16 m deck north to south, from the bank on
            // one side of the one square of water to the bank on the other,
            // carrying the road across the stream that runs west to east under it.
            map->block.bridges.push_back(BridgeRecord{1, 100 + i, 100 + j, 4, false});
            s.at(i, j).label = "Hollin Bridge";
        }
    }
    // Hedges round the orchard and two of the fields, a stone wall along the road
    // north of the village and a walled garden east of it.
    s.enclose(kHedge, 328, 560, 456, 688);
    s.enclose(kHedge, 80, 80, 408, 280);
    s.enclose(kHedge, 560, 560, 888, 888);
    s.line(kStoneWall, {{488, 600}, {488, 760}});
    s.enclose(kRuralWall, 528, 584, 584, 632);
    s.layPieces();
    // A village square and houses around the crossroads.
    s.paint([](float x, float y) { return std::fabs(x - 500) < 28 && std::fabs(y - 500) < 28; },
            [](MapSquare& m) { m.kind = kCobbles; });
    const int32_t houses[8][4] = {{56, 56, 0, 2}, {57, 66, 1, 4}, {66, 57, 0, 7}, {68, 66, 2, 1},
                                  {52, 66, 0, 6}, {56, 70, 3, 2}, {70, 52, 0, 9}, {51, 52, 1, 3}};
    for (const auto& house : houses) s.building(house[0], house[1], house[2], house[3], 1 + uint32_t(rng.below(2)), rng);
    s.paint([](float x, float y) { return std::fabs(x - 500) < 90 && std::fabs(y - 500) < 90; },
            [](MapSquare& m) {
                if (m.kind == kGrass) m.kind = kDirtLot;
            });
    for (int k = 0; k < 6; ++k)
        map->block.flavorObjects.push_back(
            FlavorObjectRecord{int32_t(rng.below(3)) + 4, 0, 8 * 100 + 470 + 10 * k, 8 * 100 + 530, int32_t(rng.below(8)), false});
    // Props about the village: a handcart, barrels and crates by the houses, a
    // fountain on the square, logs and a wood pile by the lane, haystacks in
    // the meadow east of it, and a vineyard of grapevine rows beyond.
    addProps(*map, {{"handcart", 472, 462, 1, 0},  {"barrel", 463, 470, 0, 0},    {"barrel", 465, 472, 3, 1},
                    {"crate", 533, 468, 2, 0},     {"crate", 534, 470, 0, 0},     {"fountain large", 506, 506, 0, 0},
                    {"log", 590, 512, 6, 0},       {"wood-pile", 596, 514, 0, 0}, {"haystack", 620, 530, 0, 0},
                    {"haystack", 628, 537, 2, 1},  {"haystack", 636, 528, 5, 0},  {"streetlamp", 492, 486, 0, 0},
                    {"streetlamp", 510, 486, 0, 0}});
    s.paint([](float x, float y) { return x > 600 && x < 680 && y > 400 && y < 432; },
            [](MapSquare& m) { m.kind = kGrapesNS; });
    s.paint([](float x, float y) { return x > 600 && x < 680 && y > 432 && y < 456; },
            [](MapSquare& m) { m.kind = kGrapesEW; });
    // A wood on the north-western hill.
    s.paint([](float x, float y) { return (x - 160) * (x - 160) + (y - 820) * (y - 820) < 120 * 120; },
            [&](MapSquare& m) {
                m.kind = kForest;
                m.treeDensity = foliage(uint32_t(rng.below(6)), 1 + uint32_t(rng.below(3)));
            });
    // Place names besides the bridge's and the ford's: the village at its
    // crossroads, the forge among its houses, the orchard, the wood and two hills.
    nameSquares(s, {{"Hollin Cross", 62, 62}, {"The Old Forge", 66, 57}, {"Pear Orchard", 48, 77},
                    {"Crowhurst Wood", 20, 102}, {"Barrow Hill", 102, 30}, {"Hob's Knoll", 87, 106}});
    finishMap(*map, s);
    return map;
}

// A valley 800 m wide running north, wooded slopes and a river in its floor
// that no one can wade.
std::unique_ptr<ScenarioMap> woodedValley() {
    Sketch s{};
    auto map = startMap("wooded valley", "Wooded valley", 300, 300, 100, 100, s, 30.0f, kGrassYellow);
    MapRandom rng(0xA11E7u);
    for (int32_t j = 0; j < s.h; ++j)
        for (int32_t i = 0; i < s.w; ++i) {
            const float d = std::fabs((float(i) + 0.5f) * 8.0f - 400.0f - 30.0f * std::sin(float(j) * 0.08f));
            s.height(i, j) += 0.0003f * d * d;
        }
    s.hill(120, 600, 150, 15);
    s.band({{400, 0}, {430, 250}, {380, 520}, {420, 800}}, 20, [](MapSquare& m) { m.kind = kWater; });
    s.paint([](float x, float) { return x < 300 || x > 520; },
            [&](MapSquare& m) {
                m.kind = rng.below(4) == 0 ? kForestHeavy : kForest;
                m.treeDensity = foliage(uint32_t(rng.below(8)), 1 + uint32_t(rng.below(3)));
            });
    // A dirt road along the western slope, cleared of trees.
    s.band({{340, 0}, {340, 800}}, 6, [](MapSquare& m) { m.treeDensity = 0; });
    s.line(kDirtRoad, {{340, 0}, {340, 800}});
    nameSquares(s, {{"Brandwater", 51, 50}, {"Cutter's Clearing", 43, 25}});
    // Woodcutters' leavings beside the road: logs, a wood pile and stumps, and a
    // milestone.
    addProps(*map, {{"milestone", 345, 60, 0, 0}, {"wood-pile", 347, 200, 0, 0}, {"log", 350, 206, 2, 0},
                    {"log", 351, 212, 3, 0},     {"stump", 334, 420, 0, 0},     {"stump", 331, 428, 5, 0},
                    {"stump", 350, 436, 2, 0},   {"milestone", 345, 460, 0, 0}});
    s.layPieces();
    finishMap(*map, s);
    return map;
}

// 500 m of level grass for trying things out.
std::unique_ptr<ScenarioMap> flatTestGround() {
    Sketch s{};
    auto map = startMap("test ground", "Flat test ground", 10, 10, 62, 62, s, 20.0f, kGrass);
    // A road to drive on and a hedge and a wall to take cover behind.
    s.line(kDirtRoad, {{0, 248}, {496, 248}});
    s.line(kHedge, {{100, 320}, {400, 320}});
    s.line(kStoneWall, {{248, 100}, {248, 200}});
    s.layPieces();
    finishMap(*map, s);
    return map;
}

// The game file writer, with nothing of a battle or campaign behind it.
class ScenarioFileWriter : public GameFiles {
public:
    bool write(const std::filesystem::path& path, ScenarioMap& map) {
        MissionData mission;
        ScenarioSetup setup;
        if (!describeScenarioSetup(map.name, map, mission, setup)) return false;
        return write(path, map, mission, setup);
    }
    bool write(const std::filesystem::path& path, const ScenarioMap& map, const MissionData& mission,
               const ScenarioSetup& setup) {
        ScenarioHeader header;
        header.title = map.title;
        header.description = "A map of the default data set.";
        // What the scenario list shows of each map: its size, the time of the
        // day, the length and a line about it.
        struct ListSummary {
            const char* name;
            int32_t size, environment, timeOfDay, gameLength, weather;
            const char* teaser;
        };
        static const ListSummary summaries[] = {
            {"village farmland", 2, 0, 510, 45, 1,
             "A crossroads village among hedged fields. Hold the houses around the square and the road north."},
            {"wooded valley", 3, 3, 780, 60, 0,
             "A stream runs through a wooded valley. Whoever holds the bridge and the ridge above it holds the valley."},
            {"test ground", 0, 4, 660, 20, 0, "Flat open ground for trying out units and orders."},
        };
        for (const ListSummary& summary : summaries) {
            if (map.name != summary.name) continue;
            header.scenarioSize = summary.size;
            header.battleEnvironment = summary.environment;
            header.timeOfDay = summary.timeOfDay;
            header.gameLength = summary.gameLength;
            header.weather = summary.weather;
            header.description = summary.teaser;
        }
        header.keywords = {"default"};
        header.mapWidth = map.block.width * 8;
        header.mapHeight = map.block.height * 8;
        header.forceRow[0] = setup.forceRows[0];
        header.forceRow[1] = setup.forceRows[1];
        mission.collectModuleRequirements(moduleRequirements);

        MemoryStream file(1 << 16);
        writeGameFileHeader(file, kFileScenario, true);
        MemoryStream block(1 << 16);
        header.write(block);
        file.writeSubStream(block);
        block.clear();
        setup.briefing.writeCompressed(block);
        file.writeSubStream(block);

        MemoryStream body(1 << 20);
        writeRandomFiller(body);
        const uint8_t noSetup = 0, setupBlocks = 0;
        body.write(&noSetup, 1);
        body.write(&setupBlocks, 1);
        const uint8_t version[2] = {uint8_t(kMapDataVersion), uint8_t(kMapDataVersion >> 8)};
        body.write(version, 2);
        block.clear();
        writeMapBlock(block, map.block, *map.grid);
        body.writeSubStream(block);
        block.clear();
        writeAiPlanData(block, setup.plans);
        body.writeSubStream(block);
        block.clear();
        mission.write(block);
        body.writeSubStream(block);
        block.clear();
        setup.forces.write(block);
        body.writeSubStream(block);
        writeFillerBlock(body);
        body.rewind();
        compressStream(file, body);

        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), file.size());
        return bool(out);
    }
};

}  // namespace

std::vector<std::string> defaultScenarioMapNames() { return {"village farmland", "wooded valley", "test ground"}; }

std::unique_ptr<ScenarioMap> buildScenarioMap(const std::string& name) {
    if (name == "village farmland") return villageFarmland();
    if (name == "wooded valley") return woodedValley();
    if (name == "test ground") return flatTestGround();
    return nullptr;
}

bool writeScenarioFile(const std::filesystem::path& path, const ScenarioMap& map, const MissionData& mission,
                       const ScenarioSetup& setup) {
    ScenarioFileWriter writer;
    return writer.write(path, map, mission, setup);
}

bool writeDefaultScenarioMaps(const std::filesystem::path& folder) {
    installGeneratedForceTables();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    for (const std::string& name : defaultScenarioMapNames()) {
        auto map = buildScenarioMap(name);
        ScenarioFileWriter writer;
        if (!map || !writer.write(folder / (name + ".btt"), *map)) return false;
    }
    return true;
}

}  // namespace datagen
