// Applies arbitrary order messages from a peer (the first byte picks the code)
// to a unit of each side: whatever the payload, the host's units keep bounded
// routes and known command and order kinds.
#include <cstddef>
#include <cstdint>

#include "core/io/stream.h"
#include "units/id_registry.h"
#include "units/orders/order_kinds.h"
#include "units/orders/order_messages.h"
#include "units/unit.h"
#include "units/unit_environment.h"

namespace {
class OrderedUnit : public MemberlessUnit {
public:
    explicit OrderedUnit(uint32_t side) : MemberlessUnit(side, 0, 1, 1, false, 0, "", 1, 1) {}
    float averageCarriedLoad() const override { return 40.0f; }
};

class HostEnv : public UnitEnvironment {
public:
    int32_t selected = -1;
    int32_t phaseKind() const override { return 2; }
    int32_t selectedWaypointIndex() const override { return selected; }
    void setSelectedWaypointIndex(int32_t i) override { selected = i; }
    uint32_t cellCount() const override { return 4096; }
    float mapWidth() const override { return 512.0f; }
    float mapHeight() const override { return 512.0f; }
};
constexpr uint16_t kOrderCodes[] = {19, 20, 21, 22, 23, 24, 25, 27, 28, 29, 30, 31, 32, 34, 35, 36, 40, 41, 45, 56};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 4096) return 0;
    static HostEnv env;
    installUnitEnvironment(&env);
    clearAllIdRegistries();
    {
        OrderedUnit own(1), other(0);
        const uint16_t code = kOrderCodes[data[0] % (sizeof kOrderCodes / sizeof kOrderCodes[0])];
        env.selected = int32_t(data[1] & 7) - 1;
        MemoryStream s(static_cast<uint32_t>(size));
        // The payload's first u16 is the unit identifier: 1 (own), 2 (other) or as given.
        s.write(data + 2, static_cast<uint32_t>(size - 2));
        for (int round = 0; round < 4; ++round) {
            s.rewind();
            applyUnitOrderMessage(code, s, 1);
            for (const OrderedUnit* u : {&own, &other}) {
                if (u->waypoints.size() > Unit::kMaxWaypoints || u->command.kind > kHighestCommandKind) __builtin_trap();
                for (const Waypoint& w : u->waypoints)
                    if (!isKnownOrderKind(w.kind)) __builtin_trap();
            }
        }
        if (other.waypoints.size() != 0) __builtin_trap();
    }
    clearAllIdRegistries();
    installUnitEnvironment(nullptr);
    return 0;
}
