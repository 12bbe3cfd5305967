// Reads saved fortifications and network state records from arbitrary bytes
// (the first byte picks the data version): a fortification that reads holds a
// kind of the table and wire directions 0..7, lays its pieces into its cell,
// and writes itself back into a record that reads the same. The state reader
// applies what it accepts to the last good fortification.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "core/io/stream.h"
#include "field_works_fuzz_map.h"
#include "structures/fieldworks/fortification.h"
#include "structures/fieldworks/trench.h"

namespace {
constexpr uint32_t kFortFuzzVersions[4] = {49, 83, 113, 157};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    fieldWorksFuzzMap();
    FieldWorksFuzzHost host;
    const uint32_t version = kFortFuzzVersions[data[0] & 3];
    const bool states = (data[0] & 4) != 0;
    MemoryStream s(static_cast<uint32_t>(size));
    s.write(data + 1, static_cast<uint32_t>(size - 1));
    s.rewind();
    std::unique_ptr<Fortification> last;
    for (int i = 0; i < 16; ++i) {
        if (states && last) {
            if (!readFortificationState(s, last.get())) break;
            if (!std::isfinite(last->position.x) || !std::isfinite(last->orientation.w) || last->wireEnds[0] > 7)
                std::abort();
            continue;
        }
        std::unique_ptr<Fortification> f = Fortification::read(s, version);
        if (!f) break;
        if (f->kind >= kFortificationKindCount || f->wireEnds[0] > 7 || f->wireEnds[1] > 7 ||
            !std::isfinite(f->position.x) || !std::isfinite(f->pieceHeights[0]))
            std::abort();
        for (uint32_t k = 0; k < f->pieceCount(); ++k) {
            const Fortification::Piece p = f->piece(k);
            if (p.model > 1) std::abort();
        }
        MemoryStream out(256);
        f->save(out);
        out.rewind();
        std::unique_ptr<Fortification> back = Fortification::read(out, 157);
        if (!back || back->kind != f->kind || back->wireEnds[0] != f->wireEnds[0] || back->revealed != f->revealed)
            std::abort();
        last = std::move(f);
    }
    last.reset();
    host.keptTrenches.clear();
    return 0;
}
