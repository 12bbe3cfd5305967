// Fortifications: construction from the roster, placement refusals, the pieces'
// layout, saving and the network state.
#include "field_works_fixture.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/io/read_checks.h"

using namespace fieldtest;

namespace {

// Projects the piece's offset from the centre onto the unit vector of the heading (radians),
// giving metres ahead of the centre, negative when behind. A sideways offset drops out: at heading
// pi/2 only the y difference counts.
float forwardOf(const Fortification::Piece& p, const Vec3& centre, float heading) {
    return (p.position.x - centre.x) * std::cos(heading) + (p.position.y - centre.y) * std::sin(heading);
}

using Fortifications = FieldWorksTest;

}  // namespace

TEST_F(Fortifications, TheKindTableAndClasses) {
    EXPECT_EQ(fortificationKindRow(kFortHedgehogs).pieceCount, 9u);
    EXPECT_EQ(fortificationKindRow(kFortFoxholes).coverClassOverride, 15u);
    EXPECT_EQ(fortificationKindRow(kFortTargetMarker).aiWeight, -5.0f);
    // A kind past the table gets the row with index 0 instead of an out-of-range read, so callers
    // can't tell it from a request for that row by the result alone.
    EXPECT_EQ(fortificationKindRow(99).index, 0u);
    EXPECT_EQ(fortificationCost(kFortHedgehogs), 40.0f);
    EXPECT_EQ(fortificationAvailabilityClass(2, true), 6);
    EXPECT_EQ(fortificationAvailabilityClass(4, true), 7);
    EXPECT_EQ(fortificationAvailabilityClass(6, true), 6);
    EXPECT_EQ(fortificationAvailabilityClass(7, false), 5);
    EXPECT_EQ(fortificationAvailabilityClass(9, false), 7);
}

TEST_F(Fortifications, WireKeepsBothDirectionsInItsHeadingCode) {
    // The code packs two directions in base 16: 98 = 2 + 16 x 6, so the first end is 2 and the
    // second 6. The fraction .01 doesn't disturb the decoding, yet headingCode() has to give it
    // back as well.
    Fortification& f = host.fortify(kFortWire, 0, Vec3(20, 20, 0), 98.01f);
    EXPECT_EQ(f.wireEnds[0], 2u);
    EXPECT_EQ(f.wireEnds[1], 6u);
    EXPECT_FLOAT_EQ(f.headingCode(), 98.01f);
    // It stands at its cell's centre.
    EXPECT_FLOAT_EQ(f.position.x, 20.0f);
    EXPECT_FLOAT_EQ(f.position.y, 20.0f);
    // Starts at a value that is no expected answer, so the 0 read after the FormationTag query
    // proves that the query wrote the side.
    uint32_t side = 9;
    EXPECT_TRUE(f.pickQuery(PickKey::IsFortification, side));
    EXPECT_TRUE(f.pickQuery(PickKey::FormationTag, side));
    EXPECT_EQ(side, 0u);
    EXPECT_FALSE(f.pickQuery(PickKey::IsBuilding, side));
}

TEST_F(Fortifications, SandbagsPutTheirPiecesFartherForwardOnADiagonal) {
    Fortification& f = host.fortify(kFortSandbags, 0, Vec3(28, 28, 0), 0.0f);
    // The target is given relative to the fortification, so only its direction matters: (10, 10)
    // is a heading of pi/4, the angle handed to forwardOf below. Pieces still laid out for the old
    // heading of 0 would miss the expected distance.
    f.faceTowards(f.position + Vec3(10, 10, 0));  // north-east
    EXPECT_NEAR(forwardOf(f.piece(0), f.position, 0.7853982f), 2.83f, 0.01f);
    EXPECT_NEAR(forwardOf(f.piece(1), f.position, 0.7853982f), 2.83f, 0.01f);
    f.faceTowards(f.position + Vec3(0, 10, 0));  // north
    EXPECT_NEAR(forwardOf(f.piece(0), f.position, 1.5707964f), 1.59f, 0.01f);
    // The piece itself is turned 45 degrees past the direction the fortification faces: pi/2 +
    // pi/4, about 2.356.
    EXPECT_NEAR(f.piece(0).heading, 1.5707964f + 0.7853982f, 1e-4f);
    // Other kinds do not turn.
    Fortification& wire = host.fortify(kFortHedgehogs, 0, Vec3(44, 44, 0), 0.0f);
    // The origin lies south-west of (44, 44), far off the starting heading of 0, so a turn would
    // show in this copy.
    const Quaternion before = wire.orientation;
    wire.faceTowards(Vec3(0, 0, 0));
    EXPECT_EQ(wire.orientation, before);
}

TEST_F(Fortifications, FoxholesLieTheSameInOneCellAndDifferentlyInAnother) {
    // Seeding twice with the same number makes the next std::rand() return the expected value only
    // if nothing drew from the generator in between. Both fields are therefore built after the
    // second seeding.
    std::srand(99);
    const int expected = std::rand();
    std::srand(99);
    Fortification& a = host.fortify(kFortFoxholes, 0, Vec3(12, 12, 0));
    Fortification& b = host.fortify(kFortFoxholes, 0, Vec3(44, 28, 0));
    // The layouts draw nothing from the game's generator.
    EXPECT_EQ(std::rand(), expected);
    bool differs = false;
    for (uint32_t k = 0; k < 4; ++k) {
        // Asking twice for the same piece has to give bit-identical results, which is why the
        // comparisons below are exact and not approximate.
        const Fortification::Piece pa = a.piece(k), again = a.piece(k), pb = b.piece(k);
        EXPECT_EQ(pa.position.x, again.position.x);
        EXPECT_EQ(pa.heading, again.heading);
        // Offsets from each field's own centre are compared, since the absolute positions differ
        // between two cells anyway. One differing piece among the four is enough.
        if (pa.position.x - a.position.x != pb.position.x - b.position.x ||
            pa.position.y - a.position.y != pb.position.y - b.position.y || pa.heading != pb.heading)
            differs = true;
    }
    EXPECT_TRUE(differs);
    // A saved and reloaded foxhole field lies as before.
    MemoryStream s(256);
    a.save(s);
    s.rewind();
    auto back = Fortification::read(s, 157);
    ASSERT_NE(back, nullptr);
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(back->piece(k).position.x, a.piece(k).position.x);
        EXPECT_EQ(back->piece(k).heading, a.piece(k).heading);
    }
    // Reading a fortification also enters it in the host's list. The entry is taken out here
    // because the object dies with this scope and the list would keep a dangling pointer.
    host.fortificationList.pop_back();
}

TEST_F(Fortifications, PlacementRefusals) {
    Fortification& first = host.fortify(kFortHedgehogs, 0, Vec3(20, 20, 0));
    Fortification& mover = host.fortify(kFortSandbags, 0, Vec3(44, 44, 0));
    // Another fortification already stands there.
    EXPECT_FALSE(mover.canPlaceAt(first.position));
    // A refused placement must leave the position untouched, so the mover can be reused for the
    // checks that follow.
    EXPECT_FALSE(mover.placeAt(first.position, true));
    EXPECT_FLOAT_EQ(mover.position.x, 44.0f);  // left where it was
    // A target reference marker does not keep others out.
    Fortification& marker = host.fortify(kFortTargetMarker, 0, Vec3(36, 12, 0));
    EXPECT_TRUE(mover.canPlaceAt(marker.position));
    // A cell linked to a bridge cell is refused.
    MapCell& target = cellOf(12, 44);
    // The links are indexed at 0 below, so a cell without any has to stop the test here.
    ASSERT_GT(target.linkCount(), 0);
    // The same point is accepted first, which ties the refusal that follows to the neighbour's
    // bridge index alone.
    EXPECT_TRUE(mover.canPlaceAt(Vec3(12, 44, 0)));
    map->cellGrid[target.links[0].neighbour].bridgeIndex = 1;
    EXPECT_FALSE(mover.canPlaceAt(Vec3(12, 44, 0)));
    // Undone before the next case, otherwise the bridge would still cause the refusal and the
    // terrain check would prove nothing.
    map->cellGrid[target.links[0].neighbour].bridgeIndex = 0;
    // Building ground within reach of the pieces.
    map->setTerrain(15, 44, kTerrainBuildingGround);  // 3 m east of the point
    EXPECT_FALSE(mover.canPlaceAt(Vec3(12, 44, 0)));
}

TEST_F(Fortifications, SavedFortificationsComeBackAndBadRecordsAreRefused) {
    FieldWorkTag tag;
    tag.side = 1;
    tag.nation = 9;
    tag.formationB = 3;
    tag.branchCode = 16;
    tag.soldierId = 77;
    // Built directly because host.fortify takes a side and not a whole tag. The heading code is 3
    // + 16 x 7 = 115, and the tag's fields get distinct values so that swapped fields would show
    // up after loading. The host's vector owns the object.
    host.ownedFortifications.push_back(std::make_unique<Fortification>(kFortWire, tag, Vec3(20, 20, 0), 3.0f + 16.0f * 7.0f));
    Fortification& f = *host.ownedFortifications.back();
    f.revealed = 1;
    MemoryStream s(256);
    f.save(s);
    s.rewind();
    auto back = Fortification::read(s, 157);
    ASSERT_NE(back, nullptr);
    host.fortificationList.pop_back();
    EXPECT_EQ(back->kind, kFortWire);
    EXPECT_EQ(back->revealed, 1);
    EXPECT_EQ(back->wireEnds[0], 3u);
    EXPECT_EQ(back->wireEnds[1], 7u);
    EXPECT_EQ(back->tag.side, 1u);
    EXPECT_EQ(back->tag.nation, 9u);
    EXPECT_EQ(back->tag.formationA, 0u);
    EXPECT_EQ(back->tag.formationB, 3u);
    EXPECT_EQ(back->tag.branchCode, 16);
    EXPECT_EQ(back->tag.soldierId, 77);
    // Nothing left over means the reader takes exactly the bytes that save wrote.
    EXPECT_EQ(s.remaining(), 0u);
    // Every shorter record is refused, and so are kinds and directions past the tables.
    for (uint32_t n = 0; n < s.size(); ++n) {
        MemoryStream cut(256);
        cut.write(s.data(), n);
        cut.rewind();
        EXPECT_EQ(Fortification::read(cut, 157), nullptr) << n;
    }
    // Counted from the end: four single bytes and two 4-byte heights make 12. The kind is at
    // kindAt and the first wire end at kindAt + 2; the offsets must follow if the record's tail
    // changes.
    const uint32_t kindAt = s.size() - 12;  // kind, revealed, two ends, two heights
    for (uint32_t offset : {kindAt, kindAt + 2}) {
        MemoryStream bad(256);
        bad.write(s.data(), s.size());
        // Each round starts from an intact copy, so exactly one value is out of range at a time.
        bad.data()[offset] = 9;
        bad.rewind();
        EXPECT_EQ(Fortification::read(bad, 157), nullptr) << offset;
    }
}

TEST_F(Fortifications, ThePeersStateIsCheckedBeforeItIsUsed) {
    Fortification& f = host.fortify(kFortSandbags, 0, Vec3(20, 20, 0));
    // Builds a peer's record by hand in the order the reader expects: two bytes, two floats, the
    // rotation as w, x, y, z, then the position. A change to the state layout has to be repeated
    // here.
    auto stateWith = [&](const Quaternion& q, const Vec3& p) {
        auto s = std::make_unique<MemoryStream>(64);
        writeU8(*s, 1);
        writeU8(*s, 5);
        writeF32(*s, 0.5f);
        writeF32(*s, 0.5f);
        for (float v : {q.w, q.x, q.y, q.z}) {
            uint32_t bits = 0;
            // The components go in as raw bit patterns, so a NaN reaches the reader unchanged.
            std::memcpy(&bits, &v, 4);
            writeU32(*s, bits);
        }
        writeF32(*s, p.x);
        writeF32(*s, p.y);
        writeF32(*s, p.z);
        s->rewind();
        return s;
    };
    // Not a number anywhere: refused, nothing changes.
    auto nan = stateWith(Quaternion(std::nanf(""), 0, 0, 0), Vec3(30, 30, 0));
    // The position in this record is valid, so an unchanged x shows that nothing is applied until
    // the whole record has passed.
    EXPECT_FALSE(readFortificationState(*nan, &f));
    EXPECT_FLOAT_EQ(f.position.x, 20.0f);
    // A rotation that is no unit quaternion (a long one, a finite but huge one
    // that would normalise to zeros, one of no length) or a point outside the
    // world: refused with the reason, nothing changes.
    const std::pair<Quaternion, Vec3> refused[] = {
        {Quaternion(2, 0, 0, 2), Vec3(30, 30, 0)},
        {Quaternion(3e38f, 3e38f, 0, 0), Vec3(30, 30, 0)},
        {Quaternion(0, 0, 0, 0), Vec3(30, 30, 0)},
        {Quaternion::identity(), Vec3(30, 1e9f, 0)},
    };
    // The first rotation has length 2.83; squaring 3e38 overflows a float to infinity, and
    // dividing by that would give zeros. The last case has a good rotation and only a bad point.
    for (const auto& [q, p] : refused) {
        auto bad = stateWith(q, p);
        // Cleared in each round, so that a reason found afterwards belongs to this record and not
        // to an earlier one.
        clearRecordRefusal();
        EXPECT_FALSE(readFortificationState(*bad, &f)) << q.w << " " << p.y;
        EXPECT_STRNE(lastRecordRefusal(), "");
        EXPECT_FLOAT_EQ(f.position.x, 20.0f);
        EXPECT_NEAR(f.orientation.length(), 1.0f, 1e-5f);
    }
    // Inside the world but far outside the map: clamped in.
    const Quaternion turned = Quaternion::fromAxisAngle(Vec3(0, 0, 1), 0.7f);
    auto far = stateWith(turned, Vec3(5000, -300, 0));
    // Unlike the 1e9 above, 5000 and -300 are accepted and pulled back to the map, so the call
    // succeeds.
    EXPECT_TRUE(readFortificationState(*far, &f));
    EXPECT_NEAR(f.orientation.length(), 1.0f, 1e-5f);
    EXPECT_LT(f.position.x, 64.0f);
    EXPECT_GT(f.position.y, 0.0f);
    // Written state reads back whole into nothing (a record for no fortification).
    MemoryStream s(64);
    f.writeState(s);
    // A marker byte behind the record: if the reader took too few or too many bytes with no
    // fortification to fill, the next byte would not be 0x5A and later records in the stream would
    // be misread.
    writeU8(s, 0x5A);
    s.rewind();
    EXPECT_TRUE(readFortificationState(s, nullptr));
    uint8_t next = 0;
    ASSERT_TRUE(readU8(s, next));
    EXPECT_EQ(next, 0x5A);
}

TEST_F(Fortifications, OnlyWireSandbagsHedgehogsAndTrenchesAreRevealed) {
    Fortification& fox = host.fortify(kFortFoxholes, 1, Vec3(12, 12, 0));
    Fortification& trench = host.fortify(kFortTrench, 1, Vec3(44, 44, 0));
    fox.reveal();
    trench.reveal();
    EXPECT_EQ(fox.revealed, 0);
    EXPECT_EQ(trench.revealed, 1);
    ASSERT_NE(trench.trench, nullptr);
    EXPECT_EQ(trench.trench->spottedTime, int32_t(host.now));
    // Both fortifications belong to side 1, so side 0 sees the trench only because it was
    // revealed. In the setup phase the unrevealed foxholes are shown too.
    host.local = 0;
    EXPECT_FALSE(fox.isShown());
    EXPECT_TRUE(trench.isShown());
    host.phaseKind = FieldPhase::Setup;
    EXPECT_TRUE(fox.isShown());
}
