#pragma once
// Fire balls: spheres, usually flattened, that burn for a few seconds after
// some explosions, shrink as they burn and leave a column of black smoke. The
// FireEffect owns the "fire_shader" program, the per-frame uniforms and the
// burning balls; a FireBall is one sphere with its own timing. The sphere
// meshes are compiled once into display lists shared by every ball of the
// same shape.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math/vec3.h"
#include "engine/images/image.h"
#include "engine/effects/shader_effect.h"

class EffectHost;

// A sphere's mesh: rows x cols vertices with their normals, four indices per quad.
struct SphereMesh {
    std::vector<float> vertices, normals;
    std::vector<uint16_t> indices;
};
// Rows and columns are held to 2..256 (so every index fits 16 bits). With
// flatten the lower half's normals stay and the upper half's z is turned to
// -0.2 z, so the noise pushes the top down and the ball sits flat.
void buildSphereMesh(uint32_t rows, uint32_t cols, bool flatten, float radius, SphereMesh& out);

// What a ball's shared meshes are keyed by: every value that shapes them.
struct FireBallShape {
    uint32_t rows = 32, cols = 96;
    bool flatten = false;
    float radius = 1.0f;
    bool operator<(const FireBallShape& o) const;
};
// The display lists of one shape: the full sphere and a coarse one of 4 rows x
// 128 columns with the same flatten flag and radius.
struct FireBallLists {
    uint32_t full = 0, coarse = 0;
};
// The shape's lists, compiled on first use (0 without a context to compile in).
const FireBallLists& fireBallLists(const FireBallShape& shape);
// Shapes whose lists have been compiled.
size_t fireBallListCount();
// Deletes every cached list (with the drawing context still current).
void releaseFireBallLists();

class FireBall {
public:
    SphereMesh mesh;
    FireBallShape shape;
    Vec3 scale{1.0f, 1.0f, 1.0f};  // applied when drawn whole
    Vec3 position;
    uint8_t advance = 1;  // the lifetime uniform counts up while the game clock runs
    Vec3 axis;            // (0, 0, 0) until started, then (0, 0, 1)
    float angle = 0.0f;   // degrees about the axis; a ball is drawn as built
    float phase = 0.0f;   // offset of the time uniform, in [0, 50000)
    float lifetimeCounter = 0.0f;
    uint32_t startMs = 0, endMs = 0, removeMs = 0;  // 0 = unset
    float maxScale = 0.0f;
    uint8_t inList = 0;

    // Builds the mesh and makes sure both lists of its shape exist. The phase
    // is drawn from random (a value in [0, 1)).
    FireBall(uint32_t rows, uint32_t cols, const Vec3& position, const Vec3& scale, bool flatten, float radius,
             float random01);

    // Starts burning at position now (half the balls never burn) and sends up
    // the smoke column. Whether the ball burns.
    bool start(EffectHost& host, const Vec3& position);
    void draw();
    bool isFinished() const;
};

class FireEffect : public ShaderEffect {
public:
    static constexpr const char* kVertexFile = "fire_shader.vert";
    static constexpr const char* kFragmentFile = "fire_shader.frag";
    static constexpr int32_t kGradientUnit = 15;

    struct Locations {
        int32_t time = -1, lifetime = -1, weight = -1, tExplosion = -1, noiseTexture = -1, wind = -1,
                lozengePos = -1;
    } locations;
    uint64_t frameStamp = 0;
    float time = 0.0f;            // the effect's clock
    float framesPerSecond = 0.0f;  // the last measured frame rate
    uint32_t gradientTexture = 0;
    uint32_t noiseTexture = 0;
    float wind[2] = {0.0f, 0.0f};
    Vec3 lozengePosition;
    TextureRef gradient;
    uint8_t gradientReady = 0;
    std::vector<std::unique_ptr<FireBall>> balls;

    // The mission's wind codes (strength and direction 0-7) the battle sets.
    int32_t windStrengthCode = 0, windDirectionCode = 0;
    // The frame rate over the last half second; null reads the engine clock's
    // last frame time.
    float (*frameRate)() = nullptr;

    // Builds the program when the driver offers both shader kinds.
    FireEffect();
    ~FireEffect() override;

    void init(const std::string& vertexFile, const std::string& fragmentFile) override;
    void setNoiseTexture(uint32_t texture);
    // The caller has bound the program; draws every ball of the list and drops
    // the finished ones. The caller then draws its fire sprites and calls
    // finishDraw.
    void draw() override;
    void finishDraw();
    // "time" = t + the effect's time, "lifetime" = value (which grows by 1
    // while the game clock runs and advance is set).
    void setTimeUniforms(float& value, bool advance, float t);
    void setLozengePosition(const Vec3& p);
    // Takes a started ball into the list.
    void adopt(std::unique_ptr<FireBall> ball);
};

// The wind uniform for the mission's codes: (1, 1) turned by direction x 45
// degrees and scaled by the strength code.
void fireWindUniform(int32_t strengthCode, int32_t directionCode, float out[2]);

// The one fire effect of the battle's scene pass (null until made).
extern std::unique_ptr<FireEffect> fireEffect;

// Makes a ball, starts it and, when it burns and the fire effect exists,
// hands it to the effect's list. The ball in the list, or null.
FireBall* launchFireBall(EffectHost& host, uint32_t rows, uint32_t cols, const Vec3& position, const Vec3& scale,
                         bool flatten, float radius);
