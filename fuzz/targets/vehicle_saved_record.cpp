// Reads a vehicle's saved record from arbitrary bytes (the first byte picks the
// data version), writes it back in the newest layout and reads that again: the
// second writing must equal the first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/io/stream.h"
#include "stream_bytes.h"
#include "units/id_registry.h"
#include "vehicles/vehicle.h"

namespace {
// The newest (the last hit kept) written and read back; the others read only:
// 5, 6 and 7 are the threat contacts' three forms.
constexpr uint32_t kVehicleNewestVersion = Vehicle::kNewestSavedRecord;
constexpr uint32_t kVehicleSavedFuzzVersions[8] = {2, 46, 5, 155, 162, 6, 7, 138};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    clearAllIdRegistries();
    const uint32_t version = kVehicleSavedFuzzVersions[data[0] & 7];
    MemoryStream in{uint32_t(size)};
    in.write(data + 1, uint32_t(size - 1));
    in.rewind();
    {
        bool ok = false;
        Vehicle v(in, version, ok);
        if (ok) {
            MemoryStream first(1024);
            v.save(first);
            first.rewind();
            bool again = false;
            Vehicle w(first, kVehicleNewestVersion, again);
            if (!again) std::abort();
            MemoryStream second(1024);
            w.save(second);
            if (!holdsBytes(second, first.data(), first.size())) std::abort();
        }
    }
    clearAllIdRegistries();
    return 0;
}
