// The team type table. Six rows are given as they must be (the headquarters
// row 1 that is the fallback type, rows 4, 9, 1784, 1789 and 1792); all other
// rows are ours, generated from the description below: for each nation block,
// each arm with its sizes, a team of a leader and the arm's members with their
// ranks. The soldier types of our rows are numbered by nation block and role
// (see soldierTypeOf); the soldier type table must give those rows the roles
// named here.
#include "team_types.h"

#include "support_texts.h"

#include <array>
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

namespace datagen {
namespace {

// Roles of our soldier types; a nation block's type is its base plus the role.
enum TeamRole : int32_t {
    kLeader = 0, kAssistant, kRifleman, kGunner, kAmmoBearer, kMortarman, kAntitank, kMarksman,
    kSapper, kRadioman, kObserver, kCrewCommander, kCrewGunner, kLoader, kDriver, kHullGunner,
};
constexpr int32_t kRolesPerBlock = 16;

struct NationBlock {
    const char* nation;
    int32_t typeBase;  // our soldier types of the block: typeBase .. typeBase + 15
};
// US, British and Commonwealth, German, Soviet, Italian and the other forces.
constexpr std::array<NationBlock, 10> kNationBlocks = {{
    {"usa", 500}, {"british", 516}, {"canadian", 532}, {"german", 548}, {"ss", 564},
    {"soviet", 580}, {"italian", 596}, {"polish", 612}, {"french", 628}, {"indian", 644},
}};

struct ArmDescription {
    const char* arm;
    int32_t contactClass;
    int32_t nameText;
    int32_t kindWord;
    int32_t leaderRank;
    std::array<int32_t, 6> members;  // roles after the leader; -1 ends
    int32_t memberRank;
    int32_t smallest, largest;       // team sizes made, leader included
};
constexpr std::array<ArmDescription, 12> kArms = {{
    {"rifle", 0, 1839, 2461, 5, {kAssistant, kRifleman, kRifleman, kRifleman, kRifleman, kRifleman}, 1, 3, 7},
    {"assault", 1, 1838, 2461, 5, {kAssistant, kRifleman, kRifleman, kSapper, kRifleman, -1}, 2, 3, 6},
    {"machine gun", 3, 1111, 2167, 4, {kGunner, kAmmoBearer, kAmmoBearer, kAmmoBearer, -1, -1}, 1, 2, 5},
    {"mortar", 4, 1112, 2167, 4, {kMortarman, kAmmoBearer, kAmmoBearer, kAmmoBearer, -1, -1}, 1, 2, 5},
    {"anti-tank", 5, 1113, 2461, 3, {kAntitank, kAmmoBearer, kAmmoBearer, -1, -1, -1}, 1, 2, 4},
    {"headquarters", 19, 1054, 2461, 9, {kAssistant, kRadioman, kRifleman, -1, -1, -1}, 4, 2, 4},
    {"engineer", 20, 1114, 751, 5, {kSapper, kSapper, kSapper, kSapper, -1, -1}, 2, 3, 5},
    {"sniper", 21, 1115, 2461, 3, {kMarksman, -1, -1, -1, -1, -1}, 2, 1, 2},
    {"observer", 29, 1116, 2461, 6, {kObserver, kRadioman, -1, -1, -1, -1}, 4, 1, 3},
    {"vehicle crew", 31, 781, 2167, 6, {kCrewGunner, kDriver, kLoader, kHullGunner, -1, -1}, 3, 1, 5},
    {"gun crew", 32, 1117, 2167, 5, {kCrewGunner, kLoader, kAmmoBearer, kAmmoBearer, kAmmoBearer, -1}, 1, 3, 6},
    {"liaison", 38, 903, 2305, 4, {kRadioman, -1, -1, -1, -1, -1}, 2, 1, 2},
}};

int32_t soldierTypeOf(const NationBlock& block, int32_t role) { return block.typeBase + role; }

TeamTypeRow makeRow(int32_t contactClass, int32_t nameText, int32_t kindWord,
                    std::initializer_list<std::pair<int32_t, int32_t>> slots) {
    TeamTypeRow r;
    r.c[2] = contactClass;
    r.c[3] = nameText;
    r.c[4] = kindWord;
    int k = 0;
    for (const auto& [type, rank] : slots) {
        r.c[7 + 2 * k] = type;
        r.c[8 + 2 * k] = rank;
        ++k;
    }
    return r;
}

// Every (nation, arm, size) of the description, in order; a later pass through
// the list raises the leader one rank (veteran teams), up to rank 16.
std::vector<TeamTypeRow> describedRows() {
    std::vector<TeamTypeRow> out;
    for (const NationBlock& block : kNationBlocks)
        for (const ArmDescription& arm : kArms)
            for (int32_t size = arm.smallest; size <= arm.largest; ++size) {
                TeamTypeRow r;
                r.c[2] = arm.contactClass;
                r.c[3] = arm.nameText;
                r.c[4] = arm.kindWord;
                r.c[7] = soldierTypeOf(block, kLeader);
                r.c[8] = arm.leaderRank;
                int k = 1;
                for (int32_t m = 0; k < size && m < 6 && arm.members[m] >= 0; ++m, ++k) {
                    r.c[7 + 2 * k] = soldierTypeOf(block, arm.members[m]);
                    r.c[8 + 2 * k] = arm.memberRank;
                }
                out.push_back(r);
            }
    return out;
}

// Identifiers: row + 1 up to row 9, then steps of 13 up to row 1783, then the
// given identifiers with ours packed between them; the last row is 24765.
int32_t idOfRow(uint32_t row) {
    if (row <= 9) return int32_t(row) + 1;
    if (row <= 1783) return 11 + int32_t(row - 10) * 13;
    switch (row) {
    case 1784: return 24666;
    case 1785: return 24667;
    case 1786: return 24668;
    case 1787: return 24669;
    case 1788: return 24670;
    case 1789: return 24674;
    case 1790: return 24675;
    case 1791: return 24676;
    case 1792: return 24703;
    case 1793: return 24704;
    case 1794: return 24705;
    default: return 24765;
    }
}

bool isGivenTeamRow(uint32_t row) {
    return row == 1 || row == 4 || row == 9 || row == 1784 || row == 1789 || row == 1792;
}

// The position of (block, arm, size) in the described list.
size_t templateIndex(size_t block, size_t arm, int32_t size) {
    size_t index = 0;
    for (size_t b = 0; b < kNationBlocks.size(); ++b)
        for (size_t a = 0; a < kArms.size(); ++a)
            for (int32_t n = kArms[a].smallest; n <= kArms[a].largest; ++n) {
                if (b == block && a == arm && n == size) return index;
                ++index;
            }
    return 0;
}

// The first row that holds a described team (rows are filled in order, the
// given rows skipped).
uint32_t teamRowOf(size_t block, size_t arm, int32_t size) {
    const size_t wanted = templateIndex(block, arm, size);
    size_t next = 0;
    for (uint32_t row = 1; row < kTeamTypeRowCount; ++row) {
        if (isGivenTeamRow(row)) continue;
        if (next == wanted) return row;
        ++next;
    }
    return 1;
}

size_t armIndex(const char* arm) {
    for (size_t a = 0; a < kArms.size(); ++a)
        if (std::string(kArms[a].arm) == arm) return a;
    return 0;
}

}  // namespace

std::vector<TeamTypeRow> generateTeamTypes() {
    std::vector<TeamTypeRow> given(kTeamTypeRowCount);
    std::vector<bool> isGiven(kTeamTypeRowCount, false);
    const auto give = [&](uint32_t row, TeamTypeRow r) {
        given[row] = r;
        isGiven[row] = true;
    };
    give(1, makeRow(19, 1054, 2461, {{1, 16}, {8, 9}, {469, 4}}));
    give(4, makeRow(0, 1839, 2461, {{155, 15}, {8, 13}, {439, 1}}));
    give(9, makeRow(19, 1054, 2461, {{153, 16}, {161, 14}, {161, 8}, {471, 4}, {147, 1}}));
    give(1784, makeRow(38, 903, 2461, {{909, 2}}));
    give(1789, makeRow(31, 781, 2461, {{839, 4}, {727, 1}, {727, 1}, {727, 1}, {727, 1}, {727, 1}}));
    give(1792, makeRow(19, 1054, 751, {{344, 5}, {276, 1}}));

    const std::vector<TeamTypeRow> ours = describedRows();
    std::vector<TeamTypeRow> rows(kTeamTypeRowCount);
    size_t next = 0;
    for (uint32_t row = 1; row < kTeamTypeRowCount; ++row) {
        if (isGiven[row]) {
            rows[row] = given[row];
        } else {
            rows[row] = ours[next % ours.size()];
            const int32_t pass = int32_t(next / ours.size());
            rows[row].c[8] = std::min(16, rows[row].c[8] + pass);
            ++next;
        }
        rows[row].c[0] = int32_t(row);
        rows[row].c[1] = idOfRow(row);
    }
    return rows;
}

// Squad types: three rows given, every other row ours, by nation block and
// kind of squad, each naming the teams of its block.
std::vector<SquadTypeRow> generateSquadTypes() {
    struct SquadDescription {
        uint32_t nameText, kindWord, split;
        const char* arms[3];
        int32_t sizes[3];
    };
    static const SquadDescription kSquads[] = {
        {1071, 785, 0, {"rifle", "rifle", "machine gun"}, {5, 5, 3}},
        {1071, 785, 0, {"rifle", "rifle", nullptr}, {6, 6, 0}},
        {1838, 785, 0, {"assault", "assault", nullptr}, {5, 5, 0}},
        {1054, 751, 0, {"headquarters", "observer", nullptr}, {3, 2, 0}},
        {1111, 751, 1, {"machine gun", "machine gun", nullptr}, {4, 4, 0}},
        {1112, 751, 1, {"mortar", "mortar", "headquarters"}, {4, 4, 2}},
        {1113, 751, 1, {"anti-tank", "anti-tank", nullptr}, {3, 3, 0}},
        {1921, 2167, 0, {"engineer", "engineer", "rifle"}, {4, 4, 4}},
    };
    std::vector<SquadTypeRow> rows(kSquadTypeRowCount);
    size_t next = 0;
    const size_t perPass = std::size(kSquads) * kNationBlocks.size();
    for (uint32_t row = 1; row < kSquadTypeRowCount; ++row) {
        SquadTypeRow& r = rows[row];
        if (row == 1) {
            r = SquadTypeRow{1, 2, 2076, 2305, 0, 0, 0, {513, 59, 1134}};
        } else if (row == 3) {
            r = SquadTypeRow{3, 5, 1071, 2305, 0, 0, 1, {105, 117, 0}};
        } else if (row == 319) {
            r = SquadTypeRow{319, 22094, 1921, 2167, 0, 0, 0, {1125, 1114, 1743}};
        } else {
            const size_t pass = next / perPass;
            const size_t block = (next % perPass) / std::size(kSquads);
            const SquadDescription& d = kSquads[next % std::size(kSquads)];
            r.nameText = d.nameText;
            r.kindWord = d.kindWord;
            r.splitAtStart = d.split;
            for (int t = 0; t < 3; ++t) {
                if (!d.arms[t]) continue;
                const size_t arm = armIndex(d.arms[t]);
                // Later passes make the squads one soldier smaller, as worn-down formations.
                const int32_t size = std::max(kArms[arm].smallest, d.sizes[t] - int32_t(pass));
                r.teamTypes[t] = teamRowOf(block, arm, size);
            }
            ++next;
        }
        r.index = row;
        r.typeId = row == 1 ? 2 : row == 2 ? 3 : row == 3 ? 5 : row == 319 ? 22094 : 6 + (row - 4) * 70;
    }
    return rows;
}

namespace {
size_t nationBlockIndex(const std::string& nation) {
    for (size_t b = 0; b < kNationBlocks.size(); ++b)
        if (nation == kNationBlocks[b].nation) return b;
    return kNationBlocks.size();
}
}  // namespace

uint32_t ourTeamTypeRow(const std::string& nation, const std::string& arm, int32_t size) {
    const size_t block = nationBlockIndex(nation);
    const size_t a = armIndex(arm.c_str());
    if (block >= kNationBlocks.size() || arm != kArms[a].arm) return 1;
    if (size < kArms[a].smallest || size > kArms[a].largest) return 1;
    return teamRowOf(block, a, size);
}

uint32_t ourSquadTypeRow(const std::string& nation, uint32_t squadKind) {
    // Rows are filled in order from row 2, the given rows 1, 3 and 319 skipped.
    const size_t block = nationBlockIndex(nation);
    if (block >= kNationBlocks.size() || squadKind >= 8) return 1;
    const uint32_t next = uint32_t(block) * 8 + squadKind;
    return next == 0 ? 2 : next + 3;
}

std::string unitNameTexts() {
    struct NamedIndex {
        int index;
        const char* text;
    };
    static const NamedIndex kNames[] = {
        {481, "Platoon"}, {482, "Plt"}, {487, "Company"}, {488, "Coy"}, {739, "Battalion"}, {740, "Bn"},
        {751, "Section"}, {781, "Crew"}, {785, "Squad"}, {839, "Regiment"}, {840, "Regt"}, {903, "Liaison"},
        {1028, "Division"}, {1029, "Div"}, {1054, "Headquarters"}, {1071, "Rifle"}, {1111, "Machine Gun"},
        {1112, "Mortar"}, {1113, "Anti-Tank"}, {1114, "Engineer"}, {1115, "Sniper"}, {1116, "Forward Observer"},
        {1117, "Gun"}, {1838, "Assault"}, {1839, "Rifle"}, {1895, "Group"}, {1921, "Pioneer"}, {1928, "Brigade"},
        {1929, "Bde"}, {2030, "Corps"}, {2031, "Cps"}, {2076, "Infantry"}, {2167, "Crew"}, {2168, "Crw"},
        {2305, "Detachment"}, {2306, "Det"}, {2307, "Troop"}, {2308, "Tp"}, {2461, "Team"}, {2462, "Tm"},
        {2489, "Army"}, {2490, "Army"},
        // Soldier roles (long and short names), as the HUD's panels show them.
        {2253, "Rifleman"}, {738, "Leader"}, {838, "Assistant Leader"}, {428, "Asst"}, {38, "Sergeant"},
        {33, "Sgt"}, {1290, "Squad Leader"}, {1291, "Ldr"}, {2463, "Deputy"}, {1042, "Gunner"},
        {1738, "Mortar Gunner"}, {345, "Anti-Tank"}, {1623, "Marksman"}, {821, "Engineer"}, {2003, "Radioman"},
        {931, "Observer"}, {1826, "FO"}, {267, "Air Controller"}, {1341, "Loader"}, {805, "Driver"},
        {429, "Asst Driver"},
        // Special equipment, as the unit view names it.
        {2000, "Radio"}, {780, "Demolition Charge"}, {585, "Breaching Kit"}, {514, "Binoculars"}, {492, "Bazooka"},
        {1912, "PIAT"}, {1889, "Panzerschreck"}, {1882, "Panzerfaust 30 klein"}, {1881, "Panzerfaust 30"},
        {1883, "Panzerfaust 60"}, {1884, "Panzerfaust 100"}, {435, "Rocket"}, {433, "AT Rifle Grenade"},
    };
    std::vector<std::string> texts(2491);
    for (const NamedIndex& n : kNames) texts[size_t(n.index)] = n.text;
    // The support tables' names follow the units' numbers.
    for (const auto& [index, text] : supportNameTexts()) {
        if (size_t(index) >= texts.size()) texts.resize(size_t(index) + 1);
        texts[size_t(index)] = text;
    }
    std::string out = "\n// Unit names: generated with the team type table.\nname\n";
    for (const std::string& t : texts) out += "<E>" + t + "\n";
    out += "\nordinalnumbers\n";
    static const char* const kSuffixes[10] = {"th", "st", "nd", "rd", "th", "th", "th", "th", "th", "th"};
    for (int n = 1; n <= 30; ++n) {
        const char* suffix = (n % 100 >= 11 && n % 100 <= 13) ? "th" : kSuffixes[n % 10];
        out += "<E>" + std::to_string(n) + suffix + "\n";
    }
    return out;
}

}  // namespace datagen
