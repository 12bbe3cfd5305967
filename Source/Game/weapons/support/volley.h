// How the rounds of an artillery volley reach the map: the launch data of the
// ammunition (where a round must start so that it falls on the aim point at
// the piece's angle), the scatter stretched along the line of fire, the
// sheaf of the pieces over the target shape, and the timing of each round.
#pragma once

#include <cstdint>
#include <vector>

#include "core/math/vec3.h"
#include "weapons/support/fire_timing.h"
#include "weapons/support/support_tables.h"

struct AmmunitionRow;

// Uniform draws in [0, 1) for the delivery.
class SupportDraws {
public:
    virtual ~SupportDraws() = default;
    virtual float draw() = 0;
};
// The battle's draws (the system generator when no battle is installed).
class BattleSupportDraws : public SupportDraws {
public:
    float draw() override;
};

struct LaunchData {
    float elevation = 0;     // radians of the descending round
    float entryHeight = 0;   // m above the aim point
    float groundDistance = 0;
    Vec3 velocity;           // before turning to the bearing: (+x, 0, -z)
    bool substituted = false;  // a carrier's submunition row gave the data
};
// Falls from the entry height in 0.1 s steps; a row whose descent speed is not
// a finite positive figure (no drag) or whose fall does not reach the ground
// within ten minutes of flight starts straight above the aim point.
LaunchData computeLaunchData(const AmmunitionRow& row, float elevation, const AmmunitionRow* submunition);

// The factor of the scatter radius for a direction: s along the line of fire,
// 1/s across it.
float scatterStretch(float elevation, float lineOfFireHeading, float scatterAngle);

struct VolleyPlan {
    Vec3 targetPoint;
    int32_t errorLevel = 0;
    float errorCos = 1, errorSin = 0;
    uint32_t octant = 0;         // the side's artillery bearing, 45 degrees each
    float dispersion = 40;       // radius, m
    uint32_t rounds = 1;
    uint32_t firingPieces = 1;
    uint32_t tubes = 1;
    uint32_t rippleMs = 0;       // 0 for rows that do not ripple
    bool adjusting = false;      // fire phase 3
    bool waitingForFirstRound = false;
    uint32_t rateSetting = 0;    // the engagement's own
    uint32_t intervalMs = 0;     // roundInterval of the engagement
    uint32_t flightSeconds = 10;
    uint32_t now = 0;
    ShapeOffsetInputs shape;
};

struct VolleyRound {
    uint32_t ammunitionRow = 0;
    uint32_t dueTime = 0;
    Vec3 launchPoint;
    Vec3 velocity;
    float burstHeight = 0;
    uint32_t incomingCue = 107;
    uint32_t cueTime = 0;
};

struct VolleyResult {
    Vec3 aimPoint;
    uint32_t firstDelayMs = 0;
    std::vector<VolleyRound> rounds;
};

// A round's air-burst height, 0 for one that bursts on impact (supplied by the
// asset: it depends on the force's date and the fuse).
using BurstHeightFn = float (*)(void* context, uint32_t ammunitionRow);

void planVolley(const VolleyPlan& plan, uint32_t ammunitionRow, const LaunchData& launch, SupportDraws& draws,
                VolleyResult& out, BurstHeightFn burstHeight = nullptr, void* burstContext = nullptr);

// The incoming-fire cue (107 very light .. 111 superheavy) by a round's mass.
uint32_t incomingCueForMass(float massKg, float draw);
