// Reads a vehicle's replication record from arbitrary bytes into a tank (the
// first byte picks the data version and the play mode), writes the tank's
// record and reads it into a second tank: both must write the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/io/stream.h"
#include "stream_bytes.h"
#include "units/id_registry.h"
#include "vehicles/object/vehicle_world.h"
#include "vehicles/vehicle.h"

namespace {
constexpr uint32_t kVehicleStateFuzzVersions[4] = {27, 29, 33, 155};

struct FuzzVehicleWorld : VehicleWorld {
    uint32_t mode = 0;
    uint32_t playMode() const override { return mode; }
};

std::unique_ptr<Vehicle> fuzzTank() {
    VehicleRosterEntry entry;
    return std::make_unique<Vehicle>(1, 0, 0, 3, 0, entry, nullptr, false);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    clearAllIdRegistries();
    FuzzVehicleWorld world;
    world.mode = (data[0] & 4) ? 4 : ((data[0] & 8) ? 3 : 0);
    installVehicleWorld(&world);
    const uint32_t version = kVehicleStateFuzzVersions[data[0] & 3];
    MemoryStream in{uint32_t(size)};
    in.write(data + 1, uint32_t(size - 1));
    in.rewind();
    {
        auto a = fuzzTank();
        if (a->readState(in, version)) {
            MemoryStream first(512);
            a->writeState(first);
            first.seek(2, kSeekStart);
            auto b = fuzzTank();
            if (!b->readState(first, 155)) std::abort();
            MemoryStream second(512);
            b->writeState(second);
            if (second.size() != first.size() || std::memcmp(second.data() + 2, first.data() + 2, first.size() - 2) != 0)
                std::abort();
        }
    }
    installVehicleWorld(nullptr);
    clearAllIdRegistries();
    return 0;
}
