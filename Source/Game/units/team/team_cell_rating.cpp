// How a team of a squad rates a cell beside its squad's destination: across
// the facing rather than ahead of or behind the team in front, not crowded by
// other units, with cover, and with edges that cover it toward the facing.
#include <cmath>
#include <numbers>

#include "units/team/team.h"
#include "units/team/team_cell_rating.h"
#include "units/team/team_map_access.h"

namespace {
constexpr int32_t kOtherZone = -9999;
constexpr int32_t kNotLinked = -1000;
constexpr float kCrowdRadius = 11.6f;
constexpr float kDegreesPerRadian = 57.29578f;
constexpr float kRatingPi = std::numbers::pi_v<float>;

// Value of a cell by the angle between the facing and the way to it: a cell
// straight ahead is worth nothing, one at the side or diagonally behind most.
float facingAngleValue(float degrees) {
    static const float xs[5] = {0.0f, 45.0f, 90.0f, 135.0f, 180.0f};
    static const float ys[5] = {0.0f, 15.0f, 95.0f, 100.0f, 50.0f};
    if (degrees <= xs[0]) return ys[0];
    for (int i = 1; i < 5; ++i)
        if (degrees <= xs[i]) return ys[i - 1] + (ys[i] - ys[i - 1]) * (degrees - xs[i - 1]) / (xs[i] - xs[i - 1]);
    return ys[4];
}
}  // namespace

bool cellLinkedTo(const MapCell& from, const MapCell& to, bool allClasses, bool lastClass) {
    const int32_t i = from.findLink(to.number);
    if (i < 0) return false;
    const MapCellLink& l = from.links[uint32_t(i)];
    if (allClasses) {
        for (uint32_t c = 0; c < 9; ++c)
            if (l.cost[c] == kLinkImpassable) return false;
        if (lastClass && l.cost[9] == kLinkImpassable) return false;
    }
    return true;
}

int32_t facingCurveValue(float angleDifferenceRadians) {
    return int32_t(facingAngleValue(std::fabs(angleDifferenceRadians) * kDegreesPerRadian));
}

int32_t Team::rateCell(uint32_t candidateNumber, uint32_t referenceNumber, bool sameSquadCounts, bool edgeCover,
                       float facing) const {
    const BattleMap* map = teamMoveMap();
    const MapCell* candidate = teamMoveCell(candidateNumber);
    const MapCell* reference = teamMoveCell(referenceNumber);
    if (!map || !candidate || !reference) return kNotLinked;
    const TeamWorld& world = teamWorld();
    int32_t value = 50;
    if (candidate != reference) {
        if (world.phaseAllowsDeployment()) {
            const int32_t z = map->zoneOfCell(*reference, tag.side);
            if (z != 0 && map->zoneOfCell(*candidate, tag.side) != z) return kOtherZone;
        }
        if (!cellLinkedTo(*reference, *candidate, true, true)) return kNotLinked;
        value = 999;
        if (facing >= 0.0f && !world.cellsHoldMapObjects(referenceNumber, candidateNumber)) {
            Vec3 a, b;
            reference->position(*map, a);
            candidate->position(*map, b);
            float angle = 0.0f;
            if (a.x != b.x || a.y != b.y) {
                angle = std::atan2(b.y - a.y, b.x - a.x);
                if (angle < 0.0f) angle += 2.0f * kRatingPi;
            }
            float d = angle - facing;
            if (d > kRatingPi) d -= 2.0f * kRatingPi;
            else if (d < -kRatingPi) d += 2.0f * kRatingPi;
            value = facingCurveValue(d);
        }
        std::vector<Soldier*> near;
        world.collectSoldiersNearCell(candidateNumber, kCrowdRadius, near);
        bool onlyFriends = true;
        for (Soldier* s : near) {
            const Team* t = unitEnv().soldierFacts(s).team;
            if (t == this) continue;
            if (sameSquadCounts && t && t->parentSquad == parentSquad) continue;
            onlyFriends = false;
            break;
        }
        if (onlyFriends) value += 50;
    }
    value = int32_t(float(value) + candidate->coverFactor(*map) * 150.0f);
    if (edgeCover && candidate->hasEdgeCoverToward(*map, facing)) value += 100;
    return value;
}
