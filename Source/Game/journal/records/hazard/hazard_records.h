// The journal records of rubble piles, falling debris, IEDs found by the enemy
// and minefield states. Rubble piles and debris pieces belong to the battle,
// which installs HazardRecordLinks to make and remove them; IEDs and
// minefields are found in their registries. A record whose object is missing
// does nothing.
#pragma once

#include <cstdint>

#include "core/math/vec3.h"
#include "journal/event_journal.h"
#include "structures/fieldworks/field_works_host.h"

struct HazardRecordLinks {
    // Creates a rubble pile under the id (lowered onto the lowest ground
    // around its point when settle is set) and puts it on the debris list.
    void (*createRubble)(uint16_t id, const Vec3& position, float yaw, bool settle) = nullptr;
    // Removes the pile of the id when there is one.
    void (*removeRubble)(uint16_t id) = nullptr;
    // Launches a falling debris piece, scale 1, no time elapsed.
    void (*launchDebris)(uint8_t kind, uint8_t side, const Vec3& start, const Vec3& velocity,
                         const Vec3& heading) = nullptr;
};
extern HazardRecordLinks hazardRecordLinks;

// Debris records applied this long after their time are skipped.
constexpr uint32_t kDebrisStaleAfterMs = 1000;
constexpr uint8_t kDefaultDebrisKind = 2;
constexpr uint8_t kDebrisBothSides = 2;

class RubbleCreatedRecord : public EventRecord {
public:
    static constexpr uint8_t kType = 71;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    uint8_t settle = 0;
    uint16_t rubbleId = 0;
    float yaw = 0.0f;
    Vec3 position;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

class RubbleRemovedRecord : public EventRecord {
public:
    static constexpr uint8_t kType = 72;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    uint16_t rubbleId = 0;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

// Read from stored queues only: the IED is shown to the other side.
class IedRevealedRecord : public EventRecord {
public:
    static constexpr uint8_t kType = 74;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    uint16_t iedId = 0;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

// Read from stored queues only: a piece of kind 2 for both sides.
class FallingDebrisRecord : public EventRecord {
public:
    static constexpr uint8_t kType = 77;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    uint32_t value = 0;  // kept, not used
    Vec3 start, velocity, heading;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

// The field works' minefield state: revealed flag, state, then the id last.
class MinefieldStateJournalRecord : public EventRecord {
public:
    static constexpr uint8_t kType = 78;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    MinefieldStateRecord body;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

// Four packed bytes (side, kind, heading, velocity within 4 m/s each way),
// then the start point.
class FallingDebrisLaunchRecord : public EventRecord {
public:
    static constexpr uint8_t kType = 99;
    static constexpr float kLargestSpeed = 4.0f;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    uint8_t side = kDebrisBothSides;
    uint8_t kind = kDefaultDebrisKind;
    float heading = 0.0f;  // radians, [0, 2 pi)
    Vec3 velocity, start;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

// The minefield's report as the battle's field-works host receives it,
// posted at the report's time (the battle checks the posting rule).
void postMinefieldStateRecord(const MinefieldStateRecord& body);

void registerHazardRecords();
