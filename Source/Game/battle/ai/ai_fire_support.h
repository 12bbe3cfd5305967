// The computer player's choice of fire support: the shapes a mission covers,
// the enemies its side knows of as targets, the side's teams ranked as
// spotters, and the rating of one fire option. The group's decision that puts
// these together lives in ai_fire_support.cpp; the battle supplies the facts
// through AiWorld.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "core/math/vec3.h"

class SupportAsset;
class Unit;
class Vehicle;

// A segment from a to b with a radius: the ground a mission covers.
struct AiCapsule {
    Vec3 a, b;
    float radius = 0.0f;

    float segmentLength() const;
    // Horizontal distance from the point to the segment within the radius.
    bool contains(const Vec3& point) const;
    // (2 x length + pi x radius) x radius: the capsule's size as the rating weighs it.
    float sizeTerm() const;
};

// Kind codes of targets: an infantry team in the open, one under shelter;
// vehicles answer their own (from 8 up, see the world's effect figures).
inline constexpr uint32_t kAiTargetInfantry = 0;
inline constexpr uint32_t kAiTargetShelteredInfantry = 4;
inline constexpr uint32_t kAiTargetSoftVehicle = 8;
inline constexpr uint32_t kAiTargetArmouredVehicle = 9;

// An enemy the side knows of, as a fire-support target.
struct AiFireTarget {
    Unit* unit = nullptr;        // the infantry team
    Vehicle* vehicle = nullptr;  // set for a vehicle target
    uint32_t kindCode = kAiTargetInfantry;
    Vec3 position;
    uint32_t unitClass = 2;
    float speed = 0.4f;  // m/s
    float value = 0.0f;  // 0..1
};

// A firepower record by distance band (levels 0..3), as the soldiers' and
// vehicles' range records give it.
using AiRangeLevels = std::array<int32_t, 7>;
// The component-wise best of two records.
AiRangeLevels aiMergeRangeLevels(const AiRangeLevels& a, const AiRangeLevels& b);
// What a firepower record is worth to the fire support (0..1): its first four
// bands (up to 600 m), each at most 3, over 12.
float aiFirepowerValue(const AiRangeLevels& merged);
// An enemy team as a target: the value of its men's merged firepower, raised
// for a team of `men` >= 2 to 1 - (1 - v) x 0.9^men.
float aiTeamTargetValue(const AiRangeLevels& merged, uint32_t men);
// An enemy vehicle as a target: its weapons' value, never below 0.7.
float aiVehicleTargetValue(const AiRangeLevels& merged);

// How fast (m/s) a target is reckoned to move while the rounds are on their
// way: a man riding as fast as his vehicle but never below 0.4; a man on foot
// at his speed class's pace (0 standing); a vehicle as fast as it goes, one
// that can still drive never below 0.4.
float aiRiderTargetSpeed(float vehicleSpeed);
float aiVehicleTargetSpeed(float speed, bool mobile);

// A team of the side as the rankings see it.
struct AiSupportTeam {
    Unit* team = nullptr;
    bool canAct = true;
    float suppression = 0.0f;  // 0..100
    bool inSquad = false;
    bool hasUsableWeapon = true;
    uint32_t linkLevel[2] = {0, 0};  // artillery, aircraft
    int32_t radioClass = 0;
    Vec3 leaderPosition;
    uint32_t eyeClass = 3;
};

// A ranking entry; rankings are ordered by score, highest first, one team per score.
struct AiTeamRank {
    Unit* team = nullptr;
    Vec3 leaderPosition;
    uint32_t eyeClass = 3;
};
using AiTeamRanking = std::map<int32_t, AiTeamRank, std::greater<int32_t>>;

// The artillery and the aircraft ranking of the side's teams that can act:
// the best link first, a suppressed team lower, and teams of a squad or with a
// weapon of their own below observers that have nothing better to do.
void rankSupportTeams(const std::vector<AiSupportTeam>& teams, AiTeamRanking& artillery, AiTeamRanking& aircraft);

// A running mission's ground: its inner and outer shapes.
struct AiBusyArea {
    const SupportAsset* source = nullptr;
    AiCapsule inner, outer;
    float effect = 0.0f;  // the source's effect figure against the target, set per target
};
// The shapes of a mission of the shape (86 point, 87 area of radius, 88 line
// a to b) fired by a source of spread s.
AiBusyArea aiBusyArea(const SupportAsset* source, uint32_t shape, const Vec3& a, const Vec3& b, float radius,
                      float spread);
// A target's value after the running missions that already cover it: each
// takes its effect figure (thinned out over a large area) off, in full inside
// its inner shape, half in its outer one.
float aiValueAfterBusyAreas(float value, const Vec3& position, const std::vector<AiBusyArea>& areas);

// One fire mission a group could call.
struct AiFireOption {
    SupportAsset* source = nullptr;
    Unit* spotter = nullptr;
    uint32_t shape = 86;  // 86 point, 87 area, 88 line
    Vec3 a;
    Vec3 offset;  // to the line's far end
    float radius = 0.0f;
    bool aircraft = false;
    bool hasMainRounds = false;
    float spread = 0.0f;
    float delay = 0.0f;  // seconds
    uint32_t targetKind = 0;
    const AiFireTarget* target = nullptr;
    float score = 0.0f;
};

// The rating's capsules around the option's segment: inner radius 0.5 s + r,
// outer 1.2 s + r.
AiCapsule aiOptionInner(const AiFireOption& option);
AiCapsule aiOptionOuter(const AiFireOption& option);
// The ground where own soldiers are in danger: the outer capsule widened by
// 0.25 x delay + 50 m.
AiCapsule aiOptionDanger(const AiFireOption& option);

// The option's score from the targets it covers and the own soldiers in its
// danger shape: the hit sum (targets that will have moved out by the time the
// rounds land count less), less 0.15 a soldier, over the covered ground (plus
// 1,600) for guns and over 8,000 for aircraft; never below 0. effect gives the
// source's figure against a target kind.
template <class Effect>
float rateFireOption(const AiFireOption& option, const std::vector<AiFireTarget>& targets, uint32_t ownSoldiers,
                       Effect effect);

// The length code of the mission a group calls: the longest (104, endless) is
// never called by the computer, whose missions nobody ends by hand.
uint32_t aiCalledLengthCode(float delaySeconds, float score);

// ---- Template body ----
template <class Effect>
float rateFireOption(const AiFireOption& option, const std::vector<AiFireTarget>& targets, uint32_t ownSoldiers,
                       Effect effect) {
    const AiCapsule inner = aiOptionInner(option), outer = aiOptionOuter(option);
    float sum = 0.0f;
    for (const AiFireTarget& t : targets) {
        if (!outer.contains(t.position)) continue;
        const float f = outer.radius > 0.0f ? 1.0f - option.delay * t.speed / outer.radius : 0.0f;
        if (f <= 0.0f) continue;
        sum += (inner.contains(t.position) ? 1.0f : 0.5f) * t.value * f * effect(t.kindCode);
    }
    sum -= 0.15f * float(ownSoldiers);
    const float denominator = option.aircraft ? 8000.0f : outer.sizeTerm() + 1600.0f;
    const float score = sum / denominator;
    return score > 0.0f ? score : 0.0f;
}
