#include <gtest/gtest.h>

#include <vector>

#include "core/io/stream.h"
#include "journal/battle_environment.h"
#include "map/battle_map.h"
#include "map/sight/target_ref.h"
#include "scenario/game_files.h"

namespace {

// One soldier under an id the older 16-bit form cannot hold, and one under the
// id's low 16 bits that an older file must never be taken for.
struct TwoSoldiers : TargetObjects {
    int wide = 0, low = 0;
    void* objectById(uint32_t kind, uint32_t id) const override {
        if (kind != kTargetSoldier) return nullptr;
        if (id == 70000) return const_cast<int*>(&wide);
        if (id == 70000 % 65536) return const_cast<int*>(&low);
        return nullptr;
    }
    uint32_t idOf(uint32_t, const void* o) const override { return o == &wide ? 70000u : 70000u % 65536; }
    uint32_t cellOf(uint32_t, const void*) const override { return 0; }
    bool unitHasSoldier(const void*, const void*) const override { return false; }
};

TargetRef roundTrip(const TargetRef& r, uint32_t version, const BattleMap& map) {
    MemoryStream s(16);
    r.write(s, version);
    s.rewind();
    TargetRef back;
    EXPECT_EQ(back.read(s, version, false), TargetReadResult::Ok);
    EXPECT_EQ(s.remaining(), 0u);
    back.resolveIds(map);
    return back;
}

}  // namespace

TEST(DataVersion, TheNewestVersionWritesWideTargetIds) {
    static_assert(kNewestDataVersion == uint32_t(kCurrentDataVersion), "one newest version for journals and files");
    static_assert(kNewestDataVersion >= kTargetWideIdVersion, "the files written hold 32-bit target ids");
    BattleMap map(2, 2, nullptr);
    map.cellGrid.createSquareCells();
    TwoSoldiers soldiers;
    setTargetObjects(&soldiers);
    TargetRef r;
    r.kind = kTargetSoldier;
    r.target = reinterpret_cast<uintptr_t>(&soldiers.wide);
    const TargetRef now = roundTrip(r, kNewestDataVersion, map);
    EXPECT_EQ(now.kind, uint32_t(kTargetSoldier));
    EXPECT_EQ(now.target, reinterpret_cast<uintptr_t>(&soldiers.wide));
    // The older forms hold 16 bits: the wide id becomes no object, never the
    // soldier under its low bits.
    for (uint32_t v : {156u, 130u, 61u}) {
        const TargetRef old = roundTrip(r, v, map);
        EXPECT_EQ(old.kind, uint32_t(kTargetNothing)) << v;
        EXPECT_EQ(old.target, 0u);
    }
    // A narrow id still reads from an older file as before.
    r.target = reinterpret_cast<uintptr_t>(&soldiers.low);
    EXPECT_EQ(roundTrip(r, 156, map).target, reinterpret_cast<uintptr_t>(&soldiers.low));
    setTargetObjects(nullptr);
}
