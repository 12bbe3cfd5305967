// Reads a ground-decal record from arbitrary bytes (the first byte picks the old
// layout of data version 30 or the newest one), as saves and peers hand them
// over; a record that passes the checks is laid on a small hilly terrain, the
// ground under it is changed, and the records are written and read back.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/io/stream.h"
#include "map/terrain/terrain.h"

namespace {

struct FuzzTerrain : Terrain {
    using Terrain::Terrain;
    void buildMinimap() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) return 0;
    const int32_t version = (data[0] & 1) ? 30 : 155;
    MemoryStream s(static_cast<uint32_t>(size));
    s.write(data + 1, static_cast<uint32_t>(size - 1));
    s.rewind();
    TerrainDecal d;
    if (!d.read(s, version) || !d.isValid()) return 0;

    FloatGrid g(33, 33, true);
    for (int32_t j = 0; j < 33; ++j)
        for (int32_t i = 0; i < 33; ++i) g.ref(i, j) = 2.0f * std::sin(0.3f * float(i)) + 0.1f * float(j);
    FuzzTerrain t(2, 2, 0, &g, 1.0f);
    for (TerrainPatch* p : t.patches) p->applyDecal(d, -1);
    for (int32_t k = 0; k < 3; ++k) {
        t.setSampleHeight(10 + 5 * k, 12, -1.0f);
        t.regionChanged(8 + 5 * k, 10, 12 + 5 * k, 14, true, k == 1, true);
    }

    MemoryStream out(1024);
    t.save(out);
    out.rewind();
    FuzzTerrain back(1, 1, 0, nullptr, 1.0f);
    if (back.readSection(out, false, 155) != TerrainReadError::None) __builtin_trap();
    for (std::size_t i = 0; i < t.patchRecords.size(); ++i) {
        const auto& a = t.patchRecords[i].decals;
        const auto& b = back.patchRecords[i].decals;
        if (a.size() != b.size()) __builtin_trap();
        for (std::size_t k = 0; k < a.size(); ++k)
            if (!(a[k] == b[k])) __builtin_trap();
    }
    return 0;
}
