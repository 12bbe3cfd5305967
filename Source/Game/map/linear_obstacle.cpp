/*
 * Describes the kinds and shapes of wall, hedge and fence pieces, and builds, joins and stores
 * single pieces. A piece is made by the constructor or by read; both set its bounds and then call
 * build, which picks the model and settles the final rotation. linkNeighbours comes after that,
 * once the other pieces exist, because it finds each arm's direction from shape, mirroring and
 * rotation. Model name and links are not stored: read makes the name anew, and the links have to
 * be made again.
 */
#include "map/linear_obstacle.h"

#include <cmath>
#include <memory>

#include "core/stream.h"
#include "map/map_random.h"
#include "map/terrain_types.h"

// clang-format off
const std::array<LinearObstacleType, kLinearObstacleKinds> linearObstacleTypeTable = {{
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "", "", ""},
    {0, 1, 0.8f, 0.6f, 4, 500, 2, 16, 108, 141, 1, "", "stone wall", "top"},
    {0, 1, 2.2f, 0.5f, 4, 660, 2, 16, 108, 141, 1, "", "stone wall", "top"},
    {0, 1, 0.8f, 0.35f, 3, 225, 2, 16, 108, 141, 0.8f, "", "brick wall", "top"},
    {0, 1, 2.2f, 0.5f, 3, 480, 2, 16, 108, 141, 0.8f, "", "brick wall", "top"},
    {0, 1, 0.8f, 0.65f, 2, 290, 2, 16, 108, 141, 0.9f, "", "rural stone wall", "top"},
    {0.3f, 0.6f, 0.8f, 0.8f, 0, 550, 4, 36, 108, 139, 0.6f, "hedge", "hedge lod", "top"},
    {0.25f, 0.8f, 3, 0.9f, 1, 7400, 4, 97, 81, 140, 1.3f, "bocage", "bocage lod", "top"},
    {0.3f, 0.4f, 1.3f, 0.7f, 1, 3000, 4, 97, 80, 140, 0.2f, "low-bocage", "bocage lod", "top"},
    {0.9f, 0.12f, 1.04f, 0.05f, 2, 250, 4, 20, 108, 138, 0.2f, "fence", "wood-fence lod", "top"},
    {0.95f, 0.05f, 1.04f, 0.03f, 2, 350, 4, 20, 108, 138, 0.4f, "wire-fence", "wire-fence lod", "top"},
    {0.92f, 0.11f, 1.04f, 0.05f, 2, 250, 4, 20, 108, 138, 0.2f, "fence-picket", "fence-picket lod", "top"},
    {0.92f, 0.1f, 1.04f, 0.05f, 2, 150, 4, 20, 108, 138, 0.1f, "fence-stick", "fence-stick lod", "top"},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "", "", ""},
    {0, 1, 0.71999997f, 0.5f, 4, 600, 2, 16, 108, 141, 1, "low rubble", "low rubble lod", "top"},
}};

// The row index is the shape number that build switches on and save writes, so rows must keep
// their places. Directions are octants, eighths of a turn: the t has arms at 0, 4 and 6, and the
// zero after them is only padding.
const std::array<ObstacleShape, kObstacleShapes> obstacleShapeTable = {{
    {"straight", 0, 0, {0, 0, 0, 0}},
    {"straight", 2, 6, {0, 4, 0, 0}},
    {"straight-wide", 2, 6, {1, 5, 0, 0}},
    {"corner", 2, 9, {2, 4, 0, 0}},
    {"corner-wide", 2, 9, {3, 5, 0, 0}},
    {"bend", 2, 9, {2, 5, 0, 0}},
    {"t", 3, 10, {0, 4, 6, 0}},
    {"t-wide", 3, 12, {1, 5, 7, 0}},
    {"x", 4, 14, {0, 4, 6, 2}},
    {"x-wide", 4, 15, {1, 5, 7, 3}},
    {"stub", 1, 6, {0, 0, 0, 0}},
    {"stub-wide", 1, 6, {1, 0, 0, 0}},
}};
// clang-format on

LinearObstacle::LinearObstacle(int32_t column_, int32_t row_, uint32_t kind_, uint32_t shape_, bool mirrored_,
                               uint32_t rotation_, const Vec3& position_, uint32_t cellId_, MapRandom& random)
    : kind(kind_ < kLinearObstacleKinds ? kind_ : 0),
      shape(shape_ < kObstacleShapes ? shape_ : 0),
      cellId(cellId_),
      mirrored(mirrored_ ? 1 : 0),
      rotation(uint8_t(rotation_ & 3)),
      column(column_),
      row(row_) {
    // An unknown kind or shape has become 0 by now, and rotation is cut to 0 .. 3, so a rotation
    // of 5 counts as 1.
    position = position_;
    placeBounds();
    build(random);
}

// For a type 2.2 high, h is 5.2, the centre lies at 2.6 and the radius is sqrt(6.76 + 3.56), about
// 3.21.
void LinearObstacle::placeBounds() {
    // The sphere stands on the piece and holds the sub-square's diagonal.
    const float h = type().height + 3.0f;
    localCentre = Vec3(0.0f, 0.0f, h * 0.5f);
    bounds.radius = std::sqrt(0.25f * h * h + 3.56f);
    updateBounds();
}

// Where a model's mirroring is turned into rotation, mirrored is cleared as well. Otherwise read,
// which calls build again on the saved values, would turn the piece a second time. The number of
// draws from random depends on shape and model, so a change here shifts what later users of the
// same generator get.
void LinearObstacle::build(MapRandom& random) {
    modelName.clear();
    if (hasModel()) {
        std::string name = std::string(type().modelBase) + "-";
        const uint32_t r = rotation;
        switch (shape) {
            case 2:
                name += "straight-wide-" + std::to_string(1 + random.below(3));
                // A quarter turn equals the mirror image here: arms at octants 1 and 5 mirror to 3
                // and 7.
                if (mirrored) rotation = uint8_t(r + 1);
                mirrored = 0;
                break;
            case 3:
                name += "corner";
                if (mirrored) rotation = uint8_t(3 - r);
                mirrored = 0;
                break;
            case 4:
                name += "corner-wide";
                if (mirrored && r % 2 == 0) rotation = uint8_t(2 - r);
                mirrored = 0;
                break;
            case 5:
                // A model cannot be mirrored: the bend has a mirrored twin.
                name += mirrored ? "bend-mirror" : "bend";
                break;
            case 7:
            case 9:
                name += obstacleShapeTable[shape].modelSuffix;
                if (mirrored) rotation = uint8_t(r + 1);
                mirrored = 0;
                break;
            case 6:
            case 8:
            case 10:
            case 11:
                name += obstacleShapeTable[shape].modelSuffix;
                mirrored = 0;
                break;
            default:
                name += "straight-" + std::to_string(1 + random.below(3));
                mirrored = 0;
                break;
        }
        modelName = name;
    }
    // Straight runs face either way.
    if ((shape == 1 || shape == 2) && random.below(2) == 0) rotation = uint8_t(rotation + 2);
    // The sums above can pass 3: a mirrored wide straight at 3 goes to 4, then perhaps to 6, which
    // wraps to 2. save has only two bits for it.
    rotation &= 3;
    if (hasModel()) {
        orientation = Quaternion::fromEulerAngles(0.0f, 0.0f, float(rotation) * 1.5707964f);
        updateBounds();
    }
}

// Mirroring swaps octants 0 and 4 and keeps 2 and 6; each rotation step then adds two octants. A
// mirrored bend with rotation 1 takes its arms from 2 and 5 to 2 and 7, then to 4 and 1. Shape 0
// has no arms to link, but answers 2 so that a neighbour can test which way it faces.
uint32_t LinearObstacle::armOctant(uint32_t a) const {
    uint32_t d = shape == 0 ? 2u : obstacleShapeTable[shape].armOctants[a & 3];
    if (mirrored) d = (12 - d) % 8;
    return (d + 2u * rotation) % 8;
}

// All four links are set afresh, those past the shape's arm count to null. A link may run one way
// only: a low wall can continue into a taller one that does not link back.
void LinearObstacle::linkNeighbours(const std::vector<LinearObstacle*>& pieces, float spacing) {
    const float L = kSubSquare * spacing;
    for (uint32_t a = 0; a < 4; ++a) {
        neighbours[a] = nullptr;
        if (a >= obstacleShapeTable[shape].arms) continue;
        const uint32_t d = armOctant(a);
        const float nx = position.x + float(directionTable[d].dx) * L;
        const float ny = position.y + float(directionTable[d].dy) * L;
        LinearObstacle* candidate = nullptr;
        for (LinearObstacle* p : pieces)
            if (p != this && std::fabs(p->position.x - nx) < 0.1f && std::fabs(p->position.y - ny) < 0.1f) {
                candidate = p;
                break;
            }
        if (!candidate) continue;
        // A low or thin piece never continues a taller or thicker one.
        if (candidate->type().height < type().height || candidate->type().thickness < type().thickness) continue;
        const uint32_t cs = candidate->shape;
        // These shapes have a single direction to offer, so it must point back at this piece.
        // Other shapes are accepted whichever way they lie.
        if ((cs == 0 || cs == 10 || cs == 11) && candidate->armOctant(0) != directionTable[d].opposite) continue;
        neighbours[a] = candidate;
    }
}

std::string LinearObstacle::sideTextureName() const { return std::string(type().textureBase) + " model"; }

std::string LinearObstacle::topTextureName() const {
    return std::string(type().textureBase) + " model " + type().topSuffix;
}

void LinearObstacle::save(Stream& s) const {
    WorldObject::save(s);
    s.writeBits(destroyed, 1);
    s.writeBits(intact, 1);
    s.writeBits(mirrored, 1);
    s.writeBits(rotation, 2);
    s.writeBits(kind, 6);
    s.writeBits(shape, 5);
    s.writeBits(cellId, 24);
    // The fields above add up to 1 + 1 + 1 + 2 + 6 + 5 + 24 = 40 bits, the 5 bytes that read loads
    // at once. Widths and order must match there.
    s.flushBits(5);
    writeU16(s, uint16_t(column));
    writeU16(s, uint16_t(row));
    writeF32(s, damage);
}

std::unique_ptr<LinearObstacle> LinearObstacle::read(Stream& s, MapRandom& random) {
    std::unique_ptr<LinearObstacle> p(new LinearObstacle());
    if (!p->WorldObject::load(s) || !s.loadBits(5)) return nullptr;
    p->destroyed = uint8_t(s.readBits(1));
    p->intact = uint8_t(s.readBits(1));
    p->mirrored = uint8_t(s.readBits(1));
    p->rotation = uint8_t(s.readBits(2));
    p->kind = s.readBits(6);
    p->shape = s.readBits(5);
    p->cellId = s.readBits(24);
    uint16_t column = 0, row = 0;
    if (!readU16(s, column) || !readU16(s, row) || !readF32(s, p->damage)) return nullptr;
    // Six bits can hold a kind up to 63 and five a shape up to 31, more than the tables have rows,
    // so both are checked before anything is looked up by them. A negative column or row comes
    // back as a large number and is refused too.
    if (p->kind >= kLinearObstacleKinds || p->shape >= kObstacleShapes || column > 2 || row > 2 ||
        !std::isfinite(p->damage) || !std::isfinite(p->position.x) || !std::isfinite(p->position.y) ||
        !std::isfinite(p->position.z))
        return nullptr;
    p->column = column;
    p->row = row;
    p->placeBounds();
    p->build(random);
    return p;
}
