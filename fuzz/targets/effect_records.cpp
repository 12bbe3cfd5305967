// Fire, particle and puff journal records come from saved games, turn files
// and peers: any bytes must give a clean verdict, and whatever they make must
// step, grow and write again without fault. Byte 0 picks the reader: 0
// particles, 1 saved fires, 2 a puff record, 3 a run of journal records of
// fires started (after their type byte), each of which must write back to the
// bytes it came from.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/io/stream.h"
#include "engine/effects/effect_host.h"
#include "engine/effects/particles.h"
#include "journal/fire_records.h"

namespace {

// Owns what the readers and records make, so that the checks at the end of an input can step it
// and write it back. Its answers are constants apart from the random sequence, and a new host is
// made for each input, so the same bytes replay the same way.
class Host : public EffectHost {
public:
    std::vector<std::unique_ptr<GrowingPuff>> puffs;
    std::vector<std::unique_ptr<FireSprite>> fires;
    uint32_t state = 7;
    const FrameList* sheet(uint32_t) const override { return nullptr; }
    void adoptPuff(std::unique_ptr<GrowingPuff> p) override { puffs.push_back(std::move(p)); }
    void adoptFire(std::unique_ptr<FireSprite> f) override { fires.push_back(std::move(f)); }
    // The flash is destroyed on return, since only puffs and fires are stepped and written later.
    void adoptFlash(std::unique_ptr<PuffSprite>) override {}
    float ambientLightFactor() const override { return 0.7f; }
    uint32_t compareSideVisibility(const GameEntity*) const override { return 2; }
    uint32_t localSide() const override { return 0; }
    bool journalRecords() const override { return true; }
    void postPuffRecord(const PuffRecord&) override {}
    void wind(float& s, float& dx, float& dy) const override { s = 12.0f, dx = 0.6f, dy = -0.8f; }
    bool supportsFire(const Vec3&) const override { return false; }
    float groundHeightAt(float, float) const override { return 0.0f; }
    void addLight(const Vec3&, float) override {}
    float random01() override {
        state = state * 1664525u + 1013904223u;
        // Dropping the low 8 bits leaves 24, which a float holds exactly, so the result stays
        // below 1. From state 7 the first step gives 1025555898, shifted to 4006077, or about
        // 0.2388.
        return float(state >> 8) * (1.0f / 16777216.0f);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 4096) return 0;
    Host host;
    // Only the particle reader uses the version; the other kinds skip byte 1, so every body starts
    // at byte 2.
    const uint8_t kind = data[0] % 4, version = data[1];
    MemoryStream in{uint32_t(size)};
    in.write(data + 2, uint32_t(size - 2));
    in.seek(0, kSeekStart);
    if (kind == 0) {
        while (in.remaining() && readParticleEffect(host, in, version)) {
        }
    } else if (kind == 1) {
        while (in.remaining() && readFireSprite(host, in)) {
        }
    } else if (kind == 3) {
        // The process runs many inputs, and the static initialiser keeps the registration to the
        // first one that gets here.
        static const bool registered = [] {
            registerFireRecords();
            return true;
        }();
        (void)registered;
        // Applying a record takes no host argument, so the fire reaches this one through the
        // global.
        effectHost = &host;
        while (in.remaining()) {
            const uint32_t start = in.position();
            std::unique_ptr<EventRecord> r(EventJournal::createRecord(in, FireStartedRecord::kType));
            if (!r) break;
            const uint32_t used = in.position() - start;
            const size_t before = host.fires.size();
            r->apply(r->time, r->time);
            if (host.fires.size() != before + 1) __builtin_trap();
            MemoryStream out(128);
            r->write(out);
            // The written record has its type byte in front, which the input lacks: hence one byte
            // more here and the offset of 1 below.
            if (out.size() != used + 1) __builtin_trap();
            for (uint32_t i = 0; i < used; ++i)
                if (out.data()[1 + i] != data[2 + start + i]) __builtin_trap();
        }
        // The host is a local, so the global must not outlive it; a refused record breaks out of
        // the loop and still passes here.
        effectHost = nullptr;
    } else {
        PuffRecord r;
        // A short input leaves the remaining fields zero: 12 bytes in all give n = 10, the type
        // and 9 bytes of the position.
        const uint32_t n = std::min<uint32_t>(uint32_t(size - 2), 80);
        uint8_t raw[80] = {};
        std::memcpy(raw, data + 2, n);
        std::memcpy(&r.type, raw, 1);
        std::memcpy(&r.position, raw + 1, 12);
        std::memcpy(&r.velocity, raw + 13, 12);
        std::memcpy(&r.opacity, raw + 25, 4);
        std::memcpy(&r.side, raw + 29, 4);
        std::memcpy(&r.sheet, raw + 33, 4);
        std::memcpy(&r.lifeMs, raw + 37, 4);
        std::memcpy(&r.maxSize, raw + 41, 4);
        std::memcpy(&r.growthKind, raw + 45, 4);
        std::memcpy(&r.delayMs, raw + 49, 4);
        const bool made = applyPuffRecord(host, r);
        // The host starts empty, so the verdict must match whether exactly one puff was adopted.
        if (made != (host.puffs.size() == 1)) __builtin_trap();
    }
    // What the battle then does with them: step, write.
    for (auto& p : host.puffs) {
        if (p->sheet >= kEffectSheetCount) __builtin_trap();
        for (int i = 0; i < 3; ++i) p->advance(40);
        MemoryStream out(64);
        p->write(out);
    }
    for (auto& f : host.fires) {
        f->update();
        MemoryStream out(64);
        f->write(out);
        // Checked after an update, so stepping a fire must not change its record's length.
        if (out.size() != FireSprite::kRecordBytes) __builtin_trap();
    }
    return 0;
}
