/*
 * Tests TargetRef, a small tagged value whose kind decides what its target number means, and
 * CellSet, a set of map cells. For object kinds the target is a pointer in memory and an id in a
 * stream, so a reference that was read must go through resolveIds before it is used. Registry
 * stands in for the game's objects and answers the lookups between ids, pointers and cells, and
 * Installed makes it the active one for the length of a test. The tests follow a reference through
 * writing, reading and resolving, then compare references and pick aim offsets.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "core/stream.h"
#include "map/battle_map.h"
#include "map/map_cell.h"
#include "map/target_ref.h"

namespace {

// Objects of every kind registered by id; each object stands in a cell.
struct Registry : TargetObjects {
    struct Object {
        uint32_t kind, id, cell;
        int32_t unit = -1;  // soldiers: index of their unit
    };
    // References hold the addresses of these elements, so the vector must be filled before any are
    // taken and must not grow afterwards.
    std::vector<Object> objects;
    void* objectById(uint32_t kind, uint32_t id) const override {
        // The first match wins, and an id counts only together with its kind. Null tells the
        // caller that there is no such object.
        for (const Object& o : objects)
            if (o.kind == kind && o.id == id) return const_cast<Object*>(&o);
        return nullptr;
    }
    uint32_t idOf(uint32_t, const void* object) const override { return static_cast<const Object*>(object)->id; }
    uint32_t cellOf(uint32_t, const void* object) const override { return static_cast<const Object*>(object)->cell; }
    bool unitHasSoldier(const void* unit, const void* soldier) const override {
        const auto* s = static_cast<const Object*>(soldier);
        // Membership is decided by address: the soldier's unit index must lead to the very element
        // passed in. An index of -1 means no unit and is ruled out first, before it can be used as
        // a subscript.
        return s->unit >= 0 && &objects[size_t(s->unit)] == unit;
    }
};

// Installs the registry for one scope and removes it even when an assertion leaves the test early.
// Declare it after the registry, so that it is destroyed first and no pointer to a dead registry
// stays behind.
struct Installed {
    explicit Installed(TargetObjects* o) { setTargetObjects(o); }
    ~Installed() { setTargetObjects(nullptr); }
};

std::vector<uint8_t> bytesOf(const TargetRef& r, uint32_t version) {
    MemoryStream s(16);
    r.write(s, version);
    return std::vector<uint8_t>(s.data(), s.data() + s.size());
}

// Returns the reference as read, with ids not yet resolved. The extra byte keeps the stream's
// capacity above 0 when the input is empty.
TargetRef readBack(const std::vector<uint8_t>& bytes, uint32_t version, bool keepKinds, TargetReadResult* result = nullptr) {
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
    // The same stored number can mean different kinds by version: 5 becomes 7 in version 50 but
    // stays 5 in 129. In this table the shift is 2 for the 9 of version 60 and 1 for the 6 of
    // version 61, and from version 130 on the numbers stay as stored.
    const Case cases[] = {{37, 4, 8}, {37, 3, 3}, {38, 5, 7}, {50, 5, 7}, {50, 4, 4}, {60, 9, 11},
                          {61, 6, 7}, {129, 5, 5}, {130, 6, 6}, {156, 11, 11}};
    for (const Case& c : cases) EXPECT_EQ(renumberTargetKind(c.stored, c.version), c.kind) << c.version << " " << c.stored;

    // v37 stored kind 4 reads as kind 8 with no payload: the next byte stays.
    TargetReadResult result;
    MemoryStream s(8);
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
    // The id is two bytes with the low one first, and the target is still that plain number here,
    // not a pointer.
    EXPECT_EQ(r.target, 0x1234u);
    // keepKinds reads the stored kind as it is.
    r = readBack({5, 1, 2, 0, 0, 3, 0xFD}, 50, true, &result);
    // The same stored 5 that was renumbered to 7 above now stays 5, so a cell payload is read
    // instead of an id. Its last byte 0xFD is a signed -3.
    EXPECT_EQ(r.kind, 5u);
    EXPECT_EQ(r.target, 0x201u);
    EXPECT_EQ(r.dy, -3);
    // Short payloads are reported.
    readBack({3, 1, 2}, 156, false, &result);
    // Kind 3 needs a cell number and two offsets, and two bytes cannot hold them. The empty input
    // below lacks even the kind.
    EXPECT_EQ(result, TargetReadResult::Truncated);
    readBack({}, 156, false, &result);
    EXPECT_EQ(result, TargetReadResult::Truncated);
}

TEST(TargetRef, EveryKindRoundTripsAndResolves) {
    BattleMap map(2, 2, nullptr);
    map.cellGrid.createSquareCells();
    Registry reg;
    // Soldier 70000 does not fit in 16 bits. Its low half is 4464, and the last entry is a soldier
    // with exactly that id, placed there to be found if the id were simply cut short.
    reg.objects = {{0, 5, 3}, {1, 70000, 3, 0}, {2, 9, 4}, {6, 11, 0}, {7, 12, 6}, {1, 70000 % 65536, 1}};
    Installed installed(&reg);
    for (uint32_t version : {156u, kTargetWideIdVersion}) {
        for (uint32_t kind = 0; kind <= 11; ++kind) {
            TargetRef r;
            r.kind = kind;
            if (TargetRef::isObjectKind(kind)) {
                for (const auto& o : reg.objects)
                    if (o.kind == kind) {
                        // Takes the first object of the kind, so for soldiers it is the one with
                        // the wide id.
                        r.target = reinterpret_cast<uintptr_t>(&o);
                        break;
                    }
            } else if (TargetRef::isCellKind(kind)) {
                r.target = 7;
                r.dx = -2;
                r.dy = 3;
            }
            TargetRef back = readBack(bytesOf(r, version), version, false);
            // Turns the ids back into pointers, which is why the comparison with r.target below
            // can be exact.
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
        // In turn: a vehicle id nobody has, id 0, cell 200 on a grid of 16 cells, and the largest
        // 32-bit id.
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
    // The unit, its soldier and the vehicle all stand in cell 3, so a shared cell alone must not
    // make two objects equal. The last soldier has no unit.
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
    // Kind 12 lies past the last known kind, and the table expects it not to match even itself.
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
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.sameTarget(c.b), c.same) << c.a.kind << " " << c.b.kind;
        // Swapping the two sides must give the same answer, so each case is checked both ways.
        EXPECT_EQ(c.b.sameTarget(c.a), c.same) << c.b.kind << " " << c.a.kind;
    }
    // An object's cell is looked up through the registry. A reference without a place, or with a
    // cell number off the grid, falls back to cell 0, so the result can be used as a reference in
    // each of these cases.
    EXPECT_EQ(&obj(2, 2).cell(map), &map.cellGrid[3]);
    EXPECT_EQ(&none.cell(map), &map.cellGrid[0]);
    EXPECT_EQ(&cellRef(3, 999).cell(map), &map.cellGrid[0]);
}

TEST(TargetRef, AimOffsetsSpreadOverTheCellOnlyForKinds3And4) {
    BattleMap map(2, 2, nullptr);
    map.cellGrid.createSquareCells();
    // Being static, the counter can be used by the lambda without a capture. It is reset so that
    // each run draws the same numbers, and the mask keeps them within 31 bits.
    static uint32_t next = 0;
    next = 0;
    auto draw = []() -> uint32_t { return (next += 0x12345679u) & 0x7FFFFFFFu; };
    for (uint32_t kind = 0; kind <= 11; ++kind) {
        TargetRef r;
        r.kind = kind;
        r.target = 1;
        // 5 lies outside the range -4 to 4, so an offset that was not redrawn for kinds 3 and 4
        // would show, as would a change for the other kinds.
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
    empty.centroid(map, c);
    EXPECT_EQ(c.x, 0.0f);
    EXPECT_EQ(c.y, 0.0f);
    // An empty set has no cell to give and answers (0, 0), which looks the same as a real cell, so
    // callers must test for emptiness themselves.
    EXPECT_EQ(empty.randomCell(0.5f), std::make_pair(0, 0));

    CellSet s;
    s.id = 4;
    s.cells = {{0, 0}, {1, 2}, {3, 3}};
    s.centroid(map, c);
    // The mean of the x indices 0, 1 and 3 is 4/3, times 8 m a cell. No half cell is added, so the
    // mean is taken over cell corners and not over centres.
    EXPECT_FLOAT_EQ(c.x, 8.0f * 4.0f / 3.0f);
    EXPECT_FLOAT_EQ(c.y, 8.0f * 5.0f / 3.0f);
    EXPECT_EQ(s.randomCell(0.0f), std::make_pair(0, 0));
    // The fraction picks by position in the set's sorted order: 0.5 * 3 = 1.5 gives index 1, and
    // 0.99 * 3 = 2.97 gives index 2.
    EXPECT_EQ(s.randomCell(0.5f), std::make_pair(1, 2));
    EXPECT_EQ(s.randomCell(0.99f), std::make_pair(3, 3));
    s.translate(map, 1, 0);  // (3, 3) leaves the map
    EXPECT_EQ(s.cells, (std::set<std::pair<int32_t, int32_t>>{{1, 0}, {2, 2}}));
    EXPECT_EQ(s.id, 4);
    s.translate(map, -2, 0);
    // Cell (1, 0) would move to x = -1 and is dropped, while (2, 2) becomes (0, 2). Cells lost at
    // an edge do not return when the set moves back.
    EXPECT_EQ(s.cells, (std::set<std::pair<int32_t, int32_t>>{{0, 2}}));
}
