/*
 * Writes and reads a map block as one fixed sequence: window, three counted record lists, squares,
 * elevations, camera views. The writer and the reader pass through the sections in the same order,
 * and nothing in the bytes marks where a section starts, so a change to one needs the matching
 * change to the other. The reader tests the window and the counts before it sizes a list, and
 * stops at the first failure with a code that mapBlockErrorText turns into a message.
 */
#include "map/build/map_block.h"

#include <cstring>

#include "core/io/stream.h"
#include "map/record_io.h"
#include "map/terrain/terrain.h"

namespace {

using namespace recordio;

// The fewest bytes one record of each kind takes.
constexpr uint32_t kMinBuildingBytes = 18;
constexpr uint32_t kBridgeBytes = 7;
constexpr uint32_t kFlavorBytes = 8;
// The bit fields of a square add up to 35 bits, which fill 5 bytes; a label comes on top.
constexpr uint32_t kSquareBytes = 5;

}  // namespace

const char* mapBlockErrorText(MapBlockError e) {
    switch (e) {
        case MapBlockError::None: return "no error";
        case MapBlockError::ShortStream: return "the map ends early";
        case MapBlockError::BadWindow: return "the map does not lie inside the world grid";
        // The figures in this text are typed out, so they must change together with
        // kMaxBattlefieldSquares.
        case MapBlockError::TooLarge:
            return "the map is larger than the largest battlefield the game builds (300,000 squares, about 4.4 km "
                   "a side)";
        case MapBlockError::BadCount: return "a list of the map is longer than the map";
        case MapBlockError::BadRecord: return "a building, bridge or object of the map is out of range";
        case MapBlockError::BadElevation: return "the map's elevations do not fit the map";
        case MapBlockError::TooManyStructures:
            return "the map has more buildings (4,096) or bridges (1,024) than a battle can hold";
    }
    return "the map cannot be read";
}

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
            // Positions past the end of the vector are written as a default square, so the section
            // always has width x height records.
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
    // The block starts out blank, but the grid is not reset here. After a failure the block holds
    // whatever was read up to that point.
    b = MapBlock{};
    if (!getS16(s, b.x) || !getS16(s, b.y) || !getS16(s, b.width) || !getS16(s, b.height))
        return MapBlockError::ShortStream;
    // Raises an odd side to the next even number: 5 becomes 6, and 6 stays 6.
    const int32_t evenW = (b.width + 1) & ~1, evenH = (b.height + 1) & ~1;
    if (b.x < 0 || b.y < 0 || b.width < 1 || b.height < 1 || b.x + evenW > kMapGridSquares ||
        b.y + evenH > kMapGridSquares)
        return MapBlockError::BadWindow;
    // The limit applies to the raised sides: 547 x 547 counts as 548 x 548 = 300,304 and is
    // refused, while 546 x 548 = 299,208 passes.
    if (int64_t(evenW) * int64_t(evenH) > kMaxBattlefieldSquares) return MapBlockError::TooLarge;

    uint32_t count = 0;
    if (!getU32(s, count)) return MapBlockError::ShortStream;
    if (count > s.remaining() / kMinBuildingBytes) return MapBlockError::BadCount;
    if (count > kMaxMapBuildings) return MapBlockError::TooManyStructures;
    b.buildings.resize(count);
    for (PlacedBuilding& r : b.buildings)
        if (!r.read(s, v)) return MapBlockError::BadRecord;

    // Files before version 48 have no bridge section, not even a count, so the list stays empty.
    if (v >= 48) {
        if (!getU32(s, count)) return MapBlockError::ShortStream;
        if (count > s.remaining() / kBridgeBytes) return MapBlockError::BadCount;
        if (count > kMaxMapBridges) return MapBlockError::TooManyStructures;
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
    // This is a lower bound, since labels take extra bytes; a read below can still run short.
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
