/*
 * Writes and reads the rubble slot in two forms: a bare count before kBattleRubbleVersion, the
 * rubble store's own record from then on.
 */
#include "battle/save/rubble_state.h"

#include "battle/battle.h"
#include "battle/services/battle_structure_events.h"
#include "core/io/stream.h"

void writeSavedRubble(const Battle& battle, Stream& s, int32_t layoutVersion) {
    if (layoutVersion < kBattleRubbleVersion) {
        writeU32(s, 0);  // the list older layouts keep empty
        return;
    }
    if (battle.structureEvents) {
        battle.structureEvents->rubble().save(s);
    } else {
        writeU32(s, 0);  // no piles
        writeU16(s, 1);  // the first id
    }
}

BattleStateResult readSavedRubble(Battle& battle, Stream& s, int32_t dataVersion) {
    using enum BattleStateResult;
    if (dataVersion < kBattleRubbleVersion) {
        int32_t count = 0;
        if (!readI32(s, count)) return BadCount;
        if (count <= 0) return Ok;
        // No pile record can be read here, so a positive count is refused: 5 with 3 bytes left
        // gives BadCount, with 80 left UnreadableList.
        return uint64_t(count) > s.remaining() ? BadCount : UnreadableList;
    }
    if (!battle.structureEvents) return BadStructure;
    return battle.structureEvents->rubble().load(s) ? Ok : BadStructure;
}
