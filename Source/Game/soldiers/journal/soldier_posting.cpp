// The soldier's journal records: what is posted when, with the pacing of the
// attributes that change continuously, and how a replayed record acts on the
// soldier.
#include <cmath>

#include "core/io/stream.h"
#include "core/time/periodic_timer.h"
#include "soldiers/journal/soldier_journal.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "soldiers/journal/soldier_posting.h"
#include "units/unit.h"

namespace {

// The journal while it records, else null.
SoldierJournal* recordingJournal() {
    // A missing journal and one that is not recording look the same to callers, so the record
    // functions below need one null test and otherwise do nothing.
    SoldierJournal* j = soldierJournal();
    return j && j->recording() ? j : nullptr;
}

constexpr uint32_t kNetworkPlayMode = 4;
constexpr uint32_t kHeadingIntervalMs = 40, kNetworkHeadingIntervalMs = 100;
constexpr uint32_t kSpottedHeadingIntervalMs = 300, kHiddenHeadingIntervalMs = 6000;
constexpr uint32_t kLocalPostureIntervalMs = 3000;
constexpr uint32_t kFullStateCapacity = 1024;

// Components are compared exactly, with no tolerance, so the slightest turn counts as a change and
// the posting interval does the thinning. A quaternion and its negation are the same rotation but
// compare as different here.
bool sameQuaternion(const Quaternion& a, const Quaternion& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

}  // namespace

const uint32_t positionPostIntervals[2][4] = {
    {100, 400, 800, 3000},
    {0, 0, 0, 500},
};

// 60001 gives 60000 and 125000 gives 124999, while 60000 stays 60000. Zero counts as a whole
// minute, so the subtraction cannot wrap below it.
uint32_t weaponsRecordTime(uint32_t now) { return now % 60000 == 0 ? now : now - 1; }

// ---- Team membership ----

void Soldier::joinTeam(Team* newTeam, bool silent) {
    SoldierWorld& world = soldierWorld();
    // A null team, the team he is already in and a team whose side differs from his tag all leave
    // him unchanged, with nothing posted.
    if (!newTeam || newTeam == team || world.teamSide(*newTeam) != tag.side) return;
    if (team) {
        world.removeFromTeam(*team, *this);
        team = nullptr;
    }
    // The team is null at this point even if he had none before, so the journal gets an empty team
    // first and the new one from the second call below.
    postTeamRecord();
    team = newTeam;
    if (!firstTeam) firstTeam = newTeam;
    // A silent join still sets his own pointer and posts both records; only the world's addToTeam
    // is skipped.
    if (!silent) world.addToTeam(*newTeam, *this);
    postTeamRecord();
}

void Soldier::leaveTeam() {
    if (!team) return;
    // This has to come before the pointer is cleared, because the call needs the team he is
    // leaving.
    soldierWorld().removeFromTeam(*team, *this);
    team = nullptr;
    postTeamRecord();
}

// ---- Posting ----

void Soldier::postJournalChanges() {
    // Each block compares a value with the one last posted. For weapon, held item, state, wound
    // and carrier a zero time stamp also forces a post, so a value still at its default reaches
    // the journal once.
    SoldierWorld& world = soldierWorld();
    const uint32_t now = periodicTimerNow();
    const bool network = world.playMode() == kNetworkPlayMode;
    const bool localNetwork = network && isLocalPlayerSide();
    SoldierPostingMemory& m = posting;

    // While he is carried his own point is not posted; on replay the seat pose is worked out from
    // the carrier instead.
    if (!carrier) postPositionIfDue();

    if (!sameQuaternion(orientation, m.lastPostedOrientation)) {
        uint32_t interval = kHeadingIntervalMs;
        if (network) {
            interval = kNetworkHeadingIntervalMs;
            if (localNetwork)
                interval = world.isSpottedByOtherSide(*this) ? kSpottedHeadingIntervalMs : kHiddenHeadingIntervalMs;
        }
        // A turn inside the interval leaves the remembered orientation alone, so it stays pending.
        // Outside network play, after a post at 1000 ms, turns at 1010 and 1030 wait and the first
        // call from 1040 on posts the heading he has by then.
        if (m.lastOrientationPostTime == 0 || now >= m.lastOrientationPostTime + interval) {
            m.lastPostedOrientation = orientation;
            m.lastOrientationPostTime = now;
            postHeadingRecord();
        }
    }
    if (primaryWeapon != m.lastPostedWeapon || m.lastWeaponPostTime == 0) {
        m.lastPostedWeapon = primaryWeapon;
        m.lastWeaponPostTime = now;
        postWeaponsRecord();
    }
    if (heldItem != m.lastPostedHeldItem || m.lastHeldItemPostTime == 0) {
        m.lastPostedHeldItem = heldItem;
        m.lastHeldItemPostTime = now;
        postHeldItemRecord();
    }
    // In network play the state of a soldier on the local player's side is not posted from here.
    if (!localNetwork && (state != m.lastPostedState || m.lastStatePostTime == 0)) {
        m.lastPostedState = state;
        m.lastStatePostTime = now;
        postStateRecord();
    }
    const bool woundChanged = woundLevel != m.lastPostedWoundLevel || m.lastWoundPostTime == 0;
    const bool outChanged = timeOutOfAction != m.lastPostedTimeOutOfAction || m.lastOutOfActionPostTime == 0;
    // Both values travel in one record, so a change in either sends both and stamps both, and
    // neither causes a second record on the next call.
    if (woundChanged || outChanged) {
        m.lastPostedWoundLevel = woundLevel;
        m.lastWoundPostTime = now;
        m.lastPostedTimeOutOfAction = timeOutOfAction;
        m.lastOutOfActionPostTime = now;
        postWoundRecord();
    }
    // The comparison is on the carrier part, but the record names the vehicle; applyCarrierRecord
    // turns the vehicle back into its part.
    if (carrier != m.lastPostedCarrier || m.lastCarrierPostTime == 0) {
        m.lastPostedCarrier = carrier;
        m.lastCarrierPostTime = now;
        postCarrierRecord();
    }
    if (!network) return;
    // The other side's soldiers post a posture change at once. A local soldier's change waits
    // until 3000 ms after his last one and stays pending meanwhile.
    const bool postureDue = m.lastPosturePostTime == 0 || !localNetwork ||
                            now >= m.lastPosturePostTime + kLocalPostureIntervalMs;
    if (postureDue && (posture != m.lastPostedPosture || m.lastPosturePostTime == 0)) {
        m.lastPostedPosture = posture;
        m.lastPosturePostTime = now;
        postPostureRecord();
    }
    // The signed difference keeps the test right when the millisecond counter wraps: due at
    // 0xFFFFFFF0 and now at 0x10 differ by 32, so the record is due.
    if (syncTimer.enabled && syncTimer.periodMs != 0 && int32_t(now - syncTimer.dueMs) >= 0) {
        postFullStateRecord();
        // The next due time counts from the old one, not from now, so a late call does not shift
        // the rhythm. After a long gap one record goes out per call until the timer has caught up.
        syncTimer.startMs = syncTimer.dueMs;
        syncTimer.dueMs += syncTimer.scaledPeriod();
    }
}

void Soldier::postPositionIfDue() {
    SoldierWorld& world = soldierWorld();
    SoldierPostingMemory& m = posting;
    const Vec3 p = WorldObject::position;
    const bool changed = p != m.lastPostedPosition;
    // Right after a move samplePosition still differs from the posted point, so a soldier who
    // stops has that point posted a second time once the interval has passed. Only then do both
    // match and this returns early.
    if (samplePosition == m.lastPostedPosition && !changed) return;
    Vehicle* v = vehicle();
    const uint32_t row = v && world.vehicleStationShelters(v, *this) ? 1 : 0;
    uint32_t column = 0;
    if (world.playMode() == kNetworkPlayMode)
        column = !isLocalPlayerSide() ? 1 : world.isSpottedByOtherSide(*this) ? 2 : 3;
    // A local soldier the other side does not see waits 3000 ms in row 0 but 500 ms in row 1. A
    // zero skips the time test altogether.
    const uint32_t interval = positionPostIntervals[row][column];
    const uint32_t now = periodicTimerNow();
    if (interval != 0 && now < m.lastPositionPostTime + interval) return;
    m.lastPostedPosition = p;
    m.lastPositionPostTime = now;
    postPositionRecord();
    // A repeated point marks the position as settled: nothing more until it moves.
    if (!changed) samplePosition = p;
}

void Soldier::postPositionRecord() {
    if (SoldierJournal* j = recordingJournal()) j->position(idToWire(id), WorldObject::position);
}
void Soldier::postHeadingRecord() {
    if (SoldierJournal* j = recordingJournal()) j->heading(idToWire(id), heading());
}
void Soldier::postHeldItemRecord() {
    if (SoldierJournal* j = recordingJournal()) j->heldItem(idToWire(id), uint16_t(soldierWorld().grenadeId(heldItem)));
}
void Soldier::postStateRecord() {
    if (SoldierJournal* j = recordingJournal()) j->state(idToWire(id), uint32_t(state));
}
void Soldier::postPostureRecord() {
    if (SoldierJournal* j = recordingJournal()) j->posture(idToWire(id), posture);
}
void Soldier::postWoundRecord() {
    if (SoldierJournal* j = recordingJournal()) j->wound(idToWire(id), woundLevel, timeOutOfAction);
}
void Soldier::postCarrierRecord() {
    if (SoldierJournal* j = recordingJournal()) j->carrier(idToWire(id), vehicle());
}
void Soldier::postTeamRecord() {
    if (SoldierJournal* j = recordingJournal()) j->team(idToWire(id), team);
}
void Soldier::postFullStateRecord() {
    SoldierJournal* j = recordingJournal();
    if (!j) return;
    MemoryStream s(kFullStateCapacity);
    writeState(s);
    // The stream has just been written to its end, so it goes back to the start for the journal to
    // read the state.
    s.rewind();
    j->fullState(idToWire(id), s);
}
void Soldier::postAmmunitionRecord() {
    if (SoldierJournal* j = recordingJournal()) j->ammunition(idToWire(id), ammunition);
}
void Soldier::postWeaponsRecord() {
    SoldierJournal* j = recordingJournal();
    if (!j) return;
    const SoldierWorld& world = soldierWorld();
    // The order primary, secondary, third is the one applyWeaponsRecord maps back to the slots.
    const uint16_t ids[3] = {idToWire(world.weaponId(primaryWeapon)), idToWire(world.weaponId(secondaryWeapon)),
                             idToWire(world.weaponId(thirdWeapon))};
    j->weapons(idToWire(id), ids, weaponsRecordTime(periodicTimerNow()));
}

// ---- Replay ----

void Soldier::applyPositionRecord(const Vec3& point, uint32_t timeMs) {
    // The old sample moves to the previous one before it is overwritten, leaving the last two
    // points with their times.
    previousSamplePosition = samplePosition;
    previousSampleTimeMs = sampleTimeMs;
    samplePosition = point;
    sampleTimeMs = timeMs;
    WorldObject::position = point;
    updateBounds();
    // A carried soldier's pose follows his seat, so it is worked out again after the record has
    // written its own point.
    if (carrier) soldierWorld().updateSeatPose(*this);
}

void Soldier::applyHeadingRecord(float h) {
    // A NaN or infinite heading drops the whole record and the old heading stays.
    if (!std::isfinite(h)) return;
    setHeading(h);
    updateBounds();
    if (carrier) soldierWorld().updateSeatPose(*this);
}

void Soldier::applyHeldItemRecord(uint16_t grenadeId) {
    heldItem = grenadeId == 0 ? nullptr : soldierWorld().findGrenade(grenadeId);
}

// The state is posted through a cast to unsigned, so a negative one such as -1 arrives as
// 4294967295 and fails the limit too.
void Soldier::applyStateRecord(uint32_t newState) {
    // A state the table does not have is not taken from a record.
    if (newState < 100) state = int32_t(newState);
}

void Soldier::applyPostureRecord(uint32_t newPosture) {
    // Postures run from 0 to 2; any other value leaves the current one in place.
    if (newPosture <= 2) posture = newPosture;
}

void Soldier::applyWoundRecord(uint32_t wound, uint32_t outOfAction) {
    // A level above 3 is taken as 3 rather than ignored, so 7 becomes 3.
    woundLevel = wound <= 3 ? wound : 3;
    timeOutOfAction = outOfAction;
}

void Soldier::applyCarrierRecord(Vehicle* v) { carrier = v ? soldierWorld().vehicleWorldPart(v) : nullptr; }

// Only the soldier's own pointer changes; the world's team membership is not touched.
void Soldier::applyTeamRecord(Team* newTeam) { team = newTeam; }

void Soldier::applyWeaponsRecord(const uint16_t weaponIds[3]) {
    SoldierWorld& world = soldierWorld();
    Weapon* incoming[3];
    // All three ids are looked up before any slot changes, because the release loop compares each
    // old weapon with the whole new set.
    for (int i = 0; i < 3; ++i) incoming[i] = weaponIds[i] ? world.findWeapon(idFromWire(weaponIds[i])) : nullptr;
    Weapon** slots[3] = {&primaryWeapon, &secondaryWeapon, &thirdWeapon};
    for (Weapon** slot : slots) {
        Weapon* w = *slot;
        if (!w || world.weaponVehicleMounted(w)) continue;
        // A weapon that only changes slot keeps its owner. Going from A, B, none to B, none, none
        // releases A alone. Vehicle-mounted weapons are passed over here and below, so their owner
        // is not altered.
        if (w != incoming[0] && w != incoming[1] && w != incoming[2]) world.setWeaponOwner(w, nullptr);
    }
    for (int i = 0; i < 3; ++i) {
        *slots[i] = incoming[i];
        if (incoming[i] && !world.weaponVehicleMounted(incoming[i])) world.setWeaponOwner(incoming[i], this);
    }
    // The figure still has the set for the old weapons; replayStep refreshes it on its next run.
    animationSetStale = 1;
}

void Soldier::applyAnimationRecord(const AnimationRequest& request, uint32_t newPosture) {
    animation = request;
    if (newPosture <= 2) posture = newPosture;
    // Played, not posted again.
    playAnimationRequest(false);
}

void Soldier::replayStep() {
    // The refresh comes before the base step, so the figure advances with the set that suits his
    // new weapons.
    if (animationSetStale) refreshAnimationSet();
    wasDrawn = 0;
    SkinnedFigure::replayStep();
}
