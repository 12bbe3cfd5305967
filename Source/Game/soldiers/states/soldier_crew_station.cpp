// A soldier aboard a vehicle does not run his own behaviour: the vehicle's
// crew step decides what his station shows each tick and hands him one
// action, which he plays here (a station pose, a turn, an aim, a reload
// stage, a scripted move in or out). Leaving, he climbs out along the exit
// move, lands, and walks a few metres from the vehicle to a free spot.
#include <algorithm>
#include <cmath>

#include "core/math/random.h"
#include "core/math/small_math.h"
#include "core/time/periodic_timer.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "map/terrain/terrain_types.h"
#include "soldiers/animation/animation_sets.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "soldiers/states/soldier_states.h"
#include "units/team/team.h"
#include "units/unit.h"

namespace {

constexpr float kSpotDegToRad = 0.017453292f;
// The walk away from the vehicle: tries, how far round from his heading a
// try may turn, the shortest walk and the spread beyond it (m), wider
// beside a vehicle that cannot move (its crew keeps clear of it).
constexpr int32_t kSpotTries = 20;
constexpr float kSpotTurnDeg = 160.0f;
constexpr float kShortestWalk = 0.5f;
constexpr float kWalkSpread = 4.5f, kImmobileWalkSpread = 7.5f;
constexpr uint32_t kImmobile = 3;
// A tile this costly (or more) is closed to the unit's mobility class.
constexpr int32_t kClosedTileCost = 9999;
// The unit's speaker calls out on leaving the vehicle this often, with this cue.
constexpr float kSpeakerCallChance = 0.75f;
constexpr uint32_t kDismountCallCue = 181;
// Fades of the station's actions (ms).
constexpr uint32_t kActionFadeMs = 250, kAimBlendMs = 320;
// Time scales of the scripted moves: in, inside, climbing out, jumping down.
constexpr float kMoveInScale = 0.5f, kMoveInsideScale = 1.0f, kClimbOutScale = 0.7f, kJumpOutScale = 0.1f;
// Reload actions 2, 3 and 4 play the three reload stages.
constexpr uint32_t kReloadStageAction[3] = {2, 3, 4};
constexpr uint32_t kAimAction = 16;
constexpr uint32_t kStateAtRest = 1;

// A draw of the battle's in [0, 1).
float unitDraw() { return float(double(battleRand()) / 2147483648.0); }

bool clipDone(Soldier& s) {
    uint32_t elapsed = 0, remaining = 0;
    return s.skeleton().clipTiming(periodicTimerNow(), elapsed, remaining, nullptr);
}

// How many reload stages the weapon's animation set plays (0: all).
uint32_t reloadStagesOf(const Soldier& s) {
    const uint32_t row = s.primaryWeapon ? soldierWorld().weaponAnimationSetRow(s.primaryWeapon) : 0;
    return weaponAnimationSetReloadStages(row < kWeaponAnimationSetCount ? row : 0);
}

// Whether the ground at (x, y) takes a man stepping off the vehicle: on the
// map, not closed to men getting down, open to the unit's mobility class, and
// in his own cell or one his cell's links reach with no class closed.
bool dismountSpotOpen(Soldier& s, const BattleMap& map, float x, float y, uint32_t mobility) {
    const int32_t tx = BattleMap::roundToTile(x), ty = BattleMap::roundToTile(y);
    if (!map.tileInside(tx, ty)) return false;
    if (terrainBlocksDismount(map.terrainAt(tx, ty))) return false;
    if (tileMovementCost(map.tile(tx, ty), mobility) >= kClosedTileCost) return false;
    MapCell* own = s.mapCell();
    const MapCell& there = const_cast<BattleMap&>(map).cellAt(Vec3(x, y, map.groundHeightAt(x, y)));
    if (!own || &there == own) return true;
    for (uint32_t i = 0; i < own->linkCount() && i < own->links.size(); ++i) {
        const MapCellLink& link = own->links[i];
        if (link.neighbour != there.number) continue;
        const bool closed = std::any_of(link.cost.begin(), link.cost.begin() + 9, [](uint8_t c) { return c == 255; });
        if (!closed) return true;
    }
    return false;
}

}  // namespace

bool Soldier::ridesAtStation() const {
    if (!carrier || timeOutOfAction != 0) return false;
    switch (state) {
        case 32: case 40: case 41: case 48: case 90: case 91: case 93: return false;
        default: return true;
    }
}

void Soldier::requestSeatedPose() { requestStationPose(stationpose::kSeated); }

// The move runs on the battle's clock (which runs on while a turn is
// computed ahead of its showing): along the straight line from where it
// began to its point, turning as it goes, over the clip's time.
bool Soldier::stepScriptedMove(uint32_t& ms) {
    if (motion.mode != kFigureMovingTo) return true;
    uint32_t elapsed = 0, remaining = 0;
    const bool done = skeleton().clipTiming(periodicTimerNow(), elapsed, remaining, nullptr);
    if (done) {
        WorldObject::position = motion.segmentEnd;
        setHeading(motion.startHeading + motion.headingChange);
        motion.mode = kFigureIdle;
        ms = elapsed;
        return true;
    }
    const float share = std::clamp(float(elapsed) * motion.motionRate, 0.0f, 1.0f);
    WorldObject::position = motion.segmentStart + (motion.segmentEnd - motion.segmentStart) * share;
    float turn = float(elapsed) * motion.headingRate;
    if (std::fabs(turn) > std::fabs(motion.headingChange)) turn = motion.headingChange;
    setHeading(motion.startHeading + turn);
    ms = 0;
    return false;
}

void Soldier::crewStationStep(uint32_t& ms) {
    SoldierWorld& world = soldierWorld();
    CrewStationAction action;
    uint32_t next = 0;
    if (!vehicle() || !world.crewStationAction(*this, action, next)) {
        endMovement();
        return;
    }
    if (int32_t(next) != state) setState(int32_t(next), kKeepPosture, kKeepFollowUp);
    applyCrewStationAction(action, ms);
}

void Soldier::applyCrewStationAction(const CrewStationAction& a, uint32_t& ms) {
    const uint32_t p = a.upright ? 0u : 1u;
    const bool start = a.start != 0;
    const uint32_t code = a.code;
    switch (code) {
        case 1:
            if (start) requestStationPose(stationpose::kExitWalk);
            return;
        case 2:
            if (start) requestSeatTurn(0, p, a.heading);
            return;
        case 3:
            if (start) requestAimAnimation(0, 0, kAimBlendMs, p);
            return;
        case 4:
            if (start) requestAction(kAimAction, p, kActionFadeMs);
            else if (clipDone(*this)) setState(int32_t(soldierWorld().stationAimState(*this)), kKeepPosture, kKeepFollowUp);
            return;
        case 5: {
            if (!start) return;
            posture = p;
            const uint32_t m = firePlan.empty() || firePlan.front() != 0 ? 2u : 1u;
            requestAimAnimation(m, 1, 0, kKeepPosture);
            return;
        }
        case 6:
        case 7:
        case 8: {
            const uint32_t stage = code - 6;
            if (start) {
                requestAction(kReloadStageAction[stage], p, kActionFadeMs);
                return;
            }
            if (!clipDone(*this)) return;
            // A set that plays only the first stages ends the reload there.
            const uint32_t stages = reloadStagesOf(*this);
            uint32_t next = crewstation::kSeatedReady;
            if (stage == 0 && (stages == 0 || stages >= 2)) next = crewstation::kLaterReload;
            if (stage == 1 && (stages == 0 || stages >= 3)) next = crewstation::kLastReload;
            setState(int32_t(next), kKeepPosture, kKeepFollowUp);
            return;
        }
        case crewaction::kMoveIn:
            if (start) {
                requestMoveAnimation(stationpose::kExitWalk, a.point, 0.0f, kMoveInScale);
            } else if (stepScriptedMove(ms)) {
                setState(int32_t(crewstation::kArrived), kKeepPosture, kKeepFollowUp);
                soldierWorld().stationMoveEnded(*this);
            }
            return;
        case crewaction::kMoveInside:
            stationMove(stationpose::kExitWalk, a, ms, kMoveInsideScale);
            return;
        case crewaction::kClimbOut:
            tidyWeaponSlots();
            stationExit(stationpose::kExitWalk, a, ms, kClimbOutScale);
            return;
        case crewaction::kJumpOut:
            stationExit(stationpose::kExitJump, a, ms, kJumpOutScale);
            return;
        case 13:
            if (start) requestAction(0, 0, kActionFadeMs);
            return;
        case 14:
        case 16:
            if (start) requestAction(0, 1, kActionFadeMs);
            return;
        case 17:
            if (start) requestStationPose(stationpose::kStandToKneel);
            return;
        case 18:
            if (start) requestStationPose(stationpose::kKneelToStand);
            return;
        case 21:
        case 22:
        case 23:
            if (start) requestStationPose(stationpose::kRecline);
            return;
        default:
            if (!start) return;
            if (code >= crewaction::kFirstHatchPoseCode && code <= crewaction::kLastHatchPoseCode)
                requestStationPose(code - crewaction::kHatchPoseOffset);
            else
                requestSeatedPose();  // 0, 15, 19, 20 and anything past 40
            return;
    }
}

void Soldier::stationMove(uint32_t kind, const CrewStationAction& a, uint32_t& ms, float blend) {
    if (a.start) {
        float turn = a.heading - heading();
        ::wrapAngleSigned(turn);
        requestMoveAnimation(kind, a.point, turn, blend);
        return;
    }
    if (!stepScriptedMove(ms)) return;
    setState(int32_t(crewstation::kArrived), kKeepPosture, kKeepFollowUp);
    soldierWorld().stationMoveEnded(*this);
}

void Soldier::stationExit(uint32_t kind, const CrewStationAction& a, uint32_t& ms, float blend) {
    if (a.start) {
        float turn = a.heading - heading();
        ::wrapAngleSigned(turn);
        requestMoveAnimation(kind, a.point, turn, blend);
        // The climb runs on the game clock from now, whenever its clip was cued.
        if (!skeleton().primary.empty()) skeleton().primary.channels.front().startMs = periodicTimerNow();
        return;
    }
    if (!stepScriptedMove(ms)) return;
    soldierWorld().playSoundCue(*this, movementCue(false), 0);
    tidyWeaponSlots();
    dismountNearVehicle();
}

void Soldier::dismountNearVehicle() {
    SoldierWorld& world = soldierWorld();
    Unit* u = unit();
    if (u && u->speakerSoldier(0, 1) == this && kSpeakerCallChance > unitDraw()) world.playVoiceCue(*this, kDismountCallCue);
    Vehicle* v = vehicle();
    const Vec3 vehicleAt = carrier ? carrier->position : WorldObject::position;
    target = TargetRef{kTargetNoneWanted};
    world.leaveCarrier(*this);
    carrier = nullptr;
    const float spread = v && world.vehicleMobilityStatus(v) == kImmobile ? kImmobileWalkSpread : kWalkSpread;
    const float h0 = heading();
    // A vehicle on a bridge or deck: he gets down where he is.
    if (world.bridgeAtPoint(vehicleAt)) {
        setState(kStateAtRest, kKeepPosture, kKeepFollowUp);
        return;
    }
    const BattleMap* map = currentMap;
    const uint32_t mobility = team ? team->mobilityClass() : 0;
    for (int32_t i = 0; map && i < kSpotTries; ++i) {
        const float u1 = unitDraw(), u2 = unitDraw(), u3 = unitDraw(), u4 = unitDraw();
        // The smaller of two draws keeps him near the way he faces and near the vehicle.
        float a = h0 + std::min(kSpotTurnDeg * u1, kSpotTurnDeg * u2) * kSpotDegToRad;
        ::wrapAngle(a);
        const float d = std::min(kShortestWalk + spread * u3, kShortestWalk + spread * u4);
        const float x = WorldObject::position.x + d * std::cos(a);
        const float y = WorldObject::position.y + d * std::sin(a);
        if (!dismountSpotOpen(*this, *map, x, y, mobility)) continue;
        // Not back onto the hull he climbed off.
        if (v && world.vehicleFootprintContains(v, x, y)) continue;
        if (moveTo(Vec3(x, y, map->groundHeightAt(x, y)), 0)) return;
    }
    setState(kStateAtRest, kKeepPosture, kKeepFollowUp);
}
