// Reads a scenario header from arbitrary bytes (the first byte picks the data
// version and the layout flag); a header that reads is written again and must
// read back the same.
#include <cstddef>
#include <cstdint>

#include "core/io/stream.h"
#include "scenario/scenario_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const int32_t versions[4] = {45, 118, 127, 155};
    const int32_t version = versions[data[0] & 3];
    const bool currentLayout = (data[0] & 4) != 0;
    MemoryStream s(static_cast<uint32_t>(size));
    s.write(data + 1, static_cast<uint32_t>(size - 1));
    s.rewind();
    ScenarioHeader h;
    if (h.read(s, version, currentLayout, (data[0] & 8) != 0) != HeaderReadResult::Ok) return 0;
    MemoryStream out(256);
    h.write(out);
    out.rewind();
    ScenarioHeader again;
    if (again.read(out, kScenarioDataVersion, false, true) != HeaderReadResult::Ok) __builtin_trap();
    // The month is one byte in today's layout: a file below version 46 may
    // hold one that does not fit, kept as read and written back cut to a byte.
    if (again.title != h.title || again.keywords != h.keywords || again.month != int8_t(h.month) ||
        again.groundCondition != h.groundCondition || again.mapWidth != h.mapWidth)
        __builtin_trap();
    return 0;
}
