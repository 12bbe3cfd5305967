// Reads a projectile's saved record from arbitrary bytes (the first byte picks
// the data version), writes it back in the same version and reads that again:
// the second writing must equal the first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/io/stream.h"
#include "stream_bytes.h"
#include "units/id_registry.h"
#include "weapons/projectile.h"

namespace {
constexpr uint32_t kProjectileFuzzVersions[4] = {36, 37, 89, 155};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    clearAllIdRegistries();
    const uint32_t version = kProjectileFuzzVersions[data[0] & 3];
    MemoryStream in{uint32_t(size)};
    in.write(data + 1, uint32_t(size - 1));
    in.rewind();
    {
        Projectile p;
        if (p.load(in, version)) {
            p.resolveLinks();
            MemoryStream first(256);
            p.save(first, version);
            first.rewind();
            Projectile q;
            if (!q.load(first, version)) std::abort();
            MemoryStream second(256);
            q.save(second, version);
            if (!holdsBytes(second, first.data(), first.size())) std::abort();
        }
    }
    clearAllIdRegistries();
    return 0;
}
