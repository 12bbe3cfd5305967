// Saved obstacle pieces come from saved games and peers: any bytes must give a
// clean verdict, and the pieces made must link and write again.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/io/stream.h"
#include "map/obstacles/linear_obstacle.h"
#include "map/map_random.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return 0;
    MemoryStream in{uint32_t(size + 1)};
    if (size) in.write(data, uint32_t(size));
    in.seek(0, kSeekStart);
    MapRandom random(11);
    std::vector<std::unique_ptr<LinearObstacle>> pieces;
    while (in.remaining() && pieces.size() < 64) {
        auto p = LinearObstacle::read(in, random);
        if (!p) break;
        if (p->kind >= kLinearObstacleKinds || p->shape >= kObstacleShapes || p->rotation > 3) __builtin_trap();
        pieces.push_back(std::move(p));
    }
    std::vector<LinearObstacle*> all;
    for (auto& p : pieces) all.push_back(p.get());
    for (auto* p : all) {
        p->linkNeighbours(all, 1.0f);
        MemoryStream out(128);
        p->save(out);
    }
    return 0;
}
