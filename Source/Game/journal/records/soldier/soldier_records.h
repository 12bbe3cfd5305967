// The journal records of a soldier: where it stands and faces, what it plays,
// how its figure lies, what it rides, whether it is active, its whole
// replicated state, and what it is and holds (activity, posture, wounds, team,
// weapons, grenade, ammunition, exertion), and the objectives it changes.
//
// The records reach the soldier through SoldierRecordSubject, which the
// soldiers install with a finder by identifier; a record whose soldier cannot
// be found does nothing. Objects the records name (vehicles, weapons, grenade
// items, teams) are looked up in their registries when the record is applied,
// so a record never holds a pointer to an object that went away meanwhile.
#pragma once

#include <cstdint>
#include <memory>

#include "core/io/stream.h"
#include "core/math/vec3.h"
#include "engine/animation/skinned_figure.h"
#include "journal/event_journal.h"
#include "journal/save/soldier_formats.h"
#include "units/supply/ammo_tally.h"

class Vehicle;
class Item;
class Grenade;
class Team;

// What the soldier records change on a soldier.
class SoldierRecordSubject {
public:
    virtual ~SoldierRecordSubject() = default;
    virtual uint32_t side() const = 0;
    // 14: the previous motion sample takes the current one, which takes the
    // record's time and position; the soldier moves there.
    virtual void takeMotionSample(uint32_t time, const Vec3& position) = 0;
    // 15: the rotation about the vertical axis by the heading.
    virtual void setHeading(float radians) = 0;
    // 16: selects its animation set, takes request and posture, applies the request.
    virtual void applyAnimation(uint8_t posture, const AnimationRequest& request) = 0;
    // 17: position, heading and the figure's motion state.
    virtual void setPose(float heading, const Vec3& position, const FigureMotionState& motion) = 0;
    // 18: starts (with a half length of 0.5 m) or clears the figure's ground tilt.
    virtual void groundTilt(bool start, uint32_t durationMs) = 0;
    // 19
    virtual void deactivate() = 0;
    // 25: the vehicle whose world part carries the soldier, or none.
    virtual void setCarrier(Vehicle* vehicle) = 0;
    // 20: empties the first weapon slot, then puts the weapon (when any) into the first free slot.
    virtual void replaceFirstWeapon(Item* weapon) = 0;
    // 21
    virtual void setGrenadeItem(Grenade* item) = 0;
    // 22: the entity state alone; nothing else runs.
    virtual void setActivityState(uint8_t state) = 0;
    // 23
    virtual void setPosture(uint8_t posture) = 0;
    // 24
    virtual void setWound(uint8_t level, uint32_t outOfActionMs) = 0;
    // The time out of action as it is now (read for files that lack it).
    virtual uint32_t outOfActionMs() const = 0;
    // 26
    virtual void setTeam(Team* team) = 0;
    // 84: the tally is emptied and replaced by a copy.
    virtual void setAmmunition(const AmmoTally& tally) = 0;
    // 86: the three weapon slots, with the owners changed as the slots change.
    virtual void setWeapons(Item* const weapons[3]) = 0;
    // 90
    virtual void setExertion(uint32_t exertion) = 0;
};

// The soldiers install these while a battle exists.
struct SoldierRecordLinks {
    // The soldier of an identifier, or null.
    SoldierRecordSubject* (*find)(uint16_t id) = nullptr;
    // Reads a soldier's replicated state, which begins with its identifier.
    bool (*readStateById)(Stream& s) = nullptr;
};
extern SoldierRecordLinks soldierRecordLinks;

// What an objective record changes on the battle.
class ObjectiveRecordTarget {
public:
    virtual ~ObjectiveRecordTarget() = default;
    // The objective takes the state and its flag byte; announce: the local
    // player is told about the soldier's unit and the objective.
    virtual void setObjectiveState(uint32_t side, uint32_t index, uint32_t state, uint8_t flag, uint16_t soldierId,
                                   bool announce) = 0;
};
extern ObjectiveRecordTarget* objectiveRecordTarget;
constexpr uint32_t kObjectivesPerSide = 15;

// ---- Motion and pose ----

class SoldierPositionRecord : public PooledRecord<SoldierEventRecord> {
public:
    static constexpr uint8_t kType = 14;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    Vec3 position;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

class SoldierHeadingRecord : public PooledRecord<SoldierEventRecord> {
public:
    static constexpr uint8_t kType = 15;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    float heading = 0.0f;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};
// The heading byte: the heading wrapped to [0, 2 pi) in 256 steps, and back.
uint8_t soldierHeadingByte(float radians);
float soldierHeadingFromByte(uint8_t b);

class SoldierAnimationRecord : public PooledRecord<SoldierEventRecord> {
public:
    static constexpr uint8_t kType = 16;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    uint8_t posture = 0;
    AnimationRequest request;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

class SoldierPoseRecord : public SoldierEventRecord {
public:
    static constexpr uint8_t kType = 17;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    float heading = 0.0f;
    Vec3 position;
    FigureMotionState motion;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

class SoldierGroundTiltRecord : public SoldierEventRecord {
public:
    static constexpr uint8_t kType = 18;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    uint8_t start = 0;
    uint32_t durationMs = 0;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

class SoldierDeactivatedRecord : public SoldierEventRecord {
public:
    static constexpr uint8_t kType = 19;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
};

class SoldierCarrierRecord : public SoldierEventRecord {
public:
    static constexpr uint8_t kType = 25;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    uint16_t vehicleId = 0;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

// The soldier's replicated state as its own sub-stream; applying it rewinds
// the stream, so it can be applied again with the same result.
class SoldierStateRecord : public SoldierEventRecord {
public:
    static constexpr uint8_t kType = 28;
    // Longest state a record may carry.
    static constexpr uint32_t kLargestState = 1u << 16;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    MemoryStream state{1024};

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

// ---- Condition and equipment ----

class SoldierWeaponRecord : public SoldierEventRecord {
public:
    static constexpr uint8_t kType = 20;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    uint16_t weaponId = 0;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

class SoldierGrenadeRecord : public SoldierEventRecord {
public:
    static constexpr uint8_t kType = 21;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    uint16_t itemId = 0;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

class SoldierActivityRecord : public PooledRecord<SoldierEventRecord> {
public:
    static constexpr uint8_t kType = 22;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    uint8_t state = 0;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

class SoldierPostureRecord : public PooledRecord<SoldierEventRecord> {
public:
    static constexpr uint8_t kType = 23;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    uint8_t posture = 0;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

class SoldierWoundRecord : public SoldierEventRecord {
public:
    static constexpr uint8_t kType = 24;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    uint8_t level = 0;
    uint32_t outOfActionMs = 0;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

class SoldierTeamRecord : public SoldierEventRecord {
public:
    static constexpr uint8_t kType = 26;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    uint16_t teamId = 0;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

class ObjectiveStateRecord : public SoldierEventRecord {
public:
    static constexpr uint8_t kType = 27;
    uint8_t type() const override { return kType; }
    // An index past the side's objectives does nothing.
    void apply(uint32_t time, uint32_t until) override;
    uint8_t flag = 0;
    uint8_t state = 0;
    uint8_t index = 0;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

class SoldierAmmunitionRecord : public SoldierEventRecord {
public:
    static constexpr uint8_t kType = 84;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    AmmoTally tally;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

class SoldierWeaponsRecord : public SoldierEventRecord {
public:
    static constexpr uint8_t kType = 86;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    uint16_t weaponIds[3] = {0, 0, 0};

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};
// The weapons record sorts before the other records of its moment: 1 ms early,
// unless that would take it into the previous minute.
uint32_t soldierWeaponsRecordTime(uint32_t now);
// An animation record asked to come after its moment: 1 ms late, except on a
// whole minute.
uint32_t soldierLateRecordTime(uint32_t now);

class SoldierExertionRecord : public SoldierEventRecord {
public:
    static constexpr uint8_t kType = 90;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    uint32_t exertion = 0;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

// Registers the seventeen soldier record types with the journal's factory (the
// pooled ones with their pools' record sizes).
void registerSoldierRecords();
