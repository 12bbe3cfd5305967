// The contact classes: what kind of thing a side-owned object is as the other
// side and the player's own markers see it ("tank", "mg", "hq"...), indexed by
// the kind code a force member reports. Each row also says which class it is
// shown as before it is identified, which class an enemy of it is shown as on
// a level that does not tell the enemy's kinds apart, and whether its icon
// differs by nation.
#pragma once

#include <cstdint>
#include <string>

struct ContactClassRow {
    const char* name;
    bool nationFlag;             // the icon differs by nation
    uint32_t group = 0;          // 0 infantry, 1 guns, 2 tanks, 3 other armour, 4 soft vehicles, 5 works, 6 unidentified
    uint32_t fogClass = 0;       // the row shown while the contact is not identified (40..45)
    uint32_t genericClass = 0;   // the row an enemy of this class shows as when kinds are not revealed
};

constexpr uint32_t kContactClassCount = 46;
extern const ContactClassRow contactClassTable[kContactClassCount];

// The row of a kind code; a code past the table is the plain "contact".
const ContactClassRow& contactClassRow(uint32_t code);
constexpr uint32_t kUnknownContactClass = 40;

// The nations that have icons of their own, and the one a force row uses.
constexpr uint32_t kIconNationCount = 4;
extern const char* const kIconNations[kIconNationCount];
const char* contactIconNation(uint32_t forceRow);

// "icon [nation ]blue|red class variant"; a variant other than 1 or 2 counts as 1.
void contactIconName(const ContactClassRow& contactClass, uint32_t side, uint32_t forceRow, int32_t variant,
                     std::string& out);
// The same with the nation given by name (the data generator makes every nation's).
void contactIconNameForNation(const ContactClassRow& contactClass, uint32_t side, const char* nation,
                              int32_t variant, std::string& out);
