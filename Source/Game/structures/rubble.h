// What a fallen or broken building leaves on the battlefield: rubble piles on
// the levels laid open and on the ground of a collapse, the wall pieces that
// tumble down when it falls, and the small launched pieces (cartridge cases)
// that drop to the ground. The battle owns them through a RubbleField and
// answers what they ask of the world through RubbleWorld.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/math/quaternion.h"
#include "core/math/uniform_source.h"
#include "core/math/vec3.h"

class Building;
class Stream;

// The model every pile is drawn with, and its two skins.
inline constexpr const char* kRubbleModel = "short-rubble-1";
inline constexpr const char* kRubbleSkin = "rubble";
inline constexpr const char* kRubbleDetailSkin = "rubble-detail";
// The texture a collapsed building's ground is drawn with.
inline constexpr const char* kGroundRubbleTexture = "ground rubble";
// The wall model a broken top storey falls as.
inline constexpr const char* kRubbleWallModel = "rubble-wall-1";
// The small-object models of launched pieces by kind (0 draws nothing).
inline constexpr std::array<const char*, 6> kFallingDebrisModels = {
    "", "casing-556mm", "casing-762mm", "casing-9mm", "casing-50cal", "casing-20mm"};

class RubbleWorld {
public:
    virtual ~RubbleWorld() = default;
    // The battle's seeded draws.
    virtual UniformSource& draws() = 0;
    virtual float groundHeight(float x, float y) const = 0;
    virtual uint32_t nowMs() const { return 0; }
    // Rubble records are posted only while the phase records the journal.
    virtual bool recordsJournal() const { return false; }
    virtual void postRubbleCreated(uint16_t /*id*/, const Vec3& /*at*/, bool /*settle*/, float /*yaw*/) {}
    virtual void postRubbleRemoved(uint16_t /*id*/) {}
    // A moving dust puff of the sprite sheet (11 grey smoke, 12 white, 13 dust).
    virtual void dustPuff(uint32_t /*sheet*/, const Vec3& /*at*/, const Vec3& /*drift*/, uint32_t /*lifeMs*/,
                          float /*growth*/, float /*size*/, float /*opacity*/) {}
    virtual void cameraShake(const Vec3& /*at*/, float /*strength*/) {}
};

// A rubble pile. Ids start at 1; 0 names no pile.
struct Rubble {
    uint16_t id = 0;
    Vec3 position;
    float yaw = 0.0f;
    uint8_t settle = 0;
    static constexpr float kBoundingRadius = 2.2f;
    // Piles farther than this are not drawn; beyond kDetailDistance the
    // model's detail is skipped.
    static constexpr float kDrawDistance = 1800.0f;
    static constexpr float kDetailDistance = 300.0f;
};

// How a pile is drawn at a (zoom-scaled) camera distance.
enum class RubbleDrawn : uint8_t { Hidden, Plain, Detailed };
RubbleDrawn rubbleDrawnAt(float scaledDistance);

// A piece of wall that breaks away when a building falls.
struct WallDebrisPiece {
    uint32_t startTime = 0;
    float size = 0.0f;
    float storeyHeight = 0.0f;
    uint32_t textureOverride = 0;
    std::string model;
    Quaternion spin;
    float gravityFactor = 0.4f;
    uint8_t active = 1;
    uint8_t landed = 0;
    uint8_t wholePart = 0;
    Vec3 position, velocity;
    Quaternion orientation;

    void init(std::string modelName, uint32_t override, const Vec3& at, int32_t storey, const Quaternion& facing,
              bool whole, float dustSize, float height, RubbleWorld& world);
    // Moves the piece from previous to now; false once it lies 20 m below the
    // ground and may be dropped.
    bool update(uint32_t now, uint32_t previous, RubbleWorld& world);
};
// Dust where a falling piece meets the ground, and the shake it gives.
void wallDebrisImpact(const Vec3& point, const Vec3& velocity, float size, RubbleWorld& world);

// A small launched piece (a cartridge case) falling under gravity.
struct FallingDebris {
    uint32_t kind = 0;  // the small-object model row; 0 draws nothing
    uint32_t side = 2;  // the side that may see it; 2 every side
    Vec3 position, velocity;
    Quaternion orientation;
    uint8_t landed = 0;
    uint32_t launchedAt = 0;  // game time it left the weapon; it moves from then on
    static constexpr float kBoundingRadius = 0.1f;
    // One step of ms; false once it has landed and stops moving. A landed
    // piece lies on the ground, not below it where the step took it.
    bool beginMove(float ms, const RubbleWorld& world);
    bool shownTo(uint32_t localSide) const { return kind != 0 && kind < kFallingDebrisModels.size() && (side == 2 || side == localSide); }
};

// The battle's rubble piles, the falling pieces of its collapsed buildings and
// its launched small pieces.
class RubbleField {
public:
    static constexpr size_t kMostPiles = 4096;
    static constexpr size_t kMostFalling = 512;

    explicit RubbleField(RubbleWorld& w) : world(w) {}

    // A pile at the point (lowered onto the lowest ground of the 5 x 5 m
    // square around it with settle). With no id given it takes the next one
    // and posts its record; a given id raises the counter past it. 0 when the
    // field is full or the id is taken.
    uint16_t create(const Vec3& at, bool settle, std::optional<uint16_t> id = {}, std::optional<float> yaw = {});
    bool remove(uint16_t id);
    const Rubble* find(uint16_t id) const;
    const std::vector<Rubble>& piles() const { return piles_; }
    uint16_t nextId() const { return counter; }

    // The piles of a building level laid open (level 0: the ground of a
    // collapse); their ids go on the level's list.
    void spreadOnLevel(Building& building, int32_t level);
    // The wall pieces of a building that falls from oldState, with dust when
    // live (a replay makes them without).
    void spawnCollapseDebris(const Building& building, int32_t topStorey, bool withDust, uint32_t oldState);
    // Moves the falling wall pieces and launched pieces on to now, in steps
    // of at most kStepMs: a replay's half-second slices move them as the
    // computation's frames did.
    static constexpr uint32_t kStepMs = 50;
    void advance(uint32_t now);
    // Drops every pile and everything in flight (a replay rewinds to the turn
    // start, whose piles come back with their records); the counter starts
    // again and moving pieces count their time from now.
    void clear();
    const std::vector<WallDebrisPiece>& wallPieces() const { return pieces; }

    bool launch(const FallingDebris& piece);
    const std::vector<FallingDebris>& launched() const { return small; }

    // The saved piles: u32 count, u16 next id, then per pile u16 id, position,
    // f32 yaw and u8 settle. The yaw is kept so that a loaded battle shows each
    // pile as it lay, as its journal record does. Refuses the whole list when
    // anything is wrong, keeping what the field held.
    void save(Stream& s) const;
    bool load(Stream& s);

private:
    RubbleWorld& world;
    std::vector<Rubble> piles_;
    std::vector<WallDebrisPiece> pieces;
    std::vector<FallingDebris> small;
    uint16_t counter = 1;
    uint32_t lastAdvance = 0;
};
