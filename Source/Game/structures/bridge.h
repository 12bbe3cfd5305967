// Bridges: a deck placed on the map from a map record, resting on its banks, with
// its own row of 8 m cells per lane in the map's cell graph. The deck's two ends
// carry it: they stand where the bridge meets its banks.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <memory>
#include <set>
#include <utility>

#include "engine/world/world_object.h"
#include "map/cells/map_cell.h"
#include "map/build/map_records.h"

class Stream;
class Terrain;

// The most bridges a battle keeps: route keys name a bridge in 10 bits.
inline constexpr uint32_t kMaxBridges = 1024;

// What a bridge's destruction tells the battle around it.
class BridgeEvents {
public:
    virtual ~BridgeEvents() = default;
    virtual bool recordsJournal() const { return false; }
    // Units and weapons give up routes over it, the map cuts its cells out, the
    // sight cache goes stale.
    virtual void bridgeDestroyed(class Bridge&) {}
    virtual void destructionCue(const Vec3& /*at*/) {}
    virtual void destructionPuff(const Vec3& /*at*/, const Vec3& /*velocity*/, uint32_t /*sheet*/,
                                 uint32_t /*lifetimeMs*/) {}
    // The record of the bridge's fall (and, in replays of a turn, of its
    // standing at the turn's start).
    virtual void postBridgeRecord(uint16_t /*index*/, bool /*destroyed*/, bool /*atTurnStart*/) {}
    // Replays that start at the turn's start must see the bridge standing first.
    virtual bool replaysFromTurnStart() const { return false; }
};

// The journal body of a bridge's fall: 1 bit destroyed, 15 bits index.
void writeBridgeRecord(Stream& s, uint16_t index, bool destroyed);
bool readBridgeRecord(Stream& s, uint16_t& index, bool& destroyed);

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
    // The deck on its end piers; a destroyed one as its two halves hanging
    // into the gap.
    void draw(float alpha) override;

    // ---- Decks ----
    // The deck height under the point, set into it; false off the deck, on a
    // destroyed bridge, and (without force) for a point nearer the ground below
    // a high deck than the deck.
    bool deckHeightAt(Vec3& point, bool force) const override;
    // The bridge cell whose centre is nearest a deck-local point.
    int32_t cellAtLocal(float x, float y) const;

    // Whether the segment meets the bridge as it stands: the data's model of its
    // state, or without one the intact deck with its parapets (a fallen deck
    // drawn without a model hangs in pieces no sight line is kept out by).
    bool isHitBySegment(const Line& segment) const;

    // ---- Route keys ----
    // A deck position: 0xC0000000 | index << 20 | x << 10 | y, each field clamped
    // into the deck and its bits.
    uint32_t routeKey(float x, float y) const;
    // The keys at the deck's end for leaving (or, inside, entering) through a cell.
    void routeKeysAt(bool inside, const MapCell& cell, uint32_t& bridgeKey, uint32_t& tileKey) const;

    // ---- Damage ----
    using BlastPressure = float (*)(float chargeKg, float distance, float minDistance);
    void applyBlast(const Vec3& point, float chargeKg, BlastPressure pressure, BridgeEvents& events);
    // The blast's damage to the deck once it is known.
    void applyBlastDamage(const Vec3& point, float damageValue, BridgeEvents& events);
    bool indestructible() const { return row().strength >= 999999.0f; }
    // The model the bridge is drawn with: its row's, or once destroyed the
    // row's "-dest" form (a bridge that cannot fall keeps its own).
    std::string modelName() const;

    // ---- Saved games ----
    void save(Stream& s) const;
    // Null when the record is cut short or names a kind outside the table.
    static std::unique_ptr<Bridge> load(Stream& s, int32_t dataVersion);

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
    Bridge() : index(0), kind(0) {}
    // The ten link costs of the deck: base where the load class carries the
    // mobility class, impassable elsewhere.
    std::array<int32_t, 10> deckCosts(int32_t base) const;
    // The ground cell at a deck end when the deck lies less than 2 m above it.
    MapCell* bankCellAt(float localX, float localY) const;
};
