/*
 * Builds a soldier from his unit's data and an optional roster record, then answers what others
 * ask about his team, vehicle, weapons and targets. Soldier::create settles the table rows first,
 * because the figure base class needs the model name of the uniform before any member exists. The
 * constructor then gives him id, identity, gear, place, animation and timers, in that order.
 * Tables, ground and vehicles are reached through soldierWorld(). Names, seeds, leadership and
 * timer offsets share the battle's random draws, so adding or moving a draw shifts the results of
 * those after it.
 */
#include "soldiers/soldier.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/math/random.h"
#include "engine/models/model_instance.h"
#include "core/text/text_database.h"
#include "soldiers/figure/figure_tables.h"
#include "soldiers/figure/uniform_choice.h"
#include "soldiers/journal/soldier_journal.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/tables/soldier_tables.h"
#include "units/unit.h"
#include "core/io/resource_name.h"

namespace {

// battleRand() / 2^31: the battle's draw in [0, 1).
float soldierSystemFraction() { return float(double(battleRand()) / 2147483648.0); }

// The soldier id stays 0 here because the tag is made in the initializer list, before issue()
// hands out an id.
FormationTag soldierTagOf(const SoldierUnitData& u) {
    FormationTag t;
    t.side = u.side;
    t.force = u.nation;
    t.branch = u.branch;
    t.formationA = u.formationA;
    t.formationB = u.formationB;
    t.soldierId = 0;
    return t;
}

}  // namespace

std::string randomSoldierName(uint32_t nation) {
    const std::string key = resourceNameFrom("soldier names ", soldierWorld().nation(nation).nameListCode);
    const TextDatabase* db = activeTextDatabase;
    const int32_t count = db ? db->variantCount(key) : 0;
    // No database and no variants both end here, so the lookup below runs only with at least one
    // entry.
    if (count <= 0) return "Abc";
    // With 10 names a draw of 0.73 gives entry 7. The cap matters because a draw just under 1 can
    // round up to 1.0 as a float, which would give entry 10, one past the end.
    const int32_t n = std::min(count - 1, int32_t(soldierSystemFraction() * float(count)));
    return db->lookup(key, n);
}

// Slot 0 and role classes 2 and 4 keep the unit's value; the others lose a random amount. With
// unit value 1, typical 0, upper 1 and r = 0.6, class 0 has spread 3 and loses floor(0.6 * 4) = 2,
// giving -1, while class 1 has spread 1 and loses floor(0.6 * 2) = 1, giving 0. Every result is
// held to -2..2.
int32_t soldierLeadership(int32_t unitValue, uint32_t slotIndex, uint32_t roleClass, int32_t nationTypical,
                          int32_t nationUpper, float r) {
    int32_t value = unitValue;
    if (slotIndex != 0 && roleClass != 2 && roleClass != 4) {
        const int32_t spread = (roleClass == 1 || roleClass == 3) ? 1 : 3;
        value = unitValue - nationTypical - int32_t(std::floor(r * float(spread - nationTypical + nationUpper)));
    }
    return std::clamp(value, -2, 2);
}

// The weapon is picked before the uniform because its row takes part in the uniform's choice, and
// the kit row then follows from the uniform.
std::unique_ptr<Soldier> Soldier::create(uint32_t soldierType, int32_t rank, uint32_t slotIndex,
                                         const SoldierUnitData& unitData, RosterSoldierRecord* rosterSoldier) {
    SoldierWorld& world = soldierWorld();
    const SoldierTypeColumns type = world.soldierType(soldierType);
    const WeaponChoice weapon = world.pickWeaponType(type.weaponType, unitData.quality, unitData.nation);
    std::vector<std::string> tags;
    const uint32_t uniformRow = chooseUniform(type.uniformChoice, unitData.nation, unitData.branch,
                                              unitData.uniformVariant, weapon.row, world.battleMonth(),
                                              world.battleYear(), &tags);
    const uint32_t kitRow = soldierFigureTables().uniform(uniformRow).kitRow;
    const NationFacts nation = world.nation(unitData.nation);
    if (!nation.variantTag.empty()) tags.push_back(nation.variantTag);
    // Only slot 0 takes the leader's name. The others pass an empty one, which makes the
    // constructor draw a name unless the roster has one.
    const std::string name = slotIndex == 0 ? unitData.leaderName : std::string();
    return std::make_unique<Soldier>(soldierType, rank, slotIndex, unitData, rosterSoldier, uniformRow, weapon.row,
                                     weapon.variant, kitRow, name, std::move(tags));
}

// Level, motivation and fitness are capped in the initializer list, so a unit value above the
// range becomes the highest allowed one, such as 5 for a motivation of 9.
Soldier::Soldier(uint32_t type, int32_t rankValue, uint32_t slot, const SoldierUnitData& unitData,
                 RosterSoldierRecord* rosterSoldier, uint32_t uniform, uint32_t weaponRow,
                 uint32_t /*weaponVariant*/, uint32_t kit, const std::string& givenName,
                 std::vector<std::string> tags)
    : SkinnedFigure(soldierWorld().groundMap(), figureModelName(uniform, soldierSystemFraction())),
      GameEntity(slot, 1),
      SoldierCombatantPart(CombatantKind::Soldier, soldierWorld().kitConcealment(kit), unitData.groupNumber),
      GameTimer(kRoutePriority),
      SoldierIdHandle(soldierRegistry),
      tag(soldierTagOf(unitData)),
      rank(rankValue),
      uniformRow(uniform),
      variantTags(std::move(tags)),
      soldierType(type),
      level(std::min<uint32_t>(unitData.level, kSoldierLevelCount - 1)),
      motivation(std::min<uint32_t>(unitData.motivation, 5)),
      fitness(std::min<uint32_t>(unitData.fitness, 2)),
      kitRow(kit) {
    SoldierWorld& world = soldierWorld();
    // Identifiers start at 1: 0 names no soldier in files and messages.
    issue(this);

    // A failed issue is written to the record as 0, not as kNoId.
    if (rosterSoldier) rosterSoldier->soldierId = id == kNoId ? 0u : uint32_t(id);
    // An empty roster name means the record holds no identity: its seed and leadership are then
    // ignored too, and all three are made anew. Wounds, fatigue and equipment have their own flags
    // and are read either way.
    if (rosterSoldier && !rosterSoldier->name.empty()) {
        name = rosterSoldier->name;
        appearanceSeed = std::min(rosterSoldier->appearanceSeed, kMaxAppearanceSeed);
        leadership = std::clamp(rosterSoldier->leadership, -2, 2);
    } else {
        name = givenName.empty() ? randomSoldierName(unitData.nation) : givenName;
        // A draw of 0.5 gives seed 16383.
        appearanceSeed = uint32_t(soldierSystemFraction() * 32767.0f);
        const NationFacts nation = world.nation(unitData.nation);
        const uint32_t roleClass = soldierRoleRow(role()).roleClass;
        leadership = soldierLeadership(unitData.leadership, slot, roleClass, nation.leadershipTypical,
                                       nation.leadershipUpper, soldierSystemFraction());
    }
    if (rosterSoldier && rosterSoldier->setsWoundLevel) woundLevel = std::min<uint32_t>(rosterSoldier->woundLevel, 3);
    if (rosterSoldier && rosterSoldier->setsFatigue) fatigue = std::max(0, rosterSoldier->fatigue);

    gear.gearFlags = world.soldierType(type).firstGearFlag;
    // The gear comes from one source only, the roster's list or the standard issue. Both must come
    // before the load is counted and the figure assembled further down.
    if (rosterSoldier && rosterSoldier->listsEquipment) equipFromRoster(*rosterSoldier, unitData.quality);
    else issueEquipment(unitData.supply, unitData.quality, weaponRow, 0);
    chooseAttachments();
    previousPosture = posture;

    orientation = Quaternion::identity();
    setHeading(0.0f);
    localCentre = Vec3(0.0f, 0.0f, 0.1f);
    bounds.radius = kBoundsRadius;
    const float x = float(battleRandomBelow(20));
    const float y = float(battleRandomBelow(20));
    // The height is read at the same x and y that were just drawn, from 0 to 19, and the bounds
    // are updated only once radius, centre and position are all set.
    WorldObject::position = Vec3(x, y, world.groundHeight(x, y));
    updateBounds();
    sinkIntoGround();

    startingLoad = carriedItemCount();
    orderWeapons();
    refreshAnimationSet();
    assembleFigure();

    // The full-state records of all soldiers spread over the minute.
    const uint32_t now = periodicTimerNow();
    syncTimer.periodMs = kSoldierSyncPeriodMs;
    // The start is set back by part of a period, so a draw of 0.25 leaves three quarters to wait
    // at normal scale. Early in the clock the unsigned subtraction may wrap, and adding a period
    // at least as long wraps it back.
    syncTimer.startMs = now - uint32_t(soldierSystemFraction() * float(kSoldierSyncPeriodMs));
    syncTimer.dueMs = syncTimer.startMs + syncTimer.scaledPeriod();
    idleTimer.periodMs = kSoldierIdlePeriodMs;
    scanTimer.periodMs = kSoldierScanPeriodMs;
    contactTimer.periodMs = kSoldierContactPeriodMs;
    weaponSwapTimer.periodMs = kSoldierWeaponSwapPeriodMs;
    const uint32_t reaction = soldierLevelWhole(level, kLevelReactionTimeMs);
    // The added 1 keeps the period above zero: a reaction time of 800 with a draw of 0.5 gives 401
    // ms, and a reaction time of 0 gives 1.
    reactionTimer.periodMs = std::max<uint32_t>(1, uint32_t(soldierSystemFraction() * float(reaction)) + 1);
}

Soldier::~Soldier() {
    // Attachments, item lists, tally, timers, routes and names go with the members;
    // the id leaves the registry with the handle. Weapons and items belong to the battle.
    attachments.clear();
}

uint32_t Soldier::role() const { return soldierWorld().soldierType(soldierType).role; }

// A station number above 1 is itself used as the role. Stations 0 and 1, and vehicles of mobility
// status 3, leave him his own.
uint32_t Soldier::roleAt(const Vehicle* v) const {
    if (v) {
        SoldierWorld& world = soldierWorld();
        const int32_t station = world.vehicleStationWeaponOf(v, *this);
        if (world.vehicleMobilityStatus(v) != 3 && station > 1) return uint32_t(station);
    }
    return role();
}

Unit* Soldier::unit() const {
    return team ? team->squadOrSelf() : nullptr;
}

Vehicle* Soldier::vehicle() const { return carrier ? soldierWorld().vehicleOfCarrier(carrier) : nullptr; }

Combatant* Soldier::combatantPart() {
    if (Vehicle* v = vehicle()) {
        if (Combatant* c = soldierWorld().vehicleCombatant(v)) return c;
    }
    return this;
}

// A fire time of 0 counts as no shot yet, and a shot exactly kRecentFireMs old still counts as
// recent.
float Soldier::recentFireSignature(uint32_t now) const {
    if (lastFireTime == 0 || !lastFiredWeapon) return 0.0f;
    // A shot stamped after `now` (a clock set back) is not recent either.
    if (now < lastFireTime || now - lastFireTime > kRecentFireMs) return 0.0f;
    return soldierWorld().weaponSignature(lastFiredWeapon);
}

// The link is changed before the recount so that the team sees the new one. The animation set is
// only marked here and gets refreshed at the next advanceOrder().
void Soldier::setServedObject(Soldier* served) {
    if (servedSoldier == served) return;
    servedSoldier = served;
    animationSetStale = 1;
    if (team) soldierWorld().recountWeaponCrews(*team);
}

Soldier* Soldier::ammunitionBearer() const {
    if (!primaryWeapon || !team) return nullptr;
    SoldierWorld& world = soldierWorld();
    // A crew-served weapon is settled here for good: lacking its parts it yields null and does not
    // go on to the assistant test.
    if (world.weaponCrewServed(primaryWeapon)) {
        return world.weaponHasRequiredParts(primaryWeapon) ? world.teamGunner(*team) : nullptr;
    }
    if (world.weaponNeedsAssistant(primaryWeapon)) return world.teamAssistantOf(*team, *this);
    return nullptr;
}

void Soldier::alignWeapons() {
    SoldierWorld& world = soldierWorld();
    const Vec3 p = WorldObject::position;
    const float h = heading();
    if (primaryWeapon) world.placeWeaponWorldPart(primaryWeapon, p.x, p.y, p.z, h);
    if (secondaryWeapon) world.placeWeaponWorldPart(secondaryWeapon, p.x, p.y, p.z, h);
}

void Soldier::setActive(bool on) {
    active = on ? 1 : 0;
    soldierWorld().placeSoldierInList(on, this);
    // Only while the journal records: the record's own playback deactivates
    // the soldier again, and must not post another behind itself.
    if (!on) {
        SoldierJournal* journal = soldierJournal();
        if (journal && journal->recording()) journal->soldierRemoved(idToWire(id));
    }
}

void Soldier::detach() {
    leaveTeam();
    setActive(false);
}

void Soldier::forgetSoldierTarget(const Soldier* s) {
    // The kind is compared first, since the stored number is an address only for some kinds. Only
    // the kind is reset and the old address stays, so readers must check the kind before using it.
    if (target.kind == kTargetSoldier && target.target == reinterpret_cast<uintptr_t>(s)) target.kind = kTargetNoneWanted;
}

void Soldier::forgetVehicleTarget(const Vehicle* v) {
    if (target.kind == kTargetVehicle && target.target == reinterpret_cast<uintptr_t>(v)) target.kind = kTargetNoneWanted;
}

bool Soldier::advanceOrder() {
    if (animationSetStale) refreshAnimationSet();
    return GameEntity::advanceOrder();
}

bool Soldier::isLocalPlayerSide() const { return tag.side == soldierWorld().localSide(); }

// Counts entries, not weight, and leaves the weapons out.
uint32_t Soldier::carriedItemCount() const {
    return uint32_t(ammunition.entries() + items.size() + grenades.size() + carriedItems.size());
}

bool Soldier::isTargetFor(uint32_t s, bool flag, uint32_t weaponRow) const {
    if (!isInAction() || state == 90 || state == 93) return false;
    return Combatant::isTargetFor(s, flag, weaponRow);
}

bool Soldier::isComputerSide() const {
    SoldierWorld& world = soldierWorld();
    if (tag.side == world.localSide()) return false;
    // Modes 0 and 1 are local games, where each side but the local one is the computer's.
    return world.playMode() < 2;
}

bool Soldier::isSheltered(bool inBuilding) const {
    const SoldierWorld& world = soldierWorld();
    const Vec3 at = WorldObject::position;
    // The flag picks the test: the building at his exact position, or the storey cell he stands
    // in.
    return inBuilding ? world.buildingAt(at.x, at.y, at.z) : world.inBuildingStoreyCell(*this);
}
