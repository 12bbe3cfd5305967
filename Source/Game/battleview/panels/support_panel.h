// The support panel: where the player calls artillery, naval gunfire and
// aircraft for the selected unit. It walks him through one column of buttons
// per step (target shape, tubes, kind of fire, length, observation, delay,
// confirm), collects the fire mission in a record of its own, and hands the
// finished mission to every selected asset. Beside the buttons it shows the
// mission chosen so far with its expected response, and the first selected
// asset's card with its rounds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "battleview/hud/hud_host.h"
#include "battleview/panels/support_asset_card.h"
#include "core/math/vec3.h"
#include "ui/button.h"
#include "ui/widget.h"
#include "weapons/support/fire_mission.h"
#include "weapons/support/support_asset.h"

class SupportAsset;
class Team;
class Unit;
class Vehicle;

// The request sequence's steps.
enum SupportStep : uint32_t {
    kSupportReady = 0,
    kSupportTubes = 1,
    kSupportKind = 2,
    kSupportLength = 3,
    kSupportObservation = 4,
    kSupportDelay = 5,
    kSupportConfirm = 6,
    kSupportRevise = 7,
};

// The panel's command codes.
enum SupportCommand : int32_t {
    kSupportRevise83 = 83,
    kSupportCancelMission = 84,
    kSupportGoToOwner = 85,
    // The game's commands that open the panel for artillery, aircraft and
    // spotting aircraft.
    kOpenArtilleryPanel = 72,
    kSupportPointTarget = 86,
    kSupportAreaTarget = 87,
    kSupportLineTarget = 88,
    kSupportFirstTubes = 89,   // 89..94: 1, 2, 3, 4, 6, 8 tubes
    kSupportFirstKind = 95,    // 95..100, 102, 103
    kSupportFirstLength = 104, // 104..108
    kSupportFirstObservation = 109,
    kSupportFirstDelay = 112,  // 112..115: 0, 5, 10, 15 minutes
    kSupportSend = 116,
    kSupportClose = 75,
};

// The largest area radius (and half the longest line) a mission may have.
constexpr float kSupportPatternLimit = kSupportDistanceLimit;

// The tubes step's button count for an asset of n tubes: 1 up to one tube,
// n for 2 to 4, 5 for 5 or 6, 6 from 7 on.
int32_t tubeButtonCount(uint32_t tubes);
// Tubes chosen by the codes 89..94.
uint32_t tubesOfCode(int32_t code);
// The mission kind chosen by a kind code (95 0, 96 1, 97 2, 98 3, 99 7,
// 100 4, 102 5, 103 8); -1 for other codes.
int32_t missionKindOfCode(int32_t code);
// An area's radius from its centre to the dragged point, cut to the limit.
float limitAreaRadius(float distance, float limit);
// A line's far end pulled back toward the near end to twice the limit.
Vec3 limitLineEnd(const Vec3& nearEnd, const Vec3& farEnd, float limit);

// A button of the panel's column: the "sup button" picture (a plain face
// without it) with its label.
class SupportButton : public Button {
public:
    SupportButton(Widget* parent, int x, int y, int command, std::string label, Image* face);
    void draw() override;
    std::string label;
    Image* face = nullptr;
};

class SupportPanel : public Widget {
public:
    static constexpr int kButtonX = 183, kButtonTop = 126, kButtonStep = 23;

    explicit SupportPanel(Widget* strip);
    void draw() override;
    bool handleCommand(int command) override;

    // The panel opens for artillery and naval support (0), aircraft (1) or
    // spotting aircraft (2): the selection and the step start afresh.
    void open(uint32_t openMode);
    // The roster's selection, in its order; the step goes back to the start.
    void setSelection(const std::vector<SupportAsset*>& assets);
    // A click on the map while the target is being picked; true when the
    // target is complete.
    bool placeTarget(const Vec3& point);
    // A click on a unit or a vehicle while the target is picked: an enemy is
    // the target itself (point missions), else its place is.
    bool targetUnit(Unit& unit);
    bool targetVehicle(Vehicle& vehicle);
    void buildButtons();

    // Queries for the cursor and the overlays.
    bool isSmokeMission() const;
    float maxPatternSize() const;
    bool isSelectedForNewMission(const SupportAsset* asset) const;

    // The team that asks for the fire: the selected team, or a squad's first team.
    Team* requester() const;

    uint32_t mode = 0;
    std::vector<SupportAsset*> selection;
    uint32_t step = kSupportReady;
    bool newMissionOffered = false;
    bool firstPointPlaced = false;
    bool awaitingTarget = false;
    bool revising = false;
    bool revisionBlocked = false;
    FireMission mission;
    uint32_t observation = 0;
    uint32_t delayCode = 0;
    uint32_t expectedArrivalMs = 0;
    // The commands of the column's buttons from the top (the tests read them).
    std::vector<int32_t> buttonCodes;
    // The summary's value texts of the last draw, rows 0..6 (the tests read them).
    std::vector<std::string> lastSummary;
    // The last draw showed the first asset's running mission, not the panel's own.
    bool showingRunningMission = false;
    // The first asset's card as last drawn (the tests read it).
    AssetCardContent lastCard;
    HudImageCache images;

private:
    void addButton(int32_t slot, int32_t command, int32_t group, int32_t index);
    void removeButtons();
    void newTarget(const Vec3& point);
    bool targetObject(uint32_t kind, void* object, uint32_t side, const Vec3& place);
    void targetChosen();
    bool skipsObservation() const;
    void sendMission();
    bool setupPhase() const;
    void drawSummary();
    void drawAssetCard();
    std::string summaryValue(int32_t row, const FireMission& shown, uint32_t shownObservation,
                             uint32_t shownDelayCode) const;
    // The mission an asset fires or waits to fire, as the summary shows it.
    static FireMission runningMission(const SupportAsset& asset);
    std::vector<Widget*> buttons;
};

// The panel of the battle's HUD strip, when it is one.
SupportPanel* battleSupportPanel();
