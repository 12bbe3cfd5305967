// Reads a vehicle's hit and damage record body (the first byte picks the
// kind: fire seed, component damage, speed factor, spent reactive block,
// alert, decal) from arbitrary bytes, applies it to a vehicle, and checks that
// what reads writes back and reads again to the same values.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/io/stream.h"
#include "vehicles/damage/vehicle_damage_world.h"
#include "vehicles/vehicle.h"

namespace {

constexpr VehicleDamageRecordKind kFuzzedDamageKinds[6] = {
    VehicleDamageRecordKind::FireSeed,   VehicleDamageRecordKind::ComponentDamage, VehicleDamageRecordKind::SpeedFactor,
    VehicleDamageRecordKind::SpentBlock, VehicleDamageRecordKind::Alert,           VehicleDamageRecordKind::Decal,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 4096) return 0;
    const VehicleDamageRecordKind kind = kFuzzedDamageKinds[data[0] % 6];
    const uint32_t version = (data[0] & 0x80) ? 153u : 155u;
    MemoryStream in{uint32_t(size)};
    in.write(data + 1, uint32_t(size - 1));
    in.rewind();
    VehicleDamageRecord record;
    record.kind = kind;
    if (!readVehicleDamageRecordBody(record, in, version)) return 0;
    if (kind == VehicleDamageRecordKind::ComponentDamage && record.component >= kMaxComponents) std::abort();
    if ((kind == VehicleDamageRecordKind::ComponentDamage || kind == VehicleDamageRecordKind::SpeedFactor) &&
        !(record.value >= 0.0f && record.value <= 1.0f))
        std::abort();
    if (record.blockName.size() > kMaxBlockNameBytes) std::abort();
    static Vehicle vehicle;
    applyVehicleDamageRecord(vehicle, record);
    if (!(vehicle.speedFactor >= 0.0f && vehicle.speedFactor <= 1.0f)) std::abort();
    MemoryStream out(128);
    writeVehicleDamageRecordBody(record, out);
    out.rewind();
    VehicleDamageRecord again;
    again.kind = kind;
    if (!readVehicleDamageRecordBody(again, out, 155)) std::abort();
    if (again.component != record.component || again.seed != record.seed || again.blockName != record.blockName ||
        !(again.alert == record.alert))
        std::abort();
    if (std::isfinite(record.value) && again.value != record.value) std::abort();
    return 0;
}
