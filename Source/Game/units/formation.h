// A formation of a side's forces while a battle exists: a platoon, company,
// battalion or off-map support group made from an organisation template. It
// knows its parent and child formations, the squads and teams that belong to it
// directly, its support assets and its headquarters unit. The battle owns its
// formations; a formation owns none of what it lists.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "units/force_member.h"
#include "units/id_registry.h"

class Stream;
class Unit;
class SupportAsset;

// What a formation asks of the units it lists and of the tables above this
// floor. The battle installs its answers (installFormationQueries); the
// defaults answer from the units themselves or as a neutral table would.
class FormationQueries {
public:
    virtual ~FormationQueries() = default;
    virtual uint32_t nowMs() const { return 0; }
    // Soldiers of the unit not out of action.
    virtual uint32_t memberCount(Unit& unit) const;
    virtual void applyShock(Unit&, int32_t /*value*/) const {}
    // The three levels and the percentage value averaged over a formation.
    virtual float meanSoldierLevel(Unit&) const { return 0; }
    virtual float thresholdLevel(Unit&) const { return 0; }
    virtual int32_t rosterLevel(Unit&) const { return 0; }
    virtual float percentValue(Unit&) const { return 0; }
    // The first of the battle's teams whose parent is the squad.
    virtual Unit* firstTeamOf(Unit& squad) const;
    // Template rows and the ids files store, and a row's echelon.
    virtual uint32_t templateRowOfId(uint32_t id) const { return id; }
    virtual uint32_t templateIdOfRow(uint32_t row) const { return row; }
    virtual uint32_t templateEchelon(uint32_t row) const;
    // The support id an asset is registered under (0 for none).
    virtual uint64_t supportAssetId(const SupportAsset* asset) const;
    virtual SupportAsset* findSupportAsset(uint64_t id) const;
};
void installFormationQueries(const FormationQueries* queries);
const FormationQueries& formationQueries();

// A timer that comes due every period; "due now" sends the membership at the next step.
struct FormationTimer {
    bool enabled = true;
    uint32_t period = 1, start = 0, due = 1;
    float rate = 1.0f;
};

class Formation : public IdHandle<Formation> {
public:
    static constexpr uint32_t kSyncPeriodMs = 60000;

    Formation(uint32_t side, uint32_t nation, uint32_t branch, uint32_t templateRow, int32_t number,
              const std::string& name, uint8_t secondNumber, bool noHeadquarters);
    // An empty formation of side 0 without an identifier, for what only needs one to exist.
    Formation() : IdHandle<Formation>(formationRegistry) {}
    // Reads the battle state form; the lists hold ids until resolvePointers.
    // `armTimer` arms the sync timer as a new formation's (in play mode 6).
    static std::unique_ptr<Formation> read(Stream& s, uint32_t dataVersion, bool armTimer);
    virtual ~Formation();
    Formation(const Formation&) = delete;
    Formation& operator=(const Formation&) = delete;

    std::optional<std::string> name;  // empty names are stored as none
    FormationTag tag;
    uint32_t templateRow = 0;
    int32_t number = 0;
    int32_t strength = 0;
    Formation* parent = nullptr;
    Unit* headquartersUnit = nullptr;
    uint8_t noHeadquarters = 0;
    std::vector<Unit*> members;
    std::vector<Formation*> children;
    std::vector<SupportAsset*> supportAssets;
    FormationTimer timer;

    // ---- Structure ----
    void addMember(Unit& unit, bool addStrength, Unit* afterUnit = nullptr);
    void removeMember(Unit& unit);
    bool isMember(const Unit& unit) const;
    // Drops the members that name another formation as theirs (a saved
    // state's contradiction); the rest keep their order.
    void pruneMembers();
    bool isChild(const Formation& f) const;
    void setParent(Formation& newParent, bool addStrength);
    void detachFromParent();
    void addChild(Formation& child, bool addStrength);
    void removeChild(Formation& child);
    void addSupportAsset(SupportAsset& asset);

    // ---- Queries ----
    uint32_t echelon() const;
    bool isSupportFormation() const { return echelon() == 4; }
    Unit* headquartersEntity() const;
    Unit* parentHeadquartersEntity() const;
    uint32_t totalMemberCount() const;
    void collectAllMembers(std::vector<Unit*>& out) const;
    struct Quality {
        int32_t level1 = 0, level2 = 0, level3 = 0;
        float value = 0;
    };
    // The soldier-weighted mean quality; returns the soldiers counted.
    uint32_t averageQuality(Quality& out) const;

    // ---- Behaviour ----
    static int32_t shockValueByEchelon(uint32_t echelon);
    // A casualty in excludedUnit: the shock spreads through this formation and up.
    void spreadShock(Unit* excludedUnit, const Formation* excludedChild);
    void applyShock(int32_t value, Unit* excludedUnit, const Formation* excludedChild);
    void makeTimerDue();
    void armTimer();
    // True when the timer came due (and was moved on a period).
    bool timerCameDue();
    // The battle's per-update step (the headquarters moves up to its squad).
    virtual void periodicStep();
    virtual void syncStep() {}

    // ---- Streams ----
    void write(Stream& s) const;
    // Turns the stored ids into pointers; ids that name nothing are dropped.
    void resolvePointers();
    // The support assets' links alone: a saved battle reads its batteries and
    // aircraft after the formations, and links them once they exist.
    void resolveSupportAssets();
    void writeSync(Stream& s) const;
    bool readSync(Stream& s);

private:
    uint64_t storedParent = 0, storedHeadquarters = 0;
    std::vector<uint64_t> storedMembers, storedChildren, storedAssets;
};

// Applies a peer's sync block to the formation it names, only when that
// formation is of the sending side. False when the block is cut short or names
// nothing of that side.
bool applyFormationSync(Stream& s, uint32_t senderSide);
