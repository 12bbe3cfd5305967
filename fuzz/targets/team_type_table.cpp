// Reads the team type table from arbitrary bytes: a table that reads keeps its
// rules, answers its queries for every row and identifier, and writes back to
// the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/io/stream.h"
#include "units/tables/team_types.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    MemoryStream s(static_cast<uint32_t>(size + 1));
    if (size) s.write(data, static_cast<uint32_t>(size));
    s.rewind();
    std::vector<TeamTypeRow> rows;
    if (!readTeamTypeTable(s, rows)) return 0;
    if (!teamTypeRowsAreSound(rows)) __builtin_trap();
    MemoryStream out(static_cast<uint32_t>(size + 1));
    writeTeamTypeTable(out, rows);
    if (out.size() > size || std::memcmp(out.data(), data, out.size()) != 0) __builtin_trap();
    installTeamTypeTable(rows);
    for (uint32_t r = 0; r < rows.size() + 2; ++r) {
        if (teamTypeSoldierCount(r) > kTeamTypeSlots) __builtin_trap();
        if (teamTypeRowOfId(teamTypeIdOfRow(r)) >= rows.size()) __builtin_trap();
    }
    installTeamTypeTable({});
    return 0;
}
