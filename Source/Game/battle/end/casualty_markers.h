// The marker that rises over a soldier who leaves the fight: made for the
// viewing side when he is shown to it, recorded for the replay either way,
// following his ground position while it fades in, stays and fades out.
#pragma once

#include <cstdint>
#include <string>

#include "engine/effects/sprite.h"

class Battle;
class BattleMap;
class Soldier;

class CasualtyMarker : public SpriteObject {
public:
    // A blank marker: facing the viewer, no picture yet, 1 m across, unseen.
    CasualtyMarker();

    float fade = 0.0f;               // the factor on the drawing alpha, 0..1
    float heightAboveGround = 0.0f;  // of its centre, fixed when attached
    uint32_t cause = 0;              // 0 casualty, 1 rout, 2 surrender, 3 exit
    Soldier* soldier = nullptr;      // followed, not owned
    std::string pictureName;         // loaded at the first draw

    // Sets the marker up over the soldier: its picture, size and height by the
    // cause. Without a map the ground is at height 0.
    void attach(Soldier& soldier, uint32_t cause, const BattleMap* map);
    // The fade by its age at the game time, and the soldier's ground position.
    void update(uint32_t nowMs, const BattleMap* map);
    // Draws nothing while it is faded out.
    void draw(float alpha) override;
    // The alpha a draw with the alpha gives the sprite.
    float drawnAlpha(float alpha) const { return alpha * fade; }
};

// A soldier left the fight for the cause: a marker when he is shown to the
// viewing side, his unit's time of latest loss, and the journal record.
void addBattleCasualtyMarker(Battle& battle, Soldier& soldier, uint32_t cause);
// The battle's frame: every marker's fade and position (expired ones are
// retired by the battle's own step).
void updateBattleCasualtyMarkers(Battle& battle);
// The record's apply shows the marker again through this; installed while the
// battle exists.
void installCasualtyMarkerLinks(Battle& battle);
void removeCasualtyMarkerLinks(Battle& battle);
