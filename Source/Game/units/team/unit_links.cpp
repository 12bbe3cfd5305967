/*
 * Turns the enemy's electronic warfare strength, the previous state of a link and the radio or
 * gear flags into link chances and data link levels. Nothing here draws random numbers or keeps
 * state, so the caller supplies each draw.
 */
#include "units/team/unit_links.h"

namespace {
// Columns: held with both first radios, held otherwise, lost with both, lost otherwise.
constexpr float kRadioLinkTable[4][4] = {
    {0.993f, 0.97f, 0.1f, 0.04f},   // strength 1
    {0.97f, 0.0f, 0.04f, 0.0f},     // strength 2
    {0.0f, 0.0f, 0.0f, 0.0f},       // strength 3
    {0.994f, 0.992f, 0.11f, 0.09f}, // any other
};
constexpr float kDataLinkFallThrough = 0.4f;
}  // namespace

float radioLinkChance(uint32_t enemyWarfare, bool held, bool bothFirstRadio) {
    const uint32_t row = (enemyWarfare >= 1 && enemyWarfare <= 3) ? enemyWarfare - 1 : 3;
    const uint32_t column = (held ? 0 : 2) + (bothFirstRadio ? 0 : 1);
    return kRadioLinkTable[row][column];
}

bool radioLinks(float chance, bool executing, float draw) {
    if (!executing && chance > 0.0f) return true;
    return draw < chance;
}

uint32_t dataLinkLevel(bool thirdGearFlag, bool fourthGearFlag, uint32_t enemyWarfare, float draw) {
    // Strength 2 leaves the third flag a 0.4 chance and the fourth none: with both set, a draw of
    // 0.3 gives 2 and 0.5 gives 0.
    if (thirdGearFlag && enemyWarfare != 3 && !(enemyWarfare == 2 && draw >= kDataLinkFallThrough)) return 2;
    if (fourthGearFlag && enemyWarfare != 2 && enemyWarfare != 3)
        return (enemyWarfare == 1 && draw >= kDataLinkFallThrough) ? 0 : 1;
    return 0;
}
