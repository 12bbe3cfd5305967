// The battle's state fingerprint between a computed turn and its replay: a
// minute computed with a crater, a tile edit, a reload and drifting smoke,
// then replayed from its snapshot and journal on a second battle built the
// same way, reaches the computed state; so does a rewind to 20 s and a replay
// to the end. Each part of the fingerprint sees its own kind of change.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../battle_test_support.h"
#include "battle/turns/state_fingerprint.h"
#include "battle/turns/turn_playback.h"
#include "battle/turns/turn_snapshot.h"
#include "engine/effects/particles.h"
#include "journal/records/support/weapon_journal_poster.h"
#include "map/battle_map.h"
#include "map/build/map_records.h"
#include "map/terrain/terrain_types.h"
#include "soldiers/soldier.h"
#include "structures/bridge.h"
#include "support/test_soldier.h"
#include "weapons/weapon/table_weapon.h"

using namespace battletest;

namespace {

constexpr uint32_t kFingerprintTurnStart = 120000;
constexpr uint32_t kFingerprintRifleRow = 80;

// Computes a minute on the battle as the battle's own turn host does, with
// the turn's events at fixed times of it.
class ScriptedTurnHost : public TurnPlaybackHost {
public:
    ScriptedTurnHost(Battle& b, Weapon& w) : battle(b), rifle(w) {}
    uint32_t gameTime() const override { return battleEnv().gameTime(); }
    void setGameTime(uint32_t ms) override { battleEnv().setGameTime(ms); }
    void setGameDelta(uint32_t ms) override { battleEnv().setGameDelta(ms); }
    ReplayKind replayKind() const override { return ReplayKind::Turn; }
    bool executionRow() const override { return true; }
    void holdSounds(bool) override {}
    void advancePresentation(uint32_t, uint32_t) override {}
    void finishPlayback(bool) override {}
    void restoreTurnStart() override {}
    void writeTurnStart() override {
        battle.replayStream.clear();
        writeTurnSnapshot(battle, battle.replayStream);
    }
    void postTurnStartRecords() override {}
    void computeStep(uint32_t stepMs) override {
        const uint32_t into = battleEnv().gameTime() - kFingerprintTurnStart;
        if (into == 10000) battle.map->makeCrater(Vec3(20.0f, 20.0f, 0.0f), 4.0f);
        if (into == 25000) rifle.loadAmmunition(rifle.defaultAmmunitionType(), 7);
        battle.update(stepMs);
        battle.afterDrawStep(true);
    }
    void finishComputedTurn(uint32_t turnEnd) override {
        EventJournal::carryOverAfter(turnEnd);
        computedEnd = battleStateFingerprint(battle);
    }
    BattleFingerprint computedEnd;

private:
    Battle& battle;
    Weapon& rifle;
};

class StateFingerprint : public BattleFixture {
protected:
    BattleEngineClock battleClock;
    Weapon* rifle = nullptr;
    void TearDown() override {
        uninstallJournalWeaponPoster();
        BattleFixture::TearDown();
    }
    // The same small battle each time: a dirt map, a rifle and two puffs.
    Battle& makeSmallBattle() {
        clearAllIdRegistries();
        Battle& b = make(10);
        auto* map = new BattleMap(2, 2, nullptr);  // the battle takes it
        for (int32_t cy = 0; cy < map->cellRows; ++cy)
            for (int32_t cx = 0; cx < map->cellsPerRow; ++cx) map->fillSquare(cx, cy, kTerrainDirt);
        map->cellGrid.createSquareCells();
        rifle = new TableWeapon(kFingerprintRifleRow, 5);
        b.registerEquipmentItem(rifle);  // the battle deletes it
        env.setGameTime(kFingerprintTurnStart);
        makeBlackSmoke(*effectHost, Vec3(10.0f, 10.0f, 1.0f), nullptr, 0.8f);
        makeGraySmoke(*effectHost, Vec3(20.0f, 10.0f, 1.0f), nullptr, 0.5f);
        EventJournal::clearCurrent();
        return b;
    }
};

TEST_F(StateFingerprint, EachPartSeesItsOwnChange) {
    Battle& b = makeSmallBattle();
    // A soldier whose rifle is his own kit, not one of the battle's items.
    // The battle deletes soldiers through its entity list only, so the test keeps
    // this one and takes him off the soldiers' list before he goes.
    const std::unique_ptr<Soldier> rifleman = makeTestSoldier(0, 0);
    b.primarySoldiers.push_back(rifleman.get());
    const auto ownRifle = std::make_unique<TableWeapon>(kFingerprintRifleRow, 5);
    rifleman->primaryWeapon = ownRifle.get();
    // A bridge the test keeps, listed as the battle lists its own.
    Bridge bridge(BridgeRecord{}, 0);
    b.bridges.push_back(&bridge);
    struct Case {
        const char* what;
        std::function<void()> change;
        uint64_t BattleFingerprint::*part;
    };
    const Case cases[] = {
        {"a crater", [&] { b.map->makeCrater(Vec3(8.0f, 8.0f, 0.0f), 3.0f); }, &BattleFingerprint::mapEdits},
        {"a tile's terrain", [&] { b.map->setTileTerrain(1, 2, kTerrainWater); }, &BattleFingerprint::mapEdits},
        {"a reload", [&] { rifle->applyAmmunitionRecord(rifle->defaultAmmunitionType(), 3); },
         &BattleFingerprint::ammunition},
        {"a soldier's own rifle fired", [&] { ownRifle->applyAmmunitionRecord(ownRifle->defaultAmmunitionType(), 2); },
         &BattleFingerprint::ammunition},
        {"a puff moved", [&] { b.obscurants.front()->position.x += 0.5f; }, &BattleFingerprint::smoke},
        {"a man wounded", [&] { rifleman->woundLevel += 1; }, &BattleFingerprint::casualties},
        {"a man out of action", [&] { rifleman->timeOutOfAction = 61000; }, &BattleFingerprint::casualties},
        {"a man tires", [&] { rifleman->fatigue += 60000; }, &BattleFingerprint::fatigue},
        {"a bridge is hit", [&] { bridge.damage += 0.3f; }, &BattleFingerprint::buildings},
        {"a bridge falls", [&] { bridge.destroyed = 1; }, &BattleFingerprint::buildings},
    };
    for (const Case& c : cases) {
        const BattleFingerprint before = battleStateFingerprint(b);
        c.change();
        const BattleFingerprint after = battleStateFingerprint(b);
        EXPECT_NE(after.*c.part, before.*c.part) << c.what;
        BattleFingerprint others = after;
        others.*c.part = before.*c.part;
        EXPECT_EQ(others, before) << c.what << ": only its part changes";
    }
    // Below a centimetre a length is the same.
    const BattleFingerprint before = battleStateFingerprint(b);
    b.obscurants.front()->position.x += 0.001f;
    EXPECT_EQ(battleStateFingerprint(b).smoke, before.smoke);
    rifleman->primaryWeapon = nullptr;
    b.primarySoldiers.pop_back();
    b.bridges.pop_back();
}

TEST_F(StateFingerprint, AComputedTurnAndItsReplayOnAnotherBattleAgree) {
    Battle& computed = makeSmallBattle();
    const BattleFingerprint atStart = battleStateFingerprint(computed);
    installJournalWeaponPoster();
    ScriptedTurnHost host(computed, *rifle);
    TurnWindow turn;
    TurnPlayback::computeTurn(turn, host);
    uninstallJournalWeaponPoster();
    ASSERT_EQ(turn.start, kFingerprintTurnStart);
    ASSERT_EQ(turn.end, kFingerprintTurnStart + 60000);
    const BattleFingerprint computedEnd = host.computedEnd;
    EXPECT_NE(computedEnd.mapEdits, atStart.mapEdits);
    EXPECT_NE(computedEnd.ammunition, atStart.ammunition);

    // What travels: the snapshot and the journal, as in a turn file.
    MemoryStream snapshot(1024), journal(4096);
    snapshot.write(computed.replayStream.data(), computed.replayStream.size());
    ASSERT_TRUE(EventJournal::writeCurrent(journal));
    EventJournal::clearCurrent();

    Battle& replayed = makeSmallBattle();
    EXPECT_EQ(battleStateFingerprint(replayed), atStart) << "the second battle starts where the first did";
    replayed.replayStream.clear();
    replayed.replayStream.write(snapshot.data(), snapshot.size());
    journal.rewind();
    ASSERT_TRUE(EventJournal::readCurrent(journal, true));
    replayed.phase = 12;
    replayed.turnStart = turn.start;
    replayed.turnEnd = turn.end;
    replayed.replayedUpTo = turn.start;
    env.setGameTime(turn.start);

    replayed.replayTo(turn.end);
    EXPECT_TRUE(compareFingerprints(computedEnd, battleStateFingerprint(replayed), FingerprintCheck::Replay).agrees())
        << battleStateFingerprint(replayed).describe() << "\n" << computedEnd.describe();
    replayed.replayTo(turn.start + 20000);
    replayed.replayTo(turn.end);
    EXPECT_TRUE(compareFingerprints(computedEnd, battleStateFingerprint(replayed), FingerprintCheck::Replay).agrees())
        << battleStateFingerprint(replayed).describe() << "\n" << computedEnd.describe();
}

// Every part is named in the text and read back from it; a text missing a
// part or holding a value that is not hexadecimal does not read.
TEST(StateFingerprintText, DescribeNamesEveryPartAndReadsBack) {
    BattleFingerprint f;
    uint64_t value = 0x9e3779b97f4a7c15ull;
    for (const BattleFingerprintPart& part : battleFingerprintParts()) {
        f.*part.value = value;
        value = value * 6364136223846793005ull + 1442695040888963407ull;
    }
    const std::string text = f.describe();
    for (const BattleFingerprintPart& part : battleFingerprintParts())
        EXPECT_NE(text.find(std::string(part.name) + "="), std::string::npos) << part.name;
    BattleFingerprint back;
    ASSERT_TRUE(BattleFingerprint::parse(text, back)) << text;
    EXPECT_EQ(back, f);

    struct Bad {
        const char* what;
        std::string text;
    };
    std::string withoutUnits = text.substr(0, text.find(" units="));
    std::string notHex = text;
    notHex.replace(notHex.find("fatigue=") + 8, 1, "g");
    const Bad bad[] = {{"a part missing", withoutUnits}, {"a value not hexadecimal", notHex}, {"empty", ""}};
    for (const Bad& b : bad) EXPECT_FALSE(BattleFingerprint::parse(b.text, back)) << b.what;
}

// A comparison fails on any part that differs unless the table of known
// differences lists that part for that check; a known part is reported apart.
TEST(StateFingerprintText, OnlyThePartsKnownInTheirCheckAreSparedAndReported) {
    ASSERT_FALSE(knownFingerprintDifferences().empty());
    const KnownFingerprintDifference& known = knownFingerprintDifferences().front();
    const BattleFingerprintPart* knownPart = nullptr;
    for (const BattleFingerprintPart& part : battleFingerprintParts())
        if (std::string(part.name) == known.part) knownPart = &part;
    ASSERT_NE(knownPart, nullptr) << "the table names a part the fingerprint has: " << known.part;

    const BattleFingerprint a;
    for (const BattleFingerprintPart& part : battleFingerprintParts()) {
        BattleFingerprint b = a;
        b.*part.value = 1;
        for (FingerprintCheck check :
             {FingerprintCheck::Replay, FingerprintCheck::SavedLoaded, FingerprintCheck::HostClient}) {
            const FingerprintComparison c = compareFingerprints(a, b, check);
            const bool isKnown = knownFingerprintDifference(part.name, check) != nullptr;
            EXPECT_EQ(c.agrees(), isKnown) << part.name << " in " << fingerprintCheckName(check);
            EXPECT_EQ(c.known.size(), isKnown ? 1u : 0u) << part.name;
            EXPECT_NE(c.report().find(part.name), std::string::npos) << c.report();
        }
    }
    EXPECT_TRUE(compareFingerprints(a, a, known.check).known.empty()) << "a known part that agrees is not reported";
    BattleFingerprint b = a;
    b.*knownPart->value = 7;
    const char* const apart[] = {known.part};
    EXPECT_TRUE(compareFingerprints(a, b, known.check, apart).known.empty()) << "a part compared apart is left out";
}

// Two runners' files: the turns' text before the parts must match, every line
// must read, and a line that differs beyond the known parts fails the whole.
TEST(StateFingerprintText, FilesCompareLineByLine) {
    BattleFingerprint one, two;
    // Casualties are never known to differ: a man hit is in every record.
    one.casualties = 5;
    two.casualties = 6;
    const std::string a = "turn 1: " + one.describe() + "\nturn 2: " + two.describe() + "\n";
    std::string report;
    EXPECT_TRUE(compareFingerprintTexts(a, a, FingerprintCheck::Replay, report)) << report;

    const std::string swapped = "turn 1: " + two.describe() + "\nturn 2: " + one.describe() + "\n";
    const std::string otherTurns = "turn 2: " + one.describe() + "\nturn 3: " + two.describe() + "\n";
    const std::string shorter = "turn 1: " + one.describe() + "\n";
    const std::string garbled = "turn 1: " + one.describe() + "\nturn 2: positions=zz\n";
    struct Case {
        const char* what;
        std::string other;
    };
    const Case cases[] = {{"a part differs", swapped}, {"other turns", otherTurns}, {"a turn missing", shorter},
                          {"a line that does not read", garbled}, {"nothing", ""}};
    for (const Case& c : cases) {
        report.clear();
        EXPECT_FALSE(compareFingerprintTexts(a, c.other, FingerprintCheck::Replay, report)) << c.what;
        EXPECT_FALSE(report.empty()) << c.what;
    }
}

}  // namespace
