// The battle's turns: the turn logic of turn_playback driven over the battle's
// clock, lists and journal, and the turn-start snapshot the replay restores.
#include <algorithm>

#include "battle/battle.h"
#include "battle/battle_effects.h"
#include "battle/census/battle_census.h"
#include "battle/end/casualty_markers.h"
#include "battle/links/battle_journal_links.h"
#include "battle/phase_table.h"
#include "battle/services/battle_structure_events.h"
#include "battle/turns/turn_playback.h"
#include "battle/turns/soldier_gear_records.h"
#include "battle/turns/turn_snapshot.h"
#include "engine/effects/particles.h"
#include "journal/battle_environment.h"
#include "journal/event_journal.h"
#include "journal/records/hazard/hazard_records.h"
#include "journal/records/soldier/soldier_records.h"
#include "journal/records/sound/sound_cue_record.h"
#include "journal/records/support/weapon_journal_poster.h"
#include "soldiers/soldier.h"
#include "structures/fieldworks/minefield.h"
#include "units/id_registry.h"
#include "units/squad/squad.h"
#include "units/team/team.h"
#include "vehicles/journal/vehicle_journal.h"
#include "vehicles/vehicle.h"

// What the turn logic does to a battle.
class BattleTurnHost : public TurnPlaybackHost {
public:
    explicit BattleTurnHost(Battle& b) : battle(b) {}

    uint32_t gameTime() const override { return battleEnv().gameTime(); }
    void setGameTime(uint32_t ms) override { battleEnv().setGameTime(ms); }
    void setGameDelta(uint32_t ms) override { battleEnv().setGameDelta(ms); }
    ReplayKind replayKind() const override {
        return battle.playsHostBatches() ? ReplayKind::Live : ReplayKind(battle.phaseRow().replayKind);
    }
    bool executionRow() const override { return battle.phaseRow().kind == 2; }

    void holdSounds(bool hold) override { journalSoundHold = hold; }
    void advancePresentation(uint32_t, uint32_t) override {
        updateBattleCasualtyMarkers(battle);
        battle.structureStep();
    }
    void stepEffects(uint32_t stepMs) override {
        if (!battle.effects) return;
        battle.effects->stepPuffs(stepMs);
        // A network client's fires came from the host's records and burn on
        // by the host's steps; a replay shows the fires its computation left.
        if (battle.playsHostBatches()) battle.effects->burnPlayedFires();
    }
    bool takeHostStep(uint32_t upTo, HostSteps::Step& step) override { return battle.hostSteps.take(upTo, step); }
    void expireEffects() override { battle.removeExpiredEffects(); }
    void finishPlayback(bool reachedTurnEnd) override {
        // The records placed the vehicles; their riders post none while they ride.
        battle.seatRiders();
        // The live playback expired its effects at each of the host's steps.
        if (!battle.playsHostBatches()) battle.removeExpiredEffects();
        if (!reachedTurnEnd) return;
        battleEnv().setGameClockRunning(false);
        if (battleScreenHooks.markSoldiersForRefresh) battleScreenHooks.markSoldiersForRefresh();
    }
    void restoreTurnStart() override {
        battle.clearReplayEffects();
        // The piles there at the turn start come back with their records.
        if (battle.structureEvents) battle.structureEvents->rubble().clear();
        battle.replayStream.rewind();
        readTurnSnapshot(battle, battle.replayStream);
    }

    void writeTurnStart() override {
        battle.replayStream.clear();
        writeTurnSnapshot(battle, battle.replayStream);
    }
    // What a replay from the snapshot needs besides it. Projectiles, grenades,
    // vehicles', soldiers' and buildings' records join as their
    // objects come to the battle.
    void postTurnStartRecords() override {
        if (!EventJournal::mayPost()) return;
        const uint32_t now = battleEnv().gameTime();
        for (const Minefield* m : battle.minefields) {
            auto* record = new MinefieldStateJournalRecord;
            record->time = now;
            record->body = {now, idToWire(m->id), m->known, uint8_t(m->fieldState)};
            EventJournal::post(record);
        }
        if (battle.structureEvents) battle.structureEvents->rubbleWorld().postEveryPile();
        // The snapshot holds where the soldiers stand; what they do and carry
        // comes back with these.
        SoldierGearExtras primary;
        primary.afterAmmunition = [](Soldier& s) { s.postStateRecord(); };
        postEverySoldiersGear(battle, primary);
    }
    void computeStep(uint32_t stepMs) override {
        battle.update(stepMs);
        battle.afterDrawStep(true);
    }
    void finishComputedTurn(uint32_t turnEnd) override {
        // A burning vehicle's fire starts again with a fresh seed drawn from the
        // battle's generator for hits on vehicles; the seed is journalled, so the
        // replay and the other side light the same spots.
        for (Vehicle* v : battle.primaryVehicles)
            if (v) v->renewFires();
        postTurnEndSoldierRecords();
        postTurnEndVehicleRecords();
        postTurnEndUnitRecords();
        EventJournal::carryOverAfter(turnEnd);
        battleEnv().setGameClockRunning(false);
        if (battleScreenHooks.markSoldiersForRefresh) battleScreenHooks.markSoldiersForRefresh();
    }

private:
    // Each hull as the minute leaves it turned: a vehicle turning on the spot
    // turns once more after its last paced record, and the replay seats its
    // riders from the hull.
    void postTurnEndVehicleRecords() {
        if (!EventJournal::mayPost()) return;
        for (const Vehicle* v : battle.primaryVehicles) {
            if (!v) continue;
            VehicleRecord r;
            r.kind = VehicleRecordKind::Orientation;
            r.quaternion = v->orientation;
            v->postRecord(r);
        }
    }
    // The soldiers as the minute leaves them: the replay's last records put
    // each exactly there, whatever the paced records of the minute missed.
    void postTurnEndSoldierRecords() {
        if (!EventJournal::mayPost()) return;
        SoldierGearExtras primary, secondary;
        primary.beforeWeapons = [](Soldier& s) {
            auto* pose = new SoldierPoseRecord;
            pose->time = battleEnv().gameTime();
            pose->subjectId = idToWire(s.id);
            pose->heading = s.heading();
            pose->position = s.WorldObject::position;
            pose->motion = s.motion;
            EventJournal::post(pose);
            s.postStateRecord();
            s.postWoundRecord();
        };
        primary.beforeAmmunition = [](Soldier& s) { s.postPositionRecord(); };
        secondary.beforeWeapons = [](Soldier& s) { s.postPositionRecord(); };
        postEverySoldiersGear(battle, primary, secondary);
    }

    // The squads and teams as the minute leaves them: the changes their paced
    // reports had not posted yet, and what each team knows and feels (its
    // contacts and their last positions, its pressure queue, and with a
    // support asset on the map its whole state). Units are not in the
    // turn-start snapshot: the replay leaves them as its last records do. A
    // unit that left play in the minute (a squad whose last team went) is no
    // longer stepped, so its last changes (its formation and command given
    // up) are posted here too.
    void postTurnEndUnitRecords() {
        if (!EventJournal::mayPost()) return;
        const uint32_t now = battleEnv().gameTime();
        for (const auto* squads : {&battle.primarySquads, &battle.secondarySquads})
            for (Squad* q : *squads) q->postChangeReports(now, Unit::ReportPacing::AllPending);
        for (Team* t : battle.secondaryTeams) t->postChangeReports(now, Unit::ReportPacing::AllPending);
        for (Team* t : battle.primaryTeams) {
            t->postChangeReports(now, Unit::ReportPacing::AllPending);
            t->postContactsRecord();
            t->postSightingsRecord();
            t->postPressureRecord();
            if (t->supportAsset) t->postStateRecord();
        }
    }

    Battle& battle;
};

namespace {
TurnWindow turnWindowOf(const Battle& b) { return TurnWindow{b.turnStart, b.turnEnd, b.replayedUpTo}; }
void keepTurnWindow(Battle& b, const TurnWindow& w) {
    b.turnStart = w.start;
    b.turnEnd = w.end;
    b.replayedUpTo = w.replayedUpTo;
}
}  // namespace

void Battle::computeTurn() {
    BattleTurnHost host(*this);
    TurnWindow turn = turnWindowOf(*this);
    // The sight cache answers a pair of places by whichever exact points first
    // asked about them, so what it holds (and when it last noted a change)
    // shapes later answers. A battle loaded from a file starts with a new one;
    // every computed minute starts so too, or the loaded copy and the one never
    // saved would play the minute apart.
    resetSightCache(true);
    beginComputedPhase(battleEnv().gameTime());
    noteCensusTurnComputed(battleEnv().gameTime());
    // What the weapons report while the minute is computed goes to the
    // journal, unless the battle has its own sink installed.
    const bool ownPoster = weaponJournal == nullptr;
    if (ownPoster) installJournalWeaponPoster();
    TurnPlayback::computeTurn(turn, host);
    if (ownPoster) uninstallJournalWeaponPoster();
    keepTurnWindow(*this, turn);
}

void Battle::replayTo(uint32_t time) {
    BattleTurnHost host(*this);
    TurnWindow turn = turnWindowOf(*this);
    TurnPlayback::replayTo(turn, time, host);
    keepTurnWindow(*this, turn);
}

void Battle::replayBy(int32_t deltaMs) {
    BattleTurnHost host(*this);
    TurnWindow turn = turnWindowOf(*this);
    TurnPlayback::replayBy(turn, deltaMs, host);
    keepTurnWindow(*this, turn);
}

bool Battle::isTurnOver() const {
    BattleTurnHost host(const_cast<Battle&>(*this));
    return TurnPlayback::isTurnOver(turnWindowOf(*this), host);
}

void Battle::playJournalUntil(uint32_t time, bool seek) {
    BattleTurnHost host(*this);
    TurnWindow turn = turnWindowOf(*this);
    TurnPlayback::playJournalUntil(turn, time, seek, host);
    keepTurnWindow(*this, turn);
}

void Battle::replayStep() {
    // A network client plays the host's records as they come, also while its
    // clock stands (the last records before a pause come after the clock stopped).
    if (battleEnv().gameDeltaMs() != 0 || playsHostBatches())
        playJournalUntil(battleEnv().gameTime(), false);
    // Each man's figure carries on between his records; only the drawing sees it.
    for (Soldier* s : primarySoldiers)
        if (s) s->replayStep();
}

bool Battle::playsHostBatches() const {
    // A network client shows the host's battle in both of its battle rows: in
    // the playback row and in the host's row it stands in between a minute's
    // end and the host's next batch. The last records of a minute may come in
    // the frame that moved it there, and nothing else plays them during the pause.
    if (ReplayKind(phaseRow().replayKind) == ReplayKind::Live) return true;
    const BattleEnvironment& env = battleEnv();
    return phaseRow().kind == 2 && env.hasClientConnection() && !env.hasHostConnection() && env.playMode() == 4;
}

// Each computed phase saves a tile's ground once, as the phase starts to change
// it, stamped with the phase's start (the journal sorts it there at the turn's end): a replay rewound to that start puts the
// tile back from there. A set left over from an earlier phase would let a tile
// dug then be dug again now with nothing to put it back.
void Battle::beginComputedPhase(std::optional<uint32_t> start) {
    if (map) map->changedTiles.clear();
    mapEdits.beginPhase(start);
}

void Battle::restartTurnTimer() {
    appliedPauseMode = 2;
    beginComputedPhase(std::nullopt);
    TurnWindow turn = turnWindowOf(*this);
    TurnPlayback::restartTurn(turn, battleEnv().gameTime());
    keepTurnWindow(*this, turn);
    nextMinute = turn.end;
}

void Battle::clearReplayEffects() {
    // A rewind takes away what was in the air; the replay shows it again.
    deleteReplayImages(*this);
    for (std::vector<PuffSprite*>* list : {&effectSprites, &obscurants}) {
        for (PuffSprite* p : *list) delete p;
        list->clear();
    }
    // The markers come back with their records; a rewind left the old ones over the living.
    if (casualtyMarkerPool)
        for (CasualtyMarker* m : casualtyMarkers) casualtyMarkerPool->destroy(m);
    casualtyMarkers.clear();
}
