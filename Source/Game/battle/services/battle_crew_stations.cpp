// The battle's answers to a rider at his station: the crew state and pose his
// vehicle's crew step chose for him, his arrival at the station, his leaving
// the vehicle, the hull he must not step back onto, and his voice.
#include <algorithm>
#include <set>

#include "audio/cues/sound_cues.h"
#include "battle/battle.h"
#include "battle/forces/battle_force_worlds.h"
#include "battle/services/battle_vehicle_riding.h"
#include "soldiers/object/vision_devices.h"
#include "soldiers/soldier.h"
#include "soldiers/states/crew_station_action.h"
#include "vehicles/crew/crew_station.h"
#include "vehicles/vehicle.h"

namespace {

// A man without a station is set at rest with the leave action.
constexpr uint32_t kLeaveAction = 13, kAtRest = 1;
// His arrival moves the station's phase on by this much.
constexpr uint8_t kArrivalPhaseStep = 31;

}  // namespace

bool BattleSoldierWorld::crewStationAction(Soldier& s, CrewStationAction& out, uint32_t& state) {
    Vehicle* v = s.vehicle();
    if (!v) return false;
    CrewStation* st = v->stationOf(&s);
    out = CrewStationAction();
    if (!st) {
        out.code = kLeaveAction;
        state = kAtRest;
        return true;
    }
    state = st->crewState;
    const CrewPose& pose = st->shown;
    out.code = uint32_t(std::max(pose.pose, 0));
    out.start = st->shownPending;
    st->shownPending = 0;
    if (pose.hasPoint) {
        out.point = pose.point;
        out.heading = pose.heading;
    } else {
        out.heading = pose.angle;
    }
    // Up in a hatch, climbing out, or standing out of his seat he stands;
    // otherwise he sits low, as a kneeling man does.
    const uint8_t p = st->posture;
    out.upright = isInHatchPosture(p) || isClimbingOutPosture(p) ||
                  st->mode == 2;
    return true;
}

void BattleSoldierWorld::stationMoveEnded(Soldier& s) {
    Vehicle* v = s.vehicle();
    CrewStation* st = v ? v->stationOf(&s) : nullptr;
    if (st && st->posture <= 255 - kArrivalPhaseStep) st->posture = uint8_t(st->posture + kArrivalPhaseStep);
}

void BattleSoldierWorld::leaveCarrier(Soldier& s) {
    if (Vehicle* v = s.vehicle()) v->removeOccupant(&s, true);
    s.seatIndex = -1;
}

bool BattleSoldierWorld::vehicleStationShelters(const Vehicle* v, const Soldier& s, bool flag) const {
    return v && v->stationShelters(&s, flag);
}

bool BattleSoldierWorld::vehicleVisionDevices(const Vehicle* v, const Soldier& s, VisionDevices& out) const {
    if (!v) return true;
    std::set<uint32_t> seat;
    const bool looksOut = v->collectVisionDevices(&s, nullptr, seat);
    for (uint32_t d : seat) out.insert(d);
    return looksOut;
}

bool BattleSoldierWorld::vehicleFootprintContains(const Vehicle* v, float x, float y) const {
    return v && pointOverHull(*v, Vec3(x, y, 0.0f));
}

uint32_t BattleSoldierWorld::vehicleMobilityStatus(const Vehicle* v) const { return v ? v->mobilityStatus() : 0; }

CueSpeaker cueSpeakerOf(const Soldier& s, bool spottedByOpponents) {
    CueSpeaker speaker;
    speaker.position = s.WorldObject::position;
    speaker.side = s.side();
    speaker.voiceBase = soundCueHost ? soundCueHost->voiceBaseOfNation(s.tag.force) : 0;
    speaker.spottedByOpponents = spottedByOpponents;
    return speaker;
}

void BattleSoldierWorld::playVoiceCue(Soldier& s, uint32_t cue) {
    playNationalSoundCue(cue, cueSpeakerOf(s, isSpottedByOtherSide(s)), 0, false, false, kSpeakerOwnNation);
}
