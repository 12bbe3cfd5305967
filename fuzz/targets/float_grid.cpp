// Reads a float grid from arbitrary bytes, writes it back and checks that the
// written bytes are exactly the ones read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/io/stream.h"
#include "map/terrain/float_grid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    MemoryStream s(static_cast<uint32_t>(size) + 1);
    s.write(data, static_cast<uint32_t>(size));
    s.rewind();
    FloatGrid g;
    if (!g.read(s)) return 0;
    volatile float sink = g.at(0, 0) + g.at(-1, 5) + g.at(g.width() - 1, g.height() - 1);
    (void)sink;
    const uint32_t used = s.tell();
    MemoryStream out(used + 1);
    g.write(out);
    if (out.size() != used || std::memcmp(out.data(), data, used) != 0) std::abort();
    return 0;
}
