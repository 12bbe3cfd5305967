// Reads a mission block from arbitrary bytes (the first byte picks the data
// version); a mission that reads answers its getters, changes its ground, and is
// written again and read back the same.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/io/stream.h"
#include "scenario/content_modules.h"
#include "map/map_random.h"
#include "scenario/mission_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const int32_t versions[8] = {0, 40, 45, 118, 126, 132, 133, 155};
    const int32_t version = versions[data[0] & 7];
    MemoryStream s(static_cast<uint32_t>(size));
    s.write(data + 1, static_cast<uint32_t>(size - 1));
    s.rewind();
    auto m = std::make_unique<MissionData>();
    MapRandom extraTime(data[0]);
    if (m->read(s, version, (data[0] & 8) != 0, (data[0] & 16) != 0 ? &extraTime : nullptr) != MissionReadResult::Ok)
        return 0;
    volatile float sink = m->visibility(true) + m->combinedEffectFactor() + m->groundFactor(true) +
                          m->cloudCover(nullptr) + float(m->groundAdjustedValue(7, 2));
    (void)sink;
    ModuleRequirements req;
    m->collectModuleRequirements(req);
    m->shiftObjectives(-3, 5);
    MemoryStream out(1024);
    m->write(out);
    out.rewind();
    auto again = std::make_unique<MissionData>();
    if (again->read(out, 155, false, nullptr) != MissionReadResult::Ok) __builtin_trap();
    if (again->objectives[1][14].area != m->objectives[1][14].area || again->weather != m->weather)
        __builtin_trap();
    m->updateGroundCondition(3600000);
    if (m->groundCondition < 0 || m->groundCondition > 8) __builtin_trap();
    return 0;
}
