/*
 * Builds the ten trench shapes, samples the surface of the trench's model and digs the result into
 * the battle map. setShape picks model and orientation, rebuildSurface then casts rays at that
 * model to fill the height grid, and carve reads both the shape's tile codes and the grid, so they
 * have to run in that order. Model and grid are not saved but rebuilt on loading. Hit tests and
 * drawing pose the model again before they use it, and the spotted time decides when the other
 * side is shown the trench.
 */
#include "structures/fieldworks/trench.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/io/resource_manager.h"
#include "core/io/stream.h"
#include "engine/models/model_instance.h"
#include "engine/world/camera.h"
#include "engine/world/view_state.h"
#include "map/terrain/terrain_types.h"
#include "structures/fieldworks/field_works_host.h"

namespace {

// Half the diagonal of a 10.4 m square, enough in plan to take in the ten-tile area around the
// position.
constexpr float kTrenchRadius = 7.35391f;  // 5.2 x sqrt(2)

// Each row string must hold at least ten digits and ends no more than four directions, since both
// are copied by position.
TrenchShape makeTrenchShape(uint32_t index, std::initializer_list<uint32_t> ends, const char* const rows[10]) {
    TrenchShape s{};
    s.index = index;
    uint32_t k = 0;
    for (uint32_t e : ends) s.ends[k++] = e;
    for (; k < 4; ++k) s.ends[k] = 8;
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c) s.grid[r][c] = uint8_t(rows[r][c] - '0');
    return s;
}

std::array<TrenchShape, kTrenchShapeCount> makeTrenchShapeTable() {
    // Rows north to south, one digit per tile west to east: 0 none, 1 rim, 2 slope, 3 floor.
    const char* const shapes[10][10] = {
        {"0000000000", "0000000000", "0111111110", "0222222220", "0333333330", "0333333330", "0222222220",
         "0111111110", "0000000000", "0000000000"},
        {"0000001230", "0000012333", "0000123332", "0001233321", "0012333210", "0123332100", "1233321000",
         "2333210000", "3332100000", "0321000000"},
        {"0000001230", "0000012333", "0111123332", "0222233321", "0333333210", "0333332100", "0222221000",
         "0111110000", "0000000000", "0000000000"},
        {"0000000000", "0000000000", "0111110000", "0222221000", "0333332100", "0333333210", "0222233321",
         "0111123332", "0000012333", "0000001230"},
        {"0000000000", "0000000000", "0111111100", "0222222100", "0333332100", "0333332100", "0222332100",
         "0112332100", "0012332100", "0000000000"},
        {"0321000000", "3332100000", "2333210000", "1233321000", "0123332100", "0123332100", "1233321000",
         "2333210000", "3332100000", "0321000000"},
        {"0000000000", "0000000000", "0111111110", "0222222220", "0333333330", "0333333330", "0222332220",
         "0112332110", "0012332100", "0000000000"},
        {"0000001230", "0000012333", "0000123332", "0001233321", "0012333210", "0123333210", "1233333321",
         "2333223332", "3332112333", "0321001230"},
        {"0000000000", "0012332100", "0112332110", "0222332220", "0333333330", "0333333330", "0222332220",
         "0112332110", "0012332100", "0000000000"},
        {"0321001230", "3332112333", "2333223332", "1233333321", "0123333210", "0123333210", "1233333321",
         "2333223332", "3332112333", "0321001230"},
    };
    // Directions count eighths of a turn counterclockwise from east, as the grids show: shape 4
    // lists 4 and 6, and its floor opens to the west and the south.
    return {makeTrenchShape(0, {4, 0}, shapes[0]),       makeTrenchShape(1, {5, 1}, shapes[1]),
            makeTrenchShape(2, {4, 1}, shapes[2]),       makeTrenchShape(3, {4, 7}, shapes[3]),
            makeTrenchShape(4, {4, 6}, shapes[4]),       makeTrenchShape(5, {3, 5}, shapes[5]),
            makeTrenchShape(6, {4, 0, 6}, shapes[6]),    makeTrenchShape(7, {5, 1, 7}, shapes[7]),
            makeTrenchShape(8, {4, 0, 6, 2}, shapes[8]), makeTrenchShape(9, {5, 1, 7, 3}, shapes[9])};
}

}  // namespace

const std::array<TrenchShape, kTrenchShapeCount> trenchShapeTable = makeTrenchShapeTable();

// Values other than 9 and 10 pass through, so the rim's 20 is written whatever ground was there. A
// terrain number past the table counts as not wet.
uint32_t trenchGroundTerrain(uint32_t marker, uint32_t tileTerrain) {
    if (marker != 9 && marker != 10) return marker;
    // Wet ground turns to mud where it is dug; elsewhere the dug floor and
    // slope keep their own firm rows.
    if (tileTerrain < kTerrainTypeCount && terrainTypeTable[tileTerrain].wet) return kTerrainMud;
    return marker;
}

// Turns the question back instead of the grid: the asked tile is rotated clockwise to find its
// place in the unturned shape, whose rows start in the north. For shape 4 turned once, column 8,
// row 4 reads g[8][4], a floor tile of the south opening, which now faces east. Unset turns (4)
// would read as no turn, so callers test for them first.
uint8_t trenchGridCode(uint32_t variant, uint32_t quarterTurns, int32_t c, int32_t r) {
    if (variant >= kTrenchShapeCount || c < 0 || c > 9 || r < 0 || r > 9) return kTrenchNone;
    const auto& g = trenchShapeTable[variant].grid;
    switch (quarterTurns & 3u) {
        case 0: return g[9 - r][c];
        case 1: return g[c][r];
        case 2: return g[r][9 - c];
        default: return g[9 - c][9 - r];
    }
}

// ---- Construction and saving ----

Trench::Trench(uint32_t owner) : side(owner) {
    // Until rebuildSurface has sampled a model, surfaceHeightAt finds nothing to blend and returns
    // false.
    for (auto& column : surface)
        for (float& h : column) h = kNoSurface;
    localCentre = Vec3();
    bounds = Sphere(position, kTrenchRadius);
    updateBounds();
}

Trench::~Trench() = default;

void Trench::save(Stream& s) const {
    WorldObject::save(s);
    writeU8(s, uint8_t(variant));
    writeU8(s, uint8_t(quarterTurns));
    writeI32(s, spottedTime);
    writeU8(s, uint8_t(side));
}

std::unique_ptr<Trench> Trench::read(Stream& s) {
    auto t = std::make_unique<Trench>(0u);
    uint8_t v = 0, turns = 0, owner = 0;
    int32_t spotted = -1;
    if (!t->WorldObject::load(s) || !readU8(s, v) || !readU8(s, turns) || !readI32(s, spotted) || !readU8(s, owner))
        return nullptr;
    // Shapes, turns and sides are table rows: anything else makes no trench. A
    // trench whose fortification has not joined it with its neighbours yet has
    // no turns, and comes back so.
    if (v >= kTrenchShapeCount || (turns > 3 && turns != kTurnsUnset) || owner > 2) return nullptr;
    // carve converts the position to integers, which is undefined for infinities and values that
    // are no number.
    if (!std::isfinite(t->position.x) || !std::isfinite(t->position.y) || !std::isfinite(t->position.z)) return nullptr;
    t->side = owner;
    // markSpotted takes exactly -1 for not spotted; a saved -5 is raised to it, or markSpotted
    // would return without marking the trench.
    t->spottedTime = std::max(spotted, -1);
    t->quarterTurns = kTurnsUnset;
    if (turns == kTurnsUnset) {
        t->variant = v;
        return t;
    }
    // The shape comes first because the rays of rebuildSurface need its model and orientation.
    t->setShape(v, turns, true);
    t->rebuildSurface();
    return t;
}

// ---- Shape and surface ----

bool Trench::setShape(uint32_t newVariant, uint32_t turns, bool force) {
    if (newVariant >= kTrenchShapeCount) return false;
    turns &= 3u;
    const bool turnsSet = quarterTurns != kTurnsUnset;
    // A first shaping goes through with or without force; later ones need force and a different
    // variant or turn. The height grid is left as it was, so rebuildSurface has to follow.
    if (turnsSet && (!force || (newVariant == variant && turns == quarterTurns))) return false;
    if (!turnsSet || newVariant != variant) {
        variant = newVariant;
        model.reset();
        if (ResourceManager::current() != nullptr) {
            model = std::make_unique<MeshInstance>();
            model->loadModel("trench " + std::to_string(variant + 1), true);
            int32_t group = -2;
            model->reskinRecursive(group, 1, 0);
        }
        // Only the variant changed here, so the orientation set earlier still holds.
        if (turnsSet && (turns == quarterTurns || !force)) return true;
    }
    quarterTurns = turns;
    // This turn has to match the one trenchGridCode gives the tiles, or heights and terrain would
    // no longer lie over each other; 3 turns make about 4.71 radians.
    orientation = Quaternion::fromEulerAngles(0.0f, 0.0f, float(turns) * 1.5707964f);
    updateBounds();
    return true;
}

// Can be const because it writes to the mesh behind the pointer, which lets the const hit tests
// pose the model just before using it.
void Trench::placeModel() const {
    if (!model) return;
    model->transform.setRotationTranslation(orientation, position);
    model->hasTransform = 1;
}

void Trench::rebuildSurface() {
    if (!model || !model->base()) return;
    placeModel();
    std::vector<ModelHit> hits;
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) {
            // Samples lie 1 m apart, from 4.5 m below the position's x and y (index 0) to 4.5 m
            // above them (index 9). Each ray runs from 499 m over the position's height to 500 m
            // under it.
            const Vec3 top(position.x - 4.5f + float(i), position.y - 4.5f + float(j), position.z + 499.0f);
            hits.clear();
            const bool hit = model->intersectLine(Line(top, Vec3(0.0f, 0.0f, -999.0f)), hits, true, false, true);
            surface[i][j] = hit && !hits.empty() ? hits.front().worldPoint.z : kNoSurface;
        }
}

// The grid holds world heights, not offsets from the position, so it must be sampled again after
// the move.
void Trench::setHeight(float z) {
    position.z = z;
    updateBounds();
    rebuildSurface();
}

// Blends the four samples around the offset by nearness and writes only out.z. For dx = 0.25 the
// grid coordinate is 4.75, so columns 4 and 5 count with 0.25 and 0.75. Offsets beyond the grid
// take the edge samples.
bool Trench::surfaceHeightAt(Vec3& out, float dx, float dy) const {
    auto axis = [](float g, int& i0, int& i1, float& f) {
        if (!(g >= 0.0f)) {  // below the grid (or not a number)
            i0 = i1 = 0;
            f = 0.0f;
        } else if (g >= 9.0f) {
            // Index 9 is the last sample, so the upper neighbour must not become 10.
            i0 = i1 = 9;
            f = 0.0f;
        } else {
            i0 = int(g);
            i1 = i0 + 1;
            f = g - float(i0);
        }
    };
    int i0, i1, j0, j1;
    float fx, fy;
    axis(dx + 4.5f, i0, i1, fx);
    axis(dy + 4.5f, j0, j1, fy);
    float sum = 0.0f, weight = 0.0f;
    auto corner = [&](int i, int j, float w) {
        // A missing sample adds neither height nor weight; dividing by the remaining weight keeps
        // the blend from being pulled towards -9999.
        if (surface[i][j] == kNoSurface) return;
        sum += w * surface[i][j];
        weight += w;
    };
    corner(i0, j0, (1.0f - fx) * (1.0f - fy));
    corner(i0, j1, (1.0f - fx) * fy);
    corner(i1, j1, fx * fy);
    corner(i1, j0, fx * (1.0f - fy));
    if (!(weight > 0.0f)) return false;
    out.z = sum / weight;
    return true;
}

bool Trench::surfaceHeightAt(float dx, float dy, float& height) const {
    Vec3 p;
    if (!surfaceHeightAt(p, dx, dy)) return false;
    height = p.z;
    return true;
}

// Shifts by one to skip the margin, so 0..7 become columns and rows 1..8. Slope and floor come
// back as the markers 10 and 9, not yet passed through trenchGroundTerrain.
uint32_t Trench::tileTerrain(int32_t x, int32_t y) const {
    if (x < 0 || x > 7 || y < 0 || y > 7 || quarterTurns == kTurnsUnset) return kTrenchKeepsTerrain;
    return trenchCodeTerrain[trenchGridCode(variant, quarterTurns, x + 1, y + 1)];
}

// ---- Digging in ----

void Trench::carve(BattleMap& map) {
    if (quarterTurns == kTurnsUnset) return;
    // Rounds down to the corner of the 8 m square: a position of 20 gives 16, and with the margin
    // the tiles run from 15 to 24.
    const int32_t x0 = int32_t(position.x) / 8 * 8, y0 = int32_t(position.y) / 8 * 8;
    FieldWorksHost& host = fieldWorksHost();
    for (int32_t r = 0; r < 10; ++r)
        for (int32_t c = 0; c < 10; ++c) {
            const uint8_t code = trenchGridCode(variant, quarterTurns, c, r);
            const int32_t tx = x0 - 1 + c, ty = y0 - 1 + r;
            if (code == kTrenchNone || !map.tileInside(tx, ty)) continue;
            // Read before anything is flattened, so that the margin is judged by the ground as it
            // was found.
            const uint32_t before = map.terrainAt(tx, ty);
            const bool margin = c == 0 || c == 9 || r == 0 || r == 9;
            if (margin) {
                // The margin is dug only into open ground that takes craters.
                const TerrainType& row = terrainTypeTable[before < kTerrainTypeCount ? before : 20];
                if (!row.craterable || row.buildingFloor || row.obstacleGround) continue;
            }
            // What stands on the tile goes first: flattening an object clears its
            // tiles to plain ground, which must not undo the digging.
            if (MapHost* mh = mapHost())
                if (MapFlavorObject* f = mh->flavorObjectAtTile(Vec3(float(tx), float(ty), 0.0f), nullptr))
                    f->flattenAfter(0);
            // Trees within 0.4 m of the tile's point fall at once.
            for (const auto& tree : map.trees) {
                const float ex = tree->position.x - float(tx), ey = tree->position.y - float(ty);
                if (ex * ex + ey * ey <= 0.16f) tree->setFallFraction(1.0f);
            }
            // The terrain is read afresh because flattening may just have changed it.
            map.setTerrain(tx, ty, trenchGroundTerrain(trenchCodeTerrain[code], map.terrainAt(tx, ty)));
            const float dx = float(tx) - position.x, dy = float(ty) - position.y;
            Vec3 floor;
            // The grid only decides whether the tile is lowered; the new height comes from the
            // position, less a random share of 0.15 m.
            if (std::fabs(dx) <= 5.0f && std::fabs(dy) <= 5.0f && surfaceHeightAt(floor, dx, dy))
                map.lowerHeightsTo({{tx, ty}}, position.z - host.random01() * 0.15f);
        }
}

void Trench::markSpotted() {
    if (spottedTime != -1) return;
    FieldWorksHost& host = fieldWorksHost();
    spottedTime = int32_t(host.gameTime());
    if (host.mayPost()) host.postTrenchSpotted({host.gameTime(), position, spottedTime});
}

// ---- Hits and drawing ----

bool Trench::segmentHitsModel(const Line& segment) const {
    if (segment.segmentDistanceSquared(bounds.centre) > bounds.radius * bounds.radius) return false;
    if (!model || !model->base()) return false;
    placeModel();
    std::vector<ModelHit> hits;
    return model->intersectLine(segment, hits, true, true, true);
}

// Compares all hits by their distance along the segment rather than relying on the order of the
// list; point is untouched when it returns false.
bool Trench::projectileHit(const Line& segment, Vec3& point) const {
    if (segment.segmentDistanceSquared(bounds.centre) > bounds.radius * bounds.radius) return false;
    if (!model || !model->base()) return false;
    placeModel();
    std::vector<ModelHit> hits;
    if (!model->intersectLine(segment, hits, true, false, true) || hits.empty()) return false;
    const auto nearest = std::min_element(hits.begin(), hits.end(),
                                          [](const ModelHit& a, const ModelHit& b) { return a.t < b.t; });
    point = nearest->worldPoint;
    return true;
}

bool Trench::isShown() const {
    const FieldWorksHost& host = fieldWorksHost();
    if (host.phase() == FieldPhase::Setup || host.revealAll() || side == host.localSide()) return true;
    // The sign is tested before the cast, which would turn -1 into a huge time. A spotted time
    // still ahead of the game clock keeps the trench hidden.
    return spottedTime >= 0 && uint32_t(spottedTime) <= host.gameTime();
}

void Trench::draw(float alpha) {
    (void)alpha;
    if (!model || !model->base() || !isShown()) return;
    if (Camera* camera = currentPassCamera())
        if (!isVisibleTo(*camera)) return;
    placeModel();
    model->draw(position, 1.0f);
}
