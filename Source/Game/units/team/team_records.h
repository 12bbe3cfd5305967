// The small values a team keeps and saves beside its unit part: where and when
// it last saw a contact, its queue of pressure events, and the contact
// identifiers read from a record before their objects are known.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "core/math/vec3.h"

class Soldier;
class Stream;

// The data versions from which team records hold what they hold.
constexpr uint32_t kTeamSpareFieldVersion = 18;
constexpr uint32_t kTeamCrewServedVersion = 38;     // served weapon, crew-served contact lists
constexpr uint32_t kPackedSightingVersion = 92;     // older files hold the raw form there
constexpr uint32_t kWidePackedSightingVersion = 131;  // 16-bit coordinates over 8 km

// Where and when a contact was last seen.
struct Sighting {
    Vec3 position;
    uint32_t time = 0;  // game ms; 0 never

    bool operator==(const Sighting&) const = default;
    // Raw: f32 x, y, z, u32 time (16 bytes). Packed (64 bits, 56 before the
    // wide version): x and y quantised over the map, the height above the
    // ground in 8 bits over -1..30 m, the time / 4 in 24 bits.
    void write(Stream& s, bool packed) const;
    // A time read as 0 becomes 1. False when the stream ends early.
    bool read(Stream& s, bool packed, uint32_t dataVersion);
};

struct PressureEvent {
    float weight = 0.0f;
    uint32_t time = 0;  // game time from which the event counts
    bool operator==(const PressureEvent&) const = default;
};

class PressureQueue {
public:
    // Most events a record may bring; more is damage (a window of 15 s never
    // holds that many).
    static constexpr uint32_t kMaxEvents = 4096;

    std::deque<PressureEvent> events;
    uint32_t windowMs = 15000;
    uint32_t lastEventTime = 0;

    // u32 window, u32 last event time, u16 count, then per event the f32
    // weight's bits and u32 time, oldest first.
    void write(Stream& s) const;
    // Appends the events read. False when the stream ends early or the count
    // passes what the stream holds.
    bool read(Stream& s);
    // A client holds the host's level as one event stamped now in an execution
    // phase (0 otherwise).
    void setLevel(float level);
    // Drops every event whose window has passed at the time; a queue whose
    // first event lies after it (the clock went back) is emptied.
    void expire(uint32_t now);
    // A movement event that holds the level at 1 or more for a while: weight
    // 0.0001 at the time (0 outside an execution phase).
    void noteMovement(uint32_t time);
    // An event of the weight at the time, which becomes the last event's time.
    void push(float weight, uint32_t time);
};

// Contact identifiers read before the objects they name are known.
struct PendingContactLinks {
    struct Entry {
        uint16_t id = 0;
        Sighting sighting;
    };
    // Vehicles, soldiers, crew-served weapons.
    std::vector<uint16_t> ids[3];
    std::vector<Entry> entries[3];

    // Three lists (two before the crew-served version) of a u16 count and u16 ids.
    bool readContacts(Stream& s, uint32_t dataVersion);
    // The same lists with a Sighting after each id.
    bool readSightings(Stream& s, bool packed, uint32_t dataVersion);
};

// u8 count, then one u16 soldier identifier per soldier (0 for none).
void writeSoldierIdList(const std::vector<Soldier*>& soldiers, Stream& s);
