// What a building's damage tells the battle around it: dust, camera shake, the
// journal records that carry the change to replays and the other player, rubble
// on levels laid open, and the collapse that the occupants must answer. The
// battle implements it; every call has a do-nothing default.
#pragma once

#include <cstdint>
#include <vector>

#include "core/math/vec3.h"

class Building;
class Stream;

struct BuildingBlast {
    Vec3 point;
    float chargeKg = 0.0f;
    // Non-zero for a demolition charge set against a wall.
    uint8_t placedCharge = 0;
};

// Journal record bodies (after the journal's code and time fields).
struct BuildingStateRecord {
    uint16_t building = 0;
    uint8_t oldState = 0;
    uint8_t newState = 0;
    uint8_t topStorey = 0;
};
struct WallBlownRecord {
    uint16_t building = 0;
    uint8_t storey = 0;
    uint8_t wall = 0;
};
// The whole damage of a building as its copy holds it: the totals and every
// wall's damage, storey by storey. The receiver takes the values as they are,
// so a copy that only plays records keeps what the computing copy computed.
struct BuildingDamageRecord {
    // A saved building holds at most this many storeys.
    static constexpr uint32_t kMostStoreys = 63;
    uint16_t building = 0;
    float damageTotal = 0.0f;
    float upperDamage = 0.0f;
    float roofDamage = 0.0f;
    // Four walls a storey, storey 0 first.
    std::vector<float> wallDamage;
};
struct WallDamageRecord {
    uint16_t building = 0;
    uint8_t storey = 0;  // 4 bits
    uint8_t wall = 0;    // 2 bits
    float wallFraction = 0.0f;   // wall damage / storey share, 0..1
    float totalFraction = 0.0f;  // damage total / strength, 0..1
};
class BuildingDamageEvents {
public:
    virtual ~BuildingDamageEvents() = default;
    // Records are posted only while the phase records the journal (or in a
    // network game's execution phase).
    virtual bool recordsJournal() const { return false; }
    // A network game sends a wall's damage only when it first cracks.
    virtual bool networkGame() const { return false; }
    virtual void dustCloud(const Vec3& /*at*/, float /*sizeA*/, float /*sizeB*/) {}
    virtual void cameraShake(const Vec3& /*at*/, float /*intensity*/) {}
    virtual void lightingChanged() {}
    virtual void postStateChange(const BuildingStateRecord&) {}
    virtual void postWallBlownOut(const WallBlownRecord&) {}
    virtual void postWallDamage(const WallDamageRecord&) {}
    // Any of the building's damage values changed.
    virtual void postDamageChange(const Building&) {}
    // A level's map cell changed (it was given up or cleared).
    virtual void levelCellChanged(const Building&, uint32_t /*cellNumber*/) {}
    // Spreads rubble piles on a level; returns how many it made (their ids are
    // appended to the level's list).
    virtual void spreadLevelRubble(Building&, int32_t /*level*/) {}
    virtual void removeRubble(uint16_t /*id*/) {}
    // The building fell: its storey cells are gone, its occupants are hurt.
    virtual void buildingCollapsed(Building&) {}
    virtual void collapseCue(const Building&, uint32_t /*cue*/) {}
    // The wall pieces that tumble down as it falls from oldState; topStorey is
    // the storey the break begins at.
    virtual void collapseDebris(const Building&, int32_t /*topStorey*/, uint32_t /*oldState*/) {}
};

void writeBuildingStateRecord(Stream& s, const BuildingStateRecord& r);
bool readBuildingStateRecord(Stream& s, BuildingStateRecord& r);
void writeWallBlownRecord(Stream& s, const WallBlownRecord& r);
bool readWallBlownRecord(Stream& s, WallBlownRecord& r);
void writeWallDamageRecord(Stream& s, const WallDamageRecord& r);
bool readWallDamageRecord(Stream& s, WallDamageRecord& r);
// Writes u16 building, the three totals as f32, u8 storeys and four f32 a storey.
void writeBuildingDamageRecord(Stream& s, const BuildingDamageRecord& r);
// False when cut short, a storey count above the bound or a value that is not
// a finite damage of zero or more.
bool readBuildingDamageRecord(Stream& s, BuildingDamageRecord& r);
