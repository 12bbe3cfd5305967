// Reads a saved building from arbitrary bytes (the first byte picks the data
// version), asks the building read back the questions soldiers and weapons ask,
// writes it again and reads the copy: it must write the same bytes. The rest of
// the input then feeds the turn-start snapshot and the building journal records.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/io/stream.h"
#include "structures/building.h"
#include "structures/buildings/building_damage.h"

namespace {
constexpr int32_t kBuildingFuzzVersions[8] = {52, 53, 58, 59, 62, 76, 77, 155};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    const int32_t version = kBuildingFuzzVersions[data[0] & 7];
    MemoryStream s(static_cast<uint32_t>(size));
    s.write(data + 1, static_cast<uint32_t>(size - 1));
    s.seek(0, kSeekStart);
    std::unique_ptr<Building> b = Building::load(s, version, 3);
    if (b) {
        volatile float sink = b->topHeight(true, true) + float(b->storeyAtHeight(true, b->baseHeight() + 3.0f));
        Vec3 p = b->gridTransform(float(b->gridSizeX) / 2, float(b->gridSizeY) / 2, 1.0f);
        sink = sink + (b->containsPointAtStorey(p, true) ? 1.0f : 0.0f);
        std::vector<CellSpot> spots;
        for (int32_t storey = 0; storey < int32_t(b->storeys.size()); ++storey) {
            b->listStoreySpots(nullptr, storey, uint32_t(data[0]) >> 5, spots);
            const uint32_t node = b->interiorNode(storey, b->gridSizeX / 2, b->gridSizeY / 2);
            sink = sink + (b->isInteriorNodeFloor(node) ? 1.0f : 0.0f);
        }
        const Vec3 from = p + Vec3(30.0f, 1.0f, 0.0f);
        sink = sink + float(b->traceWalls(Line(from, p - from), true, nullptr, nullptr));
        (void)sink;
        MemoryStream first(1024), second(1024);
        b->save(first);
        first.seek(0, kSeekStart);
        std::unique_ptr<Building> copy = Building::load(first, kMapDataVersion, 3);
        if (!copy) std::abort();
        copy->save(second);
        if (second.size() != first.size()) std::abort();
        for (uint32_t i = 0; i < first.size(); ++i)
            if (first.data()[i] != second.data()[i]) std::abort();
        // What is left feeds the snapshot and the journal records of this building.
        std::vector<Building*> list{b.get()};
        BuildingDamageEvents quiet;
        for (int i = 0; i < 8 && s.remaining() > 0; ++i) {
            uint8_t kind = 0;
            if (!readU8(s, kind)) break;
            switch (kind % 4) {
                case 0:
                    if (!readBuildingSnapshot(s, list)) i = 8;
                    break;
                case 1: {
                    BuildingStateRecord r;
                    if (readBuildingStateRecord(s, r)) b->applyStateRecord(r, quiet);
                    break;
                }
                case 2: {
                    WallBlownRecord r;
                    if (readWallBlownRecord(s, r)) b->applyWallBlownRecord(r, quiet);
                    break;
                }
                default: {
                    WallDamageRecord r;
                    if (readWallDamageRecord(s, r)) b->applyWallDamageRecord(r);
                    break;
                }
            }
        }
    }
    return 0;
}
