// Effect sprites travel in saved games and state sync as the world object's
// base record. Reads that record from arbitrary bytes into a puff and a
// tracer, then drives what is built from it: the time shift of the puff's life
// window and frame clock, its drift and frame choice, the tracer's trail and
// its hit and visibility tests.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/io/stream.h"
#include "engine/effects/beam.h"
#include "engine/effects/sprite.h"
#include "engine/world/view_state.h"

namespace {
uint32_t clockMs = 1000;
uint32_t nowMs() { return clockMs; }
uint32_t deltaMs() { return 40; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    engineClock = {nowMs, deltaMs, nowMs, deltaMs};
    clockMs = 1000;
    MemoryStream s(static_cast<uint32_t>(size) + 1);
    s.write(data, static_cast<uint32_t>(size));
    s.rewind();
    FrameList frames;
    for (int i = 0; i < 8; ++i) frames.push_back(std::make_unique<TextureRef>());
    PuffSprite puff(SpriteFacing::TowardViewer, &frames, false, 3000, 100, 2.0f, 2.0f, 0.8f, 1.0f, -0.3f);
    if (!puff.load(s)) return 0;
    uint32_t shift = 0;
    if (s.read(&shift, 4) == 4) puff.setTime(shift);
    volatile float sink = 0.0f;
    for (uint32_t t : {0u, 500u, 1500u, 4000u, 0x80000000u}) {
        clockMs = puff.timeStamp + t;
        puff.advance(40);
        sink = sink + puff.currentAlpha();
        sink = sink + static_cast<float>(puff.currentFrame());
    }

    s.rewind();
    TracerBeam tracer("", true, 0.3f);
    if (!tracer.load(s)) __builtin_trap();  // the same bytes loaded once already
    tracer.trailTime = 1.0f / 70.0f;
    tracer.setTail(nullptr);
    const Vec3 tail = tracer.tailPoint();
    tracer.setTail(&tail);
    tracer.setEnds(nullptr, &tail);
    sink = sink + tracer.drawnAxis().x;
    HitList hits;
    tracer.lineHits(Line(Vec3(0, 0, 0), Vec3(10, 10, 10)), hits);
    sink = sink + (tracer.boundsHitByLine(Line(Vec3(1, 0, 0), Vec3(0, 1, 0))) ? 1.0f : 0.0f);
    if (hits.size() > 1) __builtin_trap();
    return 0;
}
