// Archive directories are outside input: any bytes must give a clean verdict.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/io/resource_manager.h"
#include "core/io/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    MemoryStream in{uint32_t(size)};
    if (size) in.write(data, uint32_t(size));
    in.seek(0, kSeekStart);
    int32_t count = 0;
    std::vector<ArchiveRecord> records;
    if (parseArchiveDirectory(in, size, count, records) && count > 0) {
        // What registration relies on: one record more than members, ascending, inside the file.
        if (records.size() != size_t(count) + 1) __builtin_trap();
        for (size_t i = 0; i + 1 < records.size(); ++i)
            if (records[i].offset > records[i + 1].offset) __builtin_trap();
        if (uint64_t(records.back().offset) > size) __builtin_trap();
    }
    return 0;
}
