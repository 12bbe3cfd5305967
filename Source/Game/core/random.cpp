/*
 * Gathers small helpers for random draws, number and name text, integer and angle maths, line
 * walks, clock-driven values and a stopwatch. Two random sources run side by side: the C library's
 * rand() and a multiply-with-carry generator kept in two global words, so drawing from one does
 * not advance the other. Number formatting makes the digits first and pads them afterwards. The
 * two line functions share one Bresenham walk, and GridLineWalker keeps the same error state for a
 * caller that steps it. Pulses and ramps reduce a millisecond clock to a 0 to 1 phase and then
 * shape it.
 */
#include "core/random.h"

#include "app/core_system.h"
#include "core/vec3.h"

#pragma weak coreSystem

#include <sys/time.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <ctime>

// The two state words of the multiply-with-carry generator, each advanced on its own by mwcNext. A
// word of 0 would stay 0 for good.
uint32_t mwcLow = 521288629u;
uint32_t mwcHigh = 362436069u;

namespace {

constexpr float kWrapTwoPi = 6.2831853071795864769f;
constexpr float kWrapPi = 3.14159265358979323846f;
constexpr float kWrapHalfPi = 1.57079632679489661923f;
constexpr float kInv2Pow31 = 4.656613e-10f;  // 2^-31 as a float

uint64_t microsecondsNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec / 1000);
}

float systemUniform() { return float(rand()) * kInv2Pow31; }

// Digits of v, most significant first.
std::string decimalText(uint64_t v) {
    // The largest 64-bit value has 20 digits. The do-while lets 0 still produce one digit.
    char buf[24];
    int n = 0;
    do {
        buf[n++] = char('0' + v % 10);
        v /= 10;
    } while (v != 0);
    std::string out;
    out.reserve(size_t(n));
    while (n > 0) out.push_back(buf[--n]);
    return out;
}

std::string signedText(int32_t v) {
    // Widening before the minus sign lets the lowest int32_t, whose magnitude does not fit in 32
    // bits, print correctly.
    if (v < 0) return "-" + decimalText(uint64_t(-int64_t(v)));
    return decimalText(uint64_t(v));
}

// Appends text padded in front to |width| characters: zeros for a negative
// width, blanks for a positive one.
void appendPadded(std::string& s, const std::string& text, int32_t width) {
    int64_t w = width < 0 ? -int64_t(width) : int64_t(width);
    int64_t fill = w - int64_t(text.size());
    // Text already as long as the width is appended whole, not cut: 123 at width -2 stays 123.
    if (fill > 0) s.append(size_t(fill), width < 0 ? '0' : ' ');
    s += text;
}

std::string floatText(uint32_t decimals, float v) {
    std::string s;
    if (v < 0.0f) {
        s += "-";
        v = -v;
    }
    uint32_t d = std::min<uint32_t>(decimals, 12);
    // Adds half a unit of the last decimal so that the truncation further down rounds: 1.26 with
    // one decimal becomes 1.31 and prints as 1.3.
    v += 0.5f * float(std::pow(10.0, -double(d)));
    int e = 0;
    // Values too big for the 32-bit whole part switch to an exponent form with three decimals:
    // 7.1234e9 prints as 7.123E+9. The limit on e ends the loop for an infinity, which division
    // does not shrink.
    if (v >= 4294967296.0f) {
        while (v >= 10.0f && e < 50) {
            v /= 10.0f;
            ++e;
        }
        d = 3;
    }
    if (!(v < 4294967296.0f)) v = 0.0f;  // a NaN or infinity prints as 0
    uint32_t whole = uint32_t(v);
    s += decimalText(whole);
    if (d == 0 && e == 0) return s;
    s += ".";
    float scale = float(std::pow(10.0, double(d)));
    uint64_t frac = uint64_t((v - float(whole)) * scale);
    std::string digits = decimalText(frac);
    // Restores the leading zeros that the integer fraction lost: 1.05 with two decimals gives frac
    // 5, written as 05.
    if (digits.size() < d) s.append(d - digits.size(), '0');
    s += digits;
    if (e != 0) {
        s += "E+";
        s += decimalText(uint64_t(e));
    }
    return s;
}

void appendTwoDigits(std::string& s, int32_t v) { appendPadded(s, signedText(v), -2); }

// Bends a phase p in [0, 1] into an S-curve symmetric about one half. With k = 2, 0.25 becomes
// 0.125 and 0.75 becomes 0.875; k = 1 leaves it straight.
float shapeValue(float p, float k) {
    if (k == 1.0f) return std::min(p, 1.0f);
    float r;
    if (p <= 0.5f)
        r = 0.5f * std::pow(2.0f * p, k);
    else
        r = 1.0f - 0.5f * std::pow(2.0f * (1.0f - p), k);
    return std::clamp(r, 0.0f, 1.0f);
}

// The core system's wall clock at its last clock step; the system clock
// before the core system exists. The reference is weak so that programs
// without a core system (tools, tests) do not pull the whole engine in.
uint32_t clockNowMs() {
    // An unresolved weak symbol has a null address, so the address must be tested before the
    // variable is read.
    if (&coreSystem != nullptr && coreSystem) return coreSystem->nowMs;
    return uint32_t(wallClockMs());
}

}  // namespace

// ---- Random numbers ----

uint32_t timeMixedSeed() {
    uint32_t r1 = uint32_t(rand());
    uint32_t r2 = uint32_t(rand());
    // Clearing three bits and shifting by five leaves the low eight bits zero, which makes room
    // for the clock bits joined in below.
    uint32_t mixed = ((((r1 << 15) | r2) & ~7u) << 5);
    uint32_t micros = uint32_t(microsecondsNow());
    return mixed | ((micros >> 2) & 0xBFu);
}

void seedMwcRandom(uint32_t low, uint32_t high) {
    // Zero means keep the current word, which also keeps the generator out of its stuck state.
    if (low != 0) mwcLow = low;
    if (high != 0) mwcHigh = high;
}

uint32_t mwcNext() {
    // The low 16 bits are multiplied and the high 16 bits are added as the carry. Both multipliers
    // are small enough that the sum fits in 32 bits.
    mwcLow = 18000u * (mwcLow & 0xFFFFu) + (mwcLow >> 16);
    mwcHigh = 36969u * (mwcHigh & 0xFFFFu) + (mwcHigh >> 16);
    return (mwcHigh << 16) + mwcLow;
}

float mwcRandom01() {
    float v = float(mwcNext());
    // Adding 1 keeps the result above 0. The largest draws round to exactly 1.0 as a float, so the
    // range is (0, 1].
    return float((double(v) + 1.0) * 2.328306435454494e-10);
}

// Returns a factor between 1 / (1 + spread) and 1 + spread, growing or shrinking at about even
// odds. A spread of 0.5 gives about 0.667 to 1.5. A spread of zero or less draws nothing from
// rand().
float randomFactor(float spread) {
    if (spread <= 0.0f) return 1.0f;
    float f = 1.0f + systemUniform() * spread;
    float u = systemUniform();
    return int(2.0f * u) == 1 ? f : 1.0f / f;
}

float mwcRandomFactor(float spread) {
    if (spread <= 0.0f) return 1.0f;
    float f = 1.0f + mwcRandom01() * spread;
    float u = mwcRandom01();
    // Tests for non-zero because u can be exactly 1.0, which makes the integer 2.
    return int(2.0f * u) != 0 ? f : 1.0f / f;
}

int32_t randomBelow(int32_t n) {
    int32_t r = rand();
    // Zero returns the raw draw instead of dividing by it. A negative n counts by its magnitude,
    // so -6 gives 0 to 5 as 6 does.
    if (n == 0) return r;
    uint32_t m = n < 0 ? 0u - uint32_t(n) : uint32_t(n);
    return int32_t(uint32_t(r) % m);
}

// ---- Text formatting ----

void appendInt(std::string& s, int32_t v) { s += signedText(v); }

void appendIntPadded(std::string& s, int32_t v, int32_t width) { appendPadded(s, signedText(v), width); }

void appendUInt(std::string& s, uint32_t v) { s += decimalText(v); }

void appendUIntPadded(std::string& s, uint32_t v, int32_t width) { appendPadded(s, decimalText(v), width); }

void appendFloat(std::string& s, uint32_t decimals, float v) { s += floatText(decimals, v); }

void appendFloatPadded(std::string& s, uint32_t decimals, int32_t width, float v) {
    appendPadded(s, floatText(decimals, v), width);
}

void appendDuration(std::string& s, int32_t seconds, bool shortUnderAnHour, bool withSeconds) {
    int64_t total = seconds;
    if (total < 0) {
        s += "-";
        total = -total;
    }
    int32_t hours = int32_t(total / 3600);
    int32_t minutes = int32_t(total / 60 % 60);
    int32_t secs = int32_t(total % 60);
    // 125 seconds prints as 02:05 in the short form with seconds, and as 00:02:05 in the long one.
    if (hours == 0 && shortUnderAnHour) {
        appendTwoDigits(s, minutes);
        if (withSeconds) {
            s += ":";
            appendTwoDigits(s, secs);
        }
        return;
    }
    appendTwoDigits(s, hours);
    if (withSeconds) {
        s += ":";
        appendTwoDigits(s, minutes);
        s += ":";
        appendTwoDigits(s, secs);
    } else {
        appendTwoDigits(s, minutes);
    }
}

void appendCrLf(std::string& s) { s += "\r\n"; }

// ---- Names ----

bool startsWith(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void toLowerInPlace(std::string& s) {
    // The cast matters: tolower is undefined for negative values other than EOF, which a plain
    // char above 127 may be.
    for (char& c : s) c = char(tolower((unsigned char)c));
}

void toUpperInPlace(std::string& s) {
    for (char& c : s) c = char(toupper((unsigned char)c));
}

void normaliseName(const std::string& src, std::string& dst, bool stripQuotes) {
    dst = src;
    if (stripQuotes) {
        if (!dst.empty() && dst.front() == '"') dst.erase(0, 1);
        // The closing quote is looked up in src, while the empty check covers a src that is one
        // lone quote, already erased above. Quotes go before the underscore, so "Sword_" in quotes
        // ends as sword.
        if (!src.empty() && src.back() == '"' && !dst.empty()) dst.pop_back();
        if (!dst.empty() && dst.back() == '_') dst.pop_back();
    }
    while (!dst.empty() && (dst.back() == ' ' || dst.back() == '\t')) dst.pop_back();
    toLowerInPlace(dst);
}

// ---- Integers ----

uint32_t ceilLog2(uint32_t n) {
    if (n <= 1) return 0;
    // Measures the largest value to be stored, n - 1: 5 and 8 both need 3 bits, 9 needs 4.
    return floorLog2(n - 1) + 1;
}

uint32_t floorLog2(uint32_t n) {
    uint32_t r = 0;
    while (n > 1) {
        n >>= 1;
        ++r;
    }
    return r;
}

uint32_t maskAtLeast(uint32_t n) {
    // Shifts in ones until n is covered: for 5 it passes 1 and 3 and stops at 7. Zero gives 0.
    uint32_t m = 0;
    while (m < n) m = (m << 1) | 1u;
    return m;
}

// ---- Angles ----

void wrapAngle(float& a) {
    if (a < 0.0f) a += kWrapTwoPi;
    // Also catches a tiny negative angle, which rounds to a full turn when the turn is added.
    if (!(a >= 0.0f && a < kWrapTwoPi)) a = 0.0f;
}

void wrapAngleSigned(float& a) {
    if (a > kWrapPi)
        a -= kWrapTwoPi;
    else if (a < -kWrapPi)
        a += kWrapTwoPi;
    // One turn was not enough, so remainder takes off the rest: 10 becomes 3.717 and then about
    // -2.566. Infinities and NaN have no remainder and become 0.
    if (a > kWrapPi || a < -kWrapPi) {
        if (!std::isfinite(a)) {
            a = 0.0f;
            return;
        }
        a = std::remainder(a, kWrapTwoPi);
        if (a > kWrapPi) a = kWrapPi;
        if (a < -kWrapPi) a = -kWrapPi;
    }
}

void foldAngleToQuadrant(float& a) {
    wrapAngleSigned(a);
    a = std::fabs(a);
    // Mirrors the second quadrant onto the first: 2.0 becomes about 1.142.
    if (a > kWrapHalfPi) a = std::max(kWrapPi - a, 0.0f);
}

void wrapDegrees(float& a) {
    a *= 0.017453292f;
    wrapAngle(a);
    a *= 57.29578f;
}

// ---- Geometry and grids ----

namespace {

// Walks the points of a line, calling visit(x, y) for each; with splitDiagonals
// a minor-axis step first visits the point reached by that step alone.
template <typename Visit>
void walkLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool splitDiagonals, Visit visit) {
    // The spans are 64-bit because the difference of two int32_t coordinates can overflow 32 bits.
    int64_t spanX = std::llabs(int64_t(x1) - x0);
    int64_t spanY = std::llabs(int64_t(y1) - y0);
    bool xMajor = spanX >= spanY;
    int64_t major = xMajor ? spanX : spanY;
    int64_t minor = xMajor ? spanY : spanX;
    int32_t sx = x1 < x0 ? -1 : 1;
    int32_t sy = y1 < y0 ? -1 : 1;
    // Starting at half the major span centres the minor steps. From (0, 0) to (4, 2) the points
    // are (0, 0), (1, 1), (2, 1), (3, 2), (4, 2).
    int64_t error = major / 2;
    int32_t x = x0, y = y0;
    for (int64_t i = 0; i <= major; ++i) {
        visit(x, y);
        if (i == major) break;
        error += minor;
        if (error >= major) {
            error -= major;
            if (xMajor)
                y += sy;
            else
                x += sx;
            // On that same line this adds (0, 1) and (2, 2), so consecutive points differ in one
            // coordinate only.
            if (splitDiagonals) visit(x, y);
        }
        if (xMajor)
            x += sx;
        else
            y += sy;
    }
}

}  // namespace

void bresenhamLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, std::vector<int32_t>& out) {
    walkLine(x0, y0, x1, y1, false, [&](int32_t x, int32_t y) {
        out.push_back(x);
        out.push_back(y);
    });
}

void gridLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, std::vector<uint64_t>& out, bool allowDiagonal) {
    walkLine(x0, y0, x1, y1, !allowDiagonal, [&](int32_t x, int32_t y) {
        // Going through uint32_t stops a negative x from sign-extending into the half that holds
        // y.
        out.push_back(uint64_t(uint32_t(x)) | (uint64_t(uint32_t(y)) << 32));
    });
}

bool GridLineWalker::start(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool takeFirstStep, bool skip) {
    x = x0;
    y = y0;
    spanX = int32_t(std::llabs(int64_t(x1) - x0));
    spanY = int32_t(std::llabs(int64_t(y1) - y0));
    int32_t sx = x1 < x0 ? -1 : 1;
    int32_t sy = y1 < y0 ? -1 : 1;
    diagonalStepX = stepX = diagonalStepY = stepY = 0;
    if (spanX >= spanY) {
        major = spanX;
        minor = spanY;
        stepX = sx;
        diagonalStepY = sy;
    } else {
        major = spanY;
        minor = spanX;
        stepY = sy;
        diagonalStepX = sx;
    }
    error = major / 2;
    // Counts points, not steps, so both ends are included: a major span of 4 gives 5.
    pointCount = major + 1;
    pointCountAsFloat = float(pointCount);
    remaining = major + 1;
    remainingToWalk = major + 1;
    skipFirst = 0;
    if (skip) {
        remaining = major;
        skipFirst = 1;
    }
    if (takeFirstStep && major >= skipFirst) {
        step();  // its count-downs are set afresh below
        remainingToWalk = major;
        // Equals major - skipFirst: with a major span of 4, a first step and a skip leave
        // remaining at 3 and remainingToWalk at 4.
        remaining = major - 1 + (1 - skipFirst);
    }
    return remainingToWalk > skipFirst;
}

void GridLineWalker::step() {
    // The same error rule as walkLine without split diagonals, so repeated steps pass through the
    // same points.
    error += minor;
    if (error >= major) {
        error -= major;
        x += diagonalStepX;
        y += diagonalStepY;
    }
    x += stepX;
    y += stepY;
    --remaining;
    --remainingToWalk;
}

float triangleArea(const Vec3& p0, const Vec3& p1, const Vec3& p2) {
    auto dist = [](const Vec3& a, const Vec3& b) {
        float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    };
    float a = dist(p0, p1), b = dist(p1, p2), c = dist(p2, p0);
    float s = 0.5f * (a + b + c);
    // Heron's formula: sides 3, 4 and 5 give s = 6 and q = 36, so the area is 6. Rounding can make
    // q slightly negative for nearly collinear points, hence the test before the root.
    float q = s * (s - a) * (s - b) * (s - c);
    return q > 0.0f ? std::sqrt(q) : 0.0f;
}

// ---- Clock-driven values ----

float clockPulseAt(uint32_t t, uint32_t periodMs, float exponent) {
    uint32_t h = periodMs / 2;
    if (h == 0) return 0.0f;
    uint32_t q = t % periodMs;
    // Rises to 1 at half the period and falls back: with 1000 ms, both 250 and 750 give 0.5. The h
    // test above also keeps a zero period out of the modulo.
    float p = float(q > h ? periodMs - q : q) / float(h);
    return shapeValue(p, exponent);
}

float clockRampAt(uint32_t t, uint32_t periodMs, float exponent) {
    if (periodMs < 2) return 0.0f;
    // Dividing by periodMs - 1 lets the last millisecond reach exactly 1 before the drop to 0.
    float p = float(t % periodMs) / float(periodMs - 1);
    return shapeValue(p, exponent);
}

float clockPulse(uint32_t periodMs, float exponent) {
    return clockPulseAt(clockNowMs(), periodMs, exponent);
}

float clockRamp(uint32_t periodMs, float exponent) {
    return clockRampAt(clockNowMs(), periodMs, exponent);
}

// ---- Other ----

float FloatCurve::valueAt(float x) const {
    if (points.empty()) return 0.0f;
    if (points.size() == 1) return points.begin()->second;
    if (x <= points.begin()->first) return points.begin()->second;
    if (x >= points.rbegin()->first) return points.rbegin()->second;
    // With x strictly between the end keys, hi is neither the first point nor past the last, so lo
    // exists. Points (0, 10) and (4, 20) give 12.5 at x = 1.
    auto hi = points.lower_bound(x);
    auto lo = std::prev(hi);
    float span = hi->first - lo->first;
    float t = span > 0.0f ? (x - lo->first) / span : 1.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    return lo->second + (hi->second - lo->second) * t;
}

void Stopwatch::start() {
    running = 1;
    armed = 1;
    // One clock reading feeds both start fields, so they describe the same instant; startMs keeps
    // only the low 32 bits of the milliseconds.
    uint64_t us = microsecondsNow();
    startUs = us;
    startMs = uint32_t(us / 1000);
    deadlineMs = startMs + 10000u;
}

int32_t wallClockMs() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    // The cast keeps the low 32 bits of the milliseconds since the epoch, so the result wraps and
    // may be negative.
    return int32_t((int64_t(tv.tv_sec) * 1000000 + tv.tv_usec) / 1000);
}
