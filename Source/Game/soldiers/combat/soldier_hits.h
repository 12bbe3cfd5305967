// What a hit does to a soldier: a round that strikes him is rolled into a
// wound by his protection and by whether it goes through him; a wound may
// grow worse with another; a serious or grave wound takes him out of the
// fight, where he falls, lies and is taken off the field after a delay; a
// round passing close by puts pressure on him.
//
// The battle's part (sounds, the casualty marker, the team's hand-over of
// his weapons, the unit's reaction, the ground under him) comes through
// SoldierHitWorld.
#pragma once

#include <cstdint>

#include "core/math/uniform_source.h"
#include "core/math/vec3.h"

class Soldier;
class Vehicle;

// Wound levels as the soldier keeps them in woundLevel.
constexpr uint32_t kWoundNone = 0;
constexpr uint32_t kWoundLight = 1;
constexpr uint32_t kWoundSerious = 2;
constexpr uint32_t kWoundGrave = 3;

// Causes of leaving the fight, the rows of the cause table.
enum class OutOfActionCause : uint32_t { Casualty = 0, Rout = 1, Surrender = 2, Exit = 3 };
struct OutOfActionCauseRow {
    bool fallen = false;
    bool keepWeapons = false;
    int32_t state = 0;
};
const OutOfActionCauseRow& outOfActionCauseRow(OutOfActionCause cause);

// ---- A round on the body ----
struct ProjectileWoundInputs {
    bool flame = false;
    float projectileMassKg = 0.0f;
    float speed = 0.0f;        // m/s at the strike
    float penetration = 0.0f;  // mm of the round at the strike
    uint32_t protectionClass = 0;
};
struct ProjectileWound {
    uint32_t severity = kWoundNone;
    bool passesThrough = false;
    float speedAfter = 0.0f;  // m/s, of a round that went through
};
// The exponent k of the wound roll r = u^sqrt(k): light rounds and slow ones
// wound less. A mass or speed that is not positive gives the mildest roll.
float woundRollExponent(float projectileMassKg, float speed);
// The wound of a roll by protection class; a round that goes through reads
// the unprotected column.
uint32_t woundFromRoll(float r, uint32_t protectionClass, bool throughAndThrough);
ProjectileWound rollProjectileWound(const ProjectileWoundInputs& in, UniformSource& draws);

// A new wound on an old one: a light on a light becomes serious with chance
// 1/3, a serious on a serious grave with chance 1/4.
uint32_t escalatedWound(uint32_t current, uint32_t severity, float draw);

// ---- Leaving the fight ----
// The time out of action stamped at `now`: never 0, and while the journal
// records, moved back so that his removal falls on the last millisecond of
// now's minute when it would cross into the next one.
uint32_t outOfActionStamp(uint32_t nowMs, uint32_t removalDelayMs, bool recording);
// Whether a soldier out of action is due to be taken off the field.
bool removalDue(uint32_t timeOutOfAction, uint32_t removalDelayMs, uint32_t nowMs);

// ---- Storeys falling in ----
// The wound of a soldier on storey level `storey` when the storeys low..high
// collapse: those above the lowest (and on it with includeLow) are gravely
// hurt; on the lowest otherwise, with p = 0.1, 0.2, 0.4, 0.7 for a span of
// 0..3 storeys and 1 beyond, grave with chance p, else serious with chance p,
// else light with chance p. Below or above the span: unhurt.
uint32_t collapseWound(uint32_t storey, uint32_t low, uint32_t high, bool includeLow, UniformSource& draws);

// ---- A round passing by ----
struct NearMissInputs {
    float distance = 0.0f;       // from the soldier to the round's path
    float bearingOffset = 0.0f;  // from his heading to the round's start, 0..pi
    bool moving = false;
    bool flame = false;
};
float nearMissPressure(const NearMissInputs& in);

// A round's path as the men beside it feel it: the segment it flew from its
// start, and whether it is a flame jet.
struct PassingRound {
    Vec3 from, to;
    bool flame = false;
};
// The pressure the round puts on the soldier: 0 out of action or sheltered in
// a vehicle's station, else by his distance from the path, the bearing of its
// start against his heading and whether he moves.
float nearMissWeight(const Soldier& soldier, const PassingRound& round);

// ---- The battle's part ----
class SoldierHitWorld {
public:
    virtual ~SoldierHitWorld() = default;
    virtual uint32_t nowMs() const { return 1; }
    // The current phase records the journal.
    virtual bool recording() const { return false; }
    virtual UniformSource& draws() = 0;
    virtual uint32_t protectionClass(const Soldier&) const { return 0; }
    virtual void playHitCue(Soldier&, uint32_t /*severity*/, uint32_t /*delayMs*/, bool /*silent*/) {}
    // The team takes over the fallen soldier's weapons (the soldier himself
    // tells his team of his fall afterwards).
    virtual void teamTakesOverFrom(Soldier&) {}
    // The body is laid on the ground it fell on.
    virtual void layOnGround(Soldier&) {}
    // The fall: the clip of a man hit, tilting to the ground as it plays.
    virtual void fall(Soldier&) {}
    virtual void addCasualtyMarker(Soldier&, OutOfActionCause) {}
    // His unit learns of a casualty (a light wound) and reacts to the hit.
    virtual void markUnitCasualty(Soldier&, uint32_t /*nowMs*/) {}
    virtual void unitReactsToHit(Soldier&) {}
    // A wound changed: the journal's wound record.
    virtual void postWound(Soldier&) {}
    // A burning man sets the ground where he lies alight (forced: even beside
    // another fire).
    virtual void startFireAt(const Vec3& /*point*/, bool /*forced*/, float /*sizeFactor*/) {}
};

// The blast behind a launcher fired inside a building storey: a soldier in
// action standing in the firer's storey (inFirersStorey) within 8 m of the
// point feels it as casualty pressure on his team, a third of it behind walls
// that protect, and may take a light wound. Intensity 0 does nothing.
void applyBackblast(Soldier& soldier, int32_t intensity, const Vec3& point, bool inFirersStorey, bool storeyProtects,
                    SoldierHitWorld& world);

// A gun fired from a vehicle: a soldier in action riding that vehicle within
// 8 m of the muzzle point feels its blast as casualty pressure on his team,
// growing with the strength (1 light .. 3 heavy, as the back-blast's light and
// heavy blasts) and with nearness, and may take a light wound. Strength 0, a
// man on foot or in another vehicle feel nothing.
void sufferFiringBlast(Soldier& soldier, uint32_t strength, const Vec3& point, const Vehicle* vehicle,
                       SoldierHitWorld& world);

// A hit of the severity from the attacker (null: none known).
void takeHit(Soldier& soldier, uint32_t severity, Soldier* attacker, bool silent, SoldierHitWorld& world);
// A round on the body: its wound, then the hit. Returns what the round does next.
ProjectileWound takeProjectileHit(Soldier& soldier, const ProjectileWoundInputs& in, Soldier* shooter,
                                  SoldierHitWorld& world);
// Takes a soldier out of action off the field once his removal delay has
// passed: he leaves any vehicle and the battle's soldiers taking part (his
// active flag cleared); true when it did.
bool deactivateWhenDue(Soldier& soldier, uint32_t nowMs);
// The same at once.
void deactivateNow(Soldier& soldier);
// Leaves the fight for the cause; nothing the second time.
void putOutOfAction(Soldier& soldier, OutOfActionCause cause, Soldier* attacker, SoldierHitWorld& world);
