// Reads a projectile launch journal body from arbitrary bytes; what reads must
// write back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/io/stream.h"
#include "stream_bytes.h"
#include "weapons/ammunition_table.h"
#include "weapons/weapon_journal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    MemoryStream in{uint32_t(size + 1)};
    if (size) in.write(data, uint32_t(size));
    in.rewind();
    ProjectileLaunchRecord record;
    if (!readProjectileLaunchBody(record, in)) return 0;
    if (!launchableAmmunitionRow(record.ammunitionType)) std::abort();
    MemoryStream out(64);
    writeProjectileLaunchBody(record, out);
    if (out.size() > size || !holdsBytes(out, data, out.size())) std::abort();
    return 0;
}
