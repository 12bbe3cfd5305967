// The decoration a scenario's squares ask for and the map scatters when it is
// built: trees and bushes by density, models named in squares and the craters of
// earlier fighting. Every draw comes from a generator seeded from the square's
// coordinates, so the host, the client and every reload of a scenario lay the
// same objects.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math/shape.h"
#include "engine/world/world_object.h"
#include "map/cells/map_cell.h"

class BattleMap;
class MeshInstance;
class Stream;
struct MapSquare;

// ---- Trees ----

// What a square's tree density places: how many objects of which kind, the
// terrain stamped under each, and whether the first goes to the square's centre.
struct TreeDensityRow {
    uint32_t number;
    uint32_t count;
    uint32_t kind;            // row of treeKindTable
    uint32_t stampedTerrain;  // terrainTypeTable row laid under each object
    uint32_t centre;
};
inline constexpr uint32_t kTreeDensityCount = 45;
extern const std::array<TreeDensityRow, kTreeDensityCount> treeDensityTable;

struct TreeKind {
    uint32_t number;
    char name[20];          // model base name
    float drawDistance;     // metres
    float toughness;        // the fall rate is its inverse
    float trunkRadius;      // metres; the crown has 2.5 times this radius
    float kindFactor;
    float passThrough;      // what sight and fire pass through the standing tree
    float cover;            // cover given while standing
    uint32_t usable;        // 0: replaced by the first usable kind
};
inline constexpr uint32_t kTreeKindCount = 11;
extern const std::array<TreeKind, kTreeKindCount> treeKindTable;

// Set from the options: trees never draw their most detailed model.
extern bool treesReducedDetail;
// The kind itself when usable, else the first usable kind (also for rows out of range).
uint32_t resolveTreeKind(uint32_t kind);

// Trees in one 24 m block are ranked; rank 26 is the last, farthest-thinned one.
inline constexpr uint32_t kTreeRankCount = 27;
inline constexpr int32_t kTreeBlockSize = 24;

// A tree or bush standing on the map: its position, its trunk-and-crown shape,
// its damage and its rank in its block. The map scatters and owns them; the
// battle may install a richer kind through MapHost::createTree.
class MapTree : public WorldObject, public CellCoverObject {
public:
    MapTree() = default;
    // A tree of the kind standing on tile (x, y) at the bare ground height; the
    // number stands in the rank until the map ranks its trees.
    MapTree(uint32_t number, const BattleMap& map, uint32_t kind, int32_t x, int32_t y);

    float trunkHeight = 0.0f;
    float crownHeight = 0.0f;
    uint32_t kind = 0;
    uint32_t rank = 0;            // 0..26 once ranked
    float fallFraction = 0.0f;    // 1: felled
    float maxDistanceSquared = 0.0f;
    float passThrough = 1.0f;
    float standingCover = 0.0f;
    float trunkRadius = 0.0f;
    // The detail level drawn last (0 the finest, 4 the far model); it changes only once the
    // distance has moved well past a threshold.
    uint8_t detailLevel = 2;

    float heightAboveGround() const { return trunkHeight + crownHeight; }
    void setFallFraction(float f);
    // The saved record: u16 kind, f32 x, f32 y, u8 rank, f32 fall fraction.
    void save(Stream& s) const;
    // Stands the tree at a saved point of the map (its height there), keeping its shape.
    void moveTo(const BattleMap& map, float x, float y);
    // Sight and fire through the tree: its pass-through at no damage, all once felled.
    float damageFraction() const { return passThrough + (1.0f - passThrough) * fallFraction; }
    Capsule trunkCapsule() const;
    Capsule crownCapsule() const;

    float protection() const override { return fallFraction >= 1.0f ? 0.0f : standingCover; }
    bool sightShape(Sphere& bounds, Capsule& body, float& seeThrough, float& fallFraction) const override;
    // Draws the kind's model at the distance the map published for this tree.
    void draw(float alpha) override;

    // The camera distance of the tree about to be drawn (set by the map's tree pass).
    static float drawDistance;

private:
    // Near trees' crowns lean downwind with the gusts of the battle's wind at
    // the tree (the model's "crown" node turned about its foot); in still air,
    // and for the coarser levels, the crown stands upright.
    void swayCrown(MeshInstance& model, int32_t lod) const;
};

// The detail level a tree at the camera distance (metres) is drawn with: 1
// within 10 m, 2 within 50 m, 3 within 200 m, else 4 (the far model); the
// finest, 0, only nearer than finestWithin (1 with reduced detail).
inline constexpr int32_t kTreeFarDetail = 4;
int32_t treeDetailForDistance(float distance, bool reducedDetail, float finestWithin = 0.0f);
// How near the finest level reaches: 3 x the square root of the wind's
// strength, or farther for a tree far gone in its fall ((fall - 0.33) x 100 m).
float treeFinestDetailWithin(float windStrength, float fallFraction);
// The level after `current` at the distance: a change is made only when the
// distance asks for it even 1.4 times nearer (for a coarser level) or farther
// (for a finer one), so a tree at a threshold keeps its level.
int32_t nextTreeDetail(int32_t current, float distance, bool reducedDetail, float finestWithin = 0.0f);
// Whether a tree is drawn at the level: never once felled, and the far model
// not once the tree has lost more than 0.4355 of itself.
bool treeDrawnAtDetail(float fallFraction, int32_t detailLevel);
// Whether a falling tree still shows its crown at the detail level: the
// finest level loses it from fall 0.65, the coarser ones from 0.5525.
bool treeCrownShown(float fallFraction, int32_t detailLevel);

// The shared models of the tree kinds (one instance with its detail levels per
// kind), loaded on first use and kept until cleared with the battle.
MeshInstance* treeModel(uint32_t kind);
void clearTreeModelCache();

// The squared draw distance of each rank: with d0 = largest / distanceScale - 60,
// rank r reaches (d0 / 1.37^r + 60)^2.
void computeTreeRankLimits(float largestDrawDistance, float distanceScale, float out[kTreeRankCount]);

// Ranks trees in place: trees sorted by their numbers (stable), and within
// every 24 m block tree i gets rank min(i, 26).
void rankTrees(std::vector<std::unique_ptr<MapTree>>& trees);

// ---- Scenario craters ----

struct CraterDensityRow {
    uint32_t number;
    float minSize;
    float maxSize;
    uint32_t counts[7];
};
inline constexpr uint32_t kCraterDensityCount = 10;
extern const std::array<CraterDensityRow, kCraterDensityCount> craterDensityTable;

// One crater a square asks for: where (z 0: the caller takes the ground height)
// and its size r, the charge in kilograms of the blast that digs it.
struct CraterBlast {
    float x = 0.0f;
    float y = 0.0f;
    float size = 0.0f;
};
// The craters of every square with a crater density, square by square; each
// square draws from its own generator seeded from its coordinates.
std::vector<CraterBlast> scenarioCraterBlasts(const std::vector<MapSquare>& squares);

// The radius of the crater a charge digs (metres, negative for small charges).
float craterRadiusForCharge(float chargeKg);
