// The forces block of the saved battle (see battle_forces_state.h). Layout:
//   the id registries' next identifiers;
//   the kit pool's items and the items on the ground, each with its kind byte;
//   the formations;
//   the entities (squads, teams, soldiers) as the battle lists them: a list
//   byte (in play, out of play, waiting), a kind byte, the record and the
//   running timers the record leaves out;
//   the vehicles likewise;
//   the order of the squad, team and soldier lists by id;
//   the reinforcement marks by kind and id.
// Reading makes every object first and resolves the links once all exist.
#include "battle/save/battle_forces_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <vector>

#include "battle/battle.h"
#include "battle/forces/battle_force_worlds.h"
#include "battle/save/vehicle_fire_state.h"
#include "core/io/stream.h"
#include "core/time/periodic_timer.h"
#include "engine/animation/animation_channels.h"
#include "engine/animation/blend_sets.h"
#include "soldiers/animation/animation_request.h"
#include "soldiers/animation/animation_sets.h"
#include "map/sight/target_ref.h"
#include "soldiers/soldier.h"
#include "units/formation.h"
#include "units/id_registry.h"
#include "units/squad/squad.h"
#include "units/team/team.h"
#include "vehicles/vehicle.h"
#include "weapons/crew_served/deployed_weapon.h"
#include "weapons/item.h"
#include "weapons/items/equipment_reader.h"
#include "weapons/weapon/weapon.h"

namespace {

enum class SavedEntityKind : uint8_t { Squad = 0, Team = 1, Soldier = 2 };
enum class SavedEntityList : uint8_t { InPlay = 0, OutOfPlay = 1, Waiting = 2 };
enum class SavedMarkKind : uint8_t { Squad = 0, Team = 1, Soldier = 2, Vehicle = 3 };

// Fewest bytes of one record of each list, for bounding counts.
constexpr uint32_t kSavedItemMinBytes = 4;
constexpr uint32_t kSavedFormationMinBytes = 16;
constexpr uint32_t kSavedEntityMinBytes = 32;
constexpr uint32_t kSavedVehicleMinBytes = 32;
constexpr uint32_t kSavedMarkBytes = 1 + 4 + 4 + 4;


// The timers of each kind of object that its saved record does not keep whole.
std::vector<PeriodicTimer*> unitRunningTimers(Unit& u) {
    return {&u.holdTimer, &u.slowTimer,  &u.timer4000, &u.timer500A,  &u.timer5000, &u.timer500B,
            &u.timer3000, &u.timer6000A, &u.timer1000, &u.timer4000B, &u.timer6000B};
}
std::vector<PeriodicTimer*> teamRunningTimers(Team& t) {
    std::vector<PeriodicTimer*> timers = unitRunningTimers(t);
    for (PeriodicTimer& timer : t.timers) timers.push_back(&timer);
    return timers;
}
// From kBattleExactResumeVersion on, the concealment test's timer too: its
// phase was drawn when the soldier or vehicle was made.
std::vector<PeriodicTimer*> soldierRunningTimers(Soldier& s, uint32_t version) {
    std::vector<PeriodicTimer*> timers = {&s.reactionTimer, &s.idleTimer, &s.actionTimer,  &s.moveTimer,
                                          &s.syncTimer,     &s.scanTimer, &s.contactTimer, &s.weaponSwapTimer};
    if (version >= uint32_t(kBattleExactResumeVersion)) timers.push_back(&s.concealmentTimer);
    return timers;
}
std::vector<PeriodicTimer*> vehicleRunningTimers(Vehicle& v, uint32_t version) {
    std::vector<PeriodicTimer*> timers = {&v.bailOutTimer, &v.checkTimer};
    if (version >= uint32_t(kBattleExactResumeVersion)) timers.push_back(&v.concealmentTimer);
    return timers;
}

// From kBattleSoldierDetailVersion on, what the soldier's record keeps only in
// part: the animation request whole (the record packs its fade, angles and
// target into fewer bits), the target's ammunition and score that the record
// leaves out once the target is gone (the next choice compares against them),
// the length of his last step, the time of each shot of his history (the aim
// counts the shots of the last seconds), and the timing of the clip his figure
// plays (a turn or a pose under way ends when its clip does).
constexpr uint32_t kSoldierDetailBytes = 1 + 12 + 5 * 4 + 4 + 4 + 4 + 4 + 1;

// The figure's clip as it plays: its channel's timing. Its clip comes back from
// the animation request, played again once the man's links are resolved.
struct SavedFigureClip {
    Soldier* soldier = nullptr;
    AnimationChannel timing;
};

// An aim whose set has no base clip leaves the clip before it playing: the
// request cannot play that clip again after a load, so it is not written (a
// loaded battle then writes what it read).
bool requestPlaysItsOwnClip(Soldier& x) {
    const AnimationRequest& r = x.animation;
    if (r.category != kAnimAim || !x.animationSet) return true;
    const uint32_t p = std::min(r.posture(), 2u);
    const AimBlendSet* aim = r.words[0] ? x.animationSet->heavyAimSet(std::min(r.words[2], kHeavyAimActionCount - 1), p)
                                        : x.animationSet->aimSet(std::min(r.words[1], kAimActionCount - 1), p);
    return aim->slots[0].clip != nullptr;
}

const AnimationChannel* playingClip(Soldier& x) {
    return x.animator && requestPlaysItsOwnClip(x) ? x.skeleton().primary.front() : nullptr;
}

void writeSoldierDetail(Stream& s, Soldier& x) {
    writeU8(s, uint8_t(x.animation.category));
    writeValue(s, x.animation.target);
    for (uint32_t w : x.animation.words) writeU32(s, w);
    writeU32(s, x.targetAmmoType);
    writeF32(s, x.engagementScore);
    writeU32(s, x.figureDelta);
    writeU32(s, uint32_t(x.shotHistory.size()));
    for (const ShotRecord& shot : x.shotHistory) writeU32(s, shot.timeMs);
    const AnimationChannel* clip = playingClip(x);
    writeU8(s, clip ? 1 : 0);
    if (clip)
        writeValues(s, clip->startMs, clip->stateMs, clip->fadeMs, clip->weight, clip->targetWeight,
                    clip->currentWeight, clip->clipTimeMs, clip->weightChangeStartMs, clip->weightChangeMs,
                    clip->state);
}

// False when cut short, for a category outside the table, for shot times that
// do not match the history the record gave, or for a clip state outside its
// three. A clip under way goes to `clips`.
bool readSoldierDetail(Stream& s, Soldier& x, std::vector<SavedFigureClip>& clips) {
    if (s.remaining() < kSoldierDetailBytes) return false;
    AnimationRequest request;
    uint8_t category = 0, hasClip = 0;
    uint32_t shots = 0;
    if (!readU8(s, category) || !readValue(s, request.target)) return false;
    for (uint32_t& w : request.words)
        if (!readU32(s, w)) return false;
    if (!readU32(s, x.targetAmmoType) || !readF32(s, x.engagementScore) || !readU32(s, x.figureDelta) ||
        !readU32(s, shots))
        return false;
    if (category >= kAnimCategoryCount || shots != x.shotHistory.size() || uint64_t(shots) * 4 > s.remaining())
        return false;
    request.category = category;
    x.animation = request;
    for (ShotRecord& shot : x.shotHistory)
        if (!readU32(s, shot.timeMs)) return false;
    if (!readU8(s, hasClip) || hasClip > 1) return false;
    if (!hasClip) return true;
    SavedFigureClip clip{&x, {}};
    AnimationChannel& t = clip.timing;
    if (!readValues(s, t.startMs, t.stateMs, t.fadeMs, t.weight, t.targetWeight, t.currentWeight, t.clipTimeMs,
                    t.weightChangeStartMs, t.weightChangeMs, t.state))
        return false;
    if (t.state > kChannelFadingOut) return false;
    clips.push_back(clip);
    return true;
}

// The man's figure plays his request's clip again, with its saved timing; what
// the playing sets of his motion, heading and place stays as saved.
void resumeFigureClip(const SavedFigureClip& saved) {
    Soldier& x = *saved.soldier;
    if (!x.animator) return;
    const FigureMotionState motion = x.motion;
    const Quaternion orientation = x.orientation;
    const Vec3 position = x.WorldObject::position;
    const uint8_t stale = x.animationSetStale;
    x.playAnimationRequest(true);
    x.motion = motion;
    x.orientation = orientation;
    x.WorldObject::position = position;
    x.animationSetStale = stale;
    AnimationChannel* clip = x.skeleton().primary.front();
    if (!clip) return;
    // The clip stays the one played now; its timing is the saved one.
    const AnimationClipRef* played = clip->clipRef;
    *clip = saved.timing;
    clip->clipRef = played;
}

// From kBattleSoldierDetailVersion on, what a vehicle keeps while it drives and
// its record leaves out: the speed of its tracks, the hull's tilt on the ground
// (the speed it can make climbing depends on it), its engine's load, its waits
// behind other vehicles, the ground it has covered towards bogging and its dust.
constexpr uint32_t kVehicleDetailBytes = 4 + 4 * 4 + 4 + 3 * 4 + 2 * 4 + 2 + 2 * 4 + 4 * 4;

void writeVehicleDetail(Stream& s, const Vehicle& v) {
    const VehicleMotion& m = v.motion;
    writeValues(s, v.trackSpeed, v.tilt.pitch, v.tilt.roll, v.tilt.wordA, v.tilt.wordB, m.finalFacing, m.blockedSince, m.waitingSince, m.giveWayUntil, m.engineLoad,
                m.smoothedEngineLoad);
    writeU8(s, m.movedThisTick ? 1 : 0);
    writeU8(s, m.flailing ? 1 : 0);
    writeValues(s, m.bogDistance, m.dustAccumulator, m.lastTracks.first, m.lastTracks.second, m.totalTrackTravel[0],
                m.totalTrackTravel[1]);
}

bool readVehicleDetail(Stream& s, Vehicle& v) {
    if (s.remaining() < kVehicleDetailBytes) return false;
    VehicleMotion& m = v.motion;
    uint8_t moved = 0, flailing = 0;
    if (!readValues(s, v.trackSpeed, v.tilt.pitch, v.tilt.roll, v.tilt.wordA, v.tilt.wordB, m.finalFacing, m.blockedSince, m.waitingSince, m.giveWayUntil, m.engineLoad,
                    m.smoothedEngineLoad, moved, flailing, m.bogDistance, m.dustAccumulator, m.lastTracks.first,
                    m.lastTracks.second, m.totalTrackTravel[0], m.totalTrackTravel[1]))
        return false;
    if (moved > 1 || flailing > 1) return false;
    m.movedThisTick = moved != 0;
    m.flailing = flailing != 0;
    return true;
}

// From kBattleCrewStationVersion on, each crew station's step in working its
// weapons and the point it last aimed at: a count, then per station the step
// and the point.
constexpr uint32_t kCrewStationDetailBytes = 4 + 3 * 4;
// The steps of the vehicle's gunnery a station can stand at.
constexpr uint32_t kFirstCrewState = 51, kLastCrewState = 99;

void writeCrewStationDetail(Stream& s, const Vehicle& v) {
    writeU8(s, uint8_t(std::min<size_t>(v.stations.size(), 255)));
    for (size_t i = 0; i < v.stations.size() && i < 255; ++i) {
        const CrewStation& st = v.stations[i];
        writeValues(s, st.crewState, st.aimPoint.x, st.aimPoint.y, st.aimPoint.z);
    }
}

bool readCrewStationDetail(Stream& s, Vehicle& v) {
    uint8_t count = 0;
    if (!readU8(s, count) || uint64_t(count) * kCrewStationDetailBytes > s.remaining()) return false;
    // The vehicle's type gives its stations; a record of another count is damaged.
    if (count != v.stations.size()) return false;
    for (CrewStation& st : v.stations) {
        uint32_t state = 0;
        Vec3 aim;
        if (!readValues(s, state, aim.x, aim.y, aim.z)) return false;
        if (state < kFirstCrewState || state > kLastCrewState || !std::isfinite(aim.x) || !std::isfinite(aim.y) ||
            !std::isfinite(aim.z))
            return false;
        st.crewState = state;
        st.aimPoint = aim;
    }
    return true;
}

// From kBattleVehicleMotionVersion on, what the vehicle's record resets: the
// hull's sway and each location's recoil as they spring back (the hull is posed
// with its sway, so a round glances off it where it stands), and each station's
// wait whole (the record keeps only its time left and period). A count of
// locations, then the sway and each location's recoil; a count of stations,
// then each station's wait; the crew's hold on its next threat reaction, then
// each station's share of a seat move made.
constexpr uint32_t kVehicleMotionMinBytes = 1 + 2 * 16 + 1;
constexpr uint32_t kLocationRecoilBytes = 2 * 4;

bool finite(const Quaternion& q) {
    return std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
}

void writeVehicleMotion(Stream& s, const Vehicle& v) {
    const size_t locations = std::min<size_t>(v.locations.size(), 255);
    writeU8(s, uint8_t(locations));
    writeValues(s, v.sway.value, v.sway.velocity);
    for (size_t i = 0; i < locations; ++i) writeValues(s, v.locations[i].recoil.value, v.locations[i].recoil.velocity);
    const size_t stations = std::min<size_t>(v.stations.size(), 255);
    writeU8(s, uint8_t(stations));
    for (size_t i = 0; i < stations; ++i) writeRunningTimer(s, v.stations[i].transition);
    writeU32(s, v.threatReactionHold);
    for (size_t i = 0; i < stations; ++i) writeF32(s, v.stations[i].moveShare);
}

// False when cut short, for counts other than the vehicle's own (its type gives
// them) or for values that are no numbers; the vehicle is refused then.
bool readVehicleMotion(Stream& s, Vehicle& v) {
    if (s.remaining() < kVehicleMotionMinBytes) return false;
    uint8_t locations = 0, stations = 0;
    if (!readU8(s, locations) || !readValues(s, v.sway.value, v.sway.velocity)) return false;
    if (locations != v.locations.size() || !finite(v.sway.value) || !finite(v.sway.velocity) ||
        uint64_t(locations) * kLocationRecoilBytes > s.remaining())
        return false;
    for (VehicleLocationState& l : v.locations)
        if (!readValues(s, l.recoil.value, l.recoil.velocity) || !std::isfinite(l.recoil.value) ||
            !std::isfinite(l.recoil.velocity))
            return false;
    if (!readU8(s, stations) || stations != v.stations.size() ||
        uint64_t(stations) * kSavedRunningTimerBytes > s.remaining())
        return false;
    for (CrewStation& st : v.stations)
        if (!readRunningTimer(s, st.transition)) return false;
    // The hold on the crew's next reaction after smoke, and how far each
    // man moving between seats has come (0..1).
    if (!readU32(s, v.threatReactionHold) || uint64_t(stations) * 4 > s.remaining()) return false;
    for (CrewStation& st : v.stations)
        if (!readF32(s, st.moveShare) || !(st.moveShare >= 0.0f && st.moveShare <= 1.0f)) return false;
    return true;
}

// From kBattleCrewTaskScoreVersion on, what each station's task was worth when
// chosen: a count, then per station the score (0 without a task).
void writeCrewTaskScores(Stream& s, const Vehicle& v) {
    const size_t stations = std::min<size_t>(v.stations.size(), 255);
    writeU8(s, uint8_t(stations));
    for (size_t i = 0; i < stations; ++i) writeF32(s, v.stations[i].task.score);
}

// False when cut short, for another count than the vehicle's, or for a score
// that is no number or below 0.
bool readCrewTaskScores(Stream& s, Vehicle& v) {
    uint8_t stations = 0;
    if (!readU8(s, stations) || stations != v.stations.size() || uint64_t(stations) * 4 > s.remaining())
        return false;
    for (CrewStation& st : v.stations)
        if (!readF32(s, st.task.score) || !(st.task.score >= 0.0f) || !std::isfinite(st.task.score)) return false;
    return true;
}

void writeRunningTimers(Stream& s, const std::vector<PeriodicTimer*>& timers) {
    for (const PeriodicTimer* t : timers) writeRunningTimer(s, *t);
}
bool readRunningTimers(Stream& s, const std::vector<PeriodicTimer*>& timers) {
    if (uint64_t(timers.size()) * kSavedRunningTimerBytes > s.remaining()) return false;
    for (PeriodicTimer* t : timers)
        if (!readRunningTimer(s, *t)) return false;
    return true;
}

// The id registries whose counters a loaded battle goes on from.
std::vector<std::pair<uint64_t (*)(), void (*)(uint64_t)>> savedRegistries() {
    return {
        {[] { return unitRegistry.peekNextId(); }, [](uint64_t n) { unitRegistry.restoreNextId(n); }},
        {[] { return soldierRegistry.peekNextId(); }, [](uint64_t n) { soldierRegistry.restoreNextId(n); }},
        {[] { return vehicleRegistry.peekNextId(); }, [](uint64_t n) { vehicleRegistry.restoreNextId(n); }},
        {[] { return weaponRegistry.peekNextId(); }, [](uint64_t n) { weaponRegistry.restoreNextId(n); }},
        {[] { return carriedItemRegistry.peekNextId(); }, [](uint64_t n) { carriedItemRegistry.restoreNextId(n); }},
        {[] { return grenadeRegistry.peekNextId(); }, [](uint64_t n) { grenadeRegistry.restoreNextId(n); }},
        {[] { return thrownGrenadeRegistry.peekNextId(); },
         [](uint64_t n) { thrownGrenadeRegistry.restoreNextId(n); }},
        {[] { return projectileRegistry.peekNextId(); }, [](uint64_t n) { projectileRegistry.restoreNextId(n); }},
        {[] { return formationRegistry.peekNextId(); }, [](uint64_t n) { formationRegistry.restoreNextId(n); }},
    };
}

// What kind of force an entity of the battle's lists is; false for one that
// keeps no saved record here (nothing of the kind is written).
bool savedKindOf(GameEntity* e, SavedEntityKind& kind) {
    if (dynamic_cast<Soldier*>(e)) {
        kind = SavedEntityKind::Soldier;
        return true;
    }
    Unit* u = dynamic_cast<Unit*>(e);
    if (!u) return false;
    if (u->asSquad()) {
        kind = SavedEntityKind::Squad;
        return true;
    }
    if (u->asTeam()) {
        kind = SavedEntityKind::Team;
        return true;
    }
    return false;
}

void writeSavedEntity(Stream& s, SavedEntityList list, SavedEntityKind kind, GameEntity* e, uint32_t version) {
    writeU8(s, uint8_t(list));
    writeU8(s, uint8_t(kind));
    switch (kind) {
        case SavedEntityKind::Squad: {
            Squad& q = *static_cast<Unit*>(e)->asSquad();
            q.write(s);
            writeRunningTimers(s, unitRunningTimers(q));
            break;
        }
        case SavedEntityKind::Team: {
            Team& t = *static_cast<Unit*>(e)->asTeam();
            t.writeState(s);
            writeRunningTimers(s, teamRunningTimers(t));
            break;
        }
        case SavedEntityKind::Soldier: {
            Soldier& soldier = *dynamic_cast<Soldier*>(e);
            soldier.writeSaved(s);
            writeRunningTimers(s, soldierRunningTimers(soldier, version));
            if (version >= uint32_t(kBattleSoldierDetailVersion)) writeSoldierDetail(s, soldier);
            if (version >= uint32_t(kBattleGunnerMoveVersion)) writeU32(s, soldier.gunnerMoveTime);
            break;
        }
    }
}

template <class T>
void writeIdOrder(Stream& s, const std::vector<T*>& list) {
    writeU32(s, uint32_t(list.size()));
    for (const T* x : list) writeU32(s, x->id == kNoId ? 0u : uint32_t(x->id));
}

template <class T, class Find>
bool readIdOrder(Stream& s, std::vector<T*>& out, Find find) {
    uint32_t n = 0;
    if (!readBoundedCount(s, 4, n)) return false;
    out.clear();
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t id = 0;
        if (!readU32(s, id)) return false;
        if (T* x = find(id); x && std::find(out.begin(), out.end(), x) == out.end()) out.push_back(x);
    }
    return true;
}

Squad* squadById(uint32_t id) {
    Unit* u = unitRegistry.find(id);
    return u ? u->asSquad() : nullptr;
}
Team* teamById(uint32_t id) {
    Unit* u = unitRegistry.find(id);
    return u ? u->asTeam() : nullptr;
}

// What the targets of the records name, by kind and id: installed while the
// forces are written and their links resolved, where nothing else answers.
class SavedForcesTargets final : public TargetObjects {
public:
    SavedForcesTargets() : installed(targetObjects() == nullptr) {
        if (installed) setTargetObjects(this);
    }
    ~SavedForcesTargets() override {
        if (installed) setTargetObjects(nullptr);
    }
    SavedForcesTargets(const SavedForcesTargets&) = delete;
    SavedForcesTargets& operator=(const SavedForcesTargets&) = delete;

    void* objectById(uint32_t kind, uint32_t id) const override {
        switch (kind) {
            case kTargetUnit: return unitRegistry.find(id);
            case kTargetSoldier: return soldierRegistry.find(id);
            case kTargetVehicle: return id <= 0xFFFF ? vehicleRegistry.find(idFromWire(uint16_t(id))) : nullptr;
            default: return nullptr;
        }
    }
    uint32_t idOf(uint32_t kind, const void* object) const override {
        uint64_t id = kNoId;
        switch (kind) {
            case kTargetUnit: id = static_cast<const Unit*>(object)->id; break;
            case kTargetSoldier: id = static_cast<const Soldier*>(object)->id; break;
            case kTargetVehicle: return static_cast<const Vehicle*>(object)->wireId();
            default: break;
        }
        return id == kNoId ? kNoObjectId : uint32_t(id);
    }
    uint32_t cellOf(uint32_t, const void*) const override { return 0; }
    bool unitHasSoldier(const void*, const void*) const override { return false; }

private:
    bool installed;
};

// Every object read, in the order read, for the links resolved at the end.
struct ReadForces {
    std::vector<GameEntity*> entities;
    std::vector<Vehicle*> vehicles;
    std::vector<Item*> items;
};

}  // namespace

bool readBoundedCount(Stream& s, uint32_t minBytes, uint32_t& count) {
    if (!readU32(s, count)) return false;
    return uint64_t(count) * minBytes <= s.remaining();
}

// The whole state of a running timer: its phase as well as its period.
void writeRunningTimer(Stream& s, const PeriodicTimer& t) {
    writeU8(s, t.enabled);
    writeU32(s, t.periodMs);
    writeU32(s, t.startMs);
    writeU32(s, t.dueMs);
    writeF32(s, t.rate);
}
bool readRunningTimer(Stream& s, PeriodicTimer& t) {
    uint8_t enabled = 0;
    uint32_t period = 0, start = 0, due = 0;
    float rate = 1.0f;
    if (!readU8(s, enabled) || !readU32(s, period) || !readU32(s, start) || !readU32(s, due) || !readF32(s, rate))
        return false;
    if (!(rate > 0.0f && rate < 1e6f)) return false;
    t.enabled = enabled != 0 ? 1 : 0;
    t.periodMs = period;
    t.startMs = start;
    t.dueMs = due;
    t.rate = rate;
    return true;
}

void writeBattleForces(Battle& b, Stream& s, int32_t layoutVersion) {
    const SavedForcesTargets targets;
    for (const auto& registry : savedRegistries()) writeU32(s, uint32_t(registry.first()));

    std::vector<const Item*> kit;
    if (b.forceWorlds) b.forceWorlds->soldiers.equipment.forEach([&](const Item& item) { kit.push_back(&item); });
    writeU32(s, uint32_t(kit.size()));
    for (const Item* item : kit) item->write(s, true);
    writeU32(s, uint32_t(b.items.size()));
    for (const Item* item : b.items) item->write(s, true);

    writeU32(s, uint32_t(b.formations.size()));
    for (const Formation* f : b.formations) f->write(s);

    // The entities in the order the battle steps and tears them down.
    struct Listed {
        SavedEntityList list;
        SavedEntityKind kind;
        GameEntity* entity;
    };
    std::vector<Listed> listed;
    // An object is written once, in the first list that holds it.
    std::set<const void*> written;
    auto collect = [&](SavedEntityList list, const auto& entities) {
        for (auto* e : entities) {
            SavedEntityKind kind = SavedEntityKind::Soldier;
            if (savedKindOf(e, kind) && written.insert(e).second) listed.push_back({list, kind, e});
        }
    };
    collect(SavedEntityList::InPlay, b.primaryEntities);
    collect(SavedEntityList::OutOfPlay, b.secondaryEntities);
    collect(SavedEntityList::Waiting, b.waitingSquads);
    collect(SavedEntityList::Waiting, b.waitingTeams);
    collect(SavedEntityList::Waiting, b.waitingSoldiers);
    writeU32(s, uint32_t(listed.size()));
    for (const Listed& l : listed) writeSavedEntity(s, l.list, l.kind, l.entity, uint32_t(layoutVersion));

    std::vector<std::pair<SavedEntityList, Vehicle*>> vehicles;
    const std::pair<SavedEntityList, const std::vector<Vehicle*>*> vehicleLists[] = {
        {SavedEntityList::InPlay, &b.primaryVehicles},
        {SavedEntityList::OutOfPlay, &b.secondaryVehicles},
        {SavedEntityList::Waiting, &b.waitingVehicles}};
    for (const auto& [list, vs] : vehicleLists)
        for (Vehicle* v : *vs)
            if (written.insert(v).second) vehicles.push_back({list, v});
    writeU32(s, uint32_t(vehicles.size()));
    for (const auto& [list, v] : vehicles) {
        writeU8(s, uint8_t(list));
        v->save(s, uint32_t(layoutVersion));
        writeRunningTimers(s, vehicleRunningTimers(*v, uint32_t(layoutVersion)));
        if (layoutVersion >= kBattleSoldierDetailVersion) writeVehicleDetail(s, *v);
        if (layoutVersion >= kBattleCrewStationVersion) writeCrewStationDetail(s, *v);
        if (layoutVersion >= kBattleVehicleMotionVersion) writeVehicleMotion(s, *v);
        if (layoutVersion >= kBattleCrewTaskScoreVersion) writeCrewTaskScores(s, *v);
        if (layoutVersion >= kBattleVehicleResumeVersion) writeU32(s, v->threatReactionDue);
        if (layoutVersion >= kBattleVehicleFireVersion) writeVehicleFireSpots(s, *v);
    }

    writeIdOrder(s, b.primarySquads);
    writeIdOrder(s, b.secondarySquads);
    writeIdOrder(s, b.primaryTeams);
    writeIdOrder(s, b.secondaryTeams);
    writeIdOrder(s, b.primarySoldiers);
    writeIdOrder(s, b.secondarySoldiers);

    // The marks of waiting objects, by what they are and their id.
    struct Mark {
        SavedMarkKind kind;
        uint32_t id;
        Battle::ReinforcementMark mark;
    };
    std::vector<Mark> marks;
    auto markOf = [&](const void* object, SavedMarkKind kind, uint64_t id) {
        auto it = b.reinforcementMarks.find(object);
        if (it != b.reinforcementMarks.end() && id != kNoId) marks.push_back({kind, uint32_t(id), it->second});
    };
    for (Squad* q : b.waitingSquads) markOf(q, SavedMarkKind::Squad, q->id);
    for (Team* t : b.waitingTeams) markOf(t, SavedMarkKind::Team, t->id);
    for (Soldier* x : b.waitingSoldiers) markOf(x, SavedMarkKind::Soldier, x->id);
    for (Vehicle* v : b.waitingVehicles) markOf(v, SavedMarkKind::Vehicle, idFromWire(v->wireId()));
    writeU32(s, uint32_t(marks.size()));
    for (const Mark& m : marks) {
        writeU8(s, uint8_t(m.kind));
        writeU32(s, m.id);
        writeU32(s, m.mark.side);
        writeI32(s, m.mark.group);
    }
}

BattleStateResult readBattleForces(Battle& b, Stream& s, int32_t dataVersion) {
    using enum BattleStateResult;
    const uint32_t version = uint32_t(dataVersion);
    if (!b.primaryEntities.empty() || !b.secondaryEntities.empty() || !b.primaryVehicles.empty() ||
        !b.secondaryVehicles.empty() || !b.formations.empty() || !b.items.empty())
        return NotEmpty;
    std::vector<uint32_t> nextIds;
    for (size_t i = 0; i < savedRegistries().size(); ++i) {
        uint32_t next = 0;
        if (!readU32(s, next)) return Truncated;
        nextIds.push_back(next);
    }

    ReadForces read;
    uint32_t count = 0;
    if (!readBoundedCount(s, kSavedItemMinBytes, count)) return BadCount;
    if (count != 0 && !b.forceWorlds) return BadForces;
    for (uint32_t i = 0; i < count; ++i) {
        std::unique_ptr<Item> item = readEquipmentItem(s, version);
        if (!item) return BadForces;
        read.items.push_back(item.get());
        b.forceWorlds->soldiers.equipment.adopt(std::move(item));
    }
    if (!readBoundedCount(s, kSavedItemMinBytes, count)) return BadCount;
    for (uint32_t i = 0; i < count; ++i) {
        std::unique_ptr<Item> item = readEquipmentItem(s, version);
        if (!item) return BadForces;
        read.items.push_back(item.get());
        b.registerEquipmentItem(item.release());
    }

    if (!readBoundedCount(s, kSavedFormationMinBytes, count)) return BadCount;
    for (uint32_t i = 0; i < count; ++i) {
        std::unique_ptr<Formation> f = Formation::read(s, version, true);
        if (!f) return BadForces;
        b.registerFormation(f.release());
    }

    // Every entity enters the lists it was saved in, in the order saved; what
    // their constructors listed is put right below.
    std::vector<GameEntity*> inPlay, outOfPlay;
    std::vector<Squad*> waitingSquads;
    std::vector<Team*> waitingTeams;
    std::vector<Soldier*> waitingSoldiers;
    // What was read goes to the battle's lists even when a later record is
    // refused, so that the discarded battle frees it.
    auto handOver = [&] {
        b.primaryEntities.assign(inPlay.begin(), inPlay.end());
        b.secondaryEntities.assign(outOfPlay.begin(), outOfPlay.end());
        b.waitingSquads = waitingSquads;
        b.waitingTeams = waitingTeams;
        b.waitingSoldiers = waitingSoldiers;
    };
    std::vector<SavedFigureClip> clips;
    if (!readBoundedCount(s, kSavedEntityMinBytes, count)) return BadCount;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t list = 0, kind = 0;
        if (!readU8(s, list) || !readU8(s, kind)) {
            handOver();
            return Truncated;
        }
        if (list > uint8_t(SavedEntityList::Waiting) || kind > uint8_t(SavedEntityKind::Soldier)) {
            handOver();
            return BadForces;
        }
        GameEntity* entity = nullptr;
        bool whole = false;
        switch (SavedEntityKind(kind)) {
            case SavedEntityKind::Squad: {
                auto q = std::make_unique<Squad>(s, version);
                whole = q->squadRecordComplete && readRunningTimers(s, unitRunningTimers(*q));
                if (list == uint8_t(SavedEntityList::Waiting)) waitingSquads.push_back(q.get());
                entity = q.release();
                break;
            }
            case SavedEntityKind::Team: {
                auto t = std::make_unique<Team>(s, version);
                whole = t->teamRecordComplete && readRunningTimers(s, teamRunningTimers(*t));
                if (list == uint8_t(SavedEntityList::Waiting)) waitingTeams.push_back(t.get());
                entity = t.release();
                break;
            }
            case SavedEntityKind::Soldier: {
                auto x = std::make_unique<Soldier>(s, version);
                whole = x->savedRecordComplete && readRunningTimers(s, soldierRunningTimers(*x, version)) &&
                        (version < uint32_t(kBattleSoldierDetailVersion) || readSoldierDetail(s, *x, clips)) &&
                        (version < uint32_t(kBattleGunnerMoveVersion) || readU32(s, x->gunnerMoveTime));
                if (list == uint8_t(SavedEntityList::Waiting)) waitingSoldiers.push_back(x.get());
                entity = x.release();
                break;
            }
        }
        // Owned by the lists from here, so that a refused record is freed with the battle.
        read.entities.push_back(entity);
        if (list == uint8_t(SavedEntityList::InPlay)) inPlay.push_back(entity);
        if (list == uint8_t(SavedEntityList::OutOfPlay)) outOfPlay.push_back(entity);
        if (!whole) {
            handOver();
            return BadForces;
        }
    }
    handOver();

    std::vector<Vehicle*> vehicleLists[3];
    auto listVehicles = [&] {
        b.primaryVehicles = vehicleLists[0];
        b.secondaryVehicles = vehicleLists[1];
        b.waitingVehicles = vehicleLists[2];
    };
    if (!readBoundedCount(s, kSavedVehicleMinBytes, count)) return BadCount;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t list = 0;
        if (!readU8(s, list)) return Truncated;
        if (list > uint8_t(SavedEntityList::Waiting)) return BadForces;
        bool ok = false;
        auto v = std::make_unique<Vehicle>(s, version, ok);
        ok = ok && readRunningTimers(s, vehicleRunningTimers(*v, version)) &&
             (version < uint32_t(kBattleSoldierDetailVersion) || readVehicleDetail(s, *v)) &&
             (version < uint32_t(kBattleCrewStationVersion) || readCrewStationDetail(s, *v)) &&
             (version < uint32_t(kBattleVehicleMotionVersion) || readVehicleMotion(s, *v)) &&
             (version < uint32_t(kBattleCrewTaskScoreVersion) || readCrewTaskScores(s, *v)) &&
             (version < uint32_t(kBattleVehicleResumeVersion) || readU32(s, v->threatReactionDue)) &&
             (version < uint32_t(kBattleVehicleFireVersion) || readVehicleFireSpots(s, *v));
        // A vehicle lists itself as it is made; the saved lists hold it once.
        for (auto* l : {&b.primaryVehicles, &b.secondaryVehicles, &b.waitingVehicles})
            l->erase(std::remove(l->begin(), l->end(), v.get()), l->end());
        read.vehicles.push_back(v.get());
        vehicleLists[list].push_back(v.release());
        if (!ok) {
            listVehicles();
            return BadForces;
        }
    }
    listVehicles();

    if (!readIdOrder(s, b.primarySquads, squadById) || !readIdOrder(s, b.secondarySquads, squadById) ||
        !readIdOrder(s, b.primaryTeams, teamById) || !readIdOrder(s, b.secondaryTeams, teamById) ||
        !readIdOrder(s, b.primarySoldiers, [](uint32_t id) { return soldierRegistry.find(id); }) ||
        !readIdOrder(s, b.secondarySoldiers, [](uint32_t id) { return soldierRegistry.find(id); }))
        return BadCount;

    if (!readBoundedCount(s, kSavedMarkBytes, count)) return BadCount;
    b.reinforcementMarks.clear();
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t kind = 0;
        uint32_t id = 0, side = 0;
        int32_t group = 0;
        if (!readU8(s, kind) || !readU32(s, id) || !readU32(s, side) || !readI32(s, group)) return Truncated;
        if (kind > uint8_t(SavedMarkKind::Vehicle) || side > 1) return BadForces;
        const void* object = nullptr;
        switch (SavedMarkKind(kind)) {
            case SavedMarkKind::Squad: object = squadById(id); break;
            case SavedMarkKind::Team: object = teamById(id); break;
            case SavedMarkKind::Soldier: object = soldierRegistry.find(id); break;
            case SavedMarkKind::Vehicle: object = vehicleRegistry.find(id); break;
        }
        if (object) b.reinforcementMarks[object] = {side, group};
    }

    // Every object exists: the stored ids become links.
    const SavedForcesTargets targets;
    for (Formation* f : b.formations) f->resolvePointers();
    for (GameEntity* e : read.entities) e->resolveIds();
    // The figures exist once their men are resolved.
    for (const SavedFigureClip& clip : clips) resumeFigureClip(clip);
    for (Vehicle* v : read.vehicles) v->resolveLinksAfterLoad();
    for (Item* item : read.items) item->resolveLinks();
    const std::vector<std::pair<uint64_t (*)(), void (*)(uint64_t)>> registries = savedRegistries();
    for (size_t i = 0; i < registries.size(); ++i)
        if (nextIds[i] > 0) registries[i].second(nextIds[i]);
    return Ok;
}

// ---- The crew-served pieces ----
// The pieces are kit items (their saved block travels with the item); the
// battle's lists of pieces in play, out of play and waiting are kept here by
// the pieces' weapon identifiers, so that a loaded battle steps the same
// pieces in the same order.

namespace {
// The lists of crew-served pieces as they are saved.
std::vector<DeployedWeapon*>* crewServedLists(Battle& b, int list) {
    switch (list) {
        case 0: return &b.primaryWeapons;
        case 1: return &b.secondaryWeapons;
        default: return &b.waitingWeapons;
    }
}
constexpr int kCrewServedListCount = 3;
}  // namespace

void writeCrewServedLists(Battle& b, Stream& s) {
    for (int list = 0; list < kCrewServedListCount; ++list) {
        std::vector<uint16_t> ids;
        for (const DeployedWeapon* w : *crewServedLists(b, list))
            if (w && w->wireId() != 0) ids.push_back(w->wireId());
        writeU32(s, uint32_t(ids.size()));
        for (uint16_t id : ids) writeU16(s, id);
    }
}

BattleStateResult readCrewServedLists(Battle& b, Stream& s) {
    using enum BattleStateResult;
    std::vector<DeployedWeapon*> lists[kCrewServedListCount];
    std::set<const DeployedWeapon*> named;
    for (auto& list : lists) {
        uint32_t count = 0;
        if (!readBoundedCount(s, 2, count)) return BadCount;
        list.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            uint16_t wire = 0;
            if (!readU16(s, wire)) return Truncated;
            auto* weapon = dynamic_cast<Weapon*>(weaponRegistry.find(idFromWire(wire)));
            DeployedWeapon* piece = weapon ? weapon->worldPart() : nullptr;
            // A piece is a crew-served weapon the forces hold, listed once.
            if (!piece || !named.insert(piece).second) return BadForces;
            list.push_back(piece);
        }
    }
    for (int list = 0; list < kCrewServedListCount; ++list) *crewServedLists(b, list) = std::move(lists[list]);
    return Ok;
}
