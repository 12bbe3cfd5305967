// The map's edit records (tile terrain 95, tile restore 92, crater 91, tree fall 94) as a
// journal queue from the other player: read, then applied in order to a small
// battle map. Nothing may touch the map outside its grids, and the map must stay
// finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "core/stream.h"
#include "journal/battle_environment.h"
#include "journal/event_journal.h"
#include "journal/map_edit_records.h"
#include "map/battle_map.h"
#include "map/terrain_types.h"

namespace {
class FuzzEnvironment : public BattleEnvironment {};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    static FuzzEnvironment env;
    installBattleEnvironment(&env);
    env.setLoadedDataVersion(kNewestDataVersion);
    static BattleMap* map = [] {
        auto* m = new BattleMap(2, 2, nullptr);
        for (int32_t cy = 0; cy < m->cellRows; ++cy)
            for (int32_t cx = 0; cx < m->cellsPerRow; ++cx) m->fillSquare(cx, cy, (cx + cy) & 1 ? 20u : 11u);
        m->cellGrid.createSquareCells();
        for (float x : {5.0f, 20.5f}) {
            auto t = std::make_unique<MapTree>();
            t->position = Vec3(x, 12.0f, 0.0f);
            m->trees.push_back(std::move(t));
        }
        return m;
    }();
    currentMap = map;
    EventJournal::reset();
    MemoryStream in(static_cast<uint32_t>(size));
    in.write(data, uint32_t(size));
    in.rewind();
    EventJournal::readCurrent(in, true);
    for (const RecordPtr& r : currentEventQueue) r->apply(r->time, 0xFFFFFF);
    for (int32_t y = 0; y < map->samplesY; ++y)
        for (int32_t x = 0; x < map->samplesX; ++x)
            if (!std::isfinite(map->sampleHeight(x, y))) std::abort();
    for (const MapTile& t : map->tiles)
        if (t.terrain >= kTerrainTypeCount) std::abort();
    for (const auto& t : map->trees)
        if (!(t->fallFraction >= 0.0f && t->fallFraction <= 1.0f)) std::abort();
    EventJournal::reset();
    return 0;
}
