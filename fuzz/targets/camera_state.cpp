// Reads a camera's saved form from arbitrary bytes and then steers it: field
// of view held to [1, 179], moves inside the saved box, a ground clamp over a
// flat field, a shake, and the form written back.
#include <cstddef>
#include <cstdint>

#include "core/io/stream.h"
#include "engine/world/camera.h"
#include "engine/world/ground_height.h"
#include "engine/world/view_state.h"

namespace {
uint32_t fixedTime() { return 1000; }
uint32_t fixedDelta() { return 100; }

struct Flat : GroundHeightField {
    float spacing = 2.0f;
    float heightAt(float, float) const override { return 3.0f; }
    float sampleSpacing() const override { return spacing; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    engineClock = {fixedTime, fixedDelta, fixedTime, fixedDelta};
    MemoryStream s(static_cast<uint32_t>(size) + 1);
    s.write(data, static_cast<uint32_t>(size));
    s.rewind();
    PerspectiveCamera c;
    if (!c.readState(s)) return 0;
    if (!(c.fovY >= 1.0f && c.fovY <= 179.0f)) __builtin_trap();
    c.translate(1, 2, 3);
    c.moveForward(true, 5.0f);
    c.setHeading(1.0f);
    c.pitchBy(0.2f, -1.0f, 1.0f);
    Flat ground;
    // The look-ahead comes from the bytes; keep the fan's work bounded in time.
    if (c.lookAhead > -1e6f && c.lookAhead < 1e6f) c.setGroundClamp(&ground, c.heightAboveGround, c.lookAhead);
    CameraShake shake;
    shake.intensity = 1.0f;
    shake.apply(c, 0.0f);
    shake.restore();
    MemoryStream out(128);
    c.writeState(out);
    out.rewind();
    PerspectiveCamera back;
    if (!back.readState(out)) __builtin_trap();
    return 0;
}
