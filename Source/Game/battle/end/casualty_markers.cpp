/*
 * Creates casualty markers, moves and fades them each frame, and links them to the event journal.
 * Combat code enters through BattleHitWorld and a journal record through replayCasualtyMarker;
 * both end in addBattleCasualtyMarker, which takes a marker from the battle's pool and puts it in
 * the battle's list. The replay path works only between installCasualtyMarkerLinks and
 * removeCasualtyMarkerLinks, which share one battle pointer.
 */
#include "battle/end/casualty_markers.h"

#include <algorithm>
#include <cmath>

#include "battle/battle.h"
#include "battle/combat/battle_combat_worlds.h"
#include "battle/end/casualty_marker_rules.h"
#include "battle/fog/fog_of_war.h"
#include "core/block_pool.h"
#include "journal/battle_environment.h"
#include "journal/event_journal.h"
#include "journal/records/support/support_records.h"
#include "map/battle_map.h"
#include "soldiers/soldier.h"
#include "units/id_registry.h"
#include "units/unit.h"

namespace {

// The battle whose markers the journal's marker records bring back.
Battle* casualtyMarkerBattle = nullptr;

float markerGroundAt(const BattleMap* map, float x, float y) { return map ? map->groundHeightAt(x, y) : 0.0f; }

void postCasualtyMarkerRecord(const Soldier& soldier, uint32_t cause) {
    // A replayed marker passes through here as well, so this test alone decides whether it is
    // recorded again.
    if (!EventJournal::mayPost()) return;
    auto* r = new CasualtyMarkerRecord;
    r->time = battleEnv().gameTime();
    r->soldierId = idToWire(soldier.SoldierIdHandle::id);
    r->cause = int8_t(std::min(cause, 3u));
    EventJournal::post(r);
}

void replayCasualtyMarker(Soldier& soldier, int8_t cause) {
    // A damaged record's cause outside the table reads as a casualty.
    if (casualtyMarkerBattle) addBattleCasualtyMarker(*casualtyMarkerBattle, soldier, cause >= 0 ? uint32_t(cause) : 0u);
}

}  // namespace

CasualtyMarker::CasualtyMarker()
    : SpriteObject(SpriteFacing::TowardViewer, std::string(), nullptr, false, false, 1.0f, 1.0f) {}

void CasualtyMarker::attach(Soldier& s, uint32_t c, const BattleMap* map) {
    // Stored already bounded, so update can look up the same row later.
    cause = c < 4 ? c : 0;
    pictureName = casualtyMarkerTexture(cause);
    soldier = &s;
    const float h = casualtyMarkerRow(cause).size * 0.5f;
    halfWidth = halfHeight = h;
    resetBounds();
    const Vec3& at = s.WorldObject::position;
    const float ground = markerGroundAt(map, at.x, at.y);
    // Worked out once and then kept: update adds it to the ground height under the soldier, so
    // later changes in his own z do not move the marker.
    heightAboveGround = casualtyMarkerHeight(cause, at.z, ground, s.isInsideVehicle());
    position = Vec3(at.x, at.y, ground + heightAboveGround);
    // Needed again now that the position is set, since the earlier call used the old one.
    resetBounds();
}

void CasualtyMarker::update(uint32_t nowMs, const BattleMap* map) {
    // Unsigned: a clock set back before the marker was made gives a huge age.
    const uint32_t age = nowMs - timeStamp;
    const CasualtyMarkerFade f = casualtyMarkerFade(age, casualtyMarkerRow(cause).timeScale);
    fade = f.fade;
    // Only flags the marker; it stays in the battle's list, and its fade is already 0.
    if (f.expired) finished = 1;
    if (soldier) {
        const Vec3& at = soldier->WorldObject::position;
        position = Vec3(at.x, at.y, markerGroundAt(map, at.x, at.y) + heightAboveGround);
        resetBounds();
    }
}

void CasualtyMarker::draw(float alpha) {
    const float a = drawnAlpha(alpha);
    // Written as a negation so that a NaN alpha is turned away too. Returning here also puts off
    // the texture request until the marker can be seen.
    if (!(a > 0.0f)) return;
    if (!pictureName.empty()) {
        setTexture(pictureName, 0, false);
        // An empty name means the texture was already requested, so a picture that fails to load
        // is not asked for again at each draw.
        pictureName.clear();
    }
    // A data set without the marker's picture shows nothing rather than a blank square.
    if (!texture.isLoaded()) return;
    SpriteObject::draw(a);
}

void addBattleCasualtyMarker(Battle& battle, Soldier& soldier, uint32_t cause) {
    const uint32_t now = battleEnv().gameTime();
    // Only the marker depends on the pool and on visibility; the unit's time and the journal
    // record below are set for hidden soldiers too.
    if (battle.casualtyMarkerPool && isVisibleToViewingSide(battle, soldier)) {
        CasualtyMarker* marker = battle.casualtyMarkerPool->create();
        // update measures the age from this stamp, so it must be set before the first frame step.
        marker->timeStamp = now;
        marker->attach(soldier, cause, battle.map);
        battle.casualtyMarkers.push_back(marker);
    }
    if (Unit* unit = soldier.unit()) unit->lastCasualtyTime = now;
    postCasualtyMarkerRecord(soldier, cause);
}

void updateBattleCasualtyMarkers(Battle& battle) {
    const uint32_t now = battleEnv().gameTime();
    for (CasualtyMarker* m : battle.casualtyMarkers)
        if (m) m->update(now, battle.map);
}

void installCasualtyMarkerLinks(Battle& battle) {
    // The first battle keeps the link; a second install does nothing until that battle removes it.
    if (casualtyMarkerBattle) return;
    casualtyMarkerBattle = &battle;
    supportRecordLinks.addCasualtyMarker = replayCasualtyMarker;
}

void removeCasualtyMarkerLinks(Battle& battle) {
    if (casualtyMarkerBattle != &battle) return;
    casualtyMarkerBattle = nullptr;
    // Cleared only while it still points here, so a handler set by other code survives.
    if (supportRecordLinks.addCasualtyMarker == replayCasualtyMarker) supportRecordLinks.addCasualtyMarker = nullptr;
}

void BattleHitWorld::addCasualtyMarker(Soldier& soldier, OutOfActionCause cause) {
    addBattleCasualtyMarker(battle, soldier, uint32_t(cause));
}
