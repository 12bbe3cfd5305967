/*
 * Stores small shared records in streams and reads them back, and turns file numbers and codes
 * into values the battle uses. Nation rows leave as ids and come back through a table chosen by
 * the file's data version. A reinforcement entry keeps 0 as the mark of an arrival not yet worked
 * out; reading it fills the time from its codes and one random draw.
 */
#include "journal/save/save_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/io/stream.h"
#include "core/math/random.h"
#include "journal/battle_environment.h"
#include "units/force_member.h"

void OptionalString::write(Stream& s) const {
    if (!text) {
        writeU8(s, 0);
        return;
    }
    writeU8(s, 1);
    s.writeString(*text);
}

// Any byte other than 0 counts as present. The old text is dropped first and the new one is read
// into a temporary, so a failed read leaves the name absent.
bool OptionalString::read(Stream& s) {
    text.reset();
    uint8_t present = 0;
    if (!readU8(s, present)) return false;
    if (!present) return true;
    auto value = std::make_unique<std::string>();
    if (!s.readString(*value)) return false;
    text = std::move(value);
    return true;
}

// The widths 1 + 2 + 2 + 1 + 2 fill exactly one byte, which is why read loads a single byte and
// then takes the fields in this order without further checks.
void UnitStatus::write(Stream& s) const {
    s.writeBits(flagA ? 1 : 0, 1);
    s.writeBits(levelA, 2);
    s.writeBits(levelB, 2);
    s.writeBits(flagB ? 1 : 0, 1);
    s.writeBits(levelC, 2);
    s.flushBits(1);
}

bool UnitStatus::read(Stream& s) {
    if (!s.loadBits(1)) return false;
    flagA = uint8_t(s.readBits(1));
    levelA = s.readBits(2);
    levelB = s.readBits(2);
    flagB = uint8_t(s.readBits(1));
    levelC = s.readBits(2);
    return true;
}

namespace {
constexpr uint32_t kNationIdsByRow[kNationRowCount] = {1, 3, 7, 10, 8, 11, 12, 13, 14, 2, 4, 5, 9};
// Versions at which the stored nation numbering changed.
constexpr uint32_t kNationIdVersion = 120;
constexpr uint32_t kNinthNationVersion = 119;
constexpr uint32_t kFourNationsVersion = 112;
constexpr int32_t kNationRowsOfVersion119[] = {0, 9, 1, 11, 11, 2, 4, 12, 3};
constexpr int32_t kNationRowsOfFourNations[] = {0, 9, 11, 12};

// A value outside the table is taken as a row already and clamped: with the four-entry table 3
// gives row 12, 6 stays row 6 and 40 becomes row 12.
int32_t nationRowThroughTable(int32_t value, const int32_t* table, int32_t size) {
    if (value >= 0 && value < size) return table[value];
    return std::clamp(value, 0, int32_t(kNationRowCount) - 1);
}
}  // namespace

uint32_t nationIdOfRow(uint32_t row) { return kNationIdsByRow[row < kNationRowCount ? row : 1]; }

uint32_t nationRowFromFile(int32_t value, uint32_t dataVersion) {
    if (dataVersion >= kNationIdVersion) {
        // An id that no row has, such as 6, falls back to row 1.
        for (uint32_t row = 0; row < kNationRowCount; ++row)
            if (int32_t(kNationIdsByRow[row]) == value) return row;
        return 1;
    }
    if (dataVersion == kNinthNationVersion) return uint32_t(nationRowThroughTable(value, kNationRowsOfVersion119, 9));
    // Below version 112 values from 4 up move by one before the lookup: 4 becomes 5, lies outside
    // the four-entry table and stays row 5. At version 115 a 4 stays row 4.
    if (dataVersion < kFourNationsVersion && value >= 4) ++value;
    return uint32_t(nationRowThroughTable(value, kNationRowsOfFourNations, 4));
}

void installNationTranslation() {
    forceIdTranslation.idOfRow = [](int32_t row) { return int32_t(nationIdOfRow(uint32_t(row))); };
    forceIdTranslation.rowFromFile = [](int32_t value, int32_t dataVersion) {
        return int32_t(nationRowFromFile(value, uint32_t(dataVersion)));
    };
}

bool isLocalPlayerSide(uint32_t side) { return side == battleEnv().localSide(); }

// Each band leaves out its upper end, so exactly 50 m already takes values[1].
int32_t valueForRangeBand(const int32_t values[7], float metres) {
    constexpr float kBandEnds[6] = {50.0f, 150.0f, 300.0f, 600.0f, 1200.0f, 2400.0f};
    for (int band = 0; band < 6; ++band)
        if (metres < kBandEnds[band]) return values[band];
    return values[6];
}

float systemUnitDraw() { return float(battleRand()) * 4.656613e-10f; }

void ReinforcementEntry::write(Stream& s) const {
    writeValues(s, uint8_t(side), uint8_t(group), uint8_t(delayCode), uint8_t(spreadCode), arrivalSeconds);
    s.writeString(label);
}

uint32_t ReinforcementEntry::arrivalFromCodes(int32_t delay, int32_t spread, float draw01) {
    delay = std::max(delay, 0);
    // Delays 0 to 11 step by 300 s, from 300 to 3600; from 12 on the step is 900 s, starting at
    // 4500. Delay 3 with spread 2 and a draw of 0.5 gives 1200 + 300 = 1500 s.
    const uint32_t base = delay < 12 ? uint32_t(delay + 1) * 300u : uint32_t(delay) * 900u - 6300u;
    const float window = float(std::max(spread * 300, 30));
    // The upper clamp keeps a draw that rounded to 1 from reaching the full window.
    return base + uint32_t(std::clamp(draw01, 0.0f, 0.99999994f) * window);
}

bool ReinforcementEntry::readStored(Stream& s) {
    uint8_t bytes[4];
    if (!readValues(s, bytes[0], bytes[1], bytes[2], bytes[3], arrivalSeconds) || !s.readString(label)) return false;
    side = int8_t(bytes[0]);
    group = int8_t(bytes[1]);
    delayCode = int8_t(bytes[2]);
    spreadCode = int8_t(bytes[3]);
    return true;
}

void ReinforcementEntry::settleArrival(float draw01) {
    if (arrivalSeconds == 0) arrivalSeconds = arrivalFromCodes(delayCode, spreadCode, draw01);
}

// A null draw counts as 0, which gives the earliest arrival the codes allow.
bool ReinforcementEntry::read(Stream& s, UnitDraw draw) {
    if (!readStored(s)) return false;
    // The draw is taken only for a missing time, so a file with every time set
    // leaves the battle's generator where it was.
    if (arrivalSeconds == 0) settleArrival(draw ? draw() : 0.0f);
    return true;
}
