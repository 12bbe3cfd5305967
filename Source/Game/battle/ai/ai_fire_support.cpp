/*
 * Decides whether a computer-led group calls fire support, and with what. The side's sources are
 * split into free ones and ones already firing, known enemies are valued with the running missions
 * taken off, and each free source is tried against the targets that a ranked team can spot for it.
 * The best-scoring option is turned into a fire mission if it reaches the current threshold. The
 * free functions hold the geometry and the scoring, while facts about the battle come in through
 * the world object.
 */
#include "battle/ai/ai_fire_support.h"

#include <algorithm>
#include <cmath>

#include "battle/ai/ai_group.h"
#include "battle/ai/ai_support.h"
#include "battle/ai/ai_world.h"
#include "weapons/support/fire_mission.h"
#include "weapons/support/support_asset.h"

namespace {

constexpr float kAiPi = 3.14159265358979f;
// A point or an area is a segment this short: its length never divides anything.
constexpr float kAiPointSegment = 0.001f;
// Other targets this close (squared metres) give a line mission between the two.
constexpr float kAiLineReachSquared = 10000.0f;

// Projects the point onto the segment and clamps to its ends; height is ignored. For a segment
// from (0,0) to (10,0) and the point (13,4), t is 1.3, clamped to 1, and the distance is 5.
float horizontalDistanceToSegment(const Vec3& p, const Vec3& a, const Vec3& b) {
    const float ux = b.x - a.x, uy = b.y - a.y;
    const float len2 = ux * ux + uy * uy;
    float t = 0.0f;
    // Point and area options have both ends in the same place, so the zero length must be kept out
    // of the division; t stays 0 and the distance is taken from a.
    if (len2 > 0.0f) t = std::clamp(((p.x - a.x) * ux + (p.y - a.y) * uy) / len2, 0.0f, 1.0f);
    const float dx = p.x - (a.x + t * ux), dy = p.y - (a.y + t * uy);
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

float AiCapsule::segmentLength() const {
    const Vec3 d = b - a;
    return std::sqrt(d.x * d.x + d.y * d.y);
}

bool AiCapsule::contains(const Vec3& point) const { return horizontalDistanceToSegment(point, a, b) <= radius; }

// This is the capsule's area: a rectangle of length by 2 x radius, plus two half discs at the
// ends.
float AiCapsule::sizeTerm() const { return (2.0f * segmentLength() + kAiPi * radius) * radius; }

AiRangeLevels aiMergeRangeLevels(const AiRangeLevels& a, const AiRangeLevels& b) {
    AiRangeLevels out;
    for (size_t i = 0; i < out.size(); ++i) out[i] = std::max(a[i], b[i]);
    return out;
}

float aiFirepowerValue(const AiRangeLevels& merged) {
    int32_t sum = 0;
    // Bands past the fourth do not count. Levels 3, 2, 1, 0 add up to 6, which gives 0.5.
    for (size_t i = 0; i < 4; ++i) sum += std::clamp(merged[i], 0, 3);
    return float(sum) / 12.0f;
}

float aiTeamTargetValue(const AiRangeLevels& merged, uint32_t men) {
    const float v = aiFirepowerValue(merged);
    // More men close the gap to 1 but never pass it: with v = 0.5, four men give 1 - 0.5 x 0.6561,
    // about 0.67.
    return men >= 2 ? 1.0f - (1.0f - v) * std::pow(0.9f, float(men)) : v;
}

float aiVehicleTargetValue(const AiRangeLevels& merged) { return std::max(0.7f, aiFirepowerValue(merged)); }

float aiRiderTargetSpeed(float vehicleSpeed) { return std::max(0.4f, vehicleSpeed); }

float aiVehicleTargetSpeed(float speed, bool mobile) { return mobile ? std::max(0.4f, speed) : speed; }

void rankSupportTeams(const std::vector<AiSupportTeam>& teams, AiTeamRanking& artillery, AiTeamRanking& aircraft) {
    artillery.clear();
    aircraft.clear();
    for (const AiSupportTeam& t : teams) {
        if (!t.team || !t.canAct) continue;
        // Suppression scales the link's share only: at 100 the factor is 0.5. A team with link
        // level 2, suppression 50, radio class 1 and a weapon, outside a squad, scores 10 - 50 +
        // 0.75 x 200 = 110.
        const double q = -double(t.suppression) / 100.0;
        const double sq = t.inSquad ? 25.0 : 0.0;
        const double w = t.hasUsableWeapon ? 50.0 : 0.0;
        const double base = 10.0 * double(t.radioClass) - sq - w;
        const AiTeamRank entry{t.team, t.leaderPosition, t.eyeClass};
        // A later team of the same score is not entered: the first keeps it.
        artillery.emplace(int32_t(std::trunc(base + (1.0 + 0.5 * q) * 100.0 * double(t.linkLevel[0]))), entry);
        aircraft.emplace(int32_t(std::trunc(base + (1.0 + 0.5 * q) * 100.0 * double(t.linkLevel[1]))), entry);
    }
}

AiBusyArea aiBusyArea(const SupportAsset* source, uint32_t shape, const Vec3& a, const Vec3& b, float radius,
                      float spread) {
    AiBusyArea area;
    area.source = source;
    // A point or an area keeps this very short segment and only a line replaces it. An area of
    // radius 60 with spread 40 gets an inner radius of 70 and an outer one of 110.
    Vec3 end = a + Vec3(kAiPointSegment, 0.0f, 0.0f);
    float r = 0.0f;
    if (shape == uint32_t(TargetShape::Area)) r = radius;
    if (shape == uint32_t(TargetShape::Line)) end = b;
    area.inner = {a, end, r + 0.25f * spread};
    area.outer = {a, end, r + 1.25f * spread};
    return area;
}

// Missions combine by multiplying, so each takes its share of what the earlier ones left. An
// effect of 0.6 over an outer size of 150 is halved to 0.3: the value is multiplied by 0.7 inside
// the inner shape and by 0.85 in the ring around it.
float aiValueAfterBusyAreas(float value, const Vec3& position, const std::vector<AiBusyArea>& areas) {
    for (const AiBusyArea& area : areas) {
        if (!area.outer.contains(position)) continue;
        float e = area.effect;
        // A mission spread over more ground hits each spot of it less.
        const float z = area.outer.sizeTerm() / 75.0f;
        if (z > 1.0f) e /= z;
        value *= area.inner.contains(position) ? 1.0f - e : 1.0f - e / 2.0f;
    }
    return value;
}

AiCapsule aiOptionInner(const AiFireOption& o) {
    const Vec3 b = o.shape == uint32_t(TargetShape::Line) ? o.a + o.offset : o.a;
    return {o.a, b, 0.5f * o.spread + o.radius};
}

AiCapsule aiOptionOuter(const AiFireOption& o) {
    AiCapsule c = aiOptionInner(o);
    c.radius = 1.2f * o.spread + o.radius;
    return c;
}

AiCapsule aiOptionDanger(const AiFireOption& o) {
    AiCapsule c = aiOptionOuter(o);
    // A longer delay widens the margin, as own soldiers have more time to move: 60 seconds add 15
    // + 50 = 65 m to the outer radius.
    c.radius += 0.25f * o.delay + 50.0f;
    return c;
}

uint32_t aiCalledLengthCode(float delaySeconds, float score) {
    // A code below 105 is raised to it, which is how 104 is kept out.
    return std::max(105u, aiFireMissionLengthCode(delaySeconds, score));
}

// ---- The group's decision ----

void AiGroup::decideFireSupport() {
    // The order matters: the ground of running missions has to be known before the targets are
    // valued, and the values before the options are rated. Each step that comes up empty ends the
    // decision without a call.
    std::vector<SupportAsset*> available;
    std::vector<AiBusyArea> busy;
    collectSupportSources(available, busy);
    if (available.empty()) return;
    std::vector<AiFireTarget> targets;
    collectFireTargets(targets, busy);
    if (targets.empty()) return;
    AiFireOption best;
    rateFireOptions(available, targets, best);
    if (best.score <= 0.0f || !best.source) return;
    const float threshold =
        aiFireSupportThreshold(world.gameTime() / 1000u, world.missionMinutes(), uint32_t(available.size()));
    if (best.score >= threshold) callFireMission(best);
}

// Sorts the side's usable sources into two groups. One with neither a pending nor a running
// mission can be given a new one; the others only add the ground they cover, so that the same
// enemies are not counted at full value again.
void AiGroup::collectSupportSources(std::vector<SupportAsset*>& available, std::vector<AiBusyArea>& busy) {
    std::vector<SupportAsset*> sources;
    world.collectSupportSources(side, sources);
    for (SupportAsset* s : sources) {
        // A packed piece counts: its set-up time is part of the mission's delay.
        if (!s || s->ownerSide() != side || s->isDestroyed() || !s->hasRoundsLeft()) continue;
        if (!s->pending && !s->isEngaged()) {
            available.push_back(s);
            continue;
        }
        // A mission being called off is no ground of its own.
        if (s->pending && s->pendingMission.isCancellation()) continue;
        uint32_t shape = 86;
        Vec3 a, b;
        float radius = 0.0f;
        // The shape, ends and radius are filled in by the world, and the area is entered only when
        // it reports some ground.
        if (world.missionGround(*s, shape, a, b, radius)) busy.push_back(aiBusyArea(s, shape, a, b, radius, s->dispersion()));
    }
}

void AiGroup::collectFireTargets(std::vector<AiFireTarget>& targets, const std::vector<AiBusyArea>& busy) {
    world.collectKnownEnemies(side, targets);
    // A working copy, because the effect figure stored in an area depends on the target's kind and
    // is rewritten for each target.
    std::vector<AiBusyArea> areas = busy;
    for (AiFireTarget& t : targets) {
        // Must run before the value is reduced; the figures left over from the previous target may
        // belong to another kind.
        for (AiBusyArea& area : areas) area.effect = area.source ? world.supportEffect(*area.source, t.kindCode) : 0.0f;
        t.value = aiValueAfterBusyAreas(t.value, t.position, areas);
    }
}

void AiGroup::rankTeams(AiTeamRanking& out) {
    std::vector<AiSupportTeam> teams;
    world.collectSupportTeams(side, teams);
    AiTeamRanking artillery, scratch;
    rankSupportTeams(teams, artillery, scratch);
    // Only the artillery ranking is handed on. Inserting does not replace a score already present
    // in the caller's map.
    out.insert(artillery.begin(), artillery.end());
}

void AiGroup::rateFireOptions(const std::vector<SupportAsset*>& available, const std::vector<AiFireTarget>& targets,
                              AiFireOption& best) {
    std::vector<AiSupportTeam> teams;
    world.collectSupportTeams(side, teams);
    AiTeamRanking artillery, aircraft;
    rankSupportTeams(teams, artillery, aircraft);
    // Starting from a score of 0 and asking for strictly more means that a worthless option is
    // never taken, and that the first of equal options stays.
    best = AiFireOption{};
    for (SupportAsset* source : available) {
        AiFireOption option;
        option.source = source;
        option.aircraft = source->isAircraft();
        option.hasMainRounds = !option.aircraft && (source->stockFraction(1) > 0.0f || source->stockFraction(2) > 0.0f);
        option.spread = source->dispersion();
        auto effect = [&](uint32_t kind) { return world.supportEffect(*source, kind); };
        // The one option object is changed and rated again and again; best receives a copy, so
        // later changes do not reach it. Own soldiers are counted for each shape separately, as
        // the danger ground changes with it: three of them take 0.45 off the hit sum.
        auto rate = [&](AiFireOption& o) {
            const uint32_t own = world.countSoldiersInShape(side, aiOptionDanger(o));
            o.score = rateFireOption(o, targets, own, effect);
            if (o.score > best.score) best = o;
        };
        const AiTeamRanking& ranking = option.aircraft ? aircraft : artillery;
        for (const AiFireTarget& target : targets) {
            // The spotter: the first ranked team the source answers that sees the target.
            const AiTeamRank* spotter = nullptr;
            for (const auto& [score, entry] : ranking)
                if (world.canRequest(*source, *entry.team) &&
                    world.seesPoint(entry.leaderPosition, entry.eyeClass, target.position)) {
                    spotter = &entry;
                    break;
                }
            if (!spotter) continue;
            option.spotter = spotter->team;
            // Points into the caller's vector, which must stay unchanged until the mission is
            // called; decideFireSupport keeps it alive that long.
            option.target = &target;
            option.targetKind = target.kindCode;
            option.delay = world.supportDelay(*source, spotter->team, target.position);
            option.a = target.position;
            option.offset = Vec3();
            if (option.aircraft) {
                option.shape = uint32_t(TargetShape::Area);
                // Aircraft get a single area try per target with a drawn radius, where a draw of
                // 0.4 gives 125 m. They go on to the next target before the reach test and the gun
                // shapes below.
                option.radius = 75.0f + 125.0f * world.random01();
                rate(option);
                continue;
            }
            if (!world.supportReaches(*source, target.position)) continue;
            option.shape = uint32_t(TargetShape::Point);
            option.radius = kAiPointSegment;
            rate(option);
            option.shape = uint32_t(TargetShape::Area);
            for (float r : {20.0f, 40.0f, 60.0f, 100.0f}) {
                // The spread is taken off because the rating adds it back in part. With a spread
                // of 30 the first size falls out as negative and the others become 10, 30 and 70.
                option.radius = r - option.spread;
                if (option.radius > 0.0f) rate(option);
            }
            option.shape = uint32_t(TargetShape::Line);
            option.radius = 0.0f;
            for (const AiFireTarget& other : targets) {
                // Identity is tested by address, which works because both loops walk the same
                // vector; two enemies at the same spot are still different targets.
                if (&other == &target) continue;
                const Vec3 d = other.position - target.position;
                // Squared, so the limit is 100 m between the two, height included.
                if (d.x * d.x + d.y * d.y + d.z * d.z > kAiLineReachSquared) continue;
                option.offset = d;
                rate(option);
            }
            option.offset = Vec3();
        }
    }
}

void AiGroup::callFireMission(const AiFireOption& best) {
    if (!best.source) return;
    FireMission m;
    m.clear();
    m.requester = best.spotter;
    // An aircraft mission is always a single piece, while guns fire with all the pieces the source
    // reports.
    m.pieces = best.aircraft ? 1u : best.source->pieceCount();
    m.kind = kAiCalledMissionKind;
    m.fuse = 0;
    m.shape = TargetShape(best.shape);
    // A point mission is laid on what it is called on, a vehicle or else the
    // enemy team, and follows it; areas and lines are laid on the ground where
    // the side saw the enemy.
    const AiFireTarget* on = best.shape == uint32_t(TargetShape::Point) ? best.target : nullptr;
    // The vehicle is tested first, so a target that carries both pointers is followed by its
    // vehicle. An area or line has no followed target here and falls through to the cell.
    if (on && on->vehicle) {
        m.target.kind = kTargetVehicle;
        m.target.target = reinterpret_cast<uintptr_t>(on->vehicle);
    } else if (on && on->unit) {
        m.target.kind = kTargetUnit;
        m.target.target = reinterpret_cast<uintptr_t>(on->unit);
    } else {
        m.target.kind = kTargetCell;
        m.target.target = world.cellNumberAt(best.a);
    }
    if (best.shape == uint32_t(TargetShape::Area)) m.radius = best.radius;
    // The offset is relative to the first target, so it is added to that position to find the far
    // end's cell.
    if (best.shape == uint32_t(TargetShape::Line)) m.lineEndCell = world.cellNumberAt(best.a + best.offset);
    setMissionLength(m, aiCalledLengthCode(best.delay, best.score), world.random01(), 0.0f);
    world.callMission(*best.source, m);
}
