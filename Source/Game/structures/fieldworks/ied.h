// An IED: a hidden charge a side lays with its force. It waits on the ground,
// unseen by the other side until detected, and goes off when an enemy comes
// within 3 m while a team of its own side within 100 m sees that enemy; one in
// ten is a dud. The owner arms it against anything or against one unit or
// vehicle; a nearby explosion sets it off too.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/time/periodic_timer.h"
#include "engine/world/world_object.h"
#include "map/sight/target_ref.h"
#include "structures/fieldworks/field_work_tag.h"

class MeshInstance;
class Stream;
struct FieldWorkBlast;
struct FieldWorkVictim;

enum class IedOutcome : uint8_t { Armed = 0, GoesOff = 1, Dud = 2, Exploded = 3 };

class Ied : public WorldObject {
public:
    static constexpr float kTriggerRadius = 3.0f;
    static constexpr float kSightRadius = 100.0f;
    static constexpr uint32_t kCheckPeriodMs = 500;

    // A bare charge that is not registered anywhere (a reader fills it).
    Ied();
    // A charge of the roster: registered, its check timer started at a random
    // phase, its model loaded, lying at a placeholder spot until the roster
    // places it. A charge of another side than the local player's in a game
    // that is not a network game starts armed against anything.
    Ied(uint32_t type, const FieldWorkTag& tag);
    ~Ied() override;

    // Saved games: the identity, the world-object part, a byte {detected,
    // outcome (2 bits), type (5 bits)}, the u16 identifier and the trigger.
    static std::unique_ptr<Ied> read(Stream& s, uint32_t dataVersion);
    void save(Stream& s, uint32_t dataVersion) const;
    // The state sync: the u16 identifier; in play mode 4 also the bits, the
    // position and the trigger.
    void writeState(Stream& s, uint32_t playMode, uint32_t dataVersion) const;
    // Turns the loaded trigger's identifier into its object once the battle is read.
    void resolveLinksAfterLoad();

    // The battle's check on every update, acting at most every 500 ms: true
    // when the charge has just exploded (the battle moves it to its spent list).
    virtual bool checkTrigger();
    // Finished: the battle keeps it in its spent list.
    virtual bool isSpent() const { return outcome == IedOutcome::Exploded; }
    // Armed against anything; a network game tells the host with message 26.
    void trigger();
    void setTriggerUnit(const TargetRef& unit);
    void setTriggerTarget(const TargetRef& vehicle);
    bool hasUnitsNearby() const;
    // 0 not armed (or no longer waiting), 1 armed against anything, 2 against a
    // target whose aim point goes to out when given.
    int32_t triggerPoint(Vec3* out) const;
    void applyBlast(const FieldWorkBlast& blast);
    // Whether the facing rule lets the victim set it off.
    bool facingRuleHolds(const FieldWorkVictim& victim) const;

    // ---- Placement ----
    bool canPlaceAt(const Vec3& point) const;
    bool placeAt(const Vec3& point, bool check);

    bool isVisible() const;
    void draw(float alpha) override;
    bool pickQuery(PickKey key, uint32_t& out) override;
    // Appends the name and, when asked, whether it failed or is armed.
    void appendDescription(std::string& text, bool withState) const;

    uint64_t id = 4294967295u;  // in iedRegistry
    FieldWorkTag tag;
    uint32_t type = 0;
    uint8_t detected = 0;
    IedOutcome outcome = IedOutcome::Armed;
    PeriodicTimer checkTimer;
    TargetRef triggerRef;  // kind 11 not armed, 8 anything, 0 a unit, 2 a vehicle
    std::unique_ptr<MeshInstance> model;

private:
    void setUp();
    void restartCheckTimer();
};

// Message 26 from a peer: arms the IED of the identifier when it belongs to the
// sender's side and still waits. False when refused.
bool applyIedArmedMessage(uint16_t wireId, uint32_t senderSide);
// Reads one state record and applies it to the IED it names; a record naming no
// IED is read whole and dropped, so the stream stays in step. False when cut or
// refused.
bool readIedStateById(Stream& s, uint32_t playMode, uint32_t dataVersion);

std::string iedName(uint32_t number);
// Whether a point may take a hidden charge or a minefield: on the map, on
// passable ground, not in a building, on a bridge or in water.
bool fieldGroundTakesCharge(const Vec3& point);
