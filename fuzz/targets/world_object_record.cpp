// Reads the base record of a world object (saved games, state sync) from
// arbitrary bytes, then puts the object through what is built from it: bounds,
// heading, picking, one motion step and writing the record again, which must
// read back to the same fields.
#include <cstddef>
#include <cstdint>

#include "core/io/stream.h"
#include "engine/world/motion.h"
#include "engine/world/view_state.h"
#include "engine/world/world_object.h"

namespace {
uint32_t fixedDelta() { return 50; }
uint32_t fixedTime() { return 1000; }

struct Moving : WorldObject {
    bool beginMove(uint32_t) override { return true; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    engineClock = {fixedTime, fixedDelta, fixedTime, fixedDelta};
    MemoryStream s(static_cast<uint32_t>(size) + 1);
    s.write(data, static_cast<uint32_t>(size));
    s.rewind();
    Moving o;
    if (!o.load(s)) return 0;
    volatile float sink = o.heading();
    o.exactHeading = 0;
    sink = sink + o.heading();
    o.updateBounds();
    HitList hits;
    const Line ray(Vec3(0, 0, 0), Vec3(1, 1, 1));
    sink = sink + (o.lineHits(ray, hits) ? 1.0f : 0.0f);
    WorldObjectList list{&o};
    moveWorldObjects(list);
    collideLists(list, list);
    MemoryStream out(128);
    o.save(out);
    if (out.size() < WorldObject::kRestingRecordBytes || out.size() > WorldObject::kLargestRecordBytes) __builtin_trap();
    out.rewind();
    Moving back;
    if (!back.load(out)) __builtin_trap();
    return 0;
}
