// The result of a battle: each side's casualties, the scored checks (terrain
// objectives, unit objectives, side parameters), the score, and the outcome
// level from the first side's point of view; their stream layouts and the
// end-of-battle message the host sends to the joined player.
#pragma once

#include <array>
#include <cstdint>
#include <string>

class Stream;
class MemoryStream;

// One side's casualty counts.
class BattleResultRecord {
public:
    virtual ~BattleResultRecord() = default;
    // Written in the newest layout.
    virtual void write(Stream& s) const;
    // Read by the data version of the stream (aircraft from version 136 on).
    virtual bool read(Stream& s, int32_t dataVersion);

    uint32_t killed = 0;
    uint32_t wounded = 0;
    uint32_t captured = 0;
    uint32_t tanksLost = 0;
    uint32_t armouredLost = 0;
    uint32_t otherVehiclesLost = 0;
    uint32_t aircraftLost = 0;
};

class CasualtyTally : public BattleResultRecord {
public:
    void write(Stream& s) const override;
    bool read(Stream& s, int32_t dataVersion) override;

    uint32_t unhurt = 0;
};

// States of checks and groups.
enum CheckState : uint8_t { kCheckFailed = 0, kCheckPartly = 1, kCheckAchieved = 2, kCheckNotInPlay = 4 };

struct ResultEntry {
    uint8_t state = kCheckNotInPlay;
    std::string name;
    uint32_t earned = 0;
};

struct CheckGroup {
    uint8_t state = kCheckNotInPlay;
    uint32_t earned = 0;
    uint32_t possible = 0;
};

struct SideResult {
    std::array<CheckGroup, 3> groups;  // terrain objectives, unit objectives, side parameters
    uint32_t totalEarned = 0;
    uint32_t totalPossible = 0;
    CasualtyTally casualties;
    std::array<ResultEntry, 15> terrain;
    std::array<ResultEntry, 7> units;
    std::array<ResultEntry, 7> parameters;

    // Group states from their points, and the totals.
    void finish();
};

// A terrain objective's check: state 2 earns the points, 1 half of them
// (negative points count as 0).
ResultEntry terrainCheck(int32_t points, uint8_t state, const std::string& name);
// A side parameter row: q < 1 is not in play; else achieved (q) or failed (0).
ResultEntry parameterCheck(int32_t points, bool achieved, const std::string& name);
// Whether a parameter row is achieved: rows 3..5 judge the side's own loss
// (below p), condition and supply (at least p); rows 0..2 the enemy's loss (at
// least p), condition and supply (below p). value is a percentage.
bool parameterAchieved(int32_t row, float value, int32_t threshold);
// The state of a group of checks from its points.
uint8_t groupState(uint32_t earned, uint32_t possible);

// The outcome level 0..8 from the two sides' scores (4 a draw, 8 a total
// victory of the first side).
int32_t battleOutcomeLevel(const SideResult& first, const SideResult& second);

// The end-of-battle message: the level, the two end states and both sides'
// results, compressed (the battle's own result block follows them once the
// battle writes one). The reader refuses a message that is cut short, grows
// past its bound, or holds values out of range (level 0..8, end states 0..2,
// entry and group states 0, 1, 2 or 4).
struct BattleResultMessage {
    int32_t level = 4;
    int32_t endStates[2] = {0, 0};
    SideResult sides[2];
};
void writeBattleResultMessage(const BattleResultMessage& message, Stream& payload);
bool readBattleResultMessage(Stream& payload, BattleResultMessage& out, int32_t dataVersion);
// The same, uncompressed: what the message holds before the battle's own block.
void writeBattleResultBody(const BattleResultMessage& message, Stream& body);
bool readBattleResultBody(Stream& body, BattleResultMessage& out, int32_t dataVersion);
// Largest decompressed message accepted.
constexpr uint32_t kMaxBattleResultMessageBytes = 1u << 20;
