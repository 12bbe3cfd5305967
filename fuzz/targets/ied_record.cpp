// Reads saved IEDs and state records from arbitrary bytes (the first byte picks
// the data version and the play mode): a charge that reads keeps its outcome
// and type through a save, and a state record is read whole or refused.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/io/stream.h"
#include "field_works_fuzz_map.h"
#include "structures/fieldworks/ied.h"

namespace {
constexpr uint32_t kIedFuzzVersions[4] = {83, 113, 156, 157};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    fieldWorksFuzzMap();
    FieldWorksFuzzHost host;
    const uint32_t version = kIedFuzzVersions[data[0] & 3];
    const uint32_t mode = (data[0] & 4) ? 4u : 0u;
    const bool states = (data[0] & 8) != 0;
    MemoryStream s(static_cast<uint32_t>(size));
    s.write(data + 1, static_cast<uint32_t>(size - 1));
    s.rewind();
    std::vector<std::unique_ptr<Ied>> kept;
    for (int i = 0; i < 16; ++i) {
        if (states && !kept.empty()) {
            const uint32_t before = s.remaining();
            if (!readIedStateById(s, mode, version)) break;
            if (s.remaining() >= before) std::abort();
            for (const auto& k : kept)
                if (!std::isfinite(k->position.x)) std::abort();
            continue;
        }
        std::unique_ptr<Ied> ied = Ied::read(s, version);
        if (!ied) break;
        if (uint32_t(ied->outcome) > 3 || ied->type > 1 || !std::isfinite(ied->position.x)) std::abort();
        MemoryStream out(128);
        ied->save(out, 157);
        out.rewind();
        std::unique_ptr<Ied> back = Ied::read(out, 157);
        if (!back || back->outcome != ied->outcome || back->type != ied->type || back->detected != ied->detected)
            std::abort();
        back.reset();
        kept.push_back(std::move(ied));
    }
    return 0;
}
