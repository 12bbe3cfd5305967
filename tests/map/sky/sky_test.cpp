/*
 * Checks the sky's positions, lighting and dome shape against expected values, partly worked out
 * here by separate formulas. For the Sun and Moon, a local date and hour become a Julian day, then
 * a place on the sphere and a sidereal time, then an altitude and azimuth to hold against the
 * vector in the sky box. The lighting tests skip the calendar and feed chosen elevations straight
 * to computeSkyLighting. The global coreClock is shared state, so the almanac comparisons use sky
 * boxes with a frozen clock, and the test that sets the clock puts it back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>
#include <memory>
#include <string>

#include "core/time/clock.h"
#include "map/sky/sky_box.h"
#include "map/sky/sky_ephemeris.h"
#include "map/sky/sky_lighting.h"

namespace {

constexpr double kPiD = 3.14159265358979323846;
constexpr double kDeg = kPiD / 180.0;

// The tests' own almanac, from the textbook low-precision formulas: the Julian
// day of a Gregorian date, the Sun's apparent place and the mean sidereal time.
double julianDay(int y, int m, double d) {
    // January and February count as months 13 and 14 of the year before, which puts the leap day
    // at the end of the counted year. For 1 January 2000, y = 1999 and m = 13 give 2452653 + 428 +
    // 1 - 13 - 1524.5 = 2451544.5.
    if (m <= 2) y -= 1, m += 12;
    const double a = std::floor(y / 100.0);
    const double b = 2.0 - a + std::floor(a / 4.0);
    return std::floor(365.25 * (y + 4716)) + std::floor(30.6001 * (m + 1)) + d + b - 1524.5;
}

struct Equatorial {
    double ra = 0, dec = 0;  // radians
};

// Works in Julian centuries T from noon on 1 January 2000. L0 and C stay in degrees until they are
// summed, while M is turned into radians at once because it goes into sines. The right ascension
// comes from atan2 and may be negative, which does no harm as it is used through sines and
// cosines.
Equatorial referenceSun(double jd) {
    const double T = (jd - 2451545.0) / 36525.0;
    const double L0 = 280.46646 + 36000.76983 * T + 0.0003032 * T * T;
    const double M = (357.52911 + 35999.05029 * T - 0.0001537 * T * T) * kDeg;
    const double C = (1.914602 - 0.004817 * T - 0.000014 * T * T) * std::sin(M) +
                     (0.019993 - 0.000101 * T) * std::sin(2 * M) + 0.000289 * std::sin(3 * M);
    const double lambda = (L0 + C) * kDeg;
    const double eps = (23.439291 - 0.0130042 * T) * kDeg;
    return {std::atan2(std::cos(eps) * std::sin(lambda), std::cos(lambda)), std::asin(std::sin(eps) * std::sin(lambda))};
}

// The angle is not reduced to one turn and grows by about 361 degrees a day. Callers must pass it
// through sines and cosines or through angleBetween, not compare it directly.
double referenceSiderealTime(double jd) {
    const double T = (jd - 2451545.0) / 36525.0;
    return (280.46061837 + 360.98564736629 * (jd - 2451545.0) + 0.000387933 * T * T - T * T * T / 38710000.0) * kDeg;
}

// Altitude and azimuth (from north through east) in degrees of a place on the
// sphere for an observer at a latitude and a local sidereal time.
struct Horizontal {
    double altitude = 0, azimuth = 0;
};
// The hour angle H grows westward, hence the minus sign in the azimuth. With declination 0 and H =
// 90 degrees, atan2 gets (-1, 0) and gives -90, which wraps to 270, due west.
Horizontal toHorizontal(const Equatorial& e, double latDeg, double localSidereal) {
    const double lat = latDeg * kDeg, H = localSidereal - e.ra;
    Horizontal out;
    out.altitude =
        std::asin(std::sin(lat) * std::sin(e.dec) + std::cos(lat) * std::cos(e.dec) * std::cos(H)) / kDeg;
    out.azimuth = std::atan2(-std::cos(e.dec) * std::sin(H),
                             std::sin(e.dec) * std::cos(lat) - std::cos(e.dec) * std::cos(H) * std::sin(lat)) /
                  kDeg;
    if (out.azimuth < 0) out.azimuth += 360.0;
    return out;
}

// Reads a sky vector with x east, y north and z up, so atan2(x, y) measures from north through
// east: (0, -1, 0) gives 180. The length of the vector drops out, so positions need no
// normalising.
Horizontal horizontalOf(const Vec3& v) {
    Horizontal out;
    out.altitude = std::atan2(double(v.z), std::hypot(double(v.x), double(v.y))) / kDeg;
    out.azimuth = std::atan2(double(v.x), double(v.y)) / kDeg;
    if (out.azimuth < 0) out.azimuth += 360.0;
    return out;
}

// Taking the remainder first keeps directions on both sides of north close together: 359 and 1
// differ by 358, which becomes -2 and then 2.
double angleBetween(double a, double b) { return std::fabs(std::remainder(a - b, 360.0)); }

// The clock has to be frozen before currentRotation is called. Otherwise the rotation would also
// include the time in coreClock, and the bodies would be placed for a later moment than the hour
// asked for.
std::unique_ptr<SkyBox> frozenSky(int y, int m, int d, float hour, float latDeg, float utOffset = 0.0f) {
    auto sky = std::make_unique<SkyBox>(y, m, d, 0, hour, utOffset, latDeg);
    sky->clockFrozen = 1;
    sky->placeBodies(sky->currentRotation());
    return sky;
}

double degrees(float radians) { return radians / kDeg; }

}  // namespace

// Hours count as a fraction of the day, so noon adds 0.5. The last value is 31 days of January, 29
// of February and the first of March: 61.
TEST(Ephemeris, DayNumberCountsFromTheLastDayOf1999) {
    EXPECT_DOUBLE_EQ(dayNumber(2000, 1, 1, 0.0), 1.0);
    EXPECT_DOUBLE_EQ(dayNumber(1999, 12, 31, 0.0), 0.0);
    EXPECT_DOUBLE_EQ(dayNumber(2000, 1, 1, 12.0), 1.5);
    EXPECT_DOUBLE_EQ(dayNumber(2000, 3, 1, 0.0), 61.0);  // 2000 is a leap year
}

TEST(Ephemeris, DayNumberFollowsTheJulianDayOverCenturies) {
    // 1900 and 2100 have no 29 February, 1600 and 2400 have one: the count
    // agrees with the Julian day on the first and the 28th of every month.
    for (int y = 1580; y <= 2420; ++y)
        for (int m = 1; m <= 12; ++m)
            for (int d : {1, 28}) {
                // 2451543.5 is the Julian day at 0 h on 31 December 1999, where the day number is
                // 0. The ASSERT stops at the first wrong date, where an EXPECT could report up to
                // 20184 of them.
                const double want = julianDay(y, m, d) - 2451543.5;
                ASSERT_DOUBLE_EQ(dayNumber(y, m, d, 0.0), want) << y << "-" << m << "-" << d;
            }
    EXPECT_DOUBLE_EQ(dayNumber(1900, 3, 1, 0.0) - dayNumber(1900, 2, 28, 0.0), 1.0);
    EXPECT_DOUBLE_EQ(dayNumber(2100, 3, 1, 0.0) - dayNumber(2100, 2, 28, 0.0), 1.0);
    EXPECT_DOUBLE_EQ(dayNumber(2000, 3, 1, 0.0) - dayNumber(2000, 2, 28, 0.0), 2.0);
    // Day 0 is the last day of the month before.
    EXPECT_DOUBLE_EQ(dayNumber(2000, 3, 0, 0.0), dayNumber(2000, 2, 29, 0.0));
    // Days are counted from 1 January 1970 and go negative before it. For 29 February 2000, 30
    // years of 365 days plus 7 leap days make 10957, and 31 + 28 more make 11016. Each pair is
    // checked in both directions, so the two conversions must undo each other across leap days and
    // century years.
    const struct {
        int64_t days;
        CivilDate date;
    } dates[] = {{0, {1970, 1, 1}}, {-1, {1969, 12, 31}}, {11016, {2000, 2, 29}}, {-25508, {1900, 3, 1}},
                 {47541, {2100, 3, 1}}, {-135081, {1600, 2, 29}}};
    for (const auto& c : dates) {
        EXPECT_EQ(daysFromCivil(c.date.year, c.date.month, c.date.day), c.days);
        const CivilDate back = civilFromDays(c.days);
        EXPECT_EQ(back.year, c.date.year);
        EXPECT_EQ(back.month, c.date.month);
        EXPECT_EQ(back.day, c.date.day);
    }
}

TEST(Ephemeris, OnlyEccentricOrbitsIterateKepler) {
    // The bodies on both sides of the limit are close: Jupiter's orbit has an eccentricity of
    // about 0.048 and must not iterate, while the Moon's and Saturn's, about 0.055, must. A change
    // to the orbital elements or to the limit can therefore flip a case.
    const struct {
        int32_t body;
        bool iterates;
    } cases[] = {{kBodySun, false},    {kBodyMoon, true},    {kBodyMercury, true}, {kBodyVenus, false},
                 {kBodyMars, true},    {kBodyJupiter, false}, {kBodySaturn, true},  {kBodyUranus, false}};
    for (const auto& c : cases) {
        const OrbitalPosition p = orbitalPosition(c.body, 1234.5);
        EXPECT_EQ(p.newtonSteps > 0, c.iterates) << "body " << c.body;
        // Bounds the work of the iteration, so a body whose steps fail to settle shows up here as
        // too many steps.
        EXPECT_LE(p.newtonSteps, 100);
        EXPECT_GT(p.r, 0.0);
    }
}

// The scale runs opposite to the lit part: 1 is new Moon, with both bodies in the same direction,
// and 0 is full Moon, half a turn apart. The image digits follow it from 7 for new to 0 for full,
// and the halfway phase takes 4 rather than 3.
TEST(Ephemeris, MoonPhaseFollowsElongation) {
    EXPECT_FLOAT_EQ(moonPhaseFromPositions(1.0, 1.0, 0.0), 1.0f);
    EXPECT_NEAR(moonPhaseFromPositions(1.0, 1.0 + kPiD, 0.0), 0.0f, 1e-6);
    EXPECT_NEAR(moonPhaseFromPositions(0.0, kPiD / 2, 0.0), 0.5f, 1e-6);
    EXPECT_EQ(moonImageDigit(1.0f), 7);
    EXPECT_EQ(moonImageDigit(0.0f), 0);
    EXPECT_EQ(moonImageDigit(0.5f), 4);
}

TEST(Ephemeris, PhaseAngleOutsideTheCosineRangeIsClamped) {
    EXPECT_DOUBLE_EQ(planetPhaseAngle(0.1, 0.1), 180.0);  // cosine -49
    EXPECT_DOUBLE_EQ(planetPhaseAngle(3.0, 1.0), 0.0);    // cosine 1.5
    EXPECT_DOUBLE_EQ(planetPhaseAngle(2.0, 1.0), 0.0);    // (4 + 1 - 1) / 4 = 1 exactly
    EXPECT_NEAR(planetPhaseAngle(1.0, 1.0), 60.0, 1e-5);
}

TEST(Ephemeris, RealNewAndFullMoonsPickTheRightImages) {
    // New Moon of 6 January 2000 at 18:14 UT, full Moon of 21 January 2000 at 04:40 UT.
    const SkyBox newMoon(2000, 1, 6, 0, 18.25f, 0.0f, 50.0f);
    // The phase and image are read straight after construction, so the constructor has to fill
    // them without a later call to placeBodies.
    EXPECT_GT(newMoon.moonPhase, 0.97f);
    EXPECT_STREQ(newMoon.moonImage, "worldbox moon07");
    const SkyBox fullMoon(2000, 1, 21, 0, 4.67f, 0.0f, 50.0f);
    EXPECT_LT(fullMoon.moonPhase, 0.03f);
    EXPECT_STREQ(fullMoon.moonImage, "worldbox moon00");
    EXPECT_NEAR(newMoon.moonSizeFactor, 1.0f, 0.05f);
}

TEST(Ephemeris, PlanetsLieOnTheirSphereWithPlausibleMagnitudes) {
    const Ephemeris e = computeEphemeris(2004, 6, 1, 0.0);
    for (int k = 0; k < kPlanetCount; ++k) {
        // A tolerance of 10 in 3.189 million is about three parts in a million, enough for float
        // rounding but not for a position left unscaled.
        EXPECT_NEAR(e.planetPositions[k].length(), 3.189e6f, 10.0f) << k;
        EXPECT_GT(e.planetMagnitudes[k], -500) << k;
        EXPECT_LT(e.planetMagnitudes[k], 700) << k;
    }
    // Venus, days before its 2004 transit, is the brightest planet.
    EXPECT_LT(e.planetMagnitudes[kBodyVenus - kBodyMercury], -350);
}

// After construction the date and hour fields hold the local time less the offset, with the date
// carried along. Local 3.0 at offset 9.0 on 1 March 2000 gives -6, so 18 h on 29 February, while
// 23.5 at offset -1.0 on 31 December gives 24.5, so 0.5 h on 1 January 2001.
TEST(SkyBox, LocalHourBeforeTheOffsetFallsOnThePreviousDate) {
    const struct {
        int y, m, d;
        float local, offset;
        int wantY, wantM, wantD;
        float wantHour;
    } cases[] = {
        {2000, 6, 15, 0.5f, 1.0f, 2000, 6, 14, 23.5f},   {2000, 6, 1, 0.5f, 1.0f, 2000, 5, 31, 23.5f},
        {2000, 1, 1, 0.5f, 1.0f, 1999, 12, 31, 23.5f},   {2000, 3, 1, 3.0f, 9.0f, 2000, 2, 29, 18.0f},
        {2000, 6, 15, 13.25f, -2.0f, 2000, 6, 15, 15.25f}, {2000, 12, 31, 23.5f, -1.0f, 2001, 1, 1, 0.5f},
    };
    for (const auto& c : cases) {
        const SkyBox sky(c.y, c.m, c.d, 0, c.local, c.offset, 45.0f);
        EXPECT_FLOAT_EQ(sky.hour, c.wantHour);
        EXPECT_EQ(sky.year, c.wantY);
        EXPECT_EQ(sky.month, c.wantM);
        EXPECT_EQ(sky.day, c.wantD) << c.y << "-" << c.m << "-" << c.d << " " << c.local;
    }
}

TEST(SkyBox, SunStandsWhereTheAlmanacPutsItForTheRegionsMeridian) {
    // Places on their zone meridians (offset x 15 degrees east), local hours.
    const struct {
        int y, m, d;
        float hour, lat, offset;
    } cases[] = {
        {1943, 7, 10, 12.0f, 40.83f, 1.0f},  {1943, 7, 10, 7.0f, 40.83f, 1.0f},  {1944, 12, 2, 15.5f, 44.0f, 1.0f},
        {1945, 3, 21, 9.0f, 44.0f, 1.0f},    {2000, 6, 21, 12.0f, 35.0f, 9.0f},  {2000, 6, 21, 17.0f, 35.0f, 9.0f},
        {1999, 12, 21, 10.0f, 60.0f, 0.0f},  {2005, 4, 2, 7.5f, -33.9f, 10.0f}, {1995, 7, 30, 18.0f, 10.0f, -5.0f},
        {2020, 8, 15, 11.0f, -40.0f, -4.0f}, {1910, 11, 5, 14.0f, 52.0f, 2.0f}, {2090, 2, 10, 8.5f, 30.0f, 3.0f},
    };
    for (const auto& c : cases) {
        const auto sky = frozenSky(c.y, c.m, c.d, c.hour, c.lat, c.offset);
        // The hour less the offset may be negative or exceed 24. A Julian day is a plain count, so
        // this needs no date carry: 7.5 h at offset 10 simply takes 2.5 hours off the day's start.
        const double jd = julianDay(c.y, c.m, c.d) + (c.hour - c.offset) / 24.0;
        const Horizontal want =
            toHorizontal(referenceSun(jd), c.lat, referenceSiderealTime(jd) + c.offset * 15.0 * kDeg);
        const Horizontal got = horizontalOf(sky->sunPosition);
        // The sky turns 15 degrees an hour, so half a degree stands for about two minutes of time.
        // A mistake of an hour in the offset would show clearly.
        EXPECT_NEAR(got.altitude, want.altitude, 0.5)
            << c.y << "-" << c.m << "-" << c.d << " " << c.hour << " h, offset " << c.offset;
        EXPECT_LT(angleBetween(got.azimuth, want.azimuth), 0.5)
            << c.y << "-" << c.m << "-" << c.d << " " << c.hour << " h, offset " << c.offset << ": " << got.azimuth
            << " against " << want.azimuth;
    }
    // Local noon is day wherever the region lies: nine hours east of
    // Greenwich the midsummer noon Sun stands high in the south.
    const auto east = frozenSky(2000, 6, 21, 12.0f, 35.0f, 9.0f);
    // The expected height is about 90 - 35 + 23.4 = 78.4 degrees, so the limit of 75 leaves some
    // margin.
    EXPECT_GT(degrees(east->sunPosition.elevation()), 75.0);
    // Almanac: on the June solstice the noon Sun at 51.5 N stands 90 - 51.5 + 23.44 high.
    const auto solstice = frozenSky(2020, 6, 20, 12.0f, 51.5f);
    EXPECT_NEAR(degrees(solstice->sunPosition.elevation()), 61.94, 0.5);
}

TEST(SkyBox, MoonIsSeenFromTheObserversPlaceAtTheMoment) {
    // The geocentric Moon less the observer's place at the local sidereal
    // time of the moment (one Earth radius out) is where the sky shows it.
    const struct {
        int y, m, d;
        float hour, lat, offset;
    } cases[] = {
        {2000, 1, 21, 4.0f, 50.0f, 1.0f}, {1943, 7, 15, 22.0f, 40.83f, 1.0f}, {1944, 9, 1, 3.5f, 44.0f, 1.0f},
        {2012, 5, 6, 1.0f, -35.0f, 10.0f}, {1985, 11, 27, 20.0f, 5.0f, -6.0f},
    };
    for (const auto& c : cases) {
        const auto sky = frozenSky(c.y, c.m, c.d, c.hour, c.lat, c.offset);
        const double jd = julianDay(c.y, c.m, c.d) + (c.hour - c.offset) / 24.0;
        const double lst = referenceSiderealTime(jd) + c.offset * 15.0 * kDeg;
        // The date and hour are taken from the sky box because its constructor has already removed
        // the offset. The Moon moves about half a degree an hour among the stars, so passing the
        // local hour at offset 10 would put it about five degrees off.
        const Ephemeris geo = computeEphemeris(sky->year, sky->month, sky->day, sky->hour);
        const double lat = c.lat * kDeg;
        // The observer's place is a vector of length 1 in the same axes as the Moon's, in Earth
        // radii. The Moon is some 60 radii away, so near the horizon this shifts it by nearly a
        // degree, far beyond the 0.1 allowed below.
        const double tx = geo.moonVector.x - std::cos(lat) * std::cos(lst);
        const double ty = geo.moonVector.y - std::cos(lat) * std::sin(lst);
        const double tz = geo.moonVector.z - std::sin(lat);
        const Equatorial topo{std::atan2(ty, tx), std::atan2(tz, std::hypot(tx, ty))};
        const Horizontal want = toHorizontal(topo, c.lat, lst);
        const Horizontal got = horizontalOf(sky->moonPosition);
        EXPECT_NEAR(got.altitude, want.altitude, 0.1) << c.y << "-" << c.m << "-" << c.d << " " << c.hour;
        // Azimuth circles shrink towards the zenith, so the difference is scaled by the cosine of
        // the altitude to measure it on the sky. At 60 degrees up, 0.2 degrees of azimuth count as
        // 0.1.
        EXPECT_LT(angleBetween(got.azimuth, want.azimuth) * std::cos(want.altitude * kDeg), 0.1)
            << c.y << "-" << c.m << "-" << c.d << " " << c.hour;
    }
}

TEST(SkyBox, NoonSunIsInTheSouthAndMorningSunInTheEast) {
    const auto noon = frozenSky(2003, 3, 21, 12.0f, 45.0f);
    EXPECT_LT(noon->sunPosition.y, 0.0f);
    // Local mean noon: the equation of time keeps the Sun within a few
    // degrees of the meridian.
    EXPECT_LT(angleBetween(horizontalOf(noon->sunPosition).azimuth, 180.0), 4.5);
    const auto morning = frozenSky(2003, 3, 21, 6.0f, 45.0f);
    EXPECT_GT(morning->sunPosition.x, 0.99e6f);
    // At 45 degrees south the noon Sun stands in the north, so the sign of y turns round.
    const auto southern = frozenSky(2003, 3, 21, 12.0f, -45.0f);
    EXPECT_GT(southern->sunPosition.y, 0.0f);
}

TEST(SkyBox, CelestialPoleStandsStillAtTheLatitude) {
    for (const float lat : {0.0f, 30.0f, 89.0f, -40.0f}) {
        SkyBox sky(2001, 5, 5, 0, 0.0f, 0.0f, lat);
        sky.clockFrozen = 1;
        for (const float hour : {0.0f, 5.0f, 13.0f}) {
            // Changing the hour on a finished sky box is enough, because the frozen rotation is
            // worked out from it at each call. The pole must not move as the hour changes, and at
            // -40 degrees it lies 40 degrees below the horizon.
            sky.hour = hour;
            const Vec3 pole = Vec3(0, 0, 1).rotatedBy(sky.currentRotation());
            EXPECT_NEAR(degrees(pole.elevation()), lat, 0.01) << lat << " " << hour;
            EXPECT_NEAR(pole.x, 0.0f, 1e-4f);
        }
    }
}

// At the poles the direction to the celestial pole is vertical and has no horizontal part to serve
// as north, so a substitute is expected. At the equator the celestial axis lies in the horizon and
// is north itself.
TEST(SkyBox, DegenerateNorthVectorsAtTheEquatorAndThePoles) {
    Ephemeris e = computeEphemeris(2000, 1, 1, 0.0);
    const SkyOrientation eq = orientSky(e, 0.0f, 0.0f, 0.0);
    EXPECT_NEAR(eq.north.x, 0.0f, 1e-6f);
    EXPECT_NEAR(eq.north.y, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(eq.north.z, 1.0f);
    for (const float lat : {static_cast<float>(kPiD / 2), static_cast<float>(-kPiD / 2)}) {
        // orientSky changes the ephemeris passed to it by moving the Moon, so each latitude starts
        // from a newly computed one.
        Ephemeris p = computeEphemeris(2000, 1, 1, 0.0);
        const SkyOrientation o = orientSky(p, lat, 0.0f, 0.0);
        // (-1, 0, 0) turned onto the meridian of hour 0.
        const double A = greenwichSiderealTime(p.dayNumber) + kPiD / 2;
        EXPECT_NEAR(o.north.x, -std::cos(A), 1e-5);
        EXPECT_NEAR(o.north.y, -std::sin(A), 1e-5);
        EXPECT_NEAR(o.north.z, 0.0f, 1e-6f);
        // The base orientation still puts the zenith up.
        const Vec3 up = o.zenith.rotatedBy(o.baseOrientation);
        EXPECT_NEAR(up.z, 1.0f, 1e-4f);
    }
    // The Moon becomes topocentric: one Earth radius off.
    Ephemeris g = computeEphemeris(2000, 1, 1, 0.0);
    const Vec3 geo = g.moonVector;
    orientSky(g, 0.7f, 0.3f, 0.0);
    EXPECT_NEAR((geo - g.moonVector).length(), 1.0f, 1e-4f);
}

TEST(Ephemeris, SiderealTimeAgreesWithTheAlmanac) {
    for (const double jd : {2451545.0, 2415020.5, 2488069.5, 2431000.25, 2446895.5 + 19.75 / 24}) {
        // Turns the Julian day into the count dayNumber uses, in which 0 is 31 December 1999. The
        // 0.01 degrees allowed below equal 2.4 seconds of time.
        const double d = jd - 2451543.5;
        const double got = greenwichSiderealTime(d) / kDeg;
        const double want = referenceSiderealTime(jd) / kDeg;
        EXPECT_LT(angleBetween(got, want), 0.01) << jd;
    }
}

TEST(SkyBox, FrozenClockHoldsTheSkyStill) {
    SkyBox sky(2000, 7, 1, 0, 20.0f, 0.0f, 48.0f);
    // The game clock is global and is restored on the last line. The checks between are EXPECTs,
    // which carry on after a failure; an ASSERT here could leave the clock changed for later
    // tests.
    const uint32_t saved = coreClock.gameTimeMs;
    coreClock.gameTimeMs = 0;
    const Quaternion start = sky.currentRotation();
    coreClock.gameTimeMs = 3600000;  // one game hour
    EXPECT_FALSE(sky.currentRotation() == start);
    const Quaternion oneHour = skyRotationAt(sky.baseOrientation, sky.hour + 1.0);
    // For unit quaternions a dot product near 1 means the same rotation with the same sign. The
    // running clock must therefore match an hour added directly to the sky's own hour.
    EXPECT_NEAR(sky.currentRotation().dot(oneHour), 1.0f, 1e-5f);
    sky.clockFrozen = 1;
    EXPECT_TRUE(sky.currentRotation() == start);
    coreClock.gameTimeMs = saved;
}

// The light the battle's rules read follows the battle's clock from the
// mission's hour, not the display's clock, its frozen flag or its options.
TEST(SkyBox, SceneLightForTheBattlesRulesFollowsTheBattlesClock) {
    // A new-moon night in January at 50 degrees north, from 23:00.
    SkyBox sky(2000, 1, 6, 0, 23.0f, 0.0f, 50.0f);
    const uint32_t hourMs = 3600000;
    // The time counts from the mission's hour, so one hour after 23:00 is midnight and thirteen
    // hours after it is noon of the next day.
    const float midnight = sky.sceneLightAt(1 * hourMs, 0.0f);
    const float noon = sky.sceneLightAt(13 * hourMs, 0.0f);
    EXPECT_LT(midnight, 0.1f) << "a moonless midnight is dark";
    EXPECT_GT(noon, 0.21f) << "noon is daylight";
    EXPECT_LE(noon, 1.0f);
    // The same question gives the same answer, whatever the view did between.
    sky.clockFrozen = 1;
    sky.updateLighting(true, false, 0.0f);
    // The floats are compared exactly, since the answer may depend on the arguments but not on
    // anything updateLighting has stored.
    EXPECT_EQ(sky.sceneLightAt(1 * hourMs, 0.0f), midnight) << "bright nights are the display's, not the battle's";
    EXPECT_EQ(sky.sceneLightAt(13 * hourMs, 0.0f), noon);
    // Overcast dims the day.
    EXPECT_LT(sky.sceneLightAt(13 * hourMs, 1.0f), noon);
}

namespace {

// The inverse of horizontalOf: azimuth runs from +y, north, towards +x, east. The default azimuth
// is therefore north, and 180 gives a negative y.
Vec3 atElevation(float degreesUp, float azimuthDeg = 0.0f, float distance = 1e6f) {
    const double e = degreesUp * kDeg, a = azimuthDeg * kDeg;
    return Vec3(static_cast<float>(distance * std::cos(e) * std::sin(a)),
                static_cast<float>(distance * std::cos(e) * std::cos(a)), static_cast<float>(distance * std::sin(e)));
}

// The Sun is put in the south and the Moon in the east, so the sign of x or y in a resulting light
// direction tells which body it came from. Fields not set here keep their defaults until a test
// changes them.
SkyLightingInput lightingAt(float sunDeg, float moonDeg, float moonPhase) {
    SkyLightingInput in;
    in.sunPosition = atElevation(sunDeg, 180.0f);
    in.moonPosition = atElevation(moonDeg, 90.0f);
    in.moonPhase = moonPhase;
    return in;
}

}  // namespace

TEST(SkyLighting, TintAndLevelAtTheEdgesOfTheTwilightBand) {
    // The expected light levels below the horizon fit a straight line from 0.2 at 0 degrees to 0
    // at -15: at -10 that is 0.2 * 5 / 15 = 0.0667. Daylight red depends on the row, 0.6 in row 0
    // and 0.9 in row 1.
    const struct {
        float sunDeg;
        uint32_t row;
        float red, green, blue, level;
    } cases[] = {
        {15.0f, 0, 0.6f, 1.0f, 1.0f, 1.0f},  {40.0f, 1, 0.9f, 1.0f, 1.0f, 1.0f},
        {-15.0f, 0, 0.0f, 0.0f, 0.0f, 0.0f}, {-40.0f, 2, 0.0f, 0.0f, 0.0f, 0.0f},
        {0.0f, 0, 1.0f, 0.8375f, 1.0f, 0.2f}, {-10.0f, 0, 0.663f, 0.4375f, 0.5f, 0.0666667f},
    };
    for (const auto& c : cases) {
        SkyLightingInput in = lightingAt(c.sunDeg, -20.0f, 0.5f);
        in.skyRow = c.row;
        const SkyLightingResult r = computeSkyLighting(in);
        EXPECT_NEAR(r.skyColour[0], c.red, 2e-3f) << c.sunDeg;
        EXPECT_NEAR(r.skyColour[1], c.green, 2e-3f) << c.sunDeg;
        EXPECT_NEAR(r.skyColour[2], c.blue, 2e-3f) << c.sunDeg;
        EXPECT_NEAR(r.lightLevel, c.level, 1e-3f) << c.sunDeg;
    }
    // The cubic of row 0 meets the daylight red near 15 degrees.
    const float* k = skyColourCubicTable[0];
    // The cubic is evaluated in degrees, highest power first. It gives 0.6005 at 15 degrees
    // against 0.6 for daylight, a step small enough to stay within the 2e-3 allowed above.
    EXPECT_NEAR(((k[0] * 15 + k[1]) * 15 + k[2]) * 15 + k[3], 0.6005f, 1e-4f);
}

TEST(SkyLighting, NewMoonNightIsDarkWithTheKeyLightFromBelow) {
    // The Moon is 20 degrees up but at phase 1, new, so it adds no light. Ambient comes to 0.24 *
    // 0.9136 = 0.2193 and fill to 0.1778, and the scene light still stays at 0.02 rather than 0.
    const SkyLightingResult r = computeSkyLighting(lightingAt(-30.0f, 20.0f, 1.0f));
    EXPECT_FLOAT_EQ(r.keyColour[0], 0.0f);
    EXPECT_FLOAT_EQ(r.keyColour[1], 0.0f);
    EXPECT_EQ(r.keyDirection, Vec3(0.0f, 0.0f, -50000.0f));
    EXPECT_NEAR(r.ambient, 0.24f * (1.0f - 1.2f * 0.072f), 1e-6f);
    EXPECT_NEAR(r.fillLight, 2.47f * 0.072f, 1e-6f);
    EXPECT_FLOAT_EQ(r.fillRatio, 2.4f);
    EXPECT_TRUE(r.noShadowLight);
    EXPECT_EQ(r.sunHidden, 1);
    EXPECT_FLOAT_EQ(r.sceneLight, 0.02f);
}

TEST(SkyLighting, BrightNightsNeverGoDark) {
    SkyLightingInput in = lightingAt(-30.0f, -20.0f, 1.0f);
    in.brightNights = true;
    const SkyLightingResult r = computeSkyLighting(in);
    EXPECT_FLOAT_EQ(r.nightLevel, 0.5f);
    EXPECT_FALSE(r.noShadowLight);
    EXPECT_FLOAT_EQ(r.keyColour[1], 0.5f);
    EXPECT_LT(r.lightLevel, 0.15f);  // the stars still come out
}

TEST(SkyLighting, MoonBelowTheHorizonGivesNoLightWhateverItsPhase) {
    // Phase 0 is the full Moon, so the missing light here is due to the elevation alone. The same
    // Moon at 30 degrees gives 0.3.
    const SkyLightingResult r = computeSkyLighting(lightingAt(-30.0f, -1.0f, 0.0f));
    EXPECT_FLOAT_EQ(r.moonLight, 0.0f);
    const SkyLightingResult up = computeSkyLighting(lightingAt(-30.0f, 30.0f, 0.0f));
    EXPECT_NEAR(up.moonLight, 0.3f, 1e-6f);
    EXPECT_FALSE(up.noShadowLight);
    // The key light then comes from the Moon.
    EXPECT_GT(up.keyDirection.z, 0.0f);
    EXPECT_GT(up.keyDirection.x, 0.0f);
}

TEST(SkyLighting, OvercastHidesTheSunAndCapsTheLevel) {
    SkyLightingInput in = lightingAt(50.0f, -20.0f, 0.5f);
    in.cloudCover = 1.0f;
    const SkyLightingResult r = computeSkyLighting(in);
    EXPECT_EQ(r.sunHidden, 1);
    EXPECT_FLOAT_EQ(r.sunShape, r.sunLight);
    EXPECT_NEAR(r.sunLight, 0.8f, 1e-6f);
    EXPECT_NEAR(r.lightLevel, 0.85f, 1e-6f);
    EXPECT_FALSE(r.noShadowLight);
    // A full Moon well up, which under a clear sky does cast a shadow light, as the Moon test at
    // 30 degrees shows.
    SkyLightingInput night = lightingAt(-30.0f, 40.0f, 0.0f);
    night.cloudCover = 1.0f;
    EXPECT_TRUE(computeSkyLighting(night).noShadowLight);  // moonlight alone under cover casts none
}

TEST(SkyLighting, LowSunIsLiftedAndSnowFixesTheFillRatio) {
    const SkyLightingResult plain = computeSkyLighting(lightingAt(2.0f, -20.0f, 0.5f));
    // The lift shrinks as the Sun climbs: at 2 degrees it is 10 - 1.333, which gives 10.667 in
    // all, and the same expression reaches zero at 15 degrees. With depthClamp the lift is smaller
    // and the result is 7 - 1 = 6. The Sun at 60 degrees is left where it stands.
    EXPECT_NEAR(degrees(plain.keyDirection.elevation()), 2.0 + 10.0 - 0.66667 * 2.0, 0.01);
    SkyLightingInput clamp = lightingAt(2.0f, -20.0f, 0.5f);
    clamp.depthClamp = true;
    EXPECT_NEAR(degrees(computeSkyLighting(clamp).keyDirection.elevation()), 2.0 + 5.0 - 1.0, 0.01);
    const SkyLightingResult high = computeSkyLighting(lightingAt(60.0f, -20.0f, 0.5f));
    EXPECT_NEAR(degrees(high.keyDirection.elevation()), 60.0, 0.01);
    EXPECT_FLOAT_EQ(high.fillRatio, 1.0f);
    // The fill light comes from opposite the Sun (which stands in the south).
    EXPECT_GT(high.fillDirection.y, 0.0f);
    EXPECT_NEAR(std::hypot(high.fillDirection.x, high.fillDirection.y), 9000.0f, 0.1f);
    SkyLightingInput snow = lightingAt(60.0f, -20.0f, 0.5f);
    snow.snowGround = true;
    EXPECT_FLOAT_EQ(computeSkyLighting(snow).fillRatio, 3.6f);
    // A body straight overhead has no opposite side: the fill light comes from above.
    SkyLightingInput overhead = lightingAt(90.0f, -20.0f, 0.5f);
    // Set by hand because atElevation(90) leaves a horizontal part of about 6e-11, the cosine of a
    // rounded right angle times the distance. Only an exact zero leaves no opposite side.
    overhead.sunPosition = Vec3(0, 0, 1e6f);
    EXPECT_EQ(computeSkyLighting(overhead).fillDirection, Vec3(0, 0, 5000.0f));
}

TEST(SkyBox, DarkSkyAsksForTheStarListsOnce) {
    SkyBox night(2000, 1, 6, 0, 0.0f, 0.0f, 50.0f);  // new Moon, midnight
    EXPECT_LT(night.lightLevel, 0.15f);
    EXPECT_EQ(night.starsBuilt, 1);
    // The constructor has already run the lighting once, so the request is counted before
    // updateLighting is called. The later call still returns true for a dark sky but must not ask
    // again.
    EXPECT_EQ(night.starListRequests, 1u);
    EXPECT_TRUE(night.updateLighting(false, false, 0.0f));
    EXPECT_EQ(night.starListRequests, 1u);
    Vec3 dir;
    EXPECT_FALSE(night.lightDirection(dir));
    SkyBox day(2000, 6, 21, 0, 12.0f, 0.0f, 50.0f);
    EXPECT_EQ(day.starsBuilt, 0);
    EXPECT_FALSE(day.updateLighting(false, false, 0.0f));
    // An ASSERT, because dir is read below and is only meaningful when lightDirection returns
    // true.
    ASSERT_TRUE(day.lightDirection(dir));
    EXPECT_NEAR(dir.length(), 100000.0f, 1.0f);
    EXPECT_GT(dir.z, 0.0f);
}

TEST(DomeShape, CapReachesJustBelowTheHorizonOfTheMapEdge) {
    const DomeShape upper = DomeShape::fitCap(1000.0f, 800.0f, 0.0f, 10.0f, 15000.0f, 6.378e6f);
    EXPECT_EQ(upper.capped, 1);
    EXPECT_FLOAT_EQ(upper.radius, 6.378e6f + 15000.0f);
    EXPECT_FLOAT_EQ(upper.centreHeight, -6.378e6f);
    // The shell is centred on the Earth's centre: seen from there the cap spans
    // a few degrees, out to where a line of sight falling from the map's edge
    // meets the shell some hundreds of kilometres away.
    EXPECT_GT(upper.capAngle, 0.02f);
    EXPECT_LT(upper.capAngle, 0.2f);
    // The horizontal distance from the axis to the rim of the cap. A level line of sight meets a
    // shell 15000 up at about sqrt(2 * 6.378e6 * 15000), or 437 km, which is an angle of some
    // 0.07, so both ranges bracket it. At half the height the distance is about 309 km.
    const float reach = upper.radius * std::sin(upper.capAngle);
    EXPECT_GT(reach, 100000.0f);
    EXPECT_LT(reach, 1000000.0f);
    // The lower shell, half as high, closes nearer.
    EXPECT_LT(DomeShape::fitCap(1000.0f, 800.0f, 0.0f, 10.0f, 7500.0f, 6.378e6f).capAngle, upper.capAngle);
    // Rings are about a tenth of a degree wide, and adding 0.99 rounds nearly every fraction up:
    // 0.068 / 0.0017453 = 38.96 gives 39. The step is then the angle shared among the rings, so
    // the last one ends on the rim.
    EXPECT_EQ(upper.ringCount, static_cast<int32_t>(upper.capAngle / 0.0017453292f + 0.99f));
    EXPECT_NEAR(upper.ringStep * upper.ringCount, upper.capAngle, 1e-5f);
    // No margin and no rise: the whole sphere.
    EXPECT_FLOAT_EQ(DomeShape::fitCap(1000.0f, 0.0f, 0.0f, 0.0f, 15000.0f, 6.378e6f).capAngle,
                    static_cast<float>(kPiD));
}

TEST(DomeShape, TextureCoordinatesPerVariant) {
    float s = 0, t = 0;
    // Half a turn round the cylinder lands on half the texture's width.
    DomeShape::texCoord(3, 6, 0, 0, 0, static_cast<float>(kPiD), 0, s, t);  // cylinder
    EXPECT_FLOAT_EQ(s, 0.5f);
    EXPECT_FLOAT_EQ(t, 0.5f);
    DomeShape::texCoord(6, 6, 3, 0, 0, static_cast<float>(kPiD / 4), 1.923f, s, t);  // north panorama, bottom ring
    EXPECT_FLOAT_EQ(s, 1.0f);
    EXPECT_FLOAT_EQ(t, 0.0f);
    // The same ring and factor as in the call before, but this variant returns the factor 1.923
    // itself as t, where the north panorama gave 0.
    DomeShape::texCoord(5, 6, 3, 0, 0, static_cast<float>(3 * kPiD / 4), 1.923f, s, t);
    EXPECT_NEAR(s, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(t, 1.923f);
    // The plane scales the position by the factor: 100 * 0.01 = 1 and -50 * 0.01 = -0.5.
    // Coordinates may therefore leave the range 0 to 1.
    DomeShape::texCoord(1, 6, 6, 100.0f, -50.0f, 0, 0.01f, s, t);  // plane
    EXPECT_FLOAT_EQ(s, 1.0f);
    EXPECT_FLOAT_EQ(t, -0.5f);
    // The variant number is that of the north panorama above, but at ring 1 the coordinates lie on
    // a circle about the texture's centre: angle 0 gives (1, 0.5).
    DomeShape::texCoord(6, 6, 1, 0, 0, 0, 0, s, t);  // polar rim
    EXPECT_FLOAT_EQ(s, 1.0f);
    EXPECT_FLOAT_EQ(t, 0.5f);
}
