// Reads a saved bridge from arbitrary bytes (the first byte picks the data
// version), asks it for its deck and route keys, writes it again and reads the
// copy: it must write the same bytes. What follows feeds the journal record of a
// bridge's fall.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/io/stream.h"
#include "structures/bridge.h"

namespace {
constexpr int32_t kBridgeFuzzVersions[4] = {74, 82, 95, 155};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 12)) return 0;
    const int32_t version = kBridgeFuzzVersions[data[0] & 3];
    MemoryStream s(static_cast<uint32_t>(size));
    s.write(data + 1, static_cast<uint32_t>(size - 1));
    s.seek(0, kSeekStart);
    std::unique_ptr<Bridge> b = Bridge::load(s, version);
    if (b) {
        if (b->kind >= kBridgeKindCount || b->cellCount < 1) std::abort();
        Vec3 p = b->localToWorld(b->row().length / 2, b->row().width / 2);
        volatile float sink = b->deckHeightAt(p, true) ? p.z : 0.0f;
        float x = 0.0f, y = 0.0f;
        b->worldToLocal(p + Vec3(5000.0f, -5000.0f, 0.0f), x, y);
        if (x < 0.0f || x > b->row().length || y < 0.0f || y > b->row().width) std::abort();
        const uint32_t key = b->routeKey(x, y);
        if ((key >> 20 & 0x3FFu) != (b->index & 0x3FFu)) std::abort();
        sink = sink + float(b->cellAtLocal(x, y));
        (void)sink;
        MemoryStream first(256), second(256);
        b->save(first);
        first.seek(0, kSeekStart);
        std::unique_ptr<Bridge> copy = Bridge::load(first, kMapDataVersion);
        if (!copy) std::abort();
        copy->save(second);
        if (second.size() != first.size()) std::abort();
        for (uint32_t i = 0; i < first.size(); ++i)
            if (first.data()[i] != second.data()[i]) std::abort();
    }
    uint16_t index = 0;
    bool destroyed = false;
    while (readBridgeRecord(s, index, destroyed)) {
        if (index > 0x7FFF) std::abort();
    }
    return 0;
}
