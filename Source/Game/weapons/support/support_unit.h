// Off-map support units: batteries and aircraft that support a side from
// beyond the map edge. They belong to a side and a force, are known to every
// record and message by a support id, and post their replicated state in
// network play. The battle's lists own them.
#pragma once

#include <cstdint>
#include <functional>

#include "core/io/stream.h"
#include "core/time/periodic_timer.h"
#include "units/id_registry.h"
#include "weapons/support/support_asset.h"

class SupportUnit : public SupportAsset {
public:
    SupportUnit() = default;
    ~SupportUnit() override = default;

    // The battle's lists reach the mission part through this.
    virtual SupportAsset& supportAsset() { return *this; }
    // One battle step.
    virtual void tick();

    uint32_t ownerSide() const override { return side; }
    uint32_t force() const override { return forceRow; }
    uint32_t crewLevel() const override { return crew; }
    bool isOffMap() const override { return true; }
    SupportUnit* asSupportUnit() override { return this; }

    // Takes a fresh support id (never one a live unit holds).
    void issueId();
    // A loaded id: taken unless a live unit holds it; the counter moves past it.
    void adoptId(uint64_t id);
    uint64_t supportId() const { return idHandle.id; }

    // The replicated state: u16 support id, then the unit's own part.
    void writeStateRecord(Stream& s) const;
    // The part after the id.
    virtual void writeUnitState(Stream& s) const { writeState(s); }
    virtual SupportStateResult readUnitState(Stream& s) { return readState(s); }
    // Posts the replicated state when its timer is due (network play).
    void postStateWhenDue();

    // ---- Saved battles ----
    // A unit made only to have a saved battle read into it: nothing drawn, no
    // id taken (the saved record brings both).
    struct Loading {};
    // The unit's make-up, written ahead of its replicated state so that the
    // unit a load makes is the same unit before that state is read into it:
    // side, force and crew, then what its kind keeps that the replicated state
    // leaves out.
    void writeSavedMakeUp(Stream& s) const;
    // Changes nothing of the shared fields and answers why for a cut-short
    // record or a value out of range.
    SupportStateResult readSavedMakeUp(Stream& s);

    uint32_t side = 0;
    uint32_t forceRow = 0;
    uint32_t crew = 2;
    PeriodicTimer syncTimer;

protected:
    // The kind's own part of the make-up.
    virtual void writeOwnMakeUp(Stream&) const {}
    virtual SupportStateResult readOwnMakeUp(Stream&) { return SupportStateResult::Ok; }
    // What a unit's own part of the state does once it has parsed: sets the
    // fields it read.
    using OwnStateCommit = std::function<void()>;
    // Reads the shared part and then the unit's own part, and applies them only
    // when both parse and hold sound values: `readOwn` reads the own part from
    // the stream it is given, checks it, and on success leaves in `commit` what
    // sets it. On success the stream stands after the whole state.
    SupportStateResult readSharedThenOwn(Stream& s,
                                         const std::function<SupportStateResult(Stream&, OwnStateCommit&)>& readOwn);

private:
    IdHandle<SupportAsset> idHandle{supportRegistry};
};

// The journal's and the network's way in: u16 support id, then that unit's
// state. An id of 0, an unknown id, a unit of another side than the sender's
// (senderSide < 0: any) or a state that does not parse changes nothing; the
// caller hands a length-framed sub-stream, so nothing that follows is lost.
bool readSupportStateById(Stream& s, int32_t senderSide = -1);
