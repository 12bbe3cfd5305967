// What a team knows of the battlefield: the combatants it knows of and where
// and when it last saw each, shared between teams standing close, asked by
// the soldiers' fire choice, and posted to the journal when it changes.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "core/io/stream.h"
#include "core/math/random.h"
#include "core/time/periodic_timer.h"
#include "units/combat/target_arc.h"
#include "units/orders/order_kinds.h"
#include "units/tables/unit_condition.h"
#include "units/team/team.h"
#include "units/team/team_contact_refresh.h"
#include "units/unit_environment.h"

namespace {
// Keeps two stores for each team: `contacts`, the combatants it sees now, and `sightings`, a place
// and time for each one reported. The timers lead into `refreshTeamContacts`, which lets the
// installed spotter rewrite both stores, then alerts members to contacts met again, posts the
// journal records, halts an assault and may pass the knowledge to teams nearby. Sharing merges
// both stores into one map with `collectThreats`, and each receiving team folds that into its
// `sightings` through `shareContacts`. The remaining queries read the stores without changing
// them.
constexpr uint8_t kTeamContactsRecord = 11;
constexpr uint8_t kTeamSightingsRecord = 12;
constexpr int32_t kContactsExecutionPhase = 2;
constexpr uint32_t kWeaponRowForSideTest = 2;
constexpr uint32_t kRegainWindowMs = 90000;
constexpr float kRegainDistance = 50.0f;
constexpr float kContactsPi = 3.14159265358979f;
constexpr float kContactsTwoPi = 6.28318530717959f;

TeamContactSpotter* installedContactSpotter = nullptr;

// `std::less` gives pointers to unrelated objects a total order, which the built-in `<` does not
// promise. The sort and the search below must use the same order.
bool reportChangeBefore(const ReportChange& a, const ReportChange& b) {
    return std::less<const Combatant*>()(a.object, b.object);
}

// The first change told for the object, in a list sorted by object (keeping
// the order told among the changes of one object).
const ReportChange* firstReportChange(const ReportChanges& sorted, const Combatant* c) {
    // Lands on the start of a run of equal objects. As the list was sorted stably, that entry is
    // the earliest change told and so holds the state before the refresh.
    const auto at = std::lower_bound(sorted.begin(), sorted.end(), c, [](const ReportChange& e, const Combatant* k) {
        return std::less<const Combatant*>()(e.object, k);
    });
    return at != sorted.end() && at->object == c ? &*at : nullptr;
}

// Whether the reports differ from what they were before the changes told
// (sorted by object): an object's first change tells what it was.
bool reportsDifferFromChanges(const CombatantMap<Sighting>& reports, const ReportChanges& sorted) {
    for (size_t i = 0; i < sorted.size(); ++i) {
        const ReportChange& change = sorted[i];
        // Later entries for the same object hold states from the middle of the pass. A report that
        // went from A to B and back to A is compared with A only, and counts as unchanged.
        if (i > 0 && sorted[i - 1].object == change.object) continue;
        const auto it = reports.find(change.object);
        const bool has = it != reports.end();
        if (has != change.had || (has && !(it->second == change.before))) return true;
    }
    return false;
}

// Outside the execution phase every report gets the same stamp, 1, so reports made then do not
// differ in age.
uint32_t sightingStamp() {
    return unitEnv().phaseKind() == kContactsExecutionPhase ? periodicTimerNow() : 1;
}

float squaredDistance(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}
}  // namespace

void Team::recordSighting(Combatant* c) {
    if (!c) return;
    // The index creates the report when there is none; otherwise both position and time are
    // overwritten.
    Sighting& s = sightings[c];
    s.position = c->position();
    s.time = sightingStamp();
}

void Team::postContactsRecord() const {
    // Leaves before anything is serialised, so a battle that is not recorded does not pay for
    // building the payload.
    if (!unitEnv().journalRecording()) return;
    MemoryStream payload(64);
    writeContacts(payload);
    unitEnv().postUnitRecord(kTeamContactsRecord, *this, payload);
}

void Team::postSightingsRecord() const {
    if (!unitEnv().journalRecording()) return;
    MemoryStream payload(64);
    writeSightings(payload, true);
    unitEnv().postUnitRecord(kTeamSightingsRecord, *this, payload);
}

void Team::replaceContactPart(const PendingContactLinks& links, ContactPart part) {
    // Links still waiting from a load belong to the state being replaced.
    resolveContactLinks();
    // Only the lists of the part being replaced are copied. The other part's lists stay empty, and
    // its store is not cleared below.
    auto resolved = std::make_unique<PendingContactLinks>();
    for (uint32_t list = 0; list < 3; ++list) {
        if (part == ContactPart::Set) resolved->ids[list] = links.ids[list];
        else resolved->entries[list] = links.entries[list];
    }
    // The clearing comes after the first resolve, so whatever that added to this part goes too.
    if (part == ContactPart::Set) contacts.clear();
    else sightings.clear();
    pendingLinks = std::move(resolved);
    resolveContactLinks();
}

// Merges into `out`, which may already hold entries. A report for a combatant already listed keeps
// the listed position and takes the later time, so 500 and 800 give 800. Contacts come second
// because their current position replaces a reported one; a contact without an entry is added with
// the present time.
void Team::collectThreats(CombatantMap<Sighting>& out) const {
    for (const auto& [c, seen] : sightings) {
        auto [it, inserted] = out.try_emplace(c, seen);
        if (!inserted) it->second.time = std::max(it->second.time, seen.time);
    }
    const uint32_t now = periodicTimerNow();
    for (Combatant* c : contacts) {
        auto [it, inserted] = out.try_emplace(c, Sighting{c->position(), now});
        if (!inserted) it->second.position = c->position();
    }
}

void Team::shareContacts(Unit*, const CombatantMap<Sighting>& in) {
    const bool execution = unitEnv().phaseKind() == kContactsExecutionPhase;
    bool changed = false;
    for (const auto& [c, seen] : in) {
        // Outside the execution phase combatants of the team's own side are not taken over as
        // reports.
        if (!execution && c->side() == tag.side) continue;
        // A combatant the team sees for itself needs no report from others.
        if (contacts.count(c)) continue;
        auto [it, inserted] = sightings.try_emplace(c, seen);
        if (inserted) {
            changed = true;
        } else if (it->second.time < seen.time) {
            it->second.time = seen.time;
            changed = true;
        }
    }
    // One record covers the whole batch, and none is posted when the news held nothing new or
    // later.
    if (changed) postSightingsRecord();
}

void Team::shareContactsNearby(const Vec3& point, bool wide) {
    const float radius = (wide ? 20.0f : 6.0f) * battleRandomFactor(0.5f);
    std::vector<Combatant*> near;
    teamWorld().collectTargetsInRadius(point, radius, tag.side, true, near);
    // The teams hear in the order of their ids (never of their addresses), so
    // that a loaded battle posts their records as the battle never saved did.
    std::vector<Unit*> units;
    for (Combatant* c : near)
        if (c->isSoldier() && c->unit()) units.push_back(c->unit());
    std::sort(units.begin(), units.end(), [](const Unit* a, const Unit* b) { return a->id < b->id; });
    // `unique` removes neighbours only, so it relies on the sort having brought equal units
    // together. A team with several soldiers in the radius is told once.
    units.erase(std::unique(units.begin(), units.end()), units.end());
    CombatantMap<Sighting> exported;
    // Gathered once before the loop, so each team hears the same state. Should this team be among
    // the listeners nothing changes: its contacts are skipped and its reports carry equal times.
    collectThreats(exported);
    for (Unit* u : units)
        if (Team* t = u->asTeam()) t->shareContacts(this, exported);
}

bool Team::ownSideVisible() const {
    // True when everything is visible, or when the team is not on the local side and the play mode
    // is 0 or 1.
    const uint32_t mode = unitEnv().playMode();
    return teamWorld().allVisible() || (tag.side != unitEnv().localSide() && mode <= 1);
}

bool Team::canSee(Combatant* c, Sighting* lastSeen) const {
    if (!c) return false;
    const bool known = (ownSideVisible() && c->side() == tag.side) || contacts.count(c) != 0;
    // Knowing a combatant is not enough: at least one member must be in action. On success
    // `lastSeen` is left untouched; on failure it gets the report, or a default one if there is
    // none.
    if (known && memberCount(false) >= 1) return true;
    if (lastSeen) {
        auto it = sightings.find(c);
        *lastSeen = it != sightings.end() ? it->second : Sighting{};
    }
    return false;
}

// Tries each member and then, if asked, the weapon that member serves, and returns the first one
// `canSee` accepts. `newest` gathers the latest report among those tried before that, so it may be
// filled even on success.
Combatant* Team::firstVisibleCombatant(Unit* other, Sighting* newest, bool includeOutOfAction,
                                       bool checkServedWeapons) const {
    if (newest) *newest = Sighting{};
    if (!other) return nullptr;
    std::vector<Soldier*> members;
    other->collectMembers(members, includeOutOfAction);
    const TeamWorld& world = teamWorld();
    const auto tryOne = [&](Combatant* c) {
        Sighting seen;
        if (canSee(c, &seen)) return true;
        if (newest && seen.time > newest->time) *newest = seen;
        return false;
    };
    for (Soldier* m : members) {
        Combatant* c = world.soldierCombatant(m);
        if (c && tryOne(c)) return c;
        if (!checkServedWeapons) continue;
        const SoldierFacts f = unitEnv().soldierFacts(m);
        // A weapon counts only when deployed; a stowed one is accepted only if those out of action
        // are included.
        if (!f.crewWeaponDeployed || (!includeOutOfAction && f.crewWeaponStowed)) continue;
        Combatant* w = world.weaponCombatant(world.weaponWorldPart(world.crewServedWeaponOf(m)));
        if (w && tryOne(w)) return w;
    }
    return nullptr;
}

Soldier* Team::firstVisibleMember(Unit* other) const {
    Combatant* c = firstVisibleCombatant(other, nullptr, false, false);
    return c ? c->asSoldier() : nullptr;
}

// Counts the contacts within the radius, edge included, that this side may target.
// `nearestEnemySoldier` is written only when such a soldier is found, so the caller must set it
// beforehand.
int32_t Team::contactsNear(const Vec3& point, bool* friendExposed, Soldier** nearestEnemySoldier, bool skipBrokenUnits,
                           float radius) const {
    if (friendExposed) *friendExposed = false;
    float nearest = 1e20f;
    const float r2 = radius * radius;
    int32_t count = 0;
    // Deployed weapons do not count as exposed friends, nor, on request, do members of units whose
    // condition makes them flee.
    const auto exposesFriend = [&](Combatant* c) {
        if (c->isDeployedWeapon()) return false;
        Unit* u = c->unit();
        return !(skipBrokenUnits && u && unitConditionRow(u->conditionLevel()).flees);
    };
    for (Combatant* c : contacts) {
        const float d2 = squaredDistance(c->position(), point);
        if (d2 > r2) continue;
        if (c->isTargetFor(tag.side, false, kWeaponRowForSideTest)) {
            ++count;
            if (nearestEnemySoldier && c->isSoldier() && d2 < nearest) {
                nearest = d2;
                *nearestEnemySoldier = c->asSoldier();
            }
        } else if (friendExposed && !*friendExposed && exposesFriend(c)) {
            *friendExposed = true;
        }
    }
    // Own troops need not be listed as contacts, so they are searched for separately, but only
    // while no exposed friend has been found.
    if (friendExposed && !*friendExposed && ownSideVisible()) {
        std::vector<Combatant*> own;
        teamWorld().collectTargetsInRadius(point, radius, tag.side, false, own);
        for (Combatant* c : own)
            if (exposesFriend(c)) {
                *friendExposed = true;
                break;
            }
    }
    return count;
}

void Team::contactRegained(Combatant* contact, const Sighting& sighting) {
    if (!contact) return;
    // Unsigned subtraction: a stamp slightly ahead of the clock wraps to a huge age and is turned
    // away by the window test.
    const uint32_t age = periodicTimerNow() - sighting.time;
    if (age >= kRegainWindowMs) return;
    const Vec3 now = contact->position();
    const float d = std::sqrt(squaredDistance(now, sighting.position));
    // Written as a negation so that a distance that is not a number also ends here.
    if (!(d < kRegainDistance)) return;
    for (Soldier* s : soldiers) {
        const SoldierFacts f = unitEnv().soldierFacts(s);
        if (!f.canReact) continue;
        const float dx = now.x - f.position.x, dy = now.y - f.position.y;
        float a = (dx == 0.0f && dy == 0.0f) ? 0.0f : std::atan2(dy, dx);
        if (a < 0.0f) a += kContactsTwoPi;
        // Brings the difference into the half turn either way. A bearing of 6.2 and a heading of
        // 0.1 give 6.1, which becomes about -0.18.
        float e = a - f.heading;
        while (e > kContactsPi) e -= kContactsTwoPi;
        while (e < -kContactsPi) e += kContactsTwoPi;
        // Each factor falls to zero at its limit: facing directly away, 50 units moved, 90 seconds
        // old. A member facing the contact with alert factor 1, at 25 units and 45 seconds, has 1
        // * 1 * 0.5 * 0.5 = 0.25.
        const float p = (1.0f - std::fabs(e) / kContactsPi) * f.alertFactor * (1.0f - d / kRegainDistance) *
                        (1.0f - float(age) / float(kRegainWindowMs));
        if (double(p) > unitUniformDraw()) teamWorld().alertSoldier(s);
    }
}

// Runs after each completed refresh, whether or not contacts changed, and matters only to an
// assaulting team. The first acceptable target halts the squad and ends the search.
void Team::contactsChanged() {
    if (!isAssaulting()) return;
    Unit* squad = squadOrSelf();
    const bool withArc = squad->command.kind == kCommandArc;
    Vec3 at;
    if (withArc) squad->position(at, true);
    for (Combatant* c : contacts) {
        if (!c->isTargetFor(tag.side, false, kWeaponRowForSideTest)) continue;
        // Under an arc order, only targets the squad's arc accepts from its position may halt it.
        if (withArc && !squad->command.arc.acceptsTarget(at, squad->conditionLevel(), *c)) continue;
        teamWorld().haltOnContact(*squad);
        return;
    }
}

void installTeamContactSpotter(TeamContactSpotter* spotter) { installedContactSpotter = spotter; }
TeamContactSpotter* teamContactSpotter() { return installedContactSpotter; }

void refreshTeamContacts(Team& team, uint32_t kind, bool share) {
    TeamContactSpotter* spotter = installedContactSpotter;
    if (!spotter || !spotter->spottingAllowed()) return;
    const bool recording = unitEnv().journalRecording();
    // The copy serves only the comparison before posting, so it is skipped when nothing is
    // recorded.
    const CombatantSet oldContacts = recording ? team.contacts.inOrder() : CombatantSet{};
    ReportChanges changes;
    bool reportsChanged = false;
    if (!spotter->spot(team, kind == 1, &changes)) {
        // Nobody left to look: the team knows nothing any more.
        reportsChanged = !team.sightings.empty();
        team.contacts.clear();
        team.sightings.clear();
    } else {
        // The reports as they stood before the pass: those it changed as it
        // told them, the others as they are.
        std::stable_sort(changes.begin(), changes.end(), reportChangeBefore);
        // Collected first and acted on afterwards, so the walk over the contacts is finished
        // before any soldier is alerted.
        std::vector<std::pair<Combatant*, Sighting>> regained;
        for (Combatant* c : team.contacts) {
            if (!c->isSoldierOrVehicle()) continue;
            if (const ReportChange* change = firstReportChange(changes, c)) {
                // A change without an earlier report means the contact is new, not regained, so
                // nobody is alerted for it here.
                if (change->had) regained.emplace_back(c, change->before);
            } else if (auto it = team.sightings.find(c); it != team.sightings.end()) {
                regained.emplace_back(c, it->second);
            }
        }
        for (const auto& [c, before] : regained) team.contactRegained(c, before);
        if (recording) reportsChanged = reportsDifferFromChanges(team.sightings, changes);
    }
    if (recording) {
        if (team.contacts != oldContacts) team.postContactsRecord();
        if (reportsChanged) team.postSightingsRecord();
    }
    team.contactsChanged();
    if (!share) return;
    Soldier* leader = team.leaderSoldier(true);
    if (!leader) return;
    const SoldierFacts f = unitEnv().soldierFacts(leader);
    // A leader not exposed in a vehicle shares over the wide base radius of 20, an exposed one
    // over 6.
    team.shareContactsNearby(f.position, !f.exposedInVehicle);
}

void runTeamContactRefreshes(Team& team) {
    PeriodicTimer& full = team.timers[0];
    // A period of 0 switches the timer off just as `enabled` does. When both timers are due, both
    // passes run, the full one first.
    if (full.enabled && full.periodMs != 0 && full.isDue()) {
        full.restart();
        refreshTeamContacts(team, 0, unitUniformDraw() < 0.5);
    }
    PeriodicTimer& incremental = team.timers[1];
    if (incremental.enabled && incremental.periodMs != 0 && incremental.isDue()) {
        incremental.restart();
        refreshTeamContacts(team, 1, false);
    }
}
