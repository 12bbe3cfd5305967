// Fortifications: the field works a side buys with its force and places during
// deployment (barbed wire, sandbags, foxholes, hedgehogs, a trench and a target
// reference marker), each on one 8 m map cell and drawn as up to nine pieces
// laid out inside it. While it stands it keeps a private copy of its cell's 64
// tiles with the terrain, cover and edge classes its pieces give them; wire and
// trenches of a side join their neighbours; when the deployment ends the battle
// stamps every fortification into the map and deletes it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/world/world_object.h"
#include "map/cells/cell_spot.h"
#include "structures/fieldworks/field_work_tag.h"

class BattleMap;
class MapCell;
class MeshInstance;
class Stream;
class Trench;

enum FortificationKind : uint32_t {
    kFortNone = 0,
    kFortWire = 1,
    kFortSandbags = 2,
    kFortEmpty = 3,
    kFortFoxholes = 4,
    kFortHedgehogs = 5,
    kFortTrench = 6,
    kFortTargetMarker = 7,
};
inline constexpr uint32_t kFortificationKindCount = 8;

struct FortificationKindRow {
    uint32_t index;
    uint32_t nameVariant;  // variant of the text "name"
    uint32_t pieceCount;
    uint8_t flags[8];
    uint32_t wire;
    float aiWeight;
    uint32_t cellTerrain;         // 108: none
    uint32_t coverClassOverride;  // foxholes' tiles
    uint32_t trench;
    uint32_t kindCode;
    uint32_t cost;
};
extern const std::array<FortificationKindRow, kFortificationKindCount> fortificationKindTable;
const FortificationKindRow& fortificationKindRow(uint32_t kind);

float fortificationCost(uint32_t kind);
// Appends the kind's name (the text "name" of its variant).
void fortificationName(uint32_t kind, std::string& text);
// The availability class of a kind for a force whose row has 1 (or not) in its
// availability field.
int32_t fortificationAvailabilityClass(uint32_t kind, bool forceFlag);

// Whole steps of stepDegrees nearest the angle (radians, wrapped to [0, 2 pi),
// a full turn counting 0); the angle is snapped in place.
int32_t snapAngle(float stepDegrees, float& angle);

// A deterministic draw sequence for the layouts every machine must share: the
// same seed gives the same draws on every machine and load.
class LayoutRandom {
public:
    explicit LayoutRandom(uint32_t seed) : state_(seed) {}
    // A value in [0, 2^31).
    uint32_t next();

private:
    uint32_t state_;
};

class Fortification : public WorldObject {
public:
    struct Piece {
        Vec3 position;
        Quaternion orientation;
        float heading = 0.0f;  // radians in [0, 2 pi)
        uint32_t model = 0;
    };

    // Made by the roster: placed at once (without the placement check), joined
    // with its neighbours; a trench fortification makes its trench, which the
    // battle keeps. Sandbags take the heading in 45-degree steps; wire reads its
    // two directions from the code (ends = code mod 8, (code / 16) mod 8).
    Fortification(uint32_t kind, const FieldWorkTag& tag, const Vec3& position, float headingOrCode);
    ~Fortification() override;

    // Saved games: the identity, the world-object part, u8 kind, u8 revealed, the
    // two wire ends and the two piece heights. Null for a cut or bad record.
    static std::unique_ptr<Fortification> read(Stream& s, uint32_t dataVersion);
    void save(Stream& s) const;
    // The state a mode-4 network game sends: wire ends, piece heights, the
    // orientation as four float bit patterns and the position.
    void writeState(Stream& s) const;

    // ---- Placement ----
    bool cellAccepts(const MapCell& cell) const;
    bool canPlaceAt(const Vec3& point) const;
    bool placeAt(const Vec3& point, bool check);
    void faceTowards(const Vec3& point);
    void setHeading(float angle);
    // Records the cell's tiles, lays the pieces into them and puts the teams in
    // the cell in their places again.
    void refresh();
    void reveal();

    // ---- What others ask ----
    int64_t cellNumber() const;  // -1 off the map
    MapCell* cell() const;
    uint32_t kindCode() const { return fortificationKindRow(kind).kindCode; }
    bool isObstacleKind() const { return kind == kFortWire || kind == kFortHedgehogs || kind == kFortTargetMarker; }
    bool canTurn() const { return kind == 1 || kind == 2 || kind == 4 || kind == 5 || kind == 6; }
    bool isSandbags() const { return kind == kFortSandbags; }
    bool coverTerrain(uint32_t& out) const;
    float aiWeight() const { return fortificationKindRow(kind).aiWeight; }
    // Wire: ends[1] x 16 + ends[0] + 0.01 (how the editor keeps both ends in the
    // heading); other kinds: the heading.
    float headingCode() const;
    uint32_t side() const { return tag.side; }
    Piece piece(uint32_t k) const;
    uint32_t pieceCount() const { return fortificationKindRow(kind).pieceCount; }

    bool isShown() const;
    void draw(float alpha) override;
    bool pickQuery(PickKey key, uint32_t& out) override;

    // ---- The cell's tiles ----
    void recordCellTiles();
    void buildPieces();
    void applyPieceToSlots(uint32_t pieceClass, bool wire, const std::set<std::pair<int32_t, int32_t>>& tiles,
                           uint32_t k);
    void settleTrench(int32_t x0, int32_t y0);
    const FortificationSlot* slotAt(int32_t x, int32_t y) const;
    bool isSlotFree(int32_t x, int32_t y) const;
    void markSlot(int32_t x, int32_t y);

    // ---- Joining ----
    // Joins the fortification with the others of the list (after newFort was
    // placed; null re-joins everything) and refreshes it when it changed.
    void connect(Fortification* newFort, const std::vector<Fortification*>& list);
    bool joinWire(Fortification* newFort, const std::vector<Fortification*>& list);
    bool joinTrench(Fortification* newFort, const std::vector<Fortification*>& list);
    // Trenches with more separate runs of neighbours first, then by larger x and y.
    static void orderForJoining(std::vector<Fortification*>& list);

    // ---- The end of the deployment ----
    void stampOnMap(std::set<uint32_t>& changedCells);
    bool splitCellByWire();

    FieldWorkTag tag;
    uint32_t kind = kFortNone;
    std::vector<std::unique_ptr<MeshInstance>> models;
    uint32_t wireEnds[2] = {2, 6};
    float pieceHeights[2] = {0.0f, 0.0f};
    Trench* trench = nullptr;  // kind 6; the battle keeps it
    uint8_t neighbourDirections[8] = {};
    int32_t neighbourRuns = 0;
    uint8_t slotsValid = 0;
    uint8_t revealed = 0;
    std::array<std::array<FortificationSlot, 8>, 8> slots{};  // [x][y]

private:
    Fortification() = default;
    void loadModels();
    void createTrench();
    void finishSetUp();
    // The cell's south-west tile.
    std::pair<int32_t, int32_t> cellOrigin() const;
};

// Reads one state record and applies it to the fortification (null: read and
// dropped). Non-finite values refuse the record; positions are clamped into the
// map and the orientation renormalised. False when the record is cut or refused.
bool readFortificationState(Stream& s, Fortification* target);

// Joins a newly placed fortification with every other of the host's list.
void connectFortification(Fortification* newFort);
// The slot of the fortification standing on the cell (markers not counted)
// under tile (x, y), when its slots are recorded; else null.
const FortificationSlot* fortificationSlotAt(const MapCell& cell, int32_t tx, int32_t ty);
