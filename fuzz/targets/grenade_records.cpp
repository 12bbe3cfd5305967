// Reads thrown-grenade journal bodies (records 55, 56 and 57, the first byte
// picks which) from arbitrary bytes; what reads must name a grenade row and
// write back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/io/stream.h"
#include "stream_bytes.h"
#include "weapons/items/grenade.h"
#include "weapons/weapon_journal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) return 0;
    const uint8_t which = data[0] % 3;
    const uint8_t* body = data + 1;
    const size_t length = size - 1;
    MemoryStream in{uint32_t(length + 1)};
    if (length) in.write(body, uint32_t(length));
    in.rewind();
    MemoryStream out(64);
    if (which == 0) {
        GrenadeThrowRecord r;
        if (!readGrenadeThrowBody(r, in)) return 0;
        if (r.grenadeType < 1 || r.grenadeType >= kGrenadeRows) std::abort();
        writeGrenadeThrowBody(r, out);
    } else if (which == 1) {
        GrenadeFlightRecord r;
        if (!readGrenadeFlightBody(r, in)) return 0;
        writeGrenadeFlightBody(r, out);
    } else {
        GrenadeEndRecord r;
        if (!readGrenadeEndBody(r, in)) return 0;
        writeGrenadeEndBody(r, out);
    }
    if (out.size() > length || !holdsBytes(out, body, out.size())) std::abort();
    return 0;
}
