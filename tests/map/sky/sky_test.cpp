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

// Day of the year (1 = 1 January), Gregorian.
int dayOfYear(int y, int m, int d) {
    static const int before[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return before[m - 1] + d + (leap && m > 2 ? 1 : 0);
}

// The Sun's altitude from an independent formula: Spencer's Fourier series for
// the declination and an hour angle of (hour - 12) x 15 degrees (the sky puts
// local midnight at hour 0).
double referenceSunAltitude(int y, int m, int d, double hourUt, double latDeg) {
    const double g = 2.0 * kPiD / 365.0 * (dayOfYear(y, m, d) - 1 + (hourUt - 12.0) / 24.0);
    const double dec = 0.006918 - 0.399912 * std::cos(g) + 0.070257 * std::sin(g) - 0.006758 * std::cos(2 * g) +
                       0.000907 * std::sin(2 * g) - 0.002697 * std::cos(3 * g) + 0.00148 * std::sin(3 * g);
    const double lat = latDeg * kDeg;
    const double h = (hourUt - 12.0) * 15.0 * kDeg;
    return std::asin(std::sin(lat) * std::sin(dec) + std::cos(lat) * std::cos(dec) * std::cos(h)) / kDeg;
}

std::unique_ptr<SkyBox> frozenSky(int y, int m, int d, float hour, float latDeg, uint32_t row = 0) {
    auto sky = std::make_unique<SkyBox>(y, m, d, row, hour, 0.0f, latDeg);
    sky->clockFrozen = 1;
    sky->placeBodies(sky->currentRotation());
    return sky;
}

double degrees(float radians) { return radians / kDeg; }

}  // namespace

TEST(Ephemeris, DayNumberCountsFromTheLastDayOf1999) {
    EXPECT_DOUBLE_EQ(dayNumber(2000, 1, 1, 0.0), 1.0);
    EXPECT_DOUBLE_EQ(dayNumber(1999, 12, 31, 0.0), 0.0);
    EXPECT_DOUBLE_EQ(dayNumber(2000, 1, 1, 12.0), 1.5);
    EXPECT_DOUBLE_EQ(dayNumber(2000, 3, 1, 0.0), 61.0);  // 2000 is a leap year
}

TEST(Ephemeris, OnlyEccentricOrbitsIterateKepler) {
    const struct {
        int32_t body;
        bool iterates;
    } cases[] = {{kBodySun, false},    {kBodyMoon, true},    {kBodyMercury, true}, {kBodyVenus, false},
                 {kBodyMars, true},    {kBodyJupiter, false}, {kBodySaturn, true},  {kBodyUranus, false}};
    for (const auto& c : cases) {
        const OrbitalPosition p = orbitalPosition(c.body, 1234.5);
        EXPECT_EQ(p.newtonSteps > 0, c.iterates) << "body " << c.body;
        EXPECT_LE(p.newtonSteps, 100);
        EXPECT_GT(p.r, 0.0);
    }
}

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
        EXPECT_NEAR(e.planetPositions[k].length(), 3.189e6f, 10.0f) << k;
        EXPECT_GT(e.planetMagnitudes[k], -500) << k;
        EXPECT_LT(e.planetMagnitudes[k], 700) << k;
    }
    // Venus, days before its 2004 transit, is the brightest planet.
    EXPECT_LT(e.planetMagnitudes[kBodyVenus - kBodyMercury], -350);
}

TEST(SkyBox, LocalHourBeforeTheOffsetFallsOnThePreviousDay) {
    const SkyBox a(2000, 6, 15, 0, 0.5f, 1.0f, 45.0f);
    EXPECT_FLOAT_EQ(a.hour, 23.5f);
    EXPECT_EQ(a.day, 14);
    EXPECT_EQ(a.month, 6);
    const SkyBox b(2000, 6, 1, 0, 0.5f, 1.0f, 45.0f);
    EXPECT_FLOAT_EQ(b.hour, 23.5f);
    EXPECT_EQ(b.day, 1);
    const SkyBox c(2000, 6, 15, 0, 13.25f, -2.0f, 45.0f);
    EXPECT_FLOAT_EQ(c.hour, 15.25f);
    EXPECT_EQ(c.day, 15);
}

TEST(SkyBox, SunAltitudeAgreesWithAnIndependentFormula) {
    const struct {
        int y, m, d;
        float hour, lat;
    } cases[] = {
        {2000, 1, 1, 12.0f, 0.0f},   {2000, 3, 20, 12.0f, 45.0f}, {2001, 6, 21, 12.0f, 51.5f},
        {2002, 9, 10, 9.0f, 50.0f},  {1999, 12, 21, 15.0f, 60.0f}, {2005, 4, 2, 7.5f, -33.9f},
        {1995, 7, 30, 18.0f, 10.0f}, {2010, 11, 5, 2.0f, 70.0f},   {2020, 8, 15, 11.0f, -60.0f},
    };
    for (const auto& c : cases) {
        const auto sky = frozenSky(c.y, c.m, c.d, c.hour, c.lat);
        const double got = degrees(sky->sunPosition.elevation());
        const double want = referenceSunAltitude(c.y, c.m, c.d, c.hour, c.lat);
        EXPECT_NEAR(got, want, 0.5) << c.y << "-" << c.m << "-" << c.d << " " << c.hour << " h, lat " << c.lat;
    }
    // Almanac: on the June solstice the noon Sun at 51.5 N stands 90 - 51.5 + 23.44 high.
    const auto solstice = frozenSky(2020, 6, 20, 12.0f, 51.5f);
    EXPECT_NEAR(degrees(solstice->sunPosition.elevation()), 61.94, 0.5);
}

TEST(SkyBox, NoonSunIsInTheSouthAndMorningSunInTheEast) {
    const auto noon = frozenSky(2003, 3, 21, 12.0f, 45.0f);
    EXPECT_LT(noon->sunPosition.y, 0.0f);
    EXPECT_NEAR(noon->sunPosition.x / noon->sunPosition.length(), 0.0f, 1e-3f);
    const auto morning = frozenSky(2003, 3, 21, 6.0f, 45.0f);
    EXPECT_GT(morning->sunPosition.x, 0.99e6f);
    const auto southern = frozenSky(2003, 3, 21, 12.0f, -45.0f);
    EXPECT_GT(southern->sunPosition.y, 0.0f);
}

TEST(SkyBox, CelestialPoleStandsStillAtTheLatitude) {
    for (const float lat : {0.0f, 30.0f, 89.0f, -40.0f}) {
        SkyBox sky(2001, 5, 5, 0, 0.0f, 0.0f, lat);
        sky.clockFrozen = 1;
        for (const float hour : {0.0f, 5.0f, 13.0f}) {
            sky.hour = hour;
            const Vec3 pole = Vec3(0, 0, 1).rotatedBy(sky.currentRotation());
            EXPECT_NEAR(degrees(pole.elevation()), lat, 0.01) << lat << " " << hour;
            EXPECT_NEAR(pole.x, 0.0f, 1e-4f);
        }
    }
}

TEST(SkyBox, DegenerateNorthVectorsAtTheEquatorAndThePoles) {
    Ephemeris e = computeEphemeris(2000, 1, 1, 0.0);
    const Vec3 sun = e.sunVector;
    const SkyOrientation eq = orientSky(e, 0.0f);
    EXPECT_NEAR(eq.north.x, 0.0f, 1e-6f);
    EXPECT_NEAR(eq.north.y, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(eq.north.z, 1.0f);
    for (const float lat : {static_cast<float>(kPiD / 2), static_cast<float>(-kPiD / 2)}) {
        Ephemeris p = computeEphemeris(2000, 1, 1, 0.0);
        const SkyOrientation o = orientSky(p, lat);
        // (-1, 0, 0) turned with the midnight alignment.
        const double A = std::atan2(sun.y, sun.x) - kPiD / 2;
        EXPECT_NEAR(o.north.x, -std::cos(A), 1e-5);
        EXPECT_NEAR(o.north.y, -std::sin(A), 1e-5);
        // The base orientation still puts the zenith up.
        const Vec3 up = o.zenith.rotatedBy(o.baseOrientation);
        EXPECT_NEAR(up.z, 1.0f, 1e-4f);
    }
    // The Moon becomes topocentric: one Earth radius off.
    Ephemeris g = computeEphemeris(2000, 1, 1, 0.0);
    const Vec3 geo = g.moonVector;
    orientSky(g, 0.7f);
    EXPECT_NEAR((geo - g.moonVector).length(), 1.0f, 1e-4f);
}

TEST(SkyBox, FrozenClockHoldsTheSkyStill) {
    SkyBox sky(2000, 7, 1, 0, 20.0f, 0.0f, 48.0f);
    const uint32_t saved = coreClock.gameTimeMs;
    coreClock.gameTimeMs = 0;
    const Quaternion start = sky.currentRotation();
    coreClock.gameTimeMs = 3600000;  // one game hour
    EXPECT_FALSE(sky.currentRotation() == start);
    const Quaternion oneHour = skyRotationAt(sky.baseOrientation, sky.hour + 1.0);
    EXPECT_NEAR(sky.currentRotation().dot(oneHour), 1.0f, 1e-5f);
    sky.clockFrozen = 1;
    EXPECT_TRUE(sky.currentRotation() == start);
    coreClock.gameTimeMs = saved;
}

namespace {

Vec3 atElevation(float degreesUp, float azimuthDeg = 0.0f, float distance = 1e6f) {
    const double e = degreesUp * kDeg, a = azimuthDeg * kDeg;
    return Vec3(static_cast<float>(distance * std::cos(e) * std::sin(a)),
                static_cast<float>(distance * std::cos(e) * std::cos(a)), static_cast<float>(distance * std::sin(e)));
}

SkyLightingInput lightingAt(float sunDeg, float moonDeg, float moonPhase) {
    SkyLightingInput in;
    in.sunPosition = atElevation(sunDeg, 180.0f);
    in.moonPosition = atElevation(moonDeg, 90.0f);
    in.moonPhase = moonPhase;
    return in;
}

}  // namespace

TEST(SkyLighting, TintAndLevelAtTheEdgesOfTheTwilightBand) {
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
    EXPECT_NEAR(((k[0] * 15 + k[1]) * 15 + k[2]) * 15 + k[3], 0.6005f, 1e-4f);
}

TEST(SkyLighting, NewMoonNightIsDarkWithTheKeyLightFromBelow) {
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
    SkyLightingInput night = lightingAt(-30.0f, 40.0f, 0.0f);
    night.cloudCover = 1.0f;
    EXPECT_TRUE(computeSkyLighting(night).noShadowLight);  // moonlight alone under cover casts none
}

TEST(SkyLighting, LowSunIsLiftedAndSnowFixesTheFillRatio) {
    const SkyLightingResult plain = computeSkyLighting(lightingAt(2.0f, -20.0f, 0.5f));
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
    overhead.sunPosition = Vec3(0, 0, 1e6f);
    EXPECT_EQ(computeSkyLighting(overhead).fillDirection, Vec3(0, 0, 5000.0f));
}

TEST(SkyBox, DarkSkyAsksForTheStarListsOnce) {
    SkyBox night(2000, 1, 6, 0, 0.0f, 0.0f, 50.0f);  // new Moon, midnight
    EXPECT_LT(night.lightLevel, 0.15f);
    EXPECT_EQ(night.starsBuilt, 1);
    EXPECT_EQ(night.starListRequests, 1u);
    EXPECT_TRUE(night.updateLighting(false, false, 0.0f));
    EXPECT_EQ(night.starListRequests, 1u);
    Vec3 dir;
    EXPECT_FALSE(night.lightDirection(dir));
    SkyBox day(2000, 6, 21, 0, 12.0f, 0.0f, 50.0f);
    EXPECT_EQ(day.starsBuilt, 0);
    EXPECT_FALSE(day.updateLighting(false, false, 0.0f));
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
    const float reach = upper.radius * std::sin(upper.capAngle);
    EXPECT_GT(reach, 100000.0f);
    EXPECT_LT(reach, 1000000.0f);
    // The lower shell, half as high, closes nearer.
    EXPECT_LT(DomeShape::fitCap(1000.0f, 800.0f, 0.0f, 10.0f, 7500.0f, 6.378e6f).capAngle, upper.capAngle);
    EXPECT_EQ(upper.ringCount, static_cast<int32_t>(upper.capAngle / 0.0017453292f + 0.99f));
    EXPECT_NEAR(upper.ringStep * upper.ringCount, upper.capAngle, 1e-5f);
    // No margin and no rise: the whole sphere.
    EXPECT_FLOAT_EQ(DomeShape::fitCap(1000.0f, 0.0f, 0.0f, 0.0f, 15000.0f, 6.378e6f).capAngle,
                    static_cast<float>(kPiD));
}

TEST(DomeShape, TextureCoordinatesPerVariant) {
    float s = 0, t = 0;
    DomeShape::texCoord(3, 6, 0, 0, 0, static_cast<float>(kPiD), 0, s, t);  // cylinder
    EXPECT_FLOAT_EQ(s, 0.5f);
    EXPECT_FLOAT_EQ(t, 0.5f);
    DomeShape::texCoord(6, 6, 3, 0, 0, static_cast<float>(kPiD / 4), 1.923f, s, t);  // north panorama, bottom ring
    EXPECT_FLOAT_EQ(s, 1.0f);
    EXPECT_FLOAT_EQ(t, 0.0f);
    DomeShape::texCoord(5, 6, 3, 0, 0, static_cast<float>(3 * kPiD / 4), 1.923f, s, t);
    EXPECT_NEAR(s, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(t, 1.923f);
    DomeShape::texCoord(1, 6, 6, 100.0f, -50.0f, 0, 0.01f, s, t);  // plane
    EXPECT_FLOAT_EQ(s, 1.0f);
    EXPECT_FLOAT_EQ(t, -0.5f);
    DomeShape::texCoord(6, 6, 1, 0, 0, 0, 0, s, t);  // polar rim
    EXPECT_FLOAT_EQ(s, 1.0f);
    EXPECT_FLOAT_EQ(t, 0.5f);
}

TEST(StarCatalogue, EightThousandStarsBrightestFirstOnTheUnitCube) {
    const std::vector<StarRecord>& stars = starCatalogue();
    ASSERT_EQ(stars.size(), 8012u);
    EXPECT_EQ(stars.front().magnitude100, -144);
    EXPECT_EQ(stars.back().magnitude100, 641);
    int faint = 0;
    for (size_t i = 0; i < stars.size(); ++i) {
        const StarRecord& s = stars[i];
        if (i > 0) {
            EXPECT_LE(stars[i - 1].magnitude100, s.magnitude100);
        }
        EXPECT_LT(s.group, 26);
        EXPECT_NEAR(std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)}), 1.0f, 1e-6f);
        faint += s.magnitude100 >= 420 ? 1 : 0;
    }
    // Most naked-eye stars are faint: the faint lists hold the larger share.
    EXPECT_GT(faint, 4000);
}
