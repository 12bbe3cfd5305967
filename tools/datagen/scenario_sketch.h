// The pieces the scenario maps are sketched with: ground kinds and overlay
// pieces, the sketch that paints squares, raises hills, lays lines of pieces
// and places buildings, and the start and finish of a map, its props and its
// place names. Shared by the default maps and the scenarios of their own files.
#pragma once

#include <cmath>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "map/build/flavor_types.h"
#include "map/build/overlay_catalogue.h"
#include "map/map_random.h"
#include "map/terrain/terrain_types.h"
#include "scenario_maps.h"

namespace datagen {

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
inline bool isRoad(uint32_t kind) { return kind <= 4; }
inline int32_t overlayPriority(uint32_t kind) {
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
inline uint32_t foliage(uint32_t treeKind, uint32_t density) { return 4 * treeKind + density; }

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

inline std::unique_ptr<ScenarioMap> startMap(const std::string& name, const std::string& title, int32_t x0, int32_t y0,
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
inline void finishMap(ScenarioMap& map, Sketch& sketch) {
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
inline void addProps(ScenarioMap& map, std::initializer_list<Prop> props) {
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
inline void nameSquares(Sketch& s, std::initializer_list<PlaceName> names) {
    for (const PlaceName& n : names)
        if (s.inside(n.x, n.y)) s.at(n.x, n.y).label = n.name;
}

}  // namespace datagen
