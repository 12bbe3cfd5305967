// Bridges: a deck placed on the map from a map record, resting on its banks, with
// its own row of 8 m cells per lane in the map's cell graph. The deck's two ends
// carry it: they stand where the bridge meets its banks.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <utility>

#include "engine/world/world_object.h"
#include "map/cells/map_cell.h"
#include "map/build/map_records.h"

class Terrain;

struct BridgeKind {
    uint32_t index;
    float length;  // metres along the deck (local x)
    float width;   // metres across (local y)
    uint32_t flatDeck;
    uint32_t loadClass;  // 0 foot, 1 light, 2 medium, 3 heavy
    float strength;      // 999999: indestructible
    uint32_t impactEffect;
    char name[32];
    uint32_t offeredInEditor;
    uint32_t moduleCode;
};
inline constexpr uint32_t kBridgeKindCount = 53;
extern const std::array<BridgeKind, kBridgeKindCount> bridgeTable;

class Bridge : public WorldObject, public MapBridge {
public:
    // Placed from the record at its index in the battle's bridge list; a kind
    // outside the table becomes kind 0.
    Bridge(const BridgeRecord& record, uint32_t index);

    // Rests the deck on its banks over the terrain: the deck level is the lower of
    // the ground heights at its two ends; the tiles under the deck are gathered.
    void settle(Terrain& terrain);

    const BridgeKind& row() const { return bridgeTable[kind]; }
    uint32_t laneCount() const;
    uint32_t segmentsPerLane() const;
    uint32_t cellSegment(uint32_t i) const { return i % segmentsPerLane(); }
    // The deck-local centre of cell i (0 .. cellCount - 1) of the bridge.
    void cellCentre(uint32_t i, float& x, float& y) const;
    // Deck-local (x from 0 to length, y from 0 to width) to world and back.
    Vec3 localToWorld(float x, float y) const;
    void worldToLocal(const Vec3& p, float& x, float& y) const;
    void cellRange(int32_t& first, int32_t& last) const override {
        first = firstCell;
        last = firstCell + cellCount - 1;
    }
    // Copies the tiles under the deck, or only those the deck passes less than 4 m
    // above.
    void collectCoveredTiles(std::set<std::pair<int32_t, int32_t>>& out, bool lowOnly) const;
    float width() const override { return row().width; }
    uint32_t loadClass() const { return row().loadClass; }

    // ---- The cell graph ----
    void cellPosition(const MapCell& cell, Vec3& out) const override;
    float coverValue() const override { return 0.2f; }
    uint32_t deckCellCount() const override { return uint32_t(cellCount); }
    void initDeckCell(MapCell& cell, uint32_t number) override;
    void linkDeckCells() override;

    bool pickQuery(PickKey key, uint32_t& out) override;

    uint32_t index;
    uint32_t kind;
    int32_t firstCell = -1;
    int32_t cellCount = 1;
    uint8_t destroyed = 0;
    float damage = 0.0f;
    float deckLevel = -1.0f;
    float yaw = 0.0f;  // radians; the deck runs along local +x
    std::set<std::pair<int32_t, int32_t>> coveredTiles;
    std::set<std::pair<int32_t, int32_t>> lowTiles;

private:
    // The ten link costs of the deck: base where the load class carries the
    // mobility class, impassable elsewhere.
    std::array<int32_t, 10> deckCosts(int32_t base) const;
    // The ground cell at a deck end when the deck lies less than 2 m above it.
    MapCell* bankCellAt(float localX, float localY) const;
};
