/*
 * Works out how thick a plate a projectile can pierce, from its ammunition row, speed and distance
 * and from the plate's material, hardness, thickness and slope. The tables chain by index: an
 * ammunition row names a projectile kind, the kind a penetration class, the class a row of
 * coefficients, and a material names its impact surface. computePenetration finds a raw depth by
 * penetrator type, corrects it for material and chance, and divides it by obliquityFactor.
 * residualPenetrationFactor is a separate step for what remains behind armour. Nothing here
 * changes shared state except the random source, whose draws are taken in a fixed order.
 */
#include "weapons/penetration.h"

#include <algorithm>
#include <cmath>

#include "core/math/random.h"
#include "core/math/uniform_source.h"

// clang-format off
const std::array<ProjectileKind, kProjectileKinds> projectileKindTable = {{
    {0, 2, 0, 0, 0, 0, 1, 0.6f, 0.6f, {0, 0, 0}, 0, 0, 2, 0, 2, 0, -1},
    {1, 2, 0, 0, 0, 0, 0.9f, 0.71f, 0.71f, {1, 0.8f, 0.5f}, 1, 5.5f, 0, 1, 2, 1050, 0},
    {2, 2, 9, 0, 0, 0, 0.9f, 0.71f, 0.71f, {1, 0.8f, 0.5f}, 0, 0, 0, 1, 2, 1051, 0},
    {3, 2, 5, 0, 0, 0, 0.9f, 0.71f, 0.71f, {1, 0.8f, 0.5f}, 1, 5.5f, 0, 1, 2, 1050, 0},
    {4, 2, 4, 0, 0, 0, 0.8f, 0.8f, 0.8f, {0.3f, 0.3f, 0.8f}, 0, 0, 0, 1, 2, 1094, 0},
    {5, 2, 14, 0, 0, 0, 0.95f, 0.57f, 0.57f, {1, 0.8f, 0.5f}, 3, 5.5f, 0, 1, 2, 1190, 0},
    {6, 2, 13, 0, 0, 0, 0.95f, 0.5f, 0.95f, {1, 0.8f, 0.5f}, 1, 5.5f, 2, 1, 2, 1053, 0},
    {7, 2, 6, 0, 0, 0, 0.2f, 1, 0.2f, {1, 0.8f, 0.5f}, 0, 0, 0, 1, 3, 2469, 0},
    {8, 2, 3, 0, 0, 0, 0.5f, 0.56f, 0.56f, {0.3f, 0.3f, 0.8f}, 0, 0, 0, 0, 3, 1055, 0},
    {9, 2, 3, 0, 2, 0, 0.85f, 0.75f, 0.75f, {0.3f, 0.3f, 0.8f}, 0, 0, 0, 0, 2, 1090, 0},
    {10, 2, 3, 0, 1, 0.9f, 0.5f, 0.56f, 0.56f, {0.3f, 0.3f, 0.8f}, 0, 0, 0, 0, 2, 1055, 0},
    {11, 2, 3, 0, 0, 0.25f, 0.5f, 0.56f, 0.56f, {0.3f, 0.3f, 0.8f}, 0, 0, 0, 0, 2, 1055, 0},
    {12, 2, 3, 1, 0, 0, 0.4f, 0.2f, 0.2f, {0.3f, 0.3f, 0.8f}, 0, 0, 0, 0, 4, 2436, 0},
    {13, 2, 3, 1, 0, 0.25f, 0.4f, 0.2f, 0.2f, {0.3f, 0.3f, 0.8f}, 0, 0, 0, 0, 3, 2436, 0},
    {14, 5, 0, 0, 0, 0, 0.3f, 0.55f, 0.55f, {0, 0, 0}, 0, 0, 2, 0, 2, 363, -1},
    {15, 5, 9, 0, 0, 0, 0.3f, 0.55f, 0.55f, {0, 0, 0}, 0, 0, 2, 0, 2, 364, -1},
    {16, 3, 0, 0, 0, 0, 0.3f, 0.55f, 0.55f, {0, 0, 0}, 0, 0, 1, 0, 1, 363, -1},
    {17, 5, 0, 0, 0, 0, 0.3f, 0.55f, 0.55f, {0, 0, 0}, 0, 0, 1, 0, 1, 363, -1},
    {18, 5, 1, 0, 0, 0, 0.3f, 0.55f, 0.55f, {0, 0, 0}, 0, 0, 1, 0, 1, 363, -1},
    {19, 6, 1, 0, 0, 0, 0.3f, 0.55f, 0.55f, {0, 0, 0}, 0, 0, 1, 0, 1, 363, -1},
    {20, 4, 2, 0, 0, 0, 0.3f, 0.55f, 0.55f, {0, 0, 0}, 0, 0, 1, 0, 1, 363, -1},
    {21, 8, 0, 0, 0, 0, 0, 0.45f, 0.1f, {0, 0, 0}, 0, 0, 2, 0, 4, 369, -1},
    {22, 7, 0, 0, 0, 0, 0, 0.45f, 0.1f, {0, 0, 0}, 0, 0, 2, 0, 4, 369, -1},
    {23, 9, 0, 0, 0, 0, 0, 0.45f, 0.1f, {0, 0, 0}, 0, 0, 2, 0, 4, 370, -1},
    {24, 10, 0, 0, 0, 0, 0, 0.45f, 0.1f, {0, 0, 0}, 0, 0, 2, 0, 2, 372, -1},
    {25, 11, 0, 0, 0, 0, 0, 0.45f, 0.1f, {0, 0, 0}, 0, 0, 2, 0, 2, 372, -1},
    {26, 12, 10, 0, 0, 0, 0.3f, 0.55f, 0.55f, {0, 0, 0}, 0, 0, 2, 0, 2, 371, -1},
    {27, 13, 10, 0, 0, 0, 0, 0.45f, 0.1f, {0, 0, 0}, 0, 0, 2, 0, 2, 372, -1},
    {28, 1, 7, 0, 0, 0.27f, 0.03f, 0.02f, 0.02f, {0, 0, 0}, 0, 0, 0, 0, 2, 2243, 1},
    {29, 1, 7, 1, 0, 0.36f, 0.03f, 0.02f, 0.02f, {0, 0, 0}, 0, 0, 0, 0, 2, 2243, 1},
    {30, 1, 8, 0, 0, 0.1f, 0.03f, 0.02f, 0.02f, {0, 0, 0}, 0, 0, 0, 0, 2, 2569, 2},
    {31, 1, 8, 0, 0, 0.16f, 0.03f, 0.02f, 0.02f, {0, 0, 0}, 0, 0, 0, 0, 2, 2569, 2},
    {32, 1, 8, 0, 0, 0.216f, 0.03f, 0.02f, 0.02f, {0, 0, 0}, 0, 0, 0, 0, 2, 2569, 2},
    {33, 2, 15, 0, 0, 0, 0.4f, 0.5f, 0.5f, {0, 0, 0}, 0, 0, 2, 0, 1, 657, -1},
    {34, 0, 11, 0, 0, 0, 1, 1, 1, {0, 0, 0}, 0, 0, 0, 1, 2, 0, -1},
    {35, 2, 16, 0, 0, 0, 0.5f, 0.56f, 0.56f, {0.3f, 0.3f, 0.8f}, 3, 3, 2, 1, 2, 1791, 0},
    {36, 2, 9, 0, 0, 0, 0, 0, 0, {0, 0, 0}, 3, 4, 2, 1, 4, 0, -1},
    {37, 2, 17, 0, 0, 0, 0, 0, 0, {0.99f, 0.99f, 0.99f}, 3, 150, 2, 0, 2, 708, 0},
    {38, 2, 3, 0, 3, 0, 0.5f, 0.56f, 0.56f, {0.3f, 0.3f, 0.8f}, 0, 0, 0, 0, 2, 1090, 0},
    {39, 2, 13, 0, 0, 0, 0.95f, 0.5f, 0.25f, {1, 0.8f, 0.5f}, 3, 1.5f, 2, 0, 2, 935, -1},
}};

// The surface column indexes impactSurfaceTable without a range check, so it must stay within 0 to
// 8. The two divisors apply only when both are non-zero.
const std::array<ArmourMaterial, kArmourMaterials> armourMaterialTable = {{
    // number, surface, flagA, flagB, faceHardened, solid, chargeResistance, spaced, divisor low, high
    {0, 0, 0, 0, 0, 0, 0, 0, 0.6f, 1.67f},
    {1, 1, 0, 0, 0, 0, 0, 0, 0.6f, 1.67f},
    {2, 2, 0, 0, 0, 1, 0, 0, 0, 0},
    {3, 3, 0, 0, 0, 1, 0, 0, 0, 0},
    {4, 4, 0, 0, 0, 1, 0, 0, 0, 0},
    {5, 5, 0, 0, 0, 1, 0, 0, 0, 0},
    {6, 6, 0, 0, 0, 1, 0, 0, 0, 0},
    {7, 7, 0, 0, 0, 1, 0, 0, 0, 0},
    {8, 8, 1, 0, 0, 1, 0, 0, 0, 0},
    {9, 8, 1, 1, 0, 1, 0, 0, 0, 0},
    {10, 8, 0, 0, 0, 1, 0, 0, 0, 0},
    {11, 8, 0, 0, 1, 1, 0, 0, 0, 0},
    {12, 8, 0, 0, 0, 1, 0, 0, 1.08f, 1.26f},
    {13, 8, 0, 0, 0, 1, 0.18f, 0, 0, 0},
    {14, 8, 0, 0, 0, 1, 0.28f, 0, 0, 0},
    {15, 8, 0, 0, 0, 1, 0.43f, 0, 0, 0},
    {16, 8, 0, 0, 0, 1, 0.58f, 0, 0, 0},
    {17, 8, 0, 0, 0, 1, 0.58f, 1, 0, 0},
    {18, 8, 0, 0, 0, 1, 0.85f, 0, 0, 0},
}};

const std::array<ImpactSurface, 9> impactSurfaceTable = {{
    {0, 150, 0.7f, 0, 0},
    {1, 40, 0.7f, 0, 0},
    {2, 7, 2, 0, 1},
    {3, 4, 3, 1, 2},
    {4, 3, 4, 1, 2},
    {5, 2.5f, 4, 1, 2},
    {6, 2.5f, 2, 0, 3},
    {7, 2, 2, 0, 3},
    {8, 1, 1, 0, 3},
}};

const std::array<PenetrationClass, 14> penetrationClassTable = {{
    {0, 0, 0, 1, 0, 2},
    {1, 0, 0, 1, 0, 0},
    {2, 1, 0, 1, 0, 1},
    {3, 3, 0, 1, 0, 2},
    {4, 3, 0, 6, 0, 2},
    {5, 4, 0, 1, 0, 2},
    {6, 5, 0, 1, 0, 2},
    {7, 6, 1, 3, 1, 2},
    {8, 6, 1, 4, 1, 2},
    {9, 6, 1, 2, 1, 2},
    {10, 6, 4, 8, 1, 2},
    {11, 6, 3, 7, 1, 2},
    {12, 6, 0, 0, 0, 2},
    {13, 6, 4, 5, 1, 2},
}};

// Each row is a reference round with its known result, from which other rounds are scaled. A round
// equal to the reference in speed, diameter and mass gets exactly referencePenetration, as the
// three ratios are then 1.
const std::array<PenetrationCoefficients, 9> penetrationCoefficientTable = {{
    {889, 0.424109f, 69, 18, 1.536f, 1.017f, 0.547f},
    {740, 6.786f, 131, 75, 1.4283f, 1.0714f, 0.7143f},
    {1204, 3.58f, 279, 38.1f, 1.536f, 1.017f, 0.547f},
    {1036.6f, 4.27f, 247, 38.1f, 1.536f, 1.017f, 0.547f},
    {1009, 4.99f, 169, 27.94f, 2.1f, 1.017f, 0.1f},
    {1670, 3.941718f, 640, 26.9f, 1.536f, 1.017f, 0.547f},
    {781, 24.95f, 207.4f, 122, 1.84f, 1.0714f, 0.7143f},
    {1396, 3.9f, 250, 37.5f, 1.536f, 1.017f, 0.547f},
    {1468, 4.85f, 460, 32.5f, 1.536f, 1.017f, 0.547f},
}};
// clang-format on

namespace {

// c[0] + c[1] x + ... in nested form from the highest power, in single precision.
template <size_t N>
float horner(const float (&c)[N], float x) {
    // For three coefficients this gives (c[2] x + c[1]) x + c[0]. The loop tests i before lowering
    // it, so the unsigned index ends at 0 without wrapping inside the body.
    float v = c[N - 1];
    for (size_t i = N - 1; i-- > 0;) v = v * x + c[i];
    return v;
}

constexpr double kDegree = 0.017453292519943295;

// 60 degrees gives 2. The value grows without bound towards 90 degrees, so obliquityFactor caps
// the angle first.
float secantOf(float degrees) { return float(1.0 / std::cos(double(degrees) * kDegree)); }

bool inRange(uint32_t v, uint32_t lo, uint32_t hi) { return v >= lo && v <= hi; }

// The filler-ratio factor of large kinetic rounds.
float fillerFactor(float u) {
    if (u <= 0.0f) return 1.05f;
    if (u <= 0.003f) return 1.0f;
    // Falls in a straight line from 1 at a ratio of 0.003 to 0.95 at 0.01; 0.0065 gives 0.975.
    if (u < 0.01f) return 1.0f + 0.05f * (u - 0.003f) / -0.007f;
    return 0.95f;
}

// The random spread of a result: a polynomial in one draw that favours values
// near 1.
float roundSpread(float r) {
    // A draw of 0 gives 0.82, 0.5 about 1.0, and the top of the range about 1.28.
    static const float c[] = {0.8203604f, 2.7666595f, -33.291817f, 208.80855f, -622.1337f, 510.62552f,
                              1956.236f,  -6367.479f, 8097.9824f,  -4960.692f, 1207.6371f};
    return horner(c, r);
}

}  // namespace

const ArmourMaterial& armourMaterial(uint32_t material) {
    // An unknown material is treated as row 10, which has no face hardening, charge resistance,
    // spacing or divisors.
    return armourMaterialTable[material < kArmourMaterials ? material : 10];
}

const ProjectileKind& projectileKindOf(const AmmunitionRow& ammo) {
    return projectileKindTable[ammo.projectileKind < kProjectileKinds ? ammo.projectileKind : 0];
}

const PenetrationClass& penetrationClassOf(const ProjectileKind& kind) {
    return penetrationClassTable[kind.penetrationClass < penetrationClassTable.size() ? kind.penetrationClass : 0];
}

float residualPenetrationFactor(float penetration, float armour) {
    // The order of these tests matters: once both have passed, penetration is greater than armour
    // and armour is positive, so the division and the power below are well defined. Penetration
    // 100 against armour 50 leaves 0.5 to the power 0.438, about 0.74.
    if (armour <= 0.0f) return 1.0f;
    if (armour >= penetration) return 0.0f;
    return std::pow(1.0f - armour / penetration, 0.438f);
}

// Returns how many times harder a slope makes the plate to pierce, at least 1. Soft surfaces and
// some penetrators use the secant of the angle; the others use fitted curves chosen by calibre,
// class and type. In the fits for larger rounds the angle gives a coefficient c and an exponent e,
// and the factor is c times ratio to the power e, where ratio is plate thickness over calibre.
// Head-on, c is 1 and e is 0, so thickness does not matter there.
float obliquityFactor(const ProjectileKind& kind, bool faceHardened, bool softSurface, bool noBlend, float calibre,
                      float obliquityDegrees, float ratio) {
    if (ratio <= 0.0f) return 1.0f;
    const float a = std::min(87.0f, std::fabs(obliquityDegrees));
    const uint32_t type = kind.penetratorType, cls = kind.penetrationClass;
    if (softSurface || type == 3 || type == 4 || type == 16) return std::max(1.0f, secantOf(a));
    // At 60 degrees these powers of the secant give about 2.22 here and 2.83 for class 11, against
    // 2 for the plain secant.
    if (cls == 10 || cls == 13) return std::max(1.0f, std::pow(secantOf(a), 1.15f));
    if (cls == 11) return std::max(1.0f, std::pow(secantOf(a), 1.5f));

    // The polynomials get a lower cap than the secant's 87 degrees, so they are not evaluated
    // beyond 83.
    const float x = std::min(83.0f, a);
    const bool smallFitClass = inRange(cls, 7, 9);
    float F;
    // This fit depends on the angle alone, not on ratio. Classes 7 to 9 use it at every calibre
    // and are left out of the blend below.
    if (calibre < 20.0f || smallFitClass) {
        static const float small[] = {1, 0.011511f, -0.0019117f, 0.00011162f, -1.9426e-6f, 1.3356e-8f};
        F = horner(small, x);
        if (calibre > 9.0f && !smallFitClass && !noBlend) {
            // Between 9 and 20 mm the small-bullet fit blends into the large one.
            const float w = (20.0f - calibre) / 11.0f;
            F = std::max(1.0f, F) * w +
                obliquityFactor(kind, faceHardened, false, true, 999.0f, x, ratio) * (1.0f - w);
        }
    } else if (inRange(cls, 3, 13) && type == 2) {
        // Both curves are fitted in pieces, c split at 30 and 65 degrees and e at 50, so a change
        // to one piece must still meet its neighbour at the split.
        float c, e;
        if (x <= 30.0f) {
            static const float k[] = {1, 0.004886283f, -0.0001680886f, 5.896648e-6f};
            c = horner(k, x);
        } else if (x <= 65.0f) {
            static const float k[] = {641.5109f,     -114.4184f,     8.60997f,     -0.3538246f,
                                      0.008577709f, -0.0001226871f, 9.586759e-7f, -3.156532e-9f};
            c = horner(k, x);
        } else {
            static const float k[] = {-291535.6f, 21250.75f, -618.5656f, 8.988737f, -0.06522094f, 0.0001890771f};
            c = horner(k, x);
        }
        if (x <= 50.0f) {
            static const float k[] = {0, 0.0006915142f, 0.0001197314f, -5.47686e-6f, 1.166765e-7f};
            e = horner(k, x);
        } else {
            static const float k[] = {7.915977f, -0.438481f, 0.007607756f, -3.697441e-5f};
            e = horner(k, x);
        }
        F = std::pow(ratio, e) * c;
        // Face-hardened plate takes the mean of this factor and that of kind 17 at the same
        // calibre, angle and ratio. The recursion ends only as long as row 17 is not itself of
        // penetrator type 2.
        if (faceHardened)
            F = (std::max(1.0f, F) + obliquityFactor(projectileKindTable[17], true, false, false, calibre, x, ratio)) *
                0.5f;
    } else if (inRange(cls, 3, 13) && type == 1) {
        static const float kc[] = {1,           0.02284657f,  -0.006078961f, 0.0006943841f,
                                   -4.019412e-5f, 1.356813e-6f, -2.730065e-8f, 3.185615e-10f,
                                   -1.900133e-12f, 3.347663e-15f, 9.73457e-18f};
        const float c = horner(kc, x);
        float e;
        if (x <= 50.0f) {
            static const float k[] = {0,            0.001651252f,  0.0002095204f, 1.155343e-5f,
                                      -1.063982e-5f, 1.473716e-6f,  -9.617276e-8f, 3.442303e-9f,
                                      -6.91536e-11f, 7.312125e-13f, -3.16745e-15f};
            e = horner(k, x);
        } else {
            static const float k[] = {266.4026f,     -31.69077f,    1.592227f,    -0.04379546f,
                                      0.0007125038f, -6.857945e-6f, 3.617345e-8f, -8.070013e-11f};
            e = horner(k, x);
        }
        F = std::pow(ratio, e) * c;
    } else {
        // The polynomials stop at 65 degrees; beyond that e stays fixed and c grows with the
        // secant.
        const float b = std::min(65.0f, x);
        static const float ke[] = {0,           0.017764f,   -0.0021598f, 0.0001506f,
                                   -5.8093e-6f, 1.242e-7f,   -1.3758e-9f, 6.1513e-12f};
        static const float kc[] = {1, -0.014285f, 0.0042084f, -0.00032152f, 1.113e-5f, -1.6963e-7f, 9.4812e-10f};
        const float e = horner(ke, b);
        float c = horner(kc, b);
        // 0.4226 is the cosine of 65 degrees, so the curve continues without a jump; at 75 degrees
        // c is multiplied by about 1.63.
        if (x > 65.0f) c = c * 0.4226f / float(std::cos(double(x) * kDegree));
        F = std::pow(ratio, e) * c;
    }
    // The fits can dip below 1, and a slope must not make a plate easier to pierce.
    return std::max(1.0f, F);
}

float obliquityFactorForKind(uint32_t kind, float calibre, float obliquityDegrees) {
    // A ratio of 1 stands for a plate as thick as the calibre, which makes the thickness term drop
    // out.
    return obliquityFactor(projectileKindTable[kind < kProjectileKinds ? kind : 0], false, false, false, calibre,
                           obliquityDegrees, 1.0f);
}

// Finds a raw depth P by penetrator type, corrects it for material and chance, then divides by the
// slope factor, so the result compares with the plate's unsloped thickness. The obliquity is in
// radians, the thickness in millimetres like the calibre. With randomize false equal input gives
// equal results, except that shaped-charge behaviour 3 still draws from a source when one is
// given.
float computePenetration(bool randomize, uint32_t material, int32_t hardness, const AmmunitionRow& round,
                         bool warheadSpent, float obliquity, float thickness, float speed, float distance,
                         UniformSource* random) {
    // Without a source every draw takes the middle of its range.
    if (!random) randomize = false;
    // The 0.5 is needed even with randomize off, because shaped-charge behaviour 3 calls r
    // regardless and then gets 0.8.
    auto r = [random]() { return random ? random->next01() : 0.5f; };
    auto spread = [&r](float s) {
        // The first draw is stored because C++ does not fix the order in which arguments are
        // evaluated; two calls inside one argument list could swap the draws.
        const float u1 = r();
        return randomFactorOf(s, u1, r());
    };

    const AmmunitionRow* ammo = &round;
    const ProjectileKind* K = &projectileKindOf(*ammo);
    if (K->penetratorType == kPenetratorFlame) return 0.01f;
    if (K->penetratorType == kPenetratorCanister) {
        // From here on a canister round is one of its pellets: mass, diameter, calibre and kind
        // all come from the pellet's row, so later code must use ammo and not round.
        ammo = &ammunitionTableRow(kCanisterPelletType);
        K = &projectileKindOf(*ammo);
        if (K->penetratorType == kPenetratorFlame) return 0.01f;
    }
    const uint32_t cls = K->penetrationClass, type = K->penetratorType;
    if (cls < 2) return 0.0f;
    // A row without a projectile (one the data leaves empty) pierces nothing.
    if (!(ammo->massKg > 0.0f)) return 0.0f;

    const ArmourMaterial& mat = armourMaterial(material);
    const ImpactSurface& S = impactSurfaceTable[mat.impactSurface];
    const float M = S.thicknessMultiplier;
    // The floor keeps q below from becoming 0 and being divided by, and keeps the ratio for the
    // slope factor positive.
    const float T = std::max(0.1f, thickness);
    const float V = speed, H = float(hardness);
    const float d = ammo->penetrationDiameterMm, m = ammo->massKg, filler = ammo->fillerKg;
    const float A = ammo->penetrationAdjust;
    bool blast = false;
    float P = 0.0f;

    if (type == 4) {
        // Blast depends on the filler and the surface, not on speed. With a blast factor of 1, 0.5
        // kg of filler and no adjustment P is 20, or 0.2 once the warhead is spent.
        P = float(double(S.blastFactor) * 40.0 * double(filler) * (1.0 + double(A)));
        if (warheadSpent) P *= 0.01f;
        blast = true;
    } else if (type == 3 || type == 16) {
        if (!warheadSpent) {
            // For shaped charges the adjustment is the penetration itself, not a fraction added to
            // it as in the other branches. A spent warhead leaves P at 0.
            P = A;
            switch (K->shapedChargeBehaviour) {
                case 3: P *= 0.6f + 0.4f * r(); break;  // drawn even without randomize
                case 2:
                    // Only surfaces with a multiplier above 1 gain here: a filler share of 0.1
                    // gives 1.8 times the depth, and the cap of 3 is reached at a share of 0.25.
                    if (M > 1.0f) P *= std::min(3.0f, 1.0f + 8.0f * filler / m);
                    break;
                case 1:
                    // The factor is 0.939 up to a distance of 50, falls to about 0.79 at 100 and
                    // climbs back to 1 at 320, beyond which P is left alone.
                    if (distance <= 50.0f) {
                        P *= 0.939f;
                    } else if (distance < 320.0f) {
                        static const float k[] = {1.360788f, -0.01218573f, 8.588305e-5f, -2.300821e-7f,
                                                  2.177889e-10f};
                        P *= horner(k, distance);
                    }
                    break;
                default: break;
            }
            // A resistance of 0.58 turns 200 into about 127.
            P /= 1.0f + mat.chargeResistance;
        }
    } else {
        if (!(d > 0.0f)) return 0.0f;
        const bool hard = H > 399.0f || mat.faceHardened;
        // A round of class 2 to 6 between 8 and 27 mm is both large and small, and the two results
        // are blended below. Any other round is one of them, so P always gets a formula.
        const bool large = inRange(cls, 7, 13) || d > 8.0f;
        const bool small = cls < 7 && d < 27.0f;
        float PL = 0.0f, PS = 0.0f;
        if (large) {
            const PenetrationCoefficients& k = penetrationCoefficientTable[penetrationClassTable[cls].coefficientRow];
            const float dr = k.referenceDiameter;
            // Scales the reference round by speed, by diameter and by mass per cubed diameter,
            // each to its own power.
            PL = k.referencePenetration * std::pow(V / k.referenceSpeed, k.speedExponent) *
                 std::pow(d / dr, k.diameterExponent) *
                 std::pow(m * dr * dr * dr / (k.referenceMass * d * d * d), k.densityExponent);
            if (hardness >= 301) {
                // Hard plate breaks up rounds that meet it thin for their size.
                const double q = 9.7707 * std::pow(double(T), 0.2821) * std::pow(double(d), -0.221) *
                                 std::pow(double(H), -0.4363);
                if (q < 1.0) {
                    // The correction fades in with hardness: f is 0.5 at 340, so half of it
                    // applies, and 0 from 380 on, where PL is divided by q in full. A 75 mm round
                    // on 20 mm of plate at hardness 400 has a q of about 0.64.
                    const float f = hardness <= 379 ? (380.0f - H) / 80.0f : 0.0f;
                    PL = float(double(PL) / q) * (1.0f - f) + PL * f;
                }
            }
            const float u = filler / m;
            // Type 2 and classes 3 to 6 are adjusted for filler and hardness. Other large rounds
            // keep the plain scaling.
            if (type == 2) {
                PL *= fillerFactor(u);
                if (hard) PL *= 1.06f;
            } else if (inRange(cls, 3, 6)) {
                if (type == 1) {
                    if (hard) {
                        PL *= 1.1f;
                    } else if (cls <= 5) {
                        PL *= 0.95f;
                    }
                } else {
                    PL *= hard ? 0.95f : 1.16f;
                    if (cls == 3 || cls == 4) PL *= 0.828f;
                }
                PL *= fillerFactor(u);
            }
        }
        if (small) {
            // Face-hardened plate counts as 450 whatever its hardness. The upper limit, with d
            // below 27, keeps the divisor 500 - h - 160 log10(d / 39.75) above zero, since the
            // logarithm is then negative.
            const float h = std::clamp(mat.faceHardened ? 450.0f : H, 200.0f, 450.0f);
            PS = (14.35f * V * std::sqrt(m) / std::pow(d, 1.5f) +
                  1244.0f / (500.0f - h - 160.0f * std::log10(d / 39.75f)) - 17.21f) *
                 d / std::sqrt(h);
            // At low speed the bracket above goes negative because of its constant -17.21.
            PS = std::max(0.0f, PS);
            if (M > 1.0f) {
                if (V >= 800.0f) PS *= 0.75f;
                if (PS > 15.0f) {
                    // The factor starts at about 1 for a depth of 15, so there is no jump, and
                    // falls to about 0.58 at 60, where c stops it from turning upwards again.
                    const float c = std::min(60.0f, PS);
                    PS *= (0.0002009f * c - 0.02432f) * c + 1.319f;
                }
            }
        }
        if (large && small) {
            // The weight runs from 0 at 8 mm to 1 at 27 mm; a 20 mm round takes 12/19 of its depth
            // from PL.
            P = PS + (PL - PS) * (d - 8.0f) / 19.0f;
        } else {
            P = large ? PL : PS;
        }
        // Here the adjustment is a fraction: 0.1 adds 10%.
        P *= 1.0f + A;

        if (cls <= 2) {
            // Only class 2 reaches this branch, as lower classes have already returned. An unspent
            // filled round also sets blast, which selects the flat random spread further down.
            if (filler > 0.0f) {
                if (warheadSpent) {
                    P *= 0.4f;
                } else {
                    P *= 0.6f;
                    blast = true;
                }
            } else {
                P *= 0.6f;
            }
        } else if (inRange(cls, 3, 6) && (cls != 6 || (randomize && r() >= 0.875f))) {
            // Shatter: a fast round against plate thick for its diameter breaks up.
            if (!(V < 622.0f * (randomize ? spread(0.2f) : 1.0f))) {
                // Below, f is the share of depth lost and g the thickness-to-diameter ratio from
                // which it is lost. A 75 mm round on 70 mm of plate has a ratio of 0.93, so it
                // loses 5%. Class 6 comes here only with randomize on, for one draw in eight.
                float f = 0.05f, g = 0.8f;
                if (hard && type != 1 && type != 2) {
                    f = 0.13f;
                    g = 0.5f;
                }
                if (randomize) g *= spread(0.2f);
                if (g <= T / d) P *= 1.0f - (randomize ? f * spread(0.4142f) : f);
            }
        }
        if (type == 5 && S.surfaceEffect) {
            // The factor falls from 8 at a depth of 100 to 4.8 at 500, and the quadratic between
            // them meets both ends.
            if (P <= 100.0f) {
                P *= 8.0f;
            } else if (P < 500.0f) {
                P *= (1.814194e-5f * P - 0.01888555f) * P + 9.706053f;
            } else {
                P *= 4.8f;
            }
        }
    }

    if (mat.spaced) P /= 1.5f;
    // Without randomize the middle is used: 1.08 and 1.26 divide by 1.17.
    if (mat.divisorLow != 0.0f && mat.divisorHigh != 0.0f)
        P /= mat.divisorLow + (mat.divisorHigh - mat.divisorLow) * (randomize ? r() : 0.5f);
    // Converts the depth into this surface's own thickness, so a multiplier of 7 means seven times
    // the depth.
    P *= M;
    // Blast and soft surfaces vary evenly between 0.8 and 1.2; other hits follow roundSpread's
    // curve.
    if (randomize) P *= blast || M > 1.0f ? 0.8f + 0.4f * r() : roundSpread(r());
    // The slope ratio uses the calibre, whereas the depth formulas used penetrationDiameterMm; a
    // row without a calibre counts as matching the plate.
    const float ratio = ammo->calibreMm > 0.0f ? T / ammo->calibreMm : 1.0f;
    // 57.29578 turns radians into the degrees obliquityFactor expects.
    return P / obliquityFactor(*K, mat.faceHardened, M > 1.0f, false, ammo->calibreMm, obliquity * 57.29578f, ratio);
}
