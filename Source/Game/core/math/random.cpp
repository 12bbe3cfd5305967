/*
 * Supplies random numbers from three sources: rand(), a seedable two-word multiply-with-carry
 * state, and a replaceable battle source that falls back to rand(). Callers that must stay in step
 * depend on the number and order of draws, so draws whose order matters sit in separate
 * statements.
 */
#include "core/math/random.h"

#include <cstdlib>

#include "core/time/clock.h"

uint32_t mwcLow = 521288629u;
uint32_t mwcHigh = 362436069u;

namespace {

constexpr float kInv2Pow31 = 4.656613e-10f;  // 2^-31 as a float

float systemUniform() { return float(rand()) * kInv2Pow31; }

}  // namespace

// ---- Random numbers ----

uint32_t timeMixedSeed() {
    // The shifts and mask leave the low eight bits clear, and the clock bits go there.
    uint32_t r1 = uint32_t(rand());
    uint32_t r2 = uint32_t(rand());
    uint32_t mixed = ((((r1 << 15) | r2) & ~7u) << 5);
    uint32_t micros = uint32_t(monotonicMicroseconds());
    return mixed | ((micros >> 2) & 0xBFu);
}

void seedMwcRandom(uint32_t low, uint32_t high) {
    // A zero word would stay zero at every later step, so it is ignored.
    if (low != 0) mwcLow = low;
    if (high != 0) mwcHigh = high;
}

uint32_t mwcNext() {
    // The low 16 bits are the value and the high 16 the carry: 65537 becomes 18000 * 1 + 1 =
    // 18001.
    mwcLow = 18000u * (mwcLow & 0xFFFFu) + (mwcLow >> 16);
    mwcHigh = 36969u * (mwcHigh & 0xFFFFu) + (mwcHigh >> 16);
    return (mwcHigh << 16) + mwcLow;
}

float mwcRandom01() {
    float v = float(mwcNext());
    // Adding 1 keeps the result above zero.
    return float((double(v) + 1.0) * 2.328306435454494e-10);
}

float randomFactor(float spread) {
    if (spread <= 0.0f) return 1.0f;
    const float u1 = systemUniform();
    return randomFactorOf(spread, u1, systemUniform());
}

float randomFactorOf(float spread, float u1, float u2) {
    if (spread <= 0.0f) return 1.0f;
    const float f = 1.0f + u1 * spread;
    // With spread 0.25 and u1 = 0.8, f is 1.2; u2 = 0.7 returns 1.2 and u2 = 0.3 returns 0.833.
    return int(2.0f * u2) == 1 ? f : 1.0f / f;
}

float mwcRandomFactor(float spread) {
    if (spread <= 0.0f) return 1.0f;
    float f = 1.0f + mwcRandom01() * spread;
    float u = mwcRandom01();
    // The draw can be exactly 1, making the integer 2, so the test is for non-zero.
    return int(2.0f * u) != 0 ? f : 1.0f / f;
}

int32_t randomBelow(int32_t n) {
    int32_t r = rand();
    if (n == 0) return r;
    // Unsigned negation also handles INT32_MIN.
    uint32_t m = n < 0 ? 0u - uint32_t(n) : uint32_t(n);
    return int32_t(uint32_t(r) % m);
}

// ---- The battle's draws ----

namespace {
// Not owned; the installer must remove it before destroying it.
BattleDrawSource* battleDraws = nullptr;

float battleUniform() { return float(battleRand()) * kInv2Pow31; }
}  // namespace

void installBattleDrawSource(BattleDrawSource* source) { battleDraws = source; }
BattleDrawSource* installedBattleDrawSource() { return battleDraws; }

int32_t battleRand() { return battleDraws ? battleDraws->next() : rand(); }

int32_t battleRandomBelow(int32_t n) {
    // Drawn before the zero test, so the sequence advances for any n.
    const int32_t r = battleRand();
    if (n == 0) return r;
    const uint32_t m = n < 0 ? 0u - uint32_t(n) : uint32_t(n);
    return int32_t(uint32_t(r) % m);
}

float battleRandomFactor(float spread) {
    if (spread <= 0.0f) return 1.0f;
    const float u1 = battleUniform();
    return randomFactorOf(spread, u1, battleUniform());
}

uint32_t battleSeed() {
    const uint32_t high = uint32_t(battleRand());
    return (high << 16) ^ uint32_t(battleRand());
}
