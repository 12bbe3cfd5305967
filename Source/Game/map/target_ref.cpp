/*
 * Handles references to what is being aimed at, either an object or a map cell, and sets of cells.
 * The target field has two meanings over time: read leaves a saved id in it, and resolveIds must
 * then turn that into an object pointer before cell, sameTarget or write use it. Object lookups go
 * through one installed TargetObjects, shared by all references; without it, object references
 * resolve to nothing. CellSet shifts, averages and samples groups of cells.
 */
#include "map/target_ref.h"

#include <cmath>

#include "core/stream.h"
#include "map/battle_map.h"
#include "map/map_cell.h"

namespace {
TargetObjects* installedObjects = nullptr;

// The factor is about 1 / 2^31, so draws up to 2^31 map onto 0 to 1.
float fraction(uint32_t (*draw)()) { return static_cast<float>(draw()) * 4.656613e-10f; }
}  // namespace

void setTargetObjects(TargetObjects* objects) { installedObjects = objects; }
TargetObjects* targetObjects() { return installedObjects; }

// Maps a kind number saved by older data onto the current numbering: kind 5 becomes 9 at version
// 37, 7 at version 50 and stays 5 at version 100. Negative kinds pass unchanged.
int32_t renumberTargetKind(int32_t k, uint32_t v) {
    if (v <= 37) return k >= 4 ? k + 4 : k;
    if (v <= 60) return k >= 5 ? k + 2 : k;
    if (v <= 129) return k >= 6 ? k + 1 : k;
    return k;
}

// Falls back to cell 0 when nothing can be found, so a caller cannot tell that case from a real
// reference to cell 0.
const MapCell& TargetRef::cell(const BattleMap& map) const {
    const MapCellGrid& g = map.cellGrid;
    if (isCellKind(kind)) return target < g.size() ? g[uint32_t(target)] : g[0];
    if (isObjectKind(kind) && target != 0 && installedObjects) {
        const uint32_t n = installedObjects->cellOf(kind, reinterpret_cast<const void*>(target));
        if (n < g.size()) return g[n];
    }
    return g[0];
}

bool TargetRef::sameTarget(const TargetRef& o) const {
    if (kind > 11 || o.kind > 11) return false;
    // Kinds 8 to 11 compare by kind alone; their target is ignored.
    if (kind >= 8) return o.kind == kind;
    if (o.kind >= 8) return false;
    if (kind == o.kind) return target == o.target;
    // Mixed kinds: a unit and its soldier; an object and the kind-3 cell it stands in.
    const TargetRef* a = this;
    const TargetRef* b = &o;
    // Ordering the pair by kind makes the answer the same whichever reference is asked.
    if (a->kind > b->kind) std::swap(a, b);
    if (!installedObjects) return false;
    if (a->kind == kTargetUnit && b->kind == kTargetSoldier)
        return installedObjects->unitHasSoldier(reinterpret_cast<const void*>(a->target),
                                                reinterpret_cast<const void*>(b->target));
    const TargetRef* object = a->kind == kTargetCell ? b : a;
    const TargetRef* cellRef = a->kind == kTargetCell ? a : b;
    if (cellRef->kind != kTargetCell || object->kind == kTargetAircraft || !isObjectKind(object->kind)) return false;
    if (object->target == 0) return false;
    return installedObjects->cellOf(object->kind, reinterpret_cast<const void*>(object->target)) == cellRef->target;
}

// Picks whole offsets from -4 to 4, or -3 to 3 for a non-storey cell with an alternate. A fraction
// of 0.5 gives int(4.5) - 4 = 0. The cast comes before the subtraction because truncating a signed
// value would favour 0.
void TargetRef::pickAimOffset(const BattleMap& map, uint32_t (*draw)()) {
    if (kind != kTargetCell && kind != kTargetAreaCell) return;
    const MapCell& c = cell(map);
    int32_t spread = 9, half = 4;
    if (!c.isStoreyCell() && c.alternate >= 0) {
        spread = 7;
        half = 3;
    }
    dx = int8_t(int32_t(fraction(draw) * float(spread)) - half);
    dy = int8_t(int32_t(fraction(draw) * float(spread)) - half);
}

void TargetRef::write(Stream& s, uint32_t dataVersion) const {
    writeU8(s, uint8_t(kind));
    if (isObjectKind(kind)) {
        uint32_t id = kNoObjectId;
        if (target != 0 && installedObjects) id = installedObjects->idOf(kind, reinterpret_cast<const void*>(target));
        // An object without an id is saved as 0, which resolveIds turns into no target.
        if (id == kNoObjectId) id = 0;
        // In the narrow form an id that does not fit also becomes 0: cutting 70000 to 16 bits
        // would give 4464 and could name another object.
        if (dataVersion >= kTargetWideIdVersion)
            writeU32(s, id);
        else
            writeU16(s, uint16_t(id <= 0xFFFFu ? id : 0u));
    } else if (isCellKind(kind)) {
        writeU32(s, uint32_t(target));
        writeU8(s, uint8_t(dx));
        writeU8(s, uint8_t(dy));
    }
}

TargetReadResult TargetRef::read(Stream& s, uint32_t dataVersion, bool keepKinds) {
    uint8_t byte = 0;
    if (!readU8(s, byte)) return TargetReadResult::Truncated;
    // The byte is signed, so 0xFF reads as -1; a negative kind has no further data in the stream.
    int32_t k = int8_t(byte);
    // Renumbering must precede the tests below, because the kind decides how many bytes follow.
    if (!keepKinds) k = renumberTargetKind(k, dataVersion);
    kind = uint32_t(k);
    target = 0;
    dx = dy = 0;
    if (k >= 0 && isObjectKind(kind)) {
        if (dataVersion >= kTargetWideIdVersion) {
            uint32_t id = 0;
            if (!readU32(s, id)) return TargetReadResult::Truncated;
            target = id;
        } else {
            uint16_t id = 0;
            if (!readU16(s, id)) return TargetReadResult::Truncated;
            target = id;
        }
    } else if (k >= 0 && isCellKind(kind)) {
        uint32_t n = 0;
        uint8_t x = 0, y = 0;
        if (!readU32(s, n) || !readU8(s, x) || !readU8(s, y)) return TargetReadResult::Truncated;
        target = n;
        dx = int8_t(x);
        dy = int8_t(y);
    }
    return TargetReadResult::Ok;
}

// Run this once after read, when the objects exist. A second call would take the stored pointer
// for an id. A cell outside the grid or an unknown id turns the reference into kTargetNothing.
void TargetRef::resolveIds(const BattleMap& map) {
    if (isCellKind(kind)) {
        if (target >= map.cellGrid.size()) {
            kind = kTargetNothing;
            target = 0;
            dx = dy = 0;
        }
        return;
    }
    if (!isObjectKind(kind)) return;
    const uint32_t id = uint32_t(target);
    void* object = nullptr;
    if (id != 0 && id != kNoObjectId && installedObjects) object = installedObjects->objectById(kind, id);
    if (!object) {
        kind = kTargetNothing;
        target = 0;
        return;
    }
    target = reinterpret_cast<uintptr_t>(object);
}

void CellSet::translate(const BattleMap& map, int32_t dx, int32_t dy) {
    std::set<std::pair<int32_t, int32_t>> moved;
    for (const auto& [x, y] : cells) {
        // 64-bit sums keep a large shift from overflowing before the bounds test. A cell stays
        // only if its sample 8n + 1 is on the map: x = 3 shifted by -4 gives -7 and is dropped.
        const int64_t nx = int64_t(x) + dx, ny = int64_t(y) + dy;
        if (8 * nx + 1 >= 0 && 8 * nx + 1 < map.samplesX && 8 * ny + 1 >= 0 && 8 * ny + 1 < map.samplesY)
            moved.insert({int32_t(nx), int32_t(ny)});
    }
    cells = std::move(moved);
}

void CellSet::centroid(const BattleMap& map, Vec3& out) const {
    if (cells.empty()) {
        out = Vec3(0.0f, 0.0f, map.groundHeightAt(0.0f, 0.0f));
        return;
    }
    float sx = 0.0f, sy = 0.0f;
    for (const auto& [x, y] : cells) {
        sx += float(x);
        sy += float(y);
    }
    // Averages the indices and converts them at 8 units a cell: x indices 2 and 4 give 6 * (8 / 2)
    // = 24.
    const float scale = 8.0f / float(cells.size());
    out.x = sx * scale;
    out.y = sy * scale;
    out.z = map.groundHeightAt(out.x, out.y);
}

// Expects u from 0 to below 1 and counts in the set's order, by x and then y: five cells and u =
// 0.5 give the third. An empty set or u = 1 returns (0, 0), which need not be a member.
std::pair<int32_t, int32_t> CellSet::randomCell(float u) const {
    const uint32_t n = count();
    if (n == 0) return {0, 0};
    const uint32_t k = uint32_t(float(n) * u);
    if (k >= n) return {0, 0};
    auto it = cells.begin();
    std::advance(it, k);
    return *it;
}
