// The battle map of a saved game comes from the other player. The first byte picks
// the data version whose layout is read; the rest is the section. A refused
// section must fail cleanly; a map built from an accepted one must answer the
// usual questions about its tiles, cells, links and pieces, and must write a
// section that reads back and writes the very same bytes again.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/io/stream.h"
#include "map/battle_map.h"
#include "stream_bytes.h"

namespace {

constexpr uint32_t kVersions[] = {157, 156, 140, 139, 129, 128, 119, 118, 97, 96, 85, 84, 70, 69};

void askTheMap(BattleMap& m) {
    volatile float sink = 0.0f;
    const float w = m.mapWidth, h = m.mapHeight;
    const Vec3 points[] = {Vec3(0.0f, 0.0f, 0.0f), Vec3(w * 0.5f, h * 0.25f, 3.0f), Vec3(w - 0.1f, h - 0.1f, 1.0f),
                           Vec3(-40.0f, 1e9f, 0.0f)};
    for (const Vec3& p : points) {
        MapCell& c = m.cellAt(p);
        Vec3 at;
        c.position(m, at);
        sink = sink + at.z + m.groundHeightAt(p.x, p.y) + c.coverFactor(m);
        for (uint32_t o = 0; o < 8; ++o) sink = sink + m.terrainCoverAt(o, 1, p.x, p.y);
        Vec3 q = p;
        sink = sink + (m.placeOnSurface(q) ? 1.0f : 0.0f) + q.z;
    }
    uint32_t links = 0;
    for (const MapCell& c : m.cellGrid.cells) {
        sink = sink + float(c.terrainRow(m)) + (c.isPassable(m, 0) ? 1.0f : 0.0f);
        for (uint32_t k = 0; k < c.linkCount() && links < 4096; ++k, ++links) {
            Vec3 at;
            m.cellGrid[c.links[k].neighbour].position(m, at);
            sink = sink + at.x;
        }
        sink = sink + float(m.zoneOfCell(c, 0) + m.zoneOfCell(c, 1));
    }
    const Line across(Vec3(0.0f, 0.0f, 2.0f), Vec3(w, h, 2.0f));
    for (const auto& p : m.obstacles)
        sink = sink + p->passFactor(across, true, false, nullptr) + (p->containsPoint(p->position, true) ? 1.0f : 0.0f);
    m.resolveCellBuildings();
    (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const uint32_t version = kVersions[data[0] % (sizeof(kVersions) / sizeof(kVersions[0]))];
    MemoryStream in{uint32_t(size)};
    in.write(data + 1, uint32_t(size - 1));
    in.rewind();
    std::unique_ptr<BattleMap> map = BattleMap::readSaved(in, version);
    if (!map) return 0;
    askTheMap(*map);

    MemoryStream first(1 << 12);
    map->save(first);
    first.rewind();
    MapSectionError why = MapSectionError::None;
    std::unique_ptr<BattleMap> again = BattleMap::readSaved(first, kVersions[0], &why);
    if (!again || first.remaining() != 0) __builtin_trap();
    MemoryStream second(first.size());
    again->save(second);
    if (!holdsBytes(second, first.data(), first.size())) __builtin_trap();
    return 0;
}
