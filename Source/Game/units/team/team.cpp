// The team's construction (new and from a saved game), its timers, the
// reduction to a drawn strength, the crew-served parts and support asset of
// a weapon crew, the resolving of saved links and what it drops when other
// objects leave play.
#include "units/team/team.h"

#include <algorithm>
#include <cmath>

#include "core/io/stream.h"
#include "core/math/random.h"
#include "units/id_registry.h"
#include "units/squad/squad.h"
#include "units/tables/team_types.h"
#include "units/unit_environment.h"

namespace {
constexpr uint32_t kTeamActiveRecord = 1;
constexpr int32_t kTeamStartState = 1;

// The formation number is kept in one byte, so anything outside 0 to 254 becomes the no-formation
// mark.
uint8_t teamFormationNumber(int32_t n) {
    return (n < 0 || n > 254) ? FormationTag::kNoFormation : uint8_t(n);
}

TeamWorld defaultTeamWorld;
TeamWorld* installedTeamWorld = &defaultTeamWorld;
}  // namespace

TeamWorld& teamWorld() { return *installedTeamWorld; }
void installTeamWorld(TeamWorld* world) { installedTeamWorld = world ? world : &defaultTeamWorld; }

// Fills the team in a fixed order: soldiers from the type's slots, then the cut to strength, then
// missing weapon parts, and last the served weapon and support asset, which both depend on the men
// who are left.
Team::Team(uint32_t typeRow, uint32_t teamNumber, const UnitSpec& spec, float strength)
    : Unit(spec.side, spec.force, spec.branch, teamNumber, false, kTeamStartState, spec.name,
           teamFormationNumber(spec.formationA), teamFormationNumber(spec.formationB)),
      GameTimer(0),
      teamType(int32_t(typeRow)) {
    initialiseParts();
    restartTimers();
    if (strength == 0.0f) {
        active = 0;
        setActive(false);
        return;
    }
    TeamWorld& world = teamWorld();
    const TeamTypeRow& row = teamTypeRow(typeRow);
    for (uint32_t slot = 0; slot < kTeamTypeSlots; ++slot) {
        const int32_t soldierType = row.soldierType(slot);
        if (soldierType == 0) break;
        const CampaignSoldierRecord* record = nullptr;
        if (spec.campaignRecord) {
            const CampaignSoldierFate fate = world.campaignSoldier(spec.campaignRecord, teamNumber, slot);
            // A man carried over from the campaign who is gone or whose condition is above 1.0
            // leaves his slot empty.
            if (fate.record && fate.carriedOver && (fate.condition > 1.0f || fate.gone)) continue;
            record = fate.record;
        }
        Soldier* s = world.createSoldier(*this, uint32_t(soldierType), uint32_t(row.rank(slot)), slot, spec, record);
        if (s) world.joinTeam(s, this, false);
    }
    if (strength < 1.0f && !spec.campaignRecord) {
        const int32_t n = int32_t(teamTypeSoldierCount(typeRow));
        float x = float(n) * strength;
        x *= mwcRandomFactor(0.1f);
        // Adding a fraction below 1 before the cut to a whole number rounds up or down by chance:
        // 3.5 men plus 0.6 makes 4, plus 0.3 makes 3.
        x += mwcRandom01() * 0.999f;
        const int32_t k = std::clamp(int32_t(x), 1, std::max(n, 1));
        // The argument is the number of men to take out: 7 soldiers and k of 4 remove 3.
        reduceToStrength(int32_t(soldiers.size()) - k);
    }
    // This follows the reduction so that parts are checked against the men who stay. The loop
    // walks a copy of the list, so a change to the members during the calls cannot upset it.
    for (Soldier* s : std::vector<Soldier*>(soldiers)) {
        if (!world.crewServedWeaponOf(s)) continue;
        std::set<uint32_t> parts;
        world.crewServedPartTypes(s, parts);
        completeCrewServedParts(parts, s);
    }
    servedWeapon = teamWorld().weaponWorldPart(crewServedWeapon());
    attachSupportAsset(nullptr);
}

// Each part is read only if the ones before it were complete, and teamRecordComplete tells whether
// all were. Links read as ids become pointers in resolveIds.
Team::Team(Stream& s, uint32_t dataVersion) : Unit(s, dataVersion), GameTimer(0) {
    initialiseParts();
    bool ok = recordComplete && GameTimer::read(s, dataVersion);
    restartTimers();
    ok = ok && readOwnRecord(s, dataVersion);
    teamRecordComplete = ok;
}

Team::~Team() {
    supportAsset.reset();
    pressureEvents.events.clear();
    sightings.clear();
    contacts.clear();
}

void Team::initialiseParts() {
    target = TargetRef();
    target.kind = kTargetNoneWanted;
    pressureEvents = PressureQueue();
    crewAssignmentPending = 1;
}

// Sets the start back by a random part of the period, so that teams created together do not all
// come due at once. A period of 12000 with a draw of 0.25 starts 3000 ms ago.
void Team::giveRandomPhase(PeriodicTimer& t, uint32_t period) {
    const uint32_t now = periodicTimerNow();
    t.periodMs = period;
    t.startMs = now - uint32_t(unitUniformDraw() * double(period));
    t.dueMs = t.startMs + t.scaledPeriod();
}

void Team::restartTimers() {
    setActive(active != 0);
    const uint32_t mode = unitEnv().playMode();
    // Each call takes one random draw, so changing their order changes which timer gets which
    // phase.
    giveRandomPhase(timers[0], kContactShareMs);
    giveRandomPhase(timers[1], kContactRefreshMs);
    giveRandomPhase(timers[3], kCommandTargetMs);
    giveRandomPhase(timers[2], kConditionMs);
    giveRandomPhase(timers[4], kPressureWindowMs);
    giveRandomPhase(timers[5], kPressureRecordMs);
    giveRandomPhase(timers[7], (mode == 0 || mode == 4) ? 16000u : 12000u);
    giveRandomPhase(timers[8], kOperatorRotationMs);
}

// n is the number of men to remove, not the number to keep, and at least one man stays. Those with
// the lowest pickup cost go first; fewer than n go when too many of the others hold the cost that
// marks a man as staying.
void Team::reduceToStrength(int32_t n) {
    const int32_t m = std::min<int32_t>(n, int32_t(soldiers.size()) - 1);
    if (m < 1) return;
    TeamWorld& world = teamWorld();
    struct Keyed {
        Soldier* soldier;
        float key;
    };
    std::vector<Keyed> order;
    for (Soldier* s : soldiers) order.push_back({s, world.itemPickupCost(s)});
    std::stable_sort(order.begin(), order.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    std::vector<Soldier*> removed, keepers;
    for (size_t i = 0; i < order.size(); ++i) {
        if (int32_t(i) < m && order[i].key != float(kRemovalKeyStays)) removed.push_back(order[i].soldier);
        else keepers.push_back(order[i].soldier);
    }
    for (Soldier* gone : removed) {
        Soldier* heir = nullptr;
        // Starting from the staying mark means a keeper at or above that cost cannot inherit; with
        // no heir nothing is handed over.
        float best = float(kRemovalKeyStays);
        for (Soldier* k : keepers) {
            const float cost = world.weaponPickupCost(k, nullptr, nullptr);
            if (cost < best) {
                best = cost;
                heir = k;
            }
        }
        if (heir) world.transferEquipment(gone, heir, false);
        // Contacts and sightings are cleared of the man while his combatant can still be looked
        // up, before he is unregistered.
        forgetCombatant(world.soldierCombatant(gone));
        world.unregisterSoldier(gone);
        // Whatever the battle did, the soldier is no member any more.
        auto it = std::find(soldiers.begin(), soldiers.end(), gone);
        if (it != soldiers.end()) soldiers.erase(it);
    }
}

// A part that any member already carries is not given again; only missing ones go to holder, so
// the set is complete within the team, not on one man.
void Team::completeCrewServedParts(const std::set<uint32_t>& partTypes, Soldier* holder) {
    TeamWorld& world = teamWorld();
    for (uint32_t type : partTypes) {
        bool carried = false;
        for (Soldier* s : soldiers) carried = carried || world.carriesItemOfType(s, type);
        if (!carried) world.addCarriedItem(holder, type, tag.force);
    }
}

Weapon* Team::crewServedWeapon() const {
    for (Soldier* s : soldiers)
        if (Weapon* w = teamWorld().crewServedWeaponOf(s)) return w;
    return nullptr;
}

// Searches from the last member back and returns the first weapon found that cannot be lifted and
// whose world part is in action, unlike crewServedWeapon, which takes the first one from the
// front.
const void* Team::heavyWeapon() const {
    const TeamWorld& world = teamWorld();
    for (auto it = soldiers.rbegin(); it != soldiers.rend(); ++it) {
        const Weapon* w = world.crewServedWeaponOf(*it);
        if (!w) continue;
        const CrewWeaponFacts facts = world.crewWeaponFacts(w);
        if (!facts.liftable && facts.worldPartInAction) return w;
    }
    return nullptr;
}

// Gives the team at most one support asset. Without a vehicle the team's own crew-served weapon
// must be an artillery piece; with one, the vehicle must carry artillery.
void Team::attachSupportAsset(Vehicle* v) {
    if (supportAsset) return;
    TeamWorld& world = teamWorld();
    if (!v) {
        const Weapon* w = crewServedWeapon();
        if (!w || !world.isArtilleryPiece(w)) return;
    } else if (!world.vehicleCarriesArtillery(v)) {
        return;
    }
    supportAsset = world.createSupportAsset(*this, nullptr);
    if (!supportAsset) return;
    giveRandomPhase(timers[3], kSupportCommandTargetMs);
    giveRandomPhase(slowTimer, 4000);
}

// Turns saved ids into pointers, so the squads, soldiers and weapons they name must be registered
// before this runs.
void Team::resolveIds() {
    Unit::resolveIds();
    TeamWorld& world = teamWorld();
    const auto squadOf = [](uint64_t id) -> Squad* {
        Unit* u = id != 0 ? unitRegistry.find(id) : nullptr;
        return u ? u->asSquad() : nullptr;
    };
    parentSquad = squadOf(storedParentId);
    homeSquad = squadOf(storedHomeId);
    servedWeapon = storedWeaponId != 0 ? world.weaponById(storedWeaponId) : nullptr;
    if (const BattleMap* m = world.map()) {
        target.resolveIds(*m);
    } else if (TargetRef::isObjectKind(target.kind)) {
        void* object = targetObjects() ? targetObjects()->objectById(target.kind, uint32_t(target.target)) : nullptr;
        target.target = reinterpret_cast<uintptr_t>(object);
        // A target whose object is not found changes kind too, so that later code does not take
        // the null pointer for an object.
        if (!object) target.kind = kTargetNothing;
    }
    soldiers.clear();
    // A member that no longer exists is dropped rather than kept as a null
    // entry every walk over the members would have to step round.
    for (uint64_t id : storedSoldierIds)
        if (Soldier* s = soldierRegistry.find(id)) soldiers.push_back(s);
    storedSoldierIds.clear();
    resolveContactLinks();
    if (supportAsset) supportAsset->resolveIds();
}

// Keeps the world's team list in step with the flag and, while the journal records, posts the new
// state as one byte.
void Team::setActive(bool on) {
    GameEntity::setActive(on);
    teamWorld().placeTeamInList(on, this);
    if (unitEnv().journalRecording()) {
        MemoryStream payload(1);
        writeU8(payload, on ? 1 : 0);
        unitEnv().postUnitRecord(kTeamActiveRecord, *this, payload);
    }
}

void Team::deactivate() {
    GameEntity::deactivate();
    if (parentSquad) teamWorld().squadReleaseTeam(parentSquad, this);
}

void Team::forgetUnit(Unit* gone) {
    if (target.kind == kTargetUnit && target.target == reinterpret_cast<uintptr_t>(gone)) target.kind = kTargetNoneWanted;
    replaceTargetUnit(gone);
    if (supportAsset) supportAsset->dropReferencesTo(gone);
}

void Team::forgetCombatant(Combatant* c) {
    if (!c) return;
    contacts.erase(c);
    sightings.erase(c);
}

void Team::forgetSoldier(Soldier* s) { forgetCombatant(teamWorld().soldierCombatant(s)); }

void Team::forgetVehicle(Vehicle* v) { forgetCombatant(teamWorld().vehicleCombatant(v)); }

Unit* Team::squadOrSelf() { return parentSquad ? static_cast<Unit*>(parentSquad) : this; }

void Team::onClicked() {
    if (parentSquad) static_cast<Unit*>(parentSquad)->onClicked();
    else Unit::onClicked();
}

// A formation headquarters reports 19 whatever its type; otherwise a negative class in the table
// is raised to 0.
uint32_t Team::contactClass() const {
    if (isFormationHeadquarters(true)) return 19;
    return uint32_t(std::max(0, teamTypeRow(uint32_t(teamType)).contactClass()));
}

void Team::stepSupportAsset() {
    if (!supportAsset) return;
    supportAsset->refreshMissions();
    Vec3 a, b;
    bool area = false;
    if (supportAsset->missionPoints(a, b, area)) {
        // The crew fires at the far point of the mission's ground; the command
        // is given again only when the mission has moved to another cell.
        if (command.kind != kCommandSupportArea || command.cell != unitEnv().cellAt(b.x, b.y))
            targetArea(b, area, false, true, 0);
    } else if (command.kind == kCommandSupportArea) {
        // With no mission points left, only a support-area command is withdrawn; other commands
        // stand.
        clearCommand();
    }
}

bool Team::hasSupportMission(uint32_t* waitMs) const {
    uint32_t wait = 0;
    const bool due = supportAsset && supportAsset->roundDue(wait);
    // The wait is 0 when a round is due and also when there is no support asset, so callers need
    // the return value to tell the two apart.
    if (waitMs) *waitMs = due ? 0 : wait;
    return due;
}

int32_t Team::fireMissionRounds() const { return supportAsset ? supportAsset->roundsToFire() : 0; }

void Team::noteWeaponFired() {
    if (supportAsset) supportAsset->noteRoundFired();
}
