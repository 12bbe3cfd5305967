// A side's force as a forest of roster records: a formation record holds the
// records of its elements down to squads, teams, vehicles, obstacles and off-map
// support. Scenario files, saved games and the other player's force carry them
// bit-packed; the battle set-up turns them into entities.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Stream;

// The nine quality values of a record, in their stored order.
struct QualityBlock {
    int32_t experience = 2;         // 0..5
    int32_t motivation = 2;         // 0..5
    int32_t equipmentQuality = 5;
    int32_t fitness = 2;            // 0..2
    int32_t leadership = 0;         // -2..+2
    int32_t headcount = 5;          // 0..5
    int32_t supply = 2;             // 0..4
    int32_t vehicleState = 3;
    int32_t uniformVariant = 0;
};

struct RosterPlacement {
    uint32_t mode = 0;  // 0 ground, 1 a storey of a building, 2 mounted (auxB a vehicle record id), 3 the highest surface
    uint32_t auxA = 0;
    float x = 0, y = 0;  // metres
    uint32_t auxB = 0;
    uint8_t holdFire = 0;
    uint8_t orderFlag = 0;
};

struct SetupOrder {
    RosterPlacement placement;
    uint8_t code = 0;
};

constexpr uint64_t kUnregisteredRecordId = ~uint64_t(0);
// The data version roster records are written in.
constexpr int32_t kRosterDataVersion = 155;

class RosterRecord {
public:
    RosterRecord() = default;
    // A deep copy of source under parent: not registered, no link; nation and
    // branch come from the parent when the copy has no branch.
    RosterRecord(const RosterRecord& source, RosterRecord* parent);
    ~RosterRecord();
    RosterRecord(const RosterRecord&) = delete;
    RosterRecord& operator=(const RosterRecord&) = delete;

    uint64_t id = kUnregisteredRecordId;
    uint32_t kind = 0;
    uint32_t typeRow = 0;
    uint32_t nation = 0;
    uint32_t branch = 0;
    uint32_t crewTeam = 0;
    int32_t crewFamily = 0, crewAdjustment = 0;
    int32_t leaderRank = 0;
    int32_t number = 0;
    RosterRecord* parent = nullptr;
    std::vector<std::unique_ptr<RosterRecord>> children;
    uint8_t removed = 0, vehicleFlag = 0, markFlag = 0;
    uint32_t linkId = 0;
    uint8_t linkPresent = 1, linkSupply = 0, linkVehicleState = 0;
    std::string linkName;
    QualityBlock quality;
    RosterPlacement placement;
    uint32_t seed = 0, setupSeed = 0;
    uint8_t newFlag = 0;
    int32_t setupOrderCount = 0;
    std::array<SetupOrder, 3> setupOrders{};
    std::array<uint8_t, 3> groupBytes{};
    std::string name;
    void* createdEntity = nullptr;  // what the battle made of the record; not saved
    int32_t optionLabel = 0;
    int32_t rarityLevel = 7;
    uint8_t labelFromTable = 0;
    uint8_t selected = 0;
    std::vector<uint32_t> optionGroups;

    // Copies every field but the children, the parent and the id.
    void assignFields(const RosterRecord& source);
    void appendChildCopies(const RosterRecord& source);
    void setNationAndBranch(uint32_t nation, uint32_t branch);

    RosterRecord& root();
    bool isFormation() const;
    bool isLeaf() const { return children.empty(); }
    // Children not removed (leavesOnly: only those without children).
    uint32_t countActiveChildren(bool leavesOnly) const;
    // A record with children is removed exactly when all of them are; returns whether it is active.
    bool updateRemovedFromChildren();
    void setRemovedTree(bool active);
    // A leaf's byte; for a record with children the common value of its active
    // children, -1 when they differ; 0 for a removed record.
    int32_t groupByte(uint32_t index) const;
    // Sets the byte on every leaf; with index 0 obstacles keep theirs.
    void setLeafFlag(uint8_t value, uint32_t index);
    // The record, then its descendants depth-first.
    void collectTree(std::vector<RosterRecord*>& out);
    // Some descendant that is not removed is a leaf.
    bool hasActiveLeaf() const;
    void clearCreatedEntities();

    // ---- Tree queries of the purchase screens ----
    RosterRecord* findFirstSelected();
    // A formation not removed, of echelon 5 or more, whose first child is not removed.
    bool isExpandableFormation() const;
    RosterRecord* findFirstExpandableFormation();
    RosterRecord* findTemplate(uint32_t templateRow);
    bool hasFormationChild(uint32_t templateRow) const;
    bool hasGrandchildren() const;
    bool hasChildWithRemovedHead() const;
    bool anyLeafHasGroupByte(uint8_t value, uint32_t index) const;
    // Records of the tree whose option group list holds the row.
    uint32_t countOptionGroupUses(uint32_t groupRow) const;
    // The level of availability the record was bought at; below the type's own
    // level on the date for every kind but formations and groups (or a given cap).
    void setRarityLevel(int32_t level, int32_t typeLevelOnDate);
};

// An option a slot may be set to: what collectOptionChoices offers and changeOption takes.
struct OptionChoice {
    uint32_t kind = 0, row = 0, nameText = 0, optionClass = 0;
    int32_t crewValue = 0;
    bool operator==(const OptionChoice&) const = default;
};
// For every record of the tree that holds the group, the element that follows it:
// the next group, or for the last group the record's own kind, type and crew adjustment.
void collectOptionChoices(const RosterRecord& record, uint32_t groupRow, std::vector<OptionChoice>& out);

// The registered records by id, and the counter new ids come from.
class RosterRecordRegistry {
public:
    static RosterRecordRegistry& instance();
    RosterRecord* find(uint64_t id) const;
    // False (nothing entered) when the id is taken or invalid.
    bool enter(uint64_t id, RosterRecord& record);
    void remove(uint64_t id, const RosterRecord& record);
    uint64_t nextId();
    void raiseCounterPast(uint64_t id);
    // Empties the registry and sets the counter back to `first`.
    void reset(uint64_t first = 1);
    size_t size() const { return records_.size(); }

private:
    std::map<uint64_t, RosterRecord*> records_;
    uint64_t counter_ = 1;
};

enum class RosterReadError : uint8_t {
    None,
    ShortData,        // the bytes ran out inside a record
    UnknownKind,      // an element kind outside 2..11
    UnknownTemplate,  // a formation template id that no row carries
    TooManyRecords,   // more children than the bytes can hold, or a tree too deep or too large
    BadValue,         // a count or value outside its range
};

struct RosterReadResult {
    RosterReadError error = RosterReadError::None;
    std::string message;  // what was refused, for the player or the log
    bool ok() const { return error == RosterReadError::None; }
};

void writeRosterRecord(const RosterRecord& record, Stream& s);
// Reads one record and its subtree in the layout of `dataVersion`.
RosterReadResult readRosterRecord(RosterRecord& record, Stream& s, RosterRecord* parent, int32_t dataVersion);
// A u32 count and that many records; records whose content modules are not
// installed are dropped. On a refusal the list is left empty.
RosterReadResult readRosterRecordList(Stream& s, std::vector<std::unique_ptr<RosterRecord>>& out,
                                      RosterRecord* parent, int32_t dataVersion);
void writeRosterRecordList(const std::vector<std::unique_ptr<RosterRecord>>& records, Stream& s);

// The branch row of a code a roster record stores (branchCodeOfBranch gives the
// code); codes no branch has read as branch 6.
uint32_t rosterBranchOfCode(uint32_t code);
// An option label of a data-version-86 file, renumbered.
int32_t renumberVersion86Label(int32_t label);
