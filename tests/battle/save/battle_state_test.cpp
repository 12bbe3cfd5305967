// The saved battle: an empty battle and the village battle come back as they
// were saved, a battle saved and loaded between turns goes on exactly as the
// one never saved, and damaged sections are refused with their reason.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../battle_test_support.h"
#include "battle/save/battle_state.h"
#include "engine/world/camera.h"
#include "map/battle_map.h"
#include "scenario/mission_data.h"
#include "scenario/scenario_battle.h"
#include "structures/bridge.h"
#include "structures/building.h"
#include "structures/flavor_object.h"

using namespace battletest;

namespace {

constexpr int32_t kSavedStateVersion = kBattleStateVersion;

// The section's bytes.
std::vector<uint8_t> sectionOf(Battle& b) {
    MemoryStream s(1 << 16);
    b.writeState(s);
    return std::vector<uint8_t>(s.data(), s.data() + s.size());
}

// Reads the bytes into the battle.
BattleStateResult readSection(Battle& b, const std::vector<uint8_t>& bytes) {
    MemoryStream s(uint32_t(bytes.size() + 1));
    s.write(bytes.data(), uint32_t(bytes.size()));
    s.rewind();
    return b.readState(s, kSavedStateVersion);
}

// Where two sections first differ (npos when they are the same).
size_t firstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i]) return i;
    return a.size() == b.size() ? std::string::npos : std::min(a.size(), b.size());
}

class BattleStateTest : public BattleFixture {
protected:
    // Reads the bytes into a new battle (which replaces the current one).
    BattleStateResult readInto(const std::vector<uint8_t>& bytes) {
        return readSection(make(kStartPlaceholderRow), bytes);
    }
    // A battle without a map in the orders row, a turn into the battle, with
    // its mission, schedule, views and timers set.
    Battle& makeSmallBattle() {
        Battle& b = make(10);
        b.mission.timeOfDayMinutes = 510;
        b.mission.lengthMinutes = 45;
        b.mission.year = 1944;
        b.mission.windDirection = 3;
        b.mission.intelligenceSide = 1;
        b.mission.sideDirection[0] = 4;  // south
        b.mission.sideDirection[1] = 0;  // north
        b.mission.reinforcements = {{300, 0, 2, "Second platoon"}, {600, 1, 1, ""}};
        b.turnScore[0] = 12;
        b.turnScore[1] = 7;
        b.handshakeState[1] = 1;
        b.turnStart = 60000;
        b.turnEnd = 120000;
        b.replayedUpTo = 90000;
        env.setGameTime(120000);
        b.view.mainCamera.position = Vec3(100, 200, 30);
        b.view.otherCamera.position = Vec3(5, 6, 7);
        b.view.current = &b.view.otherCamera;
        b.seedRandom(99);
        b.armGameClockTimers();
        return b;
    }
};

TEST_F(BattleStateTest, AnEmptyBattleComesBackAsSavedAndWritesTheSameBytesAgain) {
    const std::vector<uint8_t> saved = sectionOf(makeSmallBattle());
    ASSERT_EQ(readInto(saved), BattleStateResult::Ok);
    Battle& b = *battle;
    EXPECT_EQ(b.phase, 10u);
    EXPECT_EQ(env.gameTime(), 120000u);
    EXPECT_EQ(b.turnStart, 60000u);
    EXPECT_EQ(b.turnEnd, 120000u);
    EXPECT_EQ(b.replayedUpTo, 90000u);
    EXPECT_EQ(b.turnScore[0], 12u);
    EXPECT_EQ(b.handshakeState[1], 1u);
    EXPECT_EQ(b.mission.reinforcements.size(), 2u);
    EXPECT_EQ(b.mission.reinforcements[0].name, "Second platoon");
    EXPECT_EQ(b.mission.timeOfDayMinutes, 510);
    EXPECT_EQ(b.mission.intelligenceSide, 1u);
    EXPECT_EQ(b.mission.sideDirection[0], 4);
    EXPECT_EQ(b.mission.sideDirection[1], 0);
    EXPECT_EQ(b.view.mainCamera.position, Vec3(100, 200, 30));
    EXPECT_EQ(b.currentCamera(), &b.view.otherCamera);
    EXPECT_EQ(b.formationTimer.periodMs, 15000u);
    EXPECT_EQ(sectionOf(b), saved) << "everything read is written back the same";
}

TEST_F(BattleStateTest, ASetUpRowStoresNoClockAndTheOtherSideBlockFollowsThePlayMode) {
    struct Case {
        uint32_t row, mode;
        uint32_t clockRead;
        size_t otherSideBytes;  // beyond the single flag byte
    };
    // Deployment keeps no clock (it reads back as 1 ms); with a player on each
    // side the side not at the controls keeps its two views and says whether
    // his options follow (none here).
    const Case cases[] = {{1, 1, 1, 0}, {10, 0, 120000, 0}, {10, 1, 120000, 0}, {10, 2, 120000, 49},
                          {13, 2, 1, 49}};
    size_t baseSize = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " mode " << c.mode);
        env.mode = c.mode;
        Battle& b = makeSmallBattle();
        b.phase = c.row;
        const std::vector<uint8_t> saved = sectionOf(b);
        if (baseSize == 0) baseSize = saved.size();
        EXPECT_EQ(saved.size(), baseSize + c.otherSideBytes);
        ASSERT_EQ(readInto(saved), BattleStateResult::Ok);
        EXPECT_EQ(env.gameTime(), c.clockRead);
    }
}

TEST_F(BattleStateTest, EachLayoutReadsBackUnderItsOwnVersionAndNotUnderAnother) {
    // The versions at which the section gained its secondary vehicles (58), its
    // target markers (66), its bridges (48), its fires (128), its carried journal
    // queue (80), the battle's own generators and timers (157) and its forces,
    // computer player and other generators (159), its field works (160), its
    // support and smoke (161) and its rubble piles and the computer groups'
    // searches under way (162, none in a battle without a computer player) and
    // its soldiers' details (163, none in a battle without soldiers) and its crew
    // stations' steps (164) and its vehicles' springs and waits (165, neither
    // in a battle without vehicles) and a network copy's pause time and set-up
    // commit (166) and its crews' task scores (167, none without vehicles) and
    // the mission's map edges (168) and its soldiers' walks to a gunner's place
    // (169, none in a battle without soldiers) and the other player's options
    // (170, only with a player on each side); 158 changed no part of it.
    const int32_t versions[] = {47,  48,  57,  58,  65,  66,  79,  80,  127, 128, 156, 157, 158,
                                159, 160, 161, 162, 163, 164, 165, 166, 167, 168, 169, 170};
    for (int32_t written : versions) {
        SCOPED_TRACE(written);
        Battle& b = makeSmallBattle();
        MemoryStream s(1 << 16);
        b.writeState(s, written);
        const std::vector<uint8_t> bytes(s.data(), s.data() + s.size());
        Battle& read = make(kStartPlaceholderRow);
        MemoryStream in(uint32_t(bytes.size()));
        in.write(bytes.data(), uint32_t(bytes.size()));
        in.rewind();
        ASSERT_EQ(read.readState(in, written), BattleStateResult::Ok);
        EXPECT_EQ(in.remaining(), 0u) << "every byte was read";
        EXPECT_EQ(read.turnEnd, 120000u);
        EXPECT_EQ(read.mission.reinforcements.size(), 2u);
        // Before the map edges were kept, the scenario's defaults stand for them.
        const int32_t south = written >= kBattleSideDirectionVersion ? 4 : 3;
        const int32_t north = written >= kBattleSideDirectionVersion ? 0 : 7;
        EXPECT_EQ(read.mission.sideDirection[0], south);
        EXPECT_EQ(read.mission.sideDirection[1], north);
    }
    // Read under a version that expects more or fewer lists, the section does
    // not end where its bytes do.
    for (auto [written, readAs] : {std::pair{47, 48}, std::pair{79, 80}, std::pair{157, 156}, std::pair{128, 127},
                                   std::pair{159, 158}, std::pair{160, 159}, std::pair{161, 160},
                                   std::pair{162, 161}, std::pair{166, 165}, std::pair{165, 166},
                                   std::pair{168, 167}, std::pair{167, 168}}) {
        SCOPED_TRACE(testing::Message() << written << " as " << readAs);
        Battle& b = makeSmallBattle();
        MemoryStream s(1 << 16);
        b.writeState(s, written);
        s.rewind();
        Battle& read = make(kStartPlaceholderRow);
        const BattleStateResult r = read.readState(s, readAs);
        EXPECT_TRUE(r != BattleStateResult::Ok || s.remaining() != 0);
    }
}

// What a network copy keeps of a pause and of its set-up, in the rows where it
// matters: the client paused at the host's time in its playback row, and the
// joining copy's last set-up rows with and without its works stamped. The
// section ends with them: u8 pause known, u32 pause time, u8 works stamped.
struct NetworkPauseCase {
    uint32_t row;
    uint8_t pauseKnown;
    uint32_t pauseTime;
    uint8_t committed;
};
constexpr NetworkPauseCase kNetworkPauseCases[] = {
    {kNetworkClientRow, 1, 60020, 1}, {kNetworkClientRow, 0, 0, 1}, {47, 0, 0, 0},
    {48, 0, 0, 1},                    {48, 0, 0, 0},                {kNetworkHostRow, 1, 0x00FFFFFF, 1}};
constexpr size_t kNetworkPauseBytes = 6;

// Whether the section says the set-up's works are in the map (its last byte).
uint8_t worksStampedIn(const std::vector<uint8_t>& section) { return section.back(); }

TEST_F(BattleStateTest, ANetworkCopysPauseTimeAndSetUpCommitComeBackBitForBit) {
    env.mode = 4;
    for (const NetworkPauseCase& c : kNetworkPauseCases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " pause " << int(c.pauseKnown) << " committed "
                                        << int(c.committed));
        Battle& b = makeSmallBattle();
        b.phase = c.row;
        b.pauseState.hostPauseKnown = c.pauseKnown;
        b.pauseState.hostPauseTime = c.pauseTime;
        std::vector<uint8_t> saved = sectionOf(b);
        ASSERT_EQ(worksStampedIn(saved), 0u) << "a battle made in that row has stamped nothing";
        // The works are stamped as the set-up ends; here the file says so.
        saved.back() = c.committed;
        ASSERT_EQ(readInto(saved), BattleStateResult::Ok);
        EXPECT_EQ(battle->pauseState.hostPauseKnown, c.pauseKnown);
        EXPECT_EQ(battle->pauseState.hostPauseTime, c.pauseTime);
        const std::vector<uint8_t> again = sectionOf(*battle);
        EXPECT_EQ(firstDifference(again, saved), std::string::npos) << "not written back byte for byte";
    }
}

TEST_F(BattleStateTest, AnOlderSavedBattleHoldsNoHostPauseAndHasItsWorksInTheMapOnceTheBattleRuns) {
    env.mode = 4;
    for (const NetworkPauseCase& c : kNetworkPauseCases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row);
        Battle& b = makeSmallBattle();
        b.phase = c.row;
        b.pauseState.hostPauseKnown = c.pauseKnown;
        b.pauseState.hostPauseTime = c.pauseTime;
        MemoryStream s(1 << 16);
        b.writeState(s, kBattleVehicleMotionVersion);
        // Newer layouts add the pause fields, the mission's two map edges, the
        // flag of the other player's options (none here) and the state of the
        // generator hits on vehicles draw from.
        EXPECT_EQ(s.size() + kNetworkPauseBytes + 2 + 1 + 4, sectionOf(b).size());
        s.rewind();
        Battle& read = make(kStartPlaceholderRow);
        // What the new battle was made with must not survive the load either.
        read.pauseState.hostPauseKnown = 1;
        read.pauseState.hostPauseTime = 5;
        ASSERT_EQ(read.readState(s, kBattleVehicleMotionVersion), BattleStateResult::Ok);
        EXPECT_EQ(s.remaining(), 0u);
        EXPECT_EQ(read.pauseState.hostPauseKnown, 0u);
        EXPECT_EQ(read.pauseState.hostPauseTime, 0u);
        EXPECT_EQ(worksStampedIn(sectionOf(read)), c.row == kNetworkClientRow || c.row == kNetworkHostRow ? 1u : 0u)
            << "a set-up row stamps its works when it ends (again finds none); a battle row never does";
    }
}

// The options of the player not at the controls, kept by a game with a player
// on each side: written whole after the side views with a byte that says
// whether they follow, read back bit for bit; an older layout and a game
// against the computer keep none.
TEST_F(BattleStateTest, TheOtherPlayersOptionsComeBackBitForBitFromTheLayoutThatHoldsThem) {
    std::vector<uint8_t> options(kOtherSideOptionsBytes);
    for (size_t i = 0; i < options.size(); ++i) options[i] = uint8_t(i * 7 + 3);
    struct Case {
        const char* what;
        uint32_t mode;
        int32_t version;
        size_t heldBytes;  // the options given to the battle
        bool readBack;
        size_t extraBytes;  // beyond the section without options
    };
    const Case cases[] = {
        {"hot seat", 2, kBattleStateVersion, kOtherSideOptionsBytes, true, kOtherSideOptionsBytes},
        {"turn files", 3, kBattleStateVersion, kOtherSideOptionsBytes, true, kOtherSideOptionsBytes},
        {"hot seat before the first swap", 2, kBattleStateVersion, 0, false, 0},
        {"options of another size", 2, kBattleStateVersion, 10, false, 0},
        {"against the computer", 1, kBattleStateVersion, kOtherSideOptionsBytes, false, 0},
        {"the layout before", 2, kBattleOtherOptionsVersion - 1, kOtherSideOptionsBytes, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        env.mode = c.mode;
        Battle& without = makeSmallBattle();
        MemoryStream plain(1 << 16);
        without.writeState(plain, c.version);
        Battle& b = makeSmallBattle();
        b.otherSideOptions.assign(options.begin(), options.begin() + long(c.heldBytes));
        MemoryStream s(1 << 16);
        b.writeState(s, c.version);
        const std::vector<uint8_t> saved(s.data(), s.data() + s.size());
        EXPECT_EQ(saved.size(), plain.size() + c.extraBytes);
        Battle& read = make(kStartPlaceholderRow);
        s.rewind();
        ASSERT_EQ(read.readState(s, c.version), BattleStateResult::Ok);
        EXPECT_EQ(s.remaining(), 0u) << "every byte was read";
        EXPECT_EQ(read.otherSideOptions, c.readBack ? options : std::vector<uint8_t>());
        if (c.version == kBattleStateVersion) EXPECT_EQ(sectionOf(read), saved) << "written again the same";
    }
}

TEST_F(BattleStateTest, TheOtherPlayersOptionsFlagOutOfRangeOrCutShortIsRefused) {
    env.mode = 2;
    Battle& without = makeSmallBattle();
    const std::vector<uint8_t> plain = sectionOf(without);
    Battle& b = makeSmallBattle();
    b.otherSideOptions.assign(kOtherSideOptionsBytes, 0x5A);
    const std::vector<uint8_t> good = sectionOf(b);
    // The flag is where the two sections first part.
    const size_t flagAt = firstDifference(plain, good);
    ASSERT_LT(flagAt, plain.size());
    ASSERT_EQ(plain[flagAt], 0);
    ASSERT_EQ(good[flagAt], 1);
    for (uint8_t value : {uint8_t(2), uint8_t(0xFF)}) {
        std::vector<uint8_t> bad = good;
        bad[flagAt] = value;
        EXPECT_EQ(readInto(bad), BattleStateResult::BadMission) << int(value);
    }
    const std::vector<uint8_t> cut(good.begin(), good.begin() + long(flagAt + 1 + kOtherSideOptionsBytes / 2));
    EXPECT_EQ(readInto(cut), BattleStateResult::Truncated);
    EXPECT_EQ(readInto(good), BattleStateResult::Ok);
}

TEST_F(BattleStateTest, ANetworkPauseOrSetUpFlagOutOfRangeIsRefused) {
    env.mode = 4;
    Battle& b = makeSmallBattle();
    b.phase = kNetworkClientRow;
    b.pauseState.hostPauseKnown = 1;
    b.pauseState.hostPauseTime = 60020;
    const std::vector<uint8_t> good = sectionOf(b);
    const size_t known = good.size() - kNetworkPauseBytes, committed = good.size() - 1;
    for (auto [at, value] : {std::pair{known, uint8_t(2)}, std::pair{known, uint8_t(0xFF)},
                             std::pair{committed, uint8_t(2)}}) {
        SCOPED_TRACE(testing::Message() << "byte " << at << " = " << int(value));
        std::vector<uint8_t> bad = good;
        bad[at] = value;
        EXPECT_EQ(readInto(bad), BattleStateResult::BadMission);
    }
    EXPECT_EQ(readInto(good), BattleStateResult::Ok);
}

TEST_F(BattleStateTest, DamagedSectionsAreRefusedWithTheirReason) {
    const std::vector<uint8_t> good = sectionOf(makeSmallBattle());
    // Offsets of fields after the 1016 reserved bytes: scores and handshakes, the
    // mission (twelve values, the intelligence side, two ground factors, the two
    // map edges), the map flag, the computer groups' count and the phase.
    const size_t scores = 1016, mission = scores + 10, edges = mission + 12 * 4 + 1 + 8, groupsAt = edges + 2 + 1,
                 phaseAt = groupsAt + 2;
    struct Case {
        const char* what;
        size_t at;
        std::vector<uint8_t> bytes;
        BattleStateResult expected;
    };
    const Case cases[] = {
        {"phase 52", phaseAt, {52}, BattleStateResult::BadPhase},
        {"phase 255", phaseAt, {255}, BattleStateResult::BadPhase},
        {"intelligence side 3", mission + 12 * 4, {3}, BattleStateResult::BadMission},
        {"month 12", mission + 5 * 4, {12, 0, 0, 0}, BattleStateResult::BadMission},
        {"a handshake of 200", scores + 8, {200}, BattleStateResult::BadMission},
        {"a map edge of 8", edges + 1, {8}, BattleStateResult::BadMission},
        {"computer groups", groupsAt, {1, 0}, BattleStateResult::UnreadableList},
        {"a ground factor that is no number", mission + 12 * 4 + 1, {0, 0, 0xC0, 0x7F}, BattleStateResult::BadMission},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = good;
        std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + long(c.at));
        EXPECT_EQ(readInto(bad), c.expected);
    }
    // Every cut short is refused, never read past its end.
    for (size_t cut = 0; cut < good.size(); cut += good.size() / 97 + 1) {
        SCOPED_TRACE(cut);
        const std::vector<uint8_t> shorter(good.begin(), good.begin() + long(cut));
        EXPECT_NE(readInto(shorter), BattleStateResult::Ok);
    }
}

TEST_F(BattleStateTest, AListLongerThanTheBytesLeftIsRefusedBeforeAnythingIsMade) {
    Battle& b = makeSmallBattle();
    b.mission.reinforcements.clear();
    std::vector<uint8_t> bytes = sectionOf(b);
    // The schedule's count is the first u32 of value 0 after the launches' count;
    // both sit right after the other-side flag, which follows the two cameras.
    MemoryStream probe(64);
    b.view.mainCamera.writeState(probe);
    const size_t camerasAt = 1016 + 10 + 12 * 4 + 1 + 8 + 2 + 1 + 2 + 1 + 4 + 1 + 4 * 4 + 8;
    const size_t launchesAt = camerasAt + 2 * probe.size() + 1;
    for (size_t k : {launchesAt, launchesAt + 4}) {
        SCOPED_TRACE(k);
        std::vector<uint8_t> huge = bytes;
        for (int i = 0; i < 4; ++i) huge[k + size_t(i)] = i == 3 ? 0x7F : 0xFF;
        EXPECT_EQ(readInto(huge), BattleStateResult::BadCount);
    }
}

TEST_F(BattleStateTest, TheReaderWantsAnEmptyBattle) {
    const std::vector<uint8_t> saved = sectionOf(makeSmallBattle());
    Battle& b = make(kStartPlaceholderRow);
    new BattleMap(4, 4, nullptr);  // the battle takes it
    EXPECT_EQ(readSection(b, saved), BattleStateResult::NotEmpty);
}

// ---- The village battle ----

class VillageStateTest : public BattleWithDataFixture {
protected:
    // The village scenario set up and started in mode 1; false without the data.
    bool startVillage(Battle& b) {
        if (!setUpVillage(b)) return false;
        b.mission.reinforcements = {{400, 0, 1, "Reserve"}};
        b.startFromScenario(false);
        return true;
    }
    // Frames of the clock in the turn's rows, until the replay stops.
    void playTurn(Battle& b) {
        b.endPhase(false);  // deployment or orders ends; the turn is computed and replayed
        for (int i = 0; i < 2000 && env.gameClockRunning(); ++i) {
            env.setGameTime(env.gameTime() + 50);
            b.update(50);
            b.afterDrawStep(false);
        }
        b.endPhase(false);  // on to orders
    }
};

// The parts of a battle's saved form, each by its own writer, and the flavor
// objects' state besides, to name the object that differs.
struct FlavorState {
    Vec3 position;
    float w, x, y, z;
    uint32_t type;
    int32_t flattenedAt;
};
struct BattleParts {
    std::vector<uint8_t> whole, map, buildings, bridges;
    std::vector<FlavorState> flavorObjects;
};
BattleParts partsOf(Battle& b) {
    auto bytesOf = [](auto write) {
        MemoryStream s(1 << 16);
        write(s);
        return std::vector<uint8_t>(s.data(), s.data() + s.size());
    };
    BattleParts p;
    p.whole = sectionOf(b);
    for (const FlavorObject* f : b.flavorObjects)
        p.flavorObjects.push_back({f->position, f->orientation.w, f->orientation.x, f->orientation.y,
                                   f->orientation.z, f->type, f->flattenedAt});
    p.map = bytesOf([&](Stream& s) { b.map->save(s); });
    p.buildings = bytesOf([&](Stream& s) {
        for (const Building* x : b.buildings) x->save(s);
    });
    p.bridges = bytesOf([&](Stream& s) {
        for (const Bridge* x : b.bridges) x->save(s);
    });
    return p;
}

TEST_F(VillageStateTest, ABattleSavedAfterTwoTurnsGoesOnAsTheOneNeverSaved) {
    env.mode = env.stored = 1;
    // The battle never saved: three turns.
    Battle& once = make(kStartPlaceholderRow);
    ASSERT_TRUE(startVillage(once));
    for (int turn = 0; turn < 2; ++turn) playTurn(once);
    const uint32_t clockAtSave = env.gameTime();
    const std::vector<uint8_t> saved = sectionOf(once);
    playTurn(once);
    const BattleParts fingerprint = partsOf(once);
    const uint32_t clockAfter = env.gameTime();

    // Saved after two and loaded: the third turn leaves the same battle.
    Battle& loaded = make(kStartPlaceholderRow);
    ASSERT_EQ(readSection(loaded, saved), BattleStateResult::Ok);
    dressSavedBattle(loaded, missionOfSavedBattle(loaded.mission));
    env.setGameTime(clockAtSave);
    loaded.finishLoading(false, false);
    ASSERT_NE(loaded.map, nullptr);
    EXPECT_FALSE(loaded.bridges.empty());
    EXPECT_FALSE(loaded.flavorObjects.empty());
    EXPECT_EQ(loaded.phase, 10u);
    playTurn(loaded);
    EXPECT_EQ(env.gameTime(), clockAfter);
    const BattleParts after = partsOf(loaded);
    EXPECT_EQ(firstDifference(after.map, fingerprint.map), std::string::npos);
    EXPECT_EQ(firstDifference(after.buildings, fingerprint.buildings), std::string::npos);
    ASSERT_EQ(after.flavorObjects.size(), fingerprint.flavorObjects.size());
    for (size_t i = 0; i < after.flavorObjects.size(); ++i) {
        SCOPED_TRACE(i);
        const FlavorState &a = after.flavorObjects[i], &f = fingerprint.flavorObjects[i];
        EXPECT_EQ(a.position, f.position);
        EXPECT_EQ(a.type, f.type);
        EXPECT_EQ(a.flattenedAt, f.flattenedAt);
        // To the bit: the loaded battle stands exactly as the one never saved.
        for (auto [p, q] : {std::pair{a.w, f.w}, std::pair{a.x, f.x}, std::pair{a.y, f.y}, std::pair{a.z, f.z}})
            EXPECT_EQ(p, q);
    }
    EXPECT_EQ(firstDifference(after.bridges, fingerprint.bridges), std::string::npos);
    EXPECT_EQ(firstDifference(after.whole, fingerprint.whole), std::string::npos) << "of " << after.whole.size();
}

}  // namespace
