/*
 * Draws a water surface with splash foam on top, and spawns that foam. A frame enters through
 * drawWaterPass, which stores its inputs in the global effect and binds the program;
 * WaterEffect::draw then sets uniforms and textures, calls a display list built on first use,
 * unbinds the program and has drawFoam age, draw and remove particles. spawnFoamRing adds
 * particles to an effect and hands live splashes to the journal hook. Building, drawing and
 * destroying make GL calls, so the context must be current for all three.
 */
#include "engine/effects/water_effect.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/math/quaternion.h"
#include "engine/world/camera.h"
#include "engine/effects/effect_host.h"
#include "engine/render/graphics_caps.h"
#include "engine/render/render_host.h"
#include "engine/render/render_state.h"
#include "engine/images/tga_image.h"

WaterHooks waterHooks;
std::unique_ptr<WaterEffect> waterEffect;

namespace {

constexpr float kFoamColour[4] = {0.69f, 0.74f, 0.74f, 1.0f};
constexpr float kWaterColour[4] = {0.52f, 0.52f, 0.54f, 1.0f};
// Factor from map metres to texture coordinates: 512 m spans one unit, so an 8 m square covers
// 1/64 of it.
constexpr float kTexelsPerMetre = 1.0f / 512.0f;

bool shaderEffectsAllowed() { return shadersAvailable() && !graphicsCaps.isAtiX1x00; }

// A negative location, such as the -1 the fields start with, skips the call, so callers need no
// check of their own.
void setInt(int32_t location, int32_t v) {
    if (location >= 0) glCalls.uniform1i(location, v);
}
void setFloat(int32_t location, float v) {
    if (location >= 0) glCalls.uniform1f(location, v);
}
void setVec4(int32_t location, float x, float y, float z, float w) {
    if (location >= 0) glCalls.uniform4f(location, x, y, z, w);
}

void deleteTexture(uint32_t& id) {
    if (id) glCalls.deleteTextures(1, &id);
    id = 0;
}

}  // namespace

// ---- Foam program ----

FoamEffect::FoamEffect() {
    inUse = 0;
    if (shaderEffectsAllowed()) init("foam_shader.vert", "foam_shader.frag");
}

FoamEffect::~FoamEffect() { releaseProgram(); }

void FoamEffect::init(const std::string& vertexFile, const std::string& fragmentFile) {
    releaseProgram();
    if (rendererExcludesShaders()) return;
    std::string vs, fs;
    if (!findShaderSources(vertexFile, fragmentFile, true, vs, fs)) return;
    if (!buildProgram(vs, fs, "foam")) return;
    texLocation = uniformLocation("tex");
    colorLocation = uniformLocation("foam_color");
    lifetimeLocation = uniformLocation("lifetime");
}

void FoamEffect::draw() {
    if (!program) return;
    setInt(texLocation, 0);
    setVec4(colorLocation, kFoamColour[0], kFoamColour[1], kFoamColour[2], kFoamColour[3]);
}

// ---- Foam particles ----

FoamParticle::FoamParticle(const Vec3& position_, const Vec3& centre_, uint32_t side_, bool fromJournal_)
    : position(position_), centre(centre_), fromJournal(fromJournal_ ? 1 : 0), side(side_) {
    const float pace = 0.001f + mathrand::unit() * 0.0005f;
    // The step grows with the distance from the centre, so the foam spreads as it ages: 2 m out, a
    // particle moves 2 to 3 mm per frame, and one exactly at the centre stays put.
    velocity = (position - centre) * pace;
    life = 4.0f + mathrand::unit() * 4.0f;
    size = 0.5f + mathrand::unit();
    angle = mathrand::unit() * 270.0f;
}

FoamParticle::~FoamParticle() {
    if (displayList) glCalls.deleteLists(displayList, 1);
}

void FoamParticle::corners(Vec3 out[4]) const {
    // The square [0, size] x [0, size] turned about its corner at the origin.
    const float a = angle * 3.14159265f / 180.0f, c = std::cos(a), s = std::sin(a);
    const float square[4][2] = {{0, 0}, {size, 0}, {size, size}, {0, size}};
    for (int k = 0; k < 4; ++k)
        out[k] = Vec3(square[k][0] * c - square[k][1] * s, square[k][0] * s + square[k][1] * c, 0.0f);
}

void FoamParticle::draw(float dt, uint32_t localSide) {
    if (life <= 0.0f) return;
    // Ageing and drifting come before the side test, so foam the local side cannot see still
    // expires on time.
    life -= dt;
    position += velocity;
    if (side != 2 && side != localSide) return;
    // Built on the first visible draw, then reused. The quad is compiled around its own origin and
    // moved by a translation, so drifting needs no rebuild, but a later change of size or angle
    // would not show.
    if (!displayList) {
        displayList = glCalls.genLists(1);
        if (!displayList) return;
        Vec3 c[4];
        corners(c);
        const float st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        glCalls.newList(displayList, GL_COMPILE);
        glCalls.begin(GL_QUADS);
        for (int k = 0; k < 4; ++k) {
            glCalls.texCoord2f(st[k][0], st[k][1]);
            glCalls.vertex3f(c[k].x, c[k].y, c[k].z);
        }
        glCalls.end();
        glCalls.endList();
    }
    glCalls.pushMatrix();
    glCalls.translatef(position.x, position.y, position.z + 0.01f);
    glCalls.callList(displayList);
    glCalls.popMatrix();
}

// ---- Water ----

WaterEffect::WaterEffect(const std::string& vertexFile, const std::string& fragmentFile, const WaterSurface* terrain_)
    : terrain(terrain_) {
    inUse = 0;
    if (shaderEffectsAllowed()) init(vertexFile, fragmentFile);
}

WaterEffect::~WaterEffect() {
    foamParticles.clear();
    if (waterList) glCalls.deleteLists(waterList, 1);
    deleteTexture(normalMap);
    deleteTexture(dudvMap);
    deleteTexture(foamTexture);
    foamEffect.reset();
    releaseProgram();
}

void WaterEffect::init(const std::string& vertexFile, const std::string& fragmentFile) {
    releaseProgram();
    if (rendererExcludesShaders()) return;
    std::string vs, fs;
    if (!findShaderSources(vertexFile, fragmentFile, false, vs, fs)) return;
    deleteTexture(normalMap);
    deleteTexture(dudvMap);
    deleteTexture(foamTexture);
    readTgaImage("w_normalmap.tga", normalMap);
    readTgaImage("dudv_map.tga", dudvMap);
    const bool foamLoaded = readTgaImage("foam.tga", foamTexture);
    std::fprintf(stderr, "foam: %u retval: %d\n", foamTexture, foamLoaded ? 1 : 0);
    if (!buildProgram(vs, fs, "water")) return;
    foamEffect = std::make_unique<FoamEffect>();

    // Uniform locations belong to one built program, so they are looked up only after buildProgram
    // succeeds.
    locations.normalMap = uniformLocation("water_normalmap");
    locations.dudvMap = uniformLocation("water_dudvmap");
    locations.reflection = uniformLocation("water_reflection");
    locations.refraction = uniformLocation("water_refraction");
    locations.depthMap = uniformLocation("water_depthmap");
    locations.viewpos = uniformLocation("viewpos");
    locations.lightpos = uniformLocation("lightpos");
    locations.time = uniformLocation("time");
    locations.time2 = uniformLocation("time2");
    locations.waterDirection = uniformLocation("water_direction");
    locations.waterSpeed = uniformLocation("water_speed");
    locations.waterColour = uniformLocation("watercolor");
    locations.waterDepth = uniformLocation("waterdepth");
    locations.skyColour = uniformLocation("skycolor");
    locations.lightPower = uniformLocation("light_power");
    locations.specularExponent = uniformLocation("specular_exponent");
    locations.reflectionColour = uniformLocation("reflection_color");
    locations.refractionColour = uniformLocation("refraction_color");
    locations.depthColour = uniformLocation("depth_color");
    locations.overcastFraction = uniformLocation("overcast_fraction");

    // buildWaterList dereferences the terrain and its square set unchecked, so a missing one is
    // caught here; without a program, drawWaterPass and draw return early.
    if (!terrain || !terrain->waterSquares()) {
        releaseProgram();
        return;
    }
    time = 1.0f;
}

// Compiles the whole surface once. Level, squares and normals are frozen into the list, so terrain
// changes do not show until it is rebuilt. If no list name is free, waterList stays 0 and draw
// tries again next frame.
void WaterEffect::buildWaterList() {
    waterList = glCalls.genLists(1);
    if (!waterList) return;
    const float level = terrain->waterLevel();
    glCalls.newList(waterList, GL_COMPILE);
    glCalls.begin(GL_QUADS);
    for (const WaterSquare& sq : *terrain->waterSquares()) {
        // Square (3, 5) covers x 24 to 32 and y 40 to 48, with s from 0.046875 to 0.0625.
        // Neighbours compute the same values at shared corners, so the texture runs on without a
        // seam.
        const int32_t x0 = 8 * sq.x, y0 = 8 * sq.y;
        const int32_t corner[4][2] = {{x0, y0}, {x0 + 8, y0}, {x0 + 8, y0 + 8}, {x0, y0 + 8}};
        for (const auto& c : corner) {
            const float s = float(c[0]) * kTexelsPerMetre, t = float(c[1]) * kTexelsPerMetre;
            glCalls.multiTexCoord2f(GL_TEXTURE0, s, t);
            glCalls.multiTexCoord2f(GL_TEXTURE2, s, t);
            glCalls.multiTexCoord2f(GL_TEXTURE3, s, t);
            int8_t n[3] = {0, 0, 127};
            terrain->byteNormalAt(c[0], c[1], n);
            glCalls.normal3b(n[0], n[1], n[2]);
            // glVertex takes the texture coordinates and normal current at that moment, so it has
            // to come last.
            glCalls.vertex3f(float(c[0]), float(c[1]), level);
        }
    }
    glCalls.end();
    glCalls.endList();
}

void WaterEffect::draw() {
    if (!program) return;
    setFloat(locations.time, time);
    setFloat(locations.time2, time * 0.25f);
    const Vec3 light = sky.present ? sky.lightDirection : Vec3();
    setVec4(locations.lightpos, light.x, light.y, light.z, 1.0f);
    setFloat(locations.lightPower, sky.present ? sky.sceneLight : 1.0f);
    // Works out as 1 - 0.5 x cloudCover: a cover of 0 gives 1.0, 0.4 gives 0.8 and 1 gives 0.5.
    setFloat(locations.overcastFraction, 1.0f + cloudCover * -50.0f * 0.01f);
    const Vec3 eye = camera ? camera->position : Vec3();
    setVec4(locations.viewpos, eye.x, eye.y, eye.z, 1.0f);
    setVec4(locations.waterColour, kWaterColour[0], kWaterColour[1], kWaterColour[2], kWaterColour[3]);
    setVec4(locations.waterDepth, 1.0f, 1.0f, 1.0f, 1.0f);
    setVec4(locations.skyColour, 0.0f, 0.0f, 0.0f, 0.0f);
    setVec4(locations.waterDirection, waterDirection.x, waterDirection.y, waterDirection.z, 0.0f);
    setFloat(locations.waterSpeed, waterSpeed);
    setFloat(locations.specularExponent, specularExponent);
    setVec4(locations.reflectionColour, reflectionColour[0], reflectionColour[1], reflectionColour[2], 0.0f);
    setVec4(locations.refractionColour, refractionColour[0], refractionColour[1], refractionColour[2], 0.0f);
    setVec4(locations.depthColour, depthColour[0], depthColour[1], depthColour[2], 0.0f);

    // Units 2 and 3 match the coordinate sets compiled in buildWaterList. Unit 0 is made active
    // again at the end because drawFoam binds its texture without choosing a unit.
    glCalls.activeTexture(GL_TEXTURE2);
    glCalls.bindTexture(GL_TEXTURE_2D, normalMap);
    setInt(locations.normalMap, 2);
    glCalls.activeTexture(GL_TEXTURE3);
    glCalls.bindTexture(GL_TEXTURE_2D, dudvMap);
    setInt(locations.dudvMap, 3);
    glCalls.activeTexture(GL_TEXTURE0);

    if (!waterList) buildWaterList();
    const float fps = effectFramesPerSecond();
    // Advances 0.05 per second: at 50 frames per second, 0.001 a frame. The uniforms are already
    // set, so the new value shows next frame. fps must be above zero, here and in drawFoam.
    time += 0.05f / fps;
    if (waterList) glCalls.callList(waterList);
    glCalls.useProgram(0);
    inUse = 0;
    drawFoam(fps);
}

void WaterEffect::drawFoam(float fps) {
    // Saves the depth state only. Blending is not part of it and is switched off by hand below;
    // popAttrib brings back the caller's depth settings.
    glCalls.pushAttrib(GL_DEPTH_BUFFER_BIT);
    glCalls.disable(GL_DEPTH_TEST);
    glCalls.enable(GL_BLEND);
    glCalls.blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const bool foamOn = foamEffect && foamEffect->program;
    if (foamOn) {
        glCalls.useProgram(foamEffect->program);
        foamEffect->inUse = 1;
        glCalls.bindTexture(GL_TEXTURE_2D, foamTexture);
        foamEffect->draw();
    }
    // During a replay only journal foam shows, in live play only live foam.
    const uint8_t shown = replayKind != 0 ? 1 : 0;
    const uint32_t local = effectHost ? effectHost->localSide() : 2;
    for (const auto& p : foamParticles) {
        // Foam of the other origin is skipped before its draw, so it does not age either and keeps
        // its remaining life until the replay kind changes.
        if (p->fromJournal != shown) continue;
        if (foamOn) setFloat(foamEffect->lifetimeLocation, p->life);
        p->draw(1.0f / fps, local);
    }
    if (foamOn) {
        glCalls.useProgram(0);
        foamEffect->inUse = 0;
    }
    glCalls.disable(GL_BLEND);
    glCalls.enable(GL_DEPTH_TEST);
    // Removal waits until the loop is over, as erasing inside it would invalidate the iterator.
    // Destroying a particle also deletes its display list.
    foamParticles.erase(std::remove_if(foamParticles.begin(), foamParticles.end(),
                                       [](const auto& p) { return p->life <= 0.0f; }),
                        foamParticles.end());
    glCalls.matrixMode(GL_MODELVIEW);
    glCalls.popAttrib();
}

void createWaterEffect(const WaterSurface& terrain) {
    const std::vector<WaterSquare>* squares = terrain.waterSquares();
    if (!squares || squares->empty()) {
        waterEffect.reset();
        return;
    }
    // The effect keeps the address of terrain, which must outlive it. The old effect, with its
    // foam, is destroyed only after the new one is constructed.
    waterEffect = std::make_unique<WaterEffect>("water_simple.vert", "water_simple.frag", &terrain);
}

void drawWaterPass(const Camera* camera, const EffectSkyLight& sky, float cloudCover, uint32_t replayKind) {
    if (!waterEffect || !waterEffect->program) return;
    WaterEffect& w = *waterEffect;
    w.camera = camera;
    w.sky = sky;
    w.cloudCover = cloudCover;
    w.replayKind = replayKind;
    glCalls.useProgram(w.program);
    w.inUse = 1;
    w.draw();
}

// ---- Spawning ----

int32_t foamParticleCount(float splashRadius) {
    const double r = double(0.33f * splashRadius);
    // Written as a negation so that NaN also yields 0. The radius must be finite, which
    // spawnFoamRing ensures before calling.
    if (!(r > 0.0)) return 0;
    // One particle per 0.33 m of the foam's radius, the last one partial; the
    // float product 0.33 x radius must not add a particle for a whole radius.
    const double steps = r / 0.33;
    // A radius of 2 gives about 2 steps, less 0.0002, so 2 particles; 2.5 gives 3. A radius below
    // 0.0001 m rounds to none.
    return int32_t(std::ceil(steps - 1e-4 * std::max(1.0, steps)));
}

void spawnFoamRing(WaterEffect& water, const Sphere& splash, const Vec3& vector, bool ring, const GameEntity* owner,
                   bool fromJournal, uint32_t side) {
    float radius = std::isfinite(splash.radius) ? splash.radius : 0.0f;
    if (fromJournal) radius = std::clamp(radius, 0.0f, kMaxFoamSplashRadius);
    const float r = 0.33f * radius;
    float z = water.terrain ? water.terrain->waterLevel() : splash.centre.z;
    // An owner overrides the side passed in. The resolved side goes into the record below, so
    // replaying it needs no owner.
    if (owner && effectHost) side = effectHost->compareSideVisibility(owner);
    const int32_t count = foamParticleCount(radius);
    if (count > 0) {
        // One random lift serves the whole splash. Particles and centre share this height, so the
        // drift computed in FoamParticle stays horizontal.
        z += mathrand::unit() * 0.1f;
        const Vec3 centre(splash.centre.x, splash.centre.y, z);
        for (int32_t k = 0; k < count; ++k) {
            Vec3 point;
            if (ring) {
                Quaternion q;
                q.setRandom();
                // Starts 0.8 r to r from the centre, which for a radius of 3 m is 0.79 to 0.99 m.
                // Overwriting z later flattens the turned point, so it can end up nearer the
                // centre.
                point = Vec3(r * (0.8f + 0.2f * mathrand::unit()), 0.0f, 0.0f);
                point.rotateByQuaternion(q);
                point += splash.centre;
            } else {
                Sphere(splash.centre, r).randomPoint(point);
            }
            point.z = z;
            water.foamParticles.push_back(std::make_unique<FoamParticle>(point, centre, side, fromJournal));
        }
    }
    // Foam from the journal is not posted again, or a replay would journal itself. A live splash
    // is posted even if it made no particles, and with its radius before the 0.33 scaling, which
    // is applied again on replay.
    if (!fromJournal && waterHooks.postFoamRecord) {
        FoamRecord record;
        record.time = waterHooks.gameTimeMs ? waterHooks.gameTimeMs() : 0;
        record.centre = splash.centre;
        record.radius = splash.radius;
        record.vector = vector;
        record.side = side;
        record.ring = ring ? 1 : 0;
        waterHooks.postFoamRecord(record);
    }
}
