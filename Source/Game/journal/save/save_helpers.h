// Small records that many battle objects carry and that travel in saved games,
// turn files, journal records and network messages: an optional name, a unit's
// status byte, the reinforcement schedule's entries, the nation of a side-owned
// object as files store it, and two small queries (the local side, range bands).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class Stream;

// ---- Optional name ----

// A text that may be absent: u8 1 and the string with its u16 length, or u8 0.
class OptionalString {
public:
    OptionalString() = default;
    explicit OptionalString(std::string value) : text(std::make_unique<std::string>(std::move(value))) {}
    OptionalString(const OptionalString& other) { *this = other; }
    OptionalString& operator=(const OptionalString& other) {
        text = other.text ? std::make_unique<std::string>(*other.text) : nullptr;
        return *this;
    }
    OptionalString(OptionalString&&) = default;
    OptionalString& operator=(OptionalString&&) = default;
    virtual ~OptionalString() = default;

    bool present() const { return text != nullptr; }
    const std::string* get() const { return text.get(); }

    void write(Stream& s) const;
    // False when the stream ends before the text does (the text is then absent).
    bool read(Stream& s);

private:
    std::unique_ptr<std::string> text;
};

// ---- Unit status ----

// Three levels (0..3) and two flags set by a unit's status code; one byte of bits.
struct UnitStatus {
    uint32_t levelA = 0, levelB = 0, levelC = 0;
    uint8_t flagA = 0, flagB = 0;

    void write(Stream& s) const;
    bool read(Stream& s);
    bool operator==(const UnitStatus&) const = default;
};

// ---- Nations ----

constexpr uint32_t kNationRowCount = 13;
// The nation id files store for a row (row 1's id for a row outside the table).
uint32_t nationIdOfRow(uint32_t row);
// The nation row of a value read from a file of the given data version: from
// version 120 a nation id, before it one of the older numberings.
uint32_t nationRowFromFile(int32_t value, uint32_t dataVersion);
// Makes side-owned objects store nation ids and read them back as rows.
void installNationTranslation();

// ---- Queries ----

// Whether the side is the local player's.
bool isLocalPlayerSide(uint32_t side);
// One of seven values by distance: below 50, 150, 300, 600, 1200, 2400 m, beyond.
int32_t valueForRangeBand(const int32_t values[7], float metres);

// ---- Reinforcement schedule ----

// A uniform draw in [0, 1); the default scales the C library's generator.
using UnitDraw = float (*)();
float systemUnitDraw();

struct ReinforcementEntry {
    uint32_t arrivalSeconds = 0;  // game time of arrival; 0 until computed
    int32_t side = 0;
    int32_t group = 0;
    int32_t delayCode = 0;
    int32_t spreadCode = 0;
    std::string label;

    ReinforcementEntry() = default;
    ReinforcementEntry(int32_t side, int32_t group, int32_t delayCode, int32_t spreadCode, std::string label)
        : side(side), group(group), delayCode(delayCode), spreadCode(spreadCode), label(std::move(label)) {}

    void write(Stream& s) const;
    // An arrival time of 0 read from the stream is computed from the codes.
    bool read(Stream& s, UnitDraw draw = systemUnitDraw);
    // The fields as written, a missing arrival time left 0: for readers that
    // check the entry before drawing its arrival.
    bool readStored(Stream& s);
    // Works out a missing arrival time from the codes and a draw in [0, 1).
    void settleArrival(float draw01);
    // The arrival (s) of the codes: the delay's base time plus a random part of
    // the spread. A negative code (only a damaged file holds one) counts as 0,
    // so the arrival is at least 300 s and never wraps round.
    static uint32_t arrivalFromCodes(int32_t delayCode, int32_t spreadCode, float draw01);
};
