// A fingerprint of the battle's state: what a computed turn and its replay
// must agree on at the end of the turn. Each part is a hash of its own, so a
// disagreement names what differs. Lengths and angles are taken to 1 cm and
// 0.001, so a value that travels packed in the journal compares with the
// value computed.
//
// Parts today: positions (flavor objects, minefields, IEDs, soldiers and
// vehicles), smoke (where each obscurant is),
// postures (the soldiers' and teams' behaviour states), casualties (who is
// in and out of play; not the casualty markers, which each side makes only for
// what it is shown), ammunition (every weapon's, the soldiers' own among them:
// loaded type and rounds), damage (buildings, bridges, minefields, IEDs,
// trenches and flavor objects revealed) and map edits (every tile's terrain
// and flags and the ground height at its centre).
#pragma once

#include <cstdint>
#include <string>

class Battle;

struct BattleFingerprint {
    uint64_t positions = 0;
    uint64_t smoke = 0;
    uint64_t postures = 0;
    uint64_t casualties = 0;
    uint64_t ammunition = 0;
    uint64_t damage = 0;
    uint64_t mapEdits = 0;

    bool operator==(const BattleFingerprint&) const = default;
    // "positions=… postures=…", for a test's message.
    std::string describe() const;
};

// Walks every tile of the map: meant for tests and checks, not for frames.
BattleFingerprint battleStateFingerprint(const Battle& battle);
