// Soldiers joining and leaving a team in its fixed member order, the team
// disbanding when its last soldier goes, leaving its squad and moving between
// formations, the journal records of these changes, and two questions of its
// membership: specialist roles and the best communication link.
#include <algorithm>

#include "core/io/stream.h"
#include "units/tables/team_types.h"
#include "units/team/team.h"
#include "units/unit_environment.h"

namespace {
constexpr uint8_t kTeamSquadRecord = 9;
constexpr uint8_t kTeamMemberRecord = 10;
constexpr uint32_t kAmmunitionBearerClass = 29;
constexpr uint32_t kHeadquartersRole = 2;
constexpr uint32_t kTeamLeaderRole = 6;
constexpr uint32_t kHeadquartersEchelon = 5;

// Both parts must hold: being in action alone does not count a soldier whose state is 90 or 93.
// bestLinkLevel skips members that fail this.
bool memberFit(const SoldierFacts& f) { return f.inAction && f.state != 90 && f.state != 93; }
}  // namespace

// Three keys decide the order: a non-zero roleClass comes first, then soldiers whose first team is
// this one, then the lower slot. For example, an own soldier in slot 1, a foreign one in slot 0
// and a foreign one with roleClass 3 in slot 4 end up as third, first, second. The sort is stable,
// so soldiers equal in all three keep the order in which they joined.
void Team::sortMembers() {
    std::stable_sort(soldiers.begin(), soldiers.end(), [this](Soldier* a, Soldier* b) {
        const SoldierFacts fa = unitEnv().soldierFacts(a), fb = unitEnv().soldierFacts(b);
        const bool leaderA = fa.roleClass != 0, leaderB = fb.roleClass != 0;
        if (leaderA != leaderB) return leaderA;
        const bool ownA = fa.firstTeam == this, ownB = fb.firstTeam == this;
        if (ownA != ownB) return ownA;
        return fa.slot < fb.slot;
    });
}

// A null soldier is ignored, but a duplicate is not looked for: the caller must not pass a soldier
// already listed, since removeSoldier erases just the first match.
void Team::addSoldier(Soldier* s) {
    if (!s) return;
    soldiers.push_back(s);
    sortMembers();
    const UnitEnvironment& env = unitEnv();
    TeamWorld& world = teamWorld();
    // Unless everything is visible anyway, a joining soldier's own combatant becomes a contact
    // with a sighting. This is done for teams of the local side, and for both sides once the play
    // mode is 2 or more.
    if (!world.allVisible() && (tag.side == env.localSide() || env.playMode() >= 2)) {
        if (Combatant* c = world.soldierCombatant(s)) {
            contacts.insert(c);
            recordSighting(c);
        }
    }
    // The first soldier wakes a team that was inactive, for example after disbandIfEmpty. It goes
    // back to its first formation only if it has neither a squad nor a formation by then.
    if (!active) {
        setActive(true);
        if (!parentSquad && !formation && firstFormation) joinFormation(firstFormation, false, nullptr, false);
    }
    postMemberRecord();
}

// The disbanding comes before the member record, so when the last soldier of a squad's team goes,
// the journal gets the squad record first and the empty member list after it. The member record is
// posted even when the soldier was not in the list.
void Team::removeSoldier(Soldier* s) {
    if (!soldiers.empty()) {
        auto it = std::find(soldiers.begin(), soldiers.end(), s);
        if (it != soldiers.end()) soldiers.erase(it);
        disbandIfEmpty();
    }
    postMemberRecord();
}

// The squad must be left before the formation. leaveSquad puts the team into the squad's
// formation, and leaveFormation then takes it out again; in the opposite order an inactive team
// would stay listed there.
bool Team::disbandIfEmpty() {
    if (!active || !soldiers.empty()) return false;
    if (parentSquad) leaveSquad(0, false);
    leaveFormation();
    setActive(false);
    return true;
}

void Team::leaveSquad(int32_t reason, bool silent) {
    Squad* p = parentSquad;
    if (!p) return;
    // Reason 0 keeps whatever reason was stored before, as when joinFormation or disbandIfEmpty
    // makes the team leave.
    if (reason != 0) detachReason = reason;
    timers[7].restart();
    // Cleared before joinFormation is called, because that method leaves the squad itself while
    // parentSquad is set and the two would call each other without end. The local p keeps the
    // squad reachable for the steps below.
    parentSquad = nullptr;
    if (!silent && p->formation) joinFormation(p->formation, false, p, false);
    // The team carries on with the squad's command state.
    command = p->command;
    holdFireFlag = p->holdFireFlag;
    ownDeployWeapon = p->ownDeployWeapon;
    ownVehicleFlag = p->ownVehicleFlag;
    ownStartDelay = p->ownStartDelay;
    // The squad is told last, after its command and flags have been copied, so the copies do not
    // depend on what the release changes in it.
    teamWorld().squadReleaseTeam(p, this);
    postSquadRecord();
}

void Team::leaveFormation() {
    if (!formation) return;
    teamWorld().formationRemoveMember(formation, this);
    formation = nullptr;
}

// The request is dropped without a word to the caller when the formation is null, is already the
// current one or belongs to another side. For a team whose squad is in formation A and which is
// asked to join B, the non-silent path enters A through leaveSquad, leaves it, and then enters B.
void Team::joinFormation(Formation* f, bool flag, Unit* after, bool silent) {
    TeamWorld& world = teamWorld();
    if (!f || f == formation || world.formationSide(f) != tag.side) return;
    leaveFormation();
    if (parentSquad) leaveSquad(0, silent);
    // Leaving the squad put the team into the squad's formation: unless that
    // is the one asked for, it leaves it again, so that it is listed in one
    // formation only.
    if (formation == f) return;
    leaveFormation();
    formation = f;
    // A silent join sets the team's own pointer only; the world is not asked to list the team.
    if (!silent) world.formationAddMember(f, this, flag, after);
    // Set once and kept through later moves, which is what lets addSoldier bring a revived team
    // back to it.
    if (!firstFormation) firstFormation = f;
}

bool Team::isFormationHeadquarters(bool needsSize) const {
    // A team in a squad is judged by the squad's formation, yet the headquarters is still compared
    // with the team itself. With needsSize the echelon must be 6 or higher.
    const Unit* owner = parentSquad ? static_cast<const Unit*>(parentSquad) : this;
    const Formation* f = owner->formation;
    if (!f) return false;
    const TeamWorld& world = teamWorld();
    if (world.formationHeadquarters(f) != this) return false;
    return !needsSize || world.formationEchelon(f) > kHeadquartersEchelon;
}

// Soldiers linked to another team are just dropped, while those linked to no team are joined
// again. The index stays put after an erase because the next soldier has moved into it, and the
// joins wait until the loop is over since they change the same list.
void Team::purgeForeignSoldiers() {
    std::vector<Soldier*> unlinked;
    for (size_t i = 0; i < soldiers.size();) {
        const Team* link = unitEnv().soldierFacts(soldiers[i]).team;
        if (link == this) {
            ++i;
            continue;
        }
        if (!link) unlinked.push_back(soldiers[i]);
        soldiers.erase(soldiers.begin() + std::ptrdiff_t(i));
    }
    // Joining appends the soldier again in member order.
    for (Soldier* s : unlinked) teamWorld().joinTeam(s, this, true);
}

// Attached means serving here now while the first team is another one or none. The output is
// cleared first, so earlier contents are lost.
void Team::collectAttachedSoldiers(std::vector<Soldier*>& out) const {
    out.clear();
    for (Soldier* s : soldiers) {
        const SoldierFacts f = unitEnv().soldierFacts(s);
        if (f.team == this && f.firstTeam != this) out.push_back(s);
    }
}

void Team::postSquadRecord() const {
    if (!unitEnv().journalRecording()) return;
    // The payload is a single 16-bit id, and 0 stands for no squad. leaveSquad clears the pointer
    // before posting, so its record carries that 0.
    MemoryStream payload(2);
    writeU16(payload, idToWire(parentSquad ? parentSquad->id : 0));
    unitEnv().postUnitRecord(kTeamSquadRecord, *this, payload);
}

void Team::postMemberRecord() const {
    if (!unitEnv().journalRecording()) return;
    std::vector<Soldier*> members;
    collectMembers(members, true);
    MemoryStream payload(16);
    writeSoldierIdList(members, payload);
    unitEnv().postUnitRecord(kTeamMemberRecord, *this, payload);
}

// The tests run in order and the first that holds decides. A team with a home squad fails at once,
// whatever the soldier's own roles are.
bool Team::checkSoldierRole(const Soldier* s) const {
    if (homeSquad) return false;
    const SoldierFacts f = unitEnv().soldierFacts(s);
    if (f.observerRole) return true;
    const UnitEnvironment& env = unitEnv();
    const bool computerControlled = tag.side != env.localSide() && env.playMode() < 2;
    if (contactClass() == kAmmunitionBearerClass && !computerControlled && (command.kind == 1 || command.kind == 2))
        return true;
    // Outside a squad, a soldier who is not a long-range observer gets a yes when some other
    // member is one. The observer himself does not pass by this test.
    if (!parentSquad && !f.longRangeObserver)
        for (Soldier* other : soldiers)
            if (other != s && unitEnv().soldierFacts(other).longRangeObserver) return true;
    return false;
}

// Both outputs are optional and start at 0. The level and the radio are found separately: the
// soldier reported is the one with the best level, while the radio value is the highest among all
// fit members, who may be someone else.
uint32_t Team::bestLinkLevel(bool secondColumn, uint64_t* outSoldierId, int32_t* outRadio, bool radioFlag) const {
    if (outSoldierId) *outSoldierId = 0;
    if (outRadio) *outRadio = 0;
    uint32_t best = 0;
    const bool headquarters = isFormationHeadquarters(false);
    const uint32_t column = secondColumn ? 1 : 0;
    for (Soldier* s : soldiers) {
        const SoldierFacts f = unitEnv().soldierFacts(s);
        if (!memberFit(f)) continue;
        uint32_t level = f.linkLevel[column];
        // The soldier in slot 0 can gain a higher level from his role than from his own facts, and
        // the role differs when the team is the headquarters of its formation.
        if (f.slot == 0 && soldierTypeFacts.roleLinkLevel)
            level = std::max(level, soldierTypeFacts.roleLinkLevel(headquarters ? kHeadquartersRole : kTeamLeaderRole,
                                                                   secondColumn));
        // The comparison is strict, so on equal levels the earlier soldier in member order is
        // kept.
        if (level > best) {
            best = level;
            if (outSoldierId) *outSoldierId = f.id;
        }
        if (outRadio) *outRadio = std::max(*outRadio, int32_t(f.radioClass[radioFlag ? 1 : 0]));
    }
    if (outRadio && vehicle)
        *outRadio = std::max(*outRadio, int32_t(teamWorld().vehicleRadioClass(vehicle, radioFlag)));
    const int32_t forceLink = teamWorld().forceLinkColumn(tag.force);
    // With a force link of 1 or more, levels up to 2 count as nothing and only 3 or higher
    // survives: a best of 2 returns 0, a best of 3 returns 3. The outputs are not reset, so they
    // can still name a soldier and a radio when the returned level is 0, as also happens with a
    // support asset.
    if (best <= 1 && forceLink > 0) best = 0;
    if (best == 2 && forceLink >= 1) best = 0;
    return supportAsset ? 0 : best;
}
