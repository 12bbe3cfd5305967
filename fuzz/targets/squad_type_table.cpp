// Reads the squad type table from arbitrary bytes: a table that reads keeps its
// rules and writes back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/io/stream.h"
#include "units/tables/squad_types.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 18)) return 0;
    MemoryStream s(static_cast<uint32_t>(size + 1));
    if (size) s.write(data, static_cast<uint32_t>(size));
    s.rewind();
    std::vector<SquadTypeRow> rows;
    if (!readSquadTypeTable(s, rows)) return 0;
    if (!squadTypeRowsAreSound(rows)) __builtin_trap();
    MemoryStream out(static_cast<uint32_t>(size + 1));
    writeSquadTypeTable(out, rows);
    if (out.size() > size || std::memcmp(out.data(), data, out.size()) != 0) __builtin_trap();
    installSquadTypeTable(rows);
    for (uint32_t r = 0; r < rows.size() + 2; ++r)
        if (squadTypeTeamCount(r) > 3 || squadTypeRowOfId(squadTypeRow(r).typeId) >= rows.size()) __builtin_trap();
    installSquadTypeTable({});
    return 0;
}
