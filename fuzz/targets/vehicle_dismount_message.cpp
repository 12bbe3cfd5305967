// Reads network message 33 (a vehicle's dismount order) from arbitrary bytes
// and hands it to the rule it acts under, against one vehicle of side 1: the
// body must write back to the same bytes, and only a message of that side in
// an execution phase naming that vehicle may act.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/io/stream.h"
#include "stream_bytes.h"
#include "vehicles/crew/vehicle_dismount.h"
#include "vehicles/vehicle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 64) return 0;
    static std::unique_ptr<Vehicle> vehicle = [] {
        VehicleRosterEntry entry;
        entry.identity.side = 1;
        return std::make_unique<Vehicle>(1u, 0, 0, 3, 0, entry, nullptr, false);
    }();
    const uint32_t senderSide = data[0] & 1u;
    const bool execution = (data[0] & 2u) != 0;
    MemoryStream in{uint32_t(size)};
    if (size > 1) in.write(data + 1, uint32_t(size - 1));
    in.rewind();
    DismountMessage m;
    if (!readDismountMessage(m, in)) return 0;
    MemoryStream out(8);
    writeDismountMessage(m, out);
    if (!holdsBytes(out, data + 1, 3)) std::abort();
    const DismountMessageResult r = applyDismountMessage(m, senderSide, execution);
    const bool ours = m.vehicleId != 0 && m.vehicleId == vehicle->wireId();
    if (r == DismountMessageResult::Applied && (!execution || !ours || senderSide != 1)) std::abort();
    return 0;
}
