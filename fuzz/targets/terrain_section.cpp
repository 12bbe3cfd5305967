// Reads a saved terrain section from arbitrary bytes (the first byte picks the data
// version gates), then asks the terrain built from it the usual ground questions
// and writes it back. A bad section must fail cleanly; a good one must answer.
#include <cstddef>
#include <cstdint>

#include "core/io/stream.h"
#include "map/terrain/terrain.h"

namespace {
struct FuzzTerrain : Terrain {
    FuzzTerrain() = default;
    void buildMinimap() override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const uint8_t mode = data[0];
    MemoryStream s(static_cast<uint32_t>(size));
    s.write(data + 1, static_cast<uint32_t>(size - 1));
    s.rewind();
    FuzzTerrain t;
    const int32_t version = (mode & 1) ? 30 : 155;
    if (t.readSection(s, (mode & 2) != 0, version) != TerrainReadError::None) return 0;
    volatile float sink = t.heightAt(3.5f, 7.25f) + t.heightAt(-100.0f, 1e9f);
    Vec3 p;
    sink = sink + (t.intersectSegment(Line(Vec3(-5.0f, 2.0f, 50.0f), Vec3(40.0f, 30.0f, -60.0f)), p, true) ? p.z : 0.0f);
    sink = sink + (t.segmentHitsGround(Line(Vec3(1.0f, 1.0f, 20.0f), Vec3(3.0f, 2.0f, -30.0f)), p) ? p.z : 0.0f);
    (void)sink;
    MemoryStream out(1024);
    t.save(out);
    return 0;
}
