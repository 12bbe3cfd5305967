/*
 * Checks how target references are stored, resolved, compared and aimed at, and how sets of cells
 * move and are sampled. The tests install a fake object source through setTargetObjects, build
 * references by hand or from bytes, and compare the answers with numbers worked out from the
 * fakes. Registry serves the id and identity tests, while Battlefield serves those on aim points,
 * velocity and tracking. Object source, map host and frame clock are globals, so each test that
 * changes one puts it back. Random offsets come from repeatable draw functions, and therefore
 * ranges and draw counts can be asserted.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "core/time/clock.h"
#include "core/io/stream.h"
#include "engine/world/world_object.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "map/sight/line_of_sight.h"
#include "map/sight/target_ref.h"
#include "map/terrain/terrain_types.h"

namespace {

// Objects of every kind registered by id; each object stands in a cell.
struct Registry : TargetObjects {
    struct Object {
        uint32_t kind, id, cell;
        // An index into objects, not an id; -1 means the soldier belongs to no unit.
        int32_t unit = -1;  // soldiers: index of their unit
    };
    // References hold raw addresses of these elements, so the vector must not grow once a test has
    // taken one.
    std::vector<Object> objects;
    // Kind and id must both match, and the first match wins. Equal ids under different kinds are
    // therefore separate objects.
    void* objectById(uint32_t kind, uint32_t id) const override {
        for (const Object& o : objects)
            if (o.kind == kind && o.id == id) return const_cast<Object*>(&o);
        return nullptr;
    }
    uint32_t idOf(uint32_t, const void* object) const override { return static_cast<const Object*>(object)->id; }
    uint32_t cellOf(uint32_t, const void* object) const override { return static_cast<const Object*>(object)->cell; }
    bool unitHasSoldier(const void* unit, const void* soldier) const override {
        const auto* s = static_cast<const Object*>(soldier);
        // The sign test comes first, because a soldier without a unit would otherwise index far
        // past the end of the vector.
        return s->unit >= 0 && &objects[size_t(s->unit)] == unit;
    }
};

// Ties the global object source to a scope. Declare it after the source it points to, so that it
// is destroyed first and the global never outlives the object; this also holds when an ASSERT
// leaves the test early.
struct Installed {
    explicit Installed(TargetObjects* o) { setTargetObjects(o); }
    ~Installed() { setTargetObjects(nullptr); }
};

// Serialises one reference in the layout of the given version and returns exactly the bytes
// written.
std::vector<uint8_t> bytesOf(const TargetRef& r, uint32_t version) {
    MemoryStream s(16);
    r.write(s, version);
    return std::vector<uint8_t>(s.data(), s.data() + s.size());
}

// Parses bytes as a reference without resolving it, so object kinds still carry an id in target
// rather than an address. Callers that need the object must call resolveIds afterwards.
TargetRef readBack(const std::vector<uint8_t>& bytes, uint32_t version, bool keepKinds, TargetReadResult* result = nullptr) {
    // The extra byte keeps the stream's size above zero when the input is empty, as in the
    // truncation check.
    MemoryStream s(uint32_t(bytes.size() + 1));
    s.write(bytes.data(), uint32_t(bytes.size()));
    s.rewind();
    TargetRef r;
    const TargetReadResult got = r.read(s, version, keepKinds);
    if (result) *result = got;
    return r;
}

}  // namespace

TEST(TargetRef, OlderVersionsRenumberTheirKinds) {
    struct Case {
        uint32_t version;
        int32_t stored, kind;
    };
    // The same stored number can mean different kinds: 5 becomes 7 in versions 38 and 50 but stays
    // 5 in 129. The pairs sit on both sides of the changes.
    const Case cases[] = {{37, 4, 8}, {37, 3, 3}, {38, 5, 7}, {50, 5, 7}, {50, 4, 4}, {60, 9, 11},
                          {61, 6, 7}, {129, 5, 5}, {130, 6, 6}, {156, 11, 11}};
    for (const Case& c : cases) EXPECT_EQ(renumberTargetKind(c.stored, c.version), c.kind) << c.version << " " << c.stored;

    // v37 stored kind 4 reads as kind 8 with no payload: the next byte stays.
    TargetReadResult result;
    MemoryStream s(8);
    // The second byte is a marker that must be left unread; consuming it as payload would bring
    // remaining() down to 0.
    const uint8_t v37[] = {4, 0x77};
    s.write(v37, 2);
    s.rewind();
    TargetRef r;
    ASSERT_EQ(r.read(s, 37, false), TargetReadResult::Ok);
    EXPECT_EQ(r.kind, 8u);
    EXPECT_EQ(s.remaining(), 1u);
    // v50 stored kind 5 reads as kind 7 followed by an id.
    r = readBack({5, 0x34, 0x12}, 50, false, &result);
    EXPECT_EQ(result, TargetReadResult::Ok);
    EXPECT_EQ(r.kind, 7u);
    // Ids of this version are two bytes, low byte first: 0x34, 0x12 gives 0x1234.
    EXPECT_EQ(r.target, 0x1234u);
    // keepKinds reads the stored kind as it is.
    r = readBack({5, 1, 2, 0, 0, 3, 0xFD}, 50, true, &result);
    EXPECT_EQ(r.kind, 5u);
    EXPECT_EQ(r.target, 0x201u);
    EXPECT_EQ(r.dy, -3);
    // Short payloads are reported.
    readBack({3, 1, 2}, 156, false, &result);
    EXPECT_EQ(result, TargetReadResult::Truncated);
    readBack({}, 156, false, &result);
    EXPECT_EQ(result, TargetReadResult::Truncated);
}

TEST(TargetRef, EveryKindRoundTripsAndResolves) {
    BattleMap map(2, 2, nullptr);
    map.cellGrid.createSquareCells();
    Registry reg;
    // The last soldier is a decoy with id 4464, the low 16 bits of 70000. If the narrow form
    // merely cut the id down, soldier 70000 would come back as this one.
    reg.objects = {{0, 5, 3}, {1, 70000, 3, 0}, {2, 9, 4}, {6, 11, 0}, {7, 12, 6}, {1, 70000 % 65536, 1}};
    Installed installed(&reg);
    // The narrow and the wide id layouts are both run, since only the soldier's id of 70000 needs
    // more than 16 bits.
    for (uint32_t version : {156u, kTargetWideIdVersion}) {
        for (uint32_t kind = 0; kind <= 11; ++kind) {
            TargetRef r;
            r.kind = kind;
            if (TargetRef::isObjectKind(kind)) {
                for (const auto& o : reg.objects)
                    if (o.kind == kind) {
                        // The first object of the kind is taken, so for soldiers this is id 70000
                        // and not the decoy.
                        r.target = reinterpret_cast<uintptr_t>(&o);
                        break;
                    }
            } else if (TargetRef::isCellKind(kind)) {
                // Cell 7 lies inside the 16 cells of this map. Offsets of both signs show that
                // they survive being stored as single bytes.
                r.target = 7;
                r.dx = -2;
                r.dy = 3;
            }
            TargetRef back = readBack(bytesOf(r, version), version, false);
            // Turns the id read from the stream back into an object address, which is why target
            // can be compared with the original pointer below. Cell kinds keep their number.
            back.resolveIds(map);
            // A 32-bit id in the older form must not alias the object with its low
            // 16 bits: it becomes no object.
            if (kind == kTargetSoldier && version < kTargetWideIdVersion) {
                EXPECT_EQ(back.kind, uint32_t(kTargetNothing));
                continue;
            }
            EXPECT_EQ(back.kind, kind) << kind << " v" << version;
            EXPECT_EQ(back.target, r.target) << kind;
            EXPECT_EQ(back.dx, r.dx);
            EXPECT_EQ(back.dy, r.dy);
            EXPECT_TRUE(back.sameTarget(r));
        }
    }
    // Unknown ids, id 0 and cells outside the grid resolve to nothing.
    for (const std::vector<uint8_t>& bytes :
         {std::vector<uint8_t>{2, 99, 0, 0, 0}, {1, 0, 0, 0, 0}, {3, 200, 0, 0, 0, 0, 0}, {0, 0xFF, 0xFF, 0xFF, 0xFF}}) {
        // The wide version is used, so each id here takes four bytes after the kind. Cell 200 is
        // past the end of the 16-cell grid.
        TargetRef r = readBack(bytes, kTargetWideIdVersion, false);
        r.resolveIds(map);
        EXPECT_EQ(r.kind, uint32_t(kTargetNothing));
        EXPECT_EQ(r.target, 0u);
    }
}

TEST(TargetRef, SameTargetRelation) {
    BattleMap map(2, 2, nullptr);
    map.cellGrid.createSquareCells();
    Registry reg;
    // Unit, first soldier and vehicle all share cell 3, so a match between two of them cannot come
    // from the cell alone. The second soldier has no unit and stands in cell 5.
    reg.objects = {{0, 1, 3}, {1, 2, 3, 0}, {2, 3, 3}, {1, 4, 5}};
    Installed installed(&reg);
    auto obj = [&](uint32_t kind, size_t i) {
        TargetRef r;
        r.kind = kind;
        r.target = reinterpret_cast<uintptr_t>(&reg.objects[i]);
        return r;
    };
    auto cellRef = [](uint32_t kind, uintptr_t n) {
        TargetRef r;
        r.kind = kind;
        r.target = n;
        return r;
    };
    TargetRef none;
    none.kind = 9;
    TargetRef none2 = none;
    TargetRef odd;
    // One past the highest kind, 11. Such a reference equals nothing, not even itself, unlike two
    // references of kind 9.
    odd.kind = 12;
    struct Case {
        TargetRef a, b;
        bool same;
    };
    const Case cases[] = {
        {obj(0, 0), obj(1, 1), true},           // a unit and its soldier
        {obj(0, 0), obj(1, 3), false},          // and another soldier
        {obj(0, 0), obj(2, 2), false},          // a unit and a vehicle
        {obj(2, 2), cellRef(3, 3), true},       // a vehicle and the cell it stands in
        {obj(2, 2), cellRef(4, 3), false},      // but not as an area cell
        {cellRef(3, 3), cellRef(4, 3), false},  // nor across cell kinds
        {cellRef(5, 3), cellRef(5, 3), true},
        {none, none2, true},
        {none, cellRef(3, 3), false},
        {odd, odd, false},
    };
    // Each pair is compared in both directions, since the relation has to be symmetric although
    // the two sides may have different kinds.
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.sameTarget(c.b), c.same) << c.a.kind << " " << c.b.kind;
        EXPECT_EQ(c.b.sameTarget(c.a), c.same) << c.b.kind << " " << c.a.kind;
    }
    EXPECT_EQ(&obj(2, 2).cell(map), &map.cellGrid[3]);
    // A reference without a place, or with a cell number beyond the grid, falls back to cell 0, so
    // callers get a valid cell reference in both cases.
    EXPECT_EQ(&none.cell(map), &map.cellGrid[0]);
    EXPECT_EQ(&cellRef(3, 999).cell(map), &map.cellGrid[0]);
}

TEST(TargetRef, AimOffsetsSpreadOverTheCellOnlyForKinds3And4) {
    BattleMap map(2, 2, nullptr);
    map.cellGrid.createSquareCells();
    // Static, so that the lambda can use it without a capture and be passed like a plain function.
    // Resetting it to 0 gives the same draws on each run of the test.
    static uint32_t next = 0;
    next = 0;
    auto draw = []() -> uint32_t { return (next += 0x12345679u) & 0x7FFFFFFFu; };
    for (uint32_t kind = 0; kind <= 11; ++kind) {
        TargetRef r;
        r.kind = kind;
        // A valid cell number for the cell kinds, but not a usable address for the object kinds.
        // Picking an offset must therefore leave those kinds without following target.
        r.target = 1;
        // 5 lies just outside the -4..4 range, so an offset that was really drawn can be told from
        // one left alone.
        r.dx = 5;
        r.dy = 5;
        for (int i = 0; i < 50; ++i) {
            r.pickAimOffset(map, draw);
            if (kind == 3 || kind == 4) {
                EXPECT_GE(r.dx, -4);
                EXPECT_LE(r.dx, 4);
                EXPECT_GE(r.dy, -4);
                EXPECT_LE(r.dy, 4);
            } else {
                EXPECT_EQ(r.dx, 5);
                EXPECT_EQ(r.dy, 5);
            }
        }
    }
}

TEST(CellSet, TranslateCentroidAndRandomCell) {
    BattleMap map(2, 2, nullptr);  // 32 m: cells 0..3
    CellSet empty;
    Vec3 c;
    // An empty set gives the origin and cell (0, 0) instead of dividing by zero or indexing an
    // empty set.
    empty.centroid(map, c);
    EXPECT_EQ(c.x, 0.0f);
    EXPECT_EQ(c.y, 0.0f);
    EXPECT_EQ(empty.randomCell(0.5f), std::make_pair(0, 0));

    CellSet s;
    s.id = 4;
    s.cells = {{0, 0}, {1, 2}, {3, 3}};
    s.centroid(map, c);
    // The mean of the x indices 0, 1 and 3 is 4/3, and cells are 8 m wide, so x is about 10.67 m.
    // No half cell is added.
    EXPECT_FLOAT_EQ(c.x, 8.0f * 4.0f / 3.0f);
    EXPECT_FLOAT_EQ(c.y, 8.0f * 5.0f / 3.0f);
    EXPECT_EQ(s.randomCell(0.0f), std::make_pair(0, 0));
    // The fraction is scaled by the count and cut down: 0.5 * 3 = 1.5 picks index 1, and 0.99 * 3
    // = 2.97 picks index 2, in the set's sorted order.
    EXPECT_EQ(s.randomCell(0.5f), std::make_pair(1, 2));
    EXPECT_EQ(s.randomCell(0.99f), std::make_pair(3, 3));
    s.translate(map, 1, 0);  // (3, 3) leaves the map
    EXPECT_EQ(s.cells, (std::set<std::pair<int32_t, int32_t>>{{1, 0}, {2, 2}}));
    EXPECT_EQ(s.id, 4);
    // Cells pushed off the map are dropped for good: (1, 0) would become (-1, 0) and goes, while
    // (2, 2) becomes (0, 2). Moving back would not restore them.
    s.translate(map, -2, 0);
    EXPECT_EQ(s.cells, (std::set<std::pair<int32_t, int32_t>>{{0, 2}}));
}

namespace {

// Objects with everything an aim point, a velocity and tracking read.
struct Battlefield : TargetObjects {
    // One type stands in for every object kind, so a void pointer handed to the source can be cast
    // back to Thing whatever kind comes with it.
    struct Thing : WorldObject {
        uint32_t kind = 0;
        Vec3 head, pelvis;
        bool bones = false;
        TargetObjects::SoldierRide ride;
        uint32_t exposure = 0;
        float posture = 0.0f;
        const Thing* unit = nullptr;   // soldiers: their unit; vehicles: the owning unit
        const Thing* owner = nullptr;  // crew weapons: the owner soldier
        bool waypoints = false;
        bool emplaced = false;
        float visibleHeight = 0.0f;
        uint32_t eyeClass = 0;
    };
    // Held by pointer so that references returned by add stay valid while the vector grows.
    std::vector<std::unique_ptr<Thing>> things;
    std::set<uint32_t> obstacleCells;

    Thing& add(uint32_t kind, const Vec3& p) {
        things.push_back(std::make_unique<Thing>());
        things.back()->kind = kind;
        things.back()->position = p;
        // Starts both positions equal, so a thing has no movement between frames until a test
        // changes one of them.
        things.back()->previousPosition = p;
        return *things.back();
    }
    static const Thing& of(const void* o) { return *static_cast<const Thing*>(o); }
    // References in these tests are built from addresses, so the id, cell and membership lookups
    // return fixed answers.
    void* objectById(uint32_t, uint32_t) const override { return nullptr; }
    uint32_t idOf(uint32_t, const void*) const override { return kNoObjectId; }
    uint32_t cellOf(uint32_t, const void*) const override { return 0; }
    bool unitHasSoldier(const void*, const void*) const override { return false; }
    WorldObject* worldObject(uint32_t, const void* o) const override {
        return const_cast<Thing*>(static_cast<const Thing*>(o));
    }
    Combatant* combatant(uint32_t, const void* o) const override {
        // The result serves only as an address to compare in the tracking checks; a Thing is not a
        // Combatant and must not be used through this pointer.
        return reinterpret_cast<Combatant*>(const_cast<void*>(o));
    }
    const void* ownerUnit(uint32_t, const void* o) const override { return of(o).unit; }
    // The odd point for a missing unit would show up in an expected position if a null unit were
    // asked for its centroid.
    Vec3 unitCentroid(const void* u) const override { return u ? of(u).position : Vec3(-1, -1, -1); }
    uint32_t unitMaxEyeClass(const void* u) const override { return of(u).eyeClass; }
    bool unitHasWaypoints(const void* u) const override { return of(u).waypoints; }
    SoldierRide soldierRide(const void* s) const override { return of(s).ride; }
    // Fills both points in either case; the return value says whether they count as a real
    // skeleton.
    bool headAndPelvis(const void* s, Vec3& h, Vec3& p) const override {
        h = of(s).head;
        p = of(s).pelvis;
        return of(s).bones;
    }
    uint32_t exposureLevel(uint32_t, const void* o) const override { return of(o).exposure; }
    float postureAimHeight(const void* s) const override { return of(s).posture; }
    float vehicleVisibleHeightFrom(const void* v, const Vec3*, uint32_t) const override { return of(v).visibleHeight; }
    uint32_t vehicleEyeClass(const void* v) const override { return of(v).eyeClass; }
    Vec3 aircraftGroundPoint(const void* a, const Vec3*) const override { return of(a).position - Vec3(0, 0, 100); }
    bool weaponEmplaced(const void* w) const override { return of(w).emplaced; }
    const void* weaponOwnerSoldier(const void* w) const override { return of(w).owner; }
    bool obstaclePieceInCell(uint32_t n) const override { return obstacleCells.count(n) != 0; }
};

// Stores the address as it is. Pass a Thing, not one of its bases, because the Battlefield casts
// the void pointer straight back to Thing.
TargetRef refTo(uint32_t kind, const void* o) {
    TargetRef r;
    r.kind = kind;
    r.target = reinterpret_cast<uintptr_t>(o);
    return r;
}

// A storey of a building: its cell stands at the wall point toward the shooter;
// the aim position lies 3 m along the wall from it.
struct Storeys : CellBuilding {
    // The number of the cell for storey 0. The storey is the cell number minus this, so it must be
    // set before the cells are appended to the grid.
    uint32_t first = 0;
    uint32_t firstCellNumber() const override { return first; }
    // Storeys 0 and 1 are floors; number 2, equal to the count, is the roof at 3 * 2 = 6 m.
    uint32_t storeyCount() const override { return 2; }
    void storeyCellPosition(uint32_t storey, const Vec3*, Vec3& out) const override {
        out = Vec3(20, 20, 3.0f * float(storey));
    }
    void storeyAimPosition(uint32_t storey, const Vec3* toward, Vec3& out) const override {
        storeyCellPosition(storey, toward, out);
        out.y += 3.0f;
    }
    float coverValue() const override { return 0.5f; }
    uint32_t listIndex() const override { return 0; }
};

struct Deck : CellBridge {
    void cellPosition(const MapCell&, Vec3& out) const override { out = Vec3(40, 40, 2); }
    float coverValue() const override { return 0.1f; }
    float width() const override { return 5.0f; }
};
struct DeckHost : MapHost {
    Deck deck;
    void mapRegistered(BattleMap&) override {}
    void loadProgressStep() override {}
    void resetSightCache() override {}
    // Answers for index 0, while the deck's cell carries bridgeIndex 1: the cell counts from one,
    // which leaves 0 for no bridge.
    const CellBridge* bridgeAt(uint32_t i) const override { return i == 0 ? &deck : nullptr; }
};

// The state is never reset and runs on from test to test, so the values depend on what ran before.
// Assert ranges with it, not exact numbers. The mask keeps draws to 31 bits.
uint32_t steppingDraw() {
    static uint32_t next = 0;
    return (next += 0x12345679u) & 0x7FFFFFFFu;
}

}  // namespace

TEST(TargetRef, AimPointsOfObjects) {
    BattleMap map(4, 4, nullptr);
    map.cellGrid.createSquareCells();
    Battlefield bf;
    Installed installed(&bf);
    auto& unit = bf.add(kTargetUnit, {5, 6, 0});
    unit.eyeClass = 4;
    auto& soldier = bf.add(kTargetSoldier, {30, 30, 1});
    soldier.head = {30, 30, 2.6f};
    soldier.pelvis = {30, 30, 1.8f};
    soldier.bones = true;
    soldier.posture = 1.2f;
    soldier.exposure = 2;
    soldier.unit = &unit;
    Vec3 out;

    // A unit is aimed at its centroid and answers with its highest eye class. Raise does not lift
    // the point.
    EXPECT_EQ(refTo(kTargetUnit, &unit).aimPoint(map, out, false, true, true, nullptr, 0), 4u);
    EXPECT_EQ(out, Vec3(5, 6, 0));

    // With raise, a soldier on foot 120 m away is aimed at its posture height, at
    // 90 m between pelvis and head; with a carrier the body is aimed at out to 500 m.
    const TargetRef s = refTo(kTargetSoldier, &soldier);
    const Vec3 far(150, 30, 1), near(120, 30, 1);
    // 1 m of ground plus the posture height of 1.2 m gives 2.2 m, which is also the middle of
    // pelvis and head (1.8 and 2.6).
    EXPECT_EQ(s.aimPoint(map, out, false, true, false, &far, 2), 2u);
    EXPECT_EQ(out, Vec3(30, 30, 2.2f));
    s.aimPoint(map, out, false, true, false, &near, 2);
    EXPECT_FLOAT_EQ(out.z, 2.2f);
    // Both rules gave 2.2 m above, so this lowers the posture to tell them apart: 1.5 m from afar,
    // still 2.2 m from near.
    soldier.posture = 0.5f;
    s.aimPoint(map, out, false, true, false, &far, 2);
    EXPECT_FLOAT_EQ(out.z, 1.5f);
    s.aimPoint(map, out, false, true, false, &near, 2);
    EXPECT_FLOAT_EQ(out.z, 2.2f) << "the middle of the body";
    soldier.ride.carrier = true;
    s.aimPoint(map, out, false, true, false, &far, 2);
    EXPECT_FLOAT_EQ(out.z, 2.2f);
    s.aimPoint(map, out, false, false, false, &near, 2);
    EXPECT_EQ(out, soldier.position) << "without raise: its position";
    s.aimPoint(map, out, true, true, false, &near, 2);
    EXPECT_EQ(out, Vec3(5, 6, 0.5f)) << "its unit's centroid at its posture height";

    // In an armoured vehicle: between 70% and 100% of the body with a small jitter
    // near the shooter; without a shooter by the station (mode 2: 0.8 to 1.2 m).
    soldier.ride = {true, false, 2, 0};
    for (int i = 0; i < 40; ++i) {
        s.aimPoint(map, out, false, true, false, &near, 2, steppingDraw);
        // The lower bound is the pelvis at 1.8 m plus 70% of the 0.8 m up to the head, 2.36 m,
        // less the jitter. The upper bound is the head plus the jitter.
        EXPECT_GE(out.z, 1.8f + 0.7f * 0.8f - 0.061f);
        EXPECT_LE(out.z, 2.6f + 0.061f);
        EXPECT_LE(std::fabs(out.x - 30.0f), 0.061f);
        s.aimPoint(map, out, false, false, false, nullptr, 2, steppingDraw);
        EXPECT_GE(out.z, 1.0f + 0.8f - 1e-5f);
        EXPECT_LE(out.z, 1.0f + 1.2f + 1e-5f);
    }
    soldier.ride.stationMode = -1;
    s.aimPoint(map, out, false, true, false, nullptr, 2);
    EXPECT_EQ(out, soldier.position) << "no station: where it is";

    auto& vehicle = bf.add(kTargetVehicle, {40, 10, 0.5f});
    vehicle.visibleHeight = 1.7f;
    vehicle.eyeClass = 3;
    EXPECT_EQ(refTo(kTargetVehicle, &vehicle).aimPoint(map, out, false, true, false, &far, 1), 3u);
    // The visible height is added to the vehicle's own height: 0.5 + 1.7 = 2.2 m.
    EXPECT_EQ(out, Vec3(40, 10, 2.2f));

    auto& plane = bf.add(kTargetAircraft, {10, 10, 300});
    // The plane's own eye class and exposure are both 0, so the 5 is a fixed answer for aircraft.
    // The point is the source's ground point, 100 m below the plane.
    EXPECT_EQ(refTo(kTargetAircraft, &plane).aimPoint(map, out, false, false, false, nullptr, 0), 5u);
    EXPECT_EQ(out, Vec3(10, 10, 200));

    // A crew-served weapon: its own exposure when emplaced, else its owner's.
    auto& gun = bf.add(kTargetCrewWeapon, {12, 14, 0});
    gun.exposure = 1;
    gun.emplaced = true;
    const TargetRef g = refTo(kTargetCrewWeapon, &gun);
    EXPECT_EQ(g.aimPoint(map, out, false, true, false, nullptr, 0), 1u);
    EXPECT_FLOAT_EQ(out.z, eyeHeightTable[1] * 0.4f);
    gun.emplaced = false;
    gun.owner = &soldier;
    EXPECT_EQ(g.aimPoint(map, out, false, false, false, nullptr, 0), 2u);
    EXPECT_EQ(out, soldier.position);
    // Neither emplaced nor owned: the exposure is 0, and the gun's own position is lifted by 40%
    // of the eye height of class 0.
    gun.owner = nullptr;
    EXPECT_EQ(g.aimPoint(map, out, false, true, false, nullptr, 0), 0u);
    EXPECT_EQ(out, Vec3(12, 14, eyeHeightTable[0] * 0.4f));

    // Kinds without a place leave the point alone.
    for (uint32_t kind : {8u, 9u, 10u, 11u, 12u}) {
        // Refilled for each kind, so a write by one of them cannot hide behind the one before.
        out = Vec3(7, 7, 7);
        EXPECT_EQ(refTo(kind, nullptr).aimPoint(map, out, true, true, true, &far, 2), 0u);
        EXPECT_EQ(out, Vec3(7, 7, 7));
    }
}

TEST(TargetRef, AimPointsOfCells) {
    BattleMap map(4, 4, nullptr);
    map.cellGrid.createSquareCells();
    Battlefield bf;
    Installed installed(&bf);
    Storeys building;
    building.first = map.cellGrid.size();
    // Runs to 2 inclusive, because the roof has a cell of its own above the two floors.
    for (uint32_t storey = 0; storey <= 2; ++storey) {
        MapCell c;
        // The number must equal the cell's index in the grid, so it is taken before the push.
        c.number = map.cellGrid.size();
        c.terrain = kTerrainBuildingFootprint;
        c.building = &building;
        map.cellGrid.cells.push_back(c);
    }
    Vec3 out;
    TargetRef r;
    r.kind = kTargetCell;
    r.target = building.first + 2;  // the roof
    r.dx = 1;
    EXPECT_EQ(r.aimPoint(map, out, false, true, true, nullptr, 0), 0u);
    EXPECT_EQ(out, Vec3(21, 20, 6)) << "the roof: no lift";
    r.target = building.first + 1;
    EXPECT_EQ(r.aimPoint(map, out, false, false, true, nullptr, 0), 1u);
    // Floor 1 is at 3 m, and 0.75 m is added although raise is off. The x of 21 is the cell point
    // plus dx.
    EXPECT_EQ(out, Vec3(21, 20, 3.75f));

    // A plain cell: its surface point, lifted 0.2 m with raise or a wall piece in it.
    const MapCell& plain = map.cellGrid.cellAtTile(12, 12);
    r.target = plain.number;
    r.dx = -2;
    r.dy = 3;
    EXPECT_EQ(r.aimPoint(map, out, false, false, false, nullptr, 0), 0u);
    // The fifth argument decides whether the offset counts: off gives the bare reference point, on
    // moves it by (-2, 3).
    EXPECT_EQ(out, Vec3(float(plain.refX), float(plain.refY), 0));
    r.aimPoint(map, out, false, false, true, nullptr, 0);
    EXPECT_EQ(out, Vec3(float(plain.refX - 2), float(plain.refY + 3), 0));
    r.aimPoint(map, out, false, true, false, nullptr, 0);
    EXPECT_FLOAT_EQ(out.z, 0.2f);
    bf.obstacleCells.insert(plain.number);
    r.aimPoint(map, out, false, false, false, nullptr, 0);
    EXPECT_FLOAT_EQ(out.z, 0.2f);
}

TEST(TargetRef, VelocityAndTracking) {
    Battlefield bf;
    Installed installed(&bf);
    auto& unit = bf.add(kTargetUnit, {});
    auto& soldier = bf.add(kTargetSoldier, {10, 0, 0});
    soldier.previousPosition = Vec3(9, 0, 0);
    soldier.unit = &unit;
    auto& vehicle = bf.add(kTargetVehicle, {});
    vehicle.velocity = Vec3(0, 4, 0);
    auto& gun = bf.add(kTargetCrewWeapon, {});
    // The clock is global, so the old value is put back at the end. The checks in between are
    // EXPECTs, which let the test run on to that line even when one fails.
    const uint32_t savedDelta = coreClock.frameDeltaMs;
    coreClock.frameDeltaMs = 100;
    Vec3 v;
    refTo(kTargetSoldier, &soldier).velocity(v, false);
    // From x = 9 to x = 10 in 0.1 s is 10 m/s. With the second argument set, the unit must also
    // have waypoints or the answer is zero.
    EXPECT_EQ(v, Vec3(10, 0, 0)) << "1 m in 100 ms";
    refTo(kTargetSoldier, &soldier).velocity(v, true);
    EXPECT_EQ(v, Vec3()) << "its unit has no waypoints";
    unit.waypoints = true;
    refTo(kTargetSoldier, &soldier).velocity(v, true);
    EXPECT_EQ(v, Vec3(10, 0, 0));
    coreClock.frameDeltaMs = 0;
    // A jump that would give a huge speed if it were measured. With no frame time the value stored
    // by the earlier calls is returned instead, so those calls must come first.
    soldier.position = Vec3(50, 0, 0);
    refTo(kTargetSoldier, &soldier).velocity(v, false);
    EXPECT_EQ(v, Vec3(10, 0, 0)) << "no frame time: the stored velocity";
    refTo(kTargetVehicle, &vehicle).velocity(v, false);
    EXPECT_EQ(v, Vec3(0, 4, 0));
    refTo(kTargetVehicle, &vehicle).velocity(v, true);
    EXPECT_EQ(v, Vec3()) << "no owning unit";
    vehicle.unit = &unit;
    refTo(kTargetVehicle, &vehicle).velocity(v, true);
    EXPECT_EQ(v, Vec3(0, 4, 0));
    refTo(kTargetCrewWeapon, &gun).velocity(v, false);
    EXPECT_EQ(v, Vec3());
    coreClock.frameDeltaMs = savedDelta;

    EXPECT_EQ(refTo(kTargetSoldier, &soldier).trackedObject(), reinterpret_cast<Combatant*>(&soldier));
    EXPECT_EQ(refTo(kTargetVehicle, &vehicle).trackedObject(), reinterpret_cast<Combatant*>(&vehicle));
    EXPECT_EQ(refTo(kTargetCrewWeapon, &gun).trackedObject(), reinterpret_cast<Combatant*>(&gun));
    // The pointer is valid here, so the null answer comes from the kind alone. The line below
    // tests the opposite, a trackable kind with a null target.
    for (uint32_t kind : {0u, 3u, 6u, 8u, 11u, 12u}) EXPECT_EQ(refTo(kind, &unit).trackedObject(), nullptr) << kind;
    EXPECT_EQ(refTo(kTargetSoldier, nullptr).trackedObject(), nullptr);
}

namespace {

// Hides every aim point west of x = 20 (the offsets with dx < 0 of a cell at 20).
struct WestHidden : SightWorld {
    bool isSegmentBlockedByBuilding(const Line& l, const MapCell*, const MapCell*) const override {
        // Both ends are tested, so it does not matter which end the shooter is at. The limit of
        // 19.6 lies between an aim at 20 and one at 19, and the shooter at x = 60 is never hidden.
        const Vec3 b = l.origin + l.direction;
        return l.origin.x < 19.6f || b.x < 19.6f;
    }
};

}  // namespace

TEST(TargetRef, AimOffsetsByCellAndShooter) {
    BattleMap map(4, 4, nullptr);
    map.cellGrid.createSquareCells();
    Battlefield bf;
    Installed installed(&bf);
    DeckHost host;
    // The host is a local object, so the global must be cleared before the test ends. No ASSERT
    // may stand between here and that line.
    setMapHost(&host);
    Storeys building;
    building.first = map.cellGrid.size();
    MapCell storey;
    storey.number = building.first;
    storey.terrain = kTerrainBuildingFootprint;
    storey.building = &building;
    map.cellGrid.cells.push_back(storey);
    MapCell deck;
    deck.number = map.cellGrid.size();
    deck.bridgeIndex = 1;
    map.cellGrid.cells.push_back(deck);

    auto cellRef = [](uint32_t kind, uint32_t n) {
        TargetRef r;
        r.kind = kind;
        r.target = n;
        return r;
    };
    // Kind 5 never gets an offset.
    TargetRef fixed = cellRef(kTargetFixedCell, storey.number);
    fixed.pickAimOffset(map, steppingDraw);
    EXPECT_EQ(fixed.dx, 0);
    EXPECT_EQ(fixed.dy, 0);
    // A storey without a shooter: -4..4; with a shooter beyond 2.5 m of the wall
    // point the offset carries the aim onto it; within 2.5 m none.
    TargetRef r = cellRef(kTargetCell, storey.number);
    std::set<int> seen;
    for (int i = 0; i < 60; ++i) {
        r.pickAimOffset(map, steppingDraw);
        EXPECT_GE(r.dx, -4);
        EXPECT_LE(r.dx, 4);
        seen.insert(r.dx);
    }
    // Nine values are possible; more than five distinct ones show a spread without relying on the
    // exact draws.
    EXPECT_GT(seen.size(), 5u);
    // The aim position is (20, 23). The close shooter is 1 m from it but about 3.2 m from the cell
    // point (20, 20), so the 2.5 m limit has to be measured from the aim position.
    const Vec3 shooter(60, 23, 0), close(21, 23, 0);
    r.pickAimOffset(map, steppingDraw, nullptr, &shooter, nullptr);
    EXPECT_EQ(r.dx, 0);
    EXPECT_EQ(r.dy, 3);
    r.pickAimOffset(map, steppingDraw, nullptr, &close, nullptr);
    EXPECT_EQ(r.dx, 0);
    // dy was 3 after the call before, so this also shows that a close shooter clears the old
    // offset rather than leaving it.
    EXPECT_EQ(r.dy, 0);
    // A deck 5 m wide: -3..3.
    r = cellRef(kTargetAreaCell, deck.number);
    seen.clear();
    for (int i = 0; i < 100; ++i) {
        r.pickAimOffset(map, steppingDraw);
        EXPECT_GE(r.dx, -3);
        EXPECT_LE(r.dx, 3);
        seen.insert(r.dy);
    }
    EXPECT_EQ(seen.size(), 7u);
    // A wall piece in the cell: the offset lands on the wall's ground.
    const MapCell& walled = map.cellGrid.cellAtTile(36, 12);
    // Lays the wall along the full 64 m of the map, two metres east of the cell's reference point,
    // so an offset with dx = 2 lands on it whatever its dy.
    for (int32_t y = 0; y < 64; ++y) map.setTerrain(walled.refX + 2, y, kTerrainLowWall);
    // The terrain alone is not enough: the fake source answers from this set whether a cell holds
    // a wall piece.
    bf.obstacleCells.insert(walled.number);
    r = cellRef(kTargetCell, walled.number);
    // Draws that give the offsets (-3, 0), (0, 1), (2, -1), then (1, 1) for ever.
    static std::vector<int32_t> script;
    static size_t at = 0;
    auto scripted = []() -> uint32_t {
        const int32_t k = at < script.size() ? script[at] : 4;
        ++at;
        // Aims at the middle of the k-th seventh of the 31-bit range, so rounding cannot tip it
        // into a neighbour. k runs from 0 to 6 and the offset is k - 3: 0 gives -3, 4 gives 1.
        return uint32_t((double(k) + 0.5) / 7.0 * 2147483648.0);
    };
    script = {0, 3, 3, 4, 5, 2};
    at = 0;
    r.pickAimOffset(map, scripted);
    EXPECT_EQ(r.dx, 2);
    EXPECT_EQ(r.dy, -1);
    // Each try uses two draws, dx and then dy, so the third try ends at six.
    EXPECT_EQ(at, 6u) << "the first offset on the wall's ground is kept";
    script = {};
    at = 0;
    r.pickAimOffset(map, scripted);
    // (1, 1) never reaches the wall, so the tries run out: twenty of two draws each. The limit
    // keeps the search from looping for ever.
    EXPECT_EQ(at, 40u) << "twenty tries";
    EXPECT_EQ(r.dx, 1) << "the last draw stays";
    EXPECT_EQ(r.dy, 1);
    setMapHost(nullptr);

    // With a shooter and its sight, offsets the shooter cannot see are drawn again.
    WestHidden west;
    LineOfSight sight(map, &west);
    const MapCell& open = map.cellGrid.cellAtTile(20, 44);
    // The 19.6 limit in WestHidden fits only a cell whose reference point is at x = 20, so the
    // loop below means nothing otherwise.
    ASSERT_EQ(open.refX, 20);
    r = cellRef(kTargetCell, open.number);
    const Vec3 east(60, 44, 0);
    const int32_t eye = 2;
    for (int i = 0; i < 30; ++i) {
        r.pickAimOffset(map, steppingDraw, &sight, &east, &eye);
        EXPECT_GE(r.dx, 0) << i;
    }
}
