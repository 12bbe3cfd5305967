/*
 * Turns a target reference (a kind, a target value and a small offset) into cells, aim points,
 * velocities and saved bytes. For cell kinds the target value is a grid index; for object kinds it
 * is an object's address, followed through the one installed TargetObjects. Read leaves an
 * object's id in that same field, so resolveIds has to run before anything treats it as an
 * address. pickAimOffset stores an offset that aimPoint later adds, and tests it with aimPoint and
 * LineOfSight. The CellSet methods at the end move, average and sample sets of squares eight map
 * units wide.
 */
#include "map/sight/target_ref.h"

#include <algorithm>
#include <cmath>

#include "core/time/clock.h"
#include "core/io/stream.h"
#include "engine/world/world_object.h"
#include "map/battle_map.h"
#include "map/sight/line_of_sight.h"
#include "map/cells/map_cell.h"
#include "map/terrain/terrain_types.h"

namespace {
// Not owned here. While it is null, lookups that need an object give their fallback: cell 0, no
// obstacle, zero velocity or a null pointer.
TargetObjects* installedObjects = nullptr;

// A draw of the given generator, or of the battle's seeded one when none is given.
float fraction(uint32_t (*draw)()) { return draw ? static_cast<float>(draw()) * 4.656613e-10f : mapRandom01(); }

// Clamped as a double first, because converting an out-of-range double to an integer is undefined.
// The conversion cuts toward zero, so 4.2 becomes 4.
int8_t offsetOf(double v) { return int8_t(std::clamp(int32_t(std::clamp(v, -128.0, 127.0)), -128, 127)); }

// Left squared to spare the root, so callers compare with squared limits: 6.25 stands for 2.5 m.
float distanceSquared(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// A linear obstacle piece standing in the cell, or in its alternate cell when it
// is a ground cell of a split square.
bool obstacleInCell(const BattleMap& map, const MapCell& c) {
    if (!installedObjects) return false;
    if (installedObjects->obstaclePieceInCell(c.number)) return true;
    // A negative alternate means there is none, so the sign is tested before the value is used as
    // an unsigned index.
    return !c.isStoreyCell() && c.alternate >= 0 && uint32_t(c.alternate) < map.cellGrid.size() &&
           installedObjects->obstaclePieceInCell(uint32_t(c.alternate));
}
}  // namespace

void setTargetObjects(TargetObjects* objects) { installedObjects = objects; }
TargetObjects* targetObjects() { return installedObjects; }

// Maps a kind number stored by older data to the present numbering; only the first matching
// version range applies. Kind 5 becomes 9 at version 37, 7 at version 50 and stays 5 at version
// 100. Negative kinds pass unchanged.
int32_t renumberTargetKind(int32_t k, uint32_t v) {
    if (v <= 37) return k >= 4 ? k + 4 : k;
    if (v <= 60) return k >= 5 ? k + 2 : k;
    if (v <= 129) return k >= 6 ? k + 1 : k;
    return k;
}

// Falls back to cell 0 for a bad index, a null object or a kind without a cell, so a caller can't
// tell failure from a real cell 0, and the grid must not be empty.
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
    // Kinds above 11 match nothing, not even themselves. Kinds 8 to 11 match on the kind alone,
    // whatever their target values.
    if (kind > 11 || o.kind > 11) return false;
    if (kind >= 8) return o.kind == kind;
    if (o.kind >= 8) return false;
    if (kind == o.kind) return target == o.target;
    // Mixed kinds: a unit and its soldier; an object and the kind-3 cell it stands in.
    const TargetRef* a = this;
    const TargetRef* b = &o;
    // Ordered by kind so that the unit and soldier test below needs only one arrangement.
    if (a->kind > b->kind) std::swap(a, b);
    if (!installedObjects) return false;
    if (a->kind == kTargetUnit && b->kind == kTargetSoldier)
        return installedObjects->unitHasSoldier(reinterpret_cast<const void*>(a->target),
                                                reinterpret_cast<const void*>(b->target));
    const TargetRef* object = a->kind == kTargetCell ? b : a;
    const TargetRef* cellRef = a->kind == kTargetCell ? a : b;
    // When neither side is a plain cell, cellRef is not a cell and the pair fails here, as a unit
    // paired with a vehicle does.
    if (cellRef->kind != kTargetCell || object->kind == kTargetAircraft || !isObjectKind(object->kind)) return false;
    if (object->target == 0) return false;
    return installedObjects->cellOf(object->kind, reinterpret_cast<const void*>(object->target)) == cellRef->target;
}

void TargetRef::pickAimOffset(const BattleMap& map, uint32_t (*draw)(), LineOfSight* sight, const Vec3* shooter,
                              const int32_t* shooterClass) {
    if (kind != kTargetCell && kind != kTargetAreaCell) return;
    const MapCell& c = cell(map);
    // Draws until the shooter can see the aim point. After twelve failures the last offset stays,
    // so a caller gets some offset but no promise of sight.
    for (int32_t round = 0; round < 12; ++round) {
        if (c.isStoreyCell()) {
            if (!shooter) {
                // Whole steps from -4 to 4: a fraction of 0.5 gives int(4.5) - 4 = 0.
                dx = int8_t(int32_t(fraction(draw) * 9.0f) - 4);
                dy = int8_t(int32_t(fraction(draw) * 9.0f) - 4);
                return;
            }
            // The aim point lands on a random place of the wall facing the shooter;
            // the cell's own position there is the fixed wall point.
            const uint32_t storey = c.buildingStorey();
            Vec3 a, b;
            c.building->storeyAimPosition(storey, shooter, a);
            c.building->storeyCellPosition(storey, shooter, b);
            if (distanceSquared(*shooter, a) <= 6.25f) {
                dx = dy = 0;
            } else {
                // Kept relative to the fixed wall point because aimPoint starts from the cell's
                // position and adds the offset to it.
                dx = offsetOf(double(a.x - b.x) + 0.5);
                dy = offsetOf(double(a.y - b.y) + 0.5);
            }
        } else if (const CellBridge* bridge = c.bridge()) {
            // Half the width, rounded. The cap of 60 keeps the offset inside an int8_t. A width of
            // 7 gives half = 4, hence nine values from -4 to 4.
            const int32_t half = int32_t(std::clamp(bridge->width() * 0.5f + 0.5f, 0.0f, 60.0f));
            dx = int8_t(int32_t(fraction(draw) * float(2 * half + 1)) - half);
            dy = int8_t(int32_t(fraction(draw) * float(2 * half + 1)) - half);
        } else if (obstacleInCell(map, c)) {
            // On the obstacle's own ground, where one lies within 3 m.
            Vec3 p;
            c.position(map, p, shooter);
            // If none of the twenty tries hits obstacle ground, the last one stands.
            for (int32_t tries = 0; tries < 20; ++tries) {
                dx = int8_t(int32_t(7.0f * fraction(draw)) - 3);
                dy = int8_t(int32_t(7.0f * fraction(draw)) - 3);
                const int32_t x = int32_t(double(p.x) + dx + 0.5), y = int32_t(double(p.y) + dy + 0.5);
                // tileInside comes first, since the offset may lead off the map and terrainAt is
                // asked only for tiles inside it.
                if (map.tileInside(x, y) && terrainTypeTable[map.terrainAt(x, y) % kTerrainTypeCount].obstacleGround)
                    break;
            }
        } else {
            // Nine values from -4 to 4, or seven from -3 to 3 where the square is shared with an
            // alternate cell.
            int32_t spread = 9, half = 4;
            if (!c.isStoreyCell() && c.alternate >= 0) {
                spread = 7;
                half = 3;
            }
            dx = int8_t(int32_t(fraction(draw) * float(spread)) - half);
            dy = int8_t(int32_t(fraction(draw) * float(spread)) - half);
        }
        // Without a shooter, class and sight there is nothing to test, so the first draw is final.
        if (!shooter || !shooterClass || !sight) return;
        Vec3 p;
        // The offset is applied here, so the line tested ends where later aiming will. For cell
        // kinds aimPoint takes no random draw, so this test does not advance the generator.
        const uint32_t targetClass = aimPoint(map, p, false, false, true, shooter, uint32_t(*shooterClass), draw);
        if (sight->check(*shooter, *shooterClass, nullptr, p, int32_t(targetClass), &c, 1, 0)) return;
    }
}

// Writes the aim point and returns the target's eye-height class, which sight checks take for that
// end. For an unusable reference it returns 0 and leaves out untouched, so callers should set out
// beforehand.
uint32_t TargetRef::aimPoint(const BattleMap& map, Vec3& out, bool useUnitPosition, bool raise, bool applyOffset,
                             const Vec3* shooter, uint32_t shooterClass, uint32_t (*draw)()) const {
    if (isCellKind(kind)) {
        const MapCell& c = cell(map);
        c.position(map, out, shooter);
        if (c.isStoreyCell()) {
            if (applyOffset) {
                out.x += float(dx);
                out.y += float(dy);
            }
            // Storeys are counted from 0, so an index equal to the count is the roof: class 0 and
            // no lift. Lower storeys aim 0.75 above the cell's position with class 1.
            if (c.buildingStorey() >= c.building->storeyCount()) return 0;  // on the roof
            out.z += 0.75f;
            return 1;
        }
        if (applyOffset) {
            out.x += float(dx);
            out.y += float(dy);
            // The sideways shift may land on higher or lower ground, so the height is taken again.
            map.placeOnSurface(out);
        }
        if (raise || obstacleInCell(map, c)) out.z = float(double(out.z) + 0.2);
        return 0;
    }
    if (!isObjectKind(kind) || target == 0 || !installedObjects) return 0;
    const TargetObjects& objects = *installedObjects;
    const void* object = reinterpret_cast<const void*>(target);
    const WorldObject* world = objects.worldObject(kind, object);
    const Vec3 position = world ? world->position : Vec3();
    switch (kind) {
    case kTargetUnit:
        out = objects.unitCentroid(object);
        return objects.unitMaxEyeClass(object);
    case kTargetSoldier: {
        const TargetObjects::SoldierRide ride = objects.soldierRide(object);
        const uint32_t exposure = objects.exposureLevel(kind, object);
        const float reach = ride.carrier ? 500.0f : 100.0f;
        Vec3 head, pelvis;
        // Body points are used only for a raised shot at the man himself within 100 m, or 500 m
        // when he rides a carrier. headAndPelvis stands last so that it is asked only when the
        // cheaper tests pass.
        if (shooter && raise && !useUnitPosition && distanceSquared(*shooter, position) <= reach * reach &&
            objects.headAndPelvis(object, head, pelvis)) {
            if (!ride.armoured) {
                out = pelvis + (head - pelvis) * 0.5f;
            } else {
                // From 0.7 to 1.0 of the way from pelvis to head, then up to 0.06 of scatter on
                // each axis. The four draws are separate statements, which fixes their order and
                // keeps seeded results repeatable.
                const double t = 0.7 + 0.3 * double(fraction(draw));
                out = pelvis + (head - pelvis) * float(t);
                out.x += 0.12f * fraction(draw) - 0.06f;
                out.y += 0.12f * fraction(draw) - 0.06f;
                out.z += 0.12f * fraction(draw) - 0.06f;
            }
            return exposure;
        }
        out = useUnitPosition ? objects.unitCentroid(objects.ownerUnit(kind, object)) : position;
        if (ride.armoured) {
            if (ride.stationMode < 0) return exposure;
            // The height depends on the station, then varies by up to 0.2 either way: 0.65 gives
            // 0.45 to 0.85. It is added even when raise is false.
            const float h = ride.stationMode == 2   ? 1.0f
                            : ride.stationMode == 1 ? 0.7f
                            : ride.mobilityStatus == 3 ? 1.0f
                                                       : 0.65f;
            out.z += h + 0.4f * fraction(draw) - 0.2f;
        } else if (raise) {
            out.z += objects.postureAimHeight(object);
        }
        return exposure;
    }
    case kTargetVehicle:
        out = position;
        if (raise) out.z += objects.vehicleVisibleHeightFrom(object, shooter, shooterClass);
        return objects.vehicleEyeClass(object);
    case kTargetAircraft:
        out = objects.aircraftGroundPoint(object, shooter);
        // 5 is the highest of the six eye-height classes.
        return 5;
    case kTargetCrewWeapon: {
        uint32_t c = 0;
        out = position;
        const void* owner = nullptr;
        // An emplaced weapon uses its own exposure; otherwise the soldier who owns it supplies
        // position and exposure. With neither, the weapon's position and class 0 remain.
        if (objects.weaponEmplaced(object)) {
            c = objects.exposureLevel(kind, object);
        } else if ((owner = objects.weaponOwnerSoldier(object)) != nullptr) {
            const WorldObject* soldier = objects.worldObject(kTargetSoldier, owner);
            if (soldier) out = soldier->position;
            c = objects.exposureLevel(kTargetSoldier, owner);
        }
        // Limited before it indexes eyeHeightTable, which has six entries.
        c = std::min(c, kEyeHeightClassCount - 1);
        if (raise) out.z = float(double(out.z) + double(eyeHeightTable[c]) * 0.4);
        return c;
    }
    default:
        return 0;
    }
}

void TargetRef::velocity(Vec3& out, bool requireWaypoints) const {
    // Zeroed first, so every early return reports a target at rest.
    out = Vec3();
    if ((kind != kTargetSoldier && kind != kTargetVehicle) || target == 0 || !installedObjects) return;
    const void* object = reinterpret_cast<const void*>(target);
    WorldObject* world = installedObjects->worldObject(kind, object);
    if (!world) return;
    if (requireWaypoints) {
        const void* unit = installedObjects->ownerUnit(kind, object);
        if (!unit || !installedObjects->unitHasWaypoints(unit)) return;
    }
    const uint32_t d = coreClock.frameDeltaMs;
    // A soldier's velocity is worked out from his last frame's movement and also stored in the
    // object, though this method is const. Moving 0.1 m in 50 ms gives 0.1 x 20 = 2 m/s. With a
    // zero frame time the stored velocity is used, which avoids dividing by zero.
    if (kind == kTargetSoldier && d != 0)
        world->velocity = (world->position - world->previousPosition) * (1000.0f / float(d));
    out = world->velocity;
}

Combatant* TargetRef::trackedObject() const {
    if ((kind != kTargetSoldier && kind != kTargetVehicle && kind != kTargetCrewWeapon) || target == 0 ||
        !installedObjects)
        return nullptr;
    return installedObjects->combatant(kind, reinterpret_cast<const void*>(target));
}

void TargetRef::write(Stream& s, uint32_t dataVersion) const {
    writeU8(s, uint8_t(kind));
    if (isObjectKind(kind)) {
        uint32_t id = kNoObjectId;
        if (target != 0 && installedObjects) id = installedObjects->idOf(kind, reinterpret_cast<const void*>(target));
        // Saved as 0, which resolveIds takes as no object.
        if (id == kNoObjectId) id = 0;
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
    // Read as signed, so byte 0xFF is -1. The k >= 0 tests below then skip the payload for such
    // kinds.
    int32_t k = int8_t(byte);
    if (!keepKinds) k = renumberTargetKind(k, dataVersion);
    kind = uint32_t(k);
    // Cleared before the payload is read, so a truncated stream leaves no old target or offset
    // behind, though the new kind is already set.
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

// Run once after read, when the map's cells and objects exist. A second run would take the address
// for an id. References that can't be resolved become kTargetNothing.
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
    // Set elements can't be changed in place, so the shifted cells go into a new set that replaces
    // the old one.
    std::set<std::pair<int32_t, int32_t>> moved;
    for (const auto& [x, y] : cells) {
        const int64_t nx = int64_t(x) + dx, ny = int64_t(y) + dy;
        // A cell stays only if its sample at 8n + 1 is on the map: with 17 samples, cell 1 (sample
        // 9) stays and cell 2 (sample 17) goes. Dropped cells are lost, so moving back does not
        // restore them. The 64-bit sums keep large shifts from overflowing.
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
    // Averages and converts cells to map units in one factor: x values 1 and 3 sum to 4, and 4 x
    // (8 / 2) = 16.
    const float scale = 8.0f / float(cells.size());
    out.x = sx * scale;
    out.y = sy * scale;
    out.z = map.groundHeightAt(out.x, out.y);
}

std::pair<int32_t, int32_t> CellSet::randomCell(float u) const {
    const uint32_t n = count();
    if (n == 0) return {0, 0};
    // u is expected in [0, 1): five cells and 0.5 give index 2, the third in sorted order, so the
    // same u picks the same cell. A u of 1 would run past the end and gives {0, 0}, as an empty
    // set does.
    const uint32_t k = uint32_t(float(n) * u);
    if (k >= n) return {0, 0};
    auto it = cells.begin();
    std::advance(it, k);
    return *it;
}
