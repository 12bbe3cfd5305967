// The battle's scene passes: which of its objects are drawn in which pass of
// the frame, each list culled against the pass's camera; the flavor objects
// through their culling tree and caches; and the set-up of the battle's
// cameras at its start.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "battle/battle.h"
#include "battle/view/battle_view_contacts.h"
#include "battle/end/casualty_markers.h"
#include "battle/battle_effects.h"
#include "engine/render/transparency_list.h"
#include "battle/links/battle_journal_links.h"
#include "battle/phase_table.h"
#include "battle/services/battle_structure_events.h"
#include "journal/battle_environment.h"
#include "core/time/clock.h"
#include "engine/effects/fire_effect.h"
#include "engine/models/model_instance.h"
#include "engine/render/light_state.h"
#include "engine/render/render_host.h"
#include "engine/render/render_state.h"
#include "engine/render/shadow_map.h"
#include "engine/world/camera.h"
#include "engine/world/view_state.h"
#include "engine/world/world_object.h"
#include "map/obstacles/obstacle_drawing.h"
#include "structures/buildings/building_draw_plan.h"
#include "map/scene_passes.h"
#include "structures/bridge.h"
#include "structures/building.h"
#include "structures/field_works.h"
#include "structures/flavor_object.h"
#include "structures/rubble_draw.h"
#include "ui/widget.h"
#include "weapons/projectile.h"

namespace {

// The shadow stage the battle's passes draw in: 1 while the shadow casters are
// drawn, 2 for the pass drawn over the captured shadow map, else 0.
int32_t sceneShadowStage(int32_t pass) {
    if (pass == 1) return 1;
    if (pass == 2 && sceneRenderMode(viewState.shadowsOn != 0) != SceneRenderMode::Plain) return 2;
    return 0;
}

float shadowReachSq() { return viewState.shadowMap ? viewState.shadowMap->shadowDistanceSq : 150.0f * 150.0f; }

// The culling of one object of a list: in the shadow-caster stage a distance
// cut from the viewing camera at factor times the shadow distance, then the
// pass camera's view sphere and planes, then the object's own test when it
// crosses a plane and the list asks for it.
bool passesSceneCull(WorldObject& object, const Camera& viewing, int32_t stage, float factor, bool fine) {
    if (stage == 1) {
        const Vec3 d = object.position - viewing.position;
        if (d.dot(d) > shadowReachSq() * factor) return false;
    }
    const Camera* camera = currentPassCamera();
    if (!camera) return false;
    const int32_t seen = classifySphereInView(object.bounds, *camera);
    if (seen == 0) return false;
    return seen == 2 || !fine || object.isVisibleTo(*camera);
}

template <class List>
void drawCulledList(const List& list, const Camera& viewing, int32_t stage, float factor, bool fine) {
    for (auto* object : list)
        if (object && passesSceneCull(*object, viewing, stage, factor, fine)) object->draw(1.0f);
}

int32_t currentStage = 0;

// A round that burns in flight (a flame jet): drawn through the fire effect,
// and at night it lights what it passes.
bool burnsInFlight(const Projectile& p) { return p.flameJet && !p.finished && !p.silent(); }

// The fire effect is made by the first scene pass (a drawing context exists by
// then) and lives on with the program; each battle hands it its noise and the
// mission's wind.
void prepareFireEffect(Battle& battle) {
    if (!fireEffect) {
        fireEffect = std::make_unique<FireEffect>();
        if (battle.effects) {
            fireEffect->windStrengthCode = battle.effects->windStrengthCode;
            fireEffect->windDirectionCode = battle.effects->windDirectionCode & 7;
        }
    }
    if (!fireEffect->program) return;
    TextureRef& noise = battle.view.fireNoise;
    if (!noise.texture) noise.load(kFireNoiseTexture, 1, 1, 1, false, 0.0f);
    if (noise.texture && fireEffect->noiseTexture != noise.texture) fireEffect->setNoiseTexture(noise.texture);
}

}  // namespace

void Battle::drawScenePass(int32_t pass, Widget*) {
    if (pass < 0 || pass > 2 || !map) return;
    prepareFireEffect(*this);
    Camera* viewing = currentCamera();
    if (!viewing) return;
    currentStage = sceneShadowStage(pass);
    // The sky drew through its own camera; the colour passes draw through the
    // battle's (the shadow casters keep the light's matrices).
    if (pass != 1) viewing->applyProjection(true);
    // Houses choose what of them is drawn by the battle camera's distance on
    // the detail scale the other levels of detail use, in every pass.
    BuildingView houses;
    houses.cameraKnown = true;
    houses.eye = viewing->position;
    houses.detailScale = lodParameters[1] / std::max(0.01f, detailScale);
    setBuildingView(houses);
    const bool shadows = viewState.shadowsOn != 0;
    const ShadowPassFacts shadowFacts{pass == 1, shadowReachSq()};
    auto drawForces = [&](void (*hook)(Battle&, int32_t)) {
        if (hook) hook(*this, currentStage);
    };
    auto drawObstacles = [&](bool depth) {
        const Camera* camera = currentPassCamera();
        if (!camera || map->obstacles.empty()) return;
        std::vector<LinearObstacle*> pieces;
        pieces.reserve(map->obstacles.size());
        for (const auto& piece : map->obstacles) pieces.push_back(piece.get());
        drawLinearObstacles(pieces, depth, *camera, depth ? shadowReachSq() : 1e30f);
    };
    switch (pass) {
        case 0:
            drawObstacles(false);
            drawMinesAndIeds();
            drawBuildings();
            drawForces(battleForceDrawHooks.drawSoldiers);
            drawForces(battleForceDrawHooks.drawCrewWeapons);
            flushBatchedNodes();
            drawGrenadesAndSmallDebris();
            if (viewState.lights) viewState.lights->apply(false, -1, false);
            drawEffects();
            drawContactIcons(*this);
            drawProjectiles();
            drawTargetReferencePoints();
            map->drawMarkers();
            if (viewState.lights) viewState.lights->apply(true, -1, false);
            map->drawObjects(shadowFacts);
            flushBatchedNodes();
            break;
        case 1:
            map->drawObjects(shadowFacts);
            drawObstacles(true);
            drawRubble();
            drawForces(battleForceDrawHooks.drawVehicles);
            drawFlavorObjects();
            drawMinesAndIeds();
            drawForces(battleForceDrawHooks.drawSoldiers);
            drawForces(battleForceDrawHooks.drawCrewWeapons);
            drawBuildings();
            drawFortificationsAndTrenches();
            flushBatchedNodes();
            break;
        case 2:
            collectPointLights(*this);
            drawRubble();
            drawForces(battleForceDrawHooks.drawVehicles);
            drawFlavorObjects();
            drawBridges();
            drawFortificationsAndTrenches();
            if (shadows) {
                drawForces(battleForceDrawHooks.drawSoldiers);
                drawForces(battleForceDrawHooks.drawCrewWeapons);
            }
            flushBatchedNodes();
            break;
    }
    currentStage = 0;
}

void Battle::drawRubble() {
    const Camera& viewing = *currentCamera();
    drawCulledList(collapsedBuildings, viewing, currentStage, 1.69f, true);
    if (!structureEvents) return;
    // The piles and the falling wall pieces, culled as the other debris
    // objects; far piles lose their detail and the farthest are not drawn.
    const Camera* camera = currentPassCamera();
    if (!camera) return;
    const int32_t stage = currentStage;
    const float zoom = view.detailDistanceScale > 0.0f ? view.detailZoom / view.detailDistanceScale : 1.0f;
    drawRubbleField(structureEvents->rubble(), [&](const Vec3& centre, float radius) {
        const Vec3 d = centre - viewing.position;
        if (stage == 1 && d.dot(d) > shadowReachSq() * 1.21f) return RubbleDrawn::Hidden;
        if (classifySphereInView(Sphere(centre, radius), *camera) == 0) return RubbleDrawn::Hidden;
        return rubbleDrawnAt(d.length() * zoom);
    });
}

void Battle::drawMinesAndIeds() {
    // Mines and IEDs draw with their subsystem (they are not world objects yet).
}

void Battle::drawBuildings() {
    if (currentStage == 2) return;
    const Camera& viewing = *currentCamera();
    // Only this frame's opaque pass marks houses (a frame not drawn to the end
    // leaves none behind).
    if (currentStage == 0) seeThroughBuildings.clear();
    for (Building* b : standingBuildings) {
        if (!b || !passesSceneCull(*b, viewing, currentStage, 2.25f, false)) continue;
        b->draw(1.0f);
        // The opaque pass marks the houses to draw again faint after it.
        if (currentStage == 0 && b->seeThrough && !b->isRubble()) seeThroughBuildings.push_back(b);
    }
}

void Battle::queueSeeThroughObjects() { queueSeeThroughBuildings(seeThroughBuildings); }

void Battle::drawFortificationsAndTrenches() {
    // Fortifications and trenches draw with their subsystem (not world objects yet).
}

void Battle::drawBridges() { drawCulledList(bridges, *currentCamera(), currentStage, 4.0f, true); }

void Battle::drawEffects() {
    const Camera& viewing = *currentCamera();
    for (const auto& effect : view.explosionEffects)
        if (passesSceneCull(*effect, viewing, currentStage, 1.0f, false)) effect->draw(1.0f);
    // The markers over the fallen, which fade by their own age.
    for (CasualtyMarker* marker : casualtyMarkers)
        if (marker && passesSceneCull(*marker, viewing, currentStage, 1.0f, false)) marker->draw(1.0f);
    // Flames blend over what burns behind them.
    if (effects)
        for (const auto& fire : effects->fires)
            if (fire && passesSceneCull(*fire, viewing, currentStage, 1.0f, false)) queueTransparentObject(fire.get(), 1.0f);
    std::vector<AnimatedSprite*> vehicleFlames;
    showVehicleFlames(view.vehicleFlames, primaryVehicles, battleEnv().gameTime(),
                      effects ? effects->sheet(uint32_t(EffectSheet::Flame)) : nullptr, vehicleFlames);
    for (AnimatedSprite* flame : vehicleFlames)
        if (passesSceneCull(*flame, viewing, currentStage, 1.0f, false)) queueTransparentObject(flame, 1.0f);
    // The smoke and dust blend over all behind them; a puff draws only inside
    // its life window, and one only a side has seen made only on that side's screen.
    for (PuffSprite* puff : obscurants)
        if (puff && passesSceneCull(*puff, viewing, currentStage, 1.0f, false)) queueTransparentObject(puff, 1.0f);
}

void Battle::drawGrenadesAndSmallDebris() {
    // The replayed grenades come with the journal's playback of them.
    if (phaseRow().replayKind == 0) drawCulledList(thrownGrenades, *currentCamera(), currentStage, 1.0f, false);
    if (structureEvents) structureEvents->rubbleWorld().drawLaunched(battleEnv().localSide());
}

void Battle::drawProjectiles() {
    std::vector<Vec3>& lit = fireLitProjectiles();
    lit.clear();
    // A replay draws the images its records made in place of the projectiles
    // and grenades.
    if (phaseRow().replayKind != 0) {
        drawCulledList(replayImageObjects(*this), *currentCamera(), currentStage, 1.0f, false);
        return;
    }
    // The burning rounds are drawn last, together, through the fire effect.
    std::vector<Projectile*> burning;
    for (Projectile* p : projectiles) {
        if (!p || !passesSceneCull(*p, *currentCamera(), currentStage, 1.0f, false)) continue;
        if (burnsInFlight(*p)) burning.push_back(p);
        else p->draw(1.0f);
    }
    for (Projectile* p : burning) lit.push_back(p->position);
    FireEffect* fire = fireEffect && fireEffect->program ? fireEffect.get() : nullptr;
    if (!fire || (burning.empty() && fire->balls.empty())) {
        // Without the effect's program the flames still show, drawn plainly.
        for (Projectile* p : burning) p->draw(1.0f);
        return;
    }
    glCalls.useProgram(fire->program);
    fire->inUse = 1;
    fire->draw();
    for (Projectile* p : burning) p->draw(1.0f);
    fire->finishDraw();
    glCalls.useProgram(0);
    fire->inUse = 0;
}

void Battle::drawTargetReferencePoints() {
    const uint32_t local = battleEnv().localSide();
    const bool hideOthers = phaseRow().kind != 0 && !endOfBattleWindow;
    const Camera& viewing = *currentCamera();
    for (TrpMarker* marker : trpMarkers) {
        if (!marker || (hideOthers && marker->side != local)) continue;
        if (passesSceneCull(*marker, viewing, currentStage, 1.0f, true)) marker->draw(1.0f);
    }
}

// ---- Flavor objects ----

void Battle::dropFlavorCullingTree() {
    view.flavorCullingTree.reset();
    for (FlavorViewCache& cache : view.flavorCaches) cache.clear();
}

void Battle::drawFlavorObjects() {
    if (!view.flavorCullingTree)
        view.flavorCullingTree = std::make_unique<CullingNode>(flavorObjects, 30.0f, 4.0f);
    const Camera* viewing = currentCamera();
    const Camera* passCamera = currentPassCamera();
    if (!viewing || !passCamera) return;
    const bool casters = currentStage == 1;
    FlavorViewCache& cache = view.flavorCaches[casters ? 1 : 0];
    const uint32_t now = monotonicMs();
    if (cache.hit(*passCamera, now)) {
        for (FlavorObject* f : cache.objects) f->draw(1.0f);
        return;
    }
    const CullingNode& root = *view.flavorCullingTree;
    if (root.isEmpty()) return;
    std::vector<const CullingNode*> inside, partial;
    CullingNode::collect(root, false, *passCamera, inside, partial);
    if (inside.empty() && partial.empty()) return;
    cache.store(*passCamera, now);
    const float k = flavorRangeScale(view.detailZoom, view.detailDistanceScale);
    const float reachSq = shadowReachSq() * 1.44f;
    auto tooFarToCast = [&](const FlavorObject& f) {
        if (!casters) return false;
        const Vec3 d = f.position - viewing->position;
        return d.dot(d) > reachSq;
    };
    for (const CullingNode* leaf : inside)
        for (FlavorObject* f : leaf->objects)
            if (!tooFarToCast(*f) && f->drawIfVisible(k, 1.0f)) cache.objects.push_back(f);
    for (const CullingNode* leaf : partial)
        for (FlavorObject* f : leaf->objects) {
            if (tooFarToCast(*f) || classifySphereInView(f->bounds, *passCamera) == 0) continue;
            if (f->drawIfVisible(k, 1.0f)) cache.objects.push_back(f);
        }
}

// ---- Cameras ----

namespace {

void placeCameraAtView(Camera& camera, const Vec3& position, const Vec3& direction) {
    camera.setGroundClamp(nullptr, 1.0f, 0.0f);
    camera.position = position;
    camera.previousPosition = position;
    camera.setDirection(direction);
    camera.frustumValid = 0;
}

}  // namespace

void Battle::clampCamerasToGround() {
    if (!map) return;
    for (Camera* camera : {static_cast<Camera*>(&view.mainCamera), static_cast<Camera*>(&view.otherCamera)}) {
        const float h = std::clamp(camera->position.z - map->heightAt(camera->position.x, camera->position.y), 1.7f,
                                   2000.0f);
        camera->setGroundClamp(&map->ground(), h, 5.0f);
    }
}

void Battle::setupCameras(bool firstPlacement) {
    const uint32_t local = battleEnv().localSide() & 1u;
    placeCameraAtView(view.mainCamera, sideViews[local].point, sideViews[local].direction);
    placeCameraAtView(view.otherCamera, sideViews[local ^ 1u].point, sideViews[local ^ 1u].direction);
    clampCamerasToGround();
    view.mainCamera.setFovY(38.0f);
    view.otherCamera.setFovY(38.0f);
    if (map) {
        const float w = map->mapWidth, h = map->mapHeight;
        view.mapCamera.position = Vec3(w * 0.5f, h * 0.5f, 2000.0f);
        const Vec3 up(0, 1, 0);
        view.mapCamera.setDirection(Vec3(0, 0, -1), &up);
        const int32_t vw = gameScreen ? gameScreen->width : battleEnv().screenWidth();
        const int32_t vh = gameScreen ? gameScreen->height : battleEnv().screenHeight() - 155;
        view.mapCamera.fitToRegion(true, vw, vh, w, h);
    }
    view.mapCameraCopy.assign(view.mapCamera);
    view.current = &view.mainCamera;
    if (firstPlacement) view.initialFocusPending[0] = view.initialFocusPending[1] = 1;
}

void Battle::setupCameraBounds() {
    if (!map) return;
    AlignedBox box;
    map->boundingBox(box, 0.0f);
    view.mainCamera.setBounds(false, -150.0f, map->mapWidth + 150.0f, -150.0f, map->mapHeight + 150.0f, 1.7f,
                              (box.maxZ - box.minZ) + 9999.0f);
    if (view.mapCamera.nearDistance != 20.0f || view.mapCamera.farDistance != 3000.0f) {
        view.mapCamera.nearDistance = 20.0f;
        view.mapCamera.farDistance = 3000.0f;
    }
    clampCamerasToGround();
    if (renderHost && renderHost->drawingFrame()) view.mainCamera.applyProjection(true);
}

void Battle::placeMainCamera(const Vec3& position, const Vec3& direction) {
    placeCameraAtView(view.mainCamera, position, direction);
    clampCamerasToGround();
}
