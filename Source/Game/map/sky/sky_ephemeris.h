#pragma once
// Where the Sun, the Moon and the six naked-eye planets stand for a date and an
// hour, by the low-precision mean-orbital-element method (elements linear in a
// day number from 2000, Kepler's equation by Newton steps, the Moon's main
// periodic terms), and the orientation of the celestial sphere over the
// battlefield for a latitude and longitude by the sidereal time. Pure maths:
// nothing here touches OpenGL.
//
// Frames: ecliptic and equatorial rectangular coordinates with x toward the
// vernal equinox; the equatorial z points at the celestial north pole. The
// battlefield frame has +x east, +y north, +z up.

#include <cstdint>

#include "core/math/quaternion.h"
#include "core/math/vec3.h"

// Mean elements of one body: value at day 0 plus rate per day. N, i, w and M
// in degrees; a in astronomical units (the Moon: Earth radii).
struct CelestialBody {
    float n0, n1, i0, i1, w0, w1, a0, a1, e0, e1, m0, m1;
    float magnitudeBase;     // planets only
    float phaseCoefficient;  // magnitudes per degree of phase angle
    float colour[3];         // colour of the planet's point
};

enum CelestialBodyIndex : int32_t {
    kBodySun = 0,
    kBodyMoon = 1,
    kBodyMercury = 2,
    kBodyVenus = 3,
    kBodyMars = 4,
    kBodyJupiter = 5,
    kBodySaturn = 6,
    kBodyUranus = 7,
};
constexpr int32_t kCelestialBodyCount = 8;
constexpr int32_t kPlanetCount = 6;

extern const CelestialBody celestialBodyTable[kCelestialBodyCount];

// Days from 0 h UT on 31 December 1999 (1 January 2000 0 h gives 1), by the
// Gregorian calendar's full leap rule at any date. The day of the month may lie
// outside the month (day 0 is the last day of the month before).
double dayNumber(int32_t year, int32_t month, int32_t day, double hourUt);

// Days from 1 January 1970 of a Gregorian date and back.
int64_t daysFromCivil(int64_t year, int32_t month, int32_t day);
struct CivilDate {
    int32_t year = 1970, month = 1, day = 1;
};
CivilDate civilFromDays(int64_t days);

// The Sun's mean longitude in radians at day d (its mean anomaly plus its
// argument of perihelion): the right ascension of the mean Sun.
double sunMeanLongitude(double d);
// Greenwich mean sidereal time in radians, in [0, 2 pi), at day d (d holds the
// hour of universal time).
double greenwichSiderealTime(double d);

// The elements of a body at day d (angles in radians), its true anomaly and its
// distance in the body's unit; newtonSteps counts the Kepler iterations taken.
struct OrbitalPosition {
    double N = 0, i = 0, w = 0, M = 0, v = 0, r = 0;
    int32_t newtonSteps = 0;
};
OrbitalPosition orbitalPosition(int32_t body, double d);

// 1 minus the Sun-Moon elongation over pi, clamped to [0, 1]: 1 new, 0 full.
float moonPhaseFromPositions(double sunLongitude, double moonLongitude, double moonLatitude);
// The digit of the Moon image: 0 for a full Moon up to 7 for the thinnest crescent.
int32_t moonImageDigit(float phase);

// Phase angle in degrees of a planet at distance r from the Sun and R from the
// Earth, taking the Sun-Earth distance as 1; 180 or 0 when rounding puts the
// cosine outside [-1, 1].
double planetPhaseAngle(double R, double r);

// Everything worked out once for a sky.
struct Ephemeris {
    double dayNumber = 0;
    Vec3 sunVector;             // astronomical units, equatorial
    Vec3 moonVector;            // Earth radii, equatorial (geocentric until oriented)
    float moonSizeFactor = 1;   // Keplerian over perturbed distance
    float moonPhase = 0;        // 0 full .. 1 new
    Vec3 planetPositions[kPlanetCount];
    int32_t planetMagnitudes[kPlanetCount] = {};  // magnitude x 100, truncated
};
// Steps 1 to 6 of the method: day number, frame constants, Sun, Moon, planets.
Ephemeris computeEphemeris(int32_t year, int32_t month, int32_t day, double hourUt);

// The observer at a latitude and an east longitude (radians) at the hour of
// universal time the ephemeris was worked out for: the Moon made topocentric
// (the observer's place at that moment taken off it), and the rotation of the
// sphere at hour 0 UT that puts the zenith on +z and north on +y. Turning it
// by the hour (skyRotationAt) brings the local sidereal time onto the
// meridian, so the Sun culminates at local apparent noon.
struct SkyOrientation {
    Vec3 zenith;  // in the equatorial frame at hour 0 UT
    Vec3 north;
    Vec3 zenithNow;  // in the equatorial frame at the ephemeris' hour
    Quaternion baseOrientation;
};
SkyOrientation orientSky(Ephemeris& eph, float latitude, float longitude, double hourUt);

// A direction of the equatorial frame of the year 2000 carried to the equinox
// of a date `years` later by the general precession (about 50.3 arc seconds a
// year about the pole of the ecliptic); its length is kept.
Vec3 precessFromJ2000(const Vec3& v, double years);

// The sphere's rotation at a moment: the sphere turned about the pole by the
// hour angle (hour + gameHours) * pi/12, then by the base orientation.
Quaternion skyRotationAt(const Quaternion& baseOrientation, double hours);
