// A battle on a flat map with its cameras set up, and a camera input whose
// frame time, clock and held keys the test sets.
#pragma once

#include <set>
#include <string>

#include "../battle/battle_test_support.h"
#include "battle/battle.h"
#include "battleview/camera/camera_control.h"
#include "map/battle_map.h"
#include "map/terrain/terrain_types.h"

namespace bvtest {

// Stands in for the player's input and the clock, so that camera code can be stepped by hand. Time
// moves only when a test changes it: frameDelta and now are independent, so a 16 ms frame leaves
// now at 10000 until the test adds to it.
class FakeCameraInput : public CameraInput {
public:
    uint32_t frameDelta = 16;
    uint32_t now = 10000;
    int32_t configuration = 0;
    bool shift = false, control = false, option = false;
    int32_t mode = 0;
    std::set<int32_t> keysDown;
    int boxSelections = 0;
    uint32_t frameDeltaMs() const override { return frameDelta; }
    uint32_t nowMs() const override { return now; }
    bool isKeyDown(int32_t key) const override { return keysDown.count(key) != 0; }
    bool shiftHeld() const override { return shift; }
    bool controlHeld() const override { return control; }
    bool optionHeld() const override { return option; }
    int32_t cameraConfiguration() const override { return configuration; }
    int32_t interactionMode() const override { return mode; }
    void setInteractionMode(int32_t m) override { mode = m; }
    // Counts the call and leaves mode at 7 until setInteractionMode or the test changes it, so a
    // test can check both the start and the end of a box.
    void beginBoxSelection() override {
        ++boxSelections;
        mode = 7;
    }
};

class ViewFixture : public battletest::BattleFixture {
protected:
    FakeCameraInput input;
    // Holds the shared camera control's state from before the test, which TearDown puts back.
    CameraControl savedControl;
    void SetUp() override {
        BattleFixture::SetUp();
        savedControl = cameraControl();
        // A fresh control keeps drags and key ramps of an earlier test out of this one.
        cameraControl() = CameraControl();
        installCameraInput(&input);
        Battle& b = make(1);
        auto* map = new BattleMap(8, 8, nullptr);  // the battle takes it: 64 x 64 m, flat
        for (int32_t cy = 0; cy < map->cellRows; ++cy)
            for (int32_t cx = 0; cx < map->cellsPerRow; ++cx) map->fillSquare(cx, cy, kTerrainDirt);
        // Set before setupCameras runs: the middle of the 64 m map, looking along +x.
        b.sideViews[0].point = Vec3(32, 32, 20);
        b.sideViews[0].direction = Vec3(1, 0, 0);
        b.setupCameras(false);
    }
    void TearDown() override {
        // The input is a member of the fixture, so it must be uninstalled before the fixture is
        // destroyed.
        installCameraInput(nullptr);
        cameraControl() = savedControl;
        BattleFixture::TearDown();
    }
    // Valid only once SetUp has made the battle and its cameras.
    Camera& camera() { return *battle->currentCamera(); }
};

}  // namespace bvtest
