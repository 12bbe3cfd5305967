/*
 * Keeps the tree of formations and the units listed in each, and derives soldier counts, quality
 * and shock from it by recursion through the children. Questions about units, templates and the
 * clock go through one replaceable FormationQueries object. Changes to the structure make the sync
 * timer due, so that the new membership can be sent. Loading takes two steps: read collects ids,
 * and resolvePointers turns them into pointers once the objects they name are registered.
 */
#include "units/formation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/io/stream.h"
#include "core/math/random.h"
#include "units/unit.h"
#include "units/unit_environment.h"

// ---- Queries the battle answers ----

uint32_t FormationQueries::memberCount(Unit& unit) const {
    std::vector<Soldier*> soldiers;
    unit.collectMembers(soldiers, false);
    return uint32_t(soldiers.size());
}

Unit* FormationQueries::firstTeamOf(Unit& squad) const { return unitEnv().teamWithParent(&squad); }

uint32_t FormationQueries::templateEchelon(uint32_t) const { return 0; }

SupportAsset* FormationQueries::findSupportAsset(uint64_t id) const { return supportRegistry.find(id); }

uint64_t FormationQueries::supportAssetId(const SupportAsset* asset) const {
    const uint64_t id = supportRegistry.idOf(asset);
    return id == kNoId ? 0 : id;
}

namespace {
// Returns a reference to the function's own static pointer, so the installer writes the same slot
// that formationQueries reads, and the slot is initialised on first use whatever the start-up
// order.
const FormationQueries*& installedFormationQueries() {
    static const FormationQueries* queries = nullptr;
    return queries;
}

template <typename T>
void eraseFirst(std::vector<T*>& v, const T* x) {
    auto it = std::find(v.begin(), v.end(), x);
    if (it != v.end()) v.erase(it);
}

uint64_t unitIdOf(const Unit* u) { return u != nullptr ? static_cast<const IdHandle<Unit>&>(*u).id : 0; }

// kNoId is stored as 0, the value this format uses for no reference.
void writeId16(Stream& s, uint64_t id) { writeU16(s, id == kNoId ? 0 : idToWire(id)); }
bool readId16(Stream& s, uint64_t& id) {
    uint16_t w = 0;
    if (!readU16(s, w)) return false;
    id = idFromWire(w);
    return true;
}

// Counted id lists of the state and sync forms: each id takes two bytes.
bool readIdList(Stream& s, std::vector<uint64_t>& out) {
    uint16_t count = 0;
    // The count is checked against the bytes left before the list is resized, so a damaged count
    // cannot cause a large allocation: 500 ids need 1000 remaining bytes.
    if (!readU16(s, count) || uint32_t(count) * 2 > s.remaining()) return false;
    out.resize(count);
    for (uint64_t& id : out)
        if (!readId16(s, id)) return false;
    return true;
}
}  // namespace

void installFormationQueries(const FormationQueries* queries) { installedFormationQueries() = queries; }

// Installing null brings the defaults back, so callers never have to test for a missing object.
// The installed object is held by pointer only and must outlive its use.
const FormationQueries& formationQueries() {
    static const FormationQueries defaults;
    const FormationQueries* q = installedFormationQueries();
    return q != nullptr ? *q : defaults;
}

// ---- Construction ----

Formation::Formation(uint32_t side, uint32_t nation, uint32_t branch, uint32_t row, int32_t num,
                     const std::string& ownName, uint8_t secondNumber, bool noHq)
    : IdHandle<Formation>(formationRegistry), templateRow(row), number(num), noHeadquarters(noHq ? 1 : 0) {
    tag.side = side;
    tag.force = nation;
    tag.branch = branch;
    tag.formationA = 0;
    tag.formationB = secondNumber;
    tag.soldierId = 0;
    if (!ownName.empty()) name = ownName;
    issue(this);
    armTimer();
}

Formation::~Formation() = default;

void Formation::armTimer() {
    const uint32_t now = formationQueries().nowMs();
    timer.enabled = true;
    timer.period = kSyncPeriodMs;
    timer.rate = 1.0f;
    // A random phase keeps the formations of a side from all sending at once.
    const uint32_t phase = uint32_t(std::trunc(float(battleRand()) * 0x1p-31f * float(kSyncPeriodMs)));
    // The phase is capped at the current time so that the unsigned start cannot wrap below zero.
    // At now 10000 with phase 45000 the start becomes 0 and the timer is due at 60000.
    timer.start = now - std::min(phase, now);
    timer.due = timer.start + timer.period;
}

void Formation::makeTimerDue() { timer.due = formationQueries().nowMs(); }

bool Formation::timerCameDue() {
    const uint32_t now = formationQueries().nowMs();
    if (!timer.enabled || timer.period == 0 || now < timer.due) return false;
    // The next period counts from the due time, not from now, so late polling adds no drift: due
    // at 60000 and polled at 60500, it is next due at 120000. After a long gap, successive calls
    // return true until the timer has caught up.
    timer.start = timer.due;
    timer.due = timer.start + (timer.rate == 1.0f ? timer.period : uint32_t(float(timer.period) / timer.rate + 0.0001f));
    return true;
}

// ---- Structure ----

void Formation::addMember(Unit& unit, bool addStrength, Unit* afterUnit) {
    // A repeated add stops here, before its soldiers could be counted into strength twice. The
    // unit's own formation pointer is not set by this method; pruneMembers relies on it, so the
    // caller has to keep it in step.
    if (isMember(unit)) return;
    // The first unit to join an empty formation becomes its headquarters, unless the formation is
    // marked as having none.
    if (!noHeadquarters && headquartersUnit == nullptr && members.empty()) headquartersUnit = &unit;
    // An afterUnit that is not a member gives end(), the same as passing none, and the unit is
    // then appended.
    auto after = afterUnit != nullptr ? std::find(members.begin(), members.end(), afterUnit) : members.end();
    if (after != members.end()) members.insert(after + 1, &unit);
    else members.push_back(&unit);
    if (addStrength) strength += int32_t(formationQueries().memberCount(unit));
    makeTimerDue();
}

// Only the list changes here; strength and headquartersUnit keep their values.
void Formation::removeMember(Unit& unit) {
    eraseFirst(members, &unit);
    makeTimerDue();
}

void Formation::pruneMembers() {
    const size_t before = members.size();
    // Null entries go as well. The timer is touched only if something was dropped, so a pass over
    // a consistent list causes no extra sync.
    std::erase_if(members, [this](const Unit* u) { return !u || u->formation != this; });
    if (members.size() != before) makeTimerDue();
}

bool Formation::isMember(const Unit& unit) const {
    return std::find(members.begin(), members.end(), &unit) != members.end();
}

bool Formation::isChild(const Formation& f) const {
    return std::find(children.begin(), children.end(), &f) != children.end();
}

// Sets both ends of the link, this parent pointer and the parent's child list. Detaching comes
// first because it needs the old parent pointer to leave that parent's list. The old parent's
// strength is not reduced.
void Formation::setParent(Formation& newParent, bool addStrength) {
    if (&newParent == parent || newParent.tag.side != tag.side || &newParent == this) return;
    detachFromParent();
    parent = &newParent;
    newParent.children.push_back(this);
    if (addStrength) newParent.strength += strength;
    makeTimerDue();
    newParent.makeTimerDue();
}

void Formation::detachFromParent() {
    if (parent == nullptr) return;
    parent->removeChild(*this);
    parent = nullptr;
    makeTimerDue();
}

// Fills only this side of the link: the child's parent pointer is left to the caller, and
// duplicates are not checked. Use setParent to link both ends.
void Formation::addChild(Formation& child, bool addStrength) {
    children.push_back(&child);
    if (addStrength) strength += child.strength;
    makeTimerDue();
}

void Formation::removeChild(Formation& child) {
    eraseFirst(children, &child);
    makeTimerDue();
}

void Formation::addSupportAsset(SupportAsset& asset) {
    supportAssets.push_back(&asset);
    makeTimerDue();
}

// ---- Queries ----

uint32_t Formation::echelon() const { return formationQueries().templateEchelon(templateRow); }

Unit* Formation::headquartersEntity() const {
    if (headquartersUnit == nullptr) return nullptr;
    // A squad is represented by its first team, so callers get the team where the headquarters is
    // a squad, or null if no team is found.
    if (headquartersUnit->isSquad) return formationQueries().firstTeamOf(*headquartersUnit);
    return headquartersUnit;
}

Unit* Formation::parentHeadquartersEntity() const { return parent != nullptr ? parent->headquartersEntity() : nullptr; }

uint32_t Formation::totalMemberCount() const {
    uint32_t n = 0;
    for (Unit* u : members) n += formationQueries().memberCount(*u);
    for (const Formation* c : children) n += c->totalMemberCount();
    return n;
}

void Formation::collectAllMembers(std::vector<Unit*>& out) const {
    out.insert(out.end(), members.begin(), members.end());
    for (const Formation* c : children) c->collectAllMembers(out);
}

// Sums each value weighted by soldiers and divides once at the end. Ten soldiers at level 2 and
// thirty at level 3 give 110 / 40 = 2.75, which rounds to 3. A child enters with its already
// rounded levels, weighted by the count it returns.
uint32_t Formation::averageQuality(Quality& out) const {
    const FormationQueries& q = formationQueries();
    double n = 0, s1 = 0, s2 = 0, s3 = 0, f = 0;
    for (Unit* u : members) {
        const double m = q.memberCount(*u);
        const int32_t level = q.rosterLevel(*u);
        n += m;
        s1 += m * q.meanSoldierLevel(*u);
        s2 += m * q.thresholdLevel(*u);
        // Roster level 6 counts as 3 in the mean, so it does not pull the result above the
        // ordinary levels.
        s3 += m * (level == 6 ? 3 : level);
        f += m * q.percentValue(*u);
    }
    for (const Formation* c : children) {
        Quality cq;
        const double m = c->averageQuality(cq);
        n += m;
        s1 += m * cq.level1;
        s2 += m * cq.level2;
        s3 += m * cq.level3;
        f += m * cq.value;
    }
    // The divisor is at least 1, so a formation without soldiers yields zeros instead of dividing
    // by zero.
    const double d = std::max(1.0, n);
    out.level1 = std::clamp(int32_t(s1 / d + 0.5), 0, 5);
    out.level2 = std::clamp(int32_t(s2 / d + 0.5), 0, 5);
    out.level3 = std::clamp(int32_t(s3 / d + 0.5), 0, 5);
    out.value = float(std::clamp(f / d, 0.0, 100.0));
    return uint32_t(n);
}

// ---- Behaviour ----

int32_t Formation::shockValueByEchelon(uint32_t e) {
    switch (e) {
        case 4: case 6: return 40;
        case 7: return 5;
        case 8: return 1;
        default: return 0;
    }
}

// Climbs to the parent first, then applies this level's own value downwards. With echelon 6 under
// 7, a casualty gives 40 to the other units of its formation and 5 to the rest of the parent's.
// Passing this as the excluded child keeps the parent's 5 off units that already take the 40. A
// level whose value is 0 also ends the climb.
void Formation::spreadShock(Unit* excludedUnit, const Formation* excludedChild) {
    const int32_t value = shockValueByEchelon(echelon());
    if (value == 0) return;  // only platoons, support groups, companies and battalions pass a shock on
    if (parent != nullptr) parent->spreadShock(nullptr, this);
    applyShock(value, excludedUnit, excludedChild);
}

void Formation::applyShock(int32_t value, Unit* excludedUnit, const Formation* excludedChild) {
    for (Unit* u : members)
        if (u != excludedUnit) formationQueries().applyShock(*u, value);
    // The exclusions hold for the starting level only; everything below a child that is not
    // excluded takes the full value.
    for (Formation* c : children)
        if (c != excludedChild) c->applyShock(value, nullptr, nullptr);
}

void Formation::periodicStep() {
    if (headquartersUnit != nullptr && !headquartersUnit->isSquad) headquartersUnit = headquartersUnit->squadOrSelf();
}

// ---- Streams ----

void Formation::write(Stream& s) const {
    tag.write(s);
    writeU8(s, name ? 1 : 0);
    if (name) s.writeString(*name);
    writeId16(s, id);
    writeU16(s, uint16_t(formationQueries().templateIdOfRow(templateRow)));
    writeU8(s, uint8_t(number));
    writeU8(s, noHeadquarters);
    writeU16(s, uint16_t(strength));
    writeU32(s, parent != nullptr && parent->id != kNoId ? uint32_t(parent->id) : 0u);
    writeU32(s, uint32_t(unitIdOf(headquartersUnit) == kNoId ? 0 : unitIdOf(headquartersUnit)));
    writeU16(s, uint16_t(members.size()));
    for (const Unit* u : members) writeId16(s, unitIdOf(u));
    writeU16(s, uint16_t(children.size()));
    for (const Formation* c : children) writeId16(s, c->id);
    writeU16(s, uint16_t(supportAssets.size()));
    for (const SupportAsset* a : supportAssets) writeId16(s, formationQueries().supportAssetId(a));
}

std::unique_ptr<Formation> Formation::read(Stream& s, uint32_t dataVersion, bool armTimer) {
    std::unique_ptr<Formation> f(new Formation());
    uint8_t hasName = 0;
    uint64_t ownId = 0;
    uint16_t templateId = 0, strength = 0;
    uint8_t number = 0, noHq = 0;
    uint32_t parentId = 0, hqId = 0;
    if (!f->tag.read(s, dataVersion) || !readU8(s, hasName)) return nullptr;
    if (hasName) {
        std::string n;
        if (!s.readString(n)) return nullptr;
        if (!n.empty()) f->name = n;
    }
    if (!readId16(s, ownId) || !readU16(s, templateId) || !readU8(s, number) || !readU8(s, noHq) ||
        !readU16(s, strength) || !readU32(s, parentId) || !readU32(s, hqId))
        return nullptr;
    // The stored id is taken over rather than a new one issued, because other records refer to
    // this formation by it.
    f->adopt(ownId, f.get());
    f->templateRow = formationQueries().templateRowOfId(templateId);
    // The signed casts here and on strength restore negative values: -1 is written as 255 and
    // comes back as -1.
    f->number = int8_t(number);
    f->noHeadquarters = noHq != 0 ? 1 : 0;
    f->strength = int16_t(strength);
    f->storedParent = parentId;
    f->storedHeadquarters = hqId;
    if (!readIdList(s, f->storedMembers) || !readIdList(s, f->storedChildren) || !readIdList(s, f->storedAssets))
        return nullptr;
    if (armTimer) f->armTimer();
    return f;
}

// Call this after all formations and units have been read, since an id not yet registered is
// dropped. The stored lists are kept, so a later call would rebuild the members and children from
// the loaded state and discard changes made since.
void Formation::resolvePointers() {
    parent = formationRegistry.find(storedParent);
    headquartersUnit = unitRegistry.find(storedHeadquarters);
    members.clear();
    for (uint64_t id : storedMembers)
        if (Unit* u = unitRegistry.find(id)) members.push_back(u);
    children.clear();
    for (uint64_t id : storedChildren)
        if (Formation* c = formationRegistry.find(id)) children.push_back(c);
    resolveSupportAssets();
}

void Formation::resolveSupportAssets() {
    supportAssets.clear();
    for (uint64_t id : storedAssets)
        if (SupportAsset* a = formationQueries().findSupportAsset(id)) supportAssets.push_back(a);
}

// The id goes first because applyFormationSync consumes it to find the formation; readSync then
// starts at the headquarters id.
void Formation::writeSync(Stream& s) const {
    writeId16(s, id);
    writeId16(s, unitIdOf(headquartersUnit));
    writeU16(s, uint16_t(members.size()));
    for (const Unit* u : members) writeId16(s, unitIdOf(u));
}

bool Formation::readSync(Stream& s) {
    uint64_t hq = 0;
    std::vector<uint64_t> ids;
    // The whole block is parsed before anything is assigned, so a short block leaves headquarters
    // and members unchanged.
    if (!readId16(s, hq) || !readIdList(s, ids)) return false;
    headquartersUnit = unitRegistry.find(hq);
    members.clear();
    for (uint64_t id : ids)
        if (Unit* u = unitRegistry.find(id)) members.push_back(u);
    return true;
}

bool applyFormationSync(Stream& s, uint32_t senderSide) {
    uint64_t id = 0;
    if (!readId16(s, id)) return false;
    Formation* f = formationRegistry.find(id);
    // A peer may only set the membership of its own side's formations.
    if (f == nullptr || f->tag.side != senderSide) return false;
    return f->readSync(s);
}
