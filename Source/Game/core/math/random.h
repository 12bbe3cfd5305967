// Random numbers: the multiply-with-carry generator that both players of a
// network game draw from in step, and the draws of the system generator.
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
