// A tank driven across the village's fields, headless: tick by tick the
// journal hears how far each of its tracks ran, the amounts add up to the
// ground it covered, and a picture from above shows where the records were
// posted along its way (test-output/battle/village_track_records.bmp).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "battle/links/vehicle_village_drive.h"
#include "vehicles/journal/vehicle_journal.h"

using namespace villagedrive;

namespace {

// The vehicles act and are journalled.
struct RecordingVehicles : DrivingVehicleWorld {
    bool journalRecords() const override { return true; }
};

// Keeps where the tank stood, and how it faced, at each of its track records.
struct TrackWitness : VehicleJournal {
    const Vehicle* tank = nullptr;
    struct Mark {
        Vec3 at;
        float heading = 0.0f;
        float first = 0.0f, second = 0.0f;
    };
    std::vector<Mark> marks;
    void post(const VehicleRecord& r) override {
        if (r.kind != VehicleRecordKind::TrackMotion || !tank || r.vehicleId != tank->wireId()) return;
        marks.push_back({tank->WorldObject::position, tank->heading(), r.pair[0], r.pair[1]});
    }
};

// Field tiles a tank crosses without a road: open, soft and passable.
bool fieldTile(const BattleMap& map, int32_t x, int32_t y) {
    if (!map.tileInside(x, y)) return false;
    const TerrainType& row = terrainTypeTable[map.terrainAt(x, y)];
    const int32_t cost = tileMovementCost(map.tile(x, y), 2);
    return row.openGround && !row.roadLike && !row.water && cost < 40 && map.tile(x, y).obstacleClass() == 0;
}

// A straight run of the length over field tiles, with a margin of field either side.
bool fieldRun(const BattleMap& map, float length, Vec3& from, Vec3& to) {
    const int32_t n = int32_t(length);
    for (int32_t y = 24; y + 24 < map.tileRows; y += 8)
        for (int32_t x = 24; x + n + 24 < map.tileRowLength; x += 8) {
            bool clear = true;
            for (int32_t k = -12; k <= n + 12 && clear; ++k)
                for (int32_t d = -4; d <= 4 && clear; ++d) clear = fieldTile(map, x + k, y + d);
            if (!clear) continue;
            from = Vec3(float(x), float(y), map.groundHeightAt(float(x), float(y)));
            to = Vec3(float(x + n), float(y + 6), 0.0f);
            return true;
        }
    return false;
}

// A quarter metre a pixel round the run: fields green, the rest dark; where a
// track record was posted, the two tracks' places brown and the hull's yellow.
void writeTrackPicture(const BattleMap& map, const std::vector<TrackWitness::Mark>& marks, const Vec3& centre,
                       const Vehicle& tank) {
    TopView view(440, 100, 0.25f, centre);
    view.paintGround([&](float x, float y) {
        const int32_t tx = BattleMap::roundToTile(x), ty = BattleMap::roundToTile(y);
        if (!map.tileInside(tx, ty)) return 0x202020u;
        const int32_t cost = tileMovementCost(map.tile(tx, ty), 2);
        return fieldTile(map, tx, ty) ? 0x60A040u - uint32_t(std::min(cost, 60)) * 0x000100u : 0x707070u;
    });
    const float half = 0.5f * tank.type->width - 0.3f;
    for (const TrackWitness::Mark& m : marks) {
        const Vec3 side(-std::sin(m.heading), std::cos(m.heading), 0.0f);
        for (const float s : {-half, half})
            for (float w = -0.3f; w <= 0.3f; w += 0.25f)
                if (uint32_t* q = view.at(m.at.x + side.x * (s + w), m.at.y + side.y * (s + w))) *q = 0x503018u;
        if (uint32_t* q = view.at(m.at.x, m.at.y)) *q = 0xF0E020u;
    }
    view.drawHull(tank);
    view.write("village_track_records.bmp");
}

TEST_F(VehicleVillageDrive, ATankAcrossTheFieldsPostsItsTracksRunEveryTick) {
    Battle& b = make(kStartPlaceholderRow);
    if (!startVillage(b)) GTEST_SKIP() << "no village map in the data";
    RecordingVehicles recording;
    installVehicleWorld(&recording);
    TrackWitness witness;
    VehicleJournal* previousJournal = vehicleJournal();
    installVehicleJournal(&witness);
    Vec3 from, to;
    ASSERT_TRUE(fieldRun(*b.map, 90.0f, from, to)) << "no stretch of open fields in the village";
    Vehicle* tank = crewedTank(b, from, 0.0f);
    ASSERT_NE(tank, nullptr);
    witness.tank = tank;
    orderTo(*tank, *b.map, to);

    float driven = 0.0f;
    Vec3 last = tank->WorldObject::position;
    bool arrived = false;
    for (uint32_t k = 0; k < 3 * 60 * 20 && !arrived; ++k) {
        step(b);
        driven += std::hypot(tank->WorldObject::position.x - last.x, tank->WorldObject::position.y - last.y);
        last = tank->WorldObject::position;
        arrived = tank->ownerUnit->waypoints.empty() && tank->route.empty();
    }
    installVehicleJournal(previousJournal);
    EXPECT_TRUE(arrived || tank->mobilityState() == MobilityState::Bogged) << "it crossed the fields (or bogged)";
    ASSERT_GT(driven, 40.0f);
    float first = 0.0f, second = 0.0f;
    for (const TrackWitness::Mark& m : witness.marks) {
        first += m.first;
        second += m.second;
    }
    std::printf("%zu track records over %.1f m: tracks ran %.1f m and %.1f m\n", witness.marks.size(), double(driven),
                double(first), double(second));
    EXPECT_GT(witness.marks.size(), size_t(driven / 0.8f)) << "a record for every moving tick";
    // Turning runs the outer track further; on the whole both ran the ground covered.
    EXPECT_NEAR(0.5f * (first + second), driven, 0.1f * driven);
    writeTrackPicture(*b.map, witness.marks, (from + to) * 0.5f, *tank);
}

}  // namespace
