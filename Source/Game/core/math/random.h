// Random numbers: the multiply-with-carry generator that both players of a
// network game draw from in step, the draws of the system generator, and the
// battle's draws.
#pragma once

#include <cstdint>

// Multiply-with-carry state shared by both players of a network game; the
// number and order of draws is part of the protocol.
extern uint32_t mwcLow;   // multiplier 18000
extern uint32_t mwcHigh;  // multiplier 36969

// A seed mixed from two system-generator draws and the microsecond clock.
uint32_t timeMixedSeed();
// Non-zero words replace the state; zeros leave that word as it is.
void seedMwcRandom(uint32_t low, uint32_t high);
// One multiply-with-carry step; returns the 32-bit value.
uint32_t mwcNext();
// The next multiply-with-carry value scaled into (0, 1].
float mwcRandom01();
// 1 when spread <= 0 (nothing drawn); else 1 + r * spread or its reciprocal,
// each with probability 1/2, from two system-generator draws.
float randomFactor(float spread);
// The same from two given uniform draws in [0, 1), for a caller with its own
// generator: u1 sets the size of the factor, u2 picks it or its reciprocal.
float randomFactorOf(float spread, float u1, float u2);
// The same from two multiply-with-carry draws.
float mwcRandomFactor(float spread);
// rand() modulo |n|; rand() itself for n = 0.
int32_t randomBelow(int32_t n);

// ---- The battle's draws ----
// Every draw that shapes a battle (the chances, timer phases and seeds of its
// units, soldiers, vehicles and structures) comes from the source the battle
// installs here while it exists, a generator of its own seeded from the
// battle's seed, so that two copies of a battle (a computed turn and its
// replay's host, a reloaded battle) draw alike whatever else drew from the
// system generator meanwhile. With none installed (a tool, a test of one
// object) the system generator answers. Draws that only change what is shown
// or heard stay with the system generator: a frame drawn or not must not move
// the battle's sequence.
class BattleDrawSource {
public:
    virtual ~BattleDrawSource() = default;
    // A value in [0, 2^31), as the system generator's rand() gives.
    virtual int32_t next() = 0;
};

// Draws from any generator whose next() gives values in [0, 2^31).
template <class Generator>
class BattleDrawsFrom : public BattleDrawSource {
public:
    explicit BattleDrawsFrom(Generator& generator) : generator_(generator) {}
    int32_t next() override { return static_cast<int32_t>(generator_.next() & 0x7FFFFFFFu); }

private:
    Generator& generator_;
};

// Null takes the installed source away.
void installBattleDrawSource(BattleDrawSource* source);
BattleDrawSource* installedBattleDrawSource();
// The installed source's next draw, else rand(): in [0, 2^31).
int32_t battleRand();
// battleRand() modulo |n|; battleRand() itself for n = 0.
int32_t battleRandomBelow(int32_t n);
// randomFactor from two of the battle's draws.
float battleRandomFactor(float spread);
// A 32-bit seed from two of the battle's draws (no clock in it).
uint32_t battleSeed();
