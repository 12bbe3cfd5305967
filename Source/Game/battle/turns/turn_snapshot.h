// The turn-start snapshot: what a replay restores before it plays the turn's
// journal again. In this order: the obscurants (count u32), then the buildings,
// soldiers, IEDs, crew-served weapons, squads, teams and vehicles (count u16
// each), every element written by its owner's state writer and read back by
// the owner's reader, which finds the object by its identifier.
#pragma once

class Battle;
class Stream;

void writeTurnSnapshot(const Battle& battle, Stream& s);
// False when the snapshot ends early or names what the battle does not hold;
// what was read before stays restored.
bool readTurnSnapshot(Battle& battle, Stream& s);
