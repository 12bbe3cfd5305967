// Random numbers and small shared utilities: the two random sources, number
// formatting, name helpers, angle wrapping, bit widths, integer line walks,
// clock-driven pulses and a piecewise-linear curve.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class Vec3;

// ---- Random numbers ----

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
// The same from two multiply-with-carry draws.
float mwcRandomFactor(float spread);
// rand() modulo |n|; rand() itself for n = 0.
int32_t randomBelow(int32_t n);

// ---- Text formatting (each appends to s) ----
void appendInt(std::string& s, int32_t v);
// Pads to |width| characters: "0" for a negative width, blanks for a positive one.
void appendIntPadded(std::string& s, int32_t v, int32_t width);
void appendUInt(std::string& s, uint32_t v);
void appendUIntPadded(std::string& s, uint32_t v, int32_t width);
void appendFloat(std::string& s, uint32_t decimals, float v);
void appendFloatPadded(std::string& s, uint32_t decimals, int32_t width, float v);
void appendDuration(std::string& s, int32_t seconds, bool shortUnderAnHour, bool withSeconds);
void appendCrLf(std::string& s);

// ---- Names ----
bool startsWith(const std::string& s, const std::string& prefix);
bool endsWith(const std::string& s, const std::string& suffix);
void toLowerInPlace(std::string& s);
void toUpperInPlace(std::string& s);
// dst = src; with stripQuotes a leading '"', a trailing '"' and then one trailing
// '_' are dropped; then trailing blanks and tabs go and every byte is lowered.
void normaliseName(const std::string& src, std::string& dst, bool stripQuotes);

// ---- Integers ----
uint32_t ceilLog2(uint32_t n);     // bits for the values 0 .. n-1
uint32_t floorLog2(uint32_t n);    // index of the highest set bit, 0 for 0
uint32_t maskAtLeast(uint32_t n);  // smallest 2^k - 1 not below n

// ---- Angles (in place; radians unless said otherwise) ----
void wrapAngle(float& a);            // [0, 2pi); far-out values become 0
void wrapAngleSigned(float& a);      // [-pi, pi]
void foldAngleToQuadrant(float& a);  // [0, pi/2]
void wrapDegrees(float& a);          // degrees into [0, 360)

// ---- Geometry and grids ----
float triangleArea(const Vec3& p0, const Vec3& p1, const Vec3& p2);
// Appends x and y of every point from (x0, y0) to (x1, y1), both included.
void bresenhamLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, std::vector<int32_t>& out);
// Appends every point packed as x in the low and y in the high 32 bits. Without
// allowDiagonal each minor-axis step adds its own point.
void gridLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, std::vector<uint64_t>& out, bool allowDiagonal);

// State of an integer (Bresenham) line walk that the caller steps itself.
struct GridLineWalker {
    int32_t x = 0, y = 0;
    int32_t diagonalStepX = 0, stepX = 0, diagonalStepY = 0, stepY = 0;
    int32_t error = 0;
    int32_t minor = 0, major = 0;
    int32_t spanX = 0, spanY = 0;
    int32_t pointCount = 0;
    int32_t remaining = 0;
    int32_t skipFirst = 0;
    int32_t remainingToWalk = 0;
    float pointCountAsFloat = 0.0f;

    // Prepares a walk from (x0, y0) to (x1, y1); true while steps are left
    // (remainingToWalk above skipFirst).
    bool start(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool takeFirstStep, bool skipFirst);
    // One step: the error grows by minor; when it reaches major the minor axis
    // steps too; then the major axis steps. Counts remaining and remainingToWalk down.
    void step();
};

// ---- Clock-driven values (t: the core system's wall-clock milliseconds) ----
float clockPulse(uint32_t periodMs, float exponent);  // triangle wave in [0, 1]
float clockRamp(uint32_t periodMs, float exponent);   // saw-tooth in [0, 1]
// The same at a given time; a period too short to shape gives 0.
float clockPulseAt(uint32_t t, uint32_t periodMs, float exponent);
float clockRampAt(uint32_t t, uint32_t periodMs, float exponent);

// ---- Other ----
struct FloatCurve {
    std::map<float, float> points;
    void addPoint(float x, float y) { points[x] = y; }
    float valueAt(float x) const;
};

struct Stopwatch {
    uint8_t running = 0;
    uint8_t armed = 0;
    uint32_t startMs = 0;
    uint32_t deadlineMs = 0;
    uint64_t startUs = 0;
    void start();
};

// Wall clock in milliseconds (seconds * 1000000 + microseconds) / 1000, as i32.
int32_t wallClockMs();
