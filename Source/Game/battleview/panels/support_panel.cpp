/*
 * Runs the dialogue by which the player orders a support mission, from picking a target to sending
 * it to the selected assets. The member step says which choice is open: buildButtons offers that
 * step's buttons, handleCommand stores the pressed one in mission and moves step on, then
 * rebuilds. Target choice leaves this loop, as the panel is disabled until placeTarget or
 * targetObject reaches targetChosen. sendMission copies the finished mission to each selected
 * asset and closes the panel. Mode 0 is artillery and the other modes are aircraft, which skip
 * some steps. Call open before setSelection, because open empties the selection.
 */
#include "battleview/panels/support_panel.h"

#include <algorithm>
#include <cmath>

#include "battle/battle.h"
#include "battle/phase_table.h"
#include "engine/images/font.h"
#include "engine/images/image.h"
#include "journal/battle_environment.h"
#include "map/battle_map.h"
#include "soldiers/object/soldier_world.h"
#include "units/squad/squad.h"
#include "units/team/team.h"
#include "units/unit.h"
#include "vehicles/vehicle.h"
#include "weapons/ammunition/ammunition_queries.h"
#include "weapons/ammunition_table.h"
#include "weapons/support/support_asset.h"

namespace {

const float kSummaryGreen[3] = {0.0f, 1.0f, 0.0f};
const float kSummaryWhite[3] = {1.0f, 1.0f, 1.0f};
const float kSummaryBlack[3] = {0.0f, 0.0f, 0.0f};
constexpr uint32_t kSecondAssetDelayMs = 2500;
// Rows 0 to 5 are the choices, in the same order as the steps; row 6 is the time until the fire
// arrives.
constexpr int32_t kSummaryRows = 7;

// Looks up a text in a numbered group: group 4 and index 2 read entry 2 of "support 4".
std::string supportGroupText(int32_t group, int32_t index) {
    const std::string key = "support " + std::to_string(group);
    return hudText(key.c_str(), index);
}

bool assetHasSmokeRounds(const SupportAsset& a) { return a.stockFraction(1) > 0.0f || a.stockFraction(2) > 0.0f; }

// The asset fires or waits to fire a mission (one out of action has none).
bool hasRunningMission(const SupportAsset& a) {
    // The out-of-action test is needed because a queued or current mission may still be recorded
    // on an asset in that phase.
    return (a.hasQueuedMission(false) || a.isOnMission()) && a.firePhase != kPhaseOutOfAction;
}

}  // namespace

// Number of tube buttons for a piece count. It goes with the table in tubesOfCode, where the
// buttons stand for 1, 2, 3, 4, 6 and 8: five pieces give 5 buttons, the last asking for 6, and
// summaryValue then shows the smaller number, 5. A count of 0 still gives one button.
int32_t tubeButtonCount(uint32_t n) {
    if (n <= 1) return 1;
    if (n <= 4) return int32_t(n);
    if (n <= 6) return 5;
    return 6;
}

// Code 89 gives 1 and code 93 gives 6. A code outside 89 to 94 falls back to one tube.
uint32_t tubesOfCode(int32_t code) {
    static const uint32_t tubes[6] = {1, 2, 3, 4, 6, 8};
    return code >= 89 && code <= 94 ? tubes[code - 89] : 1;
}

// The kinds do not follow the codes in order, so each pair is listed. The -1 matters to
// handleCommand, which takes it as "not a kind button" and goes on to the later code ranges.
int32_t missionKindOfCode(int32_t code) {
    switch (code) {
        case 95: return 0;
        case 96: return 1;
        case 97: return 2;
        case 98: return 3;
        case 99: return 7;
        case 100: return 4;
        case 102: return 5;
        case 103: return 8;
        default: return -1;
    }
}

float limitAreaRadius(float distance, float limit) { return std::min({distance, limit, kSupportPatternLimit}); }

// Shortens a line that is too long, keeping its near end and direction. The limit is a radius, so
// the line may be twice as long: with a limit of 50, a line from (0, 0) to (300, 400) is 500 long,
// f is 100 / 500 = 0.2 and the end becomes (60, 80). The height stays that of the far end.
Vec3 limitLineEnd(const Vec3& nearEnd, const Vec3& farEnd, float limit) {
    const float longest = 2.0f * std::min(limit, kSupportPatternLimit);
    const Vec3 d = farEnd - nearEnd;
    const float length = std::hypot(d.x, d.y);
    if (length <= longest || length <= 0.0f) return farEnd;
    const float f = longest / length;
    return Vec3(nearEnd.x + d.x * f, nearEnd.y + d.y * f, farEnd.z);
}

SupportButton::SupportButton(Widget* parent, int x, int y, int command, std::string text, Image* picture)
    : Button(parent, x, y, 103, 21, command, false, true), label(std::move(text)), face(picture) {}

void SupportButton::draw() {
    // With a picture, only pressing changes the look, by darkening it; without one, a plain
    // rectangle is drawn that turns opaque under the pointer.
    if (face) face->draw(0, 0, state == kButtonPressed ? 0.7f : 1.0f);
    else drawHudRect(0, 0, width, height, 0.32f, 0.3f, 0.22f, state == kButtonRollover ? 1.0f : 0.85f);
    drawHudString(kFontJv9BoldWhite, width / 2, 6, label, 0, kSummaryWhite);
}

SupportPanel::SupportPanel(Widget* strip) : Widget(strip, 304, 0, 400, -1, false, true, false) {
    setFillBackground(true);
    setBackgroundColor(0.16f, 0.15f, 0.12f);
    // Gives mission a defined content before the first draw reads it. open does not do this again,
    // so fields of an earlier mission stay until a step overwrites them.
    mission.clear();
}

// The team in whose name missions are asked for: the selected team, or the first subunit of a
// selected squad. Null without a selection or for any other unit, so callers must test it.
Team* SupportPanel::requester() const {
    Unit* unit = hudSelectedUnit();
    if (!unit) return nullptr;
    if (Team* t = unit->asTeam()) return t;
    if (Squad* s = unit->asSquad()) return s->subunit(0);
    return nullptr;
}

bool SupportPanel::setupPhase() const { return battleInstance && battleInstance->phaseRow().kind == 1; }

// Starts the dialogue afresh in one of three modes; larger values are taken as 2. No buttons
// appear until setSelection supplies the assets.
void SupportPanel::open(uint32_t openMode) {
    mode = std::min(openMode, 2u);
    selection.clear();
    step = kSupportReady;
    newMissionOffered = firstPointPlaced = awaitingTarget = revising = revisionBlocked = false;
    removeButtons();
    setEnabled(true);
    setVisible(true);
}

void SupportPanel::setSelection(const std::vector<SupportAsset*>& assets) {
    selection = assets;
    step = kSupportReady;
    buildButtons();
}

// The two lists run in parallel and must be emptied together, after closing, so that no pointer to
// a closed button is kept.
void SupportPanel::removeButtons() {
    for (Widget* b : buttons) b->close();
    buttons.clear();
    buttonCodes.clear();
}

void SupportPanel::addButton(int32_t slot, int32_t command, int32_t group, int32_t index) {
    // Slot 0 is the top button and each further slot lies one step lower.
    auto* b = new SupportButton(this, kButtonX, kButtonTop - kButtonStep * slot, command, supportGroupText(group, index),
                                images.get("sup button", true));
    buttons.push_back(b);
    buttonCodes.push_back(command);
}

void SupportPanel::buildButtons() {
    // In a setup phase the call ends before removeButtons, so whatever buttons exist stay as they
    // are.
    if (setupPhase()) return;
    removeButtons();
    newMissionOffered = false;
    if (selection.empty()) return;
    SupportAsset& first = *selection.front();
    Team* req = requester();
    int32_t slot = 0;
    // Numbers the slots in the order of the calls, so the order of the add lines below is the
    // order on screen from top to bottom.
    const auto add = [&](int32_t command, int32_t group, int32_t index) { addButton(slot++, command, group, index); };
    const bool daylight = soldierWorld().isDaylight();
    switch (step) {
        case kSupportReady:
        case kSupportRevise: {
            Unit* owner = first.missionOwner();
            // Another chain's mission cannot be revised here. The player may go to its owner while
            // he is active, or else cancel it. The owner is not null in this branch, because
            // supportOwnerIsForeign is false without one.
            if (supportOwnerIsForeign(owner, req)) {
                const bool active = owner->isActive();
                add(active ? kSupportGoToOwner : kSupportCancelMission, 1, active ? 2 : 1);
                return;
            }
            const bool busy = hasRunningMission(first);
            if (!busy || step == kSupportRevise) {
                if (!req) return;
                newMissionOffered = true;
                add(kSupportPointTarget, 2, 0);
                // By night aircraft are offered a point target only; artillery keeps its full
                // choice.
                if (mode != 0 && !daylight) return;
                add(kSupportAreaTarget, 2, 1);
                if (mode != 1) add(kSupportLineTarget, 2, 2);
                return;
            }
            // The asset is busy but nobody owns the mission, so there is nothing to cancel or
            // revise and the column stays empty.
            if (!owner) return;
            if (mode == 1) {
                add(kSupportCancelMission, 1, 1);
                return;
            }
            add(kSupportCancelMission, mode == 0 ? 1 : 4, mode == 0 ? 1 : 10);
            add(kSupportRevise83, 1, 0);
            return;
        }
        case kSupportTubes: {
            const int32_t b = tubeButtonCount(first.pieceCount());
            // Counts down so that the largest number of tubes is on top: with 3 buttons the
            // indices run 2, 1, 0.
            for (int32_t i = 0; i < b; ++i) add(kSupportFirstTubes + (b - 1 - i), 3, b - 1 - i);
            return;
        }
        case kSupportKind:
            if (mode == 0) {
                // This kind is offered only in an execution phase, the phase kind 2.
                if (battleInstance && battleInstance->phaseRow().kind == 2) add(95, 4, 0);
                add(96, 4, 1);
                add(97, 4, 2);
                add(98, 4, 3);
                add(99, 4, 7);
                // One mission goes to the whole selection, so smoke is offered only if every
                // selected asset has some.
                if (std::all_of(selection.begin(), selection.end(), [](SupportAsset* a) { return assetHasSmokeRounds(*a); }))
                    add(100, 4, 5);
            } else if (mode == 1) {
                add(96, 4, 1);
                add(97, 4, 2);
                add(98, 4, 3);
            } else {
                add(103, 4, 8);
                // The first button does not depend on ammunition, while the two below need rounds
                // left in all the selected aircraft.
                if (std::all_of(selection.begin(), selection.end(), [](SupportAsset* a) { return a->hasRoundsLeft(); })) {
                    add(96, 4, 1);
                    add(98, 4, 3);
                }
            }
            return;
        case kSupportLength:
            for (int32_t i = 0; i < 5; ++i) add(kSupportFirstLength + i, 5, i);
            return;
        case kSupportObservation:
            for (int32_t i = 0; i < 3; ++i) add(kSupportFirstObservation + i, 6, i);
            return;
        case kSupportDelay:
            for (int32_t i = 0; i < 4; ++i) add(kSupportFirstDelay + i, 7, i);
            return;
        case kSupportConfirm:
            add(kSupportSend, 8, 0);
            add(kSupportClose, 8, 1);
            return;
        default: return;
    }
}

bool SupportPanel::skipsObservation() const {
    // Smoke and illumination are not observed.
    return mission.kind == 4 || mission.kind == 5;
}

// Takes one button command. True means it was dealt with here; false means it is not the panel's
// or, for the three target buttons, that the game application must carry on with it. Single
// commands are handled in the switch, and the choices that come in ranges of codes after it.
bool SupportPanel::handleCommand(int code) {
    if (code < 83 || code > 116) return false;
    SupportAsset* first = selection.empty() ? nullptr : selection.front();
    const bool anyOnMap =
        std::any_of(selection.begin(), selection.end(), [](SupportAsset* a) { return !a->isOffMap(); });
    switch (code) {
        case kSupportRevise83:
            // The mission may have ended since the button was drawn, so this is tested again. A
            // pending mission becomes the starting point of the revision; otherwise the panel's
            // own mission stays as it is.
            if (first && hasRunningMission(*first)) {
                revising = true;
                mission = first->pending ? first->pendingMission : mission;
            }
            step = kSupportRevise;
            buildButtons();
            return true;
        case kSupportCancelMission:
            if (first && hasRunningMission(*first)) {
                // A cancel travels as a mission of a special kind through sendMission, so it
                // reaches all selected assets and closes the panel too.
                mission.kind = kCancelMissionKind;
                sendMission();
            } else {
                buildButtons();
            }
            return true;
        case kSupportGoToOwner:
            if (Unit* owner = first ? first->missionOwner() : nullptr; owner && hudHost.selectAndFollow) {
                hudHost.selectAndFollow(owner->squadOrSelf());
                // An owner the asset cannot answer gets the panel opened
                // afresh for him: closed, then opened in the same mode.
                const bool live = (battleInstance && battleInstance->phaseRow().kind == 2) || mode == 2;
                if (!first->canServe(owner, live)) {
                    sendCommand(kSupportClose);
                    sendCommand(int(kOpenArtilleryPanel + mode));
                    return true;
                }
            }
            buildButtons();
            return true;
        case kSupportPointTarget:
        case kSupportAreaTarget:
        case kSupportLineTarget:
            // The cast relies on the TargetShape values being equal to the three command codes;
            // renumbering one side alone would break it.
            mission.shape = TargetShape(code);
            firstPointPlaced = false;
            if (battleInstance) battleInstance->closeSupportDialogs();
            removeButtons();
            // The panel takes no input while the map is being clicked. targetChosen enables it
            // again.
            setEnabled(false);
            awaitingTarget = true;
            return false;  // the game application picks the target on the map
        case kSupportSend:
            sendMission();
            return true;
        default: break;
    }
    if (code >= kSupportFirstTubes && code <= 94) {
        mission.pieces = tubesOfCode(code);
        step = kSupportKind;
    } else if (missionKindOfCode(code) >= 0) {
        mission.kind = uint32_t(missionKindOfCode(code));
        // Artillery chooses a length next. Aircraft have no length step and go straight to
        // observation, or to the delay when the kind is not observed.
        step = mode == 0 ? kSupportLength : skipsObservation() ? kSupportDelay : kSupportObservation;
    } else if (code >= kSupportFirstLength && code <= 108) {
        // A random share settles the length within the chosen class; without a battle the middle,
        // 0.5, is used.
        const float draw = battleInstance ? battleInstance->random.fraction() : 0.5f;
        setMissionLength(mission, uint32_t(code), draw, 0.0f);
        if (mode != 0) {
            step = skipsObservation() ? kSupportDelay : kSupportObservation;
        } else if (!skipsObservation()) {
            step = kSupportObservation;
        } else if (!selection.empty() && anyOnMap) {
            // A piece on the map fires at once: no delay to choose.
            delayCode = 0;
            mission.delayMinutes = 0;
            step = kSupportConfirm;
        } else {
            step = kSupportDelay;
        }
    } else if (code >= kSupportFirstObservation && code <= 111) {
        observation = uint32_t(code - kSupportFirstObservation);
        // The delay step is skipped only for artillery with at least one selected piece on the
        // map; the delay is then set to 0 so that no earlier choice remains.
        if (mode != 0 || selection.empty() || !anyOnMap) {
            step = kSupportDelay;
        } else {
            delayCode = 0;
            mission.delayMinutes = 0;
            step = kSupportConfirm;
        }
    } else if (code >= kSupportFirstDelay && code <= 115) {
        delayCode = uint32_t(code - kSupportFirstDelay);
        // The buttons are 5 minutes apart: the third has index 2 and gives 10 minutes.
        mission.delayMinutes = 5 * delayCode;
        step = kSupportConfirm;
    } else {
        return false;
    }
    buildButtons();
    return true;
}

// The smallest limit in the selection counts, since all assets get the same pattern. With nothing
// selected the general limit remains.
float SupportPanel::maxPatternSize() const {
    float limit = kSupportPatternLimit;
    for (const SupportAsset* a : selection) limit = std::min(limit, a->maxPatternSize());
    return limit;
}

// The kind is picked in the step before the length, so mission.kind is trusted only from the
// length step on.
bool SupportPanel::isSmokeMission() const { return step >= kSupportLength && mission.kind == 4; }

bool SupportPanel::isSelectedForNewMission(const SupportAsset* asset) const {
    return (step == kSupportReady || step == kSupportRevise) &&
           std::find(selection.begin(), selection.end(), asset) != selection.end();
}

void SupportPanel::newTarget(const Vec3& point) {
    BattleMap* map = battleInstance ? battleInstance->map : nullptr;
    // Replaces the whole reference, so nothing of an earlier unit or vehicle target remains.
    // Without a map the target is a cell reference with no cell filled in.
    mission.target = TargetRef{};
    mission.target.kind = kTargetCell;
    if (!map) return;
    mission.target.target = map->cellAt(point).number;
    mission.target.pickAimOffset(*map, nullptr);
}

// Takes one click on the map and returns true once the target is complete. A point needs one
// click; an area or a line needs two, the first giving the centre or near end and the second the
// radius or far end.
bool SupportPanel::placeTarget(const Vec3& point) {
    BattleMap* map = battleInstance ? battleInstance->map : nullptr;
    if (mission.shape == TargetShape::Point || !firstPointPlaced) {
        newTarget(point);
        if (mission.shape == TargetShape::Point) {
            targetChosen();
            return true;
        }
        // Gives the unfinished shape a valid size until the second click: a tiny area, or a line
        // that ends in the cell where it starts.
        if (mission.shape == TargetShape::Area) mission.radius = 0.1f;
        else mission.lineEndCell = uint32_t(mission.target.target);
        firstPointPlaced = true;
        return false;
    }
    // Begins as the clicked point so that it has a value even without a map. With one, the first
    // click's aim point is fetched, and its height is then replaced by that of the second click.
    Vec3 nearEnd = point;
    if (map) mission.target.aimPoint(*map, nearEnd, false, false, false, nullptr, 0);
    nearEnd.z = point.z;
    if (mission.shape == TargetShape::Area) {
        // The radius is the distance between the clicks, cut to the limit: with a limit of 50, a
        // second click 80 away gives 50.
        mission.radius = limitAreaRadius(std::hypot(point.x - nearEnd.x, point.y - nearEnd.y), maxPatternSize());
    } else {
        const Vec3 end = limitLineEnd(nearEnd, point, maxPatternSize());
        if (map) mission.lineEndCell = map->cellAt(end).number;
    }
    targetChosen();
    return true;
}

bool SupportPanel::targetObject(uint32_t kind, void* object, uint32_t side, const Vec3& place) {
    // An enemy is the target itself on a point mission (aircraft see it by day only).
    const bool enemy = !selection.empty() && side != selection.front()->ownerSide();
    // Only this case makes the object itself the target. Own units, areas, lines and aircraft by
    // night use the ground at the object's place instead.
    if (mission.shape == TargetShape::Point && enemy && (mode == 0 || soldierWorld().isDaylight())) {
        mission.target = TargetRef{};
        mission.target.kind = kind;
        // The object's address is stored as a number, and kind tells how to read it back: 0 for a
        // unit, 2 for a vehicle. The mission does not own the object.
        mission.target.target = reinterpret_cast<uintptr_t>(object);
        targetChosen();
        return true;
    }
    return placeTarget(place);
}

bool SupportPanel::targetUnit(Unit& unit) {
    Vec3 centre;
    unit.centroid(centre);
    return targetObject(0, &unit, unit.tag.side, centre);
}

bool SupportPanel::targetVehicle(Vehicle& vehicle) {
    return targetObject(2, &vehicle, vehicle.tag.side, vehicle.WorldObject::position);
}

// Ends the picking and chooses the next step. All ways of setting a target come through here, so
// the flags are cleared and the panel enabled in one place.
void SupportPanel::targetChosen() {
    firstPointPlaced = awaitingTarget = false;
    setEnabled(true);
    if (battleInstance && battleInstance->gameScreen) battleInstance->gameScreen->setEnabled(false);
    // A revision changes only the target and goes straight to the confirmation, keeping the other
    // choices. Mode 2 is the exception and asks for the kind again.
    if (step == kSupportRevise && mode != 2) {
        step = kSupportConfirm;
    } else if (mode == 0) {
        if (selection.size() >= 2) {
            // With several assets no tube number is asked for; 99 is above the highest button
            // value, 8, and the summary shows the first asset's own count instead.
            mission.pieces = 99;
            step = kSupportKind;
        } else if (!selection.empty() && selection.front()->pieceCount() < 2) {
            mission.pieces = 1;
            step = kSupportKind;
        } else {
            step = kSupportTubes;
        }
    } else {
        step = kSupportKind;
    }
    buildButtons();
}

void SupportPanel::sendMission() {
    Team* req = requester();
    mission.requester = req;
    // A requester that cannot act closes the panel with nothing sent.
    const uint32_t local = hudLocalSide();
    const Squad* squad = req ? req->parentSquad : nullptr;
    // Either the team or its squad will do, but whichever can act must belong to the local side.
    const bool canAct = req && ((req->tag.side == local && req->canAct(true)) ||
                                (squad && squad->tag.side == local && squad->canAct(true)));
    if (canAct) {
        for (size_t i = 0; i < selection.size(); ++i) {
            FireMission m = mission;
            // Each asset draws its own rounds within the chosen length.
            const float draw = battleInstance ? battleInstance->random.fraction() : 0.5f;
            setMissionLength(m, 0, draw, 0.0f);
            // The assets are staggered by 2500 ms: the first gets 0, the second 2500, the third
            // 5000.
            selection[i]->assignMission(m, true, i == 0 ? 0 : kSecondAssetDelayMs * uint32_t(i));
        }
    }
    sendCommand(kSupportClose);
}

// Text for one of the rows 0 to 5. The mission is passed in, not read from the member, so that the
// same code can describe a running mission. An empty text means nothing is drawn.
std::string SupportPanel::summaryValue(int32_t row, const FireMission& shown, uint32_t shownObservation,
                                       uint32_t shownDelayCode) const {
    if (selection.empty()) return {};
    const SupportAsset& first = *selection.front();
    switch (row) {
        case 0: {
            if (shown.shape == TargetShape::Point)
                return supportGroupText(2, shown.target.kind == 2 ? 3 : shown.target.kind == 0 ? 4 : 5);
            // An area is shown by its diameter: a radius of 37.4 gives 74.8, rounded to 75.
            if (shown.shape == TargetShape::Area)
                return std::to_string(int32_t(std::lround(2.0f * shown.radius))) + hudText("metric units", 0) + " " +
                       supportGroupText(2, 6);
            float length = 0.0f;
            if (BattleMap* map = battleInstance ? battleInstance->map : nullptr) {
                // The far end is kept only as a cell number, so a temporary reference is built to
                // get its position. Without a map the length shown is 0.
                TargetRef end;
                end.kind = kTargetCell;
                end.target = shown.lineEndCell;
                Vec3 a, b;
                shown.target.aimPoint(*map, a, false, false, false, nullptr, 0);
                end.aimPoint(*map, b, false, false, false, nullptr, 0);
                length = std::hypot(b.x - a.x, b.y - a.y);
            }
            return std::to_string(int32_t(std::lround(length))) + hudText("metric units", 0) + " " + supportGroupText(2, 7);
        }
        case 1: return std::to_string(std::min(first.pieceCount(), shown.pieces));
        case 2: return supportGroupText(4, int32_t(shown.kind));
        case 3: return supportGroupText(5, shown.lengthClass);
        case 4: return supportGroupText(6, int32_t(shownObservation));
        case 5: return supportGroupText(7, int32_t(shownDelayCode));
        default: return {};
    }
}

// Describes the asset's present mission in the form the summary reads. A pending one is copied
// whole; one already engaged is put together from the asset's own fields, and what is not copied
// here keeps the value clear gives it.
FireMission SupportPanel::runningMission(const SupportAsset& asset) {
    if (asset.pending) return asset.pendingMission;
    FireMission m;
    m.clear();
    m.target = asset.engagedTarget;
    m.shape = asset.engagedShape;
    m.radius = asset.engagedRadius;
    m.lineEndCell = asset.engagedLineEnd;
    m.kind = asset.rateSetting;
    m.requester = asset.requester;
    return m;
}

// Draws the rows and also records results: lastSummary, showingRunningMission and
// expectedArrivalMs are set here, so they are only as fresh as the last draw.
void SupportPanel::drawSummary() {
    lastSummary.assign(kSummaryRows, std::string());
    drawHudString(kFontJv9BoldGreen, 90, 128, hudText("support", 2), 0, kSummaryGreen);
    // The widest label fixes the column of the equals signs, so the labels of rows skipped for
    // aircraft count as well.
    int32_t labelWidth = 0;
    for (int32_t r = 0; r < kSummaryRows; ++r)
        labelWidth = std::max(labelWidth, hudTextWidth(kFontJv9BoldWhite, hudText("support", 3 + r)));
    // A revision is drawn as the first step, since the target is what is being chosen again.
    const uint32_t shownStep = step == kSupportRevise ? kSupportReady : step;
    const SupportAsset* first = selection.empty() ? nullptr : selection.front();
    // While the first asset fires or waits to fire a mission and no new one is
    // being made, the summary shows that mission, all of it chosen.
    const bool running = first && hasRunningMission(*first) && shownStep == kSupportReady && !newMissionOffered;
    const FireMission shown = running ? runningMission(*first) : mission;
    showingRunningMission = running && shown.hasTarget();
    const uint32_t shownObservation = running ? 0 : observation;
    // Turns minutes back into a button index: 10 minutes give 2. Anything from 15 up gives 3, the
    // last of the four delay texts.
    const uint32_t shownDelay = running ? std::min(shown.delayMinutes / 5, 3u) : delayCode;
    const uint32_t now = battleInstance && battleInstance->phaseRow().kind == 2 ? battleEnv().gameTime() : 0;
    int32_t y = 109;
    for (int32_t r = 0; r < kSummaryRows; ++r) {
        // Aircraft have no tubes, length or observation rows.
        if (mode != 0 && (r == 1 || r == 3 || r == 4)) continue;
        // Chosen rows green, the row being chosen white, the rest black.
        const bool chosen = uint32_t(r) < shownStep || showingRunningMission;
        const bool current = uint32_t(r) == shownStep && (shownStep != 0 || newMissionOffered);
        const float* colour = chosen ? kSummaryGreen : current ? kSummaryWhite : kSummaryBlack;
        const int32_t font = chosen ? kFontJv9BoldGreen : current ? kFontJv9BoldWhite : kFontJv9BoldBlack;
        drawHudString(font, 14, y, hudText("support", 3 + r), -1, colour);
        drawHudString(font, labelWidth + 24, y, "=", -1, colour);
        std::string value;
        int32_t minutes = 0;
        if (r < 6 && (uint32_t(r) < shownStep || showingRunningMission)) {
            value = summaryValue(r, shown, shownObservation, shownDelay);
        } else if (r == 6 && showingRunningMission) {
            // The time left until a waiting mission's fire arrives.
            if (first->pending && first->firePhase != kPhaseAdjusting && first->firePhase != kPhaseEffect) {
                // Start and flight time are added and compared with now before subtracting, as an
                // unsigned difference would wrap once the time has passed. Due at 100000 ms with
                // 20 s of flight gives 120000; at 60000 ms that leaves 60 s, shown as 1 minute.
                const uint32_t arrival = first->startTimer.dueMs + 1000u * first->flightSeconds();
                value = formatSupportDelay(arrival > now ? int32_t((arrival - now) / 1000u) : 0, hudText("support", 10),
                                           minutes);
            }
        } else if (r == 6 && first && !running && (shownStep != 0 || newMissionOffered)) {
            const Team* req = requester();
            // The crew's planning and set-up count as much as the response;
            // on the last step the chosen delay may hold the fire back longer.
            uint32_t t = estimatedResponse(*first, req, 0, revising || revisionBlocked, nullptr, false);
            // The longer of the two counts: a response of 240 s with a chosen delay of 10 minutes
            // gives 600 s.
            if (step == kSupportConfirm) t = std::max(t, mission.delayMinutes * 60u);
            const int32_t seconds = int32_t(t);
            value = formatSupportDelay(seconds, hudText("support", 10), minutes);
            expectedArrivalMs = uint32_t(seconds) * 1000u + now;
        }
        if (!value.empty()) drawHudString(font, 168, y, value, 1, colour);
        lastSummary[size_t(r)] = value;
        y -= 15;
    }
}

// Shares its name with the free function that paints the card, which is why the call below needs
// the leading colons. Nothing is drawn without a requester, because the link level is asked of
// him.
void SupportPanel::drawAssetCard() {
    Team* req = requester();
    if (selection.empty() || !req) return;
    const SupportAsset& first = *selection.front();
    // The first match wins: aircraft, then naval, then side 0. Other assets keep the plain
    // background.
    const char* patch = mode != 0             ? "sup panel background air patch"
                        : first.isNaval()      ? "sup panel background naval patch"
                        : first.ownerSide() == 0 ? "sup panel background blueforce patch"
                                                 : nullptr;
    if (patch) drawHudImage(images.get(patch, true), 290, 71);
    const bool execution = battleInstance && battleInstance->phaseRow().kind == 2;
    const uint32_t link = req->bestLinkLevel(mode != 0, nullptr, nullptr, false);
    // The content is kept in lastCard, so it stays readable after the draw.
    lastCard = assetCardContent(first, req, link, selection.size() >= 2, execution || mode == 2);
    ::drawAssetCard(288, 64, nullptr, assetSilhouette(first, images), lastCard, images);
    // The rounds the asset holds, one row each.
    const SupportStock* stock = first.stock();
    if (!stock) return;
    int32_t y = 56;
    for (const StockEntry& e : *stock) {
        std::string name;
        if (const AmmunitionRow* row = ammunitionRow ? ammunitionRow(e.row) : nullptr; row && activeTextDatabase)
            for (uint32_t form = 0; form < 3; ++form) {
                name.clear();
                describeAmmunition(*row, form, *activeTextDatabase, name);
                if (hudTextWidth(kFontJv7White, name) < 89) break;
            }
        drawHudString(kFontJv7White, 290, y, name, -1, kSummaryWhite);
        drawHudString(kFontJv7White, 394, y, std::to_string(e.rounds), 1, kSummaryWhite);
        y -= 14;
    }
}

// The order is the layering: the background goes over the base widget, and the text and card go
// over that. The prompt comes last.
void SupportPanel::draw() {
    Widget::draw();
    drawHudImage(images.get("sup panel background", true), 0, 0);
    drawSummary();
    drawAssetCard();
    if (!awaitingTarget) return;
    // The prompt while the target is picked on the map.
    drawHudRect(183, 8, 103, 140, 0.0f, 0.0f, 0.0f, 1.0f);
    // Picks the pair of prompt lines: texts 1 and 2 before the first point is placed, 3 and 4
    // after it.
    const int32_t f = firstPointPlaced ? 1 : 0;
    drawHudString(kFontJv9BoldWhite, 234, 100, hudText("support message", 0), 0, kSummaryWhite);
    drawHudString(kFontJv9BoldWhite, 234, 80, hudText("support message", 2 * f + 1), 0, kSummaryWhite);
    drawHudString(kFontJv9BoldWhite, 234, 60, hudText("support message", 2 * f + 2), 0, kSummaryWhite);
}

// The panel of the running battle. Null without a battle, and also when the widget kept there is
// not a SupportPanel.
SupportPanel* battleSupportPanel() {
    return battleInstance ? dynamic_cast<SupportPanel*>(battleInstance->supportPanel) : nullptr;
}
