// The map's edit records (tile terrain 95, tile restore 92, crater 91, tree fall 94,
// obstacle state 87) as a journal queue from the other player: read, then applied
// in order to a small battle map with three wall pieces. Nothing may touch the map
// outside its grids or its obstacle list, and the map must stay finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "core/io/stream.h"
#include "journal/battle_environment.h"
#include "journal/event_journal.h"
#include "journal/map_edit_records.h"
#include "map/battle_map.h"
#include "map/obstacles/linear_obstacle.h"
#include "map/map_random.h"
#include "map/terrain/terrain_types.h"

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
        MapRandom random(3);
        for (int i = 0; i < 3; ++i)
            m->obstacles.push_back(std::make_unique<LinearObstacle>(
                0, 0, 6, 1, false, 0, Vec3(10.0f + float(i) * LinearObstacle::kSubSquare, 10, 0), 1, random));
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
    if (map->obstacles.size() != 3) std::abort();
    for (const auto& p : map->obstacles) {
        if (p->destroyed > 1) std::abort();
        p->destroyed = 0;  // every input starts with the pieces standing
    }
    EventJournal::reset();
    return 0;
}
