// Reads saved minefields and state records from arbitrary bytes (the first byte
// picks the data version and the play mode): a field that reads holds a type of
// the table, a state 0..2 and counts its bit fields allow, keeps them through a
// save, and a state record is read whole or refused.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/io/stream.h"
#include "field_works_fuzz_map.h"
#include "structures/fieldworks/minefield.h"

namespace {
constexpr uint32_t kMineFuzzVersions[4] = {83, 113, 156, 157};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    fieldWorksFuzzMap();
    FieldWorksFuzzHost host;
    const uint32_t version = kMineFuzzVersions[data[0] & 3];
    const uint32_t mode = (data[0] & 4) ? 4u : 0u;
    const bool states = (data[0] & 8) != 0;
    MemoryStream s(static_cast<uint32_t>(size));
    s.write(data + 1, static_cast<uint32_t>(size - 1));
    s.rewind();
    std::vector<std::unique_ptr<Minefield>> kept;
    for (int i = 0; i < 16; ++i) {
        if (states && !kept.empty()) {
            const uint32_t before = s.remaining();
            if (!readMinefieldStateById(s, mode)) break;
            if (s.remaining() >= before) std::abort();
            continue;
        }
        std::unique_ptr<Minefield> m = Minefield::read(s, version);
        if (!m) break;
        if (m->type >= kMinefieldTypeCount || uint32_t(m->fieldState) > 2 || m->apMines > 127 || m->atMines > 127 ||
            m->largeCharges > 3 || m->clearingWork < 0 || !std::isfinite(m->position.x))
            std::abort();
        m->addClearingWork(1000);
        MemoryStream out(128);
        m->save(out);
        out.rewind();
        std::unique_ptr<Minefield> back = Minefield::read(out, 157);
        if (!back || back->type != m->type || back->apMines != m->apMines || back->fieldState != m->fieldState ||
            back->clearingWork != m->clearingWork)
            std::abort();
        back.reset();
        kept.push_back(std::move(m));
    }
    return 0;
}
