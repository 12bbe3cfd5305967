// The battle state section of a battle under test as bytes, read back into a
// battle, and where two sections first differ.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "battle/battle.h"
#include "core/io/stream.h"
#include "scenario/mission_data.h"
#include "scenario/scenario_battle.h"

namespace savedsection {

using Bytes = std::vector<uint8_t>;

inline Bytes sectionOf(Battle& b, int32_t version = kBattleStateVersion) {
    MemoryStream s(1 << 20);
    b.writeState(s, version);
    return Bytes(s.data(), s.data() + s.size());
}

// Every byte of an accepted section is read.
inline BattleStateResult readSection(Battle& b, const Bytes& bytes, int32_t version = kBattleStateVersion) {
    MemoryStream s(uint32_t(bytes.size() + 1));
    if (!bytes.empty()) s.write(bytes.data(), uint32_t(bytes.size()));
    s.rewind();
    const BattleStateResult r = b.readState(s, version);
    if (r == BattleStateResult::Ok) EXPECT_EQ(s.remaining(), 0u) << "every byte was read";
    return r;
}

// The battle of a section read back and dressed in its mission as the game
// loads a saved battle (its sky, weather and how readily its ground burns
// come anew from the mission the section holds), to play on.
inline BattleStateResult loadSection(Battle& b, const Bytes& bytes) {
    const BattleStateResult r = readSection(b, bytes);
    if (r == BattleStateResult::Ok) dressSavedBattle(b, missionOfSavedBattle(b.mission));
    return r;
}

// Where two sections first differ, with their sizes (empty when they are the same).
inline std::string sectionDifference(const Bytes& a, const Bytes& b) {
    if (a == b) return "";
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return "first difference at " + std::to_string(i) + " of " + std::to_string(a.size()) + " and " +
           std::to_string(b.size()) + " bytes";
}

}  // namespace savedsection
