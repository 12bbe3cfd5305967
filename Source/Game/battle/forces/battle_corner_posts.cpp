// An idle squad or team beside a building posts two of its men in front of
// the corners of the wall it faces, so that they watch along both walls.
#include <algorithm>
#include <cmath>
#include <vector>

#include "battle/battle.h"
#include "battle/forces/battle_force_worlds.h"
#include "battle/forces/corner_posts.h"
#include "map/battle_map.h"
#include "map/terrain/terrain_types.h"
#include "soldiers/soldier.h"
#include "soldiers/states/soldier_states.h"
#include "structures/building.h"
#include "units/unit.h"
#include "units/unit_environment.h"
#include "vehicles/vehicle.h"

namespace {

constexpr float kSideTolerance = 0.6981317f;   // 40 degrees
constexpr float kPostBack = 0.95f;             // short of the corner along the side
constexpr float kPostNudge = 0.01f;            // towards the other post
constexpr float kLookAhead = 1.5f;             // the ground a man looks at in front of him
constexpr float kPostReach = 10.5f;            // from the unit's centre
constexpr float kPostClearance = 0.5f;         // nobody may stand this close to a post
constexpr float kBearingTolerance = 1.7802358f;
constexpr float kFullTurn = 6.2831853f;

float headingOf(const Vec3& d) { return std::atan2(d.y, d.x); }

float angleBetween(float a, float b) { return std::fabs(std::remainder(a - b, kFullTurn)); }

Vec3 unitVector(const Vec3& d) {
    const float n = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return n > 0.0f ? d * (1.0f / n) : Vec3();
}

// The terrain row of the 1 m tile under the point; null off the map.
const TerrainType* terrainUnder(const BattleMap& map, float x, float y) {
    const int32_t tx = int32_t(std::lround(x)), ty = int32_t(std::lround(y));
    if (!map.tileInside(tx, ty)) return nullptr;
    const uint32_t t = map.terrainAt(tx, ty);
    return t < kTerrainTypeCount ? &terrainTypeTable[t] : nullptr;
}

bool isBuildingGround(const BattleMap& map, const Vec3& p) {
    const TerrainType* t = terrainUnder(map, p.x, p.y);
    return t && t->buildingFloor != 0;
}

bool standsClear(const Battle& battle, const Vec3& p) {
    const float r2 = kPostClearance * kPostClearance;
    const auto near = [&](const Vec3& q) { return (q - p).dot(q - p) < r2; };
    for (const Soldier* s : battle.primarySoldiers)
        if (s && near(s->WorldObject::position)) return false;
    for (const Vehicle* v : battle.primaryVehicles)
        if (v && near(v->WorldObject::position)) return false;
    return true;
}

// One of the men left who can turn to watch the point, drawn by the reach of
// his weapons; the point is kept for the next post when nobody can.
void sendOneTo(const Vec3& post, float facing, std::vector<Soldier*>& men) {
    std::vector<size_t> candidates;
    for (size_t i = 0; i < men.size(); ++i) {
        const Soldier* s = men[i];
        if (!soldierStateRow(s->state).has(kStateBinoculars)) continue;
        const Vec3 d = post - s->WorldObject::position;
        if (angleBetween(headingOf(d), facing) > kBearingTolerance) continue;
        candidates.push_back(i);
    }
    if (candidates.empty()) return;
    // Every man counts alike: the weapons' reach does not decide who goes.
    const double sum = double(candidates.size());
    double draw = std::min(unitUniformDraw(), 0.99999) * sum;
    size_t pick = candidates.back();
    for (size_t i : candidates) {
        draw -= 1.0;
        if (draw < 0.0) {
            pick = i;
            break;
        }
    }
    men[pick]->moveTo(post, 0);
    men.erase(men.begin() + std::ptrdiff_t(pick));
}

}  // namespace

bool cornerPostPoints(const std::array<Vec3, 4>& c, float facing, CornerPosts& out) {
    struct Side {
        size_t from, to, a, b;
    };
    static constexpr Side kSides[4] = {{0, 1, 0, 3}, {0, 3, 0, 1}, {1, 0, 1, 2}, {3, 0, 3, 2}};
    for (const Side& s : kSides) {
        const Vec3 along = c[s.to] - c[s.from];
        if (angleBetween(headingOf(along), facing) > kSideTolerance) continue;
        const Vec3 u = unitVector(along) * kPostBack;
        const Vec3 v = unitVector(c[s.b] - c[s.a]) * kPostNudge;
        out.first = c[s.a] - u + v;
        out.second = c[s.b] - u - v;
        return true;
    }
    return false;
}

void BattleTeamWorld::postAtBuildingCorners(Unit& u) {
    if (!u.timer6000B.isDue()) return;
    u.timer6000B.rearmKeepingPhase();
    float angle = 0.0f;
    if (!u.canAct(true) || u.holdFireFlag || u.commandAngle(angle, false, false)) return;
    const BattleMap* map = battle.map;
    if (!map) return;
    std::vector<Soldier*> all, men;
    u.collectMembers(all, true);
    for (Soldier* s : all)
        if (s && s->isInAction()) men.push_back(s);
    for (const Soldier* s : men)
        if (s->isBusy() || s->isSheltered(true) || s->isInsideVehicle()) return;

    const Building* building = nullptr;
    for (const Soldier* s : men) {
        const float h = s->heading();
        const Vec3 ahead = s->WorldObject::position + Vec3(std::cos(h), std::sin(h), 0.0f) * kLookAhead;
        if (!isBuildingGround(*map, ahead)) continue;
        building = battle.buildingAtPoint(ahead, true);
        break;
    }
    if (!building) return;
    const float facing = u.facing();
    CornerPosts posts;
    if (!cornerPostPoints(building->corners, facing, posts)) return;

    Vec3 centre;
    u.centroid(centre);
    for (Vec3 post : {posts.first, posts.second}) {
        const TerrainType* t = terrainUnder(*map, post.x, post.y);
        if (!t || t->buildingFloor || !t->openGround) continue;
        post.z = map->groundHeightAt(post.x, post.y);
        if ((post - centre).length() > kPostReach || !standsClear(battle, post)) continue;
        sendOneTo(post, facing, men);
    }
}
