// Rounds meeting the battle's vehicles.
#pragma once

class Battle;
class Projectile;

// The round's step of this frame (from where it stood to where it stands now,
// which is the point of anything fixed it met) against the vehicles along it:
// the nearest vehicle it meets takes the hit. A round it stops is left
// stopped at the point; true when a vehicle was met.
bool strikeVehiclesOnStep(Battle& battle, Projectile& round);
