/*
 * Holds the scoring rules for single checks, groups and whole sides, and the stream layout of the
 * result message. Checks yield states and earned points, SideResult::finish turns group sums into
 * group states and totals, and battleOutcomeLevel compares the two totals. The write and read
 * functions mirror each other field by field, so a change to one needs the same change in the
 * other. Reading checks states and ranges before a message is handed on.
 */
#include "frontend/results/battle_results.h"

#include <algorithm>

#include "core/io/codec.h"
#include "core/io/stream.h"

// ---- Casualty records ----

void BattleResultRecord::write(Stream& s) const {
    writeU32(s, killed);
    writeU32(s, wounded);
    writeU32(s, captured);
    // Vehicle and aircraft counts take 16 bits each in the stream, while the soldier counts above
    // take 32; read must keep the same widths and order.
    writeU16(s, static_cast<uint16_t>(tanksLost));
    writeU16(s, static_cast<uint16_t>(armouredLost));
    writeU16(s, static_cast<uint16_t>(otherVehiclesLost));
    writeU16(s, static_cast<uint16_t>(aircraftLost));
}

bool BattleResultRecord::read(Stream& s, int32_t dataVersion) {
    uint16_t tanks = 0, armoured = 0, other = 0, aircraft = 0;
    if (!readU32(s, killed) || !readU32(s, wounded) || !readU32(s, captured) || !readU16(s, tanks) ||
        !readU16(s, armoured) || !readU16(s, other))
        return false;
    // Streams older than version 136 hold no aircraft count, so nothing is consumed and the count
    // becomes 0.
    if (dataVersion >= 136 && !readU16(s, aircraft)) return false;
    tanksLost = tanks;
    armouredLost = armoured;
    otherVehiclesLost = other;
    aircraftLost = aircraft;
    return true;
}

void CasualtyTally::write(Stream& s) const {
    // The qualified call writes the base fields first; an unqualified one would dispatch back to
    // this override and never end.
    BattleResultRecord::write(s);
    writeU32(s, unhurt);
}

bool CasualtyTally::read(Stream& s, int32_t dataVersion) {
    return BattleResultRecord::read(s, dataVersion) && readU32(s, unhurt);
}

// ---- Scoring ----

ResultEntry terrainCheck(int32_t points, uint8_t state, const std::string& name) {
    ResultEntry e;
    const auto p = static_cast<uint32_t>(std::max(points, 0));
    e.state = state;
    e.name = name;
    // Half points round down: 15 points partly achieved earn 7. Any other state, failed or not in
    // play, earns 0.
    e.earned = state == kCheckAchieved ? p : state == kCheckPartly ? p / 2 : 0;
    return e;
}

ResultEntry parameterCheck(int32_t points, bool achieved, const std::string& name) {
    ResultEntry e;
    e.name = name;
    // The entry keeps its defaults here, not in play with nothing earned, but still carries its
    // name.
    if (points < 1) return e;
    e.state = achieved ? kCheckAchieved : kCheckFailed;
    e.earned = achieved ? static_cast<uint32_t>(points) : 0;
    return e;
}

// A value equal to the threshold counts for the "at least" rows and against the "below" rows: with
// a threshold of 40, a loss of exactly 40 achieves row 0 but not row 3.
bool parameterAchieved(int32_t row, float value, int32_t threshold) {
    const float p = static_cast<float>(threshold);
    switch (row) {
        case 0: return value >= p;
        case 1:
        case 2: return value < p;
        case 3: return value < p;
        case 4:
        case 5: return value >= p;
        default: return false;
    }
}

uint8_t groupState(uint32_t earned, uint32_t possible) {
    // Nothing to earn means not in play, which also keeps the division below from dividing by
    // zero.
    if (possible < 1) return kCheckNotInPlay;
    const float r = static_cast<float>(earned) / static_cast<float>(possible);
    // Two thirds is enough for partly and nine tenths for achieved: 20 of 30 is partly, 27 of 30
    // achieved, 19 of 30 failed.
    if (r < 0.6666666f) return kCheckFailed;
    if (r < 0.9f) return kCheckPartly;
    return kCheckAchieved;
}

void SideResult::finish() {
    // The totals start from 0, so calling this again does not count points twice.
    totalEarned = totalPossible = 0;
    for (CheckGroup& g : groups) {
        g.state = groupState(g.earned, g.possible);
        totalEarned += g.earned;
        totalPossible += g.possible;
    }
}

int32_t battleOutcomeLevel(const SideResult& first, const SideResult& second) {
    const float t0 = static_cast<float>(first.totalEarned), t1 = static_cast<float>(second.totalEarned);
    // Adding 10 to both scores softens the ratio when scores are small: 5 against 0 gives 15 / 10
    // = 1.5, and 0 against 0 gives 1, a draw.
    const float r = std::max(1.0f, t0 + 10.0f) / std::max(1.0f, t1 + 10.0f);
    // Share of its own possible points that a side earned; the lower bound of 1 avoids dividing by
    // zero when nothing was at stake.
    const float e0 = t0 / std::max(static_cast<float>(first.totalPossible), 1.0f);
    const float e1 = t1 / std::max(static_cast<float>(second.totalPossible), 1.0f);
    // The most decisive level is tested first, and a winner with too small a share falls to a
    // milder one: r = 0.2 with e1 = 0.4 misses levels 0 and 1 and gives 2. The tests for the first
    // side below work the same way: 90 of 100 against 10 of 100 gives r = 5 and e0 = 0.9, so level
    // 8.
    if (e1 >= 0.8f && r <= 0.25f) return 0;
    if (e1 >= 0.55f && double(r) <= 0.4) return 1;
    if (e1 >= 0.3f && double(r) <= 0.5714) return 2;
    if (double(r) <= 0.8) return 3;
    if (e0 >= 0.8f && r >= 4.0f) return 8;
    if (e0 >= 0.55f && r >= 2.5f) return 7;
    if (e0 >= 0.3f && r >= 1.75f) return 6;
    if (r >= 1.25f) return 5;
    return 4;
}

// ---- The end-of-battle message ----

namespace {

// No count is written, so the reader must ask for the same number of entries; the fixed array
// sizes ensure this.
void writeResultEntries(Stream& s, const ResultEntry* entries, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        writeU8(s, entries[i].state);
        writeU32(s, entries[i].earned);
        s.writeString(entries[i].name);
    }
}

// The value 3 is no state and is refused along with everything above 4.
bool validEntryState(uint8_t state) { return state <= kCheckAchieved || state == kCheckNotInPlay; }

bool readResultEntries(Stream& s, ResultEntry* entries, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (!readU8(s, entries[i].state) || !validEntryState(entries[i].state) || !readU32(s, entries[i].earned) ||
            !s.readString(entries[i].name))
            return false;
    }
    return true;
}

// The possible total is not written; the reader adds it up again from the groups.
void writeSide(Stream& s, const SideResult& side) {
    writeU32(s, side.totalEarned);
    for (const CheckGroup& g : side.groups) {
        writeU8(s, g.state);
        writeU32(s, g.earned);
        writeU32(s, g.possible);
    }
    side.casualties.write(s);
    writeResultEntries(s, side.terrain.data(), side.terrain.size());
    writeResultEntries(s, side.units.data(), side.units.size());
    writeResultEntries(s, side.parameters.data(), side.parameters.size());
}

bool readSide(Stream& s, SideResult& side, int32_t dataVersion) {
    if (!readU32(s, side.totalEarned)) return false;
    for (CheckGroup& g : side.groups)
        if (!readU8(s, g.state) || !validEntryState(g.state) || !readU32(s, g.earned) || !readU32(s, g.possible))
            return false;
    return side.casualties.read(s, dataVersion) && readResultEntries(s, side.terrain.data(), side.terrain.size()) &&
           readResultEntries(s, side.units.data(), side.units.size()) &&
           readResultEntries(s, side.parameters.data(), side.parameters.size());
}

}  // namespace

void writeBattleResultBody(const BattleResultMessage& message, Stream& body) {
    writeU8(body, static_cast<uint8_t>(message.level));
    writeU16(body, static_cast<uint16_t>(message.endStates[0]));
    writeU16(body, static_cast<uint16_t>(message.endStates[1]));
    writeSide(body, message.sides[0]);
    writeSide(body, message.sides[1]);
}

void writeBattleResultMessage(const BattleResultMessage& message, Stream& payload) {
    MemoryStream body(16384);
    writeBattleResultBody(message, body);
    body.rewind();
    compressStream(payload, body);
}

bool readBattleResultMessage(Stream& payload, BattleResultMessage& out, int32_t dataVersion) {
    MemoryStream body(16384);
    // Unpacking is limited to 1,048,576 bytes, so a small payload cannot expand without bound.
    if (!decompressStream(body, payload, kMaxBattleResultMessageBytes)) return false;
    body.rewind();
    return readBattleResultBody(body, out, dataVersion);
}

bool readBattleResultBody(Stream& body, BattleResultMessage& out, int32_t dataVersion) {
    // Filled apart from `out`, which stays unchanged when any read or check fails.
    BattleResultMessage m;
    uint8_t level = 0;
    uint16_t state0 = 0, state1 = 0;
    if (!readU8(body, level) || !readU16(body, state0) || !readU16(body, state1)) return false;
    // The signed casts turn large raw values negative, so a level byte of 255 becomes -1 and fails
    // the range check below.
    m.level = static_cast<int8_t>(level);
    m.endStates[0] = static_cast<int16_t>(state0);
    m.endStates[1] = static_cast<int16_t>(state1);
    // Values that index the level texts and the battle's end states come from
    // the peer: out of range, the message is refused.
    if (m.level < 0 || m.level > 8) return false;
    for (int32_t state : m.endStates)
        if (state < 0 || state > 2) return false;
    if (!readSide(body, m.sides[0], dataVersion) || !readSide(body, m.sides[1], dataVersion)) return false;
    for (SideResult& side : m.sides) {
        side.totalPossible = 0;
        for (const CheckGroup& g : side.groups) side.totalPossible += g.possible;
    }
    out = std::move(m);
    return true;
}
