/*
 * Turns what weapons, projectiles, explosions and grenades report into journal records and posts
 * them. Once installed, the one poster object is reached through the global weaponJournal pointer.
 * Each post overload builds the matching record, stamps it through postedTime, which puts the
 * current game time in place of a reported 0, and gives it to EventJournal::post as its last step.
 */
#include "journal/records/support/weapon_journal_poster.h"

#include "journal/battle_environment.h"
#include "journal/event_journal.h"
#include "journal/records/effect/effect_records.h"
#include "journal/records/projectile/projectile_records.h"
#include "journal/records/support/support_records.h"
#include "journal/records/weapon/grenade_records.h"

namespace {
// The poster has no state of its own, so one static object serves; weaponJournal merely points at
// it and nothing has to delete it.
JournalWeaponPoster theJournalWeaponPoster;

// The weapons leave the time 0 where the record is stamped when it is posted.
uint32_t postedTime(uint32_t reported) { return reported ? reported : battleEnv().gameTime(); }
}  // namespace

bool JournalWeaponPoster::shouldRecord() const { return EventJournal::mayPost(); }

void JournalWeaponPoster::post(const WeaponAmmunitionRecord& r) {
    auto* record = new WeaponAmmunitionJournalRecord;
    record->time = postedTime(r.time);
    // The copied body keeps the time as reported, which may be 0; the game time is filled in on
    // the record alone.
    record->body = r;
    EventJournal::post(record);
}

void JournalWeaponPoster::post(const ProjectileLaunchRecord& r) {
    auto* record = takePooledRecord<ProjectileLaunchJournalRecord>();
    record->time = postedTime(r.time);
    record->subjectId = r.projectileId;
    record->ammunitionType = r.ammunitionType;
    record->firerId = r.firerId;
    record->targetSoldierId = r.targetSoldierId;
    record->targetVehicleId = r.targetVehicleId;
    record->freeFlight = r.freeFlight;
    record->flight = {r.position, r.velocity};
    EventJournal::post(record);
}

// A flight report takes one of two record types. With an orientation it becomes a
// ProjectileFlightJournalRecord holding position, velocity and orientation; otherwise it becomes a
// pooled track record with just position and velocity, so a field added to the report may have to
// be copied in both branches.
void JournalWeaponPoster::post(const ProjectileFlightRecord& r) {
    if (r.withOrientation) {
        auto* record = new ProjectileFlightJournalRecord;
        record->time = postedTime(r.time);
        record->subjectId = r.projectileId;
        record->position = r.position;
        record->velocity = r.velocity;
        record->orientation = r.orientation;
        EventJournal::post(record);
        return;
    }
    auto* record = takePooledRecord<ProjectileTrackJournalRecord>();
    record->time = postedTime(r.time);
    record->subjectId = r.projectileId;
    record->flight = {r.position, r.velocity};
    EventJournal::post(record);
}

void JournalWeaponPoster::post(const ProjectileEndRecord& r) {
    auto* record = takePooledRecord<ProjectileRemovedJournalRecord>();
    record->time = postedTime(r.time);
    record->subjectId = r.projectileId;
    EventJournal::post(record);
}

void JournalWeaponPoster::post(const ExplosionRecord& r) {
    auto* record = new ExplosionEffectsRecord;
    record->time = postedTime(r.time);
    record->explosion = r;
    EventJournal::post(record);
}

void JournalWeaponPoster::post(const GrenadeThrowRecord& r) {
    GrenadeThrowJournalRecord* record = makeGrenadeThrowJournalRecord(r);
    // Stamped after the record is built, so this time replaces whatever the make function left
    // there; the two grenade overloads below do the same.
    record->time = postedTime(r.time);
    EventJournal::post(record);
}

void JournalWeaponPoster::post(const GrenadeFlightRecord& r) {
    GrenadeFlightJournalRecord* record = makeGrenadeFlightJournalRecord(r);
    record->time = postedTime(r.time);
    EventJournal::post(record);
}

void JournalWeaponPoster::post(const GrenadeEndRecord& r) {
    GrenadeEndJournalRecord* record = makeGrenadeEndJournalRecord(r);
    record->time = postedTime(r.time);
    EventJournal::post(record);
}

// Replaces whichever poster was set before, without remembering it.
void installJournalWeaponPoster() { weaponJournal = &theJournalWeaponPoster; }

void uninstallJournalWeaponPoster() {
    // Clears the pointer only while it still points here, so a different poster installed in the
    // meantime stays in place.
    if (weaponJournal == &theJournalWeaponPoster) weaponJournal = nullptr;
}
