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

#include "core/shape.h"
#include "engine/world_object.h"

class MapRandom;
class Stream;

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

    // kind < kLinearObstacleKinds, shape < kObstacleShapes; cellId is the map
    // cell under the centre. random (seeded from the scenario) picks the
    // variant and facing of straight pieces.
    LinearObstacle(int32_t column, int32_t row, uint32_t kind, uint32_t shape, bool mirrored, uint32_t rotation,
                   const Vec3& position, uint32_t cellId, MapRandom& random);

    // Reads a saved piece. Null when the record is cut short or holds a kind,
    // shape, column or row out of range or a damage that is no number.
    static std::unique_ptr<LinearObstacle> read(Stream& s, MapRandom& random);
    void save(Stream& s) const;

    const LinearObstacleType& type() const { return linearObstacleTypeTable[kind]; }
    bool isWall() const { return kind >= 1 && kind <= 5; }
    bool hasModel() const { return kind >= 6 && kind != 13; }
    // The world octant of arm a: mirrored across y, then turned.
    uint32_t armOctant(uint32_t a) const;
    // Links each arm to the piece at its end; spacing is the terrain's.
    void linkNeighbours(const std::vector<LinearObstacle*>& pieces, float spacing);
    std::string sideTextureName() const;
    std::string topTextureName() const;

private:
    LinearObstacle() = default;
    void placeBounds();
    // Names the model, folds the mirror into it and picks the variant and facing.
    void build(MapRandom& random);
};
