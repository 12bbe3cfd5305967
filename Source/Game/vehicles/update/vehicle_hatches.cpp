// The hatches the crew open and close, and the end-of-phase settling.
#include "core/census/census.h"
#include "vehicles/object/vehicle_world.h"
#include "vehicles/vehicle.h"

namespace {

// Doubles as the "not found" result and as the hatchIndex of a seat with no named hatch, so test
// for it, or against the hatch count, before indexing.
constexpr uint8_t kNoHatch = 255;
constexpr float kHatchDegToRad = 0.017453292f;

// A hatch counts as shut from the moment it starts closing and as open from the moment it starts
// opening, so an order can reverse one in mid-movement.
bool hatchShut(const HatchState& h) { return h.state == HatchMotion::Closing || h.state == HatchMotion::Closed; }

}  // namespace

// The first match wins, and the scan ends at the first record of kind 0, so records must be packed
// from the front. Unless any is set, a hatch with wordA or wordB zero is passed over.
uint8_t Vehicle::accessPointOfPosition(CrewPositionKey key, bool any) const {
    for (uint32_t i = 0; i < kMaxHatches - 1; ++i) {
        const HatchRecord& r = type->hatches[i];
        if (r.kind == 0) return kNoHatch;
        if (r.crew.role == key.role && r.crew.number == key.number && (any || (r.wordA && r.wordB))) return uint8_t(i);
    }
    return kNoHatch;
}

bool Vehicle::accessPointWorks(int32_t hatch) const {
    if (hatch < 0 || hatch == kNoHatch || uint32_t(hatch) >= kMaxHatches || type->hatches[size_t(hatch)].kind == 0)
        return false;
    const ComponentKey& c = type->hatches[size_t(hatch)].component;
    // A hatch tied to no component has nothing to break, so it works.
    if (c.code == 0) return true;
    return isComponentUsable(componentIndex(type->row, c.code, c.instance, 0), 0, false, false, false);
}

bool Vehicle::isAccessPointUsable(int32_t hatch) const {
    if (hatch < 0 || hatch == kNoHatch || size_t(hatch) >= hatches.size() || type->hatches[size_t(hatch)].kind == 0)
        return false;
    const HatchState& h = hatches[size_t(hatch)];
    // The component matters only while the hatch is shut: one already open, or opening, stays
    // usable even if its component is not.
    if (!hatchShut(h) || type->hatches[size_t(hatch)].component.code == 0) return true;
    return accessPointWorks(hatch);
}

// Tries only the hatch named for the seat, with no fallback and no component check. The station's
// position must be a valid index into type->crew.
bool Vehicle::openHatchOf(const CrewStation& station) {
    const uint8_t named = type->crew[station.position].hatchIndex;
    if (named == kNoHatch || named >= hatches.size()) return false;
    if (!isMovableHatchKind(type->hatches[named].kind) || !hatchShut(hatches[named])) return false;
    hatches[named].state = HatchMotion::Opening;
    hatches[named].startTime = vehicleNow();
    return true;
}

bool Vehicle::openStationHatch(const CrewStation& station) {
    const CrewPositionRecord& p = type->crew[station.position];
    int32_t hatch = -1;
    const uint8_t named = p.hatchIndex;
    // The named hatch is taken only if it is shut and works; otherwise the first hatch listing
    // this role and number is tried. A failed search gives 255, not -1, so the size test below
    // rejects it.
    if (named != kNoHatch && named < hatches.size() && hatchShut(hatches[named]) && accessPointWorks(named))
        hatch = named;
    else
        hatch = accessPointOfPosition({p.role, p.number}, true);
    if (hatch < 0 || size_t(hatch) >= hatches.size()) return false;
    if (!isMovableHatchKind(type->hatches[size_t(hatch)].kind) || !hatchShut(hatches[size_t(hatch)])) return false;
    hatches[size_t(hatch)].state = HatchMotion::Opening;
    hatches[size_t(hatch)].startTime = vehicleNow();
    return true;
}

bool Vehicle::setStationHatch(const CrewStation& station, bool open) {
    const CrewPositionRecord& p = type->crew[station.position];
    const uint8_t hatch = accessPointOfPosition({p.role, p.number}, true);
    if (hatch >= hatches.size() || !isMovableHatchKind(type->hatches[hatch].kind)) return false;
    HatchState& h = hatches[hatch];
    // Equal values mean a change is needed: open true on a shut hatch, or open false on an open
    // one. Otherwise startTime is left alone and the result is false.
    if (open == hatchShut(h)) {
        h.state = open ? HatchMotion::Opening : HatchMotion::Closing;
        h.startTime = vehicleNow();
        return true;
    }
    return false;
}

void Vehicle::setHatches(bool open) {
    for (uint32_t i = 0; i < hatches.size(); ++i) {
        const HatchRecord& r = type->hatches[i];
        if (r.kind == 0) break;
        const bool door = r.kind == 26 || r.kind == 27;
        // Opening touches doors only, while closing takes in the other movable hatches too.
        if (open && !door) continue;
        if (!open && !door) {
            // A crew member standing in his hatch keeps it open.
            const int32_t position = crewPositionIndex(type->row, r.crew, 0);
            bool standing = false;
            for (const CrewStation& st : stations)
                if (int32_t(st.position) == position && st.occupant && st.posture == kPostureSeated &&
                    vehicleWorld().soldierAlive(st.occupant))
                    standing = true;
            if (standing) continue;
        }
        if (r.component.code != 0 &&
            !isComponentUsable(componentIndex(type->row, r.component.code, r.component.instance, 0), 0, false, false,
                               false))
            continue;
        if (!isMovableHatchKind(r.kind)) continue;
        HatchState& h = hatches[i];
        // Hatches already moving the right way keep their startTime, and only closings begun here
        // reach the census.
        if (open && hatchShut(h)) {
            h.state = HatchMotion::Opening;
            h.startTime = vehicleNow();
        } else if (!open && !hatchShut(h)) {
            h.state = HatchMotion::Closing;
            h.startTime = vehicleNow();
            census::note(CensusCount::HatchesClosed, tag.side);
        }
    }
}

void Vehicle::finishHatchMovements() {
    for (size_t i = 0; i < hatches.size(); ++i) {
        HatchState& h = hatches[i];
        if (h.state == HatchMotion::Opening) {
            h.state = HatchMotion::Open;
            // Ends the movement whatever its startTime; a kind with 90 degrees gets about 1.571
            // radians.
            h.angle = hatchKindRow(type->hatches[i].kind).angleDegrees * kHatchDegToRad;
        } else if (h.state == HatchMotion::Closing) {
            h.state = HatchMotion::Closed;
            h.angle = 0.0f;
        }
    }
}

bool Vehicle::allHatchesShut() const {
    for (const HatchState& h : hatches)
        if (h.angle != 0.0f) return false;
    return true;
}
