// The journal's side of the soldiers' posting interface: each posting call
// becomes the soldier record of its kind on the current queue, under the
// journal's posting rule; and the replay's side: the soldier records reach a
// real soldier of the soldier registry through installSoldierRecordLinks.
#pragma once

#include "journal/records/soldier/soldier_records.h"
#include "soldiers/journal/soldier_journal.h"

class JournalSoldierPoster : public SoldierJournal {
public:
    bool recording() const override;
    void position(uint16_t soldierId, const Vec3& point) override;
    void heading(uint16_t soldierId, float radians) override;
    void animationRequest(uint16_t soldierId, const AnimationRequest& request, uint32_t posture, bool stamp) override;
    void postureChange(uint16_t soldierId, uint8_t prone, uint32_t transitionMs) override;
    void soldierRemoved(uint16_t soldierId) override;
    void heldItem(uint16_t soldierId, uint16_t grenadeId) override;
    void state(uint16_t soldierId, uint32_t state) override;
    void posture(uint16_t soldierId, uint32_t posture) override;
    void wound(uint16_t soldierId, uint32_t woundLevel, uint32_t timeOutOfAction) override;
    void carrier(uint16_t soldierId, Vehicle* vehicle) override;
    void team(uint16_t soldierId, Team* team) override;
    void fullState(uint16_t soldierId, MemoryStream& state) override;
    void ammunition(uint16_t soldierId, const AmmoTally& tally) override;
    void weapons(uint16_t soldierId, const uint16_t weaponIds[3], uint32_t timeMs) override;
};

// Points the soldiers' posting at the journal; the removal gives back none
// (when the journal's poster is the one installed).
void installJournalSoldierPoster();
void removeJournalSoldierPoster();

// Points soldierRecordLinks at the soldier registry and the soldiers' own
// replay functions; the removal clears them.
void installSoldierRecordLinks();
void removeSoldierRecordLinks();
