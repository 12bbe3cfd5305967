// Reads target references from arbitrary bytes (the first byte picks the data
// version and whether kinds are kept), resolves them against a small map and a
// registry of a few objects, asks the usual questions, writes each back in the
// newest form and reads it again: it must read the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/io/stream.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "map/sight/target_ref.h"

namespace {
constexpr uint32_t kVersions[8] = {30, 37, 38, 60, 61, 129, 156, kTargetWideIdVersion};

struct Objects : TargetObjects {
    uint32_t slots[5] = {1, 2, 3, 70000, 0xFFFF};
    void* objectById(uint32_t, uint32_t id) const override {
        for (const uint32_t& s : slots)
            if (s == id) return const_cast<uint32_t*>(&s);
        return nullptr;
    }
    uint32_t idOf(uint32_t, const void* o) const override { return *static_cast<const uint32_t*>(o); }
    uint32_t cellOf(uint32_t, const void* o) const override { return *static_cast<const uint32_t*>(o) % 9; }
    bool unitHasSoldier(const void* u, const void* s) const override { return u == s; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    static BattleMap* map = [] {
        auto* m = new BattleMap(1, 1, nullptr);
        m->cellGrid.createSquareCells();
        return m;
    }();
    static Objects objects;
    setTargetObjects(&objects);
    const uint32_t version = kVersions[data[0] & 7];
    const bool keep = (data[0] & 8) != 0;
    MemoryStream s(static_cast<uint32_t>(size));
    s.write(data + 1, static_cast<uint32_t>(size - 1));
    s.rewind();
    TargetRef previous;
    for (int i = 0; i < 64; ++i) {
        TargetRef r;
        if (r.read(s, version, keep) != TargetReadResult::Ok) break;
        r.resolveIds(*map);
        if (TargetRef::isCellKind(r.kind) && r.target >= map->cellGrid.size()) std::abort();
        volatile uint32_t sink = r.cell(*map).number;
        sink = sink + (r.sameTarget(previous) ? 1u : 0u) + (previous.sameTarget(r) ? 1u : 0u);
        (void)sink;
        MemoryStream out(16);
        r.write(out, kTargetWideIdVersion);
        out.rewind();
        TargetRef back;
        if (back.read(out, kTargetWideIdVersion, true) != TargetReadResult::Ok) std::abort();
        back.resolveIds(*map);
        if (r.kind <= 11 && (back.kind != r.kind || back.target != r.target || (TargetRef::isCellKind(r.kind) && (back.dx != r.dx || back.dy != r.dy))))
            std::abort();
        previous = r;
    }
    setTargetObjects(nullptr);
    return 0;
}
