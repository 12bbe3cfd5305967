#include "map/build/map_block.h"

#include <cstring>

#include "core/io/stream.h"
#include "map/record_io.h"

namespace {

using namespace recordio;

// The fewest bytes one record of each kind takes.
constexpr uint32_t kMinBuildingBytes = 18;
constexpr uint32_t kBridgeBytes = 7;
constexpr uint32_t kFlavorBytes = 8;
constexpr uint32_t kSquareBytes = 5;

}  // namespace

void writeMapBlock(Stream& s, const MapBlock& b, const ElevationGrid& grid) {
    put16(s, b.x);
    put16(s, b.y);
    put16(s, b.width);
    put16(s, b.height);
    put32(s, uint32_t(b.buildings.size()));
    for (const PlacedBuilding& r : b.buildings) r.write(s);
    put32(s, uint32_t(b.bridges.size()));
    for (const BridgeRecord& r : b.bridges) r.write(s);
    put32(s, uint32_t(b.flavorObjects.size()));
    for (const FlavorObjectRecord& r : b.flavorObjects) r.write(s);
    const MapSquare empty;
    for (int32_t j = 0; j < b.height; ++j)
        for (int32_t i = 0; i < b.width; ++i) {
            const size_t at = size_t(j) * size_t(b.width) + size_t(i);
            (at < b.squares.size() ? b.squares[at] : empty).write(s);
        }
    grid.write(s, b.x, b.y, b.width, b.height);
    for (float f : b.cameraViews) {
        uint32_t bits = 0;
        std::memcpy(&bits, &f, 4);
        put32(s, bits);
    }
}

MapBlockError readMapBlock(Stream& s, int32_t v, MapBlock& b, ElevationGrid& grid) {
    b = MapBlock{};
    if (!getS16(s, b.x) || !getS16(s, b.y) || !getS16(s, b.width) || !getS16(s, b.height))
        return MapBlockError::ShortStream;
    const int32_t evenW = (b.width + 1) & ~1, evenH = (b.height + 1) & ~1;
    if (b.x < 0 || b.y < 0 || b.width < 1 || b.height < 1 || b.x + evenW > kMapGridSquares ||
        b.y + evenH > kMapGridSquares)
        return MapBlockError::BadWindow;

    uint32_t count = 0;
    if (!getU32(s, count)) return MapBlockError::ShortStream;
    if (count > s.remaining() / kMinBuildingBytes) return MapBlockError::BadCount;
    b.buildings.resize(count);
    for (PlacedBuilding& r : b.buildings)
        if (!r.read(s, v)) return MapBlockError::BadRecord;

    if (v >= 48) {
        if (!getU32(s, count)) return MapBlockError::ShortStream;
        if (count > s.remaining() / kBridgeBytes) return MapBlockError::BadCount;
        b.bridges.resize(count);
        for (BridgeRecord& r : b.bridges)
            if (!r.read(s)) return MapBlockError::BadRecord;
    }

    if (!getU32(s, count)) return MapBlockError::ShortStream;
    if (count > s.remaining() / kFlavorBytes) return MapBlockError::BadCount;
    b.flavorObjects.resize(count);
    for (FlavorObjectRecord& r : b.flavorObjects)
        if (!r.read(s, v)) return MapBlockError::BadRecord;

    const uint64_t squareCount = uint64_t(b.width) * uint64_t(b.height);
    if (squareCount * kSquareBytes > s.remaining()) return MapBlockError::ShortStream;
    b.squares.resize(size_t(squareCount));
    for (MapSquare& q : b.squares)
        if (!q.read(s, v)) return MapBlockError::ShortStream;

    if (!grid.read(s, b.x, b.y, b.width, b.height, v)) return MapBlockError::BadElevation;
    for (float& f : b.cameraViews) {
        uint32_t bits = 0;
        if (!getU32(s, bits)) return MapBlockError::ShortStream;
        std::memcpy(&f, &bits, 4);
    }
    return MapBlockError::None;
}
