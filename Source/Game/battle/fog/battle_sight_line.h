// One sight line over the battle: the battle's line-of-sight cache asked from
// one point to another, ends inside a building taken at their storey.
#pragma once

#include <cstdint>

#include "core/math/vec3.h"

class Battle;
class Line;

// Whether `to` is seen from `from`, with the ends' eye-height classes (0 lying
// .. 5; larger ones are taken as 5). smokeMode: 0 smoke is not looked at, 1
// only the smoke that hides from every sight, 2 all smoke. visibility (may be
// null) receives the share of sight that passes (1 clear, 0 blocked),
// throughObjects whether a bocage row at an end was seen over. A battle
// without a map sees everything.
bool battleSightLine(Battle& battle, const Vec3& from, uint32_t fromClass, const Vec3& to, uint32_t toClass,
                     uint32_t smokeMode, float* visibility = nullptr, uint8_t* throughObjects = nullptr);
// While ends are held (below): the line from `from` to `to` will soon be
// asked. Its cache slot is fetched from memory meanwhile, and the ends'
// building cells are kept for that question. Changes no answer.
void battleSightLineAhead(Battle& battle, const Vec3& from, const Vec3& to);
// While one lives, the battle's sight lines place each end (its ground, its
// cell) once per point and take that placing for later lines from or to the
// same point. A pass that asks many lines between the same men, and moves no
// ground and no building meanwhile, holds one over its questions.
class BattleSightEndsHeld {
public:
    explicit BattleSightEndsHeld(Battle& battle);
    ~BattleSightEndsHeld();
    BattleSightEndsHeld(const BattleSightEndsHeld&) = delete;
    BattleSightEndsHeld& operator=(const BattleSightEndsHeld&) = delete;

private:
    Battle& battle;
    const void* held;  // the sight service held, or null
};
// New smoke that hides came: the battle's kept smoke answers are forgotten at
// once. The frame's effect step calls it.
void battleSightSmokeChanged(Battle& battle);
// The battle's kept smoke answers are all forgotten. The battle calls it as it
// is saved: a battle loaded from the save starts with a cache that knows no
// smoke, and the one saved must go on answering as that one does.
void battleSightForgetSmoke(Battle& battle);
// Whether the smoke along the segment lets less than `threshold` of the view through.
bool battleSmokeBlocksLine(const Battle& battle, const Line& segment, float threshold);
// How the battle's smoke and objects are looked through: by the sight
// service's kept views of them (each made anew once what it holds changed),
// or by the plain scan of every puff and object, which they stand for.
enum class SightScan : uint8_t { Kept, Plain };
// The smoke along the segment as the sight lines see it (smokeMode as for
// battleSightLine, nonzero): factor receives the share of the view it lets
// through, and the answer is whether that fell below threshold (factor then
// holds what was left when it did). A battle without a sight service scans.
bool battleSmokeAlongLine(const Battle& battle, const Line& segment, uint32_t smokeMode, float threshold,
                          float& factor, SightScan scan);
// Whether the segment meets a standing object of the battle that blocks sight
// (the answer of Battle::isPointInFlavorObject, found sooner: only objects in
// the cells of a kept grid the segment passes near are tested).
bool battleLineMeetsSightBlockingObject(const Battle& battle, const Line& segment);
