#include "weapons/support/support_ammunition.h"

#include <memory>

#include "weapons/ballistics/range_table.h"

namespace {

constexpr float kGunDispersion = 0.0122173f;
constexpr float kBombDispersion = 0.0698132f;
constexpr float kBombSpeed = 134.1083f;
// The longest reach an aircraft's range table covers.
constexpr float kSupportTableRange = 6000.0f;

SupportAmmunitionRow gun(uint32_t i, uint32_t arm, uint32_t ammunition, float speed, uint32_t cue, uint32_t rate,
                         uint32_t perPass) {
    return {i, SupportWeaponKind::Gun, 1, 3, 3, arm, 0, ammunition, 250, 500, speed, cue, cue, kGunDispersion, 0, 0,
            rate, perPass, 0};
}

SupportAmmunitionRow bomb(uint32_t i, uint32_t inf, uint32_t arm, uint32_t shel, uint32_t ammunition) {
    return {i, SupportWeaponKind::Bomb, 1, 2, inf, arm, shel, ammunition, 1000, 1000, kBombSpeed, 112, 115,
            kBombDispersion, 0, 0, 1, 1, 0};
}

SupportAmmunitionRow rocket(uint32_t i, uint32_t ammunition, float speed, float dispersion, uint32_t rate,
                            uint32_t perPass) {
    return {i, SupportWeaponKind::Rocket, 1, 2, 3, 2, 1, ammunition, 600, 1000, speed, 54, 54, dispersion, 0, 0,
            rate, perPass, 0};
}

// Each row names the round its weapon fires in our ammunition table: the rifle-
// calibre guns their .303 and 7.92 mm ball, the heavy machine guns the .50 round
// (the 13 mm gun too: the table has no 13 mm round), the 20 mm cannon their two
// high-explosive shells, the 30 mm cannon its shell, the rockets the 5 inch
// aircraft rocket and the 4.5 inch rocket.
constexpr uint32_t kRound303Ball = 4;
constexpr uint32_t kRound792Ball = 3;
constexpr uint32_t kRound50 = 7;
constexpr uint32_t kRound20mmDrum = 63;  // the drum-fed 20 mm cannon's shell
constexpr uint32_t kRound20mmBelt = 47;  // the belt-fed 20 mm cannon's shell
constexpr uint32_t kRound30mm = 97;
constexpr uint32_t kRocket5Inch = 458;
constexpr uint32_t kRocket45Inch = 457;

std::array<std::unique_ptr<RangeTable>, kSupportAmmunitionRows> supportTables;
uint32_t supportTablesBuilt = 0;

}  // namespace

const std::array<SupportAmmunitionRow, kSupportAmmunitionRows> supportAmmunitionTable = {{
    {0, SupportWeaponKind::Gun, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    gun(1, 0, kRound303Ball, 988.1083f, 43, 1900, 200),
    gun(2, 0, kRound792Ball, 1039.1084f, 43, 2400, 200),
    gun(3, 0, kRound50, 1033.2683f, 44, 1040, 78),
    gun(4, 0, kRound50, 1033.2683f, 45, 2080, 156),
    gun(5, 0, kRound50, 1033.2683f, 46, 3120, 234),
    gun(6, 0, kRound50, 1033.2683f, 47, 4160, 312),
    gun(7, 0, kRound50, 710.0f, 48, 900, 60),
    gun(8, 1, kRound20mmDrum, 734.1083f, 49, 1040, 70),
    gun(9, 1, kRound20mmBelt, 839.1083f, 50, 750, 50),
    gun(10, 1, kRound20mmBelt, 839.1083f, 51, 1500, 100),
    gun(11, 1, kRound20mmBelt, 839.1083f, 52, 3000, 200),
    gun(12, 1, kRound20mmBelt, 839.1083f, 52, 4500, 300),
    gun(13, 1, kRound20mmBelt, 839.1083f, 51, 3000, 200),
    gun(14, 1, kRound20mmBelt, 839.1083f, 52, 3000, 200),
    gun(15, 1, kRound30mm, 674.1083f, 53, 650, 35),
    bomb(16, 1, 1, 1, 484),
    bomb(17, 1, 1, 1, 485),
    bomb(18, 1, 1, 2, 489),
    bomb(19, 1, 1, 2, 491),
    bomb(20, 1, 1, 2, 492),
    bomb(21, 1, 1, 2, 498),
    bomb(22, 2, 2, 3, 501),
    bomb(23, 2, 2, 3, 502),
    bomb(24, 2, 2, 3, 505),
    rocket(25, kRocket5Inch, 670.5417f, 0.0296706f, 120, 4),
    rocket(26, kRocket45Inch, 2890.0139f, 0.0355175f, 150, 3),
    rocket(27, kRocket5Inch, 558.7848f, 0.0296706f, 120, 4),
}};

const SupportAmmunitionRow& supportAmmunitionRow(uint32_t row) {
    return supportAmmunitionTable[row < kSupportAmmunitionRows ? row : 0];
}

uint32_t precomputeSupportRangeTables(bool all) {
    while (supportTablesBuilt < kSupportAmmunitionRows) {
        const SupportAmmunitionRow& r = supportAmmunitionTable[supportTablesBuilt];
        supportTables[supportTablesBuilt] = buildRangeTable(r.ammunition, 0, 0, kSupportTableRange, r.speed, 0.0f);
        ++supportTablesBuilt;
        if (!all) break;
    }
    return supportTablesBuilt;
}

const RangeTable* supportRangeTable(uint32_t row) {
    return row < kSupportAmmunitionRows ? supportTables[row].get() : nullptr;
}

void resetSupportRangeTables() {
    for (auto& t : supportTables) t.reset();
    supportTablesBuilt = 0;
}
