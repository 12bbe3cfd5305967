/*
 * Connects the journal to a battle for as long as a BattleJournalLinks object lives. Its
 * constructor installs the posters and the replay links where their places are free, and its
 * destructor takes back what it put in. The replay links are plain functions without a battle
 * argument, so they reach the battle through one file-wide pointer. Launch records add images to
 * the battle's two replay lists, track records go on to the projectile image code, and remove
 * records unlist and delete. The free functions at the end work on the same lists, which own their
 * images.
 */
#include "battle/links/battle_journal_links.h"

#include <algorithm>

#include "battle/battle.h"
#include "journal/records/journal_posters.h"
#include "journal/records/projectile/projectile_records.h"
#include "journal/records/weapon/grenade_records.h"
#include "soldiers/object/soldier_world.h"
#include "units/id_registry.h"
#include "weapons/replay/projectile_image.h"

namespace {

// The battle whose links are installed (the replay links are plain functions).
Battle* replayLinksBattle = nullptr;

// Removes only the first matching entry and deletes nothing; an image that is not listed leaves
// the list as it was.
template <class T>
void unlistReplayImage(std::vector<T*>& list, T* image) {
    auto it = std::find(list.begin(), list.end(), image);
    if (it != list.end()) list.erase(it);
}

void launchProjectileImage(uint32_t projectileId, uint32_t time, const ProjectileLaunchJournalRecord& record) {
    if (!replayLinksBattle) return;
    ProjectileLaunchRecord r;
    r.time = time;
    r.projectileId = projectileId;
    r.ammunitionType = record.ammunitionType;
    r.firerId = record.firerId;
    r.targetSoldierId = record.targetSoldierId;
    r.targetVehicleId = record.targetVehicleId;
    r.freeFlight = record.freeFlight;
    r.position = record.flight.position;
    r.velocity = record.flight.velocity;
    // An id already shown starts again from the launch.
    if (auto* shown = dynamic_cast<ProjectileImage*>(propelledProjectileRegistry.find(projectileId))) {
        // The cast to the list's element type lets both arguments agree on T. Unlisting comes
        // before the delete so that the list never holds a dead pointer.
        unlistReplayImage(replayLinksBattle->replayProjectiles, static_cast<ProjectileReplica*>(shown));
        delete shown;
    }
    replayLinksBattle->replayProjectiles.push_back(new ProjectileImage(r));
}

void trackProjectileImage(uint32_t projectileId, uint32_t time, const Vec3& position, const Vec3& velocity,
                          const Quaternion* orientation) {
    ProjectileFlightRecord r;
    r.time = time;
    r.projectileId = projectileId;
    r.position = position;
    r.velocity = velocity;
    // Without an orientation the flag stays false and the record's orientation keeps its default.
    r.withOrientation = orientation != nullptr;
    if (orientation) r.orientation = *orientation;
    applyProjectileImageRecord(r);
}

void removeProjectileImage(uint32_t projectileId) {
    auto* image = dynamic_cast<ProjectileImage*>(propelledProjectileRegistry.find(projectileId));
    // dynamic_cast gives null for a null pointer as well as for an object of another type, so both
    // end here.
    if (!image || !replayLinksBattle) return;
    unlistReplayImage(replayLinksBattle->replayProjectiles, static_cast<ProjectileReplica*>(image));
    delete image;
}

void launchGrenadeImage(const GrenadeThrowRecord& record) {
    if (!replayLinksBattle) return;
    if (auto* shown = dynamic_cast<ThrownGrenadeImage*>(thrownGrenadeImageRegistry.find(record.grenadeId))) {
        unlistReplayImage(replayLinksBattle->replayGrenades, static_cast<GrenadeReplica*>(shown));
        delete shown;
    }
    replayLinksBattle->replayGrenades.push_back(new ThrownGrenadeImage(record));
}

void removeGrenadeImage(uint16_t grenadeId) {
    auto* image = dynamic_cast<ThrownGrenadeImage*>(thrownGrenadeImageRegistry.find(grenadeId));
    if (!image || !replayLinksBattle) return;
    unlistReplayImage(replayLinksBattle->replayGrenades, static_cast<GrenadeReplica*>(image));
    delete image;
}

}  // namespace

BattleJournalLinks::BattleJournalLinks(Battle& b) : battle(b) {
    // The flag records who installed the posters, so the destructor leaves alone those that were
    // there before.
    if (!soldierJournal()) {
        installJournalPosters();
        postersInstalled = true;
    }
    // Both sets go in together or not at all: a launch link already present in either one keeps
    // both as they are.
    if (!projectileReplayLinks.launch && !grenadeReplayLinks.launch) {
        replayLinksBattle = &battle;
        projectileReplayLinks = {launchProjectileImage, trackProjectileImage, removeProjectileImage};
        grenadeReplayLinks = {launchGrenadeImage, removeGrenadeImage};
        replayLinksInstalled = true;
    }
}

BattleJournalLinks::~BattleJournalLinks() {
    if (postersInstalled) removeJournalPosters();
    // Links that someone else has put in since then are not cleared.
    if (replayLinksInstalled && projectileReplayLinks.launch == launchProjectileImage) {
        projectileReplayLinks = ProjectileReplayLinks();
        grenadeReplayLinks = GrenadeReplayLinks();
    }
    // A battle that never installed its links must not clear the pointer of the one that did.
    if (replayLinksBattle == &battle) replayLinksBattle = nullptr;
}

void deleteReplayImages(Battle& battle) {
    // Each image leaves the list before it is deleted, and the list is read afresh on every pass,
    // so no iterator is held across a destructor.
    while (!battle.replayProjectiles.empty()) {
        ProjectileReplica* r = battle.replayProjectiles.back();
        battle.replayProjectiles.pop_back();
        delete r;
    }
    while (!battle.replayGrenades.empty()) {
        GrenadeReplica* r = battle.replayGrenades.back();
        battle.replayGrenades.pop_back();
        delete r;
    }
}

void advanceReplayImages(Battle& battle, uint32_t nowMs) {
    for (ProjectileReplica* r : battle.replayProjectiles)
        if (auto* image = dynamic_cast<ProjectileImage*>(r)) image->advance(nowMs);
    for (GrenadeReplica* r : battle.replayGrenades)
        if (auto* image = dynamic_cast<ThrownGrenadeImage*>(r)) image->advance(nowMs);
}

// The pointers are borrowed and hold only until the images are deleted. Projectiles come before
// grenades.
std::vector<WorldObject*> replayImageObjects(const Battle& battle) {
    std::vector<WorldObject*> out;
    // An upper bound, as entries of other replica types are skipped: 3 projectiles and 2 grenades
    // reserve 5 places.
    out.reserve(battle.replayProjectiles.size() + battle.replayGrenades.size());
    for (ProjectileReplica* r : battle.replayProjectiles)
        if (auto* image = dynamic_cast<ProjectileImage*>(r)) out.push_back(image);
    for (GrenadeReplica* r : battle.replayGrenades)
        if (auto* image = dynamic_cast<ThrownGrenadeImage*>(r)) out.push_back(image);
    return out;
}
