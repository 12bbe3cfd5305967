// The sky's drawing: the shells and their display lists, the star field, the

#include "core/math/vec3.h"
// Moon and the pass that draws them before the terrain.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "core/math/matrix.h"
#include "engine/render/light_state.h"
#include "engine/render/render_host.h"
#include "engine/render/render_state.h"
#include "engine/render/shadow_map.h"
#include "engine/effects/sprite.h"
#include "engine/world/view_state.h"
#include "map/sky/sky_box.h"

namespace {

constexpr float kEarthRadius = 6.378e6f;
// Beyond the inner dome, whose radius is about 2.88e6 m; the stars still show because the dome is
// drawn without depth writes.
constexpr float kStarDistance = 3.189e6f;

// Takes a magnitude times 100. A difference of 100 changes b by a factor of 2.512, one magnitude
// step. 420 gives b = 1 and size 1; 320 gives b = 2.51 and size about 2.2. The clamp keeps pow
// away from a negative base, which would yield NaN for magnitudes fainter than 456.
void starBrightness(int32_t m100, float& b, float& size) {
    const float e = 420.0f - static_cast<float>(m100);
    b = std::pow(1.0092529f, e);
    size = std::pow(std::max(0.0f, 1.0f + e / 36.0f), 0.6f);
}

}  // namespace

// Works in a vertical plane through the sphere's centre. A ray leaves the eye above the map's edge
// and drops by the eye height u over the margin w, so it meets the ground at the margin's outer
// end. Where it finally leaves the sphere is the last ring that has to be drawn.
DomeShape DomeShape::fitCap(float a, float b, float c, float d, float h, float E) {
    DomeShape s;
    s.capped = 1;
    s.radius = h + E;
    s.centreHeight = -(E + c);
    const double R = s.radius;
    const double u = std::max(d - c, 0.0f), w = std::max(b, 0.0f);
    const double L2 = u * u + w * w;
    double cap = kPi;
    // With no eye height and no margin the ray has no direction, so the whole sphere is kept.
    if (L2 != 0.0) {
        const double a1 = std::max(a, 0.0f);
        // Depth below the sphere's top at which the ground is taken to lie. It is at least the
        // sphere's own drop at the margin's outer end, the eye height, and the shell's height
        // above ground.
        double y0 = R - std::sqrt(std::max(0.0, R * R - (a1 + w) * (a1 + w)));
        y0 = std::max(y0, std::max(u, static_cast<double>(h - c)));
        const double y = (R - y0) + u;
        // Substituting the ray (a1 + w t, y - u t) into the circle of radius R gives L2 t^2 + p t
        // + (y^2 + a1^2 - R^2) = 0. The larger root is the exit ahead of the eye.
        const double p = 2.0 * (a1 * w - u * y);
        const double disc = std::max(0.0, p * p - 4.0 * L2 * (y * y + a1 * a1 - R * R));
        const double t = (std::sqrt(disc) - p) / (2.0 * L2);
        const double x = w * t + a1;
        // Turns the exit point's elevation about the centre into an angle measured down from the
        // top.
        cap = x == 0.0 ? kPi : kPi / 2.0 - std::atan2(y - u * t, x);
    }
    s.capAngle = static_cast<float>(cap);
    // About one ring for each 0.1 degree, and at least 5: a cap of 0.02 radians gives 12 rings,
    // one of 0.005 gives 5.
    s.ringCount = std::max(5, static_cast<int32_t>(s.capAngle / 0.0017453292f + 0.99f));
    s.ringStep = s.capAngle / static_cast<float>(s.ringCount);
    return s;
}

void DomeShape::texCoord(int32_t k, int32_t rings, int32_t variant, float x, float y, float angle, float param,
                         float& s, float& t) {
    if (variant == 0) {
        s = angle / (2.0f * kPi);
        t = 1.0f - static_cast<float>(k) / static_cast<float>(rings);
    } else if (variant >= 2 && variant <= 5) {
        // Each offset makes its quarter circle span exactly one image width between whole numbers:
        // north runs from 1 to 0, west from 3 to 2. Values outside 0 to 1 count on the texture
        // repeating in s.
        static const float offsets[4] = {3.5f, 1.5f, 4.5f, 2.5f};
        s = -2.0f * angle / kPi + offsets[variant - 2];
        // param is 1 / height, so with height 0.25 the upper ring gets t = 4 and the image fills
        // the bottom quarter of the band.
        t = k == rings ? 0.0f : param;
    } else if (variant == 6) {
        s = x * param;
        t = y * param;
    } else {
        // The top maps to the image's middle and the last ring to the circle that touches its
        // edges.
        const float r = 0.5f * static_cast<float>(k) / static_cast<float>(rings);
        s = std::cos(angle) * r + 0.5f;
        t = std::sin(angle) * r + 0.5f;
    }
}

void DomeShape::draw(int32_t variant, float param) const {
    // Sixteen steps make the full circle. Each panorama takes four of them centred on its
    // direction: j = 16 is +x, 4 is +y, 8 is -x and 12 is -y. Steps 17 and 18 simply run on past
    // the full turn.
    int32_t j0 = 0, j1 = 16;
    if (variant == 2) j0 = 14, j1 = 18;
    if (variant == 3) j0 = 2, j1 = 6;
    if (variant == 4) j0 = 6, j1 = 10;
    if (variant == 5) j0 = 10, j1 = 14;
    auto vertex = [&](int32_t k, int32_t j) {
        const float polar = static_cast<float>(k) * ringStep;
        const float angle = static_cast<float>(j) * kPi / 8.0f;
        const float hr = radius * std::sin(polar);
        const float x = hr * std::cos(angle), y = hr * std::sin(angle);
        float s, t;
        texCoord(k, ringCount, variant, x, y, angle, param, s, t);
        glCalls.texCoord2f(s, t);
        glCalls.vertex3f(x, y, radius * std::cos(polar) + centreHeight);
    };
    const bool panorama = variant >= 2 && variant <= 5;
    // A panorama is just the band between the last two rings, so it needs neither the top fan nor
    // the upper strips.
    if (panorama && ringCount >= 2) {
        glCalls.begin(GL_QUAD_STRIP);
        for (int32_t j = j0; j <= j1; ++j) {
            vertex(ringCount - 1, j);
            vertex(ringCount, j);
        }
        glCalls.end();
        return;
    }
    // The top: a fan of the top vertex and ring 1.
    float s, t;
    // One top vertex serves all the fan's triangles, so it can have only one s; the angle kPi
    // gives the middle, 0.5, in the cylinder mapping.
    texCoord(0, ringCount, variant, 0.0f, 0.0f, kPi, param, s, t);
    if (variant == 0) s = 0.5f, t = 1.0f;
    glCalls.begin(GL_TRIANGLE_FAN);
    glCalls.texCoord2f(s, t);
    glCalls.vertex3f(0.0f, 0.0f, centreHeight + radius);
    for (int32_t j = j0; j <= j1; ++j) vertex(1, j);
    glCalls.end();
    // Starts at 2 because the fan already fills the space inside ring 1.
    for (int32_t k = 2; k <= ringCount; ++k) {
        glCalls.begin(GL_QUAD_STRIP);
        for (int32_t j = j0; j <= j1; ++j) {
            vertex(k - 1, j);
            vertex(k, j);
        }
        glCalls.end();
    }
}

// Needs a current OpenGL context and must run before the cloud and mountain setters, since those
// compile the shells and the centre fixed here into their lists. It also reads sunVector,
// moonVector and moonImage, which the constructor has filled.
void SkyBox::createGraphics(float cx, float cy, float mapExtent, float margin, float ground, float rise,
                            float lowShellFactor) {
    graphics = true;
    centreX = cx;
    centreY = cy;
    const float a = mapExtent / 2.0f;
    upperShell = DomeShape::fitCap(a, margin, ground, rise, 15000.0f, kEarthRadius);
    lowerShell = DomeShape::fitCap(a, margin, ground, rise, 15000.0f * lowShellFactor, kEarthRadius);
    innerDome.capped = 0;
    innerDome.ringCount = 6;
    // About 2.88 million metres, centred on height 0 rather than on the Earth's centre like the
    // two shells.
    innerDome.radius = 0.45f * upperShell.radius;
    innerDome.centreHeight = 0.0f;
    const float R = upperShell.radius, zc = upperShell.centreHeight, A = upperShell.capAngle;
    // Six rings reach down to the direction in which the upper shell's rim is seen from the
    // origin, and the 1.0005 carries them slightly past it so that no gap opens. A rim 1 degree
    // below the horizon gives 91 / 6 x 1.0005 = 15.174 degrees a ring, ending at 91.05.
    innerDome.ringStep = (kPi / 2.0f - std::atan((std::cos(A) * R + zc) / (std::sin(A) * R))) / 6.0f * 1.0005f;

    // A row outside the table falls back to row 0.
    const uint32_t row = skyRow < static_cast<uint32_t>(kSkyRowCount) ? skyRow : 0;
    skyTexture.load(skyTable[row].skyTexture, 1, 1, 2);
    layerLists[0] = glCalls.genLists(1);
    glCalls.newList(layerLists[0], GL_COMPILE);
    glCalls.pushMatrix();
    glCalls.translatef(centreX, centreY, 0.0f);
    glCalls.bindTexture(GL_TEXTURE_2D, skyTexture.texture);
    innerDome.draw(0, 0.0f);
    glCalls.popMatrix();
    glCalls.endList();
    // The constructor's lighting pass may have marked the stars built while there were no graphics
    // to build them with. Clearing the mark lets the updateLighting call below compile them if it
    // is dark.
    starsBuilt = 0;

    // Points from the Moon towards the Sun, in the celestial frame; drawMoon turns it onto the
    // battlefield for each drawing.
    const Vec3 axis = sunVector * 23455.295f - moonVector;
    moon = std::make_unique<SpriteObject>(SpriteFacing::TowardViewer, "", &axis, false, false, 17191.219f,
                                          17191.219f);
    moon->setTexture(moonImage, 1, false);
    sun = std::make_unique<SpriteObject>(SpriteFacing::ScreenPlane, "", nullptr, false, false, 11798.5625f,
                                         11798.5625f);
    if (renderHost) renderHost->loadLensFlareTextures(true);
    placeBodies(currentRotation());
    updateLighting(false, false, 0.0f);
}

// A sky used for its maths alone has no OpenGL objects and leaves at once. Otherwise the context
// must still be current. Star and planet lists are tested one by one because a battle that never
// got dark has none.
SkyBox::~SkyBox() {
    if (!graphics) return;
    if (renderHost) renderHost->loadLensFlareTextures(false);
    if (planetList) glCalls.deleteLists(planetList, 1);
    for (uint32_t& l : layerLists)
        if (l) glCalls.deleteLists(l, 1);
    for (int i = 0; i < 26; ++i) {
        if (brightStarLists[i]) glCalls.deleteLists(brightStarLists[i], 1);
        if (faintStarLists[i]) glCalls.deleteLists(faintStarLists[i], 1);
    }
    skyTexture.release();
    highCloudTexture.release();
    lowCloudTexture.release();
    for (TextureRef& t : mountainTextures) t.release();
    distantGroundTexture.release();
}

// The list records the texture's name and the shape's vertices as they are now, so it has to be
// rebuilt after either changes. If the texture did not load, an earlier list in the slot stays.
void SkyBox::buildLayerList(int32_t slot, int32_t variant, const DomeShape& shape, const TextureRef& texture,
                            float param) {
    if (!texture.isLoaded()) return;
    if (layerLists[slot]) glCalls.deleteLists(layerLists[slot], 1);
    layerLists[slot] = glCalls.genLists(1);
    glCalls.newList(layerLists[slot], GL_COMPILE);
    glCalls.pushMatrix();
    glCalls.translatef(centreX, centreY, 0.0f);
    glCalls.bindTexture(GL_TEXTURE_2D, texture.texture);
    // This and the alphaTestOn test below run while the list is compiled, not when it is called,
    // so the list keeps the state of that moment.
    const bool depthPass = viewState.shadowMap && viewState.shadowMap->state == ShadowMapState::DepthPass;
    if (texture.alphaMode != 0) {
        glCalls.enable(GL_ALPHA_TEST);
        if (texture.alphaMode == 2 && !depthPass) glCalls.enable(GL_BLEND);
    }
    shape.draw(variant, param);
    if (texture.alphaMode != 0) {
        if (!glStateCache.alphaTestOn) glCalls.disable(GL_ALPHA_TEST);
        glCalls.disable(GL_BLEND);
    }
    glCalls.popMatrix();
    glCalls.endList();
}

void SkyBox::setHighCloudLayer(const std::string& name, float minutes, float angle) {
    // Zero minutes means a layer that stands still: it gets its own wrap mode and no speed, which
    // would otherwise divide by zero. Ten minutes give 1/600 of an image a second.
    const uint32_t wrap = minutes == 0.0f ? 2 : 0;
    highCloudTexture.load(name, 1, wrap, wrap);
    highCloudDrift.init(minutes != 0.0f, 1.0f);
    if (minutes != 0.0f) {
        highCloudDrift.speed = 1.0f / (minutes * 60.0f);
        highCloudDrift.setDirection(angle);
    }
    buildLayerList(1, 1, upperShell, highCloudTexture, 0.0f);
}

void SkyBox::setLowCloudLayer(const std::string& name, float minutes, float angle, float repeats) {
    lowCloudTexture.load(name, 1, 1, 1);
    // Width of the shell at its rim. For a span of 1,000,000 m and 8 repeats the scale is 0.000008
    // images a metre. With 20 minutes the drift is 8 / 1200 images a second, so a cloud crosses
    // the whole span in those 20 minutes.
    const float span = 2.0f * lowerShell.radius * std::sin(lowerShell.capAngle);
    lowCloudTexScale = span > 0.0f ? repeats / span : 1.0f;
    lowCloudDrift.init(minutes != 0.0f, 1.0f);
    if (minutes != 0.0f) {
        lowCloudDrift.speed = repeats / (minutes * 60.0f);
        lowCloudDrift.setDirection(angle);
    }
    buildLayerList(2, 6, lowerShell, lowCloudTexture, lowCloudTexScale);
}

// The height is the fraction of the dome's lowest band that the image fills and must not be zero.
void SkyBox::setMountains(const std::string& base, float height) {
    static const char* const names[4] = {" north", " south", " east", " west"};
    for (int i = 0; i < 4; ++i) mountainTextures[i].load(base + names[i], 1, 0, 2);
    mountainTexHeight = 1.0f / height;
    // Slots 3 to 6 follow the variants' order east, north, west, south, while the textures are
    // stored north, south, east, west; hence the crossed indices.
    buildLayerList(3, 2, innerDome, mountainTextures[2], mountainTexHeight);
    buildLayerList(4, 3, innerDome, mountainTextures[0], mountainTexHeight);
    buildLayerList(5, 4, innerDome, mountainTextures[3], mountainTexHeight);
    buildLayerList(6, 5, innerDome, mountainTextures[1], mountainTexHeight);
}

void SkyBox::setDistantGround(const std::string& name) { distantGroundTexture.load(name, 1, 0, 0); }

void SkyBox::buildStarLists() {
    // Set before the graphics test, so that a sky without graphics is not asked again at every
    // lighting update.
    starsBuilt = 1;
    if (!graphics) return;
    const Vec3 moonDir = moonVector.normalizedClamped();
    // The limit is the angle that half the Moon sprite's 17191.219 m covers at 1e6 m. Bodies
    // inside it would shine through the Moon, so they are left out. One test is enough because
    // Moon and stars share the same frame and turn together.
    auto nearMoon = [&](const Vec3& d) { return d.normalizedClamped().angleTo(moonDir) < 0.008595398f; };
    planetList = glCalls.genLists(1);
    glCalls.newList(planetList, GL_COMPILE);
    glCalls.enable(GL_POINT_SMOOTH);
    glCalls.enable(GL_BLEND);
    for (int k = 0; k < kPlanetCount; ++k) {
        if (nearMoon(planetPositions[k])) continue;
        float b, size;
        starBrightness(planetMagnitudes[k], b, size);
        const float* c = celestialBodyTable[kBodyMercury + k].colour;
        // Up to b = 1 brightness shows in the colour; above that the colour is full and the point
        // grows instead.
        const float f = b < 1.0f ? b : 1.0f;
        glCalls.color4f(c[0] * f, c[1] * f, c[2] * f, 1.0f);
        glCalls.pointSize(b > 1.0f ? size : 1.0f);
        glCalls.begin(GL_POINTS);
        glCalls.vertex3f(planetPositions[k].x, planetPositions[k].y, planetPositions[k].z);
        glCalls.end();
    }
    glCalls.disable(GL_POINT_SMOOTH);
    glCalls.disable(GL_BLEND);
    glCalls.color4f(1.0f, 1.0f, 1.0f, 1.0f);
    glCalls.endList();
    // The catalogue's places are those of the year 2000; the Sun, Moon and
    // planets are worked out for the equinox of the date.
    const std::vector<StarRecord>& stars = starCatalogue();
    const double yearsSince2000 = (dayNumber(year, month, day, hour) - 1.5) / 365.25;
    // Each group gets a faint and a bright list. The arrays hold 26 of each, so kStarGroupCount
    // must not exceed that.
    for (int g = 0; g < kStarGroupCount; ++g) {
        faintStarLists[g] = glCalls.genLists(1);
        glCalls.newList(faintStarLists[g], GL_COMPILE);
        glCalls.pointSize(1.0f);
        glCalls.begin(GL_POINTS);
        // Faint stars share one point size, so a single begin and end pair holds them all. Their
        // grey is compiled in, which means a colour set before the call cannot fade them.
        for (const StarRecord& s : stars) {
            float b, size;
            starBrightness(s.magnitude100, b, size);
            const Vec3 d = precessFromJ2000(Vec3(s.x, s.y, s.z), yearsSince2000);
            if (s.group != g || b > 1.0f || nearMoon(d)) continue;
            glCalls.color4f(b, b, b, 1.0f);
            glCalls.vertex3f(d.x * kStarDistance, d.y * kStarDistance, d.z * kStarDistance);
        }
        glCalls.end();
        glCalls.endList();
        brightStarLists[g] = glCalls.genLists(1);
        glCalls.newList(brightStarLists[g], GL_COMPILE);
        // Point size cannot change between begin and end, so each bright star has its own pair. No
        // colour is set here: the stars take the current one, which is how drawStars fades them.
        for (const StarRecord& s : stars) {
            float b, size;
            starBrightness(s.magnitude100, b, size);
            const Vec3 d = precessFromJ2000(Vec3(s.x, s.y, s.z), yearsSince2000);
            if (s.group != g || b <= 1.0f || nearMoon(d)) continue;
            glCalls.pointSize(size);
            glCalls.begin(GL_POINTS);
            glCalls.vertex3f(d.x * kStarDistance, d.y * kStarDistance, d.z * kStarDistance);
            glCalls.end();
        }
        glCalls.endList();
    }
}

// Draws from back to front without depth writes, so order alone decides what covers what: dome,
// stars, Moon, high clouds, low clouds, mountains. Scene lights are off meanwhile, and brightness
// comes from the current colour.
void SkyBox::draw(Camera& passCamera) {
    LightState* lights = viewState.lights;
    if (lights) lights->disable();
    applySkyCamera(passCamera);
    glCalls.disableClientState(GL_NORMAL_ARRAY);
    // The shells are seen from inside. This call bypasses setCullMode, so the cached mode is
    // marked stale for setCullMode at the end to send it again.
    glCalls.disable(GL_CULL_FACE);
    glStateCache.cullModeStale = 1;
    setDepthWrite(false);
    setTexture2D(true);

    const bool highOpaque = highCloudTexture.isLoaded() && highCloudTexture.alphaMode == 0;
    const bool lowOpaque = lowCloudTexture.isLoaded() && lowCloudTexture.alphaMode == 0;
    // An opaque cloud layer would cover the dome completely, so the dome is skipped.
    if (!highOpaque && !lowOpaque) {
        glCalls.color4f(skyColour[0], skyColour[1], skyColour[2], 1.0f);
        if (layerLists[0]) glCalls.callList(layerLists[0]);
    }
    // Runs under opaque clouds too, because it also updates the Sun and Moon positions that the
    // lighting reads.
    drawCelestial(highOpaque || lowOpaque);

    const float grey = std::max(cloudBrightness, lightLevel);
    glCalls.color4f(grey, grey, grey, 1.0f);
    // The lists hold fixed texture coordinates, so drift is applied through the texture matrix.
    // The pop must happen before the switch back to the model view, since it acts on the current
    // matrix mode.
    glCalls.matrixMode(GL_TEXTURE);
    glCalls.pushMatrix();
    // Under an opaque low layer the high one is neither drawn nor advanced.
    if (!lowOpaque && highCloudTexture.isLoaded() && layerLists[1]) {
        highCloudDrift.advance();
        glCalls.loadIdentity();
        glCalls.translatef(highCloudDrift.u, highCloudDrift.v, 0.0f);
        glCalls.callList(layerLists[1]);
    }
    if (lowCloudTexture.isLoaded() && layerLists[2]) {
        lowCloudDrift.advance();
        glCalls.loadIdentity();
        glCalls.translatef(lowCloudDrift.u, lowCloudDrift.v, 0.0f);
        glCalls.callList(layerLists[2]);
    }
    glCalls.popMatrix();
    glCalls.matrixMode(GL_MODELVIEW);

    glCalls.color4f(lightLevel, lightLevel, lightLevel, 1.0f);
    for (int i = 3; i < 7; ++i)
        if (layerLists[i]) glCalls.callList(layerLists[i]);

    if (lights) lights->restore();
    glCalls.color4f(1, 1, 1, 1);
    glCalls.enableClientState(GL_NORMAL_ARRAY);
    setDepthWrite(true);
    setCullMode(1);
    passCamera.applyProjection(true);
}

// Works on a copy, so the pass camera keeps its own planes; callers apply passCamera again when
// they finish.
void SkyBox::applySkyCamera(Camera& passCamera) {
    skyCamera.assign(passCamera);
    skyCamera.nearDistance = 200.0f;
    // About 6.7 million metres, enough for the stars at 3.19 million and the corners of the
    // distant ground at 4.1 million. It depends on createGraphics having fitted the shell.
    skyCamera.farDistance = 1.05f * upperShell.radius;
    // The pass camera's planes end at its own far plane, short of the Sun.
    skyCamera.frustumValid = 0;
    skyCamera.applyProjection(true);
}

// One rotation is taken for stars, Moon and Sun, so they agree within a frame. A sky row that
// hides the night suppresses the stars and the Moon's image, but only opaque clouds skip the Sun's
// visibility test.
void SkyBox::drawCelestial(bool opaque) {
    const bool inhibit = opaque || skyRowHidesNight(skyRow);
    const Quaternion rot = currentRotation();
    if (!inhibit) drawStars(rot);
    drawMoon(rot, inhibit);
    placeSun(rot, opaque);
}

void SkyBox::drawStars(const Quaternion& rot) {
    // starsBuilt can be set without any lists existing, so planetList is tested as well.
    if (!starsBuilt || lightLevel >= 0.15f || !planetList) return;
    setTexture2D(false);
    glCalls.pushMatrix();
    Matrix4x3 m;
    m.setRotationTranslation(rot, Vec3(0.0f, 0.0f, 0.0f));
    float gl[16];
    m.toGl(gl);
    glCalls.multMatrixf(gl);
    // Faint stars cannot fade, so they wait for full darkness.
    if (lightLevel <= 0.0f)
        for (uint32_t l : faintStarLists) glCalls.callList(l);
    // Bright stars fade in through alpha: light level 0.15 gives 0, 0.075 gives 0.5 and 0 gives 1.
    // The planets set their own opaque colours and do not fade.
    glCalls.color4f(1, 1, 1, 1.0f - lightLevel / 0.15f);
    glCalls.enable(GL_POINT_SMOOTH);
    glCalls.enable(GL_BLEND);
    for (uint32_t l : brightStarLists) glCalls.callList(l);
    glCalls.disable(GL_POINT_SMOOTH);
    glCalls.disable(GL_BLEND);
    glCalls.color4f(1, 1, 1, 1);
    glCalls.callList(planetList);
    glCalls.popMatrix();
    setTexture2D(true);
}

void SkyBox::drawMoon(const Quaternion& rot, bool inhibit) {
    if (!moon) return;
    // The stored axis belongs to the celestial frame. It is turned for this drawing and put back
    // at the end; otherwise the rotations would add up from frame to frame.
    const Vec3 savedAxis = moon->axis;
    moon->axis = savedAxis.rotatedBy(rot);
    moon->position = moonVector.normalizedClamped().rotatedBy(rot) * (1e6f * moonSizeFactor);
    // Kept even when the Moon is not drawn, for the next lighting update.
    moonPosition = moon->position;
    moon->updateBounds();
    if (!inhibit) {
        glCalls.enableClientState(GL_TEXTURE_COORD_ARRAY);
        // Against a sky with blue in it the Moon is added to the background, so its dark part
        // cannot darken the sky. A blue of 0.5 draws it at strength 0.7. The usual blend function
        // is set again for later drawing.
        if (skyColour[2] != 0.0f) {
            glCalls.enable(GL_BLEND);
            glCalls.blendFunc(GL_SRC_ALPHA, GL_ONE);
            moon->draw(1.0f - 0.6f * skyColour[2]);
            glCalls.blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        } else {
            moon->draw(1.0f);
        }
        glCalls.disableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    moon->axis = savedAxis;
}

void SkyBox::placeSun(const Quaternion& rot, bool skipTest) {
    sunPosition = sunVector.normalizedClamped().rotatedBy(rot) * 1e6f;
    Sphere bounds(sunPosition, 0.0f);
    if (sun) {
        sun->position = sunPosition;
        sun->updateBounds();
        bounds = sun->bounds;
    }
    if (skipTest) return;
    const Camera* camera = viewState.appliedCamera;
    // The applied camera has to be the sky camera here, as the pass camera's far plane falls short
    // of the Sun. sunHidden is raised but not lowered in this method; updateLighting writes it
    // afresh, so it must run again before flares can return.
    if (!camera || !camera->sphereInFrustum(bounds) || sunPosition.z < 0.0f) {
        sunHidden = 1;
        return;
    }
    if (!sunHidden) addSunFlareSources(sunPosition * 1e-6f);
}

namespace {
// Inside the camera's view sphere and on the inner side of all its planes.
bool flareSampleVisible(const Camera& camera, const Vec3& p) {
    const Vec3 off = p - camera.boundingSphere.centre;
    if (off.dot(off) > camera.boundingSphere.radius * camera.boundingSphere.radius) return false;
    for (int32_t i = 0; i < camera.planeCount; ++i)
        if (camera.planes[i].signedDistance(p) < 0.0f) return false;
    return true;
}
}  // namespace

// dir must have unit length, because it is both scaled to the Sun's distance and used as a
// rotation axis.
void SkyBox::addSunFlareSources(const Vec3& dir) {
    Vec3 axis;
    axis.setPerpendicular(dir);
    // The tilt is the angle that half the Sun sprite's 11798.5625 m covers at 1e6 m, so it moves
    // the centre point onto the rim.
    const Quaternion q1 = Quaternion::fromAxisAngle(axis, 0.005899213f);
    const Quaternion q2 = Quaternion::fromAxisAngle(dir, kPi / 4.0f);
    Vec3 p = dir * 1e6f;
    int32_t sx = 0, sy = 0;
    float depth = 0.0f;
    projectToScreen(true, sx, sy, depth, p.x, p.y, p.z);
    if (!renderHost) return;
    // Set from the centre alone, whether or not any sample turns out to be visible.
    renderHost->setSunScreenPosition(sx, sy);
    const Camera* camera = viewState.appliedCamera;
    if (!camera) return;
    auto offer = [&](const Vec3& point) {
        if (flareSampleVisible(*camera, point)) renderHost->addLensFlareSource(point);
    };
    offer(p);
    // One tilt reaches the rim; seven turns of 45 degrees about dir then visit the other rim
    // points without changing their distance from the centre.
    p = p.rotatedBy(q1);
    offer(p);
    for (int k = 0; k < 7; ++k) {
        p = p.rotatedBy(q2);
        offer(p);
    }
}

void SkyBox::drawDistantGround(Camera& passCamera) {
    if (!distantGroundTexture.isLoaded()) return;
    // Height of the inner dome's lowest ring, so that the ground plane meets the dome's lower
    // edge.
    const float z0 = innerDome.radius * std::cos(static_cast<float>(innerDome.ringCount) * innerDome.ringStep) +
                     innerDome.centreHeight;
    LightState* lights = viewState.lights;
    const float black[3] = {0, 0, 0};
    if (lights) lights->setColour(1, black);
    // Lit by hand, as OpenGL would light an upward face with the ambient and
    // the key light (the fill light is black here). The lighting update sends
    // the light positions under whatever view is current when it runs, so
    // OpenGL's own lighting would light the plane from a wrong direction.
    float grey[3] = {1.0f, 1.0f, 1.0f};
    const bool lit = lights && lights->applied;
    if (lit) {
        // Only the upward share of the key light counts. Direction (0, 3, 4) gives up = 0.8; with
        // ambient 0.3 and key 0.8 the grey is 0.94. A light below the horizon adds nothing, and
        // without applied lights the plane stays white.
        const float* p = lights->positions[0];
        const float length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        const float up = length > 0.0f ? std::max(0.0f, p[2] / length) : 0.0f;
        for (int c = 0; c < 3; ++c) grey[c] = std::min(1.0f, lights->ambient[c] + lights->colours[0][c] * up);
        lights->disable();
    }
    setCullMode(1);
    applySkyCamera(passCamera);
    // The plane leaves no depth behind, so it cannot hide anything drawn later.
    setDepthWrite(false);
    setTexture2D(true);
    glCalls.bindTexture(GL_TEXTURE_2D, distantGroundTexture.texture);
    glCalls.color4f(grey[0], grey[1], grey[2], 1.0f);
    // Counter-clockwise seen from above, so that the culling of back faces
    // keeps the side the camera looks down on.
    const float e = 2898801.0f;
    // Each half side is slightly longer than the inner dome's radius, so the plane reaches past
    // the dome's edge on every side. The texture repeats 81 times across it, about 71.6 km an
    // image.
    glCalls.begin(GL_QUADS);
    glCalls.texCoord2f(-40, -40);
    glCalls.vertex3f(-e, -e, z0);
    glCalls.texCoord2f(41, -40);
    glCalls.vertex3f(e, -e, z0);
    glCalls.texCoord2f(41, 41);
    glCalls.vertex3f(e, e, z0);
    glCalls.texCoord2f(-40, 41);
    glCalls.vertex3f(-e, e, z0);
    glCalls.end();
    glCalls.color4f(1.0f, 1.0f, 1.0f, 1.0f);
    setDepthWrite(true);
    passCamera.applyProjection(true);
    if (lit) lights->restore();
    // Undoes the black set at the start, under the same conditions as applyFillLight.
    if (lights && lights->count >= 2 && fillLight > 0.0f) {
        const float fill[3] = {fillLight, fillLight, fillLight};
        lights->setColour(1, fill);
    }
}

// Expects depth writes and texturing to be on already, as draw leaves them. Where a panorama's
// list carries the alpha test, the transparent part above the ridge writes no depth, so the Sun
// shows over the mountains.
void SkyBox::drawMountainDepth(Camera& passCamera) {
    // With the Sun hidden no flare sample needs the depth. Slot 3 stands for all four panoramas.
    if (sunHidden || !layerLists[3]) return;
    glCalls.disableClientState(GL_NORMAL_ARRAY);
    glCalls.colorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glCalls.disable(GL_CULL_FACE);
    glStateCache.cullModeStale = 1;
    applySkyCamera(passCamera);
    for (int i = 3; i < 7; ++i)
        if (layerLists[i]) glCalls.callList(layerLists[i]);
    passCamera.applyProjection(true);
    setCullMode(1);
    glCalls.colorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glCalls.enableClientState(GL_NORMAL_ARRAY);
}
