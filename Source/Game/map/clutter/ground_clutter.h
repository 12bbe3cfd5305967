// Ground clutter: the mass of small camera-facing quads (grass, flowers, rocks,
// crops, reeds, rubble) that stand on the ground near the camera. The terrain
// owns the frame of the pass: a fixed table of placement values, the walk over
// 4 m x 4 m areas near the camera, and the drawing of the quads its owner put
// into the frame's batch, grouped by texture, with flat lighting and an alpha
// test. What grows where is the owner's decision (the battle map's updateFrame).
#pragma once

#include <cstdint>
#include <vector>

#include "core/math/vec3.h"
#include "engine/images/image.h"
#include "engine/render/quad_batch.h"

class Camera;
class SkyBox;
class Terrain;

// One placement record: the owner reads one per half-metre ground cell.
struct ClutterCell {
    float u = 0.0f;  // 0 .. 1: which kind grows
    float v = 0.0f;  // 0 .. 1: where between the kind's smallest and largest height
    float a = 0.0f;  // -0.25 .. 0.25: x offset in metres
    float b = 0.0f;  // -0.25 .. 0.25: y offset in metres
    uint8_t flagA = 0;  // set for half the cells: the quad's texture is mirrored
    uint8_t flagB = 0;  // set for 40 % of the cells: short-range kinds show to their full range
};

// The table is 239 x 239 cells (a prime side, so that its repeat does not line
// up with the 16 m blocks), indexed [x mod 239][y mod 239], x major.
constexpr int32_t kClutterTableSide = 239;
using ClutterTable = std::vector<ClutterCell>;
inline const ClutterCell& clutterCellAt(const ClutterTable& t, int32_t x, int32_t y) {
    const int32_t i = ((x % kClutterTableSide) + kClutterTableSide) % kClutterTableSide;
    const int32_t j = ((y % kClutterTableSide) + kClutterTableSide) % kClutterTableSide;
    return t[static_cast<std::size_t>(i * kClutterTableSide + j)];
}
// Fills the table from the map generator with a fixed seed, so that every
// terrain (host, client, reloaded game) places its clutter the same way.
void seedClutterTable(ClutterTable& table);
// The seed of the clutter table's generator.
constexpr uint32_t kClutterTableSeed = 0x6C7A8B21u;

// One area of 4 x 4 m handed to the owner.
struct ClutterArea {
    float minX = 0.0f;
    float minY = 0.0f;
    float cellSize = 0.5f;
    int32_t cellsPerSide = 8;
    int32_t firstCellX = 0;  // trunc(2 minX)
    int32_t firstCellY = 0;
    Vec3 cameraPosition;
    bool hasLightDirection = false;
    Vec3 lightDirection;
    // From the camera to the area's centre, less half the area's diagonal.
    float distance = 0.0f;
    const ClutterTable* clutterTable = nullptr;
};

// The area with its lower corner at (minX, minY) as the pass hands it over: seen
// from the camera position at the given distance, lit from the direction when
// one is given.
ClutterArea clutterAreaAt(float minX, float minY, const Vec3& cameraPosition, float distance,
                          const ClutterTable& table, const Vec3* lightDirection);

// Half the diagonal of an area (2 sqrt 2) and the farthest an area's nearest
// point may lie: areas whose centre is farther than 400 m plus that are skipped.
constexpr float kClutterAreaHalfDiagonal = 2.8284270763397217f;
constexpr float kClutterAreaReachSquared = 162270.75f;

struct ClutterQuad {
    BatchVertex corners[4];  // in drawing order
};

// The quads of one patch, by texture: a lit and a shadowed list each. Lists are
// emptied, not freed, so that a steady camera allocates nothing.
class ClutterBatch {
public:
    struct Entry {
        TextureRef texture;  // a copy that holds no use of the texture
        std::vector<ClutterQuad> lit;
        std::vector<ClutterQuad> shadowed;
    };
    void clear();
    bool empty() const;
    // The entry of the texture, made (with two empty lists) when missing.
    Entry& entryFor(const TextureRef& texture);
    std::vector<Entry>& entries() { return entries_; }
    const std::vector<Entry>& entries() const { return entries_; }
    std::size_t quadCount() const;

private:
    std::vector<Entry> entries_;
};
// The one batch of the process, made on first use.
ClutterBatch& clutterBatch();

// What a frame's placement depends on, as bit patterns: the camera, the light,
// the owner's inputs (wind, zoom, shading, the map's edit count ...). When a
// frame's key equals the last one, the quads the patches collected then are
// drawn again rather than placed anew; equal bits give equal placement.
class ClutterFrameKey {
public:
    void clear() { words_.clear(); }
    void add(uint32_t word) { words_.push_back(word); }
    void add(uint64_t word) {
        add(static_cast<uint32_t>(word));
        add(static_cast<uint32_t>(word >> 32));
    }
    void add(float value);
    void add(const Vec3& v) {
        add(v.x);
        add(v.y);
        add(v.z);
    }
    bool operator==(const ClutterFrameKey& other) const { return words_ == other.words_; }

private:
    std::vector<uint32_t> words_;
};

// The clutter frame being drawn: its serial number, and whether its key equals
// the frame's before.
struct ClutterFrame {
    uint64_t number = 0;
    bool reuse = false;
};

// How a patch's clutter came out the last time it was placed.
enum class ClutterOutcome : uint8_t {
    Unknown = 0,  // never placed, or the inputs changed since
    NotGrown,     // out of view and not near a low camera: nothing collected
    Empty,        // its areas grew nothing
    Quads,        // its batch holds the quads
};

// The flat brightness of the clutter: from the terrain's own sky when it has
// one, else from the sky given to the pass, else 1.
float clutterBrightness(const SkyBox* ownSky, const SkyBox* givenSky);

// Whether the column over a box of the ground (any height) lies in the camera's
// view sphere and frustum.
bool clutterBoxInView(const Camera& camera, float minX, float maxX, float minY, float maxY);
