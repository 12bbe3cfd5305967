#include "vehicles/rating/vehicle_type_rating.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include "vehicles/damage/armour_estimates.h"
#include "vehicles/gunnery/vehicle_dischargers.h"
#include "vehicles/movement/vehicle_mobility.h"
#include "vehicles/types/vehicle_type.h"
#include "vehicles/vehicle.h"
#include "weapons/ammunition_table.h"
#include "weapons/grenades/grenade_throw.h"
#include "weapons/penetration.h"
#include "weapons/ratings/effectiveness.h"

namespace {

// The points the armour is judged from (z = 1), about the hull's front, and how
// much each weighs: the front counts most, the rear least.
struct ThreatDirection {
    float x, y;
    float weight;
};
constexpr std::array<ThreatDirection, 5> kThreatDirections = {{
    {200.0f, 0.0f, 7.0f},
    {200.0f, 53.6f, 13.0f},
    {200.0f, 167.8f, 3.0f},
    {53.5f, 200.0f, 2.0f},
    {-200.0f, 53.5f, 1.0f},
}};
// 13 penetrations x the sum of the weights (26): every threat stopped gives 1.
constexpr float kProtectionNorm = 338.0f;

// The penetrations (mm) a type is judged against: row 1 for the suspension
// classes whose threat row is 1, row 0 for the others.
constexpr std::array<std::array<float, 13>, 2> kThreatSpectra = {{
    {12.3f, 29.4f, 75.0f, 85.7f, 115.6f, 121.2f, 126.9f, 132.8f, 133.6f, 152.4f, 159.1f, 166.0f, 190.8f},
    {9.1f, 26.3f, 66.8f, 72.6f, 74.8f, 78.8f, 83.0f, 87.3f, 94.4f, 99.5f, 104.4f, 114.4f, 199.0f},
}};

// The armour is judged as a round of this projectile kind sees it, with this
// last figure handed to the estimate.
constexpr uint32_t kThreatProjectileKind = 18;
constexpr float kThreatLimit = 90.0f;

// System categories of the components.
enum SystemCategory : uint32_t {
    kGun = 1,
    kLauncher = 2,
    kMortar = 3,
    kDischargers = 5,
    kFireControl = 6,
    kSight = 7,
    kCommunication = 8,
    kCategory10 = 10,
    kCategory11 = 11,
    kCategory12 = 12,
    kCategory13 = 13,
    kCategory14 = 14,
    kTool = 15,
    kDriveTrain = 16,
};
constexpr uint32_t kRatedDriveSystem = 102;

constexpr std::array<float, 5> kCategory11Factors = {1.3f, 1.7f, 1.8f, 1.9f, 2.0f};
constexpr std::array<float, 2> kCategory12Factors = {1.1f, 1.14f};

// Target classes from which a type is armoured (protection grade 2 and more).
constexpr uint32_t kFirstArmouredTargetClass = 4, kLastArmouredTargetClass = 10;
// A turret traversing this fast (degrees per second) loses its guns nothing.
constexpr float kFullTraverseRate = 24.0f;

void collectAmmunition(const AmmoLoadList& list, uint32_t month, uint32_t year, RatedAmmunition& out) {
    for (const AmmoLoadEntry& e : list) {
        if (e.type == 0) break;
        if (e.rounds <= 0) continue;
        uint32_t type = e.type;
        ammunitionForDate(type, int32_t(month), int32_t(year));
        if (type != 0) out.emplace_back(type, e.rounds);
    }
}

// The first turret's traverse rate over the full rate; 0 without a turret.
float turretTraverseShare(const VehicleType& t) {
    for (const LocationRecord& l : t.locations) {
        if (l.kind == 0) break;
        if (l.kind == uint32_t(LocationKind::Turret)) return l.traverseRate / kFullTraverseRate;
    }
    return 0.0f;
}

template <size_t N>
float tableFactor(const std::array<float, N>& table, uint32_t row) {
    return row < N ? table[row] : 1.0f;
}

float surfaceMultiplier(uint32_t material) {
    const uint32_t surface = armourMaterial(material).impactSurface;
    const float m = surface < impactSurfaceTable.size() ? impactSurfaceTable[surface].thicknessMultiplier : 1.0f;
    return m > 0.0f ? m : 1.0f;
}

}  // namespace

float sightClassFactor(uint32_t sightClass) {
    static constexpr std::array<float, 3> kFactors = {1.0f, 0.85f, 0.55f};
    return tableFactor(kFactors, sightClass);
}

float weightedFirepowerSum(std::vector<float> values) {
    std::sort(values.begin(), values.end(), std::greater<float>());
    float sum = 0.0f;
    for (size_t i = 0; i < values.size(); ++i) sum += values[i] / float(2 * i + 1);
    return sum;
}

float threatKillChance(float penetrationMm, float armourMm) {
    const float r = armourMm > 0.0f ? penetrationMm / armourMm : 100.0f;
    if (r <= 0.8f) return 0.0f;
    if (r >= 2.0f) return 1.0f;
    // The curve overshoots 1 by a hair just short of twice the armour; a
    // chance stays a chance (and a survival never turns negative).
    const float d = r - 0.7796464f;
    return std::min(1.0f, 1.1568532f - 0.26646945f / (d * d + 0.22992593f));
}

float protectionFigure(const ProtectionInputs& in) {
    const auto& spectrum = kThreatSpectra[in.spectrumRow == 1 ? 1 : 0];
    float sum = 0.0f;
    for (size_t d = 0; d < kThreatDirections.size(); ++d)
        for (const float p : spectrum) {
            const float u1 = 1.0f - threatKillChance(p, in.armour[d][0]);
            const float u2 = 1.0f - threatKillChance(p, in.armour[d][1]);
            sum += ((u1 - u2) * 0.4f + u2) * kThreatDirections[d].weight;
        }
    float protection = sum / kProtectionNorm;
    // A row without a vulnerability or a visible height would divide by 0: it
    // is rated as a normal one.
    const float vulnerability = in.vulnerability > 0.0f ? in.vulnerability : 1.0f;
    protection /= std::pow(vulnerability, 0.2f);
    if (in.hitCode == 0) protection *= 1.05f;
    else if (in.hitCode == 2) protection *= 0.9f;
    protection *= std::pow(std::clamp(in.weightTonnes, 4.0f, 300.0f) / 30.0f, 0.125f);
    if (in.visibleHeight > 0.0f) protection *= std::pow(2.6f / in.visibleHeight, 0.35f);
    return protection;
}

float mobilityFigure(float maxSpeed, float power, float weightTonnes, float groundPressure, float classFactor) {
    const float v = maxSpeed / 0.4470278f;  // miles per hour
    if (!(v > 0.0f)) return 0.0f;
    // A weightless or powerless row counts as having no power to spare, a
    // negative pressure as none (the square root below).
    const float q = weightTonnes > 0.0f ? std::max(0.0f, power / weightTonnes) : 0.0f;
    const float g = std::max(0.0f, groundPressure);
    const float speed = (74.7109784f * v + 4.26343402f) / (10.4910233f * v + 269.537214f);
    const float pull = (28.86154f * q + 0.1257076f) / (17.17623f * q + 187.3286f);
    // The denominator has no root: it stays below 0 for every pressure.
    const float ground = g / (-20.30013f * g - 560.1232f + 196.2766f * std::sqrt(g)) + 1.118826f;
    return speed * pull * ground * classFactor;
}

uint32_t vehicleTypeClassCode(bool hasWeapon, uint32_t targetClass, float antiArmour, float antiPersonnel) {
    if (!hasWeapon) return 100;
    switch (targetClass) {
        case 4: return antiArmour < 0.125f || antiPersonnel < 0.36f ? 15 : 100;
        case 3: return antiArmour < 0.125f && antiPersonnel < 0.18f ? 25 : 100;
        case 2: return 5;
        default: return 100;
    }
}

void rateVehicleType(uint32_t typeRow, uint32_t month, uint32_t year, float* outAntiArmour, float* outAntiPersonnel,
                     float* outProtection, float* outMobility, uint32_t* outClassCode) {
    const VehicleType& t = vehicleTypeRow(typeRow);
    float antiPersonnel = 0.0f;

    RatedAmmunition ammunition;
    collectAmmunition(t.rack, month, year, ammunition);
    collectAmmunition(t.reserve, month, year, ammunition);

    const bool hullArmoured = t.plates[0].locationKind == uint32_t(LocationKind::Hull);
    const bool armouredClass = t.targetClass >= kFirstArmouredTargetClass && t.targetClass <= kLastArmouredTargetClass;
    const float traverse = turretTraverseShare(t);

    float survivability = 1.0f, fireControl = 1.0f;
    bool hasWeapon = false;
    std::vector<float> armourValues, personnelValues;
    for (const ComponentRecord& c : t.components) {
        const VehicleSystemRow& system = vehicleSystemRow(c.systemCode);
        const uint32_t ref = system.reference;
        EffectivenessFigures e;
        switch (system.category) {
            case kGun: {
                const float scale = c.rateValue != 0.0f ? 1.0f / c.rateValue : 1.0f;
                e = weaponEffectiveness(ref, &ammunition, month, year, scale);
                // A gun worked from a marked station of an armoured hull is
                // served with its crew exposed.
                if (hullArmoured && c.operatorMode != 0 && armouredClass) {
                    e.antiArmour *= 0.4f;
                    e.antiPersonnel *= 0.3f;
                }
                if (traverse < 1.0f) {
                    e.antiArmour *= 0.95f + 0.05f * traverse;
                    e.antiPersonnel *= 0.9f + 0.1f * traverse;
                }
                break;
            }
            case kLauncher: e = launcherEffectiveness(ref, &ammunition, month, year); break;
            case kMortar: e = mortarEffectiveness(ref); break;
            case kDischargers: {
                const ChargeStoreFacts store = chargeStoreFacts(ref);
                survivability *= rateDischargerRow(store.storeKey, smokeDischargerRow(ref).launchSpeed,
                                                   float(store.multiplier), float(store.count));
                continue;
            }
            case kFireControl: fireControl *= stabilisationRow(ref).rating; continue;
            case kSight: fireControl *= 1.0f + 0.15f * (1.0f - sightClassFactor(ref)); continue;
            case kCommunication: antiPersonnel += ref == 2 ? 0.03f : 0.3f; continue;
            case kCategory10: survivability *= 1.04f; continue;
            case kCategory11: survivability *= tableFactor(kCategory11Factors, ref); continue;
            case kCategory12: survivability *= tableFactor(kCategory12Factors, ref); continue;
            case kCategory13: survivability *= 1.03f; continue;
            case kTool: survivability *= 1.25f; continue;
            case kCategory14: fireControl *= 1.05f; continue;
            case kDriveTrain:
                if (c.systemCode == kRatedDriveSystem) fireControl *= 1.05f;
                continue;
            default: continue;  // 4, 9 and anything outside 1..16
        }
        hasWeapon = true;
        armourValues.push_back(e.antiArmour);
        personnelValues.push_back(e.antiPersonnel);
    }
    float antiArmour = weightedFirepowerSum(armourValues);
    antiPersonnel += weightedFirepowerSum(personnelValues);

    ProtectionInputs p;
    for (size_t d = 0; d < kThreatDirections.size(); ++d) {
        ArmourEstimate thick, thin;
        const Vec3 threat(kThreatDirections[d].x, kThreatDirections[d].y, 1.0f);
        vehicleTypeArmourEstimate(typeRow, kThreatProjectileKind, threat, thick, thin, false, kThreatLimit);
        p.armour[d][0] = thick.armourMm / surfaceMultiplier(thick.material);
        p.armour[d][1] = thin.armourMm / surfaceMultiplier(thin.material);
    }
    p.spectrumRow = suspensionClassRow(t.suspensionClass).threatRow;
    p.vulnerability = t.vulnerability;
    p.hitCode = t.fuelKind;
    p.weightTonnes = t.weight;
    p.visibleHeight = t.visibleHeight;
    const float protection = protectionFigure(p);

    // The last column of the mobility row is the class's rating factor (1 for
    // the tracked class, less for wheels); only the rating reads it.
    const float mobility = mobilityFigure(t.maxSpeed, t.power, t.weight, t.groundPressure,
                                          vehicleMobilityRow(t.mobilityClass).wheelFactor);

    antiArmour *= fireControl;
    antiPersonnel *= std::sqrt(fireControl);
    if (outAntiArmour) *outAntiArmour = antiArmour;
    if (outAntiPersonnel) *outAntiPersonnel = antiPersonnel;
    if (outProtection) *outProtection = survivability * protection * 49.0f + 1.0f;
    if (outMobility) *outMobility = mobility;
    if (outClassCode) *outClassCode = vehicleTypeClassCode(hasWeapon, t.targetClass, antiArmour, antiPersonnel);
}
