// The journal records of a squad's teams and of a team's members, contact set
// and contact positions. The lists travel as wire identifiers and are resolved
// when the record is applied, so a record read before its objects exist still
// writes back what it read. What the lists become belongs to the squads' and
// teams' own code, which installs the setters in UnitRecordLinks; without them
// the records are read and written but change nothing.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/math/vec3.h"
#include "journal/event_journal.h"

class Soldier;
class Squad;
class Team;

// The data versions from which the contact lists hold what they hold.
constexpr uint32_t kContactWeaponListVersion = 38;   // the crew-served weapon list
constexpr uint32_t kPackedContactPositionVersion = 92;  // raw f32 x, y, z, u32 time before
constexpr uint32_t kWideContactPositionVersion = 131;   // 16-bit coordinates over 8 km

// Where and when a contact was last seen. Packed: x and y quantised over the
// map, the height above the ground in 8 bits over -1..30 m, the time / 4 in 24
// bits (64 bits; 56 with 12-bit coordinates over 4 km before the wide version).
struct ContactPosition {
    Vec3 position;
    uint32_t time = 0;
    bool operator==(const ContactPosition&) const = default;
    void write(Stream& s) const;
    // A time read as 0 becomes 1 (0 means never seen).
    bool read(Stream& s, uint32_t dataVersion);
};

// Vehicles, soldiers, crew-served weapons.
enum class ContactList : uint8_t { Vehicles, Soldiers, Weapons };
constexpr uint32_t kContactListCount = 3;

struct ContactIdLists {
    std::array<std::vector<uint16_t>, kContactListCount> ids;
    bool operator==(const ContactIdLists&) const = default;
    void write(Stream& s) const;
    bool read(Stream& s, uint32_t dataVersion);
};

struct ContactPositionLists {
    struct Entry {
        uint16_t id = 0;
        ContactPosition seen;
        bool operator==(const Entry&) const = default;
    };
    std::array<std::vector<Entry>, kContactListCount> entries;
    bool operator==(const ContactPositionLists&) const = default;
    void write(Stream& s) const;
    bool read(Stream& s, uint32_t dataVersion);
};

struct TeamRecordLinks {
    void (*setSquadTeams)(Squad& squad, const std::vector<Team*>& teams) = nullptr;
    // Soldiers not registered are null entries.
    void (*setTeamSoldiers)(Team& team, const std::vector<Soldier*>& soldiers) = nullptr;
    // The team resolves the identifiers through its own world.
    void (*setTeamContacts)(Team& team, const ContactIdLists& contacts) = nullptr;
    void (*setTeamContactPositions)(Team& team, const ContactPositionLists& positions) = nullptr;
};
extern TeamRecordLinks teamRecordLinks;

// Type 7: the squad's team list; teams that are not registered are left out.
class SquadTeamsRecord : public IdentifiedEventRecord {
public:
    static constexpr uint8_t kType = 7;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    std::vector<uint16_t> teamIds;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

// Type 10: every member of the team, those out of action too.
class TeamSoldiersRecord : public TeamEventRecord {
public:
    static constexpr uint8_t kType = 10;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    std::vector<uint16_t> soldierIds;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

// Type 11: the team's set of sighted combatants.
class TeamContactsRecord : public TeamEventRecord {
public:
    static constexpr uint8_t kType = 11;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    ContactIdLists contacts;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

// Type 12: where and when the team last saw each contact.
class TeamContactPositionsRecord : public TeamEventRecord {
public:
    static constexpr uint8_t kType = 12;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    ContactPositionLists positions;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

void registerTeamRecords();
