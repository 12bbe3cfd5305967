// A minefield: a side's mined 8 m map cell holding anti-personnel mines,
// anti-tank mines and large charges, with a sign that says whether it is
// active, marked or cleared. Every 150 ms the soldiers and vehicles in its cell
// may set mines off or spot one; engineers mark it after nine minutes of work;
// explosions nearby set mines off. Its side always sees it, the other side once
// it knows of it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "core/time/periodic_timer.h"
#include "engine/world/world_object.h"
#include "map/cells/map_cell.h"
#include "structures/fieldworks/field_work_tag.h"

class MeshInstance;
class Stream;
struct FieldWorkBlast;
struct FieldWorkVictim;
struct MinefieldStateRecord;

enum class MinefieldState : uint8_t { Active = 0, Marked = 1, Cleared = 2 };
enum MineKind : uint32_t { kMineAntiPersonnel = 0, kMineAntiTank = 1, kMineLargeCharge = 2 };

struct MinefieldType {
    int32_t index;
    int32_t listed;
    int32_t antiPersonnel;
    int32_t antiTank;
    int32_t largeCharges;
    int32_t extra;
};
inline constexpr uint32_t kMinefieldTypeCount = 5;
extern const std::array<MinefieldType, kMinefieldTypeCount> minefieldTypeTable;
// The chance that a field is declared cleared with 0..3 mines left in all.
extern const std::array<float, 4> minefieldClearedChance;

// The chance that at least one of count mines goes off over the distance a
// victim moving at speed covers, each with the given chance per 53.3 m; the
// base 1 - chance is kept within [0, 1], so a certain chance stays a number.
float mineChance(int32_t count, float chancePerMine, float speed);

class Minefield : public WorldObject, public CellOccupant {
public:
    static constexpr uint32_t kCheckPeriodMs = 150;
    static constexpr int32_t kMarkingWorkMs = 540000;

    Minefield();
    // A field of the roster's type: counts drawn from the type's row, registered,
    // its check timer started at a random phase, lying at a placeholder spot.
    Minefield(uint32_t type, const FieldWorkTag& tag);
    ~Minefield() override;

    // Saved games: identity, world-object part, three bytes of bits (work > 0,
    // known, state, large charges, type, anti-personnel, anti-tank), the u16
    // identifier and the work when there is some. Null for a cut or bad record.
    static std::unique_ptr<Minefield> read(Stream& s, uint32_t dataVersion);
    void save(Stream& s) const;
    void writeState(Stream& s, uint32_t playMode) const;

    // The battle's step, at most every 150 ms.
    virtual void tick() { step(); }
    void step();
    void applyBlast(const FieldWorkBlast& blast);
    // Engineer work; true once the field is marked or cleared.
    bool addClearingWork(int32_t ms);

    void moveToCell(float x, float y);
    bool canPlaceAt(const Vec3& point) const;
    bool placeAt(const Vec3& point, bool check);
    void detonateMine(uint32_t kind, const Vec3& point, uint32_t victimSide, bool rollCleared, const void* victim);
    void postStateRecord() const;
    void updateSign();
    int32_t minesLeft() const { return apMines + atMines + largeCharges; }

    bool isVisible() const;
    void draw(float alpha) override;
    bool pickQuery(PickKey key, uint32_t& out) override;

    // ---- As the cell route search sees it ----
    bool revealed() const override { return known != 0; }
    uint32_t side() const override { return tag.side; }
    uint32_t state() const override { return uint32_t(fieldState); }
    Vec3 occupantPosition() const override { return position; }
    void setCellNumber(uint32_t number) override { cellNumber = int32_t(number); }

    uint64_t id = 4294967295u;  // in minefieldRegistry
    FieldWorkTag tag;
    uint32_t type = 0;
    uint8_t known = 0;
    MinefieldState fieldState = MinefieldState::Active;
    int32_t clearingWork = 0;
    int32_t apMines = 0;
    int32_t atMines = 0;
    int32_t largeCharges = 0;
    int32_t cellNumber = -1;
    PeriodicTimer checkTimer;
    std::unique_ptr<MeshInstance> model;
    std::string signTexture;  // the sign's texture now

private:
    void setUp();
    void stepSoldier(FieldWorkVictim& soldier);
    void stepVehicle(const FieldWorkVictim& vehicle);
    void rollCleared();
    bool detonateAt(uint32_t kind, const FieldWorkBlast& blast);
};

// Reads one state record and applies it to the minefield it names; a record
// naming none is read whole and dropped. False when cut or refused.
bool readMinefieldStateById(Stream& s, uint32_t playMode);
// A replayed state record (type 78).
void applyMinefieldStateRecord(const MinefieldStateRecord& record);
std::string minefieldName(uint32_t number);
