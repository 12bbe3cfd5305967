// Two players at one computer: when the other player takes the controls, the
// screen is his: his side, his cameras where he left them, his options.
#include "battle/battle.h"
#include "battle/end/end_of_battle.h"
#include "journal/battle_environment.h"

namespace {

// Exchanges two cameras by value (each keeps its kind).
template <class CameraKind>
void swapCameras(CameraKind& a, CameraKind& b) {
    CameraKind held;
    held = a;
    a = b;
    b = held;
}

}  // namespace

void Battle::swapHotSeatSides() {
    BattleEnvironment& env = battleEnv();
    if (env.playMode() < 2) return;
    redrawRequested = 1;
    env.setLocalSide(1 - env.localSide());
    followedUnit = nullptr;
    swapCameras(view.mainCamera, view.otherCamera);
    swapCameras(view.mapCamera, view.mapCameraCopy);
    if (endOfBattleHooks.exchangeSideOptions) endOfBattleHooks.exchangeSideOptions();
}
