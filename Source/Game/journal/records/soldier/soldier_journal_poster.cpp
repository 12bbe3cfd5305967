/*
 * Both ends of the soldier journal: methods that turn a soldier's changes into records on the
 * event journal, and the adapter that carries replayed records back to a live soldier. When
 * recording, a posting method fills a record, and postSoldierRecord stamps it with time and
 * identifier and hands it to EventJournal. When replaying, soldierRecordLinks calls
 * findRegisteredSoldier, which points one shared adapter at the soldier found, and the record then
 * calls the adapter's setters. The install functions connect each end separately, so either can be
 * in place without the other.
 */
#include "journal/records/soldier/soldier_journal_poster.h"

#include <cstring>

#include "journal/battle_environment.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "units/id_registry.h"
#include "units/team/team.h"
#include "vehicles/vehicle.h"
#include "weapons/items/grenade.h"
#include "weapons/weapon/weapon.h"

namespace {
// The one instance that is ever installed. Its address is also how removeJournalSoldierPoster
// recognises its own installation.
JournalSoldierPoster theJournalSoldierPoster;

uint32_t soldierPostNow() { return battleEnv().gameTime(); }

// Stamps a record with the time and the soldier and appends it.
template <class T>
void postSoldierRecord(T* record, uint16_t soldierId, uint32_t time) {
    record->time = time;
    record->subjectId = soldierId;
    // Posting is the last step: the record's own fields are filled before this call, and no method
    // here touches the record afterwards.
    EventJournal::post(record);
}

// Null, and any item that is not a Weapon, gives 0, the value the records use for an empty slot.
uint16_t weaponWireIdOf(Item* item) {
    const auto* weapon = dynamic_cast<const Weapon*>(item);
    return weapon ? idToWire(weapon->id()) : 0;
}

// The record subject over a real soldier. A record uses it at once, so one
// instance serves every look-up.
class SoldierRecordAdapter : public SoldierRecordSubject {
public:
    // Set by findRegisteredSoldier before the adapter is handed out; the methods below use it
    // without a null check.
    Soldier* soldier = nullptr;

    uint32_t side() const override { return soldier->side(); }
    void takeMotionSample(uint32_t time, const Vec3& position) override { soldier->applyPositionRecord(position, time); }
    void setHeading(float radians) override { soldier->applyHeadingRecord(radians); }
    void applyAnimation(uint8_t posture, const AnimationRequest& request) override {
        soldier->applyAnimationRecord(request, posture);
    }
    void setPose(float heading, const Vec3& position, const FigureMotionState& motion) override {
        soldier->applyHeadingRecord(heading);
        soldier->WorldObject::position = position;
        soldier->motion = motion;
        // The bounds are updated last, once heading, position and motion all hold the recorded
        // values.
        soldier->updateBounds();
    }
    void groundTilt(bool start, uint32_t durationMs) override {
        if (start)
            soldier->startGroundTilt(durationMs, 0.5f);
        else
            soldier->clearGroundTilt(durationMs);
    }
    void deactivate() override { soldier->deactivate(); }
    void setCarrier(Vehicle* vehicle) override { soldier->applyCarrierRecord(vehicle); }
    // Works on wire ids: slot 0 begins at 0, so the loop stops there and the other two weapons are
    // handed back as they are. With a second weapon 7, no third and an incoming 12, the soldier
    // gets {12, 7, 0}; a null weapon gives {0, 7, 0}.
    void replaceFirstWeapon(Item* weapon) override {
        uint16_t ids[3] = {0, weaponWireIdOf(soldier->secondaryWeapon), weaponWireIdOf(soldier->thirdWeapon)};
        const uint16_t incoming = weaponWireIdOf(weapon);
        for (uint16_t& id : ids)
            if (id == 0) {
                id = incoming;
                break;
            }
        soldier->applyWeaponsRecord(ids);
    }
    void setGrenadeItem(Grenade* item) override { soldier->heldItem = item; }
    void setActivityState(uint8_t state) override { soldier->applyStateRecord(state); }
    void setPosture(uint8_t posture) override { soldier->applyPostureRecord(posture); }
    void setWound(uint8_t level, uint32_t outOfActionMs) override { soldier->applyWoundRecord(level, outOfActionMs); }
    uint32_t outOfActionMs() const override { return soldier->timeOutOfAction; }
    void setTeam(Team* team) override { soldier->applyTeamRecord(team); }
    void setAmmunition(const AmmoTally& tally) override { soldier->applyAmmunitionRecord(tally); }
    void setWeapons(Item* const weapons[3]) override {
        // The records have already resolved ids to objects; they go back to ids here because
        // applyWeaponsRecord takes ids. A null slot becomes 0.
        const uint16_t ids[3] = {weaponWireIdOf(weapons[0]), weaponWireIdOf(weapons[1]), weaponWireIdOf(weapons[2])};
        soldier->applyWeaponsRecord(ids);
    }
    void setExertion(uint32_t exertion) override { soldier->fatigue = int32_t(exertion); }
};

// Shared by every look-up, so a subject pointer kept from an earlier look-up would silently act on
// the soldier found last.
SoldierRecordAdapter theSoldierRecordAdapter;

// Identifier 0 never reaches the registry. When nothing is found the adapter keeps its previous
// soldier, so callers must go by the null result.
SoldierRecordSubject* findRegisteredSoldier(uint16_t id) {
    Soldier* soldier = id ? soldierRegistry.find(idFromWire(id)) : nullptr;
    if (!soldier) return nullptr;
    theSoldierRecordAdapter.soldier = soldier;
    return &theSoldierRecordAdapter;
}

// The state is read in the layout of the loaded file's data version, not the newest one.
bool readRegisteredSoldierState(Stream& s) { return Soldier::readStateById(s, battleEnv().loadedDataVersion()); }
}  // namespace

// Lets callers ask before they prepare data to post; the posting methods below do not consult it
// themselves.
bool JournalSoldierPoster::recording() const { return EventJournal::mayPost(); }

void JournalSoldierPoster::position(uint16_t soldierId, const Vec3& point) {
    // Here and in the other methods that take a pooled record, each field the record declares is
    // assigned, so nothing depends on the state in which the pool hands it over.
    auto* r = takePooledRecord<SoldierPositionRecord>();
    r->position = point;
    postSoldierRecord(r, soldierId, soldierPostNow());
}

void JournalSoldierPoster::heading(uint16_t soldierId, float radians) {
    auto* r = takePooledRecord<SoldierHeadingRecord>();
    r->heading = radians;
    postSoldierRecord(r, soldierId, soldierPostNow());
}

void JournalSoldierPoster::animationRequest(uint16_t soldierId, const AnimationRequest& request, uint32_t posture,
                                            bool stamp) {
    auto* r = takePooledRecord<SoldierAnimationRecord>();
    r->request = request;
    r->posture = uint8_t(posture);
    const uint32_t now = soldierPostNow();
    // With stamp set the record lands 1 ms after its moment and so sorts behind others of the same
    // time: 60500 becomes 60501, while the whole minute 60000 stays.
    postSoldierRecord(r, soldierId, stamp ? soldierLateRecordTime(now) : now);
}

void JournalSoldierPoster::postureChange(uint16_t soldierId, uint8_t prone, uint32_t transitionMs) {
    auto* r = new SoldierGroundTiltRecord;
    // Any nonzero prone value is stored as 1, which starts the tilt on replay; 0 clears it.
    r->start = prone ? 1 : 0;
    r->durationMs = transitionMs;
    postSoldierRecord(r, soldierId, soldierPostNow());
}

void JournalSoldierPoster::soldierRemoved(uint16_t soldierId) {
    postSoldierRecord(new SoldierDeactivatedRecord, soldierId, soldierPostNow());
}

void JournalSoldierPoster::heldItem(uint16_t soldierId, uint16_t grenadeId) {
    auto* r = new SoldierGrenadeRecord;
    r->itemId = grenadeId;
    postSoldierRecord(r, soldierId, soldierPostNow());
}

void JournalSoldierPoster::state(uint16_t soldierId, uint32_t state) {
    // The record holds a byte; a state that does not fit is none the table has.
    if (state > 0xFF) return;
    auto* r = takePooledRecord<SoldierActivityRecord>();
    r->state = uint8_t(state);
    postSoldierRecord(r, soldierId, soldierPostNow());
}

void JournalSoldierPoster::posture(uint16_t soldierId, uint32_t posture) {
    auto* r = takePooledRecord<SoldierPostureRecord>();
    r->posture = uint8_t(posture);
    postSoldierRecord(r, soldierId, soldierPostNow());
}

void JournalSoldierPoster::wound(uint16_t soldierId, uint32_t woundLevel, uint32_t timeOutOfAction) {
    auto* r = new SoldierWoundRecord;
    r->level = uint8_t(woundLevel);
    r->outOfActionMs = timeOutOfAction;
    postSoldierRecord(r, soldierId, soldierPostNow());
}

void JournalSoldierPoster::carrier(uint16_t soldierId, Vehicle* vehicle) {
    auto* r = new SoldierCarrierRecord;
    // No vehicle travels as 0, which the record resolves back to null when applied, taking the
    // soldier off his carrier.
    r->vehicleId = vehicle ? vehicle->wireId() : 0;
    postSoldierRecord(r, soldierId, soldierPostNow());
}

void JournalSoldierPoster::team(uint16_t soldierId, Team* team) {
    auto* r = new SoldierTeamRecord;
    r->teamId = team ? idToWire(team->UnitIdHandle::id) : 0;
    postSoldierRecord(r, soldierId, soldierPostNow());
}

void JournalSoldierPoster::fullState(uint16_t soldierId, MemoryStream& state) {
    // A state longer than a record may carry would not read back: none is posted.
    if (state.size() > SoldierStateRecord::kLargestState) return;
    auto* r = new SoldierStateRecord;
    // Copies the bytes into the record's own stream, so the record does not depend on the
    // caller's. A state of exactly kLargestState bytes is still accepted.
    r->state.write(state.data(), state.size());
    // The write leaves the position at the end, so the rewind keeps the whole content and readers
    // start at its first byte.
    r->state.rewind();
    postSoldierRecord(r, soldierId, soldierPostNow());
}

void JournalSoldierPoster::ammunition(uint16_t soldierId, const AmmoTally& tally) {
    auto* r = new SoldierAmmunitionRecord;
    r->tally = tally;
    postSoldierRecord(r, soldierId, soldierPostNow());
}

// The only posting method whose time comes from the caller, who can thus place the record before
// others of the same moment.
void JournalSoldierPoster::weapons(uint16_t soldierId, const uint16_t weaponIds[3], uint32_t timeMs) {
    auto* r = new SoldierWeaponsRecord;
    for (int i = 0; i < 3; ++i) r->weaponIds[i] = weaponIds[i];
    postSoldierRecord(r, soldierId, timeMs);
}

void installJournalSoldierPoster() { installSoldierJournal(&theJournalSoldierPoster); }

void removeJournalSoldierPoster() {
    // Another journal installed in the meantime is left in place.
    if (soldierJournal() == &theJournalSoldierPoster) installSoldierJournal(nullptr);
}

void installSoldierRecordLinks() {
    soldierRecordLinks.find = findRegisteredSoldier;
    soldierRecordLinks.readStateById = readRegisteredSoldierState;
}

void removeSoldierRecordLinks() {
    // Default links hold null functions, and the records check for these, so applying one
    // afterwards does nothing.
    soldierRecordLinks = SoldierRecordLinks();
    // Drops the last soldier found, so that the adapter does not outlive him with a stale pointer.
    theSoldierRecordAdapter.soldier = nullptr;
}
