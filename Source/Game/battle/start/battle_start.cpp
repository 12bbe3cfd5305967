// The battle's start: the game-clock timers armed with their periods, the
// starting views of both sides, the battle clock against the mission, and the
// two start operations that turn a constructed battle into a running one.
#include <cmath>

#include "battle/battle.h"
#include "battle/battle_effects.h"
#include "battle/battle_sound.h"
#include "battle/phase_table.h"
#include "battle/start/map_label_lift.h"
#include "engine/world/camera.h"
#include "journal/battle_environment.h"

namespace {

// A timer whose next period starts at `start`.
void armTimerFrom(PeriodicTimer& t, uint32_t periodMs, uint32_t start) {
    t.enabled = 1;
    t.periodMs = periodMs;
    t.startMs = start;
    t.dueMs = start + t.scaledPeriod();
}

}  // namespace

void Battle::armGameClockTimers() {
    const uint32_t now = battleEnv().gameTime();
    // Formations and reinforcements start at a random point of their period, so
    // that the work of many battles' timers does not fall on one frame.
    armTimerFrom(formationTimer, 15000, now - uint32_t(random.fraction() * 15000.0f));
    armTimerFrom(reinforcementTimer, 5000, now - uint32_t(random.fraction() * 5000.0f));
    armTimerFrom(missionTimer, 2500, now);
    armTimerFrom(sightCacheTimer, 60000, now);
    armTimerFrom(mapCacheTimer, 120000, now);
    gameClockTimersArmed = true;
}

void Battle::setSideViews(const float views[12]) {
    for (uint32_t side = 0; side < 2; ++side) {
        const float* v = views + 6 * side;
        const Vec3 point(v[0], v[1], v[2]);
        const Vec3 direction = Vec3(v[3], v[4], v[5]) - point;
        // A view that names no direction (a map saved without views) keeps the default.
        if (!(direction.length() > 1e-3f) || !std::isfinite(direction.length())) continue;
        sideViews[side].point = point;
        sideViews[side].direction = direction * (1.0f / direction.length());
    }
}

BattleClockReading Battle::gameClock() const {
    const uint32_t now = battleEnv().gameTime();
    const bool setUp = phaseRow().kind == 1;
    BattleClockReading r;
    r.elapsedSec = setUp ? 0 : now / 1000;
    const uint32_t startMinutes = uint32_t(std::max(mission.timeOfDayMinutes, 0));
    r.timeOfDaySec = startMinutes * 60 + r.elapsedSec;
    r.timeOfDayMs = startMinutes * 60000 + (setUp ? 0 : now);
    r.leftSec = mission.lengthMinutes * 60 - int32_t(r.elapsedSec);
    r.leftWithExtraSec = mission.extraTimeMinutes * 60 + r.leftSec;
    return r;
}

void Battle::startFromScenario(bool focusOwnUnits) {
    liftBattleMapLabels(*this);
    finishLoading(true, focusOwnUnits);
}

void Battle::finishLoading(bool fresh, bool focusOwnUnits) {
    BattleEnvironment& env = battleEnv();
    const uint32_t wall = env.wallClock();
    viewTimerA.restartAt(wall);
    viewTimerB.restartAt(wall);
    // A saved battle goes on with the timers, wind and views it was saved with.
    if (fresh || !gameClockTimersArmed) armGameClockTimers();
    detailScale = 0.6f;
    if (!screenRoot) buildScreen(nullptr);
    if (fresh) {
        if (effects) effects->setMissionWind(mission.windStrength, mission.windDirection);
        intelligenceSide = mission.intelligenceSide <= 2 ? mission.intelligenceSide : 2;
        // Each side starts at the view its scenario gives it.
        setupCameras(focusOwnUnits);
    } else {
        PerspectiveCamera savedMain, savedOther;
        savedMain.assign(view.mainCamera);
        savedOther.assign(view.otherCamera);
        Camera* const savedCurrent = view.current;
        setupCameras(false);
        view.mainCamera.assign(savedMain);
        view.otherCamera.assign(savedOther);
        view.current = savedCurrent;
    }
    setupCameraBounds();
    if (phase == kStartPlaceholderRow) {
        phase = chooseStartRow();
        if (env.playMode() == 4 && env.hasHostConnection()) networkStartPending = 1;
        enterPhase(false);
    } else {
        enterPhase(true);
    }
    refreshTerrainTint();
    if (fresh) settleSoldiers();
    if (sound) sound->startAmbience();
}
