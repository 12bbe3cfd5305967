// A weapon journal that keeps the explosion records posted to it and lets
// every other weapon record go: what the tests of blasts, mortar bombs and
// grenades read back. A test that wants more (a grenade's flight records)
// derives from it.
#pragma once

#include <vector>

#include "weapons/weapon_journal.h"

namespace testsupport {

struct ExplosionJournal : WeaponJournal {
    // Off: the journal asks for nothing, as one that does not record.
    bool recording = true;
    std::vector<ExplosionRecord> explosions;
    bool shouldRecord() const override { return recording; }
    void post(const WeaponAmmunitionRecord&) override {}
    void post(const ProjectileLaunchRecord&) override {}
    void post(const ProjectileFlightRecord&) override {}
    void post(const ProjectileEndRecord&) override {}
    void post(const ExplosionRecord& r) override { explosions.push_back(r); }
};

}  // namespace testsupport
