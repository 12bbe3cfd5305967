// Reads a thrown grenade's saved form from arbitrary bytes (the first byte
// picks the data version); what reads must save and read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/io/stream.h"
#include "stream_bytes.h"
#include "units/id_registry.h"
#include "weapons/grenades/thrown_grenade.h"

namespace {
constexpr uint32_t kThrownFuzzVersions[4] = {27, 41, 100, 155};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) return 0;
    clearAllIdRegistries();
    MemoryStream in{uint32_t(size)};
    in.write(data + 1, uint32_t(size - 1));
    in.rewind();
    {
        ThrownGrenade g;
        if (!g.load(in, kThrownFuzzVersions[data[0] & 3])) {
            clearAllIdRegistries();
            return 0;
        }
        MemoryStream first(128);
        g.save(first);
        first.rewind();
        ThrownGrenade again;
        if (!again.load(first, 155)) std::abort();
        MemoryStream second(128);
        again.save(second);
        if (!holdsBytes(second, first.data(), first.size())) std::abort();
    }
    clearAllIdRegistries();
    return 0;
}
