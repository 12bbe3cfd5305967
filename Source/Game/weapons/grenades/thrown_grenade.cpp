/*
 * Carries one thrown grenade from launch to burst. Both launch routes set the velocity and then
 * share launch(); beginMove() advances the flight and may start the fuse, and step() settles map
 * edge, bridge deck, ground, fuse and building walls. Contact, fuse and building rules only raise
 * goOff; goOffNow() turns that into smoke or an explosion and sets finished. Questions about the
 * surroundings go through thrownWorld(), and flight records are posted only while the journal is
 * recording. After load() the thrower is just an id until resolveIds() looks him up.
 */
#include "weapons/grenades/thrown_grenade.h"

#include <algorithm>
#include <cmath>

#include "core/io/stream.h"
#include "core/math/spin.h"
#include "engine/models/model_instance.h"
#include "engine/world/motion.h"
#include "engine/world/view_state.h"
#include "soldiers/soldier.h"
#include "units/id_registry.h"
#include "weapons/blast/explosion.h"
#include "weapons/grenades/grenade_throw.h"
#include "weapons/items/grenade.h"
#include "weapons/weapon_journal.h"
#include "weapons/weapon_random.h"

GrenadeWorld* grenadeWorld = nullptr;

// The base world has no models; draw() accepts a null model and shows nothing.
std::unique_ptr<ModelInstance> GrenadeWorld::loadGrenadeModel(uint32_t) { return nullptr; }

namespace {
// Falls back to a plain GrenadeWorld while none is installed, so callers need no null check.
GrenadeWorld& thrownWorld() {
    static GrenadeWorld quietGrenadeWorld;
    return grenadeWorld ? *grenadeWorld : quietGrenadeWorld;
}
bool grenadeJournalRecords() { return weaponJournal && weaponJournal->shouldRecord(); }
// Below and at the thrower's height a steep throw indoors keeps flying.
constexpr float kSteepThrowBand = 1.5f;
}  // namespace

ThrownGrenade::ThrownGrenade() {
    idHandle.issue(thrownGrenadeRegistry, this);
    bounds.radius = 0.75f;
}

ThrownGrenade::~ThrownGrenade() {
    if (grenadeJournalRecords()) {
        GrenadeEndRecord r;
        r.time = gameTimeNow();
        r.grenadeId = idHandle.wire();
        weaponJournal->post(r);
    }
}

void ThrownGrenade::throwAt(Soldier* who, uint32_t posture, const Vec3& start, const Vec3& target, uint32_t type,
                            bool steep) {
    const bool indoors = thrownWorld().buildingAt(start, true) != 0;
    const GrenadeThrow solution = solveGrenadeThrow(type, posture, start, target, steep, indoors);
    // Set before launch(), which derives the tumble from the velocity and writes it to the
    // journal.
    velocity = solution.velocity;
    steepThrow = steep ? 1 : 0;
    launch(who, start, type);
}

void ThrownGrenade::launchWithVelocity(Soldier* who, const Vec3& start, const Vec3& v, uint32_t type) {
    velocity = v;
    steepThrow = 0;
    launch(who, start, type);
}

void ThrownGrenade::launch(Soldier* who, const Vec3& start, uint32_t type) {
    GrenadeWorld& world = thrownWorld();
    bounced = 0;
    fuseTime = 0;
    position = start;
    previousPosition = start;
    bounds.radius = 0.75f;
    // An unknown type becomes row 0, which goOffNow() ends without smoke or explosion.
    grenadeType = type < kGrenadeRows ? type : 0;
    thrower = who;
    goOff = 0;
    // Remembered from the moment of the throw: goOffNow() uses it to decide whether the burst
    // counts for the thrower's side, whatever he is doing by then.
    throwerInAction = who && world.throwerInAction(*who) ? 1 : 0;
    timeStamp = gameTimeNow();
    model = world.loadGrenadeModel(grenadeType);
    spin = grenadeTumble(velocity, uint32_t(idHandle.wire()));
    updateBounds();
    if (grenadeJournalRecords()) {
        GrenadeThrowRecord r;
        r.time = timeStamp;
        r.grenadeId = idHandle.wire();
        r.throwerId = uint16_t(who ? world.soldierId(*who) : 0);
        r.grenadeType = uint16_t(grenadeType);
        r.position = position;
        r.velocity = velocity;
        r.orientation = orientation;
        weaponJournal->post(r);
    }
}

bool ThrownGrenade::beginMove(uint32_t dt) {
    // Gravity of 9.8 m/s^2 per millisecond, applied before the move: from rest, a 100 ms step
    // gives -0.98 m/s and a drop of 0.098 m.
    velocity.z -= 0.0098f * float(dt);
    // applyBuildingRule() compares this with the new position to notice walls and floors being
    // crossed.
    previousPosition = position;
    position += velocity * (float(dt) * 0.001f);
    integrateSpin(orientation, spin, kSpinPeriodMs, dt);
    updateBounds();
    if (grenadeJournalRecords()) {
        GrenadeFlightRecord r;
        r.time = gameTimeNow();
        r.grenadeId = idHandle.wire();
        r.position = position;
        r.velocity = velocity;
        r.orientation = orientation;
        weaponJournal->post(r);
    }
    // The fuse starts once, on the way down and near the surface; rows that burst on contact never
    // get one. Since fuseTime 0 means not started, the draw is made only once, and the stored time
    // is kept at 1 or more.
    if (fuseTime == 0 && !grenadeDoesNotDetonate(grenadeType) && velocity.z <= 0.0f &&
        position.z - thrownWorld().surfaceHeight(position) <= kGrenadeFuseHeight)
        fuseTime = std::max<uint32_t>(1, gameTimeNow() + grenadeFuseDelay(grenadeType, weaponDraw01()));
    return false;
}

void ThrownGrenade::step(uint32_t) {
    GrenadeWorld& world = thrownWorld();
    if (!world.insideMap(position)) {
        // Leaving the map ends the grenade without a burst, since goOff is not set.
        finished = 1;
        return;
    }
    float deck = 0.0f;
    // A deck less than 1.5 m overhead counts as one the grenade has sunk through, so it is put
    // back on top: at 9.2 under a deck at 10 it goes to 10.1.
    if (world.deckAbove(position, deck) && deck > position.z && deck - position.z < 1.5f) {
        position.z = deck + 0.1f;
        if (grenadeDeckContact(grenadeType, velocity) == GrenadeContact::GoesOff)
            goOff = 1;
        else
            bounced = 1;
    }
    // Tested after the deck, so a grenade just lifted onto a bridge is compared at its new height.
    const float ground = world.groundHeight(position.x, position.y);
    if (ground >= position.z) {
        position.z = ground;
        switch (grenadeGroundContact(grenadeType, world.hardGround(position.x, position.y), velocity)) {
            case GrenadeContact::GoesOff: goOff = 1; break;
            case GrenadeContact::Bounced:
                bounced = 1;
                Quaternion::slerp(spin, spin, Quaternion::identity(), 0.5f);  // the ground takes half its tumble
                break;
            case GrenadeContact::Stopped: spin = Quaternion::identity(); break;  // at rest it lies still
        }
    }
    // fuseTime is a point in game time, not a countdown.
    if (fuseTime != 0 && gameTimeNow() >= fuseTime) goOff = 1;
    if (thrower) applyBuildingRule();
    updateBounds();
}

bool ThrownGrenade::canCollideWith(WorldObject& other) {
    // Once due to burst or finished, it takes no further contacts.
    if (finished || goOff) return false;
    switch (other.kind()) {
        case ObjectKind::Soldier:
        case ObjectKind::Vehicle:
        case ObjectKind::CrewWeapon: break;
        default: return false;  // rounds and other grenades pass each other
    }
    if (thrower && thrownWorld().sparedByGrenade(*thrower, other)) return false;
    return other.acceptsContact(0, bounds, nullptr);
}

bool ThrownGrenade::onCollide(WorldObject& other, uint32_t dtMs, bool notifyOther, bool& detail) {
    // Passing false for notifyOther keeps the two objects from notifying each other endlessly.
    if (notifyOther) other.onCollide(*this, dtMs, false, detail);
    goOff = 1;
    return false;
}

// Decides whether walls or floors set the grenade off. Building 0 means open air. The caller must
// make sure there is a thrower, as his position is read at once.
void ThrownGrenade::applyBuildingRule() {
    GrenadeWorld& world = thrownWorld();
    const uint32_t here = world.buildingAt(position, false);
    const uint32_t throwersBuilding = world.buildingAt(world.throwerPosition(*thrower), true);
    const float throwerZ = world.throwerPosition(*thrower).z;
    auto goesOffAt = [this](const Vec3& at) {
        position = at;
        goOff = 1;
    };
    if (bounced && here != throwersBuilding) {
        // Bounced out through a wall: it bursts where it was.
        goesOffAt(previousPosition);
        return;
    }
    if (here != 0) {
        const float storey = world.storeyHeight(here);
        if (steepThrow) {
            // A steep throw bursts in any building but the thrower's, or more than 1.6 storeys
            // from his height: 4.8 m with storeys of 3 m.
            if (here != throwersBuilding || std::fabs(position.z - throwerZ) > 1.6f * storey) {
                goOff = 1;
                return;
            }
            if (position.z >= throwerZ - kSteepThrowBand && position.z <= throwerZ) return;
        } else if (here == throwersBuilding || world.buildingAt(previousPosition, false) != here) {
            // A flat throw is left alone in the thrower's own building and in the step that enters
            // another one. Only later steps inside that other building reach the floor test.
            return;
        }
        const float base = world.buildingBase(here);
        // The 0.01 keeps a grenade lying on a floor from counting as one storey lower through
        // rounding. With storeys of 3 m, falling from 3.2 to 2.9 above the base goes from storey 1
        // to 0 and sets it off.
        const int32_t storeyBefore = int32_t((previousPosition.z - base) / storey + 0.01f);
        const int32_t storeyNow = int32_t((position.z - base) / storey + 0.01f);
        if (storeyBefore != storeyNow) goOff = 1;
        return;
    }
    // A steep throw that has just left a building bursts at its last place inside.
    if (steepThrow && world.buildingAt(previousPosition, false) != 0) goesOffAt(previousPosition);
}

void ThrownGrenade::goOffNow() {
    GrenadeWorld& world = thrownWorld();
    if (grenadeType >= 1 && grenadeType < kGrenadeRows) {
        const GrenadeRow& row = grenadeRow(grenadeType);
        if (row.smoke != 0) {
            world.spawnSmoke(position, grenadeType);
        } else {
            Explosion e;
            // Side 2 is passed when there is no thrower or he was not in action at the throw.
            const uint32_t side = thrower && throwerInAction ? world.throwerSide(*thrower) : 2;
            // The thrower is held to account for what the burst does.
            detonate(e, position, false, false, ExplosionKind::Choose, thrower, side, 0, nullptr, row.massKg,
                     row.fillerKg);
        }
    }
    goOff = 0;
    finished = 1;
}

void ThrownGrenade::draw(float alpha) {
    if (!model) return;
    model->transform.setRotationTranslation(orientation, position);
    model->hasTransform = 1;
    model->draw(position, alpha);
}

// Stores the table's grenadeId instead of the row index, and the thrower as an id with 0 for none.
// The fuse is written only for rows without smoke, so load() must know the row before it can tell
// whether a fuse follows.
void ThrownGrenade::save(Stream& s) const {
    writeU32(s, idHandle.wide());
    WorldObject::save(s);
    writeU16(s, uint16_t(grenadeRow(grenadeType).grenadeId));
    writeU32(s, thrower ? thrownWorld().soldierId(*thrower) : 0u);
    writeU8(s, steepThrow);
    writeU8(s, bounced);
    if (grenadeRow(grenadeType).smoke == 0) writeU32(s, fuseTime);
}

bool ThrownGrenade::load(Stream& s, uint32_t dataVersion) {
    uint32_t id = 0, who = 0;
    uint16_t grenadeId = 0;
    if (!readU32(s, id) || !WorldObject::load(s) || !readU16(s, grenadeId) || !readU32(s, who)) return false;
    uint8_t steep = 0, bounce = 0;
    // Data older than each version constant lacks that field, and the default of 0 stays.
    if (dataVersion >= kThrownGrenadeSteepVersion && !readU8(s, steep)) return false;
    if (dataVersion >= kThrownGrenadeBouncedVersion && !readU8(s, bounce)) return false;
    const uint32_t row = grenadeRowById(grenadeId);
    uint32_t fuse = 0;
    if (grenadeRow(row).smoke == 0 && dataVersion >= kThrownGrenadeFuseVersion && !readU32(s, fuse)) return false;
    // Reached only when every read has succeeded, so a failed load does not take over the id.
    idHandle.adopt(thrownGrenadeRegistry, this, id);
    grenadeType = row;
    throwerId = who;
    thrower = nullptr;
    steepThrow = steep ? 1 : 0;
    bounced = bounce ? 1 : 0;
    fuseTime = fuse;
    goOff = 0;
    model = thrownWorld().loadGrenadeModel(grenadeType);
    return true;
}

// Run once, after the soldiers can be found by id. It clears throwerId, so a second call would set
// the thrower to null.
void ThrownGrenade::resolveIds() {
    thrower = throwerId ? thrownWorld().findSoldier(throwerId) : nullptr;
    throwerId = 0;
}
