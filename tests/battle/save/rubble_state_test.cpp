// The rubble of a battle: its piles come back from a saved battle exactly as
// they lay and are written again byte for byte, an older file reads without
// piles, a damaged list is refused; the frame's step moves what falls, and a
// computed turn's replay brings the piles back at their times, rewinds
// included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../battle_test_support.h"
#include "battle/links/structure_rubble_links.h"
#include "battle/phase_table.h"
#include "battle/services/battle_structure_events.h"
#include "units/game_entity.h"

using namespace battletest;

namespace {

std::vector<uint8_t> rubbleSectionOf(Battle& b, int32_t version = kBattleRubbleVersion) {
    MemoryStream s(1 << 16);
    b.writeState(s, version);
    return std::vector<uint8_t>(s.data(), s.data() + s.size());
}

BattleStateResult readRubbleSection(Battle& b, const std::vector<uint8_t>& bytes, int32_t version = kBattleRubbleVersion) {
    MemoryStream s(uint32_t(bytes.size() + 1));
    s.write(bytes.data(), uint32_t(bytes.size()));
    s.rewind();
    return b.readState(s, version);
}

RubbleField& rubbleOf(Battle& b) { return b.structureEvents->rubble(); }

// Where a run of bytes first stands in the section (npos without it).
size_t findBytes(const std::vector<uint8_t>& hay, const std::vector<uint8_t>& needle) {
    auto it = std::search(hay.begin(), hay.end(), needle.begin(), needle.end());
    return it == hay.end() ? std::string::npos : size_t(it - hay.begin());
}

std::vector<uint8_t> rubbleFloatBytes(float f) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &f, 4);
    return b;
}

class RubbleState : public BattleFixture {
protected:
    // A battle in the orders row with three piles, one of them settled, and
    // the id counter moved past a removed fourth.
    Battle& battleWithPiles() {
        Battle& b = make(10);
        env.setGameTime(120000);
        b.seedRandom(21);
        RubbleField& f = rubbleOf(b);
        f.create(Vec3(10.5f, 20.25f, 3.0f), false, {}, 0.75f);
        f.create(Vec3(30.0f, 40.0f, 1.0f), true, {}, 5.5f);
        const uint16_t gone = f.create(Vec3(50, 50, 0), false);
        f.create(Vec3(-4.0f, 12.125f, 7.5f), false, {}, 2.0f);
        f.remove(gone);
        return b;
    }
};

TEST_F(RubbleState, SavedPilesComeBackAsTheyLayAndAreWrittenAgainByteForByte) {
    const std::vector<Rubble> before = rubbleOf(battleWithPiles()).piles();
    const uint16_t next = rubbleOf(*battle).nextId();
    const std::vector<uint8_t> saved = rubbleSectionOf(*battle);
    Battle& loaded = make(kStartPlaceholderRow);
    ASSERT_EQ(readRubbleSection(loaded, saved), BattleStateResult::Ok);
    const std::vector<Rubble>& after = rubbleOf(loaded).piles();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].id, before[i].id);
        EXPECT_EQ(after[i].position, before[i].position);
        EXPECT_EQ(after[i].yaw, before[i].yaw);
        EXPECT_EQ(after[i].settle, before[i].settle);
    }
    EXPECT_EQ(rubbleOf(loaded).nextId(), next) << "a new pile does not take a saved one's id";
    EXPECT_EQ(rubbleSectionOf(loaded), saved);
    // The section as a fuzzing seed: its first byte picks the newest layout.
    const std::filesystem::path dir = std::filesystem::path(BROV_BINARY_DIR) / "test-output" / "battle";
    std::filesystem::create_directories(dir);
    std::ofstream seed(dir / "battle_state_rubble_piles.seed", std::ios::binary);
    seed.put(char(16));
    seed.write(reinterpret_cast<const char*>(saved.data()), std::streamsize(saved.size()));
}

TEST_F(RubbleState, AnOlderFileHoldsNoPilesAndReadsWithout) {
    const std::vector<uint8_t> older = rubbleSectionOf(battleWithPiles(), kBattleSupportVersion);
    Battle& loaded = make(kStartPlaceholderRow);
    ASSERT_EQ(readRubbleSection(loaded, older, kBattleSupportVersion), BattleStateResult::Ok);
    EXPECT_TRUE(rubbleOf(loaded).piles().empty());
    EXPECT_EQ(rubbleOf(loaded).nextId(), 1u);
    // Each layout read under the other does not end where its bytes do.
    for (auto [written, readAs] : {std::pair{kBattleRubbleVersion, kBattleSupportVersion},
                                   std::pair{kBattleSupportVersion, kBattleRubbleVersion}}) {
        const std::vector<uint8_t> bytes = rubbleSectionOf(battleWithPiles(), written);
        MemoryStream s(uint32_t(bytes.size() + 1));
        s.write(bytes.data(), uint32_t(bytes.size()));
        s.rewind();
        const BattleStateResult r = make(kStartPlaceholderRow).readState(s, readAs);
        EXPECT_TRUE(r != BattleStateResult::Ok || s.remaining() != 0) << written << " as " << readAs;
    }
}

TEST_F(RubbleState, ADamagedPileListIsRefusedWithItsReason) {
    const std::vector<uint8_t> good = rubbleSectionOf(battleWithPiles());
    // The first pile's record: its place, then its yaw of 0.75.
    std::vector<uint8_t> first;
    for (float v : {10.5f, 20.25f, 3.0f, 0.75f})
        for (uint8_t byte : rubbleFloatBytes(v)) first.push_back(byte);
    const size_t place = findBytes(good, first);
    ASSERT_NE(place, std::string::npos);
    const size_t yaw = place + 12;
    const size_t id = yaw - 14, count = id - 6;
    struct Case {
        const char* what;
        size_t at;
        std::vector<uint8_t> bytes;
        BattleStateResult expected;
    };
    const Case cases[] = {
        {"a yaw that is no number", yaw, {0xFF, 0xFF, 0xFF, 0x7F}, BattleStateResult::BadStructure},
        {"pile id 0", id, {0, 0}, BattleStateResult::BadStructure},
        {"more piles than any battle makes", count, {0x01, 0x10, 0, 0}, BattleStateResult::BadStructure},
        {"more piles than the bytes hold", count, {0xFF, 0x0F, 0, 0}, BattleStateResult::BadStructure},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + long(c.at));
        Battle& b = make(kStartPlaceholderRow);
        const BattleStateResult r = readRubbleSection(b, bytes);
        EXPECT_EQ(r, c.expected) << c.what << ": " << battleStateResultText(r);
    }
    // Cut inside the list.
    std::vector<uint8_t> cut(good.begin(), good.begin() + long(yaw + 2));
    EXPECT_NE(readRubbleSection(make(kStartPlaceholderRow), cut), BattleStateResult::Ok);
}

TEST_F(RubbleState, TheFrameStepCarriesALaunchedCaseToTheGround) {
    Battle& b = make(kContinuousRow);
    env.setGameTime(5000);
    BattleRubble& world = b.structureEvents->rubbleWorld();
    ASSERT_TRUE(world.launch(2, 2, Vec3(1, 1, 1.5f), Vec3(1.0f, 0.0f, 1.0f), 0.5f));
    for (uint32_t t = 5050; t <= 8000; t += 50) {
        env.setGameTime(t);
        b.update(50);
    }
    const FallingDebris& c = world.field().launched().front();
    EXPECT_EQ(c.landed, 1) << "the battle's step moved it";
    EXPECT_FLOAT_EQ(c.position.z, 0.0f);
    EXPECT_GT(c.position.x, 1.5f);
}

// Makes a pile at a time of the minute, as a falling building's level would,
// and throws a case out beside it.
class PileMaker : public GameEntity {
public:
    PileMaker(Battle& b, uint32_t at) : GameEntity(0, 0), battle(b), when(at) {}
    void onStateChanged(int32_t, int32_t) override {}
    void dropCellRange(uint32_t, uint32_t, bool) override {}
    void update(uint32_t) override {
        if (made || battleEnv().gameTime() < when) return;
        made = true;
        battle.structureEvents->rubble().create(Vec3(40, 40, 2), false);
        battle.structureEvents->rubbleWorld().launch(3, 2, Vec3(40, 38, 1.5f), Vec3(1.0f, 0.5f, 2.0f), 1.0f);
    }

private:
    Battle& battle;
    uint32_t when;
    bool made = false;
};

TEST_F(RubbleState, AComputedTurnsReplayBringsEachPileBackAtItsTime) {
    BattleEngineClock clock;
    Battle& b = make(10);
    env.setGameTime(90000);
    b.seedRandom(4);
    RubbleField& f = rubbleOf(b);
    const uint16_t old = f.create(Vec3(5, 6, 1), false, {}, 1.25f);
    PileMaker maker(b, 100000);
    b.placeUnitInList(true, &maker);
    EventJournal::clearCurrent();

    b.phase = 11;
    b.enterPhase(false);  // computes the minute, then replays from its start
    ASSERT_EQ(b.phase, 12u);
    ASSERT_EQ(env.gameTime(), 90000u);
    ASSERT_EQ(f.piles().size(), 1u) << "at the turn start only the old pile lies";
    EXPECT_EQ(f.piles()[0].id, old);
    EXPECT_EQ(f.piles()[0].yaw, 1.25f);

    EXPECT_TRUE(f.launched().empty());
    b.replayTo(100500);
    ASSERT_EQ(f.piles().size(), 2u) << "the new pile comes with its record";
    ASSERT_EQ(f.launched().size(), 1u) << "and the case with its own";
    const Rubble made = f.piles()[1];
    EXPECT_EQ(made.position, Vec3(40, 40, 2));
    b.replayTo(95000);
    EXPECT_EQ(f.piles().size(), 1u) << "rewound before it fell, the new pile is not there";
    EXPECT_TRUE(f.launched().empty());
    // Watched on (a seek far past a case's launch leaves it out, as the other
    // passing effects), then to the end.
    b.replayTo(100500);
    b.replayTo(b.turnEnd);
    ASSERT_EQ(f.piles().size(), 2u);
    ASSERT_EQ(f.launched().size(), 1u);
    EXPECT_EQ(f.launched()[0].landed, 1) << "the replay's slices carried the case to the ground";
    EXPECT_FLOAT_EQ(f.launched()[0].position.z, 0.0f);
    EXPECT_GT(f.launched()[0].position.x, 40.2f);
    EXPECT_EQ(f.piles()[1].id, made.id);
    EXPECT_EQ(f.piles()[1].yaw, made.yaw);
    b.primaryEntities.clear();
}

}  // namespace
