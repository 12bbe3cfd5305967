// Rounds meeting soldiers and what a hit does in the battle.
#include <algorithm>
#include <cmath>
#include <vector>

#include "battle/battle.h"
#include "battle/battle_effects.h"
#include "battle/combat/battle_combat_worlds.h"
#include "battle/combat/battle_vehicle_hits.h"
#include "battle/phase_table.h"
#include "journal/battle_environment.h"
#include "soldiers/figure/figure_tables.h"
#include "soldiers/soldier.h"
#include "units/team/team.h"
#include "units/unit.h"
#include "map/cells/map_cell.h"
#include "map/sky/sky_box.h"
#include "map/terrain/terrain_types.h"
#include "weapons/grenades/thrown_grenade.h"
#include "weapons/impact/hit_scene.h"
#include "weapons/penetration.h"
#include "weapons/projectile.h"

namespace {

// The body's capsule by posture: its top above the feet and its radius.
constexpr float kBodyTopByPosture[3] = {1.75f, 1.2f, 0.45f};
constexpr float kBodyRadiusByPosture[3] = {0.14f, 0.126f, 0.084f};
// What a round meets in a body: the penetration test's material, hardness
// and thickness.
constexpr uint32_t kBodyMaterial = 10;
constexpr int32_t kBodyHardness = 250;
constexpr float kBodyThickness = 10.0f;
// The flame kind and the smoke kinds, which pass through a body.
constexpr uint32_t kRoundKindFlame = 11;
constexpr uint32_t kRoundKindSmokeA = 7, kRoundKindSmokeB = 8;
// A round with filler of a lower class than this stops in the body.
constexpr uint32_t kFilledRoundStopClass = 2;

// The closest points of two segments p0-p1 and q0-q1: the squared distance.
float segmentSegmentDistanceSq(const Vec3& p0, const Vec3& p1, const Vec3& q0, const Vec3& q1, Vec3& onP) {
    const Vec3 d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
    const float a = d1.dot(d1), e = d2.dot(d2), f = d2.dot(r);
    float s = 0.0f, t = 0.0f;
    if (a <= 1e-12f && e <= 1e-12f) {
        onP = p0;
        return r.dot(r);
    }
    if (a <= 1e-12f) {
        t = std::clamp(f / e, 0.0f, 1.0f);
    } else {
        const float c = d1.dot(r);
        if (e <= 1e-12f) {
            s = std::clamp(-c / a, 0.0f, 1.0f);
        } else {
            const float b = d1.dot(d2), denom = a * e - b * b;
            s = denom > 1e-12f ? std::clamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
            t = (b * s + f) / e;
            if (t < 0.0f) {
                t = 0.0f;
                s = std::clamp(-c / a, 0.0f, 1.0f);
            } else if (t > 1.0f) {
                t = 1.0f;
                s = std::clamp((b - c) / a, 0.0f, 1.0f);
            }
        }
    }
    onP = p0 + d1 * s;
    const Vec3 onQ = q0 + d2 * t;
    const Vec3 gap = onP - onQ;
    return gap.dot(gap);
}

// The box about a round's stretch within which a man's feet must stand for any
// posture's body to reach it: the stretch's bounds widened by the largest body
// radius (and a little for rounding), reaching down by the tallest body. A man
// outside it cannot meet the round, so the exact test is spared for the many
// standing far off.
static_assert(kBodyTopByPosture[0] >= kBodyTopByPosture[1] && kBodyTopByPosture[0] >= kBodyTopByPosture[2]);
static_assert(kBodyRadiusByPosture[0] >= kBodyRadiusByPosture[1] && kBodyRadiusByPosture[0] >= kBodyRadiusByPosture[2]);
struct StretchReach {
    Vec3 low, high;
    StretchReach(const Vec3& from, const Vec3& to) {
        constexpr float kReach = kBodyRadiusByPosture[0] + 0.01f;
        low = Vec3(std::min(from.x, to.x) - kReach, std::min(from.y, to.y) - kReach,
                   std::min(from.z, to.z) - kReach - kBodyTopByPosture[0]);
        high = Vec3(std::max(from.x, to.x) + kReach, std::max(from.y, to.y) + kReach, std::max(from.z, to.z) + kReach);
    }
    bool holds(const Vec3& feet) const {
        return feet.x >= low.x && feet.x <= high.x && feet.y >= low.y && feet.y <= high.y && feet.z >= low.z &&
               feet.z <= high.z;
    }
};

}  // namespace

bool roundMeetsSoldier(const Vec3& from, const Vec3& to, const Soldier& soldier, Vec3& at) {
    const uint32_t posture = soldier.posture < 3 ? soldier.posture : 0;
    const Vec3 feet = soldier.combatantPosition();
    Vec3 head = feet;
    head.z += kBodyTopByPosture[posture];
    const float radius = kBodyRadiusByPosture[posture];
    return segmentSegmentDistanceSq(from, to, feet, head, at) <= radius * radius;
}

bool strikeSoldierWithRound(Projectile& round, Soldier& soldier, SoldierHitWorld& world) {
    if (!round.ammo) return false;
    const ProjectileKind& kind = projectileKindOf(*round.ammo);
    ProjectileWoundInputs in;
    in.flame = kind.penetratorType == kRoundKindFlame;
    in.projectileMassKg = round.ammo->massKg;
    in.speed = round.speed();
    in.penetration = in.flame ? 0.0f : round.penetration(false, kBodyMaterial, kBodyHardness, 0.0f, kBodyThickness,
                                                          nullptr);
    const ProjectileWound wound = takeProjectileHit(soldier, in, round.firer, world);
    if (!wound.passesThrough) return false;
    if (!in.flame) {
        const float speed = round.speed();
        if (speed > 0.0f) round.velocity = round.velocity * (wound.speedAfter / speed);
        if (round.ammo->fillerKg > 0.0f && kind.penetrationClass < kFilledRoundStopClass) return false;
    }
    return kind.penetratorType != kRoundKindSmokeA && kind.penetratorType != kRoundKindSmokeB;
}

bool coverStopsProjectile(const BattleMap& map, MapRandom& random, bool big, const Vec3& from, const Vec3& to,
                          const Vec3& position, uint32_t posture, Vec3& point, uint32_t& sound) {
    BattleMap::BodyCover cover;
    const float chance = map.coverValue(from, to, position, posture, &cover) - (big ? 0.1f : 0.0f);
    if (!(random.fraction() < chance)) return false;
    // Toward the shooter across the ground; a round falling straight down
    // leaves no direction and stops at his feet.
    Vec3 toward(from.x - position.x, from.y - position.y, 0.0f);
    const float across = toward.length();
    toward = across > 1e-6f ? toward * (1.0f / across) : Vec3();
    const CoverKind& kind = coverKindTable[cover.coverKind];
    const float reach = kind.size * 1.41421356f;
    if (!cover.ownGround && reach > 1.0f) {
        for (float step = 1.0f; step <= reach; step += 1.0f) {
            const Vec3 at = position + toward * step;
            const int32_t x = BattleMap::roundToTile(at.x), y = BattleMap::roundToTile(at.y);
            if (!map.tileInside(x, y)) break;
            if (map.terrainAt(x, y) != cover.coverKind) continue;
            point = Vec3(at.x, at.y, map.groundHeightAt(at.x, at.y) + 0.75f * random.fraction());
            sound = kind.sound;
            return true;
        }
    }
    point = position + toward * (1.0f + random.fraction());
    point.z = map.groundHeightAt(point.x, point.y);
    sound = coverKindTable[cover.terrainKind].sound;
    return true;
}

bool roundPassesOthersOfTargetBuilding(const BattleMap& map, bool hasTargetCell, uint32_t targetCell,
                                       const MapCell* standing) {
    if (!hasTargetCell || !standing || targetCell >= map.cellGrid.size()) return false;
    const MapCell& target = map.cellGrid[targetCell];
    return target.isStoreyCell() && standing->building == target.building && standing->number != target.number;
}

namespace {

// The step of carryRoundStepThroughSoldiers; with standings, the men are
// first sought in that copy of where they stand (taken anew when it is not of
// the battle's list), and the copy is dropped once a man is struck.
bool carryStepThroughSoldiers(Battle& battle, Projectile& round, const Vec3& from, SoldierHitWorld& world,
                              SoldierStandings* standings) {
    // The fixed world first: a wall, a parapet, a tree or the ground the round
    // meets on this stretch ends the stretch there, so only the men before
    // that point can be struck; a man nearer than it takes the round instead.
    round.previousPosition = from;
    if (round.hit.kind == ProjectileHit::None) round.step();
    if (round.hit.kind == ProjectileHit::Ends) return false;
    const Vec3 to = round.hit.kind == ProjectileHit::None ? round.WorldObject::position : round.hit.point;
    struct BodyOnStep {
        Soldier* soldier;
        Vec3 at;
        float distanceSq;
    };
    std::vector<BodyOnStep> bodies;
    const StretchReach reach(from, to);
    const float light = battleAmbientLight(battle);
    const std::vector<Soldier*>& soldiers = battle.primarySoldiers;
    const std::vector<uint32_t>* near = nullptr;
    if (standings) {
        if (!standings->isOf(soldiers)) standings->take(soldiers);
        near = &standings->within(reach.low, reach.high);
    }
    const size_t count = near ? near->size() : soldiers.size();
    for (size_t k = 0; k < count; ++k) {
        Soldier* s = soldiers[near ? (*near)[k] : k];
        if (s == round.firer || s->isInsideVehicle() || !reach.holds(s->combatantPosition())) continue;
        if (round.firer && spareFriendlyTarget(round.WorldObject::position, round.firer->combatantPosition(),
                                               round.firer->side(), s->side(), light))
            continue;
        if (battle.map && roundPassesOthersOfTargetBuilding(*battle.map, round.hasTargetCell, round.targetCell,
                                                            s->mapCell()))
            continue;
        Vec3 at;
        if (!roundMeetsSoldier(from, to, *s, at)) continue;
        const Vec3 d = at - from;
        bodies.push_back({s, at, d.dot(d)});
    }
    std::sort(bodies.begin(), bodies.end(),
              [](const BodyOnStep& a, const BodyOnStep& b) { return a.distanceSq < b.distanceSq; });
    const bool big = round.ammo && roundIsBig(*round.ammo);
    for (const BodyOnStep& body : bodies) {
        Vec3 stop;
        uint32_t sound = 0;
        if (battle.map && !body.soldier->isSheltered() &&
            coverStopsProjectile(*battle.map, battle.random, big, from, to, body.soldier->combatantPosition(),
                                 body.soldier->posture, stop, sound)) {
            // His cover takes the round in front of him: it ends there as on the ground.
            round.hit.clear();
            round.hit.kind = ProjectileHit::Stop;
            round.hit.detail = kHitDetailGround;
            round.hit.sound = sound;
            round.hit.point = stop;
            round.WorldObject::position = stop;
            return false;
        }
        const float speedBefore = round.speed();
        if (standings) standings->forget();
        if (strikeSoldierWithRound(round, *body.soldier, world)) {
            // What the body took also slows the round beyond a wall it goes through.
            if (speedBefore > 0.0f) round.passVelocity = round.passVelocity * (round.speed() / speedBefore);
            continue;
        }
        round.WorldObject::position = body.at;
        round.velocity = Vec3();
        round.stopHere();
        return false;
    }
    return true;
}

}  // namespace

bool carryRoundStepThroughSoldiers(Battle& battle, Projectile& round, const Vec3& from, SoldierHitWorld& world) {
    return carryStepThroughSoldiers(battle, round, from, world, nullptr);
}

float battleAmbientLight(const Battle& battle) {
    // The mission's sky at the battle's clock; without a sky the battle is in
    // full daylight.
    return battle.sky ? battle.sky->sceneLightAt(battleEnv().gameTime(), battle.currentCloudCover) : 1.0f;
}

std::vector<Vec3> roundPositionsBeforeMove(const Battle& battle) {
    std::vector<Vec3> before;
    before.reserve(battle.projectiles.size());
    for (const Projectile* p : battle.projectiles) before.push_back(p->WorldObject::position);
    return before;
}

void carryRoundsThroughSoldiers(Battle& battle, const std::vector<Vec3>& before, SoldierHitWorld& world) {
    const uint32_t now = world.nowMs();
    if (battle.combatWorlds) battle.combatWorlds->hitScene.followMap();
    for (Team* team : battle.primaryTeams) expireTeamPressure(*team, now);
    for (ThrownGrenade* grenade : battle.thrownGrenades)
        if (grenade->goOff && !grenade->finished) grenade->goOffNow();
    const size_t n = std::min(before.size(), battle.projectiles.size());
    // Taken afresh each frame, as the men have moved since the last one.
    SoldierStandings* standings = battle.combatWorlds ? &battle.combatWorlds->standings : nullptr;
    if (standings) standings->forget();
    for (size_t i = 0; i < n; ++i) {
        Projectile& round = *battle.projectiles[i];
        // A round that already stopped this frame has nothing left to carry.
        if (round.velocity.x == 0.0f && round.velocity.y == 0.0f && round.velocity.z == 0.0f) continue;
        carryStepThroughSoldiers(battle, round, before[i], world, standings);
    }
}

void resolveRoundHits(Battle& battle) {
    if (battle.combatWorlds) battle.combatWorlds->hitScene.followMap();
    for (Projectile* round : battle.projectiles) {
        if (round->finished) continue;
        // The step's search of the fixed world (ground, buildings, trees,
        // bridges, trenches), unless the soldiers' sweep made it already on
        // this stretch; a round already stopped in a body keeps that hit.
        if (round->hit.kind == ProjectileHit::None) round->step();
        strikeVehiclesOnStep(battle, *round);
        strikeCrewServedOnStep(battle, *round);
        if (round->hit.kind != ProjectileHit::None) round->resolveHit();
    }
}

uint32_t BattleHitWorld::nowMs() const { return battleEnv().gameTime(); }

bool BattleHitWorld::recording() const { return battle.phaseRow().records != 0; }

uint32_t BattleHitWorld::protectionClass(const Soldier& soldier) const {
    return soldierFigureTables().uniformKit(soldier.kitRow).loadClass;
}

void BattleHitWorld::teamTakesOverFrom(Soldier& soldier) {
    if (soldier.team) soldier.team->handOverWeapons(&soldier);
}

void BattleHitWorld::layOnGround(Soldier& soldier) {
    if (!battle.map || soldier.isInsideVehicle()) return;
    Vec3& p = soldier.WorldObject::position;
    p.z = battle.map->groundHeightAt(p.x, p.y);
    soldier.updateBounds();
}

void BattleHitWorld::fall(Soldier& soldier) {
    soldier.requestAction(1, Soldier::kKeepPosture, 250, true, true);
}

void BattleHitWorld::markUnitCasualty(Soldier& soldier, uint32_t now) {
    if (Unit* unit = soldier.unit()) unit->lastCasualtyTime = now;
}

void BattleHitWorld::postWound(Soldier& soldier) { soldier.postWoundRecord(); }

void BattleHitWorld::startFireAt(const Vec3& point, bool forced, float sizeFactor) {
    if (battle.effects) battle.effects->startFireAt(point, forced, sizeFactor);
}
