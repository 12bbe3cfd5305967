/*
 * Builds, links, saves, damages and hit-tests one piece of an obstacle chain. Construction and
 * loading both go through placeBounds and build, which settles the model and rotation, then makes
 * the footprint outline and wraps the hit box around it. linkNeighbours must run after that, since
 * it reads the final rotation. Blasts add up damage until destroy marks the piece and takes it out
 * of its neighbours' slots. The hit tests use the box, while passFactor weighs sight lines by
 * kind. Kind and shape index the two tables below, so both must stay in range.
 */
#include "map/obstacles/linear_obstacle.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/math/random.h"
#include "core/io/stream.h"
#include "core/math/uniform_source.h"
#include "engine/effects/effect_host.h"
#include "engine/world/ground_height.h"
#include "engine/effects/particles.h"
#include "engine/world/camera.h"
#include "engine/models/model_instance.h"
#include "engine/world/view_state.h"
#include "map/map_random.h"
#include "map/obstacles/obstacle_drawing.h"
#include "map/sight/penetrator.h"
#include "map/terrain/terrain_types.h"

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

// Octants count eighths of a turn from +x towards +y, so 0 is +x, 2 is +y and odd values are
// diagonals. The first `arms` octants follow the order of the neighbour slots. The points column
// must equal the number of points buildOutline writes for that shape, because placeOutline and
// fitBox stop there.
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
                               uint32_t rotation_, const Vec3& position_, uint32_t cellId_, MapRandom& random,
                               const GroundHeightField* ground)
    : kind(kind_ < kLinearObstacleKinds ? kind_ : 0),
      shape(shape_ < kObstacleShapes ? shape_ : 0),
      cellId(cellId_),
      mirrored(mirrored_ ? 1 : 0),
      rotation(uint8_t(rotation_ & 3)),
      column(column_),
      row(row_) {
    // The position has to be set before build, which turns the outline into world coordinates
    // around it.
    position = position_;
    placeBounds();
    build(random, ground);
}

// Gives the coarse sphere that containsPoint tests before the box. It needs only the kind, so it
// can run before the outline exists.
void LinearObstacle::placeBounds() {
    // The sphere stands on the piece and holds the sub-square's diagonal.
    const float h = type().height + 3.0f;
    localCentre = Vec3(0.0f, 0.0f, h * 0.5f);
    // 3.56 is the square of half the sub-square's diagonal at unit spacing: 2.667 x 1.414 / 2 =
    // 1.886. A 0.8 m wall gives h = 3.8 and a radius of about 2.68.
    bounds.radius = std::sqrt(0.25f * h * h + 3.56f);
    updateBounds();
}

// Settles everything that depends on kind, shape and turn. Model kinds get their mirror folded
// into the rotation or the model name, while walls keep the flag and have it applied to their
// outline. The order matters: the rotation must be final before the outline is placed, and the
// outline before the box is fitted.
void LinearObstacle::build(MapRandom& random, const GroundHeightField* ground, bool keepFacing) {
    modelName.clear();
    if (hasModel()) {
        std::string name = std::string(type().modelBase) + "-";
        const uint32_t r = rotation;
        switch (shape) {
            case 2:
                // The variant, 1 to 3, is drawn again on loading, so the generator must be in the
                // same state to give the same model.
                name += "straight-wide-" + std::to_string(1 + random.below(3));
                // A mirrored diagonal equals one turned by a quarter: octants 1 and 5 mirror to 3
                // and 7, and adding 2 gives the same. Clearing the flag keeps armOctant,
                // placeOutline and a later load from mirroring again.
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
                // The flag stays set here, so the outline and the arms are mirrored along with the
                // model.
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
    // Straight runs face either way; a loaded piece faces as it did when saved,
    // so that its arms keep their neighbours.
    if ((shape == 1 || shape == 2) && !keepFacing && random.below(2) == 0) rotation = uint8_t(rotation + 2);
    // The steps above can leave 4 or more, as 3 + 2 = 5, which becomes 1. placeOutline uses the
    // result as an index into four entries.
    rotation &= 3;
    if (hasModel()) {
        orientation = Quaternion::fromEulerAngles(0.0f, 0.0f, float(rotation) * 1.5707964f);
        updateBounds();
    }
    // buildOutline starts from a cleared local footprint, so running build again does not turn or
    // move the points twice. Without ground the spacing counts as 1.
    buildOutline(ground ? ground->sampleSpacing() : 1.0f);
    placeOutline(ground);
    fitBox();
    resetObstacleDrawCaches();
}

LinearObstacle::~LinearObstacle() {
    // The caches may hold this piece.
    resetObstacleDrawCaches();
    sideTexture.release();
    topTexture.release();
}

// Runs its work once, at the first call. The model's transform is copied from rotation and
// position at that moment, so both must be final. The empty kinds 0 and 13 load nothing, and walls
// stop after their two textures with no model.
void LinearObstacle::loadLooks() {
    if (looksLoaded) return;
    looksLoaded = 1;
    if (kind == 0 || kind == 13) return;
    sideTexture.load(sideTextureName(), 1, 0, 0);  // repeated along s and t
    topTexture.load(topTextureName(), 1, 0, 0);
    if (!hasModel() || modelName.empty()) return;
    model = std::make_unique<MeshInstance>();
    model->loadModel(modelName, true);
    int32_t group = -2;
    model->reskinRecursive(group, 1, 1);
    // The model stands turned by its quarter turns at the piece's place.
    model->transform.setRotationZ(float(rotation) * 1.5707964f);
    model->transform.m[9] = position.x;
    model->transform.m[10] = position.y;
    model->transform.m[11] = position.z;
    model->hasTransform = 1;
    if (kind == 6 || kind == 7 || kind == 14) model->collectNodes(endcapNodes, "endcap");
}

// Shape 0 has no arms and would pass the loop untested, so it is answered first.
bool LinearObstacle::allArmsJoined() const {
    if (shape == 0) return false;
    for (uint32_t a = 0; a < obstacleShapeTable[shape].arms; ++a)
        if (!neighbours[a]) return false;
    return true;
}

void LinearObstacle::draw(float) {
    if (viewState.camera) drawLinearObstacles({this}, false, *viewState.camera);
    invalidateObstacleDrawCache();
}

// Writes the footprint around the origin, unturned and at height zero. Each list starts with the
// points of the centre line and goes on with the edges, half a thickness to either side. A shape
// without a list, such as 0, keeps its zeros.
void LinearObstacle::buildOutline(float spacing) {
    const float L = kSubSquare * spacing, h = L / 2, t = type().thickness / 2;
    // d is the x and y offset of a diagonal arm's edge, e is where that edge crosses an axis, and
    // k = t x tan 22.5° is the mitre of the 135° bend. For a thickness of 0.6, t = 0.3, d = 0.212,
    // e = 0.424 and k = 0.124. w lets the wide stub run a little past the centre.
    const float d = t / std::sqrt(2.0f), e = t * std::sqrt(2.0f), k = 0.414213562f * t, w = 0.12f * L;
    outline.fill(Vec3());
    // Nothing checks the end of the array: `from` plus the list's length must stay within
    // kOutlinePoints. The x-wide shape fills it exactly, 12 + 3 = 15.
    auto set = [this](std::initializer_list<std::pair<float, float>> pts, size_t from) {
        for (const auto& p : pts) outline[from++] = Vec3(p.first, p.second, 0.0f);
    };
    const std::initializer_list<std::pair<float, float>> straight = {{h, 0}, {-h, 0}, {h, t}, {-h, t}, {-h, -t}, {h, -t}};
    // Since e equals 2 * d, the last point has x = 0: it is where the edges of the two lower arms
    // meet.
    const std::initializer_list<std::pair<float, float>> tWide = {
        {h, h},         {0, 0},         {h, -h},        {h + d, h - d}, {e, 0},         {-e, 0},
        {h - d, h + d}, {h - d, -h - d}, {h + d, d - h}, {-h - d, d - h}, {d - h, -h - d}, {2 * d - e, -2 * d}};
    switch (shape) {
        case 1: set(straight, 0); break;
        case 2: set({{h, h}, {-h, -h}, {h - d, h + d}, {-h - d, d - h}, {d - h, -h - d}, {h + d, h - d}}, 0); break;
        case 3: set({{0, h}, {0, 0}, {-h, 0}, {-t, h}, {-t, t}, {t, -t}, {t, h}, {-h, -t}, {-h, t}}, 0); break;
        case 4:
            set({{-h, h}, {0, 0}, {-h, -h}, {-h - d, h - d}, {-e, 0}, {e, 0}, {d - h, h + d}, {d - h, -h - d},
                 {-h - d, d - h}}, 0);
            break;
        case 5:
            set({{0, h}, {0, 0}, {-h, -h}, {-t, h}, {-t, k}, {t, -k}, {t, h}, {d - h, -h - d}, {-h - d, d - h}}, 0);
            break;
        case 6:
        // The branches extend the straight run: points 0 to 5 are the run, 6 to 9 the arm towards
        // -y and, for the x, 10 to 13 the arm towards +y.
        case 8:
            set(straight, 0);
            set({{t, -t}, {-t, -t}, {-t, -h}, {t, -h}}, 6);
            if (shape == 8) set({{t, t}, {t, h}, {-t, h}, {-t, t}}, 10);
            break;
        case 7:
        case 9:
            set(tWide, 0);
            if (shape == 9) set({{2 * d - e, 2 * d}, {d - h, h + d}, {-h - d, h - d}}, 12);
            break;
        case 10: set({{h, 0}, {0, 0}, {h, t}, {0, t}, {0, -t}, {h, -t}}, 0); break;
        case 11: set({{h, h}, {-w, -w}, {h - d, h + d}, {-w - d, d - w}, {d - w, -w - d}, {h + d, h - d}}, 0); break;
        default: break;
    }
}

// Takes the local outline to the world in place: mirror, turn, move, then height. Mirroring before
// turning matches armOctant, so the footprint's ends lie where the arms are looked for. With
// rotation 1 the end (h, 0) goes to (0, h), from octant 0 to 2.
void LinearObstacle::placeOutline(const GroundHeightField* ground) {
    if (shape == 0) return;
    const float c[4] = {1, 0, -1, 0}, s[4] = {0, 1, 0, -1};
    for (uint32_t i = 0; i < obstacleShapeTable[shape].points; ++i) {
        Vec3& p = outline[i];
        if (mirrored) p.x = -p.x;
        const float x = p.x * c[rotation] - p.y * s[rotation], y = p.x * s[rotation] + p.y * c[rotation];
        p.x = x + position.x;
        p.y = y + position.y;
        // The footprint follows the ground and reaches a quarter metre into it.
        p.z = (ground ? ground->heightAt(p.x, p.y) : position.z) - 0.25f;
    }
}

void LinearObstacle::fitBox() {
    if (shape == 0) return;
    // The outline lies 0.25 m below the ground, so the same amount is added to reach the full
    // height: a 0.8 m wall spans -0.25 to 0.8 around the ground at each point.
    const float top = type().height + 0.25f;
    std::vector<Vec3> points;
    for (uint32_t i = 0; i < obstacleShapeTable[shape].points; ++i) {
        points.push_back(outline[i]);
        points.push_back(outline[i] + Vec3(0.0f, 0.0f, top));
    }
    box.enclosePoints(points);
}

// Taking the octant from 12 mirrors it left to right without going below zero, and each quarter
// turn adds 2. The bend's arm 5, mirrored and turned once, gives 12 - 5 = 7, then 7 + 2 = 9, which
// wraps to 1. Shape 0 counts as having one arm at octant 2.
uint32_t LinearObstacle::armOctant(uint32_t a) const {
    uint32_t d = shape == 0 ? 2u : obstacleShapeTable[shape].armOctants[a & 3];
    if (mirrored) d = (12 - d) % 8;
    return (d + 2u * rotation) % 8;
}

// Looks one sub-square along each arm for a piece centred there, within 0.1 m on both axes. The
// list may contain this piece but no null. Links can be one-way: a low brick wall (0.8 m high,
// 0.35 thick) links to a high one (2.2 and 0.5), but the high one does not link back and so keeps
// its end closed. The pointers are borrowed, so linked pieces must outlive the links.
void LinearObstacle::linkNeighbours(const std::vector<LinearObstacle*>& pieces, float spacing) {
    const float L = kSubSquare * spacing;
    for (uint32_t a = 0; a < 4; ++a) {
        neighbours[a] = nullptr;
        // Slots beyond the shape's arms are still cleared first, so old links do not survive a new
        // linking.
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
        // A felled piece continues nothing: its neighbours show their ends, as
        // they did since it fell (a loaded map links its pieces afresh).
        if (!candidate || candidate->destroyed) continue;
        // A low or thin piece never continues a taller or thicker one.
        if (candidate->type().height < type().height || candidate->type().thickness < type().thickness) continue;
        const uint32_t cs = candidate->shape;
        // Shapes with a single arm join only if that arm points back. A stub met along octant 0
        // must face octant 4, which takes rotation 2. The other shapes are accepted whichever way
        // they are turned.
        if ((cs == 0 || cs == 10 || cs == 11) && candidate->armOctant(0) != directionTable[d].opposite) continue;
        neighbours[a] = candidate;
    }
}

std::string LinearObstacle::sideTextureName() const { return std::string(type().textureBase) + " model"; }

std::string LinearObstacle::topTextureName() const {
    return std::string(type().textureBase) + " model " + type().topSuffix;
}

// The order and widths must match read. The bit fields add up to 1 + 1 + 1 + 2 + 6 + 5 + 24 = 40
// bits, the 5 bytes flushed, so cellId has to stay below 2^24. Links are not written;
// linkNeighbours restores them.
void LinearObstacle::save(Stream& s) const {
    WorldObject::save(s);
    s.writeBits(destroyed, 1);
    s.writeBits(intact, 1);
    s.writeBits(mirrored, 1);
    s.writeBits(rotation, 2);
    s.writeBits(kind, 6);
    s.writeBits(shape, 5);
    s.writeBits(cellId, 24);
    s.flushBits(5);
    writeU16(s, uint16_t(column));
    writeU16(s, uint16_t(row));
    writeF32(s, damage);
}

std::unique_ptr<LinearObstacle> LinearObstacle::read(Stream& s, MapRandom& random,
                                                     const GroundHeightField* ground) {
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
    // The checks come before placeBounds and build because these index the tables with kind and
    // shape. The 6 and 5 bits read can hold up to 63 and 31, well past both tables. A column saved
    // as -1 comes back as 65535 and is refused too.
    if (p->kind >= kLinearObstacleKinds || p->shape >= kObstacleShapes || column > 2 || row > 2 ||
        !std::isfinite(p->damage) || !std::isfinite(p->position.x) || !std::isfinite(p->position.y) ||
        !std::isfinite(p->position.z))
        return nullptr;
    p->column = column;
    p->row = row;
    p->placeBounds();
    // The saved rotation already includes the folded mirror and the random facing, so keepFacing
    // skips that draw and the half turn.
    p->build(random, ground, true);
    return p;
}

// ---- Damage and hits ------------------------------------------------------------------

float LinearObstacle::damageFraction() const {
    // The empty kinds have strength 0; the test keeps them from dividing by it. A stone wall of
    // strength 500 with 250 damage gives 0.5.
    const float strength = type().strength;
    return strength > 0.0f ? std::clamp(damage / strength, 0.0f, 1.0f) : 0.0f;
}

// Bocage puts its own terrain under itself; other kinds leave the caller's value as it is.
uint32_t LinearObstacle::groundTerrainType(uint32_t fallback) const {
    return kind == 7 || kind == 8 ? uint32_t(type().groundTerrain) : fallback;
}

// Kind 0 adds pressure damage that builds up over several blasts, while kinds 1 and 2 fell the
// piece outright within 1.1 m and 3 m of its box. Pass the same `played` set for all pieces of one
// blast, so that a falling wall sounds once.
void LinearObstacle::applyBlast(const ObstacleBlast& blast, ObstacleEvents& events, std::set<int32_t>& played) {
    if (destroyed) return;
    const float dist = box.distanceTo(blast.point);
    switch (blast.kind) {
        case 0: {
            if (!blast.pressureAtDistance) return;
            // Drawn in its own statement so that the order of the two draws is fixed; C++ leaves
            // the order of evaluating arguments open.
            const float u1 = events.random01();
            const float spread = randomFactorOf(0.3f, u1, events.random01());
            float dmg = blast.pressureAtDistance(blast.charge, dist, 3.1f) * 10.0f * spread;
            if (dist < 0.1f) dmg *= 1.33f;
            // Damage under a thousandth of the strength is dropped, so faint blasts do not add up:
            // below 0.5 for a wall of 500. The negated form also drops a result that is not a
            // number.
            if (!(dmg / type().strength >= 0.001f)) return;
            damage += dmg;
            if (damage >= type().strength) destroy(events, &played);
            break;
        }
        case 1:
            if (dist < 1.1f) destroy(events, &played);
            break;
        case 2:
            if (dist < 3.0f) destroy(events, &played);
            break;
        default: break;
    }
}

// Returns the crush factor of the kind, or 0 if the piece had already fallen. A null `played`
// means the sound is played regardless of other pieces.
float LinearObstacle::destroy(ObstacleEvents& events, std::set<int32_t>* played) {
    if (destroyed) return 0.0f;
    // Set before the events go out, so that a listener sees the fallen state and a second call
    // does nothing.
    destroyed = 1;
    intact = 0;
    // The neighbours show their end faces again.
    for (LinearObstacle* n : neighbours) {
        if (!n) continue;
        for (LinearObstacle*& slot : n->neighbours)
            if (slot == this) {
                slot = nullptr;
                break;
            }
    }
    invalidateObstacleDrawCache();
    events.obstacleDestroyed(*this);
    events.postObstacleState(*this, true);
    const LinearObstacleType& t = type();
    if (effectHost && (isWall() || kind == 14)) {
        // Walls and rubble fall in a cloud of dust.
        const Vec3 v(effectHost->random01() * 0.8f - 0.4f, effectHost->random01() * 0.8f - 0.4f,
                     effectHost->random01() * 0.12f);
        for (int i = 0; i < 2; ++i) {
            const uint32_t sheet = effectHost->random01() < 0.85f ? uint32_t(EffectSheet::SmokeDust)
                                                                  : uint32_t(EffectSheet::SmokeGray);
            const uint32_t life = 30000 + uint32_t(effectHost->random01() * 10000.0f);
            const float f = 1.0f + effectHost->random01() * 0.2f;
            // The puff grows with the wall's face: 0.8 x 0.6 x 7 = 3.36 for the low stone wall,
            // then up to a fifth larger, or divided by the same factor.
            const float size = 7.0f * t.height * t.thickness * (effectHost->random01() < 0.5f ? 1.0f / f : f);
            const float opacity =
                std::min(1.0f, (0.5f + effectHost->random01() * 0.1f) * std::sqrt(t.height * t.thickness));
            makeMovingPuff(*effectHost, position, sheet, life, 1, &v, nullptr, false, false, 0, size, opacity);
        }
    }
    // One blast that fells a whole wall plays its sound once.
    if (!played || played->insert(t.destructionSound).second) events.playSoundCue(t.destructionSound, position);
    return t.crushFactor;
}

// Decides whether the round strikes, then where it is thrown, then whether it goes through, and
// fills `hit` for the caller. The piece itself is not changed. The chance is drawn before the box
// test, so even a path that misses uses up one number.
bool LinearObstacle::projectileHit(const Line& segment, const Penetrator& round, UniformSource& random,
                                   ObstacleHit& hit) const {
    if (destroyed) return false;
    const LinearObstacleType& t = type();
    // Shots pass through the gaps of hedges and fences.
    if (random.next01() > t.hitChance) return false;
    if (!box.intersectSegment(segment, hit.point)) return false;

    // A round that does not go through is turned across the wall run, unless it
    // falls almost straight down or the piece stands alone: then it goes back
    // up its own path, turned by 15 degrees.
    const Vec3 velocity = round.flightVelocity();
    std::array<const LinearObstacle*, 4> joined{};
    uint32_t count = 0;
    for (const LinearObstacle* n : neighbours)
        if (n) joined[count++] = n;
    Vec3 direction;
    // The limit is -85 degrees in radians.
    if (count > 0 && velocity.elevation() >= -1.4835298f) {
        // The lower bound keeps the index in range should the draw come out as 1.
        const uint32_t i = std::min(count - 1, uint32_t(random.next01() * float(count)));
        const Vec3 along = position - joined[i]->position;
        // The horizontal normal of the run: with a neighbour towards +x, `along` points to -x and
        // the direction to -y.
        direction = Vec3(-along.y, along.x, 0.0f);
    } else {
        direction = -velocity;
        direction.deflectToward(random.next01() * 2.0f * kPi, 0.2617994f);
    }
    hit.deflection = direction.normalizedClamped();

    hit.penetrated = false;
    hit.ricochet = false;
    hit.residual = 0.0f;
    if (!round.skipsPenetrationTest()) {
        // The obliquity: the angle between the flight and the wall's normal,
        // whichever side of the wall the normal points to.
        float angle = hit.deflection.angleTo(velocity);
        // Folds the angle to at most 90 degrees: 150 becomes 30.
        if (angle > kPi * 0.5f) angle = kPi - angle;
        // Metres to millimetres. At 600 mm, a round penetrating more than 600 goes through, and
        // one under 180 may glance off if the material allows it. In between it does neither.
        const float T = 1000.0f * t.thickness;
        const uint32_t material = uint32_t(t.armourClass);
        const float pen = round.penetration(true, material, 250, angle, T, &random);
        hit.ricochet = round.materialMayGlance(material) && pen < 0.3f * T;
        hit.penetrated = pen > T;
        hit.residual = round.residualFactor(pen, T);
    }
    // The cast turns a negative terrain into a huge number, so this one test sends both ends of
    // the range to row 0.
    const uint32_t terrain = uint32_t(t.impactTerrain) < kTerrainTypeCount ? uint32_t(t.impactTerrain) : 0;
    // The draw picks one of four effects in equal quarters: 0.6 gives 2.4 and so index 2. The
    // minimum covers a draw of exactly 1.
    hit.effect = terrainTypeTable[terrain].impactEffects[std::min(3u, uint32_t(4.0f * random.next01()))];
    hit.impactClass = t.impactClass;
    return true;
}

// The share of a sight line that gets past the piece; whether the line crosses it is not tested
// here. Ordinarily the weighted form gives seeThrough, 0.3 for a hedge, and the unweighted one 1.
// With bocageNear, bocage is judged by distance instead: weighted lines pass in full if either end
// is near and are blocked otherwise, while unweighted ones look at the start alone.
float LinearObstacle::passFactor(const Line& line, bool weighted, bool bocageNear, uint8_t* endFlag) const {
    const float see = type().seeThrough;
    if ((kind == 7 || kind == 8) && bocageNear) {
        auto near = [this](const Vec3& p) {
            const float dx = p.x - position.x, dy = p.y - position.y, dz = p.z - position.z;
            // Near means within 4.9 m of the piece's position, as 4.9 squared is 24.01.
            return dx * dx + dy * dy + dz * dz <= 24.01f;
        };
        // The direction is used at its full length, so the line must carry its end in it and not a
        // unit vector.
        const Vec3 start = line.origin, end = line.origin + line.direction;
        if (!weighted) return near(start) ? 1.0f : see;
        if (near(start) || near(end)) {
            // The flag is raised but not cleared, so one flag can gather the answer over several
            // pieces; the caller zeroes it first.
            if (endFlag) *endFlag = 1;
            return 1.0f;
        }
        return 0.0f;
    }
    return weighted ? see : 1.0f;
}

// The sphere turns distant points away cheaply, and without `precise` it is the whole answer.
bool LinearObstacle::containsPoint(const Vec3& point, bool precise) const {
    if (destroyed) return false;
    const Vec3 c = position + localCentre;
    if ((point - c).lengthSquared() > bounds.radius * bounds.radius) return false;
    if (!precise) return true;
    auto inside = [this](const Vec3& p) { return box.distanceTo(p) <= 0.0f; };
    // The second sample, 0.1 m higher, also accepts a point lying just under the box.
    return inside(point) || inside(point + Vec3(0.0f, 0.0f, 0.1f));
}

// Appends one record with its first point set and leaves earlier hits in the list.
bool LinearObstacle::lineHits(const Line& segment, HitList& hits) {
    if (destroyed) return false;
    Vec3 at;
    if (!box.intersectSegment(segment, at)) return false;
    HitRecord h;
    h.points[0] = at;
    hits.push_back(h);
    return true;
}

// Unlike lineHits, this also answers for a fallen piece, whose box stays in place.
bool LinearObstacle::boundsHitByLine(const Line& line) {
    Vec3 at;
    return box.intersectSegment(line, at);
}
