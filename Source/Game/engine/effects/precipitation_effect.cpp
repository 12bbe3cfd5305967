/*
 * Draws rain or snow around the camera as up to three clouds of random particles, each stored in a
 * display list. One global effect is built for the current weather. Each pass binds its shader,
 * lowers every drawn layer by its speed, and then puts back at a new height those that have left
 * their range. The particles themselves never change after the lists are built; only the heights,
 * tilts and small shifts of whole layers do. The lists are built on the first draw, so level and
 * density must be set before it.
 */
#include "engine/effects/precipitation_effect.h"

#include <GL/glew.h>

#include <cmath>
#include <cstdio>

#include "core/math/vec3.h"
#include "engine/world/camera.h"
#include "engine/render/graphics_caps.h"
#include "engine/render/render_host.h"
#include "engine/render/render_state.h"

// Null while neither rain nor snow falls, so users test it first.
std::unique_ptr<PrecipitationEffect> precipitationEffect;

namespace {

// A marker starts with the shader's own comment sign. Erasing it turns the rest of its line into
// live code, while the other weather's marker keeps its line commented out.
constexpr const char* kSnowMarker = "//#SNOW_SPECIFIC#";
constexpr const char* kRainMarker = "//#RAIN_SPECIFIC#";

// Removes the first occurrence alone, so a shader can have one line per weather switched on this
// way. Text without the marker is left as it is.
void eraseFirst(std::string& text, const std::string& marker) {
    const size_t at = text.find(marker);
    if (at != std::string::npos) text.erase(at, marker.size());
}

bool atiRenderer() { return graphicsCaps.glVendor == 2; }

}  // namespace

// Particles wanted in one layer. At density 4, rain of level 2 gives 4096, rain of level 1 gives
// 4096 / 9 = 455.1, and snow of level 3 gives 4096 x 8 = 32768.
float precipitationParticleTarget(float density, int32_t level, bool snow) {
    float n = density * 1024.0f;
    if (level == 1) n /= 9.0f;
    if (snow) n *= level <= 2 ? 4.0f : level == 3 ? 8.0f : 14.0f;
    return n;
}

// Fills vertices with one point per snowflake or two per raindrop and returns the number of
// particles, not vertices. A fractional target rounds up (455.1 makes 456); zero or less makes
// none.
int32_t scatterPrecipitation(float target, float depth, float waterLevel, bool snow, std::vector<float>& vertices) {
    vertices.clear();
    int32_t count = 0;
    while (float(count) < target) {
        float x = 0.0f, y = 0.0f;
        do {
            x = mathrand::unit() * 704.0f - 352.0f;
            // Keeps points inside a circle of radius 176 (30976 is 176 squared). About one try in
            // five lands there, so the loop usually repeats.
            y = mathrand::unit() * 704.0f - 352.0f;
        } while (!(x * x + y * y < 30976.0f));
        x -= 88.0f;
        y -= 88.0f;
        const float z = -mathrand::unit() * (waterLevel + depth);
        vertices.insert(vertices.end(), {x, y, z});
        // A drop's second end lies straight above the first, so each pair forms one upright line
        // for GL_LINES.
        if (!snow) vertices.insert(vertices.end(), {x, y, z + 0.1f + mathrand::unit()});
        ++count;
    }
    return count;
}

// Picks the offset for the nearest of eight directions: 100 degrees rounds to step 2, giving (-99,
// 99).
void precipitationUpwindOffset(float windDirection, float& dx, float& dy) {
    static const float offsets[8][2] = {{99, 99},   {0, 99},     {-99, 99}, {-99, 0},
                                        {-99, -99}, {0, -99},    {99, -99}, {99, 0}};
    int32_t k = int32_t(std::lround(windDirection / 45.0f)) % 8;
    // The remainder of a negative number is negative in C++; -45 degrees gives -1, which becomes 7
    // and stays inside the table.
    if (k < 0) k += 8;
    dx = offsets[k][0];
    dy = offsets[k][1];
}

PrecipitationEffect::PrecipitationEffect(bool snow_, float waterLevel_) : snow(snow_ ? 1 : 0), waterLevel(waterLevel_) {
    inUse = 0;
    if (shadersAvailable() && !graphicsCaps.isAtiX1x00) init("precip_shader.vert", "precip_shader.frag");
}

PrecipitationEffect::~PrecipitationEffect() {
    for (uint32_t* list : {&listA, &listB, &listC})
        if (*list) glCalls.deleteLists(*list, 1);
    releaseProgram();
}

void PrecipitationEffect::init(const std::string& vertexFile, const std::string& fragmentFile) {
    releaseProgram();
    if (rendererExcludesShaders()) {
        std::printf("Cannot run shader due to driver bug\n");
        return;
    }
    std::string vs, fs;
    if (!readShaderSourceArchive(vertexFile, vs) || !readShaderSourceArchive(fragmentFile, fs)) return;
    const std::string marker = snow ? kSnowMarker : kRainMarker;
    eraseFirst(fs, marker);
    eraseFirst(vs, marker);
    std::fprintf(stderr, "%s\n", fs.c_str());
    // The heights, speeds and uniform locations below are set only once the program is built, so
    // the test of program in draw guards them too.
    if (!buildProgram(vs, fs, "precipitation")) return;

    const float b = waterLevel + 8.0f;
    zA = zB1 = b + 40.0f;
    zC = snow ? b + 120.0f : b + 80.0f;
    zB2 = snow ? b + 120.0f : b + 124.0f;
    restartHeightA = 40.0f;
    top = snow ? 120.0f : 124.0f;
    if (snow) {
        speedA = 2.2f, speedB1 = 2.0f, speedC = 1.8f, speedB2 = 2.0f;
        std::fprintf(stderr, "%g %g %g\n", double(zA), double(zB1), double(zC));
    } else {
        speedA = 64.0f, speedB1 = 60.0f, speedC = 55.0f, speedB2 = 60.0f;
    }
    viewposLocation = uniformLocation("viewpos");
    minBoundLocation = uniformLocation("min_bound");
    maxBoundLocation = uniformLocation("max_bound");
    timeLocation = uniformLocation("time");
    frameCounter = 0;
    level = 0;
    xA = xB1 = xC = xB2 = yA = yB1 = yC = yB2 = 0.0f;
    density = 16.0f;
    setWindLevel(3);
    windDirection = 0.0f;
}

// The push is a tilt in degrees, five per wind level and tripled for snow: level 3 tilts rain by
// 15 and snow by 45. A level outside 1 to 4 leaves a push of 1, or 3 for snow.
void PrecipitationEffect::setWindLevel(int32_t windLevel) {
    float scale = 1.0f;
    push = 1.0f;
    if (windLevel >= 1 && windLevel <= 4) {
        scale = float(1 << (windLevel - 1));
        push = 5.0f * float(windLevel);
    }
    if (snow) {
        std::fprintf(stderr, "wind push for snow: %g\n", double(scale));
        push *= 3.0f;
        speedA *= scale;
        speedB1 *= scale;
        speedC *= scale;
        // Both copies of layer B keep the same pace.
        speedB2 = speedB1;
    }
    tiltA = tiltB1 = tiltB2 = tiltC = push;
}

// Codes 1 to 7 mean 45 to 315 degrees; any other code means 0.
void PrecipitationEffect::setWindDirection(int32_t code) { windDirection = code >= 1 && code <= 7 ? 45.0f * float(code) : 0.0f; }

// Building and drawing both ask this, so layer A is drawn under the same condition that builds its
// list.
bool PrecipitationEffect::drawsLayerA() const { return level > 2 || atiRenderer(); }

void PrecipitationEffect::buildLayers() {
    const float target = precipitationParticleTarget(density, level, snow != 0);
    std::vector<float> vertices;
    auto build = [&](uint32_t& list, int32_t& built, float snowDepth, float rainDepth) {
        built = scatterPrecipitation(target, snow ? snowDepth : rainDepth, waterLevel, snow != 0, vertices);
        // Frees the previous list first, so building again doesn't leak it. If no new name can be
        // had, the list stays 0; for layer B, draw then tries again next frame.
        if (list) glCalls.deleteLists(list, 1);
        list = glCalls.genLists(1);
        if (!list) return;
        glCalls.newList(list, GL_COMPILE);
        glCalls.begin(snow ? GL_POINTS : GL_LINES);
        for (size_t i = 0; i + 2 < vertices.size(); i += 3) glCalls.vertex3f(vertices[i], vertices[i + 1], vertices[i + 2]);
        glCalls.end();
        glCalls.endList();
    };
    if (drawsLayerA()) build(listA, builtParticles[0], 180.0f, 120.0f);
    build(listB, builtParticles[1], 240.0f, 180.0f);
    if (level > 3) build(listC, builtParticles[2], 420.0f, 300.0f);
}

// Snow gets a fresh tilt within about 10 degrees of the push on each restart; rain keeps its own
// and draws no random number.
float PrecipitationEffect::newTilt(float current) const {
    return snow ? push + mathrand::unit() * 20.0f - 10.0f : current;
}

// Runs after the layers are drawn, so a new height first shows in the next frame. The shift s,
// between -1 and 1, moves a restarted layer slightly sideways so that it doesn't repeat exactly.
void PrecipitationEffect::restartLayers(float s) {
    const float T = top;
    if (zA < -40.0f) {
        xA = yA = s;
        tiltA = newTilt(tiltA);
        zA = restartHeightA * std::sin(tiltA) + restartHeightA;  // the degrees go to sin as they are
    } else if (zA > T) {
        xA = yA = s;
        tiltA = newTilt(tiltA);
        zA = -restartHeightA;
    }
    auto restart = [&](float& z, float& x, float& y, float& tilt) {
        if (z < -40.0f) {
            x = y = s;
            tilt = newTilt(tilt);
            z = T;
        } else if (z > T) {
            x = y = s;
            tilt = newTilt(tilt);
            z = -T;
        }
    };
    restart(zB1, xB1, yB1, tiltB1);
    restart(zC, xC, yC, tiltC);
    if (zB2 < -40.0f || zB2 > T) {
        const bool fell = zB2 < -40.0f;
        xB2 = yB2 = s;
        // Layer B's first copy has been handled above, so the second takes the tilt it has now,
        // even one renewed this frame.
        if (snow) tiltB2 = tiltB1;
        zB2 = fell ? T : -T;
    }
}

// The program must already be in use, since the uniform is set here without binding it.
void PrecipitationEffect::draw() {
    if (!program) return;
    float cx = 0.0f, cy = 0.0f, cz = 0.0f, dx = 0.0f, dy = 0.0f;
    if (camera) {
        cx = camera->position.x;
        cy = camera->position.y;
        cz = camera->position.z;
        precipitationUpwindOffset(windDirection, dx, dy);
    }
    // The uniform called time carries the scene's light, not a clock; without sky data it is full
    // light.
    if (timeLocation >= 0) glCalls.uniform1f(timeLocation, sky.present ? sky.sceneLight : 1.0f);
    if (!listB) buildLayers();
    if (snow) {
        glCalls.enable(GL_VERTEX_PROGRAM_POINT_SIZE);
        glCalls.enable(GL_POINT_SMOOTH);
    }
    // Saves the blend switch and function, which popAttrib restores. The point settings lie
    // outside these groups and are turned off by hand below.
    glCalls.pushAttrib(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glCalls.enable(GL_BLEND);
    if (snow)
        glCalls.blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    else
        glCalls.blendFunc(GL_ONE, GL_ONE);
    const float fps = effectFramesPerSecond();
    ++frameCounter;
    const float s = std::sin(float(frameCounter));
    auto layer = [&](uint32_t list, float& z, float speed, float x, float y, float tilt) {
        // Speeds are per second: rain's layer B at 60 falls 2 units a frame at 30 frames a second.
        z -= speed / fps;
        glCalls.pushMatrix();
        // GL applies these to the particles last to first: they drop along their own axis, lean by
        // the tilt, turn to the wind and then move to the camera. The fall therefore follows the
        // slanted axis.
        glCalls.translatef(cx + dx + x, cy + dy + y, cz);
        glCalls.rotatef(windDirection, 0.0f, 0.0f, 1.0f);
        glCalls.rotatef(tilt, 0.0f, 1.0f, 0.0f);
        glCalls.translatef(0.0f, 0.0f, z);
        if (list) glCalls.callList(list);
        glCalls.popMatrix();
    };
    if (drawsLayerA()) layer(listA, zA, speedA, xA, yA, tiltA);
    layer(listB, zB1, speedB1, xB1, yB1, tiltB1);
    // The same list drawn again at another height, giving a second layer without more stored
    // particles.
    layer(listB, zB2, speedB2, xB2, yB2, tiltB2);
    if (level > 3) layer(listC, zC, speedC, xC, yC, tiltC);
    if (snow) {
        glCalls.disable(GL_VERTEX_PROGRAM_POINT_SIZE);
        glCalls.disable(GL_POINT_SMOOTH);
    }
    restartLayers(s);
    glCalls.disable(GL_BLEND);
    glCalls.popAttrib();
}

// Rain wins when both levels are set; with both below 1 the old effect is removed and none
// replaces it.
void createPrecipitationEffect(int32_t rainLevel, int32_t snowLevel, int32_t windLevel, int32_t windDirectionCode,
                               float waterLevel) {
    precipitationEffect.reset();
    const bool snow = rainLevel < 1;
    const int32_t level = snow ? snowLevel : rainLevel;
    if (level < 1) return;
    precipitationEffect = std::make_unique<PrecipitationEffect>(snow, waterLevel);
    // Set after construction because init writes its own level and density.
    precipitationEffect->level = level;
    precipitationEffect->density = 4.0f;
    precipitationEffect->setWindLevel(windLevel);
    precipitationEffect->setWindDirection(windDirectionCode);
}

void drawPrecipitationPass(const Camera* camera, const EffectSkyLight& sky) {
    if (!precipitationEffect || !precipitationEffect->program) return;
    PrecipitationEffect& p = *precipitationEffect;
    // The pointer stays in the effect after the pass, and each pass replaces it before drawing.
    p.camera = camera;
    p.sky = sky;
    glCalls.useProgram(p.program);
    p.inUse = 1;
    p.draw();
    glCalls.useProgram(0);
    p.inUse = 0;
}
