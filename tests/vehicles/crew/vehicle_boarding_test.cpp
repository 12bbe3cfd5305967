/*
 * Seats small squads of real soldiers in vehicles through boardUnit and checks who sits where, who
 * owns the vehicle and what survives a save. A bare unit hands over its list of men, while the
 * fixture owns the soldiers and lends them a table of names. The two save tests write a vehicle to
 * a memory stream, rewind it, build a copy from it and then call resolveLinksAfterLoad, which has
 * to come before occupants or contacts are compared. The threat contact test also swaps in its own
 * lookup between soldiers and ids.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../vehicle_test_support.h"
#include "core/io/stream.h"
#include "core/text/text_database.h"
#include "soldiers/soldier.h"
#include "units/unit.h"

namespace {

using namespace vehicle_test;

// A unit of the given soldiers.
class BoardingUnit : public MemberlessUnit {
public:
    BoardingUnit() : MemberlessUnit(0, 0, 0, 0, false, 0, "", FormationTag::kNoFormation, FormationTag::kNoFormation) {}
    void collectMembers(std::vector<Soldier*>& out, bool) const override { out = members; }
    std::vector<Soldier*> members;
};

// The name table is reached through a global pointer into this fixture, so TearDown puts the old
// pointer back before texts is destroyed.
class VehicleBoarding : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string table = "soldier names us\n<E>Adams\n<E>Baker\n<E>Clark\n";
        ASSERT_TRUE(texts.loadText(table.data(), uint32_t(table.size())));
        previousTexts = activeTextDatabase;
        activeTextDatabase = &texts;
        std::srand(12345);
    }
    void TearDown() override { activeTextDatabase = previousTexts; }
    // The fixture owns the men; the unit gets bare pointers, good only as long as the soldiers
    // vector keeps them.
    void addSoldiers(BoardingUnit& unit, int count) {
        for (int i = 0; i < count; ++i) {
            SoldierUnitData data;
            data.side = 1;
            data.nation = 1;
            data.level = 3;
            soldiers.push_back(Soldier::create(5, 3, uint32_t(i), data, nullptr));
            unit.members.push_back(soldiers.back().get());
        }
    }
    size_t seated(const Vehicle& v) const {
        size_t n = 0;
        for (const CrewStation& s : v.stations) n += s.occupant ? 1 : 0;
        return n;
    }

    VehicleScene scene;
    TextDatabase texts;
    TextDatabase* previousTexts = nullptr;
    std::vector<std::unique_ptr<Soldier>> soldiers;
};

TEST_F(VehicleBoarding, InfantryTakesThePassengerSeats) {
    auto v = makeVehicle(kHalftrackRow);
    // The half-track's own crew controls it: another unit rides on the benches.
    BoardingUnit crew;
    v->crewUnit = &crew;
    BoardingUnit squad;
    addSoldiers(squad, 4);
    scene.world.records = true;
    ASSERT_TRUE(v->boardUnit(&squad, false));
    EXPECT_EQ(seated(*v), 4u);
    for (const CrewStation& s : v->stations)
        if (s.occupant) {
            EXPECT_EQ(v->type->crew[s.position].crewFlag, 0) << int(s.position);  // passengers' benches
            EXPECT_EQ(s.mode, 0);
            EXPECT_EQ(s.posture, kPostureSeated);
        }
    EXPECT_EQ(v->ownerUnit, &squad);
    ASSERT_FALSE(scene.journal.posted.empty());
    // Only the last record is looked at, so boarding may post others before the one that names the
    // owner.
    EXPECT_EQ(scene.journal.posted.back().kind, VehicleRecordKind::Owner);
    EXPECT_EQ(scene.journal.posted.back().word16, idToWire(squad.id));
}

TEST_F(VehicleBoarding, AnOwnerlessVehicleIsTakenBackIntoService) {
    auto v = makeVehicle(kJeepRow);
    v->condition = 1;  // abandoned earlier, no owner
    BoardingUnit team;
    addSoldiers(team, 2);
    ASSERT_TRUE(v->boardUnit(&team, false));
    EXPECT_EQ(v->condition, 0u);
    EXPECT_EQ(v->ownerUnit, &team);
}

TEST_F(VehicleBoarding, TooManySoldiersBoardOnlyWhenForced) {
    auto v = makeVehicle(kJeepRow);  // four seats
    BoardingUnit team;
    addSoldiers(team, 6);
    // A refusal is all or nothing: six men for four seats leaves the seats empty and the vehicle
    // unowned. Forced, the same call fills the four seats, returns true and leaves two men without
    // one.
    EXPECT_FALSE(v->boardUnit(&team, false));
    EXPECT_EQ(seated(*v), 0u);
    EXPECT_EQ(v->ownerUnit, nullptr);
    EXPECT_TRUE(v->boardUnit(&team, true));
    EXPECT_EQ(seated(*v), 4u);
}

TEST_F(VehicleBoarding, OccupantsTravelInTheRecordsByIdentifier) {
    auto v = makeVehicle(kHalftrackRow);
    BoardingUnit squad;
    addSoldiers(squad, 3);
    ASSERT_TRUE(v->boardUnit(&squad, false));
    MemoryStream s(2048);
    v->save(s);
    s.rewind();
    bool ok = false;
    Vehicle copy(s, 155, ok);
    ASSERT_TRUE(ok);
    copy.resolveLinksAfterLoad();
    for (size_t i = 0; i < v->stations.size(); ++i) EXPECT_EQ(copy.stations[i].occupant, v->stations[i].occupant) << i;
    // Stations empty on both sides would also compare equal above, so this makes sure a man really
    // came back.
    EXPECT_NE(copy.stationOf(soldiers[0].get()), nullptr);
}

// The soldiers a save's references name, by id 100 + their index.
class SoldierTargets : public TargetObjects {
public:
    explicit SoldierTargets(const std::vector<std::unique_ptr<Soldier>>& s) : soldiers(s) {}
    void* objectById(uint32_t kind, uint32_t id) const override {
        // Ids start at 100, so with two soldiers 100 and 101 are good and 102 is not. The test for
        // id < 100 comes before the subtractions because they are unsigned and would wrap. With
        // forgotten at 1, id 100 gives null and 101 still finds its man.
        if (kind != kTargetSoldier || id < 100 || id - 100 >= soldiers.size() || id - 100 < forgotten) return nullptr;
        return soldiers[id - 100].get();
    }
    uint32_t idOf(uint32_t kind, const void* object) const override {
        for (size_t i = 0; kind == kTargetSoldier && i < soldiers.size(); ++i)
            if (soldiers[i].get() == object) return uint32_t(100 + i);
        return kNoObjectId;
    }
    uint32_t cellOf(uint32_t, const void*) const override { return 0; }
    bool unitHasSoldier(const void*, const void*) const override { return false; }
    size_t forgotten = 0;  // the first this many soldiers are gone when the save is read

private:
    const std::vector<std::unique_ptr<Soldier>>& soldiers;
};

// A loaded vehicle's threat contacts name the soldiers they named when saved; one
// whose soldier is gone is dropped. Saving the loaded vehicle again must not take
// a stored id for a soldier (it did, and crashed).
TEST_F(VehicleBoarding, ThreatContactsComeBackAsTheirSoldiers) {
    auto v = makeVehicle(kHalftrackRow);
    BoardingUnit squad;
    addSoldiers(squad, 2);
    SoldierTargets targets(soldiers);
    TargetObjects* previous = targetObjects();
    // The lookup must be in place before save, which turns the pointers into ids, and stay until
    // the last resolve.
    setTargetObjects(&targets);
    TargetRef seen{kTargetSoldier, reinterpret_cast<uintptr_t>(soldiers[1].get())};
    v->threatContacts.push_back(ThreatContact{seen, 4000});
    TargetRef lost{kTargetSoldier, reinterpret_cast<uintptr_t>(soldiers[0].get())};
    v->threatContacts.push_back(ThreatContact{lost, 5000});
    MemoryStream first(4096);
    v->save(first);
    first.rewind();
    bool ok = false;
    Vehicle copy(first, kTargetWideIdVersion, ok);
    ASSERT_TRUE(ok);
    // Set after the copy has been read but before its links are resolved, so the copy holds id 100
    // and the lookup of it fails: 100 - 100 is below 1.
    targets.forgotten = 1;
    copy.resolveLinksAfterLoad();
    // The contact whose soldier is gone keeps its place in the list, with kind and target cleared,
    // so the indexes of the others do not shift.
    ASSERT_EQ(copy.threatContacts.size(), 2u);
    EXPECT_EQ(copy.threatContacts[0].target.kind, uint32_t(kTargetSoldier));
    EXPECT_EQ(copy.threatContacts[0].target.target, reinterpret_cast<uintptr_t>(soldiers[1].get()));
    EXPECT_EQ(copy.threatContacts[0].time, 4000u);
    EXPECT_EQ(copy.threatContacts[1].target.kind, uint32_t(kTargetNothing));
    EXPECT_EQ(copy.threatContacts[1].target.target, 0u);
    // Saved again, the contact still names the soldier's id.
    MemoryStream again(4096);
    copy.save(again);
    again.rewind();
    Vehicle second(again, kTargetWideIdVersion, ok);
    ASSERT_TRUE(ok);
    targets.forgotten = 0;
    second.resolveLinksAfterLoad();
    ASSERT_EQ(second.threatContacts.size(), 2u);
    EXPECT_EQ(second.threatContacts[0].target.target, reinterpret_cast<uintptr_t>(soldiers[1].get()));
    setTargetObjects(previous);
}

}  // namespace
