// A fire world whose answers a test sets by hand: the shooter, the weapon, the
// ammunition types and each candidate (keyed by its TargetRef target value).
// The merit jitter is 1 so that thresholds are met or missed exactly.
#pragma once

#include <map>
#include <set>
#include <vector>

#include "units/fire/fire_decision.h"
#include "units/fire/fire_effect.h"

namespace firetest {

// Answers the fire code's questions from the public fields, mostly ignoring the other arguments,
// so a test describes one fixed situation. A target or ammunition type the test never listed
// yields default facts or zero instead of failing, so a test need only fill in what its outcome
// depends on. The defaults of the scalar fields count as part of that situation, so changing one
// can shift tests that never mention it.
class FakeFireWorld : public FireWorld {
public:
    FireShooterFacts shooter;
    FireWeaponFacts weapon;
    std::map<uint32_t, FireAmmoFacts> ammo;
    std::map<uintptr_t, FireCandidateFacts> candidates;
    // Being listed here is what takes a candidate out of action; one with no facts at all still
    // counts as in action.
    std::set<uintptr_t> outOfAction;
    std::map<uintptr_t, FireThreatFacts> threats;
    std::map<uintptr_t, uint32_t> postures;
    // The key alone puts a soldier in a vehicle. An entry with exposure 0 is therefore aboard but
    // unexposed, which differs from having no entry.
    std::map<uintptr_t, int32_t> occupantExposures;  // soldiers inside vehicles
    std::map<uintptr_t, FireEffectInputs> vehicles;
    std::vector<Vec3> hiddenPoints;  // aim points the shooter cannot see
    float figureHitChance = 0.25f;
    float visibility = 1.0f;
    float estimatedVisibility = 0.2f;
    float missDistance = 2.0f;
    uint32_t enemiesNear = 0;
    bool ownTroopsNear = false;
    uint32_t mobility = 0;
    float bearingOff = 0.0f;
    float killChance = 0.5f;
    bool suits = false;
    // Mutable because the queries are const. Nothing here resets it, so a test comparing two steps
    // must take the difference or zero it itself.
    mutable int lineOfSightCalls = 0;

    FireShooterFacts shooterFacts(const FireQuery&) const override { return shooter; }
    FireWeaponFacts weaponFacts(const FireQuery&) const override { return weapon; }
    FireAmmoFacts ammoFacts(const FireQuery&, uint32_t type) const override {
        auto it = ammo.find(type);
        return it == ammo.end() ? FireAmmoFacts{} : it->second;
    }
    bool candidateInAction(const TargetRef& c) const override { return outOfAction.count(c.target) == 0; }
    FireCandidateFacts candidateFacts(const FireQuery&, const TargetRef& c) const override {
        auto it = candidates.find(c.target);
        return it == candidates.end() ? FireCandidateFacts{} : it->second;
    }
    FireThreatFacts threatFacts(const FireQuery&, const FireShooterFacts&, const TargetRef& c) const override {
        auto it = threats.find(c.target);
        return it == threats.end() ? FireThreatFacts{} : it->second;
    }
    // The empty query is harmless because candidateFacts looks only at the target. The result is 1
    // even for an unlisted target, whose aim point is then the default one.
    uint32_t plainAimPoint(const TargetRef& c, Vec3& out) const override {
        out = candidateFacts(FireQuery{}, c).aimPoint;
        return 1;
    }
    // Only the end point decides. A visibility of 0 set by the test still returns true, because
    // the result depends on hiddenPoints and not on the number written to vis, which may be null.
    bool lineOfSight(const Vec3&, uint32_t, uint32_t, const Vec3& to, uint32_t, const uint32_t*, int32_t,
                     float* vis) const override {
        ++lineOfSightCalls;
        bool hidden = false;
        // The points are matched within 0.001 instead of exactly, so an aim point that went
        // through some float arithmetic is still recognised as the hidden one.
        for (const Vec3& p : hiddenPoints)
            if ((p - to).length() < 0.001f) hidden = true;
        if (vis) *vis = hidden ? 0.0f : visibility;
        return !hidden;
    }
    float meritJitter() const override { return 1.0f; }
    float visibilityEstimate(const Vec3&, const Vec3&, uint32_t, int32_t) const override {
        return estimatedVisibility;
    }
    bool ammunitionSuitsTarget(uint32_t, const TargetRef&, const Vec3&) const override { return suits; }
    float hitProbability(const FireQuery&, uint32_t, float, float, float, float, float) const override {
        return figureHitChance;
    }
    float ballisticMissDistance(const FireQuery&, uint32_t, float, float, float) const override {
        return missDistance;
    }
    uint32_t targetPosture(const TargetRef& c) const override {
        auto it = postures.find(c.target);
        return it == postures.end() ? 0 : it->second;
    }
    bool targetInVehicle(const TargetRef& c) const override { return occupantExposures.count(c.target) != 0; }
    int32_t occupantExposure(const TargetRef& c, const Vec3&) const override {
        auto it = occupantExposures.find(c.target);
        return it == occupantExposures.end() ? 0 : it->second;
    }
    uint32_t mobilityStatus(const TargetRef&) const override { return mobility; }
    // Fixed, with no field behind it; a test that needs an unarmoured carrier has to override
    // this.
    bool carrierArmoured(const TargetRef&) const override { return true; }
    float bearingOffFacing(const TargetRef&, const Vec3&) const override { return bearingOff; }
    // The two answers are independent: own troops can be near while the enemy count is 0.
    uint32_t contactsNear(const FireQuery&, const Vec3&, float, bool& own) const override {
        own = ownTroopsNear;
        return enemiesNear;
    }
    // A listed vehicle replaces the whole struct, including whatever the caller had filled in
    // before. An unlisted one leaves the caller's values standing.
    void vehicleFireFacts(const FireQuery&, const TargetRef& c, uint32_t, float, FireEffectInputs& in) const override {
        auto it = vehicles.find(c.target);
        if (it != vehicles.end()) in = it->second;
    }
    float penetrationKillChance(const FireQuery&, const TargetRef&, uint32_t, float, float) const override {
        return killChance;
    }
};

// Installs a world for one test and takes it down again.
struct ScopedFireWorld {
    // The guard does not own the world, so w must outlive it; declare the world first.
    explicit ScopedFireWorld(FireWorld* w) { installFireWorld(w); }
    // Leaves no world installed instead of the previous one, so scopes should not be nested.
    ~ScopedFireWorld() { installFireWorld(nullptr); }
};

// The id is just a key into the world's maps and is never dereferenced here, so any distinct
// number will do.
inline TargetRef fireTestSoldier(uintptr_t id) {
    TargetRef r;
    r.kind = kTargetSoldier;
    r.target = id;
    return r;
}
inline TargetRef fireTestVehicle(uintptr_t id) {
    TargetRef r;
    r.kind = kTargetVehicle;
    r.target = id;
    return r;
}

// A rifle round: 7.62 mm, no filler, a volume curve that only asks for more than one round.
inline FireAmmoFacts fireTestRifleRound() {
    // Only these four fields are set; the missing filler rests on the defaults of FireAmmoFacts.
    FireAmmoFacts a;
    a.maxRange = 800.0f;
    a.firstCalibre = 7.62f;
    a.blastMode = 2;
    a.volumeCurve = 0;
    return a;
}

}  // namespace firetest
