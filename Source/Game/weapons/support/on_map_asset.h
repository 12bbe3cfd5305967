// A team's own artillery piece (a mortar or gun it crews, or one on the vehicle
// it rides) used as a support asset: other units call missions on it as on a
// battery, but the asset only plans, times and counts. The team's firing code
// asks it where to aim and when, and tells it each round fired.
//
// The asset reaches the piece and its team through OnMapSupportPiece, which
// the team's side supplies (the crew-served weapon, or the vehicle's mount).
#pragma once

#include <cstdint>

#include "core/math/vec3.h"
#include "core/time/periodic_timer.h"
#include "weapons/support/support_asset.h"

class Unit;

class OnMapSupportPiece {
public:
    virtual ~OnMapSupportPiece() = default;
    // The team that crews the piece (null once it has left play).
    virtual Unit* team() const = 0;
    virtual bool teamActive() const = 0;
    virtual bool teamCanCallSupport() const = 0;
    virtual uint32_t side() const = 0;
    virtual uint32_t force() const = 0;
    virtual uint32_t crewLevel() const = 0;
    // Row of the artillery piece table; 0 when the team has no piece.
    virtual uint32_t pieceRow() const = 0;
    // The piece is knocked out, abandoned or gone.
    virtual bool unavailable() const = 0;
    // Set up and not limbered (or the vehicle's mount works and no orders wait).
    virtual bool readyToFire() const = 0;
    // Seconds the crew needs to set the piece up from how it stands now.
    virtual uint32_t setupSeconds() const { return 0; }
    // Where the piece stands (the vehicle, or the deployed weapon).
    virtual Vec3 carrierPosition() const = 0;
    // The rounds the team can feed the piece, by ammunition row.
    virtual const SupportStock& ammunition() const = 0;
    // The map's extent in metres (targets are kept inside it).
    virtual float mapWidth() const = 0;
    virtual float mapHeight() const = 0;
};

class OnMapSupportAsset : public SupportAsset {
public:
    explicit OnMapSupportAsset(OnMapSupportPiece& piece);

    uint32_t ownerSide() const override { return piece_.side(); }
    uint32_t force() const override { return piece_.force(); }
    uint32_t crewLevel() const override { return piece_.crewLevel(); }
    uint32_t supportLevel() const override;
    uint32_t pieceRow() const override;
    uint32_t responseSecondsFor(uint32_t linkLevel, uint32_t mode) const override;
    float stockFraction(uint32_t slot) const override { return stockFractionOf(piece_.ammunition(), slot); }
    const SupportStock* stock() const override { return &piece_.ammunition(); }
    bool isDestroyed() const override;
    bool isReadyToFire() const override { return piece_.readyToFire(); }
    uint32_t setupTime() const override { return piece_.readyToFire() ? 0 : piece_.setupSeconds(); }
    uint32_t estimateDelay(bool randomise, uint32_t mode, const Unit* requester, const Vec3* point) const override;
    bool locateTarget(Vec3& out, bool exact, bool allowAdjust) override;
    void refreshTarget() override;
    void pickErrorDirection() override;
    void adjustErrorDistance(float& distance) override;
    void fireEffectVolley() override;
    void update(uint32_t deltaMs) override;

    // ---- What the team's firing code calls ----
    // Where to lay the piece: the target point (and a line's far end), moved by
    // the round's place in the target while firing for effect and kept inside
    // the map. False without a mission.
    bool targetPoints(Vec3& pointA, Vec3& pointB, bool& area) const;
    // ms until the next round may be fired; true when it is due now.
    bool timeToNextRound(uint32_t& ms) const;
    // While ranging or firing for effect the mission has the piece: it claims
    // every point off the mission's ground, where the crew may not fire its own
    // rounds (each round fired then counts against the mission).
    bool claimsPoint(const Vec3& point) const;
    void onRoundFired();
    uint32_t roundsPerStep() const;
    void cancelMission();
    uint32_t secondsToComplete() const;
    uint32_t secondsToNextEvent() const override { return secondsToComplete(); }

    float aimOffsetX = 0.0f, aimOffsetY = 0.0f;
    Vec3 secondPoint;
    PeriodicTimer checkTimer;

private:
    void drawAimOffset();
    OnMapSupportPiece& piece_;
    mutable uint32_t pieceRowCache_ = 0;
};
