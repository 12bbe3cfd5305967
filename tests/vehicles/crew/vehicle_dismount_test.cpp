// Ordering the occupants out: message 33's body and the rule it acts under,
// and a knocked-out vehicle's crew put out when its condition step comes due.
#include <gtest/gtest.h>

#include "../vehicle_test_support.h"
#include "core/io/stream.h"
#include "core/text/text_database.h"
#include "soldiers/soldier.h"
#include "units/unit.h"
#include "vehicles/crew/vehicle_dismount.h"

namespace {

using namespace vehicle_test;

class DismountUnit : public MemberlessUnit {
public:
    DismountUnit() : MemberlessUnit(0, 0, 0, 0, false, 0, "", FormationTag::kNoFormation, FormationTag::kNoFormation) {}
    void collectMembers(std::vector<Soldier*>& out, bool) const override { out = members; }
    void placeAtPoint(const Vec3& p) override {
        ++placed;
        at = p;
    }
    std::vector<Soldier*> members;
    int placed = 0;
    Vec3 at;
};

// The body is two bytes of vehicle id and one of flag, hence the size of 3. The reader fails both
// on a flag of 2 and on a body that ends after the id.
TEST(DismountMessage, TheBodyRoundTripsAndRefusesAFlagBeyondOne) {
    MemoryStream s(8);
    writeDismountMessage({0x1234, 1}, s);
    EXPECT_EQ(s.size(), 3u);
    s.rewind();
    DismountMessage m;
    ASSERT_TRUE(readDismountMessage(m, s));
    EXPECT_EQ(m.vehicleId, 0x1234);
    EXPECT_EQ(m.all, 1);
    MemoryStream bad(8);
    writeU16(bad, 7);
    writeU8(bad, 2);
    bad.rewind();
    EXPECT_FALSE(readDismountMessage(m, bad));
    MemoryStream shortBody(8);
    writeU16(shortBody, 7);
    shortBody.rewind();
    EXPECT_FALSE(readDismountMessage(m, shortBody));
}

TEST(DismountMessage, ActsOnlyOnAVehicleOfTheSendersSideDuringExecution) {
    VehicleScene scene;
    auto v = makeVehicle(kMediumTankRow);  // side 1
    const DismountMessage m{v->wireId(), 1};
    // Zero serves below as the id of no vehicle, so the real one must not carry it.
    ASSERT_NE(m.vehicleId, 0);
    EXPECT_EQ(applyDismountMessage(m, 1, false), DismountMessageResult::NotExecution);
    EXPECT_EQ(applyDismountMessage(m, 0, true), DismountMessageResult::WrongSide);
    EXPECT_EQ(applyDismountMessage({0, 1}, 1, true), DismountMessageResult::NoVehicle);
    EXPECT_EQ(applyDismountMessage({uint16_t(m.vehicleId + 100), 1}, 1, true), DismountMessageResult::NoVehicle);
    // The same message, refused above for its phase and for its sender's side, goes through once
    // both fit, so those refusals came from the two arguments alone.
    EXPECT_EQ(applyDismountMessage(m, 1, true), DismountMessageResult::Applied);
}

TEST(VehicleBailOut, AKnockedOutCrewIsPutOutWhenItsTimeComes) {
    VehicleScene scene;
    TextDatabase texts;
    const std::string table = "soldier names us\n<E>Adams\n<E>Baker\n<E>Clark\n<E>Dunn\n";
    ASSERT_TRUE(texts.loadText(table.data(), uint32_t(table.size())));
    TextDatabase* previous = activeTextDatabase;
    activeTextDatabase = &texts;
    auto v = makeVehicle(kMediumTankRow);
    DismountUnit crew;
    std::vector<std::unique_ptr<Soldier>> soldiers;
    for (int i = 0; i < 4; ++i) {
        SoldierUnitData data;
        data.side = 1;
        data.nation = 1;
        data.level = 3;
        soldiers.push_back(Soldier::create(5, 3, uint32_t(i), data, nullptr));
        crew.members.push_back(soldiers.back().get());
    }
    ASSERT_TRUE(v->boardUnit(&crew, true));
    // knockOut sets condition 2 and the fire flag at once; the move on to condition 3 is left to
    // tick.
    v->knockOut(2, nullptr);
    EXPECT_EQ(v->condition, 2u);
    EXPECT_EQ(v->fireFlag, 1);
    v->tick(50);
    EXPECT_EQ(v->condition, 2u);  // the abandon timer runs
    // The wait is measured on clockMs, not by adding up the steps given to tick, so one jump
    // stands for 620 steps of 50 ms. Without it the second tick would leave the condition at 2
    // like the first.
    clockMs += 31000;
    v->tick(50);
    EXPECT_EQ(v->condition, 3u);
    // The text database is a local of this test, so the global must let go of it before the end.
    activeTextDatabase = previous;
}

}  // namespace
