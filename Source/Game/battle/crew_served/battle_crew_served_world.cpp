/*
 * Connects the crew-served weapons to a running battle in both directions. Going out, the post
 * functions stamp a record with the game time and weapon id, fill it in and hand it to the event
 * journal. Coming back, a record's weapon id is looked up through a linked function, which points
 * one shared subject at that weapon's part, and the subject's setters then change the part. The
 * remaining methods answer the weapons' questions about soldiers, teams, vehicles, map cells and
 * ground cover from the battle's own data, with neutral answers where there is no map.
 */
#include "battle/crew_served/battle_crew_served_world.h"

#include <algorithm>
#include <cmath>

#include "battle/battle.h"
#include "battle/links/soldier_team_links.h"
#include "battle/phase_table.h"
#include "audio/cues/sound_cues.h"
#include "journal/battle_environment.h"
#include "journal/event_journal.h"
#include "journal/records/weapon/deployed_weapon_records.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "map/terrain/terrain_types.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "units/team/team.h"
#include "weapons/blast/explosion.h"
#include "vehicles/movement/vehicle_trailer.h"
#include "vehicles/object/vehicle_world.h"
#include "vehicles/vehicle.h"
#include "weapons/crew_served/crew_served_weapons.h"
#include "weapons/crew_served/deployed_weapon.h"
#include "weapons/weapon/weapon.h"
#include "weapons/weapon/weapon_world.h"

namespace {
// The records play back on the part of the weapon they name through this one
// subject, pointed at that part for the call.
class CrewServedRecordSubject : public DeployedWeaponRecordSubject {
public:
    // Set by the lookup below before the subject is handed out. The setters use it unchecked, so
    // they may run only after a successful lookup.
    DeployedWeapon* part = nullptr;
    void placeInBattle(bool inBattle) override {
        if (inBattle) {
            // Set up there from the parts its crew carried: here too they
            // leave the men's backs (a copy that only plays the records would
            // else see the crew laden with them, and order it to walk).
            Weapon& w = part->equipment();
            // Needs both a holder and his team; without them the piece is deployed all the same
            // and no parts are taken.
            if (const Soldier* holder = w.owner; holder && holder->team) takeMissingPartsFromTeam(w, *holder->team);
            part->deploy();
        }
        else
            part->pack(false);
    }
    void setWorldState(uint8_t state) override {
        // A byte beyond the last known state is ignored, so the cast can't make a state the weapon
        // has no meaning for.
        if (state <= kLargestDeployedWeaponState) part->setState(DeployedWeaponState(state));
    }
    void setTraverse(float radians) override { part->traverse = radians; }
    void setElevation(float radians) override { part->elevation = radians; }
    void setPosition(const Vec3& p) override {
        part->place() = p;
        // The bounds follow from the place and orientation, so both setters refresh them after the
        // change, not before.
        part->updateBounds();
    }
    void setOrientation(const Quaternion& q) override {
        part->orientation = q;
        part->updateBounds();
    }
    void setHolder(uint16_t soldierId) override {
        // Id 0 means nobody. An id that finds no soldier ends the same way, with the weapon's
        // owner cleared.
        Soldier* s = soldierId == 0 ? nullptr : crewServedWorld().findSoldier(soldierId);
        if (s)
            part->equipment().setOwner(s);
        else
            part->equipment().clearOwner();
    }
    void kickSpring(uint32_t index, float impulse) override { part->applyRecoilKick(int32_t(index), impulse); }
};
CrewServedRecordSubject crewServedRecordSubject;

// Gives null for an id without a part. The subject is shared, so a second lookup redirects the
// pointer returned by the first: use it at once and don't keep it.
DeployedWeaponRecordSubject* findCrewServedRecordSubject(uint16_t weaponId) {
    DeployedWeapon* part = weaponByIdWorldPart(weaponId);
    if (!part) return nullptr;
    crewServedRecordSubject.part = part;
    return &crewServedRecordSubject;
}

// Makes the common head of a record. The caller fills in the rest, passes the pointer to
// EventJournal::post and neither deletes nor touches it afterwards.
template <class Record>
Record* crewServedRecord(uint16_t weaponId) {
    auto* r = new Record;
    r->time = battleEnv().gameTime();
    r->subjectId = weaponId;
    return r;
}
}  // namespace

BattleCrewServedWorld::BattleCrewServedWorld(Battle& b) : battle(b) {
    installCrewServedWorld(this);
    deployedWeaponRecordLinks.find = findCrewServedRecordSubject;
    registerCrewServedRecordReaders();
}

BattleCrewServedWorld::~BattleCrewServedWorld() {
    // If another world has been installed since, that one stays in place.
    if (&crewServedWorld() == this) installCrewServedWorld(nullptr);
    if (deployedWeaponRecordLinks.find == findCrewServedRecordSubject) deployedWeaponRecordLinks.find = nullptr;
}

void BattleCrewServedWorld::placeWeaponInList(bool deployed, DeployedWeapon* w) {
    battle.placeWeaponInList(deployed, w);
}

// Searches all three lists, since the caller doesn't say where the piece stands. A piece that is
// in none of them changes nothing, the others keep their order, and the weapon itself is not
// deleted.
void BattleCrewServedWorld::forgetWeapon(DeployedWeapon* w) {
    for (auto* list : {&battle.primaryWeapons, &battle.secondaryWeapons, &battle.waitingWeapons})
        list->erase(std::remove(list->begin(), list->end(), w), list->end());
}

bool BattleCrewServedWorld::isPlanningPhase() const { return battle.phaseRow().orders != 0; }

bool BattleCrewServedWorld::journalRecords() const { return EventJournal::mayPost(); }

void BattleCrewServedWorld::postState(uint16_t id, uint8_t state, bool deployed) {
    auto* r = crewServedRecord<DeployedWeaponStateRecord>(id);
    r->worldState = state;
    r->inBattle = deployed;
    EventJournal::post(r);
}

void BattleCrewServedWorld::postTraverse(uint16_t id, float radians) {
    auto* r = crewServedRecord<DeployedWeaponTraverseRecord>(id);
    r->angle = radians;
    EventJournal::post(r);
}

void BattleCrewServedWorld::postElevation(uint16_t id, float radians) {
    auto* r = crewServedRecord<DeployedWeaponElevationRecord>(id);
    r->angle = radians;
    EventJournal::post(r);
}

void BattleCrewServedWorld::postPosition(uint16_t id, const Vec3& position) {
    auto* r = crewServedRecord<DeployedWeaponPositionRecord>(id);
    r->position = position;
    EventJournal::post(r);
}

void BattleCrewServedWorld::postOrientation(uint16_t id, const Quaternion& orientation) {
    auto* r = crewServedRecord<DeployedWeaponOrientationRecord>(id);
    r->orientation = orientation;
    EventJournal::post(r);
}

void BattleCrewServedWorld::postOwner(uint16_t id, uint16_t soldierId) {
    auto* r = crewServedRecord<WeaponOwnerRecord>(id);
    r->soldierId = soldierId;
    EventJournal::post(r);
}

void BattleCrewServedWorld::postRecoil(uint16_t id, uint8_t barrel, float kick) {
    auto* r = crewServedRecord<DeployedWeaponRecoilRecord>(id);
    // Held as a signed byte, so barrel indices 0 to 127 come through unchanged.
    r->springIndex = int8_t(barrel);
    r->impulse = kick;
    EventJournal::post(r);
}

float BattleCrewServedWorld::groundHeight(float x, float y) const { return currentWeaponWorld().groundHeight(x, y); }

bool BattleCrewServedWorld::soldierFrame(const Soldier& soldier, Vec3& position, float& heading) const {
    position = soldier.position;
    heading = soldier.heading();
    return true;
}

Vehicle* BattleCrewServedWorld::soldierVehicle(const Soldier& soldier) const { return soldier.vehicle(); }

bool BattleCrewServedWorld::trailerPose(const Vehicle& vehicle, uint32_t dtMs, float towDistance, float currentHeading,
                                        TowedPose& out) const {
    // A towed piece swings at most this far off straight behind.
    constexpr float kTowedSwingDegrees = 7.0f;
    const TrailerPose pose = vehicleTrailerPose(vehicle, dtMs, towDistance, currentHeading, kTowedSwingDegrees,
                                                vehicleWorld().executionPhase());
    out.position = pose.wheelCentre;
    out.heading = pose.heading;
    out.pitch = pose.pitch;
    out.roll = pose.roll;
    // The length of the velocity, so it carries no direction: a vehicle backing up also gives a
    // positive speed.
    out.speed = vehicle.WorldObject::velocity.length();
    return true;
}

uint32_t BattleCrewServedWorld::soldierId(const Soldier& soldier) const {
    return itemServices ? itemServices->soldierId(soldier) : 0;
}

// Without item services no id is found, and a holder record played back then leaves its weapon
// without an owner.
Soldier* BattleCrewServedWorld::findSoldier(uint32_t id) const {
    return itemServices ? itemServices->findSoldier(id) : nullptr;
}

// ---- The team that serves a piece and the map under it ----

namespace {
// The splinters of a struck piece hurt every side alike.
constexpr uint32_t kNoSide = 2;
// The kind of detonation a struck piece's own splinters are shown as.
constexpr ExplosionKind kPieceSplinters = ExplosionKind::OnVehicle;
constexpr int32_t kSurrenderingState = 90, kSurrenderedState = 93;
}  // namespace

// The first team serving the piece wins, and the owner's team is asked only if there is none. On
// false the count is left untouched, so callers must test the result first. True with a count of 0
// means there is a team but nobody fit to serve.
bool BattleCrewServedWorld::linkedTeamCrew(const DeployedWeapon& part, uint32_t& inAction) const {
    const Team* team = nullptr;
    for (const Team* t : battle.primaryTeams)
        if (t && t->servedWeapon == &part) {
            team = t;
            break;
        }
    if (!team) {
        const Soldier* owner = part.owner();
        team = owner ? owner->team : nullptr;
    }
    if (!team) return false;
    inAction = 0;
    // Empty places in the team are skipped. Men giving themselves up are ruled out by state,
    // separately from the in-action test.
    for (const Soldier* s : team->soldiers)
        if (s && s->isInAction() && s->state != kSurrenderingState && s->state != kSurrenderedState) ++inAction;
    return true;
}

bool BattleCrewServedWorld::unitHasWaypoints(const Soldier& soldier) const {
    const Unit* unit = soldier.unit();
    return unit && !unit->waypoints.empty();
}

uint32_t BattleCrewServedWorld::soldierSide(const Soldier& soldier) const { return soldier.tag.side; }

// Null comes only from a missing map. With a map the result is an address of one of its cells, so
// a point beyond the edge is left to the map's own lookup.
MapCell* BattleCrewServedWorld::cellAt(const Vec3& point) const {
    return battle.map ? &battle.map->cellAt(point) : nullptr;
}

// Only x and y are brought inside; the height stays as given.
Vec3 BattleCrewServedWorld::clampToMap(const Vec3& point) const {
    Vec3 p = point;
    if (battle.map) battle.map->clampInside(p.x, p.y);
    return p;
}

bool BattleCrewServedWorld::isRaisedCell(const Vec3& point) const {
    const MapCell* cell = cellAt(point);
    return cell && (cell->isStoreyCell() || cell->isBridgeCell());
}

float BattleCrewServedWorld::terrainSightingFactor(const Vec3& point) const {
    const MapCell* cell = cellAt(point);
    if (!cell) return 1.0f;
    // The map can be dereferenced here because a cell was found, which cellAt allows only with a
    // map.
    const TerrainType& type = terrainTypeTable[cell->terrainRow(*battle.map)];
    // The sight factor counts only where the vegetation has some height; otherwise the table's
    // value is passed over.
    return type.vegetationHeight > 0.0f ? std::clamp(type.vegetationSightFactor, 0.0f, 1.0f) : 1.0f;
}

float BattleCrewServedWorld::coverFactor(const Vec3& point, float power) const {
    const MapCell* cell = cellAt(point);
    if (!cell) return 1.0f;
    float factor = 1.0f;
    // The smaller of the stated count and the real list length, so the loop can't read past the
    // list.
    const uint32_t count = std::min<uint32_t>(cell->coverObjectCount, uint32_t(cell->coverObjects.size()));
    for (uint32_t i = 0; i < count; ++i) {
        const CellCoverObject* object = cell->coverObjects[i];
        Sphere bounds;
        Capsule body;
        float seeThrough = 1.0f, fall = 0.0f;
        // The bounds and body are filled only because the call asks for them. Objects without a
        // sight shape don't dim the piece.
        if (!object || !object->sightShape(bounds, body, seeThrough, fall)) continue;
        // The fall opens up the part that blocks sight. With 0.4 see-through and a fall of 0.5
        // this passes 0.4 + 0.6 * 0.5 = 0.7; at power 2 the object multiplies the factor by 0.49,
        // and two such objects leave about 0.24.
        const float passes = std::clamp(seeThrough + (1.0f - seeThrough) * fall, 0.0f, 1.0f);
        factor *= std::pow(passes, power);
    }
    return factor;
}

void BattleCrewServedWorld::detonateSplinters(const Vec3& at, float massKg, Soldier* firer) {
    // Written this way round so that a mass that is not a number is refused along with zero and
    // negative ones.
    if (!(massKg > 0.0f)) return;
    Explosion explosion;
    detonate(explosion, at, false, false, kPieceSplinters, firer, kNoSide, 0, nullptr, massKg, massKg);
}

float BattleCrewServedWorld::visibilityRatio() const { return battle.visibilityRatio; }

float BattleCrewServedWorld::groundCoverDepthAt(const Vec3& point) const {
    const float depth = groundCoverDepthOfClass(battle.groundCoverClass);
    if (!(depth > 0.0f) || !battle.map) return 0.0f;
    const int32_t tx = BattleMap::roundToTile(point.x), ty = BattleMap::roundToTile(point.y);
    // The order matters: the terrain is read only once the tile is known to lie inside the map.
    if (!battle.map->tileInside(tx, ty) || !isSoftGroundCover(battle.map->terrainAt(tx, ty))) return 0.0f;
    return isRaisedCell(point) ? 0.0f : depth;
}

// Clears every slot that holds this weapon, but ends the ownership only if it is this soldier's. A
// weapon that has passed to another man keeps its new owner.
void BattleCrewServedWorld::releaseWeapon(Soldier& soldier, Weapon& weapon) {
    for (Weapon** slot : {&soldier.primaryWeapon, &soldier.secondaryWeapon, &soldier.thirdWeapon})
        if (*slot == &weapon) *slot = nullptr;
    if (weapon.owner == &soldier) weapon.clearOwner();
}

void BattleCrewServedWorld::playFireSound(const Weapon& weapon, const Vec3& at) {
    // Cue 0 stands for no sound, and nothing is played.
    const uint32_t cue = weapon.fireSoundCue(1);
    if (cue != 0) playSoundCue(cue, at, true, 0, false, kNoExcludedSide);
}
