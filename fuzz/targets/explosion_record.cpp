// Reads an explosion journal body from arbitrary bytes; what reads must write
// back to the same bytes and read again to the same values.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/io/stream.h"
#include "stream_bytes.h"
#include "weapons/blast/explosion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    MemoryStream in{uint32_t(size + 1)};
    if (size) in.write(data, uint32_t(size));
    in.rewind();
    ExplosionRecord record;
    if (!readExplosionBody(record, in)) return 0;
    if (!std::isfinite(record.size) || record.size < 0.0f || record.chargeMass < 0.0f) std::abort();
    MemoryStream out(64);
    writeExplosionBody(record, out);
    if (!holdsBytes(out, data, 25)) std::abort();
    out.rewind();
    ExplosionRecord again;
    if (!readExplosionBody(again, out) || again.kind != record.kind) std::abort();
    return 0;
}
