// What a moving vehicle does to its running gear and its surroundings: its
// tracks run (and the journal hears how far, so that a replay runs them too),
// it may bog down on soft ground and be rocked free, and it throws dust and
// exhaust smoke.
#include <algorithm>
#include <cmath>

#include "core/census/census.h"
#include "engine/effects/effect_host.h"
#include "engine/effects/particles.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "map/terrain/terrain_types.h"
#include "vehicles/journal/vehicle_journal.h"
#include "vehicles/model/vehicle_model.h"
#include "vehicles/object/vehicle_world.h"
#include "vehicles/vehicle.h"

namespace {

// The track texture runs this share of a metre per metre the track moves.
constexpr float kTrackScrollFactor = 0.7f;
constexpr uint32_t kExhaustSheet = 11;
constexpr uint32_t kExhaustLifeMs = 3500;
constexpr float kExhaustGrowth = 0.1f;
// How far each identifier shifts a vehicle's exhaust periods (a prime, so
// that neighbouring identifiers fall apart).
constexpr double kExhaustPhasePerIdMs = 977.0;

// The journal hears of every change of the mobility state (bogged, free, immobilised).
void postMobilityRecord(const Vehicle& v) {
    VehicleRecord r;
    r.kind = VehicleRecordKind::DriveState;
    r.index = uint8_t(v.mobilityState());
    v.postRecord(r);
}

}  // namespace

// ------------------------------------------------------------------ tracks

void Vehicle::advanceTracks(uint32_t elapsedMs, bool reversing) {
    const float dt = float(elapsedMs) * 0.001f;
    const bool pivotClassZero = vehicleMobilityRow(type->mobilityClass).softGroundFactor == 0.0f;
    motion.lastTracks = trackTravel(condition, WorldObject::velocity.length(), steering, pivotClassZero, dt, reversing);
    trackSpeed = dt > 0.0f ? 0.5f * (motion.lastTracks.first + motion.lastTracks.second) / dt : 0.0f;
    scrollTracks(motion.lastTracks.first, motion.lastTracks.second);
    if (motion.lastTracks.first != 0.0f || motion.lastTracks.second != 0.0f)
        postTrackMotion(motion.lastTracks.first, motion.lastTracks.second);
}

void Vehicle::scrollTracks(float first, float second) {
    motion.totalTrackTravel[0] += first;
    motion.totalTrackTravel[1] += second;
    for (const std::unique_ptr<VehicleModelLevel>& level : models) {
        if (!level) continue;
        for (MeshInstance* node : level->trackNodes[0]) node->scrollTextureU(kTrackScrollFactor * first);
        for (MeshInstance* node : level->trackNodes[1]) node->scrollTextureU(kTrackScrollFactor * second);
    }
}

void Vehicle::postTrackMotion(float first, float second) const {
    if (vehicleMoveWorld().hidesTrackRecords(*this)) return;
    VehicleRecord r;
    r.kind = VehicleRecordKind::TrackMotion;
    r.pair = {first, second};
    postRecord(r);
}

// ------------------------------------------------------------------ exhaust

void Vehicle::emitExhaust(float load) {
    if (exhausts.empty()) return;
    const uint32_t stepMs = motion.stepMs;
    const double rate = double(load) * double(type->power) * double(engineExhaustFactor(type->fireClass));
    if (!(rate > 0.0) || stepMs == 0) return;
    // How much smoke has gathered is kept in no saved game, so the puffs keep
    // to the battle clock, which is: at this step's rate a puff's worth
    // gathers every `period` ms, and the smoke of the step adds to what the
    // clock says gathered since the last whole period. A battle read back
    // then puffs when the one never saved does. The vehicle's identifier
    // shifts its periods, so that a column does not puff in step.
    const double full = exhaustPuffWorth(exhausts.size());
    const double period = full / rate;
    const double end = double(vehicleNow()) + double(wireId()) * kExhaustPhasePerIdMs;
    const double start = end - double(stepMs);
    const double gathered = rate * (end - std::floor(start / period) * period);
    motion.exhaustAccumulator = float(rate * std::fmod(end, period));
    if (gathered < full) return;
    const float size = exhaustPuffSize(float(gathered), exhausts.size());
    if (!effectHost || !vehicleMoveWorld().shownToViewingSide(*this)) return;
    // The smoke drifts off with half the hull's speed; it is the vehicle's, seen
    // by the sides that know of the vehicle.
    const uint32_t side = vehicleMoveWorld().sidesSeeingEffectsOf(*this);
    const Vec3 drift = WorldObject::velocity * 0.5f;
    for (const ExhaustPoint& e : exhausts) {
        const Vec3 at = WorldObject::position + e.point.rotatedBy(orientation);
        makeMovingPuffForSide(*effectHost, at, kExhaustSheet, kExhaustLifeMs, 1, &drift, side, false, false, 0, size,
                              kExhaustGrowth);
    }
}

// ------------------------------------------------------------------ bogging

float Vehicle::effectiveGroundPressure() const {
    return type->groundPressure * (vehicleMobilityRow(type->mobilityClass).pressureFlag == 0 ? 2.2f : 1.0f);
}

float Vehicle::bogChanceHere(const Soldier* driver) const {
    const BattleMap* map = currentMap;
    if (!map) return 0.0f;
    const int32_t x = BattleMap::roundToTile(WorldObject::position.x), y = BattleMap::roundToTile(WorldObject::position.y);
    if (!map->tileInside(x, y)) return 0.0f;
    const TerrainType& ground = terrainTypeTable[map->terrainAt(x, y)];
    const VehicleMoveWorld& world = vehicleMoveWorld();
    const VehicleWorld& crew = vehicleWorld();
    const float skill = driver ? bogDriverFactor(true, crew.soldierLevel(driver), crew.soldierDrivesByTrade(driver))
                               : bogDriverFactor(false, 0, false);
    return bogChancePerMetre(ground.bogChance, world.groundCoverClass(), world.groundFactor(), ground.soilKind, skill,
                             effectiveGroundPressure());
}

void Vehicle::bogTest(Soldier* driver, uint32_t elapsedMs, float turn) {
    BattleMap* map = currentMap;
    if (!map || mobilityState() != MobilityState::Mobile || type->maxSpeed <= 0.0f || type->power <= 0.0f) return;
    if (driveEfficiencyShare(driveFigures().efficiency) <= 0.0f) return;
    if (cachedCell && cachedCell->isBridgeCell()) return;
    motion.bogDistance += 3.8f * std::fabs(turn) + WorldObject::velocity.length() * float(elapsedMs) * 0.001f;
    if (motion.bogDistance <= 1.0f) return;
    motion.bogDistance -= 1.0f;
    const float chance = bogChanceHere(driver);
    // Firm ground never bogs, and costs no draw.
    if (!(chance > 0.0f)) return;
    if (vehicleDraw01(seed2) < chance) {
        setMobilityState(MobilityState::Bogged);
        motion.bogDistance = 0.0f;
        postMobilityRecord(*this);
    }
}

void Vehicle::emitDust(uint32_t elapsedMs, float turn) {
    BattleMap* map = currentMap;
    if (!map || !effectHost || elapsedMs == 0) return;
    const float v = WorldObject::velocity.length();
    const float rate = motion.flailing ? 20.0f : std::fabs(turn) * 5000.0f / float(elapsedMs) + v;
    if (!(rate > 0.0f)) return;
    motion.dustAccumulator += float(elapsedMs) * rate * rate;
    const float h = heading();
    const Vec3 ahead(std::cos(h), std::sin(h), 0.0f), side(-std::sin(h), std::cos(h), 0.0f);
    while (motion.dustAccumulator >= 13000.0f) {
        motion.dustAccumulator -= 13000.0f;
        Vec3 at = WorldObject::position;
        if (motion.flailing) {
            const float sideways = (0.1f + vehicleDraw01(seed2)) * (vehicleDraw01(seed2) < 0.5f ? -1.0f : 1.0f);
            at = at + ahead * (5.5f + 1.5f * vehicleDraw01(seed2)) + side * sideways;
        }
        const int32_t x = BattleMap::roundToTile(at.x), y = BattleMap::roundToTile(at.y);
        if (!map->tileInside(x, y)) continue;
        const DustClassRow& dust = dustClassRow(dustClassOfTerrain(map->terrainAt(x, y)));
        if (!(dust.density > 0.0f)) continue;
        at.z = map->groundHeightAt(at.x, at.y);
        float f = 1.0f + 0.2f * vehicleDraw01(seed2);
        if (vehicleDraw01(seed2) < 0.5f) f = 1.0f / f;
        float life = f * dust.duration * 12000.0f;
        if (motion.flailing) life = 2.0f * life + 2000.0f;
        const float size = dust.duration * (8.0f + 2.0f * vehicleDraw01(seed2));
        const float opacity = dust.density + 0.1f * vehicleDraw01(seed2);
        makeMovingPuffForSide(*effectHost, at, 13, uint32_t(life), 1, nullptr, vehicleMoveWorld().sidesSeeingEffectsOf(*this),
                              false, false, 0, size, opacity);
    }
}

bool Vehicle::rockToFree(bool forward, uint32_t frameMs) {
    if (condition > 1) return false;
    const float d = float(frameMs) * 0.001f * (forward ? 1.0f : -1.0f);
    const float first = d * (0.5f + vehicleDraw01(seed2)), second = d * (0.5f + vehicleDraw01(seed2));
    scrollTracks(first, second);
    if (first != 0.0f || second != 0.0f) postTrackMotion(first, second);
    const float a = vehicleDraw01(seed2), b = vehicleDraw01(seed2);
    if (a < float(frameMs) * 6e-5f) {
        setMobilityState(b >= 0.9f ? MobilityState::Immobilised : MobilityState::Mobile);
        if (b >= 0.9f) census::note(CensusCount::VehiclesImmobilised, tag.side, "stuck");
        postMobilityRecord(*this);
        return true;
    }
    // Now and then the hull lurches as the tracks bite and slip.
    if (b * 250.0f < float(frameMs)) {
        const float bearing = 6.2831853f * vehicleDraw01(seed2), amount = 0.07f * vehicleDraw01(seed2);
        sway.addSpin(Quaternion::fromAxisAngle(Vec3(std::sin(bearing), std::cos(bearing), 0.0f), amount));
    }
    // The engine roars as the driver works the hull to and fro.
    motion.stepMs = frameMs;
    emitExhaust(0.2f + 0.4f * vehicleDraw01(seed2));
    return false;
}
