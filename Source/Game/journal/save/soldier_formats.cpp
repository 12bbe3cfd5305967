/*
 * Saves and reads a soldier's route locations, point pairs and fire target. Buildings and bridges
 * are stored as list positions, because pointers mean nothing in a file. After read a location
 * holds positions only, and resolveIds must run once saveLinks is installed to turn them into
 * objects.
 */
#include "journal/save/soldier_formats.h"

#include <bit>
#include <cmath>

#include "core/io/stream.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "weapons/ammunition_table.h"

SaveLinks* saveLinks = nullptr;

namespace {
constexpr uint16_t kRouteNoIndex = 0xFFFF;
}  // namespace

void RouteLocation::write(Stream& s) const {
    writeValue(s, at);
    int32_t b = building && saveLinks ? saveLinks->buildingIndex(building) : kNoLink;
    int32_t r = bridge && saveLinks ? saveLinks->bridgeIndex(bridge) : kNoLink;
    // Without an object the position kept from read is written instead, so a location saved before
    // resolveIds keeps its links.
    if (!building) b = buildingIndex;
    if (!bridge) r = bridgeIndex;
    writeU16(s, b < 0 || b >= kRouteNoIndex ? kRouteNoIndex : uint16_t(b));
    writeU16(s, r < 0 || r >= kRouteNoIndex ? kRouteNoIndex : uint16_t(r));
}

bool RouteLocation::read(Stream& s) {
    uint16_t b = 0, r = 0;
    if (!readValues(s, at, b, r)) return false;
    building = nullptr;
    bridge = nullptr;
    // The signed cast turns the 0xFFFF marker back into -1, which is kNoLink.
    buildingIndex = int16_t(b);
    bridgeIndex = int16_t(r);
    return true;
}

void RouteLocation::resolveIds() {
    building = buildingIndex >= 0 && saveLinks ? saveLinks->buildingAt(uint32_t(buildingIndex)) : nullptr;
    bridge = bridgeIndex >= 0 && saveLinks ? saveLinks->bridgeAt(uint32_t(bridgeIndex)) : nullptr;
}

Vec3 RouteLocation::point(const BattleMap* map) const {
    Vec3 p = at;
    // A linked point keeps its own height, since it may stand on a storey or deck; without links z
    // is replaced.
    if (!building && !bridge) p.z = map ? map->groundHeightAt(p.x, p.y) : 0.0f;
    return p;
}

void decodeRouteNodeId(RouteLocation& out, uint32_t key) {
    out = RouteLocation();
    switch (unpackRouteKey(key, out.at)) {
    case RouteKeyKind::BuildingInterior:
        // The building's position is the twelve bits from bit 18 up, 0 to 4095; a bridge has ten
        // bits from bit 20, 0 to 1023.
        out.buildingIndex = int32_t((key >> 18) & 0xFFFu);
        out.building = saveLinks ? saveLinks->buildingAt(uint32_t(out.buildingIndex)) : nullptr;
        break;
    case RouteKeyKind::Bridge:
        out.bridgeIndex = int32_t((key >> 20) & 0x3FFu);
        out.bridge = saveLinks ? saveLinks->bridgeAt(uint32_t(out.bridgeIndex)) : nullptr;
        break;
    default: out.at.z = 0.0f; break;
    }
}

void PointPairEntry::write(Stream& s) const { writeValues(s, first, second, value); }

bool PointPairEntry::read(Stream& s) { return readValues(s, first, second, value); }

void FireTarget::write(Stream& s, uint32_t dataVersion) const {
    ref.write(s, dataVersion);
    if (ref.kind >= kKindsWithAmmunition) return;
    writeU16(s, uint16_t(ammunitionIdByIndex(ammunitionType)));
    writeF32(s, value);
}

bool FireTarget::read(Stream& s, uint32_t dataVersion) {
    if (ref.read(s, dataVersion, false) != TargetReadResult::Ok) return false;
    // Defaults are set before the kind is tested, so a reused target of a kind without ammunition
    // keeps nothing from its former use.
    ammunitionType = 1;
    value = 0.0f;
    if (ref.kind >= kKindsWithAmmunition) return true;
    uint16_t id = 0;
    if (!readValues(s, id, value)) return false;
    ammunitionType = ammunitionIndexById(id);
    return true;
}
