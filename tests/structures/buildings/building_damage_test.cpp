/*
 * Drives a house through blasts and checks how damage turns into cracked walls, lost storeys and
 * finally rubble, and what gets reported on the way. The tests hit it either through
 * applyBlastDamage, which is handed the distance and the damage, or through applyBlast, which
 * works from the blast itself. RecordingEvents takes the battle's place and keeps the callbacks,
 * so a test can compare them with the house's own fields. Damage adds up from call to call, so the
 * order of blasts within a test matters. The last two tests use journal records and the editor's
 * state cycling instead of blasts.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/io/stream.h"
#include "structures/building.h"

namespace {

// The walls get one level for each storey, so they agree with storeyCount whatever a test asks
// for. Each wall starts as kind 5, the value later checks read as still standing.
BuildingPlacement damageHouse(uint32_t storeys) {
    BuildingPlacement p;
    p.footprintType = 1;  // tiles 16..23 x 20..27, centre (19.5, 23.5)
    p.x = 4;
    p.y = 5;
    p.storeyCount = storeys;
    p.facade = 1;
    p.variant = 1;
    p.constructionType = 1;
    p.walls.resize(storeys);
    for (auto& level : p.walls)
        for (WallSpec& w : level) w = WallSpec{5, 0, false, 5};
    return p;
}

// Remembers what the building told the battle.
struct RecordingEvents : BuildingDamageEvents {
    // These two are the answers the house gets when it asks, so a test changes them before its
    // first blast.
    bool journal = true;
    bool network = false;
    int dust = 0;
    std::vector<float> shakes;
    std::vector<BuildingStateRecord> states;
    std::vector<WallBlownRecord> blown;
    std::vector<WallDamageRecord> damaged;
    std::vector<int32_t> rubbleLevels;
    int collapses = 0;
    std::vector<uint32_t> cues;
    bool recordsJournal() const override { return journal; }
    bool networkGame() const override { return network; }
    void dustCloud(const Vec3&, float, float) override { ++dust; }
    void cameraShake(const Vec3&, float intensity) override { shakes.push_back(intensity); }
    void postStateChange(const BuildingStateRecord& r) override { states.push_back(r); }
    void postWallBlownOut(const WallBlownRecord& r) override { blown.push_back(r); }
    void postWallDamage(const WallDamageRecord& r) override { damaged.push_back(r); }
    void spreadLevelRubble(Building&, int32_t level) override { rubbleLevels.push_back(level); }
    void buildingCollapsed(Building&) override { ++collapses; }
    void collapseCue(const Building&, uint32_t cue) override { cues.push_back(cue); }
};

BuildingBlast blastAt(float x, float y, float z) {
    BuildingBlast b;
    b.point = Vec3(x, y, z);
    b.chargeKg = 2.0f;
    return b;
}

}  // namespace

TEST(BuildingDamage, TwoStoreysOnlyLoseTheirRoofOrCollapse) {
    Building b(0, damageHouse(2));
    RecordingEvents ev;
    const BuildingBlast roof = blastAt(19.5f, 23.5f, 5.5f);  // on the roof, inside the box
    b.applyBlastDamage(roof, 0.0f, 0.3f * b.strength, ev);
    EXPECT_EQ(b.state, 0u);
    b.applyBlastDamage(roof, 0.0f, 0.15f * b.strength, ev);
    EXPECT_EQ(b.state, 1u);  // roof damage 0.45 of the strength
    // Upper damage far past the thresholds of taller houses: still 1.
    b.applyBlastDamage(roof, 0.0f, 0.5f * b.strength, ev);
    EXPECT_EQ(b.state, 1u);
    ASSERT_EQ(ev.states.size(), 1u);
    EXPECT_EQ(ev.states[0].oldState, 0);
    EXPECT_EQ(ev.states[0].newState, 1);
    EXPECT_EQ(ev.states[0].topStorey, 2);
    // The sum so far is 0.3 + 0.15 + 0.5 = 0.95 of the strength. This 0.1 makes it 1.05, past the
    // full strength, and the house goes from state 1 straight to 4.
    b.applyBlastDamage(roof, 0.0f, 0.1f * b.strength, ev);
    EXPECT_EQ(b.state, 4u);
    EXPECT_EQ(ev.collapses, 1);
    EXPECT_EQ(ev.rubbleLevels.back(), 0);
    ASSERT_EQ(ev.cues.size(), 1u);
    EXPECT_GE(ev.cues[0], 142u);
    EXPECT_LE(ev.cues[0], 145u);
    // Rubble ignores later blasts.
    const float total = b.damageTotal;
    b.applyBlastDamage(roof, 0.0f, 10.0f * b.strength, ev);
    EXPECT_FLOAT_EQ(b.damageTotal, total);
    EXPECT_GT(b.damageTotal, b.strength);
}

TEST(BuildingDamage, StraightFromIntactToOneAndAHalfStoreysGone) {
    Building b(0, damageHouse(3));
    RecordingEvents ev;
    b.applyBlastDamage(blastAt(19.5f, 23.5f, 8.0f), 0.0f, 0.65f * b.strength, ev);
    EXPECT_EQ(b.state, 3u);
    // One hit climbs three states and raises three clouds, but shakes the camera once.
    EXPECT_EQ(ev.dust, 3);
    EXPECT_EQ(b.levelCount, 1);  // two roof-level drops
    ASSERT_EQ(ev.shakes.size(), 1u);
    EXPECT_NEAR(ev.shakes[0], 0.6f * 0.05f * b.strength, 1e-2f);
    // 7.5 m less one and a half storeys of 2.5 m leaves 3.75 m.
    EXPECT_FLOAT_EQ(b.topHeight(), 3.0f * 2.5f - 1.5f * 2.5f);
    // The levels given up were laid open with rubble.
    EXPECT_EQ(ev.rubbleLevels, (std::vector<int32_t>{2, 1}));
}

TEST(BuildingDamage, WallsCrackThenBlowOut) {
    Building b(0, damageHouse(2));
    RecordingEvents ev;
    // Side 0 runs along y = 19.5, four metres from the centre, so y = 18 is the 1.5 m outside that
    // the calls pass as distance.
    const BuildingBlast south = blastAt(19.5f, 18.0f, 1.0f);  // outside side 0, ground storey
    const float share = b.storeyShare();
    b.applyBlastDamage(south, 1.5f, 0.4f * share, ev);
    // A reference, so the checks after the second blast see this wall's new values.
    const Building::Wall& w = b.storeys[0].walls[0];
    EXPECT_GE(w.damage, b.crackThreshold());  // cracked
    EXPECT_EQ(w.kind, 5u);
    ASSERT_EQ(ev.damaged.size(), 1u);
    EXPECT_EQ(ev.damaged[0].storey, 0);
    EXPECT_EQ(ev.damaged[0].wall, 0);
    EXPECT_NEAR(ev.damaged[0].wallFraction, 0.4f * 1.01f, 1e-4f);
    // The wall keeps its earlier damage: 0.4 + 0.7 goes past one storey share, and it blows out.
    b.applyBlastDamage(south, 1.5f, 0.7f * share, ev);
    EXPECT_EQ(w.kind, kWallKindBlownOut);
    EXPECT_EQ(w.opened, 1);
    ASSERT_EQ(ev.blown.size(), 1u);
    EXPECT_EQ(ev.blown[0].storey, 0);
    // Without a journal nothing is posted.
    Building quiet(1, damageHouse(2));
    RecordingEvents off;
    off.journal = false;
    // The wall must still change here: a missing journal silences the record, not the damage.
    quiet.applyBlastDamage(south, 1.5f, 2.0f * share, off);
    EXPECT_TRUE(off.blown.empty());
    EXPECT_EQ(quiet.storeys[0].walls[0].kind, kWallKindBlownOut);
}

TEST(BuildingDamage, NetworkGamesPostWallDamageOnlyWhenItCracks) {
    Building b(0, damageHouse(3));
    RecordingEvents ev;
    ev.network = true;
    const BuildingBlast south = blastAt(19.5f, 18.0f, 1.0f);
    const float threshold = b.crackThreshold();
    // Half the threshold posts nothing, the next hit lifts the sum to about 1.1 and posts once,
    // and a further hit on the cracked wall adds no record.
    b.applyBlastDamage(south, 1.5f, 0.5f * threshold, ev);
    EXPECT_TRUE(ev.damaged.empty());
    b.applyBlastDamage(south, 1.5f, 0.6f * threshold, ev);  // crosses the threshold
    EXPECT_EQ(ev.damaged.size(), 1u);
    b.applyBlastDamage(south, 1.5f, 0.1f * threshold, ev);
    EXPECT_EQ(ev.damaged.size(), 1u);
}

TEST(BuildingDamage, PlacedChargesBlowTheWallButNeverNearACollapse) {
    Building b(0, damageHouse(2));
    RecordingEvents ev;
    // Side 1 stands at x = 23.5, so this charge is 0.3 m from it. The later one at x = 26 is 2.5 m
    // away.
    BuildingBlast charge = blastAt(23.8f, 23.5f, 1.0f);  // against side 1
    charge.placedCharge = 1;
    b.applyBlast(charge, nullptr, ev);
    EXPECT_EQ(b.storeys[0].walls[1].kind, kWallKindBlownOut);
    EXPECT_NEAR(b.damageTotal, b.storeyShare(), 1e-3f);
    // The first charge cost one storey share. Ten more must stop adding up before 0.8 of the
    // strength.
    for (int i = 0; i < 10; ++i) b.applyBlast(charge, nullptr, ev);
    EXPECT_LT(b.damageTotal, 0.8f * b.strength);
    EXPECT_FALSE(b.isRubble());
    // Farther than a metre from the footprint: nothing.
    Building far(1, damageHouse(2));
    BuildingBlast away = blastAt(26.0f, 23.5f, 1.0f);
    away.placedCharge = 1;
    far.applyBlast(away, nullptr, ev);
    EXPECT_EQ(far.storeys[0].walls[1].kind, 5u);
    EXPECT_FLOAT_EQ(far.damageTotal, 0.0f);
}

TEST(BuildingDamage, BlastPressureDecidesTheDamage) {
    Building b(0, damageHouse(2));
    RecordingEvents ev;
    // Statics can be used without a capture, which lets the lambda convert to a plain function
    // pointer.
    static float seenDistance = -1.0f, seenMinimum = -1.0f;
    auto pressure = [](float, float d, float minimum) {
        seenDistance = d;
        seenMinimum = minimum;
        return 0.0f;  // too weak to count
    };
    b.applyBlast(blastAt(19.5f, 15.5f, 1.0f), pressure, ev);
    // Measured to the wall at y = 19.5 and not to the centre, which is 8 m away.
    EXPECT_NEAR(seenDistance, 4.0f, 0.05f);
    EXPECT_FLOAT_EQ(seenMinimum, 3.0f);
    EXPECT_FLOAT_EQ(b.damageTotal, 0.0f);
}

TEST(BuildingDamage, JournalRecordsRoundTripAndRefuseStrangers) {
    MemoryStream s(64);
    writeBuildingStateRecord(s, {7, 1, 4, 2});
    writeWallBlownRecord(s, {7, 1, 3});
    writeWallDamageRecord(s, {7, 1, 2, 0.5f, 0.25f});
    // Two plain floats alone would take 8 bytes, so the 5-byte wall damage record holds its
    // fractions packed. They come back rounded, hence the 1/511 tolerances below.
    EXPECT_EQ(s.size(), 4u + 4u + 5u);
    s.seek(0, kSeekStart);
    BuildingStateRecord st;
    ASSERT_TRUE(readBuildingStateRecord(s, st));
    EXPECT_EQ(st.building, 7);
    EXPECT_EQ(st.oldState, 1);
    EXPECT_EQ(st.newState, 4);
    EXPECT_EQ(st.topStorey, 2);
    WallBlownRecord wb;
    ASSERT_TRUE(readWallBlownRecord(s, wb));
    EXPECT_EQ(wb.wall, 3);
    WallDamageRecord wd;
    ASSERT_TRUE(readWallDamageRecord(s, wd));
    EXPECT_EQ(wd.storey, 1);
    EXPECT_EQ(wd.wall, 2);
    EXPECT_NEAR(wd.wallFraction, 0.5f, 1.0f / 511);
    EXPECT_NEAR(wd.totalFraction, 0.25f, 1.0f / 511);

    Building b(0, damageHouse(2));
    RecordingEvents ev;
    EXPECT_FALSE(b.applyWallBlownRecord({0, 5, 1}, ev));  // no storey 5
    EXPECT_FALSE(b.applyWallDamageRecord({0, 2, 1, 0.5f, 0.5f}));
    // The record names building 7 and is still accepted by this house, so choosing the right
    // building is up to the caller.
    ASSERT_TRUE(b.applyWallDamageRecord(wd));
    EXPECT_NEAR(b.storeys[1].walls[2].damage, 0.5f * b.storeyShare(), b.storeyShare() / 511);
    EXPECT_NEAR(b.damageTotal, 0.25f * b.strength, b.strength / 511);
    ASSERT_TRUE(b.applyWallBlownRecord({0, 1, 3}, ev));
    EXPECT_EQ(b.storeys[1].walls[3].kind, kWallKindBlownOut);
    ASSERT_TRUE(b.applyStateRecord({0, 0, 4, 2}, ev));
    EXPECT_TRUE(b.isRubble());
    // The states used here run from 0 to 4, so a record asking for 9 is refused.
    EXPECT_FALSE(b.applyStateRecord({0, 4, 9, 2}, ev));
}

TEST(BuildingDamage, EditorCyclesTheStates) {
    Building two(0, damageHouse(2)), three(1, damageHouse(3));
    std::vector<uint32_t> a, b;
    for (int i = 0; i < 5; ++i) {
        two.cycleDamageState();
        three.cycleDamageState();
        a.push_back(two.state);
        b.push_back(three.state);
    }
    // Two storeys skip states 2 and 3, just as under blasts.
    EXPECT_EQ(a, (std::vector<uint32_t>{1, 4, 0, 1, 4}));
    EXPECT_EQ(b, (std::vector<uint32_t>{1, 2, 3, 4, 0}));
}
