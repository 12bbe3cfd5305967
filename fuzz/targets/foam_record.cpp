// Foam ring records come from saved games, turn files and peers: any bytes must
// give a clean verdict, and a record that reads must replay (making journal
// foam on a water effect) and write back to the bytes it came from.
//
// Input: byte 0 picks the data version the file claims (older files hold no
// side byte); the rest is a run of records after their type byte.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/io/stream.h"
#include "engine/render/graphics_caps.h"
#include "journal/battle_environment.h"
#include "journal/foam_records.h"

namespace {

class OneSquare : public WaterSurface {
public:
    std::vector<WaterSquare> squares{{0, 0}};
    const std::vector<WaterSquare>* waterSquares() const override { return &squares; }
    float waterLevel() const override { return 0.5f; }
    void byteNormalAt(int32_t, int32_t, int8_t out[3]) const override { out[0] = out[1] = 0, out[2] = 127; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) return 0;
    static OneSquare surface;
    static const bool made = [] {
        registerFoamRecords();
        graphicsCaps.hasVertexShader = false;  // no driver: the effect keeps foam without a program
        waterEffect = std::make_unique<WaterEffect>("water_simple.vert", "water_simple.frag", &surface);
        return true;
    }();
    (void)made;
    battleEnv().setLoadedDataVersion(data[0] < 128 ? FoamRingRecord::kSideByteVersion - 1 : 155);
    MemoryStream in{uint32_t(size)};
    in.write(data + 1, uint32_t(size - 1));
    in.rewind();
    while (in.remaining()) {
        const uint32_t start = in.position();
        std::unique_ptr<EventRecord> r(EventJournal::createRecord(in, FoamRingRecord::kType));
        if (!r) break;
        const uint32_t used = in.position() - start;
        const FoamRecord foam = static_cast<FoamRingRecord&>(*r).foam;
        r->apply(foam.time, foam.time);
        if (waterEffect->foamParticles.size() > size_t(foamParticleCount(kMaxFoamSplashRadius))) __builtin_trap();
        for (const auto& p : waterEffect->foamParticles)
            if (p->fromJournal != 1) __builtin_trap();
        waterEffect->foamParticles.clear();
        // Written again, the record reads back to the same bytes (the side byte
        // is always written; an old file's record gains it).
        MemoryStream out(256);
        r->write(out);
        const uint32_t written = out.size() - 1;
        if (written != used + (battleEnv().loadedDataVersion() < FoamRingRecord::kSideByteVersion ? 1u : 0u))
            __builtin_trap();
        for (uint32_t i = 0; i < used; ++i)
            if (out.data()[1 + i] != data[1 + start + i]) __builtin_trap();
    }
    return 0;
}
