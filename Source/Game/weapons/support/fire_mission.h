// A request for fire: what to hit, in what shape, with how many pieces and
// rounds, the kind of fire and the fuse. The support panel and the computer
// player build one and hand it to a support asset, which keeps a copy.
#pragma once

#include <cstdint>

#include "map/sight/target_ref.h"

class Stream;
class Unit;

enum class TargetShape : uint32_t { Point = 86, Area = 87, Line = 88 };

// Mission kinds are rate settings of the engagement; this one calls fire off.
constexpr uint32_t kCancelMissionKind = 6;
// Rounds per piece that mean "until told to stop".
constexpr uint32_t kEndlessRounds = 9999;
// Mission length classes run from 0 (endless) to 4 (shortest).
constexpr uint8_t kHighestLengthClass = 4;
// The network form always carries every field: the newest data version.
constexpr uint32_t kFireMissionWireVersion = 155;

enum class FireMissionReadResult : uint8_t { Ok, Truncated, BadShape };

struct FireMission {
    Unit* requester = nullptr;
    uint32_t requesterId = 0;  // kept between a read and resolveIds
    TargetRef target;
    TargetShape shape = TargetShape::Point;
    // Area: the radius in metres; line: the far end's map cell.
    float radius = 0.0f;
    uint32_t lineEndCell = 0;
    uint32_t pieces = 0;
    uint32_t kind = 0;
    uint32_t rounds = 0;
    uint32_t fuse = 0;
    uint32_t delayMinutes = 0;
    uint32_t spareWord = 0;
    bool prePlanned = false;
    uint8_t lengthClass = 0;  // 0..4
    uint8_t spareByte = 0;

    bool hasTarget() const { return target.kind < 8; }
    bool isCancellation() const { return kind == kCancelMissionKind; }
    void clear();

    void write(Stream& s, uint32_t dataVersion = kFireMissionWireVersion) const;
    FireMissionReadResult read(Stream& s, uint32_t dataVersion = kFireMissionWireVersion);
};

// The target block shared by missions and engagements: the target, then the
// shape code (0 line, 1 area, 2 point) and, for a line or an area, the extent.
void writeShapedTarget(Stream& s, const TargetRef& target, TargetShape shape, float radius, uint32_t lineEndCell,
                       uint32_t dataVersion);
FireMissionReadResult readShapedTarget(Stream& s, TargetRef& target, TargetShape& shape, float& radius,
                                       uint32_t& lineEndCell, uint32_t dataVersion);

// Mission length codes 104 ('h', endless) .. 108 ('l', a few rounds); any
// other code is class 2, and 0 keeps the mission's class and draws again.
// draw is uniform in [0, 1). A non-zero rateFactor scales the rounds (a
// battery's rate of fire); aircraft and callers without an asset pass 0.
void setMissionLength(FireMission& mission, uint32_t code, float draw, float rateFactor);
