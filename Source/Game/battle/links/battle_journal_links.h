// What the battle hands the journal while it exists: the posters through which
// its soldiers, vehicles, weapons and grenades record what they do (and the
// soldier records replay), and the replay links through which projectile and
// grenade records show their images in the battle. Installed when the battle
// is made, taken away when it goes; a journal installed before (a test's
// stand-in) stays in place.
#pragma once

#include <cstdint>
#include <vector>

class Battle;
class ProjectileReplica;
class GrenadeReplica;
class WorldObject;

class BattleJournalLinks {
public:
    explicit BattleJournalLinks(Battle& battle);
    ~BattleJournalLinks();
    BattleJournalLinks(const BattleJournalLinks&) = delete;
    BattleJournalLinks& operator=(const BattleJournalLinks&) = delete;

private:
    Battle& battle;
    bool postersInstalled = false;
    bool replayLinksInstalled = false;
};

// Deletes the battle's listed replay images (its teardown, a replay's rewind).
void deleteReplayImages(Battle& battle);
// Carries each listed image on at its last recorded velocity up to the time.
void advanceReplayImages(Battle& battle, uint32_t nowMs);
// The listed images as the scene draws them.
std::vector<WorldObject*> replayImageObjects(const Battle& battle);
