#include "map/scene_passes.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "engine/render/blur_target.h"
#include "engine/render/light_state.h"
#include "engine/effects/bump_map_effect.h"
#include "engine/world/camera.h"
#include "engine/models/model_instance.h"
#include "engine/render/render_host.h"
#include "engine/render/render_state.h"
#include "engine/render/shadow_map.h"
#include "engine/world/view_state.h"
#include "engine/world/world_object.h"
#include "map/sky/sky_box.h"
#include "map/terrain/terrain.h"
#include "ui/widget.h"

// ---- Scene passes ----

SceneRenderMode sceneRenderMode(bool shadowsWanted) {
    const ShadowMap* sm = viewState.shadowMap;
    if (!shadowsWanted || !sm || !sm->created) return SceneRenderMode::Plain;
    return sm->framebuffer == 0 ? SceneRenderMode::CopyShadows : SceneRenderMode::FboShadows;
}

namespace {

void bumpMapOn() {
    if (!bumpMapEffect || !bumpMapEffect->isActive()) return;
    glCalls.useProgram(bumpMapEffect->program);
    bumpMapEffect->inUse = 1;
    bumpMapEffect->apply();
}

void bumpMapOff() {
    if (!bumpMapEffect || !bumpMapEffect->isActive()) return;
    bumpMapEffect->resetState();
    glCalls.useProgram(0);
    bumpMapEffect->inUse = 0;
}

// A view's pass, then the rigid nodes it queued by their placement matrices:
// they draw within the pass that queued them.
void drawViewPass(Widget* view, int pass) {
    view->drawScenePass(pass);
    flushBatchedNodes();
}

void drawTerrain(Terrain* terrain) {
    if (terrain) terrain->draw();
}

// The sky lighting sets the light positions before the frame has a camera,
// under whatever modelview the last frame left, and OpenGL keeps a position in
// the eye space of the moment it was sent. Sending them again under this
// camera's view puts the sun, the moon and the fill light back where they are
// in the world, so that lit objects are lit alike from every heading.
void placeSceneLights(const Camera& camera) {
    const LightState* lights = renderHost ? renderHost->sceneLights() : nullptr;
    if (!lights) return;
    float view[16];
    camera.viewMatrix(view);
    glCalls.matrixMode(GL_MODELVIEW);
    glCalls.pushMatrix();
    glCalls.loadMatrixf(view);
    lights->sendPositions();
    glCalls.popMatrix();
}

}  // namespace

void renderScenePasses(Widget* view, bool shadowsWanted, Camera* camera, SkyBox* sky, Terrain* terrain) {
    if (!view || !camera) return;
    placeSceneLights(*camera);
    const SceneRenderMode mode = sceneRenderMode(shadowsWanted);
    SkyBox* skyUsed = camera->isPerspective() ? sky : nullptr;
    view->applyFog(true);
    if (mode != SceneRenderMode::CopyShadows && skyUsed) {
        skyUsed->draw(*camera);
        skyUsed->drawDistantGround(*camera);
    } else {
        camera->applyProjection(false);
        if (skyUsed) skyUsed->drawDistantGround(*camera);
    }
    if (mode != SceneRenderMode::Plain) {
        ShadowMap& shadows = *viewState.shadowMap;
        if (blurTarget) blurTarget->endCapture();
        shadows.beginDepthPass();
        drawViewPass(view, 1);
        shadows.endDepthPass();
        // The copy path drew its depth pass through the window's depth buffer
        // and cleared it; the sky goes in now.
        if (mode == SceneRenderMode::CopyShadows && skyUsed) skyUsed->draw(*camera);
        if (blurTarget) blurTarget->resumeCapture();
        view->applyFog(false);
        drawTerrain(terrain);
        shadows.beginModelShadow();
        bumpMapOn();
        drawViewPass(view, 2);
        shadows.endModelShadow();
        shadows.invalidate();
        drawViewPass(view, 0);
        if (terrain) terrain->drawGroundClutter(skyUsed);
        return;
    }
    view->applyFog(false);
    bumpMapOn();
    drawViewPass(view, 2);
    bumpMapOff();
    drawTerrain(terrain);
    if (terrain) terrain->drawGroundClutter(skyUsed);
    bumpMapOn();
    drawViewPass(view, 0);
    bumpMapOff();
}

// ---- Picking ----

bool pickVisible(WorldObject& object, const Camera& camera) {
    const Sphere& b = object.bounds;
    const Sphere& v = camera.boundingSphere;
    const Vec3 between = b.centre - v.centre;
    const float reach = b.radius + v.radius;
    if (between.dot(between) > reach * reach) return false;
    bool crossing = false;
    for (int32_t i = 0; i < camera.planeCount; ++i) {
        const Plane& p = camera.planes[i];
        const float s = p.normal.dot(b.centre) + p.d;
        if (s > b.radius) continue;
        if (s < -b.radius) return false;
        crossing = true;
    }
    return !crossing || object.isVisibleTo(camera);
}

namespace {

// The camera's frustum as a frame left it.
struct SavedFrustum {
    Vec3 corners[8];
    Vec3 nearCentre;
    Sphere boundingSphere;
    int32_t planeCount = 0;
    Plane planes[Camera::kMaxPlanes];
    uint8_t frustumValid = 0;

    static SavedFrustum of(const Camera& camera) {
        SavedFrustum f;
        std::copy(std::begin(camera.corners), std::end(camera.corners), f.corners);
        f.nearCentre = camera.nearCentre;
        f.boundingSphere = camera.boundingSphere;
        f.planeCount = camera.planeCount;
        std::copy(std::begin(camera.planes), std::end(camera.planes), f.planes);
        f.frustumValid = camera.frustumValid;
        return f;
    }
    void restore(Camera& camera) const {
        std::copy(std::begin(corners), std::end(corners), camera.corners);
        camera.nearCentre = nearCentre;
        camera.boundingSphere = boundingSphere;
        camera.planeCount = planeCount;
        std::copy(std::begin(planes), std::end(planes), camera.planes);
        camera.frustumValid = frustumValid;
    }
};

uint32_t selectionBuffer[1024];

// The kept object of the selection record nearest the eye, or -1.
int32_t nearestSelectionName(int32_t records, uint32_t& outMinDepth) {
    constexpr int32_t kWords = static_cast<int32_t>(sizeof selectionBuffer / sizeof selectionBuffer[0]);
    int32_t at = 0, best = -1;
    uint32_t bestDepth = 0;
    for (int32_t r = 0; r < records; ++r) {
        if (at + 3 > kWords) break;
        const uint32_t names = selectionBuffer[at];
        const uint32_t minDepth = selectionBuffer[at + 1];
        if (names > static_cast<uint32_t>(kWords - at - 3)) break;
        if (names > 0 && (best < 0 || minDepth < bestDepth)) {
            best = static_cast<int32_t>(selectionBuffer[at + 3]);
            bestDepth = minDepth;
        }
        at += 3 + static_cast<int32_t>(names);
    }
    outMinDepth = bestDepth;
    return best;
}

}  // namespace

WorldObject* pickObjectAt(Widget* view, bool useSelection, int32_t x, int32_t y, Camera* camera,
                          const std::vector<WorldObject*>& candidates, Line* outRay, Vec3* outPoint) {
    if (!view || !camera || view->is2D) return nullptr;
    // The ray and the visibility test need the camera's whole frustum in this
    // view. Between frames the camera may have moved (its frustum is then
    // out of date) or another pass may have left its corners behind, so it is
    // built again here from the view's own projection.
    viewState.selectionPicking = 0;
    view->begin3D();
    camera->applyProjection(true);
    if (!camera->frustumValid) camera->updateFrustum();
    // The one-pixel pick region below replaces the camera's corners and
    // planes, so they are put back at the end: a second pick of the same
    // click, before a frame is drawn again, would otherwise cast its ray from
    // the pick region's corners.
    const SavedFrustum drawn = SavedFrustum::of(*camera);
    Line ray;
    camera->pickRay(ray, static_cast<float>(x) / static_cast<float>(std::max<int16_t>(view->width, 1)),
                    static_cast<float>(y) / static_cast<float>(std::max<int16_t>(view->height, 1)));
    // The near distance is fitted to the nearest ground in view and may be
    // left, between frames, at a far pass's value well beyond the soldiers in
    // front; the line starts at the eye so that nothing in front of the
    // near plane is passed over.
    if (camera->isPerspective()) {
        const Vec3 farPoint = ray.origin + ray.direction;
        ray.origin = camera->position;
        ray.direction = farPoint - camera->position;
    }
    if (outRay) *outRay = ray;
    std::vector<WorldObject*> kept;
    for (WorldObject* o : candidates) {
        // An object that never took its size meets every line: it would take
        // every click from what is really under the pointer.
        if (!o || !(o->bounds.radius < WorldObject::kUnboundedRadius)) continue;
        // The line runs both ways: what lies behind the eye is not under the pointer.
        if ((o->bounds.centre - ray.origin).dot(ray.direction) < -o->bounds.radius * ray.direction.length()) continue;
        if (o->boundsHitByLine(ray)) kept.push_back(o);
    }

    // The camera narrowed to a 1 x 1 region around the point (absolute pixels).
    auto setUpPick = [&] {
        viewState.selectionPicking = 1;
        view->begin3D();
        camera->setPickPoint(view->x + x, view->y + y);
    };

    WorldObject* best = nullptr;
    if (!useSelection) {
        // The kept objects are under the pointer already; whether they are in
        // the drawn view is tested against its whole frustum.
        float bestDistance = 1e24f;
        bool bestHadHit = false;
        HitList hits;
        for (WorldObject* o : kept) {
            if (!pickVisible(*o, *camera)) continue;
            hits.clear();
            if (!o->lineHits(ray, hits)) continue;
            const Vec3 at = hits.empty() ? o->position : hits.front().points[0];
            const float distance = (at - camera->position).length();
            if (!(distance < bestDistance)) continue;
            bestDistance = distance;
            best = o;
            bestHadHit = !hits.empty();
            if (bestHadHit && outPoint) *outPoint = at;
        }
        if (best && !bestHadHit && outPoint) {
            Vec3 dir = ray.direction;
            const float l = dir.length();
            if (l > 0.0f) dir = dir * (1.0f / l);
            // The line starts at the eye of a perspective view, at the near plane otherwise.
            const float start = camera->isPerspective() ? 0.0f : camera->nearDistance;
            *outPoint = ray.origin + dir * std::max(0.01f, bestDistance - start);
        }
    } else {
        glCalls.selectBuffer(static_cast<GLsizei>(sizeof selectionBuffer / sizeof selectionBuffer[0]), selectionBuffer);
        glCalls.renderMode(GL_SELECT);
        glCalls.initNames();
        glCalls.pushName(0);
        setUpPick();
        for (size_t i = 0; i < kept.size(); ++i) {
            if (!pickVisible(*kept[i], *camera)) continue;
            glCalls.loadName(static_cast<GLuint>(i));
            kept[i]->draw(1.0f);
        }
        const GLint records = glCalls.renderMode(GL_RENDER);
        uint32_t minDepth = 0;
        const int32_t name = records < 1 ? -1 : nearestSelectionName(records, minDepth);
        if (name >= 0 && static_cast<size_t>(name) < kept.size()) {
            best = kept[static_cast<size_t>(name)];
            if (outPoint) {
                // Unproject through the camera's own projection, not the pick region.
                viewState.selectionPicking = 0;
                camera->applyProjection(true);
                unprojectFromScreen(true, static_cast<float>(x), static_cast<float>(y), outPoint->x, outPoint->y,
                                    outPoint->z, static_cast<float>(minDepth) * 2.3283064e-10f);
            }
        }
    }
    viewState.appliedCamera = nullptr;
    viewState.selectionPicking = 0;
    drawn.restore(*camera);
    return best;
}

// ---- Lens flare ----

FlareRays flareRays;

const LensFlareElement lensFlareElements[kLensFlareElementCount] = {
    {21, 4, 2, 9},     {24, 12, 1, 3},    {30, 14, 2, 7},    {154, 680, 3, 14}, {198, 140, 3, 15},
    {284, 300, 1, 0},  {284, 180, 0, 10}, {329, 47, 3, 13},  {391, 9, 1, 7},    {412, 63, 3, 15},
    {418, 26, 0, 14},  {437, 10, 3, 12},  {441, 4, 2, 6},    {532, 38, 2, 17},  {537, 180, 3, 17},
    {539, 360, 3, 17}, {544, 10, 1, 2},   {645, 22, 3, 5},   {649, 15, 1, 1},   {650, 70, 3, 17},
    {679, 17, 3, 11},  {684, 17, 3, 8},   {684, 6, 1, 4},    {689, 17, 3, 11},  {770, 146, 3, 17},
    {775, 107, 3, 16}, {791, 70, 0, 15},
};

const float lensFlareColours[18][3] = {
    {1.0f, 1.0f, 1.0f},          {0.9412f, 0.9333f, 0.9098f}, {0.5137f, 0.4824f, 0.3059f},
    {0.5529f, 0.5137f, 0.1961f}, {0.3922f, 0.4314f, 0.2745f}, {0.4941f, 0.4118f, 0.2039f},
    {0.1725f, 0.3647f, 0.3961f}, {0.1059f, 0.3686f, 0.2235f}, {0.0745f, 0.1725f, 0.4235f},
    {0.1176f, 0.2667f, 0.2588f}, {0.55f, 0.0f, 0.0f},         {0.0745f, 0.1725f, 0.2196f},
    {0.31f, 0.05f, 0.0f},        {0.0196f, 0.1176f, 0.1569f}, {0.0863f, 0.0824f, 0.0667f},
    {0.0078f, 0.0667f, 0.1098f}, {0.0706f, 0.0431f, 0.0471f}, {0.0392f, 0.0392f, 0.0118f},
};

namespace {

float flareDepthBuffer[kFlareReadSide * kFlareReadSide];

// One side of the read rectangle: start and length on a screen of size limit.
void clipFlareSpan(int32_t start, int32_t boxLength, int32_t limit, int32_t& outStart, int32_t& outLength) {
    outLength = std::min(limit - std::max(start, 0), boxLength + std::min(start, 0));
    outStart = std::max(start, 0);
}

}  // namespace

FlareReadRect flareReadRect(int32_t viewX, int32_t viewY, const std::vector<int32_t>& samplePoints,
                            int32_t screenWidth, int32_t screenHeight) {
    FlareReadRect r;
    const size_t pairs = samplePoints.size() / 2;
    if (pairs == 0) return r;
    int32_t minX = samplePoints[0], maxX = minX, minY = samplePoints[1], maxY = minY;
    for (size_t i = 1; i < pairs; ++i) {
        minX = std::min(minX, samplePoints[2 * i]);
        maxX = std::max(maxX, samplePoints[2 * i]);
        minY = std::min(minY, samplePoints[2 * i + 1]);
        maxY = std::max(maxY, samplePoints[2 * i + 1]);
    }
    const int64_t boxW = std::min<int64_t>(int64_t(maxX) - minX + 1, kFlareReadSide);
    const int64_t boxH = std::min<int64_t>(int64_t(maxY) - minY + 1, kFlareReadSide);
    r.minX = minX;
    r.minY = minY;
    clipFlareSpan(viewX + minX, static_cast<int32_t>(boxW), screenWidth, r.x, r.w);
    clipFlareSpan(viewY + minY, static_cast<int32_t>(boxH), screenHeight, r.y, r.h);
    return r;
}

int32_t countVisibleFlareSamples(const float* depth, const FlareReadRect& rect, int32_t viewX, int32_t viewY,
                                 const std::vector<int32_t>& samplePoints) {
    if (rect.w < 1 || rect.h < 1) return 0;
    int32_t visible = 0;
    for (size_t i = 0; i + 1 < samplePoints.size(); i += 2) {
        // The sample's own pixel within the rectangle read: the rectangle may
        // have been cut at the screen's edge, so its corner is not the box's.
        const int64_t col = int64_t(viewX) + samplePoints[i] - rect.x;
        const int64_t row = int64_t(viewY) + samplePoints[i + 1] - rect.y;
        if (col < 0 || row < 0 || col >= rect.w || row >= rect.h) continue;
        if (static_cast<int32_t>(depth[row * rect.w + col]) > 0) ++visible;
    }
    return visible;
}

void drawLensFlare(Widget* view, int32_t x, int32_t y, const std::vector<int32_t>& samplePoints,
                   const uint32_t textures[4]) {
    if (!view || samplePoints.size() < 2) return;
    const int32_t screenW = renderHost ? renderHost->renderWidth() : 0;
    const int32_t screenH = renderHost ? renderHost->renderHeight() : 0;
    const FlareReadRect rect = flareReadRect(view->x, view->y, samplePoints, screenW, screenH);
    if (rect.w < 1 || rect.h < 1) return;
    glCalls.finish();
    glCalls.pixelStorei(GL_PACK_ALIGNMENT, 4);
    glCalls.readPixels(rect.x, rect.y, rect.w, rect.h, GL_DEPTH_COMPONENT, GL_FLOAT, flareDepthBuffer);
    const int32_t visible = countVisibleFlareSamples(flareDepthBuffer, rect, view->x, view->y, samplePoints);
    if (visible > 0) {
        const float intensity = static_cast<float>(visible) / 9.0f;
        const float vw = view->width, vh = view->height;
        view->begin2D();
        // Veil: the scene darkens by 14 % at full strength.
        glCalls.enable(GL_BLEND);
        glCalls.blendFunc(GL_ZERO, GL_SRC_ALPHA);
        glCalls.color4f(0.0f, 0.0f, 0.0f, 1.0f - 0.14f * intensity);
        glCalls.begin(GL_QUADS);
        glCalls.vertex2f(0.0f, 0.0f);
        glCalls.vertex2f(vw, 0.0f);
        glCalls.vertex2f(vw, vh);
        glCalls.vertex2f(0.0f, vh);
        glCalls.end();
        // Elements, added to the scene.
        glCalls.blendFunc(GL_SRC_ALPHA, GL_ONE);
        setTexture2D(true);
        glCalls.texEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        const int32_t hw = view->width / 2, hh = view->height / 2;
        const float larger = std::max(vw, vh);
        for (const LensFlareElement& e : lensFlareElements) {
            const uint32_t id = textures ? textures[e.texture] : 0;
            if (id == 0) break;
            glCalls.bindTexture(GL_TEXTURE_2D, id);
            const float* c = lensFlareColours[e.colour];
            glCalls.color4f(c[0] * intensity, c[1] * intensity, c[2] * intensity, 1.0f);
            const float t = (450.0f - e.position) / 166.0f;
            const float s = e.size * larger / 1100.0f;
            const float cx = hw + (x - hw) * t, cy = hh + (y - hh) * t;
            glCalls.begin(GL_QUADS);
            glCalls.texCoord2f(0.0f, 0.0f);
            glCalls.vertex2f(cx - s / 2, cy - s / 2);
            glCalls.texCoord2f(1.0f, 0.0f);
            glCalls.vertex2f(cx + s / 2, cy - s / 2);
            glCalls.texCoord2f(1.0f, 1.0f);
            glCalls.vertex2f(cx + s / 2, cy + s / 2);
            glCalls.texCoord2f(0.0f, 1.0f);
            glCalls.vertex2f(cx - s / 2, cy + s / 2);
            glCalls.end();
        }
        drawFlareRays(flareRays, static_cast<float>(x), static_cast<float>(y), intensity, larger);
    }
    glCalls.blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glCalls.disable(GL_BLEND);
    glCalls.disable(GL_ALPHA_TEST);
    glStateCache.alphaTestOn = 0;
    glCalls.color4f(1.0f, 1.0f, 1.0f, 1.0f);
    if (!glStateCache.depthWriteOn) setDepthWrite(true);
}

void drawFlareRays(FlareRays& rays, float x, float y, float intensity, float size) {
    setTexture2D(false);
    const float dt = static_cast<float>(gameDeltaNow());
    const float reach = size * 0.078f;
    const float tipAlpha = (intensity + 1.0f) * 0.5f * 0.17f;
    glCalls.begin(GL_LINES);
    for (FlareRay& r : rays) {
        r.angularSpeed += (static_cast<float>(std::rand()) * 1.1378252e-12f - 0.0012217305f - r.angularSpeed) * 0.12f;
        r.angle += r.angularSpeed * dt;
        r.lengthSpeed += (static_cast<float>(std::rand()) * 1.1175871e-11f - 0.012f - r.lengthSpeed) * 0.7f;
        if (r.lengthSpeed > 0.0f && r.length > 0.0f)
            r.lengthSpeed *= 1.0f - r.length;
        else if (r.lengthSpeed <= 0.0f && r.length < 0.0f)
            r.lengthSpeed *= 1.0f + r.length;
        r.length += r.lengthSpeed * dt;
        const float reachNow = (r.length + 1.0f) * reach;
        glCalls.color4f(0.075f, 0.075f, 0.06f, 1.0f);
        glCalls.vertex2f(x, y);
        glCalls.color4f(0.075f, 0.075f, 0.06f, tipAlpha);
        glCalls.vertex2f(x + std::cos(r.angle) * reachNow, y + std::sin(r.angle) * reachNow);
    }
    glCalls.end();
}

void initFlareRays(FlareRays& rays) {
    for (int32_t i = 0; i < kFlareRayCount; ++i) {
        FlareRay& r = rays[static_cast<size_t>(i)];
        r.angle = static_cast<float>(i) * 6.2831855f / static_cast<float>(kFlareRayCount);
        r.angularSpeed = 0.0f;
        r.length = static_cast<float>(std::rand()) * 9.313226e-10f - 1.0f;
        r.lengthSpeed = 0.0f;
    }
}
