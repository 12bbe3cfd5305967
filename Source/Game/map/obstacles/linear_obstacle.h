#pragma once
// Walls, hedges, bocage, fences and low rubble: chains of pieces, one per
// marked obstacle sub-square (a 3 x 3 grid in each 8 m map square). A piece is
// one kind (a row of linearObstacleTypeTable) and one of eleven shapes turned
// by quarter turns and possibly mirrored; it knows the pieces at the ends of
// its arms so that open ends can be closed. Walls are built geometry; the
// other kinds are models named after kind and shape.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math/shape.h"
#include "engine/images/image.h"
#include "engine/world/world_object.h"

#include <set>

class GroundHeightField;
class MapRandom;
class MeshInstance;
class Penetrator;
struct ObstacleDrawCache;
class Stream;
class UniformSource;

// What a piece's destruction tells the battle: the ground under it changes,
// the journal records it, the destruction sound plays.
class ObstacleEvents {
public:
    virtual ~ObstacleEvents() = default;
    // The tiles under the box take the impact terrain; entities hear of the cell.
    virtual void obstacleDestroyed(const class LinearObstacle& piece) = 0;
    // Posts the piece's state record when the battle records the journal.
    virtual void postObstacleState(const class LinearObstacle& piece, bool destroyed) = 0;
    virtual void playSoundCue(int32_t cue, const Vec3& position) = 0;
    // A uniform value in [0, 1) from the battle's seeded generator.
    virtual float random01() = 0;
};

// A blast as the obstacles see it: its point, its kind (0 a charge whose
// pressure falls with distance, 1 and 2 fixed reaches) and, for a charge, the
// pressure at a distance.
struct ObstacleBlast {
    Vec3 point;
    uint32_t kind = 0;
    float charge = 0.0f;
    float (*pressureAtDistance)(float charge, float distance, float exponent) = nullptr;
};

// A shot striking a piece: where, the impact effect code, what became of the
// round (pierced and slowed by the residual factor, or glanced off) and the
// direction a stopped round is turned to (across the wall run).
struct ObstacleHit {
    Vec3 point;
    uint32_t effect = 0;
    bool penetrated = false;
    bool ricochet = false;
    float residual = 0.0f;
    Vec3 deflection;
    int32_t impactClass = 0;
};

struct LinearObstacleType {
    float seeThrough;    // what a sight line keeps when it crosses the piece
    float hitChance;     // chance that a projectile crossing the piece strikes it
    float height, thickness;
    int32_t armourClass;
    float strength;      // blast damage that destroys the piece
    int32_t impactClass;
    int32_t impactTerrain;  // the ground's terrain once destroyed; the impact effects
    int32_t groundTerrain;  // what bocage imposes on the tiles under it
    int32_t destructionSound;
    float crushFactor;
    const char* modelBase;    // empty for walls
    const char* textureBase;
    const char* topSuffix;
};
constexpr uint32_t kLinearObstacleKinds = 15;
extern const std::array<LinearObstacleType, kLinearObstacleKinds> linearObstacleTypeTable;

struct ObstacleShape {
    const char* modelSuffix;
    uint32_t arms;
    uint32_t points;
    std::array<uint32_t, 4> armOctants;
};
constexpr uint32_t kObstacleShapes = 12;
extern const std::array<ObstacleShape, kObstacleShapes> obstacleShapeTable;

class LinearObstacle : public WorldObject {
public:
    static constexpr uint32_t kOutlinePoints = 15;
    // A sub-square's side in metres per terrain sample spacing.
    static constexpr float kSubSquare = 8.0f / 3.0f;

    uint32_t kind = 0;
    uint32_t shape = 0;
    float damage = 0.0f;
    uint32_t cellId = 0;
    uint8_t destroyed = 0;
    uint8_t intact = 1;
    uint8_t mirrored = 0;
    uint8_t rotation = 0;
    OrientedBox box;
    std::array<LinearObstacle*, 4> neighbours{};  // not owned
    std::array<Vec3, kOutlinePoints> outline{};
    int32_t column = 0, row = 0;
    std::string modelName;  // empty for walls and the empty kinds
    // The looks, loaded when the piece is first drawn (a drawing context
    // exists by then): the textures of the built faces, and for the model
    // kinds the model with its "endcap" nodes (hedge, bocage, rubble).
    TextureRef sideTexture, topTexture;
    std::unique_ptr<MeshInstance> model;
    std::vector<MeshInstance*> endcapNodes;
    uint8_t looksLoaded = 0;

    // kind < kLinearObstacleKinds, shape < kObstacleShapes; cellId is the map
    // cell under the centre. random (seeded from the scenario) picks the
    // variant and facing of straight pieces.
    LinearObstacle(int32_t column, int32_t row, uint32_t kind, uint32_t shape, bool mirrored, uint32_t rotation,
                   const Vec3& position, uint32_t cellId, MapRandom& random,
                   const GroundHeightField* ground = nullptr);

    // Reads a saved piece. Null when the record is cut short or holds a kind,
    // shape, column or row out of range or a damage that is no number.
    static std::unique_ptr<LinearObstacle> read(Stream& s, MapRandom& random,
                                                const GroundHeightField* ground = nullptr);
    ~LinearObstacle() override;
    LinearObstacle(const LinearObstacle&) = delete;
    LinearObstacle& operator=(const LinearObstacle&) = delete;
    void save(Stream& s) const;

    const LinearObstacleType& type() const { return linearObstacleTypeTable[kind]; }
    bool isWall() const { return kind >= 1 && kind <= 5; }
    bool hasModel() const { return kind >= 6 && kind != 13; }
    // The world octant of arm a: mirrored across y, then turned.
    uint32_t armOctant(uint32_t a) const;
    // Links each arm to the standing piece at its end; spacing is the terrain's.
    void linkNeighbours(const std::vector<LinearObstacle*>& pieces, float spacing);
    std::string sideTextureName() const;
    std::string topTextureName() const;

    // ---- Drawing ----
    void loadLooks();
    // Every arm has a neighbour (the end caps are hidden).
    bool allArmsJoined() const;
    // Into the cache: the model list when near, the built faces otherwise;
    // nothing when felled or (unless picking) too small to see that far.
    void collect(ObstacleDrawCache& cache, const Vec3& cameraPosition, bool picking);
    // The faces along the outline, the open ends and the top; far: sides only.
    void addWallQuads(ObstacleDrawCache& cache, bool far) const;
    // This piece alone (as selection picking draws); both caches collect
    // again afterwards.
    void draw(float alpha) override;

    // ---- Damage and hits ----
    float damageFraction() const;
    bool isHedgerow() const { return kind >= 6 && kind <= 8; }
    uint32_t groundTerrainType(uint32_t fallback) const;
    // Wears the piece down or fells it; played holds the cues this blast played.
    void applyBlast(const ObstacleBlast& blast, ObstacleEvents& events, std::set<int32_t>& played);
    // Fells the piece; the crush factor (0 when it was down already).
    float destroy(ObstacleEvents& events, std::set<int32_t>* played);
    // The shot flying segment this frame against the piece: false when it slips
    // through a gap or misses the box. Draws come from random.
    bool projectileHit(const Line& segment, const Penetrator& round, UniformSource& random, ObstacleHit& hit) const;
    // What a sight line keeps crossing the piece.
    float passFactor(const Line& line, bool weighted, bool bocageNear, uint8_t* endFlag) const;
    bool containsPoint(const Vec3& point, bool precise) const;
    bool lineHits(const Line& segment, HitList& hits) override;
    bool boundsHitByLine(const Line& line) override;

private:
    LinearObstacle() = default;
    void useQuadGroup(ObstacleDrawCache& cache, const TextureRef& texture, const std::string& name) const;
    void placeBounds();
    // Names the model, folds the mirror into it and picks the variant and
    // facing; then lays the outline on the ground and fits the box. A saved
    // piece keeps the facing it was saved with.
    void build(MapRandom& random, const GroundHeightField* ground, bool keepFacing = false);
    void buildOutline(float spacing);
    void placeOutline(const GroundHeightField* ground);
    void fitBox();
};
