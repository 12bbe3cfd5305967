// Reads saved trenches from arbitrary bytes: a trench that reads must hold a
// shape of the table, turns 0..3 (or none yet), a side 0..2 and a finite position, ask its
// surface and terrain, and write itself back into the same record.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "core/io/stream.h"
#include "field_works_fuzz_map.h"
#include "structures/fieldworks/trench.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    fieldWorksFuzzMap();
    FieldWorksFuzzHost host;
    MemoryStream s(static_cast<uint32_t>(size) + 1);
    s.write(data, static_cast<uint32_t>(size));
    s.rewind();
    for (int i = 0; i < 16; ++i) {
        std::unique_ptr<Trench> t = Trench::read(s);
        if (!t) break;
        if (t->variant >= kTrenchShapeCount || (t->quarterTurns > 3 && t->quarterTurns != Trench::kTurnsUnset) ||
            t->side > 2 || !std::isfinite(t->position.x))
            std::abort();
        float h = 0.0f;
        volatile bool any = t->surfaceHeightAt(t->position.x, -t->position.y, h);
        (void)any;
        for (int32_t k = 0; k < 8; ++k)
            if (t->tileTerrain(k, 7 - k) > 108) std::abort();
        MemoryStream out(128);
        t->save(out);
        out.rewind();
        std::unique_ptr<Trench> back = Trench::read(out);
        if (!back || back->variant != t->variant || back->quarterTurns != t->quarterTurns ||
            back->spottedTime != t->spottedTime || back->side != t->side)
            std::abort();
    }
    return 0;
}
