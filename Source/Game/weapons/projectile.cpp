/*
 * Sets a round up for flight and answers the armour questions asked about it on the way. A launch
 * looks up the ammunition row first, since the model, flame, trail and motor time all come from
 * it, then deflects the velocity and hands over to the flight start, which places the round and
 * its beam and posts the journal record. The penetration queries pass the round's present state to
 * the armour tables. Random draws come from one shared generator, so the order of draws affects
 * every later one.
 */
#include "weapons/projectile.h"

#include <cmath>

#include "core/io/stream.h"
#include "engine/effects/beam.h"
#include "engine/models/model_instance.h"
#include "engine/world/view_state.h"
#include "map/map_random.h"
#include "weapons/ballistics/drag.h"
#include "weapons/effects/flame_emitter.h"
#include "weapons/penetration.h"
#include "weapons/tables/weapon_table.h"
#include "weapons/weapon_journal.h"
#include "weapons/weapon_random.h"

namespace {
ProjectileWorld defaultProjectileWorld;

// Looked up at each call, so a battle installed or removed later takes effect at once.
ProjectileWorld& world() { return projectileWorld ? *projectileWorld : defaultProjectileWorld; }

// Built at first use, so a draw made during static initialisation still finds it ready. The fixed
// seed repeats the same sequence until seedWeaponRandom replaces it.
MapRandom& weaponGenerator() {
    static MapRandom generator(0x5EED0F17u);
    return generator;
}
}  // namespace

ProjectileWorld* projectileWorld = nullptr;

std::unique_ptr<ModelInstance> ProjectileWorld::loadRoundModel(const std::string&, uint32_t) { return nullptr; }

MapRandom& weaponRandom() { return weaponGenerator(); }
void seedWeaponRandom(uint32_t seed) { weaponGenerator().reseed(seed); }
float weaponDraw01() { return weaponGenerator().fraction(); }
// Maps a uniform draw onto a rising curve from 0 to 1 that favours small results: 0.5 becomes
// about 0.376.
float weaponCubicDraw() {
    const float r = weaponDraw01();
    return ((2.699f * r - 3.551f) * r + 1.852f) * r;
}

// The nations of the force table, rows 0..12, by the names their textures carry.
const char* const kTracerNationNames[13] = {"usa",   "british", "canadian", "new zealand", "polish",
                                           "french", "brazilian", "south african", "indian", "german",
                                           "ss",    "luftwaffe", "italian"};

// Nation 0 gives "beam_tracer_usa"; 13, meaning no nation, keeps the plain name.
std::string tracerTextureName(uint32_t nation) {
    std::string name = "beam_tracer";
    if (nation < 13) {
        name += '_';
        name += kTracerNationNames[nation];
    }
    return name;
}

Projectile::Projectile() {
    idHandle.issue(projectileRegistry, this);
    for (float* v : {&aimOffset.x, &aimOffset.y, &aimOffset.z}) *v = weaponDraw01() * 1.8f - 0.9f;
    targetRef.kind = kProjectileNoTarget;
    bounds.radius = 100.0f;
    updateBounds();
}

// Defined here because the header only forward-declares types the unique_ptr members own.
Projectile::~Projectile() = default;

bool Projectile::silent() const { return ammo && ammo->warhead == kSilentWarhead; }

void Projectile::launch(uint32_t type, const Vec3& from, const Vec3& v, WorldObject* aimedAt, uint8_t unguidedFlag,
                        Soldier* by, uint32_t nationRow, float launchSpread, float burst) {
    nation = nationRow;
    // Without a firer the nation stays 13.
    if (nation == 13) nation = by ? world().soldierNation(*by) : 13;
    tracerTexture = tracerTextureName(nation);
    firer = by;
    ammunitionType = type;
    ammo = ammunitionRow ? ammunitionRow(type) : nullptr;
    launchPoint = from;
    hasLaunchCell = hasTargetCell = false;
    model.reset();
    flameJet = false;
    if (ammo && ammo->roundModel != 0) model = world().loadRoundModel(roundModelName(ammo->roundModel), nation);
    // The flame stands in only when no model was loaded, so the model must be settled first.
    if (ammo && !model) flameJet = projectileKindOf(*ammo).penetratorType == kPenetratorFlame;
    hasTrail = ammo && ammo->warhead != 0 && warheadRow(ammo->warhead).hasTrail != 0;
    exhaustCarry = 0.0f;
    motorTimeMs = ammo && ammo->warhead ? warheadRow(ammo->warhead).motorTimeMs : 0;
    proximityRange = armingRange = 0.0f;
    timeFuse = 0;
    freeFlight = 1;
    guidedByFirer = 0;
    burstHeight = burst;
    target = aimedAt;
    flag = unguidedFlag;
    spread = launchSpread;
    if (unguidedFlag) guidanceState = 129;
    velocity = v;
    // A zero spread takes no draws, leaving the shared sequence untouched.
    if (launchSpread != 0.0f && velocity.lengthSquared() > 0.0f) {
        const float around = weaponDraw01() * 6.2831853f;
        // With a spread of 0.01 and a draw of 0.5 the deflection is about 0.0038.
        velocity.deflectToward(around, weaponCubicDraw() * launchSpread);
    }
    // Comes after the deflection because the beam direction and the launch record both use the
    // final velocity.
    beginFlight();
    createFlameEmitter();
    warheadSpent = 0;
    hit.clear();
    finished = 0;
}

void Projectile::beginFlight() {
    const float v = velocity.length();
    // A round at rest gets an arbitrary direction, which avoids dividing by zero.
    const Vec3 dir = v > 0.0f ? velocity * (1.0f / v) : Vec3(1.0f, 0.0f, 0.0f);
    // The round starts at the launch point itself (the distance flown starts at
    // 0) with its beam 1 mm long behind it; a flame jet starts 2 m ahead.
    Vec3 head = launchPoint;
    if (flameJet) head += dir * 2.0f;
    const Vec3 tail = head - dir * 0.001f;
    const float calibre = ammo ? ammo->calibreMm : 0.0f;
    // A 100 mm round gets a half width of about 0.225 m.
    beamHalfWidth = 0.5f * 0.02f * std::pow(std::max(calibre, 0.0f), 0.6763f);
    // Slow rounds draw thinner, joining smoothly at 500 m/s: at 250 m/s the factor is 0.6.
    if (v < 500.0f) beamHalfWidth *= 0.2f + 0.8f * v / 500.0f;
    position = head;
    updateBounds();
    beamTail = tail;
    previousPosition = position;
    fixedWorldTested = false;
    timeStamp = gameTimeNow();
    ignoredVehicle = 0;
    lastPostTime = 0;
    if (!silent()) postLaunchRecord();
}

void Projectile::postLaunchRecord() const {
    if (!weaponJournal || !weaponJournal->shouldRecord()) return;
    ProjectileLaunchRecord r;
    r.time = gameTimeNow();
    r.projectileId = idHandle.wide();
    r.ammunitionType = ammunitionType;
    r.firerId = uint16_t(firer ? world().soldierId(*firer) : 0);
    if (target) world().targetIds(*target, r.targetSoldierId, r.targetVehicleId);
    r.freeFlight = targetRef.kind == 6 ? 1 : freeFlight;
    r.position = position;
    r.velocity = velocity;
    weaponJournal->post(r);
}

// An unknown firer or a missing lookup counts as not from the side.
bool Projectile::isNotFromSide(uint32_t side, uint32_t (*sideOf)(const Soldier&)) const {
    return !firer || !sideOf || sideOf(*firer) != side;
}

void Projectile::stopHere() {
    // Clearing first drops the object, normal and sound of an earlier hit; the point is not
    // cleared, so it is set below.
    hit.clear();
    hit.kind = ProjectileHit::Stop;
    hit.detail = 6;
    hit.point = position;
}

// Uses the current speed and the straight-line distance from the launch point, not the length of
// the curved path. A round without an ammunition row pierces nothing.
float Projectile::penetration(bool randomize, uint32_t material, int32_t hardness, float obliquity, float thickness,
                              UniformSource* random) const {
    if (!ammo) return 0.0f;
    return computePenetration(randomize, material, hardness, *ammo, warheadSpent != 0, obliquity, thickness, speed(),
                              (position - launchPoint).length(), random);
}

bool Projectile::skipsPenetrationTest() const {
    if (!ammo) return true;
    const ProjectileKind& kind = projectileKindOf(*ammo);
    if (kind.penetratorType == 7 || kind.penetratorType == 8) return true;
    // Explosive rounds of the light-fire classes burst on what they strike.
    return ammo->fillerKg > 0.0f && penetrationClassOf(kind).threatGrade < 2;
}

bool Projectile::materialMayGlance(uint32_t material) const { return armourMaterial(material).solid != 0; }

float Projectile::residualFactor(float penetration, float armour) const {
    return residualPenetrationFactor(penetration, armour);
}
