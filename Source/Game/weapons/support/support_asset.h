// Support assets: anything a unit can call fire from. An asset keeps the
// mission it has been given but not begun (its response time running), the
// engagement it is carrying out, and steps that engagement through its fire
// phases: adjustment, fire for effect, resumption, the end of the mission.
// The concrete assets (batteries, aircraft, a team's own piece) supply their
// figures and volleys through the virtual operations.
#pragma once

#include <cstdint>
#include <string>

#include "core/io/stream.h"
#include "core/math/vec3.h"
#include "core/time/periodic_timer.h"
#include "units/id_registry.h"
#include "weapons/support/fire_mission.h"
#include "weapons/support/fire_timing.h"

class Unit;
class SupportUnit;

enum FirePhase : uint32_t {
    kPhaseIdle = 0,
    kPhaseAdjustOrdered = 1,
    kPhaseEffectOrdered = 2,
    kPhaseAdjusting = 3,
    kPhaseEffect = 4,
    kPhaseResuming = 10,
    kPhaseOutOfAction = 12,
    kPhaseAircraftSearch = 13,
};
// Phases 5..9 and 11 are an aircraft's own; 14 and 15 name nothing.
constexpr uint32_t kHighestFirePhase = 13;

// The widest area (its radius) and half the longest line any asset fires on, m.
constexpr float kSupportDistanceLimit = 350.0f;

enum class SupportStateResult : uint8_t { Ok, Truncated, BadPhase, BadMission };

class SupportAsset {
public:
    SupportAsset();
    virtual ~SupportAsset();
    SupportAsset(const SupportAsset&) = delete;
    SupportAsset& operator=(const SupportAsset&) = delete;

    // ---- Figures the concrete asset supplies ----
    virtual uint32_t ownerSide() const { return 0; }
    virtual uint32_t force() const { return 0; }
    virtual uint32_t crewLevel() const { return 2; }
    virtual uint32_t supportLevel() const { return 1; }
    virtual uint32_t pieceRow() const { return 0; }
    virtual uint32_t pieceCount() const { return 1; }
    virtual uint32_t flightSeconds() const { return 0; }
    virtual float dispersion() const { return 10.0f; }
    virtual uint32_t responseSecondsFor(uint32_t /*linkLevel*/, uint32_t /*mode*/) const { return 0; }
    virtual float stockFraction(uint32_t /*slot*/) const { return 0.0f; }
    virtual bool isOffMap() const { return false; }
    virtual bool isAircraft() const { return false; }
    virtual bool isDestroyed() const { return firePhase == kPhaseOutOfAction; }
    virtual bool canCommunicateWith(const Unit*) const { return true; }
    virtual bool isReadyToFire() const { return true; }
    virtual SupportUnit* asSupportUnit() { return nullptr; }
    // The rounds the asset holds by ammunition row (none for an asset without stock).
    virtual const SupportStock* stock() const { return nullptr; }

    // ---- What the support panel and roster show of the asset ----
    // Its name and second line; the calibre of its rounds and its kind of
    // piece (texts of the text database, empty without one).
    virtual std::string displayName() const;
    virtual std::string shortName() const;
    virtual std::string calibreText() const;
    virtual std::string typeText() const;
    // What its card picture shows: its piece or airframe ("" none); the
    // picture is "silhouette " and this (iconName).
    virtual std::string silhouetteKey() const;
    std::string iconName() const;
    // How far up the chain of command the fire comes from, which sets how
    // long it takes: 8 the nearest (quickest) to 14 the farthest.
    virtual uint32_t delayClass() const { return 8; }
    // The share of its rounds left, 0..1; negative when it keeps no count.
    virtual float ammunitionFraction() const { return -1.0f; }
    virtual bool isNaval() const { return false; }
    // The widest area (radius) it fires on and half the longest line, m.
    virtual float maxPatternSize() const { return kSupportDistanceLimit; }
    // Seconds until what it is doing ends (its fire for effect); 0 when it
    // does not tell.
    virtual uint32_t secondsToNextEvent() const { return 0; }
    // Seconds its crew needs to set the piece up before it can fire (0 for an
    // asset that is always ready).
    virtual uint32_t setupTime() const { return 0; }
    // Seconds the crew takes to plan the fire once the request is through
    // (the plain estimate, without the battle's random spread).
    uint32_t preparationTime(uint32_t mode, const Unit* requesterUnit, const Vec3* point) const {
        return estimateDelay(false, mode, requesterUnit, point);
    }
    // The asset answers the unit's calls: it is in action and of the unit's
    // side. `live` (orders being carried out, or spotting aircraft): the unit
    // must reach it too, and it must be able to fire (set up, rounds left).
    bool canServe(const Unit* unit, bool live) const;

    // ---- Steps the concrete asset takes ----
    virtual void update(uint32_t /*deltaMs*/) {}
    virtual void fireAdjustingVolley() {}
    virtual void fireEffectVolley() {}
    virtual void refreshTarget() {}
    virtual void adjustErrorDistance(float& /*distance*/) {}
    virtual void endMission(bool notify, uint32_t delayMs);
    virtual bool locateTarget(Vec3& out, bool exact, bool allowAdjust);
    virtual void dropReferencesTo(Unit* unit);

    // ---- Missions ----
    void assignMission(const FireMission& mission, bool notifyPeer, uint32_t extraDelayMs);
    // Starts the pending mission when its response time is up and steps the engagement.
    void stepMission();
    // Seconds until the first round of a mission by the unit (mode 0 always
    // computes; 1 and 2 answer 0 before play or for a pre-planned mission).
    uint32_t responseTime(const Unit* unit, uint32_t mode, bool cancelling, bool engaged, bool randomise) const;
    int32_t planRounds(const Unit* requester, bool randomise, bool adjustingOnly, const Vec3* point);
    void adjust(uint32_t roundTime);
    virtual void pickErrorDirection();
    uint32_t roundInterval(uint32_t rateSetting) const;
    uint32_t stepInterval(const Unit* requester, uint32_t rateSetting) const;
    // Seconds until fire can begin for a request on the point.
    virtual uint32_t estimateDelay(bool randomise, uint32_t mode, const Unit* requester, const Vec3* point) const;
    // The ammunition row the next volley fires; 0 when there is none.
    uint32_t chooseAmmunition(bool adjusting, bool preferLimited) const;
    void capRoundsByStock();
    RequestStatus requestStatus(uint32_t linkLevel, const Unit* unit) const;

    Unit* missionOwner() const;
    bool isEngaged() const { return firePhase != kPhaseIdle && firePhase != kPhaseOutOfAction && engagedTarget.kind < 8; }
    bool hasQueuedMission(bool ignorePhase4) const;
    // A mission waits for its response time: a cancellation, or one with a target.
    bool isOnMission() const {
        return pending && (pendingMission.kind == kCancelMissionKind || pendingMission.target.kind < 8);
    }
    bool isFiring() const { return firePhase == 3 || firePhase == 4 || firePhase == 6 || firePhase == 13; }
    // The battle's indicators ask this.
    bool isActiveState() const { return isFiring(); }
    bool hasRoundsLeft() const;

    // ---- Replicated state (sync records and network) ----
    void writeState(Stream& s) const;
    // Reads into scratch first: a record that does not parse changes nothing.
    SupportStateResult readState(Stream& s);

    // ---- Saved battles ----
    // What a saved battle keeps beyond the replicated state, the running timers
    // apart (the battle's saver writes those whole): the rounds still to fire
    // and how many pieces fire them, the fuse, the adjustment's error walk,
    // the point fired on and when the last volley went.
    void writeSavedExtras(Stream& s) const;
    // Changes nothing and answers why for a cut-short part or a value out of
    // range (a fuse past the highest, a volley of no piece or of more pieces
    // than the asset has, a point or direction that is no number).
    SupportStateResult readSavedExtras(Stream& s);

    // ---- State ----
    Unit* requester = nullptr;
    bool pending = false;
    FireMission pendingMission;
    PeriodicTimer fireTimer;
    PeriodicTimer startTimer;
    uint32_t firePhase = kPhaseIdle;
    uint32_t rateSetting = 0;
    TargetRef engagedTarget;
    TargetShape engagedShape = TargetShape::Point;
    float engagedRadius = 0.0f;
    uint32_t engagedLineEnd = 0;
    Vec3 aimPoint;
    bool waitingForFirstRound = false;
    uint32_t fuse = 0;
    int32_t adjustingRoundsLeft = 0;
    int32_t roundsLeft = 0;
    int32_t errorLevel = 0;
    float errorCos = 1.0f, errorSin = 0.0f;
    Vec3 targetPoint;

protected:
    // Sets a timer to d ms from now.
    static void setTimer(PeriodicTimer& timer, uint32_t delayMs);
    uint32_t lastVolleyTimeMs = 0;
    // Rounds fired by one volley of the engagement.
    uint32_t roundsPerVolley = 1;
};

// Seconds until the first round of the asset lands for the requester: the
// response, the crew's preparation and set-up, and unless `untilFire` the
// rounds' flight.
uint32_t estimatedResponse(const SupportAsset& asset, const Unit* requester, uint32_t mode, bool revising,
                           const Vec3* point, bool untilFire);

// min(1, rounds / 80) of the first row (in the stock's order) whose projectile
// kind has the support code `slot`; 0 when none.
float stockFractionOf(const SupportStock& stock, uint32_t slot);

// Registers the asset under a fresh support id, stepping over any id still
// held by a live asset (a new asset never takes another's entry).
uint64_t issueSupportId(SupportAsset* asset);
