// Fortifications: the kind table, construction, placement, the pieces' layout,
// saving, the network state and drawing.
#include "structures/fieldworks/fortification.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/io/resource_manager.h"
#include "core/io/read_checks.h"
#include "core/io/stream.h"
#include "core/text/text_database.h"
#include "engine/models/model_instance.h"
#include "engine/world/camera.h"
#include "map/battle_map.h"
#include "map/terrain/terrain_types.h"
#include "structures/fieldworks/field_works_host.h"
#include "structures/fieldworks/saved_orientation.h"
#include "structures/fieldworks/trench.h"

namespace {

constexpr float kFortRadius = 7.35391f;
constexpr float kFortStep45 = 0.7853982f;
constexpr float kFortTwoPi = 6.2831855f;

// Foxhole offsets (x, y) within the cell, three choices per foxhole.
constexpr int32_t kFoxholeOffsets[4][3][2] = {
    {{1, 1}, {1, 2}, {2, 1}}, {{6, 1}, {6, 2}, {5, 1}}, {{6, 6}, {6, 5}, {5, 6}}, {{1, 6}, {1, 5}, {2, 6}}};
// Hedgehog rows (x0, xRange, y0, yRange).
constexpr int32_t kHedgehogRows[9][4] = {{1, 1, 1, 1}, {6, 1, 1, 1}, {1, 1, 6, 1}, {6, 1, 6, 1}, {3, 2, 3, 2},
                                         {3, 2, 1, 2}, {1, 2, 3, 2}, {5, 2, 3, 2}, {1, 2, 5, 2}};

// Brings an angle into 0 up to, but not including, a full turn. fmod keeps the sign, so -0.5 stays
// -0.5 and becomes 5.78. The last test catches tiny negatives such as -1e-9, where the addition
// rounds to the full turn itself.
float wrapFortAngle(float a) {
    a = std::fmod(a, kFortTwoPi);
    if (a < 0.0f) a += kFortTwoPi;
    if (a >= kFortTwoPi) a = 0.0f;
    return a;
}

// The heading of an orientation: the x axis turned by it.
float headingOfOrientation(const Quaternion& q) {
    const Vec3 x = Vec3(1.0f, 0.0f, 0.0f).rotatedBy(q);
    return wrapFortAngle(std::atan2(x.y, x.x));
}

// Below 1 as a double, but rounding to float can lift the very largest draws to 1.0; piece()
// therefore caps its foxhole choice at 2.
float fortDraw01(uint32_t r) { return float(double(r) / 2147483648.0); }

bool finiteFortVec(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// Rows are found by kind number, which the first column repeats, and saved games store that
// number, so rows must not be reordered. Row 0 also answers for unknown kinds.
const std::array<FortificationKindRow, kFortificationKindCount> fortificationKindTable = {{
    {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}, 0, 0.0f, 108, 0, 0, 0, 0},
    {1, 479, 2, {0, 1, 1, 0, 1, 1, 0, 1}, 1, 1.0f, 108, 0, 1, 28, 10},
    {2, 2141, 2, {1, 0, 1, 0, 0, 1, 1, 1}, 0, 0.1f, 16, 0, 0, 27, 15},
    {3, 2140, 0, {0, 0, 0, 0, 0, 0, 0, 0}, 0, 0.0f, 108, 0, 0, 0, 0},
    {4, 934, 4, {0, 0, 0, 1, 0, 1, 1, 0}, 0, 0.3f, 8, 15, 0, 27, 5},
    {5, 1089, 9, {0, 0, 0, 1, 1, 1, 0, 1}, 0, 1.0f, 108, 0, 0, 28, 40},
    {6, 2488, 1, {0, 0, 1, 1, 0, 1, 1, 1}, 0, 1.0f, 9, 0, 2, 27, 20},
    {7, 2455, 1, {0, 0, 0, 1, 1, 0, 0, 0}, 0, -5.0f, 108, 0, 0, 27, 30},
}};

const FortificationKindRow& fortificationKindRow(uint32_t kind) {
    return fortificationKindTable[kind < kFortificationKindCount ? kind : 0];
}

float fortificationCost(uint32_t kind) { return float(fortificationKindRow(kind).cost); }

// Appends to the text instead of replacing it, and leaves it as it was when no text database is
// active.
void fortificationName(uint32_t kind, std::string& text) {
    if (activeTextDatabase != nullptr) text += activeTextDatabase->lookup("name", int32_t(fortificationKindRow(kind).nameVariant));
}

// Without the flag kinds 1 to 3 answer 5, kinds 5 and 6 answer 4 and kind 7 answers 5; with it
// they answer 6, 6 and 7. Kind 4 and unknown kinds answer 7 either way.
int32_t fortificationAvailabilityClass(uint32_t kind, bool forceFlag) {
    const int32_t f = forceFlag ? 1 : 0;
    if (kind >= 1 && kind <= 3) return 5 + f;
    if (kind == 4) return 7;
    if (kind == 5 || kind == 6) return 4 + 2 * f;
    if (kind == 7) return 5 + 2 * f;
    return 7;
}

// Rounds the angle, in radians, to the nearest step in place and returns the number of steps. The
// step is given in degrees and must be above zero.
int32_t snapAngle(float stepDegrees, float& angle) {
    const float step = stepDegrees * 0.017453292f;
    angle = wrapFortAngle(angle);
    int32_t steps = int32_t(angle / step + 0.5f);
    const int32_t full = int32_t(360.0f / stepDegrees + 0.5f);
    // Rounding up can reach the full turn: 350 degrees at a step of 45 gives 8 steps, the same
    // direction as 0.
    if (steps >= full) steps = 0;
    angle = float(steps) * step;
    return steps;
}

uint32_t LayoutRandom::next() {
    // A 31-bit linear congruential sequence of our own.
    state_ = state_ * 1103515245u + 12345u;
    // The lowest bit of such a sequence merely alternates, so it is shifted out; the result lies
    // in 0 to 2147483647.
    return (state_ >> 1) & 0x7FFFFFFFu;
}

// ---- Construction ----

Fortification::Fortification(uint32_t k, const FieldWorkTag& t, const Vec3& at, float headingOrCode)
    : tag(t), kind(k < kFortificationKindCount ? k : kFortNone) {
    // Overwrites whatever the given tag holds, while a fortification from a saved game keeps its
    // stored number.
    tag.formationA = 0;
    // The order matters: the trench must exist before placeAt() moves it to the cell, and
    // finishSetUp() reports this object to the host before placeAt() asks the host for the list to
    // join.
    if (kind == kFortTrench) createTrench();
    finishSetUp();
    placeAt(at, false);
    if (kind == kFortSandbags) setHeading(headingOrCode);
    if (kind == kFortWire) {
        // Undoes headingCode(): 99.01 is cut to 99, giving ends 99 % 8 = 3 and 99 / 16 = 6. Adding
        // 8 brings negative remainders into 0 to 7. The ends are set after placeAt(), so they
        // stand whatever the joining there did.
        const int32_t c = int32_t(headingOrCode);
        wireEnds[0] = uint32_t(((c % 8) + 8) % 8);
        wireEnds[1] = uint32_t((((c / 16) % 8) + 8) % 8);
    }
}

Fortification::~Fortification() = default;

void Fortification::createTrench() {
    auto t = std::make_unique<Trench>(tag.side);
    // The pointer is taken before ownership moves to the host; it is good only as long as that
    // host keeps the trench.
    trench = t.get();
    fieldWorksHost().adoptTrench(std::move(t));
}

void Fortification::finishSetUp() {
    loadModels();
    localCentre = Vec3();
    // Provisional for a new object, whose constructor calls this before placing it; placeAt()
    // updates the bounds again.
    bounds = Sphere(position, kFortRadius);
    updateBounds();
    fieldWorksHost().fortificationAdded(this);
}

void Fortification::loadModels() {
    models.clear();
    // With no resource manager the list stays empty, and the index test in draw() then skips the
    // pieces.
    if (ResourceManager::current() == nullptr) return;
    std::vector<const char*> names;
    switch (kind) {
        // The order of the names is the index that piece() puts in its model field: for wire 0 is
        // used by even directions and 1 by odd ones, for sandbags 0 is the first piece and 1 the
        // second.
        case kFortWire: names = {"wire-4-1", "wire-566-1"}; break;
        case kFortSandbags: names = {"sandbags-left1", "sandbags-right1"}; break;
        case kFortFoxholes: names = {"foxhole1"}; break;
        case kFortHedgehogs: names = {"hedgehog1"}; break;
        case kFortTargetMarker: names = {"trp marker"}; break;
        default: break;
    }
    for (const char* name : names) {
        auto m = std::make_unique<MeshInstance>();
        m->loadModel(name, true);
        int32_t group = -2;
        m->reskinRecursive(group, 1, 0);
        models.push_back(std::move(m));
    }
}

// ---- Saved games and the network state ----

void Fortification::save(Stream& s) const {
    // read() takes the fields in this same order. The trench is not stored; loading makes a new
    // one for the cell.
    tag.write(s);
    WorldObject::save(s);
    writeU8(s, uint8_t(kind));
    writeU8(s, revealed);
    writeU8(s, uint8_t(wireEnds[0]));
    writeU8(s, uint8_t(wireEnds[1]));
    writeF32(s, pieceHeights[0]);
    writeF32(s, pieceHeights[1]);
}

// Checks the whole record before finishSetUp(), so a refused one never enters the host's list and
// never hands it a trench. Any failure answers null.
std::unique_ptr<Fortification> Fortification::read(Stream& s, uint32_t dataVersion) {
    std::unique_ptr<Fortification> f(new Fortification());
    uint8_t k = 0, shown = 0, e0 = 0, e1 = 0;
    if (!f->tag.read(s, dataVersion) || !f->WorldObject::load(s) || !readU8(s, k) || !readU8(s, shown) ||
        !readU8(s, e0) || !readU8(s, e1) || !readF32(s, f->pieceHeights[0]) || !readF32(s, f->pieceHeights[1]))
        return nullptr;
    // Kinds and directions are table rows, the side one of the two or none;
    // heights and positions must be numbers.
    if (k >= kFortificationKindCount || f->tag.side > kLastFieldWorkSide || e0 > 7 || e1 > 7 ||
        !finiteFortVec(f->position) || !std::isfinite(f->pieceHeights[0]) || !std::isfinite(f->pieceHeights[1]))
        return nullptr;
    // Done before anything looks up the cell, as a position off the map has none.
    if (currentMap != nullptr) currentMap->clampInside(f->position.x, f->position.y);
    keepSavedOrientation(f->orientation);
    f->kind = k;
    f->revealed = shown ? 1 : 0;
    f->wireEnds[0] = e0;
    f->wireEnds[1] = e1;
    // While this is 0, fortificationSlotAt() answers null for the cell.
    f->slotsValid = 0;
    if (f->kind == kFortTrench) f->createTrench();
    f->finishSetUp();
    if (f->trench != nullptr && currentMap != nullptr) {
        const MapCell* c = f->cell();
        if (c != nullptr) {
            // Loading does not go through placeAt(), which would join the object with the others
            // at once, so the trench is put in place here by the same formula: cell 5 gives 5 * 8
            // + 3.5 = 43.5.
            f->trench->position = Vec3(float(c->cellX) * 8.0f + 3.5f, float(c->cellY) * 8.0f + 3.5f, 0.0f);
            f->trench->position.z = currentMap->heightAt(f->trench->position.x, f->trench->position.y);
            f->trench->updateBounds();
        }
    }
    f->recordCellTiles();
    f->buildPieces();
    return f;
}

// Carries neither kind nor tag, so the receiver must already know which fortification the state
// belongs to.
void Fortification::writeState(Stream& s) const {
    writeU8(s, uint8_t(wireEnds[0]));
    writeU8(s, uint8_t(wireEnds[1]));
    writeF32(s, pieceHeights[0]);
    writeF32(s, pieceHeights[1]);
    for (float v : {orientation.w, orientation.x, orientation.y, orientation.z}) {
        uint32_t bits = 0;
        // The quaternion parts travel as their raw bits; the reader copies them back the same way.
        std::memcpy(&bits, &v, 4);
        writeU32(s, bits);
    }
    writeF32(s, position.x);
    writeF32(s, position.y);
    writeF32(s, position.z);
}

bool readFortificationState(Stream& s, Fortification* target) {
    uint8_t e0 = 0, e1 = 0;
    float h0 = 0.0f, h1 = 0.0f, q[4] = {};
    Vec3 p;
    if (!readU8(s, e0) || !readU8(s, e1) || !readF32(s, h0) || !readF32(s, h1)) return false;
    for (float& v : q) {
        uint32_t bits = 0;
        if (!readU32(s, bits)) return false;
        std::memcpy(&v, &bits, 4);
    }
    if (!readF32(s, p.x) || !readF32(s, p.y) || !readF32(s, p.z)) return false;
    // What the peer sends is checked before any of it is used: a finite but huge
    // quaternion would normalise to all zeros.
    if (!finiteIn(h0, -kWorldCoordinateLimit, kWorldCoordinateLimit) ||
        !finiteIn(h1, -kWorldCoordinateLimit, kWorldCoordinateLimit))
        return refuseRecord("a fortification's heights are out of range");
    if (!isWorldPosition(p)) return refuseRecord("a fortification lies outside the world");
    if (!isUnitQuaternion(Quaternion(q[0], q[1], q[2], q[3])))
        return refuseRecord("a fortification's orientation is no rotation");
    // Without a target the record has still been read to its end and checked, so the stream stands
    // at whatever follows.
    if (target == nullptr) return true;
    // An end beyond 7 is ignored and the present one kept; the ends are indexes into an eight-way
    // direction table.
    if (int8_t(e0) >= 0 && e0 < 8) target->wireEnds[0] = e0;
    if (int8_t(e1) >= 0 && e1 < 8) target->wireEnds[1] = e1;
    target->pieceHeights[0] = h0;
    target->pieceHeights[1] = h1;
    Quaternion o(q[0], q[1], q[2], q[3]);
    o.normalize();
    target->orientation = o;
    target->updateBounds();
    // The sent point only picks the cell: with a map loaded, placeAt() takes the height from the
    // map and, where there is a cell grid, the centre of the cell. The sent z is used only without
    // a map.
    target->placeAt(p, false);
    target->recordCellTiles();
    target->buildPieces();
    return true;
}

// ---- Placement ----

std::pair<int32_t, int32_t> Fortification::cellOrigin() const {
    const MapCell* c = cell();
    // This answer equals the origin of the corner cell; cellNumber() tells the two apart with -1.
    if (c == nullptr) return {0, 0};
    return {int32_t(c->cellX) * 8, int32_t(c->cellY) * 8};
}

MapCell* Fortification::cell() const {
    if (currentMap == nullptr || currentMap->cellGrid.size() == 0) return nullptr;
    const int32_t x = BattleMap::roundToTile(position.x), y = BattleMap::roundToTile(position.y);
    if (!currentMap->tileInside(x, y)) return nullptr;
    return &currentMap->cellGrid.cellAtTile(x, y);
}

int64_t Fortification::cellNumber() const {
    const MapCell* c = cell();
    return c != nullptr ? int64_t(c->number) : -1;
}

bool Fortification::cellAccepts(const MapCell& c) const {
    if (currentMap == nullptr) return false;
    if (c.isSplit() || c.isStoreyCell() || c.isBridgeCell()) return false;
    // Target markers are not counted here, so they do not block a cell. The next line lets the
    // fortification itself stay where it already is.
    const Fortification* there = fieldWorksHost().fortificationAtCell(c, false);
    if (there != nullptr && there != this) return false;
    // A cell linked to a storey or bridge cell is refused as well. Links whose number lies beyond
    // the grid are passed over.
    for (uint32_t i = 0; i < c.linkCount(); ++i) {
        const uint32_t n = c.links[i].neighbour;
        if (n >= currentMap->cellGrid.size()) continue;
        const MapCell& other = currentMap->cellGrid[n];
        if (other.isStoreyCell() || other.isBridgeCell()) return false;
    }
    return c.isPassable(*currentMap, 0);
}

bool Fortification::canPlaceAt(const Vec3& point) const {
    if (currentMap == nullptr || !finiteFortVec(point)) return false;
    BattleMap& map = *currentMap;
    float x = point.x, y = point.y;
    map.clampInside(x, y);
    // Probes nine tiles around the point itself, not around the cell's centre: for (20, 20) they
    // lie at 17, 20 and 23 on each axis. Tiles off the map are skipped, so the edge alone refuses
    // nothing.
    for (int32_t dx = -3; dx <= 3; dx += 3)
        for (int32_t dy = -3; dy <= 3; dy += 3) {
            const int32_t tx = BattleMap::roundToTile(x + float(dx)), ty = BattleMap::roundToTile(y + float(dy));
            if (!map.tileInside(tx, ty)) continue;
            const uint32_t t = map.terrainAt(tx, ty);
            // No building footprint and no bridge within reach of the pieces.
            if (t < kTerrainTypeCount && terrainTypeTable[t].buildingFloor) return false;
            if (map.bridgeTiles.count({tx, ty}) != 0) return false;
        }
    if (map.cellGrid.size() == 0) return false;
    return cellAccepts(map.cellGrid.cellAtTile(BattleMap::roundToTile(x), BattleMap::roundToTile(y)));
}

// Moves the fortification to the centre of the cell under the point. Leaving out the check skips
// only the rules of canPlaceAt(); a point that is not finite is refused either way, and a refusal
// changes nothing.
bool Fortification::placeAt(const Vec3& point, bool check) {
    if (!finiteFortVec(point) || (check && !canPlaceAt(point))) return false;
    if (currentMap == nullptr) {
        position = point;
        updateBounds();
        return true;
    }
    BattleMap& map = *currentMap;
    // Must be read before the position changes, or the cell being left could no longer be named.
    const int64_t left = cellNumber();
    float x = point.x, y = point.y;
    map.clampInside(x, y);
    if (map.cellGrid.size() == 0) {
        position = Vec3(x, y, map.heightAt(x, y));
        updateBounds();
        return true;
    }
    const MapCell& c = map.cellGrid.cellAtTile(BattleMap::roundToTile(x), BattleMap::roundToTile(y));
    // Cell 5 gives (5 + 0.5) * 8 = 44, while the trench below goes to 43.5, half a unit less on
    // each axis.
    position.x = (float(c.cellX) + 0.5f) * 8.0f;
    position.y = (float(c.cellY) + 0.5f) * 8.0f;
    position.z = map.heightAt(position.x, position.y);
    updateBounds();
    if (trench != nullptr) {
        trench->position = Vec3(float(c.cellX) * 8.0f + 3.5f, float(c.cellY) * 8.0f + 3.5f, 0.0f);
        trench->position.z = map.heightAt(trench->position.x, trench->position.y);
        trench->updateBounds();
    }
    // Joining comes after the position and the trench are set, so that it works with the new
    // place.
    connectFortification(this);
    if (left >= 0 && left != int64_t(c.number)) fieldWorksHost().replaceTeamsInCell(uint32_t(left));
    return true;
}

void Fortification::setHeading(float angle) {
    // Snaps the local copy in place: 50 degrees becomes 45, and 340 becomes 0.
    snapAngle(45.0f, angle);
    orientation = Quaternion::fromEulerAngles(0.0f, 0.0f, angle);
    updateBounds();
    refresh();
}

void Fortification::faceTowards(const Vec3& point) {
    if (kind != kFortSandbags) return;
    const float dx = point.x - position.x, dy = point.y - position.y;
    // A point exactly above or below gives no direction, so the heading falls back to 0.
    setHeading(dx == 0.0f && dy == 0.0f ? 0.0f : std::atan2(dy, dx));
}

void Fortification::refresh() {
    recordCellTiles();
    buildPieces();
    const int64_t n = cellNumber();
    // The teams are placed again last, once the tiles and pieces match the new state.
    if (n >= 0) fieldWorksHost().replaceTeamsInCell(uint32_t(n));
}

void Fortification::reveal() {
    // Foxholes and target markers never get the mark, so isShown() has only the host's other rules
    // to go by for them.
    if (kind != kFortWire && kind != kFortSandbags && kind != kFortHedgehogs && kind != kFortTrench) return;
    revealed = 1;
    if (trench != nullptr) trench->markSpotted();
}

bool Fortification::coverTerrain(uint32_t& out) const {
    // Filled in whatever the answer; the result tells whether this terrain counts as cover.
    out = fortificationKindRow(kind).cellTerrain;
    return kind == kFortSandbags || kind == kFortFoxholes || kind == kFortTrench || kind == kFortNone ||
           kind == kFortEmpty;
}

float Fortification::headingCode() const {
    // Packs both ends into one number: ends 3 and 6 give 6 * 16 + 3 + 0.01 = 99.01. The small
    // addition keeps the constructor's cut to an integer from falling to 98 after a slight loss.
    if (kind == kFortWire) return float(wireEnds[1]) * 16.0f + float(wireEnds[0]) + 0.01f;
    return WorldObject::heading();
}

// ---- The pieces ----

Fortification::Piece Fortification::piece(uint32_t k) const {
    // Works the piece out afresh from kind, position, orientation, stored heights and index, and
    // changes nothing, so it may be called as often as needed with the same result.
    Piece p;
    p.position = position;
    p.orientation = orientation;
    float heading = headingOfOrientation(orientation);
    switch (kind) {
        case kFortWire: {
            // The masks keep both indexes inside their tables for any k and any stored end.
            const uint32_t d = wireEnds[k & 1u] & 7u;
            p.position.x += 2.0f * float(directionTable[d].dx);
            p.position.y += 2.0f * float(directionTable[d].dy);
            heading = float(d) * kFortStep45;
            p.model = d & 1u;
            break;
        }
        case kFortSandbags: {
            const bool first = k == 0;
            float a = heading;
            const int32_t n = snapAngle(45.0f, a);
            // Turns the offset (f, s) by the snapped heading. Facing 0 the pieces lie at (1.59,
            // 1.41) and (1.59, -1.41); at 45 degrees the longer reach puts them at (1, 3) and (3,
            // 1).
            const float f = (n % 2 == 0) ? 1.5857865f : 2.8284271f;
            const float s = first ? 1.4142135f : -1.4142135f;
            const float c = std::cos(float(n) * kFortStep45), sn = std::sin(float(n) * kFortStep45);
            p.position.x += f * c - s * sn;
            p.position.y += s * c + f * sn;
            heading = wrapFortAngle(heading + (first ? kFortStep45 : -kFortStep45));
            p.model = first ? 0u : 1u;
            break;
        }
        case kFortFoxholes: {
            // Every machine and every load lays the same holes: the draws are seeded
            // from the cell and the piece alone.
            const float seed = float(k * 2287u) + (position.y * 3557.0f + position.x * 2539.0f);
            // Going through int64_t makes the conversion wrap; casting a negative or too large
            // float straight to uint32_t is undefined.
            LayoutRandom r{uint32_t(int64_t(seed))};
            const auto& o = kFoxholeOffsets[k & 3u][std::min(2, int32_t(fortDraw01(r.next()) * 3.0f))];
            // The table counts from the cell's corner and the position is its centre, 4 further
            // on, so {6, 1} becomes (+2, -3).
            p.position.x += float(o[0] - 4);
            p.position.y += float(o[1] - 4);
            heading = wrapFortAngle(heading + float(int32_t(fortDraw01(r.next()) * 8.0f)) * kFortStep45);
            break;
        }
        case kFortHedgehogs: {
            const float seed = float(k * 7789u) + (position.y * 3347.0f + position.x * 1291.0f);
            LayoutRandom r{uint32_t(int64_t(seed))};
            const int32_t* row = kHedgehogRows[std::min(k, 8u)];
            // Row {3, 2, 1, 2} picks x from 3 or 4 and y from 1 or 2. The draws must stay in the
            // order x, y, heading; even a range of 1 uses one up, and a changed order would change
            // existing layouts.
            p.position.x += float(row[0] + int32_t(fortDraw01(r.next()) * float(row[1])) - 4);
            p.position.y += float(row[2] + int32_t(fortDraw01(r.next()) * float(row[3])) - 4);
            heading = wrapFortAngle(heading + float(int32_t(fortDraw01(r.next()) * 24.0f)) * 0.2617994f);
            break;
        }
        default: break;
    }
    p.heading = heading;
    // Built from the heading alone, so a piece stands upright even if the fortification's own
    // orientation leans.
    p.orientation = Quaternion::fromEulerAngles(0.0f, 0.0f, heading);
    // These kinds use the heights that are saved and sent with the fortification; the others ask
    // the map each time and so follow its present ground.
    if (kind == kFortWire || kind == kFortSandbags || kind == kFortTrench)
        p.position.z = pieceHeights[std::min(k, 1u)];
    else if (currentMap != nullptr)
        p.position.z = currentMap->heightAt(p.position.x, p.position.y);
    return p;
}

// ---- Showing ----

bool Fortification::isShown() const {
    const FieldWorksHost& host = fieldWorksHost();
    return host.showsHiddenOf(tag.side, revealed != 0);
}

void Fortification::draw(float alpha) {
    (void)alpha;
    if (kind == kFortNone || kind == kFortEmpty || !isShown()) return;
    if (Camera* camera = currentPassCamera())
        if (!isVisibleTo(*camera)) return;
    if (kind == kFortTrench) {
        if (trench != nullptr) trench->draw(1.0f);
        return;
    }
    for (uint32_t k = 0; k < pieceCount(); ++k) {
        const Piece p = piece(k);
        if (p.model >= models.size() || !models[p.model] || !models[p.model]->base()) continue;
        MeshInstance& m = *models[p.model];
        // Pieces of one model share a single mesh instance, so its transform has to be set right
        // before each draw.
        m.transform.setRotationTranslation(p.orientation, p.position);
        m.hasTransform = 1;
        m.draw(p.position, 1.0f);
    }
}

bool Fortification::pickQuery(PickKey key, uint32_t& out) {
    if (key == PickKey::CanPick || key == PickKey::IsFortification) return true;
    if (key == PickKey::FormationTag) {
        out = tag.side;
        return true;
    }
    return false;
}

void connectFortification(Fortification* newFort) {
    // The host answers with a copy, so ordering it leaves the host's own list as it was.
    std::vector<Fortification*> list = fieldWorksHost().fortifications();
    Fortification::orderForJoining(list);
    for (Fortification* f : list) f->connect(newFort, list);
}

const FortificationSlot* fortificationSlotAt(const MapCell& cell, int32_t tx, int32_t ty) {
    const Fortification* f = fieldWorksHost().fortificationAtCell(cell, false);
    if (f == nullptr || !f->slotsValid) return nullptr;
    // Brings the tile into the cell's own 0 to 7: 43 becomes 3, and -1 becomes 7 instead of a
    // negative index.
    return f->slotAt(((tx % 8) + 8) % 8, ((ty % 8) + 8) % 8);
}
