// The place-name labels of a map: made at the named squares' centres, kept in
// the map's record form, lifted out of buildings, trees and bridges before the
// battle starts, and written into the view through the installed painter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "battle/start/map_label_lift.h"
#include "core/io/stream.h"
#include "map/battle_map.h"
#include "map/build/map_square.h"
#include "map/labels/map_label.h"

namespace {

// 2W x 2H squares of a map W x H blocks, each knowing where it is.
std::vector<MapSquare> namedSquares(int32_t w, int32_t h) {
    // Row major with 2 * w squares to a row: on a map of 2 x 2 blocks the square at column 2, row
    // 1 is element 1 * 4 + 2 = 6.
    std::vector<MapSquare> squares(size_t(4 * w * h));
    for (int32_t y = 0; y < 2 * h; ++y)
        for (int32_t x = 0; x < 2 * w; ++x) {
            squares[size_t(y * 2 * w + x)].x = x;
            squares[size_t(y * 2 * w + x)].y = y;
        }
    return squares;
}

TEST(MapLabels, NamedSquaresGetALabelOverTheirCentresInSquareOrder) {
    BattleMap map(2, 2, nullptr);
    // The ground climbs twice as fast per sample along j as along i, so a label that took its
    // height with x and y swapped would not match.
    for (int32_t j = 0; j < map.samplesY; ++j)
        for (int32_t i = 0; i < map.samplesX; ++i) map.setSampleHeight(i, j, 20.0f + 0.25f * float(i) + 0.5f * float(j));
    auto squares = namedSquares(2, 2);
    // Column 2, row 1. Squares are 8 m wide, so the centre is (2.5 * 8, 1.5 * 8) = (20, 12); the
    // one below, column 0, row 3, gives (4, 28).
    squares[1 * 4 + 2].label = "Hollin Cross";
    squares[3 * 4 + 0].label = "Crowhurst Wood";
    // A square with an empty name must add nothing to the list, hence two labels and not three.
    squares[0].label = "";
    map.placeLabels(squares);
    ASSERT_EQ(map.labels.size(), 2u);
    const struct {
        const char* text;
        float x, y;
    } expected[] = {{"Hollin Cross", 20.0f, 12.0f}, {"Crowhurst Wood", 4.0f, 28.0f}};
    for (size_t k = 0; k < 2; ++k) {
        const MapLabel& l = *map.labels[k];
        EXPECT_EQ(l.text, expected[k].text);
        EXPECT_EQ(l.position.x, expected[k].x);
        EXPECT_EQ(l.position.y, expected[k].y);
        EXPECT_EQ(l.position.z, map.groundHeightAt(expected[k].x, expected[k].y) + MapLabel::kHeightAboveGround);
        EXPECT_EQ(l.bounds.centre, l.position);
        EXPECT_EQ(l.bounds.radius, 1.3f);
    }
}

TEST(MapLabels, SquaresOffTheMapGiveNoLabel) {
    auto squares = namedSquares(1, 1);
    squares[0].label = "Here";
    squares[1].label = "Gone";
    squares[1].x = 2;  // past the second column
    squares[2].label = "Below";
    squares[2].y = -1;
    // The map is given here as 2 x 2 squares, not blocks. The height callback answers 7
    // everywhere, and the label hangs 4 m above it, at 11.
    const MapLabelList labels =
        labelsForSquares(squares, 2, 2, [](const void*, float, float) { return 7.0f; }, nullptr);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0]->text, "Here");
    EXPECT_EQ(labels[0]->position, Vec3(4.0f, 4.0f, 11.0f));
}

MapLabelList someLabels() {
    MapLabelList labels;
    // The empty name in the middle checks that a record without text is still written and read in
    // its place.
    const char* names[] = {"Hollin Cross", "", "Miller's Ford"};
    for (int k = 0; k < 3; ++k) {
        labels.push_back(std::make_unique<MapLabel>(names[k]));
        labels.back()->placeAt(Vec3(4.0f + 8.0f * float(k), 100.125f, -3.5f + float(k)));
    }
    return labels;
}

TEST(MapLabels, TheRecordsReadBackBitExact) {
    const MapLabelList labels = someLabels();
    MemoryStream s(256);
    // Each record takes 14 bytes besides its text: three 4-byte floats and a 2-byte length. With
    // names of 12, 0 and 13 characters that makes 2 + 42 + 25 = 69 bytes.
    saveMapLabels(s, labels);
    // Count, then per label x, y, z and the text with its length.
    EXPECT_EQ(s.size(), 2u + 3u * 14u + 12u + 13u);
    s.rewind();
    MapLabelList read;
    ASSERT_TRUE(loadMapLabels(s, read));
    EXPECT_EQ(s.remaining(), 0u);
    ASSERT_EQ(read.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(read[k]->text, labels[k]->text);
        EXPECT_EQ(read[k]->position, labels[k]->position);
        // The radius is not part of the record, so loading has to set it again.
        EXPECT_EQ(read[k]->bounds.radius, MapLabel::kBoundingRadius);
    }
    // Comparing the bytes of a second save is stricter than comparing values, since == on floats
    // takes 0 and -0 as equal.
    MemoryStream again(256);
    saveMapLabels(again, read);
    ASSERT_EQ(again.size(), s.size());
    EXPECT_EQ(0, std::memcmp(again.data(), s.data(), s.size()));
}

TEST(MapLabels, ACutOrLyingListIsRefusedWholeAndTheLabelsStay) {
    MemoryStream s(256);
    saveMapLabels(s, someLabels());
    // Tries each length from 0 to one byte short of the whole. The longest cuts fail only inside
    // the last name, after two good records, and even then the caller's list must be untouched.
    for (uint32_t cut = 0; cut < s.size(); ++cut) {
        MemoryStream part(256);
        part.write(s.data(), cut);
        part.rewind();
        MapLabelList kept;
        kept.push_back(std::make_unique<MapLabel>("Kept"));
        EXPECT_FALSE(loadMapLabels(part, kept)) << cut;
        ASSERT_EQ(kept.size(), 1u) << cut;
        EXPECT_EQ(kept[0]->text, "Kept");
    }
    // A count of 30000 labels in 40 bytes is refused before anything is made.
    MemoryStream lying(64);
    writeU16(lying, 30000);
    lying.writeZeros(40);
    lying.rewind();
    MapLabelList none;
    EXPECT_FALSE(loadMapLabels(lying, none));
    // A point that is not a number is no label.
    MemoryStream nan(64);
    writeU16(nan, 1);
    writeF32(nan, std::nanf(""));
    writeF32(nan, 1.0f);
    writeF32(nan, 1.0f);
    nan.writeString("x");
    nan.rewind();
    EXPECT_FALSE(loadMapLabels(nan, none));
    // A negative count holds nothing.
    MemoryStream negative(8);
    // Read as a signed 16-bit number, 0xFFFF is -1. Unlike the refused lists above, this one loads
    // successfully, with no labels.
    writeU16(negative, 0xFFFF);
    negative.rewind();
    ASSERT_TRUE(loadMapLabels(negative, none));
    EXPECT_TRUE(none.empty());
}

// A battlefield of the test: square houses, a tree and a bridge deck.
struct House {
    float x0, y0, x1, y1, top;
};
// Stands in for the battle's objects when labels are lifted. As constructed it is empty: no
// houses, a negative treeTop meaning no tree, and a deck span whose start lies beyond its end, so
// no x falls inside it.
struct TestLiftWorld : LabelLiftWorld {
    std::vector<House> houses;
    float treeTop = -1.0f;  // raises to this when set
    Vec3 treeAt;
    float deckX0 = 1e9f, deckX1 = -1e9f, deck = 0.0f;

    // Edges count as inside, and the first house in the list that holds the point answers.
    bool buildingTopAt(float x, float y, float& top) const override {
        for (const House& h : houses)
            if (x >= h.x0 && x <= h.x1 && y >= h.y0 && y <= h.y1) {
                top = h.top;
                return true;
            }
        return false;
    }
    // The distance is measured in three dimensions from the label's current height. A tree within
    // reach only ever raises the point, and true is returned even when the point was already
    // higher.
    bool raiseAboveObjects(Vec3& p, float radius) const override {
        if (treeTop < 0.0f || (p - treeAt).length() > radius) return false;
        if (treeTop > p.z) p.z = treeTop;
        return true;
    }
    bool bridgeDeckAt(const Vec3& p, float& d) const override {
        if (p.x < deckX0 || p.x > deckX1) return false;
        d = deck;
        return true;
    }
};

TEST(MapLabelLift, LabelsRiseOverBuildingsTreesAndBridges) {
    struct Case {
        const char* what;
        House house;
        float treeTop;
        float deck;
        float z;  // where the label at (100, 100, 14) ends
    };
    // Its x1 is below its x0, which the loop reads as no house to add.
    const House none{0, 0, -1, -1, 0};
    // A label ends 4 m over a roof (22.5 + 4 = 26.5), 3 m over a deck (12 + 3 = 15) or level with
    // a treetop (31.5), and the highest wins: house and deck together give max(26.5, 24 + 3) = 27.
    const Case cases[] = {
        {"open ground", none, -1.0f, -100.0f, 14.0f},
        {"a house at the point", {95, 95, 105, 105, 22.5f}, -1.0f, -100.0f, 26.5f},
        // Outside every house at its own point, inside one at (x - 1.5, y + 1.5).
        {"a house beside the point", {90, 101, 99, 110, 30.0f}, -1.0f, -100.0f, 34.0f},
        {"a house one probe too far", {90, 102, 98, 110, 30.0f}, -1.0f, -100.0f, 14.0f},
        {"a tall tree near", none, 31.5f, -100.0f, 31.5f},
        {"a tree lower than the house's lift", {95, 95, 105, 105, 22.5f}, 20.0f, -100.0f, 26.5f},
        {"a bridge deck", none, -1.0f, 12.0f, 15.0f},
        // Already higher than the deck + 3 m: the label keeps its height.
        {"a low deck", none, -1.0f, 10.5f, 14.0f},
        {"a house and a higher deck", {95, 95, 105, 105, 22.5f}, -1.0f, 24.0f, 27.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestLiftWorld world;
        if (c.house.x1 >= c.house.x0) world.houses.push_back(c.house);
        world.treeTop = c.treeTop;
        // The tree stands 10 m to the side and 14 m below the label, about 17.2 m away, so the
        // lift must search at least that far for the tall tree to count.
        world.treeAt = Vec3(110.0f, 100.0f, 0.0f);
        // A deck of -100 marks a case without a bridge; the span then stays empty.
        if (c.deck > -100.0f) {
            world.deckX0 = 90.0f;
            world.deckX1 = 110.0f;
            world.deck = c.deck;
        }
        MapLabelList labels;
        labels.push_back(std::make_unique<MapLabel>("Hollin Bridge"));
        labels.back()->placeAt(Vec3(100.0f, 100.0f, 14.0f));
        liftMapLabels(labels, world);
        EXPECT_EQ(labels[0]->position, Vec3(100.0f, 100.0f, c.z));
        EXPECT_EQ(labels[0]->bounds.centre, labels[0]->position) << "the bounds follow the label";
    }
}

TEST(MapLabelLift, EachLabelIsLiftedByWhatStandsAtItsOwnPlace) {
    TestLiftWorld world;
    // The roof at 9 lifts the label at x = 5 to 9 + 4 = 13, while the one at x = 50 is clear of
    // the house and keeps its 2.
    world.houses.push_back({0, 0, 10, 10, 9.0f});
    MapLabelList labels;
    for (float x : {5.0f, 50.0f}) {
        labels.push_back(std::make_unique<MapLabel>("x"));
        labels.back()->placeAt(Vec3(x, 5.0f, 2.0f));
    }
    liftMapLabels(labels, world);
    EXPECT_EQ(labels[0]->position.z, 13.0f);
    EXPECT_EQ(labels[1]->position.z, 2.0f);
}

// The painter installed below captures nothing, so it reports what it was given through these two.
const MapLabel* painted = nullptr;
int paintCount = 0;

TEST(MapLabels, DrawingGoesThroughThePainterAndMarksTheLabelDrawn) {
    MapLabel label("Barrow Hill");
    label.placeAt(Vec3(1.0f, 2.0f, 3.0f));
    // The painter is shared by all labels, so it is cleared first to start from a known state, and
    // again at the end so that no later test draws through this one.
    setMapLabelPainter(nullptr);
    label.draw(1.0f);
    EXPECT_EQ(label.wasDrawn, 0) << "no painter, nothing drawn";
    setMapLabelPainter([](const MapLabel& l) {
        painted = &l;
        ++paintCount;
    });
    label.draw(1.0f);
    EXPECT_EQ(painted, &label);
    EXPECT_EQ(paintCount, 1);
    EXPECT_EQ(label.wasDrawn, 1);
    MapLabel empty("");
    empty.draw(1.0f);
    EXPECT_EQ(paintCount, 1) << "an empty name writes nothing";
    EXPECT_EQ(empty.wasDrawn, 0);
    setMapLabelPainter(nullptr);
}

}  // namespace
