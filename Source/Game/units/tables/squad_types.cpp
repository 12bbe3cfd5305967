/*
 * Holds the program's one table of squad types, moves it to and from a stream and answers lookups
 * by row or identifier. The first call of squadTypeTable tries to load the file through the
 * current resource manager; two built-in rows serve until a table is installed. A table read from
 * a stream is checked whole before it is handed on, so a failed load leaves the present rows in
 * place. Team numbers in a row are resolved by the team type table.
 */
#include "units/tables/squad_types.h"

#include "core/io/resource_manager.h"
#include "core/io/stream.h"
#include "units/tables/team_types.h"

namespace {
constexpr uint32_t kSquadTypeTag = 0x50595453u;  // "STYP"
constexpr uint32_t kMostSquadTypeRows = 4096;
// Must match the number of values written and read per row, since the size check counts 4 bytes
// for each.
constexpr uint32_t kSquadTypeColumns = 10;

std::vector<SquadTypeRow> fallbackSquadTypes() {
    std::vector<SquadTypeRow> rows(2);
    // Row 1 has to exist, because squadTypeRowOfId answers 1 for an unknown identifier.
    rows[1] = SquadTypeRow{1, 2, 2076, 2305, 0, 0, 0, {513, 59, 1134}};
    return rows;
}

struct SquadTypeStore {
    std::vector<SquadTypeRow> rows = fallbackSquadTypes();
    bool tried = false;
};
SquadTypeStore& squadTypeStore() {
    static SquadTypeStore store;
    return store;
}
}  // namespace

void writeSquadTypeTable(Stream& s, const std::vector<SquadTypeRow>& rows) {
    writeU32(s, kSquadTypeTag);
    writeU32(s, uint32_t(rows.size()));
    for (const SquadTypeRow& r : rows)
        writeValues(s, r.index, r.typeId, r.nameText, r.kindWord, r.nameC, r.nameD, r.splitAtStart, r.teamTypes[0],
                    r.teamTypes[1], r.teamTypes[2]);
}

bool squadTypeRowsAreSound(const std::vector<SquadTypeRow>& rows) {
    if (rows.size() < 2) return false;
    const SquadTypeRow& empty = rows[0];
    if (empty.typeId != 0 || empty.teamTypes[0] != 0 || empty.teamTypes[1] != 0 || empty.teamTypes[2] != 0)
        return false;
    uint32_t lastId = 0;
    for (uint32_t i = 1; i < rows.size(); ++i) {
        const SquadTypeRow& r = rows[i];
        // Starting from 0 and demanding a rise rules out identifier 0 and duplicates at once: 2,
        // 5, 5 fails at the third.
        if (r.index != i || r.typeId <= lastId) return false;
        lastId = r.typeId;
        if (r.teamTypes[0] == 0 || r.teamTypes[1] == 0) return false;
        for (uint32_t t : r.teamTypes)
            if (t >= kTeamTypeRowCount) return false;
    }
    return true;
}

bool readSquadTypeTable(Stream& s, std::vector<SquadTypeRow>& rows) {
    rows.clear();
    uint32_t tag = 0, count = 0;
    if (!readU32(s, tag) || !readU32(s, count) || tag != kSquadTypeTag) return false;
    // Tested before the rows are allocated, so a damaged count cannot claim memory the stream has
    // no data for. A row takes 40 bytes, so 320 rows need 12800.
    if (count > kMostSquadTypeRows || uint64_t(count) * kSquadTypeColumns * 4 > s.remaining()) return false;
    std::vector<SquadTypeRow> read(count);
    for (SquadTypeRow& r : read)
        if (!readValues(s, r.index, r.typeId, r.nameText, r.kindWord, r.nameC, r.nameD, r.splitAtStart,
                        r.teamTypes[0], r.teamTypes[1], r.teamTypes[2]))
            return false;
    if (!squadTypeRowsAreSound(read)) return false;
    rows = std::move(read);
    return true;
}

bool loadSquadTypeTable(ResourceManager& resources) {
    MemoryStream s(1);
    std::vector<SquadTypeRow> rows;
    if (!resources.readWhole(kSquadTypeFileName, s, true)) return false;
    s.rewind();
    if (!readSquadTypeTable(s, rows)) return false;
    installSquadTypeTable(std::move(rows));
    return true;
}

void installSquadTypeTable(std::vector<SquadTypeRow> rows) {
    SquadTypeStore& store = squadTypeStore();
    store.rows = rows.empty() ? fallbackSquadTypes() : std::move(rows);
    // Keeps a later squadTypeTable call from replacing an installed table with the one in the
    // file.
    store.tried = true;
}

const std::vector<SquadTypeRow>& squadTypeTable() {
    SquadTypeStore& store = squadTypeStore();
    if (!store.tried) {
        // Set before loading, so a missing or damaged file is not tried again on each lookup.
        // Installing another table changes the vector returned here, so references to its rows
        // must not be kept across that.
        store.tried = true;
        if (ResourceManager* resources = ResourceManager::current()) loadSquadTypeTable(*resources);
    }
    return store.rows;
}

const SquadTypeRow& squadTypeRow(uint32_t row) {
    const std::vector<SquadTypeRow>& rows = squadTypeTable();
    // Without a table (no data set at hand) a row read from a file names nothing.
    static const SquadTypeRow kNoRow{};
    if (rows.empty()) return kNoRow;
    return rows[row < rows.size() ? row : 0];
}

uint32_t squadTypeRowOfId(uint32_t typeId) {
    const std::vector<SquadTypeRow>& rows = squadTypeTable();
    // The search includes row 0, so identifier 0 finds the empty row and not the fallback of 1.
    for (uint32_t i = 0; i < rows.size(); ++i)
        if (rows[i].typeId == typeId) return i;
    return 1;
}

uint32_t squadTypeTeamCount(uint32_t row) {
    const SquadTypeRow& r = squadTypeRow(row);
    // Row 0 has no teams and gives 0; the built-in row 1 has its third team set and gives 3.
    return r.teamTypes[0] == 0 ? 0 : r.teamTypes[2] != 0 ? 3 : 2;
}

UnitNameRecord squadTypeNameRecord(uint32_t row) {
    const SquadTypeRow& r = squadTypeRow(row);
    UnitNameRecord n;
    n.nameText = r.nameText;
    n.kindWord = r.kindWord;
    return n;
}

void squadTypeModuleCodes(uint32_t row, std::vector<uint8_t>& out) {
    const SquadTypeRow& r = squadTypeRow(row);
    for (uint32_t team : r.teamTypes)
        if (team != 0) teamTypeModuleCodes(team, out);
}
