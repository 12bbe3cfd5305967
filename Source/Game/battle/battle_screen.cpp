// The battle screen and its support panel hooks, the projectile spawn with the
// dispersal of submunitions, and the operations the game application calls.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "battle/battle.h"
#include "battle/phase_table.h"
#include "battle/services/battle_player_hook.h"
#include "journal/battle_environment.h"
#include "ui/widget.h"
#include "weapons/penetration.h"
#include "weapons/projectile.h"

// The HUD strip is 1024 pixels wide and 164 high; the view starts under its
// 155-pixel body.
BattleScreenLayout battleScreenLayout(int width, int height) {
    BattleScreenLayout l{};
    // The margin on each side of the centred strip. At a width of 1280 it is 128, so the strip
    // covers x 128 to 1151 and the right filler starts at 1152.
    const int m = (width - 1024) / 2;
    l.gameScreen = {0, 155, width, height - 155};
    // At 1023, 1024 and 1025 the integer division makes the margin 0, so fillers would have no
    // width and none are asked for.
    l.fillers = width != 1023 && width != 1024 && width != 1025;
    l.leftFiller = {0, 0, m, 155};
    l.rightFiller = {width - m, 0, m, 155};
    l.hudStrip = {m, 0, 1024, 164};
    return l;
}

// Builds the widget tree under a root that starts hidden. Where a screen hook is not set, a plain
// widget takes the place of the game screen or panel, so the later code can use these pointers
// either way.
void Battle::buildScreen(Widget* parent) {
    const int width = battleEnv().screenWidth();
    const int height = battleEnv().screenHeight();
    const BattleScreenLayout l = battleScreenLayout(width, height);
    screenRoot = new Widget(parent, 0, 0, -1, -1, false, true, false);
    screenRoot->setVisible(false);
    const ScreenRect& g = l.gameScreen;
    gameScreen = battleScreenHooks.makeGameScreen
                     ? battleScreenHooks.makeGameScreen(screenRoot, g.x, g.y, g.width, g.height)
                     : new Widget(screenRoot, g.x, g.y, g.width, g.height, false, false, false);
    if (l.fillers)
        for (const ScreenRect& r : {l.leftFiller, l.rightFiller}) {
            Widget* filler = new Widget(screenRoot, r.x, r.y, r.width, r.height, false, true, false);
            filler->setFillBackground(true);
        }
    const ScreenRect& h = l.hudStrip;
    hudStrip = new Widget(screenRoot, h.x, h.y, h.width, h.height, false, true, false);
    // The position in this array is the index handed to makePanel, so the order is part of the
    // agreement with the hook: 0 is the unit view and 3 the support panel.
    Widget** panels[4] = {&unitViewPanel, &soldierViewPanel, &controlPanel, &supportPanel};
    for (int i = 0; i < 4; ++i)
        *panels[i] = battleScreenHooks.makePanel ? battleScreenHooks.makePanel(i, hudStrip)
                                                 : new Widget(hudStrip, 0, 0, -1, -1, false, true, false);
    supportPanel->setVisible(false);
    if (battleEnv().playMode() == 4 && battleScreenHooks.makeChatEntryWindow)
        chatEntryWindow = battleScreenHooks.makeChatEntryWindow(gameScreen);
}

// Opens the panel over a disabled battle screen. closeSupportPanel enables the same four widgets
// again, so the two lists must stay alike.
void Battle::openSupportPanel(uint32_t command) {
    if (endOfBattleWindow || !screenRoot) return;
    for (Widget* w : {gameScreen, unitViewPanel, soldierViewPanel, controlPanel})
        if (w) w->setEnabled(false);
    // The tab window is made hidden and stays so while the roster window is up;
    // closeSupportDialogs shows it.
    if (battleScreenHooks.makeSupportTabWindow) {
        supportTabWindow = battleScreenHooks.makeSupportTabWindow(screenRoot);
        if (supportTabWindow) supportTabWindow->setVisible(false);
    }
    // Command 72 gives mode 0, 73 gives 1, and anything else, 74 included, gives 2.
    const uint32_t mode = command == 72 ? 0 : command == 73 ? 1 : 2;
    if (supportPanel) {
        if (battleScreenHooks.setSupportPanelMode) battleScreenHooks.setSupportPanelMode(supportPanel, mode);
        supportPanel->setVisible(true);
        supportPanel->setEnabled(true);
    }
    if (battleScreenHooks.makeSupportRosterWindow)
        supportRosterWindow = battleScreenHooks.makeSupportRosterWindow(screenRoot, command == 72, command == 74);
}

// Ends the roster step but leaves the panel open. The roster pointer is cleared so that
// closeSupportPanel does not close the same window a second time.
void Battle::closeSupportDialogs() {
    if (supportRosterWindow) supportRosterWindow->close();
    supportRosterWindow = nullptr;
    if (supportTabWindow) supportTabWindow->setVisible(true);
}

void Battle::closeSupportPanel() {
    // Besides making a second close harmless, this guarantees that supportPanel is not null below.
    if (!isSupportPanelOpen()) return;
    for (Widget* w : {gameScreen, unitViewPanel, soldierViewPanel, controlPanel})
        if (w) w->setEnabled(true);
    supportPanel->setVisible(false);
    if (supportRosterWindow) supportRosterWindow->close();
    if (supportTabWindow) supportTabWindow->close();
    supportRosterWindow = supportTabWindow = nullptr;
    battleEnv().setInteractionMode(0);
}

// No separate flag is kept: the panel's own visibility is the open state, which is why buildScreen
// hides it at the start.
bool Battle::isSupportPanelOpen() const { return supportPanel && supportPanel->isShown(); }

bool Battle::closeSupportPanelIfOpen() {
    if (!isSupportPanelOpen()) return false;
    closeSupportPanel();
    return true;
}

// ---- Projectile spawn ----


bool Battle::spawnProjectile(uint32_t ammunitionType, const Vec3& position, const Vec3& velocity,
                             WorldObject* target, uint8_t flag, Soldier* firer, uint32_t nation, float spread,
                             float fuse) {
    // Without the table hook or a row for the type nothing is launched and the caller gets false.
    const AmmunitionRow* row = ammunitionRow ? ammunitionRow(ammunitionType) : nullptr;
    if (!row) return false;
    // Anything but a carrier is launched as a single projectile. A carrier is never launched
    // itself: its submunitions start at once, and its own flag, spread and fuse go unused.
    if (projectileKindOf(*row).penetratorType != kPenetratorCarrier) {
        Projectile* p = projectilePool->create();
        p->launch(ammunitionType, position, velocity, target, flag, firer, nation, spread, fuse);
        projectiles.push_back(p);
        return true;
    }
    // A carrier's submunition type and count stand in its motor columns.
    const uint32_t subType = row->motorStartMs, subCount = row->motorEndMs;
    // A carrier whose submunitions lead back to itself would disperse for ever.
    if (std::find(dispersing.begin(), dispersing.end(), ammunitionType) != dispersing.end()) return false;
    const AmmunitionRow* sub = ammunitionRow(subType);
    if (!sub) return false;
    const ProjectileKind& subKind = projectileKindOf(*sub);
    // The recursive call would refuse this type too, but checking here stops before any random
    // number is drawn.
    if (subKind.penetratorType == kPenetratorCarrier &&
        std::find(dispersing.begin(), dispersing.end(), subType) != dispersing.end())
        return false;
    // One random point within 40 units, level with the carrier, serves as the start of all its
    // submunitions. Fractions of 0.25 and 0.5 give a quarter turn and a distance of 20, so the
    // centre moves by about (0, 20, 0).
    const double a = double(random.fraction()) * 2.0 * M_PI;
    const double d = double(random.fraction()) * 40.0;
    const Vec3 centre = position + Vec3(float(std::cos(a) * d), float(std::sin(a) * d), 0.0f);
    const float subFuse = subKind.burstMode == 3 ? subKind.airBurstHeight : 0.0f;
    // Holds the carriers on the current call path only. If A releases B and B releases A, the
    // inner call finds A here and refuses. The entry must come off again before returning, or
    // later rounds of this type would be refused.
    dispersing.push_back(ammunitionType);
    bool ok = true;
    // The first failed spawn ends the loop and makes the result false, but submunitions already
    // launched stay in flight. A count of zero launches nothing and still returns true.
    for (uint32_t i = 0; i < subCount && ok; ++i) {
        // A speed from 7 up to 37; a fraction of 0.5 gives 22.
        const float s = float(7.0 + double(random.fraction()) * 30.0);
        Vec3 dir(float(double(random.fraction()) * 2.0 - 1.0), float(double(random.fraction()) * 2.0 - 1.0),
                 float(double(random.fraction()) * 2.0 - 1.0));
        const float len = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
        // Scales the random direction to the chosen speed: a length of 0.5 at speed 22 is
        // multiplied by 44. A zero vector cannot be scaled, so it becomes a move along x.
        const Vec3 v = len == 0.0f ? Vec3(s, 0, 0) : dir * (s / len);
        // The carrier's velocity is added, so the cluster keeps travelling with it while it
        // spreads. A submunition that is itself a carrier disperses in turn through this call.
        ok = spawnProjectile(subType, centre, v + velocity, target, 0, firer, nation, 0.0f, subFuse);
    }
    dispersing.pop_back();
    return ok;
}

// ---- Operations of the battle view, the pause handshake and the battle start
// that the game application calls; they come with those parts of the battle. ----

bool Battle::handleMiscKey(int32_t key, bool numpad, bool) {
    // The camera sees every key first, except the keypad's. True asks that the
    // key stay held and act again in the next frame (the camera's moves).
    // Bindings are compared upper-cased: a plain letter arrives in lower case.
    if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
    // Stands if the camera takes the key without changing it, so such a key stays held.
    bool keepHeld = true;
    if (!numpad && battleViewHost.cameraKey && battleViewHost.cameraKey(key, keepHeld)) return keepHeld;
    return false;
}
void Battle::autoPauseCheck() {}
bool Battle::canIssueOrders() const {
    constexpr uint32_t kContinuousNetworkPlay = 6;
    constexpr uint32_t kNetworkPlay = 4;
    constexpr uint32_t kPauseForOrders = 1;
    constexpr uint32_t kFullPause = 2;
    const BattleEnvironment& env = battleEnv();
    // This pause mode bars orders only in continuous network play, and does so before the phase
    // row is looked at.
    if (env.storedPlayMode() == kContinuousNetworkPlay && appliedPauseMode == kFullPause) return false;
    const PhaseRow& row = phaseRow();
    if (!row.orders || endOfBattleWindow) return false;
    const bool clockRuns = env.gameClockRunning();
    const uint32_t mode = env.playMode();
    // With the clock stopped, modes 0 and 4 refuse orders unless the pause in force is the one for
    // orders or the player hook allows them. Other modes pass on to the lag test.
    if (!clockRuns && appliedPauseMode != kPauseForOrders && !battlePlayerHook().ordersWhilePaused() &&
        (mode == 0 || mode == kNetworkPlay))
        return false;
    // The lag flag therefore counts only while the clock stands, outside a pause for orders, in a
    // row that asks for the guard.
    if (clockRuns || appliedPauseMode == kPauseForOrders || !row.lagGuard) return true;
    // A client waiting for the host's batches holds its orders back.
    return env.lagFlag() == 0;
}
void Battle::moveCameraToPoint(const Vec3&, float) {}
void Battle::distributeEquipment(const TransferOffer&, Unit*) {}
void Battle::scrollWheel(int32_t delta) {
    const Camera* camera = currentCamera();
    // The wheel reaches the camera only in a perspective view; with any other camera, or none, it
    // is ignored.
    if (camera && camera->isPerspective() && battleViewHost.cameraWheel) battleViewHost.cameraWheel(delta);
}
void Battle::screenEdge(int32_t edge, int32_t position) {
    if (battleViewHost.cameraEdge) battleViewHost.cameraEdge(edge, position);
}
void Battle::leaveAfterPeerLeft() {}
