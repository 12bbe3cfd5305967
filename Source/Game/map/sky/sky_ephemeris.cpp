/*
 * Turns a date and hour into the places of the Sun, Moon and planets, then fits the celestial
 * sphere to an observer. computeEphemeris gets a day number from the calendar functions, runs
 * orbitalPosition on the table row of each body, and rotates the results from ecliptic to
 * equatorial axes. orientSky must come after it, because it reads the day number and alters the
 * Moon vector in the same Ephemeris. Its baseOrientation then feeds skyRotationAt for any hour.
 * The constant element table is the only shared data, so results depend on the arguments alone.
 */
#include "map/sky/sky_ephemeris.h"

#include <algorithm>
#include <cmath>

#include "core/math/vec3.h"

namespace {

constexpr double kPlanetDistance = 3.189e6;  // metres: the sphere the planets are drawn on

double rad(double degrees) { return degrees * kDegToRad; }

// Ecliptic rectangular position from the orbital elements.
void eclipticPosition(const OrbitalPosition& p, double& xe, double& ye, double& ze) {
    // Angle from the ascending node to the body along its orbit. The lines below tilt that plane
    // by i and swing it round by N, so the length stays p.r.
    const double vw = p.v + p.w;
    xe = p.r * (std::cos(p.N) * std::cos(vw) - std::sin(p.N) * std::sin(vw) * std::cos(p.i));
    ye = p.r * (std::sin(p.N) * std::cos(vw) + std::cos(p.N) * std::sin(vw) * std::cos(p.i));
    ze = p.r * std::sin(vw) * std::sin(p.i);
}

// Ecliptic to equatorial for the obliquity eps.
Vec3 toEquatorial(double x, double y, double z, double eps) {
    // Rotation about the x axis, which both frames share because it points at the equinox; x
    // therefore passes through unchanged.
    return Vec3(static_cast<float>(x), static_cast<float>(y * std::cos(eps) - z * std::sin(eps)),
                static_cast<float>(y * std::sin(eps) + z * std::cos(eps)));
}

}  // namespace

// Rows are addressed by CelestialBodyIndex, so their order must match it, and the planets must
// stay contiguous from Mercury because computeEphemeris adds its loop counter to kBodyMercury. The
// Sun's row is its apparent orbit round the Earth, with N and i zero, which lets later code treat
// its ecliptic latitude as zero.
const CelestialBody celestialBodyTable[kCelestialBodyCount] = {
    {0, 0, 0, 0, 282.9404f, 4.70935e-05f, 1, 0, 0.016709f, -1.151e-09f, 356.047f, 0.98560023f, 0, 0, {1, 1, 1}},
    {125.1228f, -0.05295381f, 5.1454f, 0, 318.0634f, 0.16435732f, 60.2666f, 0, 0.0549f, 0, 115.3654f, 13.064993f, 0, 0,
     {1, 1, 1}},
    {48.3313f, 3.24587e-05f, 7.0047f, 5e-08f, 29.1241f, 1.01444e-05f, 0.387098f, 0, 0.205635f, 5.59e-10f, 168.6562f,
     4.0923343f, -0.36f, 0.027f, {1, 0.85f, 0.7f}},
    {76.6799f, 2.4659e-05f, 3.3946f, 2.75e-08f, 54.891f, 1.38374e-05f, 0.72333f, 0, 0.006773f, -1.302e-09f, 48.0052f,
     1.6021302f, -4.34f, 0.01f, {1, 0.85f, 0.7f}},
    {49.5574f, 2.11081e-05f, 1.8497f, -1.78e-08f, 286.5016f, 2.92961e-05f, 1.523688f, 0, 0.093405f, 2.516e-09f,
     18.6021f, 0.5240208f, -1.51f, 0.016f, {1, 0.7f, 0.65f}},
    {100.4542f, 2.76854e-05f, 1.303f, -1.557e-07f, 273.8777f, 1.64505e-05f, 5.20256f, 0, 0.048498f, 4.469e-09f,
     19.895f, 0.0830853f, -9.25f, 0.014f, {1, 0.85f, 0.7f}},
    {113.6634f, 2.3898e-05f, 2.4886f, -1.081e-07f, 339.3939f, 2.97661e-05f, 9.55475f, 0, 0.055546f, -9.499e-09f,
     316.967f, 0.03344423f, -9, 0.044f, {1, 0.85f, 0.7f}},
    {74.0005f, 1.3978e-05f, 0.7733f, 1.9e-08f, 96.6612f, 3.0565e-05f, 19.18171f, -1.55e-08f, 0.047318f, 7.45e-09f,
     142.5905f, 0.011725806f, -7.15f, 0.001f, {0.7f, 0.8f, 1}},
};

// 1 January 2000 counts as month 10 of year 1999: era 4, year 399 of the era, day 306 of the year,
// day 146037 of the era. 4 * 146097 + 146037 - 719468 gives 10957.
int64_t daysFromCivil(int64_t year, int32_t month, int32_t day) {
    // Count from 1 March of year 0, so that the leap day ends each counted
    // year, in whole 400-year eras of 146097 days.
    const int64_t y = year - (month <= 2 ? 1 : 0);
    // Division truncates toward zero, so negative years are shifted first to round down: year -1
    // gives era -1 and year 399 of it, keeping yearOfEra in 0..399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yearOfEra = y - era * 400;
    const int64_t monthFromMarch = month > 2 ? month - 3 : month + 9;
    // The integer formula yields the days before each month counted from March: 0 for March, 31
    // for April, 61 for May, 306 for January.
    const int64_t dayOfYear = (153 * monthFromMarch + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// Inverse of daysFromCivil, using the same March-based years. For 10957 it finds era 4, day 146037
// of the era, year 399, day 306 and month 10, which is 1 January; January and February then add
// one to the year, giving 2000.
CivilDate civilFromDays(int64_t days) {
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t dayOfEra = z - era * 146097;
    // Takes out the leap days before dividing by 365. The last term matters only on the final day
    // of an era, which would otherwise come out as year 400.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    CivilDate out;
    out.day = static_cast<int32_t>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    out.month = static_cast<int32_t>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    out.year = static_cast<int32_t>(yearOfEra + era * 400 + (out.month <= 2 ? 1 : 0));
    return out;
}

double dayNumber(int32_t year, int32_t month, int32_t day, double hourUt) {
    // Months outside 1..12 are carried into the year first.
    int64_t y = year;
    int32_t m = month - 1;
    // Rounds down for negative months too: month 13 becomes January of the next year, month 0
    // December of the year before.
    y += m >= 0 ? m / 12 : -((11 - m) / 12);
    m = ((m % 12) + 12) % 12 + 1;
    // Counts from the first of the month and adds the day as a plain offset, which is what lets
    // the day run outside the month.
    const int64_t whole = daysFromCivil(y, m, 1) + (day - 1) - daysFromCivil(1999, 12, 31);
    return static_cast<double>(whole) + hourUt / 24.0;
}

double sunMeanLongitude(double d) {
    const CelestialBody& sun = celestialBodyTable[kBodySun];
    // The sum is not reduced to one turn; callers that need a bounded angle must wrap it, as
    // greenwichSiderealTime does.
    return rad((static_cast<double>(sun.m0) + static_cast<double>(sun.m1) * d) +
               (static_cast<double>(sun.w0) + static_cast<double>(sun.w1) * d));
}

double greenwichSiderealTime(double d) {
    // At 0 h UT the mean Sun stands on the lower meridian of Greenwich, so the
    // sidereal time then is its right ascension plus 12 hours; it runs on with
    // the hour of universal time.
    const double hourUt = (d - std::floor(d)) * 24.0;
    const double gmst = sunMeanLongitude(d) + kPiDouble + hourUt * kPiDouble / 12.0;
    const double turn = 2.0 * kPiDouble;
    // Subtracting whole turns with floor gives a non-negative angle even for days before 2000,
    // where fmod would keep the minus sign. At d = 0 the sum is about 638.99 + 180 degrees, which
    // wraps to about 98.99.
    return gmst - std::floor(gmst / turn) * turn;
}

// The body index is used unchecked and must lie in 0..7. The result is relative to the Sun for
// planets and to the Earth for the Sun and Moon, with r in the unit of the row's semi-major axis.
OrbitalPosition orbitalPosition(int32_t body, double d) {
    const CelestialBody& b = celestialBodyTable[body];
    OrbitalPosition p;
    p.N = rad(b.n0 + b.n1 * d);
    p.i = rad(b.i0 + b.i1 * d);
    p.w = rad(b.w0 + b.w1 * d);
    p.M = rad(b.m0 + b.m1 * d);
    const double a = b.a0 + b.a1 * d;
    const double e = b.e0 + b.e1 * d;
    // First estimate of the eccentric anomaly from Kepler's equation M = E - e sin E. For nearly
    // circular orbits it is used as it stands and newtonSteps stays 0.
    double E = p.M + e * std::sin(p.M) * (1.0 + e * std::cos(p.M));
    if (e > 0.05) {
        for (int32_t step = 0; step < 100; ++step) {
            const double next = E - (E - e * std::sin(E) - p.M) / (1.0 - e * std::cos(E));
            ++p.newtonSteps;
            // Stops once a step changes E by no more than about 0.0001 degree; the cap of 100
            // steps bounds the loop if that is not reached.
            const bool settled = std::fabs(next - E) <= 1.745e-6;
            E = next;
            if (settled) break;
        }
    }
    // Position in the orbit's own plane with x toward the nearest point of the orbit; the true
    // anomaly and distance follow from it.
    const double xv = a * (std::cos(E) - e);
    const double yv = a * std::sqrt(1.0 - e * e) * std::sin(E);
    p.v = std::atan2(yv, xv);
    p.r = std::sqrt(xv * xv + yv * yv);
    return p;
}

float moonPhaseFromPositions(double sunLongitude, double moonLongitude, double moonLatitude) {
    // Cosine of the true angle between the two bodies, with the Sun at latitude zero. The clamp
    // stops rounding from pushing acos outside its domain and producing NaN.
    const double c = std::clamp(std::cos(sunLongitude - moonLongitude) * std::cos(moonLatitude), -1.0, 1.0);
    const double phase = 1.0 - std::acos(c) / kPiDouble;
    return static_cast<float>(std::clamp(phase, 0.0, 1.0));
}

int32_t moonImageDigit(float phase) {
    // Truncation gives each digit a ninth of the range: 0.5 becomes 4. Everything from 7/9 up
    // shares digit 7, since 8 and 9 are clamped.
    const int32_t k = static_cast<int32_t>(phase * 9.0f);
    return std::clamp(k, 0, 7);
}

double planetPhaseAngle(double R, double r) {
    // Law of cosines in the Sun-planet-Earth triangle, at the planet. With R = r = 1 the cosine is
    // 0.5 and the angle 60 degrees.
    const double c = (R * R + r * r - 1.0) / (2.0 * R * r);
    if (c <= -1.0) return 180.0;
    if (c >= 1.0) return 0.0;
    return std::acos(c) / kDegToRad;
}

Ephemeris computeEphemeris(int32_t year, int32_t month, int32_t day, double hourUt) {
    Ephemeris out;
    const double d = dayNumber(year, month, day, hourUt);
    out.dayNumber = d;
    const double eps = rad(23.4393 - 3.563e-7 * d);
    // The bracket is the number of days from d to the middle of the given month, so for an
    // ordinary date this shift stays below a thousandth of a degree.
    const double precession =
        rad(3.82394e-5 * (365.2422 * (year + (month - 0.5) / 12.0 - 2000.0) - d));

    // Sun.
    const OrbitalPosition sun = orbitalPosition(kBodySun, d);
    const double sunLon = sun.v + sun.w;
    const double rs = sun.r;
    out.sunVector = Vec3(static_cast<float>(rs * std::cos(sunLon)),
                         static_cast<float>(rs * std::sin(sunLon) * std::cos(eps)),
                         static_cast<float>(rs * std::sin(sunLon) * std::sin(eps)));

    // Moon.
    const OrbitalPosition moon = orbitalPosition(kBodyMoon, d);
    double xe, ye, ze;
    eclipticPosition(moon, xe, ye, ze);
    double lon = std::atan2(ye, xe) + precession;
    double lat = std::atan2(ze, std::sqrt(xe * xe + ye * ye));
    const double Ms = sun.M, Mm = moon.M;
    // Mean longitudes of the Sun and Moon. D is how far the Moon is ahead of the Sun and F how far
    // it is past its ascending node; the periodic terms below are built from these and the two
    // mean anomalies.
    const double Ls = Ms + sun.w;
    const double Lm = moon.N + moon.w + moon.M;
    const double D = Lm - Ls;
    const double F = Lm - moon.N;
    // Amplitudes are in degrees, hence rad() round the whole sum. Both corrections must be in
    // before the vector and the phase are formed.
    lon += rad(-1.274 * std::sin(Mm - 2 * D) + 0.658 * std::sin(2 * D) - 0.186 * std::sin(Ms) -
               0.059 * std::sin(2 * Mm - 2 * D) - 0.057 * std::sin(Mm - 2 * D + Ms) +
               0.053 * std::sin(Mm + 2 * D) + 0.046 * std::sin(2 * D - Ms) + 0.041 * std::sin(Mm - Ms) -
               0.035 * std::sin(D) - 0.031 * std::sin(Mm + Ms) - 0.015 * std::sin(2 * F - 2 * D) +
               0.011 * std::sin(Mm - 4 * D));
    lat += rad(-0.173 * std::sin(F - 2 * D) - 0.055 * std::sin(Mm - F - 2 * D) - 0.046 * std::sin(Mm + F - 2 * D) +
               0.033 * std::sin(F + 2 * D) + 0.017 * std::sin(2 * Mm + F));
    // Distance in Earth radii with its two main corrections. If r is 60 and both cosines are 1, rm
    // is 58.96 and the size factor about 1.018, a slightly larger Moon.
    const double rm = moon.r - 0.58 * std::cos(Mm - 2 * D) - 0.46 * std::cos(2 * D);
    out.moonSizeFactor = static_cast<float>(moon.r / rm);
    out.moonVector = toEquatorial(rm * std::cos(lon) * std::cos(lat), rm * std::sin(lon) * std::cos(lat),
                                  rm * std::sin(lat), eps);
    // Uses the geocentric direction; orientSky later shifts moonVector but leaves this phase as it
    // is.
    out.moonPhase = moonPhaseFromPositions(sunLon, lon, lat);

    // Planets.
    for (int32_t k = 0; k < kPlanetCount; ++k) {
        const int32_t body = kBodyMercury + k;
        const OrbitalPosition p = orbitalPosition(body, d);
        eclipticPosition(p, xe, ye, ze);
        const double pl = std::atan2(ye, xe) + precession;
        const double pb = std::atan2(ze, std::sqrt(xe * xe + ye * ye));
        const double xh = p.r * std::cos(pl) * std::cos(pb);
        const double yh = p.r * std::sin(pl) * std::cos(pb);
        const double zh = p.r * std::sin(pb);
        // Adding the Sun's position seen from the Earth turns a Sun-centred place into an
        // Earth-centred one. The Sun takes the same precession as pl so that both longitudes refer
        // to one equinox.
        const double xg = xh + rs * std::cos(sunLon + precession);
        const double yg = yh + rs * std::sin(sunLon + precession);
        const double zg = zh;
        const double xq = xg;
        const double yq = yg * std::cos(eps) - zg * std::sin(eps);
        const double zq = yg * std::sin(eps) + zg * std::cos(eps);
        const double R = std::sqrt(xq * xq + yq * yq + zq * zq);
        // Keeps the direction but moves the planet onto the drawing sphere. R itself stays the
        // real distance, which the phase and magnitude below need.
        const double scale = R > 0.0 ? kPlanetDistance / R : 0.0;
        out.planetPositions[k] =
            Vec3(static_cast<float>(xq * scale), static_cast<float>(yq * scale), static_cast<float>(zq * scale));
        const double fv = planetPhaseAngle(R, p.r);
        const CelestialBody& b = celestialBodyTable[body];
        // Brightness falls with both distances. Jupiter at r = 5.2 and R = 4.2 has phase angle 0,
        // so m is -9.25 + 6.70 = -2.55, stored as -255; the cast truncates toward zero.
        double m = b.magnitudeBase + 5.0 * std::log10(p.r * R) + b.phaseCoefficient * fv;
        if (body == kBodyMercury) m += 2.2e-13 * std::pow(fv, 6.0);
        if (body == kBodyVenus) m += 4.2e-7 * fv * fv * fv;
        // Saturn's rings add light with their tilt B. Edge-on they add nothing, and the absolute
        // value makes a tilt to either side count alike; s = 0.45 brightens by about 0.93
        // magnitudes.
        if (body == kBodySaturn) {
            const double nr = rad(169.51 + 3.82e-5 * d);
            const double B = std::asin(0.8824554792922912 * std::sin(pb) -
                                       0.4703959258614096 * std::cos(pb) * std::sin(pl - nr));
            const double s = std::sin(std::fabs(B));
            m += 1.2 * s * s - 2.6 * s;
        }
        out.planetMagnitudes[k] = static_cast<int32_t>(m * 100.0);
    }
    return out;
}

// Changes eph, so call it once per computed ephemeris: a second call would take the observer's
// place off the Moon again. hourUt must be the hour given to computeEphemeris, or the meridian at
// hour 0 comes out wrong.
SkyOrientation orientSky(Ephemeris& eph, float latitude, float longitude, double hourUt) {
    const double c = std::cos(static_cast<double>(latitude));
    const double s = std::sin(static_cast<double>(latitude));
    const Vec3 zenith(0.0f, static_cast<float>(-c), static_cast<float>(s));
    // The meridian's right ascension at hour 0 UT: the local sidereal time of
    // the moment less the hours the sphere turns by until then.
    const double meridianAtMidnight =
        greenwichSiderealTime(eph.dayNumber) + static_cast<double>(longitude) - hourUt * kPiDouble / 12.0;
    // The Moon as the observer sees it: the observer's place at the moment
    // (one Earth radius out along the zenith of that moment) taken off.
    const double localSidereal = meridianAtMidnight + hourUt * kPiDouble / 12.0;
    const Vec3 zenithNow(static_cast<float>(c * std::cos(localSidereal)), static_cast<float>(c * std::sin(localSidereal)),
                         static_cast<float>(s));
    // Both vectors are in Earth radii, so the unit zenith is exactly the observer's offset from
    // the Earth's centre. Only the Moon is near enough to be corrected here.
    eph.moonVector -= zenithNow;
    Vec3 north;
    if (std::fabs(c) < 1e-6) {
        north = Vec3(-1.0f, 0.0f, 0.0f);  // at a pole every direction is south; take a fixed one
    } else {
        // Perpendicular to zenith by construction, as the dot product is -c * s + s * c. At the
        // equator it is the celestial pole itself.
        north = Vec3(0.0f, static_cast<float>(s), static_cast<float>(c));
    }
    // Turn the observer's zenith (right ascension -90 degrees before the turn)
    // onto the meridian of hour 0 UT.
    const double A = meridianAtMidnight + kPiDouble / 2.0;
    const double ca = std::cos(A), sa = std::sin(A);
    auto turn = [&](const Vec3& v) {
        return Vec3(static_cast<float>(v.x * ca - v.y * sa), static_cast<float>(v.x * sa + v.y * ca), v.z);
    };
    SkyOrientation out;
    out.zenithNow = zenithNow;
    out.zenith = turn(zenith);
    out.north = turn(north);
    out.baseOrientation =
        Quaternion::fromTwoFrames(out.north, out.zenith, Vec3(0.0f, 1.0f, 0.0f), Vec3(0.0f, 0.0f, 1.0f));
    return out;
}

Vec3 precessFromJ2000(const Vec3& v, double years) {
    const double eps = rad(23.4392911);
    const double ce = std::cos(eps), se = std::sin(eps);
    // Into the ecliptic frame, about its pole by the precession, and back.
    const double x = v.x, y = v.y * ce + v.z * se, z = -v.y * se + v.z * ce;
    // Degrees of precession for the span, about 1.4 for a century. The same fixed obliquity is
    // used into and out of the ecliptic frame, so zero years returns the input apart from
    // rounding.
    const double p = rad(50.29 / 3600.0 * years);
    const double xp = x * std::cos(p) - y * std::sin(p), yp = x * std::sin(p) + y * std::cos(p);
    return Vec3(static_cast<float>(xp), static_cast<float>(yp * ce - z * se), static_cast<float>(yp * se + z * ce));
}

Quaternion skyRotationAt(const Quaternion& baseOrientation, double hours) {
    // fromAxisAngle turns clockwise seen from the pole: the sky moves west.
    const double h = std::fmod(hours, 24.0) * kPiDouble / 12.0;
    // The angle was reduced to within one day first, so it stays small when narrowed to float: 25
    // hours gives the same 15 degree turn as 1 hour.
    const Quaternion spin = Quaternion::fromAxisAngle(Vec3(0.0f, 0.0f, 1.0f), static_cast<float>(h));
    return spin * baseOrientation;
}
