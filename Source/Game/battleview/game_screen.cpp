#include "battleview/game_screen.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "battle/battle.h"
#include "battle/view/battle_view_contacts.h"
#include "battle/fog/fog_of_war.h"
#include "soldiers/soldier.h"
#include "vehicles/vehicle.h"
#include "battle/phase_table.h"
#include "battleview/camera/camera_control.h"
#include "core/io/stream.h"
#include "core/time/clock.h"
#include "engine/effects/bump_map_effect.h"
#include "engine/effects/precipitation_effect.h"
#include "engine/effects/water_effect.h"
#include "engine/images/font.h"
#include "engine/render/blur_target.h"
#include "engine/render/light_state.h"
#include "engine/render/render_state.h"
#include "engine/render/shadow_map.h"
#include "engine/render/transparency_list.h"
#include "battleview/markers/unit_markers.h"
#include "battleview/overlays/order_overlays.h"
#include "battleview/overlays/unit_path.h"
#include "units/team/team.h"
#include "units/unit.h"
#include "vehicles/types/vehicle_type.h"
#include "engine/world/camera.h"
#include "engine/world/view_state.h"
#include "journal/battle_environment.h"
#include "map/battle_map.h"
#include "map/scene_passes.h"
#include "map/sky/sky_box.h"

GameScreenHost gameScreenHost;

namespace {

// The sky's light as the water and the weather take it.
EffectSkyLight gameScreenSkyLight(const SkyBox* sky) {
    EffectSkyLight light;
    if (!sky) return light;
    light.present = true;
    light.sceneLight = sky->sceneLight;
    if (!sky->lightDirection(light.lightDirection)) light.lightDirection = Vec3(0.0f, 0.0f, 100000.0f);
    return light;
}

// The ground's effects after its patches: the water, then the rain or snow.
void drawBattleGroundEffects(Terrain&, const Camera& camera) {
    const SkyBox* sky = battleInstance ? battleInstance->sky.get() : nullptr;
    const EffectSkyLight light = gameScreenSkyLight(sky);
    const uint32_t replayKind = battleInstance ? uint32_t(battleInstance->phaseRow().replayKind) : 0;
    drawWaterPass(&camera, light, currentCloudCover, replayKind);
    drawPrecipitationPass(&camera, light);
}

// A unit's marker floats this far above the middle of its men before it is
// raised clear of the trees.
constexpr float kMarkerHeightAboveMen = 2.6f;

// Haze colours the fog of the fog classes 0 to 2; the others are grey.
bool fogClassHasHaze(uint32_t fogClass) { return fogClass <= 2; }

}  // namespace

std::vector<std::string> splitChatLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        const std::string rest = text.substr(at);
        std::string line;
        if (rest.size() < 31) {
            line = rest;
        } else {
            size_t cut = 0;
            for (size_t i = 29; i >= 1; --i)
                if (rest[i] == ' ' || rest[i] == '-') {
                    cut = i + 1;
                    break;
                }
            line = rest.substr(0, cut ? cut : 30);
        }
        at += line.size();
        lines.push_back(lines.empty() ? line : " " + line);
    }
    return lines;
}

float forceStripRise(float vehicleHeight, float zoomedDistance) {
    const float h0 = vehicleHeight > 0.0f ? std::max(vehicleHeight, 2.8f) : 1.5f;
    return h0 + (18.0f - h0) * std::min(zoomedDistance / 300.0f, 1.0f);
}

int32_t clampForceStripX(int32_t x, int32_t size, int32_t width) {
    if (x < size / 2) return size / 2;
    if (x >= width - size / 2) return width - size / 2 - 1;
    return x;
}

int32_t forceStripEntryAt(const std::vector<ForceStripEntry>& strip, int32_t x) {
    int32_t best = -1, bestDistance = 0;
    for (size_t i = 0; i < strip.size(); ++i) {
        const int32_t d = std::abs(strip[i].screenX - x);
        if (best < 0 || d < bestDistance) {
            best = int32_t(i);
            bestDistance = d;
        }
    }
    return best >= 0 && bestDistance < 16 ? best : -1;
}

std::vector<ForceMember*> collectForceStripMembers(Battle& b) {
    std::vector<ForceMember*> members;
    const auto add = [&members](ForceMember* m) {
        if (m && std::find(members.begin(), members.end(), m) == members.end()) members.push_back(m);
    };
    for (Soldier* s : b.primarySoldiers) {
        if (!s || !isVisibleToViewingSide(b, *s)) continue;
        Unit* unit = s->unit();
        if (unit && unit->isActive()) add(unit);
    }
    for (Vehicle* v : b.primaryVehicles) {
        if (!v || !isVisibleToViewingSide(b, *v)) continue;
        if (v->ownerUnit) add(v->ownerUnit);
        else add(v);
    }
    return members;
}

int32_t forceStripIconSize(float d) {
    if (d <= 30.0f) return 16;
    if (d >= 800.0f) return 4;
    return int32_t((800.0f - d) * 0.015584416f + 4.0f);
}

float flashStrengthAt(float intensity, float d) {
    return d <= 2.5f ? intensity : intensity * std::pow(2.5f / d, 1.5f);
}

void drawHudText(int32_t x, int32_t y, const std::string& text, int32_t fontSlot, const float* rgb) {
    Font* font = uiHooks.font ? uiHooks.font(fontSlot) : nullptr;
    if (font && !text.empty()) font->drawText(x, y, text, 0, rgb, 1.0f);
}

std::string formatBattleClock(int32_t seconds) {
    const int32_t s = std::abs(seconds);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", s / 3600, (s / 60) % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%02d:%02d", s / 60, s % 60);
    return text;
}

GameScreen::GameScreen(Widget* parent, int x_, int y_, int width_, int height_)
    : Widget(parent, x_, y_, width_, height_, true, false, true) {
    // The mission's rain or snow falls around the camera.
    if (battleInstance) {
        const BattleWeatherView& w = battleInstance->view.weather;
        createPrecipitationEffect(w.rainLevel, w.snowLevel, w.windStrength, w.windDirection, currentWaterLevel);
    }
    Terrain::drawEffectsHook = drawBattleGroundEffects;
    // The shadow map's targets, when the shadows are wanted and the driver can
    // make them; without shadows no targets kept from an earlier screen stay held.
    if (viewState.shadowMap && !viewState.shadowMap->created) {
        if (battleEnv().shadowsSwitch())
            viewState.shadowMap->createTargets();
        else
            viewState.shadowMap->dropKeptTargets();
    }
}

GameScreen::~GameScreen() {
    if (Terrain::drawEffectsHook == drawBattleGroundEffects) Terrain::drawEffectsHook = nullptr;
    if (gameScreenHost.setLensFlareTarget) gameScreenHost.setLensFlareTarget(nullptr);
    // The next battle's screen takes the same targets again.
    if (viewState.shadowMap) viewState.shadowMap->setTargetsAside();
    blurTarget.reset();
    precipitationEffect.reset();
}

void GameScreen::drawScenePass(int pass) {
    if (battleInstance) battleInstance->drawScenePass(pass, this);
}

void GameScreen::applyFog(bool reduced) {
    Battle* b = battleInstance;
    Camera* c = b ? b->currentCamera() : nullptr;
    if (!b || !c) return;
    const BattleWeatherView& w = b->view.weather;
    if (w.fogClass == 0) return;
    const float light = 0.75f * w.ambientLight + 0.25f;
    float rgb[3] = {0.65f, 0.65f, 0.65f};
    if (fogClassHasHaze(w.fogClass)) {
        rgb[0] = 0.78f;
        rgb[1] = 0.66f;
        rgb[2] = 0.49f;
    }
    for (float& v : rgb) v *= light;
    const float ground = b->map ? b->map->heightAt(c->position.x, c->position.y) : 0.0f;
    const double f = std::max(0.0, double(c->position.z - ground) / 400.0);
    const double d = (10.0 * f + 1.0) * double(w.visibilityMetres);
    if (d > 19999.0) {
        disableFog();
        return;
    }
    double density = std::exp(-0.00103 * d) * 1.08e-6;
    if (reduced) density *= 0.001;
    setExponentialFog(rgb, false, float(density * double(c->farDistance)));
}

void GameScreen::draw() {
    Battle* b = battleInstance;
    Camera* camera = b ? b->currentCamera() : nullptr;
    if (!b || !camera || !b->map) return;
    begin3D();
    // With the blur on, the scene goes into its target and comes out blurred.
    if (blurTarget) blurTarget->beginCapture();
    const bool shaken = b->view.cameraShake.apply(*camera, b->map->heightAt(camera->position.x, camera->position.y) + 0.75f);
    b->updateCameraDistances();
    camera->applyProjection(true);
    camera->updateFrustum();
    viewState.camera = camera;
    renderScenePasses(this, b->shadowsEnabled != 0, camera, b->sky.get(), b->map);
    b->queueSeeThroughObjects();
    drawTransparencyList();
    disableFog();
    buildForceStrip();
    drawOrderPaths();
    drawUnitMarkers();
    if (gameScreenHost.setLensFlareTarget) gameScreenHost.setLensFlareTarget(this);
    if (shaken) b->view.cameraShake.restore();
    if (blurTarget) blurTarget->draw();
    compassDegrees = camera->heading() * 57.29578f;
    // The flash fades by 0.992 per millisecond of frame time.
    flash *= std::pow(0.992f, float(std::min<uint32_t>(cameraInput().frameDeltaMs(), 1000)));
    if (flash < 0.004f) flash = 0.0f;
    drawOverlay();
    // The window projection and the shader effects renew their once-per-frame caches by it.
    ++viewDrawCounter;
    ++framesDrawn;
}

void GameScreen::drawOrderPaths() {
    // The notes are the frame's own: a frame whose overlay drew none of them
    // must not hand them on to the next.
    hud.waypointNotes.clear();
    if (!gameScreenHost.pathUnit) return;
    if (!pathOverlay) pathOverlay = std::make_unique<UnitPathOverlay>();
    if (!orderOverlays) orderOverlays = std::make_unique<OrderOverlayLayer>();
    pathOverlay->recycle();
    orderOverlays->recycle();
    orderLinesDrawn = 0;
    Battle* b = battleInstance;
    orderOverlays->ground = b && b->map ? &b->map->ground() : nullptr;
    int32_t selectedWaypoint = -1;
    Unit* unit = gameScreenHost.pathUnit(&selectedWaypoint);
    if (!unit) return;
    pathOverlay->build(*unit, true, selectedWaypoint, true);
    // The selected unit's waypoints tell their pause, time limit and notes
    // 15 pixels above each leg's end.
    if (Camera* camera = b ? b->currentCamera() : nullptr)
        for (uint32_t i = 0; i < pathOverlay->legCount(); ++i) {
            const PathBeam& leg = pathOverlay->leg(i);
            if (!leg.unitSelected || (!leg.pauseMs && !leg.timeLimitMs && !leg.noteFlags)) continue;
            int32_t sx = 0, sy = 0;
            if (camera->worldToWindow(width, height, leg.end, sx, sy, false))
                hud.waypointNotes.push_back(makeWaypointNote(leg.pauseMs, leg.timeLimitMs, leg.noteFlags, sx, sy + 15));
        }
    orderOverlays->buildForUnit(*unit, true);
    orderLinesDrawn = orderOverlays->beamsInUse().size();
    Vec3 pointer;
    if (b && b->map && gameScreenHost.targetPointer && gameScreenHost.targetPointer(pointer)) {
        // The preview follows the ground: the view from the unit's eyes to a
        // point counts as clear while the terrain does not cut the line.
        const BattleMap* map = b->map;
        orderOverlays->addSightPreview(*unit, &pointer, [map](const Vec3& from, int32_t eye, const Vec3& to) {
            const Vec3 eyePoint(from.x, from.y, from.z + eyeHeightOfClass(eye));
            const Vec3 aim(to.x, to.y, to.z + 0.35f);
            Vec3 hit;
            return !map->intersectSegment(Line::fromPoints(eyePoint, aim), hit, false);
        });
    }
    if (!pathOverlay->legCount() && orderOverlays->beamsInUse().empty() && orderOverlays->sectors().empty()) return;
    // The shadowed scene may end inside the bump-mapping program; the overlays
    // draw with the fixed pipeline, unlit, in their own colours.
    if (bumpMapEffect && bumpMapEffect->inUse) {
        bumpMapEffect->resetState();
        bumpMapEffect->inUse = 0;
    }
    glCalls.useProgram(0);
    const bool lit = lightingEnabled != 0;
    setLightingEnabled(false);
    drawTransparencyList();
    setLightingEnabled(lit);
}

void GameScreen::buildForceStrip() {
    forceStrip.clear();
    Battle* b = battleInstance;
    Camera* camera = b ? b->currentCamera() : nullptr;
    if (!b || !camera) return;
    const float zoom = std::max(cameraZoomFactor(), 0.01f);
    for (ForceMember* m : collectForceStripMembers(*b)) {
        ForceStripEntry e;
        e.member = m;
        Vec3 p;
        m->position(p, false);
        e.ownHeight = p.z;
        const float d = (p - camera->position).length();
        float vehicleHeight = 0.0f;
        if (Vehicle* v = m->asVehicle() ? m->asVehicle() : m->vehicleAboard())
            vehicleHeight = std::max(vehicleTypeRow(v->typeRow()).height, 0.01f);
        p.z += forceStripRise(vehicleHeight, d / zoom);
        e.point = p;
        e.size = forceStripIconSize(d);
        int32_t sx = 0, sy = 0;
        if (!camera->worldToWindow(width, height, p, sx, sy, false)) sx = -1;
        e.screenX = clampForceStripX(sx, e.size, width);
        forceStrip.push_back(e);
    }
}

WorldObject* GameScreen::clickObjectOfMarker(Marker3D* marker) {
    Unit* unit = marker && marker->target ? marker->target->asUnit() : nullptr;
    if (!unit) return marker;
    // A team's marker is a click on the team: its leader stands for it. A
    // squad's marker stands for the squad that gives its teams their orders:
    // the marker itself takes the click and hands it to the squad.
    if (unit->asTeam()) return unit->leaderSoldier(true);
    return marker;
}

void GameScreen::drawUnitMarkers() {
    Battle* b = battleInstance;
    Camera* camera = b ? b->currentCamera() : nullptr;
    if (!b || !camera || !gameScreenHost.markerView) return;
    if (!unitMarkers) unitMarkers = std::make_unique<UnitMarkerLayer>();
    UnitMarkerView view;
    if (!gameScreenHost.markerView(view)) {
        unitMarkers->build({}, view, *camera, width, height, b->map, nullptr);
        return;
    }
    // One marker over each unit of the strip (a squad's teams show as their
    // squad), floating over the middle of its men.
    std::vector<UnitMarkerEntry> entries;
    entries.reserve(forceStrip.size());
    for (const ForceStripEntry& strip : forceStrip) {
        Unit* unit = strip.member ? strip.member->asUnit() : nullptr;
        if (!unit) continue;
        UnitMarkerEntry e;
        e.member = unit;
        Vec3 centre;
        unit->centroid(centre);
        e.ownHeight = centre.z;
        e.point = Vec3(centre.x, centre.y, centre.z + kMarkerHeightAboveMen);
        e.intact = unit->isIntact(true);
        entries.push_back(e);
    }
    const bool lit = lightingEnabled != 0;
    setLightingEnabled(false);
    unitMarkers->build(entries, view, *camera, width, height, b->map, nullptr);
    // The selected own unit that waits to start shows its delay as a pause
    // note 30 pixels below its marker.
    const Unit* waiting = view.selection && view.selection->memberKind == ForceMemberKind::Unit
                              ? static_cast<const Unit*>(view.selection)
                              : nullptr;
    if (waiting && waiting->tag.side == view.localSide && waiting->isIntact(true) && waiting->startDelay() != 0)
        for (const UnitMarkerLayer::ScreenPoint& p : unitMarkers->screenPoints)
            if (p.member == waiting)
                hud.waypointNotes.push_back(
                    makeWaypointNote(waiting->startDelay(), 0, 0, int32_t(p.sx), int32_t(p.sy - 30.0f)));
    drawTransparencyList();
    setLightingEnabled(lit);
}

void GameScreen::drawOverlay() {
    begin2D();
    // The shadowed scene ends inside the bump-mapping program; the head-up
    // display draws with the fixed pipeline.
    if (bumpMapEffect && bumpMapEffect->inUse) {
        bumpMapEffect->resetState();
        bumpMapEffect->inUse = 0;
    }
    glCalls.useProgram(0);
    // The head-up display is drawn unlit; lighting and texturing are left as
    // they were (the next frame's ground is built on what the scene left).
    const bool lit = lightingEnabled != 0, textured = texture2DEnabled != 0;
    setLightingEnabled(false);
    drawHud();
    setLightingEnabled(lit);
    setTexture2D(textured);
}

void GameScreen::drawHud() { drawHudOverlay(*this, monotonicMs()); }

void GameScreen::showPauseRequestStatus(const std::string& text, bool askedByUs) {
    showStatusLine(text);
    if (Battle* b = battleInstance) {
        b->resumePending = 0;
        b->awaitingPeer = askedByUs ? 1 : 0;
        b->pauseState.pauseAnswer = 0;
    }
}

void GameScreen::showBriefText(const std::string& text) {
    briefText = text;
    briefTimer.set(kBriefTextMs, monotonicMs());
}

std::string GameScreen::visibleBriefText(uint32_t nowMs) const {
    return briefTimer.expired(nowMs) ? std::string() : briefText;
}

void GameScreen::showStatusLine(const std::string& text) {
    statusText = text;
    statusTimer.set(kStatusTextMs, monotonicMs());
}

void GameScreen::resetMouseTexts() {
    mouseTextIndex = secondMouseTextIndex = kNoMouseText;
    hoverDistance = -1.0f;
}

void GameScreen::addPlayerMessage(bool fromPeer, Stream& stream) {
    std::string text;
    if (!stream.readString(text)) return;
    addPlayerMessageText(fromPeer, text, monotonicMs());
}

void GameScreen::addPlayerMessageText(bool fromPeer, const std::string& text, uint32_t nowMs) {
    if (text.empty()) return;
    const std::vector<std::string> lines = splitChatLines(text);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        playerMessages.push_front(PlayerMessage{uint8_t(fromPeer ? 1 : 0), nowMs, *it});
    while (playerMessages.size() > kMaxPlayerMessages) playerMessages.pop_back();
    if (fromPeer && gameScreenHost.playMusicCue) gameScreenHost.playMusicCue(8, 1.0f);
}

void GameScreen::addFlash(const Vec3& point, float intensity, float radius) {
    const Camera* c = battleInstance ? battleInstance->currentCamera() : nullptr;
    if (!c) return;
    if (classifySphereInView(Sphere(point, radius), *c) == 0) return;
    const float d = std::max(0.0f, (point - c->position).length() - radius);
    flash = std::max(flash, flashStrengthAt(intensity, d));
}

void GameScreen::mouseEvent(int code, int mx, int my, int) {
    Battle* b = battleInstance;
    if (!b || b->appliedPauseMode == 3) return;
    MousePick pick;
    pick.code = code;
    pick.x = mx;
    pick.y = my;
    pick.shift = gameScreenHost.shiftHeld && gameScreenHost.shiftHeld() ? 1 : 0;
    pick.control = gameScreenHost.controlHeld && gameScreenHost.controlHeld() ? 1 : 0;
    pointerX = mx;
    pointerY = my;
    Camera* camera = b->currentCamera();
    // A left press on the strip along the top edge is a click on the member
    // whose icon lies nearest, when one lies within 16 pixels.
    if (code == 2 && my >= height - 16) {
        const int32_t at = forceStripEntryAt(forceStrip, mx);
        if (at >= 0) {
            ForceMember* member = forceStrip[size_t(at)].member;
            WorldObject* object = member->worldObject();
            if (!object && unitMarkers)
                for (Marker3D* m : unitMarkers->markers())
                    if (m->target == member) object = clickObjectOfMarker(m);
            member->position(pick.point, false);
            pick.pointFound = 1;
            pick.onMap = b->map && pick.point.x >= 0 && pick.point.y >= 0 && pick.point.x < b->map->mapWidth &&
                         pick.point.y < b->map->mapHeight;
            pick.object = object;
            resetMouseTexts();
            if (gameScreenHost.handleBattleMouse) gameScreenHost.handleBattleMouse(pick);
            return;
        }
    }
    const bool pickedMove = code == 0 && gameScreenHost.pointOrderMode && gameScreenHost.pointOrderMode();
    if (code != 1 && camera && b->map && (code == 2 || code == 3 || code == 4 || code == 5 || pickedMove)) {
        // The ground under the pointer: the pick ray against the terrain, else
        // the plane of the terrain's base.
        // The pickable objects: the soldiers and vehicles in play that the
        // player's side knows of.
        std::vector<WorldObject*> candidates;
        candidates.reserve(b->primarySoldiers.size() + b->primaryVehicles.size());
        for (Soldier* s : b->primarySoldiers)
            if (isVisibleToViewingSide(*b, *s)) candidates.push_back(s);
        for (Vehicle* v : b->primaryVehicles)
            if (isVisibleToViewingSide(*b, *v)) candidates.push_back(v);
        // The markers of the last frame (only of what the side knows of).
        if (unitMarkers)
            for (Marker3D* m : unitMarkers->markers()) candidates.push_back(m);
        // And the contact icons the last frame showed: a click on one passes on
        // as the application's ground command at the contact.
        for (WorldObject* icon : shownContactIcons(*b)) candidates.push_back(icon);
        Line ray;
        WorldObject* object = pickObjectAt(this, false, mx, my, camera, candidates, &ray, nullptr);
        if (auto* marker = dynamic_cast<Marker3D*>(object)) object = clickObjectOfMarker(marker);
        Vec3 hit;
        if (b->map->intersectSegment(ray, hit, false)) {
            pick.point = hit;
            pick.pointFound = 1;
        }
        pick.object = object;
        pick.onMap = pick.pointFound && hit.x >= 0 && hit.y >= 0 && hit.x < b->map->mapWidth && hit.y < b->map->mapHeight;
    }
    resetMouseTexts();
    if (gameScreenHost.handleBattleMouse) gameScreenHost.handleBattleMouse(pick);
}
