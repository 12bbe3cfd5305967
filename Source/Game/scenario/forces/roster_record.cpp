/*
 * Keeps roster records as trees, copies, queries and edits them, and turns them into a bit-packed
 * stream and back. A parent owns its children while each child points back at its parent, and a
 * record that has an id is also listed in one shared registry until it is destroyed. Reading goes
 * down recursively: a list reads its records, and each record reads its fields and then its own
 * child list, with a data version choosing the layout. Writing knows a single layout, so each
 * change to it needs a matching change in the reader.
 */
#include "scenario/forces/roster_record.h"

#include <algorithm>

#include "core/io/stream.h"
#include "scenario/content_modules.h"
#include "scenario/force_table.h"
#include "scenario/forces/element_sources.h"
#include "scenario/forces/organisation_tables.h"
#include "scenario/forces/template_availability.h"
#include "units/force_member.h"
#include "units/tables/squad_types.h"
#include "units/tables/team_types.h"

// ---- Records and their trees ----

RosterRecord::RosterRecord(const RosterRecord& source, RosterRecord* parentRecord) {
    // The order matters: nation and branch are settled before the children are copied, because a
    // child copy without a branch takes both from this record.
    assignFields(source);
    parent = parentRecord;
    linkId = 0;
    if (branch == 0 && parent != nullptr) {
        nation = parent->nation;
        branch = parent->branch;
    }
    selected = 0;
    appendChildCopies(source);
}

// Destroying a tree takes its registered ids out of the registry, so no lookup returns a record
// that is gone.
RosterRecord::~RosterRecord() {
    children.clear();
    if (id != kUnregisteredRecordId) RosterRecordRegistry::instance().remove(id, *this);
}

// A new field has to be added here too, or copies lose it. The link fields and `selected` are not
// copied. `createdEntity` is copied as a bare pointer, so source and copy name the same entity
// until it is cleared.
void RosterRecord::assignFields(const RosterRecord& s) {
    kind = s.kind, typeRow = s.typeRow, nation = s.nation, branch = s.branch;
    crewTeam = s.crewTeam, crewFamily = s.crewFamily, crewAdjustment = s.crewAdjustment;
    leaderRank = s.leaderRank, number = s.number, vehicleFlag = s.vehicleFlag, markFlag = s.markFlag;
    quality = s.quality, placement = s.placement, seed = s.seed, setupSeed = s.setupSeed, newFlag = s.newFlag;
    setupOrderCount = s.setupOrderCount, setupOrders = s.setupOrders, groupBytes = s.groupBytes;
    name = s.name, createdEntity = s.createdEntity, removed = s.removed, optionLabel = s.optionLabel;
    rarityLevel = s.rarityLevel, labelFromTable = s.labelFromTable, optionGroups = s.optionGroups;
}

// Adds to the children already present. The source must not be this record itself, since growing
// the list would invalidate the loop over it.
void RosterRecord::appendChildCopies(const RosterRecord& source) {
    for (const auto& c : source.children) children.push_back(std::make_unique<RosterRecord>(*c, this));
}

void RosterRecord::setNationAndBranch(uint32_t n, uint32_t b) {
    nation = n, branch = b;
    for (auto& c : children) c->setNationAndBranch(n, b);
}

RosterRecord& RosterRecord::root() {
    RosterRecord* r = this;
    while (r->parent != nullptr) r = r->parent;
    return *r;
}

bool RosterRecord::isFormation() const { return kind == kElementFormation; }

// Looks at direct children only; the leaf test is about a child's own list, so a child whose
// children are all removed still does not count as a leaf.
uint32_t RosterRecord::countActiveChildren(bool leavesOnly) const {
    uint32_t n = 0;
    for (const auto& c : children) n += (!c->removed && (!leavesOnly || c->isLeaf())) ? 1 : 0;
    return n;
}

bool RosterRecord::updateRemovedFromChildren() {
    // A leaf is the source of truth: its own flag is reported and left unchanged.
    if (children.empty()) return removed == 0;
    bool anyActive = false;
    // The recursive call stands on the left of the `||` so that it runs for every child. The other
    // way round, the first active child would stop the later subtrees from being updated.
    for (auto& c : children) anyActive = c->updateRemovedFromChildren() || anyActive;
    removed = anyActive ? 0 : 1;
    return anyActive;
}

void RosterRecord::setRemovedTree(bool active) {
    removed = active ? 0 : 1;
    for (auto& c : children) c->setRemovedTree(active);
}

int32_t RosterRecord::groupByte(uint32_t index) const {
    if (removed || index > 2) return 0;
    if (children.empty()) return groupBytes[index];
    // -2 means no active child seen yet. It cannot clash with a byte (0 to 255) or with the -1 for
    // mixed values. Children giving 1 and 1 yield 1, children giving 1 and 2 yield -1, and a
    // record whose children are all removed yields 0.
    int32_t common = -2;
    for (const auto& c : children) {
        if (c->removed) continue;
        const int32_t v = c->groupByte(index);
        if (common == -2) common = v;
        else if (common != v) return -1;
    }
    return common == -2 ? 0 : common;
}

void RosterRecord::setLeafFlag(uint8_t value, uint32_t index) {
    if (index > 2) return;
    if (children.empty()) {
        const bool obstacle = kind == kElementMinefield || kind == kElementIed || kind == kElementFortification;
        if (!(index == 0 && obstacle)) groupBytes[index] = value;
        return;
    }
    for (auto& c : children) c->setLeafFlag(value, index);
}

// The pointers are borrowed from the tree and hold only as long as no record in it is destroyed.
void RosterRecord::collectTree(std::vector<RosterRecord*>& out) {
    out.push_back(this);
    for (auto& c : children) c->collectTree(out);
}

bool RosterRecord::hasActiveLeaf() const {
    for (const auto& c : children) {
        // A removed child hides its whole subtree, even when records further down are not marked
        // removed. Called on a leaf, the method returns false, as the record itself is not
        // examined.
        if (c->removed) continue;
        if (c->isLeaf() || c->hasActiveLeaf()) return true;
    }
    return false;
}

void RosterRecord::clearCreatedEntities() {
    createdEntity = nullptr;
    for (auto& c : children) c->clearCreatedEntities();
}

// Depth-first, the record before its children; removed records are not skipped.
RosterRecord* RosterRecord::findFirstSelected() {
    if (selected) return this;
    for (auto& c : children)
        if (RosterRecord* r = c->findFirstSelected()) return r;
    return nullptr;
}

bool RosterRecord::isExpandableFormation() const {
    // The kind is tested before the template lookup because `typeRow` indexes a different table
    // for each kind. The check for children must likewise come before `front()`.
    return kind == kElementFormation && !removed && formationTemplate(typeRow).echelon >= 5 && !children.empty() &&
           !children.front()->removed;
}

RosterRecord* RosterRecord::findFirstExpandableFormation() {
    // A removed record ends the search for its whole branch.
    if (removed) return nullptr;
    if (isExpandableFormation()) return this;
    for (auto& c : children)
        if (RosterRecord* r = c->findFirstExpandableFormation()) return r;
    return nullptr;
}

RosterRecord* RosterRecord::findTemplate(uint32_t templateRow) {
    if (kind == kElementFormation && typeRow == templateRow) return this;
    for (auto& c : children)
        if (RosterRecord* r = c->findTemplate(templateRow)) return r;
    return nullptr;
}

// Direct children only, and removed ones count as well.
bool RosterRecord::hasFormationChild(uint32_t templateRow) const {
    for (const auto& c : children)
        if (c->kind == kElementFormation && c->typeRow == templateRow) return true;
    return false;
}

bool RosterRecord::hasGrandchildren() const {
    for (const auto& c : children)
        if (!c->children.empty()) return true;
    return false;
}

bool RosterRecord::hasChildWithRemovedHead() const {
    for (const auto& c : children)
        if (!c->removed && !c->children.empty() && c->children.front()->removed) return true;
    return false;
}

bool RosterRecord::anyLeafHasGroupByte(uint8_t value, uint32_t index) const {
    if (index > 2) return false;
    if (children.empty()) return groupBytes[index] == value;
    for (const auto& c : children)
        if (c->anyLeafHasGroupByte(value, index)) return true;
    return false;
}

uint32_t RosterRecord::countOptionGroupUses(uint32_t groupRow) const {
    // A record adds at most 1, even if its list names the group twice.
    uint32_t n = std::count(optionGroups.begin(), optionGroups.end(), groupRow) != 0 ? 1 : 0;
    for (const auto& c : children) n += c->countOptionGroupUses(groupRow);
    return n;
}

void RosterRecord::setRarityLevel(int32_t level, int32_t typeLevelOnDate) {
    rarityLevel = level;
    // A level of 6 for a type at level 4 on the date becomes 4. Formations and option groups keep
    // the level given.
    if (kind != kElementFormation && kind != kElementOptionGroup) rarityLevel = std::min(rarityLevel, typeLevelOnDate);
}

void collectOptionChoices(const RosterRecord& r, uint32_t groupRow, std::vector<OptionChoice>& out) {
    // With a list of groups 12 and 30, asking for 12 offers group 30, and asking for 30 offers the
    // record's own type. Removed records contribute too, and equal choices are not merged.
    auto it = std::find(r.optionGroups.begin(), r.optionGroups.end(), groupRow);
    if (it != r.optionGroups.end()) {
        OptionChoice c;
        if (it + 1 != r.optionGroups.end()) {
            c.kind = kElementOptionGroup;
            c.row = *(it + 1);
        } else {
            c.kind = r.kind;
            c.row = r.typeRow;
            c.crewValue = r.crewAdjustment;
        }
        out.push_back(c);
    }
    for (const auto& child : r.children) collectOptionChoices(*child, groupRow, out);
}

// ---- Registry ----

RosterRecordRegistry& RosterRecordRegistry::instance() {
    static RosterRecordRegistry registry;
    return registry;
}

RosterRecord* RosterRecordRegistry::find(uint64_t id) const {
    auto it = records_.find(id);
    return it == records_.end() ? nullptr : it->second;
}

bool RosterRecordRegistry::enter(uint64_t id, RosterRecord& record) {
    // Id 0 is what the writer stores for an unregistered record, so it must never become a key.
    if (id == 0 || id == kUnregisteredRecordId) return false;
    // `emplace` leaves an existing entry alone, so the first record to claim an id keeps it.
    return records_.emplace(id, &record).second;
}

void RosterRecordRegistry::remove(uint64_t id, const RosterRecord& record) {
    auto it = records_.find(id);
    // The pointer is compared as well as the id: after a reset the same id may belong to another
    // record, and destroying the old one must not remove the new entry.
    if (it != records_.end() && it->second == &record) records_.erase(it);
}

uint64_t RosterRecordRegistry::nextId() { return counter_++; }

void RosterRecordRegistry::raiseCounterPast(uint64_t id) {
    // With the counter at 5, id 9 moves it to 10 and id 3 leaves it at 5, so new ids do not repeat
    // those already read.
    if (counter_ <= id) counter_ = id + 1;
}

// Records still alive keep their ids but can no longer be found by them.
void RosterRecordRegistry::reset(uint64_t first) {
    records_.clear();
    counter_ = first;
}

// ---- File form ----

namespace {

// Indexed by branch row, giving the code in the stream: row 4 is stored as 6. Rows and codes
// overlap in range, so mixing them up goes unnoticed.
constexpr std::array<uint32_t, 10> kBranchCodeOfBranch = {0, 15, 1, 16, 6, 17, 5, 10, 11, 12};
// Kinds whose records have no place on the map.
bool rosterKindIsPlaced(uint32_t kind) {
    // True for kinds that do have a place. Reader and writer both use this to decide whether a
    // set-up seed and placement are in the stream, so a change here shifts all bytes that follow.
    return kind != kElementFormation && kind != kElementArtillery && kind != kElementAircraft;
}
// Vehicle rows from here on are not purchasable.
constexpr uint32_t kRosterVehicleRows = 272;
// Deeper trees or longer lists than any force holds are damaged data.
constexpr int32_t kRosterDepthLimit = 16;
// Counts the records of the whole read, across all nesting levels.
constexpr uint32_t kRosterRecordLimit = 20000;
// The fewest bytes a record takes: id, 7 bytes of bits, type id, seed, link id, child count.
constexpr uint32_t kSmallestRecordBytes = 4 + 7 + 2 + 4 + 4 + 4;

// Takes 17 bytes: 4 bits in one flushed byte, then four 4-byte values.
void writePlacement(Stream& s, const RosterPlacement& p) {
    s.writeBits(p.mode & 3u, 2);
    s.writeBits(p.holdFire ? 1 : 0, 1);
    s.writeBits(p.orderFlag ? 1 : 0, 1);
    s.flushBits(1);
    writeU32(s, p.auxA);
    writeF32(s, p.x);
    writeF32(s, p.y);
    writeU32(s, p.auxB);
}

bool readPlacement(Stream& s, RosterPlacement& p) {
    if (!s.loadBits(1)) return false;
    p.mode = s.readBits(2);
    p.holdFire = uint8_t(s.readBits(1));
    p.orderFlag = uint8_t(s.readBits(1));
    return readU32(s, p.auxA) && readF32(s, p.x) && readF32(s, p.y) && readU32(s, p.auxB);
}

// Streams hold ids where a table has them, so reordering such a table does not change the meaning
// of stored data. The type switch in `readRecord` is the inverse and must cover the same kinds.
uint32_t typeIdOfRow(uint32_t kind, uint32_t row) {
    switch (kind) {
        case kElementFormation: return templateIdOfRow(row);
        case kElementOptionGroup: return optionGroupIdOfRow(row);
        case kElementSquad: return squadTypeRow(row).typeId;
        case kElementTeam: return uint32_t(teamTypeIdOfRow(row));
        default: return row;  // vehicles, obstacles and support store their rows
    }
}

// Keeps the low 16 bits; the reader restores the sign, so -3 travels as 65533 and comes back as
// -3.
void writeI16(Stream& s, int32_t v) { writeU16(s, uint16_t(int16_t(v))); }
bool readI16(Stream& s, int32_t& v) {
    uint16_t u = 0;
    if (!readU16(s, u)) return false;
    v = int16_t(u);
    return true;
}

struct RosterReader {
    Stream& s;
    int32_t version;
    uint32_t records = 0;
    RosterReadResult result;

    bool fail(RosterReadError e, std::string message) {
        // Only the first failure is kept. The return value is false so that callers can report and
        // leave in one statement.
        if (result.ok()) result = RosterReadResult{e, std::move(message)};
        return false;
    }
    bool shortData() { return fail(RosterReadError::ShortData, "the force roster is cut short"); }
    bool readRecord(RosterRecord& r, RosterRecord* parent, int32_t depth);
    bool readList(std::vector<std::unique_ptr<RosterRecord>>& out, RosterRecord* parent, int32_t depth);
};

// Walks the subtree with its own stack and gathers the module codes of formations and vehicles.
// The alternative flag changes only which code a formation asks for.
bool modulesInstalledFor(const RosterRecord& r, bool useAlternative) {
    ModuleRequirements req;
    std::vector<const RosterRecord*> stack{&r};
    while (!stack.empty()) {
        const RosterRecord* x = stack.back();
        stack.pop_back();
        if (x->kind == kElementFormation)
            req.addCode(uint8_t(templateListModuleCode(x->typeRow, int32_t(x->nation), int32_t(x->branch), useAlternative)));
        else if (x->kind == kElementVehicle)
            req.addCode(uint8_t(defaultElementSource().vehicleModuleCode(x->typeRow)));
        for (const auto& c : x->children) stack.push_back(c.get());
    }
    // Applies only when the template is the top record of the tested subtree, not when it lies
    // deeper.
    if (r.kind == kElementFormation && r.typeRow == kModuleTwoTemplateRow) req.addCode(2);
    return req.firstMissing() == 0;
}

bool RosterReader::readList(std::vector<std::unique_ptr<RosterRecord>>& out, RosterRecord* parent, int32_t depth) {
    uint32_t count = 0;
    if (!readU32(s, count)) return shortData();
    // The top list has depth 0 and a record reads its child list one deeper, even an empty one.
    // Records can therefore sit at depths 0 to 15.
    if (depth > kRosterDepthLimit) return fail(RosterReadError::TooManyRecords, "the force roster nests too deep");
    // A record takes at least 25 bytes, so 100 remaining bytes allow a count of 4. This bound is
    // tested first, which keeps the sum on the right from overflowing on a huge count.
    if (count > s.remaining() / kSmallestRecordBytes || records + count > kRosterRecordLimit)
        return fail(RosterReadError::TooManyRecords, "the force roster counts more records than it holds");
    for (uint32_t i = 0; i < count; ++i) {
        auto r = std::make_unique<RosterRecord>();
        if (!readRecord(*r, parent, depth)) return false;
        // The record is read in full before it is judged, so the stream already stands at the next
        // one. Either code set is enough to keep it. Its children were filtered the same way
        // earlier, so it is judged by those that remain; dropping it also frees its registered
        // ids.
        if (!modulesInstalledFor(*r, false) && !modulesInstalledFor(*r, true)) continue;  // content not installed
        out.push_back(std::move(r));
    }
    return true;
}

// Fields must be taken in exactly the order `writeRosterRecord` puts them, and each version test
// says which layouts contain a field. A field no longer used is still read to keep the position.
bool RosterReader::readRecord(RosterRecord& r, RosterRecord* parent, int32_t depth) {
    const int32_t V = version;
    ++records;
    r.createdEntity = nullptr;
    r.parent = parent;
    uint32_t storedId = 0;
    if (!readU32(s, storedId)) return shortData();
    // The bits add up to 51 at most before version 75 (7 bytes), 60 and later 64 before 127 (8
    // bytes), and 67 from then on (9 bytes).
    if (!s.loadBits(V < 75 ? 7 : V < 127 ? 8 : 9)) return shortData();
    r.removed = uint8_t(s.readBits(1));
    r.vehicleFlag = uint8_t(s.readBits(1));
    r.markFlag = uint8_t(s.readBits(1));
    const bool hasName = s.readBits(1) != 0;
    const bool hasCrew = s.readBits(1) != 0;
    r.kind = s.readBits(4);
    // Refused at once, because the kind decides which fields follow.
    if (!isElementKind(r.kind))
        return fail(RosterReadError::UnknownKind, "the force roster holds an element of unknown kind " + std::to_string(r.kind));
    r.number = int32_t(s.readBits(V < 21 ? 4 : 5));
    r.setupOrderCount = int32_t(s.readBits(2));
    QualityBlock& q = r.quality;
    q.experience = int32_t(s.readBits(3));
    q.motivation = int32_t(s.readBits(3));
    q.equipmentQuality = int32_t(s.readBits(3));
    q.fitness = int32_t(s.readBits(2));
    // Stored with 2 added, so -2 to +2 travel as 0 to 4.
    q.leadership = int32_t(s.readBits(3)) - 2;
    q.headcount = int32_t(s.readBits(3));
    q.supply = int32_t(s.readBits(3));
    // From version 127 these two bits are only stepped over; a 3-bit field further on carries the
    // value.
    const uint32_t oldVehicleState = s.readBits(2);
    if (V < 127) q.vehicleState = int32_t(oldVehicleState);
    r.labelFromTable = uint8_t(s.readBits(1));
    r.newFlag = uint8_t(s.readBits(1));
    const uint32_t branchBits = s.readBits(5);
    // Before version 106 the bits are the branch row itself, and values above 9 become 6.
    r.branch = V >= 106 ? rosterBranchOfCode(branchBits) : (branchBits <= 9 ? branchBits : 6);
    r.groupBytes[0] = uint8_t(s.readBits(3));
    r.groupBytes[1] = uint8_t(s.readBits(3));
    // The field changed its use: group byte 2 before version 114, leader rank from 131, where 1
    // means rank 3 and 0 none. In between it is read and ignored.
    const uint32_t fourth = s.readBits(V < 108 ? 3 : 4);
    if (V < 114) r.groupBytes[2] = uint8_t(fourth);
    r.leaderRank = (V >= 131 && fourth > 0) ? int32_t(fourth) + 2 : 0;
    r.rarityLevel = 7;
    if (V >= 75) {
        r.nation = uint32_t(forceRowFromFile(int32_t(s.readBits(5)), V));
        r.rarityLevel = std::min(int32_t(s.readBits(4)), 7);
        if (V >= 127) q.vehicleState = int32_t(s.readBits(3));
        if (V >= 114) {
            uint8_t b = 0;
            if (!readU8(s, b)) return shortData();
            r.groupBytes[2] = b;
        }
    }
    uint16_t typeId = 0;
    if (!readU16(s, typeId)) return shortData();
    q.uniformVariant = 0;
    if (V >= 116) {
        uint8_t uniform = 0;
        if (!readU8(s, uniform)) return shortData();
        q.uniformVariant = uniform;
    }
    switch (r.kind) {
        case kElementFormation:
            // The row is turned back into an id to see whether the lookup really found it. An
            // unknown template stops the whole read.
            r.typeRow = templateRowOfId(typeId);
            if (typeId == 0 || templateIdOfRow(r.typeRow) != typeId)
                return fail(RosterReadError::UnknownTemplate,
                            "the force roster names formation template " + std::to_string(typeId) +
                                ", which this game does not know");
            break;
        case kElementOptionGroup: r.typeRow = optionGroupRowOfId(typeId); break;
        // Unlike an unknown template, a row of 272 or more does not stop the read but becomes row
        // 1.
        case kElementVehicle: r.typeRow = typeId < kRosterVehicleRows ? typeId : 1; break;
        case kElementSquad: r.typeRow = squadTypeRowOfId(typeId); break;
        case kElementTeam: r.typeRow = teamTypeRowOfId(int32_t(typeId)); break;
        default: r.typeRow = typeId; break;
    }
    if (hasCrew) {
        uint16_t crewId = 0;
        if (!readU16(s, crewId)) return shortData();
        r.crewTeam = teamTypeRowOfId(int32_t(crewId));
    }
    if (hasName) {
        if (!s.readString(r.name)) return shortData();
        // The name is read before it is discarded, since its bytes must be consumed either way.
        if (V < 58 && (r.kind == kElementVehicle || r.kind == kElementSquad || r.kind == kElementTeam)) r.name.clear();
    }
    if (r.kind == kElementOptionGroup) {
        if (V >= 99 && !readI16(s, r.crewFamily)) return shortData();
        if (V >= 107 && !readI16(s, r.crewAdjustment)) return shortData();
    }
    if (!readU32(s, r.seed)) return shortData();
    if (rosterKindIsPlaced(r.kind) && (!readU32(s, r.setupSeed) || !readPlacement(s, r.placement))) return shortData();
    // The count came from 2 bits, so it is at most 3 and fits the array.
    for (int32_t i = 0; i < r.setupOrderCount; ++i) {
        SetupOrder& o = r.setupOrders[size_t(i)];
        if (!readU8(s, o.code) || !readPlacement(s, o.placement)) return shortData();
    }
    r.optionLabel = 0;
    if (V >= 76 && V <= 86) {
        if (!readI16(s, r.optionLabel)) return shortData();
        if (V == 86) r.optionLabel = renumberVersion86Label(r.optionLabel);
    }
    r.selected = 0;
    r.optionGroups.clear();
    if (V >= 73) {
        uint8_t count = 0;
        if (!readU8(s, count)) return shortData();
        bool ended = false;
        for (uint32_t i = 0; i < count; ++i) {
            uint16_t groupId = 0;
            if (!readU16(s, groupId)) return shortData();
            // After an unknown group the remaining ids are still read, so that the link id after
            // them is found at the right place.
            if (ended) continue;
            const uint32_t row = optionGroupRowOfId(groupId);
            if (row == 0 || optionGroupIdOfRow(row) != groupId) {
                ended = true;  // an unknown group: the rest is skipped and the list dropped
                r.optionGroups.clear();
                continue;
            }
            r.optionGroups.push_back(row);
        }
    }
    // From version 87 the label is not in the stream. It is looked up in the record's last group
    // by kind and type row; a zero kind ends the options, and without a match the label stays 0.
    if (V >= 87 && !r.labelFromTable && !r.optionGroups.empty()) {
        const OptionGroupRow& g = optionGroup(r.optionGroups.back());
        for (const OptionEntry& o : g.options) {
            if (o.kind == 0) break;
            if (o.kind == r.kind && o.row == r.typeRow) {
                r.optionLabel = int32_t(o.nameText);
                break;
            }
        }
    }
    if (!readU32(s, r.linkId)) return shortData();
    if (r.linkId != 0) {
        if (!readU8(s, r.linkPresent) || !readU8(s, r.linkSupply) || !readU8(s, r.linkVehicleState) ||
            !s.readString(r.linkName))
            return shortData();
        r.linkPresent = r.linkPresent != 0 ? 1 : 0;
    }
    // Nation is stored only from version 75, so older children take it from the parent. This must
    // precede reading the children, which take it from this record in turn.
    if (parent != nullptr) {
        if (V <= 49) r.nation = parent->nation, r.branch = parent->branch;
        else if (V <= 74) r.nation = parent->nation;
    }
    RosterRecordRegistry& registry = RosterRecordRegistry::instance();
    // A taken id leaves a fresh record unregistered rather than failing the read. The counter is
    // raised in either case.
    if (registry.enter(storedId, r)) r.id = storedId;
    if (storedId != 0) registry.raiseCounterPast(storedId);
    return readList(r.children, &r, depth + 1);
}

}  // namespace

uint32_t rosterBranchOfCode(uint32_t code) {
    // Code 6 gives row 4; code 9, which is not in the table, gives 6.
    for (uint32_t b = 0; b < kBranchCodeOfBranch.size(); ++b)
        if (kBranchCodeOfBranch[b] == code) return b;
    return 6;
}

int32_t renumberVersion86Label(int32_t label) {
    static constexpr std::pair<int32_t, int32_t> kShifts[] = {
        {456, 0}, {992, 1}, {1062, 2}, {1077, 4}, {1101, 5}, {1133, 6}, {1655, 7}, {1676, 9}, {1711, 10},
        {1740, 11}, {2018, 12}};
    // The first bound above the label decides, so the table must stay in ascending order. Label
    // 455 is unchanged, 500 becomes 501, 1062 becomes 1066, and 2018 or more gains 14.
    for (const auto& [below, add] : kShifts)
        if (label < below) return label + add;
    return label + 14;
}

// Writes the layout the reader expects for the current data version. `selected`, `createdEntity`
// and the option label are not written.
void writeRosterRecord(const RosterRecord& r, Stream& s) {
    writeU32(s, r.id == kUnregisteredRecordId ? 0u : uint32_t(r.id));
    const QualityBlock& q = r.quality;
    // Set for each vehicle, even one without a crew team, which then stores crew id 0.
    const bool hasCrew = r.kind == kElementVehicle;
    s.writeBits(r.removed ? 1 : 0, 1);
    s.writeBits(r.vehicleFlag ? 1 : 0, 1);
    s.writeBits(r.markFlag ? 1 : 0, 1);
    s.writeBits(r.name.empty() ? 0 : 1, 1);
    s.writeBits(hasCrew ? 1 : 0, 1);
    s.writeBits(r.kind, 4);
    s.writeBits(uint32_t(r.number), 5);
    s.writeBits(uint32_t(r.setupOrderCount), 2);
    s.writeBits(uint32_t(q.experience), 3);
    s.writeBits(uint32_t(q.motivation), 3);
    s.writeBits(uint32_t(q.equipmentQuality), 3);
    s.writeBits(uint32_t(q.fitness), 2);
    s.writeBits(uint32_t(q.leadership + 2), 3);
    s.writeBits(uint32_t(q.headcount), 3);
    s.writeBits(uint32_t(q.supply), 3);
    // Holds the place of the old 2-bit vehicle state, which the reader still steps over.
    s.writeBits(0, 2);
    s.writeBits(r.labelFromTable ? 1 : 0, 1);
    s.writeBits(r.newFlag ? 1 : 0, 1);
    s.writeBits(branchCodeOfBranch(r.branch), 5);
    s.writeBits(r.groupBytes[0], 3);
    s.writeBits(r.groupBytes[1], 3);
    // Ranks 3 to 17 travel as 1 to 15, and the reader adds the 2 back; everything else is written
    // as 0.
    const int32_t rank = r.leaderRank - 2;
    s.writeBits(rank >= 0 && rank <= 15 ? uint32_t(rank) : 0u, 4);
    s.writeBits(uint32_t(forceIdOfRow(int32_t(r.nation))), 5);
    s.writeBits(uint32_t(std::clamp(r.rarityLevel, 0, 15)), 4);
    s.writeBits(uint32_t(q.vehicleState), 3);
    // 67 bits fill 9 bytes, the number the reader loads for this version.
    s.flushBits(9);
    writeU8(s, r.groupBytes[2]);
    writeU16(s, uint16_t(typeIdOfRow(r.kind, r.typeRow)));
    writeU8(s, uint8_t(q.uniformVariant));
    if (hasCrew) writeU16(s, uint16_t(r.crewTeam != 0 ? teamTypeIdOfRow(r.crewTeam) : 0));
    if (!r.name.empty()) s.writeString(r.name);
    if (r.kind == kElementOptionGroup) {
        writeI16(s, r.crewFamily);
        writeI16(s, r.crewAdjustment);
    }
    writeU32(s, r.seed);
    if (rosterKindIsPlaced(r.kind)) {
        writeU32(s, r.setupSeed);
        writePlacement(s, r.placement);
    }
    // The clamp keeps the loop inside the array of three.
    for (int32_t i = 0; i < std::clamp(r.setupOrderCount, 0, 3); ++i) {
        writeU8(s, r.setupOrders[size_t(i)].code);
        writePlacement(s, r.setupOrders[size_t(i)].placement);
    }
    // The count is stored in one byte, so groups past the 255th are left out.
    const size_t groups = std::min<size_t>(r.optionGroups.size(), 255);
    writeU8(s, uint8_t(groups));
    for (size_t i = 0; i < groups; ++i) writeU16(s, uint16_t(optionGroupIdOfRow(r.optionGroups[i])));
    writeU32(s, r.linkId);
    if (r.linkId != 0) {
        writeU8(s, r.linkPresent);
        writeU8(s, r.linkSupply);
        writeU8(s, r.linkVehicleState);
        s.writeString(r.linkName);
    }
    writeRosterRecordList(r.children, s);
}

void writeRosterRecordList(const std::vector<std::unique_ptr<RosterRecord>>& records, Stream& s) {
    writeU32(s, uint32_t(records.size()));
    for (const auto& r : records) writeRosterRecord(*r, s);
}

RosterReadResult readRosterRecord(RosterRecord& record, Stream& s, RosterRecord* parent, int32_t dataVersion) {
    RosterReader reader{s, dataVersion, 0, {}};
    // On failure the children read so far are destroyed and leave the registry, while the record
    // keeps the fields already filled in.
    if (!reader.readRecord(record, parent, 0)) record.children.clear();
    return reader.result;
}

RosterReadResult readRosterRecordList(Stream& s, std::vector<std::unique_ptr<RosterRecord>>& out,
                                      RosterRecord* parent, int32_t dataVersion) {
    RosterReader reader{s, dataVersion, 0, {}};
    // Records are gathered in a local list and moved to the caller's only after the whole read
    // succeeds. A refusal destroys them, which also frees their ids; on success they are added
    // after what the caller's list already holds.
    std::vector<std::unique_ptr<RosterRecord>> read;
    if (!reader.readList(read, parent, 0)) return reader.result;
    for (auto& r : read) out.push_back(std::move(r));
    return reader.result;
}
