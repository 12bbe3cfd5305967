// Rounds meeting the battle's vehicles.
#pragma once

class Battle;
class Projectile;

// The round's step of this frame (from where it stood to where it stands now,
// which is the point of anything fixed it met) against the vehicles along it:
// the nearest vehicle it meets takes the hit. A round it stops is left
// stopped at the point; true when a vehicle was met.
bool strikeVehiclesOnStep(Battle& battle, Projectile& round);
// The same for the crew-served pieces set up on the map: a piece a round
// meets is struck (knocked out by its energy, throwing its own splinters); a
// shielded gun turns weak rounds aside; the round stops on it otherwise, and
// a flame jet washes over it. A round from the piece's own side passes it
// near the firer in daylight, and one laid on a storey passes a piece in
// another cell of that building.
bool strikeCrewServedOnStep(Battle& battle, Projectile& round);
