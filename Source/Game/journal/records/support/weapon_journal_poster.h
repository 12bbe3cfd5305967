// The journal's side of the weapons' posting sink: what weapons, projectiles
// and explosions report becomes their journal records on the current queue,
// under the journal's posting rule. The battle installs it for as long as it
// exists (installJournalWeaponPoster), so a computed turn and a network host
// record what their weapons do.
#pragma once

#include "weapons/weapon_journal.h"

class JournalWeaponPoster : public WeaponJournal {
public:
    bool shouldRecord() const override;
    void post(const WeaponAmmunitionRecord& record) override;
    void post(const ProjectileLaunchRecord& record) override;
    void post(const ProjectileFlightRecord& record) override;
    void post(const ProjectileEndRecord& record) override;
    void post(const ExplosionRecord& record) override;
    void post(const GrenadeThrowRecord& record) override;
    void post(const GrenadeFlightRecord& record) override;
    void post(const GrenadeEndRecord& record) override;
};

// Points weaponJournal at the journal's poster; uninstall gives back null.
void installJournalWeaponPoster();
void uninstallJournalWeaponPoster();
