// Reads the organisation tables (the formation templates, option groups and
// purchase lists a force is bought from) from arbitrary bytes: on inputs whose
// first byte is odd through the game's own loader, as the data folder's file
// read by the resource manager, otherwise straight from the stream. Tables that
// read must write bytes that read back to the same writing. Installed, every
// template a list names is expanded into the roster record a purchase starts
// from, which must stay within the elements a template may field.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/io/file_path.h"
#include "core/io/resource_manager.h"
#include "core/io/stream.h"
#include "scenario/forces/new_records.h"
#include "scenario/forces/organisation_tables.h"
#include "stream_bytes.h"

namespace {

uint64_t elementsOf(const RosterRecord& r) {
    uint64_t n = 1;
    for (const auto& c : r.children) n += elementsOf(*c);
    return n;
}

// The tables file in a folder of this process's own, written anew for each input.
const std::string& tablesFile() {
    static const std::string path = [] {
        char folder[] = "/tmp/brov-fuzz-organisation-XXXXXX";
        if (!mkdtemp(folder)) std::abort();
        return std::string(folder) + "/" + kOrganisationTablesFileName;
    }();
    return path;
}

bool loadThroughTheResources(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(tablesFile().c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    ResourceManager resources;
    resources.registerResource(kOrganisationTablesFileName, ResourceEntry{FilePath(tablesFile()), 0, uint32_t(size)});
    return loadOrganisationTables(resources);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    OrganisationTables tables;
    if (data[0] & 1) {
        forgetOrganisationTables();
        if (!loadThroughTheResources(data + 1, size - 1)) return 0;
        tables = organisationTables();
    } else {
        MemoryStream s{uint32_t(size)};
        s.write(data + 1, uint32_t(size - 1));
        s.rewind();
        if (!readOrganisationTables(s, tables)) {
            if (!tables.templates.empty() || !tables.lists.empty()) __builtin_trap();  // refused whole
            return 0;
        }
        installOrganisationTables(tables);
    }
    MemoryStream first(1024);
    writeOrganisationTables(first, tables);
    first.rewind();
    OrganisationTables back;
    if (!readOrganisationTables(first, back)) __builtin_trap();
    MemoryStream second(1024);
    writeOrganisationTables(second, back);
    if (!holdsBytes(second, first.data(), first.size())) __builtin_trap();

    for (const FormationList& l : organisationTables().lists)
        for (const FormationListEntry& e : l.entries) {
            const uint32_t row = templateRowOfId(e.templateId);
            const std::unique_ptr<RosterRecord> r = expandTemplate(row, l.nation, l.branchCode);
            if (!r || elementsOf(*r) > kMaxTemplateElements) __builtin_trap();
        }
    forgetOrganisationTables();
    return 0;
}
