// The fixed world a projectile's step is tested against: the ground, the map's
// trees and obstacle pieces through their quadtrees, and the buildings, bridges
// and trenches through tests the battle installs. Soldiers and vehicles are
// met along the same stretch and answer through their own contact operations.
#pragma once

#include <cstdint>
#include <functional>

#include "core/math/shape.h"
#include "core/math/vec3.h"
#include "map/obstacles/object_quadtree.h"

class LinearObstacle;
class MapTree;
class Projectile;
class UniformSource;
struct ProjectileHit;

// The buildings' part of the test; the building floor implements it.
class ProjectileBuildingTest {
public:
    virtual ~ProjectileBuildingTest() = default;
    // The nearest building hit on the segment written to out (kind, detail,
    // sound, point, normal; passVelocity for a round that goes through); false
    // for none.
    virtual bool traceBuildings(const Line& segment, Projectile& round, UniformSource& random,
                                ProjectileHit& out) = 0;
};

// Where a segment first meets a solid structure (a bridge deck, a trench's
// earth): the point, the surface normal there and whether a round glances off.
struct StructureHit {
    Vec3 point;
    Vec3 normal{0.0f, 0.0f, 1.0f};
    bool deflects = false;
};
class ProjectileStructureTest {
public:
    virtual ~ProjectileStructureTest() = default;
    // The point of the structures nearest the segment's start; false for none.
    virtual bool nearestHit(const Line& segment, StructureHit& out) const = 0;
};

// The vegetation of the map cells a segment crosses (crops, tall grass,
// reeds): each cell is met once, in the order the segment reaches them.
struct CoverHit {
    Vec3 point;
    uint32_t sound = 0;
};
class ProjectileCoverTest {
public:
    virtual ~ProjectileCoverTest() = default;
    // Walks the segment in steps of about 2 m and offers visit every step
    // whose new cell's vegetation the flight meets (big rounds a little less
    // often), drawing from draws; stops when visit answers true, and answers
    // whether it did.
    virtual bool walkCover(const Line& segment, bool big, UniformSource& draws,
                           const std::function<bool(const CoverHit&)>& visit) const = 0;
};

struct ProjectileHitScene {
    const ObjectQuadtree<MapTree>* trees = nullptr;
    const ObjectQuadtree<LinearObstacle>* obstacles = nullptr;
    ProjectileBuildingTest* buildings = nullptr;
    const ProjectileStructureTest* bridges = nullptr;
    const ProjectileStructureTest* trenches = nullptr;
    const ProjectileCoverTest* cover = nullptr;
};
// Installed by the battle; without it only the ground is tested.
extern const ProjectileHitScene* projectileHitScene;

// Sound cues the hit tests write.
constexpr uint32_t kHitSoundTrench = 83;
constexpr uint32_t kHitSoundTree = 86;
constexpr uint32_t kHitSoundBuildingRicochet = 87;
constexpr uint32_t kHitSoundThroughWall = 88;

// The hit details of a stop.
enum ProjectileHitDetail : uint32_t {
    kHitDetailGround = 1,
    kHitDetailWall = 2,
    kHitDetailInteriorWall = 3,
    kHitDetailTree = 4,
    kHitDetailVehicle = 5,
    kHitDetailAirBurst = 6,
};

// How far from its firer a round still passes the men of his own side, by the
// battle's light (1 daylight, 0 darkest): 100 m in the dark, 150 m at 0.1,
// 500 m at 0.2, and from 0.21 on without end, so in daylight a side's rounds
// never hit its own men.
float friendlySpareDistance(float ambientLight);
// The round at roundAt, fired from firerAt, passes a target of the firer's side.
bool spareFriendlyTarget(const Vec3& roundAt, const Vec3& firerAt, uint32_t firerSide, uint32_t targetSide,
                         float ambientLight);

// Keeps the candidate when there is no hit yet or it lies nearer to the launch
// point than the hit already recorded; true when it was kept.
bool keepNearerHit(ProjectileHit& recorded, const Vec3& launchPoint, const ProjectileHit& candidate);

struct AmmunitionRow;
// A calibre of 10 mm or more that is not a plain bullet: such rounds are
// stopped less often by cover.
bool roundIsBig(const AmmunitionRow& ammo);
