// The alert a hit raises, the text a player reads, the decals a hit leaves,
// and the records of hits and damage.
#include <gtest/gtest.h>

#include "../vehicle_test_support.h"
#include "core/io/stream.h"
#include "vehicles/damage/armour_penetration.h"
#include "vehicles/damage/vehicle_damage_world.h"
#include "weapons/ammunition_table.h"
#include "weapons/projectile.h"

namespace {

using namespace vehicle_test;

struct RecordingDamageWorld : VehicleDamageWorld {
    std::vector<VehicleDamageRecord> posted;
    uint32_t side = 1;
    bool shows = false;
    void post(const VehicleDamageRecord& r) override { posted.push_back(r); }
    uint32_t localSide() const override { return side; }
    bool showsOpponentAlerts() const override { return shows; }
};

class VehicleAlerts : public ::testing::Test {
protected:
    void SetUp() override { installVehicleDamageWorld(&world); }
    void TearDown() override { installVehicleDamageWorld(nullptr); }
    VehicleAlert alertAt(uint32_t time, int32_t level, uint32_t part, uint32_t face, uint32_t subFace) {
        VehicleAlert a;
        a.time = time;
        a.level = level;
        a.part = part;
        a.face = face;
        a.subFace = subFace;
        return a;
    }
    VehicleScene scene;
    RecordingDamageWorld world;
};

TEST_F(VehicleAlerts, ALowAlertWaitsUntilTheHighOneHasBeenShown) {
    auto v = makeVehicle(kMediumTankRow);
    v->raiseAlert(alertAt(10000, 10, 1, 1, 2));
    v->raiseAlert(alertAt(13000, 3, 2, 3, 0));
    EXPECT_EQ(v->alert.level, 10);
    v->raiseAlert(alertAt(15000, 3, 2, 3, 0));
    EXPECT_EQ(v->alert.level, 3);
    EXPECT_EQ(world.posted.size(), 2u);
    EXPECT_EQ(world.posted.back().kind, VehicleDamageRecordKind::Alert);
}

TEST_F(VehicleAlerts, WithinOneHitOnlyAHigherLevelUpToEightIsReplaced) {
    VehicleAlert a;
    a.raiseTo(5, 1, 1, 0);
    a.raiseTo(3, 2, 3, 0);
    EXPECT_EQ(a.level, 5);
    a.raiseTo(9, 2, 3, 1);
    EXPECT_EQ(a.level, 9);
    a.raiseTo(10, 1, 1, 0);  // above 8 the first word stays
    EXPECT_EQ(a.level, 9);
}

TEST_F(VehicleAlerts, TheHitTextNamesTheFaceAndTheResult) {
    auto v = makeVehicle(kMediumTankRow);
    clockMs = 20000;
    v->alert = alertAt(20000, 10, 1, 1, 2);
    std::string line, second;
    ASSERT_TRUE(v->hitText(line, second, false));
    EXPECT_EQ(line, "Hit: upper front hull");
    EXPECT_EQ(second, "Penetration!");
    v->alert = alertAt(20000, 9, 2, 3, 0);
    v->alert.ricochet = 1;
    ASSERT_TRUE(v->hitText(line, second, false));
    EXPECT_EQ(line, "Ricochet: left side turret");
    EXPECT_EQ(second, "Partial penetration!");
    v->alert = alertAt(20000, 4, kPartSkirt, kFaceNone, 0);
    ASSERT_TRUE(v->hitText(line, second, false));
    EXPECT_EQ(line, "Hit: skirt");
    EXPECT_EQ(second, "");
    v->alert = alertAt(20000, 6, kPartSpentBlock, kFaceNone, 0);
    ASSERT_TRUE(v->hitText(line, second, false));
    EXPECT_EQ(line, "Hit: spent reactive block");
    // Four seconds on, the text is gone.
    clockMs = 24001;
    EXPECT_FALSE(v->hitText(line, second, false));
}

TEST_F(VehicleAlerts, AnAlertWithoutDetailKeepsOnlyItsSecondLine) {
    auto v = makeVehicle(kMediumTankRow);
    std::string line, second;
    for (int32_t level : {3, 5, 6}) {
        v->alert = alertAt(clockMs, level, 0, kFaceNone, 0);
        EXPECT_FALSE(v->hitText(line, second, false)) << level;
    }
    const char* expected[] = {"Crew hit by spall!", "Partial penetration!", "Penetration!"};
    for (int32_t level : {8, 9, 10}) {
        v->alert = alertAt(clockMs, level, 0, kFaceNone, 0);
        ASSERT_TRUE(v->hitText(line, second, false)) << level;
        EXPECT_EQ(line, "");
        EXPECT_EQ(second, expected[level - 8]);
    }
    v->alert = alertAt(clockMs, 10, 1, 1, 2);
    ASSERT_TRUE(v->hitText(line, second, true));
    EXPECT_EQ(line, "");
}

TEST_F(VehicleAlerts, TheOpponentsSlightestAlertsShowOnlyWhereTheDifficultyShowsThem) {
    auto v = makeVehicle(kMediumTankRow);
    std::string line, second;
    world.side = 1;
    v->alert = alertAt(clockMs, 1, 0, kFaceNone, 0);
    EXPECT_FALSE(v->hitText(line, second, false));
    world.shows = true;
    EXPECT_TRUE(v->hitText(line, second, false));
    EXPECT_EQ(line, "Hit");
    v->alert = alertAt(clockMs, 7, 1, 1, 0);
    EXPECT_TRUE(v->hitText(line, second, false));
    EXPECT_EQ(line, "Damaged");
}

TEST_F(VehicleAlerts, TheAlertRoundTripsAndOldFilesNumberFromSixUpOneLower) {
    VehicleAlert a = alertAt(123456, 6, 1, 3, 2);
    a.ricochet = 1;
    MemoryStream s(64);
    a.write(s);
    s.rewind();
    VehicleAlert b;
    ASSERT_TRUE(b.read(s, 155));
    EXPECT_EQ(b, a);
    s.rewind();
    ASSERT_TRUE(b.read(s, 153));
    EXPECT_EQ(b.level, 7);
    MemoryStream none(8);
    VehicleAlert empty;
    empty.write(none);
    EXPECT_EQ(none.size(), 1u);
}

TEST_F(VehicleAlerts, DecalsOnlyForRoundsBigEnoughAndSmallerForAThinMargin) {
    auto v = makeVehicle(kMediumTankRow);
    AmmunitionRow bullet = ammunitionTableRow(20);
    bullet.projectileKind = 1;
    Projectile round;
    round.ammo = &bullet;
    VehicleIntersection point;
    point.worldNormal = Vec3(1, 0, 0);
    point.worldDirection = Vec3(-1, 0, 0);
    struct Case {
        float calibre, ratio;
        size_t decals;
    };
    for (const Case& c : {Case{7.62f, 999.0f, 0}, Case{20.0f, 0.5f, 0}, Case{20.0f, 2.0f, 2}, Case{21.0f, 0.5f, 1}}) {
        v->decals.clear();
        bullet.dragDiameterMm = c.calibre;
        v->addHitDecal(point, &round, c.ratio);
        EXPECT_EQ(v->decals.size(), c.decals) << c.calibre << " " << c.ratio;
    }
    bullet.dragDiameterMm = 75.0f;
    v->decals.clear();
    v->addHitDecal(point, &round, 1.0f);
    const float atOne = v->decals.at(0).width;
    v->decals.clear();
    v->addHitDecal(point, &round, 1.2f);
    EXPECT_NEAR(atOne / v->decals.at(0).width, 0.4f, 1e-4f);
    EXPECT_EQ(v->decals.at(0).textureName, "penetration decal");
}

TEST_F(VehicleAlerts, DamageRecordsRoundTripAndRefuseWhatIsOutOfRange) {
    struct Case {
        VehicleDamageRecordKind kind;
        uint16_t component;
        float value;
        bool ok;
    };
    for (const Case& c : {Case{VehicleDamageRecordKind::ComponentDamage, 3, 0.5f, true},
                          Case{VehicleDamageRecordKind::ComponentDamage, 20, 0.5f, false},
                          Case{VehicleDamageRecordKind::ComponentDamage, 3, 1.5f, false},
                          Case{VehicleDamageRecordKind::SpeedFactor, 0, 0.25f, true},
                          Case{VehicleDamageRecordKind::SpeedFactor, 0, -1.0f, false}}) {
        VehicleDamageRecord r;
        r.kind = c.kind;
        r.component = c.component;
        r.value = c.value;
        MemoryStream s(32);
        writeVehicleDamageRecordBody(r, s);
        s.rewind();
        VehicleDamageRecord back;
        back.kind = c.kind;
        EXPECT_EQ(readVehicleDamageRecordBody(back, s, 155), c.ok);
        if (c.ok) {
            EXPECT_FLOAT_EQ(back.value, c.value);
        }
    }
}

}  // namespace
